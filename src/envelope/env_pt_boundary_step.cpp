// The step along the saturation boundary from the previous recorded point to a new one:
// sub-steps of bounded length in ln P, the boundary on each sub-step's isobar (by the
// continuation of the saturation curve and a bisection classified by it, else by a walk of
// flashes), and the changes of phase state passed between two sub-steps.

#include "envelope/env_pt.h"

#include "base/num_constants.h"
#include "envelope/env_pt_support.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/search_support.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace torquinal {

using env_pt_support::kBoundaryAmount;
using env_pt_support::kRestartLimit;

namespace {

// A continuation step whose incipient phase's ln K spread falls below this share of where it
// started heads for a critical point, where the kind of saturation changes.
constexpr double kApartSpread = 0.5;
// The continuation reaches a boundary point found otherwise when their temperatures agree to
// this (relative); both are solved to rounding.
constexpr double kSameTemperature = 1e-8;
// A sub-step's window on its isobar that lies inside the two-phase region is widened this
// many times, each time to the square of its factor beyond its ends.
constexpr int kWindowWidenings = 3;

// A two-phase state with some amount of both phases: inside the two-phase region, off its
// boundary.
template <class State>
bool inside_two_phase(const State& s)
{
    return s.phase_count >= 2 && std::min(s.liquid.amount, s.vapor.amount) > env_pt_support::kBoundaryAmount;
}

}  // namespace

int EnvPT::boundary_sub_steps(double ln_p0, double ln_p1)
{
    static const double a = std::log(1e8);
    static const double b = std::log(1.05);
    static const double lo = -std::sqrt(std::log(4.0) - b);
    static const double hi = std::sqrt(std::log(1.5) - b);
    static const double c = hi / std::log(100.0);
    const double u = std::clamp((std::max(ln_p0, ln_p1) - a) * c, lo, hi);
    const double q = std::ceil(std::fabs(ln_p1 - ln_p0) / (u * u + b));
    if (!(q <= double(INT_MAX))) return 0;
    return int(std::min(q, 25.0));
}

/// What the named steps of one boundary step share.
struct EnvPT::BoundaryStep {
    double l0 = 0.0;    ///< ln P of the previous recorded point
    double dl = 0.0;    ///< ln P of one sub-step
    double f = 1.0;     ///< the temperature factor of a sub-step's isobar around its start
    double p1 = 0.0;    ///< the new point's pressure
    int n = 0;          ///< sub-steps
    bool was_trivial = false;
    bool recorded_trivial = false;
    /// The temperature where the previous sub-step started (K; 0 before the second).
    double t_before = 0.0;
    /// The curve's point of the cell's state at the start of the sub-step, and of the state
    /// in S2 after the isobar step (valid when the flags say so).
    bool on_curve = false;
    bool next_on_curve = false;
};

void EnvPT::step_along_boundary(PVTCell& cell)
{
    const double p1 = cell.pressure.value;
    if (!has_last_state || std::fabs(p1 / last_state->pressure.value - 1.0) <= 0x1p-26) {
        record_point(cell, 0.5);
        return;
    }
    BoundaryStep st;
    st.l0 = std::log(last_state->pressure.value);
    const double l1 = std::log(p1);
    st.n = boundary_sub_steps(st.l0, l1);
    if (st.n <= 1) {
        record_point(cell, 0.5);
        return;
    }
    Work& w = work(cell);
    st.p1 = p1;
    st.dl = (l1 - st.l0) / st.n;
    const double h = 1.1 * std::fabs(std::log(cell.temperature.value / last_state->temperature.value) / (l1 - st.l0));
    st.f = std::exp(std::max(0.15, h) * st.dl);
    cell.save(w.n);
    cell.restore_and_check(*last_state);
    cell.save(w.s1);
    cell.save(w.s2);
    cell.save(w.step_l);
    st.was_trivial = cell.is_trivial_result();
    st.recorded_trivial = last_record_trivial();
    st.on_curve = w.curve && w.curve->take(cell, w.point) &&
                  w.curve->solve(w.point, w.curve->ln_p(), w.point.v[std::size_t(w.curve->ln_p())]);

    for (int k = 1; k <= st.n; ++k) {
        if (halted(cell)) return;
        const UnitValue tk = cell.temperature;
        if (k == st.n && p1 < upper_pressure.value) {
            w.s2 = w.n;
            st.next_on_curve = st.on_curve && continue_to(w.n);
        } else {
            locate_on_isobar(cell, st, k, tk);
        }
        w.s1 = w.s2;
        pass_changes_between(cell, st, tk);
        end_sub_step(cell, st, k);
        st.t_before = tk.value;
    }
}

