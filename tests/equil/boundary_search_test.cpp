#include "equil_fluids.h"
#include "independent_saturation.h"

#include "base/num_constants.h"
#include "equil/pvt_cell.h"
#include "equil/search_support.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

// The six-component Peng-Robinson fluid (C1 to nC5 and nC10, z = 0.5, 0.1 x 5, all kij = 0).
struct Six : CellFixture {
    Six() : CellFixture(six_component()) {}

    std::vector<double> feed() const { return {cell.feed->moles().begin(), cell.feed->moles().end()}; }
    std::vector<double> moles(const Tank& t) const { return {t.moles().begin(), t.moles().end()}; }
};

const std::vector<double> kPureC1{1.0, 0.0, 0.0, 0.0, 0.0, 0.0};

// -------------------------------------------------------------------------------------------
// Comparison of states, on states made up for the purpose

// What the rules read of a state.
struct Made {
    int count = 0;
    int third_kind = 0;  // a ThirdPhase, as a number in the tables
    int feed_root = 1;
    double ln_k_light = 1.0;   // ln K of component 0, the light key
    double ln_k_heavy = -2.0;  // ln K of component 5, the heavy key
};

void make(PVTCell& cell, const Made& m)
{
    cell.phase_count = m.count;
    cell.third_phase_kind = static_cast<ThirdPhase>(m.third_kind);
    cell.feed_phase.root_kind = m.feed_root;
    std::fill(cell.ln_k.begin(), cell.ln_k.end(), 0.0);
    cell.light_key = 0;
    cell.heavy_key = 5;
    cell.ln_k[0] = m.ln_k_light;
    cell.ln_k[5] = m.ln_k_heavy;
}

struct ChangeCase {
    const char* what;
    Made snapshot;
    Made cell;
    bool changed;
};

class PhaseChangeCode : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PhaseChangeCode, follows_the_rules)
{
    const ChangeCase& c = GetParam();
    Six f;
    make(f.cell, c.snapshot);
    const TPzSet s(f.cell);
    make(f.cell, c.cell);
    EXPECT_EQ(f.cell.phase_change_code(s), c.changed) << c.what;
}

// 1.5 ln_k_span = 0.014997601399505994: key ln K differences of 0.016 count, 0.014 do not.
INSTANTIATE_TEST_SUITE_P(
    Rules, PhaseChangeCode,
    ::testing::Values(ChangeCase{"two phases alike", {2}, {2}, false},
                      ChangeCase{"phase counts differ", {2}, {3}, true},
                      ChangeCase{"third phases of other kinds", {3, 1}, {3, 3}, true},
                      ChangeCase{"third phases alike", {3, 2}, {3, 2}, false},
                      ChangeCase{"single phases, roots flip", {0, 0, 1}, {0, 0, -1}, true},
                      ChangeCase{"single phases, same root, other K", {0, 0, 1, 1.0}, {0, 0, 1, 3.0}, false},
                      ChangeCase{"single phase and one-sided split", {0, 0, 1, 1.0}, {1, 0, -1, 3.0}, false},
                      ChangeCase{"one phase to two, keys apart", {0, 0, 1, 1.0}, {2, 0, 1, 1.016}, true},
                      ChangeCase{"one phase to two, keys close, roots flip", {0, 0, 1, 1.0}, {2, 0, -1, 1.014}, false},
                      ChangeCase{"one-sided splits, roots flip", {1, 0, 1, 1.0}, {1, 0, -1, 1.014}, true},
                      ChangeCase{"one-sided splits, same root", {1, 0, 1, 1.0}, {1, 0, 1, 1.014}, false},
                      ChangeCase{"two phases, keys apart", {2, 0, 1, 1.0, -2.0}, {2, 0, 1, 1.008, -2.008}, true},
                      ChangeCase{"two phases, keys close", {2, 0, 1, 1.0, -2.0}, {2, 0, 1, 1.007, -2.007}, false}));

