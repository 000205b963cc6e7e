/*
 * Accumulates the work counters of iterative routines into process-wide records, one for each
 * routine or outcome. A routine fetches its record through an accessor and passes its counters to
 * add, which updates the call count, sums and maxima together.
 */
#include "fluid/iter_stats.h"

#include <algorithm>
#include <utility>

namespace torquinal {

IterStats::IterStats(std::string title) : title_(std::move(title)) {}

// The maxima start at zero, so a negative counter would lower the sum but not show in the maximum.
// Counters of 3 and then 5 in one position give sum 8 and maximum 5.
IterStats& IterStats::add(const Counters& counters)
{
    ++count_;
    for (int i = 0; i < kCounters; ++i) {
        sums_[i] += counters[i];
        maxima_[i] = std::max(maxima_[i], counters[i]);
    }
    return *this;
}

namespace iter_stats {

// Function-local statics: the records exist before the first static initialiser that uses them.
IterStats& z_factor() { static IterStats r("Calculations"); return r; }
// Records that share a title are still separate objects, one static in each accessor.
IterStats& rachford_rice() { static IterStats r("Calculations"); return r; }
IterStats& segregation() { static IterStats r("Calculations"); return r; }
IterStats& trivial_satps() { static IterStats r("Trivial SatPs"); return r; }
IterStats& nontrivial_satps() { static IterStats r("Nontrivial SatPs"); return r; }
IterStats& trivial_splits() { static IterStats r("Trivial Splits"); return r; }
IterStats& negative_flash_splits() { static IterStats r("Negative Flash Splits"); return r; }
IterStats& two_phase_splits() { static IterStats r("Two-Phase Splits"); return r; }
IterStats& trivial_tests() { static IterStats r("Trivial Tests"); return r; }
IterStats& stable_tests() { static IterStats r("Stable Tests"); return r; }
IterStats& unstable_tests() { static IterStats r("Unstable Tests"); return r; }

// The lists are static, so the pointers handed out stay valid after the call returns.
const std::vector<IterStatsList*>& groups()
{
    static IterStatsList z("Z-Factor Statistics");
    static IterStatsList rr("Rachford-Rice Statistics");
    static IterStatsList seg("Segregation Statistics");
    static IterStatsList satp("Saturation Pressure Statistics");
    static IterStatsList split("Split Statistics");
    static IterStatsList stab("Stability Test Statistics");
    static const std::vector<IterStatsList*> all{&z, &rr, &seg, &satp, &split, &stab};
    return all;
}

}  // namespace iter_stats
}  // namespace torquinal
