#include "equil/ldlt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

// Counts global allocations while a test has switched counting on, so that a
// test can prove a routine allocates nothing.
namespace {
bool count_allocations = false;
int allocation_count = 0;
}  // namespace

void* operator new(std::size_t size)
{
    if (count_allocations)
        ++allocation_count;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The replacement pair allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace torquinal {
namespace {

int packed(int i, int j) { return i * (i + 1) / 2 + j; }

std::vector<double> pack(const std::vector<std::vector<double>>& full)
{
    std::vector<double> a;
    for (std::size_t i = 0; i < full.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j)
            a.push_back(full[i][j]);
    return a;
}

TEST(LdltFactor, OneByOneStoresReciprocalPivot)
{
    std::vector<double> a{4.0};
    double pmin = 0.0;
    double pabs = 0.0;
    ldlt_factor_packed(a.data(), pmin, pabs, 1);
    EXPECT_EQ(a[0], 0.25);
    EXPECT_EQ(pmin, 4.0);
    EXPECT_EQ(pabs, 4.0);
    std::vector<double> b{2.0};
    ldlt_solve_packed(a.data(), b.data(), 1);
    EXPECT_EQ(b[0], 0.5);
}

TEST(LdltFactor, IndefiniteTwoByTwoReportsSignedAndAbsoluteMinimum)
{
    // [[1, 2], [2, 1]] = L D L^T with L(1,0) = 2, D = (1, 1 - 4) = (1, -3).
    std::vector<double> a{1.0, 2.0, 1.0};
    double pmin = 0.0;
    double pabs = 0.0;
    ldlt_factor_packed(a.data(), pmin, pabs, 2);
    EXPECT_EQ(pmin, -3.0);
    EXPECT_EQ(pabs, 1.0);
    EXPECT_EQ(a[1], 2.0);
    EXPECT_DOUBLE_EQ(a[2], -1.0 / 3.0);
    // x = (1, 1) gives b = (3, 3).
    std::vector<double> b{3.0, 3.0};
    ldlt_solve_packed(a.data(), b.data(), 2);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 1.0, 1e-15);
}

TEST(LdltFactor, ZeroPivotIsReportedAndItsComponentIsZero)
{
    // Rows 0 and 1 are equal, so the second pivot is exactly 0; the third
    // row is uncoupled. A (1, 0, 2) = (1, 1, 4) exactly.
    std::vector<double> a = pack({{1, 1, 0}, {1, 1, 0}, {0, 0, 2}});
    double pmin = 0.0;
    double pabs = 0.0;
    ldlt_factor_packed(a.data(), pmin, pabs, 3);
    EXPECT_EQ(pabs, 0.0);
    EXPECT_EQ(pmin, 0.0);
    EXPECT_EQ(a[packed(1, 1)], 0.0);
    std::vector<double> b{1.0, 1.0, 4.0};
    ldlt_solve_packed(a.data(), b.data(), 3);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[1], 0.0);
    EXPECT_EQ(b[2], 2.0);
}

TEST(LdltFactor, EmptySystemTouchesNothing)
{
    double sentinel = 7.0;
    double pmin = 1.0;
    double pabs = 1.0;
    ldlt_factor_packed(&sentinel, pmin, pabs, 0);
    EXPECT_EQ(sentinel, 7.0);
    EXPECT_EQ(pmin, 0.0);
    EXPECT_EQ(pabs, 0.0);
    ldlt_solve_packed(&sentinel, &sentinel, 0);
    EXPECT_EQ(sentinel, 7.0);
}

struct RandomSystem {
    const char* name;
    int n;
    bool definite;   // B^T B + n I when true, else a symmetric matrix with a strong
                     // alternating-sign diagonal (indefinite, leading minors non-zero)
};

class LdltRandom : public ::testing::TestWithParam<RandomSystem> {};

// L D L^T rebuilt from the factor must equal A, and solving A x = A x0 must
// give x0 back; neither routine may allocate.
TEST_P(LdltRandom, FactorReproducesMatrixAndSolveRecoversSolution)
{
    const RandomSystem sys = GetParam();
    const int n = sys.n;
    std::mt19937 gen(1234u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::vector<double>> full(n, std::vector<double>(n));
    if (sys.definite) {
        std::vector<std::vector<double>> b(n, std::vector<double>(n));
        for (auto& row : b)
            for (double& v : row)
                v = u(gen);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = i == j ? n : 0.0;
                for (int k = 0; k < n; ++k)
                    s += b[k][i] * b[k][j];
                full[i][j] = s;
            }
    } else {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                full[i][j] = full[j][i] = i == j ? (i % 2 ? -1.0 : 1.0) * (4.0 * n) : u(gen);
    }
    std::vector<double> x0(n);
    for (double& v : x0)
        v = u(gen);
    std::vector<double> b(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            b[i] += full[i][j] * x0[j];

    std::vector<double> a = pack(full);
    double pmin = 0.0;
    double pabs = 0.0;
    allocation_count = 0;
    count_allocations = true;
    ldlt_factor_packed(a.data(), pmin, pabs, n);
    ldlt_solve_packed(a.data(), b.data(), n);
    count_allocations = false;
    EXPECT_EQ(allocation_count, 0);

    double dmin = 1e300;
    double dabs = 1e300;
    for (int i = 0; i < n; ++i) {
        const double d = 1.0 / a[packed(i, i)];
        dmin = std::min(dmin, d);
        dabs = std::min(dabs, std::fabs(d));
    }
    EXPECT_DOUBLE_EQ(pmin, dmin);
    EXPECT_DOUBLE_EQ(pabs, dabs);
    EXPECT_EQ(sys.definite, pmin > 0.0);

    const auto lower = [&](int i, int k) { return i == k ? 1.0 : a[packed(i, k)]; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int k = 0; k <= j; ++k)
                s += lower(i, k) * lower(j, k) / a[packed(k, k)];
            EXPECT_NEAR(s, full[i][j], 1e-12 * 4.0 * n) << i << "," << j;
        }
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(b[i], x0[i], 1e-12) << i;
}

INSTANTIATE_TEST_SUITE_P(Systems, LdltRandom,
                         ::testing::Values(RandomSystem{"definite3", 3, true},
                                           RandomSystem{"definite12", 12, true},
                                           RandomSystem{"indefinite7", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every printed saturation point and flash result hangs on the factor's last bit,
// so it must round exactly as the textbook right-looking elimination on full
// storage does: each element loses its terms b_k L(l,k) one column at a time,
// in column order; and the solve as plain substitution. Orders 1 to 24 (odd and
// even), definite and indefinite.
TEST(LdltFactor, RoundsExactlyAsColumnByColumnElimination)
{
    std::mt19937 gen(99u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 24; ++n) {
        for (const bool definite : {true, false}) {
            std::vector<std::vector<double>> m(n, std::vector<double>(n));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j)
                    m[i][j] = m[j][i] = i == j ? (definite || i % 2 == 0 ? 1.0 : -1.0) * (n + u(gen)) : u(gen);
            std::vector<double> a = pack(m);
            double pmin = 0.0;
            double pabs = 0.0;
            ldlt_factor_packed(a.data(), pmin, pabs, n);

            // Reference: row j reduced by columns k = 0, 1, ... in turn, the
            // lower rows of the factor already finished.
            std::vector<std::vector<double>> f = m;
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < j; ++k) {
                    const double b = f[j][k];
                    f[j][k] = b * f[k][k];
                    for (int l = k + 1; l < j; ++l)
                        f[j][l] -= b * f[l][k];
                    f[j][j] -= b * f[j][k];
                }
                f[j][j] = f[j][j] != 0.0 ? 1.0 / f[j][j] : 0.0;
            }
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j)
                    ASSERT_EQ(a[packed(i, j)], f[i][j]) << "n " << n << " (" << i << "," << j << ")";

            // The solve likewise: forward with L one row at a time, each row's sum in
            // column order, then 1/D, then backward with L^T one column at a time.
            std::vector<double> b(n), x(n);
            for (int i = 0; i < n; ++i) b[i] = x[i] = u(gen);
            ldlt_solve_packed(a.data(), b.data(), n);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < i; ++k) x[i] -= f[i][k] * x[k];
            for (int i = 0; i < n; ++i) x[i] *= f[i][i];
            for (int l = n - 1; l > 0; --l)
                for (int k = 0; k < l; ++k) x[k] -= f[l][k] * x[l];
            for (int i = 0; i < n; ++i) ASSERT_EQ(b[i], x[i]) << "n " << n << " row " << i;
        }
    }
}

