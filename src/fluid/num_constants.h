#pragma once

#include <cfloat>
#include <cmath>

namespace torquinal {

/// Universal gas constant, J/(kmol K).
inline constexpr double kGasConstant = 8314.46261815324;

/// Standard conditions of the program: 60 degF and 1 atm.
inline constexpr double kStandardTemperature = 288.7055555555556;   // K
inline constexpr double kStandardPressure = 101325.0;               // Pa

/// Density of water that turns a liquid density into a specific gravity, kg/m3.
inline constexpr double kWaterDensity = 999.024;

/// Square root of the smallest normal double, 2^-511.
inline constexpr double sqrt_min_double = 0x1p-511;
/// 4.5 times the double-precision epsilon 2^-52.
inline constexpr double machine_tolerance = 9.992007221626409e-16;
/// 112.5 times 2^-52.
inline constexpr double wide_tolerance = 2.4980018054066022e-14;
/// 56.25 times 2^-52: two cubic roots or Gibbs energies closer than this (relative) tie.
inline constexpr double root_tie_tolerance = 1.2490009027033011e-14;
/// A second constant of the value of machine_tolerance, for the split iterations.
inline constexpr double split_tolerance = 9.992007221626409e-16;

/// Powers of machine_tolerance used as step sizes; computed once before main.
inline const double step_tolerance = std::pow(machine_tolerance, 0.6);
inline const double small_step = 0.1 * std::pow(machine_tolerance, 0.2);
inline const double large_step = 10.0 * std::pow(machine_tolerance, 0.2);
inline const double half_large_step = 5.0 * std::pow(machine_tolerance, 0.2);

/// sqrt(2), computed once before main.
inline const double kSqrt2 = std::sqrt(2.0);

/// Copies n doubles from `from` to `to`; one block copy when the ranges do not overlap,
/// otherwise element by element from the first. n <= 0 copies nothing.
void copy_doubles(const double* from, double* to, long n);

}  // namespace torquinal
