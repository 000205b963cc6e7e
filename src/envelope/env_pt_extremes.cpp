// The cricondenbar and the cricondentherm of a P-T trace, refined after it: the pressure's
// maximum by saturation searches between the points next to the highest one, or, next to a
// critical point, either extreme followed along the boundary from the critical point.

#include "envelope/env_pt.h"

#include "base/num_constants.h"
#include "envelope/env_pt_support.h"
#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/search_support.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

using env_pt_support::kCriticalRounding;
using env_pt_support::kCriticalTolerance;

namespace {

// Saturation searches of the cricondenbar's refinement at most.
constexpr int kMaximumEvaluations = 40;
// The walk along the boundary from a critical point: its first step in the held ln K, which
// doubles from one point to the next up to the reach (where the incipient phase differs from
// the feed by a factor e^2 in that component).
constexpr double kWalkFirst = 1e-3;
constexpr double kWalkReach = 2.0;
// So close to a critical point the roots of the cubic, and with them the fugacities, carry
// errors near 1e-11 that the boundary's T and P amplify by the inverse of the incipient
// phase's distance from the feed: a point is solved once Newton's steps fall below this.
// Next to the critical point of a nearly pure fluid those errors move the walk's first points
// by up to 1e-5, their solves may not settle, and a continuation from one that did may miss
// the next: within the second bound a point that does not settle, neither continued nor from
// the critical point along the mode, is passed over.
constexpr double kWalkConverged = 1e-8;
constexpr double kWalkRough = 0.02;
// Two saturation points next to a turn in temperature whose temperatures agree to this (in
// ln T) lie at the turn for the cricondenbar's choice: the searches that locate the turn from
// either side end where they stop converging, which may lie 1e-5 short of it.
constexpr double kOneTurnTemperature = 1e-4;
// The cricondentherm is also followed along the boundary from a critical point this close to
// the hottest point (in ln T and ln P): the searches that locate the turn in temperature stop
// where they no longer converge, which next to a critical point may be 0.02 K short of it.
constexpr double kThermNearCritical = 0.02;

}  // namespace

bool EnvPT::turns_at(std::size_t i) const
{
    // The temperature is an extreme at point i among its neighbours along the trace.
    const double t = temperatures[i].value;
    const double before = i > 0 ? temperatures[i - 1].value : t;
    const double after = i + 1 < point_count() ? temperatures[i + 1].value : t;
    return (t >= before && t >= after) || (t <= before && t <= after);
}

bool EnvPT::at_one_turn(std::size_t i, std::size_t j) const
{
    // Where the boundary turns in temperature (as at the cricondentherm, which the trace
    // locates from both sides) it is vertical: two saturation points of one kind found next to
    // the turn may lie either way round in pressure, by the square root of how far short of it
    // each search ended.
    return phase_codes[i] == 2 && phase_codes[j] == 2 && liquid_fractions[i] == liquid_fractions[j] &&
           (turns_at(i) || turns_at(j)) &&
           log_distance(temperatures[i].value, temperatures[j].value) <= kOneTurnTemperature &&
           log_distance(pressures[i].value, pressures[j].value) <= kCriticalRounding;
}

std::size_t EnvPT::pressure_maximum_from(std::size_t start, std::size_t& end) const
{
    std::size_t top = start;
    std::size_t i = start + 1;
    for (; i < pressures.size(); ++i) {
        if (pressures[i].value >= pressures[top].value)
            top = i;
        else if (!at_one_turn(i - 1, i))
            break;
    }
    end = i;
    return top;
}

bool EnvPT::pressure_exceeded(double t, double p) const
{
    for (std::size_t j = 0; j < point_count(); ++j)
        if (pressures[j].value > p && temperatures[j].value >= t) return true;
    return false;
}

std::size_t EnvPT::first_pressure_maximum() const
{
    // The first local maximum along the trace, unless a point at its temperature or a hotter
    // one lies above it: then the maximum is no highest pressure for the temperatures above
    // those of the points that exceed it (as a short piece where the trace began, at low
    // temperatures and pressures, is not), and the next local maximum is taken. The highest
    // point always qualifies.
    const std::size_t n = pressures.size();
    std::size_t top = 0;
    for (std::size_t start = 0, end = 0; start < n; start = end) {
        top = pressure_maximum_from(start, end);
        if (!pressure_exceeded(temperatures[top].value, pressures[top].value)) break;
    }
    return top;
}

