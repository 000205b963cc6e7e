// A jump between two kinds of saturation points of one mixture: the boundary that joins them
// goes round a nose beyond that mixture (next to a near-critical injectant, a thin tongue of
// two phases that reaches toward the pure injectant and ends in a critical point). It is
// followed from the far side's point over the nose and through its critical point back to the
// jump's mixture: at the near side's point, where the nose folds there, or at a corner beyond
// it, where the nose's dew points meet the near side's boundary of another incipient phase.

#include "envelope/env_px.h"

#include "base/missing.h"
#include "envelope/env_pt.h"
#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace torquinal {

namespace {

// The steps of the boundary followed round the nose (as between two grid mixtures: the largest in
// ln P, in the mixing fraction and in the largest ln K, the smallest a part of them), and how far
// it has to have gone before a crossing of the jump's mixture counts.
constexpr double kNosePressureStep = 0.15;
constexpr double kNoseMixingStep = 0.1;
constexpr double kNoseLnKStep = 0.2;
constexpr double kNoseSmallestStep = 1e-5;
constexpr double kNoseLeft = 1e-6;
// A jump lies at one mixture when the smaller fractions of its two sides lie this close
// (relative), and apart when their pressures lie farther apart than this in ln P.
constexpr double kNoseSameMixture = 1e-6;
constexpr double kNoseApart = 1e-5;
// A piece of the nose that stalls with its largest ln K within this of 0 stalled next to the
// critical point; the other side's piece starts from its mirror image there, each ln K so many
// times the stall's with the other sign (farther from the critical point, where the curve's Newton
// steps settle; the first that settles).
constexpr double kNoseNearCritical = 0.4;
constexpr double kNoseMirror[] = {1.5, 3.0, 6.0};
// Of the points approaching a stall only those this part of a largest step apart are kept.
constexpr double kNoseApproach = 1.0 / 16.0;
// A point whose split at its own pressure falls a rounding on the one-phase side is split this
// part of its pressure to either side.
constexpr double kNoseSplitShift = 1e-9;
// The largest Newton step at which the solve of a piece's first point has converged when its
// steps no longer shrink (see `SaturationCurve::solve`).
constexpr double kNoseStalledStep = 1e-8;
// The nose's crossing of the jump's mixture continues the near side's boundary (a fold) when
// their largest ln K agree within this; else the two meet at a corner beyond that mixture,
// solved by Newton's method on the mixture to this step, in at most so many steps, and within
// this reach of the jump's mixture (the gap in ln P between the two at its end).
constexpr double kNoseSamePiece = 0.5;
constexpr double kCornerConverged = 1e-12;
constexpr int kCornerSteps = 30;
constexpr double kCornerReach = 0.5;

// Whether b continues a on one piece of the followed boundary (a phase with one real root may
// change its label from one point to the next next to a critical point while the root moves on).
bool continues_nose(const SaturationCurve& curve, const SaturationCurve::Point& a, SaturationCurve::Point& b)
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

// The ln K largest in size of a point (its index among the first n variables).
std::size_t largest_ln_k(const SaturationCurve::Point& q, int n)
{
    return std::size_t(std::max_element(q.v.begin(), q.v.begin() + n,
                                        [](double x, double y) { return std::fabs(x) < std::fabs(y); }) -
                       q.v.begin());
}

}  // namespace

bool EnvPX::jump_at_one_mixture(const PVTCell& cell, const TPzSet& far, double lo_f, double lo_y, double z_f,
                                double z_y) const
{
    // Two saturation points of the other kind each (one incipient vapour, one incipient liquid),
    // a bisection's rounding apart in the mixture and apart in pressure: no corner (where two
    // incipient phases share one mixture and one pressure), no pass through a critical point
    // between them (the flash finds two phases on either side).
    if (cell.is_trivial_result() || trivial_state(far) || far.phase_count != 2) return false;
    if ((cell.vapor.amount - 0.5) * (far.vapor.amount - 0.5) >= 0.0) return false;
    const double lo_x = std::min(lo_f, lo_y), z_x = std::min(z_f, z_y);
    if (!(std::fabs(lo_x - z_x) <= kNoseSameMixture * z_x)) return false;
    return std::fabs(std::log(far.pressure.value / cell.pressure.value)) > kNoseApart;
}

