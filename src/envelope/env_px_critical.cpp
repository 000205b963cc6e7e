// Critical points on the P-X boundary and the walk's turns at the nose: the critical point
// solved between two saturation points that bracket it (or beside a pass from dew to bubble
// points between two rows), the turn at a critical point where the next mixture does not
// split, the turn where a followed boundary folds back, and the new mixture's saturation point
// searched from the near side of a change next to a critical point.

#include "envelope/env_pt.h"
#include "envelope/env_px.h"

#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// When two solved critical points are the same.
constexpr double kSameCriticalPoint = 1e-8;
// Two rows this close in ln P and in their smaller fractions (relative) stand at one state: the
// two sides of a corner or of a phase inversion there.
constexpr double kOneState = 1e-6;
// Such a critical point is recorded between two rows that lie this close to it in ln P.
constexpr double kLaterCriticalPressure = 0.05;

}  // namespace

bool EnvPX::critical_point_between(PVTCell& cell, const TPzSet& s, double f1, double y1, double f2, double y2,
                                   double& f, double& y, double widening)
{
    // So close to a critical point the saturation pressures on either side are uncertain in
    // their sixth digit: their mean and the mean of the two mixtures are where the critical
    // point is solved from at the cell's temperature (and stay the estimate when that fails).
    // The fraction solved for is the smaller one, which keeps its digits near either end; the
    // feed is mixed from the fractions recorded. There the feed's tangent-plane distance
    // vanishes to rounding: the flash finds one phase. Newton's method moves the logarithm
    // of what it solves for, and only a small way: solving for the fraction plus `widening`
    // times its start widens that way in the mixture by the factor 1 + widening.
    set_cell_pressure(cell, std::sqrt(s.pressure.value * cell.pressure.value));
    const bool by_feed = f1 + f2 < y1 + y2;
    const double minor = by_feed ? 0.5 * (f1 + f2) : 0.5 * (y1 + y2);
    const double offset = widening * minor;
    auto mix = [&](double x) {
        const double m = x - offset;
        f = by_feed ? m : 1.0 - m;
        y = by_feed ? 1.0 - m : m;
        mix_into(*cell.feed, f, y);
    };
    double x = minor + offset;
    mix(x);
    const bool solved = cell.solve_critical_mixture(x, mix);
    EnvPT::flash_at_critical_point(cell);
    return solved;
}

void EnvPX::critical_point_from_sides(PVTCell& cell, double f0, double y0, double p0, double f1, double y1, double p1,
                                      double& f, double& y)
{
    // The mean of two saturation points next to a critical point may lie beyond the reach of
    // Newton's method (where the criticality measures bend sharply next to a pure fluid): from
    // either side, and by the damped method from both and over the nose beyond them. The
    // estimate the cell holds stays when none settles.
    Work& w = *work_;
    cell.save(w.attempt);
    const bool by_feed = f0 + f1 < y0 + y1;
    const double x0 = by_feed ? f0 : y0, x1 = by_feed ? f1 : y1;
    const double starts[3][2] = {{0.5 * (x0 + x1), std::sqrt(p0 * p1)}, {x1, p1}, {x0, p0}};
    double f_c = 0.0, y_c = 0.0;
    if (solve_critical_mixture_from(cell, starts, 3, by_feed, f_c, y_c, true)) {
        EnvPT::flash_at_critical_point(cell);
        f = f_c;
        y = y_c;
        return;
    }
    cell.restore_and_check(w.attempt);
}

bool EnvPX::recorded_critical_point(double y, double p) const
{
    for (std::size_t i = point_count(); i-- > 0;) {
        if (critical_point_at(i) && std::fabs(std::log(pressures[i].value / p)) <= kSameCriticalPoint &&
            std::fabs(injectant_fractions[i] - y) <= kSameCriticalPoint)
            return true;
    }
    return false;
}

