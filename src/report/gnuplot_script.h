#pragma once

#include <string>

#include "io/writer.h"

namespace torquinal {

/// The gnuplot script "gnuplot_file.plt" in the report directory, written for
/// the pdfcairo terminal and run later by the batch script.

/// Opens the script and writes its header (terminal, font, line types, grid,
/// number format and, for plots collected in one file, "all_plots.pdf"), when
/// plotting is on and the script is not open yet. Every plot writer calls it
/// before writing a plot. It also fixes the figure prefix: "Figures/" when
/// LaTeX is on or the plots go to separate files (the sub-directory is made),
/// else empty. With LaTeX on, grouping all plots in one file becomes grouping
/// per table, since the report needs one file per figure.
void open_gnuplot_script(Writer& out);

bool gnuplot_script_open();
/// The output list over the script (empty while it is not open).
OutputList gnuplot_output_list();

/// One settings paragraph each, written to the open script (nothing while it
/// is closed): the title, label, tic and key fonts; the four line types (colour
/// or black and dashed); the grid line.
void write_font_block();
void write_line_types();
void write_grid_line();

/// Text made safe inside a gnuplot double-quoted string: a pair of grave
/// accents and a pair of apostrophes each become a double quote (so titles can
/// hold quotes), then every backslash and double quote is escaped.
std::string gnuplot_escape(const std::string& text);

/// A file-name part from a title or keyword: cut at the first '&', every '/'
/// replaced by '_'.
std::string figure_file_name(const std::string& text);

/// The start of one plotted item (a table, a fit): opens the script and, with LaTeX on, the
/// LaTeX files, writes the title paragraph and, for one file per item without LaTeX, the
/// item's "set output" line. Returns the item's figure base name, the figure prefix + `kind` +
/// "_" + the number with at least three digits; empty, with nothing written, when no file of
/// the script is active.
std::string start_plot_item(Writer& out, const std::string& title, const std::string& kind, unsigned number);

/// Writes the paragraph "set output" (which closes gnuplot's last PDF) and
/// closes the script; nothing when it is not open.
void close_gnuplot_script();

}  // namespace torquinal
