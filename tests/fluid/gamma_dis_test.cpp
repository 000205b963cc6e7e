#include "fluid/gamma_dis.h"

#include "io/error_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace torquinal {
namespace {

// Cody's approximation against the C library's lgamma, across every branch
// (tiny, around 1, around 2, around 4, Stirling).
TEST(LnGamma, agrees_with_the_library)
{
    for (double x : {1e-20, 1e-10, 0.1, 0.5, 0.6, 0.68, 0.7, 1.0, 1.25, 1.5, 1.7, 2.0, 3.3, 4.0,
                     5.5, 11.9, 12.0, 12.5, 30.0, 171.5, 1e5, 1e30}) {
        const double ref = std::lgamma(x);
        EXPECT_NEAR(ln_gamma(x), ref, 4e-15 * std::max(1.0, std::fabs(ref))) << x;
    }
}

// The regularised incomplete Gamma functions have closed forms for half-integer
// and integer shapes:
//   Q(1/2, c) = erfc(sqrt c),  Q(3/2, c) = erfc(sqrt c) + 2 sqrt(c/pi) e^-c,
//   Q(2, c) = e^-c (1 + c),    Q(3, c) = e^-c (1 + c + c^2/2).
// ZMW = BMW = 0 makes c = M / beta, and beta = AMW / alpha.
TEST(GammaIntegrals, match_closed_forms_on_both_sides_of_the_series_switch)
{
    ErrorList errors;
    const double pi = std::numbers::pi;
    const GammaDis half(0.5, 1.0, 0.0, 0.0, errors);  // beta = 2
    const GammaDis two(2.0, 2.0, 0.0, 0.0, errors);   // beta = 1
    for (double c : {0.05, 0.7, 1.49, 1.51, 4.0, 20.0}) {
        GammaIntegrals r;
        half.integrals(2.0 * c, r, errors);
        const double q_half = std::erfc(std::sqrt(c));
        EXPECT_NEAR(r.q_alpha, q_half, 1e-14) << c;
        EXPECT_NEAR(r.q_alpha1, q_half + 2.0 * std::sqrt(c / pi) * std::exp(-c), 1e-14) << c;
        EXPECT_NEAR(r.p_alpha + r.q_alpha, 1.0, 1e-15);
        // density per unit M: c^(-1/2) e^-c / (beta Gamma(1/2))
        EXPECT_NEAR(r.density, std::exp(-c) / (std::sqrt(c) * 2.0 * std::sqrt(pi)), 1e-13);

        two.integrals(c, r, errors);
        EXPECT_NEAR(r.q_alpha, std::exp(-c) * (1.0 + c), 1e-14) << c;
        EXPECT_NEAR(r.q_alpha1, std::exp(-c) * (1.0 + c + c * c / 2.0), 1e-14) << c;
        EXPECT_NEAR(r.density, c * std::exp(-c), 1e-14);
        EXPECT_NEAR(r.d_q_alpha1, -r.density * c / 2.0, 1e-14);
    }
    EXPECT_TRUE(errors.empty());

    // At or below the origin: nothing below, the density's limit by shape.
    GammaIntegrals r;
    half.integrals(-1.0, r, errors);
    EXPECT_EQ(r.q_alpha, 1.0);
    EXPECT_EQ(r.density, 4503599627370496.0);
    two.integrals(0.0, r, errors);
    EXPECT_EQ(r.density, 0.0);
}

TEST(GammaDis, exponential_from_the_bound)
{
    ErrorList errors;
    const GammaDis g(1.0, 200.0, 100.0, 100.0, errors);
    EXPECT_EQ(g.beta(), 100.0);
    const double b[] = {100.0, 200.0};
    double f[2], w[2];
    g.amounts(b, f, w, 2, errors);
    const double e = std::exp(-1.0);
    EXPECT_NEAR(f[0], 1.0 - e, 1e-15);
    EXPECT_NEAR(f[1], e, 1e-15);
    // Mean of an exponential truncated to [100, 200]: 100 + beta (1 - 2/e)/(1 - 1/e);
    // above 200 it is memoryless: 200 + beta.
    EXPECT_NEAR(w[0], 100.0 + 100.0 * (1.0 - 2.0 * e) / (1.0 - e), 1e-11);
    EXPECT_NEAR(w[1], 300.0, 1e-11);
    EXPECT_TRUE(errors.empty());
}

TEST(GammaDis, beta_matches_the_mean_above_the_bound)
{
    ErrorList errors;
    for (double alpha : {0.6, 2.5}) {
        const GammaDis g(alpha, 220.0, 100.0, 80.0, errors);
        // Independent check: the mean above BMW by trapezoidal quadrature of
        // the density on a fine grid.
        double mass = 0.0, moles = 0.0;
        const double h = 0.01;
        auto dens = [&](double m) {
            const double c = (m - 80.0) / g.beta();
            return std::pow(c, alpha - 1.0) * std::exp(-c);
        };
        for (double m = 100.0; m < 100.0 + 60.0 * g.beta(); m += h) {
            const double a = dens(m), b = dens(m + h);
            moles += 0.5 * h * (a + b);
            mass += 0.5 * h * (m * a + (m + h) * b);
        }
        EXPECT_NEAR(mass / moles, 220.0, 1e-4) << alpha;

        const double bounds[] = {0.0, 150.0, 250.0, 400.0};
        double f[4], w[4];
        g.amounts(bounds, f, w, 4, errors);
        EXPECT_NEAR(f[0] + f[1] + f[2] + f[3], 1.0, 1e-14);
        double mean = 0.0;
        for (int k = 0; k < 4; ++k) mean += f[k] * w[k];
        EXPECT_NEAR(mean, 220.0, 1e-9);
        EXPECT_GT(w[0], 100.0);
        EXPECT_LT(w[0], 150.0);
        EXPECT_GT(w[3], 400.0);
    }
    EXPECT_TRUE(errors.empty());
}

TEST(GammaDis, origin_above_bound_and_rejected_parameters)
{
    ErrorList errors;
    const GammaDis g(2.0, 300.0, 50.0, 100.0, errors);
    EXPECT_EQ(g.beta(), 100.0);  // (AMW - ZMW) / alpha
    EXPECT_EQ(g.mole_normaliser(), 1.0);
    EXPECT_THROW(GammaDis(1.0, 200.0, 200.0, 0.0, errors), BadGamma);
    EXPECT_THROW(GammaDis(1.0, 200.0, 100.0, 200.0, errors), BadGamma);
    EXPECT_THROW(GammaDis(0.0, 200.0, 100.0, 90.0, errors), BadGamma);
    EXPECT_THROW(GammaDis(1.0, -5.0, -10.0, -20.0, errors), BadGamma);
}

TEST(GammaDis, boundaries_below_bound_are_raised)
{
    ErrorList errors;
    const GammaDis g(1.0, 200.0, 100.0, 100.0, errors);
    const double b[] = {20.0, 60.0, 200.0};
    double f[3], w[3];
    g.amounts(b, f, w, 3, errors);
    EXPECT_EQ(f[0], 0.0);
    EXPECT_EQ(w[0], 100.0);  // empty interval: its midpoint after raising
    EXPECT_NEAR(f[1], 1.0 - std::exp(-1.0), 1e-15);
    // A first boundary above BMW leaves the part below it unassigned.
    const double c[] = {200.0};
    g.amounts(c, f, w, 1, errors);
    EXPECT_NEAR(f[0], std::exp(-1.0), 1e-15);
}

// Exponential from BMW = ZMW = 100 with beta = 100: the mole tail above M is
// exp(-(M - 100)/100), the mass tail (M + 100) exp(-(M - 100)/100) / 200.
TEST(GammaDis, boundaries_of_given_fractions)
{
    ErrorList errors;
    const GammaDis g(1.0, 200.0, 100.0, 100.0, errors);
    const double x[] = {0.5, 0.3, 0.2};
    double y[3], b[3], w[3];
    g.find_mw_boundaries(x, y, b, w, 3, false, errors);
    EXPECT_EQ(b[0], 100.0);
    EXPECT_NEAR(b[1], 100.0 - 100.0 * std::log(0.5), 1e-5);
    EXPECT_NEAR(b[2], 100.0 - 100.0 * std::log(0.2), 1e-5);
    auto mass_tail = [](double m) { return (m + 100.0) * std::exp(-(m - 100.0) / 100.0) / 200.0; };
    EXPECT_NEAR(y[0], 1.0 - mass_tail(b[1]), 1e-8);
    EXPECT_NEAR(y[2], mass_tail(b[2]), 1e-8);
    EXPECT_NEAR(w[2], b[2] + 100.0, 1e-6);  // memoryless
    double f[3], v[3];
    g.amounts(b, f, v, 3, errors);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(f[k], x[k], 1e-8);
        EXPECT_NEAR(v[k], w[k], 1e-6);
    }

    // Mass basis: the boundaries reproduce the mass fractions instead.
    g.find_mw_boundaries(x, y, b, w, 3, true, errors);
    EXPECT_NEAR(mass_tail(b[2]), 0.2, 1e-8);
    EXPECT_NEAR(mass_tail(b[1]), 0.5, 1e-8);
    EXPECT_NEAR(y[2], std::exp(-(b[2] - 100.0) / 100.0), 1e-8);

    // Everything in the lightest interval: the heavier ones start at the end
    // of the distribution.
    const double all_light[] = {1.0, 0.0, 0.0};
    g.find_mw_boundaries(all_light, y, b, w, 3, false, errors);
    const double m_max = 100.0 + 708.3964185322641 * 100.0;
    EXPECT_EQ(b[1], m_max);
    EXPECT_EQ(b[2], m_max);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace torquinal
