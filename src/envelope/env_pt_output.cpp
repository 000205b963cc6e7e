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
using env_output::nice_axis_top;
using env_output::shown;
using env_output::SpecialPoint;
using env_output::unit_part;

namespace {

// The envelope table and, for plots of a mixture, its bubble- and dew-point copies, with what
// the rows tell about the trace's extremes.
struct PTOutput {
    PTOutput(const EnvPT& env, bool mixture);
    PTOutput(const PTOutput&) = delete;
    PTOutput& operator=(const PTOutput&) = delete;

    int t_column = 0;
    int p_column = 0;
    Table table;
    Table bubble_table;
    Table dew_table;
    EnvRow gap;
    env_output::PlotPart bubble;
    env_output::PlotPart dew;

    // Temperatures, a displayed zero where they only differ from it by rounding.
    std::vector<double> t_clean;
    // The cricondenbar: the first maximum of the pressure along the trace, as the trace
    // refined it between its neighbours when it could.
    std::size_t bar_index = 0;
    double cricondenbar = 0.0;
    std::size_t highest = 0;
    std::size_t hottest = 0;
    // The hottest point past the cricondenbar whose pressure lies above it.
    bool above_found = false;
    UnitValue above;
};

Table pt_table(const EnvPT& env, bool mixture, int& t_column, int& p_column)
{
    const EnvCatalogue& catalogue = env_catalogue();
    Table table(&catalogue.pt_dictionary);
    t_column = table.find_or_add_column(catalogue.temperature, env.temperatures[0].unit);
    p_column = table.find_or_add_column(catalogue.saturation_pressure, env.pressures[0].unit);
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
    return table;
}

PTOutput::PTOutput(const EnvPT& env, bool mixture)
    : table(pt_table(env, mixture, t_column, p_column)),
      bubble_table(table),
      dew_table(table),
      bubble(bubble_table, gap),
      dew(dew_table, gap),
      t_clean(env.point_count())
{
    table.reset_record(gap);
}

// The envelope's rows into the table (and into its copies when `split`), with the extremes.
void fill_rows(const EnvPT& env, PTOutput& s, bool split)
{
    const std::size_t n = env.point_count();
    const Units* t_unit = env.temperatures[0].unit;
    const double zero_band = t_unit != nullptr ? std::fabs(t_unit->offset) * double(n) * kDoubleEpsilon : 0.0;
    const double shown_zero = t_unit != nullptr ? t_unit->to_si(0.0) : 0.0;
    s.bar_index = env.cricondenbar_row < n ? env.cricondenbar_row : env.first_pressure_maximum();
    s.cricondenbar =
        env.cricondenbar_pressure.missing() ? env.pressures[s.bar_index].value : env.cricondenbar_pressure.value;

    for (std::size_t i = 0; i < n; ++i) {
        const double t = std::fabs(env.temperatures[i].display()) > zero_band ? env.temperatures[i].value : shown_zero;
        s.t_clean[i] = t;
        const double p = env.pressures[i].value;
        EnvRow row;
        s.table.reset_record(row);
        row.temperature = t;
        row.saturation_pressure = p;
        env_output::set_phase_columns(row, env, i, p, t);
        s.table.set_row(row, i);
        if (split) env_output::place_by_liquid_fraction(s.bubble, s.dew, row, env.liquid_fractions[i]);

        if (p > env.pressures[s.highest].value) s.highest = i;
        if (t > s.t_clean[s.hottest]) s.hottest = i;
        if (i != s.bar_index && p > s.cricondenbar && (!s.above_found || t > s.above.value)) {
            s.above = value_in_si(t, env.temperatures[i].unit);
            s.above_found = true;
        }
    }
}

// Two special points of one kind this close in ln T and in ln P are one point that the trace
// reached twice: the searches locate a corner, a pass or a critical point to 1e-8 or better,
// far inside the six digits printed.
constexpr double kSameSpecialPoint = 1e-6;

// Whether one of the first `listed` special points is s.
bool listed_before(const std::vector<SpecialPoint>& special, std::size_t listed, const SpecialPoint& s)
{
    for (std::size_t k = 0; k < listed; ++k) {
        const SpecialPoint& r = special[k];
        if (r.kind == s.kind && std::fabs(std::log(r.where.value / s.where.value)) <= kSameSpecialPoint &&
            std::fabs(std::log(r.pressure.value / s.pressure.value)) <= kSameSpecialPoint)
            return true;
    }
    return false;
}

// The special points of a mixture's envelope between points i - 1 and i.
void special_points_between(const EnvPT& env, const std::vector<double>& t_clean, std::size_t i,
                            std::vector<SpecialPoint>& special)
{
    const std::size_t j = i - 1;
    const bool crit_i = env.critical_point_at(i);
    const bool crit_j = env.critical_point_at(j);
    const UnitValue point_t = value_in_si(t_clean[i], env.temperatures[i].unit);
    if (crit_i) special.push_back({point_t, env.pressures[i], 0});
    const double dt = std::fabs(std::log(t_clean[i] / t_clean[j]));
    const double dp = std::fabs(std::log(env.pressures[i].value / env.pressures[j].value));
    if (!((dt <= 5e-6 && dp <= 0.005) || (dt <= 0.005 && dp <= 5e-6))) return;
    const bool cross = (env.liquid_fractions[i] - 0.5) * (env.liquid_fractions[j] - 0.5) < -0.01;
    const SpecialPoint middle{
        value_in_si(0.5 * (t_clean[i] + t_clean[j]), env.temperatures[i].unit),
        value_in_si(0.5 * (env.pressures[i].value + env.pressures[j].value), env.pressures[i].unit), 0};
    bool incipient_test = true;
    if (!crit_j && cross && env.near_critical_at(i) && env.near_critical_at(j)) {
        if (crit_i) special.push_back({point_t, env.pressures[i], 0});
        else special.push_back(middle);
    } else if (crit_i && crit_j) {
        incipient_test = false;
    }
    if (incipient_test && std::fabs(std::log(env.incipient_z_at(i) / env.incipient_z_at(j))) > 0.1) {
        special.push_back({middle.where, middle.pressure, 2});
    }
    if (cross && env.phase_codes[i] == 2 && env.phase_codes[j] == 2 &&
        std::fabs(env.ln_k_max[j] + env.ln_k_min[i]) <= 1e-4 && std::fabs(env.ln_k_max[i] + env.ln_k_min[j]) <= 1e-4) {
        special.push_back({middle.where, middle.pressure, 1});
    }
}

// Special points, in the order of their kinds; for one component its critical point.
std::vector<SpecialPoint> special_points(const EnvPT& env, const std::vector<double>& t_clean)
{
    std::vector<SpecialPoint> special;
    if (env.single_component) {
        special.push_back({value_in_si(t_clean[0], env.temperatures[0].unit), env.pressures[0], 0});
        return special;
    }
    for (std::size_t i = 1; i < env.point_count(); ++i) {
        const std::size_t listed = special.size();
        special_points_between(env, t_clean, i, special);
        // The trace may pass one point twice (the upper part walking back down a line the
        // dew-point branch rose along, through the corner where another incipient phase's line
        // meets it): it is listed once, where the trace first reached it.
        for (std::size_t k = special.size(); k-- > listed;) {
            if (listed_before(special, listed, special[k])) special.erase(special.begin() + std::ptrdiff_t(k));
        }
    }
    std::stable_sort(special.begin(), special.end(),
                     [](const SpecialPoint& a, const SpecialPoint& b) { return a.kind < b.kind; });
    return special;
}

// The top of the linear pressure axis: open ("*") unless the pressures rise beyond the
// cricondenbar, as toward the upper bound at low temperatures.
std::string pressure_axis_top(const EnvPT& env, const PTOutput& s, const Units* bar_unit)
{
    std::string top = "*";
    double x_top = s.cricondenbar;
    const double p_max = env.pressures[s.highest].value;
    const double cap = unit_constants().envelope_pressure_limit;
    if (s.cricondenbar >= env.upper_pressure.value) x_top = cap;
    if (p_max > x_top) {
        if (cap > x_top) x_top = std::min({x_top * num_limits.golden, p_max, cap});
        const double shown_top = value_in_si(x_top, bar_unit).display();
        if (shown_top > 0.0 && std::isfinite(shown_top)) top = nice_axis_top(shown_top);
    }
    return top;
}

// The axis labels and plot lines of the figures: against T and against 1/T.
struct PTFigureLines {
    std::string t_label;
    std::string p_label;
    std::string xlabel;
    std::string ylabel;
    std::string xlabel_inv;
    std::string curves_t;
    std::string curves_inv;
};

PTFigureLines figure_lines(const PTOutput& s, bool mixture)
{
    PTFigureLines f;
    const AnyColumn& t_col = *s.table.column_at(std::size_t(s.t_column));
    const AnyColumn& p_col = *s.table.column_at(std::size_t(s.p_column));
    f.t_label = column_label(t_col);
    f.p_label = column_label(p_col);
    f.xlabel = "set xlabel \"" + gnuplot_escape(f.t_label + unit_part(t_col.unit)) + "\"";
    f.ylabel = "set ylabel \"" + gnuplot_escape(f.p_label + unit_part(p_col.unit)) + "\"";
    const Units* absolute = absolute_unit(t_col.unit, Quantity::absolute_temperature);
    const std::string inverse_unit =
        absolute != nullptr && !absolute->label().empty() ? " (1/" + absolute->label() + ")" : std::string();
    f.xlabel_inv = "set xlabel \"" + gnuplot_escape("1/" + f.t_label + inverse_unit) + "\"";
    const std::string x_expr = absolute == t_col.unit ? "(1/$1)"
                                                      : "(1/($1+" + format_fixed(std::fabs(t_col.unit->offset), 2) + "))";
    const std::string more = " \\\n     ";
    auto curves = [&](const std::string& x) {
        if (!mixture) return more + "$Env_VP using " + x + ":2 with lines notitle";
        return more + "$Env_DP using " + x + ":2 with lines title \"Dew Points\"," + more + "$Env_BP using " + x +
               ":2 with lines title \"Bubble Points\"";
    };
    f.curves_t = curves("1");
    f.curves_inv = curves(x_expr);
    return f;
}

// One figure per plot kind into the script, with its LaTeX figure line when LaTeX is on.
void write_figures(const EnvPT& env, const PTFigureLines& f, const env_output::PlotStart& start, int group_mode,
                   const std::string& top)
{
    const OutputList& script = start.script;
    const OutputList figures = latex_figures_list();
    const bool entries = start.latex && output_list_active(figures);
    const std::string caption_title = latex_escape_piece(env.identifier.empty() ? env.title() : env.identifier);
    const std::string p_caption = latex_escape_piece(f.p_label);
    const std::string t_caption = latex_escape_piece(f.t_label);

    for (const int kind : env.plot_kinds) {
        if (kind < 0 || kind > 3) continue;
        static const char* const suffixes[] = {"_P_vs_T", "_P_vs_TI", "_LogP_vs_T", "_LogP_vs_TI"};
        std::string name = start.base;
        if (group_mode == kGroupIndividual || start.latex) {
            name = unique_label(start.base + suffixes[kind]);
            write_line(script, "set output \"" + name + ".pdf\"", 1, 0);
        }
        const bool inverse = kind == 1 || kind == 3;
        const bool logarithmic = kind >= 2;
        write_plain_line(script, inverse ? f.xlabel_inv : f.xlabel);
        write_plain_line(script, f.ylabel);
        if (logarithmic) write_plain_line(script, "set logscale y");
        write_plain_line(script, "plot [*:*] [*:" + (logarithmic ? std::string("*") : top) + "]" +
                                     (inverse ? f.curves_inv : f.curves_t));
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

}  // namespace

void EnvPT::write_output(Command&, EOSLab&, Writer& out)
{
    if (point_count() == 0) return;
    const bool mixture = !single_component;
    const PlotSettings& settings = plot_settings();
    PTOutput s(*this, mixture);
    fill_rows(*this, s, settings.plotting && mixture);

    // An extreme on the upper pressure bound is only where the trace ends: the boundary goes on
    // above it, hotter or to higher pressures.
    static const std::string beyond_range =
        "the upper limit of the trace's pressure range: the boundary goes on above it";
    // The hottest point, or hotter the cricondentherm refined next to a critical point.
    UnitValue cricondentherm = value_in_si(s.t_clean[s.hottest], temperatures[s.hottest].unit);
    if (!cricondentherm_temperature.missing() && cricondentherm_temperature.value > cricondentherm.value)
        cricondentherm = value_in_si(cricondentherm_temperature.value, temperatures[s.hottest].unit);
    std::string therm_line = "Cricondentherm: " + shown(cricondentherm);
    if (pressures[s.hottest].value >= upper_pressure.value) therm_line += " (at " + beyond_range + ")";
    const UnitValue bar = value_in_si(s.cricondenbar, pressures[s.bar_index].unit);
    std::string bar_line = "Cricondenbar: " + shown(bar);
    if (s.cricondenbar < pressures[s.highest].value && s.above_found)
        bar_line += " (for temperatures above " + shown(s.above) + ")";
    else if (s.cricondenbar >= upper_pressure.value)
        bar_line += " (" + beyond_range + ")";
    const std::vector<SpecialPoint> special = special_points(*this, s.t_clean);

    const OutputList& results = out.results();
    write_lines(results, {therm_line, bar_line}, 1, 0);
    env_output::write_special_points(results, special);
    owe_blank_lines(results, 1);
    s.table.print(results, 2, 1, 0);
    owe_blank_lines(results, 1);

    if (!settings.plotting) return;
    env_output::PlotStart start;
    if (!env_output::begin_plot(out, identifier.empty() ? title() : identifier, int(number), settings.group_mode, start))
        return;
    if (mixture) {
        env_output::write_data_block(start.script, "$Env_DP << END", s.dew_table);
        env_output::write_data_block(start.script, "$Env_BP << END", s.bubble_table);
    } else {
        env_output::write_data_block(start.script, "$Env_VP << END", s.table);
    }
    const std::string top = pressure_axis_top(*this, s, bar.unit);
    if (plot_kinds.empty()) plot_kinds.push_back(0);
    write_figures(*this, figure_lines(s, mixture), start, settings.group_mode, top);
}

}  // namespace torquinal
