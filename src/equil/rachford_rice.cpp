#include "equil/eos_solver.h"
#include "base/num_constants.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Positions of the Rachford-Rice counters in the statistics record.
enum RRCounter { kIterations = 0, kEvaluations = 1, kSideChanges = 2, kPoleEstimates = 3,
                 kBracketResets = 4, kBoundaryAnswers = 5, kNotConverged = 13 };

// The material balance at beta = 0 (terms z M) or at beta = 1 (terms z M / K), its derivative
// and the sum of the magnitudes of its terms, the scale of its rounding.
void boundary_sums(bool at_zero, int n, const double* z, const double* M, const double* N,
                   double& f, double& fp, double& A)
{
    f = fp = A = 0.0;
    for (int i = 0; i < n; ++i) {
        const double m = at_zero ? M[i] : M[i] * N[i];
        const double t = z[i] * m;
        f += t;
        A += std::fabs(t);
        fp -= t * m;
    }
}

void normalise(double* v, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i];
    if (std::fabs(sum - 1.0) > rr_tol)
        for (int i = 0; i < n; ++i) v[i] /= sum;
}

}  // namespace

int EOSolver::rachford_rice(RRResult& res, double* q, double a, bool restart, double c)
{
    const double* z = feed.x;
    c = std::max(c, rr_tol);
    if (a <= 0.0) a = std::cbrt(c);

    int imin = 0, imax = 0;
    find_min_max(ln_k, n, imin, imax);
    res.imin = imin;
    res.imax = imax;
    double lo = ln_k[imin];
    double hi = ln_k[imax];
    res.trivial = hi - lo <= a;
    // K-values that all sit on one side of 1, but within a of it, are moved to straddle 1 by
    // a hair, so that a split at a phase boundary can still be found.
    if (!(lo < 0.0 && 0.0 < hi) && !res.trivial) {
        const double d = hi > 0.0 ? lo : hi;
        if (std::fabs(d) <= a) {
            const double hair = hi > 0.0 ? -0x1p-53 : 0x1p-53;
            for (int i = 0; i < n; ++i) ln_k[i] = (ln_k[i] - d) + hair;
            lo = ln_k[imin];
            hi = ln_k[imax];
        }
    }
    res.solvable = (lo < 0.0 && 0.0 < hi) || (std::fabs(hi) <= a && std::fabs(lo) <= a);
    res.in_bounds = hi <= num_limits.ln_huge && lo >= num_limits.ln_tiny;
    if (!res.solvable || !res.in_bounds || res.trivial) return 0;

    // K - 1 from expm1 keeps its digits near K = 1, where the poles run off to infinity;
    // farther out the subtraction loses nothing.
    double* M = liquid.ln_phi;
    double* N = vapor.ln_phi;
    for (int i = 0; i < n; ++i) {
        k[i] = std::exp(ln_k[i]);
        M[i] = std::fabs(ln_k[i]) < num_limits.ln2 ? std::expm1(ln_k[i]) : k[i] - 1.0;
        N[i] = 1.0 / k[i];
    }

    IterStats::Counters counts{};
    int iterations = 0;
    int status = 1;
    double lambda = liquid.amount;
    double beta = vapor.amount;
    double f = 0.0, fp = 0.0, A = 0.0;

    auto finish_stats = [&]() {
        if (counts[kEvaluations] > 0) {
            counts[kIterations] = iterations;
            iter_stats::rachford_rice().add(counts);
        }
    };

    // A start exactly at a boundary (the incipient phase of a stability test, a saturation
    // point) may already satisfy the balance there.
    if (restart && lambda * beta == 0.0) {
        const bool at_zero = beta == 0.0;
        boundary_sums(at_zero, n, z, M, N, f, fp, A);
        ++counts[kEvaluations];
        if (std::fabs(f) <= std::max(A, 1.0) * c) {
            double* x = liquid.x;
            double* y = vapor.x;
            for (int i = 0; i < n; ++i) {
                q[i] = at_zero ? 1.0 : N[i];
                x[i] = q[i] * z[i];
                y[i] = k[i] * x[i];
            }
            normalise(at_zero ? y : x, n);
            if (at_zero) {
                copy_doubles(z, x, n);
                liquid.amount = 1.0;
                vapor.amount = 0.0;
            } else {
                copy_doubles(z, y, n);
                liquid.amount = 0.0;
                vapor.amount = 1.0;
            }
            res.deriv = -fp;
            ++counts[kBoundaryAnswers];
            finish_stats();
            return 1;
        }
        ++iterations;
        if (fp < 0.0) {
            const double step = -f / fp;
            beta += step;
            lambda -= step;
        }
    }

    // Work in r, the distance of beta from the nearer pole: close to a pole, 1 + beta M_i
    // formed directly loses every significant digit, while M_i r + D_i does not.
    const double p_lo = -1.0 / M[imax];
    const double p_hi = -1.0 / M[imin];
    const double width = p_hi - p_lo;
    const double h = 0.501 * width;
    int s;
    double r;
    if (beta > 0.5 * (p_hi + p_lo)) {
        s = -1;
        r = -k[imin] * p_hi - lambda;
    } else {
        s = 1;
        r = beta - p_lo;
    }
    double X = s * width;
    // Per side (index 0: pole p_lo, 1: pole p_hi) the bracket of r: W on the pole's side,
    // U on the far side.
    double Wb[2] = {0.0, 0.0};
    double Ub[2] = {width, -width};
    bool formed[2] = {false, false};
    bool estimated[2] = {false, false};
    double* Dv[2] = {liquid.x, vapor.x};
    auto side = [](int sign) { return sign > 0 ? 0 : 1; };

    for (;;) {
        // Place r on the nearer side, inside its bracket. Each pass either leaves r in place
        // or moves it strictly inside, so two passes suffice; the bound is a guard.
        for (int pass = 0; pass < 8; ++pass) {
            if (s * r > h) {
                const int from = side(s);
                const int to = side(-s);
                const double inner = Ub[from] - X;
                const double outer = Wb[from] - X;
                // The new side is -s: a bound moves inward when -s times it grows.
                if (-s * inner > -s * Wb[to]) Wb[to] = inner;
                if (-s * outer < -s * Ub[to]) Ub[to] = outer;
                r -= X;
                s = -s;
                X = -X;
                ++counts[kSideChanges];
            }
            const int si = side(s);
            const int p = s > 0 ? imax : imin;
            const double pole = s > 0 ? p_lo : p_hi;
            double* D = Dv[si];
            if (!formed[si]) {
                // Far from K = 1 the difference of the K themselves is the more accurate.
                if (std::fabs(ln_k[p]) >= num_limits.ln2)
                    for (int i = 0; i < n; ++i) D[i] = (k[i] - k[p]) * pole;
                else
                    for (int i = 0; i < n; ++i) D[i] = (M[i] - M[p]) * pole;
                formed[si] = true;
            }
            const double W = Wb[si];
            const double U = Ub[si];
            if (!estimated[si] && (r - W) * s <= 0.0) {
                // Close to the pole the pole component's term w0/r dominates the rest.
                double C = 0.0;
                double w0 = 0.0;
                for (int i = 0; i < n; ++i) {
                    if (D[i] != 0.0)
                        C -= M[i] * z[i] / D[i];
                    else
                        w0 += z[i];
                }
                r = (C - w0 / U) * s > 0.0 ? w0 / C : U;
                estimated[si] = true;
                ++counts[kPoleEstimates];
            }
            if ((r - W) * s <= 0.0 || (r - U) * s >= 0.0) {
                ++counts[kBracketResets];
                if (W == 0.0) {
                    const double aU = std::fabs(U);
                    if (aU <= 4.0 && (aU >= 0.5 || aU <= num_limits.sqrt_tiny))
                        r = U / 2.0;
                    else if (aU < 0.5 && aU > num_limits.sqrt_tiny)
                        r = aU * U;
                    else
                        r = s * std::sqrt(aU);
                } else {
                    r = s * std::sqrt(std::fabs(W)) * std::sqrt(std::fabs(U));
                }
                if (s * r > h) continue;
            }
            break;
        }

        const double* D = Dv[side(s)];
        f = fp = A = 0.0;
        for (int i = 0; i < n; ++i) {
            const double inv = 1.0 / (M[i] * r + D[i]);
            const double t = z[i] * M[i] * inv;
            f += t;
            A += std::fabs(t);
            fp -= t * M[i] * inv;
        }
        ++iterations;
        ++counts[kEvaluations];
        if (std::fabs(f) <= A * c) break;
        if (iterations >= solver_limits.rachford_rice_iterations) {
            errors->add_warning("Rachford-Rice convergence failed during phase split calculations");
            status = -1;
            counts[kNotConverged] = 1;
            break;
        }

        double& W = Wb[side(s)];
        double& U = Ub[side(s)];
        if (s > 0) {
            if (f >= 0.0) W = r;
            if (f <= 0.0) U = r;
        } else {
            if (f <= 0.0) W = r;
            if (f >= 0.0) U = r;
        }
        const double newton = f / fp;
        const double y = newton / r;
        if (y == 0.0)
            r = W;
        else if (std::fabs(y) >= 1.0)
            r = y >= 1.0 ? W : U;
        else if (y > 0.0)
            r = r * (1.0 - y);
        else
            // Moving away from the pole: Newton on the reciprocal distance, which the pole
            // term makes nearly linear.
            r = r / (1.0 + y / (1.0 + newton / (r - X)));
    }

    res.deriv = -fp;
    const int p = s > 0 ? imax : imin;
    const double pole = s > 0 ? p_lo : p_hi;
    beta = pole + r;
    lambda = -k[p] * pole - r;
    if (lambda * beta < -1.0 / c) {
        res.trivial = true;
        finish_stats();
        return status * iterations;
    }

    bool at_zero = false;
    bool at_one = false;
    const double product = lambda * beta;
    if (restart && product != 0.0 && std::fabs(product) <= num_limits.sqrt_eps) {
        double fb = 0.0, fpb = 0.0, Ab = 0.0;
        const bool near_one = lambda <= beta;
        boundary_sums(!near_one, n, z, M, N, fb, fpb, Ab);
        ++iterations;
        ++counts[kEvaluations];
        if (std::fabs(fb) <= std::max(Ab, 1.0) * c) {
            at_one = near_one;
            at_zero = !near_one;
            beta = near_one ? 1.0 : 0.0;
            lambda = 1.0 - beta;
            res.deriv = -fpb;
            ++counts[kBoundaryAnswers];
        }
    }

    double* x = liquid.x;
    double* y = vapor.x;
    if (at_zero) {
        for (int i = 0; i < n; ++i) {
            q[i] = 1.0;
            x[i] = z[i];
            y[i] = k[i] * z[i];
        }
    } else if (at_one) {
        for (int i = 0; i < n; ++i) {
            q[i] = N[i];
            x[i] = N[i] * z[i];
            y[i] = z[i];
        }
    } else {
        const double* D = Dv[side(s)];
        for (int i = 0; i < n; ++i) q[i] = 1.0 / (M[i] * r + D[i]);
        for (int i = 0; i < n; ++i) {
            x[i] = q[i] * z[i];
            y[i] = k[i] * x[i];
        }
    }
    constexpr double floor = 1000.0 * DBL_MIN;
    for (int i = 0; i < n; ++i) {
        if (x[i] <= floor) {
            x[i] = floor;
            res.in_bounds = false;
        }
        if (y[i] <= floor) {
            y[i] = floor;
            res.in_bounds = false;
        }
    }
    normalise(x, n);
    normalise(y, n);
    liquid.amount = lambda;
    vapor.amount = beta;
    finish_stats();
    return status * iterations;
}

}  // namespace torquinal
