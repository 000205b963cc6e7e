/*
 * Reads decks with plot request lines, plots the tables and checks the gnuplot script and, with
 * LaTeX on, the figure entries. Reading a deck stores the panels, and Table::plot later writes a
 * title, a data block and one plot command per panel into the process-wide script, which it opens
 * when needed. That sharing lets a table with its own DeckRun write to the script that body()
 * reads. Settings must be made before the first plot call, because they decide the output files
 * and the axis ranges.
 */
#include "table/table.h"

#include <gtest/gtest.h>

#include "report/gnuplot_script.h"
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

// Three rows, one value missing; one request of two panels over pressure and
// one logarithmic panel; one LaTeX table.
const char* const kSampleDeck =
    "NAME   PRES   TEMP   DEPTH   ZL\n"
    "       bar    C      m\n"
    "A      10     50     1000    0.5\n"
    "B      20     60     1100\n"
    "C      30     70     1200    0.7\n"
    "       X      Y      Y\n"
    "              LOGX           LOGY\n"
    "       LTX    LTX            LTX\n"
    "END\n";

class TablePlot : public ::testing::Test {
protected:
    // The sample deck is read during construction, before this runs, so its plot requests are
    // stored whether plotting is on or not.
    void SetUp() override { plot_settings().plotting = true; }
    // The script's text after its header.
    std::string body()
    {
        // Closing adds the final "set output" and flushes the file, so body() is called after the
        // last plot.
        close_gnuplot_script();
        const std::string text = read_file(scope.report_file("gnuplot_file.plt"));
        const std::string last = "set format \"%h\"\n";
        const std::size_t end = text.find(last);
        // If the header's last line is not found, the whole text is returned and shows up in the
        // failure message.
        return end == std::string::npos ? text : text.substr(end + last.size());
    }
    ReportScope scope{"Run1.out"};
    ReadTable sample{kSampleDeck};
};

// The missing Z of row B is written as NaN, so the row keeps five fields and the column numbers
// after "using" stay valid. Lines starting with # are comments to gnuplot.
const char* const kSampleBlock =
    "$Expt << END\n"
    "#              P          T          D\n"
    "#  Name      (bar)       (C)        (m)         Z\n"
    "#-------   --------   --------   --------   ---------\n"
    "   A        10.000     50.000     1000.0     0.50000\n"
    "   B        20.000     60.000     1100.0         NaN\n"
    "   C        30.000     70.000     1200.0     0.70000\n"
    "END\n";

TEST_F(TablePlot, writes_title_data_block_and_one_plot_line_per_panel)
{
    ASSERT_EQ(sample.table.row_count(), 3u) << sample.run.output();
    // The line X Y Y gives two panels that share pressure, and LOGX with LOGY gives the third. The
    // LTX line adds none.
    ASSERT_EQ(sample.table.plot_panel_count(), 3u);
    sample.table.plot("Sample \"A\"", 1, sample.run.writer);
    // Pressure is field 2 because the name takes field 1. The x label is written once for the two
    // panels that share it. Depth grows downwards, so its axis is reversed for that panel and put
    // back afterwards, and the log scales are likewise undone so that they don't leak into later
    // plots.
    EXPECT_EQ(body(), std::string("\n"
                                  "set output \"all_plots.pdf\"\n"
                                  "\n"
                                  "set title \"Sample \\\"A\\\"\"\n"
                                  "show title\n"
                                  "\n") +
                          kSampleBlock +
                          "set xlabel \"Pressure (bar)\"\n"
                          "set ylabel \"Temperature (C)\"\n"
                          "plot [*:*][*:*] $Expt using 2:3 with points notitle\n"
                          "set ylabel \"Depth (m)\"\n"
                          "set yrange [] reverse\n"
                          "plot [*:*][*:*] $Expt using 2:4 with points notitle\n"
                          "set yrange [] noreverse\n"
                          "set xlabel \"Temperature (C)\"\n"
                          "set logscale x\n"
                          "set ylabel \"Z-Factor, Liquid\"\n"
                          "set logscale y\n"
                          "plot [*:*][*:*] $Expt using 3:5 with points notitle\n"
                          "unset logscale y\n"
                          "unset logscale x\n"
                          "\n"
                          "set output\n"
                          "\n");
}

