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

// The envelope table and its bubble- and dew-point copies for the plots.
struct PXOutput {
    PXOutput(const EnvPX& env);
    PXOutput(const PXOutput&) = delete;
    PXOutput& operator=(const PXOutput&) = delete;

    int p_column = 0;
    Table table;
    Table bubble_table;
    Table dew_table;
    EnvRow gap;
    env_output::PlotPart bubble;
    env_output::PlotPart dew;
    // Rows in the table: the points below the highest pressure shown.
    std::size_t rows = 0;
};

Table px_table(const EnvPX& env, int& p_column)
{
    const EnvCatalogue& catalogue = env_catalogue();
    Table table(&catalogue.px_dictionary);
    if (env.mole_basis) {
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
    p_column = table.find_or_add_column(catalogue.saturation_pressure, env.pressures[0].unit);
    table.find_or_add_column(catalogue.liquid_mole_fraction, unit_family(Quantity::fraction).default_unit());
    table.find_or_add_column(catalogue.liquid_z, nullptr);
    table.find_or_add_column(catalogue.gas_z, nullptr);
    table.find_or_add_column(catalogue.liquid_mw, nullptr);
    table.find_or_add_column(catalogue.gas_mw, nullptr);
    const Units* density_unit = find_unit(Quantity::density, "g/cm3");
    table.find_or_add_column(catalogue.liquid_density, density_unit);
    table.find_or_add_column(catalogue.gas_density, density_unit);
    table.find_or_add_column(catalogue.k_ratio, nullptr);
    return table;
}

PXOutput::PXOutput(const EnvPX& env)
    : table(px_table(env, p_column)), bubble_table(table), dew_table(table), bubble(bubble_table, gap),
      dew(dew_table, gap)
{
    table.reset_record(gap);
}

// The row of point i: both kinds of fractions of feed and injectant (the other kind by the
// streams' molecular weights) and the phases' properties at the cell's temperature.
EnvRow point_row(const EnvPX& env, const Table& table, std::size_t i, double m_feed, double m_inj,
                 double temperature)
{
    const double p = env.pressures[i].value;
    const double f = env.feed_fractions[i];
    const double y = env.injectant_fractions[i];
    EnvRow row;
    table.reset_record(row);
    if (env.mole_basis) {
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
    env_output::set_phase_columns(row, env, i, p, temperature);
    return row;
}

// Whether the plotted lines break before point i: where the feed or the injectant runs out,
// and where the trace reaches the upper bound.
bool line_breaks_before(const EnvPX& env, std::size_t i)
{
    const double f_j = env.feed_fractions[i - 1];
    const double y_j = env.injectant_fractions[i - 1];
    return (env.feed_fractions[i] == 0.0 && f_j > 0.0) || (env.injectant_fractions[i] == 0.0 && y_j > 0.0) ||
           (env.pressures[i].value >= env.upper_pressure.value &&
            env.upper_pressure.value > env.pressures[i - 1].value);
}

// The rows of the points below the highest pressure shown into the table (and its copies
// when `split`); `temperature` is the cell's.
void fill_rows(const EnvPX& env, const EOSLab& lab, double temperature, PXOutput& s, bool split)
{
    const double limit = unit_constants().highest_pressure;
    const double m_feed = mixture_weight(lab, "FEED");
    const double m_inj = mixture_weight(lab, "INJ");
    for (std::size_t i = 0; i < env.point_count(); ++i) {
        if (env.pressures[i].value < limit) {
            const EnvRow row = point_row(env, s.table, i, m_feed, m_inj, temperature);
            s.table.set_row(row, s.rows++);
            if (split) env_output::place_by_liquid_fraction(s.bubble, s.dew, row, env.liquid_fractions[i]);
        }
        if (i >= 1 && line_breaks_before(env, i)) {
            s.bubble.break_line();
            s.dew.break_line();
        }
    }
}

// The highest local pressure maximum below the upper bound, the points taken as a loop, and
// its unit (the cell's pressure unit when there is none).
UnitValue highest_local_maximum(const EnvPX& env, const Units* cell_unit)
{
    const std::size_t n = env.point_count();
    double local_max = 0.0;
    const Units* local_unit = cell_unit;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + n - 1) % n;
        const std::size_t k = (i + n - 2) % n;
        const double pj = env.pressures[j].value;
        if (pj > env.pressures[k].value && pj >= env.pressures[i].value && pj < env.upper_pressure.value &&
            pj > local_max) {
            local_max = pj;
            local_unit = env.pressures[j].unit;
        }
    }
    UnitValue at;
    at.value = local_max;
    at.unit = local_unit;
    return at;
}