bool EnvPT::continue_to(const TPzSet& target)
{
    // The continuation from the current point to the target's pressure reaches the target's
    // temperature on the same branch when the boundary between them is one smooth curve.
    Work& w = *work_;
    if (!predict_on_curve(std::log(target.pressure.value))) return false;
    const double t = std::exp(w.next.v[std::size_t(w.curve->ln_t())]);
    return std::fabs(t / target.temperature.value - 1.0) <= kSameTemperature;
}

bool EnvPT::predict_on_curve(double ln_p)
{
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int p = curve.ln_p();
    if (!curve.tangent(w.point, p, w.tangent)) return false;
    w.next = w.point;
    const double move = ln_p - w.point.v[std::size_t(p)];
    for (std::size_t i = 0; i < w.next.v.size(); ++i) w.next.v[i] += move * w.tangent[i];
    if (!curve.solve(w.next, p, ln_p)) return false;
    // The same branch: each phase keeps its kind of root, and the incipient phase stays apart
    // from the feed (near a critical point its K-values all tend to 1, and past it the
    // most volatile component changes side).
    return curve.same_piece(w.point, w.next, kApartSpread);
}

void EnvPT::locate_on_isobar(PVTCell& cell, BoundaryStep& st, int k, const UnitValue& tk)
{
    // Where the phase state changes on this sub-step's isobar, around Tk.
    Work& w = work(cell);
    cell.save(w.s1);
    w.s2.temperature = value_in_si(tk.value * st.f, tk.unit);
    w.s2.pressure.value = k < st.n ? std::exp(st.l0 + k * st.dl) : std::min(st.p1, upper_pressure.value);
    st.next_on_curve = st.on_curve && bisect_isobar_on_curve(cell, st, tk);
    if (st.next_on_curve) return;
    cell.set_temperature(value_in_si(tk.value / st.f, tk.unit));
    cell.set_pressure(w.s2.pressure);
    cell.flash();
    ++search_count;
    if (cell.advance_to_boundary(w.s2) == 0 && inside_two_phase(cell) && inside_two_phase(w.s2))
        look_past_window(cell, st, tk);
    cell.save(w.s2);
    cell.restore_and_check(w.s1);
}

void EnvPT::look_past_window(PVTCell& cell, BoundaryStep& st, const UnitValue& tk)
{
    // The isobar is two phases across the whole window (the walk found no change and left the
    // cell at the lower end): the boundary moved farther in temperature over this sub-step
    // than the window reaches, as where the step's end gives no slope (a jump of the
    // saturation pressure to the top of the range, followed along the boundary). The walk
    // goes on outward from the window's ends, first toward the side where the previous
    // sub-step moved the boundary, in windows of growing width; the cell stays at the lower
    // end when none of them reaches a boundary.
    Work& w = work(cell);
    cell.save(w.window_low);
    w.window_high = w.s2;
    const bool up_first = !(st.t_before > 0.0) || tk.value >= st.t_before;
    double reach = st.f;
    for (int widen = 0; widen < kWindowWidenings; ++widen) {
        reach *= reach;
        for (const bool up : {up_first, !up_first}) {
            const TPzSet& end = up ? w.window_high : w.window_low;
            cell.restore_and_check(end);
            w.s2 = end;
            w.s2.temperature.value = up ? end.temperature.value * reach : end.temperature.value / reach;
            ++search_count;
            if (cell.advance_to_boundary(w.s2) != 0) return;
        }
    }
    cell.restore_and_check(w.window_low);
    w.s2 = w.window_high;
}

bool EnvPT::bisect_isobar_on_curve(PVTCell& cell, BoundaryStep& st, const UnitValue& tk)
{
    // The bisection of the isobar by flashes from Tk/f (two-phase) toward Tk f (one phase)
    // ends next to the boundary, at the last midpoint on the two-phase side. With the
    // boundary's temperature known from the curve, the midpoints are classified by it and
    // only the state at that last midpoint is flashed.
    Work& w = work(cell);
    const double ln_p = std::log(w.s2.pressure.value);
    if (!predict_on_curve(ln_p)) return false;
    const double t_sat = std::exp(w.next.v[std::size_t(w.curve->ln_t())]);
    const double t_start = value_in_si(tk.value / st.f, tk.unit).value;
    const double t_end = w.s2.temperature.value;
    const bool two_phase_below = w.curve->distance_slope() > 0.0;
    auto two_phase = [&](double t) { return two_phase_below ? t < t_sat : t > t_sat; };
    if (!two_phase(t_start) || two_phase(t_end)) return false;
    double lo = t_start, hi = t_end;
    for (double d = std::fabs(std::log(t_end / t_start)); d > rel_eps;) {
        const double mid = geometric_mean(lo, hi);
        d *= 0.5;
        if (two_phase(mid))
            lo = mid;
        else
            hi = mid;
    }
    // The two-phase state there, split from the boundary's K-values.
    if (!split_next_to(cell, w.next, lo, w.s2.pressure.value)) {
        cell.restore(w.s1);
        return false;
    }
    ++search_count;
    cell.save(w.s2);
    cell.restore_and_check(w.s1);
    std::swap(w.point, w.next);
    return true;
}

