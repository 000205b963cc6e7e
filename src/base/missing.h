#pragma once

#include <cfloat>
#include <climits>

namespace torquinal {

/// A floating-point value that was not given: the lowest finite double.
/// Readers, converters and tables pass it through unchanged and print it empty.
inline constexpr double kMissing = -DBL_MAX;

/// A calculated value whose calculation failed: the largest finite double.
inline constexpr double kFailed = DBL_MAX;

/// An integer that was not given: the most negative int.
inline constexpr int kMissingInt = INT_MIN;

inline constexpr bool is_missing(double x) { return x == kMissing; }
inline constexpr bool is_missing(int x) { return x == kMissingInt; }
inline constexpr bool is_failed(double x) { return x == kFailed; }

}  // namespace torquinal
