/*
 * Turns the fluid states gathered by a collector into a black oil table. Each state is brought to
 * a saturation pressure, sent through the surface process silently and made into an entry from the
 * cell and the oil and gas products; a sorted set refuses duplicates. Then the table pressures are
 * gathered, one pair of surface densities is fitted to the entries, and each entry gets its curve
 * over those pressures. The fit must precede the curves, whose black oil densities use its result.
 * One cell serves all these steps, so each restores the state it needs.
 */
#include "process/black_oil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>

#include "base/errors.h"
#include "equil/pvt_cell.h"
#include "equil/tension.h"
#include "equil/viscometer.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/file.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "process/collector.h"
#include "process/process.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

constexpr double kGasConstant = 8314.46261815324;   // J/(kmol K)

Units* unit_of(Quantity quantity, const char* word) { return find_unit(quantity, word); }

// Depth, temperature, pressure and the two reciprocal units are not touched; complete() fills
// those that are still null.
void preset(BO_UnitSet& set, const char* pressure, const char* rs, const char* bo, const char* rv, const char* bg,
            const char* density)
{
    set.table_pressure = unit_of(Quantity::pressure, pressure);
    set.rs = unit_of(Quantity::gas_oil_ratio, rs);
    set.bo = unit_of(Quantity::oil_fvf, bo);
    set.rv = unit_of(Quantity::oil_gas_ratio, rv);
    set.bg = unit_of(Quantity::gas_fvf, bg);
    set.density = unit_of(Quantity::density, density);
    set.viscosity = unit_of(Quantity::viscosity, "cp");
    set.ift = unit_of(Quantity::interfacial_tension, "dyn/cm");
}

void complete_slot(Units*& slot, Quantity quantity)
{
    if (slot == nullptr) slot = unit_family(quantity).default_unit();
}

// The reciprocal of a volume-factor unit: the unit at the same place in the reciprocal
// family; the reciprocal family's default for any other unit.
Units* reciprocal_unit(const Units* unit, Quantity reciprocal)
{
    // The match is by label: "rb/Mscf" for Bg gives "Mscf/rb" for its reciprocal, while a null
    // unit or an unlisted label falls through to the family's default.
    static const char* const pairs[][2] = {
        {"rm3/stm3", "stm3/rm3"}, {"rb/stb", "stb/rb"},   {"rm3/sm3", "sm3/rm3"},
        {"rb/scf", "scf/rb"},     {"rb/Mscf", "Mscf/rb"}, {"rb/MMscf", "MMscf/rb"},
    };
    for (const auto& pair : pairs)
        if (unit != nullptr && unit->label() == pair[0]) return find_unit(reciprocal, pair[1]);
    return unit_family(reciprocal).default_unit();
}

// The arguments change places because exceeds_relative takes the value to be exceeded first.
// Values within the tolerance exceed each other in neither direction, which is how the ordering
// below treats them as equal.
bool clearly_exceeds(double x, double y) { return exceeds_relative(kBlackOilTolerance, y, x); }

// The process run without its report: the output file's level and the report threshold are
// put back to what they were, also when a fatal message ends the run. A fault in the data of
// a stream (a product without fluid) is false: that state gives no entry.
bool run_silently(Process& process, Writer& out)
{
    // The member initialisers save the old level and threshold before the constructor body
    // overwrites them, and the destructor puts them back on each way out of run_silently. The
    // reference is declared first because the other two are initialised from it.
    struct Quiet {
        Writer& out;
        const int threshold = out.report_threshold;
        const int level = out.output != nullptr ? out.output->output_level : 0;
        explicit Quiet(Writer& w) : out(w)
        {
            if (out.output != nullptr) out.output->output_level = 0;
            out.report_threshold = 3;
        }
        ~Quiet()
        {
            out.report_threshold = threshold;
            if (out.output != nullptr) out.output->output_level = level;
        }
    } quiet(out);
    try {
        process.run(out);
    } catch (const DataFault&) {
        // Only a DataFault becomes false; any other exception passes on to the caller, after the
        // destructor of quiet has restored the output.
        return false;
    }
    return true;
}

// Z of the cell's whole feed from the phase fractions clamped to [0, 1].
double feed_z(const PVTCell& cell)
{
    const double liquid = cell.clamped_liquid_fraction();
    const double vapor = cell.clamped_vapor_fraction();
    // Two phases are averaged by their fractions: 0.25 vapor with Z 0.8 and 0.75 liquid with Z 0.4
    // give 0.2 + 0.3 = 0.5. In one phase the fractions add up to 1 and the feed's Z comes out as
    // it is.
    if (cell.phase_count >= 2) return cell.vapor.z * vapor + cell.liquid.z * liquid;
    return cell.feed_phase.z * (vapor + liquid);
}

