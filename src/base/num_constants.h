#pragma once

#include <cfloat>
#include <cmath>

namespace torquinal {

// The one home of the program's physical constants, numerical tolerances and limits. Each
// constant is written as the expression that defines it; a tolerance of the solvers is a
// multiple or power of the double-precision epsilon, so that every comparison scales with the
// rounding of the quantities compared.

// ---------------------------------------------------------------------------
// Physical constants and standard conditions

/// Universal gas constant, J/(kmol K).
inline constexpr double kGasConstant = 8314.46261815324;

/// One standard atmosphere, Pa.
inline constexpr double kAtmosphere = 101325.0;

/// Standard conditions of the program: 60 degF and 1 atm.
inline constexpr double kStandardTemperature = 288.7055555555556;   // K
inline constexpr double kStandardPressure = kAtmosphere;            // Pa

/// Density of water that turns a liquid density into a specific gravity, kg/m3.
inline constexpr double kWaterDensity = 999.024;

// ---------------------------------------------------------------------------
// The arithmetic

/// The double-precision epsilon, 2^-52.
inline constexpr double kDoubleEpsilon = 0x1p-52;

/// Square root of the smallest normal double, 2^-511.
inline constexpr double sqrt_min_double = 0x1p-511;
/// 4.5 eps: the rounding of a sum of a few terms.
inline constexpr double machine_tolerance = 4.5 * kDoubleEpsilon;
/// 56.25 eps: two cubic roots or Gibbs energies closer than this (relative) tie.
inline constexpr double root_tie_tolerance = 56.25 * kDoubleEpsilon;
/// 112.5 eps.
inline constexpr double wide_tolerance = 112.5 * kDoubleEpsilon;

/// Powers of machine_tolerance used as step sizes; computed once before main.
inline const double step_tolerance = std::pow(machine_tolerance, 0.6);
inline const double small_step = 0.1 * std::pow(machine_tolerance, 0.2);
inline const double large_step = 10.0 * std::pow(machine_tolerance, 0.2);
inline const double half_large_step = 5.0 * std::pow(machine_tolerance, 0.2);

/// Process-wide numeric limits of the phase-equilibrium solver, computed once before main.
/// Exponentials are only taken of values clamped to [ln_tiny, ln_huge], so they neither
/// underflow to a denormal nor overflow.
struct NumLimits {
    double sqrt_tiny = std::sqrt(0x1p-1021);        ///< 2.1095373229726e-154
    double sqrt_huge = std::sqrt(DBL_MAX / 2.0);     ///< 9.480751908109176e153
    double sqrt_eps = std::sqrt(kDoubleEpsilon);     ///< 1.4901161193847656e-08
    double ln_tiny = std::log(0x1p-1021);            ///< -707.7032713517042
    double ln_huge = std::log(DBL_MAX / 2.0);        ///< 709.0895657128241
    double ln_eps = std::log(kDoubleEpsilon);        ///< -36.04365338911715
    double ln2 = std::log(2.0);
    double inv_ln2 = 1.0 / std::log(2.0);
    double sqrt2 = std::sqrt(2.0);
    double sqrt3 = std::sqrt(3.0);
    double golden = (std::sqrt(5.0) + 1.0) / 2.0;
};

inline const NumLimits num_limits{};

// ---------------------------------------------------------------------------
// Tolerances of the phase-equilibrium solver, named for their use

/// sqrt(DBL_MIN): the smallest feed mole fraction kept; the threshold of "present".
inline constexpr double amount_floor = sqrt_min_double;
/// 4.5 eps: convergence of the fixed-K split, floor of every Rachford-Rice tolerance.
inline constexpr double rr_tol = machine_tolerance;
/// 56.25 eps: rounding scale of Gibbs-energy differences and stationarity.
inline constexpr double split_tol = root_tie_tolerance;
/// 112.5 eps: residual convergence of the K-value iterations.
inline constexpr double conv_tol = wide_tolerance;
/// (4.5 eps)^0.6: the largest tangent-plane distance that still counts as unstable.
inline const double tpd_accept = step_tolerance;
/// 0.1 (4.5 eps)^0.2: tolerance of equal ln K vectors.
inline const double ln_k_same = small_step;
/// 10 (4.5 eps)^0.2: the smallest ln K span accepted as a K-value start.
inline const double ln_k_span = large_step;
/// Half of ln_k_span: a split or test phase closer to its reference than this is trivial.
inline const double trivial_span = half_large_step;
/// sqrt(ln_k_span trivial_span): a phase this close to the feed is the feed itself.
inline const double near_feed_span = std::sqrt(large_step * half_large_step);
/// sqrt(eps): relative tolerance of pressure searches and density comparisons.
inline constexpr double rel_eps = 0x1p-26;
/// 100000 atm: upper pressure limit of the searches, Pa.
inline constexpr double p_limit = 100000.0 * kAtmosphere;

// ---------------------------------------------------------------------------
// Iteration caps of the phase-equilibrium solver

/// Caps of the K-value iterations: beyond them an iteration stops with a warning, never an
/// exception.
struct SolverLimits {
    int rachford_rice_iterations = 200;   ///< safeguarded Newton of the Rachford-Rice split
    int split_iterations = 250;           ///< passes of the phase split
    int steps = 200;                      ///< steps of the stability, saturation and segregation iterations
    int halvings = 3;                     ///< halvings of a step that made the next evaluation worse
    int split_restarts = 2;               ///< restarts of a split from an incipient phase
    int tie_line_switches = 3;            ///< tie-line steps that may still give way to another kind
    /// Multiplier of an accelerated substitution step when the residuals of the last two
    /// passes give no usable ratio (the step is then only limited by the range of ln K).
    double no_usable_ratio = 100000.0;
};

inline constexpr SolverLimits solver_limits{};

// ---------------------------------------------------------------------------

/// Copies n doubles from `from` to `to`; one block copy when the ranges do not overlap,
/// otherwise element by element from the first. n <= 0 copies nothing.
void copy_doubles(const double* from, double* to, long n);

}  // namespace torquinal
