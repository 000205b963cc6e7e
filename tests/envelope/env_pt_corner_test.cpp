// Where a second liquid takes over the P-T boundary from the gas: the bubble-point line and the
// line on which the second liquid appears meet at a corner (a three-phase point), which the
// trace records as the two lines' saturation points there, printed as an incipient phase
// change, each row once.

#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "envelope_test_decks.h"
#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using envelope_testing::first_pt_tracer;
using envelope_testing::half_unit_of;
using envelope_testing::kSixFluid;
using testing::LabRun;

// A command that only lends its location to a setup and an output.
struct NoCommand : Command {
    void parse(Reader&, const std::string&) override {}
};

// A printed line as it stands in the output, between its line breaks.
std::string whole_line(const char* line)
{
    return std::string("\n").append(line).append("\n");
}

// The six-component fluid with Redlich-Kwong (the component table of examples/first_run.dat).
const std::string kSixRK = "EOS RK\n" + kSixFluid;

// A heavy oil (methane and three heavy fractions) with Redlich-Kwong, with stability tests.
const std::string kHeavyRK =
    "CHAR HEAVY\nEOS RK\nComp   MW      Tc       Pc       AF     VT\n               K        bar\n"
    "C1     16.04   190.56   45.99    0.011  0\nF300   300     850      14       0.95   0\n"
    "F700   700     1050     7        1.6    0\nF1500  1500    1250     4        2.2    0\nEND\n"
    "MIX FEED 0.3 0.3 0.3 0.1\nTEMP 400 K\nSTAB ON\n";

// The section of a trace at a corner where a second liquid takes over the boundary from the
// gas: a bubble point above it, then a point of the second liquid's line. What the boundary
// passes between them is recorded before the second: the corner, once from either line.
struct CornerCase {
    const char* name;
    std::string deck;
    double t_bubble, p_below;  // K, and a pressure (Pa) a little below its bubble point
    double p_bubble;           // the bubble point there (Pa), and its tolerance
    double p_bubble_tolerance;
    double p_line, t_inside, t_outside;  // the second liquid's line crossed on an isobar (Pa, K)
    // The second liquid less dense than the feed: labelled the gas, both rows bubble points.
    bool second_lighter;
    // The corner, independent of the program (three_phase_corner.py beside this test: the
    // feed saturated at once with a gas and with a second liquid, 40 digits), the molecular
    // weights of the gas, the second liquid and the feed there, and its printed line.
    double t, p;
    double gas_mw, liquid_mw, feed_mw;
    const char* line;
};

// The bubble point at t (K), searched from the gas that a flash at p_below (Pa) splits off: false
// when that flash does not split or the search fails.
bool bubble_point_from_the_gas_below(PVTCell& cell, double t, double p_below)
{
    cell.set_temperature(value_in_si(t, cell.temperature.unit));
    cell.set_pressure(value_in_si(p_below, cell.pressure.unit));
    cell.flash();
    if (cell.phase_count != 2) return false;
    SaturationStart gas;
    gas.ln_k = cell.ln_k;
    gas.pressure = cell.pressure.value;
    gas.root_kind = cell.vapor.root_kind;
    return cell.saturation_pressure(1, &gas);
}