bool EnvPX::around_nose(PVTCell& cell, double f_j, double y_j, const TPzSet& near, const TPzSet& far)
{
    Work& w = *work_;
    cell.save(w.before_arc);
    const bool joined = arc_around_nose(cell, f_j, y_j, near, far);
    cell.restore_and_check(w.before_arc);
    return joined;
}

EnvPX::NoseEnd EnvPX::nose_piece(PVTCell& cell, const SaturationCurve::Point* from, double ym0, double dir_t,
                                 double dir_p, double dir_k, bool may_cross, bool grid_stops)
{
    // From the cell's saturation point (or the point `from`), along the curve by pressure, by the
    // mixture or, next to the critical point, by the largest ln K, whichever moves most against
    // its largest step; at first toward the injection fluid (dir_t), up in pressure (dir_p) or
    // away from the critical point (dir_k). Its points are kept in the work's arc.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    const int m = curve.mixing();
    const int p = curve.ln_p();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(p);
    if (from != nullptr) {
        w.point = *from;
    } else if (!take_nose_point(cell, w.point)) {
        return NoseEnd::failed;
    }
    w.before = w.point;
    const double ln_lowest = std::log(lower_pressure.value);
    const double ln_highest = std::log(upper_pressure.value);
    double scale = 1.0;
    double t_far = 0.0;
    // A piece that may not pass the critical point but stops at grid mixtures starts past it.
    nose_crossed = !may_cross && grid_stops;
    for (int i = 0; i < kArcSteps; ++i) {
        if (!curve.tangent(w.point, p, w.tangent, true)) return NoseEnd::failed;
        const std::size_t lead = largest_ln_k(w.point, m);
        const std::size_t fastest = std::size_t(std::max_element(w.tangent.begin(), w.tangent.begin() + m,
                                                                 [](double x, double y) {
                                                                     return std::fabs(x) < std::fabs(y);
                                                                 }) -
                                                w.tangent.begin());
        const double by_p = 1.0 / kNosePressureStep;
        const double by_t = std::fabs(w.tangent[mi]) / kNoseMixingStep;
        const double by_k = std::fabs(w.tangent[fastest]) / kNoseLnKStep;
        int held = p;
        double largest = kNosePressureStep;
        if (by_t > by_p && by_t >= by_k) {
            held = m;
            largest = kNoseMixingStep;
        } else if (by_k > by_p && by_k > by_t) {
            held = int(fastest);
            largest = kNoseLnKStep;
        }
        if (held != p && !curve.tangent(w.point, held, w.tangent, true)) return NoseEnd::failed;
        double along = 0.0;
        for (std::size_t j = 0; j < w.tangent.size(); ++j) {
            const double unit = j == mi ? kNoseMixingStep : j == pi ? kNosePressureStep : kNoseLnKStep;
            along += w.tangent[j] * (w.point.v[j] - w.before.v[j]) / (unit * unit);
        }
        if (along == 0.0) {
            along = dir_t * w.tangent[mi] / kNoseMixingStep + dir_p * w.tangent[pi] / kNosePressureStep +
                    dir_k * (w.point.v[lead] >= 0.0 ? 1.0 : -1.0) * w.tangent[lead] / kNoseLnKStep;
        }
        const double move = (along >= 0.0 ? 1.0 : -1.0) * largest * scale;
        w.next = w.point;
        for (std::size_t j = 0; j < w.next.v.size(); ++j) w.next.v[j] += move * w.tangent[j];
        const double value = w.point.v[std::size_t(held)] + move;
        bool solved = curve.solve(w.next, held, value);
        if (solved) {
            const double ym = ym0 + w.next.v[mi] * (1.0 - ym0);
            solved = ym >= 0.0 && ym <= 1.0 && w.next.v[pi] >= ln_lowest && w.next.v[pi] <= ln_highest;
        }
        if (solved && !continues_nose(curve, w.point, w.next)) {
            // Past the critical point the largest ln K changes sign: the point there is solved
            // and the arc goes on with the other incipient phase.
            solved = may_cross && !nose_crossed && w.next.v[lead] * w.point.v[lead] < 0.0 &&
                     cross_critical_point(cell, ym0, 1.0, lead);
            nose_crossed = nose_crossed || solved;
        }
        if (!solved) {
            scale *= 0.5;
            if (scale >= kNoseSmallestStep) continue;
            // Stalled: next to the critical point (every ln K close to 0) before passing it;
            // anywhere else the boundary is lost.
            const bool near_critical = std::fabs(w.point.v[lead]) <= kNoseNearCritical;
            return !nose_crossed && near_critical && w.arc_count > 0 ? NoseEnd::stalled : NoseEnd::failed;
        }
        const double t_a = w.point.v[mi];
        const double t_b = w.next.v[mi];
        // Back at the first mixture (t = 0) or, with grid stops once past the critical point, at
        // the first grid mixture: its saturation point there into the work's crossing.
        if (!grid_stops && t_a * t_b <= 0.0 && t_far > kNoseLeft) {
            nose_line_f = nose_line_y = kMissing;
            return arc_crossing(0.0, w.crossing, true) ? NoseEnd::back : NoseEnd::failed;
        }
        if (grid_stops && nose_crossed) {
            double t_line = 0.0;
            if (grid_between(ym0, t_a, t_b, t_line)) return arc_crossing(t_line, w.crossing, true) ? NoseEnd::back : NoseEnd::failed;
        }
        t_far = std::max(t_far, std::fabs(t_b));
        w.before = w.point;
        std::swap(w.point, w.next);
        if (!w.keep_arc_point(w.point, false)) return NoseEnd::failed;
        scale = std::min(1.0, 2.0 * scale);
    }
    return NoseEnd::failed;
}

