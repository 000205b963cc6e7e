#pragma once

// What the files of the P-T trace (env_pt*.cpp) share, internal to them: the bounds and
// tolerances that more than one of them uses, the trace's snapshots and the state of its
// steps.

#include "envelope/env_pt.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/tpz_set.h"
#include "units/units.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace torquinal {

namespace env_pt_support {

// Bounds of the trace's loops. A grid walk covers at most this many grid temperatures (10000
// kelvin in steps of 2.5); a search repeated past indistinct changes of phase state at most
// kRestartLimit times.
constexpr int kGridPassLimit = 4000;
constexpr int kRestartLimit = 100;

// A single-phase state counts as critical when the smallest eigenvalue of the feed's scaled
// Gibbs-energy Hessian and the cubic form along its eigenvector both lie within this of 0
// (both are of order 1 away from the critical point; a point located to the trace's precision
// has them below 1e-5).
constexpr double kCriticalTolerance = 1e-3;
// A state whose criticality conditions do not converge close by is a critical point only with
// both measures within this of 0, as a located one has them.
constexpr double kCriticalLocated = 1e-5;

// A two-phase state whose smaller phase amount is at most this lies on a phase boundary (a
// bisection to 2^-26 leaves amounts near 1e-8).
constexpr double kBoundaryAmount = 1e-6;

// A split with both phases of some amount lies on a phase boundary when the feed is one phase
// this far (relative) from it in temperature or pressure, within the table's printed digits.
// Next to a boundary a flash cannot tell the feed from a split with some millionths of an
// incipient phase (where the boundary is steep in the amount, a walk of flashes stops up to
// some 1e-9 inside it), far closer than this.
constexpr double kNextToBoundary = 1e-6;
// A split whose smaller amount would reach 0 within this many such steps is next to the
// boundary too.
constexpr double kNextToBoundaryReach = 100.0;

// The rows of a located corner lie this close to it and to each other in ln T and ln P
// (well within the six printed digits of the line the output prints between them).
constexpr double kCornerRowsApart = 1e-7;
// Two states this close in ln T or in ln P are the two sides of a bisection.
constexpr double kSidesWidth = 5e-6;

// Saturation points this close to a critical point in ln T and ln P may be found as either kind
// (which phase is the incipient one is decided by differences in the sixth digit).
constexpr double kCriticalRounding = 2e-3;

// Whether two rows lie close enough for the output to read a pass between them (within 5e-6
// in ln T and 0.005 in ln P, or the other way round).
inline bool shows_pass(double t0, double t1, double p0, double p1)
{
    const double dt = std::fabs(std::log(t1 / t0)), dp = std::fabs(std::log(p1 / p0));
    return (dt <= 5e-6 && dp <= 0.005) || (dt <= 0.005 && dp <= 5e-6);
}

// A temperature of the trace: `base` (display units) plus a whole number of fifths of the grid
// step, so that walking the grid accumulates no rounding.
struct GridTemperature {
    double base = 0.0;
    long fifths = 0;
    double fifth = 0.5;
    double display() const { return base + double(fifths) * fifth; }
};

// A two-phase state with at most this of one phase starts a saturation search as the boundary
// point next to it.
constexpr double kStartAmount = 1e-3;

// The start of a saturation search that a boundary state gives: that of a saturation point,
// or of a two-phase state next to the boundary (as a walk of flashes leaves it, with some
// millionths of its incipient phase: the K-values are those of the boundary to as much).
inline bool start_at_boundary(const PVTCell& cell, SaturationStart& start)
{
    if (cell.saturation_start(start)) return true;
    const bool incipient_vapour = cell.vapor.amount < cell.liquid.amount;
    if (cell.phase_count != 2 || std::min(cell.vapor.amount, cell.liquid.amount) > kStartAmount || cell.ln_k.empty() ||
        !(cell.pressure.value > 0.0))
        return false;
    start.ln_k.resize(cell.ln_k.size());
    for (std::size_t i = 0; i < cell.ln_k.size(); ++i) start.ln_k[i] = incipient_vapour ? cell.ln_k[i] : -cell.ln_k[i];
    start.pressure = cell.pressure.value;
    start.root_kind = incipient_vapour ? cell.vapor.root_kind : cell.liquid.root_kind;
    return true;
}

}  // namespace env_pt_support