void PrintTo(const CornerCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnvelopeCorner : public ::testing::TestWithParam<CornerCase> {};

// The corner rows lie within 1e-9 of the independent corner in T and 1e-8 in P (located to
// 1e-9 in ln P, each line's point solved by Newton's method to a last step of 1e-7, far closer
// than that); they are printed with an "Incipient Phase Change" line at the corner, each row
// once.
TEST_P(EnvelopeCorner, a_second_liquid_taking_over_from_the_gas_is_an_incipient_phase_change_at_the_corner)
{
    const CornerCase& c = GetParam();
    LabRun run(c.deck);
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);

    // The bubble point: the feed with an incipient gas of methane, searched from the gas that
    // a flash just below it splits off (without a start the upper saturation point at this
    // temperature may be the second liquid's, at far higher pressures).
    ASSERT_TRUE(bubble_point_from_the_gas_below(cell, c.t_bubble, c.p_below)) << "bubble point";
    ASSERT_LT(cell.vapor.amount, 0.5);
    ASSERT_NEAR(cell.pressure.value, c.p_bubble, c.p_bubble_tolerance);
    ASSERT_TRUE(pt.record_point(cell, 0.5));

    // The second liquid's line on an isobar: where a walk of flashes from the split colder
    // than the line leaves the two-phase region (some millionths of the second liquid left).
    cell.set_temperature(value_in_si(c.t_inside, cell.temperature.unit));
    cell.set_pressure(value_in_si(c.p_line, cell.pressure.unit));
    TPzSet outside(cell);
    outside.temperature = value_in_si(c.t_outside, cell.temperature.unit);
    cell.flash();
    ASSERT_EQ(cell.phase_count, 2);
    ASSERT_NE(cell.advance_to_boundary(outside), 0) << "second liquid's line";
    ASSERT_EQ(cell.phase_count, 2);
    ASSERT_LT(c.second_lighter ? cell.vapor.amount : cell.liquid.amount, 1e-4);
    ASSERT_GT(c.second_lighter ? cell.liquid.amount : cell.vapor.amount, 0.5);
    const double far_t = cell.temperature.value, far_p = cell.pressure.value;
    ASSERT_TRUE(pt.record_point(cell, 0.5));

    ASSERT_EQ(pt.point_count(), 4u);
    // Rows 1 and 2: the corner from the bubble-point line (its liquid the feed) and from the
    // second liquid's line (its gas-labelled phase the feed).
    for (const std::size_t i : {1u, 2u}) {
        EXPECT_NEAR(pt.temperatures[i].value, c.t, c.t * 1e-9) << i;
        EXPECT_NEAR(pt.pressures[i].value, c.p, c.p * 1e-8) << i;
    }
    EXPECT_EQ(pt.liquid_fractions[1], 1.0);
    EXPECT_NEAR(pt.liquid_mw[1], c.feed_mw, 1e-3);
    EXPECT_NEAR(pt.gas_mw[1], c.gas_mw, 1e-3);
    EXPECT_EQ(pt.liquid_fractions[2], c.second_lighter ? 1.0 : 0.0);
    EXPECT_NEAR(c.second_lighter ? pt.gas_mw[2] : pt.liquid_mw[2], c.liquid_mw, 1e-3);
    EXPECT_NEAR(c.second_lighter ? pt.liquid_mw[2] : pt.gas_mw[2], c.feed_mw, 1e-3);
    // Each row once: the first and the last are the two points given, in their order.
    EXPECT_EQ(pt.temperatures[0].value, c.t_bubble);
    EXPECT_EQ(pt.temperatures[3].value, far_t);
    EXPECT_EQ(pt.pressures[3].value, far_p);

    NoCommand command;
    pt.write_output(command, run.lab, run.writer);
    const std::string out = run.output();
    EXPECT_NE(out.find(whole_line(c.line)), std::string::npos) << out;
    EXPECT_EQ(out.find("Critical Point"), std::string::npos) << out;
    EXPECT_EQ(out.find("Phase Inversion"), std::string::npos) << out;
    // No row printed twice.
    std::string previous;
    for (std::size_t at = out.find("-----\n"); at != std::string::npos;) {
        const std::size_t end = out.find('\n', at + 6);
        if (end == std::string::npos) break;
        const std::string row = out.substr(at + 6, end - at - 6);
        if (row.empty()) break;
        EXPECT_NE(row, previous) << out;
        previous = row;
        at = end - 5;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fluids, EnvelopeCorner,
    ::testing::Values(
        // The boundary's bubble points fall to 7.69 Pa at 66.84 K; the second liquid's line
        // rises from there within thousandths of a kelvin to 1e5 bar. The trace printed the
        // bubble row and the first row of the second liquid (1.78e-4 bar) twice each.
        CornerCase{"six_RK", kSixRK, 67.5, 9.7, 9.7309027, 1e-5, 350.0, 66.8393, 66.8395, false, 66.839390302,
                   7.6900413621, 16.0425, 42.0834, 42.694, "Incipient Phase Change: 66.8394 K, 7.69004e-05 bar"},
        // A heavy oil (methane and three heavy fractions) with Peng-Robinson: the second liquid,
        // a little heavier than the feed, appears above 20.9 bar at 210.94 K. The trace printed
        // its first row twice.
        CornerCase{"heavy_PR",
                   "CHAR HEAVY\nComp   MW      Tc       Pc       AF     VT\n               K        bar\n"
                   "C1     16.04   190.56   45.99    0.011  0\nF300   300     850      14       0.95   0\n"
                   "F700   700     1050     7        1.6    0\nF1500  1500    1250     4        2.2    0\nEND\n"
                   "MIX FEED 0.3 0.3 0.3 0.1\nTEMP 400 K\n",
                   212.5, 21.5e5, 21.5790e5, 10.0, 31e5, 211.0, 211.2, false, 210.9387863933, 20.89912269956e5, 16.04,
                   463.401, 454.812, "Incipient Phase Change: 210.939 K, 20.8991 bar"},
        // The same oil with Redlich-Kwong: a second liquid a little lighter than the feed (so
        // labelled the gas, both lines' rows bubble points) appears above 33.43 bar at
        // 336.28 K, its line rising steeply from there. The trace printed no line between the
        // last bubble row of the methane gas and the first of the second liquid. Stability
        // tests find the second liquid at 50 bar.
        CornerCase{"heavy_RK", kHeavyRK, 336.0, 33.0e5, 33.397597534e5, 0.1, 50e5, 338.2, 338.6, true, 336.2794697737,
                   33.43023582495e5, 16.0586, 414.830, 454.812, "Incipient Phase Change: 336.279 K, 33.4302 bar"},
        // A condensate whose CO2-rich liquid (MW 43.75) appears below 83.42 K at every pressure:
        // its line meets the bubble points at 0.0579 bar. Traced in C and MPa, the bubble point
        // of the grid lies at -187.5 C (85.65 K, 0.0767 bar), and the step from it met the
        // line at 0.0995 bar: the bubble line falls to the corner 1.33 times below the pair's
        // lowest pressure while they lie 1.30 apart, and the corner's search took it for none
        // of theirs. In K (the bubble point at 85 K, 0.0708 bar) it was printed.
        CornerCase{"condensate_CO2_liquid",
                   "CHAR COND\nComp   MW       TC      PC     AF\n                K       bar\n"
                   "N2     28.014   126.2   33.98  0.037\nCO2    44.01    304.12  73.74  0.225\n"
                   "C1     16.043   190.56  45.99  0.011\nC2     30.07    305.32  48.72  0.099\n"
                   "C3     44.097   369.83  42.48  0.152\nN-C4   58.123   425.12  37.96  0.2\n"
                   "N-C5   72.15    469.7   33.7   0.252\nN-C6   86.177   507.6   30.25  0.3\n"
                   "N-C10  142.285  617.7   21.1   0.49\nN-C16  226.446  723.0   14.0   0.718\n"
                   "BIPS   N2     CO2\nCO2    0.0\nC1     0.025  0.105\nEND\n"
                   "MIX FEED 0.5 2.0 78.0 7.0 4.0 2.5 1.5 1.5 2.0 1.0\nTEMP 300 K\n",
                   85.65, 7000.0, 7674.20798515, 0.01, 9953.99, 83.3, 83.5, false, 83.4212876571, 5789.67117546, 20.6476,
                   43.7542, 26.3407, "Incipient Phase Change: 83.4213 K, 0.0578967 bar"}));

// Two rows that show the corner (the bubble point at the corner's temperature, then the second
// liquid's line 1e-4 above the corner's pressure, 2e-6 apart in ln T) are the corner, once each:
// the second row is the second liquid's line at the corner itself (the output prints the
// corner midway between the two rows, which once put it at 336.28 K, 2e-6 from the corner), and
// the incipient phase change is printed at the corner to its six digits.
TEST(EnvelopeCornerShown, a_pair_at_the_corner_is_recorded_once)
{
    LabRun run(kHeavyRK);
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);
    // The corner, from three_phase_corner.py.
    const double t = 336.2794697737, p = 33.43023582495e5;

    ASSERT_TRUE(bubble_point_from_the_gas_below(cell, t, 33.0e5)) << "bubble point";
    ASSERT_NEAR(cell.pressure.value, p, p * 1e-8);
    ASSERT_TRUE(pt.record_point(cell, 0.5));

    cell.set_temperature(value_in_si(t - 0.005, cell.temperature.unit));
    cell.set_pressure(value_in_si(p * 1.0001, cell.pressure.unit));
    TPzSet outside(cell);
    outside.temperature = value_in_si(t + 0.01, cell.temperature.unit);
    cell.flash();
    ASSERT_EQ(cell.phase_count, 2);
    ASSERT_NE(cell.advance_to_boundary(outside), 0) << "second liquid's line";
    ASSERT_LT(cell.vapor.amount, 1e-4);
    ASSERT_LT(std::fabs(std::log(cell.temperature.value / t)), 5e-6);
    ASSERT_TRUE(pt.record_point(cell, 0.5));

    ASSERT_EQ(pt.point_count(), 2u);
    EXPECT_NEAR(pt.temperatures[1].value, t, t * 1e-9);
    EXPECT_NEAR(pt.pressures[1].value, p, p * 1e-8);
    NoCommand command;
    pt.write_output(command, run.lab, run.writer);
    const std::string out = run.output();
    EXPECT_NE(out.find("\nIncipient Phase Change: 336.279 K, 33.4302 bar\n"), std::string::npos) << out;
}