bool EnvPT::split_next_to(PVTCell& cell, const SaturationCurve::Point& p, double t, double pressure)
{
    cell.set_temperature(value_in_si(t, cell.temperature.unit));
    cell.set_pressure(value_in_si(pressure, cell.pressure.unit));
    return work(cell).curve->split_next_to(cell, p, kBoundaryAmount);
}

void EnvPT::pass_changes_between(PVTCell& cell, BoundaryStep& st, const UnitValue& tk)
{
    Work& w = work(cell);
    // Between two points of one smooth piece of the curve the kind of saturation cannot
    // change: the search would find nothing to record.
    if (st.on_curve && st.next_on_curve) {
        st.on_curve = true;
        return;
    }
    st.on_curve = false;
    ++search_count;
    for (int restart = 0; cell.saturation_temperature_between(w.s2, tk.value * st.f); ++restart) {
        if (halted(cell)) return;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the changes of phase state between two boundary points did not end");
            break;
        }
        const bool change = cell.phase_change_code(w.s2);
        if (!(cell.is_trivial_result() && !change)) record_in_step(cell, st);
        cell.restore_and_check(w.s2);
        if (!cell.is_trivial_result()) {
            if (st.was_trivial && !st.recorded_trivial) {
                refine_near_critical(cell, w.step_l);
                cell.restore_and_check(w.s2);
            }
            onto_line_at_corner(cell);
            record_in_step(cell, st);
        } else if (change) {
            record_in_step(cell, st);
        } else {
            st.was_trivial = true;
        }
        w.s2 = w.s1;
        ++search_count;
    }
}

bool EnvPT::onto_line_at_corner(PVTCell& cell)
{
    // The far side of a change located at a corner of the boundary, where another incipient
    // phase's line (a second liquid's) meets the line of the previous row: the walk of flashes
    // that gives it stops some millionths of that phase inside the two-phase region, how many
    // depending on where the search's last step fell (on the trace's grid), and at a corner no
    // single phase lies a millionth away in temperature or in pressure (the one-phase region
    // narrows to a wedge there), so that it would be no row and would stop the trace. The other
    // line's saturation point at the corner takes its place: both lines are followed to where
    // they meet (see `locate_corner`), and the cell is left on the far one's. False, with the
    // cell as it was, when the state is no such side of a corner.
    if (single_component || !has_last_state || cell.is_trivial_result() || trivial_state(*last_state)) return false;
    const double amount = std::min(cell.liquid.amount, cell.vapor.amount);
    if (!(amount > kBoundaryAmount && amount <= env_pt_support::kStartAmount)) return false;
    if (!(log_distance(cell.temperature.value, last_state->temperature.value) <= env_pt_support::kSidesWidth ||
          log_distance(cell.pressure.value, last_state->pressure.value) <= env_pt_support::kSidesWidth) ||
        next_to_one_phase(cell))
        return false;
    Work& w = work(cell);
    cell.save(w.pass_end);
    if (!locate_corner(cell)) {
        cell.restore_and_check(w.pass_end);
        return false;
    }
    // The previous row stands for its own line's point there when it shows the corner with the
    // far one (the output reads the corner between the two rows).
    if (!env_pt_support::shows_pass(last_state->temperature.value, w.pass_far.temperature.value,
                                    last_state->pressure.value, w.pass_far.pressure.value)) {
        cell.restore_and_check(w.pass_near);
        record_point(cell, 0.5);
    }
    cell.restore_and_check(w.pass_far);
    return true;
}

void EnvPT::record_in_step(PVTCell& cell, BoundaryStep& st)
{
    record_point(cell, 0.5);
    st.was_trivial = st.recorded_trivial = cell.is_trivial_result();
    if (!st.was_trivial) cell.save(work(cell).step_l);
}

void EnvPT::end_sub_step(PVTCell& cell, BoundaryStep& st, int k)
{
    Work& w = work(cell);
    cell.restore_and_check(w.s2);
    if (k == st.n) {
        record_point(cell, 0.5);
    } else if (!cell.is_trivial_result()) {
        if (st.was_trivial && !st.recorded_trivial) {
            refine_near_critical(cell, w.step_l);
            cell.restore_and_check(w.s2);
            st.on_curve = false;
        }
        record_point(cell, 0.5);
        st.was_trivial = st.recorded_trivial = false;
        cell.save(w.step_l);
    } else {
        st.was_trivial = true;
        st.on_curve = false;
    }
}

}  // namespace torquinal