bool EnvPX::critical_point_in_pass(PVTCell& cell, double f0, double y0, double p0, double f1, double y1, double p1,
                                   double& f_c, double& y_c, bool second_near_critical)
{
    // Solved from the pair's means or from either point. A pair close in pressure holds it
    // within its pressure bracket or beside it. A pair farther apart (two points of a long
    // step, as where the boundary climbs steeply through a critical point at high pressure)
    // holds the critical point that the boundary passes between them when it is solved between
    // the two, in the mixture and in the pressure, within the rounding of so near-critical
    // saturation points; two points of one mixture are the two ends of a jump, no pass. The
    // feed is stable there.
    const bool by_feed = f0 + f1 < y0 + y1;
    const double x0 = by_feed ? f0 : y0, x1 = by_feed ? f1 : y1;
    const bool close = std::fabs(std::log(p1 / p0)) <= kCriticalPassBracket;
    if (!close && !(x0 > 0.0 && x1 > 0.0 && std::fabs(std::log(x1 / x0)) > kCriticalRounding)) return false;
    const double starts[3][2] = {{0.5 * (x0 + x1), std::sqrt(p0 * p1)}, {x1, p1}, {x0, p0}};
    if (!solve_critical_mixture_from(cell, starts, 3, by_feed, f_c, y_c, true)) return false;
    const double p_c = cell.pressure.value;
    const double x_c = by_feed ? f_c : y_c;
    const auto between = [](double v, double a, double b) {
        const double margin = std::exp(kCriticalRounding);
        return std::min(a, b) / margin <= v && v <= std::max(a, b) * margin;
    };
    // Where the boundary turns in the mixture next to the critical point (a nose's tip just
    // before it), the critical point lies beyond the second point's mixture: with that point
    // next to it, close by in pressure and nearer in the mixture than the first point is.
    const bool beside_second = second_near_critical && between(p_c, p0, p1) &&
                               std::fabs(std::log(p_c / p1)) <= kCriticalPassBracket &&
                               std::fabs(std::log(x_c / x1)) < std::fabs(std::log(x0 / x1));
    const bool within = close ? std::fabs(std::log(p_c / p0)) <= kCriticalPassBracket &&
                                    std::fabs(std::log(p_c / p1)) <= kCriticalPassBracket
                              : between(p_c, p0, p1) && (between(x_c, x0, x1) || beside_second);
    if (!within) return false;
    EnvPT::flash_at_critical_point(cell);
    return cell.is_trivial_result();
}

bool EnvPX::grid_step_through_critical_point(PVTCell& cell, double f0, double y0, double f1, double y1)
{
    Work& w = *work_;
    const TPzSet& a = w.previous;
    const TPzSet& b = w.target_copy;
    if (trivial_state(a) || trivial_state(b) || (a.vapor.amount - 0.5) * (b.vapor.amount - 0.5) >= -0.01) return false;
    cell.save(w.pass);
    double f_c = 0.0, y_c = 0.0;
    const bool passes = critical_point_in_pass(cell, f0, y0, a.pressure.value, f1, y1, b.pressure.value, f_c, y_c);
    cell.restore_and_check(w.pass);
    return passes;
}

void EnvPX::record_critical_point_before(PVTCell& cell, double f, double y)
{
    // The previous row is a saturation point of the other kind: the critical point that the
    // boundary passes between the two, wherever the trace found them (a grid search, a boundary
    // step, a sub-step, a turn at a jump, a bisection), recorded before the new row, once.
    // The previous row may be a saturation point that the flash leaves one-sided (a phase
    // amount a rounding below 0, as a bisection's near side next to a corner may be).
    const std::size_t n = point_count();
    if (!work_ || n == 0 || phase_codes.back() < 1 ||
        (std::clamp(cell.liquid.amount, 0.0, 1.0) - 0.5) * (liquid_fractions.back() - 0.5) >= -0.01)
        return;
    Work& w = *work_;
    const bool near_critical = key_ln_k_spread(cell) <= kNearCriticalRowSpread;
    cell.save(w.pass);
    double f_c = 0.0, y_c = 0.0;
    // Two rows at one state (a corner's two sides, or a phase inversion's) have no critical point
    // between them but one at that very state. One found elsewhere is the boundary's next: it is
    // kept until the walk passes its mixture (see `record_later_critical_point`).
    const auto at = [](double a, double b) { return std::fabs(a - b) <= kOneState * std::fabs(b); };
    const double x_last = std::min(feed_fractions[n - 1], injectant_fractions[n - 1]);
    const double p_last = pressures[n - 1].value;
    const bool one_state =
        at(std::min(f, y), x_last) && std::fabs(std::log(w.pass.pressure.value / p_last)) <= kOneState;
    if (critical_point_in_pass(cell, feed_fractions[n - 1], injectant_fractions[n - 1], p_last, f, y,
                               w.pass.pressure.value, f_c, y_c, near_critical) &&
        !recorded_critical_point(y_c, cell.pressure.value)) {
        if (!one_state ||
            (at(std::min(f_c, y_c), x_last) && std::fabs(std::log(cell.pressure.value / p_last)) <= kOneState)) {
            record_point(cell, f_c, y_c, 0.5);
        } else if (!w.has_later_critical) {
            cell.save(w.later_critical);
            w.later_f = f_c;
            w.later_y = y_c;
            w.has_later_critical = true;
        }
    }
    cell.restore_and_check(w.pass);
}

