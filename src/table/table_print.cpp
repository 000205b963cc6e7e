/*
 * Prints a table as text centred on the page: a line of titles, a rule of dashes and one line per
 * row. print() first picks the columns, highest print group first, then measures them and settles
 * titles and cell widths, and only then writes. Titles and rows split their spare blanks in the
 * same way, which keeps them in line with each other.
 */
#include "table/table.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "io/writer.h"
#include "units/units.h"

namespace torquinal {

namespace {

// The unit's labels up to the first empty one; the label where that stops.
std::string unit_text(const Units* unit)
{
    std::string text;
    if (unit == nullptr) return text;
    for (const std::string& label : unit->labels()) {
        if (label.empty()) return std::string();
        text = label;
    }
    return text;
}

struct PrintedColumn {
    AnyColumn* column;
    std::string title;
    std::int64_t width;  // measured width of the cells
    std::int64_t cell;   // width of the cell, title included
};

}  // namespace

void Table::print(const OutputList& list, int gap, int side_space, int page_width)
{
    if (columns_.empty() || !output_list_active(list)) return;
    // Negative gaps and side spaces count as 0, since both end up as unsigned blank counts.
    const std::int64_t g = std::max(gap, 0);
    const std::int64_t side = std::max(side_space, 0);

    std::set<int, std::greater<>> groups;
    for (const auto& column : columns_) groups.insert(column->heading->print_group);

    std::vector<PrintedColumn> printed;
    for (int group : groups) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            AnyColumn* column = columns_[i].get();
            if (column->heading->print_group != group || column->row_count() == 0) continue;
            // Columns stored from one record field repeat each other.
            bool repeat = false;
            // With independent_ set nothing counts as a repeat and each column with cells is
            // printed.
            for (std::size_t j = 0; j < i && !independent_ && !repeat; ++j)
                repeat = columns_[j]->accepts_cells() && columns_[j]->heading == column->heading &&
                         columns_[j]->unit == column->unit;
            if (!repeat) printed.push_back({column, {}, 0, 0});
        }
    }
    if (printed.empty()) return;

    for (PrintedColumn& p : printed) {
        p.width = p.column->measure_width();
        const std::string units = unit_text(p.column->unit);
        // The label gets what the unit leaves of the cell width; the 3 stands for the blank and
        // two parentheses. With cells 9 wide and the unit "mm", 9 - 2 - 3 = 4 remain, so a label
        // of 4 gives a title of exactly 9.
        const std::int64_t room = units.empty() ? p.width : std::max<std::int64_t>(p.width - static_cast<std::int64_t>(units.size()) - 3, 0);
        const std::string* label = p.column->heading->label_for_width(static_cast<int>(room));
        p.title = label != nullptr ? *label : std::string();
        if (!units.empty()) p.title += " (" + units + ")";
        p.cell = 2 * side + std::max<std::int64_t>(static_cast<std::int64_t>(p.title.size()), p.width);
        // An even difference lets the content be centred exactly.
        if ((p.cell - p.width) % 2 != 0) ++p.cell;
    }

    std::string titles;
    std::string rule;
    // The blanks due after one title are held back and written before the next, so the last column
    // leaves none at the end of the line.
    std::int64_t carry = 0;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const PrintedColumn& p = printed[i];
        const std::int64_t spare = p.cell - static_cast<std::int64_t>(p.title.size());
        if (i > 0) {
            titles.append(static_cast<std::size_t>(g), ' ');
            rule.append(static_cast<std::size_t>(g), ' ');
        }
        titles.append(static_cast<std::size_t>(carry + spare - spare / 2), ' ');
        titles += p.title;
        carry = spare / 2;
        rule.append(static_cast<std::size_t>(p.cell), '-');
    }
    // Half of what the page has left goes in front: a rule of 61 on a page of 80 gives 19 / 2 = 9.
    // A table wider than the page starts at the left edge.
    const std::int64_t margin = std::max<std::int64_t>(page_width - static_cast<std::int64_t>(rule.size()), 0) / 2;
    const std::string indent(static_cast<std::size_t>(margin), ' ');
    write_lines(list, {indent + titles}, 1, 0);
    write_lines(list, {indent + rule}, 0, 0);

    const std::size_t rows = row_count();
    for (std::size_t r = 0; r < rows; ++r) {
        std::ostringstream line;
        line.fill(' ');
        // Each row starts from the page margin; the blanks carried on then include the gap, which
        // the titles add separately.
        carry = margin;
        for (const PrintedColumn& p : printed) {
            const std::int64_t w = p.column->width();
            const std::int64_t spare = p.cell - w;
            line << std::string(static_cast<std::size_t>(carry + spare - spare / 2), ' ');
            line.width(static_cast<std::streamsize>(w));
            p.column->write_cell(r, line);
            // A leftover width would also pad the blanks written for the next column.
            line.width(0);
            carry = g + spare / 2;
        }
        write_plain_line(list, line.str());
    }
}

}  // namespace torquinal