double feed_viscosity(PVTCell& cell, double pressure, double z)
{
    UnitValue mu;
    if (Viscometer* model = current_viscometer()) model->viscosity(mu, *cell.feed, cell.temperature.value, pressure, z);
    return calculated_or_missing(mu.value);
}

// A quotient of calculated values; missing when the denominator is 0, either side was not
// calculated, or the quotient lies beyond the range of the arithmetic.
double ratio_or_missing(double numerator, double denominator)
{
    if (denominator == 0.0 || !is_calculated(numerator) || !is_calculated(denominator)) return kMissing;
    return calculated_or_missing(numerator / denominator);
}

// The density of the whole feed (kg/m3) at pressure p from its mass and Z-factor; missing when
// it could not be calculated.
double feed_density(double mass, double p, double z, double t)
{
    // The gas law rho = p M / (z R T) has no mole count here, so the mass must be that of one kmol
    // of feed. With p = 1e7 Pa, 20 kg, z = 0.8 and 350 K this gives about 86 kg/m3.
    return calculated_or_missing(p * mass / (z * kGasConstant * t));
}

}  // namespace

double shown_in(double si, const Units* unit)
{
    // Tested before the conversion, because a unit's factor or offset would turn the missing mark
    // into an ordinary-looking number.
    if (!is_calculated(si)) return kMissing;
    const double shown = unit != nullptr ? unit->from_si(si) : si;
    return std::isfinite(shown) ? shown : kMissing;
}

const char* psat_kind_label(int kind)
{
    // The kind itself is the index, so the order of the texts has to follow the values of the PSAT
    // constants.
    static const char* const labels[] = {"BP", "N/A", "DP"};
    return kind >= 0 && kind < 3 ? labels[kind] : "N/A";
}

void BO_UnitSet::set_metric() { preset(*this, "bar", "sm3/stm3", "rm3/stm3", "stm3/sm3", "rm3/sm3", "kg/m3"); }
void BO_UnitSet::set_field() { preset(*this, "psia", "Mscf/stb", "rb/stb", "stb/Mscf", "rb/Mscf", "lbm/ft3"); }
void BO_UnitSet::set_lab() { preset(*this, "atm", "sm3/stm3", "rm3/stm3", "stm3/sm3", "rm3/sm3", "g/cm3"); }

void BO_UnitSet::complete()
{
    complete_slot(depth, Quantity::distance);
    complete_slot(temperature, Quantity::temperature);
    complete_slot(pressure, Quantity::pressure);
    complete_slot(rs, Quantity::gas_oil_ratio);
    complete_slot(bo, Quantity::oil_fvf);
    complete_slot(rv, Quantity::oil_gas_ratio);
    complete_slot(bg, Quantity::gas_fvf);
    complete_slot(density, Quantity::density);
    complete_slot(viscosity, Quantity::viscosity);
    complete_slot(ift, Quantity::interfacial_tension);
    // The last three slots derive from pressure, bo and bg, so they come after those have been
    // filled. A slot that is already set is kept.
    if (table_pressure == nullptr) table_pressure = pressure;
    if (inv_bo == nullptr) inv_bo = reciprocal_unit(bo, Quantity::inverse_oil_fvf);
    if (inv_bg == nullptr) inv_bg = reciprocal_unit(bg, Quantity::inverse_gas_fvf);
}

std::vector<std::string> field_standard_conditions_note(const BO_UnitSet& units)
{
    const UnitState& stp = unit_state();
    // How many standard volumes of 60 F and 1 atm one standard volume of "STP" holds; a unit
    // whose own standard volume is of another size counts its gas at other conditions.
    const double stp_scale = stp.standard_molar_volume / unit_constants().standard_molar_volume;
    std::vector<std::string> labels;
    for (const Units* unit : {units.rs, units.rv, units.bg}) {
        // A unit that follows "STP" has the same scale as stp_scale, so the quotient is 1 and it
        // is not listed. With "STP" at 0 C and 1 atm, stp_scale is about 273.15 / 288.71 = 0.946
        // for an ideal gas, and a unit of scale 1 is off by 0.057.
        if (unit == nullptr || std::fabs(standard_volume_scale(unit) / stp_scale - 1.0) <= kStandardVolumeTolerance)
            continue;
        if (std::find(labels.begin(), labels.end(), unit->label()) == labels.end()) labels.push_back(unit->label());
    }
    if (labels.empty()) return {};
    auto shown = [](const UnitValue& v) { return format_general(v.display(), 6) + " " + v.unit_label(); };
    return {"The field units of this table (" + joined_list(labels) + ") count standard gas volumes",
            "at 60 F and 14.696 psia, as they are defined, while the metric standard volumes (sm3 ...)",
            "of the experiments and reports follow STP: " + shown(stp.standard_temperature) + " and " +
                shown(stp.standard_pressure) + "."};
}