// Flashes with stability tests either side of the corner: colder than it the feed splits into
// two liquids (the second of MW 42.08) at 1.2e-4 bar, between the two lines (hotter, above the
// bubble point) it is one phase, and below the bubble point it splits off the gas.
TEST(EnvelopeCornerFlashes, flashes_with_stability_tests_either_side_of_the_corner)
{
    LabRun run(kSixRK + "STAB ON\n");
    PVTCell& cell = run.lab.cell();
    struct Case {
        double t, p;  // K, Pa
        int phases;
        double light_mw;  // of the phase that is not the feed's kind: the gas or the second liquid
    };
    // Below the bubble point the liquid that the gas leaves behind splits again (the flash
    // finds two phases and warns of a third): only the gas is checked there.
    const Case cases[] = {{66.8393, 12.0, 2, 42.08}, {66.8394, 10.0, 1, 0.0}, {66.8394, 7.68, 2, 16.04}};
    for (const Case& c : cases) {
        cell.set_temperature(value_in_si(c.t, cell.temperature.unit));
        cell.set_pressure(value_in_si(c.p, cell.pressure.unit));
        cell.flash();
        const std::string where = std::to_string(c.t) + " K, " + std::to_string(c.p) + " Pa";
        if (c.phases == 1) {
            EXPECT_EQ(cell.phase_count, 1) << where;
            continue;
        }
        ASSERT_GE(cell.phase_count, 2) << where;
        EXPECT_GT(std::min(cell.liquid.amount, cell.vapor.amount), 1e-6) << where;
        // The phase apart from the feed: the gas, or the lighter of the two liquids (MW to 0.01).
        const auto mw = [](const Tank& t) { return t.total_mass() / t.total_moles(); };
        const double mw_l = mw(*cell.nfl), mw_v = mw(*cell.nfv);
        EXPECT_NEAR(std::min(mw_l, mw_v), c.light_mw, 0.01) << where;
    }
}

// Where a second liquid takes over the boundary, each case in the rewritings of the deck that
// once gave other envelopes: the corner, and past it the second liquid's line to the top of the
// trace's range.
struct LeftBoundaryCase {
    const char* name;
    std::string deck;
    // The corner where the second liquid's line meets the bubble points, with its independent T
    // (K) and P (Pa): no bubble row lies colder.
    const char* corner_line;
    double corner_t, corner_p;
    // A row of the second liquid's line: the row nearest line_p (Pa), within 1 bar of it, lies
    // between line_t_lo and line_t_hi (K): where the feed's tangent-plane distance changes sign,
    // or around the line's independent temperature at line_p.
    double line_p, line_t_lo, line_t_hi;
    const char* cricondenbar;
    // The corner rows' pressures lie within this (relative) of the corner: where the bubble
    // points fall steeply in ln P at the corner (0.4 to 0.6 per kelvin at 43 K to 53 K), each
    // line's point solved to a last Newton step of 1e-7 leaves the corner's pressure to some
    // 1e-7 (its temperature still within 3e-8).
    double corner_p_within = 3e-8;
};

