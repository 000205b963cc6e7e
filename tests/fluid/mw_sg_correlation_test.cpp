/*
 * Checks the conversions between MW and SG in both directions, mostly by converting a value
 * forwards and then requiring the inverse to recover it. The conversions return whether the input
 * is in range, write the result through a reference, and give the derivative only when a pointer
 * is passed. Expected numbers come from the formulas themselves, and report text is compared
 * character for character.
 */
#include "fluid/mw_sg_correlation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torquinal {
namespace {

TEST(Soreide, default_form_and_its_inverse)
{
    const Soreide s;
    double sg = 0.0;
    double d = 0.0;
    // 0.2855 + 0.29 * 34^0.13, evaluated by hand: 0.74415936
    ASSERT_TRUE(s.sg_of_mw(100.0, sg, &d));
    EXPECT_NEAR(sg, 0.7441593562, 1e-9);
    // dSG/dMW = 0.29 * 0.13 * 34^(0.13 - 1)
    EXPECT_NEAR(d, 0.29 * 0.13 * std::pow(34.0, -0.87), 1e-12);
    double mw = 0.0;
    ASSERT_TRUE(s.mw_of_sg(sg, mw));
    EXPECT_NEAR(mw, 100.0, 1e-9);

    // At the origin: SG0 exactly, and the slope floors keep both derivatives finite.
    ASSERT_TRUE(s.sg_of_mw(66.0, sg, &d));
    EXPECT_EQ(sg, 0.2855);
    EXPECT_EQ(d, 0.0);
    ASSERT_TRUE(s.mw_of_sg(0.2855, mw, &d));
    EXPECT_EQ(mw, 66.0);
    EXPECT_TRUE(std::isfinite(d));

    sg = 7.0;
    // 65.9 lies below the origin 66, so the power 0.13 would act on a negative number. Likewise SG
    // 0.2 lies below the offset 0.2855 and would need a negative power term.
    EXPECT_FALSE(s.sg_of_mw(65.9, sg));
    EXPECT_EQ(sg, 7.0);  // untouched on failure
    EXPECT_FALSE(s.mw_of_sg(0.2, mw));
}

TEST(Soreide, jacoby_form)
{
    Soreide s;
    // The order is origin, exponent, factor, offset, giving SG = 0.8468 - 15.8/MW. At MW 200 that
    // is 0.8468 - 0.079 = 0.7678, the value inverted below.
    s.parms = {0.0, -1.0, -15.8, 0.8468};  // aromaticity factor 0
    double sg = 0.0;
    ASSERT_TRUE(s.sg_of_mw(200.0, sg));
    EXPECT_NEAR(sg, 0.8468 - 15.8 / 200.0, 1e-15);
    double mw = 0.0;
    ASSERT_TRUE(s.mw_of_sg(0.7678, mw));
    EXPECT_NEAR(mw, 200.0, 1e-9);
    const auto lines = s.report_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "    SG  =  0.8468 - 15.8*(MW)^(-1)\n"
              "        =  0.8468 - 15.8/MW + 0*(0.2456 - 1.77/MW)");
}

TEST(Soreide, zero_factor_or_exponent_is_inactive)
{
    for (int which : {Soreide::kSG1, Soreide::kMW1}) {
        Soreide s;
        s.parms[which] = 0.0;
        double v = 0.0;
        EXPECT_FALSE(s.sg_of_mw(100.0, v));
        EXPECT_FALSE(s.mw_of_sg(0.8, v));
        EXPECT_TRUE(s.report_lines().empty());
    }
}

TEST(Soreide, report_text_of_defaults)
{
    const auto lines = Soreide().report_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Soreide/Jacoby correlation update.");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "    SG  =  0.2855 + 0.29*(MW - 66)^(0.13)");
}

TEST(MWOverSG, passes_through_its_anchors)
{
    const MW_over_SG c;
    double sg = 0.0;
    ASSERT_TRUE(c.sg_of_mw(84.0, sg));
    EXPECT_NEAR(sg, 0.681, 1e-14);
    ASSERT_TRUE(c.sg_of_mw(500.0, sg));
    EXPECT_NEAR(sg, 0.922, 1e-14);
    double mw = 0.0;
    double d = 0.0;
    ASSERT_TRUE(c.mw_of_sg(0.8, mw, &d));
    double back = 0.0;
    ASSERT_TRUE(c.sg_of_mw(mw, back));
    EXPECT_NEAR(back, 0.8, 1e-14);
    // Above 1/A (about 0.993) MW/SG would have to fall as MW rises.
    const double limit = 1.0 / c.slope();
    EXPECT_NEAR(limit, 0.993, 0.0005);
    // SG = MW / (B + A*MW) climbs towards 1/A without reaching it, so no finite positive MW gives
    // a larger SG.
    EXPECT_FALSE(c.mw_of_sg(limit + 1e-9, mw));
    EXPECT_FALSE(c.sg_of_mw(-1.0, sg));

    const auto lines = c.report_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "MW/SG correlation update.");
    EXPECT_EQ(lines[2],
              "    MW/SG  =  38.7521 + 1.00709*MW\n\n    SG( 84)  =  0.681\n    SG(500)  =  0.922");
}

}  // namespace
}  // namespace torquinal
