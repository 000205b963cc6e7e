#include "envelope/env_pt.h"

#include "base/num_constants.h"
#include "envelope/env_col.h"
#include "envelope/env_output.h"
#include "io/output_list.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "table/table.h"
#include "units/unit_catalogue.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>

namespace torquinal {

using env_output::column_label;
using env_output::finite_or_missing;
using env_output::nice_axis_top;
using env_output::shown;
using env_output::SpecialPoint;
using env_output::unit_part;

void EnvPT::write_output(Command&, EOSLab&, Writer& out)
{
    const std::size_t n = point_count();
    if (n == 0) return;
    const EnvCatalogue& catalogue = env_catalogue();
    const bool mixture = !single_component;

    // The envelope table and, for plots of a mixture, its bubble- and dew-point copies.
    Table table(&catalogue.pt_dictionary);
    const Units* t_unit = temperatures[0].unit;
    const Units* p_unit = pressures[0].unit;
    const int t_column = table.find_or_add_column(catalogue.temperature, t_unit);
    const int p_column = table.find_or_add_column(catalogue.saturation_pressure, p_unit);
    if (mixture) table.find_or_add_column(catalogue.liquid_mole_fraction, unit_family(Quantity::fraction).default_unit());
    table.find_or_add_column(catalogue.liquid_z, nullptr);
    table.find_or_add_column(catalogue.gas_z, nullptr);
    if (mixture) {
        table.find_or_add_column(catalogue.liquid_mw, nullptr);
        table.find_or_add_column(catalogue.gas_mw, nullptr);
    }
    const Units* density_unit = find_unit(Quantity::density, "g/cm3");
    table.find_or_add_column(catalogue.liquid_density, density_unit);
    table.find_or_add_column(catalogue.gas_density, density_unit);
    if (mixture) table.find_or_add_column(catalogue.k_ratio, nullptr);

    const PlotSettings& settings = plot_settings();
    const bool split = settings.plotting && mixture;
    Table bubble_table(table);
    Table dew_table(table);
    EnvRow gap;
    table.reset_record(gap);
    env_output::PlotPart bubble(bubble_table, gap);
    env_output::PlotPart dew(dew_table, gap);

    // Temperatures that only differ from a displayed zero by rounding show as that zero.
    const double zero_band =
        t_unit != nullptr ? std::fabs(t_unit->offset) * double(n) * kDoubleEpsilon : 0.0;
    const double shown_zero = t_unit != nullptr ? t_unit->to_si(0.0) : 0.0;

    // The cricondenbar: the first maximum of the pressure along the trace, as the trace
    // refined it between its neighbours when it could.
    const std::size_t bar_index = first_pressure_maximum();
    const double cricondenbar =
        cricondenbar_pressure.missing() ? pressures[bar_index].value : cricondenbar_pressure.value;
    std::size_t highest = 0;
    std::size_t hottest = 0;
    bool above_found = false;
    UnitValue above;
    std::vector<double> t_clean(n);

    for (std::size_t i = 0; i < n; ++i) {
        const double t = std::fabs(temperatures[i].display()) > zero_band ? temperatures[i].value : shown_zero;
        t_clean[i] = t;
        const double p = pressures[i].value;
        EnvRow row;
        table.reset_record(row);
        row.temperature = t;
        row.saturation_pressure = p;
        row.liquid_mole_fraction = finite_or_missing(liquid_fractions[i]);
        row.liquid_z = finite_or_missing(liquid_z[i]);
        row.gas_z = finite_or_missing(gas_z[i]);
        row.liquid_mw = finite_or_missing(liquid_mw[i]);
        row.gas_mw = finite_or_missing(gas_mw[i]);
        row.liquid_density = finite_or_missing(liquid_mw[i] * p / (kGasConstant * t * liquid_z[i]));
        row.gas_density = finite_or_missing(gas_mw[i] * p / (kGasConstant * t * gas_z[i]));
        row.k_ratio = finite_or_missing(std::exp(ln_k_min[i] - ln_k_max[i]));
        row.phases = phase_codes[i];
        table.set_row(row, i);
        if (split) {
            const double x = liquid_fractions[i];
            bubble.place(row, x >= 0.45);
            dew.place(row, x <= 0.55);
        }

        if (p > pressures[highest].value) highest = i;
        if (t > t_clean[hottest]) hottest = i;
        if (i > bar_index && p > cricondenbar && (!above_found || t > above.value)) {
            above = value_in_si(t, temperatures[i].unit);
            above_found = true;
        }
    }

    const UnitValue cricondentherm = value_in_si(t_clean[hottest], temperatures[hottest].unit);
    const UnitValue bar = value_in_si(cricondenbar, pressures[bar_index].unit);
    const double p_max = pressures[highest].value;
    std::string bar_line = "Cricondenbar: " + shown(bar);
    if (cricondenbar < p_max && above_found) bar_line += " (for temperatures above " + shown(above) + ")";

    // Special points, in the order of their kinds.
    std::vector<SpecialPoint> special;
    if (mixture) {
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t j = i - 1;
            const bool crit_i = critical_point_at(i);
            const bool crit_j = critical_point_at(j);
            const UnitValue point_t = value_in_si(t_clean[i], temperatures[i].unit);
            if (crit_i) special.push_back({point_t, pressures[i], 0});
            const double dt = std::fabs(std::log(t_clean[i] / t_clean[j]));
            const double dp = std::fabs(std::log(pressures[i].value / pressures[j].value));
            if (!((dt <= 5e-6 && dp <= 0.005) || (dt <= 0.005 && dp <= 5e-6))) continue;
            const bool cross = (liquid_fractions[i] - 0.5) * (liquid_fractions[j] - 0.5) < -0.01;
            const SpecialPoint middle{value_in_si(0.5 * (t_clean[i] + t_clean[j]), temperatures[i].unit),
                                      value_in_si(0.5 * (pressures[i].value + pressures[j].value), pressures[i].unit), 0};
            bool incipient_test = true;
            if (!crit_j && cross && near_critical_at(i) && near_critical_at(j)) {
                if (crit_i) special.push_back({point_t, pressures[i], 0});
                else special.push_back(middle);
            } else if (crit_i && crit_j) {
                incipient_test = false;
            }
            if (incipient_test && std::fabs(std::log(incipient_z_at(i) / incipient_z_at(j))) > 0.1) {
                special.push_back({middle.where, middle.pressure, 2});
            }
            if (cross && phase_codes[i] == 2 && phase_codes[j] == 2 && std::fabs(ln_k_max[j] + ln_k_min[i]) <= 1e-4 &&
                std::fabs(ln_k_max[i] + ln_k_min[j]) <= 1e-4) {
                special.push_back({middle.where, middle.pressure, 1});
            }
        }
    } else {
        special.push_back({value_in_si(t_clean[0], temperatures[0].unit), pressures[0], 0});
    }
    std::stable_sort(special.begin(), special.end(),
                     [](const SpecialPoint& a, const SpecialPoint& b) { return a.kind < b.kind; });