void EnvPT::refine_cricondenbar(PVTCell& cell)
{
    // The rule of `first_pressure_maximum`, each local maximum judged where the saturation
    // pressure's own maximum lies: the grid point next to it may lie on the other side of a
    // point that exceeds it in temperature, and whether it qualifies would depend on the grid.
    cricondenbar_temperature = UnitValue();
    cricondenbar_pressure = UnitValue();
    cricondenbar_row = kNoRow;
    if (single_component) return;
    for (std::size_t start = 0, end = 0; start < point_count(); start = end) {
        const std::size_t i = pressure_maximum_from(start, end);
        refine_maximum_at(cell, i);
        const bool refined = !cricondenbar_pressure.missing();
        const double t = refined ? cricondenbar_temperature.value : temperatures[i].value;
        const double p = refined ? cricondenbar_pressure.value : pressures[i].value;
        cricondenbar_row = i;
        if (!pressure_exceeded(t, p)) return;
    }
}

void EnvPT::refine_maximum_at(PVTCell& cell, std::size_t i)
{
    cricondenbar_temperature = UnitValue();
    cricondenbar_pressure = UnitValue();
    if (i == 0 || i + 1 >= point_count()) return;
    // Saturation points and the critical point, where the dew and bubble branches meet: the
    // maximum may lie next to it on either side.
    for (std::size_t j = i - 1; j <= i + 1; ++j)
        if (phase_codes[j] < 2 && !critical_point_at(j)) return;
    if (!(pressures[i].value < upper_pressure.value)) return;
    // Next to a critical point the saturation searches cannot tell the incipient phase from
    // the feed: the maximum is followed along the boundary from the critical point instead.
    const std::size_t c = critical_row_near(i, kCriticalRounding);
    double tc = 0.0, pc = 0.0;
    if (c < point_count() && extreme_next_to_critical(cell, c, work(cell).curve->ln_p(), tc, pc) &&
        pc >= pressures[i].value && pc < upper_pressure.value) {
        cricondenbar_temperature = value_in_si(tc, temperatures[i].unit);
        cricondenbar_pressure = value_in_si(pc, pressures[i].unit);
        return;
    }
    const double t = temperatures[i].value;
    const double lo = std::min(temperatures[i - 1].value, temperatures[i + 1].value);
    const double hi = std::max(temperatures[i - 1].value, temperatures[i + 1].value);
    if (!(lo < t && t < hi) || !(pressures[i].value < upper_pressure.value)) return;
    // The pressure of a saturation point moves with the square of the distance from the
    // maximum, so a temperature to 1e-7 gives the pressure to far more than its printed digits.
    double best_t = t;
    double best_p = pressures[i].value;
    const Units* unit = temperatures[i].unit;
    auto saturation_at = [&](double temperature, double& p) {
        if (work_used_up() || !cell.errors().successful()) return false;
        cell.set_temperature(value_in_si(temperature, unit));
        cell.pressure.value = best_p;
        ++search_count;
        if (!cell.saturation_pressure(1) || cell.is_trivial_result()) return false;
        p = cell.pressure.value;
        return true;
    };
    if (!locate_maximum(saturation_at, lo, hi, best_t, best_p, 1e-7 * t, kMaximumEvaluations)) return;
    if (!(best_p >= pressures[i].value)) return;
    cricondenbar_temperature = value_in_si(best_t, unit);
    cricondenbar_pressure = value_in_si(best_p, pressures[i].unit);
}

void EnvPT::refine_cricondentherm(PVTCell& cell)
{
    cricondentherm_temperature = UnitValue();
    cricondentherm_pressure = UnitValue();
    if (single_component || point_count() < 2 || !work_ || !work_->curve) return;
    std::size_t h = 0;
    for (std::size_t i = 1; i < point_count(); ++i)
        if (temperatures[i].value > temperatures[h].value) h = i;
    const std::size_t c = critical_row_near(h, kThermNearCritical);
    double t = 0.0, p = 0.0;
    if (c < point_count() && extreme_next_to_critical(cell, c, work_->curve->ln_t(), t, p) &&
        t > temperatures[h].value && p >= lower_pressure.value && p <= upper_pressure.value) {
        cricondentherm_temperature = value_in_si(t, temperatures[h].unit);
        cricondentherm_pressure = value_in_si(p, pressures[h].unit);
    }
}

std::size_t EnvPT::critical_row_near(std::size_t i, double within) const
{
    // A critical point this close in ln T and ln P shapes the boundary around the point.
    for (std::size_t j = 0; j < point_count(); ++j)
        if (critical_point_at(j) && log_distance(temperatures[j].value, temperatures[i].value) <= within &&
            log_distance(pressures[j].value, pressures[i].value) <= within)
            return j;
    return point_count();
}

