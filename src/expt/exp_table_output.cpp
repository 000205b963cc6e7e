#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "command/keyword.h"
#include "expt/exp_table.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/table_labels.h"
#include "units/units.h"

namespace torquinal {

namespace {

bool compared(const AnyColumn& column)
{
    return column.heading->print_group < 0;
}

std::string first_spelling(const AnyColumn& column)
{
    return column.heading->spellings().empty() ? std::string() : column.heading->spellings().front();
}

// An axis label: the heading's longest label and, when the unit has a name, the unit.
std::string axis_label(const AnyColumn& column)
{
    std::string label = first_label(column.heading);
    const std::string unit = first_label(column.unit);
    if (!unit.empty()) label += " (" + unit + ")";
    return label;
}

std::string centred(const std::string& text, std::int64_t width)
{
    const std::int64_t spare = std::max<std::int64_t>(width - static_cast<std::int64_t>(text.size()), 0);
    return std::string(static_cast<std::size_t>(spare - spare / 2), ' ') + text +
           std::string(static_cast<std::size_t>(spare / 2), ' ');
}

std::string right_trimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A data cell right-aligned in `width`; "NaN" for a missing or failed value, which gnuplot
// leaves out of its curves.
std::string data_cell(const AnyColumn& column, std::size_t row, std::int64_t width)
{
    std::ostringstream bare;
    column.write_cell(row, bare);
    std::string text = column.is_missing(row) || bare.str().empty() ? std::string("NaN") : bare.str();
    if (static_cast<std::int64_t>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width - static_cast<std::int64_t>(text.size())), ' ');
    return text;
}

std::string experiment_base(std::uint32_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(number));
    return figure_prefix() + "Expt_" + text;
}

// One column of the gnuplot data block.
struct BlockColumn {
    const AnyColumn* column;
    bool compared;
    std::int64_t u;       // width of each cell
    std::int64_t area;    // cells of the column
    std::int64_t width;   // with its margins
    std::string title;
    std::string subtitle;
};

// The data block's layout: one block column per selected column, and the data index of every
// table column that the block holds. A compared column takes two indices (measured,
// calculated); a key column that repeats an earlier one shares its index.
struct DataBlock {
    std::vector<BlockColumn> columns;
    std::map<std::size_t, int> index;

    int index_of(int column) const
    {
        const auto found = index.find(static_cast<std::size_t>(column));
        return found == index.end() ? 0 : found->second;
    }
};

// The cell width, title and subtitle of one column of the block: "Expt" and "Calc" under the
// title of a compared column, the unit under the title of a key column.
BlockColumn block_column(AnyColumn& column)
{
    BlockColumn b{&column, compared(column), 0, 0, 0, {}, {}};
    const std::int64_t w = column.measure_width();
    const std::string unit = last_label(column.unit);
    if (b.compared) {
        b.u = std::max<std::int64_t>(w, 4);
        b.area = 2 * b.u + 2;
        const std::int64_t room = unit.empty() ? b.area : b.area - static_cast<std::int64_t>(unit.size()) - 3;
        const std::string* label = column.heading->label_for_width(static_cast<int>(room));
        b.title = (label != nullptr ? *label : std::string()) + (unit.empty() ? "" : " (" + unit + ")");
        b.subtitle = "Expt" + std::string(static_cast<std::size_t>(w < 4 ? 2 : w - 2), ' ') + "Calc";
    } else {
        b.u = std::max<std::int64_t>(w, 3);
        b.area = b.u;
        if (!unit.empty()) {
            b.title = last_label(column.heading);
            b.subtitle = "(" + unit + ")";
        } else {
            b.subtitle = last_label(column.heading);
        }
    }
    b.width = std::max({static_cast<std::int64_t>(b.title.size()), static_cast<std::int64_t>(b.subtitle.size()),
                        b.area}) +
              2;
    if ((b.width - b.area) % 2 != 0) ++b.width;
    return b;
}

