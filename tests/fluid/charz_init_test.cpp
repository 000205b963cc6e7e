#include "fluid/charzation.h"

#include "charz_evaluation.h"
#include "fluid/comp_library.h"
#include "fluid/gamma_settings.h"
#include "fluid/tank.h"
#include "fluid/twu_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torquinal {
namespace {

using testing::Evaluation;
using testing::PureComponent;

constexpr double kR = 8314.46261815324;
constexpr double kTs = 288.7055555555556;   // 60 F
constexpr double kAtm = 101325.0;

// Soreide with its default parameters, written out.
double soreide(double mw)
{
    return 0.2855 + 0.29 * std::pow(mw - 66.0, 0.13);
}

// Mean of an exponential distribution of scale beta truncated to [a, b].
double exponential_mean(double a, double b, double beta)
{
    const double e = std::exp(-(b - a) / beta);
    return a + beta - (b - a) * e / (1.0 - e);
}

class CharzInit : public ::testing::Test {
protected:
    void TearDown() override { reset_gamma_settings(); }
};

// A C7+ split into three cuts with lower molecular weights 90, 150 and 250 by a Gamma
// distribution of shape 1 (an exponential) starting at 90 with mean 200, so beta = 110:
// every cut's MW is the mean of its interval in closed form. Then SG from Soreide, Tb from
// Twu (MW and SG), Tc and Pc from Twu (Tb and SG), AF fitted so the model boils at Tb under
// 1 atm, VTran fitted so the model's liquid density at 60 F and 1 atm is SG x 999.024.
TEST_F(CharzInit, gamma_split_oil_is_completed_consistently)
{
    gamma_settings.gamma_split_into = "F1";
    gamma_settings.gamma_values = {1.0, 200.0, 90.0, 1.0};
    Evaluation e(R"(CHAR& OIL
COMP   MW   LMW    TB  TC   PC   AF  VT  SG
                   K   K    bar
C1
C3
F1          90
F2          150
F3          250
END
)");
    ASSERT_EQ(e.run.counters.errors, 0) << e.run.console();
    Charzation& oil = e.charz();
    const EOS& model = *oil.eos();
    const double lmw[] = {90.0, 150.0, 250.0};
    const double mw[] = {exponential_mean(90.0, 150.0, 110.0), exponential_mean(150.0, 250.0, 110.0),
                         250.0 + 110.0};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Compnent& c = oil.component(2 + k);
        EXPECT_EQ(c.lmw, lmw[k]);
        EXPECT_NEAR(c.mw, mw[k], 1e-9 * mw[k]);
        EXPECT_NEAR(c.sg, soreide(c.mw), 1e-12);
        Twu_Props twu;
        ASSERT_TRUE(twu.set_tb(c.tb));
        ASSERT_TRUE(twu.set_sg(c.sg));
        EXPECT_NEAR(twu.ln_mw(), std::log(c.mw), 1e-9);
        EXPECT_EQ(c.tc, twu.tc());
        EXPECT_EQ(c.pc, twu.pc());
        PureComponent at_tb(model, c, c.tb);
        EXPECT_NEAR(at_tb.vapor_pressure(), kAtm, 1e-6 * kAtm);
        PureComponent at_standard(model, c, kTs);
        const double z = at_standard.liquid_z(kAtm);
        EXPECT_NEAR(kAtm * c.mw / (z * kR * kTs), c.sg * 999.024, 1e-6 * c.sg * 999.024);
    }
    // Printed to the table's precision (three decimals for MW).
    EXPECT_NE(e.report().find("F3   "), std::string::npos);
    EXPECT_NE(e.report().find("360.000"), std::string::npos);
}

// The column template decides what a characterisation keeps; three of its effects drop or
// replace what was given or known.
TEST_F(CharzInit, properties_without_a_column_are_discarded)
{
    Evaluation e("CHAR& A\nCOMP MW\nC1\nEND\n");
    const Compnent& c1 = e.charz().component(0);
    EXPECT_EQ(c1.mw, 16.043);
    EXPECT_EQ(c1.tc, 0.0);  // the library knew 190.56 K
    EXPECT_EQ(c1.pc, 0.0);
    EXPECT_EQ(c1.af, 0.0);
    EXPECT_EQ(c1.vtran, 0.0);
}

