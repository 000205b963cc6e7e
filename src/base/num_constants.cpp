#include "base/num_constants.h"

#include <cstring>

namespace torquinal {

void copy_doubles(const double* from, double* to, long n)
{
    if (n <= 0 || from == to) return;
    if (to + n <= from || from + n <= to) {
        std::memcpy(to, from, size_t(n) * sizeof(double));
        return;
    }
    // Overlapping ranges are copied forward, element by element, as callers expect.
    for (long i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace torquinal
