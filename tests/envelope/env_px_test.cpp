#include "envelope/env_px.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/missing.h"
#include "envelope/envelope_commands.h"
#include "envelope_test_decks.h"
#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using envelope_testing::kSixFluid;
using testing::LabRun;

// One pair of the grid with the counter that continues the walk from it.
struct GridPair {
    double f;
    double y;
    int counter;
};

// The whole grid walked toward the injectant from (1, 0), the start included.
std::vector<GridPair> walk_grid()
{
    std::vector<GridPair> grid;
    double f = 1.0;
    double y = 0.0;
    int r = 0;
    grid.push_back({f, y, r});
    while (f != 0.0 && grid.size() < 1000) {
        EnvPX::next_fraction(f, y, r);
        grid.push_back({f, y, r});
    }
    return grid;
}

TEST(EnvPXGrid, starts_finely_at_the_feed_then_steps_by_a_hundredth)
{
    const std::vector<GridPair> grid = walk_grid();
    ASSERT_GT(grid.size(), 40u);
    const double start[] = {0.0, 1e-12, 2e-12, 5e-12, 1e-11, 2e-11, 5e-11, 1e-10};
    for (std::size_t i = 0; i < std::size(start); ++i) {
        EXPECT_NEAR(grid[i].y, start[i], 1e-15 * start[i]) << i;
        EXPECT_EQ(grid[i].f, 1.0 - grid[i].y) << i;
    }
    // Thirty multiplications by 2, 2.5, 2 ... from 1e-12 reach 0.01, then the steps are 0.01.
    EXPECT_NEAR(grid[31].y, 0.01, 1e-15);
    EXPECT_NEAR(grid[32].y, 0.02, 1e-15);
    EXPECT_NEAR(grid[33].y, 0.03, 1e-15);
    for (std::size_t i = 33; i < grid.size() && grid[i].f > 0.0101; ++i)
        EXPECT_NEAR(grid[i].y - grid[i - 1].y, 0.01, 1e-12) << i;
}

TEST(EnvPXGrid, ends_finely_at_the_injectant_and_at_exactly_no_feed)
{
    const std::vector<GridPair> grid = walk_grid();
    const std::size_t n = grid.size();
    ASSERT_EQ(grid[n - 1].f, 0.0);
    ASSERT_EQ(grid[n - 1].y, 1.0);
    std::size_t at = 0;
    while (at < n && !(grid[at].f < 0.0101)) ++at;
    ASSERT_LT(at + 5, n);
    const double end[] = {0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001};
    for (std::size_t i = 0; i < std::size(end); ++i) EXPECT_NEAR(grid[at + i].f, end[i], 1e-12) << i;
    // The last feed fraction before 0 is 1e-12: the pure end follows it.
    EXPECT_NEAR(grid[n - 2].f, 1e-12, 1e-24);
    // 31 pairs up to 0.01, 49 hundredths up to 0.5, 49 down to 0.01, 30 fine, the end.
    EXPECT_EQ(n, 161u);
    // The walk goes on standing at the pure injectant.
    double f = 0.0, y = 1.0;
    int r = 0;
    EnvPX::next_fraction(f, y, r);
    EXPECT_EQ(f, 0.0);
    EXPECT_EQ(y, 1.0);
}

TEST(EnvPXGrid, a_negative_counter_forces_a_step_of_a_hundredth)
{
    struct Case {
        double f, y, next_f, next_y;
    };
    const Case cases[] = {
        {0.6, 0.4, 0.59, 0.41},          // lower half: y grows by 0.01
        {1.0 - 1e-6, 1e-6, 0.989999, 0.010001},
        {0.3, 0.7, 0.29, 0.71},          // upper half: f shrinks by 0.01
    };
    for (const Case& c : cases) {
        double f = c.f, y = c.y;
        int r = -1;
        EnvPX::next_fraction(f, y, r);
        EXPECT_NEAR(f, c.next_f, 1e-12) << c.y;
        EXPECT_NEAR(y, c.next_y, 1e-12) << c.y;
        EXPECT_EQ(r, 0);
    }
}

