#include "io/text_format.h"

#include <cstdio>

namespace torquinal {

namespace {

std::string print(const char* format, int a, int b, double value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, a, b, value);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    // Very large magnitudes in fixed notation need more room than the buffer.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, a, b, value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

std::string format_fixed(double value, int decimals)
{
    return print("%*.*f", 0, decimals, value);
}

std::string format_fixed(double value, int width, int decimals)
{
    return print("%*.*f", width, decimals, value);
}

std::string format_general(double value, int digits)
{
    return print("%*.*g", 0, digits, value);
}

}  // namespace torquinal
