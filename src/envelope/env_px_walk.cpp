// The walk along the grid of mixtures: its bounds, the step to the next mixture's saturation
// point, every change of phase state between two grid neighbours (the near and far sides, a
// bisection toward a skipped change, the boundary leaving through the upper bound), the turns
// at a jump and at the pure injection fluid, the new mixture's record and the end of a branch.

#include "envelope/env_px.h"

#include "base/missing.h"
#include "envelope/env_pt.h"
#include "envelope/env_px_support.h"
#include "io/text_format.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace torquinal {

namespace {

// Bounds of the walk's loops. The grid has about 160 pairs, so a walk out and back with a
// second branch stays far below kStepLimit steps (kChangeLimit and kReversalLimit bound the
// changes located in a grid step and the reversals).
constexpr int kStepLimit = 4000;
constexpr int kApproachLimit = 200;
constexpr int kRaiseLimit = 64;
// The turn at a jump searches the near side's other saturation point from kTurnSteps pressures
// a factor 1 + kTurnStep apart beyond its own, then from inside a narrower two-phase range,
// starting kTurnInside beyond it.
constexpr int kTurnSteps = 20;
constexpr double kTurnStep = 0.005;
constexpr double kTurnInside = 1e-7;
// Where the boundary comes back below the upper bound, how far toward the injectant (in the
// feed's fraction, the grid's middle step) a mixture is tried for a lower saturation point below
// the bound, and how far below it (a part of the bound) that point lies at most.
constexpr double kComeBackStep = 0.01;
constexpr double kComeBackReach = 1e-3;
// The saturation searches reach no pressure above the highest one (1e5 atm): a boundary
// that rises through it ends, for the bisection that locates that end, a rounding below it.
constexpr double kSameTopPressure = 1e-4;

// Whether a saturation point at pressure p lies at the walk's upper bound or above it. An end
// of the boundary where the searches lost it at the highest pressure they reach counts too: in
// a pressure unit whose range ends there (atm) the bound is that pressure itself, and the end
// a rounding below it must leave the range as it does in any other unit.
bool at_top(double p, double upper)
{
    return p >= upper || p >= unit_constants().highest_pressure * std::exp(-kSameTopPressure);
}

}  // namespace

bool EnvPX::saturation_by_pressure_steps(PVTCell& cell, int kind)
{
    static const double lower = std::exp2(-0.04);
    static const double raise = std::exp2(0.04);
    const double factor = kind > 0 ? lower : raise;
    cell.flash();
    for (int i = 1; i <= 25 && cell.phase_count < 2; ++i) {
        cell.pressure.value *= factor;
        if (i < 25) cell.flash();
    }
    return search(cell, kind);
}

void EnvPX::approach_boundary(PVTCell& cell, const Tank& target, double* s1_out, double* s2_out)
{
    Work& w = *work_;
    double s1_local = 0.0;
    double s2_local = 0.0;
    double& s1 = s1_out != nullptr ? *s1_out : s1_local;
    double& s2 = s2_out != nullptr ? *s2_out : s2_local;
    s1 = 0.0;
    s2 = 0.0;
    cell.flash();
    Tank& feed = *cell.feed;
    const double m_feed = molecular_weight(feed);
    const double m_target = molecular_weight(target);
    double g_total = 1.0;
    for (int pass = 0; pass < kApproachLimit; ++pass) {
        if (cell.phase_count > 1) {
            cell.save(w.approach);
            w.approach.feed.assign(target);
            if (cell.advance_to_boundary(w.approach, &s1, &s2) == 0) {
                s1 = 1.0;
                s2 = 1.0;
                cell.restore_and_check(w.approach);
            }
            break;
        }
        // Away from the target by the largest step that removes at most half of any component.
        double g = 0.1;
        const double scale = target.total_moles() > 0.0 ? 1.0 / target.total_moles() : 0.0;
        for (int j = 0; j < feed.size(); ++j) {
            const double t = target.moles(j) * scale;
            const double f = feed.moles(j);
            if (t > f && (t - f) * g > 0.5 * f) g = 0.5 * f / (t - f);
        }
        if (!(g > 0.0)) {
            s1 = 0.0;
            s2 = 0.0;
            break;
        }
        w.shifted.assign_scaled(feed, 1.0 + g);
        w.shifted.add_moles_of(target, -g);
        feed.assign(w.shifted);
        g_total *= 1.0 + g;
        cell.flash();
    }
    s1 = 1.0 - (1.0 - s1) * g_total;
    s2 = 1.0 - (1.0 - s2) * g_total;
    mole_to_mass_fraction(m_feed, m_target, s1);
    mole_to_mass_fraction(m_feed, m_target, s2);
}

bool EnvPX::bisect_fraction(PVTCell& cell, double f1, double y1, const TPzSet& s, double f2, double y2)
{
    const double f = 0.5 * (f1 + f2);
    const double y = 0.5 * (y1 + y2);
    mix_into(*cell.feed, f, y);
    set_cell_pressure(cell, std::min(cell.pressure.value, s.pressure.value));
    search(cell, 1);
    for (int i = 0; i < kRaiseLimit && !cell.is_trivial_result(); ++i) {
        cell.pressure.value *= 1.0 + kRelTolerance;
        cell.flash();
    }
    return record_point(cell, f, y, 0.5);
}