TEST_F(CharzInit, given_sg_is_recomputed_without_a_volume_translation_column)
{
    Evaluation e("CHAR& A\nCOMP  MW   SG    TC   PC   AF\n                 K    bar\nP1    150  0.80  600  25   0.5\nEND\n");
    Charzation& a = e.charz();
    const Compnent& x = a.component(0);
    EXPECT_EQ(x.vtran, 0.0);
    EXPECT_GT(std::fabs(x.sg - 0.80), 0.01);
    PureComponent at_standard(*a.eos(), x, kTs);
    const double z = at_standard.liquid_z(kAtm);
    EXPECT_NEAR(kAtm * 150.0 / (z * kR * kTs) / 999.024, x.sg, 1e-9);
}

TEST_F(CharzInit, given_tb_is_replaced_when_tc_pc_and_af_are_given)
{
    Evaluation e("CHAR& A\nCOMP  TB   TC   PC   AF\n      K    K    bar\nP1    450  600  25   0.5\nEND\n");
    Charzation& a = e.charz();
    const Compnent& x = a.component(0);
    EXPECT_GT(std::fabs(x.tb - 450.0), 1.0);
    EXPECT_EQ(x.af, 0.5);
    PureComponent at_tb(*a.eos(), x, x.tb);
    EXPECT_NEAR(at_tb.vapor_pressure(), kAtm, 1e-6 * kAtm);
}

TEST_F(CharzInit, split_problems_are_reported_under_their_heading)
{
    gamma_settings.gamma_split_into = "F1";
    gamma_settings.gamma_values = {1.0, 200.0, 90.0, 1.0};
    Evaluation missing_lmw("CHAR& OIL\nCOMP  LMW\nF1\nF2\nEND\n");
    EXPECT_NE(missing_lmw.run.console().find(
                  "######  WARNING: Unable to initialize \"OIL\" MWs  ######\n"
                  "The Gamma distribution of F1 and heavier could not be calculated.\n"
                  "The lower molecular weight of F2 was not specified.\n"),
              std::string::npos)
        << missing_lmw.run.console();
    EXPECT_EQ(missing_lmw.charz().component(0).mw, 0.0);  // not split: missing, then 0

    // A bound not below the average (and nothing to scale the average by) is no distribution.
    gamma_settings.gamma_values = {1.0, 200.0, 250.0, 1.0};
    Evaluation invalid("CHAR&\nCOMP\nF1\nEND\n");
    EXPECT_NE(invalid.run.console().find(
                  "######  WARNING: Unable to initialize MWs  ######\n"
                  "The Gamma distribution of F1 could not be calculated.\n"
                  "The currently defined Gamma parameters were invalid\n"
                  "(shape = 1, average = 200, bound = 250, origin = 1).\n"),
              std::string::npos)
        << invalid.run.console();
}

// The default settings (shape 1, average 1, bound 0.95, origin 1) are multipliers of the
// plus fraction the split comes from: the basis's C7+ of MW 200. Bound and origin 190,
// average 200, beta 10. Converting a stream from the basis re-splits it by the same
// distribution, so the mole-basis conversion also conserves the mass of the plus fraction.
TEST_F(CharzInit, default_gamma_settings_split_consistently_with_streams)
{
    gamma_settings.gamma_split_from = "C7+";
    gamma_settings.gamma_split_into = "F1";
    Evaluation e(R"(CHAR& LUMPED
COMP  MW  SG
C1
C7+   200 0.83
END
CHAR& SPLIT
BAS& LUMPED
COMP  LMW
C1
F1
F2    200
F3    300
END
)");
    ASSERT_EQ(e.run.counters.errors, 0) << e.run.console();
    const Charzation& split = *e.owner.charzations().front();
    const Charzation& lumped = *e.owner.charzations().back();
    EXPECT_NEAR(split.component(1).mw, exponential_mean(190.0, 200.0, 10.0), 1e-9);
    EXPECT_NEAR(split.component(2).mw, exponential_mean(200.0, 300.0, 10.0), 1e-9);
    EXPECT_NEAR(split.component(3).mw, 310.0, 1e-9);

    Tank feed("feed", &lumped);
    const double moles[] = {0.4, 0.6};
    feed.set_moles(moles, 1.0);
    feed.convert(&split);
    EXPECT_NEAR(feed.moles(1) + feed.moles(2) + feed.moles(3), 0.6, 1e-15);
    EXPECT_NEAR(feed.mass(1) + feed.mass(2) + feed.mass(3), 0.6 * 200.0, 1e-9);
}

