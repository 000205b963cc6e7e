/*
 * Runs FLASH lines through the laboratory and checks three stages: what parsing stores in the
 * command, what the calculation writes to the report, and how the sections are numbered when one
 * laboratory is evaluated twice. The parse cases only interpret a line, so they need no fluid. The
 * report cases put kSixComponentDeck in front, because the characterisation and the feed must
 * exist before the FLASH line is calculated.
 */
#include "lab/calc_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "support/reference_flash.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;
using FlashCmd = UserCmd<EOSLab, Flash_Data>;

struct ParseCase {
    const char* name;
    const char* line;
    double temperature_K;  // kMissing when not given
    double pressure_Pa;
    int errors;
};

// Expected values are in kelvin and pascal: 80 C is 80 + 273.15 = 353.15, and 200 bar is 200 x 1e5
// = 2e7.
const ParseCase kParseCases[] = {
    {"temperature_then_pressure", "FLASH 80 C 200 bar", 353.15, 2e7, 0},
    {"pressure_then_temperature", "FLASH 200 bar 80 C", 353.15, 2e7, 0},
    {"unit_words_first", "FLASH K 300 psia 1000", 300.0, 1000.0 * 6894.757293168361, 0},
    // Without unit words: a temperature first, then the pressure, each an input error.
    {"numbers_without_units", "FLASH 80 200", 353.15, 2e7, 2},
    {"repeated_quantity_replaces", "FLASH 80 C 90 C 200 bar", 363.15, 2e7, 0},
    {"pressure_only", "FLASH 200 bar", kMissing, 2e7, 0},
    {"no_arguments", "FLASH", kMissing, kMissing, 0},
};

class FlashParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FlashParse, reads_a_temperature_and_a_pressure_in_either_order)
{
    const ParseCase& c = GetParam();
    DeckRun run(std::string(c.line) + "\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_EQ(run.counters.errors, c.errors) << run.output();
    ASSERT_EQ(lab.commands.size(), 1u);
    // A cast to a reference throws std::bad_cast on another command type, so the test fails here
    // instead of reading a wrong object.
    const auto& flash = dynamic_cast<const FlashCmd&>(*lab.commands[0]);
    // The tolerances scale with the expected values, about 3.5e-7 K at 353.15 K and 0.02 Pa at 2e7
    // Pa.
    EXPECT_NEAR(flash.temperature.value, c.temperature_K, 1e-9 * std::fabs(c.temperature_K));
    EXPECT_NEAR(flash.pressure.value, c.pressure_Pa, 1e-9 * std::fabs(c.pressure_Pa));
}

INSTANTIATE_TEST_SUITE_P(Lines, FlashParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference flash of the six-component fluid at 350 K and 5 MPa (Peng-Robinson, kij = 0).
const std::string kTwoPhaseReport = std::string("Flash Calculation 1\n"
                                                "===================\n"
                                                "\n"
                                                "Two Phases at Temperature = 350 K, Pressure = 50 bar:\n"
                                                "\n") +
                                    testing_fluids::kRefReportTable;

TEST(FlashCommand, two_phase_report_agrees_with_the_reference_flash)
{
    LabRun run(std::string(kSixComponentDeck) + "FLASH 350 K 50 bar\n");
    const std::string out = run.output();
    // Title, conditions and table are searched as one string, so a changed space or blank line
    // between them fails too.
    EXPECT_NE(out.find(kTwoPhaseReport), std::string::npos) << out;
    // A calculation without problems writes no verdict.
    EXPECT_EQ(out.find("results from"), std::string::npos);
    EXPECT_EQ(out.find("Unable to"), std::string::npos);
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0);
}

TEST(FlashCommand, later_flashes_are_numbered_and_keep_unstated_conditions)
{
    // The second flash keeps 350 K and changes only the pressure: 300 bar is far above the
    // bubble point (a tangent-plane test finds the feed stable from 200 bar on), one phase
    // with Z = 0.91660 and density P MW / (Z R T) = 0.48018 g/cm3.
    LabRun run(std::string(kSixComponentDeck) + "FLASH 350 K 50 bar\nFLASH 300 bar\n");
    const std::string out = run.output();
    // The property lines below are searched from this offset on, so equal text in the first
    // section cannot satisfy them.
    const std::size_t second = out.find("Flash Calculation 2\n===================\n\n"
                                        "One Phase at Temperature = 350 K, Pressure = 300 bar:\n");
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_NE(out.find("Mol. Weight:         42.694", second), std::string::npos);
    EXPECT_NE(out.find("Z-Factor:        9.1660e-01", second), std::string::npos);
    EXPECT_NE(out.find("Density (g/cc):  4.8018e-01", second), std::string::npos);
    EXPECT_EQ(out.find("results from"), std::string::npos);
}

TEST(FlashCommand, sections_are_numbered_alike_in_every_evaluation)
{
    DeckRun run(std::string(kSixComponentDeck) + "FLASH 350 K 50 bar\nFLASH 300 bar\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    // Both evaluations append to the same writer, so the sections must come as 1, 2, 1, 2. A count
    // running on from the first evaluation would give a section 3.
    lab.evaluate(run.writer, lab.regression_errors, kInitialEvaluation);
    lab.evaluate(run.writer, lab.regression_errors, kFinalEvaluation);
    const std::string out = run.output();
    const std::size_t first = out.find("Flash Calculation 1\n");
    // If the first search found nothing, first + 1 wraps to 0 and this search fails as well, so
    // the one assertion on `again` covers both.
    const std::size_t again = out.find("Flash Calculation 1\n", first + 1);
    ASSERT_NE(again, std::string::npos);
    EXPECT_NE(out.find("Flash Calculation 2\n", again), std::string::npos);
    EXPECT_EQ(out.find("Flash Calculation 3"), std::string::npos);
}

TEST(FlashCommand, the_title_goes_to_a_separate_console)
{
    LabRun run(std::string(kSixComponentDeck) + "FLASH 350 K 50 bar\n");
    // The banner form of the title belongs to the console alone; the report has its own underlined
    // heading.
    EXPECT_NE(run.console().find("======  NOTE: Flash Calculation 1  ======"), std::string::npos);
    EXPECT_EQ(run.output().find("NOTE: Flash Calculation 1"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
