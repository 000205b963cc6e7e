/*
 * Writes the LaTeX side of the report and turns program text into LaTeX text. open_latex_files
 * writes the preamble and the template, then opens the two body files that other writers fill
 * through the output lists. The template's pointer in report_files() is the sign that the report
 * has started, so it is tested before the files are opened. The escaping functions work on strings
 * alone, while unique_label also keeps its counts in report_files(), which makes its result depend
 * on earlier calls.
 */
#include "report/latex_files.h"

#include <memory>

#include "io/file.h"
#include "io/program_info.h"
#include "report/plot_settings.h"
#include "report/report_files.h"

namespace torquinal {

namespace {

// The complete preamble as one string without a final newline, which write_plain_line supplies.
// Its macros are the interface to the table and figure writers: renaming one here breaks the lines
// they put into the body files.
std::string format_text(int paper)
{
    std::string text =
        "%\n"
        "% Report format written by " + program_name() + ".\n"
        "%\n"
        "\\pdfminorversion=7\n"
        "\\let\\mypdf\\pdfximage\n"
        "\\def\\pdfximage{\\immediate\\mypdf}\n";
    // A paper value other than letter or legal falls through to A4, both here and for the margins
    // below.
    if (paper == kPaperLetter) {
        text += "\\documentclass[oneside,letterpaper,11pt]{book}\n";
    } else if (paper == kPaperLegal) {
        text += "\\documentclass[oneside,legalpaper,11pt]{book}\n";
    } else {
        text += "\\documentclass[oneside,a4paper,11pt]{book}\n";
    }
    // The text width must hold the plots, which \newfig includes at their natural size. Letter and
    // legal leave 8.5 - 1.125 - 0.875 = 6.5 inches, A4 leaves 210 - 27.5 - 22.5 = 160 mm, and a
    // plot is 6 inches (152.4 mm) wide.
    if (paper == kPaperLetter || paper == kPaperLegal) {
        text += "\\usepackage[left=1.125in, top=1in, right=0.875in, bottom=0.75in]{geometry}\n";
    } else {
        text += "\\usepackage[left=27.5mm, top=25mm, right=22.5mm, bottom=20mm]{geometry}\n";
    }
    // \newtabpage and \newfigpage clear the page and give the next float the placement p, a page
    // of floats; \stoptable and \stopfigure put hp back, so the change lasts for one float. In
    // \preptable, \m first moves by a digit width less a minus width and then sets the minus, so
    // it takes up one digit width in all. \preptable also redefines \em as an exponent's "e-", so
    // it belongs inside a table, where the float's group ends the redefinition.
    text +=
        "\\usepackage[hidelinks]{hyperref}\n"
        "\\usepackage{graphicx}\n"
        "\\usepackage{booktabs}\n"
        "\\usepackage{caption}\n"
        "\\usepackage{titlesec}\n"
        "\\usepackage{tocloft}\n"
        "\\usepackage{indentfirst}\n"
        "\\usepackage{hyphenat}\n"
        "\\usepackage{blindtext}\n"
        "\\pagestyle{plain}\n"
        "\\titleformat{\\chapter}{\\normalfont\\Huge\\bfseries}{\\thechapter.}{0.5em}{}\n"
        "\\titleformat{\\section}{\\normalfont\\Large\\bfseries}{\\thesection.}{0.5em}{}\n"
        "\\titleformat{\\subsection}{\\normalfont\\large\\bfseries}{\\thesubsection.}{0.5em}{}\n"
        "\\counterwithout{figure}{chapter}\n"
        "\\counterwithout{table}{chapter}\n"
        "\\renewcommand{\\cftchapaftersnum}{.}\n"
        "\\renewcommand{\\cftsecaftersnum}{.}\n"
        "\\renewcommand{\\cftsubsecaftersnum}{.}\n"
        "\\renewcommand{\\cftfigaftersnum}{.}\n"
        "\\renewcommand{\\cfttabaftersnum}{.}\n"
        "\\setlength{\\cfttabnumwidth}{2.8em}\n"
        "\\setlength{\\cftfignumwidth}{2.8em}\n"
        "\\cftsetpnumwidth{2.3em}\n"
        "\\cftsetrmarg{2.8em plus1fil}\n"
        "\\makeatletter\n"
        "\\setlength{\\@fpsep}{15pt plus 0.33fil}\n"
        "\\makeatother\n"
        "\\setlength{\\abovecaptionskip}{6pt}\n"
        "\\newcommand{\\startfloat}[2]{\\begin{#1}[#2]}\n"
        "\\newcommand{\\starttable}{\\startfloat{table}{hp}}\n"
        "\\newcommand{\\stoptable}{\n"
        "    \\end{table}\n"
        "    \\renewcommand{\\starttable}{\\startfloat{table}{hp}}\n"
        "}\n"
        "\\newcommand{\\newtabpage}{\n"
        "    \\clearpage\n"
        "    \\renewcommand{\\starttable}{\\startfloat{table}{p}}\n"
        "}\n"
        "\\newcommand{\\startfigure}{\\startfloat{figure}{hp}}\n"
        "\\newcommand{\\stopfigure}{\n"
        "    \\end{figure}\n"
        "    \\renewcommand{\\startfigure}{\\startfloat{figure}{hp}}\n"
        "}\n"
        "\\newcommand{\\newfigpage}{\n"
        "    \\clearpage\n"
        "    \\renewcommand{\\startfigure}{\\startfloat{figure}{p}}\n"
        "}\n"
        "\\newcommand{\\newfig}[2]{\n"
        "    \\startfigure\n"
        "    \\centering\n"
        "    \\includegraphics{#1.pdf}\n"
        "    \\caption{#2}\n"
        "    \\label{fig:#1}\n"
        "    \\stopfigure\n"
        "}\n"
        "\\newdimen\\digitwidth\\setbox0=\\hbox{\\rm0}\\digitwidth=\\wd0\n"
        "\\newdimen\\minuswidth\\setbox0=\\hbox{$-$}\\minuswidth=\\wd0\n"
        "\\newcommand{\\preptable}{\n"
        "    \\centering\n"
        "    \\def\\m{\\kern\\digitwidth\\kern-\\minuswidth$-$}\n"
        "    \\def\\em{e$-$}\n"
        "    \\catcode`;=\\active\n"
        "}\n"
        "\\pdfsuppresswarningpagegroup=1\n"
        "\\extrafloats{1000}\n"
        "\\maxdeadcycles=2000";
    return text;
}

// The front matter, up to the main matter and the empty line after it.
std::string template_front()
{
    // Page anchors are off for the title page, whose number would otherwise clash with a later
    // page of the same number in hyperref. Before each list, the new page and \phantomsection come
    // ahead of the contents entry, so that the entry and its link point to the page where the list
    // begins.
    return "\\input{format}\n"
           "\n"
           "\\title{\\Huge\\bf " + program_name() + "-Generated \\LaTeX \\\\ Report Template}\n"
           "\\author{}\n"
           "%\\date{} % Activate to display a given date or no date\n"
           "\n"
           "\\begin{document}\n"
           "\\hypersetup{pageanchor=false}\n"
           "\\begin{titlepage}\n"
           "\\maketitle\n"
           "\\end{titlepage}\n"
           "\\hypersetup{pageanchor=true}\n"
           "\n"
           "\\frontmatter\n"
           "\n"
           "\\tableofcontents\n"
           "\n"
           "\\cleardoublepage\n"
           "\\phantomsection\n"
           "\\addcontentsline{toc}{chapter}{\\listtablename}\n"
           "\\listoftables\n"
           "\n"
           "\\cleardoublepage\n"
           "\\phantomsection\n"
           "\\addcontentsline{toc}{chapter}{\\listfigurename}\n"
           "\\listoffigures\n"
           "\n"
           "\\mainmatter\n";
}

// The body the user replaces, then the back matter that takes in the tables
// and figures of the run.
std::string template_body()
{
    // Chapters after \backmatter carry no number, which suits the preamble's \counterwithout
    // lines: tables and figures are numbered straight through instead of by chapter. The two
    // \input names must match the files opened in open_latex_files.
    return "\\chapter{Executive Summary}\n"
           "\\blindtext\\par\\blindtext\n"
           "\\chapter{Introduction}\n"
           "\\blindtext\\par\\blindtext\n"
           "\\section{A New Section}\n"
           "\\blindtext\n"
           "\\chapter{A New Chapter}\n"
           "\\blindtext\n"
           "\\section{A New Section}\n"
           "\\blindtext\n"
           "\\subsection{A new sub-section}\n"
           "\\blindtext\n"
           "\\subsubsection{A new sub-sub-section}\n"
           "\\blindtext\n"
           "\\paragraph{A new paragraph.}\n"
           "\\blindtext\n"
           "\\subparagraph{A new sub-paragraph.}\n"
           "\\blindtext\\par\\blindtext\\par\n"
           "\\chapter{Conclusions}\n"
           "\\blindtext\\par\\blindtext\n"
           "\n"
           "\\backmatter\n"
           "\n"
           "\\chapter{Acknowledgements}\n"
           "\\blindtext\n"
           "\\chapter{Nomenclature}\n"
           "\\chapter{References}\n"
           "\\chapter{Tables}\n"
           "\\input{tables}\n"
           "\\chapter{Figures}\n"
           "\\input{figures}\n"
           "\\end{document}";
}

}  // namespace

// Turning LaTeX off does not change this answer; only closing the files does.
bool latex_started()
{
    return report_files().latex_template != nullptr;
}

OutputList latex_tables_list()
{
    return make_output_list(report_files().latex_tables.get());
}

OutputList latex_figures_list()
{
    return make_output_list(report_files().latex_figures.get());
}

void open_latex_files(Writer& out)
{
    if (!latex_settings().on || latex_started()) return;
    ReportFiles& files = report_files();

    // Held locally and not in report_files(), since nothing is added to it after this one write.
    std::unique_ptr<OutFile> format;
    open_report_file(format, "format.tex", "LaTeX", out);
    if (format) {
        write_plain_line(make_output_list(format.get()), format_text(latex_settings().paper));
        format->close();
    }

    // Without the template nothing counts as started and no writer may write,
    // so the body files are opened only after it: a later retry then cannot
    // truncate tables already written.
    open_report_file(files.latex_template, "pdflatex_file.tex", "LaTeX", out);
    if (!files.latex_template) return;
    const OutputList template_list = make_output_list(files.latex_template.get());
    write_plain_line(template_list, template_front());
    write_plain_line(template_list, template_body());

    open_report_file(files.latex_tables, "tables.tex", "LaTeX", out);
    open_report_file(files.latex_figures, "figures.tex", "LaTeX", out);
}

// Clearing the template's slot makes latex_started() false, so a later open begins the files anew
// and the paper can be changed again. The label counts are left alone, so labels go on counting.
void close_latex_files()
{
    ReportFiles& files = report_files();
    for (std::unique_ptr<OutFile>* slot : {&files.latex_template, &files.latex_tables, &files.latex_figures}) {
        if (*slot) (*slot)->close();
        slot->reset();
    }
}

// Works in one pass over the input, so the backslashes and braces it inserts are not escaped in
// turn. A piece starts with an empty result, so a double quote at its head opens even when the
// caller puts text before it; split texts with that in mind.
std::string latex_escape_piece(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            // The length test comes first, so a backslash at the very end is treated as a plain
            // one.
            if (i + 1 < text.size() && text[i + 1] == 'n') {
                result += ", ";
                ++i;
            } else {
                // The empty braces end the command name; without them a following letter would
                // join it and a following blank would be swallowed.
                result += "\\textbackslash{}";
            }
            break;
        case '^': result += "\\textasciicircum{}"; break;
        case '~': result += "\\textasciitilde{}"; break;
        case '<': result += "\\textless{}"; break;
        case '>': result += "\\textgreater{}"; break;
        case '|': result += "\\textbar{}"; break;
        case '$':
        case '%':
        case '_':
        case '&':
        case '#':
        case '{':
        case '}':
            result += '\\';
            result += c;
            break;
        // Looks at the output, not the input, so a quote after a replaced line break opens as
        // well: a\n"b" gives a, ``b''.
        case '"': result += (result.empty() || result.back() == ' ') ? "``" : "''"; break;
        default: result += c; break;
        }
    }
    return result;
}