// A characterisation based on another takes the basis's values for components of the same
// name (its own given values win), the basis's columns and interaction parameters; under
// another equation of state the basis's A, B and VTran are dropped.
TEST_F(CharzInit, basis_values_columns_and_interaction_parameters)
{
    const std::string deck = R"(CHAR& BASE
COMP  MW   TC   PC   AF   VT
           K    bar
C1
P1    100  500  30   0.3  0.05
BIPS C1
P1   0.05
END
EOS_LINE
CHAR& NEW
BAS& base
COMP  TC
      K
P1    520
P2
C1
END
)";
    for (const bool same_model : {true, false}) {
        std::string text = deck;
        text.replace(text.find("EOS_LINE"), 8, same_model ? "" : "EOS SRK");
        Evaluation e(text);
        ASSERT_EQ(e.run.counters.errors, 0) << e.run.console();
        Charzation& n = e.charz();
        SCOPED_TRACE(same_model);
        ASSERT_NE(n.basis_name(), nullptr);
        EXPECT_EQ(*n.basis_name(), "BASE");
        const Compnent& x = n.component(0);
        EXPECT_EQ(x.mw, 100.0);
        EXPECT_EQ(x.tc, 520.0);
        EXPECT_DOUBLE_EQ(x.pc, 30e5);
        EXPECT_EQ(x.af, 0.3);
        if (same_model) {
            EXPECT_EQ(x.vtran, 0.05);
        } else {
            EXPECT_NE(x.vtran, 0.05);
        }
        EXPECT_EQ(n.bip(0, 2), 0.05);  // P1 with C1, from the basis
        EXPECT_EQ(n.bip(1, 2), 0.0);   // P2 matches nothing in the basis
        EXPECT_EQ(n.component(1).mw, 0.0);
        EXPECT_NE(e.report().find("Base Characterization: \"BASE\"\n"), std::string::npos);
        EXPECT_NE(e.report().find("EOS: " + std::string(same_model ? "Peng-Robinson (1979)" : "Soave-Redlich-Kwong")),
                  std::string::npos);
    }
}

// A component named like a lump of the basis is made from its parts; an owner without
// fluid gives zero amounts, so the lump's own weights are normalised.
TEST_F(CharzInit, lump_of_the_basis)
{
    Evaluation e("CHAR& A\nCOMP  MW TC PC AF\n         K  bar\nC2\nC3\nEND\nCHAR& B\nBAS& A\nCOMP MW\nC23\nEND\n", false);
    e.owner.interpret(*e.run.reader);
    e.owner.reset();
    for (auto& c : e.owner.commands) c->reset(e.run.writer);
    e.owner.commands[0]->execute(e.run.writer);
    e.owner.add_lump(DynPtr<const Lump>(new Lump{"C23", {3.0, 1.0}}));
    e.owner.commands[1]->execute(e.run.writer);
    EXPECT_NEAR(e.charz().component(0).mw, 0.75 * 30.07 + 0.25 * 44.097, 1e-12);
}