// y = (1 + 2x) / (1 + 0.5x) sampled exactly: the linearised residuals vanish
// at a = (1, 2), b = (0.5), whatever the weights.
double rational_1_1(double x) { return (1.0 + 2.0 * x) / (1.0 + 0.5 * x); }

TEST(RationalFit, ExactRationalDataIsReproduced)
{
    const std::vector<double> x{0.0, 0.5, 1.0, 2.0, 3.0, 5.0};
    std::vector<double> y;
    for (double v : x)
        y.push_back(rational_1_1(v));
    const std::vector<double> w{1.0, 2.0, 0.5, 1.0, 3.0, 1.0};
    double c[3] = {9.0, 9.0, 9.0};
    fit_rational_least_squares(x.data(), y.data(), w.data(), 6, 1, 1, c);
    EXPECT_NEAR(c[0], 1.0, 1e-10);
    EXPECT_NEAR(c[1], 2.0, 1e-10);
    EXPECT_NEAR(c[2], 0.5, 1e-10);
}

TEST(RationalFit, ConstantFitIsWeightedMeanAndNegativeDegreesCountAsZero)
{
    // Weighted mean with weights squared: (1*1 + 4*2 + 1*4) / (1 + 4 + 1) = 13/6.
    const double x[3] = {0.0, 1.0, 2.0};
    const double y[3] = {1.0, 2.0, 4.0};
    const double w[3] = {1.0, 2.0, 1.0};
    double c[1] = {9.0};
    fit_rational_least_squares(x, y, w, 3, 0, 0, c);
    EXPECT_NEAR(c[0], 13.0 / 6.0, 1e-14);
    c[0] = 9.0;
    fit_rational_least_squares(x, y, w, 3, -1, -4, c);
    EXPECT_NEAR(c[0], 13.0 / 6.0, 1e-14);
}