DataBlock plan_data_block(const std::vector<std::unique_ptr<AnyColumn>>& columns,
                          const std::vector<std::size_t>& selected)
{
    DataBlock data;
    int next = 1;
    for (std::size_t index : selected) {
        data.index[index] = next;
        data.columns.push_back(block_column(*columns[index]));
        next += data.columns.back().compared ? 2 : 1;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (data.index.count(i) != 0) continue;
        for (std::size_t j = 0; j < i; ++j) {
            const auto found = data.index.find(j);
            if (found != data.index.end() && columns[j]->heading == columns[i]->heading &&
                columns[j]->unit == columns[i]->unit) {
                data.index[i] = found->second;
                break;
            }
        }
    }
    return data;
}

// "$Expt << END", the titles, subtitles and rule, a line per stage, "END".
void write_data_block(const OutputList& script, const DataBlock& data, std::size_t stages)
{
    const std::vector<BlockColumn>& block = data.columns;
    write_line(script, "$Expt << END", 1, 0);
    std::string titles = "#", subtitles = "#", rule = "#";
    for (std::size_t c = 0; c < block.size(); ++c) {
        const std::string gap = c > 0 ? "   " : "";
        titles += gap + centred(block[c].title, block[c].width);
        subtitles += gap + centred(block[c].subtitle, block[c].width);
        rule += gap + std::string(static_cast<std::size_t>(block[c].width), '-');
    }
    write_plain_line(script, right_trimmed(titles));
    write_plain_line(script, right_trimmed(subtitles));
    write_plain_line(script, rule);
    for (std::size_t j = 0; j < stages; ++j) {
        std::string line = " ";
        for (std::size_t c = 0; c < block.size(); ++c) {
            const BlockColumn& b = block[c];
            if (c > 0) line += "   ";
            const std::string cells = b.compared
                                          ? data_cell(*b.column, j, b.u) + data_cell(*b.column, stages + j, b.u + 2)
                                          : data_cell(*b.column, stages + j, b.u);
            line += centred(cells, b.width);
        }
        write_plain_line(script, right_trimmed(line));
    }
    write_line(script, "END", 0, 1);
}

// Where the panels of one experiment go: the script, the LaTeX figure list (entries: it
// takes figures), the figure base name and the experiment's name for the captions.
struct PanelTarget {
    const PlotSettings& settings;
    const OutputList& script;
    const OutputList& figures;
    bool latex;
    bool entries;
    std::string base;
    const std::string& name;
};

// One axis of a panel: its column, label, range and data indices (measured, calculated).
struct PanelAxis {
    const AnyColumn* column;
    std::string label;
    std::string range;
    int data;
    int calc;
};

PanelAxis panel_axis(const AnyColumn& column, const PlotLine::Item& item, int scale, const DataBlock& data)
{
    const int index = data.index_of(item.column);
    return {&column, axis_label(column), item.log ? "[*:*]" : column.range_text(scale), index,
            compared(column) ? index + 1 : index};
}

// One panel of y against x: its labels and scales, its own figure file when the figures are
// individual or go into the report, the plot line (measured as points, calculated as lines)
// and the report's figure entry.
void write_panel(const PanelTarget& t, const PanelAxis& x, const PanelAxis& y, bool y_log)
{
    const OutputList& script = t.script;
    write_plain_line(script, "set ylabel \"" + gnuplot_escape(y.label) + "\"");
    const bool depth = keyword_compare(first_spelling(*y.column), "DEPTH") == 0;
    if (depth) write_plain_line(script, "set yrange [] reverse");
    if (y_log) write_plain_line(script, "set logscale y");
    std::string figure = t.base;
    if (t.settings.group_mode == kGroupIndividual || t.latex) {
        figure = unique_label(t.base + "_" + figure_file_name(first_spelling(*y.column)) + "_vs_" +
                              figure_file_name(first_spelling(*x.column)));
        write_plain_line(script, "set output \"" + figure + ".pdf\"");
    }
    write_plain_line(script, "plot " + x.range + y.range + " $Expt using " + std::to_string(x.data) + ":" +
                                 std::to_string(y.data) + " with points title \"Expt\", $Expt using " +
                                 std::to_string(x.calc) + ":" + std::to_string(y.calc) +
                                 " with lines title \"Calc\"");
    if (y_log) write_plain_line(script, "unset logscale y");
    if (depth) write_plain_line(script, "set yrange [] noreverse");
    if (t.entries) {
        // The input's and the catalogue's texts are escaped; the separator is the program's
        // own LaTeX.
        const std::string caption = latex_escape_piece(y.label) + " vs.\\ " + latex_escape_piece(x.label) + " for " +
                                    latex_escape_piece(t.name) + ".";
        write_plain_line(t.figures, "\\newfig{" + figure + "}{" + latex_move_quotes(caption) + "}");
    }
}

}  // namespace

