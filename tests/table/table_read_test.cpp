/*
 * Feeds small decks to Table::read and checks the cells in SI units, the errors reported and the
 * word at which the caller reads on. Most tests use a ReadRun, which has already read the table
 * when the test body starts; a further read into the same table exercises merging. Words are
 * matched to headings by their character position on the line, so the blanks inside the deck
 * strings are part of each case.
 */
#include "table/table.h"

#include <gtest/gtest.h>

#include "io/reader.h"
#include "sample_row_table.h"
#include "support/deck.h"
#include "table/data_column.h"
#include "units/unit_reading.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::sample_row_headings;

// A table read from a deck, with the word that follows it.
struct ReadRun : DeckRun {
    // `weights` lets the table accept a WT line, `stops` names further words that end it, and
    // `end` says whether its END is taken or left for the caller. The status is kept: above zero a
    // table was read, 0 means there was none.
    explicit ReadRun(const std::string& deck, bool weights = false, const KeywordTable* stops = nullptr,
                     EndWord end = EndWord::consume)
        : DeckRun(deck), table(&sample_row_headings().dictionary, weights)
    {
        status = table.read(*reader, stops, end);
    }
    // The cast is unchecked, so `column` must be one whose heading holds doubles; a placeholder or
    // a text column must not be asked for.
    double cell(std::size_t column, std::size_t row) const
    {
        return static_cast<const DataColumn<double>*>(table.column_at(column))->cell(row);
    }
    std::string text(std::size_t column, std::size_t row) const
    {
        return static_cast<const DataColumn<std::string>*>(table.column_at(column))->cell(row);
    }
    Table table;
    int status = 0;
};

// Pascals in one psi.
const double kPsi = 6894.757293168361;

TEST(TableRead, positional_columns_with_units_row_and_missing_cells)
{
    // PRES begins at position 1, TEMP at 10 and FRAC at 19. The 25 stands at 19 and so skips TEMP,
    // and the lone 150 at 10 makes a third row with nothing but a temperature.
    ReadRun run(
        "PRES     TEMP     FRAC\n"
        "psia     F\n"
        "1000     100      0.5\n"
        "2000              25 %\n"
        "         150\n"
        "END\n"
        "NEXT\n");
    EXPECT_GT(run.status, 0);
    ASSERT_EQ(run.table.column_count(), 3u);
    EXPECT_EQ(run.table.row_count(), 3u);
    EXPECT_EQ(run.table.column_at(0)->unit->label(), "psia");
    EXPECT_EQ(run.table.column_at(1)->unit->label(), "F");
    EXPECT_EQ(run.table.column_at(2)->unit->label(), "");  // fractions need no unit word
    EXPECT_NEAR(run.cell(0, 0), 1000 * kPsi, 1e-6);
    EXPECT_NEAR(run.cell(1, 0), (100 + 459.67) / 1.8, 1e-12);
    EXPECT_EQ(run.cell(2, 0), 0.5);
    EXPECT_EQ(run.cell(1, 1), kMissing);
    EXPECT_EQ(run.cell(2, 1), 25.0);  // "%" is no value of the cell: reported
    EXPECT_EQ(run.cell(0, 2), kMissing);
    EXPECT_NEAR(run.cell(1, 2), (150 + 459.67) / 1.8, 1e-12);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("Keyword \"%\" not recognized in current context"), std::string::npos);
    EXPECT_EQ(run.next_word(), "NEXT");
}

TEST(TableRead, a_word_belongs_to_the_rightmost_heading_beginning_at_or_before_its_end)
{
    // PRES begins at position 1 and TEMP at 7. 12345678 ends at 8, past the start of TEMP, so the
    // 9 at position 10 finds that column already used. In the second row the 2 ends at 3 and can
    // only belong to PRES, which has its 1.
    ReadRun run(
        "PRES  TEMP\n"
        "bar   C\n"
        "12345678 9\n"
        "1 2   3\n");
    ASSERT_EQ(run.table.row_count(), 2u);
    // 12345678 ends under TEMP: it is TEMP's, and PRES gets nothing; 9 has no column.
    EXPECT_EQ(run.cell(0, 0), kMissing);
    EXPECT_NEAR(run.cell(1, 0), 12345678 + 273.15, 1e-6);
    // 2 ends before TEMP begins, after PRES was used: no column.
    EXPECT_DOUBLE_EQ(run.cell(0, 1), 1e5);
    EXPECT_NEAR(run.cell(1, 1), 276.15, 1e-12);
    EXPECT_EQ(run.counters.errors, 2);
    EXPECT_NE(run.output().find("Keyword \"9\" not recognized"), std::string::npos);
    EXPECT_NE(run.output().find("Keyword \"2\" not recognized"), std::string::npos);
}

