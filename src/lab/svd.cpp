#include "lab/svd.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace torquinal {

namespace {

constexpr int kMaxSweeps = 30;
// Outside these the matrix is scaled before it is decomposed.
const double kScaledBelow = std::ldexp(1.0, -400);
const double kScaledAbove = std::ldexp(1.0, 400);

// Column-ordered view of an m-row matrix.
struct ColMajor {
    double* data;
    int rows;
    double& operator()(int i, int j) const { return data[i + j * rows]; }
};

// Plane rotation of columns p and q of a matrix with `rows` rows:
//   (col_p, col_q) <- (col_p c + col_q s, col_q c - col_p s).
void rotate_columns(ColMajor a, int rows, int p, int q, double c, double s)
{
    double* cp = &a(0, p);
    double* cq = &a(0, q);
    for (int i = 0; i < rows; ++i) {
        const double y = cp[i];
        const double z = cq[i];
        cp[i] = y * c + z * s;
        cq[i] = z * c - y * s;
    }
}

}  // namespace

double hypot_safe(double a, double b)
{
    const double aa = std::fabs(a);
    const double ab = std::fabs(b);
    if (aa > ab) {
        const double r = ab / aa;
        return aa * std::sqrt(1.0 + r * r);
    }
    if (ab > 0.0) {
        const double r = aa / ab;
        return ab * std::sqrt(1.0 + r * r);
    }
    return 0.0;
}

namespace {

// "Negligible" beside the norm of the bidiagonal form: adding it to the norm does not change
// the norm.
struct Negligible {
    double anorm;
    bool operator()(double x) const { return std::fabs(x) + anorm == anorm; }
};

// Householder reflection of column i below the diagonal (rows i..m-1), applied to the columns
// right of it. The part is divided by its 1-norm first, so squaring its elements cannot
// overflow or underflow; a part of zero norm is skipped. Returns the new diagonal element.
double reflect_column(ColMajor a, int i, int m, int n)
{
    const int l = i + 1;
    double g = 0.0;
    double scale = 0.0;
    for (int k = i; k < m; ++k)
        scale += std::fabs(a(k, i));
    if (scale != 0.0) {
        double s = 0.0;
        for (int k = i; k < m; ++k) {
            a(k, i) /= scale;
            s += a(k, i) * a(k, i);
        }
        const double f = a(i, i);
        g = -std::copysign(std::sqrt(s), f);
        const double h = f * g - s;
        a(i, i) = f - g;
        for (int j = l; j < n; ++j) {
            double t = 0.0;
            for (int k = i; k < m; ++k)
                t += a(k, i) * a(k, j);
            const double factor = t / h;
            for (int k = i; k < m; ++k)
                a(k, j) += factor * a(k, i);
        }
        for (int k = i; k < m; ++k)
            a(k, i) *= scale;
        g *= scale;
    }
    return g;
}

// Householder reflection of row i right of the superdiagonal (columns i+1..n-1), applied to
// the rows below it, scaled as the column reflection is; e's tail serves as scratch. Returns
// the superdiagonal element it makes (0 when the part is zero).
double reflect_row(ColMajor a, double* e, int i, int m, int n)
{
    const int l = i + 1;
    double scale = 0.0;
    for (int k = l; k < n; ++k)
        scale += std::fabs(a(i, k));
    if (scale == 0.0)
        return 0.0;
    double s = 0.0;
    for (int k = l; k < n; ++k) {
        a(i, k) /= scale;
        s += a(i, k) * a(i, k);
    }
    const double f = a(i, l);
    const double gr = -std::copysign(std::sqrt(s), f);
    const double h = f * gr - s;
    a(i, l) = f - gr;
    for (int k = l; k < n; ++k)
        e[k] = a(i, k) / h;
    for (int j = l; j < m; ++j) {
        double t = 0.0;
        for (int k = l; k < n; ++k)
            t += a(j, k) * a(i, k);
        for (int k = l; k < n; ++k)
            a(j, k) += t * e[k];
    }
    for (int k = l; k < n; ++k)
        a(i, k) *= scale;
    return scale * gr;
}

// Householder reduction to upper bidiagonal form: the diagonal into w, the superdiagonal into
// e (e[0] = 0), the reflections left in A. Returns the norm max |w_i| + |e_i|.
double bidiagonalise(ColMajor a, double* w, double* e, int m, int n)
{
    double anorm = 0.0;
    double carried = 0.0;   // superdiagonal element made by the previous row reflection
    for (int i = 0; i < n; ++i) {
        e[i] = carried;
        carried = 0.0;
        w[i] = i < m ? reflect_column(a, i, m, n) : 0.0;
        if (i < m && i != n - 1)
            carried = reflect_row(a, e, i, m, n);
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
    }
    return anorm;
}

// Right-hand transformations into V, last first, so that each reflection only touches the
// trailing block that later ones have already built.
void accumulate_right(ColMajor a, ColMajor v, const double* e, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        const int l = i + 1;
        if (i < n - 1) {
            const double g = e[l];
            if (g != 0.0) {
                // Divide twice rather than by the product, which may underflow.
                for (int j = l; j < n; ++j)
                    v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j < n; ++j) {
                    double s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += a(i, k) * v(k, j);
                    for (int k = l; k < n; ++k)
                        v(k, j) += s * v(k, i);
                }
            }
            for (int j = l; j < n; ++j) {
                v(i, j) = 0.0;
                v(j, i) = 0.0;
            }
        }
        v(i, i) = 1.0;
    }
}

