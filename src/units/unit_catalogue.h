#pragma once

#include <array>

#include "units/units.h"

namespace torquinal {

/// The 26 unit families, in the order in which they are built.
enum class Quantity : int {
    fraction,                  // default: the unnamed unit
    time,                      // d
    distance,                  // m
    area,                      // m2
    volume,                    // m3
    mass,                      // kg
    mole,                      // kmol
    temperature,               // C
    absolute_temperature,      // K (the units K and R of temperature)
    pressure,                  // bar (absolute and gauge units)
    absolute_pressure,         // bar (the eight absolute units of pressure)
    pressure_gradient,         // bar/m
    density,                   // g/cm3
    specific_volume,           // m3/kg
    molar_density,             // kmol/m3
    molar_volume,              // m3/kmol
    gas_molar_density,         // sm3/m3 (the units of molar density)
    gas_molar_volume,          // m3/sm3 (the units of molar volume)
    viscosity,                 // cp
    interfacial_tension,       // dyn/cm
    gas_oil_ratio,             // sm3/stm3
    oil_fvf,                   // rm3/stm3
    inverse_oil_fvf,           // stm3/rm3
    oil_gas_ratio,             // stm3/sm3
    gas_fvf,                   // rm3/sm3
    inverse_gas_fvf,           // sm3/rm3
};
inline constexpr int kQuantityCount = 26;

/// The family of a quantity. Families and their units are built on first use
/// (forced during static initialisation) and live until the process ends.
const UnitFamily& unit_family(Quantity quantity);
/// The unit of `quantity` accepting `word` (for example "F", "atm"); null when none.
Units* find_unit(Quantity quantity, std::string_view word);

/// Constants derived from units at start-up.
struct UnitConstants {
    double standard_molar_volume;          // 23.690417461829064 m3/kmol at 60 F and 1 atm
    double inverse_standard_molar_volume;  // 1 / 23.690417461829064 kmol/m3
    double numerical_tolerance;            // 2^-26, the square root of 2^-52
    double highest_pressure;               // 1e5 atm in Pa
    double lowest_pressure;                // 1e-13 atm in Pa
    double envelope_pressure_limit;        // 1000 bar in Pa
    double ln_highest_pressure;
    double ln_lowest_pressure;
    double water_density;                  // 0.999024 g/cm3 in kg/m3: divisor of specific gravities
    double standard_temperature;           // 60 F in K: 288.7055555555556
    double standard_pressure;              // 1 atm in Pa: 101325
};
const UnitConstants& unit_constants();

}  // namespace torquinal
