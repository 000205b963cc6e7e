/*
 * Tests the command that searches for a phase boundary between the current state and a given end
 * point. The grammar tests read a deck and inspect the command object it leaves in the lab,
 * without looking at results. The others run whole decks through LabRun and compare the printed
 * report and the final state of the cell with independently computed references. Each search
 * starts from the state that the preceding commands left, so the order of the deck lines is part
 * of each case.
 */
#include "lab/boundary_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>

#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

TEST(BoundaryCommand, is_found_by_its_spellings)
{
    EOSLab lab;
    for (const char* spelling : {"BOUND", "bound", "BOUNDARY"}) {
        CmdKey* key = lab.find_keyword(spelling);
        // Stops here on a null key, because the next check dereferences it.
        ASSERT_NE(key, nullptr) << spelling;
        // typeid on the dereferenced key gives its dynamic type, so a key that does the same for
        // another data type would fail.
        EXPECT_EQ(typeid(*key), typeid(UserKey<EOSLab, Bound_Data>)) << spelling;
    }
    // A shortened spelling is not completed to the full keyword.
    EXPECT_EQ(lab.find_keyword("BOUN"), nullptr);
}

// What a "BOUND&" line leaves in its command: the end point's values (display values, K and
// bar), the names and the word at which the parse stopped.
struct GrammarCase {
    const char* line;
    double T;   // K; 0 when missing
    double P;   // bar; 0 when missing
    const char* temperature_name;
    const char* mixture_name;
    const char* next_word;
};

class BoundaryGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(BoundaryGrammar, reads_the_end_point)
{
    const GrammarCase& c = GetParam();
    // T1 gets its value first, so that the lines naming it refer to a defined variable. The case's
    // line comes last, which makes the final command either BOUND itself or what BOUND left over.
    DeckRun run(std::string(kSixComponentDeck) + "TEMP 300 K SAVE T1\n" + c.line + "\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << c.line << run.output();
    // The deck's other commands are in the same list, so the cast picks out BOUND. The pointer
    // does not own the command and is good while the lab keeps it.
    const BoundCmd* bound = nullptr;
    for (const auto& command : lab.commands)
        if (auto* b = dynamic_cast<const BoundCmd*>(command.get())) bound = b;
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->temperature.missing() ? 0.0 : bound->temperature.value, c.T) << c.line;
    // Pressures are held in Pa, so 300 bar is stored as 3e7 and divided by 1e5 for the comparison.
    EXPECT_NEAR(bound->pressure.missing() ? 0.0 : bound->pressure.value / 1e5, c.P, 1e-12) << c.line;
    // The flag must agree with the name: a case that expects a name expects the flag set, and one
    // without expects it clear.
    EXPECT_EQ(bound->temperature_by_name, *c.temperature_name != '\0');
    EXPECT_EQ(bound->temperature_name, c.temperature_name);
    EXPECT_EQ(bound->mixture_given, *c.mixture_name != '\0');
    EXPECT_EQ(bound->mixture_name, c.mixture_name);
    // The last command is compared by address with BOUND, so a second command after it is noticed
    // whatever its kind.
    const std::string next = lab.commands.back().get() == bound ? "<none>" : lab.commands.back()->keyword;
    EXPECT_EQ(next, c.next_word) << c.line;
}

// Units tell temperature from pressure, so their order is free. A repeated value replaces the
// earlier one: 160 C gives 160 + 273.15 = 433.15 K. After a value, MIX belongs to BOUND only when
// AND precedes it; otherwise it starts a new command. A temperature given by name leaves the value
// missing at this stage, hence T = 0 beside "T1", and a second TEMP then ends the command.
INSTANTIATE_TEST_SUITE_P(
    Lines, BoundaryGrammar,
    ::testing::Values(GrammarCase{"BOUND TO 150 C", 423.15, 0, "", "", "<none>"},
                      GrammarCase{"BOUND 150 C AND 300 BAR", 423.15, 300, "", "", "<none>"},
                      GrammarCase{"BOUND 300 BAR 150 C", 423.15, 300, "", "", "<none>"},
                      GrammarCase{"BOUND 150 C 160 C", 433.15, 0, "", "", "<none>"},
                      GrammarCase{"BOUND 150 C MIX FEED", 423.15, 0, "", "", "MIX"},
                      GrammarCase{"BOUND 150 C AND MIX FEED", 423.15, 0, "", "FEED", "<none>"},
                      GrammarCase{"BOUND TEMP 150 C AND PRES 300 BAR", 423.15, 300, "", "", "<none>"},
                      GrammarCase{"BOUND MIX C1 300 BAR", 0, 300, "", "C1", "<none>"},
                      GrammarCase{"BOUND TO TEMP T1", 0, 0, "T1", "", "<none>"},
                      GrammarCase{"BOUND TEMP T1 TEMP 150 C", 0, 0, "T1", "", "TEMP"}));

