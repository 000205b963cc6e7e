// The critical point on the line of mixtures from starts beside it: Newton's method on the
// criticality conditions, and, next to a near-critical injectant, where that method runs off
// from the rows of a pass from dew to bubble points, a damped method from the rows and from
// starts spread over the nose beyond them at the pressure where the smallest eigenvalue of the
// Gibbs-energy Hessian dips.

#include "envelope/env_px.h"

#include "envelope/env_px_support.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// The damped criticality Newton method: its steps, the difference of its Jacobian, the step
// (in ln x and ln P) at which it has converged, the shortest part of a step it tries, and
// the step at which it has settled when no part of it shrinks the conditions.
constexpr int kDampedSteps = 40;
constexpr double kDampedDifference = 1e-7;
constexpr double kDampedConverged = 1e-10;
constexpr double kDampedShortest = 1.0 / 64.0;
constexpr double kDampedSettled = 1e-7;
// The starts of the damped method spread over the nose beyond a pass.
constexpr int kNoseStarts = 4;
// The scan for the dip of the smallest eigenvalue in ln P (2 kDipScan + 1 pressures kDipStep
// apart about the start), and its location.
constexpr int kDipScan = 20;
constexpr double kDipStep = 5e-4;
constexpr double kDipTolerance = 1e-7;
constexpr int kDipEvaluations = 60;
// Beyond a pass between two rows of one grid mixture, the nose reaches at most to the next grid
// mixture, which lies at 0.4 times its smaller fraction and more.
constexpr double kNoseReach = 0.4;

}  // namespace

bool EnvPX::damped_critical_mixture(PVTCell& cell, double x, double p, bool by_feed, double& f, double& y)
{
    // Newton's method on the criticality conditions in ln x (x the smaller fraction) and ln P,
    // each step cut back until the conditions shrink as the step predicts (their residual,
    // measured through the step's own Jacobian, falls). Next to a pure injectant above its
    // critical temperature the conditions bend sharply in the mixture: a full step from the
    // saturation points beside the critical mixture overshoots it by twice its distance and
    // more, and an undamped method runs off to the pure fluid.
    auto place = [&](double a, double b) {
        const double s = std::exp(a);
        f = by_feed ? s : 1.0 - s;
        y = by_feed ? 1.0 - s : s;
        mix_into(*cell.feed, f, y);
        cell.pressure.value = std::exp(b);
    };
    auto measures = [&](double a, double b, double& lambda, double& cubic) {
        place(a, b);
        cell.at_critical_point(0.0, &lambda, &cubic);
        return std::isfinite(lambda) && std::isfinite(cubic);
    };
    const double a_start = std::log(x), b_start = std::log(p);
    double a = a_start, b = b_start;
    // A trial stays a mixture (the smaller fraction below 1) within reach of the start.
    const auto within = [&](double u, double v) {
        return u < 0.0 && std::fabs(u - a_start) <= kCriticalPassReach && std::fabs(v - b_start) <= kCriticalPassReach;
    };
    set_cell_pressure(cell, p);
    for (int step = 0; step < kDampedSteps; ++step) {
        double l0 = 0.0, c0 = 0.0, la = 0.0, ca = 0.0, lb = 0.0, cb = 0.0;
        if (a + kDampedDifference >= 0.0 || !measures(a, b, l0, c0) || !measures(a + kDampedDifference, b, la, ca) ||
            !measures(a, b + kDampedDifference, lb, cb))
            return false;
        const double ja = (la - l0) / kDampedDifference, jb = (lb - l0) / kDampedDifference;
        const double jc = (ca - c0) / kDampedDifference, jd = (cb - c0) / kDampedDifference;
        const double det = ja * jd - jb * jc;
        if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
        const auto newton_step = [&](double l, double c, double& du, double& dv) {
            du = -(jd * l - jb * c) / det;
            dv = -(ja * c - jc * l) / det;
            return std::isfinite(du) && std::isfinite(dv);
        };
        double du = 0.0, dv = 0.0;
        if (!newton_step(l0, c0, du, dv)) return false;
        const double size = std::hypot(du, dv);
        if (size <= kDampedConverged && within(a + du, b + dv)) {
            place(a + du, b + dv);
            return true;
        }
        bool accepted = false;
        for (double t = 1.0; t >= kDampedShortest && !accepted; t *= 0.5) {
            double l1 = 0.0, c1 = 0.0, eu = 0.0, ev = 0.0;
            if (within(a + t * du, b + t * dv) && measures(a + t * du, b + t * dv, l1, c1) &&
                newton_step(l1, c1, eu, ev) && std::hypot(eu, ev) <= (1.0 - 0.25 * t) * size) {
                a += t * du;
                b += t * dv;
                accepted = true;
            }
        }
        if (!accepted) {
            // Within a few digits of the noise of the measures no step shrinks them further: a
            // step this short has settled.
            if (size > kDampedSettled || !within(a + du, b + dv)) return false;
            place(a + du, b + dv);
            return true;
        }
    }
    return false;
}

