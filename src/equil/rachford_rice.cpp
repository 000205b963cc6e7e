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

// Index of the bracket of a side: 0 for the pole p_lo (s > 0), 1 for the pole p_hi.
int side_index(int sign) { return sign > 0 ? 0 : 1; }

// What the steps of the iteration share: the feed, K and the two forms of it the balance
// divides by, the phase amounts, and the distance r of beta from the nearer pole with a
// bracket of r per side.
struct RRState {
    RRState(EOSolver& solver, const EOSolver::RRResult& res, double c)
        : n(solver.n), z(solver.feed.x), ln_k(solver.ln_k), k(solver.k), M(solver.liquid.ln_phi),
          N(solver.vapor.ln_phi), imin(res.imin), imax(res.imax), c(c),
          Dv{solver.liquid.x, solver.vapor.x}
    {
    }

    int n;
    const double* z;
    const double* ln_k;
    double* k;
    double* M;   // K - 1
    double* N;   // 1 / K
    int imin;
    int imax;
    double c;

    IterStats::Counters counts{};
    int iterations = 0;
    int status = 1;
    double lambda = 0.0;
    double beta = 0.0;
    double f = 0.0, fp = 0.0, A = 0.0;

    // The poles and the distance r from the nearer one (s = 1: p_lo, s = -1: p_hi); X is the
    // signed distance between the poles seen from the current side.
    double p_lo = 0.0;
    double p_hi = 0.0;
    double width = 0.0;
    double h = 0.0;
    int s = 1;
    double r = 0.0;
    double X = 0.0;
    // Per side the bracket of r: W on the pole's side, U on the far side.
    double Wb[2] = {0.0, 0.0};
    double Ub[2] = {0.0, 0.0};
    bool formed[2] = {false, false};
    bool estimated[2] = {false, false};
    double* Dv[2];

    // The record gets a copy: the counters' address taken would keep the whole state in
    // memory through the iteration.
    void finish_stats() const
    {
        if (counts[kEvaluations] > 0) {
            IterStats::Counters record = counts;
            record[kIterations] = iterations;
            iter_stats::rachford_rice().add(record);
        }
    }
};

// K-values that all sit on one side of 1, but within a of it, are moved to straddle 1 by a
// hair, so that a split at a phase boundary can still be found.
void straddle_one(double* ln_k, int n, int imin, int imax, double a, double& lo, double& hi)
{
    const double d = hi > 0.0 ? lo : hi;
    if (std::fabs(d) <= a) {
        const double hair = hi > 0.0 ? -0x1p-53 : 0x1p-53;
        for (int i = 0; i < n; ++i) ln_k[i] = (ln_k[i] - d) + hair;
        lo = ln_k[imin];
        hi = ln_k[imax];
    }
}

// Whether the cell's K-values admit a split: on both sides of 1 (or all within a of 1),
// representable, and spread by more than a. Sets the flags and extreme components of res.
bool k_values_admit_split(EOSolver& solver, EOSolver::RRResult& res, double a)
{
    double* ln_k = solver.ln_k;
    int imin = 0, imax = 0;
    find_min_max(ln_k, solver.n, imin, imax);
    res.imin = imin;
    res.imax = imax;
    double lo = ln_k[imin];
    double hi = ln_k[imax];
    res.trivial = hi - lo <= a;
    if (!(lo < 0.0 && 0.0 < hi) && !res.trivial) straddle_one(ln_k, solver.n, imin, imax, a, lo, hi);
    res.solvable = (lo < 0.0 && 0.0 < hi) || (std::fabs(hi) <= a && std::fabs(lo) <= a);
    res.in_bounds = hi <= num_limits.ln_huge && lo >= num_limits.ln_tiny;
    return res.solvable && res.in_bounds && !res.trivial;
}

