/*
 * Reads small decks whose LTX lines ask for LaTeX tables, writes them and checks the text of
 * tables.tex. Layout tests compare the text itself, while the tests of page splitting and captions
 * first reduce it with parts_of to row counts and caption lines. LaTeX must be on before a table
 * is written, and the files must be closed before they are read. The settings and open files are
 * process-wide, so a ReportScope surrounds each test.
 */
#include "table/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "report_support.h"
#include "report_sample_table.h"
#include "support/deck.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::read_file;
using testing::ReportScope;
using testing::ReadTable;

class TableLaTeX : public ::testing::Test {
protected:
    void SetUp() override { latex_settings().on = true; }
    // Closes the LaTeX files so that buffered text reaches the disk, and is therefore called after
    // the last table is written.
    std::string tables()
    {
        close_latex_files();
        return read_file(scope.report_file("tables.tex"));
    }
    ReportScope scope{"Run1.out"};
};

TEST_F(TableLaTeX, writes_one_float_with_titles_units_and_digit_filled_numbers)
{
    // Row "B%" stops before its ZL value, which leaves one cell missing. The LTX line asks for one
    // table with the four columns it marks.
    ReadTable sample(
        "NAME   PRES   TEMP    ZL\n"
        "       bar    C\n"
        "A_1    10     -12.5   0.5\n"
        "B%     20     3.25\n"
        "C      30     1000    0.7\n"
        "LTX    LTX    LTX     LTX\n"
        "END\n");
    ASSERT_EQ(sample.table.row_count(), 3u) << sample.run.output();
    sample.table.write_user_latex("Sample \"A\"", "", 0, sample.run.writer);
    // A semicolon stands for the width of one digit and pads numbers to the widest one in the
    // column. Beside 1000.000, the value 3.250 gets three of them, and -12.500 gets one because
    // its minus sign takes a place too. The missing Z is filled with seven, as many as the
    // characters of 0.50000.
    EXPECT_EQ(tables(),
              "\\starttable\n"
              "\\ContinuedFloat*\n"
              "\\caption{Sample ``A''}\n"
              "\\label{tab:Table_1}\n"
              "\\preptable\n"
              "\\def;{\\kern\\digitwidth}\n"
              "\\begin{tabular}{lccc}\n"
              "\\toprule\n"
              "\\textbf{Name}\t& \\textbf{;P}\t& \\textbf{;Temp}\t& \\textbf{;Z}\t\\tabularnewline\n"
              "\\textbf{;}\t& \\textbf{;(bar)}\t& \\textbf{;(C)}\t& \\textbf{;}\t\\tabularnewline\n"
              "\\midrule\n"
              "\\textbf{A\\_1}\t& 10.000\t& ;\\m12.500\t& 0.50000\t\\tabularnewline\n"
              "\\textbf{B\\%}\t& 20.000\t& ;;;3.250\t& ;;;;;;;\t\\tabularnewline\n"
              "\\textbf{C}\t& 30.000\t& 1000.000\t& 0.70000\t\\tabularnewline\n"
              "\\bottomrule\n"
              "\\end{tabular}\n"
              "\\stoptable\n"
              "\n");
}

TEST_F(TableLaTeX, columns_without_units_have_no_units_row_and_a_numeric_first_column_is_centred)
{
    ReadTable sample("PRES   ZL\nbar\n10     0.5\nLTX\nEND\n");
    LaTeXLine line;
    // Column 1 is ZL, counted from zero, and -1 adds no column, so the table has a single column.
    // ZL has no unit, which is why \midrule follows the heading row directly.
    line.columns = {1, -1};
    sample.table.add_latex_line(line);
    sample.table.write_latex("Z only", "", 0, sample.run.writer);
    const std::string text = tables();
    EXPECT_NE(text.find("\\begin{tabular}{c}\n\\toprule\n\\textbf{;Z}\t\\tabularnewline\n\\midrule\n"
                        "0.50000\t\\tabularnewline\n"),
              std::string::npos)
        << text;
}

TEST_F(TableLaTeX, nothing_is_written_without_rows_lines_or_latex)
{
    // LaTeX is still on here, so the missing LTX line is the reason that nothing is written. The
    // second table has that line and fails on the switched-off setting instead.
    ReadTable no_lines("PRES\n10\nEND\n");
    no_lines.table.write_user_latex("C", "", 0, no_lines.run.writer);
    EXPECT_FALSE(latex_started());
    latex_settings().on = false;
    ReadTable sample("PRES\n10\nLTX\nEND\n");
    sample.table.write_user_latex("C", "", 0, sample.run.writer);
    EXPECT_FALSE(latex_started());
    EXPECT_FALSE(scope.exists("Run1 Report"));
}

// The rows of each part, in order, and the caption lines of each part.
struct Parts {
    std::vector<int> rows;
    std::vector<std::string> captions;
};

