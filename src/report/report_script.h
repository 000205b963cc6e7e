#pragma once

#include <string>

namespace torquinal {

class Writer;

/// Writes "make_report.bat" into the report directory when the gnuplot script
/// is open or the LaTeX files were started: it runs gnuplot, runs pdflatex
/// twice, copies the report (or all_plots.pdf) to a name derived from the
/// output file (adding " 1", " 2", ... while the copy fails, for example
/// because the PDF is open in a viewer) and opens it; or, when the plots went
/// to separate files, opens the "Figures" folder. Called once at the end of the
/// run, before the gnuplot script and the LaTeX files are closed.
void write_report_script(Writer& out);

/// The report's part of the end of a run: the batch script first, since it
/// asks which side files exist, then the gnuplot script gets its closing line,
/// then the LaTeX files are closed. `out` receives the warnings.
void finish_report(Writer& out);

/// A name made safe inside a double-quoted string of a batch file: '%' is
/// doubled (else the interpreter expands it), and a double quote or a control
/// character, which would end the string or the line, becomes '_'.
std::string batch_quoted_text(const std::string& text);

}  // namespace torquinal