// K, K - 1 and 1/K. K - 1 from expm1 keeps its digits near K = 1, where the poles run off to
// infinity; farther out the subtraction loses nothing.
void form_k(RRState& st)
{
    for (int i = 0; i < st.n; ++i) {
        st.k[i] = std::exp(st.ln_k[i]);
        st.M[i] = std::fabs(st.ln_k[i]) < num_limits.ln2 ? std::expm1(st.ln_k[i]) : st.k[i] - 1.0;
        st.N[i] = 1.0 / st.k[i];
    }
}

// A start exactly at a boundary (the incipient phase of a stability test, a saturation point)
// may already satisfy the balance there: then the split is that boundary, written into the
// records. Otherwise one Newton step from the boundary moves the amounts into the open.
bool accept_start_boundary(RRState& st, EOSolver& solver, EOSolver::RRResult& res, double* q)
{
    const int n = st.n;
    const double* z = st.z;
    const bool at_zero = st.beta == 0.0;
    boundary_sums(at_zero, n, z, st.M, st.N, st.f, st.fp, st.A);
    ++st.counts[kEvaluations];
    if (std::fabs(st.f) <= std::max(st.A, 1.0) * st.c) {
        double* x = solver.liquid.x;
        double* y = solver.vapor.x;
        for (int i = 0; i < n; ++i) {
            q[i] = at_zero ? 1.0 : st.N[i];
            x[i] = q[i] * z[i];
            y[i] = st.k[i] * x[i];
        }
        normalise(at_zero ? y : x, n);
        if (at_zero) {
            copy_doubles(z, x, n);
            solver.liquid.amount = 1.0;
            solver.vapor.amount = 0.0;
        } else {
            copy_doubles(z, y, n);
            solver.liquid.amount = 0.0;
            solver.vapor.amount = 1.0;
        }
        res.deriv = -st.fp;
        ++st.counts[kBoundaryAnswers];
        return true;
    }
    ++st.iterations;
    if (st.fp < 0.0) {
        const double step = -st.f / st.fp;
        st.beta += step;
        st.lambda -= step;
    }
    return false;
}

// Work in r, the distance of beta from the nearer pole: close to a pole, 1 + beta M_i formed
// directly loses every significant digit, while M_i r + D_i does not.
void start_from_nearer_pole(RRState& st)
{
    st.p_lo = -1.0 / st.M[st.imax];
    st.p_hi = -1.0 / st.M[st.imin];
    st.width = st.p_hi - st.p_lo;
    st.h = 0.501 * st.width;
    if (st.beta > 0.5 * (st.p_hi + st.p_lo)) {
        st.s = -1;
        st.r = -st.k[st.imin] * st.p_hi - st.lambda;
    } else {
        st.s = 1;
        st.r = st.beta - st.p_lo;
    }
    st.X = st.s * st.width;
    st.Ub[0] = st.width;
    st.Ub[1] = -st.width;
}

// r has passed the middle between the poles: measure it from the other pole, carrying the
// bracket over. The new side is -s: a bound moves inward when -s times it grows.
void change_side(RRState& st)
{
    const int s = st.s;
    const int from = side_index(s);
    const int to = side_index(-s);
    const double inner = st.Ub[from] - st.X;
    const double outer = st.Wb[from] - st.X;
    if (-s * inner > -s * st.Wb[to]) st.Wb[to] = inner;
    if (-s * outer < -s * st.Ub[to]) st.Ub[to] = outer;
    st.r -= st.X;
    st.s = -s;
    st.X = -st.X;
    ++st.counts[kSideChanges];
}

// D_i = (K_i - K_p) pole of the side's pole component p, formed once per side. Far from
// K = 1 the difference of the K themselves is the more accurate.
void form_pole_differences(RRState& st, int si)
{
    const int n = st.n;
    const int p = st.s > 0 ? st.imax : st.imin;
    const double pole = st.s > 0 ? st.p_lo : st.p_hi;
    double* D = st.Dv[si];
    if (std::fabs(st.ln_k[p]) >= num_limits.ln2)
        for (int i = 0; i < n; ++i) D[i] = (st.k[i] - st.k[p]) * pole;
    else
        for (int i = 0; i < n; ++i) D[i] = (st.M[i] - st.M[p]) * pole;
    st.formed[si] = true;
}

