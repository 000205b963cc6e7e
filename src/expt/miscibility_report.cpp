/*
 * Turns the numbers of a miscibility calculation into report text, and sends the rows of a scan's
 * table to an output list. The text builders return strings and write nothing; only the scan-line
 * writer touches an output list. A table row is built in two stages: a field function pads the
 * pressure or enrichment to a fixed width, then the row function adds the optional mechanism and
 * the value, so the columns line up only if the first field comes already padded.
 */
#include "expt/miscibility_report.h"

#include <climits>
#include <cstdio>
#include <sstream>

#include "expt/miscibility_expt.h"
#include "io/file.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "table/data_col_head.h"
#include "table/data_column.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

// The format must match the mechanism: two strings and a double when it is given, one string and a
// double when it is null. A mismatch is undefined behaviour. Text beyond 159 characters is cut
// off.
std::string print_row(const char* format, const std::string& field, const char* mechanism, double value)
{
    char text[160];
    if (mechanism != nullptr)
        std::snprintf(text, sizeof text, format, field.c_str(), mechanism, value);
    else
        std::snprintf(text, sizeof text, format, field.c_str(), value);
    return text;
}

// The heading of the column through which a measured and a calculated value are formatted
// alike.
const DataColHead<double>& comparison_heading()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const DataColHead<double> heading({"Value"}, {"VALUE"}, &unit_family(Quantity::pressure), kMissing,
                                             kMissing, 1, 4, 8, 6);
    return heading;
}

}  // namespace

std::string value_text(const UnitValue& value)
{
    const std::string label = value.unit_label();
    return format_general(value.display(), 6) + (label.empty() ? std::string() : " " + label);
}

std::string results_heading(const MiscExpt& expt, const std::string& conditions)
{
    return "Results of " + expt.section->title() + " at " + conditions + " (using " + std::to_string(expt.cells) +
           " stage" + (expt.cells != 1 ? "s" : "") + "):";
}

std::string measured_pair(const std::string& label, double measured, double calculated, const Units* unit)
{
    DataColumn<double> column(comparison_heading(), std::uint64_t(INT_MAX));
    column.unit = unit;
    column.set_cell(measured, 0);
    column.set_cell(calculated, 1);
    column.ensure_row(1);
    // Measured once both cells are set, so that one width serves both rows. As the two prefixes
    // are equally long, the numbers stand under each other.
    const std::int64_t width = column.measure_width();
    const std::string unit_name = unit != nullptr ? unit->label() : std::string();
    auto line = [&](const char* prefix, std::size_t row) {
        std::string text = std::string(prefix) + label + " =";
        if (column.is_missing(row)) return text;
        std::ostringstream cell;
        cell.width(std::streamsize(width));
        column.write_cell(row, cell);
        return text + " " + cell.str() + (unit_name.empty() ? std::string() : " " + unit_name);
    };
    return line("Expt. ", 0) + "\n" + line("Calc. ", 1);
}

std::string percent_error_text(double error, double weight)
{
    std::string text = "Percent Error = " + format_general(error, 4);
    if (weight != 1.0) text += ", Weight Factor = " + format_general(weight, 6);
    return text;
}

void write_scan_line(const OutputList& list, const std::string& text, int blank_lines_before)
{
    if (!output_list_active(list)) return;
    write_line(list, text, blank_lines_before, 0);
    flush_output_list(list);
}

std::string scan_row(const std::string& field, const char* mechanism, double value)
{
    // With the field for 250 and no mechanism, 0.0123 ends the row as 1.2300e-02 after five
    // padding blanks.
    return mechanism != nullptr ? print_row("    %s      %s%21.4e", field, mechanism, value)
                                : print_row("    %s%15.4e", field, nullptr, value);
}

std::string pressure_field(double shown)
{
    char text[64];
    // The # keeps trailing zeros: 250 gives 250.00, while 123456 turns to 1.2346e+05.
    std::snprintf(text, sizeof text, "%-#12.5g", shown);
    return text;
}

std::string enrichment_field(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%-#13.5f", x);
    return text;
}

}  // namespace torquinal