TEST(LabelFlip, any_root_kind_or_label_of_opposite_sign)
{
    Six f;
    PVTCell& cell = f.cell;
    for (PhaseState* p : {&cell.feed_phase, &cell.liquid, &cell.vapor}) p->root_kind = p->phase_label = 1;
    const TPzSet s(cell);
    EXPECT_FALSE(cell.label_flip(s));
    int* fields[] = {&cell.feed_phase.root_kind, &cell.feed_phase.phase_label, &cell.liquid.root_kind,
                     &cell.liquid.phase_label, &cell.vapor.root_kind, &cell.vapor.phase_label};
    for (int* field : fields) {
        *field = -2;
        EXPECT_TRUE(cell.label_flip(s));
        *field = 0;   // a product of 0 is no flip
        EXPECT_FALSE(cell.label_flip(s));
        *field = 1;
    }
}

struct SideCase {
    const char* what;
    int cell_count;
    Made e1;
    Made e2;
    double p2_over_p1;
    bool same1;
    bool same2;
};

class SameSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(SameSide, follows_the_rules)
{
    const SideCase& c = GetParam();
    Six f;
    PVTCell& cell = f.cell;
    cell.pressure.value = 1e6;
    cell.temperature.value = 350.0;
    make(cell, c.e1);
    const TPzSet e1(cell);
    make(cell, c.e2);
    TPzSet e2(cell);
    e2.pressure.value = 1e6 * c.p2_over_p1;
    make(cell, {c.cell_count, 1, 1, 1.0, -1.0});
    bool same1 = false, same2 = false;
    cell.same_side(e1, e2, same1, same2);
    EXPECT_EQ(same1, c.same1) << c.what;
    EXPECT_EQ(same2, c.same2) << c.what;
}

// Cell: ln K 1 and -1 at the keys. With the ends at equal conditions and feeds the bound is
// 1.5 ln_k_span; a pressure ratio of 2 widens it to 0.1 max(...) + 1 + 1.5 ln_k_span.
INSTANTIATE_TEST_SUITE_P(
    Rules, SameSide,
    ::testing::Values(SideCase{"a single phase is on both sides", 1, {2, 0, 1, 5, -5}, {2, 0, 1, -5, 5}, 1, true, true},
                      SideCase{"three phases by kind", 3, {3, 1}, {3, 2}, 1, true, false},
                      SideCase{"the nearer end's side, far end beyond the bound", 2, {2, 0, 1, 1.001, -1.0},
                               {2, 0, 1, 2.0, -2.0}, 1, true, false},
                      SideCase{"the far end within a wider bound", 2, {2, 0, 1, 1.001, -1.0}, {2, 0, 1, 1.25, -1.25},
                               2, true, true},
                      SideCase{"the same, far end first", 2, {2, 0, 1, 2.0, -2.0}, {2, 0, 1, 1.001, -1.0}, 1, false,
                               true},
                      SideCase{"an end without K-values takes the cell's", 2, {2, 0, 1, 0.0, 0.0}, {2, 0, 1, 2.0, -2.0},
                               1, true, false}));

TEST(SameSide, phase_labels_of_opposite_sides_decide_first)
{
    Six f;
    PVTCell& cell = f.cell;
    make(cell, {2});
    cell.vapor.phase_label = 2;
    cell.liquid.phase_label = -2;
    TPzSet e1(cell), e2(cell);
    e1.vapor.phase_label = -1;   // product -2
    bool same1 = true, same2 = false;
    cell.same_side(e1, e2, same1, same2);
    EXPECT_FALSE(same1);
    EXPECT_TRUE(same2);
}

struct DistinctCase {
    const char* what;
    int a;
    int b;
    double snapshot_vapour;
    double cell_vapour;
    int cell_count;
    double snapshot_p;
    double cell_p;
    bool distinct;
};