// Special points, in the order of their kinds; their compositions refer to `units`.
std::vector<SpecialPoint> special_points(const EnvPX& env, const CompositionUnits& units)
{
    const bool mole_basis = env.mole_basis;
    auto composition = [&](double f, double y) {
        if (f >= y) return value_in_si(y, mole_basis ? &units.mole_injectant : &units.mass_injectant);
        return value_in_si(f, mole_basis ? &units.mole_feed : &units.mass_feed);
    };
    const bool one_component_injectant =
        env.injection_fluid && Envelope::count_distinct_components(*env.injection_fluid) == 1;
    const std::vector<double>& feed = env.feed_fractions;
    const std::vector<double>& injectant = env.injectant_fractions;
    const std::vector<UnitValue>& pressures = env.pressures;
    std::vector<SpecialPoint> special;
    for (std::size_t i = 1; i < env.point_count(); ++i) {
        const std::size_t j = i - 1;
        if (env.critical_point_at(i)) {
            special.push_back({composition(feed[i], injectant[i]), pressures[i], 0});
            continue;
        }
        const double dy = std::fabs(injectant[i] - injectant[j]);
        const double dp = std::fabs(std::log(pressures[i].value / pressures[j].value));
        if (!((dy <= 0x1p-25 && dp <= 0.005) || (dy <= 5e-6 && dp <= 5e-6))) continue;
        if (env.critical_point_at(j)) continue;
        const bool cross = (env.liquid_fractions[i] - 0.5) * (env.liquid_fractions[j] - 0.5) < -0.01;
        const SpecialPoint middle{composition(0.5 * (feed[i] + feed[j]), 0.5 * (injectant[i] + injectant[j])),
                                  value_in_si(0.5 * (pressures[i].value + pressures[j].value), pressures[i].unit), 0};
        if (cross && env.near_critical_at(i) && env.near_critical_at(j)) {
            special.push_back(middle);
        } else if ((cross || dp <= 5e-6) && std::fabs(std::log(env.incipient_z_at(i) / env.incipient_z_at(j))) > 0.1) {
            // A corner's two rows: at one mixture, a saturation point of each kind (the labels
            // swap, a little apart in pressure, as next to the pure injectant), or two of one
            // kind at one pressure. Two rows of one kind a little apart in pressure are the ends
            // of a stretch the walk skipped (a fold of the dew points next to a near-critical
            // injectant), the mixture two-phase between them: no incipient phase change there.
            // Two rows a little apart in pressure, away from a critical point (each incipient
            // phase's K-values spread beyond a factor 10), are the corner's own row and the other
            // kind's point of that mixture, the mixture two-phase between them (next to the pure
            // injectant: a dew row where two liquids meet, and the bubble point above it). The
            // corner is the row whose incipient phase lies farther from the feed.
            const double spread_i = env.ln_k_max[i] - env.ln_k_min[i];
            const double spread_j = env.ln_k_max[j] - env.ln_k_min[j];
            if (!(one_component_injectant && feed[i] == 0.0 && feed[j] == 0.0)) {
                if (dp > 5e-6 && std::min(spread_i, spread_j) > kNearCriticalSpread) {
                    const std::size_t k = spread_i > spread_j ? i : j;
                    special.push_back({composition(feed[k], injectant[k]), pressures[k], 2});
                } else {
                    special.push_back({middle.where, middle.pressure, 2});
                }
            }
        } else if (cross && env.phase_codes[i] == 2 && env.phase_codes[j] == 2 &&
                   std::fabs(env.ln_k_max[j] + env.ln_k_min[i]) <= 1e-4 &&
                   std::fabs(env.ln_k_min[j] + env.ln_k_max[i]) <= 1e-4) {
            special.push_back({middle.where, middle.pressure, 1});
        }
    }
    std::stable_sort(special.begin(), special.end(),
                     [](const SpecialPoint& a, const SpecialPoint& b) { return a.kind < b.kind; });
    return special;
}

