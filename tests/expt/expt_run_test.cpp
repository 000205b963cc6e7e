#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "expt_support.h"
#include "fluid/tank.h"

namespace torquinal {
namespace {

using testing::ExptRun;
using testing::kCondensateFeed;
using testing::kOilFeed;
using testing::kSixCharz;

// The reference values below come from an independent implementation of the Peng-Robinson
// equation of state (van der Waals mixing, all kij = 0) and the stage definitions of the
// recording: relative volume = V/V0, liquid relative volume = V_L/V0, cumulative GOR = gas
// liberated / liquid volume, relative moles removed = removed / N0. Tolerances are 1e-8
// relative, well inside the printed precision.
void expect_values(const std::vector<double>& actual, const std::vector<double>& expected, double relative,
                   const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i])) continue;
        EXPECT_NEAR(actual[i], expected[i], relative * std::fabs(expected[i])) << what << " stage " << i + 1;
    }
}

const double kNone = std::nan("");

/// The text with every run of spaces made one space.
std::string collapse_spaces(const std::string& text)
{
    std::string collapsed;
    for (char c : text)
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
    return collapsed;
}

TEST(ExpansionAcceptance, cce_of_the_oil_at_its_bubble_point_basis)
{
    ExptRun run(kSixCharz + kOilFeed + R"(TEMP 300 K
PRES 0 bar
CCE
  BUBP 120 bar WT 2
  P     RV   LRV   Z
  bar
  200
  150
  100
  60
END
)");
    EXPECT_NE(run.output().find("Basis: 1 mol at 300 K and 121.707 bar"), std::string::npos) << run.output();
    // The comparison lines align their numbers; compare them with the spaces collapsed.
    const std::string lines = collapse_spaces(run.output());
    EXPECT_NE(lines.find("Calc. Bubble Point Pressure = 121.707 bar, Percent Error = 1.422"), std::string::npos)
        << run.output();
    EXPECT_NE(lines.find("Expt. Bubble Point Pressure = 120.000 bar, Weight Factor = 2"), std::string::npos);
    expect_values(run.calc("RV"), {0.950700344, 0.979443683, 1.230710102, 2.272043169}, 1e-8, "RV");
    expect_values(run.calc("LRV"), {kNone, kNone, 0.859469029, 0.689157132}, 1e-8, "LRV");
    expect_values(run.calc("Z"), {kNone, kNone, 0.432465732, kNone}, 1e-8, "Z");
    // The weighted saturation residual: 2 x 100 (121.7067 - 120) / 120.
    ASSERT_EQ(run.lab.residuals().size(), 1u);
    EXPECT_NEAR(run.lab.residuals()[0], 2.0 * 100.0 * (121.70667022537904 - 120.0) / 120.0, 1e-5);
}

TEST(ExpansionAcceptance, differential_liberation_of_the_oil)
{
    ExptRun run(kSixCharz + kOilFeed + R"(TEMP 300 K
PRES 0 bar
DL
  P     LRV   CGOR     RMR   PSAT   PSAT2
  bar         sm3/m3         bar    bar
  100
  70
  40
  10
END
)");
    expect_values(run.calc("LRV"), {0.859469029, 0.726605945, 0.628531108, 0.520138678}, 1e-8, "LRV");
    expect_values(run.calc("CGOR"), {57.62334, 135.09028, 214.79587, 333.13759}, 1e-6, "CGOR");
    expect_values(run.calc("RMR"), {0.18323453, 0.36316310, 0.49949526, 0.64109362}, 1e-7, "RMR");
    // The liquid left at a stage is at its bubble point at that stage's pressure.
    const std::vector<double> psat = run.calc("PSAT");
    const std::vector<double> psat2 = run.calc("PSAT2");
    const std::vector<double> p = run.calc("P");
    EXPECT_NEAR(psat[0], 121.70667022537904, 1e-6);
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(psat2[i], p[i], 1e-6 * p[i]) << i;
        if (i > 0) {
            EXPECT_NEAR(psat[i], p[i - 1], 1e-6 * p[i - 1]) << i;
        }
    }
}

TEST(ExpansionAcceptance, constant_volume_depletion_of_the_condensate)
{
    ExptRun run(kSixCharz + kCondensateFeed + R"(TEMP 380 K
PRES 0 bar
CVD
  DEWP
  P     LS   RMR   GZ   Y-C1  Y-C2  Y-C3  Y-NC4  Y-NC5  Y-NC10  EQV
  bar   %    %
  200   ,    ,     ,    ,     ,     ,     ,      ,      ,       GAS1
  150
  100
  50
END
)");
    EXPECT_NE(run.output().find("Basis: 1 mol at 380 K and 221.02 bar"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("Calc. Dew Point Pressure = 221.02 bar"), std::string::npos);
    EXPECT_NEAR(run.lab.cell().temperature.value, 380.0, 0.0);
    expect_values(run.calc("LS"), {5.34283, 8.23709, 7.96017, 6.92925}, 1e-5, "LS");
    expect_values(run.calc("RMR"), {9.16844, 31.5950, 54.3586, 76.4889}, 1e-5, "RMR");
    expect_values(run.calc("GZ"), {0.832088, 0.847690, 0.877888, 0.925774}, 1e-5, "GZ");
    expect_values(run.calc("Y-C1"), {0.834446, 0.852002, 0.857808, 0.852671}, 1e-5, "Y-C1");
    // The stage gas stored under its name is the row's gas composition.
    const PtrTo<Tank> gas = run.lab.find_mixture("GAS1");
    ASSERT_TRUE(gas);
    const char* const y[] = {"Y-C1", "Y-C2", "Y-C3", "Y-NC4", "Y-NC5", "Y-NC10"};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(gas->moles(i) / gas->total_moles(), run.calc(y[i])[0], 1e-14) << y[i];
}

}  // namespace
}  // namespace torquinal
