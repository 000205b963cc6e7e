/*
 * Fills in missing properties of a lumped distillation cut from the components that make it up.
 * Fields that already hold a value are left alone, those at kMissing are computed from the basis
 * and its weights, and zero_missing can then turn what is left into 0. Weights are used as given,
 * without normalising, so mw and tb are true averages only when the weights sum to 1.
 */
#include "fluid/dist_cut.h"

#include "fluid/charzation.h"

#include <cfloat>

namespace torquinal {

DistCut::DistCut() = default;

void DistCut::reset()
{
    name.assign("");
    full_name = Quote();
    mw = tb = sg = lmw = ltb = lsg = sg_temperature = sg_pressure = kMissing;
}

double DistCut::weighted_sum(const Charzation& basis, const std::vector<double>& w, double Compnent::*field)
{
    double sum = 0.0;
    const int n = std::min(basis.count(), int(w.size()));
    for (int i = 0; i < n; ++i) {
        // The negated comparison also skips a NaN weight, which w[i] <= 0.0 would let through.
        if (!(w[i] > 0.0)) continue;
        const double v = basis.component(i).*field;
        if (v <= 0.0) return kMissing;
        sum += w[i] * v;
    }
    return sum;
}

namespace {

// Smallest value among the components taking part (DBL_MAX when none takes part); missing
// when one of them has v <= 0.
double smallest(const Charzation& basis, const std::vector<double>& w, double Compnent::*field)
{
    double least = DBL_MAX;
    const int n = std::min(basis.count(), int(w.size()));
    for (int i = 0; i < n; ++i) {
        if (!(w[i] > 0.0)) continue;
        const double v = basis.component(i).*field;
        if (v <= 0.0) return kMissing;
        least = std::min(least, v);
    }
    return least;
}

}  // namespace

void DistCut::fill_from_parts(const Charzation& basis, const std::vector<double>& w)
{
    if (lmw == kMissing) lmw = smallest(basis, w, &Compnent::lmw);
    if (ltb == kMissing) ltb = smallest(basis, w, &Compnent::ltb);
    if (lsg == kMissing) lsg = smallest(basis, w, &Compnent::lsg);
    if (mw == kMissing) mw = weighted_sum(basis, w, &Compnent::mw);
    if (tb == kMissing) tb = weighted_sum(basis, w, &Compnent::tb);
    // Must follow the mw step, since sg is mw / volume. With w = {0.5, 0.5}, mw = {100, 200} and
    // sg = {0.5, 0.8}, volume is 100 + 125 = 225 and sg = 150 / 225 = 0.667.
    if (sg == kMissing && mw > 0.0) {
        // The volume of the lump is the sum of the volumes of its parts.
        double volume = 0.0;
        bool ok = true;
        const int n = std::min(basis.count(), int(w.size()));
        for (int i = 0; i < n && ok; ++i) {
            if (!(w[i] > 0.0)) continue;
            const Compnent& c = basis.component(i);
            if (c.mw <= 0.0 || c.sg <= 0.0)
                ok = false;
            else
                volume += w[i] * c.mw / c.sg;
        }
        if (ok && volume > 0.0) sg = mw / volume;
    }
}

void DistCut::zero_missing()
{
    // sg_temperature and sg_pressure are left out because missing has a meaning of its own there:
    // standard conditions.
    for (double* v : {&mw, &tb, &sg, &lmw, &ltb, &lsg})
        if (*v == kMissing) *v = 0.0;
}

}  // namespace torquinal