bool EnvPX::critical_mixture_on_nose(PVTCell& cell, double x_from, double x_to, double p, bool by_feed, double& f,
                                     double& y)
{
    // The damped method settles only from close by, and the criticality measures bend so
    // sharply next to a pure fluid that the saturation points beside the critical mixture may
    // lie beyond that: starts spread evenly in ln x from x_from toward x_to. There the smallest
    // eigenvalue also dips sharply in the pressure, within a part in a thousand of it: each
    // start takes the pressure of that dip.
    if (!(x_from > 0.0 && x_to > 0.0)) return false;
    for (int i = 0; i <= kNoseStarts; ++i) {
        const double x = x_from * std::pow(x_to / x_from, double(i) / kNoseStarts);
        if (!(x < 1.0)) continue;
        mix_into(*cell.feed, by_feed ? x : 1.0 - x, by_feed ? 1.0 - x : x);
        set_cell_pressure(cell, p);
        auto minus_lambda = [&](double lp, double& value) {
            cell.pressure.value = std::exp(lp);
            double lambda = 0.0;
            cell.at_critical_point(0.0, &lambda, nullptr);
            value = -lambda;
            return std::isfinite(lambda);
        };
        // The lowest of a scan, then its neighbours' bracket searched for the dip.
        const double lp0 = std::log(p);
        double best = lp0, best_value = -HUGE_VAL;
        for (int j = -kDipScan; j <= kDipScan; ++j) {
            double value = 0.0;
            const double lp = lp0 + j * kDipStep;
            if (minus_lambda(lp, value) && value > best_value) {
                best = lp;
                best_value = value;
            }
        }
        if (!(best_value > -HUGE_VAL)) continue;
        double lp_dip = best, dip_value = best_value;
        locate_maximum(minus_lambda, best - kDipStep, best + kDipStep, lp_dip, dip_value, kDipTolerance,
                       kDipEvaluations);
        if (damped_critical_mixture(cell, x, std::exp(lp_dip), by_feed, f, y)) return true;
    }
    return false;
}

bool EnvPX::damped_critical_mixture_from(PVTCell& cell, const double (*starts)[2], int count, bool by_feed, double& f,
                                         double& y)
{
    for (int i = 0; i < count; ++i) {
        const double x = starts[i][0];
        if (x > 0.0 && x < 1.0 && damped_critical_mixture(cell, x, starts[i][1], by_feed, f, y)) return true;
    }
    return false;
}

bool EnvPX::critical_mixture_of_pass(PVTCell& cell, const double (&starts)[3][2], bool by_feed, double& f, double& y)
{
    // The damped method from the pass's starts (its rows' mixtures, the first their mean), then
    // over the nose beyond the rows toward the next grid mixture.
    const double x_end = std::min(starts[1][0], starts[2][0]);
    return damped_critical_mixture_from(cell, starts, 3, by_feed, f, y) ||
           critical_mixture_on_nose(cell, x_end, kNoseReach * x_end, starts[0][1], by_feed, f, y);
}

bool EnvPX::solve_critical_mixture_from(PVTCell& cell, const double (&starts)[3][2], int count, bool by_feed, double& f,
                                        double& y, bool pass)
{
    // So close to a critical point either kind of saturation point may lie on either side of
    // it, and the critical mixture may lie beyond the mixtures where it was found (on the nose
    // of the boundary past the last mixture that splits, up to a grid step away): Newton's
    // method on the criticality conditions may move the smaller fraction by up to a factor e
    // from each start (its smaller fraction, pressure) in turn. Next to a pure fluid the
    // criticality measures turn rough in that method's last steps: a second solve from each
    // start moves the fraction plus nine times its start, which widens its last step tenfold.
    // The cell ends at the critical point when it is solved.
    double offset = 0.0;
    auto mix = [&](double s) {
        const double x = s - offset;
        f = by_feed ? x : 1.0 - x;
        y = by_feed ? 1.0 - x : x;
        mix_into(*cell.feed, f, y);
    };
    for (int i = 0; i < count; ++i) {
        const double x = starts[i][0];
        if (!(x > 0.0 && x < 1.0)) continue;
        for (const double widening : {0.0, kCollapseWidening}) {
            offset = widening * x;
            double s = x + offset;
            set_cell_pressure(cell, starts[i][1]);
            mix(s);
            if (cell.solve_critical_mixture(s, mix, kCriticalPassReach)) return true;
        }
    }
    return pass && critical_mixture_of_pass(cell, starts, by_feed, f, y);
}

bool EnvPX::split_next_to_curve_point(PVTCell& cell, const SaturationCurve::Point& q)
{
    // Next to a critical point (every K-value within a factor 10 of 1) a saturation search may
    // not settle on a point of the followed boundary, which is a saturation point of its
    // mixture all the same: the state next to it, split from its K-values.
    Work& w = *work_;
    const auto ln_k_end = q.v.begin() + w.curve->mixing();
    if (!std::all_of(q.v.begin(), ln_k_end, [](double ln_k) { return std::fabs(ln_k) <= kNearCriticalSpread; }))
        return false;
    set_cell_pressure(cell, std::exp(q.v[std::size_t(w.curve->ln_p())]));
    if (!w.curve->split_next_to(cell, q, kBoundaryAmount)) return false;
    // K-values that close together also belong to two liquids far from their critical point
    // (a carbon dioxide-rich liquid beside an oil, Kmin/Kmax 0.4), whose line the search refused
    // because a third phase is more stable there: past the corner where a gas takes over the
    // boundary, the followed line runs on inside the gas's two-phase region. The mixture's own
    // flash at that state tells: a split with more than a trace of each phase is no state next
    // to its boundary.
    cell.save(w.next_to_curve);
    cell.flash();
    const bool inside = cell.phase_count >= 2 && std::min(cell.liquid.amount, cell.vapor.amount) > kInsideSplitAmount;
    cell.restore_and_check(w.next_to_curve);
    return !inside;
}

}  // namespace torquinal
