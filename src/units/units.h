#pragma once

#include <initializer_list>
#include <string>

#include "command/keyword.h"
#include "units/missing.h"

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
    /// tolerance (or not a number); the missing value passes unchanged.
    double from_si(double si) const;

    double factor;
    double offset;
    /// |start-up offset| x 2^-51: only units with an offset snap to 0.
    double zero_tolerance;
};

/// A unit family: a keyword table of units whose first keyword is the default
/// unit, with the name of its quantity used in messages ("temperature").
class UnitFamily : public KeywordTable {
public:
    /// Enters the units in order (a duplicate spelling is fatal at start-up);
    /// the default unit, when given, comes first, else the first unit listed.
    UnitFamily(const char* quantity, std::initializer_list<Units*> units, Units* default_unit = nullptr);
    ~UnitFamily() override;

    Units* default_unit() const;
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

/// Standard conditions of the metric standard-volume units; a temperature or
/// pressure not above 0 means the default (60 F, 1 atm).
void set_standard_conditions(const UnitValue& temperature, const UnitValue& pressure);
/// Moves the zero of the gauge pressures, with the note "Zero gauge pressure
/// reset from ..." when it changed and the writer's messages list is active.
void set_zero_gauge(Writer& out, const UnitValue& pressure);

}  // namespace torquinal