TEST(TableRead, empty_fields_and_bare_repeat_counts_leave_cells_missing)
{
    // A lone comma is an empty field, and 2* is a repeat count with no value after it. Neither is
    // an error, and the line still makes a row whose other cell is kept.
    ReadRun run(
        "PRES   TEMP\n"
        "bar    C\n"
        ",      50\n"
        "2*     60\n"
        "7      2*\n");
    ASSERT_EQ(run.table.row_count(), 3u);
    EXPECT_EQ(run.cell(0, 0), kMissing);
    EXPECT_EQ(run.cell(0, 1), kMissing);
    EXPECT_NEAR(run.cell(1, 1), 333.15, 1e-12);
    EXPECT_DOUBLE_EQ(run.cell(0, 2), 7e5);
    EXPECT_EQ(run.cell(1, 2), kMissing);  // not 0 C, 273.15 K
    EXPECT_EQ(run.counters.errors, 0);
}

// 1e308 bar is finite as typed but not in pascals: an input error, and the cell stays missing.
TEST(TableRead, a_cell_that_overflows_in_si_is_an_input_error)
{
    ReadRun run("PRES    TEMP\n"
                "bar     C\n"
                "1e308   50\n"
                "1e303   60\n");
    ASSERT_EQ(run.table.row_count(), 2u);
    EXPECT_EQ(run.cell(0, 0), kMissing);
    // The failure is confined to its own cell: the 50 C beside it is still stored.
    EXPECT_NEAR(run.cell(1, 0), 323.15, 1e-12);
    // 1e303 bar times 1e5 is 1e308 Pa, still below the largest double of about 1.8e308, whereas
    // 1e308 bar would need 1e313.
    EXPECT_DOUBLE_EQ(run.cell(0, 1), 1e308);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("The value 1e+308 bar is too large in magnitude to be converted to SI units.\n"
                                "Problem detected at column 1 of line 3 of the standard input.\n"),
              std::string::npos)
        << run.output();
}

TEST(TableRead, heading_line_units_placeholders_and_unknown_headings)
{
    // Here the units follow their headings on the same line. Both ~ and the unknown VOLUME become
    // columns that accept no cells, which keeps TEMP at index 3.
    ReadRun run(
        "~     PRES psia  VOLUME  TEMP F\n"
        "x     14.7       5       32\n");
    ASSERT_EQ(run.table.column_count(), 4u);
    EXPECT_FALSE(run.table.column_at(0)->accepts_cells());
    EXPECT_EQ(run.table.column_at(1)->unit->label(), "psia");
    EXPECT_FALSE(run.table.column_at(2)->accepts_cells());  // VOLUME: reported, kept in line
    EXPECT_EQ(run.table.column_at(3)->unit->label(), "F");
    // The data line is not a units row: x stands under a placeholder, but 14.7 is no unit.
    EXPECT_EQ(run.table.row_count(), 0u);
    EXPECT_NE(run.output().find("Keyword \"VOLUME\" not recognized"), std::string::npos);
    EXPECT_NE(run.output().find("Keyword \"14.7\" not recognized"), std::string::npos);
}

TEST(TableRead, values_under_placeholders_are_skipped)
{
    ReadRun run(
        "PRES  ~    TEMP\n"
        "bar   xx   C\n"
        "1     abc  2\n");
    ASSERT_EQ(run.table.row_count(), 1u);
    EXPECT_DOUBLE_EQ(run.cell(0, 0), 1e5);
    // Index 2 and not 1, because the placeholder counts as a column. Neither the xx in its units
    // place nor the abc in its data place is reported.
    EXPECT_NEAR(run.cell(2, 0), 275.15, 1e-12);
    EXPECT_EQ(run.counters.errors, 0);
}