TEST(EnvPXGrid, a_pair_on_the_grid_stays_and_continues_the_same_walk)
{
    // In either direction: toward the injectant (f, y) walks with y growing, toward the feed
    // the walk is the mirror (y, f).
    const std::vector<GridPair> grid = walk_grid();
    for (std::size_t i = 0; i + 1 < grid.size(); ++i) {
        double a = grid[i].f, b = grid[i].y;
        int r = 99;
        EnvPX::next_fraction_pair(a, b, r);
        EXPECT_NEAR(a, grid[i].f, 1e-15) << i;
        EXPECT_NEAR(b, grid[i].y, 1e-15) << i;
        EnvPX::next_fraction(a, b, r);
        EXPECT_NEAR(a, grid[i + 1].f, 1e-15 + 1e-9 * grid[i + 1].f) << i;
        EXPECT_NEAR(b, grid[i + 1].y, 1e-15 + 1e-9 * grid[i + 1].y) << i;
    }
}

TEST(EnvPXGrid, a_pair_between_grid_points_moves_to_the_neighbour_with_the_larger_first_fraction)
{
    struct Case {
        double a, b, to_a, to_b;
    };
    const Case cases[] = {
        {0.705, 0.295, 0.71, 0.29},
        {0.2951, 0.7049, 0.3, 0.7},
        {3e-12, 1.0 - 3e-12, 5e-12, 1.0 - 5e-12},
        {0.9993, 0.0007, 0.9995, 0.0005},
    };
    for (const Case& c : cases) {
        double a = c.a, b = c.b;
        int r = 0;
        EnvPX::next_fraction_pair(a, b, r);
        EXPECT_NEAR(a, c.to_a, 1e-12) << c.a;
        EXPECT_NEAR(b, c.to_b, 1e-12) << c.a;
    }
}

TEST(EnvPXBasis, converts_between_mole_and_mass_fractions_and_refuses_a_weight_of_zero)
{
    // The feed and injection gas of the reference line: M_F 42.69405, M_I 19.54935. Half a
    // mole of each: 19.54935 / (42.69405 + 19.54935) by mass.
    const double m_f = 42.69405, m_i = 19.54935;
    double x = 0.5;
    ASSERT_TRUE(EnvPX::convert_mole_to_mass(m_f, m_i, x));
    EXPECT_NEAR(x, 19.54935 / 62.2434, 1e-15);
    ASSERT_TRUE(EnvPX::convert_mass_to_mole(m_f, m_i, x));
    EXPECT_NEAR(x, 0.5, 1e-15);

    for (const double start : {0.0, 1e-12, 0.25, 0.75, 1.0 - 1e-9, 1.0}) {
        for (const auto& [m0, m1] : {std::pair{m_f, m_i}, std::pair{m_i, m_f}, std::pair{16.0425, 142.286}}) {
            double v = start;
            ASSERT_TRUE(EnvPX::convert_mole_to_mass(m0, m1, v));
            ASSERT_TRUE(EnvPX::convert_mass_to_mole(m0, m1, v));
            EXPECT_NEAR(v, start, 4e-16) << start << " " << m0 << " " << m1;
        }
    }
    for (const auto& [m0, m1] : {std::pair{0.0, m_i}, std::pair{m_f, 0.0}, std::pair{0.0, 0.0}}) {
        double v = 0.5;
        EXPECT_FALSE(EnvPX::convert_mole_to_mass(m0, m1, v));
        EXPECT_FALSE(EnvPX::convert_mass_to_mole(m0, m1, v));
        EXPECT_EQ(v, 0.5);
    }

    EnvPX envelope;
    double v = 0.3;
    EXPECT_TRUE(envelope.mole_to_mass_fraction(m_f, 0.0, v));
    EXPECT_TRUE(envelope.mass_to_mole_fraction(m_f, m_i, v));
    EXPECT_EQ(v, 0.3) << "a mole basis leaves path fractions as they are";
    envelope.set_basis(false);
    EXPECT_FALSE(envelope.mole_to_mass_fraction(m_f, 0.0, v));
    EXPECT_EQ(v, 0.3);
    EXPECT_TRUE(envelope.mole_to_mass_fraction(m_f, m_i, v));
    EXPECT_NEAR(v, 0.3 * m_i / (0.7 * m_f + 0.3 * m_i), 1e-16);
}

TEST(EnvPXBasis, plot_kinds_take_their_x_column_from_the_basis)
{
    // Columns: 1 and 2 the injectant and feed fractions of the envelope's basis, 3 and 4 those
    // of the other basis. Kind mod 4: injectant mole, injectant mass, feed mole, feed mass.
    const int on_mole[4] = {1, 3, 2, 4};
    const int on_mass[4] = {3, 1, 4, 2};
    for (int kind = 0; kind < 16; ++kind) {
        EXPECT_EQ(EnvPX::plot_x_column(kind, true), on_mole[kind % 4]) << kind;
        EXPECT_EQ(EnvPX::plot_x_column(kind, false), on_mass[kind % 4]) << kind;
    }
}

