#include "equil/lbc.h"
#include "equil/tension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "lab/lbc_command.h"
#include "support/deck.h"

namespace torquinal {
namespace {

// Two components: name, MW, Tc (K), Pc (Pa), viscosity Vc (m3/kmol), parachor.
struct Props {
    const char* name;
    double mw, tc, pc, vc_vis, parachor;
};
constexpr Props kC1{"C1", 16.043, 190.56, 4.599e6, 0.0986, 77.0};
constexpr Props kC10{"NC10", 142.286, 617.7, 2.11e6, 0.6, 433.5};

Charzation make_fluid(std::initializer_list<Props> props)
{
    Charzation charz(static_cast<int>(props.size()));
    int i = 0;
    for (const Props& p : props) {
        Compnent& c = charz.edit_component(i++);
        c.name.assign(p.name);
        c.mw = p.mw;
        c.tc = p.tc;
        c.pc = p.pc;
        c.vc_vis = p.vc_vis;
        c.parachor = p.parachor;
    }
    charz.set_count(i);
    return charz;
}

Tank stream(const Charzation& charz, std::vector<double> moles)
{
    Tank t("S", &charz);
    t.set_moles(moles, 1.0);
    return t;
}

double cp(const UnitValue& v) { return v.value * 1000.0; }

// Expected values are computed independently in the correlation's own units (atm, K, cp):
// xi_i = Tc^(1/6) / (MW^(1/2) Pc_atm^(2/3)), mu0 by Herning-Zipperer, rho_r = Vc_mix P / (Z R T),
// mu = mu0 + (poly^4 - 1e-4) / xi_mix.
TEST(LBCViscosity, matches_the_correlation_computed_by_hand)
{
    lbc_coefficients() = lbc_standard;
    const Charzation charz = make_fluid({kC1, kC10});
    LBC model;
    UnitValue mu;

    struct Case {
        std::vector<double> moles;
        double T, P, Z, expected_cp;
    };
    const Case cases[] = {
        {{0.3, 0.7}, 350.0, 2e7, 0.9, 2.461576034224225},    // dense liquid, rho_r = 3.433
        {{0.6, 1.4}, 350.0, 2e7, 0.9, 2.461576034224225},    // same composition, twice the moles
        {{0.9, 0.1}, 350.0, 5e6, 0.85, 0.012646494624808251},  // gas, rho_r = 0.301
        // Zero pressure: rho_r = 0, dense term (0.1023^4 - 0.1^4) X.
        {{0.3, 0.7}, 350.0, 0.0, 0.9, 0.007278495129440677},
    };
    for (const Case& c : cases) {
        model.viscosity(mu, stream(charz, c.moles), c.T, c.P, c.Z);
        EXPECT_NEAR(cp(mu), c.expected_cp, 1e-12 * c.expected_cp) << c.P;
        ASSERT_NE(mu.unit, nullptr);
        EXPECT_EQ(mu.unit->label(), "cp");
    }
}

TEST(LBCViscosity, reduced_temperature_of_exactly_one_and_a_half_uses_the_low_formula)
{
    lbc_coefficients() = lbc_standard;
    const Charzation charz = make_fluid({kC1});
    LBC model;
    UnitValue mu;
    model.viscosity(mu, stream(charz, {1.0}), 1.5 * kC1.tc, 0.0, 1.0);
    // 3.4e-4 x 1.5^0.94 / xi + (0.1023^4 - 1e-4) / xi; the high formula would give 0.0108073.
    EXPECT_NEAR(cp(mu), 0.010787591482963793, 1e-14);
}

TEST(LBCViscosity, cached_values_follow_characterisation_and_coefficients)
{
    const Charzation heavy = make_fluid({kC10, kC1});  // same components, other order
    const Charzation charz = make_fluid({kC1, kC10});
    LBC model;
    UnitValue a, b;
    lbc_coefficients() = lbc_standard;
    model.viscosity(a, stream(charz, {0.3, 0.7}), 350.0, 2e7, 0.9);
    model.viscosity(b, stream(heavy, {0.7, 0.3}), 350.0, 2e7, 0.9);
    EXPECT_NEAR(cp(a), cp(b), 1e-12);

    // The coefficients are read at every call, not cached: P0 raised changes the result.
    lbc_coefficients()[0] = 0.2;
    model.viscosity(b, stream(charz, {0.3, 0.7}), 350.0, 2e7, 0.9);
    EXPECT_GT(cp(b), cp(a));
    lbc_coefficients() = lbc_standard;
}

TEST(LBCViscosity, invalid_states_give_the_missing_value)
{
    const Charzation charz = make_fluid({kC1, kC10});
    const Tank unbound("U", nullptr);
    const Tank empty("E", &charz);
    const Tank good = stream(charz, {0.5, 0.5});
    LBC model;
    UnitValue mu;
    struct Case {
        const Tank* t;
        double T, P, Z;
    };
    for (const Case& c : {Case{&unbound, 300, 1e5, 1}, Case{&empty, 300, 1e5, 1}, Case{&good, 0, 1e5, 1},
                          Case{&good, 300, -1, 1}, Case{&good, 300, 1e5, 0}}) {
        mu.value = 1.0;
        model.viscosity(mu, *c.t, c.T, c.P, c.Z);
        EXPECT_TRUE(mu.missing());
    }
}

struct CheckCase {
    const char* name;
    LBCCoefficients c;
    bool warns;
};

const CheckCase kCheckCases[] = {
    {"standard", lbc_standard, false},
    {"negative_p1", {0.1023, -0.01, 0.058533, -0.040758, 0.0093324, 0.1}, true},
    {"cubic_p2_negative_only", {0.1023, 0.023364, -0.01, 0.0, 0.0, 0.1}, true},
    {"negative_cubic_term", {0.1023, 0.023364, 0.058533, -0.01, 0.0, 0.1}, true},
    {"negative_quartic_term", {0.1023, 0.023364, 0.058533, -0.040758, -1e-6, 0.1}, true},
    // P4 = 0, P3 > 0, P2 < 0: slope 0.023364 - P2^2 / (3 P3) at rho = -P2 / (3 P3).
    {"cubic_dip_shallow", {0.1023, 0.023364, -0.01, 0.01, 0.0, 0.1}, false},
    {"cubic_dip_deep", {0.1023, 0.023364, -0.1, 0.01, 0.0, 0.1}, true},
    // P4 > 0, P3 < 0: the standard set with P3 = -0.2 dips below zero slope.
    {"quartic_dip_deep", {0.1023, 0.023364, 0.058533, -0.2, 0.0093324, 0.1}, true},
    {"all_positive", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, false},
};

class LBCCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LBCCheck, warns_exactly_when_the_polynomial_can_decrease)
{
    const CheckCase& c = GetParam();
    EXPECT_EQ(lbc_not_monotonic(c.c), c.warns);

