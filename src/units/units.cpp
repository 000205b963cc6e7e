/*
 * Converts between display units and SI and keeps the settings that can change at run time.
 * UnitValue stores SI and uses its unit for input and display. One shared state, built on first
 * use, records the standard conditions and the zero of gauge pressure together with the units that
 * depend on them; set_standard_conditions rewrites factors and set_zero_gauge offsets. The units
 * themselves belong to the catalogue, so a change affects each later conversion with them, while
 * SI values already stored stay as they are.
 */
#include "units/units.h"

#include <algorithm>
#include <cmath>

#include "base/num_constants.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

// 2^-51: a displayed value this small relative to the offset is rounding noise
// of the shift, so 0 F stays 0 F after a round trip through kelvin.
constexpr double kZeroToleranceScale = 4.4408920985006262e-16;


// For F this is 459.67 * 4.44e-16, about 2e-13. Units without an offset get 0, and so no rounding
// to zero.
double zero_tolerance_of(double offset) { return std::fabs(offset) * kZeroToleranceScale; }

// Pairs the values shown to callers with pointers to the units that must be updated along with
// them.
struct MutableUnitState {
    UnitState state;
    // The units rescaled by the standard conditions, with how each follows V.
    struct Scaled {
        Units* unit;
        double scale;    // factor = scale x V^power
        int power;       // +1 or -1
    };
    std::vector<Scaled> metric_volumes;
    std::vector<Units*> metric_ratios;          // factor = V / V(60 F, 1 atm)
    std::vector<Units*> metric_inverse_ratios;  // factor = V(60 F, 1 atm) / V
    std::vector<Units*> gauge_units;
    // The divisor for the ratio units and metric_scale; it never changes after build_state.
    double default_molar_volume = 0.0;
    // V / V(60 F, 1 atm): the size of a metric standard volume in 60 F, 1 atm ones.
    double metric_scale = 1.0;
};

MutableUnitState build_state()
{
    MutableUnitState s;
    Units* f = find_unit(Quantity::temperature, "F");
    Units* atm = find_unit(Quantity::pressure, "ATM");
    s.state.standard_temperature = UnitValue(60.0, f);
    s.state.standard_pressure = UnitValue(1.0, atm);
    // Read from the factor of SM3 while that still has its starting value: set_standard_conditions
    // calls mutable_state() before it rescales anything.
    s.state.standard_molar_volume = unit_family(Quantity::mole).find_unit("SM3")->factor;
    s.state.inverse_standard_molar_volume = unit_constants().inverse_standard_molar_volume;
    // In Pa, the same zero that the gauge units were built with.
    s.state.zero_gauge_pressure = 101325.0;
    s.state.zero_gauge_unit = atm;
    // Same expression as v in set_standard_conditions, so default conditions give identical
    // doubles and a ratio of exactly 1.
    s.default_molar_volume = s.state.standard_temperature.value * kGasConstant / s.state.standard_pressure.value;

    // The scale carries the volume prefix: 1 kmol/m3 is V sm3/m3, but V * 1e-6 sm3/cm3. The gas
    // molar families share these objects and need no entries. The SCF units are absent because
    // they stay at 60 F and 1 atm.
    s.metric_volumes = {
        {find_unit(Quantity::mole, "SM3"), 1.0, 1},
        {find_unit(Quantity::molar_density, "SM3/M3"), 1.0, 1},
        {find_unit(Quantity::molar_density, "SM3/CM3"), 1e-6, 1},
        {find_unit(Quantity::molar_density, "SM3/DM3"), 1e-3, 1},
        {find_unit(Quantity::molar_density, "SM3/L"), 1e-3, 1},
        {find_unit(Quantity::molar_volume, "M3/SM3"), 1.0, -1},
        {find_unit(Quantity::molar_volume, "CM3/SM3"), 1e6, -1},
        {find_unit(Quantity::molar_volume, "DM3/SM3"), 1000.0, -1},
        {find_unit(Quantity::molar_volume, "L/SM3"), 1000.0, -1},
    };
    s.metric_ratios = {find_unit(Quantity::gas_oil_ratio, "SM3/STM3"),
                       find_unit(Quantity::inverse_gas_fvf, "SM3/RM3")};
    s.metric_inverse_ratios = {find_unit(Quantity::oil_gas_ratio, "STM3/SM3"),
                               find_unit(Quantity::gas_fvf, "RM3/SM3")};
    for (const char* word : {"BARG", "PAG", "KPAG", "MPAG", "ATMG", "PSIG", "KGF/CM2G", "TORRG"})
        s.gauge_units.push_back(find_unit(Quantity::pressure, word));
    return s;
}

MutableUnitState& mutable_state()
{
    static MutableUnitState state = build_state();
    return state;
}

}  // namespace

Units::Units(std::initializer_list<const char*> spellings, std::initializer_list<const char*> labels,
             double factor, double offset)
    : Heading(spellings, labels), factor(factor), offset(offset), zero_tolerance(zero_tolerance_of(offset))
{
}

// Both arrays must end with a null pointer, as those passed by reciprocals in the catalogue do.
Units::Units(const char* const* spellings, const char* const* labels, double factor, double offset)
    : Heading(spellings, labels), factor(factor), offset(offset), zero_tolerance(zero_tolerance_of(offset))
{
}

Units::~Units() = default;

