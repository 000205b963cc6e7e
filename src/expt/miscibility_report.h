#pragma once

#include <string>

#include "units/units.h"

namespace torquinal {

class MiscExpt;
struct OutputList;

/// The value in its display unit with 6 significant digits, then a blank and the unit's name
/// (no blank without a unit); a missing value prints as stored.
std::string value_text(const UnitValue& value);
/// "Results of <section title> at <conditions> (using N stage[s]):".
std::string results_heading(const MiscExpt& expt, const std::string& conditions);
/// "Expt. <label> = <measured> <unit>\nCalc. <label> = <calculated> <unit>", both values (SI)
/// formatted alike through one numeric column in `unit`; a missing value shows nothing.
std::string measured_pair(const std::string& label, double measured, double calculated, const Units* unit);
/// "Percent Error = " with 4 significant digits, then ", Weight Factor = " and the weight when
/// the weight is not 1.
std::string percent_error_text(double error, double weight);

/// A line of a scan's table, flushed at once: a scan takes long. The head comes after one blank
/// line, the rows follow it directly.
void write_scan_line(const OutputList& list, const std::string& text, int blank_lines_before);
inline void write_scan_head(const OutputList& list, const std::string& head)
{
    write_scan_line(list, head, 1);
}
inline void write_scan_row(const OutputList& list, const std::string& row)
{
    write_scan_line(list, row, 0);
}
/// "    " + the first field + (with a mechanism: six blanks and its short name, the value in
/// 21 columns; else the value in 15 columns), the value in scientific notation, 4 decimals.
std::string scan_row(const std::string& field, const char* mechanism, double value);
/// A pressure field: 5 significant digits with the point shown, left-aligned in 12.
std::string pressure_field(double shown);
/// An enrichment field: fixed, 5 decimals, left-aligned in 13.
std::string enrichment_field(double x);

}  // namespace torquinal
