// Special points that an envelope once found only on some paths to them (one writing of the feed)
// or only to the step of the search that crossed them: a corner where another incipient phase's
// line takes over and a critical point that is none. The independent values are those of
// reached_corners.py beside this test (40 digits).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "envelope/env_pt.h"
#include "envelope/env_px.h"
#include "envelope/envelope_commands.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::LabRun;

// A command that only lends its location to a setup and an output.
struct NoCommand : Command {
    void parse(Reader&, const std::string&) override {}
};

double incipient_mw(const PVTCell& cell)
{
    const Tank& t = cell.vapor.amount < 0.5 ? *cell.nfv : *cell.nfl;
    return t.total_mass() / t.total_moles();
}

// The saturation point of kind 1 at t (K), searched from p (Pa).
bool upper_saturation_point(PVTCell& cell, double t, double p)
{
    cell.set_temperature(value_in_si(t, cell.temperature.unit));
    cell.set_pressure(value_in_si(p, cell.pressure.unit));
    return cell.saturation_pressure(1) && !cell.is_trivial_result();
}

// CO2/C1 0.5/0.5 (Peng-Robinson, kij 0), whose bubble points at 0.72 bar meet the line of a
// second liquid (MW 29.25, a little richer in methane than the feed) at a corner. The trace's
// bisection in temperature between grid temperatures closes on the corner from both lines, to
// 1.2e-9 K: the bubble point above it and the second liquid's line below it, whose pressure
// rises so steeply that its side lay 2.7e-5 above the corner. The output prints the corner midway
// between the two rows, and printed "Incipient Phase Change: 109.741 K, 0.721499 bar" for the
// corner at 109.7410614365 K, 0.721488858357 bar. The second row is now the second liquid's
// point at the corner itself, in place of the far side's own.
TEST(ReachedCorner, the_sides_of_a_bisection_across_a_corner_are_the_corner)
{
    LabRun run("CHAR BIN\nComp   MW        Tc        Pc         AF\n                 K         bar\n"
               "CO2  44.01     304.13    73.773     0.225\nC1   16.0425   190.555   45.98837   0.01131\nEND\n"
               "MIX FEED 0.5 0.5\nTEMP 300 K\n");
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);
    const double t = 109.7410614365, p = 0.721488858357e5;
    // The two sides as the trace's bisection left them.
    ASSERT_TRUE(upper_saturation_point(cell, 109.741062349, 72148.9));
    ASSERT_NEAR(incipient_mw(cell), 16.0504, 1e-3);
    ASSERT_TRUE(pt.record_point(cell, 0.5));
    ASSERT_TRUE(upper_saturation_point(cell, 109.741061146, 72150.9));
    ASSERT_NEAR(incipient_mw(cell), 29.2524, 1e-3);
    ASSERT_NEAR(cell.pressure.value, 72150.85, 0.05);
    ASSERT_TRUE(pt.record_point(cell, 0.5));

    // The first row, the bisection's side on the bubble-point line, lies within 1e-7 of the
    // corner and stands for its line's point there; the second is the second liquid's line at
    // the corner itself.
    ASSERT_EQ(pt.point_count(), 2u);
    EXPECT_NEAR(pt.temperatures[0].value, t, t * 1e-7);
    EXPECT_NEAR(pt.pressures[0].value, p, p * 1e-7);
    EXPECT_NEAR(pt.temperatures[1].value, t, t * 1e-9);
    EXPECT_NEAR(pt.pressures[1].value, p, p * 1e-8);
    EXPECT_NEAR(pt.gas_mw[0], 16.0503858, 1e-6);
    EXPECT_NEAR(pt.gas_mw[1], 29.2524293, 1e-6);
    NoCommand command;
    pt.write_output(command, run.lab, run.writer);
    const std::string out = run.output();
    EXPECT_NE(out.find("\nIncipient Phase Change: 109.741 K, 0.721489 bar\n"), std::string::npos) << out;
}

// C1/H2S 0.5/0.5 (Redlich-Kwong): up its liquid-liquid line the trace passes the critical point
// at 152.780680191 K, 6693.49509554 bar and records the bubble point at 7125.83 bar beyond it.
// The far side of that step, a single-phase state at 152.777260126 K, 7067.73651491 bar, has both
// criticality measures within the loose tolerance (the cubic form -5e-4) though it is none
// (independently: the Helmholtz energy's determinant vanishes to 6e-9 there, its cubic form
// 1.4e-3 against 5e-14 at the critical point); the criticality conditions do not converge from
// it. It was printed as a second "Critical Point: 152.777 K, 7067.74 bar"; it is no row now,
// while the state at the critical point itself is recorded as it.
TEST(ReachedCriticalPoint, a_state_only_loosely_critical_is_no_critical_point)
{
    LabRun run("CHAR BIN\nEOS RK\nComp   MW        Tc        Pc         AF\n                 K         bar\n"
               "C1   16.0425   190.555   45.98837   0.01131\nH2S  34.082    373.53    89.63      0.0942\nEND\n"
               "MIX FEED 0.5 0.5\nTEMP 300 K\n");
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);
    const double tc = 152.780680191, pc = 6693.49509554e5;
    cell.set_temperature(value_in_si(152.777260126, cell.temperature.unit));
    cell.set_pressure(value_in_si(706773651.491, cell.pressure.unit));
    cell.flash();
    ASSERT_TRUE(cell.is_trivial_result());
    double lambda = 0.0, cubic = 0.0;
    ASSERT_TRUE(cell.at_critical_point(1e-3, &lambda, &cubic));
    EXPECT_GT(std::fabs(cubic), 1e-4);
    EXPECT_FALSE(pt.record_point(cell, 0.5));
    const std::size_t rows = pt.point_count();
    EXPECT_EQ(rows, 0u);

    cell.set_temperature(value_in_si(tc, cell.temperature.unit));
    cell.set_pressure(value_in_si(pc, cell.pressure.unit));
    cell.flash();
    ASSERT_TRUE(pt.record_point(cell, 0.5));
    ASSERT_EQ(pt.point_count(), rows + 1);
    EXPECT_TRUE(pt.critical_point_at(rows));
    EXPECT_NEAR(pt.temperatures[rows].value, tc, tc * 1e-8);
    EXPECT_NEAR(pt.pressures[rows].value, pc, pc * 1e-8);
}

