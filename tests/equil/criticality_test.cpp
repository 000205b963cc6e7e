#include "equil/pvt_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "equil_fluids.h"

namespace torquinal {
namespace {

using namespace equil_fluids;

constexpr double kPsia = 6894.757293168;

double kelvin_of_fahrenheit(double f)
{
    return (f + 459.67) / 1.8;
}

// The criticality test of the feed: both measures vanish at a critical point computed
// independently, and not both anywhere else, even where the feed lies on its spinodal.
TEST(Criticality, only_a_critical_point_has_both_measures_near_zero)
{
    struct Case {
        const char* what;
        FluidData fluid;
        double T_K, P_Pa;
        bool critical;
        double lambda_below;   // |lambda| is below this
        double cubic_above;    // |cubic| is above this (0: not checked)
    };
    const Case cases[] = {
        // 432.805036 K and 152.181445 bar: the Helmholtz criticality conditions solved in
        // 50-digit arithmetic.
        {"six: critical point", six_component(), 432.805036, 152.181445e5, true, 1e-5, 0.0},
        // tests/envelope/gc14_critical_point.py: 249.859475 K (-9.922944 F), 2354.5064 psia.
        {"condensate: critical point", gamma_condensate(), kelvin_of_fahrenheit(-9.92294), 2354.51 * kPsia, true,
         1e-4, 0.0},
        // A bubble point far from the critical point: nowhere near the spinodal.
        {"six: bubble point at 400 K", six_component(), 400.0, 160.7530e5, false, 1.0, 0.0},
        // Within 0.1 % of the spinodal below the bubble line, far from the critical point: the
        // smallest eigenvalue is small, the cubic form is not.
        {"condensate: spinodal at -83.73 F", gamma_condensate(), kelvin_of_fahrenheit(-83.7281), 797.267 * kPsia,
         false, 1e-3, 0.1},
    };
    for (const Case& c : cases) {
        CellFixture f(c.fluid);
        f.set_conditions(c.T_K, c.P_Pa);
        f.cell.flash();
        const std::vector<double> ln_k = f.cell.ln_k;
        const int phases = f.cell.phase_count;
        double lambda = 0.0, cubic = 0.0;
        EXPECT_EQ(f.cell.at_critical_point(1e-3, &lambda, &cubic), c.critical) << c.what;
        EXPECT_LT(std::fabs(lambda), c.lambda_below) << c.what;
        if (c.critical) {
            EXPECT_LT(std::fabs(cubic), 1e-3) << c.what;
        }
        EXPECT_GT(std::fabs(cubic), c.cubic_above) << c.what;
        // The test leaves the cell's state alone.
        EXPECT_EQ(f.cell.temperature.value, c.T_K) << c.what;
        EXPECT_EQ(f.cell.pressure.value, c.P_Pa) << c.what;
        EXPECT_EQ(f.cell.ln_k, ln_k) << c.what;
        EXPECT_EQ(f.cell.phase_count, phases) << c.what;
        EXPECT_TRUE(f.errors.successful()) << c.what;
    }
}

// The critical mixture at a fixed temperature: Newton's method on a mixing fraction and the
// pressure from next to the critical point lands on it, along either fraction; from farther
// than its reach it leaves fraction and pressure where they were. Either way the feed ends as
// the mixture of the fraction returned.
TEST(Criticality, a_mixture_is_solved_onto_the_critical_point_or_left_where_it_was)
{
    // tests/envelope/px_critical_point.py (40 digits): the reference fluid with the gas
    // 0.8 C1, 0.15 C2, 0.05 C3 at 350 K is critical at 0.485396985461 mole fraction gas and
    // 190.651374564 bar.
    constexpr double kGas = 0.485396985461, kP = 190.651374564e5;
    const std::vector<double> gas{0.8, 0.15, 0.05, 0.0, 0.0, 0.0};
    struct Case {
        const char* what;
        bool gas_fraction;   // the fraction solved for is the gas's (else the feed's)
        double start, p_start_bar;
        bool solved;
    };
    const Case cases[] = {
        {"gas fraction, close by", true, 0.4854, 190.65, true},
        {"feed fraction, close by", false, 1.0 - 0.4853, 190.66, true},
        {"gas fraction, 0.09 away", true, 0.40, 190.0, false},
    };
    for (const Case& c : cases) {
        CellFixture f(six_component());
        f.set_conditions(350.0, c.p_start_bar * 1e5);
        std::vector<double> z(kSixFeed.size());
        auto mix = [&](double s) {
            const double y = c.gas_fraction ? s : 1.0 - s;
            for (std::size_t i = 0; i < z.size(); ++i) z[i] = (1.0 - y) * kSixFeed[i] + y * gas[i];
            f.set_feed(z);
        };
        double s = c.start;
        mix(s);
        EXPECT_EQ(f.cell.solve_critical_mixture(s, mix), c.solved) << c.what;
        const double expected = c.gas_fraction ? kGas : 1.0 - kGas;
        if (c.solved) {
            EXPECT_NEAR(s, expected, 1e-8 * expected) << c.what;
            EXPECT_NEAR(f.cell.pressure.value, kP, 1e-8 * kP) << c.what;
        } else {
            EXPECT_EQ(s, c.start) << c.what;
            EXPECT_EQ(f.cell.pressure.value, c.p_start_bar * 1e5) << c.what;
        }
        const Tank solved_feed(*f.cell.feed);
        mix(s);
        for (int i = 0; i < f.cell.n; ++i) EXPECT_EQ(solved_feed.moles(i), f.cell.feed->moles(i)) << c.what;
        EXPECT_EQ(f.cell.temperature.value, 350.0) << c.what;
        EXPECT_TRUE(f.errors.successful()) << c.what;
    }
}

}  // namespace
}  // namespace torquinal
