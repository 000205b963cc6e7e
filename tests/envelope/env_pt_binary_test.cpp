#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>

#include "envelope_test_decks.h"
#include "equil/pvt_cell.h"
#include "support/lab_run.h"

// Near-ideal binaries, whose envelopes are narrow: near the critical point the saturation
// searches can hardly tell the incipient phase from the feed, and the trace passes from dew
// points to bubble points wherever it happens to (a grid temperature, a boundary step, a
// bisection). Peng-Robinson, kij 0. The independent values are those of
// binary_critical_points.py beside this test (the criticality conditions of the Helmholtz
// energy, and the largest saturation pressure, in 40-digit arithmetic).

namespace torquinal {
namespace {

using envelope_testing::first_pt_tracer;
using testing::LabRun;

// A binary's characterisation, feed and cell temperature, ready for a "P-T".
std::string binary_deck(const std::string& first, const std::string& second, const std::string& z1,
                        const std::string& temperature = "300 K")
{
    static const std::map<std::string, std::string> rows = {
        {"C1", "16.0425   190.555   45.98837   0.01131"}, {"C2", "30.07     305.4     48.839     0.098"},
        {"C3", "44.097    369.8     42.455     0.152"},   {"N2", "28.014    126.2     33.98      0.037"},
        {"CO2", "44.01     304.13    73.773     0.225"},
    };
    return "CHAR BIN\nComp   MW        Tc        Pc         AF\n                 K         bar\n" + first + "  " +
           rows.at(first) + "\n" + second + "  " + rows.at(second) + "\nEND\nMIX FEED " + z1 + " " +
           std::to_string(1.0 - std::stod(z1)) + "\nTEMP " + temperature + "\n";
}

// The number of times `text` occurs in `out`.
int occurrences(const std::string& out, const std::string& text)
{
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

struct CriticalCase {
    const char* first;
    const char* second;
    const char* z1;
    double t, p, z;    // the independent critical point: K, bar, Z
    const char* line;  // the "Critical Point" line, the independent values rounded
};

void PrintTo(const CriticalCase& c, std::ostream* os)
{
    *os << c.first << "/" << c.second << " " << c.z1;
}

class BinaryEnvelope : public ::testing::TestWithParam<CriticalCase> {};

// Each envelope holds one critical point, recorded as one single-phase row of the table and
// printed as one "Critical Point" line, at the independent critical point. The cases pass it
// where the trace meets it in turn: a grid temperature's single-phase stretch between a dew
// and a bubble point (C2/C3 50/50, N2/C1), a close bracket at a grid temperature (CO2/C1, C1
// with a little C3), a boundary step from the cricondentherm (C2/C3 2/98), and a pair of
// saturation points both beyond the critical point, the one found as a dew point so close to
// it that its kind is rounding (C1/C3 38/62: the critical row goes before it, so that the
// pressures still rise to the cricondenbar). Once none of them printed a critical point, or
// printed one off in its fifth digit.
TEST_P(BinaryEnvelope, prints_one_critical_point_at_the_independent_one)
{
    const CriticalCase& c = GetParam();
    LabRun run(binary_deck(c.first, c.second, c.z1) + "P-T\nEND\n");
    const std::string out = run.output();
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
    EXPECT_EQ(occurrences(out, "Critical Point: "), 1) << out;
    EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos) << out;
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    std::size_t rows = 0, at = 0;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        if (pt->phase_codes[i] != 0) continue;
        ++rows;
        at = i;
    }
    ASSERT_EQ(rows, 1u) << out;
    // Solved from the criticality conditions, to 1e-8 of the independent point.
    EXPECT_TRUE(pt->critical_point_at(at));
    EXPECT_NEAR(pt->temperatures[at].value, c.t, c.t * 1e-8);
    EXPECT_NEAR(pt->pressures[at].value, c.p * 1e5, c.p * 1e5 * 1e-8);
    EXPECT_NEAR(pt->liquid_z[at], c.z, c.z * 1e-6);
    // Between the branches: a dew point before it and a bubble point after it (the next but
    // one when the next is a saturation point so close that its kind is rounding).
    ASSERT_GT(at, 0u);
    ASSERT_LT(at + 2, pt->point_count());
    EXPECT_EQ(pt->liquid_fractions[at - 1], 0.0);
    EXPECT_TRUE(pt->liquid_fractions[at + 1] == 1.0 || pt->liquid_fractions[at + 2] == 1.0);
}

INSTANTIATE_TEST_SUITE_P(NearIdealBinaries, BinaryEnvelope,
                         ::testing::Values(CriticalCase{"C2", "C3", "0.5", 343.721254693, 49.5296576051, 0.3223896215,
                                                        "Critical Point: 343.721 K, 49.5297 bar"},
                                           CriticalCase{"N2", "C1", "0.5", 162.875331762, 50.2621901404, 0.3276273596,
                                                        "Critical Point: 162.875 K, 50.2622 bar"},
                                           CriticalCase{"CO2", "C1", "0.1", 207.478677392, 57.1103374856, 0.3060055496,
                                                        "Critical Point: 207.479 K, 57.1103 bar"},
                                           CriticalCase{"C1", "C3", "0.995", 193.088413769, 48.0619661035, 0.3058803551,
                                                        "Critical Point: 193.088 K, 48.062 bar"},
                                           CriticalCase{"C2", "C3", "0.02", 368.921874651, 42.7920907407, 0.3084206018,
                                                        "Critical Point: 368.922 K, 42.7921 bar"},
                                           CriticalCase{"C1", "C3", "0.38", 337.581507797, 73.7901715098, 0.4104950368,
                                                        "Critical Point: 337.582 K, 73.7902 bar"},
                                           // Carbon dioxide with propane: at 50 and 70 % CO2 the
                                           // trace steps from the cricondentherm straight to a
                                           // bubble point 2 % higher in pressure, past the upper
                                           // dew points and the critical point between them,
                                           // which was not printed.
                                           CriticalCase{"CO2", "C3", "0.3", 355.293772667, 53.7930701791, 0.3372209849,
                                                        "Critical Point: 355.294 K, 53.7931 bar"},
                                           CriticalCase{"CO2", "C3", "0.5", 343.278736124, 61.3591486852, 0.3465411057,
                                                        "Critical Point: 343.279 K, 61.3591 bar"},
                                           CriticalCase{"CO2", "C3", "0.7", 329.095655898, 68.0478978352, 0.3437202556,
                                                        "Critical Point: 329.096 K, 68.0479 bar"},
                                           CriticalCase{"CO2", "C3", "0.9", 312.806378127, 72.6384161653, 0.3246479566,
                                                        "Critical Point: 312.806 K, 72.6384 bar"},
                                           // The pair lies within 0.15 % and Newton's method does
                                           // not settle from its means, only from its bubble point.
                                           CriticalCase{"CO2", "C3", "0.95", 308.487662386, 73.309487377, 0.3167570975,
                                                        "Critical Point: 308.488 K, 73.3095 bar"}));

// Fluids of the component library whose traces pass from a dew point to a bubble point in a
// long step (Peng-Robinson unless an RK deck says otherwise). What the boundary passes between
// the two rows is found between them and printed: the critical point, solved from the
// criticality conditions, or the phase inversion where the feed and the incipient phase have
// the same density, bracketed by a dew and a bubble point at one temperature to 1e-9. None of
// these lines was printed. The independent values: pass_critical_points.py (criticality
// conditions, 60 digits) and phase_inversion_points.py (saturation with equal mass densities,
// 40 digits), beside this test.
struct PassCase {
    const char* name;
    const char* deck;
    const char* line;
    int kind;          // 0 a critical point, 1 a phase inversion
    double t, p;       // the independent point: K, bar
    double density;    // at a phase inversion, both phases' density there (g/cm3)
    // Where the boundary jumps at one temperature from a bubble point to a dew point (0 for
    // none): K, and both pressures (bar).
    double jump_t = 0.0, jump_bubble = 0.0, jump_dew = 0.0;
};

void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(LongPass, prints_what_the_boundary_passes_at_the_independent_point)
{
    const PassCase& c = GetParam();
    LabRun run(std::string(c.deck) + "P-T\nEND\n");
    const std::string out = run.output();
    EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "Critical Point: "), c.kind == 0 ? 1 : 0) << out;
    EXPECT_EQ(occurrences(out, "Phase Inversion: "), c.kind == 1 ? 1 : 0) << out;
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    const double t = c.t, p = c.p * 1e5;
    std::size_t found = 0;
    for (std::size_t i = 1; i < pt->point_count(); ++i) {
        if (c.kind == 0) {
            if (!pt->critical_point_at(i)) continue;
            ++found;
            // Solved to 1e-10 from the criticality conditions; the independent values carry the
            // library's rounding of nothing, so they agree to far below the printed digits.
            EXPECT_NEAR(pt->temperatures[i].value, t, t * 1e-8);
            EXPECT_NEAR(pt->pressures[i].value, p, p * 1e-7);
            // Between a dew point and a bubble point (states of a walk of flashes along the
            // boundary carry millionths of their incipient phase).
            EXPECT_LT(pt->liquid_fractions[i - 1], 1e-4);
            ASSERT_LT(i + 1, pt->point_count());
            EXPECT_GT(pt->liquid_fractions[i + 1], 1.0 - 1e-4);
            continue;
        }
        // A dew point and a bubble point at one temperature: the incipient phase is the denser
        // one before and the lighter one after, and its K-values are each other's inverse.
        const std::size_t j = i - 1;
        if (!(pt->liquid_fractions[j] == 0.0 && pt->liquid_fractions[i] == 1.0 &&
              std::fabs(std::log(pt->temperatures[i].value / pt->temperatures[j].value)) <= 1e-8))
            continue;
        ++found;
        auto density = [&](std::size_t k, bool liquid) {
            const double mw = liquid ? pt->liquid_mw[k] : pt->gas_mw[k];
            const double z = liquid ? pt->liquid_z[k] : pt->gas_z[k];
            return mw * pt->pressures[k].value / (8314.46261815324 * pt->temperatures[k].value * z) / 1000.0;
        };
        // The feed is the gas of a dew point and the liquid of a bubble point: the rows around
        // the pair (the grid's) have the feed lighter than the incipient phase before it and
        // denser after it; the pair has both at the independent density.
        ASSERT_GT(j, 0u);
        ASSERT_LT(i + 1, pt->point_count());
        EXPECT_EQ(pt->liquid_fractions[j - 1], 0.0);
        EXPECT_LT(density(j - 1, false), density(j - 1, true) - 1e-3);
        EXPECT_EQ(pt->liquid_fractions[i + 1], 1.0);
        EXPECT_GT(density(i + 1, true), density(i + 1, false) + 1e-3);
        for (const std::size_t k : {j, i}) {
            EXPECT_NEAR(pt->temperatures[k].value, t, t * 1e-8);
            EXPECT_NEAR(pt->pressures[k].value, p, p * 1e-6);
            EXPECT_NEAR(density(k, true), c.density, 1e-6);
            EXPECT_NEAR(density(k, false), c.density, 1e-6);
        }
        EXPECT_LE(std::fabs(pt->ln_k_max[j] + pt->ln_k_min[i]), 1e-4);
        EXPECT_LE(std::fabs(pt->ln_k_max[i] + pt->ln_k_min[j]), 1e-4);
    }
    EXPECT_EQ(found, 1u) << out;

    // Every row is a saturation point of the feed: its gas on a dew row, its liquid on a
    // bubble row. (A walk of flashes along an isobar that stopped inside a three-phase region
    // recorded negative flashes, neither phase the feed, as dew rows.)
    std::size_t first = pt->point_count();
    for (std::size_t i = 0; i < pt->point_count() && first == pt->point_count(); ++i)
        if (pt->liquid_fractions[i] == 0.0) first = i;
    ASSERT_LT(first, pt->point_count());
    const double feed_mw = pt->gas_mw[first];
    int bubble = -1, dew = -1;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        const double ti = pt->temperatures[i].value;
        const bool at_jump = std::fabs(ti - c.jump_t) <= 1e-4;
        if (pt->liquid_fractions[i] == 0.0 && !pt->critical_point_at(i)) {
            EXPECT_NEAR(pt->gas_mw[i], feed_mw, 1e-6 * feed_mw) << "dew row at " << ti << " K";
            if (at_jump) dew = int(i);
        } else if (pt->liquid_fractions[i] == 1.0) {
            EXPECT_NEAR(pt->liquid_mw[i], feed_mw, 1e-6 * feed_mw) << "bubble row at " << ti << " K";
            if (at_jump) bubble = int(i);
        }
    }
    if (c.jump_t == 0.0) return;
    ASSERT_GE(bubble, 0) << out;
    ASSERT_EQ(dew, bubble + 1) << out;
    EXPECT_NEAR(pt->pressures[std::size_t(bubble)].value, c.jump_bubble * 1e5, c.jump_bubble * 1e5 * 1e-5);
    EXPECT_NEAR(pt->pressures[std::size_t(dew)].value, c.jump_dew * 1e5, c.jump_dew * 1e5 * 1e-5);
}

