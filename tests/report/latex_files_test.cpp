/*
 * Checks how plain text, numbers and labels become LaTeX source, and how the LaTeX side files are
 * started, filled and closed. The text tests call the helpers directly with pairs of input and
 * expected output. The file tests go through settings shared by the whole process: a scope object
 * supplies the report directory, the settings are filled in, open_latex_files acts on them, and
 * the result is read back from disk. Label numbers are shared state as well, so the label tests
 * clear them before and after.
 */
#include "report/latex_files.h"

#include <gtest/gtest.h>

#include "report/plot_settings.h"
#include "report_support.h"
#include "support/deck.h"

namespace torquinal {
namespace {

using testing::clear_report_state;
using testing::DeckRun;
using testing::read_file;
using testing::ReportScope;
using testing::UnwritableReportScope;

TEST(LaTeXText, escape_makes_every_special_character_literal)
{
    // A backslash followed by n, two characters in the text, counts as a line break and becomes a
    // comma and a blank, while the backslash in y\z is spelled out. A full stop after a closing
    // quote moves inside it, for double and single quotes alike, yet the apostrophe in it's stays
    // as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"50%", "50\\%"},
        {"a_b", "a\\_b"},
        {"$1 & #2 {x}", "\\$1 \\& \\#2 \\{x\\}"},
        {"x^2 ~ y\\z", "x\\textasciicircum{}2 \\textasciitilde{} y\\textbackslash{}z"},
        {"a<b>c|d", "a\\textless{}b\\textgreater{}c\\textbar{}d"},
        {"one\\ntwo", "one, two"},
        {"\"Gas\" and \"Oil\"", "``Gas'' and ``Oil''"},
        {"Fluid \"A\".", "Fluid ``A.''"},
        {"it's 'x'.", "it's 'x.'"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(latex_escape(text), expected) << text;
}

TEST(LaTeXText, number_sets_minus_signs_and_negative_exponents)
{
    // In "-1.5e-3" the leading minus becomes \m and the "e-" becomes \em, which gives \m1.5\em3. A
    // positive exponent, trailing zeros, leading semicolons and a lone "e" pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"-", "\\m"},       {"2e-5", "2\\em5"},   {"-1.5e-3", "\\m1.5\\em3"},
        {";;-12.500", ";;\\m12.500"}, {"1.50000e+12", "1.50000e+12"}, {"e", "e"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(latex_number(text), expected) << text;
}

TEST(LaTeXText, unique_label_counts_each_text_separately)
{
    // The numbers expected below start at 1, so counts left by an earlier test must go first.
    clear_report_state();
    EXPECT_EQ(unique_label("tab:Table"), "tab:Table_1");
    EXPECT_EQ(unique_label("tab:Table"), "tab:Table_2");
    EXPECT_EQ(unique_label("tab:table"), "tab:table_1");
    EXPECT_EQ(unique_label("tab:Table"), "tab:Table_3");
    clear_report_state();
}

// Labels are read by LaTeX as they stand: a mixture named with '%' would
// otherwise comment out the end of its \label line and stop pdflatex.
TEST(LaTeXText, unique_label_spells_characters_special_to_latex_in_hexadecimal)
{
    clear_report_state();
    // A replaced byte becomes '-' and its two hexadecimal digits: '%' is 0x25, hence "-25". The
    // replacement works byte by byte, so the two UTF-8 bytes C3 A9 give "-C3-A9".
    const std::pair<const char*, const char*> cases[] = {
        {"tab:MIX_C7+.x-y/z", "tab:MIX_C7+.x-y/z_1"},
        {"tab:MIX_A%B", "tab:MIX_A-25B_1"},
        {"tab:MIX_#{}\\~^$& '\"", "tab:MIX_-23-7B-7D-5C-7E-5E-24-26-20-27-22_1"},
        {"tab:MIX_\xC3\xA9", "tab:MIX_-C3-A9_1"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(unique_label(text), expected) << text;
    // The count belongs to the label as written.
    EXPECT_EQ(unique_label("tab:MIX_A-25B"), "tab:MIX_A-25B_2");
    clear_report_state();
}

struct PaperCase {
    const char* name;
    int paper;
    const char* class_line;
    const char* geometry_line;
};

class FormatFile : public ::testing::TestWithParam<PaperCase> {};

TEST_P(FormatFile, holds_the_class_and_margins_of_the_paper)
{
    const PaperCase& c = GetParam();
    ReportScope scope;
    DeckRun run("");
    // Paper and switch must be set before the files are opened, because the class and margin lines
    // are written at that moment.
    latex_settings() = {c.paper, true};
    open_latex_files(run.writer);
    // The preamble is read without closing the LaTeX files first, so open_latex_files must leave
    // it complete on disk.
    const std::string text = read_file(scope.report_file("format.tex"));
    const std::string head = "\\def\\pdfximage{\\immediate\\mypdf}\n" + std::string(c.class_line) + "\n" +
                             c.geometry_line + "\n\\usepackage[hidelinks]{hyperref}\n";
    EXPECT_NE(text.find(head), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\\pdfsuppresswarningpagegroup=1\n\\extrafloats{1000}\n\\maxdeadcycles=2000\n"));
}

// A4 margins are given in millimetres; letter and legal share one set in inches.
const PaperCase kPapers[] = {
    {"a4", kPaperA4, "\\documentclass[oneside,a4paper,11pt]{book}",
     "\\usepackage[left=27.5mm, top=25mm, right=22.5mm, bottom=20mm]{geometry}"},
    {"letter", kPaperLetter, "\\documentclass[oneside,letterpaper,11pt]{book}",
     "\\usepackage[left=1.125in, top=1in, right=0.875in, bottom=0.75in]{geometry}"},
    {"legal", kPaperLegal, "\\documentclass[oneside,legalpaper,11pt]{book}",
     "\\usepackage[left=1.125in, top=1in, right=0.875in, bottom=0.75in]{geometry}"},
};

INSTANTIATE_TEST_SUITE_P(Papers, FormatFile, ::testing::ValuesIn(kPapers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaTeXFiles, are_started_once_and_only_while_latex_is_on)
{
    ReportScope scope;
    DeckRun run("");
    // LaTeX is still off here, so this call must not even create the report directory.
    open_latex_files(run.writer);
    EXPECT_FALSE(latex_started());
    EXPECT_FALSE(scope.exists("Run1 Report"));
    latex_settings().on = true;
    open_latex_files(run.writer);
    ASSERT_TRUE(latex_started());
    write_plain_line(latex_tables_list(), "kept");
    // A second call while the files are open must leave them alone; starting them afresh would
    // lose the "kept" line checked below.
    open_latex_files(run.writer);
    close_latex_files();
    EXPECT_FALSE(latex_started());
    EXPECT_EQ(read_file(scope.report_file("tables.tex")), "kept\n");
    EXPECT_EQ(read_file(scope.report_file("figures.tex")), "");
    const std::string main = read_file(scope.report_file("pdflatex_file.tex"));
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(main.rfind("\\input{format}\n\n\\title{\\Huge\\bf Torquinal-Generated \\LaTeX \\\\ Report Template}\n", 0),
              0u)
        << main;
    EXPECT_NE(main.find("\\listoffigures\n\n\\mainmatter\n\n\\chapter{Executive Summary}\n"), std::string::npos);
    EXPECT_TRUE(main.ends_with(
        "\\chapter{Tables}\n\\input{tables}\n\\chapter{Figures}\n\\input{figures}\n\\end{document}\n"));
    EXPECT_EQ(run.counters.warnings, 0);
}

TEST(LaTeXFiles, without_the_template_nothing_counts_as_started)
{
    UnwritableReportScope scope;
    DeckRun run("");
    latex_settings().on = true;
    open_latex_files(run.writer);
    EXPECT_FALSE(latex_started());
    EXPECT_FALSE(output_list_active(latex_tables_list()));
    // The preamble and the template are each an error; the body files are not tried.
    EXPECT_EQ(run.counters.errors, 2);
    EXPECT_NE(run.output().find("Could not open LaTeX file \"/nonexistent-torquinal-dir/Run1 Report/format.tex\"."),
              std::string::npos);
}

}  // namespace
}  // namespace torquinal