double Units::to_si(double display) const
{
    // The missing marker must pass unscaled, or it would turn into an ordinary number.
    if (is_missing(display)) return display;
    // 212 F gives (212 + 459.67) / 1.8 = 373.15 K.
    return (display - offset) / factor;
}

double Units::from_si(double si) const
{
    if (is_missing(si) || is_failed(si)) return si;
    const double shown = si * factor + offset;
    if (std::isnan(shown)) return shown;
    // A shifted value that should be 0 can come back as a tiny remainder; below the tolerance it
    // is shown as 0.
    return std::fabs(shown) < zero_tolerance ? 0.0 : shown;
}

const std::string& Units::label() const
{
    // A static string, so the returned reference stays valid for a unit without labels.
    static const std::string none;
    return labels_.empty() ? none : labels_.front();
}

UnitFamily::UnitFamily(const char* quantity, const std::vector<Units*>& units, Units* default_unit)
    : quantity_(quantity)
{
    // Set before the inserts, so the chosen default comes first whatever its place in the list.
    if (default_unit != nullptr) set_first(default_unit);
    for (Units* unit : units) insert(unit);
}

UnitFamily::~UnitFamily() = default;

Units* UnitFamily::default_unit() const { return static_cast<Units*>(first()); }

Units* UnitFamily::find_unit(std::string_view word) const { return static_cast<Units*>(find(word)); }

// The number is in display units but value holds SI: 60 with F stores 288.7056. Without a unit it
// is stored unchanged.
UnitValue::UnitValue(double number, const Units* unit)
    : value(unit != nullptr ? unit->to_si(number) : number), unit(unit)
{
}

double UnitValue::display() const
{
    if (unit == nullptr || is_missing(value)) return value;
    return unit->from_si(value);
}

std::string UnitValue::unit_label() const { return unit != nullptr ? unit->label() : std::string(); }

// A reference to the live state, so a caller that keeps it sees later changes.
const UnitState& unit_state() { return mutable_state().state; }

void set_standard_conditions(const UnitValue& temperature, const UnitValue& pressure)
{
    MutableUnitState& s = mutable_state();
    s.state.standard_temperature = temperature;
    s.state.standard_pressure = pressure;
    // Written as a negated comparison so that NaN falls back to the default too, along with zero
    // and negative values.
    if (!(temperature.value > 0.0))
        s.state.standard_temperature = UnitValue(60.0, find_unit(Quantity::temperature, "F"));
    if (!(pressure.value > 0.0))
        s.state.standard_pressure = UnitValue(1.0, find_unit(Quantity::pressure, "ATM"));

    // Molar volume of an ideal gas, RT / P, from kelvin and pascal. At 15 C and 1 atm it is 288.15
    // / 288.7056 of the default, about 23.645 m3/kmol.
    const double v = s.state.standard_temperature.value * kGasConstant / s.state.standard_pressure.value;
    s.state.standard_molar_volume = v;
    s.state.inverse_standard_molar_volume = 1.0 / v;
    // Each factor is computed afresh from its scale, not from its old value, so repeated calls do
    // not accumulate.
    for (const auto& scaled : s.metric_volumes)
        scaled.unit->factor = scaled.power > 0 ? scaled.scale * v : scaled.scale / v;
    // At the default conditions these ratios stay exactly 1.
    s.metric_scale = v / s.default_molar_volume;
    for (Units* unit : s.metric_ratios) unit->factor = v / s.default_molar_volume;
    for (Units* unit : s.metric_inverse_ratios) unit->factor = s.default_molar_volume / v;
}

double standard_volume_scale(const Units* unit)
{
    const MutableUnitState& s = mutable_state();
    auto holds = [unit](const std::vector<Units*>& units) {
        return std::find(units.begin(), units.end(), unit) != units.end();
    };
    const bool metric = unit != nullptr &&
                        (holds(s.metric_ratios) || holds(s.metric_inverse_ratios) ||
                         std::any_of(s.metric_volumes.begin(), s.metric_volumes.end(),
                                     [unit](const MutableUnitState::Scaled& m) { return m.unit == unit; }));
    // The same scale is returned for direct and inverse units; a null or field unit gives 1.
    return metric ? s.metric_scale : 1.0;
}

void set_zero_gauge(Writer& out, const UnitValue& pressure)
{
    MutableUnitState& s = mutable_state();
    // Never null: build_state stores atm, and only a non-null unit replaces it.
    const Units* unit = pressure.unit != nullptr ? pressure.unit : s.state.zero_gauge_unit;
    if (!pressure.missing() && pressure.value != s.state.zero_gauge_pressure) {
        // Makes the new pressure show as 0. With zero at 100000 Pa, barg gets offset -1, and
        // 201325 Pa shows as 1.01325.
        for (Units* gauge : s.gauge_units) gauge->offset = -pressure.value * gauge->factor;
        if (output_list_active(out.messages())) {
            write_note(out.messages(),
                       "Zero gauge pressure reset from " +
                           format_general(unit->from_si(s.state.zero_gauge_pressure), 6) + " to " +
                           format_general(unit->from_si(pressure.value), 6) + " " + unit->label() + ".");
        }
        // Stored only after the note, which still prints the old value.
        s.state.zero_gauge_pressure = pressure.value;
    }
    // Kept even when the pressure is missing or unchanged, so the next note can use this unit.
    s.state.zero_gauge_unit = unit;
}

}  // namespace torquinal