// Close to the pole the pole component's term w0/r dominates the rest: r from that balance,
// once per side.
void estimate_from_pole(RRState& st, int si, double U)
{
    const double* D = st.Dv[si];
    double C = 0.0;
    double w0 = 0.0;
    for (int i = 0; i < st.n; ++i) {
        if (D[i] != 0.0)
            C -= st.M[i] * st.z[i] / D[i];
        else
            w0 += st.z[i];
    }
    st.r = (C - w0 / U) * st.s > 0.0 ? w0 / C : U;
    st.estimated[si] = true;
    ++st.counts[kPoleEstimates];
}

// r back inside its bracket (W, U): halfway, or the geometric middle where the bracket spans
// orders of magnitude.
void reset_into_bracket(RRState& st, double W, double U)
{
    ++st.counts[kBracketResets];
    if (W == 0.0) {
        const double aU = std::fabs(U);
        if (aU <= 4.0 && (aU >= 0.5 || aU <= num_limits.sqrt_tiny))
            st.r = U / 2.0;
        else if (aU < 0.5 && aU > num_limits.sqrt_tiny)
            st.r = aU * U;
        else
            st.r = st.s * std::sqrt(aU);
    } else {
        st.r = st.s * std::sqrt(std::fabs(W)) * std::sqrt(std::fabs(U));
    }
}

// Places r on the nearer side, inside its bracket. Each pass either leaves r in place or
// moves it strictly inside, so two passes suffice; the bound is a guard.
void place_on_nearer_side(RRState& st)
{
    for (int pass = 0; pass < 8; ++pass) {
        if (st.s * st.r > st.h) change_side(st);
        const int si = side_index(st.s);
        if (!st.formed[si]) form_pole_differences(st, si);
        const double W = st.Wb[si];
        const double U = st.Ub[si];
        if (!st.estimated[si] && (st.r - W) * st.s <= 0.0) estimate_from_pole(st, si, U);
        if ((st.r - W) * st.s <= 0.0 || (st.r - U) * st.s >= 0.0) {
            reset_into_bracket(st, W, U);
            if (st.s * st.r > st.h) continue;
        }
        break;
    }
}

// The balance f at r, its derivative and the scale of its rounding.
void evaluate_balance(RRState& st)
{
    const int n = st.n;
    const double* z = st.z;
    const double* M = st.M;
    const double* D = st.Dv[side_index(st.s)];
    const double r = st.r;
    double f = 0.0, fp = 0.0, A = 0.0;
    for (int i = 0; i < n; ++i) {
        const double inv = 1.0 / (M[i] * r + D[i]);
        const double t = z[i] * M[i] * inv;
        f += t;
        A += std::fabs(t);
        fp -= t * M[i] * inv;
    }
    st.f = f;
    st.fp = fp;
    st.A = A;
    ++st.iterations;
    ++st.counts[kEvaluations];
}

// The sign of f tells on which side of the root r lies; that end of the bracket moves to r.
void narrow_bracket(RRState& st)
{
    double& W = st.Wb[side_index(st.s)];
    double& U = st.Ub[side_index(st.s)];
    if (st.s > 0) {
        if (st.f >= 0.0) W = st.r;
        if (st.f <= 0.0) U = st.r;
    } else {
        if (st.f <= 0.0) W = st.r;
        if (st.f >= 0.0) U = st.r;
    }
}

// The Newton step on r, relative to r; a step that would cross the pole or leave the bracket
// goes to the bracket's end instead.
void newton_step(RRState& st)
{
    const int si = side_index(st.s);
    const double W = st.Wb[si];
    const double U = st.Ub[si];
    const double r = st.r;
    const double newton = st.f / st.fp;
    const double y = newton / r;
    if (y == 0.0)
        st.r = W;
    else if (std::fabs(y) >= 1.0)
        st.r = y >= 1.0 ? W : U;
    else if (y > 0.0)
        st.r = r * (1.0 - y);
    else
        // Moving away from the pole: Newton on the reciprocal distance, which the pole term
        // makes nearly linear.
        st.r = r / (1.0 + y / (1.0 + newton / (r - st.X)));
}

