// The volume translation shifts every ln fugacity coefficient of a component by the same amount
// in every phase: it cancels in every equilibrium and stability test, and only the volumes, and
// which phase of a split is called the liquid (the denser with the translation), may depend on
// it. A walk of flashes along a path inside the two-phase region must therefore not take the
// crossing of the two phases' densities, where the names swap, for a change of phase state.

#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>

#include "equil/pvt_cell.h"
#include "equil/saturation_curve.h"
#include "equil/solver_conventions.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::LabRun;

// A command that only lends its location to a setup.
struct NoCommand : Command {
    void parse(Reader&, const std::string&) override {}
};

// Water, methane and n-decane from the component library (Peng-Robinson, kij 0.48 and 0.5 with
// water), with the volume translation written in a column (`vt` the three cells) or not at all.
std::string water_deck(const char* vt)
{
    std::string deck = "CHAR WATER\nEOS PR\nComp    MW       TC       PC       AF";
    deck += vt != nullptr ? "      VT\n" : "\n";
    deck += "                 K        bar\n";
    const char* rows[] = {"H2O     18.015   647.14   220.64   0.344", "C1      16.043   190.56   45.99    0.011",
                          "N-C10   142.285  617.7    21.1     0.49 "};
    // Each VT cell under its heading: the table's columns are read by their place.
    std::string cells = vt != nullptr ? vt : "";
    for (const char* row : rows) {
        deck += row;
        if (vt != nullptr) {
            const std::size_t end = cells.find(' ');
            deck += "   " + cells.substr(0, end);
            cells = end == std::string::npos ? std::string() : cells.substr(end + 1);
        }
        deck += "\n";
    }
    return deck + "BIPS H2O\nC1    0.48\nN-C10 0.5\nEND\nMIX FEED 0.450159 0.047911 0.50193\nTEMP 300 K\nPRES 50 bar\n";
}

struct ShiftCase {
    const char* name;
    const char* vt;  // the VT cells, or null: no VT column
};

void PrintTo(const ShiftCase& c, std::ostream* os)
{
    *os << c.name;
}

class IsobarWalk : public ::testing::TestWithParam<ShiftCase> {};

// On the isobar of 663.113 bar, where the P-T trace steps from its row at 648.239 K, 450.835 bar,
// the feed is two phases (a water-rich and a decane-rich liquid) from 611.786 K up to its
// boundary, where the water-rich phase vanishes, and one phase above it (water_decane_isobar.py
// beside this test: tangent-plane distances -0.3998 at 611.786 K, -1.66e-4 at 682.0 K and
// +2.84e-4 at 682.1 K, the saturation temperature 682.036816964 K by Newton's method, 40
// digits). The two phases' densities cross inside the region (near 614 K without the
// translation, elsewhere with it), where the split's phases swap names. The walk of flashes
// from 611.786 K toward 686.864 K, the trace's window there, once stopped at that crossing and
// then crept on by steps of some tenths of a kelvin, whose ln K of decane in the water-rich
// phase changed faster than the walk's test of the same split allowed, until it gave up: the
// trace stopped with "Doubtful results" at 611.786 K without the translation, and found the
// boundary with it only because the crossing had moved. In every writing the walk now ends at
// the boundary: two phases within 1e-7 of the saturation temperature, the water-rich one
// nearly gone, and one phase just beyond.
TEST_P(IsobarWalk, passes_the_density_crossing_and_ends_at_the_boundary_however_the_volume_is_shifted)
{
    const ShiftCase& c = GetParam();
    LabRun run(water_deck(c.vt));
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);
    cell.set_pressure(value_in_si(663.113e5, cell.pressure.unit));
    cell.set_temperature(value_in_si(611.786, cell.temperature.unit));
    // The split there from the stability tests of a flash on its own (the trace's flashes start
    // from the K-values of its previous state).
    const Init2 trace_init2 = cell.init2;
    const TestLevel trace_test1 = cell.test1;
    cell.init2 = Init2::stability;
    cell.test1 = TestLevel::always;
    cell.flash();
    cell.init2 = trace_init2;
    cell.test1 = trace_test1;
    ASSERT_EQ(cell.phase_count, 2);
    TPzSet target(cell);
    target.temperature = value_in_si(686.864, cell.temperature.unit);
    EXPECT_EQ(cell.advance_to_boundary(target), 2);
    constexpr double kSaturation = 682.036816964;
    EXPECT_NEAR(cell.temperature.value, kSaturation, kSaturation * 1e-7);
    EXPECT_EQ(cell.phase_count, 2);
    EXPECT_LT(std::fmin(cell.liquid.amount, cell.vapor.amount), 1e-4);
    EXPECT_NEAR(target.temperature.value, kSaturation, kSaturation * 1e-7);
    EXPECT_LE(target.phase_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Shifts, IsobarWalk,
                         ::testing::Values(ShiftCase{"no_column", nullptr}, ShiftCase{"all_zero", "0 0 0"},
                                           ShiftCase{"shifted", "0.1727 -0.1168 0.0873"}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// The same fluid without the translation: on its water line the densities of the feed and the
// incipient water-rich liquid cross at 646.451 K, 441.006 bar (the trace's phase inversion), so a
// split next to a saturation point beyond it calls the incipient phase the vapour where the point
// taken before it called it the liquid. The split is the point's all the same (its smaller phase
// the water-rich one, next to nothing of it): the boundary followed along the curve records it,
// where the names once sent its points away unrecorded.
TEST(SaturationCurveSplit, is_the_points_however_the_flash_names_its_phases)
{
    LabRun run(water_deck(nullptr));
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);
    // The water line's point at 640 K, where the incipient water-rich liquid is the denser.
    cell.set_pressure(value_in_si(406.593e5, cell.pressure.unit));
    cell.set_temperature(value_in_si(630.0, cell.temperature.unit));
    const Init2 trace_init2 = cell.init2;
    const TestLevel trace_test1 = cell.test1;
    cell.init2 = Init2::stability;
    cell.test1 = TestLevel::always;
    cell.flash();
    cell.init2 = trace_init2;
    cell.test1 = trace_test1;
    ASSERT_EQ(cell.phase_count, 2);
    TPzSet hotter(cell);
    hotter.temperature = value_in_si(650.0, cell.temperature.unit);
    ASSERT_EQ(cell.advance_to_boundary(hotter), 2);
    ASSERT_NEAR(cell.temperature.value, 640.0, 0.01);
    SaturationCurve curve(cell);
    SaturationCurve::Point point;
    ASSERT_TRUE(curve.take(cell, point));
    EXPECT_FALSE(point.incipient_vapour);
    // Along the line past the crossing, to 650 K.
    ASSERT_TRUE(curve.solve(point, curve.ln_t(), std::log(650.0)));
    cell.set_temperature(value_in_si(650.0, cell.temperature.unit));
    cell.set_pressure(value_in_si(std::exp(point.v[std::size_t(curve.ln_p())]), cell.pressure.unit));
    ASSERT_TRUE(curve.split_next_to(cell, point, 1e-6));
    // Named the other way round: the smaller phase is the one called the vapour now, and it is
    // the water-rich one.
    EXPECT_LT(cell.vapor.amount, 1e-6);
    EXPECT_GT(cell.nfv->moles(0) / cell.nfv->total_moles(), 0.9);
}

}  // namespace
}  // namespace torquinal
