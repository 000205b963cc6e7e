// The points between the latest recorded point and a new one where the pressure moves fast:
// the sub-steps in ln P, the boundary between the bracket's mixtures at each sub-step's
// pressure (continued along the saturation curve while it stays on one smooth piece, else
// located by flashes), the changes of phase state between sub-steps and their records.

#include "envelope/env_px.h"

#include "base/num_constants.h"
#include "envelope/env_pt.h"
#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace torquinal {

namespace {

// The continuation reaches a mixture's own saturation point when its mixing fraction lies
// within this part of the sub-step's move of the fraction.
constexpr double kSameMixture = 1e-6;
// Halvings of a bisection on the curve at most.
constexpr int kHalvingLimit = 200;
// How far beyond the mixtures of two sub-steps' points (a multiple of their distance, as where the
// boundary turns in the mixture between them) a change between them may lie, and its far side
// beyond the step from the latest row to the new one.
constexpr double kFarSideReach = 4.0;
// A split with more than this of each phase is no saturation point.
constexpr double kInsideAmount = 1e-3;

}  // namespace

bool EnvPX::refine_near_critical(PVTCell& cell, double f1, double y1, const TPzSet& s, double f2, double y2)
{
    Work& w = *work_;
    set_cell_pressure(cell, std::sqrt(s.pressure.value * cell.pressure.value));
    cell.save(w.critical);
    mix_feed_injectant(w.middle, *cell.feed, s.feed, 0.5, 0.5);
    mix_feed_injectant(*cell.feed, w.middle, *injection_fluid, 0.9, 0.1);
    mix_feed_injectant(w.critical.feed, w.middle, *feed_fluid, 0.9, 0.1);
    cell.flash();
    const double m0 = molecular_weight(*cell.feed);
    const double m1 = molecular_weight(w.critical.feed);
    double s1 = 0.0;
    double s2 = 0.0;
    cell.advance_to_boundary(w.critical, &s1, &s2);
    mole_to_mass_fraction(m0, m1, s1);
    mole_to_mass_fraction(m0, m1, s2);
    const double t = 0.9 * 0.5 * (f1 + f2);
    const double u = 0.9 * 0.5 * (y1 + y2) + 0.1;
    const double tenth = (t + 0.1) - t;
    const double minus_tenth = 0.9 * 0.5 * (y1 + y2) - u;
    double s_used = s1;
    if (!cell.is_trivial_result() && trivial_state(w.critical)) {
        cell.restore_and_check(w.critical);
        s_used = s2;
    }
    return record_point(cell, t + tenth * s_used, u + minus_tenth * s_used, 0.5);
}

/// The state of the sub-steps between the latest recorded point and a new one: the mixtures
/// at the ends of the bracket in which the boundary is sought (A: fa, ya; B: fb, yb) with
/// their molecular weights, the latest recorded two-phase point's mixture and the marks of
/// the latest states (V: the cell was found single-phase; K, E: the recorded ones were).
struct EnvPX::SubStepState {
    double f_last = 0.0, y_last = 0.0;
    /// The new point's mixture (the end of the step from the latest recorded point).
    double f_new = 0.0, y_new = 0.0;
    double fa = 0.0, ya = 0.0, fb = 0.0, yb = 0.0;
    double m_a = 0.0, m_b = 0.0;
    bool v_mark = false, k_mark = false, e_mark = false;
    double f_r = 0.0, y_r = 0.0;
    /// The work's curve point is that of the latest sub-step's boundary state (on_curve), and
    /// the next one that of the new sub-step's (next_on_curve); the curve's mixing fraction
    /// runs from A (near_a) or from B.
    bool on_curve = false, next_on_curve = false, near_a = false;
    /// The sub-step's pressure found no boundary between the bracket's ends, with A two-phase
    /// there (a state inside the two-phase region, not on its boundary).
    bool inside = false;
    /// The mixture's place between B (0) and A (1), by mass.
    double position(double f, double y) const
    {
        const double num = f < y ? f - fb : yb - y;
        const double den = ya > fa ? fa - fb : yb - ya;
        return den != 0.0 ? num / den : 0.0;
    }
};

