/*
 * Checks the commands that steer phase-split calculations: INIT2, TEST1, TEST2 and STAB, which
 * store settings in the cell, and KVAL, which stores starting K-values. Tables of cases drive most
 * of it: each deck is run in a fresh laboratory, and the cell is then compared with the expected
 * settings and the output with the expected note. Two further tests stop after interpretation to
 * see what happens to words a command does not take. For KVAL, the fluid has to be defined before
 * the values are read.
 */
#include "lab/option_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// The note box as the messages list shows it: one "NOTE" box of width 80 with one line per
// line of the note text.
std::string note_text(const std::string& text)
{
    std::ostringstream out;
    OutFile file(out);
    // write_note takes its lines as a vector, so the lambda, called on the spot, splits the text
    // at each newline. Producing the expected box with the same writer lets the cases give plain
    // text without borders or padding.
    write_note(make_output_list(&file), [&] {
        std::vector<std::string> lines;
        std::istringstream parts(text);
        for (std::string line; std::getline(parts, line);) lines.push_back(line);
        return lines;
    }());
    return out.str();
}

// One deck with the settings and note it must produce. All three settings are given each time, so
// a command that disturbs a setting it does not own fails as well.
struct OptionCase {
    const char* name;
    const char* deck;   // the option line(s), then a line that ends them
    // Expected numeric values of the cell's settings. A setting the deck leaves alone stays at 4
    // for init2 and 1 for both tests. INIT2 without a word gives 4, whereas INIT2 DEFAULT gives 3,
    // so the two are not interchangeable. STAB sets all three together: 1, 3, 3 when on and 4, 1,
    // 1 when off.
    int init2, test1, test2;
    const char* note;
};

