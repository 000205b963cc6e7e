#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace torquinal {

/// The process-wide Gamma settings: the names at which a plus fraction is split, named stored
/// parameter sets, the current shape, average, bound and origin, and the start values and
/// bounds of the Gamma fitting. Index 0 shape, 1 average, 2 bound, 3 origin.
///
/// The average and bound are molecular weights, or multipliers: a bound of at most 1 is a
/// fraction of the first molecular weight of the plus fraction, an average below the bound a
/// multiple of the plus fraction's mean molecular weight, and an origin of at most 1 a
/// fraction of the bound (see `resolve_gamma_parameters`).
struct Gamma_Settings {
    using Values = std::array<double, 4>;

    std::string gamma_split_from;   ///< first plus-fraction component of a source
    std::string gamma_split_into;   ///< first split component of a target
    /// Stored sets, found by name under the keyword comparison.
    std::vector<std::pair<std::string, Values>> gamma_stored_sets;
    Values gamma_values{1.0, 1.0, 0.95, 1.0};
    Values gamma_start{1.0, 1.0, 0.95, 1.0};
    Values gamma_lower{0.2, 0.5, 0.9, 1.0};
    Values gamma_upper{5.0, 1.5, 1.0, 1.0};
};

extern Gamma_Settings gamma_settings;

/// The current value of parameter 0 to 3.
double gamma_parameter(int index);
/// Returns every setting to its default (names empty, no stored sets).
void reset_gamma_settings();
/// Restores a stored set: index 0 to 3 fixes that parameter at the stored value (value,
/// start and both bounds); any other index sets the four current values. False when the name
/// was never stored.
bool restore_gamma_set(const std::string& name, int index);

/// The four parameters turned into molecular weights for a plus fraction whose first
/// molecular weight is `first_mw` and mean molecular weight `mean_mw` (either may be unknown,
/// <= 0, in which case a multiplier that needs it stays as it is):
///   bound <= 1:       bound  = bound x first_mw
///   origin <= 1:      origin = origin x bound
///   bound > average:  average = average x mean_mw
struct GammaMWs {
    double shape, average, bound, origin;
};
GammaMWs resolve_gamma_parameters(const Gamma_Settings::Values& values, double first_mw,
                                  double mean_mw);

/// "(shape = S, average = A, bound = B, origin = O)" with six significant digits.
std::string gamma_values_text(const Gamma_Settings::Values& values);

}  // namespace torquinal