void EnvPX::mixture_at(const SubStepState& st, double s, double& f, double& y) const
{
    mole_to_mass_fraction(st.m_b, st.m_a, s);
    f = st.fb + s * (st.fa - st.fb);
    y = st.yb + s * (st.ya - st.yb);
}

void EnvPX::trace_at_fraction(PVTCell& cell, double a, double b)
{
    Work& w = *work_;
    const double p = cell.pressure.value;
    if (!has_last_state || std::fabs(p / last_state->pressure.value - 1.0) <= kRelTolerance) {
        record_point(cell, a, b, 0.5);
        return;
    }
    cell.save(w.w_target);
    const double t = std::log(last_state->pressure.value);
    const double u = std::log(p);
    const int d = EnvPT::boundary_sub_steps(t, u);
    if (d <= 1) {
        record_point(cell, a, b, 0.5);
        return;
    }
    const double step = (u - t) / d;
    SubStepState st;
    st.f_last = last_feed_fraction;
    st.y_last = last_injectant_fraction;
    st.f_new = a;
    st.y_new = b;
    choose_sub_step_bracket(cell, st, a, b, p, step > 0.0);
    start_sub_steps(cell, st);
    st.on_curve = take_curve_point(cell, st);

    double anchor_f = st.f_last;
    double anchor_y = st.y_last;
    w.w_boundary.assign(w.w_target);
    for (int j = 1; j <= d && !w.exhausted(); ++j) {
        double g = a;
        double h = b;
        if (j == d) {
            w.w_boundary.assign(w.w_target);
            st.next_on_curve = st.on_curve && reaches_mixture_on_curve(st, u, a, b);
        } else {
            boundary_at_sub_step(cell, st, t + j * step, g, h);
        }
        pass_changes_in_sub_step(cell, st, anchor_f, anchor_y, g, h);
        record_sub_step(cell, st, j < d, a, b, g, h);
        anchor_f = g;
        anchor_y = h;
    }
}

void EnvPX::choose_sub_step_bracket(PVTCell& cell, SubStepState& st, double a, double b, double p, bool rising)
{
    // The bracket of mixtures in which the boundary is sought at the intermediate pressures.
    const double f_rich = std::min(st.f_last, a);
    const double y_rich = std::max(st.y_last, b);
    const double f_lean = std::max(st.f_last, a);
    const double y_lean = std::min(st.y_last, b);
    set_cell_pressure(cell, std::sqrt(last_pressure.value * p));
    // The bracket runs from a mixture single-phase at that pressure (A) to one two-phase there
    // (B), beyond the step's ends where it can: toward the pure injectant or the feed, or the peak
    // of the upper saturation pressures. Where that end is single-phase too, the line between them
    // crosses the boundary twice (as a binary's at its dew and at its bubble point) and the search
    // from B would find the other crossing first: the bracket is the step's own two ends then.
    const auto splits = [&](double f, double y) {
        mix_into(*cell.feed, f, y);
        cell.flash();
        return cell.phase_count >= 2;
    };
    if (rising != (branch_count != 0)) {
        if (splits(f_rich, y_rich)) {
            st.fa = 0.0, st.ya = 1.0, st.fb = f_lean, st.yb = y_lean;
        } else {
            const double dd = y_lean > peak_injectant_fraction ? peak_injectant_fraction : 0.0;
            st.fa = f_rich, st.ya = y_rich, st.fb = 1.0 - dd, st.yb = dd;
            if (!splits(st.fb, st.yb) && splits(f_lean, y_lean)) st.fb = f_lean, st.yb = y_lean;
        }
    } else {
        if (splits(f_lean, y_lean)) {
            st.fa = 1.0, st.ya = 0.0, st.fb = f_rich, st.yb = y_rich;
        } else {
            const double dd = peak_injectant_fraction > y_rich ? peak_injectant_fraction : 1.0;
            st.fa = f_lean, st.ya = y_lean, st.fb = 1.0 - dd, st.yb = dd;
            if (!splits(st.fb, st.yb) && splits(f_rich, y_rich)) st.fb = f_rich, st.yb = y_rich;
        }
    }
}