TEST_F(TablePlot, physical_scales_take_the_heading_bounds_in_the_column_units_except_on_log_axes)
{
    plot_settings().x_scale = 1;
    plot_settings().y_scale = 1;
    sample.table.plot("S", 2, sample.run.writer);
    const std::string text = body();
    // The heading bounds are in base units and are converted to those of the column: 5e7 Pa is 500
    // bar, and 273.15 to 473.15 K is 0 to 200 C. Depth has -DBL_MAX as its upper bound, which
    // leaves that end open as "*". The log panel ignores its bounds, as a log axis cannot start at
    // Z = 0.
    EXPECT_NE(text.find("plot [0:500][0:200] $Expt using 2:3 with points notitle\n"), std::string::npos) << text;
    EXPECT_NE(text.find("plot [0:500][0:*] $Expt using 2:4 with points notitle\n"), std::string::npos);
    EXPECT_NE(text.find("plot [*:*][*:*] $Expt using 3:5 with points notitle\n"), std::string::npos);
}

TEST_F(TablePlot, individual_panels_get_numbered_files_of_their_own)
{
    plot_settings().group_mode = kGroupIndividual;
    sample.table.plot("S", 7, sample.run.writer);
    // The same table number is plotted twice, so the closing number of the file names must rise
    // from 1 to 2 or the second set would overwrite the first.
    sample.table.plot("S", 7, sample.run.writer);
    const std::string text = body();
    for (const char* name : {"Table_007_TEMP_vs_PRES_1", "Table_007_DEPTH_vs_PRES_1", "Table_007_ZL_vs_TEMP_1",
                             "Table_007_TEMP_vs_PRES_2", "Table_007_ZL_vs_TEMP_2"}) {
        EXPECT_NE(text.find("set output \"Figures/" + std::string(name) + ".pdf\"\n"), std::string::npos) << name;
    }
    EXPECT_EQ(text.find("Table_007.pdf"), std::string::npos);
}