bool EnvPX::turned_here_before(const PVTCell& cell, WalkState& st)
{
    const WalkState::Turn now{st.f, st.y, cell.pressure.value, st.toward_injectant, st.k, branch_count};
    const auto same = [](double a, double b) { return std::fabs(a - b) <= kRelTolerance * std::fabs(b); };
    for (const WalkState::Turn& t : st.turns)
        if (t.toward_injectant == now.toward_injectant && t.k == now.k && t.branch == now.branch &&
            same(now.f, t.f) && same(now.y, t.y) && same(now.p, t.p))
            return true;
    st.turns.push_back(now);
    return false;
}

void EnvPX::reverse(WalkState& st)
{
    st.toward_injectant = !st.toward_injectant;
    snap_to_grid(st);
    ++st.reversals;
}

void EnvPX::snap_to_grid(WalkState& st)
{
    // The walk goes on from the grid mixture at or behind the cell's own in the new direction;
    // the cell's own mixture stays the origin of the next step, whose changes are placed
    // between it and the new grid mixture.
    st.f_at = st.f;
    st.y_at = st.y;
    st.off_grid = true;
    if (st.toward_injectant) next_fraction_pair(st.f, st.y, st.r);
    else next_fraction_pair(st.y, st.f, st.r);
}

bool EnvPX::walk_may_go_on(PVTCell& cell, WalkState& st, int step)
{
    // The walk's bounds, and no second start from a state it went on from after a reversal.
    Work& w = *work_;
    if (step == kStepLimit) {
        stop_trace(cell, "because the walk did not close within " + std::to_string(kStepLimit) + " grid steps");
        return false;
    }
    if (st.reversals > kReversalLimit) {
        stop_trace(cell, "because the walk reversed more than " + std::to_string(kReversalLimit) + " times");
        return false;
    }
    if (w.exhausted()) {
        stop_trace(cell, w.exhausted_reason());
        return false;
    }
    if (st.reversals != st.turns_seen) {
        st.turns_seen = st.reversals;
        if (turned_here_before(cell, st)) {
            stop_trace(cell, "because the walk came back to a state from which it had gone on before");
            return false;
        }
    }
    return true;
}

bool EnvPX::step_to_next_mixture(PVTCell& cell, WalkState& st)
{
    // The saturation point of the next mixture on the grid into the work's target, the cell
    // kept at the previous one.
    Work& w = *work_;
    cell.save(w.previous);
    const bool continued = w.step_start_kind == st.k && w.step_start_pressure == cell.pressure.value;
    if (st.toward_injectant) next_fraction(st.f, st.y, st.r);
    else next_fraction(st.y, st.f, st.r);
    mix_into(*cell.feed, st.f, st.y);
    // The search goes on from the previous grid mixture's saturation point; the pressure steps
    // toward two phases and the full search from there follow only when that start does not
    // settle on a verified point.
    bool found_new = false;
    // The grid mixture's point sets the walk's path: it is checked against trial phases rich in
    // each component whatever its kind, also next to a critical point (a pair of two
    // nitrogen-rich fluids close to their critical point, say, where a liquid rich in pentane is
    // far more stable, would send the walk on as if the boundary turned there).
    cell.rich_trials_at_every_point = true;
    if (continued) {
        cell.save(w.attempt);
        w.step_start.start_only = true;
        ++search_count;
        found_new = cell.saturation_pressure(st.k, &w.step_start);
        if (!found_new) cell.restore(w.attempt);
    }
    if (!found_new) found_new = saturation_by_pressure_steps(cell, st.k);
    cell.rich_trials_at_every_point = false;
    w.step_start_kind = found_new && cell.saturation_start(w.step_start) ? st.k : 0;
    w.step_start_pressure = cell.pressure.value;
    cell.save(w.target);
    cell.restore_and_check(w.previous);
    return found_new;
}

