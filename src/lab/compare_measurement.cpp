#include "lab/eos_lab.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "io/text_format.h"
#include "io/writer.h"
#include "table/data_column.h"
#include "table/table_head.h"

namespace torquinal {

namespace {

constexpr double kPercentErrorLimit = 9999.0;

// The one value of the formatting column's rows.
struct DoubleRow : Row {
    double value = kMissing;
};

// One column of two cells through which the measured and the calculated value get one
// number format, so that both show the same decimals. Made on first use, kept for the run.
DataColumn<double>& comparison_column()
{
    static const TableHead<double> heading(&DoubleRow::value, {"Value"}, {}, nullptr, kMissing, kMissing, 0, 4,
                                           8, 6);
    static DataColumn<double> column(heading, 0);
    return column;
}

std::string cell_text(const DataColumn<double>& column, std::size_t row)
{
    std::ostringstream text;
    column.write_cell(row, text);
    return text.str();
}

// A value that is missing, failed (magnitude DBL_MAX) or not finite is shown as nothing.
bool showable(double v) { return std::isfinite(v) && std::fabs(v) != DBL_MAX; }

std::string unit_suffix(const UnitValue& v) { return v.unit != nullptr ? " " + v.unit->label() : std::string(); }

void pad_right(std::string& text, std::size_t width)
{
    if (text.size() < width) text.append(width - text.size(), ' ');
}

void pad_left(std::string& text, std::size_t width)
{
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
}

}  // namespace

void EOSLab::compare_measurement(const OutputList& list, const std::string& expt_label,
                                 const std::string& calc_label, const UnitValue& measured,
                                 UnitValue& calculated, double reference, double weight)
{
    if (measured.unit != nullptr) calculated.unit = measured.unit;

    const bool have_measurement = !measured.missing();
    double e = 0.0;
    if (have_measurement) {
        e = (calculated.value - measured.value) * 100.0 / reference;
        // A difference near the largest double overflows when multiplied first.
        if (std::isinf(e)) e = (calculated.value - measured.value) / reference * 100.0;
        e = std::isnan(e) ? -kPercentErrorLimit : std::clamp(e, -kPercentErrorLimit, kPercentErrorLimit);
        // Added whether or not anything is written: silent evaluations collect it too.
        add_residual(e, weight, expt_label, showable(calculated.value));
    }
    if (!output_list_active(list)) return;

    if (!have_measurement) {
        const double shown = calculated.display();
        const std::string value = showable(shown) ? format_general(shown, 6) : std::string();
        write_line(list, "Calc. " + calc_label + " = " + value + " " + calculated.unit_label(), 1, 1);
        return;
    }

    std::string expt = expt_label;
    std::string calc = calc_label;
    const std::size_t label_width = std::max(expt.size(), calc.size());
    pad_right(expt, label_width);
    pad_right(calc, label_width);

    DataColumn<double>& column = comparison_column();
    column.clear();
    column.set_cell(measured.display(), 0);
    column.set_cell(calculated.display(), 1);
    column.measure_width();

    std::string weight_text = format_general(weight, 4);
    std::string error_text = format_general(e, 4);
    const std::size_t number_width = std::max(weight_text.size(), error_text.size());
    pad_left(weight_text, number_width);
    pad_left(error_text, number_width);

    write_lines(list,
                {"Expt. " + expt + " =  " + cell_text(column, 0) + unit_suffix(measured) +
                     ",  Weight Factor =  " + weight_text,
                 "Calc. " + calc + " =  " + cell_text(column, 1) + unit_suffix(calculated) +
                     ",  Percent Error =  " + error_text},
                1, 1);
}

}  // namespace torquinal
