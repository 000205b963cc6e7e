/*
 * Checks how TEMP, PRES and DEPTH commands set, save and restore the conditions of a cell, and
 * when a calculation warns that the temperature was left at its default. Table cases run a whole
 * deck through LabRun, then read the cell or the output text. Tests of errors and of single phases
 * pair a DeckRun with their own EOSLab, so that reading can be checked apart from evaluation. The
 * interpolation rule, restored_value, is also called directly for limits that are awkward to reach
 * from a deck.
 */
#include "lab/state_commands.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// A new cell holds 0 in each family's default unit: 0 C (273.15 K), 0 bar, 0 m.
struct StateCase {
    const char* name;
    const char* deck;
    double temperature_K;  // expected cell values after one evaluation (SI)
    double pressure_Pa;
    double depth_m;
    const char* unit;      // expected temperature unit label
};

// The number after a saved name weighs the saved value against the current one: current + f (saved
// - current). In depth_linear that is 2000 + 0.25 x (1000 - 2000) = 1750 m. Left out, it acts as
// 1, so save_overwrites ends at the second saved value, 310 K.
const StateCase kStateCases[] = {
    // 100 C saved, 200 C set, half-way back: 150 C.
    {"linear_half_way", "TEMP 100 C SAV T1\nTEMP 200 C\nTEMP RES T1 0.5\n", 423.15, 0.0, 0.0, "C"},
    // Geometric mean of the SI values: sqrt(4e7 x 1e7) = 2e7 Pa.
    {"logarithmic_half_way", "PRES 4e7 Pa SAV P1\nPRES 1e7 Pa RES P1 0.5 LOG\n", 273.15, 2e7, 0.0, "C"},
    {"linear_word_is_the_default", "PRES 4e7 Pa SAV P1\nPRES 1e7 Pa RES P1 0.5 LIN\n", 273.15, 2.5e7, 0.0, "C"},
    // f = 2 extrapolates; a saved 0 with f > 1 gives 0 on the logarithmic path.
    {"logarithmic_extrapolation_to_zero", "PRES 0 Pa SAV P1\nPRES 1e7 Pa RES P1 2 LOG\n", 273.15, 0.0, 0.0, "C"},
    {"full_restore_ignores_the_path", "TEMP -10 K SAV T1\nTEMP 300 K\nTEMP RES T1 1 LOG\n", -10.0, 0.0, 0.0, "K"},
    {"restore_takes_the_saved_unit", "TEMP 80 F SAV T1\nTEMP 300 K\nTEMP RES T1\n", (80.0 - 32.0) / 1.8 + 273.15, 0.0,
     0.0, "F"},
    {"unit_only_changes_the_unit", "TEMP 300 K\nTEMP C\n", 300.0, 0.0, 0.0, "C"},
    {"depth_linear", "DEPTH 1000 m SAV D1\nDPTH 2000 m RES D1 0.25\n", 273.15, 0.0, 1750.0, "C"},
    {"depth_fraction_zero_leaves_it", "DEPTH 10 m SAV D0\nDEPTH 20 m RES D0 0\n", 273.15, 0.0, 20.0, "C"},
    {"save_overwrites", "TEMP 300 K SAV T1\nTEMP 310 K SAV T1\nTEMP 320 K RES T1\n", 310.0, 0.0, 0.0, "K"},
    {"sub_keywords_in_order", "TEMP 300 K SAV A\nTEMP 350 K SAV B RES A\n", 300.0, 0.0, 0.0, "K"},
};

class StateCommand : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateCommand, sets_saves_and_restores_the_cell_conditions)
{
    const StateCase& c = GetParam();
    LabRun run(c.deck);
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    const PVTCell& cell = run.lab.cell();
    EXPECT_NEAR(cell.temperature.value, c.temperature_K, 1e-9);
    // The tolerances are absolute: at 2e7 Pa, 1e-7 is 5e-15 of the value, which leaves room for
    // rounding in the logarithmic path and little else.
    EXPECT_NEAR(cell.pressure.value, c.pressure_Pa, 1e-7);
    EXPECT_NEAR(cell.depth.value, c.depth_m, 1e-9);
    // Stops the test here on null, since the next line dereferences the unit.
    ASSERT_NE(cell.temperature.unit, nullptr);
    EXPECT_EQ(cell.temperature.unit->label(), c.unit);
}

