/*
 * Writes the rows of a table as LaTeX tabulars to the tables output list, with one run of tabulars
 * for each requested line of column indices. Long tables are cut into parts that fit a page, each
 * with its own caption, titles and rules; the first part opens a new caption and the later ones
 * continue it. Measuring comes before printing: the title pass calls measure_width() on each
 * chosen column, and only then do the rows ask for width().
 */
#include "table/table.h"

#include <algorithm>
#include <sstream>

#include "io/writer.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/table_labels.h"
#include "units/units.h"

namespace torquinal {

namespace {

// Rows per page of a table part for the paper in force.
std::size_t rows_per_page(int paper)
{
    if (paper == kPaperLetter) return 43;
    if (paper == kPaperLegal) return 59;
    return 47;
}

// A cell as LaTeX: text escaped, numbers filled with ';' (a digit-wide blank)
// to the column's width and their minus signs set a digit wide.
std::string latex_cell(const AnyColumn& column, std::size_t row, bool bold_text)
{
    std::ostringstream cell;
    cell.fill(';');
    if (!column.is_numeric()) {
        column.write_cell(row, cell);
        const std::string text = latex_escape(cell.str());
        return bold_text ? "\\textbf{" + text + "}" : text;
    }
    // A stream's width holds for the next formatted insertion only, so it is set immediately
    // before the cell is written.
    cell.width(column.width());
    column.write_cell(row, cell);
    return latex_number(cell.str());
}

}  // namespace

void Table::write_latex_tables(const std::vector<LaTeXLine>& lines, const std::string& caption,
                               const std::string& second_caption, int, Writer& out)
{
    // Zero rows must be turned away here because rows - 1 below is unsigned and would wrap round.
    if (!latex_settings().on || columns_.empty() || lines.empty() || row_count_ == 0) return;
    open_latex_files(out);
    const OutputList list = latex_tables_list();
    if (!output_list_active(list)) return;

    const std::size_t rows = row_count_;
    const std::size_t limit = rows_per_page(latex_settings().paper);
    // Parts of nearly equal length, none longer than a page.
    const std::size_t parts = (rows - 1) / limit + 1;
    // Rounding up keeps the parts even: with a limit of 47, 100 rows give 99 / 47 + 1 = 3 parts of
    // 99 / 3 + 1 = 34 rows, that is 34, 34 and 32.
    const std::size_t part_rows = (rows - 1) / parts + 1;

    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::vector<AnyColumn*> columns;
        for (int index : lines[l].columns) {
            if (index >= 0 && static_cast<std::size_t>(index) < columns_.size()) {
                columns.push_back(columns_[static_cast<std::size_t>(index)].get());
            }
        }
        // Indices outside the table were dropped above; a line left with no column writes nothing.
        if (columns.empty()) continue;
        bool units = false;
        // A single column with a unit text is enough to call for the units row.
        for (const AnyColumn* column : columns) units = units || !last_label(column->unit).empty();

        // A second caption opens a new caption at the second line; lines after that continue under
        // it.
        const bool own_second = l == 1 && !second_caption.empty();
        const std::string& title = (l == 0 || second_caption.empty()) ? caption : second_caption;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t first = part * part_rows;
            const std::size_t last = std::min(rows, first + part_rows);
            if (first >= last) break;
            std::string opening = "\\starttable\n";
            if (part == 0 && (l == 0 || own_second)) {
                opening += "\\ContinuedFloat*\n\\caption{" + latex_escape(title) + "}\n\\label{" +
                           unique_label("tab:Table") + "}\n";
            } else {
                opening += "\\ContinuedFloat\n\\caption[]{" + latex_escape(title) + " (cont.)}\n";
            }
            opening += "\\preptable\n\\def;{\\kern\\digitwidth}\n\\begin{tabular}{";
            for (std::size_t c = 0; c < columns.size(); ++c) {
                // A text column is set left only in first place; all others are centred.
                opening += (c == 0 && !columns[c]->is_numeric()) ? 'l' : 'c';
            }
            opening += "}\n\\toprule";
            write_lines(list, {opening}, 0, 0);

            std::string titles;
            std::string unit_row;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                AnyColumn& column = *columns[c];
                const std::string separator = c > 0 ? "\t& " : "";
                const std::int64_t width = column.measure_width();
                // The label is chosen for half the measured width, so a column 9 wide asks for a
                // label of 4.
                const std::string* label = column.heading->label_for_width(static_cast<int>(width / 2));
                titles += separator + (column.is_numeric() ? "\\textbf{;" : "\\textbf{") +
                          latex_escape(label != nullptr ? *label : std::string()) + "}";
                const std::string unit = last_label(column.unit);
                unit_row += separator + "\\textbf{;" + (unit.empty() ? std::string() : latex_escape("(" + unit + ")")) + "}";
            }
            write_plain_line(list, titles + "\t\\tabularnewline");
            if (units) write_plain_line(list, unit_row + "\t\\tabularnewline");
            write_plain_line(list, "\\midrule");

            for (std::size_t row = first; row < last; ++row) {
                std::string text = latex_cell(*columns[0], row, true);
                for (std::size_t c = 1; c < columns.size(); ++c) text += "\t& " + latex_cell(*columns[c], row, false);
                write_lines(list, {text + "\t\\tabularnewline"}, 0, 0);
            }
            write_plain_line(list, "\\bottomrule");
            write_plain_line(list, "\\end{tabular}");
            write_line(list, "\\stoptable", 0, 1);
        }
    }
}

}  // namespace torquinal