// Without amounts of their parts (no feed, or one without them) lumps take the weights of
// their definitions: P1 = C7 C8 C9 is the equimolar mixture, MW (96 + 107 + 121) / 3 = 108,
// P2 = 2 C1 C3 has MW (2 x 16.043 + 44.097) / 3 = 25.3943 (library MWs of methane and
// propane); the initialisation names both. C1 and C3 themselves are no lumps.
TEST_F(CharzInit, lumps_formed_without_amounts_are_named)
{
    Evaluation e(R"(CHAR& DETAIL
COMP  MW   SG
C1
C3
C7    96   0.722
C8    107  0.745
C9    121  0.764
END
LUMP P1 C7 C8 C9
LUMP P2 2 C1 C3
CHAR& LUMPED
BAS& DETAIL
COMP  MW  TC  PC  AF
          K   bar
P2
C3
P1
END
)");
    ASSERT_EQ(e.run.counters.errors, 0) << e.run.console();
    EXPECT_EQ(e.run.counters.warnings, 1);
    const Charzation& lumped = e.charz();
    EXPECT_NEAR(lumped.component(2).mw, 108.0, 1e-12);
    EXPECT_NEAR(lumped.component(0).mw, (2.0 * 16.043 + 44.097) / 3.0, 1e-12);
    EXPECT_NE(e.run.output().find("######  WARNING: Uncertain results from characterization initialization  ######\n"
                                  "Problem for keyword \"CHAR\" (line 11, column 1, standard input).\n"
                                  "The feed has none of the parts of lumps P2, P1 on the basis \"DETAIL\":\n"
                                  "they were formed with equal weights of their parts (or the factors given).\n"),
              std::string::npos)
        << e.run.output();

    // One lump alone is named in the singular, and a basis lump that no component uses is not
    // named at all.
    Evaluation one(R"(CHAR& DETAIL
COMP  MW   SG
C1
C7    96   0.722
C8    107  0.745
END
LUMP P1 C7 C8
LUMP P9 C1 C7
CHAR& LUMPED
BAS& DETAIL
COMP  MW  TC  PC  AF
          K   bar
C1
P1
END
)");
    EXPECT_NE(one.run.output().find("The feed has none of the parts of lump P1 on the basis \"DETAIL\":\n"
                                    "it was formed with equal weights of its parts (or the factors given).\n"),
              std::string::npos)
        << one.run.output();
}

TEST(CutCorrelations, single_carbon_number_cuts)
{
    // C7 with nothing given: a boiling point from its carbon number, then MW and SG from it
    // by the correlation (Soreide current) and Twu.
    DistCut c7;
    c7.reset();
    c7.name.assign("C7");
    c7.complete_from_correlations(kMissing);
    ASSERT_GT(c7.tb, 0.0);
    EXPECT_NEAR(c7.sg, soreide(c7.mw), 1e-12);
    // Heptane boils at 371.6 K and the C7 cut of reservoir fluids near 365 K (Katz and
    // Firoozabadi's generalised properties, MW 96): the estimate lies between a carbon
    // number below and the paraffin.
    EXPECT_GT(c7.tb, 340.0);
    EXPECT_LT(c7.tb, 372.0);
    EXPECT_GT(c7.mw, 86.0);
    EXPECT_LT(c7.mw, 101.0);
    c7.complete_lower_boundary();
    EXPECT_LT(c7.ltb, c7.tb);

    for (const char* name : {"C3", "X7"}) {
        DistCut other;
        other.reset();
        other.name.assign(name);
        other.complete_from_correlations(kMissing);
        EXPECT_EQ(other.tb, kMissing) << name;
        EXPECT_EQ(other.mw, kMissing) << name;
    }
}

TEST(CutCorrelations, atmospheric_liquid_viscosity)
{
    Compnent butane;
    butane.reset();
    butane.name.assign("N-C4");
    ASSERT_TRUE(fill_from_library(butane));
    butane.complete_from_correlations(250.0);
    // The library's coefficients: 0.2055 cp exp(2.35 (272.66/250 - 1)).
    EXPECT_NEAR(butane.visc, 0.2055e-3 * std::exp(2.35 * (272.66 / 250.0 - 1.0)), 1e-15);
    // Without a viscosity temperature there is none.
    Compnent other = butane;
    other.visc = kMissing;
    other.complete_from_correlations(kMissing);
    EXPECT_EQ(other.visc, kMissing);
}

}  // namespace
}  // namespace torquinal