bool EnvPT::extreme_next_to_critical(PVTCell& cell, std::size_t c, int which, double& t, double& p)
{
    Work& w = work(cell);
    if (!w.curve || !cell.errors().successful() || work_used_up()) return false;
    SaturationCurve& curve = *w.curve;
    const std::size_t n = std::size_t(curve.ln_t());
    const double ln_tc = std::log(temperatures[c].value), ln_pc = std::log(pressures[c].value);
    cell.set_temperature(temperatures[c]);
    cell.set_pressure(pressures[c]);
    cell.at_critical_point(kCriticalTolerance, nullptr, nullptr, &w.mode);
    if (w.mode.size() != std::size_t(cell.n)) return false;
    // The incipient phase next to the critical point differs from the feed along the mode:
    // ln K_i = h m_i / z_i to first order, scaled so that the held component's is h itself.
    // The mode of the curve's components (in the cell's order, ascending, so in place).
    for (std::size_t i = 0; i < n; ++i) w.mode[i] = w.mode[std::size_t(curve.component(int(i)))];
    w.mode.resize(n);
    const double total = cell.feed->total_moles();
    std::size_t lead = 0;
    for (std::size_t i = 0; i < n; ++i) {
        w.mode[i] /= std::max(cell.feed->moles(curve.component(int(i))) / total, amount_floor);
        if (std::fabs(w.mode[i]) > std::fabs(w.mode[lead])) lead = i;
    }
    const double lead_sign = w.mode[lead];
    if (!(std::fabs(lead_sign) > 0.0) || !std::isfinite(lead_sign)) return false;
    for (double& m : w.mode) m /= lead_sign;
    const int held = int(lead);
    // The point at h, from the previous one along the tangent or, first, from the critical
    // point along the mode (the mode is oriented toward the lighter components).
    auto solve_at = [&](double h, const SaturationCurve::Point* from, SaturationCurve::Point& q) {
        if (work_used_up()) return false;
        ++search_count;
        if (from != nullptr && curve.tangent(q = *from, held, w.tangent)) {
            for (std::size_t i = 0; i < q.v.size(); ++i) q.v[i] += (h - from->v[lead]) * w.tangent[i];
        } else {
            q.v.assign(n + 2, 0.0);
            for (std::size_t i = 0; i < n; ++i) q.v[i] = h * w.mode[i];
            q.v[n] = ln_tc;
            q.v[n + 1] = ln_pc;
        }
        q.incipient_vapour = h * lead_sign > 0.0;
        q.kind = q.incipient_vapour ? 1 : -1;
        q.feed_root = -q.kind;
        q.incipient_root = q.kind;
        q.v[lead] = h;
        return curve.solve(q, held, h, kWalkConverged);
    };
    const double f_critical = which == int(n) ? ln_tc : ln_pc;
    double best_f = f_critical;
    bool found = false;
    for (const double side : {1.0, -1.0}) {
        // Outward by doubling steps until the variable falls: the first local maximum lies
        // between the points before and after the highest.
        double h_before = 0.0, h_top = 0.0, f_top = f_critical;
        bool walked = false;
        for (double h = side * kWalkFirst; std::fabs(h) <= kWalkReach; h *= 2.0) {
            if (!solve_at(h, walked ? &w.walked : nullptr, w.next) && !(walked && solve_at(h, nullptr, w.next))) {
                // Next to the critical point, where rounding moves the points, the next one
                // out; farther, the end of the walk.
                if (std::fabs(h) < kWalkRough) continue;
                break;
            }
            const double f = w.next.v[std::size_t(which)];
            if (f < f_top) {
                if (h_top == 0.0) break;
                w.best = w.walked;
                double best_on_side = f_top;
                auto value = [&](double x, double& fx) {
                    if (!solve_at(x, &w.walked, w.point)) return false;
                    fx = w.point.v[std::size_t(which)];
                    if (fx > best_on_side) {
                        best_on_side = fx;
                        w.best = w.point;
                    }
                    return true;
                };
                double x = h_top, fx = f_top;
                if (locate_maximum(value, std::min(h_before, h), std::max(h_before, h), x, fx,
                                   1e-5 * std::fabs(h_top), kMaximumEvaluations) &&
                    best_on_side > best_f) {
                    best_f = best_on_side;
                    t = std::exp(w.best.v[n]);
                    p = std::exp(w.best.v[n + 1]);
                    found = true;
                }
                break;
            }
            h_before = h_top;
            h_top = h;
            f_top = f;
            std::swap(w.walked, w.next);
            walked = true;
        }
    }
    if (!cell.errors().successful()) {
        cell.errors().clear();
        return false;
    }
    return found;
}

}  // namespace torquinal
