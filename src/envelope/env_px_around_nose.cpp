// A jump between two kinds of saturation points of one mixture: the boundary that joins them
// goes round a nose beyond that mixture (next to a near-critical injectant, a thin tongue of
// two phases that reaches toward the pure injectant and ends in a critical point). It is
// followed from the far side's point over the nose and through its critical point back to the
// jump's mixture: at the near side's point, where the nose folds there, or at a corner beyond
// it, where the nose's dew points meet the near side's boundary of another incipient phase.

#include "envelope/env_px.h"

#include "base/missing.h"
#include "fluid/charzation.h"
#include "fluid/compnent.h"
#include "envelope/env_pt.h"
#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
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
// A jump lies at one mixture (`at_one_mixture`); its two pressures lie farther apart than
// kNoseApart in ln P (nearer they are the two rows of a corner) and no farther than
// kNoseJumpBracket (a nose is thin; farther apart the other kind of saturation point lies on
// another piece of the boundary).
constexpr double kNoseApart = 1e-5;
constexpr double kNoseJumpBracket = 0.01;
// A line folded back over the jump's mixture meets it again at the far side's point: within this
// in ln P (the two saturation points are solved to far less).
constexpr double kFoldJoin = 1e-7;
// The nose's dew points sought beside a pass reach at most this many times as far from the near
// side's mixture as the latest row's, and a mixing step more.
constexpr double kNoseReachFactor = 2.0;
// A dew point of a heavy liquid: its K-values spread over more than a factor 100.
constexpr double kNoseHeavySpread = 4.605170185988091;
// A piece of the nose that stalls with its largest ln K within this of 0 stalled next to the
// critical point; the other side's piece starts from its mirror image there, each ln K so many
// times the stall's with the other sign (farther from the critical point, where the curve's Newton
// steps settle; the first that settles).
constexpr double kNoseNearCritical = 0.6;
constexpr double kNoseMirror[] = {1.5, 3.0, 6.0};
// A point too close to the critical point for those steps is first moved out along its side until
// its largest ln K reaches one of these.
constexpr double kNoseAway[] = {0.3, 0.6, 1.2};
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
// A nose that fits between two grid mixtures: its mixtures this close to the pure injection fluid
// (the smaller fraction), next to an injectant at most this far (K) above its critical temperature.
constexpr double kNoseUnderStepMixture = 1e-3;
constexpr double kNoseUnderStepAboveTc = 0.5;
// Its line runs from a mixture this many times as far from the injection fluid as the farther row.
constexpr double kNoseUnderStepBase = 4.0;
// The largest ln K of its first points beside its critical point, tried in turn.
constexpr double kNoseUnderStepReach[] = {0.3, 0.2, 0.14, 0.1, 0.07, 0.05, 0.035, 0.025};

// Two saturation points of one mixture as far apart in pressure as the two sides of a jump.
bool apart_as_a_jump(double p_near, double p_far)
{
    const double apart = std::fabs(std::log(p_far / p_near));
    return apart > kNoseApart && apart <= kNoseJumpBracket;
}

// The ln K largest in size of a point (its index among the first n variables).
std::size_t largest_ln_k(const SaturationCurve::Point& q, int n)
{
    return std::size_t(
        std::max_element(q.v.begin(), q.v.begin() + n, [](double x, double y) { return std::fabs(x) < std::fabs(y); }) -
        q.v.begin());
}

}  // namespace

bool EnvPX::jump_at_one_mixture(const PVTCell& cell, const TPzSet& far, double lo_f, double lo_y, double z_f,
                                double z_y)
{
    if (!at_one_mixture(lo_f, lo_y, z_f, z_y) || cell.is_trivial_result()) return false;
    keep_nose_near(cell);
    return jump_between(*work_->nose_near, far);
}

bool EnvPX::jump_between(const TPzSet& near, const TPzSet& far) const
{
    // Two saturation points of one mixture of the other kind each (one incipient vapour, one
    // incipient liquid), close together in pressure but apart: no corner (where two incipient
    // phases share one mixture and one pressure), no pass through a critical point between them
    // (the flash finds two phases, or one a rounding on the one-phase side, on either side).
    if (trivial_state(near) || trivial_state(far)) return false;
    if ((near.vapor.amount - 0.5) * (far.vapor.amount - 0.5) >= 0.0) return false;
    return apart_as_a_jump(near.pressure.value, far.pressure.value);
}

void EnvPX::keep_nose_near(const PVTCell& cell)
{
    Work& w = *work_;
    if (!w.nose_near) w.nose_near = std::make_unique<TPzSet>(cell);
    cell.save(*w.nose_near);
}

bool EnvPX::fold_at_one_mixture(const PVTCell& cell, const TPzSet& far, double lo_f, double lo_y, double z_f,
                                double z_y)
{
    // Two saturation points of one kind (both incipient liquids, or both vapours) a bisection's
    // rounding apart in the mixture and apart in pressure as the two sides of a jump: the
    // bisection closed on the mixture where the near side's line turns back (an S-shaped line,
    // next to a near-critical injectant), not on a corner (no second incipient phase).
    if (!at_one_mixture(lo_f, lo_y, z_f, z_y) || cell.is_trivial_result() || trivial_state(far) ||
        (cell.vapor.amount - 0.5) * (far.vapor.amount - 0.5) <= 0.0 ||
        !apart_as_a_jump(cell.pressure.value, far.pressure.value))
        return false;
    keep_nose_near(cell);
    return true;
}

bool EnvPX::fold_back_to_mixture(PVTCell& cell, double f_j, double y_j, const TPzSet& near, const TPzSet& far)
{
    // On the line from the fold's mixture (t = 0) to the pure injection fluid, from the near
    // side's point toward the far side's pressure, without passing a critical point: the line
    // comes back to t = 0 at the far side's point (within kFoldJoin in ln P, with its incipient
    // phase), else nothing is recorded (the walk records the two sides as before).
    Work& w = *work_;
    if (!(lower_pressure.value > 0.0)) return false;
    cell.save(w.before_arc);
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    set_nose_line(cell, f_j, y_j);
    double ym0 = y_j;
    mass_to_mole_fraction(molecular_weight(*feed_fluid), molecular_weight(*injection_fluid), ym0);
    const std::size_t pi = std::size_t(w.curve->ln_p());
    const double ln_far = std::log(far.pressure.value);
    w.arc_count = 0;
    cell.restore_and_check(near);
    // Next to the critical point beyond the far side its Newton steps stall in rounding.
    nose_settle = kNoseStalledStep;
    const NoseEnd end =
        nose_piece(cell, nullptr, ym0, 0.0, ln_far > std::log(near.pressure.value) ? 1.0 : -1.0, 0.0, false, false);
    nose_settle = 0.0;
    const bool joined = end == NoseEnd::back && w.crossing.incipient_vapour == (far.vapor.amount < 0.5) &&
                        std::fabs(w.crossing.v[pi] - ln_far) <= kFoldJoin;
    if (joined) record_nose_arc(cell, ym0);
    cell.restore_and_check(w.before_arc);
    return joined;
}

