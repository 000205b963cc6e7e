#pragma once

// What the files of the P-X trace share (env_px_trace.cpp, env_px_walk.cpp,
// env_px_sub_steps.cpp, env_px_arc.cpp, env_px_critical.cpp, env_px_nose.cpp,
// env_px_cricondenbar.cpp): the bounds and tolerances more than one of them uses, the work
// arrays of one trace and the state of the walk over the grid of mixtures. Internal to
// src/envelope.

#include "envelope/env_px.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/tpz_set.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torquinal {

// A grid step locates at most kChangeLimit changes of phase state; the walk reverses at most
// kReversalLimit times.
constexpr int kChangeLimit = 64;
constexpr int kReversalLimit = 64;
constexpr double kRelTolerance = 0x1p-26;
// The grid's smallest fraction of either fluid next to a pure one: a mixture between it and the
// pure fluid, written as the complement of the other fraction, keeps few of its digits.
constexpr double kSmallestGridFraction = 1e-12;
// A state next to the boundary holds at most this amount of its incipient phase.
constexpr double kBoundaryAmount = 1e-6;
// A flash of a state split next to the boundary that gives each phase more than this found
// another split: the state lies inside another two-phase region.
constexpr double kInsideSplitAmount = 1e-3;
// A continued point stays on the smooth piece of the curve it left while its ln K spread
// keeps at least this part of the spread it had.
constexpr double kApartSpread = 0.5;
// The number of steps of the boundary followed between two grid mixtures, and the points it
// keeps at most.
constexpr int kArcSteps = 400;
constexpr std::size_t kArcPoints = std::size_t(kArcSteps) + 1;
// Next to a critical point the saturation searches may find the feed itself some way short of
// it (a part in a thousand of the smaller fraction and more), beyond the reach of the
// criticality Newton method from the bracket they leave, and the criticality measures turn
// rough in that method's last steps: a second solve widens its reach, and with it its last
// step, tenfold.
constexpr double kCollapseWidening = 9.0;
// Only next to a critical point (kNearCriticalSpread, equil/pvt_cell.h) is a critical point
// sought where the next grid mixture does not split, or a boundary's point taken where its
// search does not settle.
// The two sides of a change lie at one mixture (a bisection's rounding apart) when their smaller
// fractions lie this close (relative).
constexpr double kNoseSameMixture = 1e-6;
inline bool at_one_mixture(double lo_f, double lo_y, double z_f, double z_y)
{
    const double lo_x = std::min(lo_f, lo_y), z_x = std::min(z_f, z_y);
    return std::fabs(lo_x - z_x) <= kNoseSameMixture * z_x;
}
// The critical point of a pass from dew to bubble points (or back) between two rows: how close
// the two lie in ln P, and the critical point to each.
constexpr double kCriticalPassBracket = 0.02;
// A critical point solved between two saturation points of a wide pass lies between them in ln P
// and in the logarithm of the smaller fraction to within this (saturation points so close to it
// may be found as either kind: which phase is the incipient one is decided in the sixth digit).
constexpr double kCriticalRounding = 2e-3;
// A saturation point whose key components' K-values lie within this of each other (in ln K; a
// Kmin/Kmax above 0.9) lies next to a critical point: one beyond its mixture, close by in
// pressure, is the one the boundary passes on its way there.
constexpr double kNearCriticalRowSpread = 0.1;
// How far the criticality Newton method may move the smaller fraction's logarithm (and ln P)
// from the start it is given beside such a pass.
constexpr double kCriticalPassReach = 1.0;

// Whether b continues a on one piece of the followed boundary. A phase with one real root
// labels it by its free volume; next to a critical point that label may change from one point
// to the next while the root moves on smoothly, so such a change does not end the piece.
bool continues_piece(const SaturationCurve& curve, const SaturationCurve::Point& a, SaturationCurve::Point& b);

