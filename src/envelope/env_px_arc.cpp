// Following the boundary between two grid mixtures along their line: through a fold, over a
// pressure maximum, past a critical point (crossed where the largest ln K changes sign) and
// past a stall next to one; joining the new mixture's saturation point, folding back to the
// previous mixture, or reaching the new mixture where its own search found nothing.

#include "envelope/env_px.h"

#include "base/missing.h"
#include "envelope/env_pt.h"
#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace torquinal {

namespace {

// The boundary followed between two grid mixtures: its largest steps in ln P and in the
// mixing fraction of the two (each point is recorded), its smallest step (a part of the
// largest; its number of steps is kArcSteps), and how close in ln P its crossing of a grid
// mixture has to be to that mixture's saturation point.
constexpr double kArcPressureStep = 0.15;
constexpr double kArcMixingStep = 0.1;
constexpr double kArcSmallestStep = 1e-5;
constexpr double kArcSamePressure = 1e-6;
constexpr double kArcLeft = 1e-6;
// How far (as a part of the grid step) a boundary followed before the walk's first turn may
// run back past the previous mixture and still come back to the new one.
constexpr double kArcBehind = 0.5;
// The largest step of the largest ln K, held next to a critical point.
constexpr double kArcLnKStep = 0.2;
// An arc that stalls with its largest ln K within this of 0 stalled next to a critical point
// (where the curve's Newton steps no longer settle to their tolerance).
constexpr double kArcNearCritical = 2.0 * kArcLnKStep;
// The largest last Newton step of a crossing of a grid mixture's line solved next to a critical
// point (within kArcNearCritical), where the steps no longer settle to the curve's own tolerance.
constexpr double kArcRoughConverged = 1e-9;
// The largest Newton step at which the solve of the arc's first point has converged when its steps
// no longer shrink (see `SaturationCurve::solve`).
constexpr double kArcStalledStep = 1e-8;

// The largest correction that Newton's method may make to the arc's predicted point, in each
// variable against its largest step, as a multiple of the predicted move: a larger one has left
// the piece the arc follows for another boundary (a second two-phase region above a one-phase
// gap, where the arc's line runs past the nose of the region it follows).
constexpr double kArcCorrection = 1.0;
// The halvings of the step of the arc that locate where its feed and incipient phase trade names
// (far below the output's reading of two rows as one state).
constexpr int kInversionSteps = 48;
// Two sides of a change that are one state named either way: pressures and ln K (against 1 + |ln
// K|) that agree to this. Their crossover on the boundary is bracketed from steps in ln P of the
// first size, each next four times longer, up to the reach.
constexpr double kInversionPair = 1e-4;
constexpr double kInversionFirstStep = 1e-7;
constexpr double kInversionReach = 1e-3;
// The state next to an arc's point is split at its pressure, or where the incipient phase's
// amount comes out a rounding below 0, a part in 1e10 (or 1e8) of it either way: next to a
// critical point the amount moves by a part in 1e5 over 1e-8 of the pressure.
constexpr double kSplitNudge = 1e-10;

// Newton's method onto the curve with v[held] at `value`: to the curve's own tolerance, or where
// its steps stall in rounding above it (as where the feed and its incipient phase lie close
// together, a few tenths apart in ln K), to kArcRoughConverged.
bool settle_on_curve(SaturationCurve& curve, SaturationCurve::Point& p, int held, double value)
{
    return curve.solve(p, held, value) || curve.solve(p, held, value, kArcRoughConverged, kArcStalledStep);
}

// Whether Newton's method settled b within `reach` largest steps of each variable (ln P, the
// mixture, the ln K) of its prediction a.
bool near_prediction(const SaturationCurve::Point& a, const SaturationCurve::Point& b, double reach)
{
    const std::size_t n = a.v.size();
    for (std::size_t j = 0; j < n; ++j) {
        const double unit = j + 1 == n ? kArcPressureStep : j + 2 == n ? kArcMixingStep : kArcLnKStep;
        if (!(std::fabs(b.v[j] - a.v[j]) <= reach * unit)) return false;
    }
    return true;
}

}  // namespace

bool continues_piece(const SaturationCurve& curve, const SaturationCurve::Point& a, SaturationCurve::Point& b)
{
    const int feed_root = b.feed_root;
    const int incipient_root = b.incipient_root;
    if (std::abs(a.feed_root) == 1 && std::abs(b.feed_root) == 1) b.feed_root = a.feed_root;
    if (std::abs(a.incipient_root) == 1 && std::abs(b.incipient_root) == 1) b.incipient_root = a.incipient_root;
    const bool same = curve.same_piece(a, b, kApartSpread);
    b.feed_root = feed_root;
    b.incipient_root = incipient_root;
    return same;
}

EnvPX::ArcEnd EnvPX::follow_arc(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new,
                                bool may_fold, int reach_kind, bool may_leave_top)
{
    // The boundary of the mixtures on the line through both grid mixtures, followed from the
    // previous one's saturation point toward the new one: by pressure where the mixture moves
    // slowly with it, by the mixture where the pressure does (through a fold, over a pressure
    // maximum) and, next to a critical point, by the ln K that changes fastest, through it.
    // The line may run past either mixture, never past the pure fluids.
    Work& w = *work_;
    // The cell and the bisection's far side are as the bisection left them when the boundary
    // does not lead anywhere.
    cell.save(w.before_arc);
    const ArcEnd end = arc_from_previous(cell, f0, y0, f1, y1, found_new, may_fold, reach_kind, may_leave_top);
    if (end == ArcEnd::none || end == ArcEnd::ended) cell.restore_and_check(w.before_arc);
    return end;
}