void ExpTable::plot(const std::string& name, std::uint32_t number, Writer& out)
{
    const PlotSettings& settings = plot_settings();
    if (!settings.plotting || columns_.empty() || stages_ == 0 || plot_lines_.empty()) return;
    open_gnuplot_script(out);
    const bool latex = latex_settings().on;
    if (latex) open_latex_files(out);
    const OutputList script = gnuplot_output_list();
    if (!output_list_active(script)) return;

    write_lines(script, {"set title \"" + gnuplot_escape(name) + "\"", "show title"}, 1, 0);
    const std::string base = experiment_base(number);
    if (settings.group_mode == kGroupExperiment && !latex) write_plain_line(script, "set output \"" + base + ".pdf\"");
    const DataBlock data = plan_data_block(columns_, selected_columns());
    write_data_block(script, data, stages_);

    // One panel for every pair of an x item and a y item of every request.
    const OutputList figures = latex_figures_list();
    const PanelTarget target{settings, script, figures, latex, latex && output_list_active(figures), base, name};
    for (const PlotLine& request : plot_lines_) {
        for (const PlotLine::Item& x_item : request.x) {
            const AnyColumn* x = x_item.column >= 0 ? column_at(static_cast<std::size_t>(x_item.column)) : nullptr;
            if (x == nullptr) continue;
            const PanelAxis x_axis = panel_axis(*x, x_item, settings.x_scale, data);
            write_plain_line(script, "set xlabel \"" + gnuplot_escape(x_axis.label) + "\"");
            if (x_item.log) write_plain_line(script, "set logscale x");
            for (const PlotLine::Item& y_item : request.y) {
                const AnyColumn* y = y_item.column >= 0 ? column_at(static_cast<std::size_t>(y_item.column)) : nullptr;
                if (y == nullptr) continue;
                write_panel(target, x_axis, panel_axis(*y, y_item, settings.y_scale, data), y_item.log);
            }
            if (x_item.log) write_plain_line(script, "unset logscale x");
        }
    }
    flush_output_list(script);
    flush_output_list(figures);
}

std::vector<std::size_t> latex_piece_sizes(std::size_t stages, int paper, bool units_row, bool error_rows)
{
    const std::size_t page = paper == kPaperLetter ? 44 : paper == kPaperLegal ? 60 : 48;
    const std::size_t w = page - (units_row ? 1 : 0);
    const std::size_t last = w - (error_rows ? 3 : 0);
    if (stages <= last) return {stages};
    std::size_t pieces = (stages - last - 1) / w + 2;
    const std::size_t per = (stages - last - 1 + w) / pieces + 1;
    // Rounding the share up can leave nothing for the last pieces of a long table.
    while (pieces > 1 && per * (pieces - 1) >= stages) --pieces;
    std::vector<std::size_t> sizes(pieces, per);
    sizes.back() = stages - per * (pieces - 1);
    return sizes;
}