// Every option word of the four commands, with the setting it stores and the note it writes.
const OptionCase kOptionCases[] = {
    {"init2_no", "INIT2 NO\n", 0, 1, 1, "Two-phase calculations will not be performed."},
    {"init2_never", "INIT2 NEVER\n", 0, 1, 1, "Two-phase calculations will not be performed."},
    {"init2_skip", "INIT2 SKIP\n", 0, 1, 1, "Two-phase calculations will not be performed."},
    {"init2_off", "INIT2 OFF\n", 0, 1, 1, "Two-phase calculations will not be performed."},
    {"init2_stability", "INIT2 STABILITY\n", 1, 1, 1, "Two-phase calculations will be initialized by stability tests."},
    {"init2_wilson", "INIT2 WILSON\n", 2, 1, 1, "Two-phase calculations will be initialized with Wilson K-Values."},
    {"init2_kval", "INIT2 KVAL\n", 3, 1, 1, "Two-phase calculations will be initialized with previous K-Values."},
    {"init2_previous", "INIT2 PREVIOUS\n", 3, 1, 1, "Two-phase calculations will be initialized with previous K-Values."},
    {"init2_default_word", "INIT2 DEFAULT\n", 3, 1, 1, "Two-phase calculations will be initialized with previous K-Values."},
    {"init2_newton", "INIT2 NEWTON\n", 4, 1, 1, "Two-phase calculations will be initialized with Newton updates."},
    {"init2_alone", "INIT2\nTEST1 OFF\n", 4, 0, 1, "Two-phase calculations will be initialized with Newton updates."},
    // The option word may stand on the next line: PRES matches "PR&".
    {"init2_word_on_next_line", "INIT2\nPRES\n", 3, 1, 1, "Two-phase calculations will be initialized with previous K-Values."},
    {"test1_no", "TEST1 NO\n", 4, 0, 1, "Trivial (single-phase) results from two-phase calculations\nwill not be tested for stability: a split started from\nK-values that finds no second phase is trusted."},
    {"test1_never", "TEST1 NEVER\n", 4, 0, 1, "Trivial (single-phase) results from two-phase calculations\nwill not be tested for stability: a split started from\nK-values that finds no second phase is trusted."},
    {"test1_minimum", "TEST1 MINIMUM\n", 4, 0, 1, "Trivial (single-phase) results from two-phase calculations\nwill not be tested for stability: a split started from\nK-values that finds no second phase is trusted."},
    {"test1_off", "TEST1 OFF\n", 4, 0, 1, "Trivial (single-phase) results from two-phase calculations\nwill not be tested for stability: a split started from\nK-values that finds no second phase is trusted."},
    {"test1_default", "TEST1 DEFAULT\n", 4, 1, 1, "Trivial (single-phase) results from two-phase calculations\nwill be tested for stability only if a second phase is suspected."},
    {"test1_suspected", "TEST1 SUSPECTED\n", 4, 1, 1, "Trivial (single-phase) results from two-phase calculations\nwill be tested for stability only if a second phase is suspected."},
    {"test1_trivial", "TEST1 TRIVIAL\n", 4, 2, 1, "Trivial (single-phase) results from two-phase calculations\nwill always be tested for stability."},
    {"test1_critical", "TEST1 CRITICAL\n", 4, 2, 1, "Trivial (single-phase) results from two-phase calculations\nwill always be tested for stability."},
    {"test1_always", "TEST1 ALWAYS\n", 4, 3, 1, "Trivial (single-phase) results from two-phase calculations\nwill always be tested for stability."},
    {"test1_maximum", "TEST1 MAXIMUM\n", 4, 3, 1, "Trivial (single-phase) results from two-phase calculations\nwill always be tested for stability."},
    {"test1_on", "TEST1 ON\n", 4, 3, 1, "Trivial (single-phase) results from two-phase calculations\nwill always be tested for stability."},
    {"test2_no", "TEST2 NO\n", 4, 1, 0, "Two-phase and negative flash equilibria will not be tested for stability."},
    {"test2_never", "TEST2 NEVER\n", 4, 1, 0, "Two-phase and negative flash equilibria will not be tested for stability."},
    {"test2_minimum", "TEST2 MIN\n", 4, 1, 0, "Two-phase and negative flash equilibria will not be tested for stability."},
    {"test2_off", "TEST2 OFF\n", 4, 1, 0, "Two-phase and negative flash equilibria will not be tested for stability."},
    {"test2_default", "TEST2 DEF\n", 4, 1, 1, "Two-phase and negative flash equilibria will be tested\nfor stability only if a third phase is suspected."},
    {"test2_suspected", "TEST2 SUSP\n", 4, 1, 1, "Two-phase and negative flash equilibria will be tested\nfor stability only if a third phase is suspected."},
    {"test2_trivial", "TEST2 TRIVIAL\n", 4, 1, 2, "Two-phase and negative flash equilibria will be tested\nfor stability if a third phase becomes trivial or suspected."},
    {"test2_critical", "TEST2 CRIT\n", 4, 1, 2, "Two-phase and negative flash equilibria will be tested\nfor stability if a third phase becomes trivial or suspected."},
    {"test2_always", "TEST2 AL\n", 4, 1, 3, "Two-phase and negative flash equilibria will always be tested for stability."},
    {"test2_maximum", "TEST2 MAX\n", 4, 1, 3, "Two-phase and negative flash equilibria will always be tested for stability."},
    {"test2_on", "TEST2 ON\n", 4, 1, 3, "Two-phase and negative flash equilibria will always be tested for stability."},
    {"stab_alone", "STAB\n", 1, 3, 3, "Stability tests will initialize and check all phase-split calculations."},
    {"stab_on", "STAB YES\n", 1, 3, 3, "Stability tests will initialize and check all phase-split calculations."},
    {"stab_off", "STAB OFF\n", 4, 1, 1, "Phase splits will be initialized (when possible) with Newton updates, while\nresults will be tested for stability only if additional phases are suspected."},
    {"stab_false", "STAB FALSE\n", 4, 1, 1, "Phase splits will be initialized (when possible) with Newton updates, while\nresults will be tested for stability only if additional phases are suspected."},
};

class OptionCommand : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionCommand, stores_the_setting_and_writes_its_note)
{
    const OptionCase& c = GetParam();
    // The constructor executes the deck, so the cell already holds the new settings on the next
    // line.
    LabRun run(c.deck);
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    const PVTCell& cell = run.lab.cell();
    // The settings are converted to int to match the plain numbers of the table.
    EXPECT_EQ(int(cell.init2), c.init2);
    EXPECT_EQ(int(cell.test1), c.test1);
    EXPECT_EQ(int(cell.test2), c.test2);
    // Looks for the complete box, borders included, so a note with an extra or missing line does
    // not match.
    EXPECT_NE(run.output().find(note_text(c.note)), std::string::npos) << run.output();
}