TEST_F(TablePlot, one_file_per_table_without_latex)
{
    plot_settings().group_mode = kGroupExperiment;
    // Table numbers are padded to three digits elsewhere, as in Table_007; a longer number such as
    // 1234 is kept whole.
    sample.table.plot("S", 1234, sample.run.writer);
    const std::string text = body();
    EXPECT_NE(text.find("show title\nset output \"Figures/Table_1234.pdf\"\n\n$Expt << END\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("_vs_"), std::string::npos);
}

TEST_F(TablePlot, latex_adds_one_figure_entry_per_panel)
{
    latex_settings().on = true;
    sample.table.plot("Fluid \"A\" 50%", 1, sample.run.writer);
    close_latex_files();
    EXPECT_EQ(read_file(scope.report_file("figures.tex")),
              "\\newfig{Figures/Table_001_TEMP_vs_PRES_1}{Temperature vs.\\ Pressure for Fluid ``A'' 50\\%.}\n"
              "\\newfig{Figures/Table_001_DEPTH_vs_PRES_1}{Depth vs.\\ Pressure for Fluid ``A'' 50\\%.}\n"
              "\\newfig{Figures/Table_001_ZL_vs_TEMP_1}{Z-Factor, Liquid, vs.\\ Temperature for Fluid ``A'' "
              "50\\%.}\n");
    // The script writes the PDF under the name that the \newfig entry gives without its extension,
    // so the two must stay in step.
    EXPECT_NE(body().find("set output \"Figures/Table_001_ZL_vs_TEMP_1.pdf\"\n"), std::string::npos);
}

TEST_F(TablePlot, a_closing_quote_moves_behind_the_caption_full_stop)
{
    latex_settings().on = true;
    sample.table.plot("Fluid \"A\"", 1, sample.run.writer);
    close_latex_files();
    const std::string figures = read_file(scope.report_file("figures.tex"));
    // The full stop goes inside the closing quotes: the title ends in A'' and the caption in A.''
    // rather than A''. as plain appending would give.
    EXPECT_NE(figures.find("{Temperature vs.\\ Pressure for Fluid ``A.''}\n"), std::string::npos) << figures;
}

TEST_F(TablePlot, repeated_quantities_share_a_block_column_unless_their_print_group_is_negative)
{
    // The sample headings give temperature the group 0 and ZL the group -1. The two TEMP columns
    // therefore share one field, which holds 50 and not 51 in the first row, while both ZL columns
    // keep their own.
    ReadTable twice(
        "PRES   TEMP   TEMP   ZL    ZL\n"
        "bar    C      C\n"
        "10     50     51     0.5   0.6\n"
        "20     60     61     0.7   0.8\n"
        "X      Y      Y      Y     Y\n"
        "END\n");
    twice.table.plot("S", 1, twice.run.writer);
    const std::string text = body();
    EXPECT_NE(text.find("$Expt << END\n"
                        "#    P          T\n"
                        "#  (bar)       (C)         Z           Z\n"
                        "#--------   --------   ---------   ---------\n"
                        "  10.000     50.000     0.50000     0.60000\n"),
              std::string::npos)
        << text;
    // The block has four fields: pressure, temperature and two of Z. A reference to field 5 would
    // mean that the second temperature had been given a column.
    EXPECT_NE(text.find("using 1:2 with"), std::string::npos);
    EXPECT_EQ(text.find("using 1:5 with"), std::string::npos);
    for (const char* line : {"using 1:3 with", "using 1:4 with"}) EXPECT_NE(text.find(line), std::string::npos);
    // The second search starts one character after the first hit, so it proves that the first Z
    // column is plotted just once.
    EXPECT_EQ(text.find("using 1:3 with", text.find("using 1:3 with") + 1), std::string::npos);
}

TEST_F(TablePlot, a_failed_value_is_still_one_data_field)
{
    // The largest double marks a calculated value whose calculation failed.
    ReadTable failed(
        "PRES   ZL\n"
        "bar\n"
        "10     1.7976931348623157e308\n"
        "20     0.5\n"
        "X      Y\n"
        "END\n");
    failed.table.plot("S", 1, failed.run.writer);
    const std::string text = body();
    // NaN is set to the right in the normal column width, so the failed value neither shifts nor
    // splits the row.
    EXPECT_NE(text.find("  10.000         NaN\n  20.000     0.50000\n"), std::string::npos) << text;
}

TEST_F(TablePlot, a_slash_in_a_column_keyword_does_not_make_a_folder_of_the_figure_name)
{
    plot_settings().group_mode = kGroupIndividual;
    // The heading's keyword is "MI/M&". Left as it is, the slash would point gnuplot to a folder
    // below Figures that does not exist.
    ReadTable ratio("PRES   MI/M\nbar\n10     0.5\nX      Y\nEND\n");
    ratio.table.plot("S", 1, ratio.run.writer);
    EXPECT_NE(body().find("set output \"Figures/Table_001_MI_M_vs_PRES_1.pdf\"\n"), std::string::npos);
}

TEST_F(TablePlot, nothing_is_written_without_plot_requests_rows_or_plotting)
{
    // Plotting is on for this table, so the absence of an X and Y line is what stops it. The
    // sample table has requests and is stopped by the setting alone.
    ReadTable plain("PRES TEMP\n10 50\nEND\n");
    plain.table.plot("S", 1, plain.run.writer);
    EXPECT_FALSE(gnuplot_script_open());
    plot_settings().plotting = false;
    sample.table.plot("S", 1, sample.run.writer);
    EXPECT_FALSE(gnuplot_script_open());
    EXPECT_FALSE(scope.exists("Run1 Report"));
}

}  // namespace
}  // namespace torquinal
