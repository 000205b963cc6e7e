/*
 * Turns a table into gnuplot input: plot() writes the cells once as an inline data block named
 * $Expt, then one plot command for each pair of x and y items in the plot lines, picking block
 * columns by number. write_plot_data() lays that block out in aligned fields under titles that
 * gnuplot reads as comments. The map from table column to block column links the two steps, so it
 * is complete before the first plot command is written. With LaTeX on, each plot also takes a file
 * name built from its two headings and may add a figure entry.
 */
#include "table/table.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "command/keyword.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/table_labels.h"
#include "units/units.h"

namespace torquinal {

namespace {

// An axis label: the heading's first label and, when the column has a named
// unit, that unit in parentheses.
std::string axis_label(const AnyColumn& column)
{
    std::string label = first_label(column.heading);
    const std::string unit = first_label(column.unit);
    if (!unit.empty()) label += " (" + unit + ")";
    return label;
}

// A label of the caption, followed by a comma when it holds one, so that the
// caption's " vs. " still reads as a separator.
std::string caption_label(const AnyColumn& column)
{
    const std::string label = first_label(column.heading);
    return latex_escape_piece(label) + (label.find(',') != std::string::npos ? "," : "");
}

std::string first_spelling(const AnyColumn& column)
{
    return column.heading->spellings().empty() ? std::string() : column.heading->spellings().front();
}

std::string right_trimmed(std::string text)
{
    // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string centred(const std::string& text, std::int64_t width)
{
    // An odd spare blank goes to the left: a text of 4 in a width of 9 has 5 to spare, 3 before
    // and 2 after. A text longer than the width comes back whole, without padding.
    const std::int64_t spare = std::max<std::int64_t>(width - static_cast<std::int64_t>(text.size()), 0);
    return std::string(static_cast<std::size_t>(spare - spare / 2), ' ') + text +
           std::string(static_cast<std::size_t>(spare / 2), ' ');
}

}  // namespace

void Table::plot(const std::string& title, std::uint32_t number, Writer& out)
{
    const PlotSettings& settings = plot_settings();
    // These tests come before start_plot_item(), so a table with nothing to plot starts no item.
    if (!settings.plotting || columns_.empty() || row_count_ == 0 || plot_panel_count() == 0) return;
    const std::string base = start_plot_item(out, title, "Table", number);
    if (base.empty()) return;
    const OutputList script = gnuplot_output_list();
    const bool latex = latex_settings().on;

    // The data block: one block column per quantity. In a print group that is
    // not negative, a later column of the same heading and unit repeats the
    // record field of the first and shares its block column.
    std::set<int, std::greater<>> groups;
    // The set is ordered by std::greater, so the highest print group fills the first block
    // columns.
    for (const auto& column : columns_) groups.insert(column->heading->print_group);
    std::map<std::size_t, int> block_number;
    std::vector<AnyColumn*> block;
    for (int group : groups) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const AnyColumn& column = *columns_[i];
            // A column without cells gets no block column and so no entry in block_number.
            if (column.heading->print_group != group || column.row_count() == 0) continue;
            int shared = 0;
            // Looking at earlier columns is enough: the same heading means the same print group,
            // so a match with cells was numbered before this one. Placeholder columns, which
            // accept no cells, are not shared, and a negative group skips the search.
            for (std::size_t j = 0; j < i && group >= 0 && shared == 0; ++j) {
                const AnyColumn& earlier = *columns_[j];
                const auto found = block_number.find(j);
                if (earlier.accepts_cells() && earlier.heading == column.heading && earlier.unit == column.unit &&
                    found != block_number.end()) {
                    shared = found->second;
                }
            }
            if (shared != 0) {
                block_number[i] = shared;
            } else {
                block.push_back(columns_[i].get());
                // The size is taken after the push, so block columns count from 1 as gnuplot's
                // "using" does; 0 stays free to mean that none is shared.
                block_number[i] = static_cast<int>(block.size());
            }
        }
    }
    // The plot item has already been started by now, so the script list is flushed on this way out
    // too.
    if (block.empty()) {
        flush_output_list(script);
        return;
    }
    write_line(script, "$Expt << END", 1, 0);
    write_plot_data(block, script);
    write_line(script, "END", 0, 1);

    const OutputList figures = latex_figures_list();
    const bool entries = latex && output_list_active(figures);
    // Translates a table column index into its block column. Two table columns that share a field
    // give the same number; one without cells gives 0.
    const auto number_of = [&block_number](int index) {
        const auto found = block_number.find(static_cast<std::size_t>(index));
        return found == block_number.end() ? 0 : found->second;
    };

