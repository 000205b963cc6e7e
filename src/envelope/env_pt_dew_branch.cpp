// The dew-point branch of the P-T trace: its start at the lowest pressure, the walk upward in
// temperature on the grid, and its end (where the branch stops having dew points, or where
// it leaves the trace's range at the upper pressure).

#include "envelope/env_pt.h"

#include "base/missing.h"
#include "envelope/env_pt_support.h"
#include "equil/pvt_cell.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"
#include "units/unit_catalogue.h"

#include <cmath>
#include <string>

namespace torquinal {

using env_pt_support::kGridPassLimit;
using env_pt_support::kRestartLimit;

namespace {

// The dew point at the lowest pressure, where the trace starts, may take this part of the
// trace's work.
constexpr long kStartShare = 10;
// The end of a branch located next to the upper pressure lies within this of it in ln P.
constexpr double kSameTopPressure = 1e-4;
// The boundary followed from the end of the dew-point branch past a turn: moves of at most
// kTurnStep in ln P (halved where one does not converge on the same piece of the boundary, down
// to kTurnLeastStep), at most kTurnMoves of them.
constexpr double kTurnStep = 0.05;
constexpr double kTurnLeastStep = 1e-4;
constexpr int kTurnMoves = 400;
constexpr double kTurnApart = 0.5;
// The boundary goes on past a turn when the curve followed from the end rises this factor
// above the end's pressure.
constexpr double kTurnRise = 1.05;
// Past the turn the first two-phase state is sought at most kTurnScan times, each time at a
// pressure this factor higher.
constexpr int kTurnScan = 200;
constexpr double kTurnScanFactor = 1.05;
constexpr int kTurnBisections = 60;
constexpr double kTurnStartAmount = 1e-4;

}  // namespace

void EnvPT::dew_point_at_lowest_pressure(PVTCell& cell)
{
    // The dew point at the lowest pressure, from a quarter of the critical temperature. The
    // equation of state gives a feed no critical temperature (0 K) when the attraction of its
    // components for each other is negative at every temperature (interaction parameters
    // above 1); the feed's average critical temperature stands in. The search may take a
    // share of the trace's work: a start that costs more (where the dew-point pressure jumps
    // between solutions from one temperature to the next, the secant wanders) is left, and
    // the dew-point branch starts from where the search ended.
    const Units* ut = cell.temperature.unit;
    cell.critical_temperature();
    if (!(cell.temperature.value > 0.0)) cell.average_critical_temperature();
    cell.temperature.unit = ut;
    cell.temperature.value *= 0.25;
    cell.set_pressure(lower_pressure);
    ++search_count;
    cell.work_bound = work_start_ + work_limit / kStartShare;
    const bool found = cell.saturation_temperature(-1);
    cell.work_bound = work_start_ + work_limit;
    if (!cell.errors().successful() && iter_stats::z_factor().count() > work_start_ + work_limit / kStartShare) {
        cell.errors().clear();
        return;
    }
    if (found) {
        cell.set_pressure(lower_pressure);
        record_point(cell, 0.5);
    }
}

bool EnvPT::walk_dew_branch(PVTCell& cell, TraceState& st)
{
    // The dew-point branch on the grid, upward in temperature.
    Work& w = st.w;
    const double step = st.step;
    st.t_last = cell.temperature;
    const double t_start = cell.temperature.display();
    if (!std::isfinite(t_start)) {
        stop_trace(cell, "because the dew-point branch has no start");
        return false;
    }
    double grid = std::ceil(t_start / step);
    if (!(t_start < grid * step)) grid += 1.0;
    UnitValue guess = lower_pressure;
    for (int pass = 0;; ++pass) {
        if (halted(cell)) return false;
        if (pass == kGridPassLimit) {
            stop_trace(cell, "because the dew-point branch did not end within " + std::to_string(kGridPassLimit) +
                                 " grid temperatures");
            return false;
        }
        cell.set_temperature(UnitValue(grid * step, st.ut));
        cell.pressure.value = 0.0;
        ++search_count;
        const bool continued = w.dew_branch.predict(cell.temperature.value, w.start);
        bool found = cell.saturation_pressure(-1, continued ? &w.start : nullptr);
        if (!found) {
            cell.set_pressure(guess);
            ++search_count;
            found = cell.dew_point_pressure();
        }
        if (!found && st.turns > 0) found = dew_point_along_curve(cell, st);
        if (!found) break;
        w.dew_branch.add(cell);
        if (!(guess.value > lower_pressure.value) || cell.pressure.value <= 1.1 * guess.value) {
            record_point(cell, 0.5);
        } else {
            step_along_boundary(cell);
        }
        st.t_last = cell.temperature;
        grid += 1.0;
        // ln P linear in 1/T through the two latest recorded points, at the next grid temperature.
        guess = lower_pressure;
        const std::size_t m = temperatures.size();
        if (m >= 2) {
            const double t1 = temperatures[m - 1].value;
            const double t0 = temperatures[m - 2].value;
            const double p1 = pressures[m - 1].value;
            const double p0 = pressures[m - 2].value;
            const double tg = UnitValue(grid * step, st.ut).value;
            const double g = p1 * std::pow(p1 / p0, ((tg - t1) / (t1 - t0)) * (t0 / tg));
            if (g > 0.0 && std::isfinite(g)) guess.value = g;
        }
    }
    return true;
}

bool EnvPT::end_dew_branch(PVTCell& cell, TraceState& st)
{
    // The end of the dew-point branch, located between the last dew point and the first
    // temperature without one.
    if (!has_last_state) return true;
    Work& w = st.w;
    cell.save(w.f);
    w.f0 = w.f;
    cell.restore_and_check(*last_state);
    bool s = true;
    bool t = false;
    ++search_count;
    bool located = cell.refine_boundary(w.f, s, t, kMissing, -1);
    for (int restart = 0; located && t; ++restart) {
        if (halted(cell)) return false;
        if (restart == kRestartLimit) {
            stop_trace(cell, "because the end of the dew-point branch could not be located");
            return false;
        }
        cell.restore_and_check(w.f);
        w.f = w.f0;
        s = true;
        t = false;
        ++search_count;
        located = cell.refine_boundary(w.f, s, t, kMissing, -1);
    }
    // The branch leaves the range at its top when its end lies at or above the upper pressure,
    // or where the searches lost it at the highest pressure they reach: the bisection puts that
    // end a rounding below it, and in a pressure unit whose range ends there (1e5 atm) it is
    // the upper pressure itself.
    const double highest = unit_constants().highest_pressure;
    if (!cell.is_trivial_result() && (cell.pressure.value >= upper_pressure.value ||
                                      std::log(highest / cell.pressure.value) <= kSameTopPressure)) {
        st.dew_branch_at_top = true;
        end_dew_branch_at_top(cell);
        return true;
    }
    if (!cell.is_trivial_result()) step_along_boundary(cell);
    else record_point(cell, 1.0);
    return true;
}

bool EnvPT::dew_point_along_curve(PVTCell& cell, TraceState& st)
{
    // Past a turn the branch's searches may not reach the next dew point from the points
    // before it (the incipient phase changed kind twice on the way there); the saturation curve
    // followed from the last recorded point to the cell's temperature gives the search its start:
    // upward in ln P while the branch rises steeply, then held at the temperature.
    Work& w = st.w;
    if (!has_last_state || !w.curve) return false;
    SaturationCurve& curve = *w.curve;
    const UnitValue t = cell.temperature;
    cell.restore_and_check(*last_state);
    SaturationCurve::Point& q = w.approach;
    const std::size_t lt = std::size_t(curve.ln_t()), lp = std::size_t(curve.ln_p());
    const double target = std::log(t.value);
    const double top = std::log(upper_pressure.value);
    bool on_curve = cell.errors().successful() && curve.take(cell, q);
    double step = kTurnStep;
    for (int k = 0; on_curve && k < kTurnMoves && step >= kTurnLeastStep && q.v[lt] < target; ++k) {
        // A move in ln P, cut short where it would pass the temperature (by the tangent).
        double move = std::min(step, top - q.v[lp]);
        w.line = q;
        ++search_count;
        const bool tangent = curve.tangent(w.line, int(lp), w.tangent);
        if (tangent && w.tangent[lt] > 0.0) move = std::min(move, (target - q.v[lt]) / w.tangent[lt]);
        if (!(move > 0.0)) break;
        if (tangent)
            for (std::size_t i = 0; i < w.line.v.size(); ++i) w.line.v[i] += move * w.tangent[i];
        if (!curve.solve(w.line, int(lp), q.v[lp] + move) || !curve.same_piece(q, w.line, kTurnApart) ||
            w.line.v[lt] < q.v[lt]) {
            step *= 0.5;
            continue;
        }
        q = w.line;
        step = std::min(2.0 * step, kTurnStep);
    }
    if (on_curve) {
        w.line = q;
        on_curve = curve.solve(w.line, int(lt), target) && curve.same_piece(q, w.line, kTurnApart);
    }
    cell.set_temperature(t);
    if (!on_curve) return false;
    curve.start_of(w.line, w.start);
    cell.set_pressure(value_in_si(w.start.pressure, cell.pressure.unit));
    ++search_count;
    return cell.saturation_pressure(-1, &w.start) && !cell.is_trivial_result();
}

bool EnvPT::dew_branch_past_turn(PVTCell& cell, TraceState& st)
{
    // Where no upper saturation point lies below the end of the dew-point branch, the branch
    // may have ended at a turn: back to lower temperatures as the pressure rises, then up again
    // past the end's temperature (next to a two-phase region that reaches beyond the range, as
    // a liquid-liquid region of water and a gas does), where the dew-point searches of the walk
    // did not reach it from the points below the turn. The boundary is followed from the end on
    // the saturation curve upward in ln P as far as it goes (toward where the incipient phase
    // changes kind), and the dew-point search at the next grid temperature starts from the
    // farthest point: a dew point there above the end's pressure is the branch going on. The
    // cell is left there, recorded with the points of the step along the boundary to it, and
    // the walk goes on from there. False (nothing recorded) otherwise.
    Work& w = st.w;
    if (!has_last_state || !w.curve) return false;
    SaturationCurve& curve = *w.curve;
    cell.restore_and_check(*last_state);
    SaturationCurve::Point& q = w.approach;
    if (!cell.errors().successful() || !curve.take(cell, q)) return false;
    const std::size_t lp = std::size_t(curve.ln_p());
    const double p_end = last_state->pressure.value;
    const double top = std::log(upper_pressure.value);
    double step = kTurnStep;
    for (int k = 0; k < kTurnMoves && step >= kTurnLeastStep; ++k) {
        if (halted(cell) || work_used_up()) return false;
        const double target = std::min(q.v[lp] + step, top);
        if (!(target > q.v[lp])) break;
        w.line = q;
        ++search_count;
        if (curve.tangent(w.line, int(lp), w.tangent))
            for (std::size_t i = 0; i < w.line.v.size(); ++i) w.line.v[i] += (target - q.v[lp]) * w.tangent[i];
        if (!curve.solve(w.line, int(lp), target) || !curve.same_piece(q, w.line, kTurnApart)) {
            step *= 0.5;
            continue;
        }
        q = w.line;
        step = std::min(2.0 * step, kTurnStep);
    }
    if (!(std::exp(q.v[lp]) > p_end * kTurnRise)) return false;
    // At the next grid temperature above the end's, upward in pressure from the farthest point
    // by flashes to the first two-phase state, the boundary below it bisected, and the dew
    // point searched from there.
    const double t_display = last_state->temperature.display();
    const double grid = (std::floor(t_display / st.step) + 1.0) * st.step;
    cell.set_temperature(UnitValue(grid, st.ut));
    double p = std::exp(q.v[lp]);
    bool two_phase = false;
    for (int k = 0; k < kTurnScan && p <= upper_pressure.value && !two_phase; ++k) {
        cell.set_pressure(value_in_si(p, cell.pressure.unit));
        cell.flash();
        if (!cell.errors().successful()) return false;
        two_phase = !cell.is_trivial_result() && std::min(cell.liquid.amount, cell.vapor.amount) > 0.0;
        if (!two_phase) p *= kTurnScanFactor;
    }
    if (!two_phase || !(p / kTurnScanFactor > p_end)) return false;
    // The boundary between the last single-phase pressure and the two-phase one, bisected in
    // ln P by flashes to a split with no more of its incipient phase than starts a search.
    cell.save(w.b);
    double lo = p / kTurnScanFactor, hi = p;
    for (int k = 0; k < kTurnBisections && std::min(w.b.liquid.amount, w.b.vapor.amount) > kTurnStartAmount; ++k) {
        const double mid = std::sqrt(lo * hi);
        cell.set_pressure(value_in_si(mid, cell.pressure.unit));
        cell.flash();
        if (!cell.errors().successful()) return false;
        if (!cell.is_trivial_result() && std::min(cell.liquid.amount, cell.vapor.amount) > 0.0) {
            hi = mid;
            cell.save(w.b);
        } else {
            lo = mid;
        }
    }
    cell.restore_and_check(w.b);
    if (!env_pt_support::start_at_boundary(cell, w.start)) return false;
    ++search_count;
    if (!cell.saturation_pressure(-1, &w.start) || cell.is_trivial_result() || !(cell.pressure.value > p_end))
        return false;
    step_along_boundary(cell);
    if (!incomplete.empty()) return false;
    w.dew_branch.clear();
    w.dew_branch.add(cell);
    st.t_last = cell.temperature;
    return true;
}

void EnvPT::end_dew_branch_at_top(PVTCell& cell)
{
    // The branch ends because its pressure leaves the range: its last point is where it
    // crosses the upper pressure, between the last recorded dew point and the cell's end of
    // the branch, bisected in temperature (so steep a branch defeats a secant, and a search
    // beyond its end finds nothing). A temperature to 1e-10 puts the pressure there within
    // far less than its printed digits of the upper one; a search that found another dew
    // point below it leaves the end unrecorded.
    if (!has_last_state || !(last_pressure.value < upper_pressure.value)) return;
    const Units* unit = cell.temperature.unit;
    double below = last_temperature.value;
    double above = cell.temperature.value;
    bool found = false;
    Work& w = work(cell);
    while (std::fabs(above - below) > 1e-10 * above) {
        if (halted(cell)) return;
        const double t = 0.5 * (below + above);
        cell.set_temperature(value_in_si(t, unit));
        cell.set_pressure(upper_pressure);
        ++search_count;
        if (cell.dew_point_pressure() && !cell.is_trivial_result() && cell.pressure.value < upper_pressure.value) {
            below = t;
            cell.save(w.e);
            found = true;
        } else {
            above = t;
        }
    }
    if (!found || !(std::log(upper_pressure.value / w.e.pressure.value) <= kSameTopPressure)) return;
    cell.restore_and_check(w.e);
    cell.set_pressure(upper_pressure);
    step_along_boundary(cell);
}

}  // namespace torquinal
