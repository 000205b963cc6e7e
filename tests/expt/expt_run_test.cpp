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

// Carbon dioxide, methane and n-eicosane (the library's, as the program completes them), with or
// without a heavy pseudo-component at amount 0 between methane and eicosane in its constants,
// which once turned every stage of the expansion into one phase ("Liq MW" near 60, no message)
// and changed the depletion. A component at amount 0 is absent: each experiment is the one
// without it, to the last bit.
std::string co2_methane_eicosane(bool absent_heavy)
{
    std::string deck = "CHAR FLUID\nEOS PR\nComp   MW       TC      PC     AF\n                K       bar\n";
    if (absent_heavy) deck += "F1     248.63   597.1   25.06  0.7089\n";
    deck += "CO2    44.01    304.12  73.74  0.225\n"
            "C1     16.043   190.56  45.99  0.011\n"
            "N-C20  282.554  768.0   10.7   0.865\n";
    deck += absent_heavy ? "BIPS   F1      CO2  C1\nCO2    0.0106\nC1     0.0521  0.1\nN-C20  0.052   0.1  0.0\n"
                         : "BIPS   CO2  C1\nC1     0.1\nN-C20  0.1  0.0\n";
    deck += absent_heavy ? "END\nMIX FEED 0 0.3 0.5 0.2\n" : "END\nMIX FEED 0.3 0.5 0.2\n";
    return deck + "TEMP 242.76 K\nPRES 269.4 bar\n";
}

// The expansion's stages at 61.52 and 12 bar are two phases, the gas mole fractions those of the
// independent flashes of the feed (tests/expt/absent_component_cce.py: 0.3053595759 and
// 0.7379011436; 1e-6, well inside the printed 0.3054 and 0.7379). The depletion is compared
// with the one without the component.
TEST(AbsentComponent, an_experiment_is_the_one_without_the_component)
{
    const std::string cce =
        "CCE\n  SATP\n  P      RV   LRV  Z    GMF  LMW\n  bar\n  224.5\n  216.9\n  61.52\n  12\nEND\n";
    const std::string cvd = "CVD\n  SATP\n  P      LS   RMR  GZ   GMW\n  bar\n  224.5\n  216.9\n  61.52\n  12\nEND\n";
    for (const std::string& block : {cce, cvd}) {
        ExptRun without(co2_methane_eicosane(false) + block);
        ExptRun with(co2_methane_eicosane(true) + block);
        const std::string section = without.output().substr(without.output().find("Experiment 1"));
        const std::string same = with.output().substr(with.output().find("Experiment 1"));
        EXPECT_EQ(same.substr(0, same.find("Execution")), section.substr(0, section.find("Execution")));
        for (const char* word : {"RV", "LS", "GZ"}) {
            if (block.find(word) == std::string::npos) continue;
            const std::vector<double> a = with.calc(word), b = without.calc(word);
            ASSERT_EQ(a.size(), b.size()) << word;
            for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << word << " stage " << i + 1;
        }
        if (block == cce) {
            const std::vector<double> gmf = with.calc("GMF");
            ASSERT_EQ(gmf.size(), 4u);
            EXPECT_NEAR(gmf[2], 0.3053595759, 1e-6);
            EXPECT_NEAR(gmf[3], 0.7379011436, 1e-6);
        }
    }
}

}  // namespace
}  // namespace torquinal
