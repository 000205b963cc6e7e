/*
 * Turns one measured and calculated pair into a regression residual and, when the output list is
 * active, into aligned text lines. The residual is handed over before any printing is considered,
 * so silent runs score the same as printed ones. Values stay in SI throughout and are converted
 * only for display.
 */
#include "expt/expt_compare.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "io/text_format.h"
#include "io/writer.h"
#include "lab/eos_lab.h"
#include "table/data_column.h"
#include "table/table_head.h"

namespace torquinal {

namespace {

// Gives the static heading below a member to address; no such row is filled, since the cells are
// pushed into the column directly.
struct ComparedRow : Row {
    double value = kMissing;
};

}  // namespace

void compare_measurement(EOSLab& lab, const OutputList& list, const std::string& expt_label,
                         const std::string& calc_label, const UnitValue& measured, UnitValue& calculated,
                         double reference, double weight)
{
    // Happens even when the measured value is missing, and the caller sees the new unit; the SI
    // value is unchanged.
    if (measured.unit != nullptr) calculated.unit = measured.unit;
    double error = 0.0;
    if (!measured.missing()) {
        error = (calculated.value - measured.value) * 100.0 / reference;
        // NaN is tested first because clamp would pass it through. A calculated 210 against 200
        // with reference 200 gives 5; a zero reference gives an infinity clamped to 9999 in size,
        // or NaN and so -9999.
        error = std::isnan(error) ? -9999.0 : std::clamp(error, -9999.0, 9999.0);
        lab.add_residual(error, weight);
    }
    if (!output_list_active(list)) return;
    auto shown = [](const UnitValue& v) { return v.unit != nullptr ? v.unit->from_si(v.value) : v.value; };
    auto unit_text = [](const UnitValue& v) { return v.unit != nullptr ? " " + v.unit_label() : std::string(); };
    if (measured.missing()) {
        const bool printable = !calculated.missing() && !is_failed(calculated.value);
        write_line(list, "Calc. " + calc_label + " = " + (printable ? format_general(shown(calculated)) : "") +
                             unit_text(calculated),
                   1, 1);
        return;
    }
    static const TableHead<double> heading(FieldRef<double>(&ComparedRow::value), {}, {}, nullptr, kMissing,
                                           kMissing, 0, 4, 8, 6);
    DataColumn<double> column(heading, 0);
    // Sharing one column gives both numbers a common width, which can be measured only once both
    // cells are in.
    for (double v : {shown(measured), shown(calculated)})
        column.cells.push_back(std::isfinite(v) && std::fabs(v) != kFailed ? v : kMissing);
    column.measure_width();
    auto cell_text = [&column](std::size_t row) {
        std::ostringstream text;
        column.write_cell(row, text);
        return text.str();
    };
    std::string weight_text = format_general(weight, 4);
    std::string error_text = format_general(error, 4);
    // Padding on the left right-aligns the two numbers: "5" above "12.5" gains three spaces.
    const std::size_t width = std::max(weight_text.size(), error_text.size());
    weight_text.insert(0, width - weight_text.size(), ' ');
    error_text.insert(0, width - error_text.size(), ' ');
    const std::size_t label_width = std::max(expt_label.size(), calc_label.size());
    const std::string expt = expt_label + std::string(label_width - expt_label.size(), ' ');
    const std::string calc = calc_label + std::string(label_width - calc_label.size(), ' ');
    write_line(list, "Expt. " + expt + " =  " + cell_text(0) + unit_text(measured) + ",  Weight Factor =  " + weight_text,
               1, 0);
    write_line(list, "Calc. " + calc + " =  " + cell_text(1) + unit_text(calculated) + ",  Percent Error =  " + error_text,
               0, 1);
}

}  // namespace torquinal
