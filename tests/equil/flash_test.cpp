#include "equil_fluids.h"
#include "independent_tpd.h"
#include "support/reference_flash.h"

#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

// A solver on the fixture's cell at T and P with the feed evaluated (roots and ln phi) and the
// liquid and vapour records at P, as the flash has them before a split or a feed test.
std::unique_ptr<EOSolver> prepared_solver(CellFixture& f, double T_K, double P_Pa)
{
    f.set_conditions(T_K, P_Pa);
    EXPECT_TRUE(f.cell.prepare());
    auto solver = std::make_unique<EOSolver>(f.cell);
    solver->begin_feed();
    solver->solve_feed();
    solver->eos->ln_fugacity(*solver->feed.parms, {solver->feed.ln_phi, std::size_t(solver->n)});
    for (PhaseRec* phase : {&solver->liquid, &solver->vapor}) {
        phase->parms = solver->new_parms();
        solver->eos->set_pressure(*phase->parms, P_Pa);
    }
    return solver;
}

void expect_reference(const PVTCell& cell, double rel)
{
    EXPECT_EQ(cell.phase_count, 2);
    EXPECT_NEAR(cell.vapor.amount / kRefBeta, 1.0, rel);
    EXPECT_NEAR(cell.liquid.amount / (1.0 - kRefBeta), 1.0, rel);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(cell.nfl->moles(i) / kRefLiquid[std::size_t(i)], 1.0, rel) << "x" << i;
        EXPECT_NEAR(cell.nfv->moles(i) / kRefVapour[std::size_t(i)], 1.0, rel) << "y" << i;
        EXPECT_NEAR(cell.eql->moles(i) / kRefLiquid[std::size_t(i)], 1.0, rel) << "EQL" << i;
        EXPECT_NEAR(cell.k[std::size_t(i)] / (kRefVapour[std::size_t(i)] / kRefLiquid[std::size_t(i)]), 1.0, rel) << "K" << i;
    }
    EXPECT_NEAR(cell.liquid.z / kRefZLiquid, 1.0, rel);
    EXPECT_NEAR(cell.vapor.z / kRefZVapour, 1.0, rel);
}

TEST(Flash, reproduces_the_reference_flash_to_1e9)
{
    CellFixture f(six_component());
    f.flash(350.0, 5e6);
    expect_reference(f.cell, 1e-9);
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.cell.heavy_key, 5);
    EXPECT_EQ(f.cell.light_key, 0);
    // Densities from the phase Z-factors: P MW / (Z R T).
    double mw_l = 0.0;
    for (int i = 0; i < 6; ++i) mw_l += kRefLiquid[std::size_t(i)] * six_component().comps[std::size_t(i)].mw;
    EXPECT_NEAR(f.cell.liquid.density / (5e6 * mw_l / (kRefZLiquid * 8314.46261815324 * 350.0)), 1.0, 1e-9);
}

// Every start option and test level reaches the same split; a start from the converged
// K-values needs fewer evaluations than one from nothing.
TEST(Flash, start_options_and_test_levels_reach_the_reference)
{
    struct Case { Init2 init2; TestLevel test1, test2; };
    using enum TestLevel;
    for (Case c : {Case{Init2::stability, suspected, suspected}, Case{Init2::wilson, suspected, suspected},
                   Case{Init2::newton, suspected, always}, Case{Init2::stability, always, always},
                   Case{Init2::wilson, never, never}}) {
        SCOPED_TRACE("INIT2 " + std::to_string(int(c.init2)) + " TEST1 " + std::to_string(int(c.test1)) +
                     " TEST2 " + std::to_string(int(c.test2)));
        CellFixture f(six_component());
        f.cell.init2 = c.init2;
        f.cell.test1 = c.test1;
        f.cell.test2 = c.test2;
        f.flash(350.0, 5e6);
        expect_reference(f.cell, 1e-9);
        EXPECT_TRUE(f.errors.empty());
    }
    CellFixture f(six_component());
    f.flash(350.0, 5e6);
    const int cold = f.cell.eval_count;
    f.cell.init2 = Init2::previous;
    f.errors.clear();
    f.cell.flash();
    expect_reference(f.cell, 1e-9);
    EXPECT_LT(f.cell.eval_count, cold);
}