    lbc_coefficients() = c.c;
    EXPECT_EQ(LBC().check().size(), c.warns ? 2u : 0u);
    testing::DeckRun run("");
    warn_of_inconsistent_lbc(LBC(), run.writer);
    lbc_coefficients() = lbc_standard;
    const std::string text = run.output();
    EXPECT_EQ(text.find("WARNING: Physically inconsistent viscosities may be predicted  ###") != std::string::npos, c.warns);
    EXPECT_EQ(run.counters.warnings, c.warns ? 1 : 0);
    if (c.warns) {
        EXPECT_NE(text.find("With its current parameters, the modified LBC viscosity correlation is not a\n"),
                  std::string::npos);
        EXPECT_NE(text.find("monotonically increasing function of reduced density."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Coefficients, LBCCheck, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SugdenTension, matches_the_parachor_formula_computed_by_hand)
{
    const Charzation charz = make_fluid({kC1, kC10});
    Sugden model;
    // (sum(Pch x) P/(ZL R T) - sum(Pch y) P/(ZV R T))^4 with densities in mol/cm3.
    const Tank liquid = stream(charz, {0.3, 0.7});
    const Tank vapour = stream(charz, {1.8, 0.2});  // y = (0.9, 0.1), not normalised
    const UnitValue s = model.tension(liquid, vapour, 350.0, 5e6, 0.25, 0.85);
    EXPECT_NEAR(s.value * 1000.0, 16.53697178846769, 1e-12 * 16.5);
    ASSERT_NE(s.unit, nullptr);
    EXPECT_EQ(s.unit->label(), "dyn/cm");
    // The fourth power makes the order of the phases irrelevant.
    EXPECT_NEAR(model.tension(vapour, liquid, 350.0, 5e6, 0.85, 0.25).value, s.value, 1e-15);
    // Equal phases have no tension.
    EXPECT_EQ(model.tension(liquid, liquid, 350.0, 5e6, 0.25, 0.25).value, 0.0);
}

TEST(SugdenTension, invalid_states_give_the_missing_value)
{
    const Charzation charz = make_fluid({kC1, kC10});
    const Tank good = stream(charz, {0.5, 0.5});
    const Tank empty("E", &charz);
    const Tank unbound("U", nullptr);
    Sugden model;
    EXPECT_TRUE(model.tension(unbound, good, 300, 1e5, 1, 1).missing());
    EXPECT_TRUE(model.tension(good, empty, 300, 1e5, 1, 1).missing());
    EXPECT_TRUE(model.tension(good, good, 0, 1e5, 1, 1).missing());
    EXPECT_TRUE(model.tension(good, good, 300, -1, 1, 1).missing());
    EXPECT_TRUE(model.tension(good, good, 300, 1e5, 0, 1).missing());
    EXPECT_TRUE(model.tension(good, good, 300, 1e5, 1, -1).missing());
}

}  // namespace
}  // namespace torquinal
