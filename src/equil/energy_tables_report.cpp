/*
 * Turns finished Gibbs-energy and tangent-distance tables into fixed-width text for the output
 * list. Both writers stop at once when the list is inactive, then send the title, build one string
 * per row and pass the rows on in a single call. Nothing is calculated here and no state is kept
 * between calls.
 */
#include "equil/energy_tables.h"

#include "base/missing.h"
#include "io/output_list.h"

#include <iomanip>
#include <sstream>

namespace torquinal {

namespace {

void write_title(const OutputList& out, const std::string& title)
{
    // The underline has one '=' per byte of the title, so "Gibbs" gets five.
    write_lines(out, {title, std::string(title.size(), '=')}, 2, 1);
}

template <class T>
void field(std::ostringstream& line, int width, const T& value)
{
    // The width applies to the next insertion only, so it is set for each value. It is also a
    // minimum: longer text is not cut and pushes the rest of its line right.
    line << std::setw(width) << value;
}

// A value that was not calculated is left blank, as tables print missing values.
void energy_field(std::ostringstream& line, int width, double value)
{
    // The blank spans the full width, keeping later columns in place.
    if (is_missing(value) || is_failed(value))
        line << std::string(std::size_t(width), ' ');
    else
        field(line, width, value);
}

}  // namespace

void write_gibbs_table(const OutputList& out, const std::string& title, const GibbsTable& table)
{
    if (!output_list_active(out)) return;
    write_title(out, title);
    // Widths here must match those of the row loop: 5 + 7 x 15 + 4 x 5 = 130 characters.
    std::ostringstream head;
    field(head, 5, "Stg");
    field(head, 15, "Feed");
    field(head, 15, "Inj");
    field(head, 15, table.first_vanishing);
    field(head, 15, table.last_vanishing);
    field(head, 15, "dGibbs1");
    field(head, 15, "dGibbs2");
    field(head, 15, "dGibbs");
    field(head, 5, "Rt1");
    field(head, 5, "Rt2");
    field(head, 5, "Crv1");
    field(head, 5, "Crv2");
    // The heading is the first line, so a table without rows still prints it.
    std::vector<std::string> lines{head.str()};
    for (const GibbsRow& row : table.rows) {
        std::ostringstream line;
        field(line, 5, row.stage);
        field(line, 15, row.feed_fraction);
        field(line, 15, row.injection_fraction);
        field(line, 15, row.x_first_vanishing);
        field(line, 15, row.x_last_vanishing);
        energy_field(line, 15, row.dg_first_root);
        energy_field(line, 15, row.dg_second_root);
        energy_field(line, 15, row.dg);
        field(line, 5, row.root_kind);
        field(line, 5, row.root_count);
        field(line, 5, row.label);
        field(line, 5, row.label_count);
        lines.push_back(line.str());
    }
    write_lines(out, lines, 0, 1);
}

void write_tangent_table(const OutputList& out, const std::string& title, const TangentTable& table)
{
    if (!output_list_active(out)) return;
    write_title(out, title);
    // With no heading, an empty table passes on an empty list after its title.
    std::vector<std::string> lines;
    for (const TangentRow& row : table.rows) {
        std::ostringstream line;
        field(line, 5, row.stage);
        energy_field(line, 15, row.distance_first_root);
        energy_field(line, 15, row.distance_second_root);
        field(line, 5, row.root_kind);
        field(line, 5, row.root_kind_shown);
        field(line, 5, row.label);
        field(line, 5, row.label_shown);
        lines.push_back(line.str());
    }
    write_lines(out, lines, 0, 1);
}

}  // namespace torquinal