// Keeps the values sorted and lets the first of several close values win: a newcomer within the
// tolerance of a stored value is not added, and the position of that neighbour is returned with
// false. A returned position holds only until the next insertion.
std::pair<std::size_t, bool> PressureSet::insert(double value)
{
    const auto at = std::lower_bound(values_.begin(), values_.end(), value);
    const std::size_t position = std::size_t(at - values_.begin());
    const bool above = position < values_.size() && !exceeds_relative(tolerance_, value, values_[position]);
    const bool below = position > 0 && !exceeds_relative(tolerance_, values_[position - 1], value);
    if (above && below) {
        // With a tolerance of 0.01 and 100 and 101.5 stored, 100.9 is close to both; the distances
        // 0.9 and 0.6 pick 101.5. A tie goes to the upper value.
        const bool lower_nearer = value - values_[position - 1] < values_[position] - value;
        return {lower_nearer ? position - 1 : position, false};
    }
    if (above) return {position, false};
    if (below) return {position - 1, false};
    values_.insert(at, value);
    return {position, true};
}

// The cell must already be flashed at the entry's saturation pressure, and the surface process run
// on it, since the products are read as they stand. The copy of the cell kept in state is what
// add_undersaturated_points later restores.
BO_Entry::BO_Entry(const std::string& state_name, PVTCell& cell, const OutStage* oil, const OutStage* gas)
    : name(state_name), state(cell)
{
    const double p = cell.pressure.value;
    const double t = cell.temperature.value;
    const double mass = cell.feed->total_mass();
    psat = p;
    const double z = feed_z(cell);
    // The larger phase decides the kind: a liquid fraction of 0.5 or more is a bubble point, less
    // is a dew point. A pressure of 0 marks a state for which no saturation pressure was found.
    kind = p <= 0.0 ? PSAT_NONE : (cell.clamped_liquid_fraction() >= 0.5 ? PSAT_BUBBLE : PSAT_DEW);
    eos_density = feed_density(mass, p, z, t);
    viscosity = feed_viscosity(cell, p, z);
    if (Tension* model = current_tension()) {
        // A single-phase cell has no separate phase records to use, so both sides get the feed's
        // Z.
        const double zl = cell.phase_count >= 2 ? cell.liquid.z : cell.feed_phase.z;
        const double zv = cell.phase_count >= 2 ? cell.vapor.z : cell.feed_phase.z;
        ift = model->tension(*cell.nfl, *cell.nfv, t, p, zl, zv);
        if (!ift.missing()) ift.value = calculated_or_missing(ift.value);
    }
    auto take = [](const OutStage* product, std::vector<double>& composition, double& moles, double& mw,
                   double& density, UnitValue& temperature, UnitValue& pressure) {
        // Without a product the fields keep their initial values, and the ratios below are formed
        // from those.
        if (product == nullptr) return;
        const ProductFluid& f = product->fluid();
        composition = f.composition;
        moles = f.moles;
        mw = f.mw;
        density = calculated_or_missing(f.density);
        temperature = f.temperature;
        pressure = f.pressure;
    };
    take(oil, oil_composition, oil_moles, oil_mw, oil_density, oil_temperature, oil_pressure);
    take(gas, gas_composition, gas_moles, gas_mw, gas_density, gas_temperature, gas_pressure);
    // The ratios are held as volumes at 60 F and 1 atm, whatever "STP" says: their units
    // show them at the standard conditions of each unit (the metric ones follow "STP").
    const double v_std = unit_constants().standard_molar_volume;
    const double oil_mass = oil_moles * oil_mw;
    // A value that needs a density that could not be calculated is missing too.
    const bool surface = is_calculated(oil_density);
    const bool reservoir = is_calculated(eos_density);
    if (kind == PSAT_BUBBLE) {
        // Standard gas volume per volume of surface oil. With oil of 800 kg/m3, 100 kg of it, 0.5
        // kmol of gas and 23.6 m3/kmol, the ratio is 800 * 23.6 * 0.5 / 100 = 94.4, the same as
        // 11.8 m3 of gas over 0.125 m3 of oil.
        ratio = surface ? ratio_or_missing(oil_density * v_std * gas_moles, oil_mass) : kMissing;
        // Reservoir volume mass / eos_density over surface oil volume oil_mass / oil_density. For
        // 110 kg at 650 kg/m3 and 0.125 m3 of oil this is 0.1692 / 0.125 = 1.354.
        fvf = surface && reservoir ? ratio_or_missing(mass * oil_density, eos_density * oil_mass) : kMissing;
        inv_fvf = surface && reservoir ? ratio_or_missing(eos_density * oil_mass, mass * oil_density) : kMissing;
    } else {
        // For a dew point the ratio turns over to oil volume per standard gas volume, and the
        // volume factor refers to the gas. Entries of no kind take this branch too.
        ratio = surface ? ratio_or_missing(oil_mass, oil_density * v_std * gas_moles) : kMissing;
        fvf = reservoir ? ratio_or_missing(mass, v_std * gas_moles * eos_density) : kMissing;
        // Formed as its own quotient and not as 1 / fvf: without gas moles fvf is missing for its
        // zero denominator, while this one still has the mass to divide by.
        inv_fvf = reservoir ? ratio_or_missing(v_std * gas_moles * eos_density, mass) : kMissing;
    }
}