void EnvPX::nose_at_turn(PVTCell& cell, const TPzSet& near, double f, double y)
{
    Work& w = *work_;
    if (!w.nose_far) w.nose_far = std::make_unique<TPzSet>(cell);
    cell.save(*w.nose_far);
    if (jump_between(near, *w.nose_far)) around_nose(cell, f, y, near, *w.nose_far);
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
                                 double dir_p, double dir_k, bool may_cross, bool grid_stops,
                                 SaturationCurve::Point* track)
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
    } else if (!take_nose_point(cell, w.point, 0.0)) {
        return NoseEnd::failed;
    }
    w.before = w.point;
    // The near side's boundary followed along at the mixture of each point (once past the
    // critical point when the piece may pass it): the sign of the gap in ln P between the two,
    // which changes at a corner.
    double gap_sign = 0.0;
    const double ln_lowest = std::log(lower_pressure.value);
    const double ln_highest = std::log(upper_pressure.value);
    double scale = 1.0;
    double t_far = 0.0;
    // A piece that may not pass the critical point but stops at grid mixtures starts past it.
    nose_crossed = !may_cross && grid_stops;
    for (int i = 0; i < kArcSteps; ++i) {
        if (!curve.tangent(w.point, p, w.tangent, true)) return NoseEnd::failed;
        const std::size_t lead = largest_ln_k(w.point, m);
        const std::size_t fastest =
            std::size_t(std::max_element(w.tangent.begin(), w.tangent.begin() + m,
                                         [](double x, double y) { return std::fabs(x) < std::fabs(y); }) -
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
        bool solved = curve.solve(w.next, held, value, 0.0, nose_settle);
        if (solved) {
            const double ym = ym0 + w.next.v[mi] * (1.0 - ym0);
            solved = ym >= 0.0 && ym <= 1.0 && w.next.v[pi] >= ln_lowest && w.next.v[pi] <= ln_highest;
            if (std::fabs(w.next.v[mi]) > nose_reach) return NoseEnd::failed;
        }
        if (solved && !continues_piece(curve, w.point, w.next)) {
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
        if (track != nullptr && (nose_crossed || !may_cross)) {
            if (gap_sign == 0.0) {
                if (!move_on_curve(*w.nose_curve, *track, t_a)) return NoseEnd::failed;
                gap_sign = w.point.v[pi] >= track->v[pi] ? 1.0 : -1.0;
            }
            // Past the corner the nose's boundary lies inside the near side's two-phase region.
            if (!move_on_curve(*w.nose_curve, *track, t_b)) return NoseEnd::failed;
            if ((w.next.v[pi] - track->v[pi]) * gap_sign <= 0.0) {
                nose_held = held;
                return NoseEnd::corner;
            }
        }
        // Back at the first mixture (t = 0) or, with grid stops once past the critical point, at
        // the first grid mixture: its saturation point there into the work's crossing.
        if (!grid_stops && t_a * t_b <= 0.0 && t_far > kNoseLeft) {
            nose_line_f = nose_line_y = kMissing;
            return arc_crossing(0.0, w.crossing, true) ? NoseEnd::back : NoseEnd::failed;
        }
        if (grid_stops && nose_crossed) {
            double t_line = 0.0;
            if (grid_between(ym0, t_a, t_b, t_line))
                return arc_crossing(t_line, w.crossing, true) ? NoseEnd::back : NoseEnd::failed;
        }
        t_far = std::max(t_far, std::fabs(t_b));
        w.before = w.point;
        std::swap(w.point, w.next);
        if (!w.keep_arc_point(w.point, false)) return NoseEnd::failed;
        scale = std::min(1.0, 2.0 * scale);
    }
    // Out of steps creeping up to the critical point (where the curve's Newton steps settle only
    // on ever shorter steps): stalled there too.
    const bool creeping = std::fabs(w.point.v[largest_ln_k(w.point, m)]) <= kNoseNearCritical;
    return !nose_crossed && creeping && w.arc_count > 0 ? NoseEnd::stalled : NoseEnd::failed;
}

void EnvPX::set_nose_line(const PVTCell& cell, double f, double y)
{
    // The nose's curve on the line from the mixture (f, y) to the pure injection fluid, on streams
    // of its own (the sub-steps of a record keep the work's ends).
    Work& w = *work_;
    if (!w.nose_a) w.nose_a = std::make_unique<Tank>("NA", cell.charzation());
    if (!w.nose_b) w.nose_b = std::make_unique<Tank>("NB", cell.charzation());
    mix_into(*w.nose_a, f, y);
    mix_into(*w.nose_b, 0.0, 1.0);
    w.curve->set_mixing(*w.nose_a, *w.nose_b, cell.temperature.value);
}

void EnvPX::set_nose_lines(PVTCell& cell, double f, double y)
{
    // The work's curve and the nose's second curve both on that line.
    Work& w = *work_;
    if (!w.curve) w.curve = std::make_unique<SaturationCurve>(cell);
    set_nose_line(cell, f, y);
    if (!w.nose_curve) w.nose_curve = std::make_unique<SaturationCurve>(cell);
    w.nose_curve->set_mixing(*w.nose_a, *w.nose_b, cell.temperature.value);
}

bool EnvPX::move_on_curve(SaturationCurve& c, SaturationCurve::Point& q, double t, double stalled)
{
    // Along the curve to the mixing fraction t, in steps of at most a mixing step, each from the
    // tangent with the mixture held; a failed step halved.
    Work& w = *work_;
    const int m = c.mixing();
    const std::size_t mi = std::size_t(m);
    double step = kNoseMixingStep;
    for (int i = 0; i < kArcSteps && q.v[mi] != t; ++i) {
        const double move = std::clamp(t - q.v[mi], -step, step);
        if (!c.tangent(q, m, w.tangent, true)) return false;
        w.trial = q;
        for (std::size_t j = 0; j < q.v.size(); ++j) w.trial.v[j] += move * w.tangent[j];
        if (c.solve(w.trial, m, q.v[mi] + move, 0.0, stalled)) {
            std::swap(q, w.trial);
            step = std::min(kNoseMixingStep, 2.0 * step);
        } else if ((step *= 0.5) < kNoseSmallestStep * kNoseMixingStep) {
            return false;
        }
    }
    return q.v[mi] == t;
}

double EnvPX::key_ln_k_spread(const PVTCell& cell) const
{
    // The spread of ln K between the key components of the cell's state; infinite without keys.
    const int light = cell.light_key, heavy = cell.heavy_key;
    if (light < 0 || heavy < 0 || std::size_t(light) >= cell.ln_k.size() || std::size_t(heavy) >= cell.ln_k.size())
        return HUGE_VAL;
    return std::fabs(cell.ln_k[std::size_t(light)] - cell.ln_k[std::size_t(heavy)]);
}

bool EnvPX::near_critical_state(const PVTCell& cell) const
{
    // The K-values of the key components within a factor 10 of each other.
    return key_ln_k_spread(cell) <= kNearCriticalSpread;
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

bool EnvPX::point_away_from_critical(const PVTCell& cell, SaturationCurve::Point& q)
{
    // A saturation point so close to a critical point that the curve's Newton steps stall there:
    // its ln K stretched out to where they settle (the point of the same incipient phase farther
    // from the critical point), solved with the largest ln K held.
    SaturationCurve& curve = *work_->curve;
    const int m = curve.mixing();
    const std::size_t mi = std::size_t(m);
    if (!take_nose_point(cell, q, 0.0, false)) return false;
    const std::size_t lead = largest_ln_k(q, m);
    const double size = std::fabs(q.v[lead]);
    if (!(size > 0.0)) return false;
    const SaturationCurve::Point taken = q;
    for (const double reach : kNoseAway) {
        q = taken;
        const double factor = std::max(1.0, reach / size);
        for (std::size_t j = 0; j < mi; ++j) q.v[j] *= factor;
        if (curve.solve(q, int(lead), q.v[lead])) return true;
    }
    return false;
}

bool EnvPX::take_nose_point(const PVTCell& cell, SaturationCurve::Point& q, double t, bool solve)
{
    // A bisection's near side next to a corner may be a saturation point that the flash leaves in
    // one phase (its incipient phase a rounding below no amount): its K-values still give the
    // point.
    SaturationCurve& curve = *work_->curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    if (!curve.take(cell, q)) {
        if (cell.phase_count != 1 || cell.is_trivial_result()) return false;
        const bool incipient_vapour = cell.vapor.amount < cell.liquid.amount;
        // The cell's K-values of the curve's components (a component at amount 0 in both fluids
        // has none on the curve).
        curve.set_ln_k(q, cell.ln_k);
        q.v.resize(mi + 2);
        if (!incipient_vapour)
            for (std::size_t i = 0; i < mi; ++i) q.v[i] = -q.v[i];
        q.v[pi] = std::log(cell.pressure.value);
        q.incipient_vapour = incipient_vapour;
        q.kind = incipient_vapour ? 1 : -1;
        q.feed_root = incipient_vapour ? cell.liquid.root_kind : cell.vapor.root_kind;
        q.incipient_root = incipient_vapour ? cell.vapor.root_kind : cell.liquid.root_kind;
    }
    q.v[mi] = t;
    return !solve || curve.solve(q, int(pi), q.v[pi], 0.0, kNoseStalledStep);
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
    // Each ln K the other way times `factor`, the other incipient phase and the roots swapped, solved
    // with `held` held; where none settles, again taking a solve whose steps stall in rounding.
    SaturationCurve& curve = *work_->curve;
    const int m = curve.mixing();
    const std::size_t lead = largest_ln_k(stall, m);
    const auto image = [&](double factor, int held, double stalled) {
        mirror = stall;
        for (int j = 0; j < m; ++j) mirror.v[std::size_t(j)] = -factor * stall.v[std::size_t(j)];
        mirror.kind = -stall.kind;
        mirror.incipient_vapour = !stall.incipient_vapour;
        mirror.feed_root = stall.incipient_root;
        mirror.incipient_root = stall.feed_root;
        return curve.solve(mirror, held, mirror.v[std::size_t(held)], 0.0, stalled) &&
               mirror.v[lead] * stall.v[lead] < 0.0;
    };
    const double size = std::fabs(stall.v[lead]);
    for (const double stalled : {0.0, kNoseStalledStep}) {
        // A little farther out with the largest ln K held, then (where that does not settle) the
        // other saturation point of the stall's own mixture (next to the critical point the two
        // lie close together, their ln K about opposite).
        for (const bool same_mixture : {false, true})
            for (const double factor : kNoseMirror)
                if (image(factor, same_mixture ? m : int(lead), stalled)) return true;
        // A stall so close to the critical point that those images are too: farther out, its largest
        // ln K as far from 0 as a point moved away from the critical point.
        for (const double reach : kNoseAway)
            if (size > 0.0 && reach > kNoseMirror[std::size(kNoseMirror) - 1] * size &&
                image(reach / size, int(lead), stalled))
                return true;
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
    const double starts[3][2] = {{0.5 * (minor(y_a) + minor(y_b)), std::sqrt(p_a * p_b)},
                                 {minor(y_a), p_a},
                                 {minor(y_b), p_b}};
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

bool EnvPX::nose_corner(PVTCell& cell, SaturationCurve::Point& nose_at, SaturationCurve::Point& near_at)
{
    // The nose's boundary (its point nose_at) and the near side's of another incipient phase (its
    // point near_at, at the same mixture) at other pressures: the two meet at a corner next to
    // them. The near side's boundary on a curve of its own, and the mixture where both have one
    // pressure by Newton's method on t (each boundary's slope from its tangent there), within
    // reach of the first mixture; both points then at the corner.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    if (!w.nose_curve) w.nose_curve = std::make_unique<SaturationCurve>(cell);
    SaturationCurve& other = *w.nose_curve;
    other.set_mixing(*w.nose_a, *w.nose_b, cell.temperature.value);
    const int m = curve.mixing();
    const int p = curve.ln_p();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(p);
    double t = nose_at.v[mi];
    if (!move_on_curve(other, near_at, t)) return false;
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
    set_nose_line(cell, f_j, y_j);
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y_j;
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    w.arc_count = 0;
    // The far side's piece, over the nose toward the injection fluid.
    cell.restore_and_check(far);
    NoseEnd from_far = nose_piece(cell, nullptr, ym0, 1.0, 0.0, 0.0, true, false);
    // A far side so close to the critical point that the curve cannot be solved there stands for
    // the stall itself.
    SaturationCurve::Point& far_point = w.before;
    if (from_far == NoseEnd::failed && w.arc_count == 0 && take_nose_point(cell, far_point, 0.0, false))
        from_far = NoseEnd::stalled;
    if (from_far == NoseEnd::back) {
        // Through the critical point and back: the whole nose, from the far side on.
        if (!nose_crossed) return false;
    } else if (from_far == NoseEnd::stalled) {
        bool recorded = false;
        if (!nose_past_stall(cell, ym0, near, far, far_point, recorded)) return false;
        if (recorded) return true;
    } else {
        return false;
    }
    return nose_at_jump_mixture(cell, ym0, near);
}

bool EnvPX::critical_point_past_stall(PVTCell& cell, double ym0, SaturationCurve::Point& start)
{
    // The work's piece stalled next to the critical point (its last point): of its approach only
    // the points a part of a step apart kept, the critical point solved between the stall and its
    // mirror image (each ln K the other way, the other incipient phase) and kept after the piece,
    // and the mirror image given as the start of the nose's other side.
    Work& w = *work_;
    const std::size_t mi = std::size_t(w.curve->mixing());
    const std::size_t pi = std::size_t(w.curve->ln_p());
    thin_nose_piece(0);
    const std::size_t count = w.arc_count;
    const SaturationCurve::Point stall = w.arc[count - 1];
    SaturationCurve::Point& mirror = w.crossing;
    double t_c = 0.0, ln_p_c = 0.0;
    if (!mirror_image(stall, mirror) || !nose_critical_point(cell, ym0, stall, mirror, t_c, ln_p_c) ||
        !w.keep_arc_point(stall, true))
        return false;
    w.arc[count].v[mi] = t_c;
    w.arc[count].v[pi] = ln_p_c;
    start = mirror;
    return true;
}

bool EnvPX::nose_past_stall(PVTCell& cell, double ym0, const TPzSet& near, const TPzSet& far,
                            const SaturationCurve::Point& far_point, bool& recorded)
{
    // The far side's piece stalled next to the critical point: the critical point solved beside
    // the stall, and the other side of the nose followed from the stall's mirror image. Recorded
    // where the nose folds over the jump's mixture or meets the near side's boundary at a corner
    // on the way; true with nothing recorded where that side comes back to the jump's mixture.
    Work& w = *work_;
    const int m = w.curve->mixing();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(w.curve->ln_p());
    thin_nose_piece(0);
    const std::size_t far_count = w.arc_count;
    const SaturationCurve::Point stall = far_count > 0 ? w.arc[far_count - 1] : far_point;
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
    nose_reach = std::fabs(t_c) + kNoseMixingStep;
    const bool on_nose_line = !(cell.ln_k.size() > 0 && key_ln_k_spread(cell) > kNoseHeavySpread);
    const bool folds = on_nose_line && nose_piece(cell, nullptr, ym0, 0.0,
                                                  ln_p_c > std::log(near.pressure.value) ? 1.0 : -1.0, 0.0, false,
                                                  false) == NoseEnd::stalled;
    nose_reach = HUGE_VAL;
    if (folds && std::fabs(w.arc[w.arc_count - 1].v[pi] - ln_p_c) <= kCriticalPassBracket &&
        std::fabs(w.arc[w.arc_count - 1].v[mi] - t_c) <= kNoseMixingStep) {
        thin_nose_piece(other_first);
        reverse_nose_piece(other_first, w.arc_count);
        reverse_nose_piece(0, w.arc_count);
        record_nose_arc(cell, ym0);
        recorded = true;
        return true;
    }
    // Otherwise from the mirror image back to the jump's mixture, the near side's boundary
    // followed along: where the two cross first, at their corner.
    w.arc_count = other_first;
    if (!w.keep_arc_point(start, false)) return false;
    if (!w.nose_curve) w.nose_curve = std::make_unique<SaturationCurve>(cell);
    w.nose_curve->set_mixing(*w.nose_a, *w.nose_b, cell.temperature.value);
    SaturationCurve::Point tracked;
    const bool tracking =
        (on_nose_line && heavy_line_before(cell, ym0, near, tracked)) || take_nose_point(cell, tracked, 0.0);
    cell.restore_and_check(far);
    const NoseEnd e = tracking ? dew_side_to_corner(cell, start, ym0, tracked, other_first)
                               : nose_piece(cell, &start, ym0, 0.0, 0.0, 1.0, false, false);
    if (e == NoseEnd::corner) {
        if (!corner_in_step(tracked) || !w.keep_arc_point(w.next, false) || !w.keep_arc_point(tracked, false))
            return false;
        reverse_nose_piece(0, w.arc_count);
        drop_rows_past_corner(ym0, tracked.v[mi]);
        record_nose_arc(cell, ym0);
        recorded = true;
        return true;
    }
    return e == NoseEnd::back;
}

bool EnvPX::heavy_line_before(PVTCell& cell, double ym0, const TPzSet& near, SaturationCurve::Point& q)
{
    // The near side lies on the nose's own line (at its fold, where the nose's dew points turn
    // back over the jump's mixture): the near side's boundary followed along from there may land
    // on either branch of that fold or on another piece of the boundary altogether, whichever the
    // rounding of its first steps favours. The heavy liquid's dew line that the nose meets at its
    // corner runs through the previous grid mixture's point instead, when that is such a dew point
    // close by in pressure: the point there (the cell back at the near side either way).
    Work& w = *work_;
    const TPzSet* before = w.line_before;
    bool taken = false;
    if (before != nullptr && !trivial_state(*before) && before->vapor.amount > before->liquid.amount &&
        std::fabs(std::log(before->pressure.value / near.pressure.value)) <= kCriticalPassBracket) {
        cell.restore_and_check(*before);
        double ym = w.line_before_y;
        mass_to_mole_fraction(molecular_weight(*feed_fluid), molecular_weight(*injection_fluid), ym);
        taken = key_ln_k_spread(cell) > kNoseHeavySpread && take_nose_point(cell, q, (ym - ym0) / (1.0 - ym0));
    }
    cell.restore_and_check(near);
    return taken;
}

bool EnvPX::nose_at_jump_mixture(PVTCell& cell, double ym0, const TPzSet& near)
{
    // The nose's crossing of the jump's mixture (the work's crossing): the near side's point (a
    // fold), or a corner beyond it; the nose's points recorded either way.
    Work& w = *work_;
    const int m = w.curve->mixing();
    const std::size_t mi = std::size_t(m);
    SaturationCurve::Point& nose_at = w.crossing;
    const std::size_t lead = largest_ln_k(nose_at, m);
    cell.restore_and_check(near);
    SaturationCurve::Point near_at;
    if (!take_nose_point(cell, near_at, 0.0)) return false;
    const bool fold = near_at.incipient_vapour == nose_at.incipient_vapour &&
                      std::fabs(near_at.v[lead] - nose_at.v[lead]) <= kNoseSamePiece;
    if (!fold) {
        if (!nose_corner(cell, nose_at, near_at)) return false;
        // The nose's points between the corner and the jump's mixture lie inside the near side's
        // two-phase region: left out. Where none is left between the critical point and the
        // corner, the nose's dew points there are followed from the corner.
        const double t_corner = nose_at.v[mi];
        while (t_corner > 0.0 && w.arc_count > 0 && w.arc_critical[w.arc_count - 1] == 0 &&
               w.arc[w.arc_count - 1].v[mi] < t_corner)
            --w.arc_count;
        const SaturationCurve::Point nose_corner_point = nose_at, near_corner_point = near_at;
        if (w.arc_count > 0 && w.arc_critical[w.arc_count - 1] != 0)
            dew_points_to_corner(cell, ym0, nose_corner_point);
        // The corner: the near side's incipient phase, then the nose's, at one mixture and pressure.
        if (!w.keep_arc_point(nose_corner_point, false) || !w.keep_arc_point(near_corner_point, false)) return false;
        reverse_nose_piece(0, w.arc_count);
        drop_rows_past_corner(ym0, t_corner);
        record_nose_arc(cell, ym0);
        return true;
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
    set_nose_line(cell, f0, y0);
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
        SaturationCurve::Point start;
        if (!critical_point_past_stall(cell, ym0, start)) return fail();
        end = bubble_side_from(cell, ym0, start);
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

bool EnvPX::latest_row_heavy_dew_point(double amount) const
{
    // Next to an injection fluid above its critical temperature, outside a nose's tracing; its
    // liquid at most `amount` (a split next to a point of a followed boundary).
    const std::size_t n = point_count();
    return injectant_above_critical && !in_nose && n > 0 && has_last_state && phase_codes.back() >= 1 &&
           liquid_fractions.back() >= 0.0 && liquid_fractions.back() <= amount &&
           ln_k_max.back() - ln_k_min.back() > kNoseHeavySpread;
}

bool EnvPX::nose_before_row(PVTCell& cell, double f, double y, const TPzSet* row)
{
    // The row about to be recorded, the cell's, is a bubble point next to a critical point, and
    // the latest row a heavy liquid's dew point of another mixture close by in pressure: the
    // critical point that the boundary passes between them lies on a nose whose dew points meet
    // the heavy liquid's dew line at a corner, which lies between them too. Next to an
    // injection fluid above its critical temperature that nose is followed from the new row's
    // point over its critical point to that corner: the corner's two rows, the nose's dew and
    // bubble points and its critical point recorded before the new row (true).
    if (!latest_row_heavy_dew_point()) return false;
    Work& w = *work_;
    if (!w.nose_far) w.nose_far = std::make_unique<TPzSet>(cell);
    cell.save(w.before_arc);
    if (row != nullptr) cell.restore_and_check(*row);
    const bool bubble = !cell.is_trivial_result() && cell.vapor.amount < cell.liquid.amount &&
                        near_critical_state(cell) &&
                        std::fabs(std::log(cell.pressure.value / pressures.back().value)) <= kCriticalPassBracket;
    cell.save(*w.nose_far);
    const double x = std::min(f, y), x_last = std::min(feed_fractions.back(), injectant_fractions.back());
    if (!bubble || !(std::fabs(x - x_last) > kNoseSameMixture * x)) {
        const bool under = !bubble && std::fabs(x - x_last) > kNoseSameMixture * x &&
                           nose_under_step(cell, f, y, injectant_fractions.back(), y);
        cell.restore_and_check(w.before_arc);
        return under;
    }
    in_nose = true;
    const bool recorded = arc_round_pass(cell, f, y, *last_state, *w.nose_far);
    in_nose = false;
    cell.restore_and_check(w.before_arc);
    return recorded;
}

bool EnvPX::injectant_just_above_critical(const PVTCell& cell) const
{
    // Every component of the injection fluid a fraction of a kelvin below the temperature.
    const double t = cell.temperature.value;
    const Tank& inj = *injection_fluid;
    bool any = false;
    for (int i = 0; i < inj.size(); ++i) {
        if (!(inj.moles(i) > 0.0)) continue;
        const Compnent& c = cell.charzation()->component(i);
        const double tc = c.tc * (c.eos_tc_ratio == kMissing ? 1.0 : c.eos_tc_ratio);
        if (!(t > tc && t - tc <= kNoseUnderStepAboveTc)) return false;
        any = true;
    }
    return any;
}

bool EnvPX::nose_under_step(PVTCell& cell, double f, double y, double y_from, double y_to)
{
    // The row about to be recorded, the cell's, and the latest row are a heavy liquid's dew points
    // next to an injection fluid a fraction of a kelvin above its critical temperature: a whole
    // nose of the injectant-rich liquid may stand between them on the envelope, with no grid
    // mixture on it (it reaches over a part of a grid step, and shrinks to nothing a little
    // higher in temperature). Its critical point is solved between the two rows; where it lies
    // there and the mixture is stable at it (the heavy liquid does not split), the nose is
    // followed from it to its corners with the heavy liquid's dew line on both sides, and its
    // points recorded before the new row (true) when both corners lie between the mixtures of
    // injectant fractions y_from and y_to (the two rows, or the grid mixtures at the ends of a
    // followed boundary that holds them). Where the corners are not found nothing is recorded: a
    // grid mixture beside the rows may lie on the nose, which the walk then meets there.
    if (cell.is_trivial_result() || !(cell.vapor.amount > cell.liquid.amount) ||
        !(key_ln_k_spread(cell) > kNoseHeavySpread))
        return false;
    const double x = std::min(f, y), x_last = std::min(feed_fractions.back(), injectant_fractions.back());
    if (!(std::max(x, x_last) <= kNoseUnderStepMixture) || !(f < y) || !injectant_just_above_critical(cell))
        return false;
    const double p = cell.pressure.value, p_last = pressures.back().value;
    if (!(std::fabs(std::log(p / p_last)) <= kCriticalPassBracket)) return false;
    Work& w = *work_;
    if (!w.nose_far) w.nose_far = std::make_unique<TPzSet>(cell);
    cell.save(*w.nose_far);
    const double starts[3][2] = {{std::sqrt(x * x_last), std::sqrt(p * p_last)}, {x_last, p_last}, {x, p}};
    double f_c = 0.0, y_c = 0.0;
    if (!solve_critical_mixture_from(cell, starts, 3, true, f_c, y_c, true)) return false;
    const double p_c = cell.pressure.value;
    if (!(f_c > std::min(x, x_last) && f_c < std::max(x, x_last)) ||
        std::fabs(std::log(p_c / p)) > kCriticalPassBracket || recorded_critical_point(y_c, p_c))
        return false;
    EnvPT::flash_at_critical_point(cell);
    if (!cell.is_trivial_result()) return false;
    // On curves of its own: the state of the work's curves (their latest solves) stays as the
    // trace left it.
    in_nose = true;
    std::swap(w.curve, w.under_curve);
    std::swap(w.nose_curve, w.under_nose_curve);
    const bool traced = nose_corners_under_step(cell, f, y, f_c, y_c, p_c, y_from, y_to);
    std::swap(w.curve, w.under_curve);
    std::swap(w.nose_curve, w.under_nose_curve);
    in_nose = false;
    return traced;
}

bool EnvPX::nose_corners_under_step(PVTCell& cell, double f, double y, double f_c, double y_c, double p_c,
                                    double y_from, double y_to)
{
    // On the line from a mixture beyond both rows to the pure injection fluid: from either side of
    // the critical point (ln K along the critical mode, the largest of them held a little away
    // from 0), the nose's bubble and dew points away from it until each meets the heavy liquid's
    // dew line, followed along from the new row's point (in the work's nose_far), at its corner.
    // Recorded from the latest row's side: its corner's two rows, that side's points, the
    // critical point, the other side's points and its corner's two rows; nothing recorded
    // where a corner lies beyond the rows.
    Work& w = *work_;
    if (!(lower_pressure.value > 0.0)) return false;
    const double f_base = std::min(0.5, kNoseUnderStepBase * std::max(f, feed_fractions.back()));
    set_nose_lines(cell, f_base, 1.0 - f_base);
    SaturationCurve& curve = *w.curve;
    const int m = curve.mixing();
    const std::size_t mi = std::size_t(m);
    const std::size_t pi = std::size_t(curve.ln_p());
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const auto t_of = [&](double y_mass) {
        double ym = y_mass;
        mass_to_mole_fraction(m_feed, m_inj, ym);
        return ym;
    };
    const double ym0 = t_of(1.0 - f_base);
    const auto t_at = [&](double y_mass) { return (t_of(y_mass) - ym0) / (1.0 - ym0); };
    const double t_c = t_at(y_c), t_last = t_at(injectant_fractions.back());
    // The critical mode at the critical point, in mole numbers of the cell's components.
    mix_into(*cell.feed, f_c, y_c);
    set_cell_pressure(cell, p_c);
    std::vector<double>& mode = w.nose_mode;
    double lambda = 0.0, cubic = 0.0;
    cell.at_critical_point(0.0, &lambda, &cubic, &mode);
    const Tank& feed = *cell.feed;
    double total = 0.0;
    for (int i = 0; i < feed.size(); ++i) total += feed.moles(i);
    if (!(total > 0.0) || mode.size() != std::size_t(feed.size())) return false;
    SaturationCurve::Point heavy;
    cell.restore_and_check(*w.nose_far);
    if (!take_nose_point(cell, heavy, t_at(y))) return false;
    w.arc_count = 0;
    double t_corner[2] = {0.0, 0.0};
    for (int side = 0; side < 2; ++side) {
        // The start: ln K along the mode, the largest held; from farther out (where the curve's
        // Newton steps settle) inward while it lies inside the heavy liquid's two-phase region
        // (past the corner: a nose so short that its corners lie next to its critical point),
        // each next try scaled from the latest point solved.
        SaturationCurve::Point& start = w.nose_start;
        start.v.assign(mi + 2, 0.0);
        double largest = 0.0;
        for (std::size_t i = 0; i < mi; ++i) {
            const int c = curve.component(int(i));
            const double z = feed.moles(c) / total;
            start.v[i] = z > 0.0 ? (side == 0 ? -1.0 : 1.0) * mode[std::size_t(c)] / z : 0.0;
            largest = std::max(largest, std::fabs(start.v[i]));
        }
        if (!(largest > 0.0) || !std::isfinite(largest)) return false;
        start.v[mi] = t_c;
        start.v[pi] = std::log(p_c);
        start.incipient_vapour = side == 1;
        start.kind = side == 1 ? 1 : -1;
        start.feed_root = start.incipient_root = 0;
        SaturationCurve::Point& track = w.nose_track;
        bool solved = false, outside = false;
        double scale = 1.0 / largest;
        for (const double reach : kNoseUnderStepReach) {
            SaturationCurve::Point& q = w.nose_trial;
            q = start;
            for (std::size_t i = 0; i < mi; ++i) q.v[i] *= reach * scale;
            const std::size_t lead = largest_ln_k(q, m);
            const double held = q.v[lead];
            if (!curve.solve(q, int(lead), held, 0.0, kNoseStalledStep) || !(q.v[lead] * held > 0.0)) {
                if (solved) break;
                continue;
            }
            std::swap(start, q);
            scale = 1.0 / reach;
            solved = true;
            track = heavy;
            if (!move_on_curve(*w.nose_curve, track, start.v[mi])) return false;
            if ((outside = start.v[pi] > track.v[pi])) break;
        }
        if (!solved) return false;
        if (side == 1) {
            if (!w.keep_arc_point(start, true)) return false;
            w.arc[w.arc_count - 1].v[mi] = t_c;
            w.arc[w.arc_count - 1].v[pi] = std::log(p_c);
        }
        const std::size_t from = w.arc_count;
        if (!w.keep_arc_point(start, false)) return false;
        track = heavy;
        const NoseEnd e = dew_side_to_corner(cell, start, ym0, track, from);
        if (e != NoseEnd::corner || !corner_in_step(track, kNoseStalledStep) || !w.keep_arc_point(w.next, false) ||
            !w.keep_arc_point(track, false))
            return false;
        t_corner[side] = track.v[mi];
        // The first side's points in their order toward the critical point.
        if (side == 0) reverse_nose_piece(from, w.arc_count);
    }
    // Under the step only with both corners between the mixtures y_from and y_to (else a grid
    // mixture lies on the nose, and the walk meets it there); from the latest row's side.
    const double t_from = t_at(y_from), t_to = t_at(y_to);
    for (const double t : t_corner)
        if (!((t - t_from) * (t - t_to) < 0.0)) return false;
    if (std::fabs(t_corner[1] - t_last) < std::fabs(t_corner[0] - t_last)) reverse_nose_piece(0, w.arc_count);
    record_nose_arc(cell, ym0);
    return true;
}

bool EnvPX::arc_round_pass(PVTCell& cell, double f, double y, const TPzSet& near, const TPzSet& far)
{
    // On the line from the new row's mixture (t = 0) to the pure injection fluid: the bubble
    // points from the new row's point toward the injection fluid, past the critical point (or
    // from the mirror image of a stall next to it) and on along the dew points, the heavy
    // liquid's dew line from the latest row's point followed along, until the two cross.
    Work& w = *work_;
    if (!(lower_pressure.value > 0.0)) return false;
    set_nose_lines(cell, f, y);
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y, ym_near = injectant_fractions.back();
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    mass_to_mole_fraction(m_feed, m_inj, ym_near);
    // The latest row's point on the heavy liquid's dew line.
    cell.restore_and_check(near);
    SaturationCurve::Point near_at;
    if (!take_nose_point(cell, near_at, (ym_near - ym0) / (1.0 - ym0))) return false;
    w.arc_count = 0;
    cell.restore_and_check(far);
    // In a mixture of next to no feed (a heavy end in a near-critical injectant) the Newton steps
    // may stall in rounding a hundred times above the curve's tolerance in one writing of the
    // deck and not in another, well before the critical point: the piece's points settle where
    // they stall.
    nose_settle = kNoseStalledStep;
    NoseEnd end = nose_piece(cell, nullptr, ym0, 1.0, 0.0, 0.0, true, false, &near_at);
    nose_settle = 0.0;
    if (end == NoseEnd::stalled) {
        SaturationCurve::Point start;
        if (!critical_point_past_stall(cell, ym0, start)) return false;
        const std::size_t other_first = w.arc_count;
        if (!w.keep_arc_point(start, false)) return false;
        end = dew_side_to_corner(cell, start, ym0, near_at, other_first);
    } else if (end == NoseEnd::corner && !nose_crossed) {
        return false;
    }
    if (end != NoseEnd::corner || !corner_in_step(near_at)) return false;
    if (!w.keep_arc_point(w.next, false) || !w.keep_arc_point(near_at, false)) return false;
    reverse_nose_piece(0, w.arc_count);
    record_nose_arc(cell, ym0);
    return true;
}

bool EnvPX::nose_dew_side(PVTCell& cell, double f, double y)
{
    // The cell holds the near side of a pass through a critical point (a dew point next to it, of
    // the mixture (f, y)), the latest row a heavy liquid's dew point close by in pressure: the
    // nose's dew points from the near side away from the critical point, the heavy liquid's dew
    // line followed along, up to their corner; the corner's two rows and those dew points
    // recorded in their order toward the critical point (true), which the caller records next.
    const std::size_t n = point_count();
    if (!injectant_above_critical || in_nose || n == 0 || !has_last_state || phase_codes.back() < 1 ||
        liquid_fractions.back() != 0.0 || !(ln_k_max.back() - ln_k_min.back() > kNoseHeavySpread))
        return false;
    if (cell.is_trivial_result() || !(cell.vapor.amount > cell.liquid.amount) ||
        std::fabs(std::log(cell.pressure.value / pressures.back().value)) > kCriticalPassBracket)
        return false;
    Work& w = *work_;
    if (!(lower_pressure.value > 0.0)) return false;
    if (!w.nose_far) w.nose_far = std::make_unique<TPzSet>(cell);
    cell.save(*w.nose_far);
    cell.save(w.before_arc);
    in_nose = true;
    set_nose_lines(cell, f, y);
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    double ym0 = y, ym_near = injectant_fractions.back();
    mass_to_mole_fraction(m_feed, m_inj, ym0);
    mass_to_mole_fraction(m_feed, m_inj, ym_near);
    bool recorded = false;
    SaturationCurve::Point heavy_at;
    cell.restore_and_check(*last_state);
    if (take_nose_point(cell, heavy_at, (ym_near - ym0) / (1.0 - ym0))) {
        w.arc_count = 0;
        cell.restore_and_check(*w.nose_far);
        // The corner lies between the latest row's mixture and the near side's, or beside them
        // where the nose's tip reaches past them.
        nose_reach = kNoseReachFactor * std::fabs(heavy_at.v[std::size_t(w.curve->mixing())]) + kNoseMixingStep;
        SaturationCurve::Point start;
        const NoseEnd end = point_away_from_critical(cell, start) && w.keep_arc_point(start, false)
                                ? dew_side_to_corner(cell, start, ym0, heavy_at, 0)
                                : NoseEnd::failed;
        if (end == NoseEnd::corner && corner_in_step(heavy_at) && w.keep_arc_point(w.next, false) &&
            w.keep_arc_point(heavy_at, false)) {
            reverse_nose_piece(0, w.arc_count);
            record_nose_arc(cell, ym0);
            recorded = true;
        }
    }
    in_nose = false;
    nose_reach = HUGE_VAL;
    cell.restore_and_check(w.before_arc);
    return recorded;
}

EnvPX::NoseEnd EnvPX::dew_side_to_corner(PVTCell& cell, const SaturationCurve::Point& start, double ym0,
                                         SaturationCurve::Point& track, std::size_t first)
{
    // The nose's dew points from `start` (kept in the work's arc at `first`) to their corner with
    // the near side's boundary (`track`): away from the critical point while the start lies above
    // that boundary (the nose there on the envelope), else back toward the critical point, the
    // points on the way (inside the near side's two-phase region) left out.
    Work& w = *work_;
    const std::size_t mi = std::size_t(w.curve->mixing());
    const std::size_t pi = std::size_t(w.curve->ln_p());
    if (!move_on_curve(*w.nose_curve, track, start.v[mi])) return NoseEnd::failed;
    const bool outside = start.v[pi] > track.v[pi];
    const NoseEnd end = nose_piece(cell, &start, ym0, 0.0, 0.0, outside ? 1.0 : -1.0, false, false, &track);
    // From inside, the way back crosses the jump's mixture before the corner where it lies beyond
    // that mixture toward the critical point: those points are inside too.
    if ((end == NoseEnd::corner || end == NoseEnd::back) && !outside) w.arc_count = first;
    return end;
}

void EnvPX::dew_points_to_corner(PVTCell& cell, double ym0, const SaturationCurve::Point& corner)
{
    // From the corner toward the critical point (its ln K shrinking) until the piece stalls next to
    // it; the points kept in their order from the critical point to the corner. A piece that
    // ends otherwise leaves nothing (the corner's rows follow the critical point's directly).
    Work& w = *work_;
    const std::size_t first = w.arc_count;
    if (nose_piece(cell, &corner, ym0, 0.0, 0.0, -1.0, false, false) != NoseEnd::stalled) {
        w.arc_count = first;
        return;
    }
    thin_nose_piece(first);
    reverse_nose_piece(first, w.arc_count);
}

void EnvPX::drop_rows_past_corner(double ym0, double t_corner)
{
    // The jump's near side lies on its line beyond the row before it: the rows from the corner on
    // toward the jump's mixture (t = 0) lie past the corner, where the nose's two-phase region
    // holds that line's points, and a row a bisection's rounding off the corner is the corner's.
    const std::size_t from = jump_rows_from_;
    if (from == SIZE_MAX || from == 0 || from >= point_count()) return;
    const double m_feed = molecular_weight(*feed_fluid);
    const double m_inj = molecular_weight(*injection_fluid);
    const auto t_of = [&](std::size_t i) {
        double y = injectant_fractions[i];
        mass_to_mole_fraction(m_feed, m_inj, y);
        return (y - ym0) / (1.0 - ym0);
    };
    const double t_before = t_of(from - 1);
    while (point_count() > from) {
        const double t = t_of(point_count() - 1);
        if ((t - t_corner) * (t_before - t_corner) > 0.0 && std::fabs(t - t_corner) > kNoseSameMixture) break;
        drop_last_point();
    }
}

bool EnvPX::corner_in_step(SaturationCurve::Point& track, double stalled)
{
    // The nose's step from the work's point to its next crossed the near side's boundary
    // (followed along in `track`): the corner between them, by regula falsi on the variable the
    // step held, each trial solved on the nose's curve from an end of the bracket along its
    // tangent and the near side's boundary moved to its mixture, until their gap in ln P
    // vanishes (next to a critical point each solve may end where its steps stall at `stalled`).
    // The work's next point and `track` at the corner when true.
    Work& w = *work_;
    SaturationCurve& curve = *w.curve;
    SaturationCurve& other = *w.nose_curve;
    const std::size_t mi = std::size_t(curve.mixing());
    const std::size_t pi = std::size_t(curve.ln_p());
    const std::size_t held = std::size_t(nose_held);
    SaturationCurve::Point& a = w.point;
    SaturationCurve::Point& b = w.next;
    SaturationCurve::Point& trial = w.crossing;
    double ua = a.v[held], ub = b.v[held];
    SaturationCurve::Point& at_a = w.before;
    at_a = track;
    if (!move_on_curve(other, at_a, a.v[mi])) return false;
    double ga = a.v[pi] - at_a.v[pi];
    double gb = b.v[pi] - track.v[pi];
    for (int step = 0; step < kCornerSteps; ++step) {
        if (std::fabs(gb) <= kCornerConverged) return true;
        if (!(ga * gb <= 0.0) || !(std::fabs(ga - gb) > 0.0)) return false;
        const double s = ga / (ga - gb);
        const double u = ua + s * (ub - ua);
        // From either end along the curve's tangent there, the nearer first.
        bool solved = false;
        for (int side = 0; side < 2 && !solved; ++side) {
            SaturationCurve::Point& from = (s <= 0.5) == (side == 0) ? a : b;
            if (!curve.tangent(from, int(held), w.tangent, true)) continue;
            trial = from;
            const double move = u - from.v[held];
            for (std::size_t j = 0; j < trial.v.size(); ++j) trial.v[j] += move * w.tangent[j];
            solved = curve.solve(trial, int(held), u, 0.0, stalled);
        }
        if (!solved) return false;
        at_a = track;
        if (!move_on_curve(other, at_a, trial.v[mi])) return false;
        const double g = trial.v[pi] - at_a.v[pi];
        // The side of the bracket the trial replaces: the one with the gap of its sign.
        if ((g >= 0.0) == (gb >= 0.0)) {
            b = trial;
            track = at_a;
            ub = u;
            gb = g;
        } else {
            a = trial;
            ua = u;
            ga = g;
            if (std::fabs(g) <= kCornerConverged) {
                b = trial;
                track = at_a;
                return true;
            }
        }
    }
    return std::fabs(gb) <= kCornerConverged;
}

}  // namespace torquinal
