#include "equil_fluids.h"
#include "support/reference_flash.h"

#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

std::vector<std::string> texts(const ErrorList& errors)
{
    std::vector<std::string> out;
    for (const auto& m : errors.messages) out.push_back(m->text);
    return out;
}

// Feed clean-up while preparing: the amounts given, the messages and the feed scale.
TEST(PVTCellPrepare, feed_clean_up)
{
    struct Case {
        const char* name;
        std::vector<double> moles;
        std::vector<std::string> messages;
        double feed_scale;
    };
    const Case cases[] = {
        // 2 moles (mass neither near 1 nor 100): normalised with a warning; nothing removed.
        {"two_moles", {1.0, 0.2, 0.2, 0.2, 0.2, 0.2}, {"The feed stream was altered by normalization"}, 1.0},
        // Mole percent: silent.
        {"percent", {50, 10, 10, 10, 10, 10}, {}, 1.0},
        // A negative amount is removed with an error; the scale follows the amount kept, and
        // the 1.1 moles left are normalised with a warning.
        {"negative", {0.6, 0.2, 0.2, -0.1, 0.05, 0.05},
         {"The feed stream held negative component amounts, which were reset to zero",
          "The feed stream was altered by normalization"}, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellFixture f(six_component());
        f.set_feed(c.moles);
        EXPECT_EQ(f.cell.prepare(), true);
        EXPECT_EQ(texts(f.errors), c.messages);
        EXPECT_NEAR(f.cell.feed_scale, c.feed_scale, 1e-15);
        EXPECT_EQ(f.cell.feed->total_moles(), 1.0);
        double total = 0.0;
        for (int i = 0; i < 6; ++i) {
            EXPECT_GE(f.cell.feed->moles(i), 0.0);
            total += f.cell.feed->moles(i);
        }
        EXPECT_NEAR(total, 1.0, 1e-15);
    }
}

TEST(PVTCellPrepare, missing_characterization_or_components_is_fatal)
{
    ErrorList errors;
    PVTCell cell(errors);
    EXPECT_FALSE(cell.prepare());
    EXPECT_EQ(texts(errors), (std::vector<std::string>{"No fluid characterization was ever defined",
                                                       "The feed stream was empty (or never defined properly)"}));
    EXPECT_EQ(errors.highest_severity, 3);

    errors.clear();
    cell.set_charzation(make_dyn<Charzation>(0));
    EXPECT_FALSE(cell.prepare());
    EXPECT_EQ(texts(errors).front(), "The fluid characterization contains no components");

    // A flash that cannot prepare leaves the previous results alone.
    CellFixture f(six_component());
    f.flash(350.0, 5e6);
    f.cell.feed->reset(f.charz.get());
    f.errors.clear();
    f.cell.flash();
    EXPECT_EQ(f.cell.phase_count, 2);
    EXPECT_GT(f.cell.vapor.amount, 0.6);
}

TEST(PVTCell, snapshot_round_trip)
{
    CellFixture f(six_component());
    f.flash(350.0, 5e6);
    const TPzSet snap(f.cell);
    EXPECT_EQ(snap.feed.name(), "FEED");
    EXPECT_EQ(snap.nfv.name(), "NFV&");
    const std::vector<double> ln_k = f.cell.ln_k;
    const std::vector<double> x(f.cell.nfl->moles().begin(), f.cell.nfl->moles().end());
    const PhaseState vapor = f.cell.vapor;

    f.set_feed({0.9, 0.02, 0.02, 0.02, 0.02, 0.02});
    f.flash(420.0, 9e6);
    const std::vector<double> k_after = f.cell.k;
    f.cell.restore(snap);
    EXPECT_EQ(f.cell.temperature.value, 350.0);
    EXPECT_EQ(f.cell.pressure.value, 5e6);
    EXPECT_EQ(f.cell.ln_k, ln_k);
    EXPECT_EQ(f.cell.k, k_after);   // K-values are not part of a snapshot
    EXPECT_EQ(f.cell.phase_count, 2);
    EXPECT_EQ(f.cell.vapor.amount, vapor.amount);
    EXPECT_EQ(f.cell.vapor.raw_root_v, vapor.raw_root_v);
    EXPECT_EQ(f.cell.feed->moles(0), 0.5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.cell.nfl->moles(i), x[std::size_t(i)]);

    TPzSet copy(snap);
    copy.assign(TPzSet(f.cell));
    EXPECT_EQ(copy.feed.name(), "FEED");
}

TEST(PVTCell, phase_state_predicates)
{
    ErrorList errors;
    PVTCell cell(errors);
    cell.phase_count = 0;
    cell.liquid.root_kind = -2;
    cell.vapor.root_kind = 2;
    EXPECT_FALSE(cell.is_trivial_result());
    cell.liquid.root_kind = -1;
    cell.vapor.root_kind = 1;
    EXPECT_TRUE(cell.is_trivial_result());
    cell.phase_count = 2;
    cell.liquid.amount = 0.0;
    cell.vapor.amount = 1.0;
    EXPECT_TRUE(cell.on_phase_boundary());
    cell.liquid.amount = -0.25;
    cell.vapor.amount = 1.25;
    EXPECT_FALSE(cell.on_phase_boundary());
    EXPECT_EQ(cell.clamped_liquid_fraction(), 0.0);
    EXPECT_EQ(cell.clamped_vapor_fraction(), 1.0);

    int imin = -1, imax = -1;
    const double v[] = {3, 1, 1, 5, 5};
    find_min_max(v, 5, imin, imax);
    EXPECT_EQ(imin, 1);
    EXPECT_EQ(imax, 4);
    find_min_max(v, 1, imin, imax);
    EXPECT_EQ(imin + imax, 0);
}

// The fixed-K flash takes the K-values as given: the reference K-values give the reference
// split; equal K-values give one phase; one-sided K-values one phase named by their side.
TEST(PVTCell, flash_with_fixed_k_values)
{
    const std::vector<double>& x = kRefLiquid;
    const std::vector<double>& y = kRefVapour;
    CellFixture f(six_component());
    f.set_conditions(350.0, 5e6);
    for (int i = 0; i < 6; ++i) f.cell.ln_k[std::size_t(i)] = std::log(y[std::size_t(i)] / x[std::size_t(i)]);
    f.cell.flash_fixed_k();
    EXPECT_EQ(f.cell.phase_count, 2);
    EXPECT_NEAR(f.cell.vapor.amount, kRefBeta, 1e-12);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(f.cell.nfv->moles(i) / y[std::size_t(i)], 1.0, 1e-12);
    EXPECT_NEAR(f.cell.vapor.z / kRefZVapour, 1.0, 1e-12);

    std::fill(f.cell.ln_k.begin(), f.cell.ln_k.end(), 0.3);
    f.cell.flash_fixed_k();
    EXPECT_EQ(f.cell.phase_count, 0);
    EXPECT_EQ(f.cell.k[0], 1.0);

    const std::vector<double> below{-0.1, -0.2, -0.3, -0.4, -0.5, -2.0};
    f.cell.ln_k = below;
    f.cell.flash_fixed_k();
    EXPECT_EQ(f.cell.phase_count, 1);
    EXPECT_EQ(f.cell.liquid.amount, 1.0);
    EXPECT_EQ(f.cell.vapor.amount, 0.0);
    EXPECT_EQ(f.cell.ln_k, below);
    EXPECT_EQ(f.cell.heavy_key, 5);
    EXPECT_EQ(f.cell.light_key, 0);
    EXPECT_NEAR(f.cell.k[5], std::exp(-2.0), 1e-16);
    EXPECT_TRUE(f.errors.empty());
}

// Test phases whose ln K agree within 1e-4 (|sum| + 1) in every component count once.
TEST(StabList, near_duplicates_count_once)
{
    CellFixture f(six_component());
    f.cell.prepare();
    EOSolver solver(f.cell);
    StabList list(3, 0, 0);
    PhaseRec test;
    test.root_kind = 1;
    const double a[] = {1.0, -2.0, 0.5};
    const double b[] = {1.0 + 2.9e-4, -2.0 - 3.9e-4, 0.5 + 1.9e-4};
    const double c[] = {1.0 + 4e-4, -2.0, 0.5};
    EXPECT_TRUE(list.add(a, test, -0.1, *solver.eos));
    EXPECT_FALSE(list.add(b, test, -0.2, *solver.eos));
    EXPECT_TRUE(list.add(c, test, 0.3, *solver.eos));
    test.root_kind = -1;
    EXPECT_TRUE(list.add(a, test, 0.0, *solver.eos));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.stable_count, 2);

    double ln_k[3];
    double tpd = 0.0, spread = 0.0;
    EXPECT_TRUE(list.take_best(ln_k, test, tpd, spread, *solver.eos));
    EXPECT_EQ(tpd, -0.1);
    EXPECT_EQ(spread, 3.0);
    EXPECT_EQ(test.root_kind, 1);
    EXPECT_TRUE(list.take_best(ln_k, test, tpd, spread, *solver.eos));
    EXPECT_EQ(tpd, 0.0);
    EXPECT_TRUE(list.take_best(ln_k, test, tpd, spread, *solver.eos));
    EXPECT_FALSE(list.take_best(ln_k, test, tpd, spread, *solver.eos));
    EXPECT_EQ(tpd, DBL_MAX);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Starting estimates span 50 around 0 over the components present in the feed, in the order of
// their volatility. A component at amount 0 is absent: the solver works on the others alone. A
// component at an amount within the floor gets 0, and fewer than two present ones make no
// estimate.
TEST(StartingEstimates, scaled_span_order_and_absent_components)
{
    equil_fluids::CellFixture f(equil_fluids::six_component());
    f.set_feed({0.5, 0.1, 0.0, 0.1, 0.2, 0.1});
    f.cell.temperature.value = 350.0;
    f.cell.prepare();
    EOSolver solver(f.cell);
    ASSERT_EQ(solver.n, 5);
    ASSERT_EQ(solver.n_all, 6);
    EXPECT_EQ(solver.charz->count(), 5);
    EXPECT_EQ(solver.charz->component(2).name.name(), "NC4");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(solver.cell_component(i), i < 2 ? i : i + 1);
    ASSERT_TRUE(solver.vapor_pressure_estimates());
    ASSERT_TRUE(solver.temperature_estimates());
    for (const double* v : {solver.psat_est, solver.temp_est}) {
        EXPECT_DOUBLE_EQ(v[0], 25.0);
        EXPECT_DOUBLE_EQ(v[4], -25.0);
        EXPECT_GT(v[1], v[2]);
        EXPECT_GT(v[2], v[3]);
        EXPECT_GT(v[3], v[4]);
    }
    // Equal values become 0, -1, -2, ... by the feed's amounts, the most abundant first and
    // equal amounts alike (0.5, then 0.2, then the three of 0.1), whatever the components'
    // order; only equal amounts throughout keep the components' order.
    double equal[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(solver.scale_estimates(equal, 50.0, 50.0), 2.0);
    EXPECT_EQ(std::vector<double>(equal, equal + 5), (std::vector<double>{0, -2, -2, -1, -2}));
    f.set_feed({0.2, 0.1, 0.0, 0.1, 0.1, 0.5});
    f.cell.prepare();
    EOSolver reordered(f.cell);
    std::fill(equal, equal + 5, 7.0);
    EXPECT_EQ(reordered.scale_estimates(equal, 50.0, 50.0), 2.0);
    EXPECT_EQ(std::vector<double>(equal, equal + 5), (std::vector<double>{-1, -2, -2, -2, 0}));
    f.set_feed({0.25, 0.25, 0.0, 0.25, 0.0, 0.25});
    f.cell.prepare();
    EOSolver even(f.cell);
    ASSERT_EQ(even.n, 4);
    std::fill(equal, equal + 4, 7.0);
    EXPECT_EQ(even.scale_estimates(equal, 50.0, 50.0), 3.0);
    EXPECT_EQ(std::vector<double>(equal, equal + 4), (std::vector<double>{0, -1, -2, -3}));
    // A trace within the floor takes part in the solver, without an estimate of its own.
    f.set_feed({0.25, 0.25, 1e-300, 0.25, 0.0, 0.25});
    f.cell.prepare();
    EOSolver trace(f.cell);
    ASSERT_EQ(trace.n, 5);
    std::fill(equal, equal + 5, 7.0);
    EXPECT_EQ(trace.scale_estimates(equal, 50.0, 50.0), 3.0);
    EXPECT_EQ(std::vector<double>(equal, equal + 5), (std::vector<double>{0, -1, 0, -2, -3}));

    f.set_feed({0.0, 0.0, 0.0, 0.0, 1e-300, 1.0});
    f.cell.prepare();
    EOSolver single(f.cell);
    EXPECT_FALSE(single.temperature_estimates());
    EXPECT_EQ(single.temp_est_t, 0.0);
}

}  // namespace
}  // namespace torquinal