void EnvPX::start_sub_steps(PVTCell& cell, SubStepState& st)
{
    // Back at the latest recorded point, with the bracket's end streams.
    Work& w = *work_;
    cell.restore_and_check(*last_state);
    st.v_mark = cell.is_trivial_result();
    st.k_mark = !phase_codes.empty() && phase_codes.back() == 0;
    st.e_mark = st.k_mark;
    mix_into(w.end_a, st.fa, st.ya);
    mix_into(w.end_b, st.fb, st.yb);
    st.m_a = molecular_weight(w.end_a);
    st.m_b = molecular_weight(w.end_b);
    cell.save(w.w_record_nt);
    st.f_r = st.f_last;
    st.y_r = st.y_last;
}

void EnvPX::boundary_at_sub_step(PVTCell& cell, SubStepState& st, double ln_p, double& g, double& h)
{
    // The boundary between the bracket's ends at the sub-step's pressure, into the work's
    // boundary state and (g, h); A itself when the advance does not reach it.
    Work& w = *work_;
    st.inside = false;
    cell.save(w.w_scratch);
    cell.feed->assign(w.end_b);
    w.w_boundary.feed.assign(w.end_a);
    set_cell_pressure(cell, std::exp(ln_p));
    w.w_boundary.pressure = cell.pressure;
    cell.flash();
    st.next_on_curve = st.on_curve && boundary_on_curve(cell, st, ln_p, g, h);
    if (st.next_on_curve) {
        cell.save(w.w_boundary);
        cell.restore_and_check(w.w_scratch);
        return;
    }
    double lo = 0.0;
    double hi = 1.0;
    if (cell.advance_to_boundary(w.w_boundary, &lo, &hi) != 0) {
        mixture_at(st, lo, g, h);
        mixture_fractions(*cell.feed, g, h);
        cell.save(w.w_boundary);
    } else {
        g = st.fa;
        h = st.ya;
        st.inside = !trivial_state(w.w_boundary);
    }
    cell.restore_and_check(w.w_scratch);
}

