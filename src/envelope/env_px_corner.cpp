// Where another incipient phase's line takes over the P-X boundary from one of the same kind (a
// second liquid taking over the bubble points from the gas): the corner where the two lines
// meet, between the two sides of the step that crossed it, recorded as the two lines'
// saturation points there.

#include "envelope/env_px.h"

#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace torquinal {

namespace {

// Two saturation points at pressures this close (in ln P), or of mixtures whose smaller
// fractions are this close (relative), are the two sides of a bisection; their incipient phases
// belong to two lines when their compositions lie more than kIncipientApart apart
// (`composition_apart`: the same however the components are ordered or split).
constexpr double kSidesWidth = 1e-6;
constexpr double kIncipientApart = 0.1;
// The corner is located to this in ln P within this many secant steps, each line's point
// solved to a last Newton step of kLineConverged; a move along a line that does not converge at
// once is made in 2, 4 and 8 parts.
constexpr double kCornerWidth = 1e-10;
constexpr int kCornerIterations = 30;
constexpr double kLineConverged = 1e-10;
constexpr int kLineParts = 8;
// The other line's point at a corner is sought from the first split found a part in 1e7 to 1e3
// of the pressure beyond the cell's saturation point (each next try twice as far).
constexpr double kCornerSplitFirst = 1e-7;
constexpr double kCornerSplitReach = 1e-3;
// At the corner the two lines' incipient phases differ in some ln K by more than this.
constexpr double kLinesApart = 1e-3;
// A row within this of a corner's point in ln P and in the smaller fraction (relative) is that
// point.
constexpr double kCornerRowApart = 1e-8;
// A corner on the followed boundary is bracketed to this part of the smaller fraction within
// this many halvings: its near side then lies closer to the corner than rows are told apart by
// (kCornerRowApart), as a bisection's does. The other line's point is first sought where the
// bracket is kCornerArcApart wide (the lines' points of the far side's mixture far enough apart
// for a split between them), then followed along its line.
constexpr double kCornerArcWidth = 4e-9;
constexpr double kCornerArcApart = 2e-7;
constexpr int kCornerArcHalvings = 60;

// The incipient phase of a saturation point: the one of next to no amount.
const Tank& incipient_phase(const Tank& liquid, const Tank& vapor, double vapor_amount)
{
    return vapor_amount < 0.5 ? vapor : liquid;
}

}  // namespace

/// The snapshots and the curve of the corner's search, made for one trace's work.
struct EnvPX::CornerWork {
    explicit CornerWork(PVTCell& cell, const Work* owner_work)
        : owner(owner_work), end(cell), near_side(cell), far_side(cell), curve(cell)
    {
    }
    const Work* owner;
    TPzSet end, near_side, far_side;
    SaturationCurve curve;
    SaturationCurve::Point near, far, trial, line;
    std::vector<double> tangent;
    SaturationStart start;
};

void EnvPX::CornerWorkDeleter::operator()(CornerWork* c) const
{
    delete c;
}

bool EnvPX::sides_of_corner(const PVTCell& cell, double f, double y) const
{
    const std::size_t n = point_count();
    if (!work_ || n == 0 || !has_last_state || phase_codes.back() < 1 || cell.is_trivial_result() ||
        trivial_state(*last_state) || pressures.back().value != last_state->pressure.value)
        return false;
    if ((cell.vapor.amount - 0.5) * (last_state->vapor.amount - 0.5) <= 0.0) return false;
    const double x = std::min(f, y), x_last = std::min(feed_fractions.back(), injectant_fractions.back());
    const double dp = std::fabs(std::log(cell.pressure.value / pressures.back().value));
    const double dx = std::fabs(x - x_last);
    if (!(dp <= kSidesWidth || dx <= kSidesWidth * x_last)) return false;
    if (dp <= kCornerRowApart && dx <= kCornerRowApart * x_last) return false;
    const Tank& a = incipient_phase(*cell.nfl, *cell.nfv, cell.vapor.amount);
    const Tank& b = incipient_phase(last_state->nfl, last_state->nfv, last_state->vapor.amount);
    return composition_apart(a, b) > kIncipientApart;
}

