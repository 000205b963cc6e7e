// Properties of the flash under the default options over grids of states flashed in several
// orders on one cell, each flash starting from the K-values the previous one left, as a deck
// of FLASH commands runs:
//   - every single-phase report passes an independent tangent-plane test (trial phases from
//     Wilson's K-values and one nearly pure phase per component, plain substitution);
//   - every two-phase report either has two phases that pass that test or carries the
//     three-phase warning;
//   - the reported phase count ("One Phase" or "Two Phases"), the three-phase warning and the
//     vapour fraction of a two-phase report do not depend on the order (the fraction to 1e-9).
//     A one-phase report may show the negative flash that a split from K-values converged to,
//     which depends on where the K-values came from; its phase count does not.

#include "equil_fluids.h"
#include "independent_tpd.h"

#include "equil/pvt_cell.h"
#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

struct State {
    double T_K;
    double P_Pa;
};

struct Report {
    bool two_phase = false;       // "Two Phases at" (both amounts positive)
    bool three_phase = false;     // the three-phase warning was posted
    double vapor_fraction = 0.0;  // of a two-phase report
    std::vector<double> x, y;     // the reported phases (NFL, NFV)
};

struct GridCase {
    const char* name;
    FluidData fluid;
    std::vector<double> temperatures_K;
    std::vector<double> pressures_Pa;
};

std::vector<double> steps(double lo, double hi, int count)
{
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(lo + (hi - lo) * i / (count - 1));
    return v;
}

// The visiting orders: temperature-major, pressure-major, temperature-major reversed, a
// fixed-seed random permutation, and alternating between the ends of temperature-major order.
std::vector<std::vector<int>> visiting_orders(int nT, int nP)
{
    const int count = nT * nP;
    std::vector<int> t_major(std::size_t(count), 0);
    std::vector<int> p_major;
    for (int i = 0; i < count; ++i) t_major[std::size_t(i)] = i;
    for (int j = 0; j < nP; ++j)
        for (int i = 0; i < nT; ++i) p_major.push_back(i * nP + j);
    std::vector<int> reversed(t_major.rbegin(), t_major.rend());
    std::vector<int> shuffled = t_major;
    std::mt19937 random(20240611u);
    for (int i = count - 1; i > 0; --i)
        std::swap(shuffled[std::size_t(i)], shuffled[std::size_t(random() % unsigned(i + 1))]);
    std::vector<int> alternating;
    for (int lo = 0, hi = count - 1; lo <= hi; ++lo, --hi) {
        alternating.push_back(lo);
        if (hi != lo) alternating.push_back(hi);
    }
    return {t_major, p_major, reversed, shuffled, alternating};
}

class FlashProperties : public ::testing::TestWithParam<GridCase> {};

TEST_P(FlashProperties, reports_are_stable_and_independent_of_the_visiting_order)
{
    const GridCase& g = GetParam();
    std::vector<State> states;
    for (double T : g.temperatures_K)
        for (double P : g.pressures_Pa) states.push_back({T, P});
    const auto orders = visiting_orders(int(g.temperatures_K.size()), int(g.pressures_Pa.size()));

    std::vector<std::vector<Report>> reports;
    for (const std::vector<int>& order : orders) {
        CellFixture f(g.fluid);
        std::vector<Report> r(states.size());
        for (int s : order) {
            const State& st = states[std::size_t(s)];
            f.set_conditions(st.T_K, st.P_Pa);
            f.errors.clear();
            f.cell.flash();
            ASSERT_LT(f.errors.highest_severity, 2);
            Report& rep = r[std::size_t(s)];
            rep.two_phase = f.cell.liquid.amount * f.cell.vapor.amount > 0.0;
            rep.three_phase = f.has_message("Equilibrium should exhibit at least three phases") ||
                              f.has_message("Equilibrium is on the verge of at least three phases");
            rep.vapor_fraction = f.cell.vapor.amount;
            rep.x.assign(f.cell.nfl->moles().begin(), f.cell.nfl->moles().end());
            rep.y.assign(f.cell.nfv->moles().begin(), f.cell.nfv->moles().end());
        }
        reports.push_back(std::move(r));
    }

    int two_phase = 0, one_phase = 0, three_phase = 0;
    for (std::size_t s = 0; s < states.size(); ++s) {
        const State& st = states[s];
        SCOPED_TRACE("T " + std::to_string(st.T_K) + " K, P " + std::to_string(st.P_Pa) + " Pa");
        const Report& first = reports[0][s];
        for (std::size_t o = 1; o < reports.size(); ++o) {
            SCOPED_TRACE("order " + std::to_string(o));
            const Report& other = reports[o][s];
            EXPECT_EQ(other.two_phase, first.two_phase);
            EXPECT_EQ(other.three_phase, first.three_phase);
            if (first.two_phase && other.two_phase) {
                EXPECT_NEAR(other.vapor_fraction, first.vapor_fraction, 1e-9);
            }
        }
        CellFixture f(g.fluid);
        if (!first.two_phase) {
            ++one_phase;
            EXPECT_GT(min_tangent_plane_distance(*f.charz, st.T_K, st.P_Pa, g.fluid.z), -1e-9);
        } else if (first.three_phase) {
            ++three_phase;
        } else {
            ++two_phase;
            EXPECT_GT(min_tangent_plane_distance(*f.charz, st.T_K, st.P_Pa, first.x), -1e-9);
            EXPECT_GT(min_tangent_plane_distance(*f.charz, st.T_K, st.P_Pa, first.y), -1e-9);
        }
    }
    // The grid must hold single-phase and two-phase states to say anything.
    EXPECT_GT(one_phase, 0);
    EXPECT_GT(two_phase + three_phase, 0);
    RecordProperty("single_phase", one_phase);
    RecordProperty("two_phase", two_phase);
    RecordProperty("three_phase", three_phase);
}

INSTANTIATE_TEST_SUITE_P(
    Fluids, FlashProperties,
    ::testing::Values(GridCase{"six", six_component(), steps(300.0, 480.0, 10), steps(1e5, 13e6, 10)},
                      GridCase{"split_oil", heavy_oil(), steps(280.0, 520.0, 7), steps(5e5, 40e6, 9)},
                      GridCase{"lean_condensate", lean_condensate(), steps(220.0, 400.0, 7), steps(1e6, 35e6, 8)},
                      // The map where a decane-rich liquid was missed, and one reaching into
                      // the three-phase region.
                      GridCase{"water_map", water_methane_decane(), steps(420.0, 520.0, 6), steps(1e5, 12e5, 6)},
                      GridCase{"water", water_methane_decane(), steps(350.0, 520.0, 7), steps(1e5, 21e5, 7)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
