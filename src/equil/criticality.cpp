#include "equil/eos_solver.h"

#include "equil/ldlt.h"
#include "equil/search_support.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace torquinal {

namespace {

// Inverse iteration for the flattest mode of the feed's Gibbs surface: this many passes at most,
// ending early once the eigenvalue estimate stops moving.
constexpr int kModePasses = 60;
// The cubic form is a central difference of the quadratic form along the mode, over this
// step in units of the mode (each mole number moving at most this share of itself): small
// enough for the critical point solved from it to be right to 1e-9.
constexpr double kCubicStep = 1e-5;
// The critical point's Newton method: at most this many steps, forward differences of at most
// this size in ln T and ln P, done when a step moves both by at most the third, and by default
// never farther than the fourth from where it started.
constexpr int kCriticalNewtonSteps = 20;
constexpr double kCriticalDifference = 1e-7;
constexpr double kCriticalConverged = 1e-10;
constexpr double kCriticalReach = 1e-3;
// Next to the critical point of a nearly pure fluid the measures bend within 1e-8 in ln T and
// ln P (there the feed's volume follows T and P as steeply as the pure component's does at its
// own critical point): a difference of 1e-7 gives derivatives several times too large, and the
// steps shrink by a constant factor only. Each difference is therefore at most this share of
// the step before it, and at least the floor below which the cubic form's rounding (near 1e-9
// of its size for a dense liquid) spoils the derivatives. A step below the noise bound that is
// no shorter than half the one before has reached that rounding: the point is found to it.
constexpr double kDifferenceShare = 0.01;
constexpr double kCriticalLeastDifference = 1e-8;
constexpr double kCriticalNoise = 1e-8;
// A start of the mode separates the components when more than this share of its length lies
// off the feed's own direction (rounding leaves some 1e-16).
constexpr double kSeparatedShare = 1e-10;

// v^T M v for the packed lower triangle M of order n.
double packed_quadratic(const double* mat, const double* v, int n)
{
    double q = 0.0;
    for (int i = 0; i < n; ++i) {
        const double* row = mat + long(i) * (i + 1) / 2;
        double s = 0.0;
        for (int j = 0; j < i; ++j) s += row[j] * v[j];
        q += v[i] * (2.0 * s + row[i] * v[i]);
    }
    return q;
}

// Keeps v orthogonal to the feed's own direction (root_x, of unit length) and of unit length;
// false when nothing is left of it.
bool normalise_off_feed(double* v, const double* root_x, int n)
{
    double along = 0.0;
    for (int i = 0; i < n; ++i) along += v[i] * root_x[i];
    double norm = 0.0;
    for (int i = 0; i < n; ++i) {
        v[i] -= along * root_x[i];
        norm += v[i] * v[i];
    }
    norm = std::sqrt(norm);
    if (!(norm > 0.0) || !std::isfinite(norm)) return false;
    for (int i = 0; i < n; ++i) v[i] /= norm;
    return true;
}

// Whether v has more than rounding off the feed's own direction.
bool separates_from_feed(const double* v, const double* root_x, int n)
{
    double along = 0.0, size = 0.0;
    for (int i = 0; i < n; ++i) {
        along += v[i] * root_x[i];
        size += v[i] * v[i];
    }
    double off = 0.0;
    for (int i = 0; i < n; ++i) off += (v[i] - along * root_x[i]) * (v[i] - along * root_x[i]);
    return off > kSeparatedShare * kSeparatedShare * size;
}

// Inverse iteration from the unit vector u for the flattest mode of the scaled Hessian m (f its
// LDL^T factors), off the feed's own direction; u ends as the mode, w is scratch. Returns the
// eigenvalue estimate.
double flattest_mode(const double* m, const double* f, double* u, double* w, const double* root_x, int n)
{
    double lambda = packed_quadratic(m, u, n);
    for (int pass = 0; pass < kModePasses; ++pass) {
        std::copy(u, u + n, w);
        ldlt_solve_packed(f, w, n);
        if (!normalise_off_feed(w, root_x, n)) break;
        std::copy(w, w + n, u);
        const double next = packed_quadratic(m, u, n);
        const bool settled = std::fabs(next - lambda) <= 1e-14 * (1.0 + std::fabs(next));
        lambda = next;
        if (settled) break;
    }
    return lambda;
}

}  // namespace