TEST(TableRead, missing_units_row_assigns_default_units_with_errors)
{
    // The second line already holds numbers. The table takes it as data and falls back on bar and
    // C, so 1 becomes 1e5 Pa and 2 becomes 275.15 K, with one error for each column that needed a
    // unit.
    ReadRun run("PRES   TEMP  FRAC\n1      2     0.5\n");
    EXPECT_EQ(run.table.row_count(), 1u);
    EXPECT_DOUBLE_EQ(run.cell(0, 0), 1e5);
    EXPECT_NEAR(run.cell(1, 0), 275.15, 1e-12);
    EXPECT_EQ(run.counters.errors, 2);  // pressure and temperature; fractions need none
    EXPECT_NE(run.output().find("######  ERROR: No units assigned to \"Pressure\" column  ######\n"
                                "Problem detected at line 2 of the standard input.\n"
                                "To allow further input, units of \"bar\" will be assumed.\n"),
              std::string::npos)
        << run.output();
}

// A deck that holds no table, and the word that must still be there for the caller.
struct NoTableCase {
    const char* name;
    const char* deck;
    const char* next;
};

// TEMP is a known heading, yet it cannot open a table; it has to come after one that can, such as
// PRES.
const NoTableCase kNoTableCases[] = {
    {"not_a_heading", "FLASH 1\n", "FLASH"},
    {"non_key_heading_first", "TEMP PRES\n", "TEMP"},
};

class TableReadNone : public ::testing::TestWithParam<NoTableCase> {};