void PrintTo(const LeftBoundaryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two components alike in every property (Peng-Robinson), kij 0.5: the B-rich liquid appears
// below 355.195 K.
std::string twin_deck(bool a_first, bool a_twice)
{
    const std::string row = "58.124   425.2   37.997   0.193\n";
    std::string deck = "CHAR TWO\nComp   MW       Tc      Pc       AF\n                K       bar\n";
    if (a_twice)
        return deck + "A      " + row + "A2     " + row + "B      " + row +
               "BIPS A  A2\nA2   0\nB    0.5  0.5\nEND\nMIX FEED 0.4771585 0.4771585 0.0456831\nTEMP 300 K\nP-T\n";
    if (a_first)
        return deck + "A      " + row + "B      " + row +
               "BIPS A\nB      0.5\nEND\nMIX FEED 0.954317 0.0456831\nTEMP 300 K\nP-T\n";
    return deck + "B      " + row + "A      " + row +
           "BIPS B\nA      0.5\nEND\nMIX FEED 0.0456831 0.954317\nTEMP 300 K\nP-T\n";
}

// The heavy oil (Peng-Robinson, kij 0) with the feed 0.0539 0.3688 0.0091 0.5683, in K and bar;
// in reverse order with the amounts times 1000; with F300, of which the second liquid is made,
// as two copies; with every temperature in F and the critical pressures in psia.
const std::string kHeavyRows = "Comp   MW      Tc       Pc       AF     VT\n               K        bar\n";
const std::string kC1Row = "C1     16.04   190.56   45.99    0.011  0\n";
const std::string kF300Row = "300     850      14       0.95   0\n";
const std::string kF700Row = "F700   700     1050     7        1.6    0\n";
const std::string kF1500Row = "F1500  1500    1250     4        2.2    0\n";
const std::string kHeavyTail = "CHAR HEAVY\n" + kHeavyRows + kC1Row + "F300   " + kF300Row + kF700Row + kF1500Row +
                               "END\nMIX FEED 0.0539 0.3688 0.0091 0.5683\nTEMP 400 K\nP-T\n";
const std::string kHeavyTailReversed = "CHAR HEAVY\n" + kHeavyRows + kF1500Row + kF700Row + "F300   " + kF300Row +
                                       kC1Row + "END\nMIX FEED 568.3 9.1 368.8 53.9\nTEMP 400 K\nP-T\n";
const std::string kHeavyTailF300Twice = "CHAR HEAVY\n" + kHeavyRows + kC1Row + "F300A  " + kF300Row + "F300B  " +
                                        kF300Row + kF700Row + kF1500Row +
                                        "END\nMIX FEED 0.0539 0.1844 0.1844 0.0091 0.5683\nTEMP 400 K\nP-T\n";
const std::string kHeavyTailF =
    "CHAR HEAVY\nComp    MW      Tc              Pc              AF      VT\n"
    "                F               psia\n"
    "C1      16.04   -116.662        667.0285558     0.011   0\n"
    "F300    300     1070.33         203.0528328     0.95    0\n"
    "F700    700     1430.33         101.5264164     1.6     0\n"
    "F1500   1500    1790.33         58.01509509     2.2     0\nEND\n"
    "MIX FEED 0.0539 0.3688 0.0091 0.5683\nTEMP 260.33 F\nP-T\n";

// An oil of methane, propane and n-decane with a very heavy pseudo-component P30 (Peng-Robinson,
// kij 0), in K and bar.
std::string pseudo_deck(const char* feed)
{
    return std::string("CHAR FLUID\nEOS PR\nComp   MW       TC       PC         AF\n                K        bar\n"
                       "C1     16.0425  190.555  45.98837   0.01131\nC3     44.097   369.8    42.455     0.152\n"
                       "NC10   142.286  617.6    21.076     0.49\nP30    420      880      9.5        1.10\nEND\n"
                       "MIX FEED ") +
           feed + "\nTEMP 400 K\nP-T\n";
}

class LeftBoundary : public ::testing::TestWithParam<LeftBoundaryCase> {};

// Every row is a point of the boundary (a saturation point, or a single-phase row at a critical
// point). The corner is printed at the independent one, its two rows (the bubble point and the
// second liquid's point, which show it) lie within 3e-8 of it in T and P (flashes tell the two
// sides of a corner apart to about that), and no bubble row lies colder. Past the corner the
// boundary is the feed's liquid-liquid line, followed to the top of the trace's range, its row
// at line_p where the independent tangent-plane distance says. Once the twins printed four
// bubble rows of a feed already split (B first) or the split liquids' rows down to 80 K (A
// first); the heavy oil printed bubble rows from 230 K down to 152 K, all of a feed already two
// liquids (its saturation searches found the F300 liquid beside each bubble point, then closed
// their brackets on the point they had rejected), and stopped inside the two-phase region.
TEST_P(LeftBoundary, a_second_liquid_takes_over_at_the_corner_and_no_row_is_a_two_phase_state)
{
    const LeftBoundaryCase& c = GetParam();
    LabRun run(c.deck);
    const std::string out = run.output();
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    ASSERT_GT(pt->point_count(), 100u) << out;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        const double x = pt->liquid_fractions[i];
        const bool boundary = pt->phase_codes[i] == 0 ? x == 0.5 : std::min(x, 1.0 - x) <= 1e-6;
        EXPECT_TRUE(boundary) << i << ": " << pt->temperatures[i].value << " K, " << pt->pressures[i].value
                              << " Pa, liquid fraction " << x;
    }
    EXPECT_NE(out.find(whole_line(c.corner_line)), std::string::npos) << out;
    int at_corner = 0;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        const double t = pt->temperatures[i].value;
        if (pt->liquid_fractions[i] >= 0.5) {
            EXPECT_GE(t, c.corner_t * (1.0 - 3e-8)) << i << ": " << t << " K";
        }
        // The second liquid's line may run at the corner's temperature to 3e-8 for a decade in
        // pressure (the oils with P30): its rows there are no rows of the corner.
        if (std::fabs(t / c.corner_t - 1.0) > 3e-8 || std::fabs(std::log(pt->pressures[i].value / c.corner_p)) > 1e-6)
            continue;
        ++at_corner;
        EXPECT_NEAR(pt->pressures[i].value, c.corner_p, c.corner_p * c.corner_p_within) << i;
    }
    EXPECT_EQ(at_corner, 2) << out;
    EXPECT_NE(out.find(whole_line(c.cricondenbar)), std::string::npos) << out;
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    EXPECT_EQ(out.find("######"), std::string::npos) << out;
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < pt->point_count(); ++i)
        if (std::fabs(std::log(pt->pressures[i].value / c.line_p)) <
            std::fabs(std::log(pt->pressures[nearest].value / c.line_p)))
            nearest = i;
    EXPECT_NEAR(pt->pressures[nearest].value, c.line_p, 1e5) << out;
    EXPECT_GT(pt->temperatures[nearest].value, c.line_t_lo) << out;
    EXPECT_LT(pt->temperatures[nearest].value, c.line_t_hi) << out;
}