void BO_Entry::add_undersaturated_points(PVTCell& cell, const std::vector<double>& pressures,
                                         double oil_surface_density, double gas_surface_density)
{
    // The same fluid is followed over all table pressures, those below its saturation pressure
    // included. The products are not made again, so the ratio and the surface amounts stay those
    // of the entry, and only density and viscosity, with what derives from them, change from point
    // to point.
    cell.restore_and_check(state);
    const double mass = state.feed.total_mass();
    const double t = cell.temperature.value;
    const double v_std = unit_constants().standard_molar_volume;
    const double oil_mass = oil_mw * oil_moles;
    // A second call replaces the earlier points and does not add to them.
    undersat_points.clear();
    undersat_points.reserve(pressures.size());
    for (double p : pressures) {
        cell.set_pressure(UnitValue(p, nullptr));
        cell.flash();
        const double z = feed_z(cell);
        const double rho = feed_density(mass, p, z, t);
        BO_Props point;
        point.kind = kind;
        point.index = index;
        // In a point this field holds the table pressure, not the saturation pressure of the
        // entry.
        point.psat = p;
        point.eos_density = rho;
        point.ratio = ratio;
        point.viscosity = feed_viscosity(cell, p, z);
        const bool surface = is_calculated(oil_density);
        const bool reservoir = is_calculated(rho);
        if (kind == PSAT_BUBBLE) {
            point.fvf = surface && reservoir ? ratio_or_missing(mass * oil_density, oil_mass * rho) : kMissing;
            point.inv_fvf = surface && reservoir ? ratio_or_missing(oil_mass * rho, mass * oil_density) : kMissing;
            // Mass of the surface oil and its dissolved gas over the reservoir volume: a ratio of
            // 94.4, gas of 1 kg/m3, oil of 800 kg/m3 and inv_fvf of 0.74 give 894.4 * 0.74 = 662
            // kg/m3. A ratio below 0 or an inv_fvf that is not positive gives 0.
            point.bo_density = ratio >= 0.0 && point.inv_fvf > 0.0
                                   ? calculated_or_missing((ratio * gas_surface_density + oil_surface_density) *
                                                           point.inv_fvf)
                                   : 0.0;
        } else {
            point.fvf = reservoir ? ratio_or_missing(mass, v_std * gas_moles * rho) : kMissing;
            point.inv_fvf = reservoir ? ratio_or_missing(v_std * gas_moles * rho, mass) : kMissing;
            point.bo_density = ratio >= 0.0 && point.inv_fvf > 0.0
                                   ? calculated_or_missing((ratio * oil_surface_density + gas_surface_density) *
                                                           point.inv_fvf)
                                   : 0.0;
        }
        undersat_points.push_back(point);
    }
}

