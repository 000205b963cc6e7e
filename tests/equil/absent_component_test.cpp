// A component at amount 0 is absent: every calculation on a feed that holds none of it gives,
// to the last bit, the answer of the characterisation without it. Its own rows are its amounts
// (0 in every stream) and its K-value, the one at infinite dilution between the two phases.

#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "equil_fluids.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

// Nitrogen inserted at `at` into the fluid's components at amount 0, with interaction parameters
// to every other component unless `kij_zero` (the others' shifted past it where they are given).
FluidData with_absent_nitrogen(const FluidData& f, int at, bool kij_zero = false)
{
    FluidData g = f;
    g.name = "with N2";
    g.comps.insert(g.comps.begin() + at, kN2);
    g.z.insert(g.z.begin() + at, 0.0);
    for (Bip& b : g.bips) {
        if (b.i >= at) ++b.i;
        if (b.j >= at) ++b.j;
    }
    for (int j = 0; j < int(g.comps.size()) && !kij_zero; ++j)
        if (j != at) g.bips.push_back({at, j, 0.02 + 0.01 * j});
    return g;
}

// The cell with the absent component against the cell without it: the same state to the last
// bit, component by component (the component at `at` skipped), and no amount of it anywhere.
void expect_same_state(const PVTCell& with, const PVTCell& without, int at)
{
    EXPECT_EQ(with.pressure.value, without.pressure.value);
    EXPECT_EQ(with.temperature.value, without.temperature.value);
    EXPECT_EQ(with.phase_count, without.phase_count);
    for (const auto& [a, b] : {std::pair{&with.liquid, &without.liquid}, std::pair{&with.vapor, &without.vapor},
                               std::pair{&with.feed_phase, &without.feed_phase}}) {
        EXPECT_EQ(a->amount, b->amount);
        EXPECT_EQ(a->z, b->z);
        EXPECT_EQ(a->density, b->density);
        EXPECT_EQ(a->root_kind, b->root_kind);
    }
    for (int i = 0; i < without.n; ++i) {
        const int j = i < at ? i : i + 1;
        EXPECT_EQ(with.ln_k[std::size_t(j)], without.ln_k[std::size_t(i)]) << i;
        EXPECT_EQ(with.nfl->moles(j), without.nfl->moles(i)) << i;
        EXPECT_EQ(with.nfv->moles(j), without.nfv->moles(i)) << i;
        EXPECT_EQ(with.feed->moles(j), without.feed->moles(i)) << i;
    }
    const auto key = [at](int k) { return k < at ? k : k + 1; };
    EXPECT_EQ(with.heavy_key, key(without.heavy_key));
    EXPECT_EQ(with.light_key, key(without.light_key));
    for (const Tank* t : {with.eql.get(), with.eqv.get(), with.nfl.get(), with.nfv.get(), with.feed.get()})
        EXPECT_EQ(t->moles(at), 0.0);
}

// Methane with a trace in n-decane at 312.88 K and 8.955 bar is one phase: the flash shows its
// negative split, whose vapour an absent nitrogen once took over (94 % N2 on the Rachford-Rice
// pole of nitrogen, which the floor under absent amounts kept open). Independent values
// (tests/equil/absent_component_flash.py, Peng-Robinson in mpmath): vapour fraction
// -0.0468815132138, y(C1) 0.99920551361, K(N2) at infinite dilution 55.280859152.
TEST(AbsentComponent, flash_negative_split_is_the_one_without_the_component)
{
    const FluidData binary{"C1/NC10", {kC1, kNC10}, {0.00172369, 0.99827631}};
    CellFixture without(binary);
    without.flash(312.88, 8.955e5);
    ASSERT_EQ(without.cell.phase_count, 1);
    EXPECT_NEAR(without.cell.vapor.amount, -0.0468815132138, 1e-9);
    EXPECT_NEAR(without.cell.nfv->moles(0) / without.cell.nfv->total_moles(), 0.99920551361, 1e-9);
    for (const bool kij_zero : {true, false}) {
        for (int at = 0; at <= 2; ++at) {
            SCOPED_TRACE("N2 at " + std::to_string(at) + (kij_zero ? ", kij 0" : ""));
            CellFixture with(with_absent_nitrogen(binary, at, kij_zero));
            with.flash(312.88, 8.955e5);
            expect_same_state(with.cell, without.cell, at);
            if (kij_zero) {
                EXPECT_NEAR(with.cell.k[std::size_t(at)], 55.280859152, 1e-6 * 55.28);
            }
            EXPECT_TRUE(with.errors.empty());
        }
    }
}

