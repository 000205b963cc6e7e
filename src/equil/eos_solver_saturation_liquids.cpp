// The last check of a bubble point that a phase envelope's trace asks for: whether a second
// liquid is more stable there than the incipient gas.

#include "equil/saturation_search.h"

#include "base/num_constants.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// The trial liquid holds this part of the feed's amount of its largest component.
constexpr double kLeanTrial = 0.01;

}  // namespace

namespace sat_search {

// At a bubble point of a liquid feed the tests of the pair (the feed and its incipient gas) start
// from estimates ordered by volatility and from the pair's own K-values. Those reach a heavier
// liquid rich in the least volatile components, but not a lighter one that differs from the feed
// mostly in lacking its largest molecules (a liquid lean in a very heavy pseudo-component, of
// intermediate volatility as a whole): the feed past the corner where such a liquid takes over
// the boundary from the gas passes them. A trial liquid of the feed lean in its largest component
// (by covolume) reaches it, on the root of lower Gibbs energy. True when it ends below the
// tangent plane, as the pair test's more stable phase (the liquid record, its ln K in test_ln_k,
// its distance t3), which the search then follows as a rejected pair's.
bool SaturationSearch::liquid_beside_bubble_point(double& t3)
{
    if (!sv.cell->liquid_trials_at_bubble_points || dew || sv.feed.root_kind >= 0 || sv.vapor.root_kind <= 0)
        return false;
    const double present_floor = 1.000001 * amount_floor;
    // The largest covolume among the present components, and their amount (copies of one
    // component, alike in Tc and Pc, count as one). The solver's own components and working
    // feed: while some of the cell's are absent, its index i is not the cell's.
    const double* z = sv.feed.x;
    double b_largest = 0.0;
    for (int i = 0; i < n; ++i) {
        const Compnent& c = sv.charz->component(i);
        if (z[i] > present_floor) b_largest = std::max(b_largest, c.tc / std::exp(c.ln_pc));
    }
    auto largest = [&](int i) {
        const Compnent& c = sv.charz->component(i);
        return z[i] > present_floor && c.tc / std::exp(c.ln_pc) == b_largest;
    };
    double z_largest = 0.0;
    for (int i = 0; i < n; ++i)
        if (largest(i)) z_largest += z[i];
    if (!(b_largest > 0.0) || !(z_largest < 1.0)) return false;
    sv.eos->set_pressure(*sv.liquid.parms, *sv.pressure);
    for (int i = 0; i < n; ++i) test_ln_k[i] = largest(i) ? std::log(kLeanTrial) : 0.0;
    sv.liquid.root_kind = 0;
    double t = 0.0;
    bool ambiguous = false;
    if (!sv.stability_iteration(sv.feed, sv.vapor, sv.ln_k, sv.liquid, test_ln_k, t, false, ambiguous) || !(t < 0.0))
        return false;
    t3 = t;
    copy_doubles(test_ln_k, third_ln_k, n);
    third_known = true;
    return true;
}

}  // namespace sat_search

}  // namespace torquinal
