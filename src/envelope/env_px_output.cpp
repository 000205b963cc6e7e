#include "envelope/env_px.h"

#include "base/num_constants.h"
#include "envelope/env_col.h"
#include "envelope/env_output.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "io/output_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/eos_lab.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/table.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torquinal {

using env_output::column_label;
using env_output::finite_or_missing;
using env_output::nice_axis_top;
using env_output::shown;
using env_output::SpecialPoint;

namespace {

// The composition units of the special points: factor 1, labels long and short.
struct CompositionUnits {
    Units mole_feed{{"XF"}, {"mole fraction feed", "XF"}, 1.0};
    Units mole_injectant{{"XI"}, {"mole fraction injectant", "XI"}, 1.0};
    Units mass_feed{{"WF"}, {"mass fraction feed", "WF"}, 1.0};
    Units mass_injectant{{"WI"}, {"mass fraction injectant", "WI"}, 1.0};
};

double mixture_weight(const EOSLab& lab, const char* name)
{
    const PtrTo<Tank> stream = lab.find_mixture(name);
    return stream ? EnvPX::molecular_weight(*stream) : 0.0;
}

}  // namespace

void EnvPX::write_output(Command&, EOSLab& lab, Writer& out)
{
    const std::size_t n = point_count();
    if (n == 0) return;
    const EnvCatalogue& catalogue = env_catalogue();
    const PVTCell& cell = lab.cell();
    const double limit = unit_constants().highest_pressure;
    const double m_feed = mixture_weight(lab, "FEED");
    const double m_inj = mixture_weight(lab, "INJ");
    const double temperature = cell.temperature.value;

    Table table(&catalogue.px_dictionary);
    const Units* p_unit = pressures[0].unit;
    if (mole_basis) {
        table.find_or_add_column(catalogue.injectant_mole_fraction, nullptr);
        table.find_or_add_column(catalogue.feed_mole_fraction, nullptr);
        table.find_or_add_column(catalogue.injectant_mass_fraction, nullptr);
        table.find_or_add_column(catalogue.feed_mass_fraction, nullptr);
    } else {
        table.find_or_add_column(catalogue.injectant_mass_fraction, nullptr);
        table.find_or_add_column(catalogue.feed_mass_fraction, nullptr);
        table.find_or_add_column(catalogue.injectant_mole_fraction, nullptr);
        table.find_or_add_column(catalogue.feed_mole_fraction, nullptr);
    }
    const int p_column = table.find_or_add_column(catalogue.saturation_pressure, p_unit);
    table.find_or_add_column(catalogue.liquid_mole_fraction, unit_family(Quantity::fraction).default_unit());
    table.find_or_add_column(catalogue.liquid_z, nullptr);
    table.find_or_add_column(catalogue.gas_z, nullptr);
    table.find_or_add_column(catalogue.liquid_mw, nullptr);
    table.find_or_add_column(catalogue.gas_mw, nullptr);
    const Units* density_unit = find_unit(Quantity::density, "g/cm3");
    table.find_or_add_column(catalogue.liquid_density, density_unit);
    table.find_or_add_column(catalogue.gas_density, density_unit);
    table.find_or_add_column(catalogue.k_ratio, nullptr);

    const PlotSettings& settings = plot_settings();
    Table bubble_table(table);
    Table dew_table(table);
    EnvRow gap;
    table.reset_record(gap);
    env_output::PlotPart bubble(bubble_table, gap);
    env_output::PlotPart dew(dew_table, gap);

    std::size_t rows = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double p = pressures[i].value;
        const double f = feed_fractions[i];
        const double y = injectant_fractions[i];
        if (p < limit) {
            EnvRow row;
            table.reset_record(row);
            if (mole_basis) {
                const double d = f * m_feed + y * m_inj;
                row.feed_mole_fraction = f;
                row.injectant_mole_fraction = y;
                row.feed_mass_fraction = finite_or_missing(f * m_feed / d);
                row.injectant_mass_fraction = finite_or_missing(y * m_inj / d);
            } else {
                const double e = f / m_feed + y / m_inj;
                row.feed_mass_fraction = f;
                row.injectant_mass_fraction = y;
                row.feed_mole_fraction = finite_or_missing(f / m_feed / e);
                row.injectant_mole_fraction = finite_or_missing(y / m_inj / e);
            }
            row.saturation_pressure = p;
            row.liquid_mole_fraction = finite_or_missing(liquid_fractions[i]);
            row.liquid_z = finite_or_missing(liquid_z[i]);
            row.gas_z = finite_or_missing(gas_z[i]);
            row.liquid_mw = finite_or_missing(liquid_mw[i]);
            row.gas_mw = finite_or_missing(gas_mw[i]);
            row.liquid_density = finite_or_missing(liquid_mw[i] * p / (kGasConstant * temperature * liquid_z[i]));
            row.gas_density = finite_or_missing(gas_mw[i] * p / (kGasConstant * temperature * gas_z[i]));
            row.k_ratio = finite_or_missing(std::exp(ln_k_min[i] - ln_k_max[i]));
            row.phases = phase_codes[i];
            table.set_row(row, rows++);
            if (settings.plotting) {
                const double x = liquid_fractions[i];
                bubble.place(row, x >= 0.45);
                dew.place(row, x <= 0.55);
            }
        }
        if (i >= 1) {
            const double f_j = feed_fractions[i - 1];
            const double y_j = injectant_fractions[i - 1];
            if ((f == 0.0 && f_j > 0.0) || (y == 0.0 && y_j > 0.0) ||
                (p >= upper_pressure.value && upper_pressure.value > pressures[i - 1].value)) {
                bubble.break_line();
                dew.break_line();
            }
        }
    }

    // The highest local pressure maximum below the upper bound, the points taken as a loop.
    double local_max = 0.0;
    const Units* local_unit = cell.pressure.unit;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + n - 1) % n;
        const std::size_t k = (i + n - 2) % n;
        const double pj = pressures[j].value;
        if (pj > pressures[k].value && pj >= pressures[i].value && pj < upper_pressure.value && pj > local_max) {
            local_max = pj;
            local_unit = pressures[j].unit;
        }
    }

    // Special points, in the order of their kinds.
    const CompositionUnits units;
    auto composition = [&](double f, double y) {
        if (f >= y) return value_in_si(y, mole_basis ? &units.mole_injectant : &units.mass_injectant);
        return value_in_si(f, mole_basis ? &units.mole_feed : &units.mass_feed);
    };
    const bool one_component_injectant = injection_fluid && count_distinct_components(*injection_fluid) == 1;
    std::vector<SpecialPoint> special;
    {
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t j = i - 1;
            const double fi = feed_fractions[i];
            const double yi = injectant_fractions[i];
            if (critical_point_at(i)) {
                special.push_back({composition(fi, yi), pressures[i], 0});
                continue;
            }
            const double dy = std::fabs(yi - injectant_fractions[j]);
            const double dp = std::fabs(std::log(pressures[i].value / pressures[j].value));
            if (!((dy <= 0x1p-25 && dp <= 0.005) || (dy <= 5e-6 && dp <= 5e-6))) continue;
            if (critical_point_at(j)) continue;
            const bool cross = (liquid_fractions[i] - 0.5) * (liquid_fractions[j] - 0.5) < -0.01;
            const SpecialPoint middle{
                composition(0.5 * (fi + feed_fractions[j]), 0.5 * (yi + injectant_fractions[j])),
                value_in_si(0.5 * (pressures[i].value + pressures[j].value), pressures[i].unit), 0};
            if (cross && near_critical_at(i) && near_critical_at(j)) {
                special.push_back(middle);
            } else if (std::fabs(std::log(incipient_z_at(i) / incipient_z_at(j))) > 0.1) {
                if (!(one_component_injectant && fi == 0.0 && feed_fractions[j] == 0.0)) {
                    special.push_back({middle.where, middle.pressure, 2});
                }
            } else if (cross && phase_codes[i] == 2 && phase_codes[j] == 2 &&
                       std::fabs(ln_k_max[j] + ln_k_min[i]) <= 1e-4 && std::fabs(ln_k_min[j] + ln_k_max[i]) <= 1e-4) {
                special.push_back({middle.where, middle.pressure, 1});
            }
        }
    }
    std::stable_sort(special.begin(), special.end(),
                     [](const SpecialPoint& a, const SpecialPoint& b) { return a.kind < b.kind; });

    const OutputList& results = out.results();
    const UnitValue& bar = cricondenbar_pressure.missing() ? max_pressure : cricondenbar_pressure;
    const std::string bar_line = upper_pressure.value > max_pressure.value ? "Cricondenbar: " + shown(bar)
                                                                           : std::string("Cricondenbar: Infinite");
    write_lines(results, {"Temperature:  " + shown(cell.temperature), bar_line}, 1, 0);
    env_output::write_special_points(results, special);
    if (rows == 0) return;
    owe_blank_lines(results, 1);
    table.print(results, 2, 1, 0);
    owe_blank_lines(results, 1);

    if (!settings.plotting) return;
    env_output::PlotStart start;
    if (!env_output::begin_plot(out, identifier.empty() ? title() : identifier, int(number), settings.group_mode, start))
        return;
    const OutputList& script = start.script;
    const std::string& base = start.base;
    const bool latex = start.latex;
    auto data_block = [&script](const char* header, Table& data) { env_output::write_data_block(script, header, data); };
    data_block("$Env_DP << END", dew_table);
    data_block("$Env_BP << END", bubble_table);

    // The top of the linear pressure axis: open ("*") unless the pressures rise beyond the
    // highest local maximum, as toward the upper bound.
    const double cap = unit_constants().envelope_pressure_limit;
    double x_top = local_max;
    if (local_max == 0.0 || local_max >= upper_pressure.value) x_top = cap;
    std::string top = "*";
    if (max_pressure.value > x_top) {
        if (cap > x_top) x_top = std::min({x_top * num_limits.golden, max_pressure.value, cap});
        const double shown_top = value_in_si(x_top, local_unit).display();
        if (shown_top > 0.0 && std::isfinite(shown_top)) top = nice_axis_top(shown_top);
    }

    const AnyColumn& p_col = *table.column_at(std::size_t(p_column));
    const std::string p_label = column_label(p_col);
    const std::string ylabel =
        "set ylabel \"" + gnuplot_escape(p_label + " (" + (p_col.unit != nullptr ? p_col.unit->label() : "") + ")") +
        "\"";
    const std::string more = " \\\n     ";

    const OutputList figures = latex_figures_list();
    const bool entries = latex && output_list_active(figures);
    const std::string caption_title = latex_escape_piece(identifier.empty() ? title() : identifier);
    const std::string p_caption = latex_escape_piece(p_label);
    const std::string at_temperature = " at " + shown(cell.temperature) + ", ";

    if (plot_kinds.empty()) plot_kinds.push_back(mole_basis ? 0 : 1);
    for (const int kind : plot_kinds) {
        if (kind < 0 || kind > 15) continue;
        const int x_column = plot_x_column(kind, mole_basis);
        const bool log_pressure = (kind / 4) % 2 == 1;
        const bool log_fraction = kind / 4 >= 2;
        std::string name = base;
        if (settings.group_mode == kGroupIndividual || latex) {
            name = unique_label(base + "_" + plot_names[std::size_t(kind)]);
            write_line(script, "set output \"" + name + ".pdf\"", 1, 0);
        }
        const std::string x_label = column_label(*table.column_at(std::size_t(x_column - 1)));
        write_plain_line(script, "set xlabel \"" + gnuplot_escape(x_label) + "\"");
        write_plain_line(script, ylabel);
        if (log_fraction) write_plain_line(script, "set logscale x");
        if (log_pressure) write_plain_line(script, "set logscale y");
        const std::string x = std::to_string(x_column);
        write_plain_line(script, std::string(log_pressure ? "plot [*:*] [*:*]" : "plot [*:*] [*:" + top + "]") +
                                     more + "$Env_DP using " + x + ":5 with lines title \"Dew Points\"," + more +
                                     "$Env_BP using " + x + ":5 with lines title \"Bubble Points\"");
        if (log_fraction) write_plain_line(script, "unset logscale x");
        if (log_pressure) write_plain_line(script, "unset logscale y");
        if (entries) {
            const std::string caption = std::string(log_pressure ? "Log of " : "") + p_caption + " vs.\\ " +
                                        (log_fraction ? "Log of " : "") + latex_escape_piece(x_label) +
                                        latex_escape_piece(at_temperature) + caption_title + ".";
            write_plain_line(figures, "\\newfig{" + name + "}{" + latex_move_quotes(caption) + "}");
        }
    }
    flush_output_list(script);
    flush_output_list(figures);
}

int EnvPX::plot_x_column(int kind, bool mole_basis)
{
    const int fraction = kind % 4;
    const bool mass_fraction = kind % 2 == 1;
    const int g = mass_fraction == !mole_basis ? 1 : 3;
    return g + fraction / 2;
}

}  // namespace torquinal