EnvPX::StepEnd EnvPX::pass_changes_in_step(PVTCell& cell, WalkState& st, double f_prev, double y_prev,
                                            bool& found_new)
{
    // Every change of phase state between the previous and the new mixture.
    Work& w = *work_;
    ChangePass c{f_prev, y_prev, found_new};
    c.m_prev = molecular_weight(*cell.feed);
    const double m_new = molecular_weight(w.target.feed);
    w.target_copy.assign(w.target);
    c.origin_f = f_prev;
    c.origin_y = y_prev;
    // Whether both grid mixtures have a saturation point (the searches of the bisection below
    // move the marks with its bracket).
    const bool both_found = st.found_prev && found_new;
    c.new_point = found_new;
    ArcEnd arc = ArcEnd::none;
    // The boundary from the previous mixture may come back to it at another saturation point
    // after the walk's first turn, or before it where the new mixture does not split and the
    // injection fluid has no vapour pressure (above its critical temperature the boundary
    // turns at a nose next to it); below that temperature it goes on to the pure injectant.
    const bool may_fold = st.reversals > 0 || (!found_new && st.p_inj_low == kMissing);
    for (int change = 0; change < kChangeLimit && !w.exhausted(); ++change) {
        double lo = 0.0;
        double hi = 1.0;
        ++search_count;
        if (!cell.refine_boundary(w.target, st.found_prev, found_new, kMissing, st.k, &lo, &hi)) break;
        mole_to_mass_fraction(c.m_prev, m_new, lo);
        mole_to_mass_fraction(c.m_prev, m_new, hi);
        // The mixtures on either side of the change, as the cell and the target hold them (their
        // place on the path loses what lies below a rounding of the larger fraction).
        c.lo = lo;
        c.lo_f = c.origin_f + lo * (st.f - c.origin_f);
        c.lo_y = c.origin_y + lo * (st.y - c.origin_y);
        c.z_f = c.origin_f + hi * (st.f - c.origin_f);
        c.z_y = c.origin_y + hi * (st.y - c.origin_y);
        mixture_fractions(*cell.feed, c.lo_f, c.lo_y);
        mixture_fractions(w.target.feed, c.z_f, c.z_y);
        if (change == 0 && lo >= 1.0 && !found_new && st.f == 0.0 && st.toward_injectant && st.k < 0 &&
            st.p_inj_low == kMissing && f_prev > 0.0 && turn_short_of_injectant(cell, st, f_prev, y_prev))
            return StepEnd::step_over;
        c.close = std::fabs(std::log(w.target.pressure.value / cell.pressure.value)) <= 0.01 && found_new;
        c.changed = cell.phase_change_code(w.target);
        // The bisection closed on one mixture inside the step between saturation points of the
        // other kind each, with the incipient phase changing across it (as where a near-critical
        // injectant's gas, the heavy liquid incipient, meets the corner of a nose of the
        // injectant-rich liquid).
        const bool corner_inside = c.changed && c.lo > 0.0 && found_new && !cell.is_trivial_result() &&
                                   !trivial_state(w.target) &&
                                   (cell.vapor.amount - 0.5) * (w.target.vapor.amount - 0.5) < 0.0 &&
                                   at_one_mixture(c.lo_f, c.lo_y, c.z_f, c.z_y);
        const bool critical = c.close && !c.changed && EnvPT::through_critical_point(cell, w.target);
        bool far_recorded = false;  // a phase inversion's two rows stand for both sides
        // Heading for an injection fluid above its critical temperature along dew points, a new
        // dew point far below the near side's lies on the lower piece of a nose whose upper piece
        // goes on from the near side (see `nose_beyond_dew_point`).
        c.dew_drop = !c.close && found_new && st.toward_injectant && st.k < 0 && st.p_inj_low == kMissing &&
                     !cell.is_trivial_result() && cell.vapor.amount > 0.5 && !trivial_state(w.target) &&
                     w.target.vapor.amount > 0.5 && w.target.pressure.value < cell.pressure.value;
        if (change == 0 && !c.close && found_new && st.found_prev && !c.retried && !cell.is_trivial_result() &&
            !trivial_state(w.target) && (cell.vapor.amount - 0.5) * (w.target.vapor.amount - 0.5) < 0.0 &&
            new_mixture_from_near_side(cell, st.f, st.y, st.k)) {
            // The new mixture's search found the other kind of saturation point far away (on
            // another piece of an S-shaped boundary): its point of the previous one's kind,
            // close by, is where the boundary goes on.
            c.retried = true;
            --change;  // the changes toward the point found are sought afresh
            continue;
        }
        if (!c.close && at_top(cell.pressure.value, st.upper) && may_leave_top(st)) {
            // The boundary from the previous mixture rises through the upper bound before the
            // change (as a water-rich liquid's, which climbs without end next to the mixtures
            // two-phase at every pressure): the envelope leaves the range there.
            return leave_through_top(cell, st, c.z_f);
        }
        if (critical) {
            pass_critical_point(cell, st, c);
        } else if (c.dew_drop && change == 0 && near_critical_state(cell) && (c.nose_tried = true) &&
                   nose_beyond_dew_point(cell, st, c.lo_f, c.lo_y, lo > 0.0)) {
            // Next to the critical point that piece is followed before the boundary between
            // the grid mixtures, which would send the walk down the lower piece.
            return StepEnd::step_over;
        } else if (!c.close && change == 0 && st.found_prev && (both_found || st.reversals > 0 || !found_new) &&
                   (arc = follow_arc(cell, f_prev, y_prev, st.f, st.y, both_found, may_fold, st.k,
                                     may_leave_top(st))) != ArcEnd::none &&
                   (arc != ArcEnd::ended || st.reversals > 0)) {
            return pass_arc(cell, st, c, arc, both_found);
        } else if (!c.close && change == 0 && both_found && !corner_inside &&
                   grid_step_through_critical_point(cell, f_prev, y_prev, st.f, st.y)) {
            // The two grid mixtures' saturation points are of the other kind each, with the
            // critical point between them that the boundary passes, where the bisection's
            // searches and the followed boundary lost it (next to a critical point the curve's
            // Newton steps stall in rounding, and whether they settle changes with the order of
            // the components): the walk goes on to the new mixture, whose record solves that
            // point between the rows before it. Where the bisection found the incipient phase
            // changing at one mixture inside the step, it lost nothing: the change is passed
            // apart below, its corner recorded.
            w.target.assign(w.target_copy);
            cell.restore_and_check(w.previous);
            return StepEnd::go_on;
        } else if (!cell.is_trivial_result() || !c.close || c.changed) {
            StepEnd end = StepEnd::go_on;
            const PassNext next = pass_apart(cell, st, c, end);
            if (next == PassNext::end) return end;
            if (next == PassNext::again) {
                // The new mixture's saturation point, searched from the near side: the changes
                // on the rest of the way are those between the two.
                c.m_prev = molecular_weight(*cell.feed);
                c.origin_f = c.lo_f;
                c.origin_y = c.lo_y;
                continue;
            }
            far_recorded = next == PassNext::recorded;
        }
        cell.restore_and_check(w.target);
        if (!critical && !far_recorded) record_change(cell, st, c.z_f, c.z_y, c.close, c.changed);
        w.target.assign(w.target_copy);
        c.m_prev = molecular_weight(*cell.feed);
        st.found_prev = found_new;
        c.origin_f = c.z_f;
        c.origin_y = c.z_y;
    }
    return StepEnd::go_on;
}