// A status of 0 promises that nothing was taken: no column has been made and the first word can
// still be read, so a caller may try it as something else.
TEST_P(TableReadNone, leaves_the_word_for_the_caller)
{
    ReadRun run(GetParam().deck);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.table.column_count(), 0u);
    EXPECT_EQ(run.next_word(), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableReadNone, ::testing::ValuesIn(kNoTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A deck whose table ends in a certain way: the rows it should have and the first word the caller
// then sees.
struct EndCase {
    const char* name;
    const char* deck;
    EndWord end;
    std::size_t rows;
    const char* next;
};

// FLASH ends the table although it is not among the stop words. The slash line is used up as a
// whole, so reading goes on with the 2 after it. With the heading indented to position 4, a 1 at
// position 1 lies before every heading: it ends the table and is handed back, and no error is
// counted. A WT line does the same when weights are not allowed.
const EndCase kEndCases[] = {
    {"end_is_consumed_at_top_level", "PRES\nbar\n1\nEND\nNEXT\n", EndWord::consume, 1, "NEXT"},
    {"end_is_left_inside_a_block", "PRES\nbar\n1\nEND\nNEXT\n", EndWord::leave, 1, "END"},
    {"eof_is_left", "PRES\nbar\n1\nEOF\n", EndWord::consume, 1, "EOF"},
    {"stop_keyword_is_left", "PRES\nbar\n1\nbips\n", EndWord::consume, 1, "bips"},
    {"slash_line_ends_the_table", "PRES\nbar\n1\n/ remark\n2\n", EndWord::consume, 1, "2"},
    {"next_command_ends_the_table", "PRES\nbar\n1\n2\nFLASH\n", EndWord::consume, 2, "FLASH"},
    {"first_value_before_the_first_heading", "   PRES\n   bar\n1\n", EndWord::consume, 0, "1"},
    {"weights_line_not_allowed_is_no_row", "PRES\nbar\nWT 1\n", EndWord::consume, 0, "WT"},
};

class TableReadEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TableReadEnd, ends_where_the_caller_reads_on)
{
    static const Keyword bips({"BIPS", "BINAR&"});
    // The keyword table takes pointers to non-const keywords, hence the cast. Both objects are
    // static, so the pointer stays valid from one case to the next.
    static const KeywordTable stops{const_cast<Keyword*>(&bips)};
    const EndCase& c = GetParam();
    ReadRun run(c.deck, false, &stops, c.end);
    EXPECT_GT(run.status, 0);
    EXPECT_EQ(run.table.row_count(), c.rows);
    EXPECT_EQ(run.next_word(), c.next);
    EXPECT_EQ(run.counters.errors, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableReadEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableRead, weights_plot_and_latex_lines)
{
    // Headings begin at positions 1, 7 and 13. The 3 after WT stands at 4 and so goes to PRES, the
    // 2 at 7 to TEMP. The weight, plot and LTX lines may stand before or between the data lines;
    // they add no rows and do not end the table.
    ReadRun run(
        "PRES  TEMP  NAME\n"
        "bar   C\n"
        "WT 3  2\n"
        "X     Y\n"
        "1     2     C1\n"
        "LOGX  LOGY  Y\n"
        "LTX   LTX\n"
        "2     3     C2\n",
        true);
    EXPECT_EQ(run.table.row_count(), 2u);
    EXPECT_EQ(run.table.column_at(0)->weight, 3.0);
    EXPECT_EQ(run.table.column_at(1)->weight, 2.0);
    // A column the WT line gives no number for keeps a missing weight.
    EXPECT_EQ(run.table.column_at(2)->weight, kMissing);
    ASSERT_EQ(run.table.plot_lines().size(), 2u);
    const PlotLine& linear = run.table.plot_lines()[0];
    ASSERT_EQ(linear.x.size(), 1u);
    ASSERT_EQ(linear.y.size(), 1u);
    EXPECT_EQ(linear.x[0].column, 0);
    EXPECT_FALSE(linear.x[0].log);
    EXPECT_EQ(linear.y[0].column, 1);
    const PlotLine& log = run.table.plot_lines()[1];
    EXPECT_TRUE(log.x[0].log);
    EXPECT_TRUE(log.y[0].log);
    EXPECT_EQ(log.y.size(), 1u);  // Y under the text column is reported
    EXPECT_EQ(run.table.plot_panel_count(), 2u);
    ASSERT_EQ(run.table.user_latex_count(), 1u);
    // Each LTX marks the column it stands under, here the first two.
    EXPECT_EQ(run.table.user_latex_lines()[0].columns, (std::vector<int>{0, 1}));
    EXPECT_EQ(run.text(2, 1), "C2");
    EXPECT_EQ(run.counters.errors, 1);
    // Written a column left of a numeric heading, a plot word falls under the heading before
    // it: the error names that heading.
    EXPECT_NE(run.output().find("The plot word \"Y\" falls under the heading \"" +
                                run.table.column_at(2)->heading->labels().back() +
                                "\", which holds no numbers to plot:\na word belongs to the last heading that "
                                "starts at or before its last character.\n"
                                "Problem detected at column 13 of line 6 of the standard input."),
              std::string::npos)
        << run.output();
}

TEST(TableRead, second_table_merges_by_key_values)
{
    // The constructor reads the first table up to its END, and the second is read below into the
    // same Table. Both have a NAME column, whose values decide which rows belong together.
    ReadRun run(
        "NAME  PRES\n"
        "      bar\n"
        "C1    1\n"
        "C2    2\n"
        "END\n"
        "NAME  TEMP  FRAC\n"
        "      C\n"
        "      X     Y\n"
        "C2    20    0.5\n"
        "C3    30    0.7\n"
        "END\n");
    ASSERT_GT(run.table.read(*run.reader), 0);
    // The second table's columns are added behind the first two, its NAME included: NAME, PRES,
    // NAME, TEMP, FRAC.
    ASSERT_EQ(run.table.column_count(), 5u);
    EXPECT_EQ(run.table.row_count(), 2u);
    // C2 came first in the second table but goes to row 1, where the first table has it. C1 has no
    // partner, so its new cells stay missing.
    EXPECT_EQ(run.text(2, 1), "C2");
    EXPECT_EQ(run.cell(3, 0), kMissing);
    EXPECT_NEAR(run.cell(3, 1), 293.15, 1e-12);
    EXPECT_EQ(run.table.column_at(3)->row_count(), 2u);  // C3's cells are dropped
    ASSERT_EQ(run.table.plot_lines().size(), 1u);
    // X and Y stood under columns 1 and 2 of the second table; the plot line now points to 3 and
    // 4, moved on by the two columns already there.
    EXPECT_EQ(run.table.plot_lines()[0].x[0].column, 3);
    EXPECT_EQ(run.table.plot_lines()[0].y[0].column, 4);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("######  ERROR: Table merger incomplete  ######\n"
                                "Problem detected at line 11 of the standard input.\n"
                                "Most recent line: \"END\".\n"
                                "Row 2 of the most recent table had no corresponding\n"
                                "row in the previously existing table.\n"),
              std::string::npos)
        << run.output();
}

TEST(TableRead, second_table_without_keys_merges_by_position)
{
    ReadRun run(
        "NAME  PRES\n"
        "      bar\n"
        "C1    1\n"
        "C2    2\n"
        "END\n"
        "~     TEMP\n"
        "      C\n"
        "a     10\n"
        "b     20\n"
        "c     30\n"
        "END\n");
    ASSERT_GT(run.table.read(*run.reader), 0);
    // Without a NAME column the rows are paired in order: 10 goes with C1 and 20 with C2. The 30
    // has no third row to join and is reported. The placeholder takes index 2, which puts TEMP at
    // 3.
    EXPECT_NEAR(run.cell(3, 0), 283.15, 1e-12);
    EXPECT_NEAR(run.cell(3, 1), 293.15, 1e-12);
    EXPECT_EQ(run.table.row_count(), 2u);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("Row 3 of the most recent table"), std::string::npos);
}