// Sorts by kind, then by rising saturation pressure, then by ratio, rising for bubble points and
// falling for dew points, then by density and viscosity. A difference within the tolerance passes
// the decision to the next property. Two entries of which neither comes first count as duplicates.
bool entry_order(const BO_Entry& a, const BO_Entry& b)
{
    if (a.kind != b.kind) return a.kind < b.kind;
    if (clearly_exceeds(b.psat, a.psat)) return true;
    if (clearly_exceeds(a.psat, b.psat)) return false;
    if (a.ratio >= 0.0 && b.ratio >= 0.0) {
        // Ratios are compared only when neither is negative; otherwise density and viscosity
        // decide.
        const bool lower = a.kind == PSAT_BUBBLE ? clearly_exceeds(b.ratio, a.ratio) : clearly_exceeds(a.ratio, b.ratio);
        const bool higher = a.kind == PSAT_BUBBLE ? clearly_exceeds(a.ratio, b.ratio) : clearly_exceeds(b.ratio, a.ratio);
        if (lower) return true;
        if (higher) return false;
    }
    if (clearly_exceeds(b.eos_density, a.eos_density)) return true;
    if (clearly_exceeds(a.eos_density, b.eos_density)) return false;
    return clearly_exceeds(b.viscosity, a.viscosity);
}

bool BO_EntrySet::insert(const DynPtr<BO_Entry>& entry)
{
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry,
                                     [](const DynPtr<BO_Entry>& a, const DynPtr<BO_Entry>& b) { return entry_order(*a, *b); });
    // The position found is the first entry that does not come before the new one. If the new one
    // does not come before it either, they are equal and the entry already stored stays.
    if (at != entries_.end() && !entry_order(*entry, **at)) return false;
    entries_.insert(at, entry);
    return true;
}

// Least-squares fit of the model rho = u * oil + v * gas to the reservoir densities, with u = x
// and v = r x for a bubble point and the roles exchanged for a dew point. The sums form the normal
// equations of the two unknown densities. The set is const, but the entries behind its handles are
// changed: the last loop writes their bo_density.
std::pair<double, double> fit_surface_densities(const BO_EntrySet& set)
{
    double suu = 0.0, su_rho = 0.0, svv = 0.0, sv_rho = 0.0, suv = 0.0;
    double gas_candidate = 0.0, oil_candidate = 0.0, oil_max = 0.0, gas_max = 0.0;
    for (const DynPtr<BO_Entry>& handle : set.entries()) {
        const BO_Entry& e = *handle;
        // Taken before the filter below, so that the last fallback also has the entries which
        // cannot take part in the fit.
        oil_max = std::max(oil_max, e.oil_density);
        gas_max = std::max(gas_max, e.gas_mw);
        const double x = e.inv_fvf;
        // Written as a negation so that a NaN is dropped along with zero and negative values.
        if (!(x > 0.0) || e.kind == PSAT_NONE || is_missing(e.eos_density)) continue;
        const double r = e.ratio;
        const double rho = e.eos_density;
        bool has_u = true, has_v = true;
        double u = 0.0, v = 0.0;
        if (e.kind == PSAT_BUBBLE) {
            u = x;
            has_v = r > 0.0;
            v = r * x;
            gas_candidate = std::max(gas_candidate, e.gas_mw);
        } else {
            v = x;
            has_u = r > 0.0;
            u = r * x;
            oil_candidate = std::max(oil_candidate, e.oil_density);
        }
        if (has_u) {
            suu += u * u;
            su_rho += u * rho;
        }
        if (has_v) {
            svv += v * v;
            sv_rho += v * rho;
        }
        if (has_u && has_v) suv += u * v;
    }
    // The gas density per standard volume at 60 F and 1 atm, as the ratios are held.
    const double molar_density = unit_constants().inverse_standard_molar_volume;
    double oil = 0.0;
    double gas = gas_candidate * molar_density;
    const double det = svv * suu - suv * suv;
    // Cramer's rule, with the determinant judged against the size of its own terms. For (u, v,
    // rho) = (0.8, 80, 720) and (0.02, 200, 216) it is 46400 * 0.6404 - 68 * 68 = 25090.56, which
    // gives oil 800 and gas 1. A single entry makes it 0 up to rounding, and then one density has
    // to come from elsewhere.
    if (std::fabs(det) > svv * suu * 9.992007221626409e-16) {
        oil = (su_rho * svv - sv_rho * suv) / det;
        gas = (sv_rho * suu - su_rho * suv) / det;
    } else if (gas != 0.0) {
        // The gas density is fixed from the molecular weight of the gas and only the oil is
        // fitted. The entry (0.8, 80, 720) with gas 1 gives (576 - 64) / 0.64 = 800. A nonzero gas
        // means that a usable bubble point was summed, so suu is not 0.
        oil = (su_rho - gas * suv) / suu;
    } else if (oil_candidate != 0.0) {
        // Reached when no usable bubble point supplied a gas weight: the largest oil density of
        // the dew points is fixed and the gas fitted. Those dew points have added to svv, so it is
        // not 0.
        oil = oil_candidate;
        gas = (sv_rho - oil * suv) / svv;
    } else {
        oil = oil_max;
        gas = gas_max * molar_density;
    }
    for (const DynPtr<BO_Entry>& handle : set.entries()) {
        BO_Entry& e = *handle;
        // Negative ratios and factors count as 0 here, so such an entry still gets a density from
        // the terms that remain.
        const double r = std::max(e.ratio, 0.0);
        const double x = std::max(e.inv_fvf, 0.0);
        if (e.kind == PSAT_BUBBLE) e.bo_density = calculated_or_missing((r * gas + oil) * x);
        else if (e.kind == PSAT_DEW) e.bo_density = calculated_or_missing((r * oil + gas) * x);
        else e.bo_density = 0.0;
    }
    return {oil, gas};
}