void EnvPX::pass_critical_point(PVTCell& cell, WalkState& st, const ChangePass& c)
{
    // The critical point takes the place of the two saturation points that bracket it; the walk
    // goes on from the far side, which is not recorded. After a heavy liquid's dew row, the
    // nose's dew points up to their corner with its dew line lie before it.
    Work& w = *work_;
    nose_dew_side(cell, c.lo_f, c.lo_y);
    double f_c = 0.0, y_c = 0.0;
    const double p_near = cell.pressure.value;
    if (!critical_point_between(cell, w.target, c.lo_f, c.lo_y, c.z_f, c.z_y, f_c, y_c))
        critical_point_from_sides(cell, c.lo_f, c.lo_y, p_near, c.z_f, c.z_y, w.target.pressure.value, f_c, y_c);
    trace_at_fraction(cell, f_c, y_c);
    // As after a single-phase record: the next saturation point is no reason to bisect back
    // toward it.
    st.a_mark = st.b_mark = true;
}

EnvPX::StepEnd EnvPX::pass_arc(PVTCell& cell, WalkState& st, ChangePass& c, ArcEnd arc, bool both_found)
{
    // The boundary followed from the previous mixture's point toward the new one.
    Work& w = *work_;
    // Round the nose of a one-phase bay the boundary rose through the upper bound: the envelope
    // leaves the range there, at the far side's line as where a change lies above the bound.
    if (arc == ArcEnd::top) return leave_through_top(cell, st, c.z_f);
    if (arc == ArcEnd::ended && !both_found) {
        // After a turn, the boundary from the previous point ends before the new mixture,
        // which has no saturation point (at a critical point): the walk turns there,
        // searching from the previous point, not from the bisection's near side (which may lie
        // on another piece of the boundary). Where another incipient phase's line meets the
        // boundary at the near side, the boundary turns back along it there (a corner; the new
        // mixture splits at every pressure beyond it).
        if (c.lo > 0.0 && turn_onto_corner_line(cell, st, c.lo_f, c.lo_y)) return StepEnd::step_over;
        cell.restore_and_check(w.previous);
        if (turn_at_critical_point(cell, st, c.f_prev, c.y_prev, c.f_prev, c.y_prev)) return StepEnd::step_over;
        // Where the bisection's far side is two phases at the upper bound (bubble points under
        // a liquid-liquid region that reaches it), a turn that finds no boundary beyond the
        // previous point would only send the walk back down the way it came: the envelope
        // leaves the range there, as where a change's far side lies above the bound.
        const bool top = !c.found_new && at_top(w.target.pressure.value, st.upper) && may_leave_top(st);
        if (turn_at_jump(cell, st, c.f_prev, c.y_prev, c.f_prev, c.y_prev, top) || !top) return StepEnd::step_over;
        cell.restore_and_check(w.before_arc);
        if (c.lo > 0.0) record_near_side(cell, st, c.lo_f, c.lo_y);
        return leave_through_top(cell, st, c.z_f);
    }
    if (arc == ArcEnd::reached) c.found_new = true;
    if (arc == ArcEnd::ended && both_found && std::min(st.f, st.y) >= kSmallestGridFraction &&
        traced_before(w.target_copy, st.f, st.y)) {
        // After a turn, the boundary from the previous point ends on the way (next to a critical
        // point of a nose next to the injectant, which the steps do not pass), and the new
        // mixture's own search found a row the trace has printed already (the lower dew points
        // far below): the new mixture's saturation point beside the near side, where that is
        // next to the critical point; else the walk turns as where the new mixture has none.
        if (new_mixture_from_near_side(cell, st.f, st.y, st.k)) {
            cell.restore_and_check(w.previous);
            return StepEnd::go_on;
        }
        cell.restore_and_check(w.previous);
        if (!turn_at_critical_point(cell, st, c.f_prev, c.y_prev, c.f_prev, c.y_prev))
            turn_at_jump(cell, st, c.f_prev, c.y_prev, c.f_prev, c.y_prev);
        return StepEnd::step_over;
    }
    if (arc != ArcEnd::folded) {
        // The boundary folds between the two mixtures and joins their saturation points: the
        // new one's is recorded after the points of the fold. After a turn, a jump where the
        // boundary from the previous point ends on the way (at a critical point it could not
        // pass, or where the feed changes its root) is passed as the walk passes any grid
        // step: turning there would send it back to the branch it came from.
        w.target.assign(w.target_copy);
        cell.restore_and_check(w.previous);
        return StepEnd::go_on;
    }
    turn_on_fold(cell, st, c.f_prev, c.y_prev);
    return StepEnd::step_over;
}

