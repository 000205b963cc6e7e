/*
 * Writes a black oil table as a PVTBO text block for Sensor, in field units. Oils and gases are
 * first paired by saturation pressure, and what cannot be paired is reported and left out. The
 * pairs' pressures, extended by higher table pressures, form one ascending list that is written as
 * the PRESSURES record. The saturated table then has one row for each pair that can be shown, and
 * the oil and gas tables match each entry's undersaturated points against that same list. Problems
 * go to the error list while writing continues where it can.
 */
#include <cmath>
#include <cstdio>

#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/output_list.h"
#include "process/black_oil.h"
#include "process/process.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

// b clearly exceeds a.
bool exceeds(double a, double b) { return exceeds_relative(kBlackOilTolerance, a, b); }

// The Sensor file is always in field units, whatever the table's unit set.
struct SensorUnits {
    const Units* pressure = find_unit(Quantity::pressure, "psia");
    const Units* rs = find_unit(Quantity::gas_oil_ratio, "scf/stb");
    const Units* rv = find_unit(Quantity::oil_gas_ratio, "stb/MMscf");
    const Units* bo = find_unit(Quantity::oil_fvf, "rb/stb");
    const Units* bg = find_unit(Quantity::gas_fvf, "rb/scf");
    const Units* viscosity = find_unit(Quantity::viscosity, "cp");
    const Units* ift = find_unit(Quantity::interfacial_tension, "dyn/cm");
    const Units* density = find_unit(Quantity::density, "lbm/ft3");
};

const SensorUnits& sensor_units()
{
    // Built on the first use, so the unit catalogue is not consulted before a Sensor file is
    // really being written.
    static const SensorUnits units;
    return units;
}

// Shared by all calls and raised only after the check for an active list, so a skipped call uses
// up no number.
int sensor_table_count = 0;

