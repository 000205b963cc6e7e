/*
 * Exercises a laboratory object through its named mixtures, its keyword lookup, the report of a
 * regression and the verdicts a CalcSection writes about a calculation. Tests that need input wrap
 * deck text in a DeckRun, let the lab read it with interpret(), and then evaluate it or take a
 * command from lab.commands; the LabRun tests check the output of a whole run. A small command
 * defined here supplies regression variables and residuals, so no fluid model has to be fitted.
 * The CalcSection tests share lab.calc_errors: opening a section empties it, messages are added
 * next, and close() turns them into a verdict.
 */
#include "lab/eos_lab.h"

#include <gtest/gtest.h>

#include <string>

#include "fluid/charzation.h"
#include "lab/calc_section.h"
#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {

/// Test-only command "TESTVAR NAME initial lower upper target": defines a regression variable
/// while the input is read; each execution adds the residual (value - target) with weight 1.
struct TestVar_Data {
    std::string name;
    // In deck order: initial, lower, upper, target. The first three define the variable; the
    // target is used only for the residual.
    double values[4] = {0, 0, 0, 0};
    // Stays -1 until parse() has looked the variable up, so parse() must come before execute().
    int index = -1;
};

template <>
void UserCmd<EOSLab, TestVar_Data>::parse(Reader& in, const std::string&)
{
    in.read_token(name);
    for (double& v : values) in.read_double(v);
    // The variable is added before it is looked up. The lookup takes the last matching name, so a
    // repeated name finds the variable just added.
    owner->add_variable(name, values[0], values[1], values[2]);
    index = owner->find_variable(name);
}

template <>
void UserCmd<EOSLab, TestVar_Data>::execute(Writer&)
{
    // The value is fetched anew on each execution because the regression moves it. For "TESTVAR X
    // 5 0 10 2" the residual is 5 - 2 = 3 at the start and 0 once X reaches 2.
    owner->add_residual(owner->current_value(index) - values[3], 1.0);
}