EnvPX::PassNext EnvPX::pass_apart(PVTCell& cell, WalkState& st, ChangePass& c, StepEnd& end)
{
    // A change whose far side is not the near side's boundary going on: its near side recorded
    // (with what lies between the two at one mixture), and where the two lie apart in pressure
    // the walk turns there, unless the new mixture's point searched from the near side gives
    // the way on (`again`). `record`: the far side is recorded next.
    Work& w = *work_;
    // A jump at one mixture: the boundary between its two points goes round a nose beyond it,
    // whose points (its critical point among them) lie between their rows.
    // (Also where the near side is the previous mixture's row itself, as after a turn at a fold
    // that came back to that mixture below the nose.)
    const bool jump = c.close && c.changed && (c.lo > 0.0 || st.reversals > 0) &&
                      jump_at_one_mixture(cell, w.target, c.lo_f, c.lo_y, c.z_f, c.z_y);
    // Two of one kind there: the near side's line folds back at that mixture.
    const bool fold =
        c.close && c.changed && c.lo > 0.0 && !jump && fold_at_one_mixture(cell, w.target, c.lo_f, c.lo_y, c.z_f, c.z_y);
    inversion_step_ = c.close && c.changed && c.lo > 0.0 && !jump && !fold ? &st : nullptr;
    const bool inversion = inversion_step_ != nullptr && record_inversion_beside(cell, w.target, c.lo_y);
    inversion_step_ = nullptr;
    if (inversion) {
        // One state named either way (the bisection located the change of the names the flash
        // gives the splits beside the boundary, off the crossover on the boundary itself): its
        // two rows at the crossover, recorded in place of the two sides; the walk goes on from
        // the far side as after its row.
        cell.save(w.record_nt);
        st.f_r = last_feed_fraction;
        st.y_r = last_injectant_fraction;
        st.a_mark = st.b_mark = false;
        return PassNext::recorded;
    }
    if (c.dew_drop && !jump) keep_nose_near(cell);
    jump_rows_from_ = jump ? point_count() : SIZE_MAX;
    if (c.lo > 0.0) record_near_side(cell, st, c.lo_f, c.lo_y);
    if (jump) {
        if (c.origin_f == c.f_prev && c.origin_y == c.y_prev) {
            w.line_before = &w.previous;
            w.line_before_y = c.y_prev;
        }
        around_nose(cell, c.lo_f, c.lo_y, *w.nose_near, w.target);
        w.line_before = nullptr;
    }
    if (fold) fold_back_to_mixture(cell, c.lo_f, c.lo_y, *w.nose_near, w.target);
    jump_rows_from_ = SIZE_MAX;
    if (c.close) return PassNext::record;
    if (c.lo >= 1.0 - 2.0 * kRelTolerance && c.found_new && !cell.is_trivial_result() &&
        (traced_before(w.target, st.f, st.y) ||
         (!trivial_state(w.target) && (cell.vapor.amount - 0.5) * (w.target.vapor.amount - 0.5) < 0.0))) {
        // The near side lies at the new mixture itself (a bisection's last step from it), and the
        // new mixture's own search found a saturation point the trace has recorded already (after
        // a turn on the upper dew points next to a near-critical injectant, the top of the lower
        // dew points' two-phase range), or one of the other kind far off in pressure (on the
        // piece beyond a nose and a critical point that the boundary reaches later): the
        // boundary goes on from the near side, the new mixture's point on the piece followed.
        cell.save(w.target);
        w.target_copy.assign(w.target);
        w.step_start_kind = cell.saturation_start(w.step_start) ? st.k : 0;
        w.step_start_pressure = cell.pressure.value;
        end = StepEnd::go_on;
        return PassNext::end;
    }
    end = StepEnd::step_over;
    if (at_top(w.target.pressure.value, st.upper) && may_leave_top(st)) {
        end = leave_through_top(cell, st, c.z_f);
        return PassNext::end;
    }
    if (!(cell.pressure.value < st.upper)) return PassNext::record;
    if (!c.found_new && c.new_point && kinds_apart_next_to_critical_point(cell, w.target_copy)) {
        // The new mixture has a saturation point of the other kind close by: the bisection's
        // searches failed next to the critical point between the two, which the record of the
        // new point solves (see `record_critical_point_before`). The walk goes on through it.
        c.found_new = true;
        end = StepEnd::go_on;
        return PassNext::end;
    }
    if (!c.found_new && c.lo > 0.0 && !c.retried && new_mixture_from_near_side(cell, st.f, st.y, st.k)) {
        c.retried = true;
        c.found_new = true;
        c.new_point = true;
        st.found_prev = true;
        return PassNext::again;
    }
    if (!c.found_new && turn_at_critical_point(cell, st, c.lo_f, c.lo_y, c.f_prev, c.y_prev)) return PassNext::end;
    if (c.dew_drop) {
        cell.save(w.attempt);
        cell.restore_and_check(*w.nose_near);
        if ((!c.nose_tried && nose_beyond_dew_point(cell, st, c.lo_f, c.lo_y, false)) ||
            turn_at_critical_point(cell, st, c.lo_f, c.lo_y, c.f_prev, c.y_prev))
            return PassNext::end;
        cell.restore_and_check(w.attempt);
    }
    turn_at_jump(cell, st, c.lo_f, c.lo_y, c.f_prev, c.y_prev);
    return PassNext::end;
}