bool EnvPX::near_critical_state(const PVTCell& cell) const
{
    // The K-values of the key components within a factor 10 of each other.
    const int light = cell.light_key, heavy = cell.heavy_key;
    if (light < 0 || heavy < 0 || std::size_t(light) >= cell.ln_k.size() || std::size_t(heavy) >= cell.ln_k.size())
        return false;
    return std::fabs(cell.ln_k[std::size_t(light)] - cell.ln_k[std::size_t(heavy)]) <= kNearCriticalSpread;
}

bool EnvPX::grid_between(double ym0, double t_a, double t_b, double& t_line)
{
    // The grid mixture nearest to t_a on the way to t_b (the mixture at t_a itself when on the
    // grid is none), or t = 0 when that comes first: its fractions into nose_line_f and nose_line_y
    // (missing for t = 0) and its place in t_line. False when none lies between.
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const auto fractions = [&](double t, double& f, double& y) {
        y = ym0 + t * (1.0 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y);
        f = 1.0 - y;
    };
    double f_a = 0.0, y_a = 0.0, f_b = 0.0, y_b = 0.0;
    fractions(t_a, f_a, y_a);
    fractions(t_b, f_b, y_b);
    double f_g = f_a, y_g = y_a;
    int counter = 0;
    if (f_b > f_a) {
        next_fraction_pair(f_g, y_g, counter);
        if (f_g == f_a) next_fraction(y_g, f_g, counter);
        if (!(f_g <= f_b)) f_g = kMissing;
    } else {
        next_fraction_pair(y_g, f_g, counter);
        if (y_g == y_a) next_fraction(f_g, y_g, counter);
        if (!(f_g >= f_b)) f_g = kMissing;
    }
    // t = 0, the first mixture, when it lies between and before the grid mixture.
    const bool zero_between = t_a * t_b <= 0.0 && t_a != 0.0;
    double t_g = kMissing;
    if (f_g != kMissing) {
        double ym = 1.0 - f_g;
        mass_to_mole_fraction(m_feed, m_inj, ym);
        t_g = (ym - ym0) / (1.0 - ym0);
    }
    if (zero_between && (t_g == kMissing || std::fabs(t_a) <= std::fabs(t_a - t_g))) {
        nose_line_f = nose_line_y = kMissing;
        t_line = 0.0;
        return true;
    }
    if (t_g == kMissing) return false;
    nose_line_f = f_g;
    nose_line_y = y_g;
    t_line = t_g;
    return true;
}