/// The snapshots and mixing streams of one trace, made on the cell once per trace.
struct EnvPX::Work {
    Work(const PVTCell& cell, int limit)
        : start(cell), record_nt(cell), target(cell), previous(cell), target_copy(cell), w_target(cell),
          w_scratch(cell), w_boundary(cell), w_boundary_copy(cell), w_record_nt(cell), approach(cell), critical(cell),
          attempt(cell), before_arc(cell), before_turn(cell), far_end(cell), far_side(cell), pass(cell),
          unsettled(cell), next_to_curve(cell), arc_near(cell), arc_far(cell), beside(cell), later_critical(cell),
          later_kept(cell), end_a("A", cell.charzation()), end_b("B", cell.charzation()),
          middle("M", cell.charzation()), shifted("S", cell.charzation()), p_unit(cell.pressure.unit),
          work_start(iter_stats::z_factor().count()), work_limit(limit)
    {
    }
    /// True once the trace has used up its work; the walk's loops then end at their next turn.
    bool exhausted() const { return iter_stats::z_factor().count() - work_start > work_limit; }
    std::string exhausted_reason() const
    {
        return "because its searches took more than " + std::to_string(work_limit) + " Z-factor calculations";
    }
    TPzSet start, record_nt, target, previous, target_copy;
    TPzSet w_target, w_scratch, w_boundary, w_boundary_copy, w_record_nt;
    TPzSet approach, critical, attempt, before_arc, before_turn, far_end, far_side, pass;
    /// The state a row next to a critical point was settled from (see `settle_row`).
    TPzSet unsettled;
    /// The cell's state while the state next to a followed boundary's point is flashed
    /// (`split_next_to_curve_point`).
    TPzSet next_to_curve;
    /// The two sides of a corner on the followed boundary (`corner_on_arc`).
    TPzSet arc_near, arc_far;
    /// The cell's state while states beside it are tried (`splits_next_to_point`,
    /// `record_inversion_beside`).
    TPzSet beside;
    /// A critical point found beyond two rows at one state (a corner's or an inversion's two
    /// sides), recorded where the walk passes its mixture unless the walk records it itself.
    TPzSet later_critical;
    /// The cell's state while that critical point is recorded.
    TPzSet later_kept;
    bool has_later_critical = false;
    double later_f = 0.0, later_y = 0.0;
    Tank end_a, end_b, middle, shifted;
    /// The saturation point the latest grid step found, as the start of the next step's
    /// search when that one is of the same kind and goes on from it.
    SaturationStart step_start;
    /// The start of the search at the point where a followed boundary stalled or crossed the
    /// new mixture's line.
    SaturationStart stall_start;
    int step_start_kind = 0;
    double step_start_pressure = -1.0;
    /// The saturation boundary of the mixtures between the ends of the sub-steps' bracket
    /// (made on the first boundary step), the point of the latest sub-step and the next.
    std::unique_ptr<SaturationCurve> curve;
    /// The boundary of the trace's whole line of mixtures, on which rows next to a critical
    /// point are settled, and its point (made when first needed).
    std::unique_ptr<SaturationCurve> row_curve;
    SaturationCurve::Point row_point, row_next;
    std::vector<double> row_tangent;
    /// Round the nose beyond a jump at one mixture: the near side's state, and the boundary of
    /// its incipient phase where that phase differs from the nose's (made when first needed).
    std::unique_ptr<TPzSet> nose_near, nose_far, nose_row;  // nose_row: an arc's row beside such a nose
    std::unique_ptr<SaturationCurve> nose_curve;
    /// While a jump of a grid step is passed: the previous grid mixture's saturation point and its
    /// injectant fraction, where the step's changes start from it (else null).
    const TPzSet* line_before = nullptr;
    double line_before_y = 0.0;
    /// The curves of a nose traced between two rows (see `nose_under_step`).
    std::unique_ptr<SaturationCurve> under_curve, under_nose_curve;
    std::unique_ptr<Tank> nose_a, nose_b;
    SaturationCurve::Point point, next, crossing, before;
    /// The arc's first point, the previous mixture's saturation point on the curve.
    SaturationCurve::Point arc_start;
    /// The bracket of a corner on the followed boundary and the curve its points are solved on
    /// (`corner_on_arc`; the same mixtures as the arc's).
    SaturationCurve::Point corner_near, corner_far, corner_mid;
    std::unique_ptr<SaturationCurve> corner_curve;
    /// The bracket of the crossover where an arc's feed and incipient phase trade names.
    SaturationCurve::Point inversion_lo, inversion_hi, inversion_mid, inversion_far;
    /// The arc's trial point as predicted along the tangent, before Newton's method solves it.
    SaturationCurve::Point predicted;
    /// A point of the near side's boundary followed along the nose (see `move_on_curve`).
    SaturationCurve::Point trial;
    std::vector<double> tangent;
    /// The points of the boundary followed between two grid mixtures (the first `arc_count`;
    /// critical points marked), recorded once it joins or turns. The slots are kept from one
    /// arc to the next, so that a point is copied into storage it already has.
    std::vector<SaturationCurve::Point> arc;
    std::vector<char> arc_critical;
    /// The critical mode of such a nose's critical point, and the first points of its sides.
    std::vector<double> nose_mode;
    SaturationCurve::Point nose_start, nose_trial, nose_track;
    /// A copy of the arc while it is recorded.
    std::vector<SaturationCurve::Point> arc_kept;
    std::vector<char> arc_kept_critical;
    std::size_t arc_count = 0;
    bool keep_arc_point(const SaturationCurve::Point& q, bool at_critical_point)
    {
        if (arc_count == arc.size()) {
            if (arc.size() >= kArcPoints) return false;
            arc.resize(kArcPoints);
            arc_critical.resize(kArcPoints);
        }
        arc[arc_count] = q;
        arc_critical[arc_count] = at_critical_point ? 1 : 0;
        ++arc_count;
        return true;
    }
    const Units* p_unit;
    std::int64_t work_start;
    int work_limit;
};

