/*
 * Ends the report at the close of a run by writing a batch script that builds and opens the
 * finished documents. A static initialiser registers finish_report as a finish action, so nothing
 * here calls it directly. The script is composed as one text from two facts, whether the gnuplot
 * script is open and whether LaTeX was started, and both must be read before the close calls that
 * follow.
 */
#include "report/report_script.h"

#include <memory>

#include "io/file.h"
#include "io/program_info.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "report/report_files.h"

namespace torquinal {

namespace {

// The program's finish runs it after the termination summary and the time line.
[[maybe_unused]] const bool finish_registered = (add_finish_action(&finish_report), true);

}  // namespace

std::string batch_quoted_text(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        if (c == '%') {
            // The cast keeps bytes above 0x7f from being negative where char is signed; otherwise
            // they would count as control characters and be replaced.
            result += "%%";
        } else if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            result += '_';
        } else {
            result += c;
        }
    }
    return result;
}

void finish_report(Writer& out)
{
    write_report_script(out);
    close_gnuplot_script();
    close_latex_files();
}

void write_report_script(Writer& out)
{
    const bool plots = gnuplot_script_open();
    const bool latex = latex_started();
    if (!plots && !latex) return;

    std::unique_ptr<OutFile> script;
    open_report_file(script, "make_report.bat", "script", out);
    // Without the script the run still goes on to close the gnuplot and LaTeX files.
    if (!script) return;

    std::string text;
    if (plots) text += "gnuplot gnuplot_file.plt\n";
    std::string pdf;
    std::string word;
    if (latex) {
        text += "pdflatex pdflatex_file.tex\n";
        // The second pass picks up the references and page numbers that the first one wrote to its
        // auxiliary files.
        text += "pdflatex pdflatex_file.tex\n";
        pdf = "pdflatex_file.pdf";
        word = "Report";
    } else if (plot_settings().group_mode == kGroupAll) {
        pdf = "all_plots.pdf";
        word = "Plots";
    }

    if (!pdf.empty()) {
        const std::string copy = batch_quoted_text(blank_side_name(report_source_name(), word));
        text += "if not exist " + pdf + " (\n";
        text += "\techo File " + pdf + " does not exist. Script exiting.\n";
        text += "\tpause\n";
        text += "\texit /b 1\n";
        text += ")\n";
        text += "set /a ver=0\n";
        // The quotes become part of the variable's value, so a name with blanks stays one argument
        // wherever %file% is used.
        text += "set file=\"" + copy + ".pdf\"\n";
        text += ":repeat\n";
        // Counted up before the "if" block because the interpreter expands %ver% when it reads the
        // whole block. If the first copy fails, ver is 1 and the next target ends in " 1.pdf",
        // then " 2.pdf".
        text += "set /a ver=ver+1\n";
        text += "copy " + pdf + " %file%\n";
        text += "if errorlevel 1 (\n";
        text += "\tset file=\"" + copy + " %ver%.pdf\"\n";
        text += "\tgoto :repeat\n";
        text += ")\n";
        text += "del " + pdf + "\n";
        text += "start \"\" %file%\n";
        text += "pause";
    } else if (plots) {
        text += "start \"\" Figures";
    }

    write_plain_line(make_output_list(script.get()), text);
    script->close();
}

}  // namespace torquinal
