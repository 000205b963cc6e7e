/*
 * Checks the single-calculation commands: saturation, dew-point and vapour pressure, critical
 * temperatures, and the energy and tangent-distance tables. Most tests run a complete deck,
 * usually the shared six-component one, and compare the printed report with reference values.
 * Successive calculations in one deck share the cell, so each starts from the state the previous
 * one left. Failed searches are expected to end in a warning, not an exception. The number of
 * table steps is checked after interpretation alone.
 */
#include "lab/calc_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// Every spelling of the single-calculation commands resolves to its command in the
// laboratory's table.
const SpellingCase kSpellings[] = {
    {"SATP", typeid(UserKey<EOSLab, SatP_Data>)},     {"PSAT", typeid(UserKey<EOSLab, SatP_Data>)},
    {"BUBP", typeid(UserKey<EOSLab, SatP_Data>)},     {"PBUB", typeid(UserKey<EOSLab, SatP_Data>)},
    {"DEWP", typeid(UserKey<EOSLab, DewP_Data>)},     {"PDEW", typeid(UserKey<EOSLab, DewP_Data>)},
    {"VAPP", typeid(UserKey<EOSLab, VapP_Data>)},     {"VAPR", typeid(UserKey<EOSLab, VapP_Data>)},
    {"CONP", typeid(UserKey<EOSLab, ConP_Data>)},     {"GIBBS", typeid(UserKey<EOSLab, Gibbs_Data>)},
    {"TANGENT", typeid(UserKey<EOSLab, Tangent_Data>)}, {"TCRIT", typeid(UserKey<EOSLab, TCrit_Data>)},
    {"TCAVE", typeid(UserKey<EOSLab, TcAve_Data>)},
};

TEST(SingleCalculationCommands, every_spelling_resolves_to_its_command)
{
    EOSLab lab;
    // The laboratory must outlive the check, because the lambda searches the table of this very
    // object.
    expect_spellings([&](const std::string& word) { return lab.find_keyword(word); }, kSpellings);
}

TEST(SaturationCommand, reports_the_bubble_point_with_its_incipient_vapour)
{
    // Reference bubble point at 200 K: 3040912.5789373652 Pa (30.4091 bar); the incipient
    // vapour and K = y/z from the same independent calculation.
    LabRun run(std::string(kSixComponentDeck) + "SATP 200 K\nSATP\n");
    const std::string out = run.output();
    // At the bubble point the liquid still has the overall composition and the vapour is only
    // about to form. K is vapour over overall, for example 0.98222776 / 0.5 = 1.96446. The vapour
    // fraction of NC10 shows just one digit at eight decimals, while its K of 1.44501e-07 keeps
    // the precision.
    const std::string report =
        "Saturation Pressure Calculation 1\n"
        "=================================\n"
        "\n"
        "One Phase at Temperature = 200 K, Pressure = 30.4091 bar:\n"
        "\n"
        "Component          Overall      Liquid        Vapor       K-Value\n"
        "---------        ----------   ----------   ----------   -----------\n"
        "C1               0.50000000   0.50000000   0.98222776   1.96446e+00\n"
        "C2               0.10000000   0.10000000   0.01498312   1.49831e-01\n"
        "C3               0.10000000   0.10000000   0.00233887   2.33887e-02\n"
        "NC4              0.10000000   0.10000000   0.00038708   3.87081e-03\n"
        "NC5              0.10000000   0.10000000   0.00006315   6.31457e-04\n"
        "NC10             0.10000000   0.10000000   0.00000001   1.44501e-07\n";
    EXPECT_NE(out.find(report), std::string::npos) << out;
    // The second search starts from the first one's state and numbers its section 2.
    EXPECT_NE(out.find("Saturation Pressure Calculation 2\n"), std::string::npos);
    // The repeated search must succeed quietly as well: beginning at the solution is no reason for
    // a warning.
    EXPECT_EQ(run.counters.warnings + run.counters.errors, 0);
}

