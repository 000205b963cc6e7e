#include "process/sep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace torquinal {
namespace {

// The factor f as a separator holds it in `mode`, computed in double precision.
double held(double f, int mode)
{
    if (mode == kInverseMode) return 1.0 / f;
    if (mode == kLogMode) return std::log(f);
    return f;
}

// 1 - f held in `to`, for the factor whose held value is exactly x in `from`, in extended
// precision: the inverse's complement 1 - 1/x needs quadruple precision near f = 1, the
// logarithm's is -expm1(x); the logarithm of the complement is log1p(-f) for small f.
long double reference(double x, int from, int to)
{
    long double f = 0.0L;
    long double r = 0.0L;
    if (from == kLinearMode) {
        f = x;
        r = 1.0L - static_cast<long double>(x);
    } else if (from == kInverseMode) {
        const __float128 q = __float128(1) / __float128(x);
        f = static_cast<long double>(q);
        r = static_cast<long double>(__float128(1) - q);
    } else {
        f = std::exp(static_cast<long double>(x));
        r = -std::expm1(static_cast<long double>(x));
    }
    if (to == kInverseMode) return 1.0L / r;
    if (to == kLogMode) return f <= 0.5L ? std::log1p(-f) : std::log(r);
    return r;
}

std::vector<double> factors()
{
    std::vector<double> f;
    for (double e = -99.0; e < -0.2; e += 0.37) f.push_back(std::pow(10.0, e));
    for (double v : {0.3, 0.4999999, 0.5, 0.5000001, 0.6, 0.7, 0.9}) f.push_back(v);
    for (double e = -1.0; e >= -15.0; e -= 0.29) f.push_back(1.0 - std::pow(10.0, e));
    f.push_back(1.0 - 1e-15);
    return f;
}

TEST(ComplementMode, agrees_with_extended_precision_for_every_pair_of_modes)
{
    const char* names[] = {"", "linear", "inverse", "log"};
    for (int from = 1; from <= 3; ++from) {
        for (int to = 1; to <= 3; ++to) {
            for (double f : factors()) {
                const double x = held(f, from);
                const long double expected = reference(x, from, to);
                const double actual = complement_mode(x, from, to);
                const long double error = std::fabs((actual - expected) / expected);
                EXPECT_LE(error, 1e-15L) << names[from] << " -> " << names[to] << " at f = " << f << ": "
                                         << actual << " vs " << static_cast<double>(expected);
            }
        }
    }
}

TEST(ComplementMode, clamps_factors_outside_the_unit_interval_and_mode_0_reads_as_linear)
{
    const SepLimits& lim = sep_limits();
    EXPECT_EQ(lim.small, std::pow(10.0, -99));
    EXPECT_EQ(lim.big, std::pow(10.0, 99));
    // A whole factor: no complement, held at the bounds.
    EXPECT_EQ(complement_mode(1.0, kLinearMode, kInverseMode), lim.big);
    EXPECT_EQ(complement_mode(1.0, kLinearMode, kLogMode), lim.ln_small);
    EXPECT_EQ(complement_mode(0.0, kLogMode, kLinearMode), -std::expm1(-lim.small));
    EXPECT_EQ(complement_mode(0.5, kInverseMode, kLinearMode), 0.0);   // 1 / max(0.5, 1) = 1
    EXPECT_EQ(complement_mode(-0.5, kLinearMode, kLogMode), 0.0);      // log1p(-max(f, 0))
    EXPECT_EQ(complement_mode(0.25, 0, 0), 0.75);
}

TEST(ConvertMode, transforms_with_the_bounds_of_the_separator_values)
{
    const SepLimits& lim = sep_limits();
    struct Case {
        double v;
        int mode;
        double held;
    };
    const Case cases[] = {
        {2.0, kLinearMode, 2.0},           {4.0, kInverseMode, 0.25},        {0.0, kInverseMode, lim.big},
        {-1.0, kInverseMode, lim.big},     {std::exp(1.5), kLogMode, 1.5},   {0.0, kLogMode, lim.ln_small},
        {1e200, kLogMode, lim.ln_big},     {3.0, 0, 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(to_mode(c.v, c.mode), c.held) << c.v << " in mode " << c.mode;
        EXPECT_DOUBLE_EQ(convert_mode(c.v, kLinearMode, c.mode), c.held);
    }
    // exp of ln 10^-99 and ln 10^99: within the rounding of a logarithm of magnitude 228.
    EXPECT_NEAR(from_mode(-1e300, kLogMode), lim.small, 1e-13 * lim.small);
    EXPECT_NEAR(from_mode(1e300, kLogMode), lim.big, 1e-13 * lim.big);
    EXPECT_EQ(from_mode(0.0, kInverseMode), lim.big);
    // Between two non-linear modes through the linear value.
    EXPECT_DOUBLE_EQ(convert_mode(0.25, kInverseMode, kLogMode), std::log(4.0));
    EXPECT_EQ(convert_mode(7.0, kLogMode, kLogMode), 7.0);
}

}  // namespace
}  // namespace torquinal
