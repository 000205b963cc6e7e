/*
 * Runs short input texts through the functions that read values with units, and checks the value
 * in SI, the unit, the number of errors, the wording and place of messages, and the word left for
 * the next read. A DeckRun supplies the reader, the error counters and the captured output. The
 * tests cover read_unit_value with families passed by hand, read_temperature_and_pressure on whole
 * lines and in an included file, and read_unit alone. Each read moves the input on, so the order
 * of calls within a test matters.
 */
#include "units/unit_reading.h"

#include <gtest/gtest.h>

#include "io/reader.h"
#include "support/deck.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::DeckRun;

// Runs parallel to kFamilies: one index gives both a family and the word for it in messages.
const char* const kNames[] = {"temperature", "pressure"};
// Filled before the tests run, so unit_family must work during static initialization. The full
// pressure family is used, not the absolute one, so that psig is accepted.
const UnitFamily* const kFamilies[] = {&unit_family(Quantity::temperature), &unit_family(Quantity::pressure)};

struct ValueCase {
    // Also serves as the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* deck;
    // Position in kFamilies of the family that was read or assumed, or -1 when there was neither
    // number nor unit.
    int index;
    double si;
    const char* unit;
    int errors;
    const char* left;  // the next token after the value, "" when none
};

// Temperature is the assumed family, so 60 FLASH becomes 60 + 273.15 = 333.15 with one error,
// while an empty field gives no error. 1e308 bar would be 1e313 Pa, beyond the double limit of
// about 1.8e308, and ends up missing; 1e308 Pa still fits. A slash ends the data, so the F after
// it does not serve as the unit.
const ValueCase kValueCases[] = {
    {"number_then_unit", "60 F next", 0, 288.7055555555556, "F", 0, "next"},
    {"unit_then_number", "psia 14.7", 1, 14.7 / 0.00014503773773020921, "psia", 0, ""},
    {"mixed_case_and_abbreviation", "15 celsius", 0, 288.15, "C", 0, ""},
    {"no_unit_takes_the_default_with_an_error", "60 FLASH", 0, 333.15, "C", 1, "FLASH"},
    {"unit_alone_gives_a_missing_value", "bar FLASH", 1, kMissing, "bar", 0, "FLASH"},
    {"neither_number_nor_unit", "FLASH 60", -1, kMissing, nullptr, 0, "FLASH"},
    {"empty_field_keeps_the_value_missing_without_error", ", 5 bar", 0, kMissing, "C", 0, "5"},
    {"gauge_pressure_relative_to_one_atmosphere", "0 psig", 1, 101325, "psig", 0, ""},
    {"slash_ends_the_data", "20 / F", 0, 293.15, "C", 1, ""},
    {"finite_as_typed_but_not_in_si_is_an_input_error", "1e308 bar next", 1, kMissing, "bar", 1, "next"},
    {"negative_overflow_too", "psia -1e308", 1, kMissing, "psia", 1, ""},
    {"the_largest_values_that_convert_are_kept", "1e308 Pa 1e303 bar", 1, 1e308, "Pa", 0, "1e303"},
};

class ReadUnitValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReadUnitValue, reads_number_and_unit_in_either_order)
{
    const ValueCase& c = GetParam();
    DeckRun run(c.deck);
    UnitValue v;
    // The 2 is the number of families, and the 0 is the index of the one assumed when no unit word
    // is found.
    EXPECT_EQ(read_unit_value(v, *run.reader, kNames, kFamilies, 2, 0), c.index);
    // The missing marker is compared exactly. Other values get a relative margin, which works
    // because each expected SI value is positive.
    if (is_missing(c.si))
        EXPECT_EQ(v.value, kMissing);
    else
        EXPECT_NEAR(v.value, c.si, 1e-9 * c.si);
    if (c.unit == nullptr)
        EXPECT_EQ(v.unit, nullptr);
    else
        EXPECT_EQ(v.unit_label(), c.unit);
    EXPECT_EQ(run.counters.errors, c.errors);
    std::string next;
    run.reader->lexer().line_budget = 0;
    // Reading on shows that a word refused as a unit, such as FLASH, is still there, and that
    // nothing comes after a slash or at the end.
    read_data_token(*run.reader, next);
    EXPECT_EQ(next, c.left);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadUnitValue, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadUnitValue, missing_unit_error_names_the_quantity_and_the_assumed_unit)
{
    DeckRun run("STP 60 x\n");
    std::string word;
    run.reader->read_token(word);
    UnitValue v;
    // The last argument makes pressure the assumed family, hence bar. The message must give column
    // 5, where 60 starts, and not column 8, where the refused word x stands.
    read_unit_value(v, *run.reader, kNames, kFamilies, 2, 1);
    EXPECT_EQ(v.unit_label(), "bar");
    EXPECT_NE(run.output().find("######  ERROR: No pressure units specified  ######\n"
                                "Problem detected at column 5 of line 1 of the standard input.\n"
                                "Most recent line: \"STP 60 x\".\n"
                                "To allow further input, units of \"bar\" will be assumed.\n"),
              std::string::npos)
        << run.output();
}

TEST(ReadUnitValue, a_value_beyond_the_double_range_in_si_is_named_in_the_error)
{
    // 1e308 bar is 1e313 Pa. When a unit word was typed the message points to that word: bar
    // starts at column 19, the number at 13.
    DeckRun run("FLASH 350 K 1e308 bar\n");
    std::string word;
    run.reader->read_token(word);
    UnitValue temperature;
    UnitValue pressure;
    read_temperature_and_pressure(*run.reader, temperature, pressure);
    EXPECT_EQ(temperature.value, 350.0);
    EXPECT_TRUE(pressure.missing());
    EXPECT_NE(run.output().find("The value 1e+308 bar is too large in magnitude to be converted to SI units.\n"
                                "Problem detected at column 19 of line 1 of the standard input.\n"
                                "Most recent line: \"FLASH 350 K 1e308 bar\".\n"
                                "Most recent word: \"bar\".\n"),
              std::string::npos)
        << run.output();
}

// The look for a number's unit word may read on to the next line, or to the end of the
// input: the error still names the number, as it does when the next word stands on its line.
struct UnitAheadCase {
    const char* name;
    const char* deck;
    const char* pressure_error;  // its two location lines
    const char* next;            // the word read after the values
};

const UnitAheadCase kUnitAheadCases[] = {
    {"next_word_on_the_same_line", "MIX FEED 1 1\nFLASH 105 300 x\n",
     "Problem detected at column 11 of line 2 of the standard input.\nMost recent line: \"FLASH 105 300 x\".\n", "x"},
    {"last_line_of_the_input", "MIX FEED 1 1\nFLASH 105 300\n",
     "Problem detected at column 11 of line 2 of the standard input.\nMost recent line: \"FLASH 105 300\".\n",
     "<none>"},
    {"last_line_without_its_line_end", "MIX FEED 1 1\nFLASH 105 300",
     "Problem detected at column 11 of line 2 of the standard input.\nMost recent line: \"FLASH 105 300\".\n",
     "<none>"},
    {"a_keyword_on_the_next_line", "MIX FEED 1 1\nFLASH 105 300\n! note\nSATP 100 C\n",
     "Problem detected at column 11 of line 2 of the standard input.\nMost recent line: \"FLASH 105 300\".\n",
     "SATP"},
};

class ReadUnitAhead : public ::testing::TestWithParam<UnitAheadCase> {};

