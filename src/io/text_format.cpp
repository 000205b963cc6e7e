/*
 * Formats doubles through snprintf, and compares or upper-cases text by ASCII rules. The three
 * formatters share one printing routine; the pointer comparison settles nulls and then hands over
 * to the string view one.
 */
#include "io/text_format.h"

#include <algorithm>
#include <cstdio>

namespace torquinal {

namespace {

std::string print(const char* format, int a, int b, double value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, a, b, value);
    if (n < 0) return std::string();
    // snprintf returns the length the full text needs, so n of 512 or more means the buffer was
    // cut. The second call gets n + 1 bytes for the terminator, which resize then drops.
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

int compare_no_case(const char* a, const char* b)
{
    if (a == b) return 0;
    if (a == nullptr) return -256;
    if (b == nullptr) return 256;
    return compare_no_case(std::string_view(a), std::string_view(b));
}

int compare_no_case(std::string_view a, std::string_view b)
{
    // At i == n both sides read 0, so a shorter text sorts before its extension: "ab" against
    // "ABC" gives 0 - 67 = -67. A zero byte at the same place in both texts ends the comparison as
    // equal.
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i <= n; ++i) {
        const unsigned char ca = ascii_upper(char_at(a, i));
        const unsigned char cb = ascii_upper(char_at(b, i));
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

std::string upper_case(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace torquinal
