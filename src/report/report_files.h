#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "io/file.h"

namespace torquinal {

class Writer;

/// The side files of the report, each absent until first needed and then kept
/// open until the end of the run.
struct ReportFiles {
    std::unique_ptr<OutFile> gnuplot;         // "gnuplot_file.plt"
    std::unique_ptr<OutFile> latex_template;  // "pdflatex_file.tex"; present = LaTeX started
    std::unique_ptr<OutFile> latex_tables;    // "tables.tex"
    std::unique_ptr<OutFile> latex_figures;   // "figures.tex"
    /// How often each label text was handed to `unique_label`.
    std::map<std::string, int> label_counts;
    /// The files that could not be opened, each reported once.
    std::set<std::string> unopened;
};
ReportFiles& report_files();

/// The file the report is named after and placed beside: the standard output
/// file when there is one, else the primary input; null when neither exists.
const File* report_base_file();

/// The name the report's side names derive from: the base file's name, else the
/// primary input's name, else the lower-case program name.
std::string report_source_name();

/// `name`'s side-file name for `word` (stem, separator, word in the stem's
/// letter case) with the separator replaced by a blank:
/// ("Run1.out", "Report") gives "Run1 Report", ("run_1", "Report") "run report".
std::string blank_side_name(const std::string& name, const std::string& word);

/// The report directory's name: `blank_side_name(report_source_name(), "Report")`.
std::string report_directory_name();

/// Opens `file_name` in the report directory into `slot` (its text replaced when
/// it is closed); the directory is created when the first attempt fails. On
/// success the file's working directory is the report directory and its path
/// the bare name. A
/// file that cannot be opened, or is a file of the run (an input, the output
/// file), is an error, written once for its path, that makes the run end with
/// exit code 1 ("Could not open <purpose> file \"<path>\"." and the system's
/// reason); the slot is left empty.
void open_report_file(std::unique_ptr<OutFile>& slot, const std::string& file_name,
                      const std::string& purpose, Writer& out);

}  // namespace torquinal