class DistinctFrom : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctFrom, follows_the_rules)
{
    const DistinctCase& c = GetParam();
    Six f;
    PVTCell& cell = f.cell;
    make(cell, {2});
    cell.vapor.amount = c.snapshot_vapour;
    cell.pressure.value = c.snapshot_p;
    const TPzSet s(cell);
    cell.phase_count = c.cell_count;
    cell.vapor.amount = c.cell_vapour;
    cell.pressure.value = c.cell_p;
    EXPECT_EQ(cell.distinct_from(s, c.a, c.b), c.distinct) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DistinctFrom,
    ::testing::Values(DistinctCase{"alike", 1, 1, 0.6, 0.7, 2, 1e7, 1e7, false},
                      DistinctCase{"indications differ", 1, 2, 0.6, 0.7, 2, 1e7, 1e7, true},
                      DistinctCase{"vapour amounts far on both sides of one half", 0, 0, 0.9, 0.1, 2, 1e7, 1e7, true},
                      DistinctCase{"vapour amounts near one half", 0, 0, 0.55, 0.45, 2, 1e7, 1e7, false},
                      DistinctCase{"phase state changed", 0, 0, 0.6, 0.7, 3, 1e7, 1e7, true},
                      DistinctCase{"on both sides of the highest pressure", 0, 0, 0.6, 0.7, 2, p_limit, 0.9 * p_limit, true},
                      DistinctCase{"pressures a factor 4.1 apart", 0, 0, 0.6, 0.7, 2, 4.1e7, 1e7, true},
                      DistinctCase{"pressures a factor 3.9 apart", 0, 0, 0.6, 0.7, 2, 3.9e7, 1e7, false}));

TEST(CompositionDistance, is_the_largest_log_ratio_with_absent_components_at_the_floor)
{
    Six f;
    Tank a(*f.cell.feed), b(*f.cell.feed);
    EXPECT_EQ(f.cell.composition_distance(a, b), 0.0);
    b.set_moles(std::vector<double>{0.5, 0.2, 0.1, 0.1, 0.1, 0.0}, 1.0);
    EXPECT_DOUBLE_EQ(f.cell.composition_distance(a, b), std::log(0.1 / std::sqrt(DBL_MIN)));
    EXPECT_DOUBLE_EQ(f.cell.composition_distance(b, a), std::log(0.1 / std::sqrt(DBL_MIN)));
    b.set_moles(std::vector<double>{0.5, 0.2, 0.1, 0.1, 0.1, 0.1}, 1.0);
    EXPECT_DOUBLE_EQ(f.cell.composition_distance(a, b), std::log(2.0));
}

TEST(BoundaryTolerance, is_the_seven_eighths_power_of_the_precision)
{
    EXPECT_EQ(boundary_tol, 2.0097183471152322e-14);
}

struct SideRuleCase {
    const char* what;
    Made cell;
    Made start;
    Made far;
    int side;
};

class BoundarySide : public ::testing::TestWithParam<SideRuleCase> {};