// The twins' corner and liquid-liquid line from twin_liquid_corner.py (at 1295.74 bar the feed
// splits at 410.3 K and is one liquid at 410.7 K); the heavy oil's from heavy_oil_two_liquids.py
// (the second liquid's line crosses the top of the range, 1e5 bar, at 269.902613132 K, which
// bounds the cricondenbar's qualifier; the walk of flashes that ends the trace there locates it
// to some 1e-8, its row within 1e-5 K). The oils with P30 from heavy_pseudo_corners.py: their
// second liquids (MW 112.36, lean in P30, and MW 34.96, rich in methane) lay beyond the reach of
// the bubble points' stability tests. The first oil printed bubble rows at 52.5 K and 51.118 K
// past its corner (the feed's distance to the second liquid there -1.1e-4 and -1.9e-3), the
// second printed rows at 42.5 K and 41.704 K (-4.9e-3 and -1.15e-2) and then the second
// liquid's line without the corner. Their cricondenbars, 112.4788 and 404.4665 bar, are the
// bubble pressures' maxima at 523.18 K and 481.41 K.
INSTANTIATE_TEST_SUITE_P(
    Fluids, LeftBoundary,
    ::testing::Values(
        LeftBoundaryCase{
            "twins_A_first", twin_deck(true, false), "Incipient Phase Change: 355.195 K, 24.9242 bar", 355.1951578536,
            24.92423506071e5, 1295.74e5, 410.3, 410.7,
            "Cricondenbar: 100000 bar (the upper limit of the trace's pressure range: the boundary goes on above it)"},
        LeftBoundaryCase{
            "twins_B_first", twin_deck(false, false), "Incipient Phase Change: 355.195 K, 24.9242 bar", 355.1951578536,
            24.92423506071e5, 1295.74e5, 410.3, 410.7,
            "Cricondenbar: 100000 bar (the upper limit of the trace's pressure range: the boundary goes on above it)"},
        LeftBoundaryCase{
            "twins_A_as_two_copies", twin_deck(true, true), "Incipient Phase Change: 355.195 K, 24.9242 bar",
            355.1951578536, 24.92423506071e5, 1295.74e5, 410.3, 410.7,
            "Cricondenbar: 100000 bar (the upper limit of the trace's pressure range: the boundary goes on above it)"},
        LeftBoundaryCase{"heavy_oil_K", kHeavyTail, "Incipient Phase Change: 232.056 K, 4.2669 bar", 232.055591166671,
                         426690.416413333, 1e10, 269.902603132, 269.902623132,
                         "Cricondenbar: 18.6737 bar (for temperatures above 269.903 K)"},
        LeftBoundaryCase{"heavy_oil_reversed_and_scaled", kHeavyTailReversed,
                         "Incipient Phase Change: 232.056 K, 4.2669 bar", 232.055591166671, 426690.416413333, 1e10,
                         269.902603132, 269.902623132, "Cricondenbar: 18.6737 bar (for temperatures above 269.903 K)"},
        LeftBoundaryCase{"heavy_oil_F300_as_two_copies", kHeavyTailF300Twice,
                         "Incipient Phase Change: 232.056 K, 4.2669 bar", 232.055591166671, 426690.416413333, 1e10,
                         269.902603132, 269.902623132, "Cricondenbar: 18.6737 bar (for temperatures above 269.903 K)"},
        LeftBoundaryCase{"heavy_oil_F", kHeavyTailF, "Incipient Phase Change: -41.9699 F, 4.2669 bar", 232.055591166671,
                         426690.416413333, 1e10, 269.902603132, 269.902623132,
                         "Cricondenbar: 18.6737 bar (for temperatures above 26.1547 F)"},
        LeftBoundaryCase{"pseudo_oil_lean_liquid", pseudo_deck("0.30 0.10 0.45 0.15"),
                         "Incipient Phase Change: 52.6295 K, 5.47309e-06 bar", 52.62949992892, 0.5473086303343, 1e10,
                         62.612715897, 62.612735897, "Cricondenbar: 112.479 bar (for temperatures above 62.6127 K)",
                         3e-7},
        LeftBoundaryCase{"pseudo_oil_methane_liquid", pseudo_deck("0.70 0.10 0.05 0.15"),
                         "Incipient Phase Change: 43.1339 K, 1.04002e-07 bar", 43.13392348961, 0.010400239323, 1e10,
                         61.6164353557, 61.6164553557, "Cricondenbar: 404.466 bar (for temperatures above 61.6164 K)",
                         3e-7}),
    [](const ::testing::TestParamInfo<LeftBoundaryCase>& info) { return std::string(info.param.name); });