void EOSolver::critical_mode_start(double* u, const double* root_x)
{
    // Wilson's volatilities separate light from heavy components as the critical mode of a
    // hydrocarbon mixture does.
    wilson_ln_k(u);
    for (int i = 0; i < n; ++i) u[i] *= root_x[i];
    if (separates_from_feed(u, root_x, n)) return;
    // Components alike in their volatilities (alike but for their interactions) leave nothing
    // of that start off the feed's own direction but rounding, whose direction, and with it the
    // orientation of the mode and the sign of the cubic form, would change from one state to
    // the next. They are told apart as the stability tests' starts tell them apart: by their
    // interactions with the feed, else by their amounts.
    std::fill(u, u + n, 0.0);
    scale_estimates(u, 1.0, 1.0);
    for (int i = 0; i < n; ++i) u[i] *= root_x[i];
}

double EOSolver::critical_cubic_form(double* u, const double* root_x, double* w, double* moved, double* f,
                                     double* mode)
{
    // The cubic form along dn = X^1/2 u: the change of dn^T H(n + s dn) dn over s, H the
    // Gibbs Hessian in mole numbers. A step keeps every mole number positive. u, moved and f
    // are overwritten.
    const double* x = feed.x;
    const long size = long(n) * (n + 1) / 2;
    double step = kCubicStep;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) {
        w[i] = root_x[i] * u[i];
        if (w[i] != 0.0) step = std::min(step, kCubicStep * x[i] / std::fabs(w[i]));
        scale += std::fabs(u[i] * u[i] * u[i]) / root_x[i];
    }
    if (mode != nullptr) std::copy(w, w + n, mode);
    PtrTo<EOS_C_Parms> shifted = new_parms();
    auto form_at = [&](double s) {
        double total = 0.0;
        for (int i = 0; i < n; ++i) total += x[i] + s * w[i];
        for (int i = 0; i < n; ++i) moved[i] = (x[i] + s * w[i]) / total;
        eos->set_composition(*shifted, {moved, std::size_t(n)});
        eos->set_pressure(*shifted, *pressure);
        int request = feed.root_kind > 0 ? 1 : -1;
        int label = 0;
        eos->solve_z(*shifted, request, label, request);
        eos->ln_fugacity(*shifted, {u, std::size_t(n)});
        ++*eval_count;
        eos->ln_fugacity_dn(*shifted, {f, std::size_t(size)});
        // n d ln phi/dn at the composition, over the total moles, plus the ideal part 1/n_i.
        for (long k = 0; k < size; ++k) f[k] /= total;
        for (int i = 0; i < n; ++i) f[long(i) * (i + 3) / 2] += 1.0 / (moved[i] * total);
        return packed_quadratic(f, w, n);
    };
    const double cubic = (form_at(step) - form_at(-step)) / (2.0 * step);
    return scale > 0.0 ? cubic / scale : 0.0;
}

EOSolver::CriticalMeasures EOSolver::critical_measures(double* mode)
{
    CriticalMeasures result;
    ScratchMark mark(*this);
    const long size = long(n) * (n + 1) / 2;
    double* m = take(size);
    double* f = take(size);
    double* u = take(n);
    double* w = take(n);
    double* root_x = take(n);
    double* inv_x = take(n);
    double* start = take(n);
    // The mode of the solver's components, scattered to the cell's order at the end.
    double* own_mode = mode != nullptr && cell_index != nullptr ? take(n) : mode;
    const double* x = feed.x;

    begin_feed();
    const int hint = feed.root_kind;
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, hint);
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*eval_count;

    // M = X^1/2 (n d ln phi/dn + X^-1) X^1/2, the Hessian of the Gibbs energy in the scaled
    // mole numbers: 1 along the feed itself (sqrt x), and singular on the spinodal.
    newton_matrix(feed, 1.0, m, inv_x);
    for (int i = 0; i < n; ++i) root_x[i] = std::sqrt(x[i]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) m[long(i) * (i + 1) / 2 + j] *= root_x[i] * root_x[j];
    std::copy(m, m + size, f);
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(f, pmin, pabs, n);

    critical_mode_start(u, root_x);
    if (!normalise_off_feed(u, root_x, n)) return result;
    std::copy(u, u + n, start);
    const double lambda = pabs > 0.0 ? flattest_mode(m, f, u, w, root_x, n) : packed_quadratic(m, u, n);
    result.lambda = pabs > 0.0 ? lambda : 0.0;
    // The mode keeps the orientation of its start: each pass of the inverse iteration flips it
    // where the eigenvalue is negative, and the cubic form below changes sign with it, so that
    // it would jump where the eigenvalue passes 0, on the critical point itself.
    double along_start = 0.0;
    for (int i = 0; i < n; ++i) along_start += u[i] * start[i];
    if (along_start < 0.0)
        for (int i = 0; i < n; ++i) u[i] = -u[i];
    result.cubic = critical_cubic_form(u, root_x, w, start, f, own_mode);
    if (own_mode != mode) scatter(own_mode, mode, 0.0);
    return result;
}

