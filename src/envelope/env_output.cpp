/*
 * Supplies the steps that envelope reports share: text for special points, the head of a gnuplot
 * script, its data blocks and the filling of table rows. begin_plot comes first and yields the
 * output list for the script's data blocks. Floating-point phase values pass through
 * finite_or_missing, and PlotPart spreads rows over a bubble-point and a dew-point table, with
 * gaps where a curve is interrupted.
 */
#include "envelope/env_output.h"

#include "base/num_constants.h"
#include "envelope/envelope.h"

#include "io/text_format.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/any_column.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace torquinal::env_output {

const char* special_text(int kind)
{
    static const char* const texts[] = {"Critical Point: ", "Phase Inversion: ", "Incipient Phase Change: "};
    return kind >= 0 && kind <= 2 ? texts[kind] : "";
}

std::string shown(const UnitValue& value)
{
    return format_general(value.display(), 6) + " " + value.unit_label();
}

bool begin_plot(Writer& out, const std::string& title_text, int number, int group_mode, PlotStart& start)
{
    open_gnuplot_script(out);
    start.script = gnuplot_output_list();
    // On this exit start.script is set but latex and base are not, so the caller may rely on start
    // only after true.
    if (!output_list_active(start.script)) return false;
    start.latex = latex_settings().on;
    if (start.latex) open_latex_files(out);

    write_lines(start.script, {"set title \"" + gnuplot_escape(title_text) + "\"", "show title"}, 1, 0);
    char number_text[16];
    std::snprintf(number_text, sizeof number_text, "%03d", number);
    start.base = figure_prefix() + "Env_" + number_text;
    if (group_mode == kGroupExperiment && !start.latex)
        write_plain_line(start.script, "set output \"" + start.base + ".pdf\"");
    return true;
}

void write_data_block(const OutputList& script, const char* header, Table& data)
{
    write_line(script, header, 1, 0);
    data.write_plot_data(script);
    write_line(script, "END", 0, 1);
}

void write_special_points(const OutputList& results, const std::vector<SpecialPoint>& special)
{
    for (const SpecialPoint& point : special)
        write_plain_line(results, special_text(point.kind) + shown(point.where) + ", " + shown(point.pressure));
}

double finite_or_missing(double x)
{
    return std::isfinite(x) ? x : kMissing;
}

// The value must be positive for the logarithm. 7.3e6 splits into m = 6 and r = 7.3, which goes up
// to 8 and gives "8.0e+06"; a mantissa of 2.3 becomes 2.5, and 1.15 becomes 1.2.
std::string nice_axis_top(double shown_value)
{
    const double l = std::log10(shown_value);
    const double m = std::floor(l);
    const double r = std::pow(10.0, l - m);
    const double a = r <= 1.0 ? 1.0 : r <= 1.2 ? 1.2 : r <= 5.0 ? std::ceil(2.0 * r) / 2.0 : std::ceil(r);
    char text[32];
    std::snprintf(text, sizeof text, "%.1e", std::pow(10.0, m) * a);
    return text;
}

std::string column_label(const AnyColumn& column)
{
    const std::string* label = column.heading->label_for_width(INT_MAX);
    return label != nullptr ? *label : std::string();
}

std::string unit_part(const Units* unit)
{
    return unit != nullptr && !unit->label().empty() ? " (" + unit->label() + ")" : std::string();
}

void set_phase_columns(EnvRow& row, const Envelope& env, std::size_t i, double p, double t)
{
    row.liquid_mole_fraction = finite_or_missing(env.liquid_fractions[i]);
    row.liquid_z = finite_or_missing(env.liquid_z[i]);
    row.gas_z = finite_or_missing(env.gas_z[i]);
    row.liquid_mw = finite_or_missing(env.liquid_mw[i]);
    row.gas_mw = finite_or_missing(env.gas_mw[i]);
    // Density is pM/(RTZ); a zero or NaN Z-factor makes the quotient non-finite, which leaves the
    // cell empty.
    row.liquid_density = finite_or_missing(env.liquid_mw[i] * p / (kGasConstant * t * env.liquid_z[i]));
    row.gas_density = finite_or_missing(env.gas_mw[i] * p / (kGasConstant * t * env.gas_z[i]));
    // Subtracting the logarithms first avoids overflow or underflow in the separate K-values.
    row.k_ratio = finite_or_missing(std::exp(env.ln_k_min[i] - env.ln_k_max[i]));
    row.phases = env.phase_codes[i];
}

// The bands overlap: x = 0.5 goes into both copies, 0.3 only into the dew-point one. A NaN fails
// both tests and interrupts both curves.
void place_by_liquid_fraction(PlotPart& bubble, PlotPart& dew, const EnvRow& row, double x)
{
    bubble.place(row, x >= 0.45);
    dew.place(row, x <= 0.55);
}

void PlotPart::place(const EnvRow& row, bool into)
{
    if (!into) {
        previous_ = false;
        return;
    }
    // Placed, omitted, omitted, placed fills rows 0 to 2 with row, gap, row: a run of omitted
    // points costs one gap, and next_ > 0 keeps a gap from coming first.
    if (!previous_ && next_ > 0) table_->set_row(*gap_, next_++);
    table_->set_row(row, next_++);
    previous_ = true;
}

}  // namespace torquinal::env_output
