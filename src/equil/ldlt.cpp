#include "equil/ldlt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/num_constants.h"

namespace torquinal {

namespace {

// Position of row i's first element in packed lower-triangular storage.
inline int row_start(int i) { return i * (i + 1) / 2; }

// Smallest pivot magnitude above which the normal equations of the rational
// fit are trusted: 1000 x 2^-52.
constexpr double kFitPivotFloor = 1000.0 * kDoubleEpsilon;

// Lowers the larger of two degrees by one, the second (denominator) on a tie.
void lower_larger_degree(int& p, int& q)
{
    if (q >= p)
        --q;
    else
        --p;
}

}  // namespace

namespace {

// Two lanes of doubles: the same element of two rows of the factor, reduced side by side.
// Each lane rounds as scalar arithmetic does, so the pair changes no result.
using Lanes = double __attribute__((vector_size(16)));

// Row j of the factor by itself (the last row of an odd-sized block): reduced column by
// column, so that once column k has been scaled by 1/D_k it is L(j,k), and its contribution
// b L(l,k) is removed from the rest of the row while the row stays hot in cache. Columns go in
// pairs through one walk down the rows (L(l,k) and L(l,k+1) sit side by side), each element
// still losing column k's term before column k+1's. Row l holds l + 1 entries: (l + 1, k)
// lies l + 1 past (l, k), and every walk ends on (j, k). Returns D_j.
double reduce_row(double* A, int j)
{
    double* row = A + row_start(j);
    int k = 0;
    for (; k + 1 < j; k += 2) {
        const double b0 = row[k];
        row[k] = b0 * A[row_start(k) + k];
        const double* col = A + row_start(k + 1) + k;
        row[k + 1] -= b0 * col[0];
        col += k + 2;
        row[j] -= b0 * row[k];
        const double b1 = row[k + 1];
        row[k + 1] = b1 * A[row_start(k + 1) + k + 1];
        for (int l = k + 2; l < j; ++l) {
            row[l] -= b0 * col[0];
            row[l] -= b1 * col[1];
            col += l + 1;
        }
        row[j] -= b1 * row[k + 1];
    }
    if (k < j) {
        // An odd column left over, the last before the diagonal.
        const double b = row[k];
        row[k] = b * A[row_start(k) + k];
        row[j] -= b * row[k];
    }
    return row[j];
}

// Scales the reduced entries of a row by the reciprocal pivots, removing from its diagonal
// each entry times its scaled value in column order; returns D.
double scale_row(double* A, double* row, int j)
{
    double d = row[j];
    for (int k = 0; k < j; ++k) {
        const double b = row[k];
        row[k] = b * A[row_start(k) + k];
        d -= b * row[k];
    }
    return d;
}

// Rows j and j + 1 together. Entry (j, l) is a_jl less the sum over k < l of L(l,k) times the
// reduced entry (j, k), taken in ascending k: the same terms in the same order as one column
// at a time, so the factor is the same to the last bit. The two rows share every load of
// row l of L, and four rows of L at a time keep four independent sums in flight. The rows
// stay unscaled until the end, where each is scaled and its pivot formed; D_j is needed
// (through L(j,k)) before entry (j + 1, j). Returns D_j and D_{j+1}.
void reduce_row_pair(double* A, int j, double& dj, double& dj1)
{
    double* r0 = A + row_start(j);
    double* r1 = A + row_start(j + 1);
    auto store = [&](int l, Lanes s) {
        r0[l] = s[0];
        r1[l] = s[1];
    };
    int l = 0;
    for (; l + 3 < j; l += 4) {
        const double* L0 = A + row_start(l);
        const double* L1 = A + row_start(l + 1);
        const double* L2 = A + row_start(l + 2);
        const double* L3 = A + row_start(l + 3);
        Lanes s0 = {r0[l], r1[l]};
        Lanes s1 = {r0[l + 1], r1[l + 1]};
        Lanes s2 = {r0[l + 2], r1[l + 2]};
        Lanes s3 = {r0[l + 3], r1[l + 3]};
        for (int k = 0; k < l; ++k) {
            const Lanes u = {r0[k], r1[k]};
            s0 -= L0[k] * u;
            s1 -= L1[k] * u;
            s2 -= L2[k] * u;
            s3 -= L3[k] * u;
        }
        s1 -= L1[l] * s0;
        s2 -= L2[l] * s0;
        s3 -= L3[l] * s0;
        s2 -= L2[l + 1] * s1;
        s3 -= L3[l + 1] * s1;
        s3 -= L3[l + 2] * s2;
        store(l, s0);
        store(l + 1, s1);
        store(l + 2, s2);
        store(l + 3, s3);
    }
    for (; l < j; ++l) {
        const double* Ll = A + row_start(l);
        Lanes s = {r0[l], r1[l]};
        for (int k = 0; k < l; ++k) {
            const Lanes u = {r0[k], r1[k]};
            s -= Ll[k] * u;
        }
        store(l, s);
    }
    dj = scale_row(A, r0, j);
    r0[j] = dj != 0.0 ? 1.0 / dj : 0.0;
    double s = r1[j];
    for (int k = 0; k < j; ++k) s -= r0[k] * r1[k];
    r1[j] = s;
    dj1 = scale_row(A, r1, j + 1);
}

void note_pivot(double d, double& pmin, double& pabs)
{
    pmin = std::min(pmin, d);
    pabs = std::min(pabs, std::fabs(d));
}

}  // namespace

void ldlt_factor_packed(double* A, double& pmin, double& pabs, int n)
{
    if (n < 1) {
        pmin = 0.0;
        pabs = 0.0;
        return;
    }
    const double d0 = A[0];
    pmin = d0;
    pabs = std::fabs(d0);
    A[0] = d0 != 0.0 ? 1.0 / d0 : 0.0;

    int j = 1;
    for (; j + 1 < n; j += 2) {
        double d = 0.0, d1 = 0.0;
        reduce_row_pair(A, j, d, d1);
        note_pivot(d, pmin, pabs);
        note_pivot(d1, pmin, pabs);
        A[row_start(j + 1) + j + 1] = d1 != 0.0 ? 1.0 / d1 : 0.0;
    }
    if (j < n) {
        const double d = reduce_row(A, j);
        note_pivot(d, pmin, pabs);
        A[row_start(j) + j] = d != 0.0 ? 1.0 / d : 0.0;
    }
}

void ldlt_solve_packed(const double* F, double* b, int n)
{
    if (n < 1)
        return;
    // Forward with L, four rows at a time: each row's sum still runs in column order, but
    // the four sums are independent and share the loads of b.
    int i = 1;
    for (; i + 3 < n; i += 4) {
        const double* r0 = F + row_start(i);
        const double* r1 = F + row_start(i + 1);
        const double* r2 = F + row_start(i + 2);
        const double* r3 = F + row_start(i + 3);
        double s0 = b[i], s1 = b[i + 1], s2 = b[i + 2], s3 = b[i + 3];
        for (int k = 0; k < i; ++k) {
            const double bk = b[k];
            s0 -= r0[k] * bk;
            s1 -= r1[k] * bk;
            s2 -= r2[k] * bk;
            s3 -= r3[k] * bk;
        }
        s1 -= r1[i] * s0;
        s2 -= r2[i] * s0;
        s3 -= r3[i] * s0;
        s2 -= r2[i + 1] * s1;
        s3 -= r3[i + 1] * s1;
        s3 -= r3[i + 2] * s2;
        b[i] = s0;
        b[i + 1] = s1;
        b[i + 2] = s2;
        b[i + 3] = s3;
    }
    for (; i < n; ++i) {
        const double* row = F + row_start(i);
        double s = b[i];
        for (int k = 0; k < i; ++k)
            s -= row[k] * b[k];
        b[i] = s;
    }
    for (int i = 0; i < n; ++i)
        b[i] *= F[row_start(i) + i];
    // Backward with L^T: column k of L is row k of L^T, so subtract row by row
    // (each row of F is contiguous) instead of walking down a column.
    for (int l = n - 1; l > 0; --l) {
        const double* row = F + row_start(l);
        const double bl = b[l];
        for (int k = 0; k < l; ++k)
            b[k] -= row[k] * bl;
    }
}

void fit_rational_least_squares(const double* x, const double* y, const double* w, int m,
                                int p, int q, double* c)
{
    p = std::max(p, 0);
    q = std::max(q, 0);
    const int n0 = p + 1 + q;
    std::vector<double> M(static_cast<std::size_t>(row_start(n0)));

    int counted = 0;
    for (int i = 0; i < m; ++i)
        if (w[i] != 0.0)
            ++counted;
    if (counted < 1) {
        std::fill(c, c + n0, 0.0);
        return;
    }

    int pu = p;
    int qu = q;
    while (counted < pu + 1 + qu)
        lower_larger_degree(pu, qu);

    // Each pass builds and factorises the normal equations for the degrees in
    // use; a nearly singular system lowers a degree. At (0, 0) the system is
    // the weighted mean and is taken as it is, so the loop always ends.
    for (;;) {
        const int nu = pu + 1 + qu;
        std::fill(c, c + n0, 0.0);
        std::fill(M.begin(), M.end(), 0.0);
        for (int i = 0; i < m; ++i) {
            const double v = w[i] * w[i];
            if (v == 0.0)
                continue;
            const double xi = x[i];
            const double yi = y[i];
            // Row j of the numerator block: x^j against x^k, k <= j.
            double xj = 1.0;
            for (int j = 0; j <= pu; ++j) {
                c[j] += v * yi * xj;
                double* row = M.data() + row_start(j);
                double xjk = xj;
                for (int k = 0; k <= j; ++k) {
                    row[k] += v * xjk;
                    xjk *= xi;
                }
                xj *= xi;
            }
            // Rows of the denominator block: -y x^k against the numerator
            // terms and y^2 x^(k+l) against the denominator terms.
            double xk = xi;
            for (int k = 1; k <= qu; ++k) {
                const int r = pu + k;
                c[r] -= v * yi * yi * xk;
                double* row = M.data() + row_start(r);
                double xkj = xk;
                for (int j = 0; j <= pu; ++j) {
                    row[j] -= v * yi * xkj;
                    xkj *= xi;
                }
                double xkl = xk * xi;
                for (int l = 1; l <= k; ++l) {
                    row[pu + l] += v * yi * yi * xkl;
                    xkl *= xi;
                }
                xk *= xi;
            }
        }
        double pmin = 0.0;
        double pabs = 0.0;
        ldlt_factor_packed(M.data(), pmin, pabs, nu);
        if (pabs > kFitPivotFloor || (pu == 0 && qu == 0)) {
            ldlt_solve_packed(M.data(), c, nu);
            break;
        }
        lower_larger_degree(pu, qu);
    }

    if (pu < p) {
        for (int k = q; k >= 1; --k)
            c[p + k] = c[pu + k];
        for (int j = pu + 1; j <= p; ++j)
            c[j] = 0.0;
    }
}

}  // namespace torquinal