bool EnvPX::take_nose_point(const PVTCell& cell, SaturationCurve::Point& q)
{
    // A bisection's near side next to a corner may be a saturation point that the flash leaves in
    // one phase (its incipient phase a rounding below no amount): its K-values still give the
    // point.
    SaturationCurve& curve = *work_->curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    if (!curve.take(cell, q)) {
        if (cell.phase_count != 1 || cell.is_trivial_result() || cell.ln_k.size() != mi) return false;
        const bool incipient_vapour = cell.vapor.amount < cell.liquid.amount;
        q.v.resize(mi + 2);
        for (std::size_t i = 0; i < mi; ++i) q.v[i] = incipient_vapour ? cell.ln_k[i] : -cell.ln_k[i];
        q.v[pi] = std::log(cell.pressure.value);
        q.incipient_vapour = incipient_vapour;
        q.kind = incipient_vapour ? 1 : -1;
        q.feed_root = incipient_vapour ? cell.liquid.root_kind : cell.vapor.root_kind;
        q.incipient_root = incipient_vapour ? cell.vapor.root_kind : cell.liquid.root_kind;
    }
    q.v[mi] = 0.0;
    return curve.solve(q, int(pi), q.v[pi], 0.0, kNoseStalledStep);
}

void EnvPX::thin_nose_piece(std::size_t first)
{
    // The approach to a stall halves its steps many times: of the points from `first` on only
    // those a part of a largest step apart from the one kept before are kept.
    Work& w = *work_;
    const std::size_t mi = std::size_t(w.curve->mixing());
    const std::size_t pi = std::size_t(w.curve->ln_p());
    std::size_t kept = first;
    for (std::size_t i = first; i < w.arc_count; ++i) {
        const SaturationCurve::Point& a = w.arc[i];
        if (kept > first) {
            const SaturationCurve::Point& b = w.arc[kept - 1];
            double apart = std::max(std::fabs(a.v[mi] - b.v[mi]) / kNoseMixingStep,
                                    std::fabs(a.v[pi] - b.v[pi]) / kNosePressureStep);
            for (std::size_t j = 0; j < mi; ++j) apart = std::max(apart, std::fabs(a.v[j] - b.v[j]) / kNoseLnKStep);
            if (apart < kNoseApproach) continue;
        }
        if (kept != i) {
            std::swap(w.arc[kept], w.arc[i]);
            w.arc_critical[kept] = w.arc_critical[i];
        }
        ++kept;
    }
    w.arc_count = kept;
}

void EnvPX::reverse_nose_piece(std::size_t first, std::size_t last)
{
    Work& w = *work_;
    std::reverse(w.arc.begin() + std::ptrdiff_t(first), w.arc.begin() + std::ptrdiff_t(last));
    std::reverse(w.arc_critical.begin() + std::ptrdiff_t(first), w.arc_critical.begin() + std::ptrdiff_t(last));
}

bool EnvPX::mirror_image(const SaturationCurve::Point& stall, SaturationCurve::Point& mirror)
{
    // Each ln K the other way, a little farther out, the other incipient phase and the roots
    // swapped, solved with the largest ln K held.
    SaturationCurve& curve = *work_->curve;
    const int m = curve.mixing();
    const std::size_t lead = largest_ln_k(stall, m);
    for (const double factor : kNoseMirror) {
        mirror = stall;
        for (int j = 0; j < m; ++j) mirror.v[std::size_t(j)] = -factor * stall.v[std::size_t(j)];
        mirror.kind = -stall.kind;
        mirror.incipient_vapour = !stall.incipient_vapour;
        mirror.feed_root = stall.incipient_root;
        mirror.incipient_root = stall.feed_root;
        if (curve.solve(mirror, int(lead), mirror.v[lead])) return true;
    }
    return false;
}