TEST(SaturationCommand, beyond_the_cricondentherm_reports_not_found)
{
    LabRun run(std::string(kSixComponentDeck) + "SATP 495 K\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("Uncertain results from saturation pressure calculation 1"), std::string::npos) << out;
    EXPECT_NE(out.find("A saturation pressure (if one exists) could not be found"), std::string::npos);
    EXPECT_NE(out.find("because no two-phase pressure could be found"), std::string::npos);
    // Not finding a pressure is a warning and leaves the run intact, so the constructor returns
    // and the report can be read.
    EXPECT_EQ(run.counters.warnings, 1);
}

TEST(DewPointCommand, finds_the_lower_dew_point)
{
    // Reference lower dew point at 400 K: 267587.93958450324 Pa (2.67588 bar).
    LabRun run(std::string(kSixComponentDeck) + "DEWP 400 K\n");
    // The expected text includes the heading, which ties the pressure to the dew-point command.
    // 267587.94 Pa is printed as 2.67588 bar.
    EXPECT_NE(run.output().find("Dew-Point Pressure Calculation 1\n================================\n\n"
                                "One Phase at Temperature = 400 K, Pressure = 2.67588 bar:\n"),
              std::string::npos)
        << run.output();
}

TEST(VaporPressureCommand, above_the_critical_temperature_says_so)
{
    // The impossible temperature comes first on purpose: 250 K lies above methane's critical
    // temperature of about 190.6 K. The second command then shows that a failed calculation does
    // not hinder the next one.
    LabRun run("TESTFLUID C1\nMIX FEED 1\nVAPP 250 K\nVAPP 150 K\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("Uncertain results from vapor pressure calculation 1"), std::string::npos) << out;
    EXPECT_NE(out.find("No vapor pressure exists at or above the critical temperature"), std::string::npos);
    // Own calculation: methane's vapour pressure at 150 K is 1.0473500315 MPa.
    EXPECT_NE(out.find("Vapor Pressure Calculation 2\n============================\n\n"
                       "One Phase at Temperature = 150 K, Pressure = 10.4735 bar:\n"),
              std::string::npos);
}

TEST(CriticalTemperatureCommands, set_the_cell_temperature_without_a_table)
{
    // The average critical temperature sum x Tc^2/Pc / sum x Tc/Pc of the feed: 427.00851978 K.
    LabRun run(std::string(kSixComponentDeck) + "TCAV\n");
    EXPECT_NEAR(run.lab.cell().temperature.value, 427.0085197801195, 1e-9);
    EXPECT_NE(run.console().find("NOTE: Average Critical Temperature Calculation  "), std::string::npos) << run.console();
    // A title followed by a line of '=' is how a report section begins. Its absence shows that the
    // command changed the temperature without writing a section.
    EXPECT_EQ(run.output().find("Average Critical Temperature Calculation\n="), std::string::npos);

    // The criterion's critical temperature of the same feed: 343.3181036732458 K.
    DeckRun crit(std::string(kSixComponentDeck) + "TCRIT\n");
    EOSLab lab2;
    lab2.run(*crit.reader, crit.writer);
    // The accepted band lies on one side: strictly below the reference, by at most 1e-8 of it, or
    // about 3.4e-6 K. A result exactly at the reference or above it fails.
    EXPECT_LT(lab2.cell().temperature.value, 343.3181036732458);
    EXPECT_GT(lab2.cell().temperature.value, 343.3181036732458 * (1.0 - 1e-8));
    EXPECT_NE(crit.console().find("NOTE: Pseudo-Critical Temperature Calculation  "), std::string::npos);
}

// A GIBBS line with the number of steps it must store and the warnings expected while reading it.
struct StepsCase {
    const char* line;
    int steps;
    int warnings;
};

class EnergyTableSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(EnergyTableSteps, are_read_and_bounded)
{
    const StepsCase& c = GetParam();
    DeckRun run(std::string(c.line) + "\n");
    EOSLab lab;
    // Reading alone sets and limits the number of steps, so no fluid is needed and no table is
    // calculated.
    lab.interpret(*run.reader);
    ASSERT_EQ(lab.commands.size(), 1u);
    const auto& gibbs = dynamic_cast<const UserCmd<EOSLab, Gibbs_Data>&>(*lab.commands[0]);
    EXPECT_EQ(gibbs.steps, c.steps);
    EXPECT_EQ(run.counters.warnings, c.warnings);
}

// Without a number the command takes 100 steps. Numbers outside 1 to 10000 are moved to the nearer
// limit with one warning, so 0 becomes 1 and 20000 becomes 10000, while 12 is kept as it is. The
// cases have no name function, so GoogleTest numbers them from 0.
INSTANTIATE_TEST_SUITE_P(Lines, EnergyTableSteps,
                         ::testing::Values(StepsCase{"GIBBS", 100, 0}, StepsCase{"GIBBS 0", 1, 1},
                                           StepsCase{"GIBBS 20000", 10000, 1}, StepsCase{"GIBBS 12", 12, 0}));

TEST(TangentCommand, writes_its_table_toward_the_injection_fluid)
{
    // INJ must be defined and the cell brought to 350 K and 50 bar before TAN, which works from
    // the feed in that state towards the injection fluid.
    LabRun run(std::string(kSixComponentDeck) + "MIX INJ 0 1\nFLASH 350 K 50 bar\nTAN 4\n");
    const std::string out = run.output();
    // The search text runs on into row 0, so a heading without a table under it does not count.
    const std::size_t table = out.find("Tangent Distance Calculation 1\n==============================\n\n    0");
    ASSERT_NE(table, std::string::npos) << out;
    // Four steps give rows 0 to 4. The search starts at the table, so a similar line in the
    // earlier flash report cannot satisfy it.
    EXPECT_NE(out.find("\n    4", table), std::string::npos);
    EXPECT_NE(run.console().find("NOTE: Tangent Distance Calculation 1"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