void EnvPX::record_later_critical_point(PVTCell& cell, double f, double y)
{
    // The critical point kept beyond two rows at one state, recorded before the first row past
    // its mixture, close to it in pressure; dropped once the walk has recorded it itself.
    const std::size_t n = point_count();
    if (!work_ || !work_->has_later_critical || n == 0) return;
    Work& w = *work_;
    const double p_c = w.later_critical.pressure.value;
    if (recorded_critical_point(w.later_y, p_c)) {
        w.has_later_critical = false;
        return;
    }
    const double x_c = std::min(w.later_f, w.later_y);
    const double x_last = std::min(feed_fractions[n - 1], injectant_fractions[n - 1]), x = std::min(f, y);
    const bool between = (x_last - x_c) * (x - x_c) <= 0.0 && x_last != x;
    if (!between || std::fabs(std::log(p_c / pressures[n - 1].value)) > kLaterCriticalPressure ||
        std::fabs(std::log(p_c / cell.pressure.value)) > kLaterCriticalPressure)
        return;
    w.has_later_critical = false;
    cell.save(w.later_kept);
    cell.restore_and_check(w.later_critical);
    record_point(cell, w.later_f, w.later_y, 0.5);
    cell.restore_and_check(w.later_kept);
}

// The walk turns at the saturation point of the mixture (f, y): it goes on from there with the
// other kind of saturation point, the other way along the grid.
void EnvPX::turn_walk(WalkState& st, double f, double y)
{
    st.f = f;
    st.y = y;
    st.k = -st.k;
    reverse(st);
    if (branch_count != 0) search_up = !search_up;
    st.found_prev = true;
}

void EnvPX::turn_on_fold(PVTCell& cell, WalkState& st, double f, double y)
{
    // The boundary followed from the previous mixture came back to it at the saturation point
    // the cell holds: the walk turns there and goes on along that piece, each next search
    // started from the point before.
    Work& w = *work_;
    record_point(cell, f, y, 0.5);
    turn_walk(st, f, y);
    cell.save(w.record_nt);
    st.f_r = f;
    st.y_r = y;
    st.a_mark = st.b_mark = false;
    w.step_start_kind = cell.saturation_start(w.step_start) ? st.k : 0;
    w.step_start_pressure = cell.pressure.value;
}