/// The latest saturation points along one branch of the boundary, and the start they give
/// the search at the next temperature: ln K and ln P extrapolated linearly in 1/T through the
/// last two points (from the last point alone when there is only one).
class BranchHistory {
public:
    void clear() { count_ = 0; }
    /// Keeps the cell's saturation point; a cell without one ends the history.
    void add(const PVTCell& cell)
    {
        std::swap(older_, newer_);
        std::swap(t_older_, t_newer_);
        if (!cell.saturation_start(newer_)) {
            count_ = 0;
            return;
        }
        t_newer_ = cell.temperature.value;
        count_ = std::min(count_ + 1, 2);
        if (count_ == 2 && (t_older_ == t_newer_ || older_.root_kind != newer_.root_kind)) count_ = 1;
    }
    /// The start at temperature T (K); false without a point.
    bool predict(double T, SaturationStart& start) const
    {
        if (count_ == 0 || !(T > 0.0)) return false;
        start = newer_;
        if (count_ < 2) return true;
        const double f = (1.0 / T - 1.0 / t_newer_) / (1.0 / t_newer_ - 1.0 / t_older_);
        for (std::size_t i = 0; i < start.ln_k.size(); ++i) start.ln_k[i] += f * (newer_.ln_k[i] - older_.ln_k[i]);
        start.pressure = newer_.pressure * std::pow(newer_.pressure / older_.pressure, f);
        return std::isfinite(start.pressure) && start.pressure > 0.0;
    }

private:
    SaturationStart older_, newer_;
    double t_older_ = 0.0, t_newer_ = 0.0;
    int count_ = 0;
};

/// The snapshots of one trace, made on the cell once per trace and reused by assignment: K, F,
/// F0, A, C, E and L of the upper part, N, S1, S2 and the near-critical reference of the
/// boundary steps, B and B0 of the near-critical refinement and the vapour-pressure curve, and
/// the saturation point kept while the critical point before it is solved.
struct EnvPT::Work {
    explicit Work(const PVTCell& cell)
        : k(cell), f(cell), f0(cell), a(cell), c(cell), e(cell), l(cell), n(cell), s1(cell), s2(cell), step_l(cell),
          b(cell), b0(cell), critical(cell), settled(cell), pass_near(cell), pass_far(cell), pass_end(cell),
          probe(cell), window_low(cell), window_high(cell), approach_from(cell)
    {
    }
    TPzSet k, f, f0, a, c, e, l, n, s1, s2, step_l, b, b0, critical;
    /// A single-phase state kept while the critical point next to it is solved.
    TPzSet settled;
    /// The two saturation points that close in on a change of the incipient phase's kind,
    /// with the starts of their searches and of the one between them, and the saturation
    /// point kept while they are found.
    TPzSet pass_near, pass_far, pass_end;
    /// The state whose neighbours are flashed to tell whether it lies on a phase boundary.
    TPzSet probe;
    /// The two ends of a sub-step's window on its isobar, both inside the two-phase region,
    /// while the walk looks past them for the boundary.
    TPzSet window_low, window_high;
    SaturationStart start_near, start_far, start_mid;
    /// The dew-point branch and the upper part, each with the start of its next search.
    BranchHistory dew_branch, upper_part;
    SaturationStart start;
    /// The cell's saturation boundary as a curve, with the current and the next point of a
    /// continuation along it and the tangent between them.
    std::unique_ptr<SaturationCurve> curve;
    SaturationCurve::Point point, next;
    std::vector<double> tangent;
    /// The feed's critical mode, and the boundary points of a walk from a critical point: the
    /// latest, the one before it and the best of a search for a maximum.
    std::vector<double> mode;
    SaturationCurve::Point walked, before, best;
    /// A line's point moved in parts toward a corner.
    SaturationCurve::Point line;
    /// The near-critical saturation point the boundary is followed from toward the critical
    /// point, and the curve's point of that approach.
    TPzSet approach_from;
    SaturationCurve::Point approach;
};

/// The state of one trace's steps: the grid, the latest dew point's temperature, the upper
/// part's temperature and the flags of its walk downward.
struct EnvPT::TraceState {
    TraceState(Work& work, const Units* unit) : w(work), ut(unit), step(grid_step(unit)) {}
    Work& w;
    const Units* ut;
    double step;
    /// The temperature of the latest dew point on the grid.
    UnitValue t_last;
    env_pt_support::GridTemperature temp;
    /// The sides of the latest boundary refinement: whether the cell's and the far state's
    /// searches found a saturation point.
    bool s = true;
    bool t = false;
    /// W: the cell was last found single-phase; R: the latest recorded state was
    /// single-phase; whether the saturation pressure rises as the temperature falls.
    bool was_trivial = false;
    bool recorded_trivial = false;
    bool rising = true;
    /// The dew-point branch left the trace's range through its upper pressure.
    bool dew_branch_at_top = false;
    /// Turns at the end of the dew-point branch that the walk followed it past.
    int turns = 0;
};

}  // namespace torquinal