void EnvPX::pass_changes_in_sub_step(PVTCell& cell, SubStepState& st, double anchor_f, double anchor_y, double g,
                                     double h)
{
    // Every change of phase state between the previous sub-step's point and this one's. On
    // one smooth piece of the curve the kind of saturation does not change: nothing to find.
    Work& w = *work_;
    if (st.on_curve && st.next_on_curve) {
        std::swap(w.point, w.next);
        inversion_on_sub_step_curve(cell, st);
        return;
    }
    st.on_curve = false;
    double p_prev = st.position(anchor_f, anchor_y);
    double p_new = st.position(g, h);
    mass_to_mole_fraction(st.m_b, st.m_a, p_prev);
    mass_to_mole_fraction(st.m_b, st.m_a, p_new);
    w.w_boundary_copy.assign(w.w_boundary);

    double q1 = p_prev;
    double q2 = p_new;
    // The changes between the two points lie next to their mixtures (within kFarSideReach times
    // their distance: the boundary may turn in the mixture between them): a change whose near side
    // the search locates farther out (at the pressure of a critical point, where the boundary only
    // touches that pressure, the other branch's crossing of the bracket's line) belongs to another
    // stretch.
    const double q_lo = std::min(p_prev, p_new) - kFarSideReach * std::fabs(p_new - p_prev);
    const double q_hi = std::max(p_prev, p_new) + kFarSideReach * std::fabs(p_new - p_prev);
    const auto between = [&](double q) { return q >= q_lo && q <= q_hi; };
    // Its far side may lie on another line (at a corner), but next to the step from the latest
    // recorded point to the new one (within kFarSideReach times the larger of its width and the
    // sub-step's): farther out it is the other crossing of the bracket's line too, and the near
    // side the last change of this stretch.
    double s_last = st.position(st.f_last, st.y_last), s_new = st.position(st.f_new, st.y_new);
    mass_to_mole_fraction(st.m_b, st.m_a, s_last);
    mass_to_mole_fraction(st.m_b, st.m_a, s_new);
    const double reach = kFarSideReach * std::max(std::fabs(s_new - s_last), std::fabs(p_new - p_prev));
    const double s_lo = std::min({s_last, s_new, p_prev, p_new}) - reach;
    const double s_hi = std::max({s_last, s_new, p_prev, p_new}) + reach;
    const auto within_step = [&](double q) { return q >= s_lo && q <= s_hi; };
    // A side with some of each phase lies inside the two-phase region (next to a critical point,
    // where the region is a sliver).
    const auto inside = [](const PhaseState& l, const PhaseState& v, int count) {
        return count >= 2 && std::min(l.amount, v.amount) > kInsideAmount;
    };
    for (int found = 0; found < kChangeLimit && !w.exhausted(); ++found) {
        ++search_count;
        if (!cell.saturated_composition(w.w_boundary, w.end_b, w.end_a, q1, q2)) break;
        // A side out there, or inside, is no row of this stretch; the search goes on past it.
        const bool near_here = between(q1) && !inside(cell.liquid, cell.vapor, cell.phase_count);
        const bool far_here = within_step(q2);
        double f1 = 0.0, y1 = 0.0, f2 = 0.0, y2 = 0.0;
        mixture_at(st, q1, f1, y1);
        mixture_at(st, q2, f2, y2);
        mixture_fractions(*cell.feed, f1, y1);
        mixture_fractions(w.w_boundary.feed, f2, y2);
        const bool changed = cell.phase_change_code(w.w_boundary);
        // A jump at one mixture: the nose beyond it lies between its two rows.
        const bool jump = near_here && changed && jump_at_one_mixture(cell, w.w_boundary, f1, y1, f2, y2);
        // Two of one kind there: the near side's line folds back at that mixture.
        const bool fold = near_here && changed && !jump && fold_at_one_mixture(cell, w.w_boundary, f1, y1, f2, y2);
        if (near_here && changed && !jump && !fold && within_step(q2) &&
            record_inversion_beside(cell, w.w_boundary, y1)) {
            // One state named either way: its rows at the crossover on the boundary itself, the
            // walk on from the far side as after its row.
            cell.save(w.w_record_nt);
            st.f_r = last_feed_fraction;
            st.y_r = last_injectant_fraction;
            st.e_mark = st.k_mark = st.v_mark = false;
            cell.restore_and_check(w.w_boundary);
            w.w_boundary.assign(w.w_boundary_copy);
            q1 = q2;
            q2 = p_new;
            continue;
        }
        if (near_here && (!cell.is_trivial_result() || !changed)) {
            record_point(cell, f1, y1, 0.5);
            st.e_mark = cell.is_trivial_result();
            if (!st.e_mark) {
                cell.save(w.w_record_nt);
                st.f_r = f1;
                st.y_r = y1;
            }
            st.v_mark = st.e_mark;
        }
        if (jump) around_nose(cell, f1, y1, *w.nose_near, w.w_boundary);
        if (fold) fold_back_to_mixture(cell, f1, y1, *w.nose_near, w.w_boundary);
        cell.restore_and_check(w.w_boundary);
        bool record = far_here && !inside(cell.liquid, cell.vapor, cell.phase_count);
        if (record && !cell.is_trivial_result()) {
            if (st.v_mark && !st.e_mark) {
                refine_near_critical(cell, f2, y2, w.w_record_nt, st.f_r, st.y_r);
                cell.restore_and_check(w.w_boundary);
            }
        } else if (record && !changed) {
            st.k_mark = st.e_mark;
            st.v_mark = true;
            record = false;
        }
        if (record) {
            record_point(cell, f2, y2, 0.5);
            const bool trivial = cell.is_trivial_result();
            if (!trivial) cell.save(w.w_record_nt);
            st.e_mark = st.k_mark = st.v_mark = trivial;
        }
        w.w_boundary.assign(w.w_boundary_copy);
        q1 = q2;
        q2 = p_new;
    }
}