// The arc's next trial point w.next from w.point, and the variable held with its value there:
// the variable that moves most against its largest step (ln P, the mixture or, next to a
// critical point, the largest ln K), moved along the direction of travel (along the latest
// step, each variable against its largest step, or at first toward the new mixture) by its
// largest step times scale. False when the curve has no tangent there.
bool EnvPX::arc_trial_point(double dir_t, double dir_p, double scale, int& held, double& value)
{
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int m = curve.mixing();
    const int p = curve.ln_p();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(p);
    const std::size_t fastest = std::size_t(std::max_element(w.tangent.begin(), w.tangent.begin() + m,
                                                             [](double x, double y) {
                                                                 return std::fabs(x) < std::fabs(y);
                                                             }) -
                                            w.tangent.begin());
    const double by_p = 1.0 / kArcPressureStep;
    const double by_t = std::fabs(w.tangent[mi]) / kArcMixingStep;
    const double by_k = std::fabs(w.tangent[fastest]) / kArcLnKStep;
    held = p;
    double largest = kArcPressureStep;
    if (by_t > by_p && by_t >= by_k) {
        held = m;
        largest = kArcMixingStep;
    } else if (by_k > by_p && by_k > by_t) {
        held = int(fastest);
        largest = kArcLnKStep;
    }
    if (held != p && !curve.tangent(w.point, held, w.tangent, true)) return false;
    // Along the latest step (each variable against its largest step), or at first toward
    // the new mixture.
    double along = 0.0;
    for (std::size_t j = 0; j < w.tangent.size(); ++j) {
        const double unit = j == mi ? kArcMixingStep : j == pi ? kArcPressureStep : kArcLnKStep;
        along += w.tangent[j] * (w.point.v[j] - w.before.v[j]) / (unit * unit);
    }
    if (along == 0.0) along = dir_t * w.tangent[mi] / kArcMixingStep + dir_p * w.tangent[pi] / kArcPressureStep;
    const double move = (along >= 0.0 ? 1.0 : -1.0) * largest * scale;
    w.next = w.point;
    for (std::size_t j = 0; j < w.next.v.size(); ++j) w.next.v[j] += move * w.tangent[j];
    value = w.point.v[std::size_t(held)] + move;
    return true;
}

// The point where the arc's latest step (from the work's point to its next) crosses the line
// of a grid mixture (t_line 0: the previous one, 1: the new one), solved at that mixture; with
// `rough_next_to_critical`, next to a critical point to a looser tolerance where it does not
// settle to the curve's own.
bool EnvPX::arc_crossing(double t_line, SaturationCurve::Point& at, bool rough_next_to_critical)
{
    Work& w = *work_;
    const std::size_t mi = std::size_t(w.curve->mixing());
    const double t_a = w.point.v[mi];
    const double t_b = w.next.v[mi];
    at = w.point;
    const double s = (t_line - t_a) / (t_b - t_a);
    for (std::size_t j = 0; j < at.v.size(); ++j) at.v[j] += s * (w.next.v[j] - w.point.v[j]);
    if (w.curve->solve(at, w.curve->mixing(), t_line, 0.0, nose_settle)) return true;
    if (!rough_next_to_critical) return false;
    // Next to a critical point Newton's method with the mixture held turns rough in its last
    // steps (the mixture's two saturation points lie close together there) and may not settle
    // to the curve's tolerance: there it settles to a looser one.
    double largest = 0.0;
    for (std::size_t j = 0; j < mi; ++j) largest = std::max(largest, std::fabs(at.v[j]));
    return largest <= kArcNearCritical && w.curve->solve(at, w.curve->mixing(), t_line, kArcRoughConverged);
}

namespace {

// Whether the mixture of injectant mole fraction ym lies no closer to either pure fluid than the
// grid does.
bool resolved_mixture(double ym)
{
    return std::min(ym, 1.0 - ym) >= kSmallestGridFraction;
}

}  // namespace