// A state that a step of the trace reaches inside the two-phase region (the feed split into two
// liquids, and still split a millionth away in T and in P) is no row: the trace stops there,
// naming the state in the trace's units and the split's liquid mole fraction. The heavy oil's
// splits at two such states, where its traces in K and in F once stopped, from
// heavy_oil_two_liquids.py (the same amount of the F300 liquid 1 % either side in pressure; to 6
// printed digits, either phase the one labelled liquid).
TEST(EnvelopeStopsInside, a_split_inside_the_two_phase_region_is_no_row_and_stops_the_trace)
{
    struct Case {
        const std::string* deck;
        double t, p;  // K, Pa
        const char* where;
        double amount;
    };
    const Case cases[] = {{&kHeavyTail, 152.37965152222228, 157430.32603712252, "152.38 K and 1.5743 bar", 0.32268907},
                          {&kHeavyTailF, 153.09231567964795, 143182.51959870177, "-184.104 F and 1.43183 bar",
                           0.32128166}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The deck without its own trace.
        LabRun run(c.deck->substr(0, c.deck->rfind("P-T\n")));
        PVTCell& cell = run.lab.cell();
        EnvPT pt;
        ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
        pt.start_work(cell);
        cell.set_temperature(value_in_si(c.t, cell.temperature.unit));
        cell.set_pressure(value_in_si(c.p, cell.pressure.unit));
        cell.flash();
        ASSERT_EQ(cell.phase_count, 2);
        EXPECT_FALSE(pt.record_point(cell, 0.5));
        EXPECT_EQ(pt.point_count(), 0u);
        const std::string stop = "The phase envelope is incomplete: its trace stopped at " + std::string(c.where) +
                                 "\nbecause the feed is two phases there (liquid mole fraction ";
        ASSERT_EQ(pt.incomplete.rfind(stop, 0), 0u) << pt.incomplete;
        const double x = std::strtod(pt.incomplete.c_str() + stop.size(), nullptr);
        EXPECT_LE(std::min(std::fabs(x - c.amount), std::fabs(1.0 - x - c.amount)), 1e-6) << pt.incomplete;
        // Nothing more is recorded after the stop.
        EXPECT_FALSE(pt.record_point(cell, 0.5));
        EXPECT_EQ(pt.point_count(), 0u);
    }
}

// Water, methane and n-decane (Peng-Robinson, kij 0.5 for water with either hydrocarbon): down
// in temperature as the pressure rises, the dew points of a hydrocarbon liquid (MW 58.52) meet
// those of liquid water (MW 18.012) at a corner, which the trace passes twice, up the water
// line and back down it from the top of the range. In C and MPa the corner was listed twice;
// in K and bar the first pass stepped over it (the hydrocarbon liquid's line, solved in one
// move at the water line's temperature 0.2 K past the corner, did not converge) and the
// second printed its hydrocarbon row twice, 3e-8 apart. In every writing each pass now holds
// the corner's two rows once, at the independent corner of water_decane_methane_corner.py
// beside this test (the gas feed saturated with both liquids, 40 digits; the rows within 1e-7
// of it, their incipient phases' molecular weights within 1e-5), and the corner is listed once.
struct WaterCornerCase {
    const char* name;
    std::string deck;
    const char* line;
};

void PrintTo(const WaterCornerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaterDecaneCorner : public ::testing::TestWithParam<WaterCornerCase> {};

TEST_P(WaterDecaneCorner, each_pass_holds_the_corner_once_and_it_is_listed_once)
{
    const WaterCornerCase& c = GetParam();
    LabRun run(c.deck);
    const std::string out = run.output();
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    const double t = 542.7227374646, p = 135.5744940442e5;
    const double water_mw = 18.0122, liquid_mw = 58.5224;
    const std::string line = std::string("Incipient Phase Change: ") + c.line + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("Incipient Phase Change: "), out.rfind("Incipient Phase Change: ")) << out;
    // The dew rows at the corner, in order: the hydrocarbon liquid's, then the water's, on
    // either pass.
    std::vector<double> corner_mw;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        if (std::fabs(pt->temperatures[i].value / t - 1.0) > 1e-7 || std::fabs(pt->pressures[i].value / p - 1.0) > 1e-7)
            continue;
        EXPECT_LT(pt->liquid_fractions[i], 1e-5) << i;
        corner_mw.push_back(pt->liquid_mw[i]);
    }
    ASSERT_EQ(corner_mw.size(), 4u) << out;
    for (std::size_t k = 0; k < 4; ++k) {
        const double mw = k % 2 == 0 ? liquid_mw : water_mw;
        EXPECT_NEAR(corner_mw[k], mw, mw * 1e-5) << k;
    }
}

