// Special points that an envelope once found only on some paths to them (one writing of the feed)
// or only to the step of the search that crossed them: a corner where another incipient phase's
// line takes over and a critical point that is none. The independent values are those of
// reached_special_points.py beside this test (40 digits).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "envelope/env_pt.h"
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

}  // namespace
}  // namespace torquinal
