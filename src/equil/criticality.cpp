#include "equil/eos_solver.h"

#include "equil/ldlt.h"
#include "equil/search_support.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Inverse iteration for the flattest mode of the feed's Gibbs surface: this many passes at most,
// ending early once the eigenvalue estimate stops moving.
constexpr int kModePasses = 60;
// The cubic form is a central difference of the quadratic form along the mode, over this
// step in units of the mode (each mole number moving at most this share of itself).
constexpr double kCubicStep = 1e-4;

}  // namespace

EOSolver::CriticalMeasures EOSolver::critical_measures()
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
    double* moved = take(n);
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

    auto quadratic = [&](const double* mat, const double* v) {
        double q = 0.0;
        for (int i = 0; i < n; ++i) {
            const double* row = mat + long(i) * (i + 1) / 2;
            double s = 0.0;
            for (int j = 0; j < i; ++j) s += row[j] * v[j];
            q += v[i] * (2.0 * s + row[i] * v[i]);
        }
        return q;
    };
    // Keeps v orthogonal to the feed's own direction and of unit length; false when nothing
    // is left of it.
    auto normalise = [&](double* v) {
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
    };

    // Start from Wilson's volatilities, which separate light from heavy components as the
    // critical mode of a hydrocarbon mixture does.
    wilson_ln_k(u);
    for (int i = 0; i < n; ++i) u[i] *= root_x[i];
    if (!normalise(u)) return result;
    double lambda = quadratic(m, u);
    for (int pass = 0; pass < kModePasses && pabs > 0.0; ++pass) {
        std::copy(u, u + n, w);
        ldlt_solve_packed(f, w, n);
        if (!normalise(w)) break;
        std::copy(w, w + n, u);
        const double next = quadratic(m, u);
        const bool settled = std::fabs(next - lambda) <= 1e-14 * (1.0 + std::fabs(next));
        lambda = next;
        if (settled) break;
    }
    result.lambda = pabs > 0.0 ? lambda : 0.0;

    // The cubic form along dn = X^1/2 u: the change of dn^T H(n + s dn) dn over s, H the
    // Gibbs Hessian in mole numbers. A step keeps every mole number positive.
    double step = kCubicStep;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) {
        w[i] = root_x[i] * u[i];
        if (w[i] != 0.0) step = std::min(step, kCubicStep * x[i] / std::fabs(w[i]));
        scale += std::fabs(u[i] * u[i] * u[i]) / root_x[i];
    }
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
        return quadratic(f, w);
    };
    const double cubic = (form_at(step) - form_at(-step)) / (2.0 * step);
    result.cubic = scale > 0.0 ? cubic / scale : 0.0;
    return result;
}

bool PVTCell::at_critical_point(double tolerance, double* lambda, double* cubic)
{
    if (!prepare()) return false;
    const int kept_evaluations = eval_count;
    EOSolver::CriticalMeasures measures;
    {
        EOSolver solver(*this);
        measures = solver.critical_measures();
    }
    eval_count = kept_evaluations;
    if (lambda != nullptr) *lambda = measures.lambda;
    if (cubic != nullptr) *cubic = measures.cubic;
    return std::fabs(measures.lambda) <= tolerance && std::fabs(measures.cubic) <= tolerance;
}

}  // namespace torquinal