bool EnvPX::other_line_at_corner(PVTCell& cell, int kind, double dir, bool within_split)
{
    // Where the boundary meets another incipient phase's line at a corner and turns back along
    // it, the mixture splits just beyond the cell's saturation point into the feed and that
    // phase. The mixture's own searches of the other kind settle elsewhere (on its lowest dew
    // point, say, far below); the search from that split's phase of small amount settles on
    // the other line's point, between the cell's pressure and the split's. Past a corner where
    // the other line goes on the way the cell's came (`within_split` false), its point may lie
    // beyond the split's, within the reach of the splits.
    if (cell.is_trivial_result() || cell.phase_count < 1) return false;
    if (!corner_work_ || corner_work_->owner != work_.get()) corner_work_.reset(new CornerWork(cell, work_.get()));
    CornerWork& c = *corner_work_;
    cell.save(c.end);
    const double p_near = cell.pressure.value;
    for (double d = kCornerSplitFirst; d < kCornerSplitReach; d *= 2.0) {
        const double p_split = p_near * (1.0 + d * dir);
        set_cell_pressure(cell, p_split);
        cell.flash();
        if (cell.phase_count < 2) continue;
        if (!cell.saturation_start(c.start, 0.5)) return false;
        c.start.start_only = true;
        ++search_count;
        if (!cell.saturation_pressure(kind, &c.start) || cell.is_trivial_result()) return false;
        const double p = cell.pressure.value;
        const double p_far = within_split ? p_split : p_near * (1.0 + kCornerSplitReach * dir);
        if (!(dir * p >= dir * p_near && dir * p <= dir * p_far)) return false;
        const Tank& a = incipient_phase(*cell.nfl, *cell.nfv, cell.vapor.amount);
        const Tank& b = incipient_phase(c.end.nfl, c.end.nfv, c.end.vapor.amount);
        return composition_apart(a, b) > kIncipientApart;
    }
    return false;
}

EnvPX::ArcPoint EnvPX::arc_point_state(PVTCell& cell, const SaturationCurve::Point& q, double y)
{
    // Without the trial phases first: where that search does not settle on q either, q tells
    // nothing (next to a critical point, say). With them the cell ends where that search does.
    Work& w = *work_;
    if (!search_from_curve(cell, q, w.stall_start, 1.0 - y, y, q.kind)) return ArcPoint::unknown;
    cell.rich_trials_at_every_point = true;
    const bool rich = search_from_curve(cell, q, w.stall_start, 1.0 - y, y, q.kind);
    cell.rich_trials_at_every_point = false;
    return rich ? ArcPoint::stable : ArcPoint::passed;
}