void EnvPX::inversion_on_sub_step_curve(PVTCell& cell, const SubStepState& st)
{
    // The latest row is the previous sub-step's point (the work's next, on the curve) and the
    // sub-step's boundary state the work's point, on one smooth piece: the kind of saturation
    // does not change between them, but the flash's names of the feed and its incipient phase do
    // where their densities cross (as up a liquid-liquid line next to a second liquid's corner).
    // That crossover is bisected on the curve and its two rows recorded before the sub-step's.
    Work& w = *work_;
    const std::size_t n = point_count();
    const TPzSet& s = w.w_boundary;
    if (n == 0 || phase_codes.back() < 1 || liquid_fractions.back() == 0.5 || trivial_state(s) ||
        s.phase_count != 2 || std::min(s.liquid.amount, s.vapor.amount) > kBoundaryAmount ||
        (s.liquid.amount > 0.5) == (liquid_fractions.back() > 0.5))
        return;
    SaturationCurve& curve = *w.curve;
    const std::size_t pi = std::size_t(curve.ln_p());
    if (!(std::fabs(std::log(pressures.back().value) - w.next.v[pi]) <= kRelTolerance)) return;
    // The injectant's mole fraction at the ends of the curve's mixing fraction.
    const double m_feed = molecular_weight(*feed_fluid), m_inj = molecular_weight(*injection_fluid);
    double ym_a = st.ya, ym_b = st.yb;
    mass_to_mole_fraction(m_feed, m_inj, ym_a);
    mass_to_mole_fraction(m_feed, m_inj, ym_b);
    record_inversion(cell, curve, w.next, w.point, st.near_a ? ym_a : ym_b, st.near_a ? ym_b : ym_a);
}

void EnvPX::record_sub_step(PVTCell& cell, SubStepState& st, bool intermediate, double a, double b, double g, double h)
{
    // The sub-step's boundary point; the last sub-step's is the new point itself.
    Work& w = *work_;
    cell.restore_and_check(w.w_boundary);
    if (intermediate) {
        if (st.inside) return;
        if (!cell.is_trivial_result()) {
            if (st.v_mark && !st.k_mark) {
                refine_near_critical(cell, g, h, w.w_record_nt, st.f_r, st.y_r);
                cell.restore_and_check(w.w_boundary);
                st.on_curve = false;
            }
            record_point(cell, g, h, 0.5);
            cell.save(w.w_record_nt);
            st.v_mark = st.k_mark = st.e_mark = false;
        } else {
            st.v_mark = true;
            st.on_curve = false;
        }
    } else {
        record_point(cell, a, b, 0.5);
    }
}

bool EnvPX::take_curve_point(PVTCell& cell, SubStepState& st)
{
    // The cell holds the latest recorded state, a saturation point of its mixture when it is
    // two-phase with next to nothing of one phase.
    Work& w = *work_;
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    double s = st.position(st.f_last, st.y_last);
    mass_to_mole_fraction(st.m_b, st.m_a, s);
    if (!(s >= 0.0 && s <= 1.0)) return false;
    // The fraction runs from the end next to the point, where it is held to the last bit.
    st.near_a = s > 0.5;
    curve.set_mixing(st.near_a ? w.end_a : w.end_b, st.near_a ? w.end_b : w.end_a, cell.temperature.value);
    if (!curve.take(cell, w.point)) return false;
    w.point.v[std::size_t(curve.mixing())] = curve_fraction(st, st.f_last, st.y_last);
    return curve.solve(w.point, curve.ln_p(), w.point.v[std::size_t(curve.ln_p())]);
}

double EnvPX::curve_fraction(const SubStepState& st, double f, double y) const
{
    double s = st.position(f, y);
    mass_to_mole_fraction(st.m_b, st.m_a, s);
    return st.near_a ? 1.0 - s : s;
}