// The mixture as written in K and bar, and retyped in C and MPa.
INSTANTIATE_TEST_SUITE_P(
    Writings, WaterDecaneCorner,
    ::testing::Values(
        WaterCornerCase{"K_bar",
                        "CHAR FLUID\nEOS PR\nComp   MW       TC      PC      AF\n                K       bar\n"
                        "H2O    18.015   647.14  220.64  0.344\nC1     16.043   190.56  45.99   0.011\n"
                        "N-C10  142.285  617.7   21.1    0.49\nBIPS   H2O  C1\nC1     0.5\nN-C10  0.5  0.0\nEND\n"
                        "MIX FEED 0.4 0.3 0.3\nTEMP 350.0 K\nPRES 20.0 bar\nP-T\n",
                        "542.723 K, 135.574 bar"},
        WaterCornerCase{"C_MPa",
                        "CHAR FLUID\nEOS PR\nComp   MW       TC      PC      AF\n                C       MPa\n"
                        "H2O    18.015   373.99  22.064  0.344\nC1     16.043   -82.59  4.599   0.011\n"
                        "N-C10  142.285  344.55  2.11    0.49\nBIPS   H2O  C1\nC1     0.5\nN-C10  0.5  0.0\nEND\n"
                        "MIX FEED 0.4 0.3 0.3\nTEMP 76.85 C\nPRES 2.0 MPa\nP-T\n",
                        "269.573 C, 13.5574 MPa"}),
    [](const ::testing::TestParamInfo<WaterCornerCase>& info) { return std::string(info.param.name); });

