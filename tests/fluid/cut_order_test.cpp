#include "fluid/cut_order.h"

#include "fluid/charzation.h"

#include <gtest/gtest.h>

#include <vector>

namespace torquinal {
namespace {

DistCut cut(double lmw, double mw)
{
    DistCut c;
    c.reset();
    c.lmw = lmw;
    c.mw = mw;
    return c;
}

struct OrderCase {
    double x_lmw, x_mw, y_lmw, y_mw;
    bool x_first;
};

// One row per branch of the rule; kMissing and 0 are both "not given".
const OrderCase kOrder[] = {
    {100, 120, 100, 110, false},        // equal LMWs: the MWs decide
    {100, 110, 100, 120, true},
    {90, 0, 100, 50, true},             // both LMWs given: they decide
    {90, kMissing, kMissing, 95, true}, // only x's LMW, no MW of x: its LMW against y's MW
    {120, 100, kMissing, 95, false},    // only x's LMW, MW of x given: the MWs
    {kMissing, 200, kMissing, 150, false},
    {kMissing, 100, 100, kMissing, true},  // only y's LMW, no MW of y: MW of x <= it
    {kMissing, 100, 100, 90, false},       // only y's LMW, both MWs: the MWs
    {kMissing, kMissing, 100, kMissing, true},  // x knows nothing: it goes first
};

TEST(CutOrder, follows_each_branch_of_the_rule)
{
    for (const OrderCase& c : kOrder)
        EXPECT_EQ(cut_before(cut(c.x_lmw, c.x_mw), cut(c.y_lmw, c.y_mw)), c.x_first)
            << c.x_lmw << " " << c.x_mw << " / " << c.y_lmw << " " << c.y_mw;
}

// Only the part from the given position is sorted; the two cuts of MW 120 keep their
// order, and the cut known only by its LMW of 100 goes between the MWs 90 and 120.
TEST(CutOrder, sorts_the_tail_stably)
{
    Charzation charz(6);
    const double mws[] = {300, 250, 120, 90, 120, kMissing};
    const double lmws[] = {kMissing, kMissing, kMissing, kMissing, kMissing, 100};
    for (int i = 0; i < 6; ++i) {
        Compnent& c = charz.edit_component(i);
        c.mw = mws[i];
        c.lmw = lmws[i];
    }
    charz.set_count(6);
    std::vector<int> order{0, 1, 2, 3, 4, 5};
    sort_cuts(order, 2, charz);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 5, 2, 4}));
}

}  // namespace
}  // namespace torquinal
