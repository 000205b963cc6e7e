#pragma once

#include "fluid/dist_cut.h"

#include <vector>

namespace torquinal {

class Charzation;

/// The molecular-weight order of distillation cuts: whether cut x comes before cut y, judged
/// on their lower-boundary (LMW) and average (MW) molecular weights, "given" meaning > 0.
/// With both LMWs given the LMWs decide (the MWs when the LMWs are equal and both MWs
/// given); with neither the MWs decide; otherwise the given LMW is compared with the other
/// cut's MW, and a cut with neither an LMW nor an MW comes before one with an LMW.
///
/// The rule mixes the two quantities, so it is not a strict weak ordering; it is only used
/// through `sort_cuts`, whose insertion sort is defined for any rule.
bool cut_before(const DistCut& x, const DistCut& y);

/// Sorts positions first..end of `indices` (component indices of `charz`) in cut order by a
/// stable insertion sort; the positions before `first` keep their places.
void sort_cuts(std::vector<int>& indices, int first, const Charzation& charz);

}  // namespace torquinal