double gas_surface_density_per(const BlackOilTable& table, const Units* gas_ratio)
{
    if (!is_calculated(table.gas_surface_density)) return table.gas_surface_density;
    // The stored density refers to a standard volume at 60 F and 1 atm. For a unit of scale 0.95 a
    // density of 1.00 becomes 1.00 / 0.95 = 1.053.
    return table.gas_surface_density / standard_volume_scale(gas_ratio);
}

// Marks on which side of its dew point each gas gets an undersaturated branch, and returns the
// number of minima of the ratio. The entries come in the order of collection, not sorted by
// pressure, so steps in either direction occur. For ratios 5, 3, 4 at pressures 100, 200, 300 the
// first is marked SIDE_BELOW, the second SIDE_BOTH, and the result is 1.
int classify_gas_entries(const std::vector<BO_Entry*>& g)
{
    const std::size_t n = g.size();
    if (n == 0) return 0;
    std::vector<double> dr(n, 0.0), dp(n, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
        dr[k] = g[k]->ratio - g[k - 1]->ratio;
        dp[k] = g[k]->psat - g[k - 1]->psat;
    }
    int count = 0;
    std::size_t lowest = 0;
    for (std::size_t k = 1; k < n; ++k) {
        // Ratio and pressure move in opposite directions; the richer of the two entries is marked.
        if (dr[k] * dp[k] < 0.0) (dr[k] > 0.0 ? g[k] : g[k - 1])->undersat_side = SIDE_BELOW;
        // Looks at two successive steps that go the same way in pressure and do not follow a
        // reversal. The zero in dp[0] lets the first pair, at k = 2, through.
        if (k >= 2 && dp[k - 2] * dp[k - 1] >= 0.0 && dp[k] * dp[k - 1] > 0.0) {
            // The ratio falls, or stays, up to entry k - 1 and then rises or stays, so that entry
            // is a minimum.
            if (dr[k - 1] <= 0.0 && dr[k] >= 0.0) {
                g[k - 1]->undersat_side = SIDE_BOTH;
                ++count;
                if (dp[k - 1] > 0.0) g[k - 2]->undersat_side = dr[k - 1] == 0.0 ? SIDE_BOTH : SIDE_BELOW;
                else g[k]->undersat_side = dr[k] == 0.0 ? SIDE_BOTH : SIDE_BELOW;
            } else {
                if (dr[k - 1] * dp[k - 1] <= 0.0) {
                    g[k - 1]->undersat_side = SIDE_BELOW;
                    // An entry found to be a minimum in an earlier round keeps its mark.
                    if (g[k - 2]->undersat_side != SIDE_BOTH) g[k - 2]->undersat_side = SIDE_BELOW;
                }
                if (dr[k] * dp[k] <= 0.0) {
                    g[k - 1]->undersat_side = SIDE_BELOW;
                    g[k]->undersat_side = SIDE_BELOW;
                }
            }
        }
        if (g[k]->ratio < g[lowest]->ratio) lowest = k;
    }
    // The overall lowest ratio is a minimum even at an end of the list, where the loop cannot see
    // it, and is counted unless that was done already. A single entry thus gives 1.
    if (g[lowest]->undersat_side != SIDE_BOTH) ++count;
    g[lowest]->undersat_side = SIDE_BOTH;
    return count;
}

void BO_Monotonicity::Counter::feed(double value)
{
    // Equal values change nothing. With direction 1 and previous 120, the value 110 counts a
    // change and turns the direction to -1; 130 after it counts a second.
    if ((value - previous) * direction < 0.0) {
        ++changes;
        direction = -direction;
    }
    previous = value;
}