struct InputErrorCase {
    const char* deck;
    // Must appear in the output as one unbroken piece, so the order of the lines counts too.
    const char* lines;
};

class BoundaryInputErrors : public ::testing::TestWithParam<InputErrorCase> {};

TEST_P(BoundaryInputErrors, are_reported_and_nothing_is_evaluated)
{
    const InputErrorCase& c = GetParam();
    // The false keeps the constructor from running the deck, so that the exception can be caught
    // around run() below.
    LabRun run(std::string(kSixComponentDeck) + c.deck, false);
    // An error while the input is read stops the run at its first evaluation.
    EXPECT_THROW(run.run(), FatalError);
    const std::string out = run.output();
    EXPECT_NE(out.find(c.lines), std::string::npos) << out;
    // Stopping the run adds no second error to the count, although it ends in a FatalError.
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_EQ(out.find("Boundary Calculation"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Decks, BoundaryInputErrors,
    ::testing::Values(InputErrorCase{"BOUND\nFLASH 300 K\n",
                                     "######  ERROR: Incomplete \"BOUND\" command  ######\n"
                                     "Problem detected at column 1 of line 4 of the standard input.\n"
                                     "Most recent line: \"FLASH 300 K\".\n"
                                     "Most recent word: \"FLASH\".\n"
                                     "A limit was expected but not found.\n"},
                      InputErrorCase{"BOUND TEMP T9\n",
                                     "######  ERROR: Temperature variable \"T9\" undefined  ######\n"
                                     "Problem detected at column 12 of line 3 of the standard input.\n"
                                     "Most recent line: \"BOUND TEMP T9\".\n"},
                      InputErrorCase{"BOUND PRES P9\n",
                                     "######  ERROR: Pressure variable \"P9\" undefined  ######\n"
                                     "Problem detected at column 12 of line 3 of the standard input.\n"
                                     "Most recent line: \"BOUND PRES P9\".\n"},
                      InputErrorCase{"BOUND MIX X\n",
                                     "######  ERROR: Mixture \"X\" undefined  ######\n"
                                     "Problem detected at column 11 of line 3 of the standard input.\n"
                                     "Most recent line: \"BOUND MIX X\".\n"}));

TEST(BoundaryCommand, reports_both_sides_of_the_bubble_point)
{
    // Independent reference: the bubble point of the feed at 350 K is 15205591.870644504 Pa.
    LabRun run(std::string(kSixComponentDeck) + "TEMP 350 K\nPRES 300 BAR\nBOUND TO 50 BAR\nBOUND TO 300 BAR\n");
    // The cell starts at 300 bar with one phase and searches down to 50 bar, crossing the bubble
    // point at 152.056 bar. It is left on the two-phase side, from which the second search goes
    // back up.
    const std::string out = run.output();
    // Part A describes the side the search came from and part B the side beyond. Both print the
    // same pressure because the two states differ by less than the digits shown.
    EXPECT_NE(out.find("Boundary Calculation 1-A (Near Boundary)\n"
                       "========================================\n\n"
                       "One Phase at Temperature = 350 K, Pressure = 152.056 bar:\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Boundary Calculation 1-B (Far Boundary)\n"
                       "=======================================\n\n"
                       "Two Phases at Temperature = 350 K, Pressure = 152.056 bar:\n"),
              std::string::npos);
    // The second search goes back from the far side, two phases to one.
    EXPECT_NE(out.find("Boundary Calculation 2-A (Near Boundary)\n"
                       "========================================\n\n"
                       "Two Phases at Temperature = 350 K, Pressure = 152.056 bar:\n"),
              std::string::npos);
    EXPECT_NE(out.find("Boundary Calculation 2-B (Far Boundary)\n"), std::string::npos);
    EXPECT_EQ(run.counters.warnings + run.counters.errors, 0);
    // The cell ends on the far side.
    EXPECT_NEAR(run.lab.cell().pressure.value / 15205591.870644504, 1.0, 0x1p-26);
    EXPECT_LT(run.lab.cell().phase_count, 2);
}

TEST(BoundaryCommand, a_component_as_end_point_is_one_mole_of_it)
{
    // Independent reference: at 350 K and 200 bar the feed saturates with 0.3274481032940056
    // of pure C1 added.
    LabRun run(std::string(kSixComponentDeck) + "TEMP 350 K\nPRES 200 BAR\nBOUND MIX C1\n");
    const std::string out = run.output();
    // The end point is mixed in by mole fraction x = 0.32744810. C1 goes from 0.5 to 0.5(1 - x) +
    // x = 0.66372405 and NC10 from 0.1 to 0.1(1 - x) = 0.06725519.
    EXPECT_NE(out.find("C1               0.66372405   0.66372405"), std::string::npos) << out;
    EXPECT_NE(out.find("NC10             0.06725519   0.06725519"), std::string::npos);
    EXPECT_NEAR(run.lab.cell().feed->moles(0), 0.5 + 0.5 * 0.3274481032940056, 3e-8);
}

TEST(BoundaryCommand, without_a_boundary_warns_and_still_reports_both_states)
{
    LabRun run(std::string(kSixComponentDeck) + "TEMP 350 K\nPRES 300 BAR\nBOUND TO 250 BAR\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("Boundary Calculation 1-A (Near Boundary)\n"), std::string::npos) << out;
    // The bubble point at 350 K is 152.056 bar, so the path from 300 to 250 bar stays in one
    // phase. With no boundary to report, the two parts describe the start and the end of the path.
    EXPECT_NE(out.find("One Phase at Temperature = 350 K, Pressure = 300 bar:\n"), std::string::npos);
    EXPECT_NE(out.find("Boundary Calculation 1-B (Far Boundary)\n"), std::string::npos);
    EXPECT_NE(out.find("One Phase at Temperature = 350 K, Pressure = 250 bar:\n"), std::string::npos);
    EXPECT_NE(out.find("######  WARNING: Uncertain results from boundary calculation 1  ######\n"), std::string::npos);
    EXPECT_NE(out.find("No boundary could be found."), std::string::npos);
    // A failed search is one warning, not an error, and the run goes on to its end.
    EXPECT_EQ(run.counters.warnings, 1);
}

TEST(BoundaryCommand, takes_the_value_saved_under_a_name_when_it_executes)
{
    // Independent reference: the bubble-point temperature at 100 bar is 274.96077969310016 K.
    // While the input is read "T1" is 300 K; in the evaluation it is 250 K when BOUND runs.
    LabRun run(std::string(kSixComponentDeck) +
               "TEMP 300 K SAVE T1\nTEMP 250 K\nTEMP SAVE T1\nTEMP 350 K\nPRES 100 BAR\nBOUND TEMP T1\n");
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    // Shows which value was used: from 350 K the search must pass 274.961 K, which it does towards
    // 250 K. With the 300 K known while reading, it would end too early and find no boundary.
    EXPECT_NE(run.output().find("Temperature = 274.961 K, Pressure = 100 bar:"), std::string::npos) << run.output();
    EXPECT_NEAR(run.lab.cell().temperature.value / 274.96077969310016, 1.0, 0x1p-26);
}

TEST(BoundaryCommand, a_cell_at_zero_pressure_starts_at_the_lowest_pressure)
{
    LabRun run(std::string(kSixComponentDeck) + "TEMP 350 K\nPRES 0 BAR\nBOUND TO 300 K\n");
    EXPECT_TRUE(run.lab.calc_errors.successful());
    // The starting pressure of 0 is replaced by this small positive one, in Pa. The temperature
    // search leaves pressure alone, so the value can be compared exactly.
    EXPECT_EQ(run.lab.cell().pressure.value, 1.01325e-08);
}

}  // namespace
}  // namespace torquinal