// The prefix names this suite Cases/StateCommand, which keeps it apart from the plain StateCommand
// tests below; GoogleTest fails tests of one suite name that use different fixture classes. Case
// names become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StateCommand, ::testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateCommand, restoring_an_undefined_name_is_an_input_error)
{
    // Only interpret is called, so the errors must come from reading, before any evaluation. The
    // count of 3 also shows that reading goes on after a failed restore.
    DeckRun run("TEMP RES T9 0.5\nPRES RES P9\nDEPTH RES D9\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    const std::string out = run.output();
    EXPECT_EQ(run.counters.errors, 3);
    // Columns count from 1 and point at the name, not at RES: in "TEMP RES T9 0.5", T9 starts at
    // column 10.
    EXPECT_NE(out.find("ERROR: Cannot restore undefined temperature variable \"T9\"  ######\n"
                       "Problem detected at column 10 of line 1 of the standard input.\n"
                       "Most recent line: \"TEMP RES T9 0.5\".\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Cannot restore undefined pressure variable \"P9\""), std::string::npos);
    EXPECT_NE(out.find("Cannot restore undefined depth variable \"D9\""), std::string::npos);
}

TEST(StateCommand, a_value_without_unit_is_an_input_error_in_the_default_unit)
{
    DeckRun run("TEMP 100\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("ERROR: No temperature units specified  ######"), std::string::npos);
    EXPECT_NE(run.output().find("To allow further input, units of \"C\" will be assumed."), std::string::npos);
    // Clears the error counted while reading, so the evaluation starts from zero. The stored
    // command then applies 100 in the assumed unit: 100 + 273.15 = 373.15 K.
    run.counters.errors = 0;
    lab.evaluate(run.writer, lab.regression_errors, kFinalEvaluation);
    EXPECT_NEAR(lab.cell().temperature.value, 373.15, 1e-12);
}

TEST(StateCommand, sub_keyword_on_the_next_line_is_the_next_keyword)
{
    // The line end closes the TEMP command, so SAV is looked up as a keyword of its own. On one
    // line the same words are a valid save, as in save_overwrites.
    DeckRun run("TEMP 300 K\nSAV T1\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_NE(run.output().find("Keyword \"SAV\" not recognized in current context"), std::string::npos);
}

TEST(StateCommand, failed_logarithmic_restore_is_fatal)
{
    // A saved 0 fails here because the fraction is below 1; with a fraction of 2 the same two
    // pressures give 0, as in logarithmic_extrapolation_to_zero.
    DeckRun run("PRES 0 Pa SAV P1\nPRES 1e7 Pa RES P1 0.5 LOG\n");
    EOSLab lab;
    EXPECT_THROW(lab.run(*run.reader, run.writer), FatalError);
    const std::string out = run.output();
    EXPECT_NE(out.find("FATAL ERROR: Could not restore pressure \"P1\" logarithmically  ######\n"
                       "Problem for keyword \"RES\" (line 2, column 13, standard input).\n"
                       "The current, stored, or resulting pressure was found to be nonphysical."),
              std::string::npos)
        << out;
}

TEST(RestoredValue, follows_the_linear_and_logarithmic_rules)
{
    double r = 0.0;
    // 2^-1021, twice the smallest normal double.
    const double tiny = std::exp(-1021.0 * std::log(2.0));
    struct Case {
        double c, s, f;
        bool log, ok;
        double expected;
    };
    // The logarithmic rows follow s^f c^(1-f): 1 and 4 with f = -1 give 1^2 / 4 = 0.25. In the
    // underflow row tiny^2 / 1e-300 is about 2e-315, which a subnormal could still hold, yet the
    // result must be 0.
    const Case cases[] = {
        {1.0, 4.0, 0.5, false, true, 2.5},
        {1.0, 4.0, 0.5, true, true, 2.0},
        {1.0, 4.0, -1.0, true, true, 0.25},
        {5.0, 5.0, 0.3, true, true, 5.0},         // s = c: the saved value
        {-3.0, -2.0, 1.0, true, true, -2.0},      // f = 1: the saved value
        {0.0, 4.0, 0.5, true, true, 0.0},         // f < 1 with c <= 0
        {1.0, 0.0, 2.0, true, true, 0.0},         // f > 1 with s <= 0
        {4.0, 0.0, 0.5, true, false, 0.0},
        {0.0, 4.0, 2.0, true, false, 0.0},
        {tiny, 1e-300, -1.0, true, true, 0.0},      // underflow gives 0
        {1.0, DBL_MAX, 2.0, true, false, 0.0},      // overflow fails
    };
    for (const Case& k : cases) {
        EXPECT_EQ(restored_value(k.c, k.s, k.f, k.log, r), k.ok) << k.c << " " << k.s << " " << k.f;
        // r is shared by all rows, so it is compared only after success; the expected value of a
        // failing row is a filler.
        if (k.ok) {
            // The tolerance is relative, so a row that expects 0 must give exactly 0.
            EXPECT_NEAR(r, k.expected, 1e-15 * std::fabs(k.expected)) << k.c << " " << k.s << " " << k.f;
        }
    }
}

struct DefaultTemperatureCase {
    const char* name;
    const char* deck;   // after the six-component oil
    const char* shown;  // the default as the warning shows it, or null when nothing warns
};

// A calculation at the temperature of a new cell, which no command set, warns once per run;
// a temperature given by a command, even the default's own 0 C, or found by a calculation,
// does not.
const DefaultTemperatureCase kDefaultTemperatureCases[] = {
    {"first_calculation_warns_once", "FLASH 50 bar\nFLASH 60 bar\n", "0 C"},
    {"in_the_unit_given", "TEMP F\nFLASH 50 bar\n", "32 F"},
    {"set_to_the_same_value", "TEMP 0 C\nFLASH 50 bar\n", nullptr},
    {"given_on_the_line", "FLASH 273.15 K 50 bar\n", nullptr},
    {"restored_from_a_saved_value", "TEMP SAV T0\nTEMP RES T0\nFLASH 50 bar\n", nullptr},
    {"set_by_a_calculation", "TCAV\nFLASH 50 bar\n", nullptr},
};

class DefaultTemperature : public ::testing::TestWithParam<DefaultTemperatureCase> {};

TEST_P(DefaultTemperature, is_named_by_the_first_calculation_that_uses_it)
{
    const DefaultTemperatureCase& c = GetParam();
    LabRun run(std::string(kSixComponentDeck) + c.deck);
    const std::string out = run.output();
    // Ends just before the value, so the same text can prove that no warning was written, whatever
    // the unit, and find a repeated one.
    const std::string text = "No command set the temperature; the laboratory's default of ";
    if (c.shown == nullptr) {
        EXPECT_EQ(out.find(text), std::string::npos) << out;
        return;
    }
    // The default is shown in the cell's current unit: after "TEMP F", 0 C reads 0 x 1.8 + 32 = 32
    // F.
    const std::size_t at = out.find(text + c.shown + " is used.\n");
    ASSERT_NE(at, std::string::npos) << out;
    // Searching from just past the first match finds a repeat, such as one from the second FLASH
    // of first_calculation_warns_once.
    EXPECT_EQ(out.find(text, at + 1), std::string::npos) << out;
    EXPECT_NE(out.find("Uncertain results from flash calculation 1"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultTemperature, ::testing::ValuesIn(kDefaultTemperatureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
