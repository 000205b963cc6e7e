/*
 * Orders cuts by comparing whichever molecular weights each pair has, and uses that rule to sort
 * component indices without moving the components.
 */
#include "fluid/cut_order.h"

#include "fluid/charzation.h"

namespace torquinal {

bool cut_before(const DistCut& x, const DistCut& y)
{
    const bool x_lmw = x.lmw > 0.0;
    const bool y_lmw = y.lmw > 0.0;
    const bool x_mw = x.mw > 0.0;
    const bool y_mw = y.mw > 0.0;
    if (x_lmw && y_lmw) {
        if (x.lmw == y.lmw && x_mw && y_mw) return x.mw < y.mw;
        return x.lmw < y.lmw;
    }
    // The average weights are compared when x has one; its LMW only stands in for a missing MW.
    if (x_lmw) return x_mw ? x.mw < y.mw : x.lmw < y.mw;
    if (!y_lmw) return x.mw < y.mw;
    if (!x_mw) return true;
    // The equality puts a cut of MW 100 before one whose lower boundary is 100.
    return y_mw ? x.mw < y.mw : x.mw <= y.lmw;
}

void sort_cuts(std::vector<int>& indices, int first, const Charzation& charz)
{
    const int n = static_cast<int>(indices.size());
    for (int i = first + 1; i < n; ++i) {
        const int moving = indices[std::size_t(i)];
        const Compnent& c = charz.component(moving);
        int j = i;
        // Moves only past cuts that must come after it, so equal cuts keep their order.
        while (j > first && cut_before(c, charz.component(indices[std::size_t(j - 1)]))) {
            indices[std::size_t(j)] = indices[std::size_t(j - 1)];
            --j;
        }
        indices[std::size_t(j)] = moving;
    }
}

}  // namespace torquinal