bool EnvPX::corner_on_arc(PVTCell& cell, double ym0, double ym1)
{
    // The arc's points from the previous mixture's row (on the boundary) to the crossing: the
    // last one on the boundary and the first past the corner bracketed over the points, then by
    // halving the mixture along the curve. Each point is told by the mixture's own search from
    // it, with and without trial phases rich in each component (`arc_point_state`).
    Work& w = *work_;
    // The halving solves its points on a curve of its own, which leaves the arc's as the arc
    // left it: a curve keeps state from its latest solve, which the arc's recording goes on from.
    if (!w.corner_curve) w.corner_curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.corner_curve;
    curve.set_mixing(w.end_a, w.end_b, cell.temperature.value);
    const std::size_t mi = std::size_t(curve.mixing());
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    auto y_of = [&](const SaturationCurve::Point& q) {
        double y = ym0 + q.v[mi] * (ym1 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y);
        return y;
    };
    cell.save(w.attempt);
    const auto fail = [&] {
        cell.restore_and_check(w.attempt);
        return false;
    };
    if (arc_point_state(cell, w.crossing, y_of(w.crossing)) != ArcPoint::passed) return fail();
    // Points -1 (the arc's start) and n (the crossing) bracket the corner to begin with.
    const long n = long(w.arc_count);
    auto point = [&](long i) -> const SaturationCurve::Point& {
        return i < 0 ? w.arc_start : i < n ? w.arc[std::size_t(i)] : w.crossing;
    };
    long lo = -1, hi = n;
    while (hi - lo > 1) {
        const long mid = (lo + hi) / 2;
        const ArcPoint state = arc_point_state(cell, point(mid), y_of(point(mid)));
        if (state == ArcPoint::unknown) return fail();
        (state == ArcPoint::stable ? lo : hi) = mid;
    }
    SaturationCurve::Point& a = w.corner_near;
    SaturationCurve::Point& b = w.corner_far;
    SaturationCurve::Point& m = w.corner_mid;
    a = point(lo);
    b = point(hi);
    auto halve_to = [&](double width) {
        for (int i = 0; i < kCornerArcHalvings; ++i) {
            const double ya = y_of(a), yb = y_of(b);
            if (std::fabs(ya - yb) <= width * std::min({ya, 1.0 - ya, yb, 1.0 - yb})) return true;
            m = a;
            if (!curve.solve(m, curve.mixing(), 0.5 * (a.v[mi] + b.v[mi]))) return false;
            const ArcPoint state = arc_point_state(cell, m, y_of(m));
            if (state == ArcPoint::unknown) return false;
            (state == ArcPoint::stable ? a : b) = m;
        }
        return false;
    };
    // The far side's point on the other line, where the two lines lie a little apart: from its
    // point on the curve (past the corner, inside the other phase's two-phase region), the split
    // just beyond it on either side.
    if (!halve_to(kCornerArcApart)) return fail();
    bool far_found = false;
    for (const double dir : {1.0, -1.0}) {
        const double yb = y_of(b);
        if (!search_from_curve(cell, b, w.stall_start, 1.0 - yb, yb, b.kind)) return fail();
        if ((far_found = other_line_at_corner(cell, b.kind, dir, false))) break;
    }
    if (!far_found) return fail();
    cell.save(w.arc_far);
    // Then both sides next to the corner, the far one followed along its line.
    if (!halve_to(kCornerArcWidth)) return fail();
    cell.restore_and_check(w.arc_far);
    if (!cell.saturation_start(w.stall_start)) return fail();
    const double ya = y_of(a), yb = y_of(b);
    w.stall_start.start_only = true;
    mix_into(*cell.feed, 1.0 - yb, yb);
    ++search_count;
    if (!cell.saturation_pressure(b.kind, &w.stall_start) || cell.is_trivial_result() ||
        composition_apart(incipient_phase(*cell.nfl, *cell.nfv, cell.vapor.amount),
                          incipient_phase(w.arc_far.nfl, w.arc_far.nfv, w.arc_far.vapor.amount)) > kIncipientApart)
        return fail();
    cell.save(w.arc_far);
    // The near side on its line, from its point on the curve.
    if (arc_point_state(cell, a, ya) != ArcPoint::stable) return fail();
    cell.save(w.arc_near);
    w.arc_count = std::size_t(std::max(lo + 1, 0L));
    record_arc(cell, ym0, ym1);
    cell.restore_and_check(w.arc_near);
    record_point(cell, 1.0 - ya, ya, 0.5);
    cell.restore_and_check(w.arc_far);
    record_point(cell, 1.0 - yb, yb, 0.5);
    return true;
}