// CO2 and n-decane rich in CO2 (kij 0.1): a liquid a little heavier than the feed takes over the
// boundary from the gas at a corner, and its line rises from there past its critical point to the
// top of the range. The trace's bracket between the last grid temperature with a bubble point and
// the first without closes on the corner from the bubble line; at the far side's temperature and
// the near side's pressure the feed splits off some millionths of the second liquid, how many
// depending on where the bisection's last step fell, that is on the grid (the unit of
// temperature). Above a millionth the trace stopped there ("Doubtful ... the feed is two phases
// there"), printing neither the corner, the liquid-liquid line and its critical point, nor the
// qualifier of the cricondenbar: PR77 at 0.9 in K, C and R but not in F; PR at 0.89 stopped in
// K and C, and in R it printed no corner (its bracket's far side made no mark of the jump, and
// the boundary step from the bubble point passed the corner unseen). The independent values are
// those of pt_second_liquid_corner.py beside this test (40 digits): the corner, where the feed is
// saturated with the gas and the second liquid at once; the liquid-liquid critical point, from
// the criticality conditions of the Helmholtz energy; the cricondenbar, the largest pressure of
// the upper dew points; and the temperature where the liquid-liquid line crosses 1e5 bar, above
// which the boundary exceeds it.
struct StartCase {
    const char* name;
    const char* eos;
    double co2;
    const char* start;              // TEMP of the deck, in the unit the trace's grid steps in
    double corner_t, corner_p;      // K, bar
    double critical_t, critical_p;  // the liquid-liquid critical point (K, bar)
    double cricondenbar, above_t;   // bar, K
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

// A temperature (K) in the unit of the deck's start.
double in_start_unit(double t, const std::string& unit)
{
    if (unit == "F") return t * 1.8 - 459.67;
    if (unit == "R") return t * 1.8;
    if (unit == "C") return t - 273.15;
    return t;
}

// The temperatures and pressures of an output's lines of one kind ("Critical Point: " ...),
// written "T U, P bar".
std::vector<std::pair<double, double>> special_lines(const std::string& out, const std::string& kind)
{
    std::vector<std::pair<double, double>> lines;
    for (std::size_t at = out.find("\n" + kind); at != std::string::npos; at = out.find("\n" + kind, at + 1)) {
        double t = 0.0, p = 0.0;
        if (std::sscanf(out.c_str() + at + 1 + kind.size(), "%lf %*s %lf bar", &t, &p) == 2) lines.emplace_back(t, p);
    }
    return lines;
}

class CornerFromAnyStart : public ::testing::TestWithParam<StartCase> {};

// The trace is complete and prints the corner, the liquid-liquid critical point beside the
// gas-liquid one, and the cricondenbar qualified by the temperature where the liquid-liquid line
// crosses the top of the range, each to half a unit of its last printed digit.
TEST_P(CornerFromAnyStart, the_corner_and_the_liquid_liquid_line_are_traced_whatever_the_grid)
{
    const StartCase& c = GetParam();
    const std::string unit = std::string(c.start).substr(std::string(c.start).rfind(' ') + 1);
    char feed[64];
    std::snprintf(feed, sizeof feed, "MIX FEED %.2f %.2f\n", c.co2, 1.0 - c.co2);
    LabRun run(std::string("EOS ") + c.eos +
               "\nCHAR FL0\nComp   MW       TC      PC     AF      VT\n                K       bar\n"
               "CO2    44.01    304.12  73.74  0.225   0\nNC10   142.285  617.7   21.1   0.4923  0\n"
               "BIPS   CO2\nNC10   0.1\nEND\n" +
               feed + "TEMP " + c.start + "\nPRES 50 bar\nP-T\n");
    const std::string out = run.output();
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    EXPECT_EQ(run.counters.errors, 0) << out;
    auto near = [](double printed, double independent) {
        return std::fabs(printed - independent) <= half_unit_of(independent);
    };
    const auto corners = special_lines(out, "Incipient Phase Change: ");
    ASSERT_EQ(corners.size(), 1u) << out;
    const double corner_t = in_start_unit(c.corner_t, unit);
    EXPECT_TRUE(near(corners[0].first, corner_t)) << corners[0].first << " " << corner_t;
    EXPECT_TRUE(near(corners[0].second, c.corner_p)) << corners[0].second << " " << c.corner_p;
    // The gas-liquid critical point and the liquid-liquid one, the colder.
    const auto critical = special_lines(out, "Critical Point: ");
    ASSERT_EQ(critical.size(), 2u) << out;
    const auto& ll = critical[0].first < critical[1].first ? critical[0] : critical[1];
    const double critical_t = in_start_unit(c.critical_t, unit);
    EXPECT_TRUE(near(ll.first, critical_t)) << ll.first << " " << critical_t;
    EXPECT_TRUE(near(ll.second, c.critical_p)) << ll.second << " " << c.critical_p;
    double bar = 0.0, above = 0.0;
    const std::size_t at = out.find("\nCricondenbar: ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at + 15, "%lf bar (for temperatures above %lf", &bar, &above), 2) << out;
    EXPECT_TRUE(near(bar, c.cricondenbar)) << bar << " " << c.cricondenbar;
    const double above_t = in_start_unit(c.above_t, unit);
    EXPECT_TRUE(near(above, above_t)) << above << " " << above_t;
}

INSTANTIATE_TEST_SUITE_P(CO2Decane, CornerFromAnyStart,
                         ::testing::Values(StartCase{"PR77_K", "PR77", 0.9, "300 K", 272.1636903302, 32.33012808308,
                                                     279.1871483997, 196.147116441, 187.6707022948, 414.6931648178},
                                           StartCase{"PR77_F", "PR77", 0.9, "80.33 F", 272.1636903302, 32.33012808308,
                                                     279.1871483997, 196.147116441, 187.6707022948, 414.6931648178},
                                           StartCase{"PR_R", "PR", 0.89, "540 R", 272.6884406177, 32.76462203135,
                                                     273.0947204644, 51.79726402221, 190.1872668405, 412.679620487}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The boundary step from the corner's bubble point up to the top of the range, as the trace in K
// took it (PR77 at 0.9): the far side of the bracket, 3e-6 K colder than the near side, marked no
// jump, its flash at the corner's pressure splitting off 2e-6 of the second liquid. The step's
// first change lies at the corner, its far side some millionths of that liquid inside the
// two-phase region with no single phase a millionth away; it stopped the trace there. It is the
// second liquid's line at the corner now, and the step follows that line to the top (lowered to
// 100 bar here, where the step's sub-steps follow the boundary without the trace's saturation
// curve). The independent values are those of pt_second_liquid_corner.py: the corner's second
// row within 1e-8 of it, its incipient phase the second liquid (MW to 1e-6), the rows on the line
// between the corner and the liquid-liquid critical point, the row on the top within 1e-6 in T.
TEST(CornerFromAnyStart, a_boundary_step_from_the_corner_follows_the_second_liquids_line)
{
    LabRun run("EOS PR77\nCHAR FL0\nComp   MW       TC      PC     AF      VT\n                K       bar\n"
               "CO2    44.01    304.12  73.74  0.225   0\nNC10   142.285  617.7   21.1   0.4923  0\n"
               "BIPS   CO2\nNC10   0.1\nEND\nMIX FEED 0.9 0.1\nTEMP 300 K\n");
    PVTCell& cell = run.lab.cell();
    EnvPT pt;
    ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer));
    pt.start_work(cell);
    pt.upper_pressure = value_in_si(100e5, cell.pressure.unit);
    const double t = 272.1636903302, p = 32.33012808308e5;
    ASSERT_TRUE(bubble_point_from_the_gas_below(cell, 272.163691, 32.3e5));
    ASSERT_NEAR(cell.pressure.value, p, p * 1e-7);
    ASSERT_TRUE(pt.record_point(cell, 0.5));
    cell.set_temperature(value_in_si(272.163688, cell.temperature.unit));
    cell.set_pressure(pt.upper_pressure);
    cell.flash();
    ASSERT_EQ(cell.phase_count, 2);
    pt.step_along_boundary(cell);
    EXPECT_TRUE(pt.incomplete.empty()) << pt.incomplete;

    ASSERT_GE(pt.point_count(), 4u);
    EXPECT_NEAR(pt.temperatures[1].value, t, t * 1e-8);
    EXPECT_NEAR(pt.pressures[1].value, p, p * 1e-8);
    EXPECT_NEAR(pt.gas_mw[0], 44.0143168, 1e-6);
    EXPECT_NEAR(pt.gas_mw[1], 56.2142492, 1e-6);
    for (std::size_t i = 1; i < pt.point_count(); ++i) {
        EXPECT_GT(pt.liquid_fractions[i], 1.0 - 1e-4) << i;
        EXPECT_GT(pt.temperatures[i].value, t * (1.0 - 1e-8)) << i;
        EXPECT_LT(pt.temperatures[i].value, 279.1871483997) << i;
    }
    EXPECT_EQ(pt.pressures.back().value, 100e5);
    EXPECT_NEAR(pt.temperatures.back().value, 274.6641055399, 274.6641055399 * 1e-6);
    EXPECT_NEAR(pt.gas_mw.back(), 54.9781323, 1e-5);
}

}  // namespace
}  // namespace torquinal