std::string general(double value)
{
    char text[40];
    // Six significant digits without padding: 52.3456789 becomes "52.3457".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// " at 150 bar": where a message's entry lies, in the table's pressure unit.
std::string location(double psat, const Units* unit) { return " at " + pressure_text(psat, unit); }

// The rule and heading block of a property table; the first table's rule follows the
// pressure record's owed blank line, the others one blank line of their own.
void write_table_heading(const OutputList& list, const char* title, const std::array<std::string, 4>& heads,
                         const std::array<std::string, 4>& units, bool first)
{
    const std::string rule = "c " + std::string(58, '-');
    if (first) write_line(list, rule, 0, 0);
    else write_lines(list, {rule}, 1, 0);
    write_property_heading(list, rule, "c ", title, "  ", "c ", heads, units);
}

// The pairs of oils and gases of equal saturation pressure, and the messages of the pairing.
struct Pairing {
    // The first two vectors and the start of `pressures` run in parallel: index i is the same pair
    // in all three. The entries are not owned, so the entry set must outlive the pairing.
    std::vector<const BO_Entry*> oils;
    std::vector<const BO_Entry*> gases;
    std::vector<double> pressures;   // the pairs' saturation pressures, then the higher table pressures
    // Stays null when there are no pairs, so check for that before using it.
    const BO_Entry* reference = nullptr;   // the paired gas of least Rv
    // Both verdicts use 0 for no remark, 1 for a warning and 2 for an error.
    int oil_verdict = 0;
    int gas_verdict = 0;

    Pairing(const BO_EntrySet& set, const Units* pressure_unit, ErrorList& errors);
};

Pairing::Pairing(const BO_EntrySet& set, const Units* unit, ErrorList& errors)
{
    std::vector<const BO_Entry*> all_oils, all_gases;
    for (const DynPtr<BO_Entry>& e : set.entries()) {
        if (e->kind == PSAT_BUBBLE) all_oils.push_back(e.get());
        else if (e->kind == PSAT_DEW) all_gases.push_back(e.get());
    }
    auto conflicting = [&](const char* what, double p) {
        errors.add_warning(std::string("A conflicting ") + what + " was found and ignored" + location(p, unit));
    };
    auto unmatched = [&](const char* what, const char* other, double p) {
        errors.add_warning(std::string("A collected ") + what + " was ignored because of no corresponding " + other +
                           location(p, unit));
    };
    // Rv is set up the other way round from the rest, with a very large starting value and -1
    // instead of 0 and 1. The counters are fed with paired entries only, so ignored ones do not
    // count as changes in direction.
    BO_Monotonicity::Counter rs{0.0, 1.0}, bo{0.0, 1.0}, rv{9.480751908109176e153, -1.0}, inv_bg{0.0, 1.0};
    // The last pressure accepted from each list, whether or not it found a partner.
    double zo = 0.0, zg = 0.0;
    std::size_t i = 0, j = 0;
    // Walks both lists in step and always advances at least one. Oils at 100, 200, 300 and gases
    // at 200, 300, 400 drop the oil at 100, pair 200 and 300, and leave the gas at 400 to the loop
    // after this one.
    while (i < all_oils.size() && j < all_gases.size()) {
        const BO_Entry& oil = *all_oils[i];
        const BO_Entry& gas = *all_gases[j];
        const double o = oil.psat, g = gas.psat;
        // An entry must lie clearly above the last accepted one of its kind; a repeat or a step
        // down is a conflict. The last pressure is left as it was, so later entries are still
        // measured against the accepted one.
        if (!exceeds(zo, o)) {
            conflicting("oil", o);
            ++i;
            if (!exceeds(zg, g)) {
                conflicting("gas", g);
                ++j;
            }
        } else if (!exceeds(zg, g)) {
            conflicting("gas", g);
            // Only the gas advances; the current oil is compared again with the next gas.
            ++j;
        } else if (exceeds(o, g)) {
            unmatched("oil", "gas", o);
            // Recorded although no pair was made, so a second oil at this pressure is reported as
            // conflicting and not as unmatched.
            zo = o;
            ++i;
        } else if (exceeds(g, o)) {
            unmatched("gas", "oil", g);
            zg = g;
            ++j;
        } else {
            oils.push_back(&oil);
            gases.push_back(&gas);
            // The two pressures agree only within the tolerance; the oil's value stands for the
            // pair.
            pressures.push_back(o);
            zo = o;
            zg = g;
            ++i;
            ++j;
            // The arguments read "the second exceeds the first", so this picks the smaller Rv. On
            // a tie within the tolerance the earlier gas stays.
            if (reference == nullptr || exceeds(gas.ratio, reference->ratio)) reference = &gas;
            rs.feed(oil.ratio);
            bo.feed(oil.fvf);
            rv.feed(gas.ratio);
            inv_bg.feed(gas.inv_fvf);
        }
    }
    // At most one of the two lists still has entries here, and with the other used up none of them
    // can form a pair.
    for (; i < all_oils.size(); ++i) {
        const double o = all_oils[i]->psat;
        if (exceeds(zo, o)) unmatched("oil", "gas", o);
        else conflicting("oil", o);
        zo = o;
    }
    for (; j < all_gases.size(); ++j) {
        const double g = all_gases[j]->psat;
        if (exceeds(zg, g)) unmatched("gas", "oil", g);
        else conflicting("gas", g);
        zg = g;
    }

    // A single ignored entry is enough for a warning level; the curve checks below can only keep
    // or raise it.
    oil_verdict = oils.size() < all_oils.size() ? 1 : 0;
    gas_verdict = gases.size() < all_gases.size() ? 1 : 0;
    auto changes = [](const char* text, int n) { return std::string(text) + std::to_string(n) + " changes in direction"; };
    auto non_monotonic = [](const char* what, int n) {
        return std::string(what) + " is non-monotonic in Psat, changing direction " + std::to_string(n) + " time" +
               (n > 1 ? "s" : "");
    };
    // One or two changes in Rs give a warning and three or more an error.
    if (rs.changes > 2) {
        errors.add_error(changes("Conflicting oils created a non-physical Rs vs Psat curve,\nwith ", rs.changes));
        oil_verdict = 2;
    } else if (rs.changes > 0) {
        errors.add_warning(non_monotonic("Rs", rs.changes));
        oil_verdict = 1;
    }
    if (bo.changes > 2) {
        errors.add_error(changes("Conflicting oils created a non-physical Bo vs Psat curve,\nwith ", bo.changes));
        oil_verdict = 2;
    } else if (bo.changes > 0) {
        errors.add_warning(non_monotonic("Bo", bo.changes));
        // Takes the maximum so that an error level already set by Rs is not lowered by a mere
        // warning about Bo.
        oil_verdict = std::max(oil_verdict, 1);
    }
    // Rv is allowed one change more than the other curves, and smaller counts pass without a
    // message for the gas curves.
    if (rv.changes > 3) {
        errors.add_error(changes("Conflicting gases created a non-physical Rv vs Psat curve,\nwith ", rv.changes));
        gas_verdict = 2;
    }
    // The count is taken on 1/Bg but reported as Bg, since a reciprocal turns where the value
    // itself turns.
    if (inv_bg.changes > 2) {
        errors.add_error(changes("Conflicting gases created a non-physical Bg vs Psat curve,\nwith ", inv_bg.changes));
        gas_verdict = 2;
    }
    // Returns before the verdicts, as there are no property tables for them to describe.
    if (oils.empty()) {
        errors.add_error("There were no pressures at which both an oil and a gas were collected");
        errors.add_error("Sensor black oil tables could not be generated");
        return;
    }
    auto verdict = [&errors](int level, const char* what) {
        if (level == 2) errors.add_error(std::string("The ") + what + " property tables are almost certainly not as intended");
        else if (level == 1) errors.add_warning(std::string("The ") + what + " property tables might not be as intended");
    };
    verdict(oil_verdict, "oil");
    verdict(gas_verdict, "gas");
}

// One value field: 15 wide for the first column of a row, 14 for the others. A row is
// written only when all its values can be shown (`shown`).
std::string field(double si, const Units* unit, int width = 14)
{
    char text[40];
    // The width is a minimum, so values line up on the right: a converted 1234.5678 gives
    // "1.2346e+03" with four spaces before it at width 14. Nothing is checked here, so callers
    // test the values with `shown` first.
    std::snprintf(text, sizeof text, "%*.4e", width, unit->from_si(si));
    return text;
}

// Every value (SI) can be shown in its unit.
bool shown(std::initializer_list<std::pair<double, const Units*>> values)
{
    for (const auto& [si, unit] : values)
        if (is_missing(shown_in(si, unit))) return false;
    return true;
}

// The interfacial tension of a pair: the geometric mean of the oil's and the gas's values.
double pair_tension(const BO_Entry& oil, const BO_Entry& gas)
{
    const double a = oil.ift.missing() ? kMissing : oil.ift.value;
    const double b = gas.ift.missing() ? kMissing : gas.ift.value;
    // One missing tension makes the result missing, which later drops the pair's row from the
    // saturated table.
    if (!is_calculated(a) || !is_calculated(b)) return kMissing;
    const double product = a * b;
    // For 0.02 and 0.08 the product is 0.0016 and the result 0.04. If the product overflows, as
    // for 1e200 twice, taking the roots first still gives a finite 1e200.
    return std::isfinite(product) ? std::sqrt(product) : std::sqrt(a) * std::sqrt(b);
}

// The undersaturated rows of one entry: its points matched against the pressure list from
// `from` on, written when `keep` accepts the point's pressure. A point with a missing value
// is left out with an error naming the state and the pressure.
template <class Keep>
void write_points(const OutputList& list, const BO_Entry& entry, const std::vector<double>& pressures,
                  std::size_t from, const Units* fvf_unit, const Units* message_unit, const char* table, Keep keep,
                  ErrorList& errors)
{
    const SensorUnits& u = sensor_units();
    bool first = true;
    // Both lists are walked upwards in step, so both must ascend. A point whose pressure is not in
    // the list is passed over, as is a list pressure without a point.
    std::size_t q = 0, k = from;
    while (q < entry.undersat_points.size() && k < pressures.size()) {
        const BO_Props& point = entry.undersat_points[q];
        if (exceeds(point.psat, pressures[k])) {
            ++q;
            continue;
        }
        if (exceeds(pressures[k], point.psat)) {
            ++k;
            continue;
        }
        // Both indices move on before the tests below, because a `continue` there would otherwise
        // meet the same point again without end.
        ++q;
        ++k;
        if (!keep(point.psat)) continue;
        const SensorUnits& su = sensor_units();
        if (!shown({{entry.psat, su.pressure}, {point.psat, su.pressure}, {point.fvf, fvf_unit},
                    {point.viscosity, su.viscosity}})) {
            errors.add_error(missing_value_message(entry.name, point.psat, message_unit, table));
            continue;
        }
        // The saturation pressure appears only on the first row written for an entry; later rows
        // have 15 blanks in its place. The flag is cleared after writing, so if the first point is
        // left out the next row carries the pressure.
        const std::string start = first ? field(entry.psat, u.pressure, 15) : std::string(15, ' ');
        write_lines(list, {start + field(point.psat, u.pressure) + field(point.fvf, fvf_unit) +
                           field(point.viscosity, u.viscosity)},
                    0, 0);
        first = false;
    }
    owe_blank_lines(list, 1);
}

}  // namespace