bool EnvPX::corner_line_move(SaturationCurve::Point& p, int held, double value)
{
    // From the tangent's prediction, else from the point itself; where the line bends, in
    // shorter parts, each solved from the one before.
    CornerWork& c = *corner_work_;
    auto step = [&](SaturationCurve::Point& q, double to) {
        c.trial = q;
        if (c.curve.tangent(c.trial, held, c.tangent, true)) {
            const double move = to - q.v[std::size_t(held)];
            for (std::size_t i = 0; i < c.trial.v.size(); ++i) c.trial.v[i] += move * c.tangent[i];
            if (c.curve.solve(c.trial, held, to, kLineConverged) && c.curve.same_piece(q, c.trial, kApartSpread)) {
                std::swap(q, c.trial);
                return true;
            }
        }
        c.trial = q;
        if (!c.curve.solve(c.trial, held, to, kLineConverged) || !c.curve.same_piece(q, c.trial, kApartSpread))
            return false;
        std::swap(q, c.trial);
        return true;
    };
    if (step(p, value)) return true;
    const double from = p.v[std::size_t(held)];
    for (int parts = 2; parts <= kLineParts; parts *= 2) {
        c.line = p;
        bool on = true;
        for (int k = 1; k <= parts && on; ++k) on = step(c.line, from + (value - from) * k / parts);
        if (on) {
            std::swap(p, c.line);
            return true;
        }
    }
    return false;
}

bool EnvPX::locate_px_corner(PVTCell& cell, double y0, double y1)
{
    // The corner where the lines through the previous row's point (y0, on last_state) and the
    // cell's (y1) meet, each line followed on the curve of the mixtures of the feed with the
    // injection fluid: the steeper one (whose mixture changes less with ln P) held at ln P, the
    // other at the mixture that gives, and the corner's pressure found by the secant on the
    // difference of the two lines' ln P. The two lines' states there into the corner work's near
    // and far sides.
    CornerWork& c = *corner_work_;
    SaturationCurve& curve = c.curve;
    const int m = curve.mixing(), lp = curve.ln_p();
    const std::size_t mi = std::size_t(m), pi = std::size_t(lp);
    const double m_feed = molecular_weight(*feed_fluid), m_inj = molecular_weight(*injection_fluid);
    auto point_of = [&](const TPzSet& state, double y, SaturationCurve::Point& q) {
        cell.restore_and_check(state);
        double ym = y;
        mass_to_mole_fraction(m_feed, m_inj, ym);
        if (!curve.take(cell, q)) return false;
        q.v[mi] = ym;
        return curve.solve(q, lp, q.v[pi], kLineConverged);
    };
    curve.set_mixing(*feed_fluid, *injection_fluid, cell.temperature.value);
    if (!point_of(*last_state, y0, c.near) || !point_of(c.end, y1, c.far)) return false;
    const double t0 = c.near.v[mi], t1 = c.far.v[mi], l0 = c.near.v[pi], l1 = c.far.v[pi];
    if (!curve.tangent(c.near, lp, c.tangent, true)) return false;
    const double s_near = c.tangent[mi];
    if (!curve.tangent(c.far, lp, c.tangent, true)) return false;
    const double s_far = c.tangent[mi];
    const bool far_steep = std::fabs(s_far) < std::fabs(s_near);
    SaturationCurve::Point& steep = far_steep ? c.far : c.near;
    SaturationCurve::Point& flat = far_steep ? c.near : c.far;
    // g(x): x less the flat line's ln P at the steep line's mixture at ln P = x.
    auto g = [&](double x, double& gx) {
        if (!corner_line_move(steep, lp, x) || !corner_line_move(flat, m, steep.v[mi])) return false;
        gx = x - flat.v[pi];
        return true;
    };
    double x_old = flat.v[pi], g_old = 0.0;
    if (!g(x_old, g_old)) return false;
    double x = flat.v[pi], gx = 0.0;
    for (int k = 0;; ++k) {
        if (k == kCornerIterations || work_->exhausted() || !cell.errors().successful()) return false;
        if (!g(x, gx)) return false;
        if (std::fabs(gx) <= kCornerWidth) break;
        const double slope = x != x_old ? (gx - g_old) / (x - x_old) : 0.0;
        x_old = x;
        g_old = gx;
        x = slope != 0.0 && std::isfinite(slope) ? x - gx / slope : flat.v[pi];
        if (!std::isfinite(x)) return false;
    }
    // The corner lies within the pair's box widened by its own sides and by what the flat line
    // moves in ln P and the steep one in the mixture across them (the two sides of a bisection
    // at one pressure or one mixture bracket the change of line, not the corner), in ln P by
    // the rounding of so close saturation points too.
    const double tc = steep.v[mi], lc = flat.v[pi];
    const double dt = std::fabs(t1 - t0), dl = std::fabs(l1 - l0);
    const double s_steep = far_steep ? s_far : s_near, s_flat = far_steep ? s_near : s_far;
    const double t_reach = dt + dl * std::fabs(s_steep) + kCornerWidth;
    const double l_reach = dl + (s_flat != 0.0 ? dt / std::fabs(s_flat) : 0.0) + kCriticalRounding;
    if (!(tc >= std::min(t0, t1) - t_reach && tc <= std::max(t0, t1) + t_reach && lc >= std::min(l0, l1) - l_reach &&
          lc <= std::max(l0, l1) + l_reach))
        return false;
    double apart = 0.0;
    for (std::size_t i = 0; i < mi; ++i) apart = std::max(apart, std::fabs(c.near.v[i] - c.far.v[i]));
    if (!(apart > kLinesApart)) return false;
    // Each side the feed's saturation point there, split next to its line's point.
    double yc = tc;
    mole_to_mass_fraction(m_feed, m_inj, yc);
    for (const bool far_side : {false, true}) {
        const SaturationCurve::Point& q = far_side ? c.far : c.near;
        mix_into(*cell.feed, 1.0 - yc, yc);
        set_cell_pressure(cell, std::exp(q.v[pi]));
        if (!curve.split_next_to(cell, q, kBoundaryAmount) ||
            std::min(cell.liquid.amount, cell.vapor.amount) < -kBoundaryAmount)
            return false;
        cell.save(far_side ? c.far_side : c.near_side);
    }
    corner_f_ = 1.0 - yc;
    corner_y_ = yc;
    return true;
}