bool EnvPX::nose_critical_point(PVTCell& cell, double ym0, const SaturationCurve::Point& a,
                                const SaturationCurve::Point& b, double& t_c, double& ln_p_c)
{
    // The critical point next to two points on either side of it (the stalls of the nose's two
    // pieces, or a stall and its mirror image), solved from their mean and from either: beyond
    // both in the mixture, close to them in pressure.
    const SaturationCurve& curve = *work_->curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const auto injectant_at = [&](double t) {
        double y = ym0 + t * (1.0 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y);
        return y;
    };
    const double y_a = injectant_at(a.v[mi]), y_b = injectant_at(b.v[mi]);
    const double p_a = std::exp(a.v[pi]), p_b = std::exp(b.v[pi]);
    const bool by_feed = y_a > 0.5;
    const auto minor = [&](double y) { return by_feed ? 1.0 - y : y; };
    const double starts[3][2] = {
        {0.5 * (minor(y_a) + minor(y_b)), std::sqrt(p_a * p_b)}, {minor(y_a), p_a}, {minor(y_b), p_b}};
    double f_c = 0.0, y_c = 0.0;
    if (!solve_critical_mixture_from(cell, starts, 3, by_feed, f_c, y_c, true)) return false;
    const double p_c = cell.pressure.value;
    mass_to_mole_fraction(m_feed, m_inj, y_c);
    t_c = (y_c - ym0) / (1.0 - ym0);
    ln_p_c = std::log(p_c);
    if (!(t_c >= std::min(a.v[mi], b.v[mi])) || std::fabs(std::log(p_c / p_a)) > kCriticalPassBracket ||
        std::fabs(std::log(p_c / p_b)) > kCriticalPassBracket)
        return false;
    EnvPT::flash_at_critical_point(cell);
    return cell.is_trivial_result();
}

bool EnvPX::nose_corner(PVTCell& cell, SaturationCurve::Point& nose_at,
                        SaturationCurve::Point& near_at)
{
    // The nose's boundary crossed the jump's mixture (nose_at, at t = 0) at another incipient
    // phase than the near side's point (near_at) and at another pressure: the two boundaries meet
    // at a corner beyond that mixture. The near side's boundary on a curve of its own, and the
    // mixture where both have one pressure by Newton's method on t (each boundary's slope from its
    // tangent there); both points then at the corner.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    if (!w.nose_curve) w.nose_curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& other = *w.nose_curve;
    other.set_mixing(w.end_a, w.end_b, cell.temperature.value);
    const int m = curve.mixing();
    const int p = curve.ln_p();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(p);
    double t = 0.0;
    for (int step = 0; step < kCornerSteps; ++step) {
        if (!curve.tangent(nose_at, m, w.tangent, true)) return false;
        const double slope_nose = w.tangent[pi];
        if (!other.tangent(near_at, m, w.tangent, true)) return false;
        const double slope_near = w.tangent[pi];
        const double gap = nose_at.v[pi] - near_at.v[pi];
        if (step > 0 && std::fabs(gap) <= kCornerConverged) return true;
        const double dt = -gap / (slope_nose - slope_near);
        if (!std::isfinite(dt)) return false;
        t += dt;
        if (std::fabs(t) > kCornerReach) return false;
        for (SaturationCurve* c : {&curve, &other}) {
            SaturationCurve::Point& q = c == &curve ? nose_at : near_at;
            if (!c->tangent(q, m, w.tangent, true)) return false;
            const double move = t - q.v[mi];
            for (std::size_t j = 0; j < q.v.size(); ++j) q.v[j] += move * w.tangent[j];
            if (!c->solve(q, m, t)) return false;
        }
    }
    return false;
}