// A K-value start that cannot be used (one-sided, or spanning too little) falls back to the
// stability route and still finds the split; a split started from such K-values alone is
// trivial at once and asks for stability testing.
TEST(Flash, unusable_k_value_start)
{
    for (const std::vector<double>& start : {std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
                                             std::vector<double>{0.004, 0.003, 0.002, -0.001, -0.002, -0.003}}) {
        CellFixture f(six_component());
        f.set_conditions(350.0, 5e6);
        f.cell.ln_k = start;
        f.cell.init2 = Init2::previous;
        f.cell.flash();
        expect_reference(f.cell, 1e-9);
    }
    CellFixture f(six_component());
    auto solver_holder = prepared_solver(f, 350.0, 5e6);
    EOSolver& solver = *solver_holder;
    f.cell.ln_k = {0.002, 0.001, 0.0, -0.001, -0.002, -0.0025};
    solver.test1_mode = TestLevel::suspected;
    double dG = 1.0, dG_tol = 0.0;
    EXPECT_FALSE(solver.split_iteration(dG, dG_tol));
    EXPECT_EQ(dG, 0.0);
    EXPECT_EQ(solver.test1_mode, TestLevel::always);
    EXPECT_TRUE(f.errors.empty());
}

// A K-value start that collapses onto the feed: the K-values of a compressed liquid (310 K,
// 130 bar, a negative flash) carried to 350 K and 1 bar, where the fluid splits with a vapour
// fraction of 0.930109657686216 (independent successive substitution from Wilson K-values,
// converged to 1e-13 in ln K). The default options test the feed after such a start and find the
// split, whether the K-values come from the previous flash or are given (as KVAL& gives them);
// only TEST1 NEVER trusts the start and reports one phase.
TEST(Flash, k_value_start_that_finds_no_split_is_tested_unless_trusted)
{
    const double kBeta350K1bar = 0.930109657686216;
    std::vector<double> carried;
    for (TestLevel test1 : {TestLevel::suspected, TestLevel::trivial, TestLevel::never}) {
        SCOPED_TRACE("TEST1 " + std::to_string(int(test1)));
        CellFixture f(six_component());
        f.cell.test1 = test1;
        f.flash(310.0, 130e5);
        ASSERT_EQ(f.cell.phase_count, 1);
        carried = f.cell.ln_k;
        f.set_conditions(350.0, 1e5);
        f.cell.flash();
        if (test1 == TestLevel::never) {
            EXPECT_EQ(f.cell.phase_count, 0);
            EXPECT_EQ(f.cell.vapor.amount, 1.0);
        } else {
            EXPECT_EQ(f.cell.phase_count, 2);
            EXPECT_NEAR(f.cell.vapor.amount, kBeta350K1bar, 1e-9);
        }
        EXPECT_TRUE(f.errors.empty());
    }
    for (Init2 start : {Init2::previous, Init2::newton}) {
        CellFixture f(six_component());
        f.cell.init2 = start;
        f.cell.ln_k = carried;
        f.set_conditions(350.0, 1e5);
        f.cell.flash();
        EXPECT_EQ(f.cell.phase_count, 2);
        EXPECT_NEAR(f.cell.vapor.amount, kBeta350K1bar, 1e-9);
    }
}