bool PVTCell::at_critical_point(double tolerance, double* lambda, double* cubic, std::vector<double>* mode)
{
    if (!prepare()) return false;
    const int kept_evaluations = eval_count;
    EOSolver::CriticalMeasures measures;
    {
        EOSolver solver(*this);
        if (mode != nullptr) mode->assign(std::size_t(n), 0.0);
        measures = solver.critical_measures(mode != nullptr ? mode->data() : nullptr);
    }
    eval_count = kept_evaluations;
    if (lambda != nullptr) *lambda = measures.lambda;
    if (cubic != nullptr) *cubic = measures.cubic;
    return std::fabs(measures.lambda) <= tolerance && std::fabs(measures.cubic) <= tolerance;
}

namespace {

// Newton's method for the two criticality conditions in two coordinates (u, v) of the cell's
// state, which `place(u, v)` sets; the Jacobian by forward differences. True, with u and v at
// the critical point, when the steps settle within reach of the start; else u and v stay. The
// cell is left wherever `place` put it last.
template <class Place>
bool newton_on_criticality(PVTCell& cell, double& u, double& v, double reach, Place&& place)
{
    const double u0 = u, v0 = v;
    double a0 = u, b0 = v;
    auto measures_at = [&](double a, double b, double& lambda, double& cubic) {
        place(a, b);
        cell.at_critical_point(0.0, &lambda, &cubic);
        return std::isfinite(lambda) && std::isfinite(cubic);
    };
    bool converged = false;
    double h = kCriticalDifference;
    double last_move = 0.0;
    for (int step = 0; step < kCriticalNewtonSteps && !converged; ++step) {
        double l0 = 0.0, c0 = 0.0, lu1 = 0.0, cu1 = 0.0, lv1 = 0.0, cv1 = 0.0;
        if (!measures_at(a0, b0, l0, c0) || !measures_at(a0 + h, b0, lu1, cu1) || !measures_at(a0, b0 + h, lv1, cv1))
            break;
        const double a = (lu1 - l0) / h, b = (lv1 - l0) / h;
        const double c = (cu1 - c0) / h, d = (cv1 - c0) / h;
        const double det = a * d - b * c;
        if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) break;
        const double du = -(d * l0 - b * c0) / det;
        const double dv = -(a * c0 - c * l0) / det;
        if (!std::isfinite(du) || !std::isfinite(dv)) break;
        a0 += du;
        b0 += dv;
        // Done when the step is below the tolerance, or below the measures' noise and no
        // longer shrinking: the rounding of the measures then decides the steps.
        const double move = std::max(std::fabs(du), std::fabs(dv));
        converged = move <= kCriticalConverged || (move <= kCriticalNoise && move > 0.5 * last_move);
        last_move = move;
        h = std::clamp(kDifferenceShare * move, kCriticalLeastDifference, kCriticalDifference);
        const bool far = std::fabs(a0 - u0) > reach || std::fabs(b0 - v0) > reach;
        if (far) {
            converged = false;
            break;
        }
    }
    if (!converged) return false;
    u = a0;
    v = b0;
    return true;
}

}  // namespace

bool PVTCell::solve_critical_point(double reach)
{
    // Newton's method on ln T and ln P; the cell ends at the critical point found, or where it
    // started.
    const UnitValue t0 = temperature, p0 = pressure;
    double lt = std::log(t0.value), lp = std::log(p0.value);
    const double limit = std::max(reach, kCriticalReach);
    const bool converged = newton_on_criticality(*this, lt, lp, limit, [&](double a, double b) {
        temperature.value = std::exp(a);
        pressure.value = std::exp(b);
    });
    temperature = t0;
    pressure = p0;
    if (!converged) return false;
    temperature.value = std::exp(lt);
    pressure.value = std::exp(lp);
    return true;
}

bool PVTCell::solve_critical_mixture(double& fraction, const std::function<void(double)>& mix, double reach)
{
    // Newton's method on ln s and ln P, s the mixing fraction: in logarithms the steps and
    // the reach are relative, as they are for the temperature, and a mixture never leaves its
    // segment through s = 0.
    const UnitValue p0 = pressure;
    if (!(fraction > 0.0)) {
        mix(fraction);
        return false;
    }
    double ls = std::log(fraction), lp = std::log(p0.value);
    const bool converged =
        newton_on_criticality(*this, ls, lp, std::max(reach, kCriticalReach), [&](double a, double b) {
            mix(std::exp(a));
            pressure.value = std::exp(b);
        });
    pressure = p0;
    if (converged) {
        fraction = std::exp(ls);
        pressure.value = std::exp(lp);
    }
    mix(fraction);
    return converged;
}

}  // namespace torquinal