// Scans line by line: \midrule starts a new part with zero rows, and lines up to \bottomrule count
// as rows, so a table row must fill exactly one line. Caption lines are gathered outside the rows,
// in one list for the whole file.
Parts parts_of(const std::string& text)
{
    Parts parts;
    std::istringstream in(text);
    std::string line;
    bool in_rows = false;
    while (std::getline(in, line)) {
        if (line == "\\midrule") {
            in_rows = true;
            parts.rows.push_back(0);
        } else if (line == "\\bottomrule") {
            in_rows = false;
        } else if (in_rows) {
            // The last element exists, since in_rows becomes true just before a count is appended.
            ++parts.rows.back();
        } else if (line.rfind("\\caption", 0) == 0 || line.rfind("\\label", 0) == 0 ||
                   line.rfind("\\ContinuedFloat", 0) == 0) {
            // The test is on the start of the line, so \ContinuedFloat also matches its starred
            // form.
            parts.captions.push_back(line);
        }
    }
    return parts;
}

// The rows hold the numbers from 1 up, and each LTX line requests one more table of the same
// column.
std::string rows_deck(int rows, int tables)
{
    std::string deck = "PRES\nbar\n";
    for (int r = 0; r < rows; ++r) deck += std::to_string(r + 1) + "\n";
    for (int t = 0; t < tables; ++t) deck += "LTX\n";
    return deck + "END\n";
}

struct SplitCase {
    const char* name;
    int paper;
    int rows;
    // Expected row count of each part in order; the counts add up to rows.
    std::vector<int> parts;
};

class TableLaTeXSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TableLaTeXSplit, parts_of_nearly_equal_length_fit_the_page)
{
    const SplitCase& c = GetParam();
    ReportScope scope;
    // Assigned after the scope is built, because its constructor resets these settings.
    latex_settings() = {c.paper, true};
    ReadTable sample(rows_deck(c.rows, 1));
    ASSERT_EQ(sample.table.row_count(), static_cast<std::size_t>(c.rows));
    sample.table.write_user_latex("Cap", "", 0, sample.run.writer);
    close_latex_files();
    const Parts parts = parts_of(read_file(scope.report_file("tables.tex")));
    EXPECT_EQ(parts.rows, c.parts);
    // Only the first part is labelled; the others continue its caption.
    std::vector<std::string> captions = {"\\ContinuedFloat*", "\\caption{Cap}", "\\label{tab:Table_1}"};
    // A later part adds two caption lines and no label, so three parts give 3 + 2 * 2 = 7 lines.
    for (std::size_t p = 1; p < c.parts.size(); ++p) {
        captions.push_back("\\ContinuedFloat");
        captions.push_back("\\caption[]{Cap (cont.)}");
    }
    EXPECT_EQ(parts.captions, captions);
}

// The cases sit on both sides of the page limits: 47 rows for A4, 43 for Letter and 59 for Legal.
// One row too many is shared out rather than left alone, so 48 becomes 24 and 24. 95 is one more
// than two full A4 pages and becomes 32, 32 and 31, with the longer parts first.
const SplitCase kSplitCases[] = {
    {"a4_47_rows_one_part", kPaperA4, 47, {47}},
    {"a4_48_rows_two_parts", kPaperA4, 48, {24, 24}},
    {"a4_95_rows_three_parts", kPaperA4, 95, {32, 32, 31}},
    {"letter_43_rows_one_part", kPaperLetter, 43, {43}},
    {"letter_44_rows_two_parts", kPaperLetter, 44, {22, 22}},
    {"legal_59_rows_one_part", kPaperLegal, 59, {59}},
    {"legal_60_rows_two_parts", kPaperLegal, 60, {30, 30}},
    {"one_row", kPaperA4, 1, {1}},
};

// GoogleTest accepts just letters, digits and underscores in these names and needs them to be
// unique, so the case names must keep to that.
INSTANTIATE_TEST_SUITE_P(Papers, TableLaTeXSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableLaTeX, a_second_caption_titles_the_second_table_and_the_rest_continue_it)
{
    // Three tables share two captions: the second starts a new float with its own label, and the
    // third continues "Second" without one.
    ReadTable sample(rows_deck(2, 3));
    sample.table.write_user_latex("First", "Second", 0, sample.run.writer);
    EXPECT_EQ(parts_of(tables()).captions,
              (std::vector<std::string>{"\\ContinuedFloat*", "\\caption{First}", "\\label{tab:Table_1}",
                                        "\\ContinuedFloat*", "\\caption{Second}", "\\label{tab:Table_2}",
                                        "\\ContinuedFloat", "\\caption[]{Second (cont.)}"}));
}

TEST_F(TableLaTeX, without_a_second_caption_every_table_continues_the_first)
{
    ReadTable sample(rows_deck(2, 2));
    sample.table.write_user_latex("First", "", 0, sample.run.writer);
    // An empty second caption starts no new float, so the second table gets neither a label nor a
    // number of its own.
    EXPECT_EQ(parts_of(tables()).captions,
              (std::vector<std::string>{"\\ContinuedFloat*", "\\caption{First}", "\\label{tab:Table_1}",
                                        "\\ContinuedFloat", "\\caption[]{First (cont.)}"}));
}

}  // namespace
}  // namespace torquinal