    const OutputList& results = out.results();
    write_lines(results, {"Cricondentherm: " + shown(cricondentherm), bar_line}, 1, 0);
    env_output::write_special_points(results, special);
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
    if (mixture) {
        data_block("$Env_DP << END", dew_table);
        data_block("$Env_BP << END", bubble_table);
    } else {
        data_block("$Env_VP << END", table);
    }

    // The top of the linear pressure axis: open ("*") unless the pressures rise beyond the
    // cricondenbar, as toward the upper bound at low temperatures.
    std::string top = "*";
    double x_top = cricondenbar;
    const double cap = unit_constants().envelope_pressure_limit;
    if (cricondenbar >= upper_pressure.value) x_top = cap;
    if (p_max > x_top) {
        if (cap > x_top) x_top = std::min({x_top * num_limits.golden, p_max, cap});
        const double shown_top = value_in_si(x_top, bar.unit).display();
        if (shown_top > 0.0 && std::isfinite(shown_top)) top = nice_axis_top(shown_top);
    }

    const AnyColumn& t_col = *table.column_at(std::size_t(t_column));
    const AnyColumn& p_col = *table.column_at(std::size_t(p_column));
    const std::string t_label = column_label(t_col);
    const std::string p_label = column_label(p_col);
    const std::string xlabel = "set xlabel \"" + gnuplot_escape(t_label + unit_part(t_col.unit)) + "\"";
    const std::string ylabel = "set ylabel \"" + gnuplot_escape(p_label + unit_part(p_col.unit)) + "\"";
    const Units* absolute = absolute_unit(t_col.unit, Quantity::absolute_temperature);
    const std::string inverse_unit =
        absolute != nullptr && !absolute->label().empty() ? " (1/" + absolute->label() + ")" : std::string();
    const std::string xlabel_inv = "set xlabel \"" + gnuplot_escape("1/" + t_label + inverse_unit) + "\"";
    const std::string x_expr = absolute == t_col.unit ? "(1/$1)"
                                                      : "(1/($1+" + format_fixed(std::fabs(t_col.unit->offset), 2) + "))";

    const std::string more = " \\\n     ";
    auto curves = [&](const std::string& x) {
        if (!mixture) return more + "$Env_VP using " + x + ":2 with lines notitle";
        return more + "$Env_DP using " + x + ":2 with lines title \"Dew Points\"," + more + "$Env_BP using " + x +
               ":2 with lines title \"Bubble Points\"";
    };
    const std::string curves_t = curves("1");
    const std::string curves_inv = curves(x_expr);

    const OutputList figures = latex_figures_list();
    const bool entries = latex && output_list_active(figures);
    const std::string caption_title = latex_escape_piece(identifier.empty() ? title() : identifier);
    const std::string p_caption = latex_escape_piece(p_label);
    const std::string t_caption = latex_escape_piece(t_label);

    if (plot_kinds.empty()) plot_kinds.push_back(0);
    for (const int kind : plot_kinds) {
        if (kind < 0 || kind > 3) continue;
        static const char* const suffixes[] = {"_P_vs_T", "_P_vs_TI", "_LogP_vs_T", "_LogP_vs_TI"};
        std::string name = base;
        if (settings.group_mode == kGroupIndividual || latex) {
            name = unique_label(base + suffixes[kind]);
            write_line(script, "set output \"" + name + ".pdf\"", 1, 0);
        }
        const bool inverse = kind == 1 || kind == 3;
        const bool logarithmic = kind >= 2;
        write_plain_line(script, inverse ? xlabel_inv : xlabel);
        write_plain_line(script, ylabel);
        if (logarithmic) write_plain_line(script, "set logscale y");
        write_plain_line(script, "plot [*:*] [*:" + (logarithmic ? std::string("*") : top) + "]" +
                                     (inverse ? curves_inv : curves_t));
        if (logarithmic) write_plain_line(script, "unset logscale y");
        if (entries) {
            const std::string caption = std::string(logarithmic ? "Log of " : "") + p_caption + " vs.\\ " +
                                        (inverse ? "1/" : "") + t_caption + ", " + caption_title + ".";
            write_plain_line(figures, "\\newfig{" + name + "}{" + latex_move_quotes(caption) + "}");
        }
    }
    flush_output_list(script);
    flush_output_list(figures);
}

}  // namespace torquinal