bool EnvPX::arc_around_nose(PVTCell& cell, double f_j, double y_j, const TPzSet& near, const TPzSet& far)
{
    // The boundary of the mixtures on the line from the jump's mixture (t = 0) to the pure
    // injection fluid (t = 1), followed from the far side's point toward the injection fluid.
    // Where it passes the critical point (its largest ln K changes sign) it goes on with the other
    // incipient phase back to the jump's mixture. Where it stalls next to the critical point (its
    // Newton steps no longer settle there) the critical point is solved beside the stall, and the
    // other side of the nose followed from the stall's mirror image (its ln K the other way)
    // back to the jump's mixture. There the nose's boundary joins the near side's point (where
    // the nose folds over that mixture), or meets the near side's boundary at a corner beyond it
    // (two incipient phases at one mixture and pressure). The points are recorded in their order
    // along the boundary from the near side to the far side.
    Work& w = *work_;
    if (!(lower_pressure.value > 0.0)) return false;
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    mix_into(w.end_a, f_j, y_j);
    mix_into(w.end_b, 0.0, 1.0);
    curve.set_mixing(w.end_a, w.end_b, cell.temperature.value);
    const int m = curve.mixing();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(curve.ln_p());
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y_j;
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    w.arc_count = 0;
    // The far side's piece, over the nose toward the injection fluid.
    cell.restore_and_check(far);
    const NoseEnd from_far = nose_piece(cell, nullptr, ym0, 1.0, 0.0, 0.0, true, false);
    if (from_far == NoseEnd::back) {
        // Through the critical point and back: the whole nose, from the far side on.
        if (!nose_crossed) return false;
    } else if (from_far == NoseEnd::stalled) {
        thin_nose_piece(0);
        const std::size_t far_count = w.arc_count;
        const SaturationCurve::Point stall = w.arc[far_count - 1];
        // The stall's mirror image: each ln K the other way, a little farther out, and the other
        // incipient phase; the critical point between the two.
        SaturationCurve::Point& mirror = w.crossing;
        if (!mirror_image(stall, mirror)) return false;
        double t_c = 0.0, ln_p_c = 0.0;
        if (!nose_critical_point(cell, ym0, stall, mirror, t_c, ln_p_c)) return false;
        // The critical point's slot after the far side's piece, then the other side's points.
        if (!w.keep_arc_point(stall, true)) return false;
        w.arc[far_count].v[mi] = t_c;
        w.arc[far_count].v[pi] = ln_p_c;
        const SaturationCurve::Point start = mirror;
        const std::size_t other_first = w.arc_count;
        // Where the nose folds over the jump's mixture, the near side's point lies on its other
        // side: followed from there toward the critical point's pressure, it stalls next to it.
        cell.restore_and_check(near);
        if (nose_piece(cell, nullptr, ym0, 0.0, ln_p_c > std::log(near.pressure.value) ? 1.0 : -1.0, 0.0, false,
                       false) ==
                NoseEnd::stalled &&
            std::fabs(w.arc[w.arc_count - 1].v[pi] - ln_p_c) <= kCriticalPassBracket &&
            std::fabs(w.arc[w.arc_count - 1].v[mi] - t_c) <= kNoseMixingStep) {
            thin_nose_piece(other_first);
            reverse_nose_piece(other_first, w.arc_count);
            reverse_nose_piece(0, w.arc_count);
            record_nose_arc(cell, ym0);
            return true;
        }
        // Otherwise from the mirror image back to the jump's mixture.
        w.arc_count = other_first;
        if (!w.keep_arc_point(start, false)) return false;
        const NoseEnd e = nose_piece(cell, &start, ym0, 0.0, 0.0, 1.0, false, false);
        if (e != NoseEnd::back) return false;
    } else {
        return false;
    }
    // The nose's crossing of the jump's mixture: the near side's point (a fold), or a corner.
    SaturationCurve::Point& nose_at = w.crossing;
    const std::size_t lead = largest_ln_k(nose_at, m);
    cell.restore_and_check(near);
    SaturationCurve::Point near_at;
    if (!take_nose_point(cell, near_at)) return false;
    const bool fold = near_at.incipient_vapour == nose_at.incipient_vapour &&
                      std::fabs(near_at.v[lead] - nose_at.v[lead]) <= kNoseSamePiece;
    if (!fold) {
        if (!nose_corner(cell, nose_at, near_at)) return false;
        // The corner: the near side's incipient phase, then the nose's, at one mixture and pressure.
        if (!w.keep_arc_point(nose_at, false) || !w.keep_arc_point(near_at, false)) return false;
    }
    // In order along the boundary from the near side: the points as kept, turned round.
    reverse_nose_piece(0, w.arc_count);
    record_nose_arc(cell, ym0);
    return true;
}