// Adds the case name to the test name, so a failure points to its row. GoogleTest requires these
// names to be unique within the instantiation.
INSTANTIATE_TEST_SUITE_P(Words, OptionCommand, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share the name with the parameterised class, because GoogleTest registers the
// cases above under the prefixed suite name Words/OptionCommand.
TEST(OptionCommand, a_word_of_no_option_is_read_as_the_next_keyword)
{
    // An option word may stand on the next line, so FLUSH is a candidate for INIT2 first. As it
    // fits no option, it must be left for the keyword search, which reports it, and not be
    // swallowed.
    DeckRun run("INIT2\nFLUSH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_NE(run.output().find("Keyword \"FLUSH\" not recognized in current context"), std::string::npos);
}

// One KVAL input for a fluid of four components, with the logarithms and key components it must
// leave in the cell.
struct KValuesCase {
    const char* name;
    const char* line;
    // One logarithm per component in fluid order, including those without a given value: ln 1 = 0.
    std::vector<double> ln_k;
    // Zero-based positions of the smallest and the largest K-value. For K = 2, 1, 0.5, 1 the heavy
    // key is 2 and the light key 0. On a tie the first component counts: K = 3, 1, 1, 5 gives
    // heavy key 1, not 2, and light key 3.
    int heavy_key, light_key;
    int warnings;
};

// The last case splits its values over two lines; the command keeps reading on the second, so all
// four components get a value.
const KValuesCase kKValuesCases[] = {
    // A value not given counts as K = 1.
    {"missing_values_are_one", "KVAL 2 1 0.5", {std::log(2.0), 0.0, std::log(0.5), 0.0}, 2, 0, 0},
    // 0 is below the smallest positive normal double and is raised to it with a warning.
    {"zero_is_raised", "KVAL 5 0 2", {std::log(5.0), -708.3964185322641, std::log(2.0), 0.0}, 1, 0, 1},
    {"values_continue_on_next_line", "K-VAL 3\n1 1 5", {std::log(3.0), 0.0, 0.0, std::log(5.0)}, 1, 3, 0},
};

class KValuesCommand : public ::testing::TestWithParam<KValuesCase> {};

TEST_P(KValuesCommand, stores_ln_k_and_the_key_components)
{
    const KValuesCase& c = GetParam();
    // TESTFLUID comes first because KVAL needs the number of components to know how many values to
    // read and fill in.
    LabRun run(std::string("TESTFLUID C1 C2 C3 NC4\n") + c.line + "\n");
    EXPECT_EQ(run.counters.warnings, c.warnings) << run.output();
    const PVTCell& cell = run.lab.cell();
    // Checked with ASSERT because the loop below indexes both vectors up to this size.
    ASSERT_EQ(cell.ln_k.size(), c.ln_k.size());
    // The raised zero is compared here as well: -708.396 is the logarithm of about 2.2251e-308,
    // the smallest normal double, so the stored value stays finite where ln 0 would not.
    for (std::size_t i = 0; i < c.ln_k.size(); ++i) EXPECT_NEAR(cell.ln_k[i], c.ln_k[i], 1e-12) << i;
    EXPECT_EQ(cell.heavy_key, c.heavy_key);
    EXPECT_EQ(cell.light_key, c.light_key);
}

INSTANTIATE_TEST_SUITE_P(Lines, KValuesCommand, ::testing::ValuesIn(kKValuesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KValuesCommand, without_a_characterisation_reads_nothing)
{
    // Without a fluid there are no components to assign values to. The command is still created,
    // but it leaves the numbers unread.
    DeckRun run("KVAL 2 3\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    ASSERT_EQ(lab.commands.size(), 1u);
    // A cast to a reference throws if the command has another type, so the test fails here instead
    // of reading a wrong object.
    const auto& kval = dynamic_cast<const UserCmd<EOSLab, KValues_Data>&>(*lab.commands[0]);
    EXPECT_TRUE(kval.ln_k_values.empty());
    // 2 is then read as a keyword and reported.
    EXPECT_GE(run.counters.errors, 1);
}

}  // namespace
}  // namespace torquinal