std::vector<EnvPX*> px_tracers(EOSLab& lab)
{
    std::vector<EnvPX*> tracers;
    for (const auto& command : lab.commands) {
        if (auto* px = dynamic_cast<UserCmd<EOSLab, PX_Data>*>(command.get())) tracers.push_back(px->tracer.get());
    }
    return tracers;
}

// A P-X corner and the writings of the deck it is traced in.
struct PXCornerCase {
    const char* name;
    std::string deck;
    const char* line;
    double y, p;  // the independent corner: injectant mole fraction, Pa
};

void PrintTo(const PXCornerCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReachedPXCorner : public ::testing::TestWithParam<PXCornerCase> {};

// The corner's two rows (the bubble point and the second liquid's point, the first with the gas
// incipient) lie within 1e-9 of the independent corner in the injectant fraction and in the
// pressure, with the "Incipient Phase Change" line between them; no row is printed twice.
TEST_P(ReachedPXCorner, the_corner_is_printed_in_every_writing)
{
    const PXCornerCase& c = GetParam();
    LabRun run(c.deck);
    const std::string out = run.output();
    const std::vector<EnvPX*> tracers = px_tracers(run.lab);
    ASSERT_EQ(tracers.size(), 1u);
    const EnvPX& px = *tracers[0];
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    std::string line = "\n";
    line.append(c.line).append("\n");
    EXPECT_NE(out.find(line), std::string::npos) << out;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < px.point_count(); ++i) {
        if (std::fabs(px.injectant_fractions[i] - c.y) <= c.y * 1e-9 &&
            std::fabs(px.pressures[i].value - c.p) <= c.p * 1e-9)
            at.push_back(i);
    }
    ASSERT_EQ(at.size(), 2u) << out;
    EXPECT_EQ(at[1], at[0] + 1);
    EXPECT_NEAR(px.gas_mw[at[0]], 20.2531513, 1e-5);
    EXPECT_NEAR(px.gas_mw[at[1]], 58.2312324, 1e-5);
    for (std::size_t i = 1; i < px.point_count(); ++i) {
        EXPECT_FALSE(px.injectant_fractions[i] == px.injectant_fractions[i - 1] &&
                     px.pressures[i].value == px.pressures[i - 1].value && px.gas_z[i] == px.gas_z[i - 1])
            << i;
    }
}

// CO2/C1/C20 (Peng-Robinson, kij 0.1 for CO2 with both; C20 MW 282, 768 K, 11.6 bar, omega 0.907)
// 0.883849/0.107174/0.00897643 with methane injected at 212.6 K: along the bubble points toward
// less methane a C20-rich second liquid (MW 58.23) takes over at 0.378760 methane, 48.8757 bar.
// The trace met its line at the pressure of the bubble row at 0.38 (the two sides of the
// sub-step's bisection at one pressure, 0.00124 apart in the mixture) and printed both without
// the corner, the feed written in fractions and in percentages alike (in percentages it was
// once printed).
std::string c20_deck(const char* feed, const char* inj)
{
    return std::string("CHAR FLUID\nComp    MW     TC     PC     AF\n               K      bar\n"
                       "CO2     44.01  304.12 73.74  0.225\nC1      16.043 190.56 45.99  0.011\n"
                       "C20     282    768    11.6   0.907\nBIPS C1 C20\nCO2 0.1 0.1\nEND\nMIX FEED ") +
           feed + "\nMIX INJ " + inj + "\nTEMP 212.6 K\nPRES 50 bar\nP-X\n";
}

INSTANTIATE_TEST_SUITE_P(
    Writings, ReachedPXCorner,
    ::testing::Values(PXCornerCase{"fractions", c20_deck("0.883849 0.107174 0.00897643", "0 1 0"),
                                   "Incipient Phase Change: 0.37876 mole fraction injectant, 48.8757 bar",
                                   0.378759932604, 48.8757053154e5},
                      PXCornerCase{"percentages", c20_deck("88.3849 10.7174 0.897643", "0 100 0"),
                                   "Incipient Phase Change: 0.37876 mole fraction injectant, 48.8757 bar",
                                   0.378759932604, 48.8757053154e5}),
    [](const ::testing::TestParamInfo<PXCornerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