void BO_Monotonicity::Counter::feed(double value, double pressure)
{
    const int before = changes;
    feed(value);
    // The turn happened at the value before this one, so its pressure is recorded, not the present
    // one; for that reason previous_pressure is updated last.
    if (changes != before) where.push_back(previous_pressure);
    previous_pressure = pressure;
}

// The first dew point ratio is then always a step down, whatever its size.
BO_Monotonicity::BO_Monotonicity() { rv.previous = std::sqrt(DBL_MAX / 2.0); }

// The counts mean something only when entries arrive by rising saturation pressure within a kind,
// which is the order of the entry set. Entries of no kind are passed over.
void BO_Monotonicity::feed(const BO_Entry& entry)
{
    if (entry.kind == PSAT_BUBBLE) {
        rs.feed(entry.ratio);
        bo.feed(entry.fvf);
    } else if (entry.kind == PSAT_DEW) {
        rv.feed(entry.ratio);
        inv_bg.feed(entry.inv_fvf);
    }
}

void BO_Monotonicity::diagnose(ErrorList& errors, const std::string& collector, const std::string& bot_path) const
{
    auto changing = [](const char* what, int n) {
        return std::string(what) + " is non-monotonic in Psat, changing direction " + std::to_string(n) + " time" +
               (n >= 2 ? "s" : "");
    };
    // A conflict replaces the milder warnings about Rs and Bo, so one problem is not reported at
    // two levels.
    if (oil_conflict()) {
        errors.add_error("Conflicting oils or condensates were seemingly collected in " + collector);
        errors.add_error("Pressure-dependent oil properties are multi-valued and\nwill require manual sorting");
    } else if (oil_changes()) {
        errors.add_warning("Questionable oils or condensates were collected in " + collector);
        if (rs.changes > 0) errors.add_warning(changing("Rs", rs.changes));
        if (bo.changes > 0) errors.add_warning(changing("Bo", bo.changes));
    }
    if (gas_conflict()) {
        errors.add_error("Conflicting gases were seemingly collected in " + collector);
        errors.add_error("Pressure-dependent gas properties are multi-valued and\nwill require manual sorting");
    }
    if (oil_changes() || gas_conflict()) {
        errors.add_warning("If the collections are not corrected, then any generated black oil tables\n"
                           "are unlikely to be valid without some manual editing");
        if (!bot_path.empty()) errors.add_warning("See the \"" + bot_path + "\" file for help in resolving the problems");
    }
}

namespace {

// The table pressures: every saturation pressure exactly (the gases' first, so that a PVTG
// record stands at its gas's own dew point), then the typed pressures, each moved onto a
// saturation pressure within the tolerance of it or dropped beside another typed one, then
// the pressures of the collected states, and one above the highest saturation pressure
// when none reaches it.
void gather_table_pressures(BlackOilTable& table, const std::vector<double>& typed,
                            const std::vector<double>& saturation, const std::vector<double>& states,
                            double highest_psat)
{
    PressureSet set;
    for (const DynPtr<BO_Entry>& entry : table.entries.entries())
        if (entry->kind == PSAT_DEW) set.insert(entry->psat);
    for (const DynPtr<BO_Entry>& entry : table.entries.entries())
        if (entry->kind == PSAT_BUBBLE) set.insert(entry->psat);
    for (double p : saturation) set.insert(p);
    // Copied before the typed pressures go in; it tells a typed pressure moved onto a saturation
    // pressure from one dropped beside another typed value.
    const std::vector<double> saturated = set.values();
    for (double p : typed) {
        const auto [position, added] = set.insert(p);
        const double kept = set.values()[position];
        // A typed value that equals a stored one exactly was neither moved nor dropped. With a
        // tolerance of 0.01, a typed 201 beside a saturation pressure of 200 is listed as moved,
        // and a typed 301 after a typed 300 as dropped.
        if (added || kept == p) continue;
        const bool moved = std::binary_search(saturated.begin(), saturated.end(), kept);
        (moved ? table.moved_pressures : table.dropped_pressures).push_back({p, kept});
    }
    for (double p : states) set.insert(p);
    const double floor = unit_constants().standard_pressure;
    const double top = set.empty() ? 0.0 : set.values().back();
    // With a highest saturation pressure of 200 and a top of 200, below 202, the value 210 is
    // added. The standard pressure as lower limit gives a table pressure even when nothing else
    // did.
    if (top < std::max(1.01 * highest_psat, floor)) set.insert(std::max(1.05 * highest_psat, floor));
    table.table_pressures = set.values();
}

}  // namespace