// Water, methane and n-decane (water-hydrocarbon kij 0.5) at 450 K and 5 bar split into a
// vapour of fraction 0.9155316316334139 and a decane-rich liquid (independent successive
// substitution from Wilson K-values, both phases stable by an independent tangent-plane test).
// The feed test's scaled starts offer only water-rich and methane-rich trial phases; the Wilson
// starts offer the decane-rich one, under every option that tests the feed.
TEST(Flash, water_with_hydrocarbons_finds_the_decane_rich_liquid)
{
    const double kBeta450K5bar = 0.9155316316334139;
    struct Case { const char* name; Init2 init2; TestLevel test1, test2; };
    using enum TestLevel;
    const Case cases[] = {{"default", Init2::newton, suspected, suspected},
                          {"STAB ON", Init2::stability, always, always},
                          {"TEST1 ALWAYS", Init2::newton, always, suspected},
                          {"TEST2 ALWAYS", Init2::newton, suspected, always},
                          {"INIT2 STAB", Init2::stability, suspected, suspected},
                          {"INIT2 WILSON", Init2::wilson, suspected, suspected}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellFixture f(water_methane_decane());
        f.cell.init2 = c.init2;
        f.cell.test1 = c.test1;
        f.cell.test2 = c.test2;
        f.flash(450.0, 5e5);
        ASSERT_EQ(f.cell.phase_count, 2);
        EXPECT_NEAR(f.cell.vapor.amount, kBeta450K5bar, 1e-9);
        EXPECT_GT(f.cell.nfl->moles(2), 0.98);
        EXPECT_TRUE(f.errors.empty());
    }
    // At 420 K the old starts led to a negative flash with a decane K-value of 1.6e18; the
    // split found now has two phases that pass the independent test.
    CellFixture f(water_methane_decane());
    f.flash(420.0, 5e5);
    ASSERT_EQ(f.cell.phase_count, 2);
    for (const PtrTo<Tank>* phase : {&f.cell.nfl, &f.cell.nfv}) {
        std::vector<double> x((*phase)->moles().begin(), (*phase)->moles().end());
        EXPECT_GT(min_tangent_plane_distance(*f.charz, 420.0, 5e5, x), -1e-9);
    }
}

// The feed test itself: at 450 K and 5 bar it finds the decane-rich trial phase with a negative
// distance; components whose volatility orders disagree are told from ordinary fluids.
TEST(Flash, feed_test_widens_its_starts_where_volatility_orders_disagree)
{
    CellFixture f(water_methane_decane());
    auto solver_holder = prepared_solver(f, 450.0, 5e5);
    EOSolver& solver = *solver_holder;
    StabList list(solver.n, StabList::kFeedLiquidStarts, StabList::kFeedVaporStarts);
    double tpd = 0.0, spread = 0.0;
    ASSERT_TRUE(solver.test_feed_stability(list, tpd, spread));
    EXPECT_LT(tpd, -0.1);
    EXPECT_GT(solver.vapor.x[2], 0.9);
    EXPECT_TRUE(solver.volatility_orders_disagree());
    // Water and decane are the pair; methane agrees with both.
    EXPECT_EQ(solver.disagreeing, (std::vector<char>{1, 0, 1}));

    for (const FluidData& fluid : {six_component(), heavy_oil(), lean_condensate(), twenty_component()}) {
        SCOPED_TRACE(fluid.name);
        CellFixture g(fluid);
        for (double T : {250.0, 400.0, 550.0}) {
            g.set_conditions(T, 5e6);
            ASSERT_TRUE(g.cell.prepare());
            EOSolver s(g.cell);
            EXPECT_FALSE(s.volatility_orders_disagree());
        }
    }
}

// The same mixture at 350 K and 20 bar forms a water-rich liquid (0.3932), a decane-rich liquid
// (0.3276) and a gas (0.2791) (independent three-phase successive substitution, both
// hydrocarbon phases stable). A two-phase report of it carries the three-phase warning under
// the default options, from a fresh cell and after other states.
TEST(Flash, three_phase_state_carries_the_warning_under_default_options)
{
    CellFixture f(water_methane_decane());
    for (const std::pair<double, double>& before : {std::pair{0.0, 0.0}, {450.0, 5e5}, {420.0, 1e5}, {520.0, 12e5}}) {
        if (before.first > 0.0) f.flash(before.first, before.second);
        f.set_conditions(350.0, 20e5);
        f.errors.clear();
        f.cell.flash();
        EXPECT_EQ(f.cell.phase_count, 3);
        EXPECT_TRUE(f.has_message("Equilibrium should exhibit at least three phases"));
        EXPECT_TRUE(f.has_message("A third, lighter phase is also due to appear"));
    }
}