TEST(RationalFit, WeightedStraightLine)
{
    // Weighted least-squares line through (0,1), (1,2), (2,4) with squared
    // weights (1, 4, 1): normal equations [[6, 6], [6, 8]] (a0, a1) = (13, 16),
    // so a1 = 3/2 and a0 = (13 - 9) / 6 = 2/3.
    const double x[3] = {0.0, 1.0, 2.0};
    const double y[3] = {1.0, 2.0, 4.0};
    const double w[3] = {1.0, 2.0, 1.0};
    double c[2] = {9.0, 9.0};
    fit_rational_least_squares(x, y, w, 3, 1, 0, c);
    EXPECT_NEAR(c[0], 2.0 / 3.0, 1e-14);
    EXPECT_NEAR(c[1], 1.5, 1e-14);
}

TEST(RationalFit, TooFewPointsLowersDenominatorFirstThenLarger)
{
    // Three points for p = q = 2: (2,2) -> (2,1) -> (1,1), which interpolates
    // the three samples of the (1,1) rational exactly. Layout a0 a1 a2 b1 b2.
    const double x[4] = {0.0, 1.0, 7.0, 2.0};
    double y[4];
    for (int i = 0; i < 4; ++i)
        y[i] = rational_1_1(x[i]);
    y[2] = -100.0;   // its weight is 0, so it must not count
    const double w[4] = {1.0, 1.0, 0.0, 1.0};
    double c[5] = {9.0, 9.0, 9.0, 9.0, 9.0};
    fit_rational_least_squares(x, y, w, 4, 2, 2, c);
    EXPECT_NEAR(c[0], 1.0, 1e-12);
    EXPECT_NEAR(c[1], 2.0, 1e-12);
    EXPECT_EQ(c[2], 0.0);
    EXPECT_NEAR(c[3], 0.5, 1e-12);
    EXPECT_EQ(c[4], 0.0);
}

TEST(RationalFit, SingularNormalEquationsLowerTheDegree)
{
    // Every point at x = 1: a0 and a1 cannot be told apart, so the fit falls
    // back to the constant, the weighted mean (1*2 + 1*4) / 2 = 3.
    const double x[2] = {1.0, 1.0};
    const double y[2] = {2.0, 4.0};
    const double w[2] = {1.0, 1.0};
    double c[2] = {9.0, 9.0};
    fit_rational_least_squares(x, y, w, 2, 1, 0, c);
    EXPECT_NEAR(c[0], 3.0, 1e-14);
    EXPECT_EQ(c[1], 0.0);
}

TEST(RationalFit, AllWeightsZeroGiveZeroCoefficients)
{
    const double x[3] = {0.0, 1.0, 2.0};
    const double y[3] = {1.0, 2.0, 4.0};
    const double w[3] = {0.0, 0.0, 0.0};
    double c[3] = {9.0, 9.0, 9.0};
    fit_rational_least_squares(x, y, w, 3, 1, 1, c);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
}

TEST(RationalFit, TinyWeightsStillGiveTheMean)
{
    // Squared weights of 1e-16 make every pivot smaller than the trust floor
    // even for the constant; the constant is then taken as it is rather than
    // lowering the degrees for ever.
    const double x[2] = {0.0, 1.0};
    const double y[2] = {2.0, 4.0};
    const double w[2] = {1e-8, 1e-8};
    double c[3] = {9.0, 9.0, 9.0};
    fit_rational_least_squares(x, y, w, 2, 1, 1, c);
    EXPECT_NEAR(c[0], 3.0, 1e-12);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
}

}  // namespace
}  // namespace torquinal