// Left-hand transformations, turning A into U in place.
void accumulate_left(ColMajor a, const double* w, int m, int n)
{
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
        const int l = i + 1;
        for (int j = l; j < n; ++j)
            a(i, j) = 0.0;
        if (w[i] != 0.0) {
            // The reciprocal of a subnormal diagonal element overflows: such a column is
            // divided by the element itself.
            const double ginv = 1.0 / w[i];
            const bool by_reciprocal = std::isfinite(ginv);
            for (int j = l; j < n; ++j) {
                double s = 0.0;
                for (int k = l; k < m; ++k)
                    s += a(k, i) * a(k, j);
                const double f = by_reciprocal ? (s / a(i, i)) * ginv : (s / a(i, i)) / w[i];
                for (int k = i; k < m; ++k)
                    a(k, j) += f * a(k, i);
            }
            for (int k = i; k < m; ++k)
                a(k, i) = by_reciprocal ? a(k, i) * ginv : a(k, i) / w[i];
        } else {
            for (int k = i; k < m; ++k)
                a(k, i) = 0.0;
        }
        a(i, i) += 1.0;
    }
}

// Split point of the block ending at k: the largest l with e[l] negligible (e[0] always is),
// or with w[l-1] negligible, in which case `cancel` says that e[l] is to be chased away first.
int split_point(const double* w, const double* e, int k, Negligible negligible, bool& cancel)
{
    cancel = false;
    int l = k;
    for (; l > 0; --l) {
        if (negligible(e[l]))
            break;
        if (negligible(w[l - 1])) {
            cancel = true;
            break;
        }
    }
    return l;
}

// With w[l-1] negligible, rotations of columns l-1 and l..k of U chase e[l..k] to zero.
void cancel_superdiagonal(ColMajor a, double* w, double* e, int l, int k, int m, Negligible negligible)
{
    const int nm = l - 1;
    double c = 0.0;
    double s = 1.0;
    for (int i = l; i <= k; ++i) {
        const double f = s * e[i];
        e[i] *= c;
        if (negligible(f))
            break;
        const double g = w[i];
        const double h = hypot_safe(f, g);
        w[i] = h;
        c = g / h;
        s = -f / h;
        rotate_columns(a, m, nm, i, c, s);
    }
}

