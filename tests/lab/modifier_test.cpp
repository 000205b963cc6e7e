/*
 * Checks how verbs such as REP, MUL and INCR change a number, first on a bare Modifier and then
 * through input decks run by a laboratory. In the direct tests read_amount takes the amount from a
 * short deck, operate changes the target in place or refuses, and fail prints the warning for a
 * refusal. That order matters: operate and fail are not passed the amount, so they depend on what
 * read_amount left in the modifier. The deck tests then look at the cell's temperature, the
 * variables, the command list and the printed text, with most of the cases held in tables.
 */
#include "lab/modifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "lab/modify_commands.h"
#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// The marker has to compare equal to itself, so it cannot be a NaN: PrintTo tests it with == and
// the rows that stay undefined are checked with EXPECT_EQ.
constexpr double kUndefined = kMissing;
constexpr const char* kInitialUndefined = "The initial value was undefined.";
constexpr const char* kResultUndefined = "The result would have been undefined.";

// A refused change must leave the target as it was, so rows with a reason repeat the target as the
// result: DIV of 10 by 0 expects 10. A neutral amount on an undefined target counts as made
// although nothing changes (MUL or DIV by 1, INCR or DECR by 0), and MUL by 0 gives a defined 0.
struct ArithmeticCase {
    const char* verb;
    double target;
    double amount;
    double result;        // the target afterwards
    // Also decides the expected return value of operate: null means true.
    const char* reason;   // the failure's reason; null when the change was made
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. It writes "undefined" in place of the marker's number.
void PrintTo(const ArithmeticCase& c, std::ostream* out)
{
    *out << c.verb << " " << (c.target == kUndefined ? std::string("undefined") : std::to_string(c.target)) << " by "
         << c.amount;
}

// The five verbs on a defined target (10) and an undefined one, by the amounts 0, 1 and 2.5.
const std::vector<ArithmeticCase> kArithmetic = {
    {"REP", 10, 0, 0, nullptr},
    {"REP", 10, 1, 1, nullptr},
    {"REP", 10, 2.5, 2.5, nullptr},
    {"REP", kUndefined, 0, 0, nullptr},
    {"REP", kUndefined, 1, 1, nullptr},
    {"REP", kUndefined, 2.5, 2.5, nullptr},
    {"MUL", 10, 0, 0, nullptr},
    {"MUL", 10, 1, 10, nullptr},
    {"MUL", 10, 2.5, 25, nullptr},
    {"MUL", kUndefined, 0, 0, nullptr},
    {"MUL", kUndefined, 1, kUndefined, nullptr},
    {"MUL", kUndefined, 2.5, kUndefined, kInitialUndefined},
    {"DIV", 10, 0, 10, kResultUndefined},
    {"DIV", 10, 1, 10, nullptr},
    {"DIV", 10, 2.5, 4, nullptr},
    {"DIV", kUndefined, 0, kUndefined, kResultUndefined},
    {"DIV", kUndefined, 1, kUndefined, nullptr},
    {"DIV", kUndefined, 2.5, kUndefined, kInitialUndefined},
    {"INCR", 10, 0, 10, nullptr},
    {"INCR", 10, 1, 11, nullptr},
    {"INCR", 10, 2.5, 12.5, nullptr},
    {"INCR", kUndefined, 0, kUndefined, nullptr},
    {"INCR", kUndefined, 1, kUndefined, kInitialUndefined},
    {"INCR", kUndefined, 2.5, kUndefined, kInitialUndefined},
    {"DECR", 10, 0, 10, nullptr},
    {"DECR", 10, 1, 9, nullptr},
    {"DECR", 10, 2.5, 7.5, nullptr},
    {"DECR", kUndefined, 0, kUndefined, nullptr},
    {"DECR", kUndefined, 1, kUndefined, kInitialUndefined},
    {"DECR", kUndefined, 2.5, kUndefined, kInitialUndefined},
};

class ModifierArithmetic : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(ModifierArithmetic, changes_the_target_or_keeps_it_with_the_failure_warning)
{
    const ArithmeticCase& c = GetParam();
    DeckRun run(std::to_string(c.amount) + "\n");
    Modifier modifier(nullptr, c.verb);
    modifier.read_amount(*run.reader, "X", nullptr);
    double target = c.target;
    const bool made = modifier.operate(target);
    EXPECT_EQ(made, c.reason == nullptr);
    EXPECT_EQ(target, c.result);
    if (made) return;