bool EnvPX::turn_at_critical_point(PVTCell& cell, WalkState& st, double f, double y, double f_prev, double y_prev)
{
    // The new mixture does not split, and the boundary from the saturation point the cell
    // holds (the near side of the change, the mixture (f, y)) cannot be followed to it: next
    // to a critical point (its K-values close together), the walk turns at it when it lies
    // close by in pressure, and goes on from the other kind of saturation point of the
    // previous grid mixture (f_prev, y_prev). The latest row is a saturation point, or next
    // to the tip of a nose the state beside one that the flash keeps in one phase.
    Work& w = *work_;
    if (cell.is_trivial_result() || phase_codes.empty() || phase_codes.back() < 1 ||
        !(key_ln_k_spread(cell) <= kNearCriticalSpread))
        return false;
    const double p = cell.pressure.value;
    const double near_vapor = cell.vapor.amount;
    const bool by_feed = f < y;
    cell.save(w.pass);
    const double x = by_feed ? f : y;
    const double starts[3][2] = {{x, p}, {1.1 * x, p}, {0.75 * x, p}};
    double f_c = 0.0, y_c = 0.0;
    if (!solve_critical_mixture_from(cell, starts, 3, by_feed, f_c, y_c) ||
        std::fabs(std::log(cell.pressure.value / p)) > kCriticalPassBracket ||
        recorded_critical_point(y_c, cell.pressure.value)) {
        cell.restore_and_check(w.pass);
        return false;
    }
    EnvPT::flash_at_critical_point(cell);
    if (!cell.is_trivial_result() || !record_point(cell, f_c, y_c, 0.5)) {
        cell.restore_and_check(w.pass);
        return false;
    }
    // The other kind of saturation point of the previous grid mixture, or (when that mixture
    // lies on the nose beyond the critical one, with no such point) of the next grid mixture
    // in the new direction. A point of the near side's kind there (the previous mixture's
    // saturation point on another stretch, as where the boundary turned in the mixture just
    // before the critical point) is no turn: the walk would go back over its own rows.
    cell.save(w.pass);
    double f_n = f_prev, y_n = y_prev;
    for (int candidate = 0; candidate < 2; ++candidate) {
        if (candidate == 1) {
            int r = 0;
            if (st.toward_injectant) {
                next_fraction_pair(y_n, f_n, r);
                next_fraction(y_n, f_n, r);
            } else {
                next_fraction_pair(f_n, y_n, r);
                next_fraction(f_n, y_n, r);
            }
            cell.restore(w.pass);
        }
        mix_into(*cell.feed, f_n, y_n);
        if (search(cell, -st.k) && !cell.is_trivial_result() && (cell.vapor.amount - 0.5) * (near_vapor - 0.5) < 0.0) {
            turn_on_fold(cell, st, f_n, y_n);
            return true;
        }
    }
    cell.restore_and_check(w.pass);
    turn_walk(st, f_prev, y_prev);
    st.a_mark = st.b_mark = true;
    w.step_start_kind = 0;
    return true;
}

bool EnvPX::kinds_apart_next_to_critical_point(const PVTCell& cell, const TPzSet& s) const
{
    if (cell.is_trivial_result() || trivial_state(s) || (cell.vapor.amount - 0.5) * (s.vapor.amount - 0.5) >= -0.01)
        return false;
    return std::fabs(std::log(s.pressure.value / cell.pressure.value)) <= kCriticalPassBracket &&
           key_ln_k_spread(cell) <= kNearCriticalSpread;
}

bool EnvPX::new_mixture_from_near_side(PVTCell& cell, double f, double y, int kind)
{
    // The search of the new mixture went on from the previous grid mixture's saturation point,
    // which may lie far below the boundary's piece next to it (where a fold of the dew points
    // next to a near-critical injectant rises steeply): from the near side of the change found
    // on the way, when that lies next to a critical point, a saturation point of the same kind
    // close by in pressure becomes the new mixture's, in the work's target. The cell stays at
    // the near side.
    Work& w = *work_;
    if (cell.is_trivial_result() || !(key_ln_k_spread(cell) <= kNearCriticalSpread)) return false;
    const double p = cell.pressure.value;
    cell.save(w.pass);
    SaturationStart& start = w.stall_start;
    const bool from_here = cell.saturation_start(start);
    mix_into(*cell.feed, f, y);
    start.start_only = true;
    ++search_count;
    bool found = from_here && cell.saturation_pressure(kind, &start) && !cell.is_trivial_result();
    if (!found) {
        set_cell_pressure(cell, p);
        found = search(cell, kind) && !cell.is_trivial_result();
    }
    found = found && std::fabs(std::log(cell.pressure.value / p)) <= kCriticalPassBracket;
    if (found) {
        cell.save(w.target);
        w.target_copy.assign(w.target);
        w.step_start_kind = cell.saturation_start(w.step_start) ? kind : 0;
        w.step_start_pressure = cell.pressure.value;
    }
    cell.restore_and_check(w.pass);
    return found;
}

}  // namespace torquinal