// One implicit-shift QR sweep over the block l..k: a Wilkinson-type shift from the trailing
// 2 x 2 block, then the bulge chased from l to k with alternating right and left rotations.
void qr_sweep(ColMajor a, ColMajor v, double* w, double* e, int l, int k, int m, int n)
{
    const double z = w[k];
    double x = w[l];
    const int nm = k - 1;
    double y = w[nm];
    double g = e[nm];
    double h = e[k];
    double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
    g = hypot_safe(f, 1.0);
    f = ((x - z) * (x + z) + h * ((y / (f + std::copysign(g, f))) - h)) / x;

    double c = 1.0;
    double s = 1.0;
    for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        double r = hypot_safe(f, h);
        e[j] = r;
        c = f / r;
        s = h / r;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        rotate_columns(v, n, j, i, c, s);
        r = hypot_safe(f, h);
        w[j] = r;
        if (r != 0.0) {
            c = f / r;
            s = h / r;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        rotate_columns(a, m, j, i, c, s);
    }
    e[l] = 0.0;
    e[k] = f;
    w[k] = x;
}

// Diagonalisation of the bidiagonal form by implicit-shift QR sweeps, each singular value
// from the last; a converged value is made non-negative (its column of V negated). Returns
// the number of values that did not converge in kMaxSweeps.
int diagonalise(ColMajor a, ColMajor v, double* w, double* e, double anorm, int m, int n)
{
    const Negligible negligible{anorm};
    int unconverged = 0;
    for (int k = n - 1; k >= 0; --k) {
        for (int sweep = 1; sweep <= kMaxSweeps; ++sweep) {
            bool cancel = false;
            const int l = split_point(w, e, k, negligible, cancel);
            if (cancel)
                cancel_superdiagonal(a, w, e, l, k, m, negligible);
            if (l == k) {
                if (w[k] < 0.0) {
                    w[k] = -w[k];
                    for (int j = 0; j < n; ++j)
                        v(j, k) = -v(j, k);
                }
                break;
            }
            if (sweep == kMaxSweeps)
                ++unconverged;
            qr_sweep(a, v, w, e, l, k, m, n);
        }
    }
    return unconverged;
}

}  // namespace

int svd_decompose(double* A, double* V, double* w, int m, int n)
{
    if (m < 1 || n < 1)
        return 0;
    // A matrix whose largest element lies far from 1 (a subnormal Jacobian, say, where the
    // reciprocals and squares of its elements leave the range of doubles) is decomposed
    // scaled by a power of two, which changes U and V in no digit; its singular values are
    // scaled back.
    const std::size_t size = static_cast<std::size_t>(m) * static_cast<std::size_t>(n);
    double largest = 0.0;
    for (std::size_t i = 0; i < size; ++i)
        largest = std::max(largest, std::fabs(A[i]));
    int exponent = 0;
    if (largest > 0.0 && std::isfinite(largest) && (largest < kScaledBelow || largest > kScaledAbove)) {
        std::frexp(largest, &exponent);
        for (std::size_t i = 0; i < size; ++i)
            A[i] = std::ldexp(A[i], -exponent);
    }
    const ColMajor a{A, m};
    const ColMajor v{V, n};
    // e holds the superdiagonal of the bidiagonal form (e[0] = 0); during the reduction its
    // tail also serves as scratch for the row reflection.
    std::vector<double> e(static_cast<std::size_t>(n), 0.0);
    const double anorm = bidiagonalise(a, w, e.data(), m, n);
    accumulate_right(a, v, e.data(), n);
    accumulate_left(a, w, m, n);
    const int unconverged = diagonalise(a, v, w, e.data(), anorm, m, n);
    for (int j = 0; exponent != 0 && j < n; ++j)
        w[j] = std::ldexp(w[j], exponent);
    return unconverged;
}

void svd_solve(const double* U, const double* V, const double* w, const double* b, double* x,
               int m, int n)
{
    std::fill(x, x + std::max(n, 0), 0.0);
    for (int j = 0; j < n; ++j) {
        if (w[j] == 0.0)
            continue;
        const double* uj = U + static_cast<std::ptrdiff_t>(j) * m;
        double t = 0.0;
        for (int i = 0; i < m; ++i)
            t += uj[i] * b[i];
        t /= w[j];
        const double* vj = V + static_cast<std::ptrdiff_t>(j) * n;
        for (int i = 0; i < n; ++i)
            x[i] += vj[i] * t;
    }
}

}  // namespace torquinal
