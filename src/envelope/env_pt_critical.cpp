// What the P-T trace passes between a dew point and a bubble point: the critical point
// (recognised, solved from the criticality conditions and put in its place along the
// boundary), or else the two saturation points that bracket a change of the incipient phase's
// kind; and the points of the single-phase stretch next to a critical point.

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
#include <cstddef>
#include <vector>

namespace torquinal {

using env_pt_support::kCornerRowsApart;
using env_pt_support::kCriticalLocated;
using env_pt_support::kCriticalRounding;
using env_pt_support::kSidesWidth;
using env_pt_support::shows_pass;
using env_pt_support::start_at_boundary;

namespace {

// The pressure just above a saturation point is raised at most kRaiseLimit times by a
// relative 2^-26.
constexpr int kRaiseLimit = 64;

// A dew point and a bubble point this close in ln T and in ln P: the critical point that the
// boundary passes between them is solved from their means, within their distance of them.
constexpr double kCriticalBracket = 0.02;

// The boundary followed from a near-critical saturation point toward the critical point: the
// held ln K halved at most this often, the criticality conditions solved from the points
// after the first few halvings.
constexpr int kApproachHalvings = 24;
constexpr int kApproachFirstTry = 3;
// So close to the critical point the curve's Jacobian is nearly singular: the Newton steps
// of a point stall in the rounding of the residuals, some 1e-10, above the solve's own
// tolerance, and the last bits of the feed (its amounts scaled, a component written as two
// copies) decide whether a step falls below it. A point whose steps have stalled below this
// is taken: it only starts the criticality conditions' solve.
constexpr double kApproachStalled = 1e-8;
// The two approaches reach one critical point when their ln T and ln P agree to this (each
// is solved to 1e-10, within the noise of the measures next to a nearly pure fluid's).
constexpr double kSameApproach = 1e-6;
// Two critical points solved from the criticality conditions are the same one when their ln T
// and ln P agree to this (each is solved to 1e-10).
constexpr double kSameCriticalPoint = 1e-8;
// A change of the incipient phase's kind away from a critical point is bracketed by two
// saturation points this close in ln T, within this many bisections of a step.
constexpr double kPassWidth = 1e-9;
constexpr int kPassBisections = 48;
// The corner where two saturation lines meet is located to this in ln P, within this many
// secant steps.
constexpr double kCornerWidth = 1e-9;
constexpr int kCornerIterations = 30;
// Two saturation points of two lines are the two sides of a bisection (see kSidesWidth) when
// their incipient phases lie more than this apart (`composition_apart`).
constexpr double kIncipientApart = 0.1;
// A saturation line followed to a corner stays on its own piece of the boundary: its
// incipient phase's ln K spread keeps at least this part of its size.
constexpr double kLineApart = 0.5;
constexpr double kLineConverged = 1e-7;
// A move along a line that does not converge at once is tried again in 2, 4 and 8 parts.
constexpr int kLineParts = 8;
// Two lines meeting at a corner have incipient phases whose ln K differ by more than this in
// some component.
constexpr double kLinesApart = 1e-3;
// Two neighbouring saturation points of the same kind whose incipient phases' molecular
// weights differ by more than this factor lie on two lines.
constexpr double kReplacedIncipient = 3.0;

// ln K of the light key less ln K of the heavy key; 0 for a state without K-values.
double key_ln_k_span(const std::vector<double>& ln_k, int light, int heavy)
{
    const auto at = [&](int key) { return key >= 0 && std::size_t(key) < ln_k.size() ? ln_k[std::size_t(key)] : 0.0; };
    return std::fabs(at(light) - at(heavy));
}

}  // namespace

void EnvPT::flash_at_critical_point(PVTCell& cell)
{
    cell.flash();
    if (cell.phase_count != 1) return;
    const Init2 kept_init2 = cell.init2;
    cell.init2 = Init2::off;
    cell.flash();
    cell.init2 = kept_init2;
}

void EnvPT::bisect_point(PVTCell& cell, const TPzSet& s)
{
    // Between a dew point and a bubble point close by, the single-phase stretch holds the
    // critical point, which the criticality conditions give.
    if (kinds_apart_nearby(cell, s)) {
        Work& w = work(cell);
        cell.save(w.critical);
        if (critical_point_within(cell, s)) {
            record_point(cell, 0.5);
            return;
        }
        cell.restore_and_check(w.critical);
    }
    cell.set_temperature(value_in_si(0.5 * (s.temperature.value + cell.temperature.value), cell.temperature.unit));
    cell.set_pressure(value_in_si(std::min(s.pressure.value, cell.pressure.value), cell.pressure.unit));
    ++search_count;
    cell.saturation_pressure(1);
    for (int raise = 0; !cell.is_trivial_result(); ++raise) {
        if (raise == kRaiseLimit) {
            stop_trace(cell, "because the pressure could not be raised above a saturation pressure");
            return;
        }
        cell.pressure.value *= 1.0 + 0x1p-26;
        cell.flash();
    }
    record_point(cell, 0.5);
}

bool EnvPT::kinds_apart(const PVTCell& cell, const TPzSet& s)
{
    if (cell.is_trivial_result() || trivial_state(s)) return false;
    return (cell.vapor.amount - 0.5) * (s.vapor.amount - 0.5) < -0.01;
}

bool EnvPT::kinds_apart_nearby(const PVTCell& cell, const TPzSet& s)
{
    if (!kinds_apart(cell, s)) return false;
    return log_distance(cell.temperature.value, s.temperature.value) <= kCriticalBracket &&
           log_distance(cell.pressure.value, s.pressure.value) <= kCriticalBracket;
}

bool EnvPT::through_critical_point(const PVTCell& cell, const TPzSet& s)
{
    if (cell.is_trivial_result() || trivial_state(s)) return false;
    if ((cell.vapor.amount - 0.5) * (s.vapor.amount - 0.5) >= -0.01) return false;
    return key_ln_k_span(cell.ln_k, cell.light_key, cell.heavy_key) <= ln_k_span &&
           key_ln_k_span(s.ln_k, s.light_key, s.heavy_key) <= ln_k_span;
}

void EnvPT::critical_point_between(PVTCell& cell, const TPzSet& s)
{
    // So close to a critical point the saturation pressures are uncertain in their sixth
    // digit, whichever side they lie on: their mean and the bracket's mean temperature are
    // where the critical point itself is solved from, by the criticality conditions (and
    // stay the estimate when that fails). There the feed's tangent-plane distance vanishes
    // to rounding: the flash finds one phase.
    cell.set_temperature(value_in_si(0.5 * (s.temperature.value + cell.temperature.value), cell.temperature.unit));
    cell.set_pressure(value_in_si(std::sqrt(s.pressure.value * cell.pressure.value), cell.pressure.unit));
    cell.solve_critical_point();
    flash_at_critical_point(cell);
}

bool EnvPT::critical_point_within(PVTCell& cell, const TPzSet& s)
{
    // Solved from the pair's means, no farther from them than the pair lie apart: the critical
    // point that the boundary passes between them or right beside them (so close to it, which
    // phase is the incipient one of a saturation point is decided by differences of its sixth
    // digit, and the pair need not lie on either side of it). One that the trace holds already
    // is not recorded again.
    // Newton's method may not settle from the means (when the pair lie wide apart, or when the
    // boundary turns sharply next to the critical point of a nearly pure fluid): then it
    // starts from either point of the pair.
    const double t = cell.temperature.value, p = cell.pressure.value;
    const double apart = std::max(log_distance(t, s.temperature.value), log_distance(p, s.pressure.value));
    // A dew point and a bubble point close by may lie on either side of a turn of the
    // boundary with the critical point beyond them, where the two-phase window is too narrow
    // for the searches that found the pair: the boundary is then followed from each to it.
    const bool nearby = kinds_apart_nearby(cell, s);
    Work& w = work(cell);
    if (nearby) cell.save(w.approach_from);
    const double starts[3][2] = {{0.5 * (s.temperature.value + t), std::sqrt(s.pressure.value * p)},
                                 {t, p},
                                 {s.temperature.value, s.pressure.value}};
    bool solved = false;
    for (const auto& start : starts) {
        cell.set_temperature(value_in_si(start[0], cell.temperature.unit));
        cell.set_pressure(value_in_si(start[1], cell.pressure.unit));
        if ((solved = cell.solve_critical_point(apart))) break;
    }
    if (!solved && nearby) solved = critical_point_along_boundary(cell, s);
    if (!solved) return false;
    note_settled(cell);
    if (critical_point_recorded(cell)) return false;
    flash_at_critical_point(cell);
    return cell.is_trivial_result();
}

bool EnvPT::critical_point_along_boundary(PVTCell& cell, const TPzSet& s)
{
    // From each saturation point of the pair (the cell's, kept in the work's `approach_from`,
    // then s's) the boundary is followed toward the critical point by the incipient phase's
    // ln K of the component that stands farthest from the feed, halved at each move, until
    // the criticality conditions, solved from a point so close, converge. The boundary passes
    // the critical point between the pair when both reach the same one, within
    // kCriticalBracket of both; the cell is left on it.
    Work& w = work(cell);
    if (!w.curve) return false;
    SaturationCurve& curve = *w.curve;
    const int n = curve.ln_t();
    double found[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    int side = 0;
    for (const TPzSet* from : {static_cast<const TPzSet*>(&w.approach_from), &s}) {
        cell.restore_and_check(*from);
        SaturationCurve::Point& q = w.approach;
        if (!cell.errors().successful() || !curve.take(cell, q) || n < 1) return false;
        int lead = 0;
        for (int i = 1; i < n; ++i)
            if (std::fabs(q.v[std::size_t(i)]) > std::fabs(q.v[std::size_t(lead)])) lead = i;
        double h = q.v[std::size_t(lead)];
        bool solved = false;
        for (int halving = 0; halving < kApproachHalvings && !solved && !work_used_up(); ++halving) {
            h *= 0.5;
            ++search_count;
            if (curve.tangent(q, lead, w.tangent)) {
                const double move = h - q.v[std::size_t(lead)];
                for (std::size_t i = 0; i < q.v.size(); ++i) q.v[i] += move * w.tangent[i];
            }
            if (!curve.solve(q, lead, h, 0.0, kApproachStalled)) break;
            if (halving < kApproachFirstTry) continue;
            cell.set_temperature(value_in_si(std::exp(q.v[std::size_t(n)]), cell.temperature.unit));
            cell.set_pressure(value_in_si(std::exp(q.v[std::size_t(n) + 1]), cell.pressure.unit));
            solved = cell.solve_critical_point();
        }
        if (!solved) return false;
        found[side][0] = cell.temperature.value;
        found[side][1] = cell.pressure.value;
        ++side;
    }
    const double tc = found[1][0], pc = found[1][1];
    const auto near = [&](const TPzSet& e) {
        return log_distance(tc, e.temperature.value) <= kCriticalBracket &&
               log_distance(pc, e.pressure.value) <= kCriticalBracket;
    };
    return log_distance(found[0][0], tc) <= kSameApproach && log_distance(found[0][1], pc) <= kSameApproach &&
           near(w.approach_from) && near(s);
}

bool EnvPT::critical_point_recorded(const PVTCell& cell) const
{
    for (std::size_t i = point_count(); i-- > 0;) {
        if (critical_point_at(i) &&
            log_distance(temperatures[i].value, cell.temperature.value) <= kSameCriticalPoint &&
            log_distance(pressures[i].value, cell.pressure.value) <= kSameCriticalPoint)
            return true;
    }
    return false;
}

void EnvPT::note_settled(const PVTCell& cell)
{
    settled_t_ = cell.temperature.value;
    settled_p_ = cell.pressure.value;
}

bool EnvPT::settle_on_critical_point(PVTCell& cell)
{
    // Within the criticality conditions' tolerance a single-phase state may still lie 1e-4
    // from the critical point in ln T and ln P, and where a trace meets such a state depends on
    // its grid (the deck's units) and on its searches: the row is the critical point itself,
    // solved from that state. A state settled on already (solved, or whose solve failed) is
    // taken as it is.
    if (cell.temperature.value == settled_t_ && cell.pressure.value == settled_p_) return true;
    Work& w = work(cell);
    cell.save(w.settled);
    const bool solved = cell.solve_critical_point();
    // Where the conditions do not converge close by, the state is a critical point only when
    // its measures put it on one to the trace's precision: within the looser tolerance they may
    // be small all along a stretch of a liquid-liquid boundary at thousands of bar, 0.05 in
    // ln P from its critical point.
    if (!solved && !cell.at_critical_point(kCriticalLocated)) return false;
    note_settled(cell);
    if (!solved) return true;
    if (critical_point_recorded(cell)) return false;
    flash_at_critical_point(cell);
    if (!cell.is_trivial_result()) cell.restore_and_check(w.settled);
    return true;
}

bool EnvPT::record_critical_point_before(PVTCell& cell)
{
    // The previous row is a saturation point of the other kind close by: the boundary passes
    // a critical point between them or right beside them, wherever the trace found the two (a
    // grid search, a boundary step, a bisection), and it is recorded in its place along the
    // boundary.
    Work& w = work(cell);
    cell.save(w.critical);
    const std::size_t n = point_count();
    const bool recorded = critical_point_within(cell, *last_state) && record_point(cell, 0.5);
    if (recorded) {
        const std::size_t q = critical_row_place(n, w.critical);
        if (q < n) move_last_point_to(q);
    }
    cell.restore_and_check(w.critical);
    return recorded;
}

void EnvPT::record_pass_before(PVTCell& cell, bool solve_critical)
{
    // A dew point and a bubble point farther apart than a critical point is solved from
    // their means (a pass with so long a step between its rows), or closer ones without a
    // critical point next to them. The boundary runs through a critical point between them
    // when the criticality conditions, solved from the pair, converge between them (within
    // the rounding of so near-critical saturation points); the feed is then stable there.
    // Otherwise the incipient phase changes kind away from a critical point, and the two
    // saturation points closest on either side of the change stand for it.
    Work& w = work(cell);
    in_pass_ = true;
    cell.save(w.pass_end);
    w.pass_near = *last_state;
    w.pass_far = w.pass_end;
    const std::size_t n = point_count();
    const double t0 = w.pass_near.temperature.value, t1 = w.pass_far.temperature.value;
    const double p0 = w.pass_near.pressure.value, p1 = w.pass_far.pressure.value;
    const double margin = std::exp(kCriticalRounding);
    auto between = [margin](double v, double a, double b) {
        return std::min(a, b) / margin <= v && v <= std::max(a, b) * margin;
    };
    if (solve_critical && critical_point_within(cell, w.pass_near) && between(cell.temperature.value, t0, t1) &&
        between(cell.pressure.value, p0, p1)) {
        if (record_point(cell, 0.5)) {
            const std::size_t q = critical_row_place(n, w.pass_far);
            if (q < n) move_last_point_to(q);
        }
    } else {
        // The pair may not close in on one change of kind, or end at one temperature with
        // their pressures apart: there the boundary turns at a corner instead, where the
        // saturation line of another incipient phase meets the previous one (a second liquid
        // taking over from the gas at a three-phase point). The two sides are then the two
        // lines' saturation points at the corner.
        const bool located = locate_pass(cell);
        const bool close = located && shows_pass(w.pass_near.temperature.value, w.pass_far.temperature.value,
                                                 w.pass_near.pressure.value, w.pass_far.pressure.value);
        if (close || locate_corner(cell) || located) {
            // A side that the rows hold already is not recorded again: the previous row when
            // it shows the pass with the far side, the cell's own point, which follows.
            if (!shows_pass(t0, w.pass_far.temperature.value, p0, w.pass_far.pressure.value)) {
                cell.restore_and_check(w.pass_near);
                record_point(cell, 0.5);
            }
            if (w.pass_far.temperature.value != t1 || w.pass_far.pressure.value != p1) {
                cell.restore_and_check(w.pass_far);
                record_point(cell, 0.5);
            }
        }
    }
    cell.restore_and_check(w.pass_end);
    in_pass_ = false;
}

bool EnvPT::incipient_phase_replaced(const PVTCell& cell, const TPzSet& s)
{
    // Along one saturation line the incipient phase changes gradually between neighbouring
    // points, even across a critical point or a phase inversion (where the kinds differ);
    // a factor of 3 in its molecular weight between two points of the same kind is another
    // phase's line (a heavy second liquid taking over from a gas of the lightest
    // components).
    if (cell.is_trivial_result() || trivial_state(s) || kinds_apart(cell, s)) return false;
    auto incipient_mw = [](const Tank& liquid, const Tank& vapor, double vapor_amount) {
        const Tank& t = vapor_amount < 0.5 ? vapor : liquid;
        const double moles = t.total_moles();
        return moles > 0.0 ? t.total_mass() / moles : 0.0;
    };
    const double m_cell = incipient_mw(*cell.nfl, *cell.nfv, cell.vapor.amount);
    const double m_last = incipient_mw(s.nfl, s.nfv, s.vapor.amount);
    if (!(m_cell > 0.0) || !(m_last > 0.0)) return false;
    return std::max(m_cell, m_last) > kReplacedIncipient * std::min(m_cell, m_last);
}

void EnvPT::record_corner_before(PVTCell& cell)
{
    Work& w = work(cell);
    in_pass_ = true;
    cell.save(w.pass_end);
    const double t0 = last_state->temperature.value, p0 = last_state->pressure.value;
    const double t1 = w.pass_end.temperature.value, p1 = w.pass_end.pressure.value;
    if (locate_corner(cell)) {
        // A side that the rows hold already is not recorded again: the previous row when it
        // shows the corner with the far side, the cell's own point, which follows.
        if (!shows_pass(t0, w.pass_far.temperature.value, p0, w.pass_far.pressure.value)) {
            cell.restore_and_check(w.pass_near);
            record_point(cell, 0.5);
        }
        if (!shows_pass(t1, w.pass_near.temperature.value, p1, w.pass_near.pressure.value)) {
            cell.restore_and_check(w.pass_far);
            record_point(cell, 0.5);
        }
    }
    cell.restore_and_check(w.pass_end);
    in_pass_ = false;
}

bool EnvPT::sides_of_corner(const PVTCell& cell, const TPzSet& s)
{
    // Two saturation points of one kind at one temperature or one pressure (the two sides of a
    // bisection), not within a located corner's rows of each other, whose incipient phases are
    // those of two lines: on one line the incipient phase hardly changes between them.
    if (cell.is_trivial_result() || trivial_state(s) || kinds_apart(cell, s)) return false;
    if ((cell.vapor.amount - 0.5) * (s.vapor.amount - 0.5) <= 0.0) return false;
    const double dt = log_distance(cell.temperature.value, s.temperature.value);
    const double dp = log_distance(cell.pressure.value, s.pressure.value);
    if (!(dt <= kSidesWidth || dp <= kSidesWidth) || (dt <= kCornerRowsApart && dp <= kCornerRowsApart)) return false;
    const Tank& a = cell.vapor.amount < 0.5 ? *cell.nfv : *cell.nfl;
    const Tank& b = s.vapor.amount < 0.5 ? s.nfv : s.nfl;
    return composition_apart(a, b) > kIncipientApart;
}

bool EnvPT::record_corner_rows(PVTCell& cell)
{
    // The corner between the previous row (the near side) and the cell's point: the near
    // line's point there recorded unless the previous row is it, then the far line's; that one
    // takes the place of the cell's own point when the two lie so close that the output reads
    // the corner between the previous row and the cell's (the cell's point is then only the far
    // side of the search's last step, off the corner by that step).
    Work& w = work(cell);
    in_pass_ = true;
    cell.save(w.pass_end);
    const double t0 = last_state->temperature.value, p0 = last_state->pressure.value;
    const double t1 = w.pass_end.temperature.value, p1 = w.pass_end.pressure.value;
    bool in_place = false;
    if (locate_corner(cell)) {
        if (log_distance(t0, w.pass_near.temperature.value) > kCornerRowsApart ||
            log_distance(p0, w.pass_near.pressure.value) > kCornerRowsApart) {
            cell.restore_and_check(w.pass_near);
            record_point(cell, 0.5);
        }
        const bool shown = shows_pass(t1, w.pass_far.temperature.value, p1, w.pass_far.pressure.value);
        cell.restore_and_check(w.pass_far);
        in_place = record_point(cell, 0.5) && shown;
    }
    cell.restore_and_check(w.pass_end);
    in_pass_ = false;
    return in_place;
}

bool EnvPT::locate_pass(PVTCell& cell)
{
    // Bisection in temperature between the two points, each search started from the boundary
    // interpolated between the latest points on either side (from the near side's alone
    // when that does not settle) and kept only as a point of the boundary between them: a
    // saturation point of either kind whose pressure lies within the pair's range. Down to
    // 1e-9 in ln T the two sides' points give the change to far more than its printed digits,
    // and a change of the incipient phase's label alone (its density crossing the feed's)
    // leaves their K-values each other's inverse to well within 1e-4.
    Work& w = work(cell);
    double t_near = w.pass_near.temperature.value, t_far = w.pass_far.temperature.value;
    if (!(std::fabs(std::log(t_far / t_near)) > kPassWidth)) return false;
    const double p_lo = std::min(w.pass_near.pressure.value, w.pass_far.pressure.value) / std::exp(kCriticalRounding);
    const double p_hi = std::max(w.pass_near.pressure.value, w.pass_far.pressure.value) * std::exp(kCriticalRounding);
    const double near_side = w.pass_near.vapor.amount - 0.5;
    cell.restore_and_check(w.pass_near);
    if (!start_at_boundary(cell, w.start_near)) return false;
    cell.restore_and_check(w.pass_far);
    if (!start_at_boundary(cell, w.start_far)) return false;
    const Units* unit = cell.temperature.unit;
    // The pair's points are upper or lower saturation points: the searches keep the side
    // that found the latest point.
    int kind = 1;
    for (int k = 0; std::fabs(std::log(t_far / t_near)) > kPassWidth; ++k) {
        if (k == kPassBisections || work_used_up() || !cell.errors().successful()) return false;
        const double t = 0.5 * (t_near + t_far);
        const double f = (t - t_near) / (t_far - t_near);
        auto search = [&](int which) {
            cell.set_temperature(value_in_si(t, unit));
            cell.pressure.value = w.start_mid.pressure;
            ++search_count;
            return cell.saturation_pressure(which, &w.start_mid) && !cell.is_trivial_result() &&
                   cell.pressure.value >= p_lo && cell.pressure.value <= p_hi;
        };
        bool kept = false;
        for (int attempt = 0; attempt < 2 && !kept; ++attempt) {
            w.start_mid = w.start_near;
            if (attempt == 0) {
                w.start_mid.start_only = true;
                for (std::size_t i = 0; i < w.start_mid.ln_k.size() && i < w.start_far.ln_k.size(); ++i)
                    w.start_mid.ln_k[i] += f * (w.start_far.ln_k[i] - w.start_near.ln_k[i]);
                w.start_mid.pressure = w.start_near.pressure * std::pow(w.start_far.pressure / w.start_near.pressure, f);
            }
            for (const int which : {kind, -kind}) {
                if (search(which)) {
                    kind = which;
                    kept = true;
                    break;
                }
            }
        }
        if (!kept) return false;
        if ((cell.vapor.amount - 0.5) * near_side > 0.01) {
            t_near = cell.temperature.value;
            cell.save(w.pass_near);
            if (!start_at_boundary(cell, w.start_near)) return false;
        } else if ((cell.vapor.amount - 0.5) * near_side < -0.01) {
            t_far = cell.temperature.value;
            cell.save(w.pass_far);
            if (!start_at_boundary(cell, w.start_far)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool EnvPT::solve_on_line(SaturationCurve::Point& p, int held, double value)
{
    if (step_on_line(p, held, value)) return true;
    // Where the line bends, a long move leaves Newton's method's reach (a line followed past
    // the corner at fixed temperature, say): the same move in shorter parts, each solved from
    // the one before.
    Work& w = *work_;
    const double from = p.v[std::size_t(held)];
    for (int parts = 2; parts <= kLineParts; parts *= 2) {
        w.line = p;
        bool on = true;
        for (int k = 1; k <= parts && on; ++k) on = step_on_line(w.line, held, from + (value - from) * k / parts);
        if (on) {
            std::swap(p, w.line);
            return true;
        }
    }
    return false;
}

bool EnvPT::step_on_line(SaturationCurve::Point& p, int held, double value)
{
    // From the tangent's prediction, else from the point itself.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    w.next = p;
    if (curve.tangent(w.next, held, w.tangent)) {
        const double move = value - p.v[std::size_t(held)];
        for (std::size_t i = 0; i < w.next.v.size(); ++i) w.next.v[i] += move * w.tangent[i];
        if (curve.solve(w.next, held, value, kLineConverged) && curve.same_piece(p, w.next, kLineApart)) {
            std::swap(p, w.next);
            return true;
        }
    }
    w.next = p;
    if (!curve.solve(w.next, held, value, kLineConverged) || !curve.same_piece(p, w.next, kLineApart)) return false;
    std::swap(p, w.next);
    return true;
}

bool EnvPT::locate_corner(PVTCell& cell)
{
    // The corner where the saturation lines through the pair's points meet, each line
    // followed from its point by the continuation of the saturation boundary: the steeper one
    // (whose temperature changes less with ln P) held at ln P, the other at the temperature
    // that gives, and the pressure of the corner found by the secant on the difference of
    // the two lines' ln P. The pair becomes the two lines' states at the corner, the feed
    // split from each line's K-values with no amount of its incipient phase.
    Work& w = work(cell);
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    const std::size_t it = std::size_t(curve.ln_t()), ip = std::size_t(curve.ln_p());
    const double t0 = last_state->temperature.value, t1 = w.pass_end.temperature.value;
    const double p0 = last_state->pressure.value, p1 = w.pass_end.pressure.value;
    SaturationCurve::Point& near = w.walked;
    SaturationCurve::Point& far = w.best;
    // Each line's point from the state next to it (a walk of flashes leaves some millionths of
    // the incipient phase), solved onto the line at its pressure.
    auto point_of = [&](const TPzSet& state, SaturationCurve::Point& q) {
        cell.restore_and_check(state);
        if (!curve.take(cell, q)) {
            if (!start_at_boundary(cell, w.start_mid)) return false;
            curve.set_ln_k(q, w.start_mid.ln_k);
            q.v.push_back(std::log(cell.temperature.value));
            q.v.push_back(std::log(cell.pressure.value));
            q.incipient_vapour = cell.vapor.amount < cell.liquid.amount;
            q.kind = q.incipient_vapour ? 1 : -1;
            q.feed_root = q.incipient_vapour ? cell.liquid.root_kind : cell.vapor.root_kind;
            q.incipient_root = q.incipient_vapour ? cell.vapor.root_kind : cell.liquid.root_kind;
        }
        return curve.solve(q, int(ip), q.v[ip], kLineConverged);
    };
    if (!point_of(*last_state, near) || !point_of(w.pass_end, far)) return false;
    double c_near = 0.0, c_far = 0.0;
    if (!curve.temperature_slope(near, c_near) || !curve.temperature_slope(far, c_far)) return false;
    const bool far_steep = std::fabs(c_far) < std::fabs(c_near);
    SaturationCurve::Point& steep = far_steep ? far : near;
    SaturationCurve::Point& flat = far_steep ? near : far;
    // g(x): x less the flat line's ln P at the steep line's temperature at ln P = x.
    auto g = [&](double x, double& gx) {
        if (!solve_on_line(steep, int(ip), x) || !solve_on_line(flat, int(it), steep.v[it])) return false;
        gx = x - flat.v[ip];
        return true;
    };
    // The first step is the flat line's ln P itself (when the steep line is nearly vertical,
    // already the corner to within the ratio of the two slopes), the next ones secant steps.
    double x_old = flat.v[ip], g_old = 0.0;
    if (!g(x_old, g_old)) return false;
    double x = flat.v[ip], gx = 0.0;
    for (int k = 0;; ++k) {
        if (k == kCornerIterations || work_used_up() || !cell.errors().successful()) return false;
        if (!g(x, gx)) return false;
        if (std::fabs(gx) <= kCornerWidth) break;
        const double slope = x != x_old ? (gx - g_old) / (x - x_old) : 0.0;
        x_old = x;
        g_old = gx;
        x = slope != 0.0 && std::isfinite(slope) ? x - gx / slope : flat.v[ip];
        if (!std::isfinite(x)) return false;
    }
    // The corner lies between the pair in temperature or in pressure (to the rounding of so
    // close saturation points; one line may run past the other's pressure or temperature to
    // reach it), and no farther outside their range in the other than they lie apart; or
    // farther, when each line reaches it from its own point by moving toward the other point
    // (the steep line in pressure, the flat one in temperature): the boundary between the two
    // points then turns there, however far the flat line falls or rises to it from a point
    // that the grid put farther from the corner.
    auto between = [](double v, double a, double b, double widen) {
        return std::min(a, b) / widen <= v && v <= std::max(a, b) * widen;
    };
    const double margin = std::exp(kCriticalRounding);
    const double tc = std::exp(steep.v[it]), pc = std::exp(flat.v[ip]);
    const double t_apart = std::max(t0, t1) / std::min(t0, t1), p_apart = std::max(p0, p1) / std::min(p0, p1);
    const double ts = far_steep ? t1 : t0, ps = far_steep ? p1 : p0;
    const double tf = far_steep ? t0 : t1, pf = far_steep ? p0 : p1;
    const bool toward = std::log(pc / ps) * std::log(pf / ps) > 0.0 && (tc - tf) * (ts - tf) > 0.0;
    if (!((between(tc, t0, t1, margin) && between(pc, p0, p1, margin * p_apart)) ||
          (between(pc, p0, p1, margin) && between(tc, t0, t1, margin * t_apart)) ||
          (toward && (between(tc, t0, t1, margin) || between(pc, p0, p1, margin)))))
        return false;
    // Two lines, not one: at the corner their incipient phases differ (on one smooth line, as
    // across a phase inversion, the two would meet everywhere).
    double apart = 0.0;
    for (std::size_t i = 0; i < it; ++i) apart = std::max(apart, std::fabs(near.v[i] - far.v[i]));
    if (!(apart > kLinesApart)) return false;
    // Each side a saturation point of the feed (no amount of its incipient phase, the feed
    // the other phase), or the corner is none of this pair; B and the critical point's
    // snapshot, free while a pass is recorded, keep them until both are found.
    for (const bool far_side : {false, true}) {
        const SaturationCurve::Point& q = far_side ? far : near;
        cell.set_temperature(value_in_si(std::exp(q.v[it]), cell.temperature.unit));
        cell.set_pressure(value_in_si(std::exp(q.v[ip]), cell.pressure.unit));
        if (!curve.split_next_to(cell, q, env_pt_support::kBoundaryAmount) ||
            std::min(cell.liquid.amount, cell.vapor.amount) < -env_pt_support::kBoundaryAmount)
            return false;
        cell.save(far_side ? w.critical : w.b);
    }
    w.pass_near = w.b;
    w.pass_far = w.critical;
    return true;
}

std::size_t EnvPT::critical_row_place(std::size_t n, const TPzSet& next) const
{
    // The critical point (the row after the first n) belongs between the two neighbours nearest
    // the end whose ranges of temperature and pressure hold it, among the saturation rows close
    // to it; the next point to be recorded is the last neighbour. Without such a pair it stays
    // where it is, before the next point: the boundary may turn in temperature or in pressure
    // between the two.
    const double t = temperatures[n].value, p = pressures[n].value;
    auto holds = [](double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    double t_next = next.temperature.value, p_next = next.pressure.value;
    for (std::size_t q = n; q > 0; --q) {
        const std::size_t j = q - 1;
        if (phase_codes[j] < 2 || log_distance(temperatures[j].value, t) > kCriticalRounding ||
            log_distance(pressures[j].value, p) > kCriticalRounding)
            break;
        if (holds(t, temperatures[j].value, t_next) && holds(p, pressures[j].value, p_next)) return q;
        t_next = temperatures[j].value;
        p_next = pressures[j].value;
    }
    return n;
}

void EnvPT::move_last_point_to(std::size_t q)
{
    auto move = [q](auto& v) { std::rotate(v.begin() + std::ptrdiff_t(q), v.end() - 1, v.end()); };
    move(liquid_fractions);
    move(vapor_fractions);
    move(liquid_z);
    move(gas_z);
    move(liquid_z_unshifted);
    move(gas_z_unshifted);
    move(liquid_mw);
    move(gas_mw);
    move(ln_k_min);
    move(ln_k_max);
    move(phase_codes);
    move(temperatures);
    move(pressures);
}

void EnvPT::refine_near_critical(PVTCell& cell, const TPzSet& s)
{
    Work& w = work(cell);
    const double tm = 0.5 * (s.temperature.value + cell.temperature.value);
    const double pm = std::sqrt(s.pressure.value * cell.pressure.value);
    cell.pressure.value = pm;
    cell.save(w.b);
    w.b.temperature.value = tm * 1.01;
    cell.temperature.value = tm / 1.01;
    cell.flash();
    ++search_count;
    cell.advance_to_boundary(w.b);
    if (!cell.is_trivial_result() && trivial_state(w.b)) cell.restore_and_check(w.b);
    record_point(cell, 0.5);
}

}  // namespace torquinal
