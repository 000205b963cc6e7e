/*
 * Formats a mixture's composition as a text table and as a LaTeX table. write_mixture_report
 * decides from the keyword and the LaTeX settings which of the two is written. Both tables take
 * their rows from row_range and their fractions from share, then turn the numbers into strings
 * through helpers that choose between fixed and scientific notation by size and pad to a column
 * width. The mixture is only read, and its totals are fetched once per table so that the fractions
 * in a column share one divisor.
 */
#include "lab/mixture_report.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "command/keyword.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/writer.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"

namespace torquinal {

namespace {

// The format must take an int precision followed by a double, as "%.*f" does. snprintf bounds the
// text to the buffer, 63 characters and the terminator.
std::string printf_text(const char* format, int decimals, double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, decimals, x);
    return buffer;
}

std::string fixed(double x, int decimals) { return printf_text("%.*f", decimals, x); }
std::string scientific(double x, int decimals) { return printf_text("%.*e", decimals, x); }

// Text at or beyond the width comes back whole, so a long number widens its row and loses no
// digits. The test also keeps the unsigned subtraction from wrapping round.
std::string right(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string left(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The fewest decimals (0 to 8) that print the total in at least 8 characters.
int total_decimals(double total)
{
    // Decimals are added until the text is long enough: 1234.5 gives "1234.500" at p = 3, and a
    // total of 0 gives "0.000000" at p = 6.
    for (int p = 0; p <= 8; ++p) {
        if (fixed(total, p).size() >= 8) return p;
    }
    // Reached for infinities and NaN, whose text does not grow with the precision; a finite number
    // has at least 10 characters at p = 8.
    return 8;
}

std::string fraction_text(double x)
{
    // A part of a total that is all but zero (amounts that cancel) has no fraction to show.
    if (!std::isfinite(x)) return std::string();
    const double a = std::fabs(x);
    // From this limit on, six decimals would round to 10000.000000 or more.
    if (a >= 9999.9999995) return scientific(x, 5);
    // Small parts would lose their digits in six decimals: 0.00005 prints as 5.00e-05, while
    // 0.0001 still prints as 0.000100. Zero is kept out so that it prints as 0.000000.
    if (a > 0.0 && a < 9.95e-05) return scientific(x, 2);
    return fixed(x, 6);
}

// A fraction for a LaTeX cell: ';' is a blank one digit wide in the tables' preamble.
std::string latex_fraction(double x)
{
    if (!std::isfinite(x)) return std::string();
    const double a = std::fabs(x);
    std::string text;
    if (a > 0.0 && a < 9.95e-05) {
        text = (x > 0.0 ? ";" : "") + scientific(x, 2);
    } else if (a >= 9.9999995) {
        // Six decimals would give two digits before the point from here on. The ';' stands where a
        // negative number has its minus sign, so the digits line up.
        text = (x > 0.0 ? ";" : "") + scientific(x, 5);
    } else {
        text = fixed(x, 6);
        // Nine characters hold a sign, one digit, the point and six decimals: 0.25 becomes
        // ";0.250000", while "-0.250000" is full already.
        if (text.size() < 9) text = std::string(9 - text.size(), ';') + text;
    }
    return latex_number(text);
}

// A part of a total as a fraction, 0 of an empty total. Divided, not multiplied by the
// reciprocal: the reciprocal of a subnormal total overflows.
double share(double part, double total)
{
    return total != 0.0 ? part / total : 0.0;
}

struct RowRange {
    int first = 0;
    int end = 0;  // one past the last row; equal to first when there is none
};

// Zero rows between the first and last nonzero ones stay in the range: amounts 0, 2, 0, 3, 0 give
// first = 1 and end = 4.
RowRange row_range(const Tank& mixture)
{
    RowRange r;
    const int n = mixture.size();
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i) {
        if (mixture.moles(i) != 0.0 || mixture.mass(i) != 0.0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first >= 0) {
        r.first = first;
        r.end = last + 1;
    }
    return r;
}

std::string component_name(const Tank& mixture, int i)
{
    return mixture.charzation()->component(i).name.name();
}

}  // namespace

void write_mixture_table(const OutputList& list, const std::string& name, const Tank& mixture)
{
    if (!output_list_active(list)) return;
    const std::string title = "Mixture \"" + name + "\" Compositions";
    write_lines(list, {title, std::string(title.size(), '=')}, 2, 1);

    const double moles = mixture.total_moles();
    const double mass = mixture.total_mass();
    // The decimals follow from the total and serve the whole column, so the decimal points line
    // up.
    const int pm = total_decimals(moles);
    const int pw = total_decimals(mass);
    const std::string dashes = "----------     ----------     ----------     ----------     ----------";

    std::vector<std::string> lines{"Component         Moles       Mole Fracs        Mass        Mass Fracs", dashes};
    const RowRange rows = row_range(mixture);
    for (int i = rows.first; i < rows.end; ++i) {
        lines.push_back(left(component_name(mixture, i), 9) + right(fixed(mixture.moles(i), pm), 15) +
                        right(fraction_text(share(mixture.moles(i), moles)), 15) +
                        right(fixed(mixture.mass(i), pw), 15) +
                        right(fraction_text(share(mixture.mass(i), mass)), 15));
    }
    lines.push_back(dashes);
    // Dividing a total by itself shows 1.000000, or 0.000000 for an empty mixture; the printed
    // fractions are not summed.
    lines.push_back(left("Totals:", 9) + right(fixed(moles, pm), 15) + right(fixed(share(moles, moles), 6), 15) +
                    right(fixed(mass, pw), 15) + right(fixed(share(mass, mass), 6), 15));
    write_lines(list, lines, 1, 2);
}

void write_mixture_latex(const OutputList& list, const std::string& name, const Tank& mixture, int paper)
{
    const RowRange rows = row_range(mixture);
    const int r = rows.end - rows.first;
    // An empty mixture has nothing to tabulate.
    if (r <= 0 || !output_list_active(list)) return;

    const int page_rows = paper == kPaperLetter ? 44 : paper == kPaperLegal ? 60 : 47;
    // Both divisions round up, which spreads the rows evenly: 100 rows at 47 a page make 3 parts
    // of 34, 34 and 32 rows, not 47, 47 and 6.
    const int parts = (r - 1) / page_rows + 1;
    const int part_rows = (r - 1) / parts + 1;
    const double moles = mixture.total_moles();
    const double mass = mixture.total_mass();
    const std::string title = latex_escape("Mixture \"" + name + "\" Compositions");

    int row = rows.first;
    for (int part = 0; part < parts; ++part) {
        std::string head = "\\starttable\n";
        // The label is set once, in the first part, so references have one target. Later parts
        // give \caption an empty optional argument, which keeps them out of the list of tables.
        if (part == 0) {
            head += "\\ContinuedFloat*\n\\caption{" + title + "}\n\\label{" + unique_label("tab:MIX_" + name) + "}\n";
        } else {
            head += "\\ContinuedFloat\n\\caption[]{" + title + " (cont.)}\n";
        }
        head += "\\preptable\n\\def;{\\kern\\digitwidth}\n\\begin{tabular}{lcc}\n\\toprule\n"
                "\\textbf{Component}\t& \\textbf{Mole Fractions}\t& \\textbf{Mass Fractions}"
                "\t\\tabularnewline\n\\midrule";
        write_lines(list, {head}, 0, 0);

        // The last part takes what is left, since part_rows is rounded up. The row counter runs on
        // from part to part.
        const int end = part + 1 == parts ? rows.end : row + part_rows;
        for (; row < end; ++row) {
            write_plain_line(list, "\\textbf{" + latex_escape(component_name(mixture, row)) + "}\t& " +
                                       latex_fraction(share(mixture.moles(row), moles)) + ";\t& " +
                                       latex_fraction(share(mixture.mass(row), mass)) + ";\t\\tabularnewline");
        }
        if (part + 1 == parts) {
            const double mw = share(mass, moles);
            // Two decimals would round to 100000000.00 at this limit, so larger weights go to
            // scientific notation.
            const std::string mw_text = std::fabs(mw) >= 99999999.995 ? scientific(mw, 5) : fixed(mw, 2);
            write_plain_line(list, std::string("\\midrule\n\\textbf{MW}\t& \t& \\textbf{") + (mw >= 0.0 ? ";" : "") +
                                       latex_number(mw_text) + ";}\t\\tabularnewline");
        }
        write_lines(list, {"\\bottomrule\n\\end{tabular}\n\\stoptable"}, 0, 1);
    }
}

void write_mixture_report(Writer& out, const std::string& keyword, const std::string& name, const Tank& mixture,
                          bool final_evaluation)
{
    // The two tests are independent: a keyword matching "L&" gets the text table as well as the
    // LaTeX one.
    if (keyword_compare(keyword, "Q&") != 0) write_mixture_table(out.results(), name, mixture);
    if (keyword_compare(keyword, "L&") == 0 && latex_settings().on && final_evaluation) {
        open_latex_files(out);
        write_mixture_latex(latex_tables_list(), name, mixture, latex_settings().paper);
    }
}

}  // namespace torquinal
