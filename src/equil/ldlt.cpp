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

    for (int j = 1; j < n; ++j) {
        double* row = A + row_start(j);
        // Row j is reduced column by column: once column k has been scaled by
        // 1/D_k it is L(j,k), and its contribution b L(l,k) is removed from the
        // rest of the row while the row stays hot in cache. Columns go in pairs
        // through one walk down the rows (L(l,k) and L(l,k+1) sit side by side),
        // each element still losing column k's term before column k+1's, so the
        // rounding is that of one column at a time. Row l holds l + 1 entries:
        // (l + 1, k) lies l + 1 past (l, k), and every walk ends on (j, k).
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
        const double d = row[j];
        pmin = std::min(pmin, d);
        pabs = std::min(pabs, std::fabs(d));
        row[j] = d != 0.0 ? 1.0 / d : 0.0;
    }
}

void ldlt_solve_packed(const double* F, double* b, int n)
{
    if (n < 1)
        return;
    for (int i = 1; i < n; ++i) {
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