namespace {

using testing::DeckRun;
using testing::LabRun;

// Constructing this namespace-scope object registers the keyword, so the decks below can use
// TESTVAR.
const RegisterKey<EOSLab, TestVar_Data> test_var_key{"TESTVAR"};

TEST(EOSLab, starts_with_the_predefined_mixtures_shared_with_an_unbound_cell)
{
    EOSLab lab;
    const char* const names[] = {"FEED", "EQL", "EQV", "NFL", "NFV", "INJ"};
    for (const char* name : names) {
        const PtrTo<Tank> mixture = lab.find_mixture(name);
        // ASSERT rather than EXPECT, since the next lines dereference the pointer.
        ASSERT_TRUE(mixture) << name;
        EXPECT_EQ(mixture->name(), name);
        EXPECT_EQ(mixture->charzation(), nullptr);
        EXPECT_EQ(mixture->total_moles(), 0.0);
    }
    EXPECT_EQ(lab.cell().charzation(), nullptr);
    // These comparisons are of addresses, not contents: lab and cell hold the same tanks, so a
    // change made through one is seen through the other.
    EXPECT_EQ(lab.cell().feed.get(), lab.feed.get());
    EXPECT_EQ(lab.cell().eql.get(), lab.find_mixture("EQL").get());
    EXPECT_EQ(lab.cell().nfv.get(), lab.find_mixture("NFV").get());
    EXPECT_EQ(lab.inj.get(), lab.find_mixture("INJ").get());
    EXPECT_EQ(&lab.cell().errors(), &lab.calc_errors);
}

// Case is ignored and a longer word may still match, as "EqLiquid" does for EQL. Beginning with
// the name is not enough, though: "FEEDS" misses FEED, and the shortened "EQ" misses EQL.
TEST(EOSLab, mixture_names_match_by_keyword_comparison)
{
    EOSLab lab;
    const Tank* eql = lab.find_mixture("EQL").get();
    for (const char* word : {"EQL", "eql", "EqLiquid", "EQL&"}) EXPECT_EQ(lab.find_mixture(word).get(), eql) << word;
    EXPECT_FALSE(lab.find_mixture("EQ"));
    EXPECT_FALSE(lab.find_mixture("FEEDS"));
    EXPECT_FALSE(lab.find_mixture("OIL"));
}

TEST(EOSLab, get_mixture_empties_and_rebinds_an_existing_mixture)
{
    EOSLab lab;
    Charzation* charz = lab.add_charzation(make_test_fluid({"C1", "C2"}));
    const PtrTo<Tank> oil = lab.get_mixture("OIL");
    // Puts 2 moles into C2 (indices start at 0), so that there is something to empty.
    oil->add_component_moles(1, 2.0);
    // This call does the emptying, so the order matters: the next line sees 0 moles through the
    // pointer taken earlier, which still refers to the same tank.
    EXPECT_EQ(lab.get_mixture("oil").get(), oil.get());
    EXPECT_EQ(oil->total_moles(), 0.0);
    EXPECT_EQ(oil->charzation(), charz);
    EXPECT_EQ(lab.find_mixture("OIL").get(), oil.get());
    // The cell follows the current characterisation.
    EXPECT_EQ(lab.cell().charzation(), charz);
}

TEST(EOSLab, every_evaluation_starts_from_a_fresh_laboratory)
{
    DeckRun run("TESTFLUID C1 C2\nMIX OIL 1 2\nTEMP 300 K SAV T1\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    lab.evaluate(run.writer, lab.regression_errors, kFinalEvaluation);
    const Tank* first = lab.find_mixture("OIL").get();
    // Proves that OIL existed before the reset; otherwise its absence afterwards would show
    // nothing.
    ASSERT_NE(first, nullptr);
    const PVTCell* first_cell = &lab.cell();
    lab.reset();
    EXPECT_FALSE(lab.find_mixture("OIL"));
    EXPECT_EQ(lab.saved_temperatures.find("T1"), nullptr);
    EXPECT_EQ(lab.current_charzation(), nullptr);
    EXPECT_NE(&lab.cell(), first_cell);
    EXPECT_EQ(lab.cell().temperature.value, 273.15);  // 0 C
}

TEST(EOSLab, feed_amounts_are_converted_to_the_asked_characterisation)
{
    EOSLab lab;
    lab.add_charzation(make_test_fluid({"C1", "C2", "C3"}));
    // Index 2 is C3, so the feed is {0, 0, 3} in the laboratory's own order.
    lab.get_mixture("FEED")->add_component_moles(2, 3.0);
    ErrorList errors;
    const Charzation other = make_test_fluid({"C3", "C1"});
    // Amounts follow the component, not the position: C3 comes first in the asked fluid and takes
    // the 3 moles, C1 gets 0, and C2 has no place in the result.
    EXPECT_EQ(lab.fluid_amounts(other, errors), (std::vector<double>{3.0, 0.0}));
    EXPECT_EQ(lab.fluid_amounts(*lab.current_charzation(), errors), (std::vector<double>{0.0, 0.0, 3.0}));
    EXPECT_TRUE(errors.empty());
}

TEST(EOSLab, keywords_of_the_laboratory_characterisation_and_report_tables)
{
    EOSLab lab;
    EXPECT_NE(lab.find_keyword("FLASH"), nullptr);
    EXPECT_NE(lab.find_keyword("mixture"), nullptr);
    EXPECT_NE(lab.find_keyword("QMIX"), nullptr);
    EXPECT_NE(lab.find_keyword("TEMPERATURE"), nullptr);
    EXPECT_NE(lab.find_keyword("DPTH"), nullptr);
    EXPECT_NE(lab.find_keyword("EOS"), nullptr);    // equation-of-state table
    EXPECT_NE(lab.find_keyword("PLOT"), nullptr);   // report table
    EXPECT_EQ(lab.find_keyword("SAVE"), nullptr);   // only after TEMP, PRES or DEPTH
}

TEST(EOSLabRun, without_variables_one_final_evaluation_prints_no_regression)
{
    LabRun run("TESTFLUID C1\nMIX A 1\n");
    EXPECT_EQ(run.output().find("regression"), std::string::npos);
    EXPECT_EQ(run.output().find("Variable Definitions"), std::string::npos);
    EXPECT_EQ(run.lab.last_kind(), kFinalEvaluation);
}

TEST(EOSLabRun, a_regression_prints_its_start_tables_finish_and_rms_notes)
{
    // One variable in [0, 10] from 5 toward the measurement 2: linear, so the regression
    // ends at 2 with a zero residual.
    LabRun run("TESTVAR X 5 0 10 2\n");
    const std::string out = run.output();
    const std::size_t start = out.find("======  NOTE: Start of regression  ======");
    const std::size_t initial = out.find("Initial Variable Definitions\n============================\n");
    const std::size_t finished = out.find("======  NOTE: Regression finished after ");
    const std::size_t final_table = out.find("Final Variable Definitions\n==========================\n");
    ASSERT_NE(start, std::string::npos) << out;
    ASSERT_NE(initial, std::string::npos) << out;
    ASSERT_NE(finished, std::string::npos) << out;
    ASSERT_NE(final_table, std::string::npos) << out;
    EXPECT_LT(start, initial);
    EXPECT_LT(initial, finished);
    EXPECT_LT(finished, final_table);
    // The initial table has no "Initial" column; the final one has.
    const std::size_t first_note = out.find("% RMS", initial);
    // The slice ends at the first "% RMS" after the title, which keeps later tables out of both
    // checks.
    EXPECT_NE(out.substr(initial, first_note - initial).find("Reg Var"), std::string::npos);
    // The blank before the word matters: the slice itself begins with the title's "Initial", which
    // has none in front and so does not match.
    EXPECT_EQ(out.substr(initial, first_note - initial).find(" Initial "), std::string::npos);
    EXPECT_NE(out.find("Initial", final_table + 10), std::string::npos);
    EXPECT_NE(out.find("NOTE: 0 % RMS average weighted error for 1 measurement  ===", final_table), std::string::npos) << out;
    EXPECT_NEAR(run.lab.current_value(0), 2.0, 1e-9);
    // One initial evaluation plus a derivative and a step in each of two iterations: 1 + 2 x 2 =
    // 5. The first iteration reaches 2 and the second confirms it.
    EXPECT_NE(out.find("NOTE: Regression finished after 2 iterations (5 evaluations)  ==="), std::string::npos);
    // Steps and halvings print their variable table with the iteration title.
    EXPECT_NE(out.find("Variable Definitions (for iteration 1, evaluation "), std::string::npos);
}

TEST(EOSLabRun, equal_bounds_only_show_the_plain_table)
{
    LabRun run("TESTVAR X 5 5 5 2\n");
    const std::string out = run.output();
    EXPECT_EQ(out.find("Start of regression"), std::string::npos);
    // The underline is as long as the title, here 20 signs. With the line break after it, this
    // text cannot match inside the "Initial" or "Final" title, whose underlines are longer.
    const std::size_t table = out.find("Variable Definitions\n====================\n");
    ASSERT_NE(table, std::string::npos) << out;
    EXPECT_EQ(out.find("Reg Var"), std::string::npos);
    EXPECT_NE(out.find("Var Num", table), std::string::npos);
    EXPECT_NE(out.find("Current", table), std::string::npos);
    // The variable stays at 5, so the only error is 5 - 2 = 3 with weight 1, and the RMS is sqrt(9
    // / 1) = 3.
    EXPECT_NE(out.find("NOTE: 3 % RMS average weighted error for 1 measurement  ==="), std::string::npos) << out;
}

TEST(CalcSection, verdicts_follow_the_highest_severity)
{
    DeckRun run("FLASH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    const Command& flash = *lab.commands[0];
    {
        CalcSection section(flash, lab, run.writer, "Flash Calculation", "flash calculation", 1, 1);
        // Equal messages are merged into one line with a count, as the expected "(3 times)" shows.
        for (int i = 0; i < 3; ++i) lab.calc_errors.add_warning("Something odd");
        section.close();
    }
    EXPECT_NE(run.output().find("######  WARNING: Uncertain results from flash calculation 1  ######\n"
                                "Problem for keyword \"FLASH\" (line 1, column 1, standard input).\n"
                                "Something odd (3 times).\n"),
              std::string::npos)
        << run.output();
    // The counter goes up once for the verdict, not once for each of the three messages.
    EXPECT_EQ(run.counters.warnings, 1);
    {
        CalcSection section(flash, lab, run.writer, "Flash Calculation", "flash calculation", 2, 1);
        EXPECT_TRUE(lab.calc_errors.empty());  // opening empties the list
        lab.calc_errors.add_warning("Minor");
        // With a warning and an error in the list, the error decides the wording: "Doubtful"
        // instead of "Uncertain".
        lab.calc_errors.add_error("Worse");
        section.close();
    }
    EXPECT_NE(run.output().find("ERROR: Doubtful results from flash calculation 2"), std::string::npos);
    {
        // A calculation number of 0 leaves the number out of the title, where 1 and 2 above were
        // appended to the text.
        CalcSection section(flash, lab, run.writer, "Pseudo-Critical Temperature Calculation",
                            "pseudo-critical temperature calculation", 0, 1);
        EXPECT_EQ(section.title(), "Pseudo-Critical Temperature Calculation");
        section.close();
    }
    EXPECT_EQ(run.output().find("Pseudo-Critical"), std::string::npos);  // nothing to report
    EXPECT_NE(run.console().find("NOTE: Pseudo-Critical Temperature Calculation  ==="), std::string::npos);
}

TEST(CalcSection, below_the_report_threshold_nothing_is_written_and_messages_stay)
{
    DeckRun run("FLASH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    run.writer.report_threshold = 2;
    {
        CalcSection section(*lab.commands[0], lab, run.writer, "Flash Calculation", "flash calculation", 1, 1);
        lab.calc_errors.add_warning("Minor");
        section.close();
    }
    EXPECT_EQ(run.output().find("Uncertain"), std::string::npos);
    // The message is still in the list after close(), even though no verdict was written for it.
    EXPECT_EQ(lab.calc_errors.messages.size(), 1u);
}

TEST(CalcSection, no_title_note_when_console_and_output_share_a_stream)
{
    std::ostringstream text;
    OutFile file(text);
    RunCounters counters;
    // Console and output are the same file here, so a title note meant for the console would turn
    // up in the output text.
    Writer shared(&counters, &file, &file);
    DeckRun run("FLASH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    CalcSection section(*lab.commands[0], lab, shared, "Flash Calculation", "flash calculation", 1, 1);
    section.close();
    EXPECT_EQ(text.str().find("Flash Calculation 1"), std::string::npos);
}

TEST(CalcSection, a_fatal_verdict_is_the_fatal_error_of_close)
{
    DeckRun run("FLASH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    CalcSection section(*lab.commands[0], lab, run.writer, "Flash Calculation", "flash calculation", 1, 1);
    lab.calc_errors.add_fatal("Impossible");
    // The verdict is written and counted before the exception leaves close(), as the checks below
    // rely on.
    EXPECT_THROW(section.close(), FatalError);
    EXPECT_NE(run.output().find("######  FATAL ERROR: Unable to perform flash calculation 1  ######\n"
                                "Problem for keyword \"FLASH\" (line 1, column 1, standard input).\n"
                                "Impossible.\n"),
              std::string::npos)
        << run.output();
    EXPECT_EQ(run.counters.fatal_errors, 1);
    // A repeated close() neither throws nor counts again. This call stands outside EXPECT_THROW,
    // so a second exception would fail the test.
    section.close();  // once only
    EXPECT_EQ(run.counters.fatal_errors, 1);
}

TEST(CalcSection, an_exception_leaving_the_calculation_still_gets_the_verdict_without_a_second_throw)
{
    DeckRun run("FLASH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    // No close() is called: the section's destructor writes the verdict while the stack unwinds.
    // It must not throw for the fatal message, because an exception escaping a destructor during
    // unwinding ends the program through std::terminate.
    EXPECT_THROW(
        {
            CalcSection section(*lab.commands[0], lab, run.writer, "Flash Calculation", "flash calculation", 1, 1);
            lab.calc_errors.add_error("Collected before");
            lab.calc_errors.add_fatal("Impossible");
            throw FatalError();
        },
        FatalError);
    EXPECT_NE(run.output().find("FATAL ERROR: Unable to perform flash calculation 1"), std::string::npos);
    // The fatal message sets the headline, yet the error collected before it is still listed.
    EXPECT_NE(run.output().find("Collected before.\n"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
