/*
 * Runs decks of GAMMA blocks and checks the global gamma_settings, the printed reports and the
 * error messages. A CharzDeck reads its deck on construction, which counts errors and warnings and
 * keeps the commands; evaluate() then carries them out and returns what they write. The settings
 * outlive a single command, so values, split names and stored sets pass from one GAMMA to the
 * next, while start values and bounds are renewed by each.
 */
#include "fluid/gamma_command.h"

#include "fluid/gamma_settings.h"

#include <gtest/gtest.h>

#include "fluid/charz_deck.h"

namespace torquinal {
namespace {

using testing::CharzDeck;
using testing::lines_of;
using Values = Gamma_Settings::Values;

class GammaCommand : public testing::DefaultSettings {};

struct ParmCase {
    const char* name;
    const char* deck;
    // Position in the four-element arrays: 0 shape, 1 average, 2 bound, 3 origin.
    int index;
    double value, start, lower, upper;   // after one evaluation
    int warnings;
};

void PrintTo(const ParmCase& c, std::ostream* os) { *os << c.name; }

// Defaults: values 1, 1, 0.95, 1; start 1, 1, 0.95, 1; lower 0.2, 0.5, 0.9, 1; upper 5, 1.5, 1, 1.
const ParmCase kParmCases[] = {
    {"one_number_fixes", "GAMMA SHAPE 2 END\n", 0, 2, 2, 2, 2, 0},
    {"bounds_in_order", "GAMMA SHAPE 2 1 4 END\n", 0, 2, 2, 1, 4, 0},
    {"bounds_reversed", "GAMMA SHAPE 2 4 1 END\n", 0, 2, 2, 1, 4, 0},
    {"value_outside_bounds", "GAMMA AVE 3 1.5 2 END\n", 1, 3, 3, 1.5, 3, 0},
    {"long_spelling", "GAMMA BOUNDING 0.92 END\n", 2, 0.92, 0.92, 0.92, 0.92, 0},
    {"origin_clamped_to_one", "GAMMA ORIG 1.5 END\n", 3, 1, 1, 1, 1, 1},
    {"shape_clamped_low", "GAMMA SHAPE 0 END\n", 0, 0.001, 0.001, 0.001, 0.001, 1},
    {"empty_field_keeps_start", "GAMMA SHAPE ,, 3 END\n", 0, 1, 1, 1, 3, 0},
    {"fix_at_current_value", "GAMMA SHAPE 3 1 5 END\nGAMMA SHAPE FIX END\n", 0, 3, 3, 3, 3, 0},
    {"stored_value_fixed", "GAMMA SHAPE 4 STO A END\nGAMMA SHAPE 2 1 8 SHAPE RES A END\n", 0, 4, 4, 4, 4, 0},
    // Each execution returns start values and bounds to their defaults, not the values.
    {"start_and_bounds_renewed", "GAMMA SHAPE 3 END\nGAMMA END\n", 0, 3, 1, 0.2, 5, 0},
    // Numbers at the very end of the input still count.
    {"numbers_at_end_of_input", "GAMMA SHAPE 2 1 3", 0, 2, 2, 1, 3, 0},
};

// WithParamInterface adds only the parameter: DefaultSettings already brings the test base class,
// and TestWithParam would bring a second one.
class GammaParameter : public testing::DefaultSettings,
                       public ::testing::WithParamInterface<ParmCase> {};

// A single number fixes the parameter: value, start and both bounds become equal. With three
// numbers the bounds are put in order and then widened to hold the value, so "AVE 3 1.5 2" keeps 3
// and raises the upper bound from 2 to 3. Warnings are checked before evaluate(), because clamping
// is already reported while the deck is read.
TEST_P(GammaParameter, sets_value_start_and_bounds)
{
    const ParmCase& c = GetParam();
    CharzDeck deck(c.deck);
    EXPECT_EQ(deck.errors(), 0) << deck.run.output();
    EXPECT_EQ(deck.warnings(), c.warnings) << deck.run.output();
    deck.evaluate();
    const std::size_t i = std::size_t(c.index);
    EXPECT_EQ(gamma_settings.gamma_values[i], c.value);
    EXPECT_EQ(gamma_settings.gamma_start[i], c.start);
    EXPECT_EQ(gamma_settings.gamma_lower[i], c.lower);
    EXPECT_EQ(gamma_settings.gamma_upper[i], c.upper);
}

INSTANTIATE_TEST_SUITE_P(Cases, GammaParameter, ::testing::ValuesIn(kParmCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Case is ignored, but a shortened word must reach the accepted abbreviation: "SHAP" is refused.
// "STO" is a sub-keyword of the block, not a parameter, so it gives -1 as well. The limits are
// those behind the clamped rows above, such as shape 0 becoming 0.001.
TEST_F(GammaCommand, parameter_spellings_give_their_index)
{
    EXPECT_EQ(gamma_parameter_index("shape"), 0);
    EXPECT_EQ(gamma_parameter_index("AVERAGE"), 1);
    EXPECT_EQ(gamma_parameter_index("Bound"), 2);
    EXPECT_EQ(gamma_parameter_index("ORIGIN"), 3);
    EXPECT_EQ(gamma_parameter_index("SHAP"), -1);
    EXPECT_EQ(gamma_parameter_index("STO"), -1);
    EXPECT_EQ(gamma_parameter_min(0), 0.001);
    EXPECT_EQ(gamma_parameter_max(1), 1e12);
    EXPECT_EQ(gamma_parameter_max(2), 1e6);
    EXPECT_EQ(gamma_parameter_max(3), 1.0);
}

TEST_F(GammaCommand, report_is_written_exactly_once_split_names_are_set)
{
    // The second SPLIT gives one name, which then serves as both the first component split and the
    // first one made. Its block sets no numbers, so the values of the first block are reported
    // again.
    CharzDeck deck("GAMMA SPLIT C7+ F1 SHAPE 2.5 AVE 1.25 BOUND 0.9 ORIG 0.5 END\nGAMMA SPLIT C10\nEND\nGAMMA\n");
    ASSERT_EQ(deck.errors(), 0) << deck.run.output();
    const std::vector<std::string> expected{
        "",
        "",
        "Gamma Parameters (for splitting C7+ and heavier into F1 and heavier)",
        "====================================================================",
        "",
        "Shape:  2.5,  Average:  1.25,  Bound:  0.9,  Origin:  0.5",
        "",
        "",
        "Gamma Parameters (for splitting C10 and heavier into C10 and heavier)",
        "=====================================================================",
        "",
        "Shape:  2.5,  Average:  1.25,  Bound:  0.9,  Origin:  0.5",
    };
    // The third GAMMA has no SPLIT, but the names of the second are still in force.
    const std::vector<std::string> out = lines_of(deck.evaluate());
    // Must stop the test when the output is too short, or the iterator range below would run past
    // the end.
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + std::ptrdiff_t(expected.size())), expected);
    // The parameter line is the same in all three reports, so counting it counts the reports.
    EXPECT_EQ(std::count(out.begin(), out.end(), expected[5]), 3);
}

TEST_F(GammaCommand, no_report_without_split_names)
{
    CharzDeck deck("GAMMA SHAPE 2 END\n");
    EXPECT_EQ(deck.evaluate(), "");
}

// Set A is stored before the shape changes to 3, so it holds 2, 1.2, 0.95, 1. The second block
// saves 3, 1.2, 0.95, 1 as B and then restores A, whose name matches in either case. SAVE and STO
// do the same work.
TEST_F(GammaCommand, sets_are_stored_and_restored_by_name)
{
    // While the input is read a set stored by an earlier GAMMA can be restored.
    CharzDeck deck("GAMMA SHAPE 2 AVE 1.2 STO A SHAPE 3 END\nGAMMA SAVE B RES a END\n");
    EXPECT_EQ(deck.errors(), 0) << deck.run.output();
    deck.evaluate();
    EXPECT_EQ(gamma_settings.gamma_values, (Values{2, 1.2, 0.95, 1}));
    // Restoring all four leaves start values and bounds alone.
    EXPECT_EQ(gamma_settings.gamma_lower, (Values{0.2, 0.5, 0.9, 1}));
    // Sets stay in the order they were stored, so B follows A.
    ASSERT_EQ(gamma_settings.gamma_stored_sets.size(), 2u);
    EXPECT_EQ(gamma_settings.gamma_stored_sets[1].first, "B");
    EXPECT_EQ(gamma_settings.gamma_stored_sets[1].second, (Values{3, 1.2, 0.95, 1}));
}

TEST_F(GammaCommand, restoring_an_unknown_set_is_reported)
{
    // The two failures differ in scope: RES alone asks for a whole set, while RES after a
    // parameter word asks for that one value. Each message gives the column where the unknown name
    // stands, 5 and 11 here.
    CharzDeck deck("GAMMA\nRES X\nshape res Y\nSHAPE 2\nEND\n");
    const std::vector<std::string> expected{
        "",
        "######  ERROR: Cannot restore Gamma parameters  ######",
        "Problem detected at column 5 of line 2 of the standard input.",
        "Most recent line: \"RES X\".",
        "Most recent word: \"X\".",
        "Gamma parameters have never been stored under the name \"X\".",
        "",
        "######  ERROR: Cannot restore Gamma \"shape\" parameter  ######",
        "Problem detected at column 11 of line 3 of the standard input.",
        "Most recent line: \"shape res Y\".",
        "Most recent word: \"Y\".",
        "Gamma parameters have never been stored under the name \"Y\".",
    };
    EXPECT_EQ(testing::messages_after_opening(deck.run), expected);
    EXPECT_EQ(deck.errors(), 2);
    // The other sub-commands still act in every evaluation; the failed restores are silent.
    ASSERT_EQ(deck.owner.commands.size(), 1u);
    // A failed restore still counts as a sub-command, so all three are kept.
    EXPECT_EQ(deck.owner.commands[0]->commands.size(), 3u);
    EXPECT_EQ(deck.evaluate(), "");
    // The count is still 2, so evaluation did not report the failures again.
    EXPECT_EQ(deck.errors(), 2);
    EXPECT_EQ(gamma_settings.gamma_values[0], 2.0);
}

// A parameter word without numbers lets the next sub-keyword through, also from the next line;
// a block without END ends at the next top-level command.
TEST_F(GammaCommand, block_structure)
{
    // Five lines give three top-level commands: the first GAMMA, the TWUM& line that ends it, and
    // the last GAMMA. The first block holds the bare SHAPE, STO A and AVE 1.1.
    CharzDeck deck("GAMMA SHAPE\nSTO A\nAVE 1.1\nTWUM& 0.5\nGAMMA ORIG 0.5\n");
    EXPECT_EQ(deck.errors(), 0) << deck.run.output();
    ASSERT_EQ(deck.owner.commands.size(), 3u);
    EXPECT_EQ(deck.owner.commands[0]->commands.size(), 3u);
    EXPECT_EQ(deck.owner.commands[2]->commands.size(), 1u);
    deck.evaluate();
    EXPECT_EQ(gamma_settings.gamma_values, (Values{1, 1.1, 0.95, 0.5}));
    ASSERT_EQ(gamma_settings.gamma_stored_sets.size(), 1u);
    // STO acts in its place in the block, before AVE, so the stored average is still 1 although
    // the final one is 1.1.
    EXPECT_EQ(gamma_settings.gamma_stored_sets[0].second, (Values{1, 1, 0.95, 1}));
}

TEST_F(GammaCommand, reset_returns_every_setting_to_its_default)
{
    // One block touches split names, value, start, bounds and stored sets, so that the reset has
    // something to undo in each.
    CharzDeck deck("GAMMA SPLIT C7 F1 SHAPE 2 1 3 STO A END\n");
    deck.evaluate();
    EXPECT_FALSE(gamma_settings.gamma_stored_sets.empty());
    deck.reset_commands();
    const Gamma_Settings defaults;
    EXPECT_EQ(gamma_settings.gamma_split_from, "");
    EXPECT_EQ(gamma_settings.gamma_split_into, "");
    EXPECT_TRUE(gamma_settings.gamma_stored_sets.empty());
    EXPECT_EQ(gamma_settings.gamma_values, defaults.gamma_values);
    EXPECT_EQ(gamma_settings.gamma_start, defaults.gamma_start);
    EXPECT_EQ(gamma_settings.gamma_lower, defaults.gamma_lower);
    EXPECT_EQ(gamma_settings.gamma_upper, defaults.gamma_upper);
    // The second evaluation writes what the first did.
    EXPECT_EQ(deck.evaluate(), deck.evaluate());
}

TEST_F(GammaCommand, immediate_context_acts_at_once)
{
    // Here a plain Charz_User reads the deck, and no evaluation follows. The block is carried out
    // during interpret(), so no command is kept, yet the value is set and the report is already
    // written.
    testing::DeckRun run("GAMMA SHAPE 2 SPLIT C7\nEND\n");
    Charz_User owner;
    owner.interpret(*run.reader);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(gamma_settings.gamma_values[0], 2.0);
    EXPECT_NE(run.output().find("Gamma Parameters (for splitting C7 and heavier into C7 and heavier)"),
              std::string::npos);
}

}  // namespace
}  // namespace torquinal
