#pragma once

#include <string>

namespace torquinal {

/// Fixed notation with `decimals` digits after the point ("%.*f").
std::string format_fixed(double value, int decimals);
/// Fixed notation right-aligned in `width` columns.
std::string format_fixed(double value, int width, int decimals);
/// The default floating-point format with `digits` significant digits ("%.*g").
std::string format_general(double value, int digits = 6);

}  // namespace torquinal