std::string latex_move_quotes(const std::string& text)
{
    std::string result = text;
    // Double quotes must go first. The single-quote pass would match the second apostrophe of x''.
    // and split the pair into x'.' instead of giving x.'' as here.
    for (std::size_t at = result.find("''."); at != std::string::npos; at = result.find("''.", at + 3)) {
        result.replace(at, 3, ".''");
    }
    for (std::size_t at = result.find("'."); at != std::string::npos; at = result.find("'.", at + 2)) {
        result.replace(at, 2, ".'");
    }
    return result;
}

// The quotes are moved after the escaping because only then are they apostrophes: "Fe". becomes
// ``Fe''. and then ``Fe.''.
std::string latex_escape(const std::string& text)
{
    return latex_move_quotes(latex_escape_piece(text));
}

std::string latex_number(const std::string& text)
{
    std::string result = text;
    if (result.size() > 1) {
        // The exponent goes first. In 1e-3 the only '-' belongs to the exponent, and the minus
        // step below would otherwise take it and give 1e\m3 instead of 1\em3.
        const std::size_t at = result.find("e-");
        if (at != std::string::npos) result.replace(at, 2, "\\em");
    }
    const std::size_t minus = result.find('-');
    if (minus != std::string::npos) result.replace(minus, 1, "\\m");
    return result;
}

namespace {

// Plain ASCII ranges, so the answer does not depend on the locale, and the bytes of a UTF-8 letter
// outside ASCII count as unsafe.
bool label_safe(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '-' || c == '.' || c == '/' || c == '+';
}

}  // namespace

std::string unique_label(const std::string& text)
{
    // A label is not typeset but read as it stands (a mixture name with '%'
    // would comment out the rest of its line) and becomes a hyperlink anchor,
    // so every other character is spelled as '-' and two hexadecimal digits.
    static const char* const kHex = "0123456789ABCDEF";
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        if (label_safe(c)) {
            label += c;
        } else {
            // Where char is signed, a byte above 127 is negative and would index kHex out of
            // range. As an unsigned value, 0xC3 splits into 12 and 3 and gives -C3.
            const auto byte = static_cast<unsigned char>(c);
            label += '-';
            label += kHex[byte >> 4];
            label += kHex[byte & 15];
        }
    }
    // Counted by the spelled label, so texts that end up spelled alike stay distinct: A%B and then
    // A-25B give A-25B_1 and A-25B_2. A first use starts from zero and gets 1.
    const int count = ++report_files().label_counts[label];
    return label + "_" + std::to_string(count);
}

}  // namespace torquinal
