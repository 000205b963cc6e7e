#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torquinal {

/// Run-wide work counters of one iterative routine (or of one outcome of it).
/// Each call of the routine fills 14 counters whose meaning the routine fixes and adds them
/// here; the records are never reset, so they hold totals over the whole run.
class IterStats {
public:
    static constexpr int kCounters = 14;
    using Counters = std::array<int, kCounters>;
    /// Run totals are 64-bit: a long regression or envelope makes billions of EOS evaluations.
    using Totals = std::array<std::int64_t, kCounters>;

    explicit IterStats(std::string title);

    /// count += 1; sums_i += counters_i; maxima_i = max(maxima_i, counters_i).
    IterStats& add(const Counters& counters);

    const std::string& title() const { return title_; }
    const Totals& sums() const { return sums_; }
    const Counters& maxima() const { return maxima_; }
    std::int64_t count() const { return count_; }

private:
    std::string title_;
    Totals sums_{};
    Counters maxima_{};
    std::int64_t count_ = 0;
};

/// A titled group of statistics records; the groups stay empty (nothing adds to them).
class IterStatsList {
public:
    explicit IterStatsList(std::string title) : title_(std::move(title)) {}
    const std::string& title() const { return title_; }
    const std::vector<IterStats*>& records() const { return records_; }

private:
    std::string title_;
    std::vector<IterStats*> records_;
};

/// The process-wide records, created before main. Positions of the cubic solver's counters:
/// 0 evaluations, 2 Halley steps, 3 steps inside the bracket, 9 bisections, 11 Newton steps
/// after a Halley step left the bracket, 13 failures (step limit reached).
namespace iter_stats {
enum CubicCounter { kEvaluations = 0, kHalley = 2, kInside = 3, kBisections = 9, kNewton = 11,
                    kFailures = 13 };

/// Positions of the counters of the substitution iterations on ln K (stability test,
/// saturation pressure, segregation): 0 evaluations, 2 Newton set-ups, 3 Newton steps,
/// 6 accelerated steps from the residual ratio, 7 accelerated steps without one, 8 plain
/// steps, 10 damped steps, 11 step halvings, 12 changes between the roots, 13 failures (step
/// limit reached).
enum SubstitutionCounter { kSubstEvaluations = 0, kSubstNewtonSetups = 2, kSubstNewtonSteps = 3,
                           kSubstRatioSteps = 6, kSubstLargeSteps = 7, kSubstPlainSteps = 8,
                           kSubstDampedSteps = 10, kSubstHalvings = 11, kSubstRootChanges = 12,
                           kSubstFailures = 13 };

IterStats& z_factor();            // "Z-Factor Statistics" / "Calculations"
IterStats& rachford_rice();       // "Rachford-Rice Statistics" / "Calculations"
IterStats& segregation();         // "Segregation Statistics" / "Calculations"
IterStats& trivial_satps();       // "Saturation Pressure Statistics" / "Trivial SatPs"
IterStats& nontrivial_satps();    // "Saturation Pressure Statistics" / "Nontrivial SatPs"
IterStats& trivial_splits();      // "Split Statistics" / "Trivial Splits"
IterStats& negative_flash_splits();   // "Split Statistics" / "Negative Flash Splits"
IterStats& two_phase_splits();    // "Split Statistics" / "Two-Phase Splits"
IterStats& trivial_tests();       // "Stability Test Statistics" / "Trivial Tests"
IterStats& stable_tests();        // "Stability Test Statistics" / "Stable Tests"
IterStats& unstable_tests();      // "Stability Test Statistics" / "Unstable Tests"

/// The six groups, in the order above.
const std::vector<IterStatsList*>& groups();
}  // namespace iter_stats

}  // namespace torquinal