bool EnvPX::predict_on_curve(double ln_p)
{
    // The next point at ln P from the tangent at the current one, on the same smooth piece.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int p = curve.ln_p();
    if (!curve.tangent(w.point, p, w.tangent, true)) return false;
    w.next = w.point;
    const double move = ln_p - w.point.v[std::size_t(p)];
    for (std::size_t i = 0; i < w.next.v.size(); ++i) w.next.v[i] += move * w.tangent[i];
    if (!curve.solve(w.next, p, ln_p)) return false;
    return curve.same_piece(w.point, w.next, kApartSpread);
}

bool EnvPX::boundary_on_curve(PVTCell& cell, SubStepState& st, double ln_p, double& g, double& h)
{
    // The walk of flashes from B toward A at the sub-step's pressure ends at the last two-phase
    // midpoint of the bisection of the first change it meets. With the boundary's mixture
    // known from the curve, the midpoints are classified by it and only the state at that last
    // midpoint is flashed, from the boundary's K-values. The cell holds B's flash; it is kept
    // when the curve cannot stand in for the walk.
    Work& w = *work_;
    if (cell.phase_count != 2 || !predict_on_curve(ln_p)) return false;
    const SaturationCurve& curve = *w.curve;
    const double t_sat = w.next.v[std::size_t(curve.mixing())];
    if (!(t_sat > 0.0 && t_sat < 1.0)) return false;
    // The bracket as fractions of A (s) and of B (c) along the path, each halved on its own so
    // that a mixture next to either end keeps its smallest amounts.
    const Tank& a_end = w.end_a;
    const Tank& b_end = w.end_b;
    const int n = cell.n;
    const auto distance = [&](double s1, double c1, double s2, double c2) {
        double d = 0.0;
        for (int i = 0; i < n; ++i) {
            const double m1 = std::max(c1 * b_end.moles(i) + s1 * a_end.moles(i), amount_floor);
            const double m2 = std::max(c2 * b_end.moles(i) + s2 * a_end.moles(i), amount_floor);
            d = std::max(d, std::fabs(std::log(m1 / m2)));
        }
        return d;
    };
    const auto two_phase = [&](double s, double c) { return st.near_a ? c > t_sat : s < t_sat; };
    double lo_s = 0.0, lo_c = 1.0, hi_s = 1.0, hi_c = 0.0;
    for (int i = 0; i < kHalvingLimit && distance(lo_s, lo_c, hi_s, hi_c) > rel_eps; ++i) {
        const double mid_s = 0.5 * (lo_s + hi_s);
        const double mid_c = 0.5 * (lo_c + hi_c);
        if (two_phase(mid_s, mid_c)) {
            lo_s = mid_s;
            lo_c = mid_c;
        } else {
            hi_s = mid_s;
            hi_c = mid_c;
        }
    }
    if (lo_s == 0.0) return false;
    // The two-phase state there, split from the boundary's K-values.
    cell.save(w.w_boundary_copy);
    cell.feed->assign_scaled(b_end, lo_c);
    cell.feed->add_scaled(a_end, lo_s);
    if (!w.curve->split_next_to(cell, w.next, kBoundaryAmount)) {
        cell.restore_and_check(w.w_boundary_copy);
        return false;
    }
    mixture_at(st, lo_s, g, h);
    mixture_fractions(*cell.feed, g, h);
    return true;
}

bool EnvPX::reaches_mixture_on_curve(const SubStepState& st, double ln_p, double a, double b)
{
    // The new mixture's saturation point lies on the piece of the curve the sub-steps
    // followed when the continuation to its pressure ends at its mixing fraction.
    Work& w = *work_;
    if (!predict_on_curve(ln_p)) return false;
    const std::size_t m = std::size_t(w.curve->mixing());
    const double t = curve_fraction(st, a, b);
    return std::fabs(w.next.v[m] - t) <= kSameMixture * std::fabs(t - w.point.v[m]);
}

}  // namespace torquinal