bool EnvPX::traced_before(const TPzSet& s, double f, double y) const
{
    const double liquid = std::clamp(s.liquid.amount, 0.0, 1.0);
    const double smaller = std::min(f, y);
    for (std::size_t i = 0; i < point_count(); ++i) {
        const double smaller_i = std::min(feed_fractions[i], injectant_fractions[i]);
        if (std::fabs(smaller - smaller_i) <= kRelTolerance * smaller_i &&
            std::fabs(s.pressure.value / pressures[i].value - 1.0) <= kRelTolerance &&
            std::fabs(liquid_fractions[i] - liquid) <= kBoundaryAmount)
            return true;
    }
    return false;
}

bool EnvPX::turn_short_of_injectant(PVTCell& cell, WalkState& st, double f, double y)
{
    // Heading for a pure injection fluid above its critical temperature along the lower
    // saturation points, the change before it lies closer to it than the mixing path from the
    // previous mixture (f, y) tells mixtures apart: a heavy component's dew points, whose
    // pressure rises as its amount falls, turn at feed fractions far below the grid's smallest,
    // where the searches no longer settle. The walk turns at the upper saturation point of the
    // previous mixture, and the trace says that it leaves that stretch of the boundary out.
    Work& w = *work_;
    // The near side of the change, given back when the previous mixture has no upper saturation
    // point above its lower one (the arc that may follow saves its own start).
    cell.save(w.before_arc);
    cell.restore_and_check(w.previous);
    const UnitValue p_low = cell.pressure;
    if (!search(cell, 1) || cell.is_trivial_result() || !(cell.pressure.value > p_low.value * (1.0 + kRelTolerance))) {
        cell.restore_and_check(w.before_arc);
        return false;
    }
    if (notice.empty()) {
        notice = "The phase envelope leaves out the boundary next to the pure injection fluid that joins\nthe "
                 "saturation points at " +
                 format_general(p_low.display(), 6) + " and " + format_general(cell.pressure.display(), 6) + " " +
                 cell.pressure.unit_label() + " of the mixture with a feed " + (mole_basis ? "mole" : "mass") +
                 " fraction of " + format_general(f, 6) +
                 ":\nit lies at feed fractions too small for the trace to tell apart";
    }
    turn_on_fold(cell, st, f, y);
    return true;
}

void EnvPX::record_near_side(PVTCell& cell, WalkState& st, double lo_f, double lo_y)
{
    Work& w = *work_;
    // The row holds its printed digits (see `settle_row`); the walk goes on from the state the
    // bisection found.
    double f = lo_f, y = lo_y;
    const bool settled = settle_row(cell, f, y);
    nose_before_row(cell, f, y);
    trace_at_fraction(cell, f, y);
    if (settled) cell.restore_and_check(w.unsettled);
    if (!cell.is_trivial_result()) {
        cell.save(w.record_nt);
        st.f_r = lo_f;
        st.y_r = lo_y;
        st.a_mark = st.b_mark = false;
    } else {
        st.a_mark = st.b_mark = true;
    }
}

void EnvPX::record_change(PVTCell& cell, WalkState& st, double z_f, double z_y, bool close, bool changed)
{
    // The far side of a change; a single-phase state no different from the near side is only
    // marked.
    Work& w = *work_;
    if (cell.is_trivial_result() && close && !changed) {
        last_feed_fraction = z_f;
        last_injectant_fraction = z_y;
        st.a_mark = true;
    } else {
        if (!cell.is_trivial_result() && st.a_mark && !st.b_mark) {
            bisect_fraction(cell, z_f, z_y, w.record_nt, st.f_r, st.y_r);
            cell.restore_and_check(w.target);
        }
        nose_before_row(cell, z_f, z_y);
        trace_at_fraction(cell, z_f, z_y);
        st.b_mark = cell.is_trivial_result();
        if (!st.b_mark) cell.save(w.record_nt);
        st.a_mark = st.b_mark;
    }
}

bool EnvPX::comes_down_toward_injectant(PVTCell& cell, double f, double upper)
{
    const double f_next = f - std::min(kComeBackStep, 0.5 * f);
    if (!(f_next > 0.0)) return false;
    mix_into(*cell.feed, f_next, 1.0 - f_next);
    set_cell_pressure(cell, upper);
    return search(cell, -1) && !cell.is_trivial_result() && cell.pressure.value < upper &&
           cell.pressure.value > kComeBackReach * upper;
}