TEST_P(BoundarySide, classifies_by_the_first_rule_that_applies)
{
    const SideRuleCase& c = GetParam();
    Six f;
    make(f.cell, c.start);
    const TPzSet S(f.cell);
    make(f.cell, c.far);
    const TPzSet B(f.cell);
    make(f.cell, c.cell);
    bool sameS = false, sameB = false;
    EXPECT_EQ(boundary_side(f.cell, S, B, S.phase_count, B.phase_count, sameS, sameB), c.side) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BoundarySide,
    ::testing::Values(SideRuleCase{"count of the far end", {2}, {0}, {2}, 1},
                      SideRuleCase{"count of the start", {0}, {0}, {2}, -1},
                      SideRuleCase{"on the start's side of a two-phase path", {2, 0, 1, 1.0, -2.0},
                                   {2, 0, 1, 1.0, -2.0}, {2, 0, 1, 3.0, -4.0}, -1},
                      SideRuleCase{"third phase of the far end's kind", {3, 2}, {3, 1}, {3, 2}, 1},
                      SideRuleCase{"third phase of the start's kind", {3, 1}, {3, 1}, {3, 2}, -1},
                      SideRuleCase{"root flipped from the start", {0, 0, -1}, {0, 0, 1}, {0, 0, -1}, 1},
                      SideRuleCase{"root flipped from the far end", {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, -1},
                      SideRuleCase{"like both ends", {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, 0}));

// Which phase of a split is called the liquid follows the phases' densities, which may cross
// inside the two-phase region (and move with the volume translation): the same split named the
// other way round (the liquid's phase label and K-values those of the vapour) lies on the side
// of the end it came from, where the comparison of names alone took it for another split.
TEST(BoundarySideNaming, a_split_named_the_other_way_round_lies_on_its_ends_side)
{
    Six f;
    PVTCell& cell = f.cell;
    make(cell, {2, 0, 1, 1.0, -2.0});
    cell.liquid.phase_label = -2;
    cell.vapor.phase_label = 2;
    const TPzSet S(cell);
    make(cell, {2, 0, 1, 3.0, -4.0});
    const TPzSet B(cell);
    // The start's split, its phases swapped.
    make(cell, {2, 0, 1, 2.0, -1.0});
    cell.light_key = 5;
    cell.heavy_key = 0;
    cell.ln_k[0] = -1.0;
    cell.ln_k[5] = 2.0;
    cell.liquid.phase_label = 2;
    cell.vapor.phase_label = -2;
    EXPECT_TRUE(cell.names_phases_apart(S));
    EXPECT_FALSE(cell.names_phases_apart(B));
    bool sameS = false, sameB = true;
    cell.same_side(S, B, sameS, sameB);
    EXPECT_FALSE(sameS) << "by the names alone";
    EXPECT_EQ(boundary_side(cell, S, B, 2, 2, sameS, sameB), -1);
    EXPECT_TRUE(sameS);
    EXPECT_FALSE(sameB);
}

// -------------------------------------------------------------------------------------------
// Bisection and walk by flashes

TEST(FindBoundary, a_target_like_the_start_gives_the_warning_and_the_start_back)
{
    Six f;
    f.flash(350.0, 300e5);
    TPzSet target(f.cell), far(f.cell);
    double lo = -1.0, hi = -1.0;
    EXPECT_FALSE(f.cell.find_boundary(target, far, &lo, &hi));
    EXPECT_TRUE(f.has_message("No boundary could be found"));
    EXPECT_EQ(f.cell.pressure.value, 300e5);
    EXPECT_EQ(f.cell.phase_count, 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
}

TEST(FindBoundary, halves_a_pressure_path_to_the_relative_tolerance)
{
    // From 350 K and 300 bar toward 50 bar the first change is into the negative-flash
    // region: one phase (count 0) at the near side, a one-sided split (count 1) beyond it.
    Six f;
    f.flash(350.0, 300e5);
    TPzSet target(f.cell), far(f.cell);
    target.pressure.value = 50e5;
    double lo = 0.0, hi = 0.0;
    ASSERT_TRUE(f.cell.find_boundary(target, far, &lo, &hi));
    EXPECT_EQ(f.cell.temperature.value, 350.0);
    EXPECT_EQ(f.cell.phase_count, 0);
    EXPECT_GE(far.phase_count, 1);
    EXPECT_LT(far.pressure.value, f.cell.pressure.value);
    EXPECT_LE(std::log(f.cell.pressure.value / far.pressure.value), rel_eps);
    // The fractions are those of ln P along the path.
    const double x = std::log(300e5 / f.cell.pressure.value) / std::log(300e5 / 50e5);
    EXPECT_NEAR(lo, x, 1e-12);
    EXPECT_GT(hi, lo);
    EXPECT_EQ(target.pressure.value, 50e5);
    EXPECT_EQ(target.phase_count, 2);   // the target as flashed
}

TEST(FindBoundary, puts_the_options_back_after_a_fatal_message)
{
    Six f;
    f.flash(350.0, 300e5);
    f.cell.init2 = Init2::wilson;
    f.cell.test1 = TestLevel::always;
    f.cell.test2 = TestLevel::trivial;
    f.cell.three_phase_level = 2;
    TPzSet target(f.cell), far(f.cell);
    target.temperature.value = -5.0;
    EXPECT_FALSE(f.cell.find_boundary(target, far));
    EXPECT_FALSE(f.errors.successful());
    EXPECT_EQ(f.cell.init2, Init2::wilson);
    EXPECT_EQ(f.cell.test1, TestLevel::always);
    EXPECT_EQ(f.cell.test2, TestLevel::trivial);
    EXPECT_EQ(f.cell.three_phase_level, 2);
}

TEST(FindBoundary, a_path_to_zero_pressure_ends_at_the_lowest_pressure)
{
    // A geometric path cannot reach 0: the end stands at 1e-13 atm, so the bisection closes.
    Six f;
    f.flash(350.0, 1e5);
    TPzSet target(f.cell), far(f.cell);
    target.pressure.value = 0.0;
    f.cell.find_boundary(target, far);
    EXPECT_TRUE(f.errors.successful());
    EXPECT_EQ(target.pressure.value, 1.01325e-08);
}

TEST(FindBoundary, a_path_to_the_smallest_pressure_closes)
{
    // 1e5 Pa over 4.9e-324 Pa overflows a double; the path is still about 756 in ln P, so the
    // bisection halves a finite width and ends at a dew point of the feed on the way down.
    Six f;
    f.flash(350.0, 1e5);
    TPzSet target(f.cell), far(f.cell);
    target.pressure.value = 4.9e-324;
    double lo = 0.0, hi = 0.0;
    ASSERT_TRUE(f.cell.find_boundary(target, far, &lo, &hi));
    EXPECT_TRUE(f.errors.successful());
    EXPECT_GT(hi, lo);
    EXPECT_LE(std::log(f.cell.pressure.value) - std::log(far.pressure.value), rel_eps);
    EXPECT_GT(f.cell.pressure.value, 1e3);   // the feed's dew point lies between 0.01 and 1 bar
    EXPECT_EQ(log_distance(1e5, 4.9e-324), std::log(1e5) - std::log(4.9e-324));
}

// The three paths of the boundary command's reference cases, independently computed: the
// bubble point 15205591.870644504 Pa at 350 K, the bubble-point temperature 274.96077969310016
// K at 100 bar, and at 350 K and 200 bar the saturated mixture of the feed with 0.3274481032940056
// of pure C1 (a path fraction of the feed-to-C1 line).
struct WalkCase {
    const char* what;
    double T0, P0;
    double T1, P1;
    bool to_c1;
    double reference;
};

class AdvanceToBoundary : public ::testing::TestWithParam<WalkCase> {};

TEST_P(AdvanceToBoundary, brackets_the_bubble_point)
{
    const WalkCase& c = GetParam();
    Six f;
    f.flash(c.T0, c.P0);
    TPzSet target(f.cell);
    target.temperature.value = c.T1;
    target.pressure.value = c.P1;
    if (c.to_c1) target.feed.set_moles(kPureC1, 1.0);
    double lo = -1.0, hi = -1.0;
    ASSERT_EQ(f.cell.advance_to_boundary(target, &lo, &hi), 1) << c.what;
    EXPECT_LT(f.cell.phase_count, 2);
    EXPECT_EQ(target.phase_count, 2);
    const double tol = 0x1p-26;
    if (c.to_c1) {
        EXPECT_NEAR(lo, c.reference, 3e-8);
        EXPECT_NEAR(hi, c.reference, 3e-8);
        EXPECT_NEAR(f.cell.feed->moles(0), 0.66372405, 3e-8);
        for (int i = 1; i < 6; ++i) EXPECT_NEAR(f.cell.feed->moles(i), 0.06725519, 3e-8);
    } else {
        const double near = c.T1 != c.T0 ? f.cell.temperature.value : f.cell.pressure.value;
        const double far = c.T1 != c.T0 ? target.temperature.value : target.pressure.value;
        EXPECT_NEAR(near / c.reference, 1.0, tol) << c.what;
        EXPECT_NEAR(far / c.reference, 1.0, tol) << c.what;
    }
    EXPECT_TRUE(f.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AdvanceToBoundary,
    ::testing::Values(WalkCase{"pressure", 350.0, 300e5, 350.0, 50e5, false, 15205591.870644504},
                      WalkCase{"temperature", 250.0, 100e5, 350.0, 100e5, false, 274.96077969310016},
                      WalkCase{"composition", 350.0, 200e5, 350.0, 200e5, true, 0.3274481032940056}));

TEST(AdvanceToBoundary, reports_the_kind_of_change)
{
    // Two phases to one: from 350 K and 100 bar up to 300 bar, past the bubble point.
    {
        Six f;
        f.flash(350.0, 100e5);
        TPzSet target(f.cell);
        target.pressure.value = 300e5;
        double lo = 0.0, hi = 0.0;
        EXPECT_EQ(f.cell.advance_to_boundary(target, &lo, &hi), 2);
        EXPECT_EQ(f.cell.phase_count, 2);
        EXPECT_LT(target.phase_count, 2);
        EXPECT_NEAR(f.cell.pressure.value / 15205591.870644504, 1.0, 0x1p-26);
        const double x = std::log(f.cell.pressure.value / 100e5) / std::log(3.0);
        EXPECT_NEAR(lo, x, 1e-8);
    }
    // Liquid-like to vapour-like above the cricondentherm (490.17 K): at 500 K from 200 bar
    // down to 100 bar the fluid stays one phase while its root changes side.
    {
        Six f;
        f.flash(500.0, 200e5);
        ASSERT_LT(f.cell.feed_phase.root_kind, 0);
        TPzSet target(f.cell);
        target.pressure.value = 100e5;
        EXPECT_EQ(f.cell.advance_to_boundary(target), 255);
        EXPECT_LT(f.cell.feed_phase.root_kind * target.feed_phase.root_kind, 0);
        EXPECT_LT(f.cell.phase_count + target.phase_count, 3);
    }
    // No change of phase count on the way: the cell back at its start.
    {
        Six f;
        f.flash(350.0, 300e5);
        TPzSet target(f.cell);
        target.pressure.value = 250e5;
        double lo = -1.0, hi = -1.0;
        EXPECT_EQ(f.cell.advance_to_boundary(target, &lo, &hi), 0);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 1.0);
        EXPECT_EQ(f.cell.pressure.value, 300e5);
    }
}

// -------------------------------------------------------------------------------------------
// Saturation-boundary searches

// The cell's pressure is the saturation pressure of its feed at its temperature, computed
// independently from the cell's incipient phase (liquid of a dew point, vapour of a bubble
// point).
void expect_saturated(Six& f, bool dew, double tolerance)
{
    const std::vector<double> z = f.feed();
    const std::vector<double> w = f.moles(dew ? *f.cell.nfl : *f.cell.nfv);
    const double P = f.cell.pressure.value;
    const double Psat = independent_saturation_pressure(*f.charz, f.cell.temperature.value, z, P, w);
    EXPECT_NEAR(Psat / P, 1.0, tolerance);
}

TEST(RefineBoundary, stops_at_the_cricondentherm_on_a_saturation_point)
{
    Six f;
    f.cell.temperature.value = 480.0;
    f.cell.pressure.value = 0.0;
    bool found_start = f.cell.saturation_pressure(1);
    ASSERT_TRUE(found_start);
    TPzSet target(f.cell);
    target.temperature.value = 495.0;
    bool found_target = false;
    double lo = 0.0, hi = 1.0;
    f.cell.three_phase_level = 2;
    ASSERT_TRUE(f.cell.refine_boundary(target, found_start, found_target, kMissing, 1, &lo, &hi));
    EXPECT_EQ(f.cell.three_phase_level, 2);
    // Independent: the cricondentherm lies at 490.1700583 K.
    const double T = f.cell.temperature.value;
    EXPECT_LE(T, 490.1700583);
    EXPECT_GT(T, 490.1700583 * (1.0 - 1e-7));
    EXPECT_TRUE(found_start);
    EXPECT_FALSE(found_target);
    EXPECT_GT(target.temperature.value, T);
    EXPECT_EQ(target.phase_count, 0);
    EXPECT_NEAR(lo, std::log(T / 480.0) / std::log(495.0 / 480.0), 1e-9);
    // A dew point: the feed with its incipient liquid, vapour amount 1.
    EXPECT_EQ(f.cell.vapor.amount, 1.0);
    expect_saturated(f, true, 1e-7);
}

// Mixtures of the six-component feed with its injection gas (C1, C2, C3 = 0.8, 0.15, 0.05) at
// 350 K: the lower dew points end at 0.97426 mole fraction gas (independent, see the P-X
// trace's reference line), where the branch turns back in the mixture. The bisection from the
// dew point at 0.97 toward 0.98, which has none, ends there; its midpoints past the end take
// the route of a feed found stable at every pressure, as past a cricondentherm (each full
// search there took over 1,000 feed evaluations).
TEST(RefineBoundary, along_a_mixing_path_stops_at_the_end_of_the_dew_branch)
{
    const std::vector<double> feed{0.5, 0.1, 0.1, 0.1, 0.1, 0.1}, gas{0.8, 0.15, 0.05, 0.0, 0.0, 0.0};
    const auto mixture = [&](double y) {
        std::vector<double> z(6);
        for (std::size_t i = 0; i < 6; ++i) z[i] = (1.0 - y) * feed[i] + y * gas[i];
        return z;
    };
    Six f;
    f.set_feed(mixture(0.97));
    f.set_conditions(350.0, 0.0);
    bool found_start = f.cell.saturation_pressure(-1);
    ASSERT_TRUE(found_start);
    TPzSet target(f.cell);
    f.set_feed(mixture(0.98));
    target.feed.assign(*f.cell.feed);
    f.set_feed(mixture(0.97));
    bool found_target = false;
    double lo = 0.0, hi = 1.0;
    ASSERT_TRUE(f.cell.refine_boundary(target, found_start, found_target, kMissing, -1, &lo, &hi));
    EXPECT_TRUE(found_start);
    EXPECT_FALSE(found_target);
    EXPECT_NEAR(0.97 + 0.01 * lo, 0.97426, 1e-5);
    EXPECT_LE(hi - lo, 1e-6);
    EXPECT_LT(f.cell.eval_count, 2000);
    expect_saturated(f, true, 1e-7);
}

TEST(SaturationTemperatureBetween, a_change_only_through_the_critical_point_is_not_distinct)
{
    // From the upper dew point at 100 bar (483 K) toward the bubble point at 155 bar (358 K).
    // The scans of the midpoints find dew points below the critical pressure (152.18 bar) and
    // bubble points above it; the saturation kind changes continuously through the critical
    // point (432.8 K), where both sides hold vapour amounts near one half. That change is not
    // distinct, and from it toward the target nothing changes any more: no saturation
    // temperature, no warning, and the cell and the target are put back as they came.
    Six f;
    auto scan = [&](double P) {
        f.flash(350.0, P);
        TPzSet q(f.cell);
        q.temperature.value = 630.0;
        return f.cell.advance_to_boundary(q);
    };
    ASSERT_EQ(scan(155e5), 1);
    TPzSet target(f.cell);
    const TPzSet entry_target(target);
    ASSERT_EQ(scan(100e5), 2);
    const double T = f.cell.temperature.value;
    EXPECT_GT(f.cell.vapor.amount, 0.999);
    f.errors.clear();
    EXPECT_FALSE(f.cell.saturation_temperature_between(target, 630.0));
    for (const auto& m : f.errors.messages) ADD_FAILURE() << m->text;
    EXPECT_EQ(f.cell.temperature.value, T);
    EXPECT_EQ(f.cell.pressure.value, 100e5);
    EXPECT_GT(f.cell.vapor.amount, 0.999);
    EXPECT_EQ(target.temperature.value, entry_target.temperature.value);
    EXPECT_EQ(target.pressure.value, entry_target.pressure.value);
}

TEST(SaturationTemperatureBetween, without_saturation_in_the_scan_warns_and_returns_to_the_start)
{
    // Above the cricondenbar (160.75 bar) the narrow scans of the midpoints find nothing.
    Six f;
    f.flash(400.0, 200e5);
    TPzSet q(f.cell);
    q.temperature.value = 600.0;
    ASSERT_EQ(f.cell.advance_to_boundary(q), 255);
    TPzSet target(f.cell);
    const TPzSet entry_target(target);
    f.flash(400.0, 158e5);
    q.assign(TPzSet(f.cell));
    q.temperature.value = 600.0;
    ASSERT_EQ(f.cell.advance_to_boundary(q), 2);
    const double T = f.cell.temperature.value;
    f.errors.clear();
    EXPECT_FALSE(f.cell.saturation_temperature_between(target, 600.0));
    bool warned = false;
    for (const auto& m : f.errors.messages) warned |= m->text.rfind("No saturation temperature found between ", 0) == 0;
    EXPECT_TRUE(warned);
    EXPECT_EQ(f.cell.temperature.value, T);
    EXPECT_EQ(f.cell.pressure.value, 158e5);
    EXPECT_EQ(target.temperature.value, entry_target.temperature.value);
    EXPECT_EQ(target.pressure.value, entry_target.pressure.value);
}

// The saturated mixture of the feed and C1 at (T, P) as the composition search finds it: the
// first change from the feed toward C1 whose far side has one phase. The cell holds its near
// side; returns the mole fraction of C1 added.
double saturated_mixture(Six& f, double T, double P)
{
    f.set_feed(kSixFeed);
    f.flash(T, P);
    double base = 0.0, fraction = 0.0;
    for (;;) {
        TPzSet q(f.cell);
        q.feed.set_moles(kPureC1, 1.0);
        double lo = 0.0, hi = 0.0;
        if (f.cell.advance_to_boundary(q, &lo, &hi) == 0) return std::nan("");
        fraction = base + (1.0 - base) * lo;
        if (q.phase_count < 2) return fraction;
        f.cell.restore_and_check(q);
        base += (1.0 - base) * hi;
    }
}

TEST(SaturatedComposition, ends_on_a_saturation_point)
{
    // At 350 K the feed-to-C1 line meets its bubble point first (the target, at 180 bar, is
    // that near side) while the search's scans go on to the dew point on the C1-rich side
    // (also at 150 bar, the start): the kind of saturation differs up to the target's pressure.
    Six f;
    Tank feed(*f.cell.feed), c1(*f.cell.feed);
    c1.set_moles(kPureC1, 1.0);
    f.flash(350.0, 180e5);
    TPzSet target(f.cell);
    target.feed.set_moles(kPureC1, 1.0);
    double bubble = 0.0, beyond = 0.0;
    ASSERT_EQ(f.cell.advance_to_boundary(target, &bubble, &beyond), 1);
    target.assign(TPzSet(f.cell));
    const double dew = saturated_mixture(f, 350.0, 150e5);
    ASSERT_GT(dew, 0.9);
    double lo = dew, hi = bubble;
    f.errors.clear();
    ASSERT_TRUE(f.cell.saturated_composition(target, feed, c1, lo, hi));
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.cell.temperature.value, 350.0);
    EXPECT_GT(f.cell.pressure.value, 150e5);
    EXPECT_LE(f.cell.pressure.value, 180e5);
    // The cell holds the dew point of the mixture at the lower fraction found.
    EXPECT_GT(f.cell.vapor.amount, 0.999);
    EXPECT_NEAR(f.cell.feed->moles(0), 0.5 + 0.5 * lo, 1e-9);
    expect_saturated(f, true, 1e-7);
    EXPECT_EQ(target.phase_count, 1);
}

TEST(SaturatedComposition, without_saturation_on_the_line_warns_and_restores_the_fractions)
{
    // At 350 K near 225 bar the feed-to-C1 line meets neither a saturation point nor a change
    // of root between the two-phase region below and the root change above.
    Six f;
    Tank feed(*f.cell.feed), c1(*f.cell.feed);
    c1.set_moles(kPureC1, 1.0);
    const double beyond = saturated_mixture(f, 350.0, 250e5);
    ASSERT_FALSE(std::isnan(beyond));
    TPzSet target(f.cell);
    const double dew = saturated_mixture(f, 350.0, 200e5);
    double lo = dew, hi = beyond;
    f.errors.clear();
    EXPECT_FALSE(f.cell.saturated_composition(target, feed, c1, lo, hi));
    EXPECT_TRUE(f.has_message("No saturated composition found at 76.85 C and 223.607 bar"));
    EXPECT_EQ(lo, dew);
    EXPECT_EQ(hi, beyond);
    EXPECT_EQ(f.cell.pressure.value, 200e5);
    EXPECT_EQ(target.pressure.value, 250e5);
}

}  // namespace
}  // namespace torquinal