namespace {

// The columns of one LaTeX table request and how the table is laid out: a units row when a
// column has a unit, error rows when a compared column has statistics (with a key column
// added in front when the request has none), and the column alignments.
struct LatexTablePlan {
    std::vector<std::size_t> selected;
    bool units_row = false;
    bool error_rows = false;
    std::size_t keys = 0;
    std::string layout;
};

// The request's columns by kind, from the highest, in request order within a kind.
std::vector<std::size_t> request_columns(const Table& table, const std::vector<std::unique_ptr<AnyColumn>>& columns,
                                         const LaTeXLine& line)
{
    std::set<int, std::greater<>> kinds;
    for (int index : line.columns)
        if (const AnyColumn* column = table.column_at(static_cast<std::size_t>(std::max(index, 0)));
            column && index >= 0)
            kinds.insert(column->heading->print_group);
    std::vector<std::size_t> selected;
    for (int kind : kinds)
        for (int index : line.columns)
            if (index >= 0 && static_cast<std::size_t>(index) < columns.size() &&
                columns[std::size_t(index)]->heading->print_group == kind &&
                columns[std::size_t(index)]->accepts_cells())
                selected.push_back(std::size_t(index));
    return selected;
}

LatexTablePlan plan_latex_table(const Table& table, const std::vector<std::unique_ptr<AnyColumn>>& columns,
                                const std::vector<ColumnStatistics>& statistics, const LaTeXLine& line)
{
    LatexTablePlan plan;
    plan.selected = request_columns(table, columns, line);
    if (plan.selected.empty()) return plan;
    for (std::size_t index : plan.selected) {
        plan.units_row = plan.units_row || !last_label(columns[index]->unit).empty();
        plan.error_rows = plan.error_rows || (index < statistics.size() && statistics[index].count > 0);
        if (!compared(*columns[index])) ++plan.keys;
    }
    if (plan.error_rows && plan.keys == 0) {
        plan.selected.insert(plan.selected.begin(), columns.size() - 1);
        plan.keys = 1;
    }
    for (std::size_t c = 0; c < plan.selected.size(); ++c) {
        const AnyColumn& column = *columns[plan.selected[c]];
        if (column.is_numeric())
            plan.layout += compared(column) ? "rr" : "c";
        else
            plan.layout += c == 0 ? "l" : "c";
    }
    return plan;
}

// The opening of one piece of a table: its caption (labelled on the table's first piece,
// "(cont.)" after), the table's macros and the column heads, units and sub-heads.
void write_piece_head(const OutputList& list, const LatexTablePlan& plan,
                      const std::vector<std::unique_ptr<AnyColumn>>& columns, const std::string& title, int number,
                      bool first_piece)
{
    std::string block = "\\starttable\n";
    if (first_piece) {
        block += "\\ContinuedFloat*\n\\caption{" + latex_escape(title) + "}\n\\label{" +
                 unique_label("tab:Expt_" + std::to_string(number)) + "}\n";
    } else {
        block += "\\ContinuedFloat\n\\caption[]{" + latex_escape(title) + " (cont.)}\n";
    }
    block += "\\preptable\n\\def;{\\kern\\digitwidth}\n"
             "\\newcommand{\\Center}[1]{\\multicolumn{1}{c}{\\textbf{#1}}}\n"
             "\\newcommand{\\Head}[1]{\\multicolumn{2}{c}{\\textbf{#1}}}\n"
             "\\newcommand{\\ErrHead}[1]{\\multicolumn{" +
             std::to_string(plan.keys) + "}{l}{\\textbf{#1}}}\n\\begin{tabular}{" + plan.layout + "}\n\\toprule";
    write_lines(list, {block}, 0, 0);

    std::string heads, units, rules, subheads;
    int sub_column = 1;
    for (std::size_t c = 0; c < plan.selected.size(); ++c) {
        AnyColumn& column = *columns[plan.selected[c]];
        const std::string separator = c > 0 ? "\t& " : "";
        const std::int64_t cells = column.measure_width();
        const bool is_compared = compared(column);
        const std::string* label = column.heading->label_for_width(
            static_cast<int>(is_compared ? std::max<std::int64_t>(cells + 1, 10) : cells / 2));
        const std::string text = latex_escape(label != nullptr ? *label : std::string());
        heads += separator + (is_compared ? "\\Head{" : "\\Center{") + text + "}";
        const std::string unit = last_label(column.unit);
        const std::string unit_text = unit.empty() ? std::string() : latex_escape("(" + unit + ")");
        units += separator + (is_compared ? "\\Head{" : "\\Center{") + unit_text + "}";
        if (is_compared) {
            rules += "\\cmidrule(lr){" + std::to_string(sub_column) + "-" + std::to_string(sub_column + 1) + "}\n";
            subheads += separator + "\\Center{Expt}\t& \\Center{Calc}";
            sub_column += 2;
        } else {
            subheads += separator;
            sub_column += 1;
        }
    }
    write_plain_line(list, heads + "\t\\tabularnewline");
    if (plan.units_row) write_plain_line(list, units + "\t\\tabularnewline");
    if (!rules.empty()) write_plain_line(list, rules.substr(0, rules.size() - 1));
    write_plain_line(list, subheads + "\t\\tabularnewline");
    write_plain_line(list, "\\midrule");
}

// One cell of a LaTeX table: text escaped, a number padded with digit-wide spaces.
std::string latex_cell(const AnyColumn& column, std::size_t at)
{
    std::ostringstream text;
    if (!column.is_numeric()) {
        column.write_cell(at, text);
        return latex_escape(text.str());
    }
    text.fill(';');
    text.width(static_cast<std::streamsize>(column.width()));
    column.write_cell(at, text);
    return latex_number(text.str());
}

// Stages first .. first + count - 1 of a piece: measured and calculated values of a compared
// column, the calculated value of a key column (calculated rows from n on).
void write_piece_rows(const OutputList& list, const LatexTablePlan& plan,
                      const std::vector<std::unique_ptr<AnyColumn>>& columns, std::size_t first, std::size_t count,
                      std::size_t n)
{
    for (std::size_t j = first; j < first + count; ++j) {
        std::string row;
        for (std::size_t c = 0; c < plan.selected.size(); ++c) {
            const AnyColumn& column = *columns[plan.selected[c]];
            if (c > 0) row += "\t& ";
            if (compared(column))
                row += latex_cell(column, j) + "\t& " + latex_cell(column, n + j);
            else
                row += latex_cell(column, n + j);
        }
        write_plain_line(list, row + "\t\\tabularnewline");
    }
}

// The RMS error and average bias rows under the compared columns with statistics.
void write_error_rows(const OutputList& list, const LatexTablePlan& plan,
                      const std::vector<std::unique_ptr<AnyColumn>>& columns,
                      const std::vector<ColumnStatistics>& statistics)
{
    write_plain_line(list, "\\midrule");
    auto error_row = [&](const char* head, auto value_of) {
        std::string row = std::string("\\ErrHead{") + head + "}";
        for (std::size_t c = 0; c < plan.selected.size(); ++c) {
            const std::size_t index = plan.selected[c];
            if (!compared(*columns[index])) continue;
            row += "\t& \t& ";
            if (index < statistics.size() && statistics[index].count > 0)
                row += latex_number(percent_text(value_of(statistics[index])));
        }
        write_plain_line(list, row + "\t\\tabularnewline");
    };
    error_row("RMS \\% Err", [](const ColumnStatistics& st) { return st.rms; });
    error_row("Ave \\% Bias", [](const ColumnStatistics& st) { return st.bias; });
}

}  // namespace

