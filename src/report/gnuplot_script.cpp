/*
 * Builds the gnuplot script that later draws the plots of a run. The file held in
 * report_files().gnuplot doubles as the state: while it is null the block writers do nothing, and
 * opening it writes the header and settles the figure prefix and the grouping in the shared plot
 * settings. Each plotted item then begins with start_plot_item. The block writers can run again in
 * mid-script, since gnuplot applies a setting to the plots that follow it. After
 * close_gnuplot_script the pointer is null again, so a later item starts a new script.
 */
#include "report/gnuplot_script.h"

#include <cstdio>
#include <vector>

#include "io/file.h"
#include "io/platform.h"
#include "io/text_format.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "report/report_files.h"

namespace torquinal {

namespace {

// A paragraph: at least one blank line before it, at least one owed after it.
void write_paragraph(const std::vector<std::string>& lines)
{
    write_lines(gnuplot_output_list(), lines, 1, 1);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not matched again: doubling the backslash in a\b gives a\\b and stops.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

bool gnuplot_script_open()
{
    return report_files().gnuplot != nullptr;
}

OutputList gnuplot_output_list()
{
    return make_output_list(report_files().gnuplot.get());
}

void open_gnuplot_script(Writer& out)
{
    PlotSettings& settings = plot_settings();
    if (!settings.plotting || gnuplot_script_open()) return;
    std::unique_ptr<OutFile>& script = report_files().gnuplot;
    open_report_file(script, "gnuplot_file.plt", "plotting", out);
    if (!script) return;

    // Cleared first, so that a directory that cannot be made leaves figure names without a
    // directory part.
    settings.figure_prefix.clear();
    if (latex_settings().on || settings.group_mode != kGroupAll) {
        if (make_directory(script->working_dir + "/Figures")) settings.figure_prefix = "Figures/";
    }

    // The header follows the interpreter line directly, without spacing.
    const OutputList list = gnuplot_output_list();
    const std::string font = gnuplot_escape(settings.font);
    write_plain_line(list, "#!/usr/local/bin/gnuplot");
    write_plain_line(list, "set terminal pdfcairo size 6in,4in linewidth 2.0 font \"" + font +
                               ",8\" fontscale " + format_general(settings.font_factor, 6));
    if (script->is_active()) script->owe_blank_lines(1);

    write_font_block();
    write_line_types();
    write_grid_line();
    write_paragraph({"set format \"%h\""});

    // With LaTeX on, no output line is written here or in start_plot_item; the PDF of each figure
    // is left to the caller, who gets its base name.
    if (latex_settings().on) {
        if (settings.group_mode == kGroupAll) settings.group_mode = kGroupExperiment;
    } else if (settings.group_mode == kGroupAll) {
        write_paragraph({"set output \"all_plots.pdf\""});
    }
}

void write_font_block()
{
    if (!gnuplot_script_open()) return;
    const std::string font = gnuplot_escape(plot_settings().font);
    write_paragraph({
        "set title font \"" + font + ":Bold,10\" noenhanced",
        "set xlabel font \"" + font + ":Bold,8\" noenhanced",
        "set ylabel font \"" + font + ":Bold,8\" noenhanced",
        "set tics out nomirror font \"" + font + ",6\"",
        "set key outside right center spacing 1.25 font \"" + font + ",6\"",
    });
}

// Monochrome lines are told apart by dashes (types 1 and 4) and by their point types. In colour
// both suffixes are empty, so no line colour is set.
void write_line_types()
{
    if (!gnuplot_script_open()) return;
    const bool colour = plot_settings().colour;
    const std::string dashed = colour ? "" : " linecolor black dashtype (8,4)";
    const std::string black = colour ? "" : " linecolor black";
    write_paragraph({
        "set linetype 1 linewidth 2 pointtype 7" + dashed,
        "set linetype 2 linewidth 2 pointtype 5" + black,
        "set linetype 3 linewidth 2 pointtype 6" + black,
        "set linetype 4 linewidth 2 pointtype 4" + dashed,
    });
}

// The grid is switched off explicitly, because a change in mid-script has to cancel the grid line
// written earlier.
void write_grid_line()
{
    if (!gnuplot_script_open()) return;
    write_paragraph({plot_settings().grid ? "set grid linetype -1 linewidth 0.5 linecolor \"gray\""
                                          : "unset grid"});
}

std::string gnuplot_escape(const std::string& text)
{
    // Backslashes first, so that only the ones the input held are doubled.
    std::string result = text;
    replace_all(result, "\\", "\\\\");
    replace_all(result, "``", "\"");
    replace_all(result, "''", "\"");
    // Quotes come last, so those just made from accent and apostrophe pairs are escaped too:
    // ``Fe'' becomes "Fe" and then \"Fe\".
    replace_all(result, "\"", "\\\"");
    return result;
}

std::string start_plot_item(Writer& out, const std::string& title, const std::string& kind, unsigned number)
{
    open_gnuplot_script(out);
    const OutputList script = gnuplot_output_list();
    if (!output_list_active(script)) return std::string();
    const bool latex = latex_settings().on;
    if (latex) open_latex_files(out);

    write_lines(script, {"set title \"" + gnuplot_escape(title) + "\"", "show title"}, 1, 0);
    char number_text[16];
    // Three digits are a minimum: 7 gives 007 and 1234 stays 1234.
    std::snprintf(number_text, sizeof number_text, "%03u", number);
    const std::string base = figure_prefix() + kind + "_" + number_text;
    if (plot_settings().group_mode == kGroupExperiment && !latex)
        write_plain_line(script, "set output \"" + base + ".pdf\"");
    return base;
}

std::string figure_file_name(const std::string& text)
{
    // Without an '&' the whole text is kept. A blank before the '&' stays: "A/B & C" gives "A_B"
    // and one blank.
    std::string result = text.substr(0, text.find('&'));
    for (char& c : result) {
        if (c == '/') c = '_';
    }
    return result;
}

void close_gnuplot_script()
{
    if (!gnuplot_script_open()) return;
    // Has to be written before the file is closed; the reset afterwards is what makes
    // gnuplot_script_open() false.
    write_paragraph({"set output"});
    report_files().gnuplot->close();
    report_files().gnuplot.reset();
}

}  // namespace torquinal
