#pragma once

#include <string>
#include <string_view>

namespace torquinal {

/// Fixed notation with `decimals` digits after the point ("%.*f").
std::string format_fixed(double value, int decimals);
/// Fixed notation right-aligned in `width` columns.
std::string format_fixed(double value, int width, int decimals);
/// The default floating-point format with `digits` significant digits ("%.*g").
std::string format_general(double value, int digits = 6);

/// ASCII upper case of one byte (bytes 128-255 unchanged).
constexpr unsigned char ascii_upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

/// The byte at i, or 0 past the end: comparisons of string views then follow
/// the algorithm on null-terminated texts exactly.
inline unsigned char char_at(std::string_view s, std::size_t i)
{
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

/// Case-insensitive comparison (unsigned byte differences). A null text
/// compares below everything (-256 / 256). Returns <0, 0, >0.
int compare_no_case(const char* a, const char* b);
int compare_no_case(std::string_view a, std::string_view b);

/// ASCII upper case of a text (bytes 128-255 unchanged).
std::string upper_case(std::string_view text);

}  // namespace torquinal