    for (const PlotLine& request : plot_lines_) {
        for (const PlotLine::Item& x_item : request.x) {
            // A negative index is raised to 0 so that the cast cannot turn it into a huge number;
            // the next test then drops the item.
            const AnyColumn* x = column_at(static_cast<std::size_t>(std::max(x_item.column, 0)));
            if (x == nullptr || x_item.column < 0) continue;
            write_plain_line(script, "set xlabel \"" + gnuplot_escape(axis_label(*x)) + "\"");
            if (x_item.log) write_plain_line(script, "set logscale x");
            // A logarithmic axis is left to gnuplot's autoscaling, "[*:*]", whatever the scale
            // setting says.
            const std::string x_range = x_item.log ? "[*:*]" : x->range_text(settings.x_scale);

            for (const PlotLine::Item& y_item : request.y) {
                const AnyColumn* y = column_at(static_cast<std::size_t>(std::max(y_item.column, 0)));
                if (y == nullptr || y_item.column < 0) continue;
                write_plain_line(script, "set ylabel \"" + gnuplot_escape(axis_label(*y)) + "\"");
                // Depth is drawn downwards, so its axis is reversed. This and the logarithmic
                // scales are settings that stay in force in gnuplot, which is why each is undone
                // once its plots are written.
                const bool depth = keyword_compare(first_spelling(*y), "DEPTH") == 0;
                if (depth) write_plain_line(script, "set yrange [] reverse");
                if (y_item.log) write_plain_line(script, "set logscale y");

                // Without LaTeX and outside the individual mode the name stays the base and no
                // output is set here, so the plots go on to whatever output is in force.
                std::string name = base;
                if (settings.group_mode == kGroupIndividual || latex) {
                    // Spellings such as "MI/M&" would otherwise name a sub-directory.
                    name = unique_label(base + "_" + figure_file_name(first_spelling(*y)) + "_vs_" +
                                        figure_file_name(first_spelling(*x)));
                    write_plain_line(script, "set output \"" + name + ".pdf\"");
                }
                const std::string y_range = y_item.log ? "[*:*]" : y->range_text(settings.y_scale);
                write_plain_line(script, "plot " + x_range + y_range + " $Expt using " +
                                             std::to_string(number_of(x_item.column)) + ":" +
                                             std::to_string(number_of(y_item.column)) + " with points notitle");
                if (y_item.log) write_plain_line(script, "unset logscale y");
                if (depth) write_plain_line(script, "set yrange [] noreverse");

                // Entries are written only with LaTeX on, so the name here is the one just given
                // to "set output" and the figure finds its file.
                if (entries) {
                    // Only the input's and the catalogue's texts are escaped;
                    // the separator is LaTeX of the program's own.
                    const std::string caption = caption_label(*y) + " vs.\\ " + caption_label(*x) + " for " +
                                                latex_escape_piece(title) + ".";
                    write_plain_line(figures, "\\newfig{" + name + "}{" + latex_move_quotes(caption) + "}");
                }
            }
            // The x scale is undone after the inner loop because all y items of this x item share
            // it.
            if (x_item.log) write_plain_line(script, "unset logscale x");
        }
    }
    flush_output_list(script);
    flush_output_list(figures);
}

void Table::write_plot_data(const std::vector<AnyColumn*>& columns, const OutputList& list)
{
    if (columns.empty() || !output_list_active(list)) return;

    struct Field {
        AnyColumn* column;
        std::int64_t cell;   // the cell's own width, at least 3 for "NaN"
        std::int64_t width;  // the whole field
    };
    std::vector<Field> fields;
    std::string upper_line = "#";
    std::string lower_line = "#";
    std::string rule_line = "#";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        AnyColumn* column = columns[i];
        const std::int64_t measured = column->measure_width();
        std::string upper;
        // The title takes one line or two: without a unit the label stands on the lower line,
        // directly above the rule; with one it moves up and the unit takes its place.
        std::string lower = last_label(column->heading);
        const std::string unit = last_label(column->unit);
        if (!unit.empty()) {
            upper = lower;
            lower = "(" + unit + ")";
        }
        const std::int64_t most = std::max({measured, static_cast<std::int64_t>(upper.size()),
                                            static_cast<std::int64_t>(lower.size())});
        // An even difference centres the cells exactly under the titles.
        const std::int64_t width = most + 2 + (most - measured) % 2;
        // The cell may be wider than measured to hold "NaN", but the field width was worked out
        // from the measured width: cells 2 wide under a title of 2 get a field of 4 and a cell of
        // 3.
        fields.push_back({column, std::max<std::int64_t>(measured, 3), width});
        const std::string gap = i > 0 ? "   " : "";
        upper_line += gap + centred(upper, width);
        lower_line += gap + centred(lower, width);
        rule_line += gap + std::string(static_cast<std::size_t>(width), '-');
    }
    write_plain_line(list, right_trimmed(upper_line));
    write_plain_line(list, right_trimmed(lower_line));
    write_plain_line(list, rule_line);

    for (std::size_t row = 0; row < row_count_; ++row) {
        std::ostringstream line;
        // The blank stands below the "#" of the title lines, so cells and titles start in the same
        // place.
        line << ' ';
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& field = fields[i];
            const std::int64_t spare = field.width - field.cell;
            if (i > 0) line << "   ";
            line << std::string(static_cast<std::size_t>(spare - spare / 2), ' ');
            // The cell is first written without a width, since padding would hide that it is
            // empty.
            std::ostringstream bare;
            field.column->write_cell(row, bare);
            // gnuplot splits data at blanks: an empty cell (missing or failed)
            // must still be one field, which gnuplot skips.
            if (field.column->is_missing(row) || bare.str().empty()) {
                // The cell is at least 3 wide, so the count of blanks cannot go below 0; "NaN"
                // ends up right-aligned.
                line << std::string(static_cast<std::size_t>(field.cell - 3), ' ') << "NaN";
            } else {
                line.width(field.cell);
                field.column->write_cell(row, line);
                // Text insertions obey a width as well, so one left over would widen the blanks
                // that follow.
                line.width(0);
            }
            line << std::string(static_cast<std::size_t>(spare / 2), ' ');
        }
        write_plain_line(list, right_trimmed(line.str()));
    }
}

}  // namespace torquinal