// The feed whose convergence-pressure search once landed on nitrogen's pole (583 bar, both
// phases 78 % N2) at 230.41 K: methane, propane, a C7+ fraction (the silent-defaults oil's, its
// molecular weight completed from its name) and CO2.
FluidData silent_defaults_oil()
{
    return {"oil",
            {{"C1", 190.56, 4599000.0, 0.011, 16.043},
             {"C3", 369.83, 4248000.0, 0.152, 44.097},
             {"C7+", 540.2, 2740000.0, 0.35, 95.633},
             {"CO2", 304.13, 7377000.0, 0.225, 44.01}},
            {0.0126288, 0.499563, 0.459535, 0.0282736}};
}

// Each calculation of the cell on the feed without nitrogen and with it at amount 0, at every
// place: the same state to the last bit. The segregation holds the components of its grading
// (its levels keep every amount of the absent one 0).
TEST(AbsentComponent, every_calculation_is_the_one_without_the_component)
{
    struct Case {
        const char* name;
        FluidData fluid;
        std::function<bool(PVTCell&)> run;
    };
    const auto at = [](double T, double P, std::function<bool(PVTCell&)> f) {
        return [T, P, f](PVTCell& cell) {
            cell.temperature.value = T;
            cell.pressure.value = P;
            return f(cell);
        };
    };
    const Case cases[] = {
        {"convergence pressure", silent_defaults_oil(),
         at(230.41, 50e5, [](PVTCell& c) { return c.convergence_pressure(); })},
        {"saturation pressure", six_component(), at(350.0, 50e5, [](PVTCell& c) { return c.saturation_pressure(1); })},
        {"dew point", lean_condensate(), at(280.0, 50e5, [](PVTCell& c) { return c.dew_point_pressure(); })},
        {"segregation", six_component(),
         at(350.0, 100e5,
            [](PVTCell& c) {
                double height = 150.0;
                return c.elevate(height, 1.0, false, Init2::newton);
            })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellFixture without(c.fluid);
        const bool found = c.run(without.cell);
        EXPECT_TRUE(found);
        for (int place : {0, int(c.fluid.comps.size())}) {
            SCOPED_TRACE("N2 at " + std::to_string(place));
            CellFixture with(with_absent_nitrogen(c.fluid, place));
            EXPECT_EQ(c.run(with.cell), found);
            expect_same_state(with.cell, without.cell, place);
            EXPECT_EQ(with.errors.messages.size(), without.errors.messages.size());
        }
    }
}

// The solver works on the part of the characterisation without the absent components: the same
// component records and interaction parameters, made once and kept until the characterisation
// changes.
TEST(AbsentComponent, the_part_of_the_characterisation_is_kept_until_it_changes)
{
    CellFixture f(with_absent_nitrogen(six_component(), 3));
    f.cell.prepare();
    EOSolver solver(f.cell);
    ASSERT_EQ(solver.n, 6);
    ASSERT_EQ(solver.n_all, 7);
    Charzation* part = solver.charz;
    for (int i = 0; i < 6; ++i) {
        const int c = solver.cell_component(i);
        EXPECT_EQ(c, i < 3 ? i : i + 1);
        EXPECT_EQ(part->component(i).name.name(), f.charz->component(c).name.name());
        for (int j = 0; j < 6; ++j) EXPECT_EQ(part->bip(i, j), f.charz->bip(c, solver.cell_component(j)));
    }
    const std::vector<int> index{0, 1, 2, 4, 5, 6};
    EXPECT_EQ(f.charz->part(index).get(), part);
    f.charz->set_bip(0.1, 0, 1);
    EXPECT_NE(f.charz->part(index).get(), part);
}

}  // namespace
}  // namespace torquinal