    // Output up to here is cut off, so the exact comparison below covers the warning box alone.
    const std::size_t mark = run.output().size();
    modifier.fail(run.writer, "Problem for keyword \"X\".", 1);
    const std::string infinitive = std::string(c.verb) == "REP"    ? "replace"
                                   : std::string(c.verb) == "MUL"  ? "multiply"
                                   : std::string(c.verb) == "DIV"  ? "divide"
                                   : std::string(c.verb) == "INCR" ? "increase"
                                                                   : "decrease";
    // The deck holds the amount as std::to_string writes it, 2.500000, while the box shows it in
    // short form, 2.5; %g gives that form.
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", c.amount);
    // The reason is not an argument of fail: it must be the one operate met, which is why operate
    // runs first.
    EXPECT_EQ(run.output().substr(mark), "\n######  WARNING: Could not " + infinitive + " X by " + amount +
                                             "  ######\nProblem for keyword \"X\".\n" + c.reason + "\n");
    EXPECT_EQ(run.counters.warnings, 1);
}

INSTANTIATE_TEST_SUITE_P(Verbs, ModifierArithmetic, ::testing::ValuesIn(kArithmetic));

// The lower-case "replace" acts as REP does. A word that matches no verb still reads its amount
// and can be reported, but operate refuses it and leaves the target at 3.
TEST(Modifier, verbs_are_chosen_by_keyword_comparison_and_other_words_always_fail)
{
    DeckRun run("3\n3\n3\n");
    Modifier replace(nullptr, "replace");
    replace.read_amount(*run.reader, "X", nullptr);
    double t = 1.0;
    EXPECT_TRUE(replace.operate(t));
    EXPECT_EQ(t, 3.0);

    Modifier chu(nullptr, "chu");
    chu.read_amount(*run.reader, "BIP of C1 with C2", nullptr);
    EXPECT_FALSE(chu.operate(t));
    EXPECT_EQ(t, 3.0);
    const std::size_t mark = run.output().size();
    // apply prints its notice even though operate has just refused. With an empty location, fail
    // prints the reason directly below the heading.
    chu.apply(run.writer);
    chu.fail(run.writer, "", 1);
    EXPECT_EQ(run.output().substr(mark),
              "\n******  UPDATE: \"Chu\"-ing BIP of C1 with C2 by 3  ******\n"
              "\n######  WARNING: Could not \"chu\" BIP of C1 with C2 by 3  ######\n"
              "The result would have been undefined.\n");
}

// 1e10 times 1e300 would be 1e310, past the largest double of about 1.8e308, so the product is
// infinite and must not reach the target.
TEST(Modifier, a_result_beyond_the_doubles_keeps_the_target)
{
    DeckRun run("1e300\n");
    Modifier multiply(nullptr, "MUL");
    multiply.read_amount(*run.reader, "Tc", nullptr);
    double t = 1e10;
    EXPECT_FALSE(multiply.operate(t));
    EXPECT_EQ(t, 1e10);
    const std::size_t mark = run.output().size();
    multiply.fail(run.writer, "", 1);
    EXPECT_NE(run.output().find("The result would have been undefined.", mark), std::string::npos);
}

// ---------------------------------------------------------------------------
// Amounts and units, read from a laboratory deck.

struct TemperatureCase {
    const char* name;
    const char* deck;       // after "TEMP 350 K"
    // Not checked when errors is nonzero, hence the 0.0 in those rows.
    double kelvin;          // the cell's temperature after the final evaluation
    // Stays K even when the amount is given in F or C: a modifier's unit converts the amount and
    // does not change how the cell displays its temperature.
    const char* unit;       // its display unit
    // An empty text matches at position 0, so such a row makes no demand on the output.
    const char* text;       // a text the output holds (may be empty)
    int errors;
};

void PrintTo(const TemperatureCase& c, std::ostream* out) { *out << c.name; }

const std::vector<TemperatureCase> kTemperature = {
    {"increase_in_fahrenheit_adds_the_factor_only", "INCR TEMP 5 F\n", 350.0 + 5.0 / 1.8, "K",
     "UPDATE: Increasing temperature by 5 F  ***", 0},
    {"replace_in_celsius", "REP TEMP 10 C\n", 283.15, "K", "UPDATE: Replacing temperature by 10 C  ***", 0},
    {"increase_in_celsius_adds_ten_kelvin", "INCR TEMP 10 C\n", 360.0, "K", "", 0},
    {"by_before_a_number", "DECR TEMP BY 20 K\n", 330.0, "K", "UPDATE: Decreasing temperature by 20 K  ***", 0},
    {"by_before_a_variable", "VAR T2 2\nMUL TEMP BY T2\n", 700.0, "K",
     "UPDATE: Multiplying temperature by 2 (variable 1, T2)  ***", 0},
    {"multiply_takes_no_unit_word", "MUL TEMP 2\n", 700.0, "K", "UPDATE: Multiplying temperature by 2  ***", 0},
    {"variable_defined_twice_the_later_wins", "VAR A 1\nVAR DT 1\nVAR DT 5\nINCR TEMP DT K\n", 355.0, "K",
     "UPDATE: Increasing temperature by 5 K (variable 3, DT)  ***", 0},
    {"second_variable_in_the_note", "VAR A 1\nVAR DT 5\nINCR TEMP DT K\n", 355.0, "K",
     "UPDATE: Increasing temperature by 5 K (variable 2, DT)  ***", 0},
    {"missing_unit_word", "REP TEMP 10\nFLASH\n", 0.0, "K",
     "ERROR: Cannot replace temperature by 10 without valid units  ######\n"
     "Problem detected at line 2 of the standard input.\n"
     "Most recent line: \"REP TEMP 10\".\n"
     "Most recent word: \"TEMP\".\n"
     "To allow further input, units of \"C\" will be assumed.\n",
     1},
    {"variable_defined_after_its_modifier", "INCR TEMP DT K\nVAR DT 5\n", 0.0, "K",
     "ERROR: \"DT\" not recognized as a variable  ######\n"
     "Problem detected at column 11 of line 2 of the standard input.\n"
     "Most recent line: \"INCR TEMP DT K\".\n",
     1},
    {"variable_without_numbers_defines_nothing", "VAR DT\nINCR TEMP DT K\n", 0.0, "K",
     "ERROR: \"DT\" not recognized as a variable  ", 1},
    {"empty_field_among_the_numbers", "VAR DT 1,,3\n", 0.0, "K",
     "ERROR: An empty field stands among the values of variable \"DT\"  ######", 1},
};

class TemperatureModification : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureModification, amount_unit_and_messages)
{
    const TemperatureCase& c = GetParam();
    // The false holds back the run, so that the exception of a failing deck is thrown inside
    // EXPECT_THROW and not while the object is being built.
    LabRun run("TEMP 350 K\n" + std::string(c.deck), false);
    if (c.errors == 0) {
        run.run();
        EXPECT_DOUBLE_EQ(run.lab.cell().temperature.value, c.kelvin);
        ASSERT_NE(run.lab.cell().temperature.unit, nullptr);
        EXPECT_EQ(run.lab.cell().temperature.unit->label(), c.unit);
    } else {
        // The run object outlives the exception, so its error count and output can still be
        // checked below.
        EXPECT_THROW(run.run(), FatalError);
    }
    EXPECT_EQ(run.counters.errors, c.errors);
    EXPECT_NE(run.output().find(c.text), std::string::npos) << run.output();
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TemperatureModification, ::testing::ValuesIn(kTemperature),
                         [](const ::testing::TestParamInfo<TemperatureCase>& info) { return info.param.name; });