/// The state of the walk over the mixtures: the pure fluids' saturation pressures, the
/// current mixture (f, y) on the grid (r), the start, the second branch's start y_b, the
/// direction and search kind, the marks of the latest states (A: the cell was found
/// single-phase; B: the latest recorded one was) with the latest recorded two-phase mixture,
/// and the turns taken.
struct EnvPX::WalkState {
    explicit WalkState(double upper_bound) : upper(upper_bound) {}
    const double upper;
    double p_feed_low = 0.0, p_feed_dew = 0.0, p_feed_high = 0.0;
    double p_inj_low = 0.0, p_inj_dew = 0.0, p_inj_high = 0.0;
    double f = 1.0;
    double y = 0.0;
    int r = 0;
    /// The cell's own mixture where the walk went on from a point between grid mixtures.
    double f_at = 1.0, y_at = 0.0;
    bool off_grid = false;
    double f_s = 1.0, y_s = 0.0;
    UnitValue p_s;
    double y_b = 2.0;
    bool found_prev = false;
    bool toward_injectant = true;
    int k = -1;
    /// The walk goes on from where the boundary came back below the upper bound: its first step
    /// follows the boundary down, not out through the bound again.
    bool below_top = false;
    bool a_mark = false, b_mark = false;
    double f_r = 0.0, y_r = 0.0;
    int reversals = 0;
    /// The state in which the walk went on after each reversal: mixture, pressure, direction,
    /// search kind and branch. Going on once more from one of them repeats the walk that
    /// followed it (the searches of a fluid far below its critical temperatures can go round
    /// like that), so the trace stops there rather than spend its remaining reversals.
    struct Turn {
        double f, y, p;
        bool toward_injectant;
        int k, branch;
    };
    std::vector<Turn> turns;
    int turns_seen = 0;
};

}  // namespace torquinal
