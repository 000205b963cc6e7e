#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/missing.h"
#include "command/keyword.h"

namespace torquinal {

class Writer;

/// A unit of measure: input spellings (compared by `keyword_compare`), display
/// labels (longest first; the first is the unit's name in reports) and the
/// linear conversion displayed = SI x factor + offset.
class Units : public Heading {
public:
    Units(std::initializer_list<const char*> spellings, std::initializer_list<const char*> labels,
          double factor, double offset = 0.0);
    Units(const char* const* spellings, const char* const* labels, double factor,
          double offset = 0.0);
    ~Units() override;

    /// (display - offset) / factor; the missing value passes unchanged.
    double to_si(double display) const;
    /// SI x factor + offset, exactly 0 when its magnitude is below the zero
    /// tolerance. The missing and the failed value pass unchanged, and a
    /// result that is not a number stays one, so that it prints empty.
    double from_si(double si) const;
    /// The first label; empty for the unnamed fraction unit.
    const std::string& label() const;

    double factor;
    double offset;
    /// |start-up offset| x 2^-51: only units with an offset snap to 0.
    double zero_tolerance;
};

/// A unit family: a keyword table of units whose first keyword is the default
/// unit, with the name of its quantity used in messages ("temperature"; empty
/// for the families that have no name of their own).
class UnitFamily : public KeywordTable {
public:
    /// Enters the units in order (a duplicate spelling is fatal at start-up);
    /// the default unit, when given, comes first, else the first unit listed.
    UnitFamily(const char* quantity, const std::vector<Units*>& units, Units* default_unit = nullptr);
    ~UnitFamily() override;

    Units* default_unit() const;
    /// The unit whose spelling accepts `word` (the fraction family also holds
    /// the empty word), or null.
    Units* find_unit(std::string_view word) const;
    const std::string& quantity() const { return quantity_; }

private:
    std::string quantity_;
};

/// A number held in SI with its display unit. Default: missing, no unit.
struct UnitValue {
    double value = kMissing;
    const Units* unit = nullptr;

    UnitValue() = default;
    /// `number` is in `unit` (converted to SI); without a unit it is kept as is.
    UnitValue(double number, const Units* unit);

    /// The value in its own unit; the SI value without unit or when missing.
    double display() const;
    /// The unit's first label; empty without unit.
    std::string unit_label() const;
    bool missing() const { return is_missing(value); }
};

/// The process-wide settings that change conversions while a run goes on.
struct UnitState {
    /// 60 F (288.7055555555556 K) shown in F at start-up.
    UnitValue standard_temperature;
    /// 1 atm (101325 Pa) shown in atm at start-up.
    UnitValue standard_pressure;
    /// m3 of gas at standard conditions per kmol: R T / P with R = 8314.46261815324
    /// J/(kmol K); 23.690417461829064 at start-up. It is the factor of sm3.
    double standard_molar_volume = 0.0;
    double inverse_standard_molar_volume = 0.0;
    /// Pa; the absolute pressure that the gauge units show as 0 (101325 at start-up).
    double zero_gauge_pressure = 0.0;
    /// The unit in which the gauge zero was last given (atm at start-up).
    const Units* zero_gauge_unit = nullptr;
};
const UnitState& unit_state();

/// Standard conditions of the metric standard-volume units; a temperature or
/// pressure not above 0 (or missing) means the default (60 F, 1 atm). The
/// metric standard-volume units are rescaled with the new molar volume V; the
/// metric gas-oil, oil-gas and gas formation-volume ratios (sm3/stm3, sm3/rm3,
/// stm3/sm3, rm3/sm3) by V / V(60 F, 1 atm), since those quantities are held as
/// volume ratios at 60 F and 1 atm like their field units.
void set_standard_conditions(const UnitValue& temperature, const UnitValue& pressure);
/// V_unit / V(60 F, 1 atm), where V_unit is the molar volume at the standard conditions of
/// the standard gas volume in `unit`: those of "STP" for the metric standard-volume units and
/// ratios (sm3, sm3/m3, sm3/stm3, rm3/sm3 ...), 60 F and 1 atm for the field ones (scf,
/// Mscf/stb, rb/Mscf ...); 1 for a unit without a standard volume or none. A mass per
/// standard volume held at 60 F and 1 atm is divided by it to be shown per the unit's
/// standard volume.
double standard_volume_scale(const Units* unit);
/// Moves the zero of the gauge pressures, with the note "Zero gauge pressure
/// reset from ..." when it changed and the writer's messages list is active.
/// A missing pressure changes only the unit of later notes.
void set_zero_gauge(Writer& out, const UnitValue& pressure);

}  // namespace torquinal