EnvPX::NoseEnd EnvPX::bubble_side_from(PVTCell& cell, double ym0, const SaturationCurve::Point& start)
{
    // The nose's bubble points past the critical point (the arc's last point), from `start`, the
    // mirror image of a stall next to it, to the first grid mixture. That mixture may lie between
    // the critical point and the start (the mirror image lies farther out than the grid's
    // spacing there): its crossing then followed along the curve from the start back toward the
    // critical point, each step settled also where its Newton steps stall in rounding, as next to
    // the critical point they may in one writing of the deck and not in another (a step that
    // settles on the dew side, past the critical point, where the largest ln K changes sign, does
    // not count). Where that does not settle, the side goes on from the start as elsewhere.
    Work& w = *work_;
    const std::size_t mi = std::size_t(w.curve->mixing());
    double t_line = 0.0;
    if (w.arc_count > 0 && grid_between(ym0, w.arc[w.arc_count - 1].v[mi], start.v[mi], t_line)) {
        w.crossing = start;
        const std::size_t lead = std::size_t(
            std::max_element(start.v.begin(), start.v.begin() + std::ptrdiff_t(mi),
                             [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
            start.v.begin());
        if (move_on_curve(*w.curve, w.crossing, t_line, kArcStalledStep) &&
            w.crossing.v[lead] * start.v[lead] > 0.0) {
            nose_crossed = true;
            return NoseEnd::back;
        }
    }
    if (!w.keep_arc_point(start, false)) return NoseEnd::failed;
    return nose_piece(cell, &start, ym0, 0.0, 0.0, 1.0, false, true);
}

bool EnvPX::arc_top_crossing(double ln_top)
{
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    const double a = w.point.v[pi];
    const double b = w.next.v[pi];
    if (!(a < ln_top && ln_top < b)) return false;
    SaturationCurve::Point& at = w.crossing;
    at = w.point;
    const double s = (ln_top - a) / (b - a);
    for (std::size_t j = 0; j < at.v.size(); ++j) at.v[j] += s * (w.next.v[j] - w.point.v[j]);
    if (!curve.solve(at, curve.ln_p(), ln_top)) return false;
    const double lo = std::min(w.point.v[mi], w.next.v[mi]);
    const double hi = std::max(w.point.v[mi], w.next.v[mi]);
    const double reach = hi - lo;
    return at.v[mi] >= lo - reach && at.v[mi] <= hi + reach;
}

// The arc came back across the previous mixture's line (the work's crossing) on another piece
// of the boundary: the previous mixture's saturation point on this piece, searched from the
// curve's, with the arc's points recorded; the cell at that point.
EnvPX::ArcEnd EnvPX::fold_to_previous(PVTCell& cell, double f0, double y0, double ym0, double ym1)
{
    Work& w = *work_;
    if (!search_from_curve(cell, w.crossing, w.step_start, f0, y0, w.crossing.kind)) {
        // Next to a critical point the search may not settle on the curve's point: the walk
        // turns at the state split next to it.
        if (!split_next_to_curve_point(cell, w.crossing)) {
            cell.restore_and_check(w.previous);
            return ArcEnd::none;
        }
    }
    cell.save(w.attempt);
    record_arc(cell, ym0, ym1);
    cell.restore_and_check(w.attempt);
    return ArcEnd::folded;
}

EnvPX::ArcEnd EnvPX::arc_from_previous(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new,
                                       bool may_fold, int reach_kind, bool may_leave_top)
{
    Work& w = *work_;
    cell.restore_and_check(w.previous);
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    mix_into(w.end_a, f0, y0);
    mix_into(w.end_b, f1, y1);
    curve.set_mixing(w.end_a, w.end_b, cell.temperature.value);
    const int m = curve.mixing();
    const int p = curve.ln_p();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(p);
    if (!curve.take(cell, w.point)) return ArcEnd::none;
    w.point.v[mi] = 0.0;
    const double ln_p0 = w.point.v[pi];
    // The cell's saturation point, from a search, onto the curve: next to a critical point the
    // curve's Newton steps may stall in rounding above its tolerance there.
    if (!(lower_pressure.value > 0.0) || !curve.solve(w.point, p, ln_p0, 0.0, kArcStalledStep)) return ArcEnd::none;
    w.before = w.point;
    w.arc_start = w.point;
    // The injectant's mole fraction along the line (the streams hold one mole each).
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y0;
    double ym1 = y1;
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    mass_to_mole_fraction(m_feed, m_inj, ym1);
    const auto on_line = [&](double t) {
        const double ym = ym0 + t * (ym1 - ym0);
        return ym >= 0.0 && ym <= 1.0;
    };
    // Only within the pressures an envelope holds (far below the critical temperatures the
    // saturation pressures lie far below them, where nothing is recorded).
    const double ln_lowest = std::log(lower_pressure.value);
    const double ln_highest = std::log(upper_pressure.value);
    const auto in_range = [&](double ln_p) { return ln_p >= ln_lowest && ln_p <= ln_highest; };
    const double ln_p1 = found_new ? std::log(w.target_copy.pressure.value) : 0.0;
    if (!in_range(ln_p0) || (found_new && !in_range(ln_p1))) return ArcEnd::none;
    w.arc_count = 0;
    // The direction of travel in (t / kArcMixingStep, ln P / kArcPressureStep); it starts
    // toward the new mixture (t growing), with the pressure that goes with it along the tangent.
    if (!curve.tangent(w.point, p, w.tangent, true)) return ArcEnd::none;
    double dir_t = 1.0;
    double dir_p = w.tangent[mi] >= 0.0 ? 1.0 : -1.0;
    if (w.tangent[mi] == 0.0) return ArcEnd::none;
    double scale = 1.0;
    // How far the arc got from the previous mixture: a crossing of its line counts once it
    // left it.
    double t_far = 0.0;
    // Past a stall that lies next to no critical point, Newton's method may settle where its steps
    // stall in rounding (see below).
    bool relaxed = false;
    for (int i = 0; i < kArcSteps; ++i) {
        // The variable held, moved along the direction of travel.
        if (!curve.tangent(w.point, p, w.tangent, true)) return ArcEnd::none;
        const std::size_t lead = std::size_t(std::max_element(w.point.v.begin(), w.point.v.begin() + m,
                                                              [](double x, double y) {
                                                                  return std::fabs(x) < std::fabs(y);
                                                              }) -
                                             w.point.v.begin());
        const bool lead_near_critical = std::fabs(w.point.v[lead]) <= kArcNearCritical;
        int held = p;
        double value = 0.0;
        if (!arc_trial_point(dir_t, dir_p, scale, held, value)) return ArcEnd::none;
        w.predicted = w.next;
        bool on_curve = curve.solve(w.next, held, value);
        // Next to a critical point (the largest ln K small) the Newton steps may stall in the
        // rounding of the residuals above the curve's tolerance, so that whether a step settles
        // depends on the last bits of the deck's writing: there a step whose Newton steps stall
        // settles too.
        if (!on_curve && (relaxed || lead_near_critical)) {
            w.next = w.predicted;
            on_curve = curve.solve(w.next, held, value, 0.0, kArcStalledStep);
        }
        bool solved = on_curve && on_line(w.next.v[mi]) && in_range(w.next.v[pi]) &&
                      near_prediction(w.predicted, w.next, scale * kArcCorrection);
        if (may_leave_top && on_curve && on_line(w.next.v[mi]) && w.next.v[pi] > ln_highest &&
            near_prediction(w.predicted, w.next, scale * kArcCorrection) && continues_piece(curve, w.point, w.next) &&
            arc_top_crossing(ln_highest) && resolved_mixture(ym0 + w.crossing.v[mi] * (ym1 - ym0))) {
            // The boundary rises through the upper bound on the way: the arc ends where it crosses,
            // and the walk closes the envelope there. (Closer to a pure fluid than the grid comes,
            // where a mixture keeps few digits, the arc stalls as before.)
            record_arc(cell, ym0, ym1);
            return ArcEnd::top;
        }
        if (solved && !continues_piece(curve, w.point, w.next)) {
            // Past a critical point the largest ln K changes sign: the point there is solved
            // and the arc goes on beyond it with the other incipient phase.
            solved = w.next.v[lead] * w.point.v[lead] < 0.0 && cross_critical_point(cell, ym0, ym1, lead);
        }
        if (!solved) {
            scale *= 0.5;
            // Stalled after some way: the piece ends here (at a critical point it could not
            // pass, or where the feed changes its root).
            if (scale < kArcSmallestStep) {
                if (w.arc_count == 0) return ArcEnd::none;
                const ArcEnd end = past_stall(cell, f0, y0, f1, y1, found_new, may_fold, dir_t > 0.0, ym0, ym1);
                // Every ln K small, with no critical point within reach: where the boundary turns
                // at a nose in the mixture next to a critical point it does not reach, its Newton
                // steps stall in the rounding of the small ln K above the curve's tolerance as
                // they do next to one. The largest ln K, followed along the tangent, would reach 0
                // only farther than a critical pass's bracket in ln P: there the piece goes on,
                // each step settled where its Newton steps stall (the approach's points thinned).
                // Stopping there would leave the walk to join the new mixture's saturation point
                // on another piece of the boundary.
                if (end != ArcEnd::ended || relaxed || !lead_near_critical) return end;
                if (!curve.tangent(w.point, p, w.tangent, true) ||
                    !(std::fabs(w.point.v[lead]) > kCriticalPassBracket * std::fabs(w.tangent[lead])))
                    return end;
                thin_nose_piece(0);
                relaxed = true;
                scale = 1.0;
            }
            continue;
        }
        const double t_a = w.point.v[mi];
        const double t_b = w.next.v[mi];
        dir_t = t_b - t_a >= 0.0 ? 1.0 : -1.0;
        dir_p = w.next.v[pi] - w.point.v[pi] >= 0.0 ? 1.0 : -1.0;
        if ((t_a - 1.0) * (t_b - 1.0) <= 0.0 && t_a != 1.0) {
            if (found_new) {
                // Next to a critical point the crossing settles to the looser tolerance, as where
                // the new mixture's search found nothing.
                if (!arc_crossing(1.0, w.crossing, true)) return ArcEnd::none;
                if (std::fabs(w.crossing.v[pi] - ln_p1) <= kArcSamePressure) {
                    record_arc(cell, ym0, ym1);
                    return ArcEnd::joined;
                }
            }
            // The new mixture's own search found nothing (its two-phase range may be narrower
            // than the pressure steps toward it, as next to a near-critical injectant) or
            // another saturation point of its kind, on another piece of the boundary, while
            // this one crosses its line: its saturation point there, searched from the curve's
            // (next to a critical point the crossing settles to the looser tolerance, as a fold's
            // does: whether it settles to the curve's own is a matter of the rounding of the
            // writing of the deck). The crossing's kind, named by its labels, is the walk's own
            // where the labels are those the arc started with: above a liquid-liquid critical
            // point the feed is the liquid of a point with two phases above it.
            // Where the new mixture's own search, checked against trial phases rich in each
            // component, found its point elsewhere, the crossing may lie past a corner where
            // another phase's line takes over (inside that phase's two-phase region): the arc is
            // recorded up to the corner, with the corner's two sides, and the walk goes on to
            // the new mixture's own point.
            if (reach_kind != 0 && (found_new || arc_crossing(1.0, w.crossing, true)) &&
                (w.crossing.kind == reach_kind || w.crossing.kind == w.arc_start.kind)) {
                if (found_new && corner_on_arc(cell, ym0, ym1)) return ArcEnd::joined;
                if (reach_new_mixture(cell, f1, y1)) {
                    record_arc(cell, ym0, ym1);
                    return ArcEnd::reached;
                }
            }
            if (found_new) return ArcEnd::none;
        }
        // Back past the previous mixture without a turn to take there: nothing joins them,
        // unless the boundary turns once more within a part of the grid step (an S-shaped
        // boundary, whose pieces the grid mixtures lie on either side of).
        if (!may_fold && t_b < -kArcBehind && t_far > kArcLeft) return ArcEnd::none;
        if (may_fold && t_a * t_b <= 0.0 && t_far > kArcLeft) {
            // Coming back to the previous mixture beside a critical point (where the dew points
            // fold twice next to a near-critical injectant and their upper piece turns back to
            // that mixture just short of the critical mixture) the crossing may not settle to the
            // curve's own tolerance; without it the walk would go on from a point on the lower
            // piece and come round to where it turned before.
            if (!arc_crossing(0.0, w.crossing, true)) return ArcEnd::none;
            if (std::fabs(w.crossing.v[pi] - ln_p0) <= kArcSamePressure) return ArcEnd::none;
            return fold_to_previous(cell, f0, y0, ym0, ym1);
        }
        t_far = std::max(t_far, std::fabs(t_b));
        w.before = w.point;
        std::swap(w.point, w.next);
        if (!w.keep_arc_point(w.point, false)) return ArcEnd::none;
        scale = std::min(1.0, 2.0 * scale);
    }
    // Out of steps: the piece ends here as at a stall. Next to a critical point the steps halve
    // and grow again until they stall, and whether that comes before the last step is a matter
    // of rounding (of the units or the order of the components the deck is written in).
    if (w.arc_count == 0) return ArcEnd::none;
    return past_stall(cell, f0, y0, f1, y1, found_new, may_fold, dir_t > 0.0, ym0, ym1);
}

EnvPX::ArcEnd EnvPX::past_stall(PVTCell& cell, double f0, double y0, double f1, double y1, bool found_new,
                                bool may_fold, bool toward_new, double ym0, double ym1)
{
    // The arc stalled at w.point. Next to a critical point the curve's Newton steps stop
    // settling before the largest ln K reaches 0, so the arc cannot pass it; the boundary
    // beyond it comes back as the other kind of saturation point to the grid mixture ahead:
    // the new one's saturation point, or another one of the previous mixture. Between the
    // latest point and that one the upper saturation points change kind at the critical
    // point, which a bisection by saturation searches brackets and the criticality
    // conditions solve. The arc's points, that critical point and the point ahead are
    // recorded then; the arc ends as before otherwise.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    const SaturationCurve::Point& q = w.point;
    double largest = 0.0;
    for (std::size_t j = 0; j < mi; ++j) largest = std::max(largest, std::fabs(q.v[j]));
    if (largest > kArcNearCritical || (toward_new ? !found_new : !may_fold)) return ArcEnd::ended;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double y_e = ym0 + q.v[mi] * (ym1 - ym0);
    mole_to_mass_fraction(m_feed, m_inj, y_e);
    const double f_e = 1.0 - y_e;
    const double p_e = std::exp(q.v[pi]);
    // The saturation point ahead, of the other kind.
    const double f_a = toward_new ? f1 : f0;
    const double y_a = toward_new ? y1 : y0;
    const auto other_kind = [&](const TPzSet& s) {
        return !trivial_state(s) && s.phase_count == 2 && (s.vapor.amount < s.liquid.amount) != q.incipient_vapour;
    };
    const auto beside = [&](const TPzSet& s) {
        return std::fabs(std::log(s.pressure.value / p_e)) <= kCriticalPassBracket;
    };
    // The new mixture's own search may have found a saturation point on another piece of the
    // boundary (after the walk turned on the upper dew points next to a near-critical
    // injectant, the top of the lower dew points' two-phase range far below): its saturation
    // point beside the stall, searched from there, is the one the boundary comes back to.
    bool searched_ahead = false;
    if (toward_new) w.far_end.assign(w.target_copy);
    if (!toward_new || !(other_kind(w.far_end) && beside(w.far_end))) {
        searched_ahead = true;
        mix_into(*cell.feed, f_a, y_a);
        set_cell_pressure(cell, p_e);
        if (!search(cell, 1)) return ArcEnd::ended;
        cell.save(w.far_end);
    }
    if (!other_kind(w.far_end) || (toward_new && !beside(w.far_end))) return ArcEnd::ended;
    // The bracket from the latest point's mixture, at its saturation point searched from the
    // curve's. So close to the critical point (the largest ln K a few thousandths) that search
    // may find the feed itself, in one writing of the deck and not in another: the criticality
    // conditions are then solved from the stall and the point searched ahead (below).
    const bool near_searched = search_from_curve(cell, q, w.stall_start, f_e, y_e, 1);
    if (!near_searched && !searched_ahead) return ArcEnd::ended;
    const double m_near = molecular_weight(*cell.feed);
    const double m_far = molecular_weight(w.far_end.feed);
    const double p_near = near_searched ? cell.pressure.value : p_e;
    cell.save(w.attempt);
    w.far_side.assign(w.far_end);
    bool found_near = true;
    bool found_far = true;
    double lo = 0.0;
    double hi = 1.0;
    ++search_count;
    // So close to the critical point the searches on either side may both find the feed
    // itself; the criticality conditions, solved from the bracket, tell it then.
    const bool bracket = near_searched &&
                         cell.refine_boundary(w.far_side, found_near, found_far, kMissing, 1, &lo, &hi) && found_near &&
                         found_far && std::fabs(std::log(w.far_side.pressure.value / cell.pressure.value)) <= 0.01 &&
                         !cell.phase_change_code(w.far_side);
    double f_c = 0.0;
    double y_c = 0.0;
    bool solved = false;
    bool bracketed = false;
    if (bracket) {
        bracketed = EnvPT::through_critical_point(cell, w.far_side);
        mole_to_mass_fraction(m_near, m_far, lo);
        mole_to_mass_fraction(m_near, m_far, hi);
        const double f_lo = f_e + lo * (f_a - f_e);
        const double y_lo = y_e + lo * (y_a - y_e);
        const double f_hi = f_e + hi * (f_a - f_e);
        const double y_hi = y_e + hi * (y_a - y_e);
        cell.save(w.attempt);
        solved = critical_point_between(cell, w.far_side, f_lo, y_lo, f_hi, y_hi, f_c, y_c);
        if (!solved) {
            cell.restore_and_check(w.attempt);
            solved = critical_point_between(cell, w.far_side, f_lo, y_lo, f_hi, y_hi, f_c, y_c, kCollapseWidening);
        }
    } else if (searched_ahead) {
        // The stall lies so close to the critical point that the searches between it and the
        // point ahead find the feed itself (or, back toward the previous mixture, the bisection
        // closes on no pass the rounding of the writing lets it tell): the criticality conditions
        // are solved from the two.
        cell.restore_and_check(w.attempt);
        f_c = -1.0;
        critical_point_from_sides(cell, f_e, y_e, p_near, f_a, y_a, w.far_end.pressure.value, f_c, y_c);
        solved = f_c >= 0.0;
    } else {
        return ArcEnd::ended;
    }
    if (!(bracketed || solved)) return ArcEnd::ended;
    if (!cell.is_trivial_result() || (y_c - y_e) * (y_a - y_c) < 0.0) return ArcEnd::ended;
    cell.save(w.far_side);
    // The approach to the stall halves its steps many times: of its points only those a
    // part of a largest step apart are kept.
    thin_nose_piece(0);
    record_arc(cell, ym0, ym1);
    cell.restore_and_check(w.far_side);
    record_point(cell, f_c, y_c, 0.5);
    if (toward_new) {
        if (searched_ahead) {
            // That point is the new mixture's, and the next step's search goes on from it.
            cell.restore_and_check(w.far_end);
            cell.save(w.target_copy);
            w.step_start_kind = cell.saturation_start(w.step_start) ? 1 : 0;
            w.step_start_pressure = cell.pressure.value;
        }
        return ArcEnd::joined;
    }
    cell.restore_and_check(w.far_end);
    return ArcEnd::folded;
}

bool EnvPX::search_from_curve(PVTCell& cell, const SaturationCurve::Point& at, SaturationStart& start, double f,
                              double y, int kind)
{
    SaturationCurve& curve = *work_->curve;
    curve.start_of(at, start);
    start.start_only = true;
    mix_into(*cell.feed, f, y);
    set_cell_pressure(cell, start.pressure);
    ++search_count;
    return cell.saturation_pressure(kind, &start) && !cell.is_trivial_result() &&
           std::fabs(std::log(cell.pressure.value) - at.v[std::size_t(curve.ln_p())]) <= kArcSamePressure;
}

bool EnvPX::reach_new_mixture(PVTCell& cell, double f1, double y1)
{
    // The new mixture's saturation point where the followed boundary crosses its line (the
    // work's crossing point), searched from the curve's, into the work's copy of the target
    // and the next step's search start; the cell is left as it was when the search does not
    // settle there.
    Work& w = *work_;
    const SaturationCurve::Point& at = w.crossing;
    cell.save(w.attempt);
    // Next to a critical point the search may not settle on the curve's point: the state split
    // next to it stands for the mixture's saturation point, as where a fold comes back.
    if (!search_from_curve(cell, at, w.stall_start, f1, y1, at.kind) && !split_next_to_curve_point(cell, at)) {
        cell.restore_and_check(w.attempt);
        return false;
    }
    cell.save(w.target_copy);
    w.step_start_kind = cell.saturation_start(w.step_start) ? at.kind : 0;
    w.step_start_pressure = cell.pressure.value;
    return true;
}

void EnvPX::record_arc(PVTCell& cell, double ym0, double ym1)
{
    // The points of the arc, each a two-phase state next to it split from its K-values; a
    // critical point as the single phase the flash finds there. Next to an injection fluid just
    // above its critical temperature a whole nose may stand between two of them (see
    // `nose_under_step`), whose tracing takes the work's arc: the points are then recorded from
    // a copy, and those past such a nose up to its far corner (the heavy liquid's dew points
    // inside its two-phase region) are left out.
    Work& w = *work_;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const std::size_t mi = std::size_t(w.curve->mixing());
    const std::size_t pi = std::size_t(w.curve->ln_p());
    const bool noses = injectant_above_critical && !in_nose && injectant_just_above_critical(cell);
    if (noses) {
        w.arc_kept.assign(w.arc.begin(), w.arc.begin() + std::ptrdiff_t(w.arc_count));
        w.arc_kept_critical.assign(w.arc_critical.begin(), w.arc_critical.begin() + std::ptrdiff_t(w.arc_count));
    }
    const std::size_t count = w.arc_count;
    // The arc's ends, by the injectant's fraction.
    double y_from = ym0, y_to = ym1;
    mole_to_mass_fraction(m_feed, m_inj, y_from);
    mole_to_mass_fraction(m_feed, m_inj, y_to);
    double x_before = 0.0, x_far = 0.0;
    bool past_nose = false;
    // The latest point before (the arc's start, for the first: the previous mixture's row when
    // that is the latest row) and whether the flash named its feed the liquid; -1 when that does
    // not count (a critical point, a nose between).
    const SaturationCurve::Point* before = &w.arc_start;
    int before_named = -1;
    if (point_count() > 0) {
        double y_start = ym0 + before->v[mi] * (ym1 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y_start);
        const double smaller = std::min(y_start, 1.0 - y_start);
        const double smaller_row = std::min(injectant_fractions.back(), feed_fractions.back());
        if (std::fabs(smaller_row - smaller) <= kRelTolerance * smaller &&
            std::fabs(std::log(pressures.back().value) - before->v[pi]) <= kRelTolerance)
            before_named = int(liquid_fractions.back() > 0.5);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SaturationCurve::Point& q = noses ? w.arc_kept[i] : w.arc[i];
        double y = ym0 + q.v[mi] * (ym1 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y);
        const double f = 1.0 - y;
        if (past_nose && (std::min(f, y) - x_far) * (x_before - x_far) > 0.0) continue;
        past_nose = false;
        mix_into(*cell.feed, f, y);
        set_cell_pressure(cell, std::exp(q.v[pi]));
        if ((noses ? w.arc_kept_critical[i] : w.arc_critical[i]) != 0) {
            EnvPT::flash_at_critical_point(cell);
            record_point(cell, f, y, 0.5);
            before_named = -1;
        } else if (w.curve->split_next_to(cell, q, kBoundaryAmount) || (!noses && split_beside(cell, *w.curve, q))) {
            // Where the split at the point's pressure comes out a rounding on the one-phase side (as
            // round a heavy liquid's nose at high pressure), the split a hair beside it. The
            // incipient phase and the feed trade names on the way from the point before (their
            // densities cross): the rows of the crossover first.
            const int named = int(cell.liquid.amount > 0.5);
            if (before_named >= 0 && named != before_named) {
                record_inversion(cell, *w.curve, *before, q, ym0, ym1);
                if (!split_at_arc_point(cell, *w.curve, q, ym0, ym1)) continue;
            }
            before = &q;
            before_named = named;
            if (noses && latest_row_heavy_dew_point(kBoundaryAmount)) {
                x_before = std::min(feed_fractions.back(), injectant_fractions.back());
                if (!w.nose_row) w.nose_row = std::make_unique<TPzSet>(cell);
                cell.save(*w.nose_row);
                if (nose_under_step(cell, f, y, y_from, y_to)) {
                    x_far = std::min(feed_fractions.back(), injectant_fractions.back());
                    past_nose = (std::min(f, y) - x_far) * (x_before - x_far) > 0.0;
                }
                cell.restore_and_check(*w.nose_row);
                if (past_nose) {
                    before_named = -1;
                    continue;
                }
            }
            record_point(cell, f, y, 0.5);
        }
    }
}

bool EnvPX::split_at_arc_point(PVTCell& cell, SaturationCurve& curve, const SaturationCurve::Point& q, double ym0,
                               double ym1)
{
    // At the point itself the incipient phase's amount is a rounding either side of 0; a step of
    // the pressure either way (kSplitNudge) puts the state into the two-phase region on one side.
    const std::size_t mi = std::size_t(curve.mixing());
    if (q.v.size() != mi + 2) return false;
    double y = ym0 + q.v[mi] * (ym1 - ym0);
    mole_to_mass_fraction(molecular_weight(*feed_fluid), molecular_weight(*injection_fluid), y);
    mix_into(*cell.feed, 1.0 - y, y);
    return split_beside(cell, curve, q);
}

bool EnvPX::split_beside(PVTCell& cell, const SaturationCurve& curve, const SaturationCurve::Point& q)
{
    const double p = std::exp(q.v[std::size_t(curve.ln_p())]);
    for (const double nudge : {0.0, kSplitNudge, -kSplitNudge, 100.0 * kSplitNudge, -100.0 * kSplitNudge}) {
        set_cell_pressure(cell, p * (1.0 + nudge));
        if (curve.split_next_to(cell, q, kBoundaryAmount)) return true;
    }
    return false;
}

bool EnvPX::record_inversion(PVTCell& cell, SaturationCurve& curve, const SaturationCurve::Point& a,
                             const SaturationCurve::Point& b, double ym0, double ym1)
{
    // Along the curve from a to b (one smooth piece, no critical point between) the flash names
    // the feed the liquid on one side and the vapour on the other: the incipient phase and the
    // feed have one density there (with the volume translation). The crossover bisected on the
    // curve, each trial point solved with the variable that moves most held, and recorded as the
    // two rows of one state named either way (the output's phase inversion). False, nothing
    // recorded, when a trial point does not settle on the curve.
    // A trial point's side is that of the densities at the point itself: the split beside it,
    // which the flash names, holds up to kBoundaryAmount of the incipient phase, and its
    // densities cross about a part in 1e6 of the pressure away from the point's. Where the
    // points' own densities do not tell a from b (the crossover within that of either), the
    // split's names do.
    Work& w = *work_;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    std::size_t held = pi;
    double largest = std::fabs(b.v[pi] - a.v[pi]) / kArcPressureStep;
    if (std::fabs(b.v[mi] - a.v[mi]) / kArcMixingStep > largest) held = mi;
    w.inversion_lo = a;
    w.inversion_hi = b;
    bool a_denser = false, b_denser = false;
    const bool by_density = curve.feed_denser(w.inversion_lo, a_denser) &&
                            curve.feed_denser(w.inversion_hi, b_denser) && a_denser != b_denser;
    const bool a_named = split_at_arc_point(cell, curve, a, ym0, ym1) && cell.liquid.amount > 0.5;
    for (int i = 0; i < kInversionSteps; ++i) {
        SaturationCurve::Point& q = w.inversion_mid;
        q = w.inversion_lo;
        for (std::size_t j = 0; j < q.v.size(); ++j) q.v[j] = 0.5 * (w.inversion_lo.v[j] + w.inversion_hi.v[j]);
        if (!settle_on_curve(curve, q, int(held), q.v[held])) return false;
        bool as_a = false;
        if (by_density) {
            bool denser = false;
            if (!curve.feed_denser(q, denser)) return false;
            as_a = denser == a_denser;
        } else {
            if (!split_at_arc_point(cell, curve, q, ym0, ym1)) return false;
            as_a = (cell.liquid.amount > 0.5) == a_named;
        }
        if (as_a)
            std::swap(w.inversion_lo, q);
        else
            std::swap(w.inversion_hi, q);
    }
    // The two rows named either way: at the crossover the two densities are one to rounding, and
    // a split there may name its phases either way whatever side of it the bisection put it on.
    // The first row of a crossover that a grid step located is the step's near side: the rows on
    // the way to it come first (the far side's bracket point is kept, as they may locate
    // crossovers of their own).
    WalkState* const grid_step = inversion_step_;
    inversion_step_ = nullptr;
    int first_named = -1;
    for (const bool far : {false, true}) {
        const SaturationCurve::Point& q = far ? (grid_step ? w.inversion_far : w.inversion_hi) : w.inversion_lo;
        if (!split_at_arc_point(cell, curve, q, ym0, ym1)) return false;
        const int named = int(cell.liquid.amount > 0.5);
        if (first_named < 0)
            first_named = named;
        else if (named == first_named)
            cell.name_phases_the_other_way();
        double y = ym0 + q.v[mi] * (ym1 - ym0);
        mole_to_mass_fraction(molecular_weight(*feed_fluid), molecular_weight(*injection_fluid), y);
        if (!far && grid_step) {
            w.inversion_far = w.inversion_hi;
            record_near_side(cell, *grid_step, 1.0 - y, y);
        } else {
            record_point(cell, 1.0 - y, y, 0.5);
        }
    }
    return true;
}

bool EnvPX::record_inversion_beside(PVTCell& cell, const TPzSet& far, double y)
{
    // The sub-step's search located the crossover where the flash's names of the splits beside
    // the boundary change, about a part in 1e6 of the pressure from where the densities on the
    // boundary itself cross. From the cell's state onto the boundary of the line at its pressure,
    // then the crossover between two points a little above and below it, bisected there.
    if (cell.phase_count != 2 || far.phase_count != 2 || cell.is_trivial_result() || trivial_state(far) ||
        std::min(cell.liquid.amount, cell.vapor.amount) > kBoundaryAmount ||
        !(std::fabs(std::log(far.pressure.value / cell.pressure.value)) <= kInversionPair) ||
        (cell.liquid.amount > 0.5) == (far.liquid.amount > 0.5))
        return false;
    for (std::size_t i = 0; i < cell.ln_k.size() && i < far.ln_k.size(); ++i)
        if (!(std::fabs(cell.ln_k[i] + far.ln_k[i]) <= kInversionPair * (1.0 + std::fabs(cell.ln_k[i])))) return false;
    Work& w = *work_;
    // Where it does not settle, the cell goes back to the near side, whose row the sub-step
    // records then (the bisection's splits move it).
    cell.save(w.beside);
    if (record_crossover_beside(cell, y)) return true;
    cell.restore_and_check(w.beside);
    return false;
}

bool EnvPX::record_crossover_beside(PVTCell& cell, double y)
{
    Work& w = *work_;
    SaturationCurve& curve = line_curve(cell);
    const std::size_t mi = std::size_t(curve.mixing());
    const int held = curve.ln_p();
    const std::size_t pi = std::size_t(held);
    double ym = y;
    mass_to_mole_fraction(molecular_weight(*feed_fluid), molecular_weight(*injection_fluid), ym);
    SaturationCurve::Point& q = w.row_point;
    if (!curve.take(cell, q)) return false;
    q.v[mi] = ym;
    const double ln_p = q.v[pi];
    if (!settle_on_curve(curve, q, held, ln_p)) return false;
    bool denser = false;
    if (!curve.feed_denser(q, denser)) return false;
    SaturationCurve::Point& r = w.row_next;
    for (double h = kInversionFirstStep; h <= kInversionReach; h *= 4.0) {
        for (const double side : {-1.0, 1.0}) {
            r = q;
            bool r_denser = false;
            if (!settle_on_curve(curve, r, held, ln_p + side * h) || !curve.feed_denser(r, r_denser)) return false;
            if (r_denser != denser) return record_inversion(cell, curve, q, r, 0.0, 1.0);
        }
    }
    return false;
}

bool EnvPX::cross_critical_point(PVTCell& cell, double ym0, double ym1, std::size_t lead)
{
    // Between the arc's latest point and the next one, solved past the critical point where
    // the largest ln K changes sign: the critical point solved from where that ln K passes 0,
    // recorded between them; the next point's incipient phase is the other one.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int m = curve.mixing();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(curve.ln_p());
    const SaturationCurve::Point& q = w.point;
    SaturationCurve::Point& beyond = w.next;
    const double s = q.v[lead] / (q.v[lead] - beyond.v[lead]);
    const double t_est = q.v[mi] + s * (beyond.v[mi] - q.v[mi]);
    const double ym_est = ym0 + t_est * (ym1 - ym0);
    if (!(ym_est > 0.0 && ym_est < 1.0)) return false;
    const bool by_feed = ym_est > 0.5;
    double minor = by_feed ? 1.0 - ym_est : ym_est;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    auto mix = [&](double x) {
        double y = by_feed ? 1.0 - x : x;
        mole_to_mass_fraction(m_feed, m_inj, y);
        mix_into(*cell.feed, 1.0 - y, y);
    };
    set_cell_pressure(cell, std::exp(q.v[pi] + s * (beyond.v[pi] - q.v[pi])));
    mix(minor);
    if (!cell.solve_critical_mixture(minor, mix)) return false;
    const double ym_c = by_feed ? 1.0 - minor : minor;
    const double t_c = (ym_c - ym0) / (ym1 - ym0);
    // The critical point lies between the two.
    if ((t_c - q.v[mi]) * (beyond.v[mi] - t_c) < 0.0) return false;
    beyond.kind = -q.kind;
    beyond.incipient_vapour = !q.incipient_vapour;
    beyond.feed_root = q.incipient_root;
    beyond.incipient_root = q.feed_root;
    if (!curve.solve(beyond, int(lead), beyond.v[lead])) return false;
    if (!w.keep_arc_point(q, true)) return false;
    w.arc[w.arc_count - 1].v[mi] = t_c;
    w.arc[w.arc_count - 1].v[pi] = std::log(cell.pressure.value);
    return true;
}

}  // namespace torquinal
