#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "equil/pvt_cell.h"
#include "expt/depletion.h"
#include "expt_support.h"
#include "fluid/tank.h"

namespace torquinal {
namespace {

using testing::ExptRun;
using testing::kCondensateFeed;
using testing::kOilFeed;
using testing::kSixCharz;

struct FluidCase {
    const char* name;
    std::string feed;
    const char* temperature;
    // Pressures (bar) above and below the saturation point.
    std::vector<double> above;
    std::vector<double> below;
};

const FluidCase kFluids[] = {
    {"oil_300K", kOilFeed, "300 K", {300, 200, 150}, {110, 80, 40}},
    {"oil_400K", kOilFeed, "400 K", {350, 250}, {120, 60, 20}},
    {"condensate_380K", kCondensateFeed, "380 K", {400, 300}, {200, 150, 50}},
};

// Table rows of pressures (under a first column "P" at text column 3), each followed by
// `tail` from text column 9 on.
std::string rows(const std::vector<double>& pressures, const char* tail = "")
{
    std::string text;
    for (double p : pressures) {
        char line[64];
        std::snprintf(line, sizeof line, "  %-6g%s\n", p, tail);
        text += line;
    }
    return text;
}

class StageIdentities : public ::testing::TestWithParam<FluidCase> {};

// Above the saturation point nothing separates: the volume follows the Z-factor alone,
// V/Vsat = (Z/Zsat)(Psat/P). The first row leaves its pressure to the saturation search, so
// it runs at the saturation point.
TEST_P(StageIdentities, relative_volume_above_saturation_follows_the_z_factor)
{
    const FluidCase& f = GetParam();
    ExptRun run(kSixCharz + f.feed + "TEMP " + f.temperature + "\nPRES 0 bar\nCCE\n  P     PSAT   RV   Z\n" +
                "  bar   bar\n  ,\n" + rows(f.above) + "END\n");
    const std::vector<double> p = run.calc("P");
    const std::vector<double> psat = run.calc("PSAT");
    const std::vector<double> rv = run.calc("RV");
    const std::vector<double> z = run.calc("Z");
    ASSERT_EQ(p.size(), f.above.size() + 1);
    EXPECT_DOUBLE_EQ(p[0], psat[0]);
    EXPECT_NEAR(rv[0], 1.0, 1e-12);
    for (std::size_t i = 1; i < p.size(); ++i) {
        EXPECT_GT(p[i], psat[0]);
        EXPECT_NEAR(rv[i], z[i] / z[0] * psat[0] / p[i], 1e-12) << f.name << " " << p[i];
    }
}

// Whatever a depletion takes out: removed + remaining = N0 + injected at every stage, and a
// stage that held more than the basis is brought back to it.
TEST_P(StageIdentities, depletions_conserve_material_and_return_to_their_basis)
{
    const FluidCase& f = GetParam();
    struct Kind {
        const char* command;
        const char* before;
        const char* after;
    };
    const Kind kinds[] = {{"CVD", "V1", "V2"}, {"CVDL", "V1", "V2"}, {"CMD", "M1", "M2"},
                          {"CMDL", "M1", "M2"}, {"CWD", "W1", "W2"}, {"CWDO", "W1", "W2"}};
    // One laboratory runs the six, each from the same feed and reference.
    std::string deck = kSixCharz + "MIX INJ 1 0 0 0 0 0\n";
    for (const Kind& kind : kinds) {
        deck += f.feed + "TEMP " + f.temperature + "\nPRES 0 bar\n" + kind.command +
                "\n  P     RMI   M1    M2    MR    V1    V2    W1    W2\n" +
                "  bar         kmol  kmol  kmol  m3    m3    kg    kg\n" + rows(f.below, "0.05") + "END\n";
    }
    ExptRun run(deck);
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const Kind& kind = kinds[k];
        const PVTzEXPA& e = run.experiment(k);
        const std::vector<double> m2 = run.calc("M2", k), mr = run.calc("MR", k), rmi = run.calc("RMI", k);
        const std::vector<double> before = run.calc(kind.before, k), after = run.calc(kind.after, k);
        const double basis = kind.before[0] == 'V' ? e.basis_volume : kind.before[0] == 'M' ? e.basis_moles
                                                                                             : e.basis_mass;
        ASSERT_EQ(m2.size(), f.below.size()) << kind.command;
        for (std::size_t i = 0; i < m2.size(); ++i) {
            EXPECT_NEAR(mr[i] + m2[i], e.basis_moles * (1.0 + rmi[i]), 1e-12 * e.basis_moles)
                << kind.command << " " << i;
            if (before[i] > basis) {
                EXPECT_NEAR(after[i], basis, 1e-12 * basis) << kind.command << " " << i;
            } else {
                EXPECT_DOUBLE_EQ(after[i], before[i]) << kind.command << " " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fluids, StageIdentities, ::testing::ValuesIn(kFluids),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StageEngine, constant_molar_depletion_takes_out_what_was_injected)
{
    ExptRun run(kSixCharz + kCondensateFeed + R"(MIX INJ 1 0 0 0 0 0
TEMP 380 K
PRES 0 bar
CMD
  P     RMI   RMR   RM
  bar
  200   0.1
  200   0.2
  200   0.3
END
)");
    const std::vector<double> rmr = run.calc("RMR"), rm = run.calc("RM");
    const double expected[] = {0.1, 0.2, 0.3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(rmr[std::size_t(i)], expected[i], 1e-12) << i;
        EXPECT_NEAR(rm[std::size_t(i)], 1.0, 1e-12) << i;
    }
}

// A swelling row that gives an injectant fraction and asks for the saturation pressure
// without a pressure of its own runs at the swollen fluid's saturation pressure, holding
// N0 / (1 - f).
TEST(StageEngine, swelling_rows_run_at_the_saturation_pressure_of_the_swollen_fluid)
{
    ExptRun run(kSixCharz + kOilFeed + R"(MIX INJ 1 0 0 0 0 0
TEMP 300 K
PRES 0 bar
SWEL
  MFI    PSAT   P     M    RV
         bar    bar   mol
  0.0
  0.2
  0.4
END
)");
    const std::vector<double> psat = run.calc("PSAT"), p = run.calc("P"), m = run.calc("M"), rv = run.calc("RV");
    const double f[] = {0.0, 0.2, 0.4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(p[std::size_t(i)], psat[std::size_t(i)]) << i;
        EXPECT_NEAR(m[std::size_t(i)], 1.0 / (1.0 - f[i]), 1e-12) << i;
    }
    EXPECT_NEAR(psat[0], 121.70667022537904, 1e-6);
    EXPECT_GT(psat[1], psat[0]);
    EXPECT_GT(psat[2], psat[1]);
    EXPECT_NEAR(rv[0], 1.0, 1e-12);
    // The swollen fluid keeps every mole injected: the cell ends with the last stage's feed.
    const Tank& feed = *run.lab.feed;
    EXPECT_NEAR(feed.moles(0) / feed.total_moles(), (0.5 * 0.6 + 0.4) / 1.0, 1e-12);
}

// A stage above the saturation point is one liquid phase: the liquid side is the feed at
// its Z-factor, the gas side the incipient vapour, and the gas shares are zero.
TEST(StageEngine, a_one_phase_liquid_stage_has_no_gas)
{
    ExptRun run(kSixCharz + kOilFeed + R"(TEMP 300 K
PRES 0 bar
DL
  P     GMF   LMF   GOR     OGR     Z     LZ    GM
  bar               sm3/m3  m3/sm3              kmol
  200
END
)");
    EXPECT_DOUBLE_EQ(run.calc("GMF")[0], 0.0);
    EXPECT_DOUBLE_EQ(run.calc("LMF")[0], 1.0);
    EXPECT_DOUBLE_EQ(run.calc("GOR")[0], 0.0);
    EXPECT_TRUE(is_failed(run.calc("OGR")[0]));
    EXPECT_DOUBLE_EQ(run.calc("LZ")[0], run.calc("Z")[0]);
    EXPECT_DOUBLE_EQ(run.calc("GM")[0], 0.0);
}

struct RuleCase {
    const char* name;
    bool gas_form;
    double basis, liquid, gas;  // basis volume and the stage's volumes before removal
    double kept_liquid, kept_gas;
};

class RemovalRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RemovalRules, constant_volume_depletions_keep_their_basis_volume)
{
    const RuleCase& c = GetParam();
    std::unique_ptr<PVTzEXPA> e;
    if (c.gas_form)
        e = std::make_unique<PVTzCVDG>();
    else
        e = std::make_unique<PVTzCVDL>();
    e->basis_volume = c.basis;
    ExptData row;
    row.liq_volume_1 = c.liquid;
    row.gas_volume_1 = c.gas;
    e->removal_rule(row);
    EXPECT_DOUBLE_EQ(e->retained_liquid, c.kept_liquid);
    EXPECT_DOUBLE_EQ(e->retained_gas, c.kept_gas);
    EXPECT_EQ(e->gas_removal, c.gas_form ? 1.0 : 0.0);
    EXPECT_EQ(e->liquid_removal, c.gas_form ? 0.0 : 1.0);
}

const RuleCase kRules[] = {
    {"gas_partly", true, 10, 4, 12, 1, 0.5},
    {"gas_all_and_some_liquid", true, 10, 12, 5, 10.0 / 12.0, 0},
    {"gas_nothing_when_below_basis", true, 10, 4, 5, 1, 1},
    {"gas_equal_liquid_keeps_it_and_no_gas", true, 10, 10, 5, 1, 0},
    {"gas_no_gas", true, 10, 8, 0, 1, 1},
    {"liquid_partly", false, 10, 12, 4, 0.5, 1},
    {"liquid_all_and_some_gas", false, 10, 5, 20, 0, 0.5},
    {"liquid_no_liquid", false, 10, 0, 8, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, RemovalRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-phase stage is named as FLASH names the same state, whatever the stages before it:
// methane/propane 0.5/0.5 with the original Redlich-Kwong equation at 317.74 K (bubble point
// 81.11 bar, dew point 45.73 bar, so 60 bar is two phases). Its cubic has one real root at
// every one-phase stage below: below the critical volume of its b at 350.1 and 165.2 bar
// (liquid), above it at 16.85 and 10 bar (vapour), with Z 0.995064152943, 0.583041377097,
// 0.899516206824 and 0.94169422575 (tests/expt/one_phase_labels.py, mpmath). Before, a
// one-phase stage took the name of the last two-phase state (here the liquid at the bubble
// point): the 16.85-bar stage was a liquid after 165.2 bar and a gas after 60 bar, and so was
// the 10-bar stage of a depletion. No fluid leaves the cell before the last stage (the
// compressed liquid fills less than the basis volume and holds no gas), so each stage's Z
// is that of the feed.
struct LabelCase {
    const char* name;
    const char* command;
    std::vector<double> pressures;
    std::vector<int> phases;  // per stage: -1 liquid, 1 vapour, 2 two phases
    std::vector<double> z;    // the independent Z-factor of each one-phase stage
};

class OnePhaseLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(OnePhaseLabels, a_one_phase_stage_is_named_by_its_root_as_flash_names_it)
{
    const LabelCase& c = GetParam();
    ExptRun run(std::string(R"(EOS RK
CHAR CC
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
C1     16.0425   190.555   4598837    0.01131   0
C3     44.097    369.8     4245500    0.152     0
END
MIX FEED 0.5 0.5
TEMP 317.74 K
PRES 0 bar
)") + c.command +
                "\n  P     GMF1  LVF1  Z1    GZ    LZ\n  bar\n" + rows(c.pressures) + "END\n");
    const std::vector<double> gmf = run.calc("GMF1"), lvf = run.calc("LVF1"), z = run.calc("Z1");
    const std::vector<double> gz = run.calc("GZ"), lz = run.calc("LZ");
    ASSERT_EQ(gmf.size(), c.pressures.size());
    for (std::size_t i = 0; i < gmf.size(); ++i) {
        SCOPED_TRACE(std::to_string(c.pressures[i]) + " bar");
        if (c.phases[i] == 2) {
            EXPECT_GT(gmf[i], 0.0);
            EXPECT_LT(gmf[i], 1.0);
            continue;
        }
        const bool vapour = c.phases[i] > 0;
        EXPECT_EQ(gmf[i], vapour ? 1.0 : 0.0);
        EXPECT_EQ(lvf[i], vapour ? 0.0 : 1.0);
        EXPECT_NEAR(z[i], c.z[i], 1e-9 * c.z[i]);
        EXPECT_EQ(vapour ? gz[i] : lz[i], z[i]);
    }
}

// The independent Z-factors of the feed at 350.1, 165.2, 16.85 and 10 bar.
constexpr double kZ350 = 0.995064152943, kZ165 = 0.583041377097, kZ17 = 0.899516206824, kZ10 = 0.94169422575;

const LabelCase kLabels[] = {
    {"expansion_after_a_liquid", "CCE", {350.1, 165.2, 16.85}, {-1, -1, 1}, {kZ350, kZ165, kZ17}},
    {"expansion_after_two_phases", "CCE", {350.1, 60, 16.85}, {-1, 2, 1}, {kZ350, 0, kZ17}},
    {"volume_depletion_after_a_liquid", "CVD", {350.1, 165.2, 10}, {-1, -1, 1}, {kZ350, kZ165, kZ10}},
    {"liberation_after_a_liquid", "DL", {350.1, 165.2, 16.85}, {-1, -1, 1}, {kZ350, kZ165, kZ17}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OnePhaseLabels, ::testing::ValuesIn(kLabels),
                         [](const auto& info) { return std::string(info.param.name); });

// Above the reference's saturation point the same fluid is that point's fluid, whatever its
// root: the gas condensate of the black-oil tests (library components, Peng-Robinson, dew point
// 4650.02 psia at 245 F) is a gas above its dew point, with no liquid, as a laboratory reports
// its constant composition expansion, although FLASH, which names a single phase by its root
// alone, calls it a liquid there. Below the dew point it drops liquid.
TEST(StageEngine, a_stage_above_the_reference_dew_point_is_its_gas)
{
    ExptRun run(R"(CHAR COND
Comp    MW     TC     PC     AF
               K      bar
N2
CO2
C1
C2
C3
N-C4
N-C5
N-C6
N-C10
N-C16
N-C24
BIPS N2 CO2
C1 0.025 0.105
END
MIX FEED 0.5 2 80.257 6 3 1.5 1 1 2.5 2 0.243
TEMP 245 F
PRES 0 psia
CCE
  P      GMF1  LVF1
  psia
  7000
  6000
  5000
  4000
END
)");
    const std::vector<double> gmf = run.calc("GMF1"), lvf = run.calc("LVF1");
    ASSERT_EQ(gmf.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gmf[i], 1.0) << i;
        EXPECT_EQ(lvf[i], 0.0) << i;
    }
    EXPECT_GT(lvf[3], 0.1);   // 16.6 % liquid at 4000 psia
    EXPECT_LT(lvf[3], 0.2);
}

// The split of a one-phase stage from the K-values of an earlier one may end as a negative
// flash, whose amounts lie on the side those K-values give. CO2/n-decane 60/40 (library
// components, kij 0.1, Peng-Robinson) at 250 K and 100 bar is a compressed liquid far above its
// bubble point (16.06 bar): its smallest tangent-plane distance is not negative, and its cubic
// has one real root, Z 0.514058427415, at 0.295 of the critical volume of its b
// (tests/expt/one_phase_labels.py, mpmath). After the two liquids at 300 K and 1e4 bar its
// split ends with amounts -0.268 and 1.268; the stage was named a gas by them.
TEST(StageEngine, a_negative_flash_stage_is_named_by_its_root)
{
    ExptRun run(R"(CHAR CD
Comp    MW     TC     PC     AF
               K      bar
CO2
N-C10
BIPS  CO2
N-C10 0.1
END
MIX FEED 0.6 0.4
TEMP 300 K
PRES 60 bar
CCE
  T     P       GMF1  LVF1  Z1    LZ
  K     bar
  300   10000
  250   100
END
)");
    const std::vector<double> gmf = run.calc("GMF1"), lvf = run.calc("LVF1"), z = run.calc("Z1");
    ASSERT_EQ(gmf.size(), 2u);
    EXPECT_GT(gmf[0], 0.0);
    EXPECT_LT(gmf[0], 1.0);
    EXPECT_EQ(gmf[1], 0.0);
    EXPECT_EQ(lvf[1], 1.0);
    EXPECT_NEAR(z[1], 0.514058427415, 1e-9);
    EXPECT_EQ(run.calc("LZ")[1], z[1]);
}

TEST(RemovalRules, differential_liberation_takes_out_the_whole_phase)
{
    PVTzDFLG gas;
    ExptData row;
    gas.removal_rule(row);
    EXPECT_EQ(gas.retained_liquid, 1.0);
    EXPECT_EQ(gas.retained_gas, 0.0);
    EXPECT_EQ(gas.title(), "Differential Liberation of Gas");
    PVTzDFLL liquid;
    liquid.removal_rule(row);
    EXPECT_EQ(liquid.retained_liquid, 0.0);
    EXPECT_EQ(liquid.retained_gas, 1.0);
    EXPECT_EQ(PVTzCWDL().title(), "Constant Mass Depletion of Liquid");
    EXPECT_EQ(PVTzEXPA().title(), "Expansion Without Fluid Removal");
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Beyond the cricondentherm the oil has no saturation point: the column shows the failed
// value (blank, a 9999 % error), and the stage keeps its own pressure.
TEST(StageEngine, a_saturation_point_not_found_is_a_failed_value)
{
    testing::ExptRun run(testing::kSixCharz + testing::kOilFeed + R"(TEMP 495 K
PRES 100 bar
CCE
  P     PSAT    PSAT2   SATT
  bar   bar     bar     K
  100   120
  80
END
)");
    const std::vector<double> psat = run.calc("PSAT"), psat2 = run.calc("PSAT2"), p = run.calc("P");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(is_failed(psat[i])) << i;
        EXPECT_TRUE(is_failed(psat2[i])) << i;
    }
    EXPECT_DOUBLE_EQ(p[1], 80.0);
    EXPECT_TRUE(is_failed(run.calc("SATT")[0]));
    EXPECT_DOUBLE_EQ(run.lab.cell().pressure.value, 80e5);
    ASSERT_FALSE(run.lab.residuals().empty());
    EXPECT_EQ(run.lab.residuals()[0], 9999.0);
    // Failed values print blank.
    EXPECT_NE(run.output().find("\n  1      100.00     120.00\n  2       80.00\n"), std::string::npos) << run.output();
}

// An experiment's saturation searches give the same points whatever an earlier command left
// in the cell: the reference search (SATP without GUESS) and the stage columns PSAT, DEWP and
// PSAT2 at rows far above and just above the saturation points. CO2/n-decane 60/40 (library
// components, kij 0.1); independent values (tests/equil/co2_decane_saturation.py, mpmath
// Peng-Robinson, each confirmed by the sign of the tangent-plane distance either side):
// bubble points 46.8864305871 bar at 300 K and 16.0632744828 bar at 250 K, lower dew points
// 0.00582499193028 bar at 300 K and 9.59929011101e-5 bar at 250 K. Before, the reference
// search from 1e4 bar failed, PSAT and PSAT2 at a 1e4-bar row were blank, and DEWP ended on
// the liquid-liquid boundary (9596.9 bar at 300 K, 642.19 bar at 250 K). Relative tolerance
// 1e-6, the saturation searches' own.
TEST(StageEngine, saturation_columns_do_not_depend_on_what_came_before)
{
    const std::string fluid = R"(CHAR CD
Comp    MW     TC     PC     AF
               K      bar
CO2
N-C10
BIPS  CO2
N-C10 0.1
END
MIX FEED 0.6 0.4
)";
    // The experiment takes the reference pressure the earlier command left (its basis), but
    // none of its saturation points may depend on it.
    const std::string experiment = R"(TEMP 300 K
CCE
  SATP
  T     P       PSAT   DEWP   PSAT2
  K     bar     bar    bar    bar
  300   10000
  300   60
  250   100
END
)";
    const char* const earlier[] = {
        "",
        "PRES 1e4 bar\n",
        "PRES 1 bar\n",
        "PRES 50 bar\n",
        "FLASH 190.5 K 10 bar\n",
        "FLASH 300 K 1000 bar\n",
        "SATP 5000 K\n",
        "CONP 250 K\n",
        "DEWP 250 K\nPRES 100 bar\n",
    };
    const double bubble[] = {46.8864305871, 46.8864305871, 16.0632744828};
    const double dew[] = {0.00582499193028, 0.00582499193028, 9.59929011101e-5};
    for (const char* before : earlier) {
        SCOPED_TRACE(std::string("after \"") + before + "\"");
        ExptRun run(fluid + before + experiment);
        const std::vector<double> psat = run.calc("PSAT"), psat2 = run.calc("PSAT2"), dewp = run.calc("DEWP");
        ASSERT_EQ(psat.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(psat[i], bubble[i], 1e-6 * bubble[i]) << "stage " << i + 1;
            EXPECT_NEAR(psat2[i], bubble[i], 1e-6 * bubble[i]) << "stage " << i + 1;
            EXPECT_NEAR(dewp[i], dew[i], 1e-6 * dew[i]) << "stage " << i + 1;
        }
        EXPECT_NE(run.output().find("Calc. Bubble Point Pressure = 46.8864 bar"), std::string::npos) << run.output();
    }
}

}  // namespace
}  // namespace torquinal