const char* const kWaterGases = "CHAR W\nComp    MW     TC     PC     AF\n               K      bar\nH2O\nCO2\nC1\nBIPS H2O CO2\nCO2 0.2\nC1 0.5 0.1\nEND\n"
                                "MIX FEED 0.4 0.5 0.1\nTEMP 350 K\n";

INSTANTIATE_TEST_SUITE_P(
    LibraryFluids, LongPass,
    ::testing::Values(
        // Kmin/Kmax 0.98 on both rows, 2755 and 2965 bar.
        PassCase{"C1_NC10_kij", "CHAR W\nComp    MW     TC     PC     AF\n               K      bar\nC1\nN-C10\nBIPS C1\nN-C10 0.5\nEND\n"
                                "MIX FEED 0.9 0.1\nTEMP 300 K\n",
                 "Critical Point: 593.541 K, 2840.24 bar", 0, 593.541400477, 2840.23885479, 0.0},
        // From an upper dew point (Kmin/Kmax 0.70) to a bubble point (0.87): the critical point of
        // the hydrocarbon-rich phase, with the water as a phase that would need a negative amount.
        // Below it the bubble points of that liquid end where the boundary jumps, at one
        // temperature, to the water's dew point (water_jump_points.py, 40 digits, at 518.074185 K;
        // the pressures rise 8.8 bar/K there, so 1e-4 K moves them by less than 1e-5).
        PassCase{"H2O_NC10_C1", "CHAR W\nComp    MW     TC     PC     AF\n               K      bar\nH2O\nN-C10\nC1\nEND\n"
                                "MIX FEED 0.5 0.3 0.2\nTEMP 368.15 K\n",
                 "Critical Point: 557.752 K, 85.4545 bar", 0, 557.751526866, 85.4545203006, 0.0, 518.074185,
                 100.859462987, 144.895067383},
        // At a grid temperature the trace steps from a dew point to the critical point, which the
        // flash split toward water with a negative amount: it was recorded as that split (a
        // dew row of water) and printed as no critical point.
        PassCase{"H2O_NC10_C1_methane_rich", "CHAR W\nComp    MW     TC     PC     AF\n               K      bar\nH2O\nN-C10\nC1\nEND\n"
                                             "MIX FEED 0.1 0.2 0.7\nTEMP 368.15 K\n",
                 "Critical Point: 495.867 K, 205.173 bar", 0, 495.866655553, 205.173140911, 0.0},
        // Between 585 K, 1370 bar and 587.5 K, 1536 bar the liquid fraction flips from 0 to 1
        // far from a critical point (Kmin/Kmax 0.045).
        PassCase{"H2O_CO2_C1_PR", kWaterGases, "Phase Inversion: 586.674 K, 1480.23 bar", 1, 586.673874812,
                 1480.23420329, 0.6924702427},
        // The deck of the e2e case envelope_pt_top_of_range: Redlich-Kwong, the cell in C.
        PassCase{"H2O_CO2_C1_RK", "EOS RK\nCHAR W\nComp    MW     TC     PC     AF\n               K      bar\nH2O\nCO2\nC1\nBIPS H2O CO2\nCO2 0.2\n"
                                  "C1 0.5 0.1\nEND\nMIX FEED 0.4 0.5 0.1\nTEMP 76.85 C\n",
                 "Phase Inversion: 256.23 C, 1070.01 bar", 1, 529.379542177, 1070.00564717, 0.6374160474}));