void expect_single_phase_feed(const PVTCell& cell)
{
    EXPECT_EQ(cell.phase_count, 0);
    for (int i = 0; i < cell.n; ++i) {
        const double zi = cell.feed->moles(i);
        EXPECT_EQ(cell.k[std::size_t(i)], 1.0);
        EXPECT_EQ(cell.ln_k[std::size_t(i)], 0.0);
        for (const PtrTo<Tank>* s : {&cell.eql, &cell.eqv, &cell.nfl, &cell.nfv})
            EXPECT_EQ((*s)->moles(i), zi);
    }
}

TEST(Flash, no_split_without_start_option_or_second_component)
{
    CellFixture f(six_component());
    f.cell.init2 = Init2::off;
    f.flash(350.0, 5e6);
    expect_single_phase_feed(f.cell);
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.cell.liquid.amount + f.cell.vapor.amount, 1.0);

    // Pure nC10 (the others exactly 0, absent) at a pressure where it is liquid, and with a
    // trace of methane below the floor, which raises it to the floor.
    for (const double trace : {0.0, 1e-300}) {
        CellFixture g(six_component());
        g.set_feed({trace, 0, 0, 0, 0, 1});
        g.flash(350.0, 5e6);
        expect_single_phase_feed(g.cell);
        EXPECT_LT(g.cell.feed_phase.root_kind, 0);
        EXPECT_EQ(g.cell.liquid.amount, 1.0);
        EXPECT_EQ(g.cell.feed_fractions[0], trace == 0.0 ? 0.0 : 1.4916681462400413e-154);
    }
}

// Nonphysical conditions are fatal and leave the feed as the only phase; zero pressure is
// allowed and simply gives one phase.
TEST(Flash, input_checks)
{
    struct Case { double T, P; const char* message; };
    const Case cases[] = {
        {0.0, 5e6, "The temperature (-273.15 C) was nonphysical"},
        {350.0, -1e5, "The pressure (-1 bar) was nonphysical"},
        {350.0, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        CellFixture f(six_component());
        f.cell.temperature = UnitValue(0.0, f.cell.temperature.unit);
        f.cell.vapor.amount = 0.7;
        f.flash(c.T, c.P);
        expect_single_phase_feed(f.cell);
        if (c.message != nullptr) {
            ASSERT_EQ(f.errors.messages.size(), 1u);
            EXPECT_EQ(f.errors.messages[0]->text, c.message);
            EXPECT_EQ(f.errors.highest_severity, 3);
            EXPECT_EQ(f.cell.vapor.amount, 1.0);
            EXPECT_EQ(f.cell.liquid.amount, 0.0);
        } else {
            EXPECT_TRUE(f.errors.empty());
        }
    }
}

// The reference liquid compressed above its bubble point, started from the reference
// K-values: the split converges to a negative flash, which reports one phase with the feed as
// both equilibrium phases and keeps the computed phases in NFL and NFV. With TEST2 3 the
// stability route confirms it.
TEST(Flash, negative_flash_from_k_values_is_one_phase)
{
    for (TestLevel test2 : {TestLevel::suspected, TestLevel::always}) {
        SCOPED_TRACE("TEST2 " + std::to_string(int(test2)));
        CellFixture f(six_component());
        f.flash(350.0, 5e6);
        f.set_feed(kRefLiquid);
        f.cell.init2 = Init2::previous;
        f.cell.test2 = test2;
        f.cell.pressure.value = 8e6;
        f.errors.clear();
        f.cell.flash();
        EXPECT_TRUE(f.errors.empty());
        ASSERT_EQ(f.cell.phase_count, 1);
        const double L = f.cell.liquid.amount;
        const double V = f.cell.vapor.amount;
        EXPECT_LT(V, 0.0);
        EXPECT_DOUBLE_EQ(L + V, 1.0);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(f.cell.eql->moles(i), f.cell.feed->moles(i));
            EXPECT_EQ(f.cell.eqv->moles(i), f.cell.feed->moles(i));
            EXPECT_NEAR(L * f.cell.nfl->moles(i) + V * f.cell.nfv->moles(i), f.cell.feed->moles(i), 1e-12);
        }
        EXPECT_GT(equil_fluids::min_tangent_plane_distance(*f.charz, 350.0, 8e6, kRefLiquid), -1e-10);
    }
}