// The top of the linear pressure axis: open ("*") unless the pressures rise beyond the
// highest local maximum, as toward the upper bound.
std::string pressure_axis_top(const EnvPX& env, const UnitValue& local_max)
{
    const double cap = unit_constants().envelope_pressure_limit;
    double x_top = local_max.value;
    if (local_max.value == 0.0 || local_max.value >= env.upper_pressure.value) x_top = cap;
    std::string top = "*";
    if (env.max_pressure.value > x_top) {
        if (cap > x_top) x_top = std::min({x_top * num_limits.golden, env.max_pressure.value, cap});
        const double shown_top = value_in_si(x_top, local_max.unit).display();
        if (shown_top > 0.0 && std::isfinite(shown_top)) top = nice_axis_top(shown_top);
    }
    return top;
}

// One figure per plot kind into the script, with its LaTeX figure line when LaTeX is on.
void write_figures(const EnvPX& env, const Table& table, int p_column, const env_output::PlotStart& start,
                   int group_mode, const std::string& top, const UnitValue& temperature)
{
    const OutputList& script = start.script;
    const AnyColumn& p_col = *table.column_at(std::size_t(p_column));
    const std::string p_label = column_label(p_col);
    const std::string ylabel =
        "set ylabel \"" + gnuplot_escape(p_label + " (" + (p_col.unit != nullptr ? p_col.unit->label() : "") + ")") +
        "\"";
    const std::string more = " \\\n     ";

    const OutputList figures = latex_figures_list();
    const bool entries = start.latex && output_list_active(figures);
    const std::string caption_title = latex_escape_piece(env.identifier.empty() ? env.title() : env.identifier);
    const std::string p_caption = latex_escape_piece(p_label);
    const std::string at_temperature = " at " + shown(temperature) + ", ";

    for (const int kind : env.plot_kinds) {
        if (kind < 0 || kind > 15) continue;
        const int x_column = EnvPX::plot_x_column(kind, env.mole_basis);
        const bool log_pressure = (kind / 4) % 2 == 1;
        const bool log_fraction = kind / 4 >= 2;
        std::string name = start.base;
        if (group_mode == kGroupIndividual || start.latex) {
            name = unique_label(start.base + "_" + env.plot_names[std::size_t(kind)]);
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

}  // namespace

void EnvPX::write_output(Command&, EOSLab& lab, Writer& out)
{
    if (point_count() == 0) return;
    const PVTCell& cell = lab.cell();
    const PlotSettings& settings = plot_settings();
    PXOutput s(*this);
    fill_rows(*this, lab, cell.temperature.value, s, settings.plotting);
    const UnitValue local_max = highest_local_maximum(*this, cell.pressure.unit);
    const CompositionUnits units;
    const std::vector<SpecialPoint> special = special_points(*this, units);

    const OutputList& results = out.results();
    const UnitValue& bar = cricondenbar_pressure.missing() ? max_pressure : cricondenbar_pressure;
    // A trace that stopped before its end may not have reached the branch that holds the
    // highest pressure: its highest recorded pressure is no cricondenbar. A boundary that
    // reaches the upper bound, or lies above it for some mixtures, has none.
    const bool infinite = !(upper_pressure.value > max_pressure.value) || above_range;
    const std::string bar_line = !incomplete.empty() ? std::string("Cricondenbar: unknown (the trace is incomplete)")
                                 : infinite          ? std::string("Cricondenbar: Infinite")
                                                     : "Cricondenbar: " + shown(bar);
    write_lines(results, {"Temperature:  " + shown(cell.temperature), bar_line}, 1, 0);
    env_output::write_special_points(results, special);
    if (s.rows == 0) return;
    owe_blank_lines(results, 1);
    s.table.print(results, 2, 1, 0);
    owe_blank_lines(results, 1);

    if (!settings.plotting) return;
    env_output::PlotStart start;
    if (!env_output::begin_plot(out, identifier.empty() ? title() : identifier, int(number), settings.group_mode, start))
        return;
    env_output::write_data_block(start.script, "$Env_DP << END", s.dew_table);
    env_output::write_data_block(start.script, "$Env_BP << END", s.bubble_table);
    const std::string top = pressure_axis_top(*this, local_max);
    if (plot_kinds.empty()) plot_kinds.push_back(mole_basis ? 0 : 1);
    write_figures(*this, s.table, s.p_column, start, settings.group_mode, top, cell.temperature);
}

int EnvPX::plot_x_column(int kind, bool mole_basis)
{
    const int fraction = kind % 4;
    const bool mass_fraction = kind % 2 == 1;
    const int g = mass_fraction == !mole_basis ? 1 : 3;
    return g + fraction / 2;
}

}  // namespace torquinal
