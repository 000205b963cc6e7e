#include "lab/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using Matrix = std::vector<double>;   // column order, element (i, j) at i + j m

Matrix random_matrix(int m, int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix a(static_cast<std::size_t>(m) * n);
    for (double& v : a)
        v = u(gen);
    return a;
}

// Product of an m x r and an r x n matrix.
Matrix multiply(const Matrix& a, const Matrix& b, int m, int r, int n)
{
    Matrix c(static_cast<std::size_t>(m) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < r; ++k)
            for (int i = 0; i < m; ++i)
                c[i + j * m] += a[i + k * m] * b[k + j * r];
    return c;
}

double max_abs(const Matrix& a)
{
    double s = 0.0;
    for (double v : a)
        s = std::max(s, std::fabs(v));
    return s;
}

struct Decomposition {
    Matrix u, v, w;
    int unconverged = 0;
};

Decomposition decompose(const Matrix& a, int m, int n)
{
    Decomposition d{a, Matrix(static_cast<std::size_t>(n) * n), Matrix(n), 0};
    d.unconverged = svd_decompose(d.u.data(), d.v.data(), d.w.data(), m, n);
    return d;
}

// The properties that define the decomposition: A = U diag(w) V^T, U^T U = I,
// V^T V = I, w >= 0.
void expect_valid(const Matrix& a, const Decomposition& d, int m, int n, double tol)
{
    EXPECT_EQ(d.unconverged, 0);
    const double scale = std::max(max_abs(a), 1.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += d.u[i + k * m] * d.w[k] * d.v[j + k * n];
            EXPECT_NEAR(s, a[i + j * m], tol * scale) << "A(" << i << "," << j << ")";
        }
    for (int j = 0; j < n; ++j) {
        EXPECT_GE(d.w[j], 0.0);
        for (int k = 0; k <= j; ++k) {
            double uu = 0.0;
            double vv = 0.0;
            for (int i = 0; i < m; ++i)
                uu += d.u[i + j * m] * d.u[i + k * m];
            for (int i = 0; i < n; ++i)
                vv += d.v[i + j * n] * d.v[i + k * n];
            const double expected = j == k ? 1.0 : 0.0;
            // A zero singular value leaves its column of U undetermined.
            if (d.w[j] > 1e-10 * scale && d.w[k] > 1e-10 * scale) {
                EXPECT_NEAR(uu, expected, tol) << "U col " << j << "," << k;
            }
            EXPECT_NEAR(vv, expected, tol) << "V col " << j << "," << k;
        }
    }
}

struct Shape {
    const char* name;
    int m, n, rank;   // rank < min(m, n): made as a product of m x rank and rank x n;
                      // a wide matrix (m < n) has n - m zero values
    unsigned seed;
};

class SvdShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(SvdShapes, ReconstructsWithOrthonormalFactors)
{
    const Shape s = GetParam();
    Matrix a = s.rank < std::min(s.m, s.n)
                   ? multiply(random_matrix(s.m, s.rank, s.seed),
                              random_matrix(s.rank, s.n, s.seed + 1), s.m, s.rank, s.n)
                   : random_matrix(s.m, s.n, s.seed);
    const Decomposition d = decompose(a, s.m, s.n);
    expect_valid(a, d, s.m, s.n, 1e-12);