bool EnvPX::may_leave_top(const WalkState& st) const
{
    // On the first branch, with the pure injection fluid's boundary below the bound, and not in
    // the first step from where the boundary came back below it.
    return st.upper > st.p_inj_high && branch_count == 0 && !st.below_top;
}

EnvPX::StepEnd EnvPX::leave_through_top(PVTCell& cell, WalkState& st, double z_f)
{
    // The boundary leaves through the upper pressure bound: close the envelope there and go
    // on from where it comes back.
    Work& w = *work_;
    const double upper = st.upper;
    cell.restore_and_check(w.target);
    set_cell_pressure(cell, upper);
    cell.flash();
    double s = 0.0;
    approach_boundary(cell, *injection_fluid, &s, nullptr);
    st.f = (1.0 - s) * z_f;
    st.y = 1.0 - st.f;
    trace_at_fraction(cell, st.f, st.y);
    if (st.p_feed_high >= upper) {
        if (st.y_s == 0.0 && w.start.pressure.value >= upper) {
            if (st.y_b > 1.0) return StepEnd::stop;
            return StepEnd::go_on;
        }
        cell.feed->assign(*feed_fluid);
        cell.flash();
        st.f = 1.0;
        st.y = 0.0;
        record_point(cell, 1.0, 0.0, 0.5);
        search(cell, -1);
        record_point(cell, 1.0, 0.0, 0.5);
        st.toward_injectant = true;
        st.r = 0;
        st.k = -1;
    } else {
        approach_boundary(cell, *feed_fluid, &s, nullptr);
        st.y *= 1.0 - s;
        st.f = 1.0 - st.y;
        // Two phases all the way to the feed on the upper bound (the feed itself split there, as
        // water with carbon dioxide): the boundary does not come back below it, and the trace
        // ends where it left the range.
        if (st.y == 0.0 && branch_count == 0 && st.y_b > 1.0 && !cell.is_trivial_result()) return StepEnd::stop;
        record_point(cell, st.f, st.y, 0.5);
        // The boundary comes down toward the injectant where the mixture is one phase below the
        // bound and a mixture a grid step on toward the injectant has a lower saturation point
        // below the bound; otherwise toward the feed. (A boundary below the bound may stand so
        // steep that the mixture's own split tells nothing: a flue gas's dew line into a heavy
        // oil moves a part in 1e5 of the mixture over the top tenth of the range, first toward
        // the injectant, then toward the feed, while the mixtures toward the injectant split at
        // every pressure above their lower dew points.)
        st.toward_injectant = !splits_at(cell, 0.9 * upper) && comes_down_toward_injectant(cell, st.f, upper);
        st.k = st.toward_injectant ? -1 : 1;
        st.below_top = true;
        snap_to_grid(st);
        cell.restore_and_check(*last_state);
    }
    search_up = false;
    ++st.reversals;
    return StepEnd::step_over;
}

bool EnvPX::turn_at_jump(PVTCell& cell, WalkState& st, double lo_f, double lo_y, double f_prev, double y_prev,
                         bool only_where_it_turns)
{
    // The pressure jumps between neighbours: the boundary turns here, at the near side's
    // saturation point of the other kind. Where the near side has none beyond its own pressure
    // (a nose of the boundary, whose two kinds meet there, or amounts so small that the
    // searches no longer find it), the walk turns at the previous mixture's.
    Work& w = *work_;
    const int k_before = st.k;
    const double f_before = st.f, y_before = st.y;
    st.k = -st.k;
    const double dir = search_up ? 1.0 : -1.0;
    const double p_start = cell.pressure.value;
    const auto turned = [&](double f, double y) {
        const auto beyond = [&] { return !cell.is_trivial_result() && dir * cell.pressure.value >= dir * p_start; };
        if (!beyond()) return false;
        if (!splits_next_to_point(cell)) {
            // A split beyond the boundary, where the search from the near side's K-values
            // stopped (each next start goes on from it): the mixture's own search from its
            // estimate, as for a mixture on its own.
            ++search_count;
            if (!cell.saturation_pressure(st.k, nullptr, SatFrom::estimate) || !beyond() || !splits_next_to_point(cell))
                return false;
        }
        st.f = f;
        st.y = y;
        // Turning at one mixture from one kind to the other close by: the nose beyond it lies
        // between the two rows.
        if (f == lo_f && y == lo_y) nose_at_turn(cell, w.attempt, f, y);
        trace_at_fraction(cell, f, y);
        return true;
    };
    const auto turn_at = [&](double f, double y) {
        for (int n = 1; n <= kTurnSteps; ++n) {
            set_cell_pressure(cell, p_start * std::pow(1.0 + kTurnStep * dir, n));
            if (search(cell, st.k) && turned(f, y)) return true;
        }
        // A two-phase range narrower than the first step (at the tip of a nose next to a
        // near-critical injectant, a part in a thousand of the pressure wide): searched from
        // inside it, where the mixture splits just beyond the near side's pressure, as the
        // searches from beyond it do not settle there. Without one the cell is left as those
        // searches left it.
        cell.save(w.before_turn);
        for (double d = kTurnInside; d < kTurnStep; d *= 2.0) {
            if (!splits_at(cell, p_start * (1.0 + d * dir))) continue;
            if (search(cell, st.k) && turned(f, y)) return true;
            break;
        }
        cell.restore_and_check(w.before_turn);
        return false;
    };
    st.f = lo_f;
    st.y = lo_y;
    cell.save(w.attempt);
    bool turned_here = turn_at(lo_f, lo_y);
    if (!turned_here && (f_prev != lo_f || y_prev != lo_y)) {
        cell.save(w.far_end);
        cell.restore_and_check(w.attempt);
        mix_into(*cell.feed, f_prev, y_prev);
        turned_here = turn_at(f_prev, y_prev);
        if (!turned_here) cell.restore_and_check(w.far_end);
    }
    if (!turned_here && only_where_it_turns) {
        st.k = k_before;
        st.f = f_before;
        st.y = y_before;
        cell.restore_and_check(w.attempt);
        return false;
    }
    reverse(st);
    if (branch_count != 0) search_up = !search_up;
    return turned_here;
}

