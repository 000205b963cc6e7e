#pragma once

#include <string>

#include "io/writer.h"

namespace torquinal {

/// The LaTeX report in the report directory: the preamble "format.tex" (float
/// and number macros; written once and closed), the template
/// "pdflatex_file.tex" that includes the others, and "tables.tex" and
/// "figures.tex", which collect the tables and figure entries of the run.

/// Starts the LaTeX files when LaTeX is on and they are not started yet. The
/// paper size in force is written into "format.tex" and fixed from then on.
void open_latex_files(Writer& out);

/// True once "pdflatex_file.tex" was opened.
bool latex_started();
/// Output lists over "tables.tex" and "figures.tex" (empty while absent).
OutputList latex_tables_list();
OutputList latex_figures_list();

/// Closes the template, the tables file and the figures file, adding nothing.
void close_latex_files();

/// Text from the input or the program made safe for LaTeX: the characters
/// \ ^ ~ < > | $ % _ & # { } become their escaped forms (so no input can
/// change what LaTeX does), a backslash followed by 'n' becomes ", ", a double quote
/// becomes `` when it stands first or after a blank and '' otherwise, and
/// closing quotes move behind a full stop.
std::string latex_escape(const std::string& text);

/// The escaping of `latex_escape` without moving closing quotes, for pieces of
/// a text whose LaTeX structure the program adds around them; finish the whole
/// text with `latex_move_quotes`.
std::string latex_escape_piece(const std::string& text);
/// "''." becomes ".''", then "'." becomes ".'".
std::string latex_move_quotes(const std::string& text);

/// A number text for a table cell whose ';' fill stands for digit-wide blanks:
/// the first "e-" becomes "\em" (when the text is longer than one character),
/// then the first remaining '-' becomes "\m" (a minus a digit wide).
/// -1.5e-3 gives \m1.5\em3.
std::string latex_number(const std::string& text);

/// The text, '_' and how often this same text (letter case counts) was handed
/// to this function in the run, this call included: a, a, b give a_1, a_2, b_1.
/// Characters other than letters, digits and : _ - . / + are spelled as '-'
/// and their two upper-case hexadecimal digits (tab:MIX_A%B gives
/// tab:MIX_A-25B_1), so a label made from an input name is safe in LaTeX.
std::string unique_label(const std::string& text);

}  // namespace torquinal