bool EnvPX::nose_beyond_dew_point(PVTCell& cell, WalkState& st, double f0, double y0, bool record_near)
{
    // Heading for the injection fluid along the upper dew points of a nose (next to an injectant
    // above its critical temperature), the walk found the new mixture's dew point far below the
    // previous one (on the lower piece of the boundary): the upper piece goes on from the near
    // side's dew point (the cell's, of the mixture (f0, y0)) over the tip of the nose, back
    // through its critical point and along the bubble points toward the feed. It is followed on
    // the line from that mixture (t = 0) to the pure injection fluid past the critical point (a
    // stall next to it passed as round a jump) until it crosses that mixture or the previous
    // grid mixture (f_prev, y_prev) again at a bubble point: its points recorded, the walk
    // turns there, onto the bubble points. False, nothing recorded and the cell as it was,
    // otherwise.
    Work& w = *work_;
    if (!(lower_pressure.value > 0.0) || cell.is_trivial_result()) return false;
    cell.save(w.before_arc);
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& curve = *w.curve;
    mix_into(w.end_a, f0, y0);
    mix_into(w.end_b, 0.0, 1.0);
    curve.set_mixing(w.end_a, w.end_b, cell.temperature.value);
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y0;
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    const auto fail = [&] {
        cell.restore_and_check(w.before_arc);
        return false;
    };
    w.arc_count = 0;
    NoseEnd end = nose_piece(cell, nullptr, ym0, 0.0, 1.0, 0.0, true, true);
    if (end == NoseEnd::stalled) {
        // Stalled next to the critical point: solved beside the stall, and the bubble points
        // followed from the stall's mirror image.
        thin_nose_piece(0);
        const std::size_t dew_count = w.arc_count;
        const SaturationCurve::Point stall = w.arc[dew_count - 1];
        SaturationCurve::Point& mirror = w.crossing;
        double t_c = 0.0, ln_p_c = 0.0;
        if (!mirror_image(stall, mirror) || !nose_critical_point(cell, ym0, stall, mirror, t_c, ln_p_c) ||
            !w.keep_arc_point(stall, true))
            return fail();
        w.arc[dew_count].v[mi] = t_c;
        w.arc[dew_count].v[pi] = ln_p_c;
        const SaturationCurve::Point start = mirror;
        if (!w.keep_arc_point(start, false)) return fail();
        end = nose_piece(cell, &start, ym0, 0.0, 0.0, 1.0, false, true);
    } else if (end == NoseEnd::back && !nose_crossed) {
        return fail();
    }
    if (end != NoseEnd::back || !w.crossing.incipient_vapour) return fail();
    // The bubble point where the boundary crosses the grid mixture, searched from the curve's.
    const bool at_first = nose_line_f == kMissing;
    const double f_l = at_first ? f0 : nose_line_f, y_l = at_first ? y0 : nose_line_y;
    if (record_near) {
        // The near side's row first (the cell at its state again), then the nose's.
        cell.restore_and_check(w.before_arc);
        record_near_side(cell, st, f0, y0);
    }
    record_nose_arc(cell, ym0);
    if (!search_from_curve(cell, w.crossing, w.stall_start, f_l, y_l, w.crossing.kind) &&
        !split_next_to_curve_point(cell, w.crossing)) {
        // The arc's points stand; the walk turns as it would have.
        cell.restore_and_check(w.before_arc);
        return false;
    }
    turn_on_fold(cell, st, f_l, y_l);
    return true;
}

void EnvPX::record_nose_arc(PVTCell& cell, double ym0)
{
    // The points of the nose, each a two-phase state next to it split from its K-values; a
    // critical point as the single phase the flash finds there. Next to a corner or the critical
    // point the split at the point's own pressure may fall a rounding on the one-phase side: then
    // at a pressure a part in 1e9 to either side.
    Work& w = *work_;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const std::size_t mi = std::size_t(w.curve->mixing());
    const std::size_t pi = std::size_t(w.curve->ln_p());
    for (std::size_t i = 0; i < w.arc_count; ++i) {
        const SaturationCurve::Point& q = w.arc[i];
        double y = ym0 + q.v[mi] * (1.0 - ym0);
        mole_to_mass_fraction(m_feed, m_inj, y);
        const double f = 1.0 - y;
        mix_into(*cell.feed, f, y);
        const double p = std::exp(q.v[pi]);
        set_cell_pressure(cell, p);
        if (w.arc_critical[i] != 0) {
            EnvPT::flash_at_critical_point(cell);
            record_point(cell, f, y, 0.5);
            continue;
        }
        for (const double shift : {1.0, 1.0 + kNoseSplitShift, 1.0 - kNoseSplitShift}) {
            set_cell_pressure(cell, p * shift);
            if (w.curve->split_next_to(cell, q, kBoundaryAmount)) {
                record_point(cell, f, y, 0.5);
                break;
            }
        }
    }
}

}  // namespace torquinal