// The six-component reference fluid with the injection gas of the reference line.
const std::string kLine = kSixFluid + "MIX INJ C1 0.8 0.15 0.05\n";

TEST(EnvPXMixing, mixes_moles_or_mass_and_refuses_an_empty_feed)
{
    LabRun run(kLine + "FLASH\n");
    const Tank& feed = *run.lab.find_mixture("FEED");
    const Tank& injection = *run.lab.find_mixture("INJ");
    Tank out("OUT", feed.charzation());
    Tank scaled("SCALED", feed.charzation());
    scaled.assign_scaled(feed, 7.0);

    EnvPX envelope;
    for (const bool mole : {true, false}) {
        envelope.set_basis(mole);
        envelope.mix_feed_injectant(out, scaled, injection, 1.0, 0.0);
        ASSERT_EQ(out.size(), 6);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(out.moles(i), feed.moles(i), 1e-16) << i;
        EXPECT_NEAR(out.total_moles(), 1.0, 1e-15);
    }
    // Equal parts: by moles 0.5 * 0.5 + 0.5 * 0.8 of methane; by mass the parts hold equal
    // mass, 1 / M_F and 1 / M_I moles.
    envelope.set_basis(true);
    envelope.mix_feed_injectant(out, scaled, injection, 0.5, 0.5);
    EXPECT_NEAR(out.moles(0), 0.65, 1e-15);
    envelope.set_basis(false);
    envelope.mix_feed_injectant(out, scaled, injection, 0.5, 0.5);
    const double n_f = 1.0 / 42.69405, n_i = 1.0 / 19.54935;
    EXPECT_NEAR(out.moles(5), 0.1 * n_f / (n_f + n_i), 1e-12);
    EXPECT_NEAR(out.total_moles(), 1.0, 1e-15);

    const Tank empty("EMPTY", feed.charzation());
    for (const bool mole : {true, false}) {
        envelope.set_basis(mole);
        EXPECT_THROW(envelope.mix_feed_injectant(out, empty, injection, 1.0, 0.0), BadTank) << mole;
    }
}

TEST(EnvPXRecord, records_only_within_the_pressure_bounds_and_raises_the_maximum)
{
    LabRun run(kLine + "FLASH\n");
    PVTCell& cell = run.lab.cell();
    EnvPX envelope;
    envelope.lower_pressure = value_in_si(1.0, cell.pressure.unit);
    envelope.upper_pressure = value_in_si(1e8, cell.pressure.unit);
    cell.pressure.value = 0.0;
    ASSERT_TRUE(cell.saturation_pressure(1));
    const double p_sat = cell.pressure.value;

    cell.pressure.value = 2e8;
    EXPECT_FALSE(envelope.record_point(cell, 1.0, 0.0, 0.5)) << "above the upper bound";
    cell.pressure.value = 0.5;
    EXPECT_FALSE(envelope.record_point(cell, 1.0, 0.0, 0.5)) << "below the lower bound";
    EXPECT_EQ(envelope.point_count(), 0u);
    EXPECT_TRUE(envelope.pressures.empty());
    EXPECT_EQ(envelope.max_pressure.value, kMissing);

    cell.pressure.value = p_sat;
    ASSERT_TRUE(envelope.record_point(cell, 0.75, 0.25, 0.5));
    cell.pressure.value = 0.5 * p_sat;
    cell.flash();
    ASSERT_TRUE(envelope.record_point(cell, 0.5, 0.5, 0.5));
    ASSERT_EQ(envelope.point_count(), 2u);
    EXPECT_EQ(envelope.feed_fractions, (std::vector<double>{0.75, 0.5}));
    EXPECT_EQ(envelope.injectant_fractions, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(envelope.max_pressure.value, p_sat);
    EXPECT_EQ(envelope.max_pressure.unit, cell.pressure.unit);
    EXPECT_EQ(envelope.last_pressure.value, 0.5 * p_sat);
    EXPECT_EQ(envelope.last_feed_fraction, 0.5);
    EXPECT_EQ(envelope.last_injectant_fraction, 0.5);
}

}  // namespace
}  // namespace torquinal