// A block of sub-keywords and one table, closed by one "END", as a
// characterisation block reads its component table.
struct BlockRun : DeckRun {
    explicit BlockRun(const std::string& deck) : DeckRun(deck), table(&sample_row_headings().dictionary) {}
    // Returns the number of options read.
    int read_block()
    {
        static const Keyword option({"OPT"});
        static const KeywordTable stops{const_cast<Keyword*>(&option)};
        int options = 0;
        // The limit ends the loop even if a read should take nothing from the input and still
        // report success.
        for (int guard = 0; guard < 100; ++guard) {
            std::string word;
            reader->lexer().line_budget = -1;
            if (read_data_token(*reader, word) <= 0) break;
            if (option.matches(word)) {
                ++options;
                continue;
            }
            if (compare_no_case(word, "END") == 0) break;
            // The word may be the table's first heading, so it goes back for the table to read it
            // itself.
            reader->push_back();
            // The table leaves its END in the input, where the next round finds it and closes the
            // block; that is how a single END serves both.
            if (table.read(*reader, &stops, EndWord::leave) <= 0) break;
        }
        return options;
    }
    Table table;
};

TEST(TableRead, one_end_closes_a_table_and_its_block_in_either_order)
{
    // In the first deck END is met by the table and left for the block. In the second OPT stops
    // the table, and the block reads END directly.
    for (const char* deck : {"OPT\nPRES\nbar\n1\n2\nEND\nNEXT\n", "PRES\nbar\n1\n2\nOPT\nEND\nNEXT\n"}) {
        SCOPED_TRACE(deck);
        BlockRun run(deck);
        EXPECT_EQ(run.read_block(), 1);
        EXPECT_EQ(run.table.row_count(), 2u);
        std::string word;
        run.reader->read_token(word);
        EXPECT_EQ(word, "NEXT");
    }
}

TEST(TableRead, a_table_continues_from_an_included_file_into_the_including_one)
{
    testing::TempDir dir;
    dir.write("head.dat", "PRES\nbar\n1\n");
    DeckRun run("2\nEND\nNEXT\n");
    // The included file is read before the rest of the deck, so its heading, unit and first value
    // come ahead of the 2. The end of that file must not end the table.
    ASSERT_TRUE(run.reader->include_file(dir.file("head.dat")));
    Table table(&sample_row_headings().dictionary);
    EXPECT_GT(table.read(*run.reader), 0);
    EXPECT_EQ(table.row_count(), 2u);
    EXPECT_DOUBLE_EQ(static_cast<const DataColumn<double>*>(table.column_at(0))->cell(1), 2e5);
    std::string word;
    run.reader->read_token(word);
    EXPECT_EQ(word, "NEXT");
}

}  // namespace
}  // namespace torquinal