// The independent test used below must see the instability of the reference feed.
TEST(Flash, independent_tangent_plane_test_sees_the_reference_split)
{
    CellFixture f(six_component());
    EXPECT_LT(min_tangent_plane_distance(*f.charz, 350.0, 5e6, six_component().z), -1e-3);
    EXPECT_GT(min_tangent_plane_distance(*f.charz, 350.0, 5e6, kRefLiquid), -1e-10);
}

// ---------------------------------------------------------------------------------------
// Properties over a grid of conditions

struct GridCase {
    FluidData fluid;
    double T_lo, T_hi, T_step;
    double P_lo, P_hi, P_step;
};

class FlashGrid : public ::testing::TestWithParam<GridCase> {};

bool finite(double v) { return std::isfinite(v); }

TEST_P(FlashGrid, balances_equal_fugacities_and_stable_single_phases)
{
    const GridCase& g = GetParam();
    CellFixture f(g.fluid);
    const int n = f.cell.n;
    int two_phase = 0;
    int one_phase = 0;
    for (double T = g.T_lo; T <= g.T_hi + 1e-9; T += g.T_step) {
        for (double P = g.P_lo; P <= g.P_hi + 1e-3; P += g.P_step) {
            SCOPED_TRACE("T " + std::to_string(T) + " K, P " + std::to_string(P) + " Pa");
            f.flash(T, P);
            const PVTCell& c = f.cell;
            ASSERT_LT(f.errors.highest_severity, 2);
            const double L = c.liquid.amount;
            const double V = c.vapor.amount;
            for (const PhaseState* s : {&c.feed_phase, &c.liquid, &c.vapor})
                for (double v : {s->amount, s->z, s->density, s->raw_z, s->raw_root_l, s->raw_root_v})
                    ASSERT_TRUE(finite(v));
            double sx = 0.0, sy = 0.0;
            for (int i = 0; i < n; ++i) {
                const double x = c.nfl->moles(i);
                const double y = c.nfv->moles(i);
                ASSERT_TRUE(finite(x) && finite(y) && finite(c.k[std::size_t(i)]) && finite(c.ln_k[std::size_t(i)]));
                sx += x;
                sy += y;
                EXPECT_NEAR(L * x + V * y, c.feed->moles(i), 1e-12) << "component " << i;
            }
            EXPECT_NEAR(sx, 1.0, 1e-12);
            EXPECT_NEAR(sy, 1.0, 1e-12);
            std::vector<double> x(c.nfl->moles().begin(), c.nfl->moles().end());
            std::vector<double> y(c.nfv->moles().begin(), c.nfv->moles().end());
            if (c.phase_count >= 2) {
                ++two_phase;
                EXPECT_GT(L, 0.0);
                EXPECT_GT(V, 0.0);
                EXPECT_GE(c.liquid.density, c.vapor.density);
                LnPhi ln_phi(*f.charz, T, P);
                std::vector<double> pl, pv;
                ln_phi(x, pl);
                ln_phi(y, pv);
                for (int i = 0; i < n; ++i) {
                    const std::size_t u = std::size_t(i);
                    EXPECT_LT(std::fabs(std::log(x[u]) + pl[u] - std::log(y[u]) - pv[u]), 1e-9) << "component " << i;
                }
                // Neither phase can lower its Gibbs energy further: no third phase was missed.
                EXPECT_GT(min_tangent_plane_distance(*f.charz, T, P, x), -1e-10);
            } else {
                ++one_phase;
                std::vector<double> z(c.feed->moles().begin(), c.feed->moles().end());
                EXPECT_GT(min_tangent_plane_distance(*f.charz, T, P, z), -1e-10);
            }
        }
    }
    // The grid must cover both sides of the phase boundary to say anything.
    EXPECT_GT(two_phase, 0);
    EXPECT_GT(one_phase, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fluids, FlashGrid,
    ::testing::Values(GridCase{six_component(), 300.0, 500.0, 20.0, 0.1e6, 14.1e6, 1e6},
                      GridCase{heavy_oil(), 280.0, 520.0, 30.0, 0.5e6, 40.5e6, 2.5e6}),
    [](const auto& info) { return std::string(info.param.fluid.name); });

}  // namespace
}  // namespace torquinal