// A solution within rounding of a boundary is put exactly on it when the balance there holds;
// returns 1 for beta = 0, 2 for beta = 1, 0 otherwise.
int settle_on_boundary(RRState& st, EOSolver::RRResult& res)
{
    double fb = 0.0, fpb = 0.0, Ab = 0.0;
    const bool near_one = st.lambda <= st.beta;
    boundary_sums(!near_one, st.n, st.z, st.M, st.N, fb, fpb, Ab);
    ++st.iterations;
    ++st.counts[kEvaluations];
    if (std::fabs(fb) <= std::max(Ab, 1.0) * st.c) {
        st.beta = near_one ? 1.0 : 0.0;
        st.lambda = 1.0 - st.beta;
        res.deriv = -fpb;
        ++st.counts[kBoundaryAnswers];
        return near_one ? 2 : 1;
    }
    return 0;
}

// Liquid and vapour compositions and q = x / z of the solution (boundary: 1 at beta = 0, 2 at
// beta = 1), each fraction kept above a floor and the compositions normalised.
void write_compositions(RRState& st, EOSolver& solver, EOSolver::RRResult& res, double* q, int boundary)
{
    const int n = st.n;
    const double* z = st.z;
    const double* k = st.k;
    double* x = solver.liquid.x;
    double* y = solver.vapor.x;
    if (boundary == 1) {
        for (int i = 0; i < n; ++i) {
            q[i] = 1.0;
            x[i] = z[i];
            y[i] = k[i] * z[i];
        }
    } else if (boundary == 2) {
        for (int i = 0; i < n; ++i) {
            q[i] = st.N[i];
            x[i] = st.N[i] * z[i];
            y[i] = z[i];
        }
    } else {
        const double* M = st.M;
        const double* D = st.Dv[side_index(st.s)];
        const double r = st.r;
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
}

}  // namespace

int EOSolver::rachford_rice(RRResult& res, double* q, double a, bool restart, double c)
{
    c = std::max(c, rr_tol);
    if (a <= 0.0) a = std::cbrt(c);
    if (!k_values_admit_split(*this, res, a)) return 0;

    RRState st(*this, res, c);
    form_k(st);
    st.lambda = liquid.amount;
    st.beta = vapor.amount;
    if (restart && st.lambda * st.beta == 0.0 && accept_start_boundary(st, *this, res, q)) {
        st.finish_stats();
        return 1;
    }

    // Safeguarded Newton on the distance from the nearer pole.
    start_from_nearer_pole(st);
    for (;;) {
        place_on_nearer_side(st);
        evaluate_balance(st);
        if (std::fabs(st.f) <= st.A * c) break;
        if (st.iterations >= solver_limits.rachford_rice_iterations) {
            errors->add_warning("Rachford-Rice convergence failed during phase split calculations");
            st.status = -1;
            st.counts[kNotConverged] = 1;
            break;
        }
        narrow_bracket(st);
        newton_step(st);
    }

    res.deriv = -st.fp;
    const int p = st.s > 0 ? st.imax : st.imin;
    const double pole = st.s > 0 ? st.p_lo : st.p_hi;
    st.beta = pole + st.r;
    st.lambda = -k[p] * pole - st.r;
    if (st.lambda * st.beta < -1.0 / c) {
        // Absurdly far outside [0, 1]: no split worth having.
        res.trivial = true;
        st.finish_stats();
        return st.status * st.iterations;
    }

    const double product = st.lambda * st.beta;
    int boundary = 0;
    if (restart && product != 0.0 && std::fabs(product) <= num_limits.sqrt_eps)
        boundary = settle_on_boundary(st, res);
    write_compositions(st, *this, res, q, boundary);
    liquid.amount = st.lambda;
    vapor.amount = st.beta;
    st.finish_stats();
    return st.status * st.iterations;
}

}  // namespace torquinal
