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
// A trial liquid this far below the tangent plane is another phase than the incipient one, which
// lies on it within the saturation point's rounding.
constexpr double kRichLiquidTpd = 1e-9;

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

// At a dew point of a gas from which several liquids can condense (a gas next to an injectant's
// critical temperature over an oil that is a solid in all but the equation of state, whose heavy
// components each make a liquid of their own), the tests of the pair start from the pair's own
// K-values and from estimates ordered by volatility, and follow the liquid the search started
// from past the corner where another one, rich in a component of intermediate volatility, takes
// over the boundary. Trial liquids rich in each present component reach it. True when one ends
// clearly below the tangent plane (a phase at the incipient one's distance within rounding is
// that phase again), as the pair test's more stable phase, which the search then follows as a
// rejected pair's. Next to a critical point (the pair's K-values all within a factor 10 of each
// other) the check is left out, where the trials converge slowly, and so are bubble points; the
// cell's `rich_trials_at_every_point` checks every saturation point (the P-X walk's grid
// mixtures, whose points set its path).
bool SaturationSearch::rich_phase_beside_point(double& t3)
{
    const bool every = sv.cell->rich_trials_at_every_point;
    if (!every && (!sv.cell->rich_liquid_trials_at_dew_points || !sv.eos->is_denser(*sv.vapor.parms, *sv.feed.parms)))
        return false;
    EOSolver::ScratchMark mark(sv);
    double* amounts = sv.take(n);
    double* ln_w = sv.take(n);
    for (int i = 0; i < n; ++i) amounts[i] = sv.stream_moles(*sv.feed_tank, i);
    double ln_k_lo = HUGE_VAL, ln_k_hi = -HUGE_VAL;
    for (int i = 0; i < n; ++i) {
        if (!(amounts[i] > 1.000001 * amount_floor)) continue;
        ln_k_lo = std::min(ln_k_lo, sv.ln_k[i]);
        ln_k_hi = std::max(ln_k_hi, sv.ln_k[i]);
    }
    if (!every && !(ln_k_hi - ln_k_lo > kNearCriticalSpread)) return false;
    sv.eos->set_pressure(*sv.liquid.parms, *sv.pressure);
    double best = -kRichLiquidTpd;
    for (int j = 0; j < n; ++j) {
        if (!sv.rich_trial_start(j, amounts, ln_w)) continue;
        sv.liquid.root_kind = 0;
        double t = 0.0;
        bool ambiguous = false;
        if (!sv.stability_iteration(sv.feed, sv.vapor, sv.ln_k, sv.liquid, ln_w, t, false, ambiguous) || !(t < best))
            continue;
        best = t;
        copy_doubles(ln_w, test_ln_k, n);
    }
    if (!(best < -kRichLiquidTpd)) return false;
    // The liquid record holds the last trial's phase: the most stable one is made again from its
    // converged point, as the pair test leaves its phase for the search to go on from.
    sv.liquid.root_kind = 0;
    double t = 0.0;
    bool ambiguous = false;
    if (!sv.stability_iteration(sv.feed, sv.vapor, sv.ln_k, sv.liquid, test_ln_k, t, false, ambiguous) ||
        !(t < -kRichLiquidTpd))
        return false;
    t3 = t;
    copy_doubles(test_ln_k, third_ln_k, n);
    third_known = true;
    return true;
}

}  // namespace sat_search

}  // namespace torquinal