// The pairing has to come before the PRESSURES record, which needs its pressures, and that
// record's list has to be complete before the property tables are matched against it.
void write_sensor_file(const OutputList& list, const BO_FileSource& source, const BlackOilTable& table,
                       ErrorList& errors)
{
    // With an inactive list the pairing is not run either, so none of its messages are added.
    if (!output_list_active(list)) return;
    const int number = ++sensor_table_count;
    const SensorUnits& u = sensor_units();
    // Messages use the pressure unit of the source's unit set and not psia; without a unit set a
    // null pointer is passed on.
    const Units* message_unit = source.units != nullptr ? source.units->pressure : nullptr;
    const std::string rule80 = "c " + std::string(78, '-');
    // A density that could not be fitted (the table's error says so) is written as 0.
    auto density = [&u](double si) {
        const double value = shown_in(si, u.density);
        return is_missing(value) ? std::string("0") : general(value);
    };
    write_line(list,
               rule80 + "\nc  Sensor Black Oil PVT Table " + std::to_string(number) + "\n" + rule80 +
                   source_lines("c  ", source, table) + "\n" + rule80 + "\n\nPVTBO " + std::to_string(number) +
                   "\n\nc  Surface oil and gas densities (lbm/ft3) plus ignored coil and cvoil factors\n\nDENSITY " +
                   density(table.oil_surface_density) + " " + density(gas_surface_density_per(table, u.rs)) +
                   " 0 0 ! optimized to fit reservoir densities",
               0, 1);

    Pairing pairs(table.entries, message_unit, errors);
    std::vector<double>& pressures = pairs.pressures;
    // Taken before the list grows, because from here on its size no longer equals the number of
    // pairs.
    const std::size_t paired = pairs.oils.size();
    // Appends only pressures clearly above the current last one, which keeps the list ascending.
    // With pairs at 100 and 200 and table pressures 50, 200, 300, 250, 400, it adds 300 and 400,
    // and the record starts "PRESSURES 2 4".
    for (double p : table.table_pressures)
        if (exceeds(pressures.empty() ? 0.0 : pressures.back(), p)) pressures.push_back(p);
    std::string record = "PRESSURES " + std::to_string(paired) + " " + std::to_string(pressures.size()) + " ! (psia)";
    for (double p : pressures) record += "\n" + field(p, u.pressure, 15);
    write_line(list, record, 1, 1);
    // The PRESSURES record is still written with a count of 0, but the tables are skipped. This
    // return also guarantees that the reference gas used further down is not null.
    if (paired == 0) {
        flush_output_list(list);
        return;
    }

    write_table_heading(list, "Saturated Phase Properties", {"PSAT", "RS", "SRS", "IFT"},
                        {"psia", "scf/stb", "stb/MMscf", "dyn/cm"}, true);
    for (std::size_t i = 0; i < paired; ++i) {
        const BO_Entry& oil = *pairs.oils[i];
        const BO_Entry& gas = *pairs.gases[i];
        const double tension = pair_tension(oil, gas);
        if (!shown({{pressures[i], u.pressure}, {oil.ratio, u.rs}, {gas.ratio, u.rv}, {tension, u.ift}})) {
            // The message names the oil if its Rs or its tension is missing, and the gas in the
            // other cases. Only this row is dropped; the pair still takes part in the oil and gas
            // tables.
            const bool oil_failed = is_missing(shown_in(oil.ratio, u.rs)) || oil.ift.missing() ||
                                    !is_calculated(oil.ift.value);
            errors.add_error(missing_value_message(oil_failed ? oil.name : gas.name, pressures[i], message_unit,
                                                   "Sensor saturated table"));
            continue;
        }
        write_plain_line(list, field(pressures[i], u.pressure, 15) + field(oil.ratio, u.rs) + field(gas.ratio, u.rv) +
                                   field(tension, u.ift));
    }

    write_table_heading(list, "Oil Phase Properties", {"PSAT", "P", "BO", "VISO"}, {"psia", "psia", "rb/stb", "cp"},
                        false);
    // The search starts at index i, which is the oil's own saturation pressure, so its rows run
    // from there upwards.
    for (std::size_t i = 0; i < paired; ++i)
        write_points(list, *pairs.oils[i], pressures, i, u.bo, message_unit, "Sensor oil table",
                     [](double) { return true; }, errors);

    write_table_heading(list, "Gas Phase Properties", {"PSAT", "P", "BG", "VISG"}, {"psia", "psia", "rb/scf", "cp"},
                        false);
    // The gas of least Rv divides the gas table into entries below and above its saturation
    // pressure.
    const double h = pairs.reference->psat;
    for (std::size_t i = 0; i < paired; ++i) {
        const BO_Entry& gas = *pairs.gases[i];
        const double g = gas.psat;
        const bool above = exceeds(h, g);
        const bool below = exceeds(g, h);
        // A gas above the dividing pressure keeps points from its own pressure up, one below keeps
        // points from its own pressure down, and one at it keeps them all. With pairs at 100, 200,
        // 300, the least Rv at 200 and a further pressure 400, the gas at 100 can have a row at
        // 100, the one at 200 at all four, and the one at 300 at 300 and 400.
        auto keep = [=](double p) { return above ? !exceeds(p, g) : below ? !exceeds(g, p) : true; };
        // Gases that keep lower pressures must search from the start of the list, since those
        // pressures stand before index i.
        write_points(list, gas, pressures, above ? i : 0, u.bg, message_unit, "Sensor gas table", keep, errors);
    }
    flush_output_list(list);
}

}  // namespace torquinal