bool EnvPX::record_corner_rows(PVTCell& cell, double y)
{
    // The near line's point at the corner is recorded unless the previous row is it, then the
    // far line's; that one takes the place of the cell's own point when the output would read
    // the corner between the previous row and the cell's (the cell's point is then the far side
    // of a search's last step, off the corner by that step). The cell keeps its state.
    if (!corner_work_ || corner_work_->owner != work_.get()) corner_work_.reset(new CornerWork(cell, work_.get()));
    CornerWork& c = *corner_work_;
    in_corner_ = true;
    cell.save(c.end);
    const double f0 = feed_fractions.back(), y0 = injectant_fractions.back(), p0 = pressures.back().value;
    bool in_place = false;
    if (locate_px_corner(cell, y0, y)) {
        const double xc = std::min(corner_f_, corner_y_);
        auto off = [&](double fr, double yr, double p, const TPzSet& s) {
            return std::fabs(std::log(p / s.pressure.value)) > kCornerRowApart ||
                   std::fabs(std::min(fr, yr) - xc) > kCornerRowApart * xc;
        };
        if (off(f0, y0, p0, c.near_side)) {
            cell.restore_and_check(c.near_side);
            // A previous row that stands for the near line's point there (a bisection's near side,
            // off the corner by less than rows are told apart by) gives way to it.
            if (same_as_last_row(cell, corner_f_, corner_y_)) drop_last_point();
            record_point(cell, corner_f_, corner_y_, 0.5);
        }
        // The output reads a corner between rows whose injectant fractions lie within 2^-25 and
        // pressures within 0.005 in ln P, or both within 5e-6.
        const double dy = std::fabs(y - corner_y_);
        const double dp = std::fabs(std::log(c.end.pressure.value / c.far_side.pressure.value));
        const bool shown = (dy <= 0x1p-25 && dp <= 0.005) || (dy <= 5e-6 && dp <= 5e-6);
        cell.restore_and_check(c.far_side);
        in_place = record_point(cell, corner_f_, corner_y_, 0.5) && shown;
    }
    cell.restore_and_check(c.end);
    in_corner_ = false;
    return in_place;
}

}  // namespace torquinal
