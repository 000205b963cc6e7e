/*
 * Writes a characterisation as a text report and as LaTeX tables. Both print the component table
 * first and the interaction parameters after it, the text as a full matrix and LaTeX as a lower
 * triangle cut into page-sized parts. The LaTeX column layout and the zeros for missing parameters
 * come from complete(), so that has to run before write_latex().
 */
#include "fluid/charzation.h"

#include "io/file.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"

#include <algorithm>
#include <sstream>

namespace torquinal {

namespace {

std::string title_of(const std::string& kind, const std::string& name)
{
    return name.empty() ? kind : kind + " \"" + name + "\"";
}

// Text longer than the width is returned whole, not cut.
std::string padded(const std::string& text, int width, bool right)
{
    const std::string fill(std::size_t(std::max(width - static_cast<int>(text.size()), 0)), ' ');
    return right ? fill + text : text + fill;
}

// The interaction-parameter matrix as text: a line of names, each centred over its rule
// segment, the rule, and one row per component with the diagonal shown as "0.0".
std::vector<std::string> bip_matrix_lines(const Charzation& charz)
{
    const int n = charz.count();
    std::string names;
    std::string rule(11, ' ');
    int previous = 0;
    for (int i = 0; i < n; ++i) {
        const std::string& name = charz.component(i).name.name();
        const int h = static_cast<int>(name.size());
        // Each column is 10 characters wide after a margin of 11. A name of 2 characters ends 7
        // into its column and the next gap adds (9 - 2) / 2 = 3, which makes 10 again. This holds
        // for names of up to 9 characters.
        const int gap = i == 0 ? 11 : (9 - previous) / 2;
        names += padded(name, gap + (h + 12) / 2, true);
        rule += " ---------";
        previous = h;
    }
    std::vector<std::string> lines{names, rule};
    for (int j = 0; j < n; ++j) {
        std::string row = padded(charz.component(j).name.name(), 10, false);
        // The diagonal text is 10 characters wide like the other cells, so the columns stay in
        // line.
        for (int k = 0; k < n; ++k) row += k == j ? "   0.0    " : format_fixed(charz.bip(j, k), 10, 5);
        lines.push_back(row);
    }
    return lines;
}

// The lower triangle of the interaction parameters as LaTeX tables: column groups of
// nearly equal width, each split into parts that fit on a page.
void write_bip_latex(const Charzation& charz, const std::string& title, const OutputList& list)
{
    const int count = charz.count();
    int last = -1;
    // Searches from the right for the last column with a non-zero value below the diagonal.
    // Columns after it would be all zeros and are left out, and with none at all no table is
    // written.
    for (int i = count - 2; i >= 0 && last < 0; --i)
        for (int k = i + 1; k < count; ++k)
            if (charz.bip(k, i) != 0.0) {
                last = i;
                break;
            }
    if (last < 0) return;
    const int columns = last + 1;
    // At most 5 columns per group: 7 columns have last = 6, so 6 / 2 + 1 = 4 and the groups hold 4
    // and 3. With 5 columns, 4 / 1 + 1 = 5 keeps them together.
    const int group = last / (last / 5 + 1) + 1;
    const int paper = latex_settings().paper;
    const int page_rows = paper == kPaperLetter ? 44 : paper == kPaperLegal ? 60 : 48;
    const std::string caption = "Binary Interaction Parameters for " + latex_escape(title);

    bool first_part = true;
    for (int c = 0; c < columns; c += group) {
        const int c_end = std::min(columns, c + group);
        // One less than the number of rows below the diagonal of column c, which makes the
        // division below round up. With 48 rows to a page, 60 rows give d = 59 and 59 / 2 + 1 =
        // 30, two equal parts.
        const int d = count - c - 2;
        const int part_rows = d / (d / page_rows + 1) + 1;
        // Starts at c + 1 because the rows above have nothing below the diagonal in this group.
        for (int r = c + 1; r < count; r += part_rows) {
            const int r_end = std::min(count, r + part_rows);
            std::string head = "\\starttable\n";
            if (first_part) {
                head += "\\ContinuedFloat*\n\\caption{" + caption + "}\n\\label{" + unique_label("tab:BIPS") + "}\n";
            } else {
                // The empty optional argument keeps the continued parts out of the list of tables.
                head += "\\ContinuedFloat\n\\caption[]{" + caption + " (cont.)}\n";
            }
            first_part = false;
            // Makes the semicolon a space as wide as a digit, which the headings and the padded
            // numbers below rely on.
            head += "\\preptable\n\\def;{\\kern\\digitwidth}\n\\begin{tabular}{l" + std::string(std::size_t(c_end - c), 'c')
                    + "}\n\\toprule\n";
            for (int k = c; k < c_end; ++k)
                head += "\t& \\textbf{;" + latex_escape(charz.component(k).name.name()) + "}";
            head += "\t\\tabularnewline\n\\midrule";
            write_line(list, head, 0, 0);
            for (int j = r; j < r_end; ++j) {
                std::string row = "\\textbf{" + latex_escape(charz.component(j).name.name()) + "}";
                for (int k = c; k < c_end; ++k) {
                    if (k < j) {
                        std::string number = format_fixed(charz.bip(j, k), 5);
                        // A value such as 0.01200 has 7 characters and gets one semicolon in
                        // front, so it lines up with -0.01200.
                        if (number.size() < 8) number.insert(0, 8 - number.size(), ';');
                        row += "\t& " + latex_number(number);
                    } else {
                        // An empty cell still needs its separator to keep the column count.
                        row += "\t&";
                    }
                }
                row += "\t\\tabularnewline";
                write_plain_line(list, row);
            }
            write_line(list, "\\bottomrule\n\\end{tabular}\n\\stoptable", 0, 1);
        }
    }
}

}  // namespace

void Charzation::report(const OutputList& list)
{
    if (!output_list_active(list)) return;
    const std::string title = title_of("Fluid Characterization", name());
    write_line(list, title, 2, 0);
    write_line(list, std::string(title.size(), '='), 0, 1);
    if (basis_name() != nullptr) write_line(list, "Base Characterization: \"" + *basis_name() + "\"", 1, 0);

    std::ostringstream model;
    // Looks at the handle instead of calling eos(), so a characterisation without a model is shown
    // as "Default".
    model << "EOS: " << (eos_handle() ? eos_handle()->name() : std::string("Default"));
    if (viscosity_temperature.value > 0.0) {
        model << "\nViscosity Temperature: " << viscosity_temperature.display() << ' '
              << (viscosity_temperature.unit != nullptr ? viscosity_temperature.unit_label() : std::string());
    }
    write_line(list, model.str(), 0, 1);

    if (count() > 0) {
        write_line(list, "Critical Properties:", 1, 1);
        component_table.print(list, 2, 1, 0);
    }
    if (has_bips()) {
        write_line(list, "Binary Interaction Parameters:", 1, 0);
        const std::vector<std::string> lines = bip_matrix_lines(*this);
        // The name line goes through write_line() for its spacing; the rule and the rows follow as
        // plain lines. The first two lines exist even without components.
        write_line(list, lines[0], 1, 0);
        for (std::size_t i = 1; i < lines.size(); ++i) write_plain_line(list, lines[i]);
    }
    owe_blank_lines(list, 2);
}

// The LaTeX files are opened before their output list is fetched and tested. Without the layout
// switch just the user's own table lines are written, and no interaction parameters.
void Charzation::write_latex(Writer& out)
{
    if (!latex_settings().on || count() <= 0) return;
    open_latex_files(out);
    const OutputList list = latex_tables_list();
    if (!output_list_active(list)) return;
    const std::string title = title_of("Characterization", name());
    if (!latex) {
        component_table.write_user_latex("Component Properties for " + title, "", 0, out);
        return;
    }
    // Two lines mean that complete() found a or b columns and separated the model's properties
    // from the physical ones.
    if (component_table.latex_count() > 1) {
        component_table.write_latex("Essential EOS Properties for " + title,
                                    "Essential Physical Properties for " + title, 0, out);
    } else {
        component_table.write_latex("Essential Properties for " + title, "", 0, out);
    }
    if (has_bips()) write_bip_latex(*this, title, list);
    component_table.write_user_latex("Additional Properties for " + title, "", 0, out);
}

}  // namespace torquinal