void ExpTable::write_latex_tables(const std::vector<LaTeXLine>& lines, const std::string& name,
                                  const std::string& caption_suffix, int number, Writer& out)
{
    const LaTeXSettings& settings = latex_settings();
    if (!settings.on || columns_.empty() || lines.empty() || stages_ == 0) return;
    open_latex_files(out);
    const OutputList list = latex_tables_list();
    if (!output_list_active(list)) return;
    const std::string title = name + caption_suffix;
    const std::size_t n = stages_;

    for (std::size_t l = 0; l < lines.size(); ++l) {
        const LatexTablePlan plan = plan_latex_table(*this, columns_, statistics, lines[l]);
        if (plan.selected.empty()) continue;
        // A table longer than a page goes into pieces, the error rows under the last.
        const std::vector<std::size_t> pieces = latex_piece_sizes(n, settings.paper, plan.units_row, plan.error_rows);
        std::size_t first = 0;
        for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
            write_piece_head(list, plan, columns_, title, number, piece == 0 && l == 0);
            write_piece_rows(list, plan, columns_, first, pieces[piece], n);
            first += pieces[piece];
            if (piece + 1 == pieces.size() && plan.error_rows) write_error_rows(list, plan, columns_, statistics);
            write_plain_line(list, "\\bottomrule");
            write_plain_line(list, "\\end{tabular}");
            write_line(list, "\\stoptable", 0, 1);
        }
    }
    flush_output_list(list);
}

}  // namespace torquinal
