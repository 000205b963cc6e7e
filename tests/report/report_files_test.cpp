/*
 * Checks the names given to report files and the exact text of the gnuplot and batch scripts by
 * writing them into a temporary directory and reading them back. Settings, run files and open side
 * files are process-wide, so a test first clears them, mostly through ReportScope, and then
 * changes the settings it needs. Those changes must come after the scope is built and before a
 * script is opened, because opening writes the header from them. The gnuplot script is closed
 * before its text is compared, while the batch script is written in one call and depends on which
 * side files were opened before it.
 */
#include "report/report_files.h"

#include <gtest/gtest.h>

#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "report/report_script.h"
#include "report_support.h"
#include "support/deck.h"

namespace torquinal {
namespace {

using testing::clear_report_state;
using testing::DeckRun;
using testing::read_file;
using testing::ReportScope;
using testing::TempDir;
using testing::UnwritableReportScope;

struct NameCase {
    const char* name;
    const char* word;
    const char* expected;
};

TEST(ReportNames, side_name_follows_the_stem_and_its_letter_case)
{
    // The added word follows the letter case of the stem: "RUN1" has capitals alone and gives
    // "REPORT", "run1" has none and gives "report", and a mix such as "Run1" leaves the word as
    // passed. The extension is dropped. "run_1" also loses its "_1", while "case_a.out" keeps
    // "_a".
    const NameCase cases[] = {
        {"Run1.out", "Report", "Run1 Report"}, {"run1.out", "Report", "run1 report"},
        {"RUN1.OUT", "Report", "RUN1 REPORT"}, {"run_1", "Report", "run report"},
        {"Case A.out", "Report", "Case A Report"}, {"case_a.out", "Report", "case_a report"},
        {"run7", "Report", "run7 report"},       {"Run1.out", "Plots", "Run1 Plots"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(blank_side_name(c.name, c.word), c.expected) << c.name;
}

TEST(ReportNames, without_a_named_output_file_the_input_names_the_report)
{
    // ReportScope would install a named output file, which is what this test must do without, so
    // the state is cleared and restored by hand.
    clear_report_state();
    TempDir dir;
    dir.write("Test.dat", "END\n");
    const RunFiles saved = run_files();
    std::ostringstream standard_output;
    const InFile input(dir.file("Test.dat"), std::string());
    // Standard output redirected: an output file without a name.
    const OutFile output(standard_output);
    // The output file is built on a stream and has no name, so the directory name falls back to
    // the input: "Test.dat" gives "Test Report".
    run_files() = RunFiles{&output, &input};
    EXPECT_EQ(report_directory_name(), "Test Report");
    // No output file at all: the report lies beside the input.
    run_files().output = nullptr;
    DeckRun run("");
    plot_settings().plotting = true;
    open_gnuplot_script(run.writer);
    EXPECT_TRUE(gnuplot_script_open());
    // Clearing the state closes the script while the temporary directory still exists.
    clear_report_state();
    EXPECT_TRUE(std::filesystem::exists(dir.file("Test Report/gnuplot_file.plt")));
    // The run files point at the local input and output, so the saved copy must be back before
    // these go out of scope. The checks above are EXPECT, so a mismatch still reaches this line.
    run_files() = saved;
}

TEST(GnuplotText, escape_turns_quote_pairs_into_escaped_quotes_and_doubles_backslashes)
{
    // The last case mixes both rules: one backslash followed by a pair of backquotes becomes two
    // backslashes and then an escaped quote. The backslash added for the quote is not doubled
    // again, and a percent sign passes unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Fluid A", "Fluid A"},
        {"``Gas'' at 50%", "\\\"Gas\\\" at 50%"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\data\\n1", "C:\\\\data\\\\n1"},
        {"back\\``slash", "back\\\\\\\"slash"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(gnuplot_escape(text), expected) << text;
}

TEST(GnuplotText, figure_file_name_cuts_at_ampersand_and_replaces_slashes)
{
    // The cut removes the ampersand and what follows it, so the slash in "ab&c/d" never shows.
    // "MI/M&" needs both rules: the cut leaves "MI/M" and the slash turns into an underscore,
    // since it would otherwise name a folder.
    EXPECT_EQ(figure_file_name("ab&c/d"), "ab");
    EXPECT_EQ(figure_file_name("a/b"), "a_b");
    EXPECT_EQ(figure_file_name("MI/M&"), "MI_M");
    EXPECT_EQ(figure_file_name("PRES"), "PRES");
}

// Header expected with the default settings. It ends with the newline of the format line, so the
// "\n" that starts the text appended by the tests is a blank line.
const char* const kHeader =
    "#!/usr/local/bin/gnuplot\n"
    "set terminal pdfcairo size 6in,4in linewidth 2.0 font \"Arial,8\" fontscale 1\n"
    "\n"
    "set title font \"Arial:Bold,10\" noenhanced\n"
    "set xlabel font \"Arial:Bold,8\" noenhanced\n"
    "set ylabel font \"Arial:Bold,8\" noenhanced\n"
    "set tics out nomirror font \"Arial,6\"\n"
    "set key outside right center spacing 1.25 font \"Arial,6\"\n"
    "\n"
    "set linetype 1 linewidth 2 pointtype 7\n"
    "set linetype 2 linewidth 2 pointtype 5\n"
    "set linetype 3 linewidth 2 pointtype 6\n"
    "set linetype 4 linewidth 2 pointtype 4\n"
    "\n"
    "set grid linetype -1 linewidth 0.5 linecolor \"gray\"\n"
    "\n"
    "set format \"%h\"\n";

class GnuplotScript : public ::testing::Test {
protected:
    // The scope member resets the plot settings while the fixture is constructed, so plotting can
    // be switched on no earlier than here.
    void SetUp() override { plot_settings().plotting = true; }
    std::string script() const { return read_file(scope.report_file("gnuplot_file.plt")); }
    ReportScope scope{"Run1.out"};
    DeckRun run{""};
};

TEST_F(GnuplotScript, all_plots_in_one_file_without_latex)
{
    open_gnuplot_script(run.writer);
    close_gnuplot_script();
    // With one file for the plots, its "set output" line is written on opening. The bare "set
    // output" comes from closing and makes gnuplot finish the PDF.
    EXPECT_EQ(script(), std::string(kHeader) + "\nset output \"all_plots.pdf\"\n\nset output\n\n");
    EXPECT_EQ(figure_prefix(), "");
    EXPECT_FALSE(scope.exists("Run1 Report/Figures"));
    EXPECT_FALSE(gnuplot_script_open());
}

TEST_F(GnuplotScript, separate_files_go_to_the_figures_folder)
{
    plot_settings().group_mode = kGroupIndividual;
    open_gnuplot_script(run.writer);
    close_gnuplot_script();
    // No output file is named on opening in this mode, so just the closing "set output" follows
    // the header.
    EXPECT_EQ(script(), std::string(kHeader) + "\nset output\n\n");
    EXPECT_EQ(figure_prefix(), "Figures/");
    EXPECT_TRUE(scope.exists("Run1 Report/Figures"));
}

TEST_F(GnuplotScript, latex_turns_one_file_into_one_file_per_table)
{
    latex_settings().on = true;
    open_gnuplot_script(run.writer);
    // Opening the script changes the group mode itself when LaTeX is on, so LaTeX must be switched
    // on before the call.
    EXPECT_EQ(plot_settings().group_mode, kGroupExperiment);
    EXPECT_EQ(figure_prefix(), "Figures/");
    close_gnuplot_script();
    EXPECT_EQ(script(), std::string(kHeader) + "\nset output\n\n");
}

TEST_F(GnuplotScript, header_carries_font_factor_and_monochrome_settings)
{
    PlotSettings& s = plot_settings();
    s.font_factor = 1.25;
    s.colour = false;
    s.grid = false;
    s.font = "Liberation \"Sans\"";
    s.group_mode = kGroupExperiment;
    open_gnuplot_script(run.writer);
    close_gnuplot_script();
    // The quotes in the font name are escaped wherever the name stands inside a quoted string.
    // Without colour the line types become black, and types 1 and 4 are dashed to stay distinct.
    EXPECT_EQ(script(),
              "#!/usr/local/bin/gnuplot\n"
              "set terminal pdfcairo size 6in,4in linewidth 2.0 font \"Liberation \\\"Sans\\\",8\" fontscale 1.25\n"
              "\n"
              "set title font \"Liberation \\\"Sans\\\":Bold,10\" noenhanced\n"
              "set xlabel font \"Liberation \\\"Sans\\\":Bold,8\" noenhanced\n"
              "set ylabel font \"Liberation \\\"Sans\\\":Bold,8\" noenhanced\n"
              "set tics out nomirror font \"Liberation \\\"Sans\\\",6\"\n"
              "set key outside right center spacing 1.25 font \"Liberation \\\"Sans\\\",6\"\n"
              "\n"
              "set linetype 1 linewidth 2 pointtype 7 linecolor black dashtype (8,4)\n"
              "set linetype 2 linewidth 2 pointtype 5 linecolor black\n"
              "set linetype 3 linewidth 2 pointtype 6 linecolor black\n"
              "set linetype 4 linewidth 2 pointtype 4 linecolor black dashtype (8,4)\n"
              "\n"
              "unset grid\n"
              "\n"
              "set format \"%h\"\n"
              "\n"
              "set output\n"
              "\n");
}

TEST_F(GnuplotScript, nothing_is_opened_while_plotting_is_off)
{
    plot_settings().plotting = false;
    open_gnuplot_script(run.writer);
    EXPECT_FALSE(gnuplot_script_open());
    // The report directory is not created either, so a run without plots leaves nothing behind.
    EXPECT_FALSE(scope.exists("Run1 Report"));
}

// A report file that was asked for and not made is an error with the system's reason,
// counted with the files that lost output (exit code 1); every try opens it again, but
// the error is written once.
TEST(ReportFiles, a_file_that_cannot_be_opened_is_an_error_written_once)
{
    // The output file's folder does not exist, so neither can the report's.
    UnwritableReportScope scope;
    DeckRun run("");
    plot_settings().plotting = true;
    // This count does not belong to the DeckRun, and earlier tests may have raised it, so the
    // check compares the difference.
    const int lost_before = output_failure_count();
    open_gnuplot_script(run.writer);
    open_gnuplot_script(run.writer);
    EXPECT_FALSE(gnuplot_script_open());
    EXPECT_EQ(run.counters.warnings, 0);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_EQ(output_failure_count(), lost_before + 1);
    EXPECT_NE(run.output().find("######  ERROR  ######\n"
                                "Could not open plotting file "
                                "\"/nonexistent-torquinal-dir/Run1 Report/gnuplot_file.plt\".\n"
                                "No such file or directory.\n"),
              std::string::npos)
        << run.output();
}

class ReportScript : public ::testing::Test {
protected:
    std::string batch() const { return read_file(scope.report_file("make_report.bat")); }
    ReportScope scope{"Run1.out"};
    DeckRun run{""};
};

TEST_F(ReportScript, latex_without_plots_runs_pdflatex_only)
{
    latex_settings().on = true;
    open_latex_files(run.writer);
    // The script is built from the side files that were opened, so the LaTeX files must be opened
    // first. Here no gnuplot script is open, hence no gnuplot command.
    write_report_script(run.writer);
    // LaTeX needs the second pass to resolve references from the first. The copy loop raises ver
    // before copying, so a first failure, with ver at 1, retries as "Run1 Report 1.pdf" and a
    // second one as "Run1 Report 2.pdf".
    EXPECT_EQ(batch(),
              "pdflatex pdflatex_file.tex\n"
              "pdflatex pdflatex_file.tex\n"
              "if not exist pdflatex_file.pdf (\n"
              "\techo File pdflatex_file.pdf does not exist. Script exiting.\n"
              "\tpause\n"
              "\texit /b 1\n"
              ")\n"
              "set /a ver=0\n"
              "set file=\"Run1 Report.pdf\"\n"
              ":repeat\n"
              "set /a ver=ver+1\n"
              "copy pdflatex_file.pdf %file%\n"
              "if errorlevel 1 (\n"
              "\tset file=\"Run1 Report %ver%.pdf\"\n"
              "\tgoto :repeat\n"
              ")\n"
              "del pdflatex_file.pdf\n"
              "start \"\" %file%\n"
              "pause\n");
}

// Both settings are on but no side file was opened, and that alone decides that there is no
// script.
TEST_F(ReportScript, neither_plots_nor_latex_writes_nothing)
{
    plot_settings().plotting = true;
    latex_settings().on = true;
    write_report_script(run.writer);
    EXPECT_FALSE(scope.exists("Run1 Report"));
    EXPECT_EQ(run.counters.warnings, 0);
}

TEST(ReportScriptNames, names_from_files_cannot_break_the_batch_script)
{
    // The text goes inside double quotes, where &, parentheses and ^ are harmless to the command
    // interpreter. A percent sign would still start a variable, so it is doubled; a quote or line
    // break would end the string and becomes an underscore.
    EXPECT_EQ(batch_quoted_text("Run1 Report"), "Run1 Report");
    EXPECT_EQ(batch_quoted_text("50% A&B (x) ^y Report"), "50%% A&B (x) ^y Report");
    EXPECT_EQ(batch_quoted_text("a\"b\nc Report"), "a_b_c Report");
}

TEST(ReportScriptNames, a_percent_in_the_output_name_is_doubled_in_the_script)
{
    ReportScope scope("Case 50%_a&b.out");
    DeckRun run("");
    plot_settings().plotting = true;
    open_gnuplot_script(run.writer);
    write_report_script(run.writer);
    const std::string batch = read_file(scope.report_file("make_report.bat"));
    // The percent of the name is doubled, but those of %ver% stay single because the shell must
    // expand them. The word is "Plots" since the gnuplot script is the one side file opened. The
    // directory on disk keeps the single percent.
    EXPECT_NE(batch.find("set file=\"Case 50%%_a&b Plots.pdf\"\n"), std::string::npos) << batch;
    EXPECT_NE(batch.find("\tset file=\"Case 50%%_a&b Plots %ver%.pdf\"\n"), std::string::npos) << batch;
    EXPECT_TRUE(scope.exists("Case 50%_a&b Report/gnuplot_file.plt"));
}

}  // namespace
}  // namespace torquinal