struct VariableCase {
    const char* deck;
    // For "2 0 1" the bounds 0 and 1 do not hold the initial 2, so the upper one rises to 2.
    double current, lower, upper;
    // True in the rows whose bounds differ; a single number leaves no room to vary.
    bool active;
};

void PrintTo(const VariableCase& c, std::ostream* out) { *out << c.deck; }

// One number fixes the variable; two give the initial value and one bound; three both bounds
// in either order, widened to hold the initial value.
const std::vector<VariableCase> kVariables = {
    {"VAR X1 0.5\n", 0.5, 0.5, 0.5, false},
    {"VAR X1 0.5 1\n", 0.5, 0.5, 1.0, true},
    {"VAR X1 0.5 1 0\n", 0.5, 0.0, 1.0, true},
    {"VAR X1 2 0 1\n", 2.0, 0.0, 2.0, true},
};

class VariableCommand : public ::testing::TestWithParam<VariableCase> {};

TEST_P(VariableCommand, defines_the_variable_while_the_input_is_read)
{
    const VariableCase& c = GetParam();
    // FLASH gives the list of numbers a keyword to end at; without a following word the variable
    // would not be defined.
    DeckRun run(std::string(c.deck) + "FLASH\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    ASSERT_EQ(lab.variable_count(), 1);
    EXPECT_EQ(lab.variable_name(0), "X1");
    EXPECT_EQ(lab.current_value(0), c.current);
    EXPECT_EQ(lab.lower_bound(0), c.lower);
    EXPECT_EQ(lab.upper_bound(0), c.upper);
    EXPECT_EQ(lab.has_active_variables(), c.active);
    EXPECT_EQ(lab.commands.size(), 2u);  // the numbers end at the next keyword
}

INSTANTIATE_TEST_SUITE_P(Numbers, VariableCommand, ::testing::ValuesIn(kVariables));

// Followed by a keyword, the same numbers define X1 with bounds 0.5 and 1. Here the input stops
// right after the last digit, and the variable is dropped without being added.
TEST(VariableCommandEnd, numbers_running_into_the_end_of_the_input_define_nothing)
{
    DeckRun run("VAR X1 0.5 1");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_EQ(lab.variable_count(), 0);
}

TEST(ModifyCommand, a_verb_without_target_leaves_the_word_for_the_laboratory)
{
    // "FLASH" is no target: the verb modifies nothing and FLASH is the next command. A number
    // after a verb is no target either: it is then read (and refused) as a keyword.
    DeckRun run("MUL FLASH\nREP 3\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    // MUL, FLASH and REP; the refused "3" adds an error but no command.
    ASSERT_EQ(lab.commands.size(), 3u);
    EXPECT_TRUE(lab.commands[0]->commands.empty());
    EXPECT_EQ(lab.commands[1]->keyword, "FLASH");
    EXPECT_TRUE(lab.commands[2]->commands.empty());
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("Keyword \"3\" not recognized"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