TEST_P(ReadUnitAhead, missing_unit_error_names_the_number)
{
    const UnitAheadCase& c = GetParam();
    DeckRun run(c.deck);
    for (int k = 0; k < 4; ++k) run.next_word();  // MIX FEED 1 1
    ASSERT_EQ(run.next_word(), "FLASH");
    UnitValue temperature;
    UnitValue pressure;
    read_temperature_and_pressure(*run.reader, temperature, pressure);
    EXPECT_DOUBLE_EQ(pressure.value, 300e5);
    // One error for the temperature and one for the pressure, as neither number has a unit word.
    EXPECT_EQ(run.counters.errors, 2);
    const std::string output = run.output();
    EXPECT_NE(output.find("######  ERROR: No temperature units specified  ######\n"
                          "Problem detected at column 7 of line 2 of the standard input.\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(std::string("######  ERROR: No pressure units specified  ######\n") + c.pressure_error +
                          "To allow further input, units of \"bar\" will be assumed.\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(run.next_word(), c.next);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadUnitAhead, ::testing::ValuesIn(kUnitAheadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadUnitAhead, a_number_ending_an_included_file_is_named_in_that_file)
{
    testing::TempDir dir;
    dir.write("flash.inc", "FLASH 105 C\n  1e308\n");
    DeckRun run("X\nAFTER\n");
    run.next_word();
    // X is read before the include, so once the included file runs out, reading goes on at AFTER
    // in the outer text.
    ASSERT_TRUE(run.reader->include_file(dir.file("flash.inc")));
    ASSERT_EQ(run.next_word(), "FLASH");
    UnitValue temperature;
    UnitValue pressure;
    read_temperature_and_pressure(*run.reader, temperature, pressure);
    EXPECT_TRUE(pressure.missing());
    // Both errors of the unitless number too large in bar name its place in the included file.
    const std::string place = "Problem detected at column 3 of line 2 of the file \"" + dir.file("flash.inc") +
                              "\".\nMost recent line: \"  1e308\".\n";
    const std::string output = run.output();
    EXPECT_NE(output.find("######  ERROR: No pressure units specified  ######\n" + place), std::string::npos)
        << output;
    EXPECT_NE(output.find("The value 1e+308 bar is too large in magnitude to be converted to SI units.\n" + place),
              std::string::npos)
        << output;
    // One number causes both errors: bar is assumed first, and then converting 1e308 bar fails.
    EXPECT_EQ(run.counters.errors, 2);
    EXPECT_EQ(run.next_word(), "AFTER");
}

// The fraction family holds the empty word, so a bare 0.25 counts as having a unit and gives no
// error.
TEST(ReadUnitValue, fractions_need_no_unit_word)
{
    const char* const names[] = {"fraction"};
    const UnitFamily* const families[] = {&unit_family(Quantity::fraction)};
    DeckRun run("0.25 50 % 7");
    UnitValue v;
    EXPECT_EQ(read_unit_value(v, *run.reader, names, families, 1, 0), 0);
    EXPECT_EQ(v.value, 0.25);
    EXPECT_EQ(v.unit_label(), "");
    // The same v is used again, so this read must replace both value and unit: 50 % becomes 50 *
    // 0.01 = 0.5. The 50 must also have survived the search for a unit after 0.25.
    EXPECT_EQ(read_unit_value(v, *run.reader, names, families, 1, 0), 0);
    EXPECT_EQ(v.value, 0.5);
    EXPECT_EQ(v.unit_label(), "%");
    EXPECT_EQ(run.counters.errors, 0);
}

TEST(ReadUnit, takes_a_unit_word_of_the_current_line_only)
{
    DeckRun run("MW C x\nK");
    std::string word;
    run.reader->read_token(word);
    const UnitFamily* temperature = &unit_family(Quantity::temperature);
    EXPECT_EQ(read_unit(*run.reader, temperature)->label(), "C");
    EXPECT_EQ(run.reader->recent_word, "C");
    EXPECT_EQ(read_unit(*run.reader, temperature), nullptr);       // x is pushed back
    // Although x comes next on the line, the fraction family answers with its empty unit and
    // leaves x for the following read.
    EXPECT_EQ(read_unit(*run.reader, &unit_family(Quantity::fraction))->label(), "");
    run.reader->read_token(word);
    EXPECT_EQ(word, "x");
    EXPECT_EQ(read_unit(*run.reader, temperature), nullptr);       // K stands on the next line
    // A null family gives a null unit and uses up no input: K is still the next word.
    EXPECT_EQ(read_unit(*run.reader, nullptr), nullptr);
    run.reader->read_token(word);
    EXPECT_EQ(word, "K");
}

}  // namespace
}  // namespace torquinal