// A state whose surface process fails is reported and skipped, and the others go on. The cell is
// used as a workspace and is not returned to the state it had before the call.
void generate_black_oil_table(BlackOilTable& table, const Collector& collector, Process& process, PVTCell& cell,
                              Writer& out, const std::vector<double>& pressures)
{
    table.oil = process.find_product("OIL");
    table.gas = process.find_product("GAS");
    std::vector<double> state_pressures;
    std::vector<double> saturation_pressures;
    ErrorList& errors = cell.errors();
    std::vector<BO_Entry*> gases;
    int counters[3] = {0, 0, 0};
    double highest_psat = 0.0;

    for (const PtrTo<TPzSet>& state : collector.states) {
        cell.restore_and_check(*state);
        // A state's own pressure is a table pressure, unless no saturation pressure could be
        // found for it: then it is nobody's saturation pressure.
        const double own_pressure = cell.pressure.value;
        bool found = true;
        bool two_sided = false;
        if (!cell.on_phase_boundary()) {
            const int phases = cell.phase_count;
            const bool collecting = errors.collect_warnings;
            // The searches may raise warnings that say nothing about the table; collecting is
            // switched off for them and put back to its former setting afterwards.
            errors.collect_warnings = false;
            const double state_pressure = cell.pressure.value;
            if (cell.saturation_pressure(1)) {
                // A single-phase state clearly below the pressure found, say at 100 with 250
                // found, is taken to its dew point pressure instead.
                if (phases < 2 && exceeds_relative(kBlackOilTolerance, state_pressure, cell.pressure.value))
                    cell.dew_point_pressure();
                two_sided = cell.is_trivial_result();
                saturation_pressures.push_back(cell.pressure.value);
            } else {
                found = false;
                // A pressure of 0 gives the entry the kind PSAT_NONE, and found = false keeps the
                // state's own pressure out of the table.
                cell.set_pressure(UnitValue(0.0, nullptr));
                cell.flash();
            }
            errors.collect_warnings = collecting;
        }
        if (found && own_pressure > 0.0) state_pressures.push_back(own_pressure);
        // When the search ended in a trivial result the state is entered twice, the second time
        // with the phase amounts exchanged.
        for (int pass = 0; pass < (two_sided ? 2 : 1); ++pass) {
            if (!run_silently(process, out)) {
                errors.add_error("The surface process failed for the state \"" + state->feed.name() +
                                 "\"; it gives no black oil entry");
                break;
            }
            const DynPtr<BO_Entry> entry(new BO_Entry(state->feed.name(), cell, table.oil, table.gas));
            if (table.entries.insert(entry)) {
                // Numbered from 1 within its kind and only once accepted, so duplicates leave no
                // gaps. The index is set before the curves are made, since their points copy it.
                entry->index = ++counters[entry->kind];
                highest_psat = std::max(highest_psat, entry->psat);
                if (entry->kind == PSAT_DEW) gases.push_back(entry.get());
            }
            if (two_sided && pass == 0) {
                // Both fractions are read before either amount is written. A cell with liquid 1
                // and vapor 0, a bubble point in the first pass, becomes 0 and 1 for the second.
                const double liquid = cell.clamped_vapor_fraction();
                const double vapor = cell.clamped_liquid_fraction();
                cell.liquid.amount = liquid;
                cell.vapor.amount = vapor;
            }
        }
    }

    gather_table_pressures(table, pressures, saturation_pressures, state_pressures, highest_psat);

    std::tie(table.oil_surface_density, table.gas_surface_density) = fit_surface_densities(table.entries);
    if (!is_calculated(table.oil_surface_density) || !is_calculated(table.gas_surface_density)) {
        errors.add_error("The surface densities could not be fitted to the reservoir densities");
        table.oil_surface_density = calculated_or_missing(table.oil_surface_density);
        table.gas_surface_density = calculated_or_missing(table.gas_surface_density);
    }
    // The pointers in gases stay valid because the table's entries hold the objects.
    table.checks.turning_points = classify_gas_entries(gases);

    const Init2 init2 = cell.init2;
    // Off while the curves are calculated and put back after the last one.
    cell.init2 = Init2::off;
    for (const DynPtr<BO_Entry>& entry : table.entries.entries()) {
        // The set hands its entries out sorted, as the monotonicity counters need them.
        table.checks.feed(*entry);
        entry->add_undersaturated_points(cell, table.table_pressures, table.oil_surface_density,
                                         table.gas_surface_density);
    }
    cell.init2 = init2;
}

}  // namespace torquinal