bool EnvPX::turn_onto_corner_line(PVTCell& cell, WalkState& st, double lo_f, double lo_y)
{
    // The near side's row, then the other line's point at its mixture (the corner between the
    // two, see `record_corner_rows`); the walk turns there, and the next grid step's search goes
    // on from that point along its line.
    Work& w = *work_;
    if (!other_line_at_corner(cell, -st.k, st.k > 0 ? 1.0 : -1.0)) return false;
    cell.save(w.far_end);
    cell.restore_and_check(w.before_arc);
    record_near_side(cell, st, lo_f, lo_y);
    cell.restore_and_check(w.far_end);
    st.k = -st.k;
    st.f = lo_f;
    st.y = lo_y;
    trace_at_fraction(cell, lo_f, lo_y);
    w.step_start_kind = cell.saturation_start(w.step_start) ? st.k : 0;
    w.step_start_pressure = cell.pressure.value;
    reverse(st);
    if (branch_count != 0) search_up = !search_up;
    return true;
}

void EnvPX::head_back_from_injectant(PVTCell& cell, WalkState& st)
{
    // The pure injection fluid: record its end and head back toward the feed.
    record_point(cell, 0.0, 1.0, 0.5);
    search(cell, 1);
    const bool below = cell.pressure.value < st.upper;
    if (below) {
        record_point(cell, st.f, st.y, 0.5);
        st.a_mark = st.b_mark = cell.is_trivial_result();
    } else {
        set_cell_pressure(cell, st.upper);
        cell.flash();
        record_point(cell, st.f, st.y, 0.5);
        double s = 0.0;
        approach_boundary(cell, *feed_fluid, &s, nullptr);
        st.f = s;
        st.y = 1.0 - st.f;
        record_point(cell, st.f, st.y, 0.5);
        st.toward_injectant = false;
        snap_to_grid(st);
    }
    search_up = below;
    st.toward_injectant = false;
    st.k = 1;
    ++st.reversals;
}

void EnvPX::record_grid_mixture(PVTCell& cell, WalkState& st)
{
    // The new mixture's saturation point below the upper bound; a single-phase one is only
    // marked.
    Work& w = *work_;
    if (!cell.is_trivial_result()) {
        if (st.a_mark && !st.b_mark) {
            bisect_fraction(cell, st.f, st.y, w.record_nt, st.f_r, st.y_r);
            cell.restore_and_check(w.target_copy);
        }
        nose_before_row(cell, st.f, st.y);
        trace_at_fraction(cell, st.f, st.y);
        cell.save(w.record_nt);
        st.f_r = st.f;
        st.y_r = st.y;
        st.a_mark = st.b_mark = false;
    } else {
        st.a_mark = true;
        last_feed_fraction = st.f;
        last_injectant_fraction = st.y;
    }
}

bool EnvPX::close_branch(PVTCell& cell, WalkState& st)
{
    // The end: back at the start mixture, or past the second branch's start again; false
    // when the trace is done.
    Work& w = *work_;
    if (branch_count == 0 && !st.toward_injectant && st.y <= st.y_s * 1.0000000000000222) {
        if (std::fabs(st.y_s - last_injectant_fraction) > 2.220446049250313e-14 ||
            std::fabs(std::log(w.start.pressure.value / last_pressure.value)) > kRelTolerance) {
            cell.restore_and_check(w.start);
            trace_at_fraction(cell, st.f_s, st.y_s);
        }
        if (st.y_b > 1.0) return false;
        branch_count = 1;
        st.y = st.y_b;
        st.f = 1.0 - st.y_b;
        st.toward_injectant = true;
        st.k = 1;
        mix_into(*cell.feed, st.f, st.y);
        set_cell_pressure(cell, 0.0);
        search(cell, 1);
        record_point(cell, st.f, st.y, 0.5);
        next_fraction_pair(st.f, st.y, st.r);
        search_up = true;
    } else if (branch_count != 0 && std::fabs(st.y - st.y_b) <= kRelTolerance) {
        if (branch_count > 2) return false;
        ++branch_count;
    }
    return true;
}

}  // namespace torquinal
