/*
 * Holds the one shared settings object, restores stored parameter sets into it and turns
 * multipliers into molecular weights.
 */
#include "fluid/gamma_settings.h"

#include "command/keyword.h"

#include <sstream>

namespace torquinal {

Gamma_Settings gamma_settings;

double gamma_parameter(int index)
{
    // at() throws std::out_of_range for an index outside 0 to 3.
    return gamma_settings.gamma_values.at(std::size_t(index));
}

void reset_gamma_settings()
{
    gamma_settings = Gamma_Settings{};
}

bool restore_gamma_set(const std::string& name, int index)
{
    for (const auto& [stored, values] : gamma_settings.gamma_stored_sets) {
        if (keyword_compare(stored, name) != 0) continue;
        if (index >= 0 && index < 4) {
            // Equal start and bounds leave a fit no room to move this parameter.
            const std::size_t i = std::size_t(index);
            gamma_settings.gamma_values[i] = values[i];
            gamma_settings.gamma_start[i] = values[i];
            gamma_settings.gamma_lower[i] = values[i];
            gamma_settings.gamma_upper[i] = values[i];
        } else {
            gamma_settings.gamma_values = values;
        }
        return true;
    }
    return false;
}

// The bound is resolved first because the other two tests depend on it. With the default values,
// first_mw = 200 and mean_mw = 300, the bound is 190, the origin 190 and the average 300.
GammaMWs resolve_gamma_parameters(const Gamma_Settings::Values& values, double first_mw,
                                  double mean_mw)
{
    GammaMWs g{values[0], values[1], values[2], values[3]};
    if (g.bound <= 1.0 && first_mw > 0.0) g.bound *= first_mw;
    if (g.origin <= 1.0) g.origin *= g.bound;
    if (g.bound > g.average && mean_mw > 0.0) g.average *= mean_mw;
    return g;
}

std::string gamma_values_text(const Gamma_Settings::Values& values)
{
    std::ostringstream text;
    text << "(shape = " << values[0] << ", average = " << values[1] << ", bound = " << values[2]
         << ", origin = " << values[3] << ")";
    return text.str();
}

}  // namespace torquinal
