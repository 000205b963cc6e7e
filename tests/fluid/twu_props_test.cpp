#include "fluid/twu_props.h"

#include "base/missing.h"
#include "fluid/mw_sg_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace torquinal {
namespace {

// Published properties of normal paraffins (Poling, Prausnitz and O'Connell,
// The Properties of Gases and Liquids, 5th ed., appendix A; SG at 60 F from
// API Technical Data Book). The Twu reference relations are fits to such data.
struct Paraffin {
    const char* name;
    double mw;
    double tb_K;
    double sg;
    double tc_K;
    double pc_bar;
    double vc_m3_kmol;
};

const Paraffin kParaffins[] = {
    {"heptane", 100.204, 371.57, 0.6880, 540.2, 27.4, 0.428},
    {"decane", 142.285, 447.30, 0.7342, 617.7, 21.1, 0.624},
    {"hexadecane", 226.446, 559.98, 0.7773, 723.0, 14.0, 1.034},
};

class TwuReference : public ::testing::TestWithParam<Paraffin> {};

// The reference paraffin of a molecular weight reproduces measured data to the
// accuracy of the Twu fits: Tb within 1.5 K, SG 0.003, Tc 0.3 %, Pc 1.5 %,
// Vc 8 % (the Vc fit is the loosest of the set).
TEST_P(TwuReference, reproduces_normal_paraffin_data)
{
    const Paraffin& p = GetParam();
    Twu_Props t;
    ASSERT_TRUE(t.alkane(std::log(p.mw)));
    ASSERT_TRUE(t.set_sg(0.0));
    EXPECT_NEAR(t.tb_rankine() / 1.8, p.tb_K, 1.5);
    EXPECT_NEAR(t.sg(), p.sg, 0.003);
    EXPECT_NEAR(t.tc(), p.tc_K, 0.003 * p.tc_K);
    EXPECT_NEAR(t.pc(), p.pc_bar * 1e5, 0.015 * p.pc_bar * 1e5);
    EXPECT_NEAR(t.vc(), p.vc_m3_kmol, 0.08 * p.vc_m3_kmol);
    // The reference itself: no perturbation, so ln MW comes back unchanged.
    EXPECT_DOUBLE_EQ(t.ln_mw(), std::log(p.mw));
}

INSTANTIATE_TEST_SUITE_P(Paraffins, TwuReference, ::testing::ValuesIn(kParaffins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TwuProps, set_tb_inverts_the_reference_boiling_point)
{
    for (double tb_K : {250.0, 447.3, 700.0, 900.0}) {
        Twu_Props t;
        ASSERT_TRUE(t.set_tb(tb_K)) << tb_K;
        EXPECT_EQ(t.tb_rankine(), 1.8 * tb_K);
        Twu_Props check;
        ASSERT_TRUE(check.alkane(t.theta()));
        EXPECT_NEAR(check.tb_rankine(), 1.8 * tb_K, 1e-12 * tb_K);
    }
    Twu_Props t;
    EXPECT_FALSE(t.set_tb(0.0));
    EXPECT_FALSE(t.set_tb(kMissing));
}

// ln MW(Tb, SG) and SG(Tb, ln MW) are inverse relations on the branch of
// gravities above the fold of the quadratic perturbation (which lies below the
// reference gravity), and set_mw_sg finds the Tb at which both hold.
TEST(TwuProps, perturbation_round_trips)
{
    const double tb_K = 480.0;
    for (double sg : {0.78, 0.85, 0.95}) {
        Twu_Props a;
        ASSERT_TRUE(a.set_tb(tb_K));
        ASSERT_TRUE(a.set_sg(sg));
        const double lnm = a.ln_mw();
        ASSERT_GT(lnm, 0.0);

        Twu_Props b;
        ASSERT_TRUE(b.set_tb(tb_K));
        ASSERT_TRUE(b.set_ln_mw(lnm));
        EXPECT_NEAR(b.sg(), sg, 1e-12);

        Twu_Props c;
        ASSERT_TRUE(c.set_mw_sg(lnm, sg));
        EXPECT_NEAR(c.tb_rankine() / 1.8, tb_K, 1e-9);
        // Denser than the paraffin that boils at the same temperature: a
        // lighter molecule.
        EXPECT_GT(sg, a.sg0());
        EXPECT_LT(lnm, a.theta());
    }
}

TEST(TwuProps, zero_damping_keeps_the_reference_molecular_weight)
{
    twu_mw_damping = 0.0;
    Twu_Props t;
    ASSERT_TRUE(t.set_tb(500.0));
    ASSERT_TRUE(t.set_sg(0.9));
    EXPECT_EQ(t.ln_mw(), t.theta());
    Twu_Props u;
    EXPECT_TRUE(u.set_mw_sg(0.0, 0.8));
    EXPECT_EQ(u.theta(), 5.0);  // stopped at its first step
    twu_mw_damping = 1.0;
}

class CompleteMwTbSg : public ::testing::Test {
protected:
    void SetUp() override { current_mw_sg_correlation = &soreide_correlation; }
    void TearDown() override { current_mw_sg_correlation = &soreide_correlation; }
};

TEST_F(CompleteMwTbSg, molecular_weight_only)
{
    double mw = 100.0, tb = kMissing, sg = kMissing;
    complete_mw_tb_sg(mw, tb, sg);
    EXPECT_EQ(mw, 100.0);
    EXPECT_NEAR(sg, 0.7441593562, 1e-9);  // Soreide, evaluated by hand
    Twu_Props check;
    ASSERT_TRUE(check.set_tb(tb));
    ASSERT_TRUE(check.set_sg(sg));
    EXPECT_NEAR(check.ln_mw(), std::log(100.0), 1e-12);

    // Below MW0 Soreide has no value: the reference paraffin of MW 50 instead.
    mw = 50.0, tb = kMissing, sg = kMissing;
    complete_mw_tb_sg(mw, tb, sg);
    Twu_Props ref;
    ASSERT_TRUE(ref.alkane(std::log(50.0)));
    EXPECT_NEAR(sg, ref.sg0(), 1e-12);
    EXPECT_NEAR(tb, ref.tb_rankine() / 1.8, 1e-9);
}

TEST_F(CompleteMwTbSg, boiling_point_only_is_consistent_with_the_correlation)
{
    double mw = kMissing, tb = 500.0, sg = 0.0;
    complete_mw_tb_sg(mw, tb, sg);
    ASSERT_GT(mw, 0.0);
    ASSERT_GT(sg, 0.0);
    double sg_of_mw = 0.0;
    ASSERT_TRUE(soreide_correlation.sg_of_mw(mw, sg_of_mw));
    EXPECT_NEAR(sg, sg_of_mw, 1e-12);
    Twu_Props check;
    ASSERT_TRUE(check.set_tb(500.0));
    ASSERT_TRUE(check.set_sg(sg));
    EXPECT_NEAR(check.ln_mw(), std::log(mw), 1e-12);
}

TEST_F(CompleteMwTbSg, two_given_and_none_given)
{
    double mw = kMissing, tb = 480.0, sg = 0.80;
    complete_mw_tb_sg(mw, tb, sg);
    Twu_Props a;
    ASSERT_TRUE(a.set_tb(480.0));
    ASSERT_TRUE(a.set_sg(0.80));
    EXPECT_NEAR(std::log(mw), a.ln_mw(), 1e-12);

    mw = 150.0, tb = kMissing, sg = 0.80;
    complete_mw_tb_sg(mw, tb, sg);
    Twu_Props b;
    ASSERT_TRUE(b.set_tb(tb));
    ASSERT_TRUE(b.set_sg(0.80));
    EXPECT_NEAR(b.ln_mw(), std::log(150.0), 1e-12);

    // Only SG with no correlation: the reference paraffin of that gravity.
    current_mw_sg_correlation = nullptr;
    mw = kMissing, tb = kMissing, sg = 0.75;
    complete_mw_tb_sg(mw, tb, sg);
    Twu_Props c;
    ASSERT_TRUE(c.alkane(std::log(mw)));
    EXPECT_NEAR(c.sg0(), 0.75, 1e-12);

    // Nothing given, or values not above 0: all missing, nothing invented.
    mw = 0.0, tb = -5.0, sg = kMissing;
    complete_mw_tb_sg(mw, tb, sg);
    EXPECT_EQ(mw, kMissing);
    EXPECT_EQ(tb, kMissing);
    EXPECT_EQ(sg, kMissing);
}

TEST(CorrelatedSg, falls_back_to_the_reference_paraffin)
{
    current_mw_sg_correlation = nullptr;
    double sg = 0.0;
    ASSERT_TRUE(correlated_sg(142.285, sg));
    Twu_Props ref;
    ASSERT_TRUE(ref.alkane(std::log(142.285)));
    EXPECT_NEAR(sg, ref.sg0(), 1e-12);
    EXPECT_FALSE(correlated_sg(0.0, sg));
    current_mw_sg_correlation = &mw_over_sg_correlation;
    ASSERT_TRUE(correlated_sg(84.0, sg));
    EXPECT_NEAR(sg, 0.681, 1e-14);
    current_mw_sg_correlation = &soreide_correlation;
}

}  // namespace
}  // namespace torquinal