struct CricondenbarCase {
    const char* z1;
    double t, p;       // the independent cricondenbar: K, bar
    const char* line;  // the "Cricondenbar" line, the independent pressure rounded
};

void PrintTo(const CricondenbarCase& c, std::ostream* os)
{
    *os << "C1/C3 " << c.z1;
}

class BinaryCricondenbar : public ::testing::TestWithParam<CricondenbarCase> {};

// The cricondenbar is the largest saturation pressure of the upper branch, wherever it lies:
// between the critical point and the next grid temperature (C1/C3 99/1: the critical point is
// the highest recorded point), between a grid temperature and the critical point next to it
// (C1/C3 98.5/1.5), or between two grid temperatures far from it (C1/C3 38/62). The printed
// line is the independent maximum rounded; the first two printed the critical point's or a
// grid point's pressure.
TEST_P(BinaryCricondenbar, is_the_independent_maximum_next_to_the_critical_point_too)
{
    const CricondenbarCase& c = GetParam();
    LabRun run(binary_deck("C1", "C3", c.z1, "150 K") + "P-T\nEND\n");
    const std::string out = run.output();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    // Located to 1e-7 of the temperature, where the pressure is flat to far more digits.
    EXPECT_NEAR(pt->cricondenbar_pressure.value, c.p * 1e5, c.p * 1e5 * 1e-8);
    EXPECT_NEAR(pt->cricondenbar_temperature.value, c.t, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    MethanePropane, BinaryCricondenbar,
    ::testing::Values(CricondenbarCase{"0.99", 196.6071083, 50.6735925124, "Cricondenbar: 50.6736 bar\n"},
                      CricondenbarCase{"0.985", 200.3793469, 53.3594127513, "Cricondenbar: 53.3594 bar\n"},
                      CricondenbarCase{"0.38", 327.3409239, 76.6586272571, "Cricondenbar: 76.6586 bar\n"}));

struct NearPureCase {
    const char* first;
    const char* second;
    const char* z1;
    double bar_t, bar_p;        // the independent cricondenbar: K, bar
    double therm_t, therm_p;    // the independent cricondentherm: K, bar
    const char* therm_line;     // the lines, the independent values rounded
    const char* bar_line;
    const char* critical_line;
};

void PrintTo(const NearPureCase& c, std::ostream* os)
{
    *os << c.first << "/" << c.second << " " << c.z1;
}

class NearPureExtremes : public ::testing::TestWithParam<NearPureCase> {};

// Near-pure binaries turn in pressure and in temperature within hundredths of a kelvin of the
// critical point, closer than saturation searches at a given temperature converge (there the
// incipient phase can hardly be told from the feed): ethane with 2 % propane has its
// cricondenbar 1.8 mK above the critical temperature, with 1 % its cricondentherm 1.6 mK above
// it, and propane with 2 % ethane both within 1 mK of it. The lines printed the critical
// point's pressure (49.1627, 42.7921 bar) or temperature (306.348, 368.922 K) instead.
// Farther from pure (95/5, 90/10) the extremes lie far enough out for the searches; the
// independent values are those of near_pure_extremes.py (the boundary followed by the
// incipient phase's composition in 50-digit arithmetic), with the critical points.
// Below 70 K the sub-steps of ethane with 1 % propane cross the narrow two-phase region on
// their isobars, from a bubble point to the dew point at the same pressure: that dew point,
// the far side of the change found along the sub-step and the sub-step's end at once, was
// recorded twice, its liquid fraction (a flash a rounding past the boundary) printed as
// "-0.0000". Every point is recorded once, with its fraction within [0, 1].
TEST_P(NearPureExtremes, lie_next_to_the_critical_point_to_their_printed_digits)
{
    const NearPureCase& c = GetParam();
    LabRun run(binary_deck(c.first, c.second, c.z1) + "P-T\nEND\n");
    const std::string out = run.output();
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
    EXPECT_NE(out.find(std::string(c.therm_line) + "\n" + c.bar_line + "\n" + c.critical_line + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("-0.0000"), std::string::npos) << out;
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        EXPECT_GE(pt->liquid_fractions[i], 0.0) << i;
        EXPECT_LE(pt->liquid_fractions[i], 1.0) << i;
        if (i == 0) continue;
        EXPECT_FALSE(pt->temperatures[i].value == pt->temperatures[i - 1].value &&
                     pt->pressures[i].value == pt->pressures[i - 1].value)
            << "row " << i << " repeats the one before, at " << pt->temperatures[i].value << " K";
    }
    // At a maximum the variable is flat: its value to 1e-8 (the roots of the cubic carry
    // errors near 1e-11 next to the critical point), its place only to 1e-3 K and 1e-3 bar.
    ASSERT_FALSE(pt->cricondenbar_pressure.missing());
    EXPECT_NEAR(pt->cricondenbar_pressure.value, c.bar_p * 1e5, c.bar_p * 1e5 * 1e-8);
    EXPECT_NEAR(pt->cricondenbar_temperature.value, c.bar_t, 1e-3);
    double hottest = 0.0;
    for (const UnitValue& t : pt->temperatures) hottest = std::max(hottest, t.value);
    if (!pt->cricondentherm_temperature.missing()) {
        EXPECT_NEAR(pt->cricondentherm_temperature.value, c.therm_t, c.therm_t * 1e-8);
        EXPECT_NEAR(pt->cricondentherm_pressure.value, c.therm_p * 1e5, 100.0);
    } else {
        // Far enough from the critical point the hottest point of the trace is it.
        EXPECT_NEAR(hottest, c.therm_t, c.therm_t * 1e-8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EthanePropane, NearPureExtremes,
    ::testing::Values(NearPureCase{"C2", "C3", "0.98", 307.287927676, 49.1628588604, 307.292038297, 49.1588131109,
                                   "Cricondentherm: 307.292 K", "Cricondenbar: 49.1629 bar",
                                   "Critical Point: 307.286 K, 49.1627 bar"},
                      NearPureCase{"C2", "C3", "0.99", 306.348559376, 49.0051074543, 306.349618274, 49.0040687344,
                                   "Cricondentherm: 306.35 K", "Cricondenbar: 49.0051 bar",
                                   "Critical Point: 306.348 K, 49.0051 bar"},
                      NearPureCase{"C2", "C3", "0.02", 368.921038815, 42.7922169951, 368.922518641, 42.7911268814,
                                   "Cricondentherm: 368.923 K", "Cricondenbar: 42.7922 bar",
                                   "Critical Point: 368.922 K, 42.7921 bar"},
                      NearPureCase{"C2", "C3", "0.95", 310.051428778, 49.5873877412, 310.074821967, 49.5641942927,
                                   "Cricondentherm: 310.075 K", "Cricondenbar: 49.5874 bar",
                                   "Critical Point: 310.043 K, 49.5867 bar"},
                      NearPureCase{"C2", "C3", "0.9", 314.480267767, 50.1412213616, 314.559451556, 50.0623706057,
                                   "Cricondentherm: 314.559 K", "Cricondenbar: 50.1412 bar",
                                   "Critical Point: 314.46 K, 50.1401 bar"}));

// The cubic form of the criticality conditions is taken along the flattest mode of the feed's
// Gibbs surface; where that mode's eigenvalue changes sign (on the critical point) the form
// must not: at the independent critical point of CO2/C1 10/90 and 1e-4 either side of it in
// pressure, the eigenvalue passes 0 and the cubic form changes sign with the distance, so that
// Newton's method on the two converges there. The form once flipped with the eigenvalue, and
// no critical point of this fluid could be solved, even from itself.
TEST(BinaryEnvelopeCriticality, the_cubic_form_passes_the_critical_point_smoothly)
{
    LabRun run(binary_deck("CO2", "C1", "0.1") + "FLASH\n");
    PVTCell& cell = run.lab.cell();
    const double tc = 207.478677392, pc = 57.1103374856e5;
    double lambda[2], cubic[2];
    for (int side = 0; side < 2; ++side) {
        cell.temperature.value = tc;
        cell.pressure.value = pc * (side == 0 ? 1.0 - 1e-4 : 1.0 + 1e-4);
        cell.at_critical_point(0.0, &lambda[side], &cubic[side]);
    }
    EXPECT_LT(lambda[0] * lambda[1], 0.0);
    EXPECT_LT(cubic[0] * cubic[1], 0.0) << cubic[0] << " " << cubic[1];
    EXPECT_NEAR(cubic[0] / cubic[1], -1.0, 0.05);
    for (const double start : {1.0, 1.0 + 1e-4}) {
        cell.temperature.value = tc * start;
        cell.pressure.value = pc * start;
        ASSERT_TRUE(cell.solve_critical_point()) << start;
        EXPECT_NEAR(cell.temperature.value, tc, tc * 1e-9) << start;
        EXPECT_NEAR(cell.pressure.value, pc, pc * 1e-9) << start;
    }
}

}  // namespace
}  // namespace torquinal