    // Exactly min(m, n) - rank values vanish (to rounding).
    Matrix w = d.w;
    std::sort(w.begin(), w.end());
    const int zeros = s.n - s.rank;
    for (int j = 0; j < s.n; ++j) {
        if (j < zeros)
            EXPECT_LT(w[j], 1e-13 * w.back()) << j;
        else
            EXPECT_GT(w[j], 1e-3 * w.back()) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Random, SvdShapes,
                         ::testing::Values(Shape{"square5", 5, 5, 5, 11u},
                                           Shape{"tall20x4", 20, 4, 4, 12u},
                                           Shape{"tall9x7", 9, 7, 7, 13u},
                                           Shape{"rank2_of_8x5", 8, 5, 2, 14u},
                                           Shape{"rank1_of_6x6", 6, 6, 1, 15u},
                                           Shape{"wide3x5", 3, 5, 3, 17u},
                                           Shape{"single1x1", 1, 1, 1, 16u}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Svd, KnownSingularValuesOfTwoByTwo)
{
    // [[3, 0], [4, 5]]: A^T A = [[25, 20], [20, 25]], eigenvalues 45 and 5.
    const Matrix a{3.0, 4.0, 0.0, 5.0};
    const Decomposition d = decompose(a, 2, 2);
    expect_valid(a, d, 2, 2, 1e-14);
    Matrix w = d.w;
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(w[0], std::sqrt(5.0), 1e-14);
    EXPECT_NEAR(w[1], std::sqrt(45.0), 1e-14);
}

TEST(Svd, SingleColumnGivesItsLengthAndUnitV)
{
    const Matrix a{-3.0, 0.0, 4.0, 12.0};   // length 13
    const Decomposition d = decompose(a, 4, 1);
    expect_valid(a, d, 4, 1, 1e-15);
    EXPECT_NEAR(d.w[0], 13.0, 1e-14);
    EXPECT_EQ(std::fabs(d.v[0]), 1.0);
}

TEST(Svd, ZeroColumnGivesZeroValueThatSolveIgnores)
{
    // Column 1 is zero. b = A (1, *, -2) + a component outside the range;
    // the least-squares solution of smallest norm has x1 = 0.
    const int m = 5;
    const int n = 3;
    Matrix a = random_matrix(m, n, 21u);
    for (int i = 0; i < m; ++i)
        a[i + 1 * m] = 0.0;
    std::vector<double> b(m);
    for (int i = 0; i < m; ++i)
        b[i] = a[i] * 1.0 + a[i + 2 * m] * -2.0;
    Decomposition d = decompose(a, m, n);
    expect_valid(a, d, m, n, 1e-13);
    int zero_index = -1;
    for (int j = 0; j < n; ++j)
        if (d.w[j] < 1e-14)
            zero_index = j;
    ASSERT_GE(zero_index, 0);
    d.w[zero_index] = 0.0;
    std::vector<double> x(n, 9.0);
    svd_solve(d.u.data(), d.v.data(), d.w.data(), b.data(), x.data(), m, n);
    EXPECT_NEAR(x[0], 1.0, 1e-13);
    EXPECT_NEAR(x[1], 0.0, 1e-13);
    EXPECT_NEAR(x[2], -2.0, 1e-13);
}

TEST(Svd, SolveGivesLeastSquaresSolution)
{
    // Fit of a line to (0,1), (1,2), (2,4): normal equations
    // [[3, 3], [3, 5]] (c0, c1) = (7, 10), so c1 = 1.5 and c0 = 5/6.
    const Matrix a{1.0, 1.0, 1.0, 0.0, 1.0, 2.0};
    const double b[3] = {1.0, 2.0, 4.0};
    Decomposition d = decompose(a, 3, 2);
    double x[2] = {0.0, 0.0};
    svd_solve(d.u.data(), d.v.data(), d.w.data(), b, x, 3, 2);
    EXPECT_NEAR(x[0], 5.0 / 6.0, 1e-14);
    EXPECT_NEAR(x[1], 1.5, 1e-14);
}

// A regression's Jacobian can be subnormal (a residual near the smallest double that a
// variable moves): its singular value's reciprocal overflows, and U and the least-squares
// solution must still be numbers. One column (the regression's case), two subnormal ones, and
// a subnormal one beside one of 1; each solution is b over the diagonal (one column: the
// component of b along it over its length).
TEST(Svd, SubnormalColumnsGiveFiniteFactorsAndSolution)
{
    const double tiny = 1.3128e-310;   // the Jacobian of a measured relative volume of 4.9e-324
    {
        const Matrix a{tiny, 0.0};
        const double b[2] = {9.98035e-307, -9999.0};
        Decomposition d = decompose(a, 2, 1);
        EXPECT_NEAR(d.w[0], tiny, 1e-12 * tiny);
        EXPECT_NEAR(std::fabs(d.u[0]), 1.0, 1e-15);
        EXPECT_NEAR(d.u[1], 0.0, 1e-15);
        double x[1] = {0.0};
        svd_solve(d.u.data(), d.v.data(), d.w.data(), b, x, 2, 1);
        EXPECT_NEAR(x[0], 9.98035e-307 / tiny, 1e-9 * 9.98035e-307 / tiny);
    }
    {
        // diag(tiny, 2 tiny) after a row swap: x = (b1 / tiny, b0 / (2 tiny)).
        const Matrix a{0.0, tiny, 2.0 * tiny, 0.0};
        const double b[2] = {4e-307, 1e-307};
        Decomposition d = decompose(a, 2, 2);
        for (double u : d.u) EXPECT_TRUE(std::isfinite(u));
        EXPECT_NEAR(std::max(d.w[0], d.w[1]), 2.0 * tiny, 1e-12 * tiny);
        EXPECT_NEAR(std::min(d.w[0], d.w[1]), tiny, 1e-12 * tiny);
        double x[2] = {0.0, 0.0};
        svd_solve(d.u.data(), d.v.data(), d.w.data(), b, x, 2, 2);
        EXPECT_NEAR(x[0], 1e-307 / tiny, 1e-6 * (1e-307 / tiny));
        EXPECT_NEAR(x[1], 4e-307 / (2.0 * tiny), 1e-6 * (4e-307 / (2.0 * tiny)));
    }
    {
        // diag(1, tiny): the matrix is not scaled, and the subnormal singular value stays.
        const Matrix a{1.0, 0.0, 0.0, tiny};
        const double b[2] = {3.0, 1e-307};
        Decomposition d = decompose(a, 2, 2);
        for (double u : d.u) EXPECT_TRUE(std::isfinite(u));
        double x[2] = {0.0, 0.0};
        svd_solve(d.u.data(), d.v.data(), d.w.data(), b, x, 2, 2);
        EXPECT_NEAR(x[0], 3.0, 1e-15);
        EXPECT_NEAR(x[1], 1e-307 / tiny, 1e-6 * (1e-307 / tiny));
    }
}

TEST(HypotSafe, ExactAndExtremeValues)
{
    EXPECT_EQ(hypot_safe(3.0, 4.0), 5.0);
    EXPECT_EQ(hypot_safe(-4.0, 3.0), 5.0);
    EXPECT_EQ(hypot_safe(0.0, 0.0), 0.0);
    EXPECT_EQ(hypot_safe(0.0, -2.0), 2.0);
    const double big = hypot_safe(1e200, 1e200);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big / 1e200, std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(hypot_safe(3e-200, 4e-200) / 1e-200, 5.0, 1e-14);
}

}  // namespace
}  // namespace torquinal
