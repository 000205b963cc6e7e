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

    // Data indices: a compared column takes two (measured, calculated); a key column that
    // repeats an earlier one shares its index.
    const std::vector<std::size_t> selected = selected_columns();
    std::map<std::size_t, int> data_index;
    std::vector<BlockColumn> block;
    int next = 1;
    for (std::size_t index : selected) {
        AnyColumn& column = *columns_[index];
        data_index[index] = next;
        BlockColumn b{&column, compared(column), 0, 0, 0, {}, {}};
        const std::int64_t w = column.measure_width();
        const std::string unit = last_label(column.unit);
        if (b.compared) {
            next += 2;
            b.u = std::max<std::int64_t>(w, 4);
            b.area = 2 * b.u + 2;
            const std::int64_t room = unit.empty() ? b.area : b.area - static_cast<std::int64_t>(unit.size()) - 3;
            const std::string* label = column.heading->label_for_width(static_cast<int>(room));
            b.title = (label != nullptr ? *label : std::string()) + (unit.empty() ? "" : " (" + unit + ")");
            b.subtitle = "Expt" + std::string(static_cast<std::size_t>(w < 4 ? 2 : w - 2), ' ') + "Calc";
        } else {
            next += 1;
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
        block.push_back(std::move(b));
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (data_index.count(i) != 0) continue;
        for (std::size_t j = 0; j < i; ++j) {
            const auto found = data_index.find(j);
            if (found != data_index.end() && columns_[j]->heading == columns_[i]->heading &&
                columns_[j]->unit == columns_[i]->unit) {
                data_index[i] = found->second;
                break;
            }
        }
    }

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
    for (std::size_t j = 0; j < stages_; ++j) {
        std::string line = " ";
        for (std::size_t c = 0; c < block.size(); ++c) {
            const BlockColumn& b = block[c];
            if (c > 0) line += "   ";
            const std::string cells = b.compared ? data_cell(*b.column, j, b.u) + data_cell(*b.column, stages_ + j, b.u + 2)
                                                 : data_cell(*b.column, stages_ + j, b.u);
            line += centred(cells, b.width);
        }
        write_plain_line(script, right_trimmed(line));
    }
    write_line(script, "END", 0, 1);

    const OutputList figures = latex_figures_list();
    const bool entries = latex && output_list_active(figures);
    const auto index_of = [&data_index](int column) {
        const auto found = data_index.find(static_cast<std::size_t>(column));
        return found == data_index.end() ? 0 : found->second;
    };
    for (const PlotLine& request : plot_lines_) {
        for (const PlotLine::Item& x_item : request.x) {
            const AnyColumn* x = x_item.column >= 0 ? column_at(static_cast<std::size_t>(x_item.column)) : nullptr;
            if (x == nullptr) continue;
            const std::string x_label = axis_label(*x);
            write_plain_line(script, "set xlabel \"" + gnuplot_escape(x_label) + "\"");
            if (x_item.log) write_plain_line(script, "set logscale x");
            const std::string x_range = x_item.log ? "[*:*]" : x->range_text(settings.x_scale);
            const int xi = index_of(x_item.column);
            const int xc = compared(*x) ? xi + 1 : xi;

            for (const PlotLine::Item& y_item : request.y) {
                const AnyColumn* y = y_item.column >= 0 ? column_at(static_cast<std::size_t>(y_item.column)) : nullptr;
                if (y == nullptr) continue;
                const std::string y_label = axis_label(*y);
                write_plain_line(script, "set ylabel \"" + gnuplot_escape(y_label) + "\"");
                const bool depth = keyword_compare(first_spelling(*y), "DEPTH") == 0;
                if (depth) write_plain_line(script, "set yrange [] reverse");
                if (y_item.log) write_plain_line(script, "set logscale y");
                std::string figure = base;
                if (settings.group_mode == kGroupIndividual || latex) {
                    figure = unique_label(base + "_" + figure_file_name(first_spelling(*y)) + "_vs_" +
                                          figure_file_name(first_spelling(*x)));
                    write_plain_line(script, "set output \"" + figure + ".pdf\"");
                }
                const std::string y_range = y_item.log ? "[*:*]" : y->range_text(settings.y_scale);
                const int yi = index_of(y_item.column);
                const int yc = compared(*y) ? yi + 1 : yi;
                write_plain_line(script, "plot " + x_range + y_range + " $Expt using " + std::to_string(xi) + ":" +
                                             std::to_string(yi) + " with points title \"Expt\", $Expt using " +
                                             std::to_string(xc) + ":" + std::to_string(yc) +
                                             " with lines title \"Calc\"");
                if (y_item.log) write_plain_line(script, "unset logscale y");
                if (depth) write_plain_line(script, "set yrange [] noreverse");
                if (entries) {
                    // The input's and the catalogue's texts are escaped; the separator is the
                    // program's own LaTeX.
                    const std::string caption = latex_escape_piece(y_label) + " vs.\\ " + latex_escape_piece(x_label) +
                                                " for " + latex_escape_piece(name) + ".";
                    write_plain_line(figures, "\\newfig{" + figure + "}{" + latex_move_quotes(caption) + "}");
                }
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
        // The request's columns by kind, from the highest, in request order within a kind.
        std::set<int, std::greater<>> kinds;
        for (int index : lines[l].columns)
            if (const AnyColumn* column = column_at(static_cast<std::size_t>(std::max(index, 0))); column && index >= 0)
                kinds.insert(column->heading->print_group);
        std::vector<std::size_t> selected;
        for (int kind : kinds)
            for (int index : lines[l].columns)
                if (index >= 0 && static_cast<std::size_t>(index) < columns_.size() &&
                    columns_[std::size_t(index)]->heading->print_group == kind &&
                    columns_[std::size_t(index)]->accepts_cells())
                    selected.push_back(std::size_t(index));
        if (selected.empty()) continue;

        bool units_row = false, error_rows = false;
        std::size_t keys = 0;
        for (std::size_t index : selected) {
            units_row = units_row || !last_label(columns_[index]->unit).empty();
            error_rows = error_rows || (index < statistics.size() && statistics[index].count > 0);
            if (!compared(*columns_[index])) ++keys;
        }
        if (error_rows && keys == 0) {
            selected.insert(selected.begin(), columns_.size() - 1);
            keys = 1;
        }
        const std::vector<std::size_t> pieces = latex_piece_sizes(n, settings.paper, units_row, error_rows);

        std::string layout;
        for (std::size_t c = 0; c < selected.size(); ++c) {
            const AnyColumn& column = *columns_[selected[c]];
            if (column.is_numeric())
                layout += compared(column) ? "rr" : "c";
            else
                layout += c == 0 ? "l" : "c";
        }

        std::size_t first = 0;
        for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
            std::string block = "\\starttable\n";
            if (piece == 0 && l == 0) {
                block += "\\ContinuedFloat*\n\\caption{" + latex_escape(title) + "}\n\\label{" +
                         unique_label("tab:Expt_" + std::to_string(number)) + "}\n";
            } else {
                block += "\\ContinuedFloat\n\\caption[]{" + latex_escape(title) + " (cont.)}\n";
            }
            block += "\\preptable\n\\def;{\\kern\\digitwidth}\n"
                     "\\newcommand{\\Center}[1]{\\multicolumn{1}{c}{\\textbf{#1}}}\n"
                     "\\newcommand{\\Head}[1]{\\multicolumn{2}{c}{\\textbf{#1}}}\n"
                     "\\newcommand{\\ErrHead}[1]{\\multicolumn{" +
                     std::to_string(keys) + "}{l}{\\textbf{#1}}}\n\\begin{tabular}{" + layout + "}\n\\toprule";
            write_lines(list, {block}, 0, 0);

            std::string heads, units, rules, subheads;
            int sub_column = 1;
            for (std::size_t c = 0; c < selected.size(); ++c) {
                AnyColumn& column = *columns_[selected[c]];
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
            if (units_row) write_plain_line(list, units + "\t\\tabularnewline");
            if (!rules.empty()) write_plain_line(list, rules.substr(0, rules.size() - 1));
            write_plain_line(list, subheads + "\t\\tabularnewline");
            write_plain_line(list, "\\midrule");

            for (std::size_t j = first; j < first + pieces[piece]; ++j) {
                std::string row;
                for (std::size_t c = 0; c < selected.size(); ++c) {
                    const AnyColumn& column = *columns_[selected[c]];
                    if (c > 0) row += "\t& ";
                    auto cell = [&column](std::size_t at) {
                        std::ostringstream text;
                        if (!column.is_numeric()) {
                            column.write_cell(at, text);
                            return latex_escape(text.str());
                        }
                        text.fill(';');
                        text.width(static_cast<std::streamsize>(column.width()));
                        column.write_cell(at, text);
                        return latex_number(text.str());
                    };
                    if (compared(column))
                        row += cell(j) + "\t& " + cell(n + j);
                    else
                        row += cell(n + j);
                }
                write_plain_line(list, row + "\t\\tabularnewline");
            }
            first += pieces[piece];

            if (piece + 1 == pieces.size() && error_rows) {
                write_plain_line(list, "\\midrule");
                auto error_row = [&](const char* head, auto value_of) {
                    std::string row = std::string("\\ErrHead{") + head + "}";
                    for (std::size_t c = 0; c < selected.size(); ++c) {
                        const std::size_t index = selected[c];
                        if (!compared(*columns_[index])) continue;
                        row += "\t& \t& ";
                        if (index < statistics.size() && statistics[index].count > 0)
                            row += latex_number(percent_text(value_of(statistics[index])));
                    }
                    write_plain_line(list, row + "\t\\tabularnewline");
                };
                error_row("RMS \\% Err", [](const ColumnStatistics& st) { return st.rms; });
                error_row("Ave \\% Bias", [](const ColumnStatistics& st) { return st.bias; });
            }
            write_plain_line(list, "\\bottomrule");
            write_plain_line(list, "\\end{tabular}");
            write_line(list, "\\stoptable", 0, 1);
        }
    }
    flush_output_list(list);
}

}  // namespace torquinal
