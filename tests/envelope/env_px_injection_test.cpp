// P-X studies of gas injection into reservoir oils traced whole: flue gas into a heavy oil, whose
// boundary leaves the range at the top twice, the crossover where CO2 into that oil makes the
// incipient liquid lighter than the feed, and CO2 next to its critical temperature into a gas in
// the writings that hold its own component at 0 or at 1e-12 in the feed.

#include "envelope/env_px.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "envelope_test_decks.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using envelope_testing::bar_table_rows;
using envelope_testing::first_px_tracer;
using envelope_testing::half_unit_of;
using testing::LabRun;

std::vector<std::pair<double, double>> special_lines(const std::string& out, const std::string& kind)
{
    return envelope_testing::feed_special_lines(out, kind);
}

// The output prints exactly one special line `kind`, at the independent (feed, bar), to half a unit
// of each printed digit.
void expect_one_line(const std::string& out, const std::string& kind, double feed, double bar)
{
    const auto lines = special_lines(out, kind);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_NEAR(lines[0].first, feed, half_unit_of(feed));
    EXPECT_NEAR(lines[0].second, bar, half_unit_of(bar));
}

// The output of P-X on the deck, whose trace completes.
std::string complete_trace(const std::string& deck)
{
    LabRun run(deck + "P-X\nEND\n");
    const EnvPX& px = first_px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    return run.output();
}

// The output prints the special line `kind` at the independent (feed, bar), to half a unit of each
// printed digit.
void expect_special_line(const std::string& out, const std::string& kind, double feed, double bar)
{
    bool found = false;
    for (const auto& [f, p] : special_lines(out, kind))
        found = found || (std::fabs(f - feed) <= half_unit_of(f) && std::fabs(p - bar) <= half_unit_of(p));
    EXPECT_TRUE(found) << kind << feed << " mole fraction feed, " << bar << " bar\n" << out;
}

// No row printed twice but the two rows of a phase inversion (one mixture and pressure, the
// liquid mole fraction 0 in one and 1 in the other).
void expect_rows_once(const std::vector<std::vector<double>>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[i][0] != rows[j][0] || rows[i][1] != rows[j][1] || rows[i][4] != rows[j][4]) continue;
            EXPECT_TRUE(j == i + 1 && rows[i][5] + rows[j][5] == 1.0 && rows[i][5] * rows[j][5] == 0.0)
                << "rows " << i << " and " << j << " at " << rows[i][1] << " feed, " << rows[i][4] << " bar";
        }
}

// No special line (a critical point, phase inversion or incipient phase change) printed twice.
void expect_special_lines_once(const std::string& out)
{
    std::istringstream lines(out.substr(0, out.find("Mole Frac Inj")));
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" mole fraction ") == std::string::npos) continue;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), line), 0) << line;
        seen.push_back(line);
    }
}

const std::string kHeavyOil = "EOS PR\nCHAR H\nComp     MW        Tc        Pc         AF\n"
                              "                   K         bar\n"
                              "N2       28.014    126.2     33.9439    0.0377\n"
                              "CO2      44.01     304.13    73.773     0.225\n"
                              "C1       16.0425   190.555   45.98837   0.01131\n"
                              "C2       30.07     305.4     48.839     0.098\n"
                              "C3       44.097    369.8     42.455     0.152\n"
                              "NC4      58.124    425.2     37.997     0.193\n"
                              "C7-12    125.0     590.0     26.0       0.38\n"
                              "C13-22   230.0     740.0     16.5       0.70\n"
                              "C23+     520.0     960.0     8.5        1.25\n"
                              "BIPS    N2       CO2      C1\nN2       0        -0.017   0.031\n"
                              "CO2      -0.017   0        0.105\nC1       0.031    0.105    0\n"
                              "C2       0.052    0.13     0\nC3       0.085    0.125    0\n"
                              "NC4      0.1      0.115    0\nC7-12    0.1      0.115    0.035\n"
                              "C13-22   0.1      0.115    0.045\nC23+     0.1      0.115    0.06\nEND\n"
                              "MIX FEED 0.002 0.01 0.22 0.03 0.03 0.03 0.18 0.25 0.248\n";

// Flue gas (N2/CO2 0.85/0.15) into a heavy oil at 345 K, the region injection studies work in. Its
// boundary runs from the oil's lower dew points (1e-11 bar) to the flue gas and back up, past
// the crossover where the incipient liquid becomes the lighter phase, round a nose in the
// mixture at 1.8e4 bar next to the flue gas and up through the top of the range (1e5 bar); it
// comes back below the top on the oil's side, where the dew line stands nearly vertical, and
// down to the oil's bubble point. The trace once ended "Doubtful ... the walk came back to a
// state from which it had gone on before", with the lower dew branch printed twice and no
// bubble point at zero injectant; now it is whole, every row once but for a phase inversion's
// two, with an infinite cricondenbar. Independent values (px_flue_gas.py, 30 digits): the oil's
// bubble point 76.97714018 bar, the top crossings at 0.000927571787 and 0.1609357817 of feed.
TEST(EnvPXInjection, flue_gas_into_a_heavy_oil_is_traced_whole)
{
    LabRun run(kHeavyOil + "MIX INJ 0.85 0.15 0 0 0 0 0 0 0\nTEMP 345 K\nP-X\nEND\n");
    const EnvPX& px = first_px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
    EXPECT_NE(out.find("\nCricondenbar: Infinite\n"), std::string::npos) << out;
    const std::vector<std::vector<double>> rows = bar_table_rows(out);
    ASSERT_FALSE(rows.empty()) << out;
    expect_rows_once(rows);
    // The last row is the oil's bubble point.
    EXPECT_EQ(rows.back()[0], 0.0);
    EXPECT_NEAR(rows.back()[4], 76.97714018, half_unit_of(76.97714018));
    EXPECT_EQ(rows.back()[5], 1.0);
    std::vector<double> top;
    for (const std::vector<double>& row : rows)
        if (row[4] == 1e5) top.push_back(row[1]);
    ASSERT_EQ(top.size(), 2u) << out;
    EXPECT_NEAR(top[0], 0.000927571787, half_unit_of(0.000927571787));
    EXPECT_NEAR(top[1], 0.1609357817, half_unit_of(0.1609357817));
}

// CO2 into the same oil at 335 K: on the dew points the arc follows next to the CO2 the incipient
// heavy liquid turns from the denser phase to the lighter one, and the rows' Liq and Gas columns
// swap; that crossover was passed between two rows with no line for it. It is now a "Phase
// Inversion" line, at the independent 0.0002922384007 of feed and 214.7273199 bar (px_flue_gas.py,
// where the saturation point's two phases have one mass density), with its two rows.
TEST(EnvPXInjection, the_crossover_of_the_incipient_liquid_next_to_the_co2_is_a_phase_inversion)
{
    LabRun run(kHeavyOil + "MIX INJ 0 1 0 0 0 0 0 0 0\nTEMP 335 K\nP-X\nEND\n");
    const EnvPX& px = first_px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    const auto inversions = special_lines(out, "Phase Inversion: ");
    ASSERT_FALSE(inversions.empty()) << out;
    EXPECT_NEAR(inversions[0].first, 0.0002922384007, half_unit_of(0.0002922384007)) << out;
    EXPECT_NEAR(inversions[0].second, 214.7273199, half_unit_of(214.7273199)) << out;
    expect_rows_once(bar_table_rows(out));
}

// CO2 0.05 K above its critical temperature into a gas (C1/C2/C3/NC7 0.70/0.15/0.10/0.05, PR, kij
// 0), with CO2 listed first in one characterisation of both fluids: at amount 0 in the feed the
// trace once ended "incomplete" at 74.3369 bar (it turned at the tip of the nose next to the
// CO2 onto a single-phase state), and the writings at 0 and at 1e-12 went on differently from the
// crossing of a grid mixture's line next to the critical point. Both now print the two critical
// mixtures of px_nose_corners.py (60 digits), 0.01557241296 feed at 74.66632336 bar and
// 0.09405391027 feed at 79.18334413 bar, and the same special points.
TEST(EnvPXInjection, co2_next_to_its_critical_temperature_gives_one_envelope_at_zero_and_at_a_trace_in_the_feed)
{
    const std::string charz = "EOS PR\nCHAR GAS\nComp    MW          Tc          Pc          AF\n"
                              "                    K           bar\n"
                              "CO2     44.01       304.13      73.773      0.225\n"
                              "C1      16.0425     190.555     45.98837    0.01131\n"
                              "C2      30.07       305.4       48.839      0.098\n"
                              "C3      44.097      369.8       42.455      0.152\n"
                              "NC7     100.204     540.2       27.4        0.35\nEND\n";
    const double independent[][2] = {{0.01557241296, 74.66632336}, {0.09405391027, 79.18334413}};
    std::vector<std::pair<double, double>> first;
    for (const char* co2 : {"0", "1e-12"}) {
        SCOPED_TRACE(co2);
        LabRun run(charz + "MIX FEED " + co2 + " 0.70 0.15 0.10 0.05\nMIX INJ 1 0 0 0 0\nTEMP 304.18 K\nP-X\nEND\n");
        const EnvPX& px = first_px_tracer(run.lab);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string out = run.output();
        const auto critical = special_lines(out, "Critical Point: ");
        ASSERT_EQ(critical.size(), 2u) << out;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(critical[k].first, independent[k][0], half_unit_of(independent[k][0]));
            EXPECT_NEAR(critical[k].second, independent[k][1], half_unit_of(independent[k][1]));
        }
        expect_rows_once(bar_table_rows(out));
        if (first.empty()) first = critical;
        EXPECT_EQ(critical, first);
    }
}

// CO2 0.33 K above its critical temperature into pure n-decane (PR, kij 0.1), with CO2 written at 0
// in the feed, as one characterisation of both fluids has it. Every mixture of the trace holds
// both components, but the pure feed at the end of the paths that locate the boundary between
// two rows held one, which the calculations treat as one component that never splits: each
// search bisected toward that end over some 500 halvings of the CO2's amount, and the trace
// stopped "incomplete" at 2.3219 bar after 4e6 Z-factor calculations. The writing with 1e-12 of
// CO2 in the feed went on up the dew branch to the critical point. Now the trace's feed holds
// every component of either fluid, and the 0 writing prints the critical point of
// px_component_set.py (60 digits): 0.000344199120136 feed at 74.0460936832 bar.
TEST(EnvPXInjection, a_pure_feed_without_the_injectants_component_traces_as_with_a_trace_of_it)
{
    LabRun run("EOS PR\nCHAR FL0\nComp   MW       TC      PC     AF\n                K       bar\n"
               "CO2    44.01    304.12  73.74  0.225\nNC10   142.285  617.7   21.1   0.4923\n"
               "BIPS  CO2\nNC10  0.1\nEND\nMIX FEED 0 1\nMIX INJ 1 0\nTEMP 304.45 K\nP-X\nEND\n");
    const EnvPX& px = first_px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
    const auto critical = special_lines(out, "Critical Point: ");
    ASSERT_EQ(critical.size(), 1u) << out;
    EXPECT_NEAR(critical[0].first, 0.000344199120136, half_unit_of(0.000344199120136));
    EXPECT_NEAR(critical[0].second, 74.0460936832, half_unit_of(74.0460936832));
}

// The gas condensate COND of the second-liquid corner case, with CO2 at 0 in the feed, and CO2
// injected.
const std::string kCondensateWithCo2 =
    "EOS PR\nCHAR COND\nComp    MW       Tc       Pc      AF\n"
    "                 K        bar\n"
    "N2      28.014   126.2    33.98   0.037\nCO2     44.01    304.12   73.74   0.225\n"
    "C1      16.043   190.56   45.99   0.011\nC2      30.07    305.32   48.72   0.099\n"
    "C3      44.097   369.83   42.48   0.152\nN-C4    58.123   425.12   37.96   0.2\n"
    "N-C5    72.15    469.7    33.7    0.252\nN-C6    86.177   507.6    30.25   0.3\n"
    "N-C10   142.285  617.7    21.1    0.49\nN-C16   226.446  723      14      0.718\n"
    "BIPS N2 CO2\nC1 0.025 0.105\nEND\n"
    "MIX FEED 0.5 0 78 7 4 2.5 1.5 1.5 2 1\nMIX INJ 0 1 0 0 0 0 0 0 0 0\n";

// The P-X trace of `deck` ends complete and prints these critical points (feed, bar), each to half
// a unit of its printed digits; with `rows_once`, no row twice (a corner's pair aside).
void expect_whole_trace(const std::string& deck, const std::vector<std::pair<double, double>>& expected,
                        bool rows_once)
{
    SCOPED_TRACE(deck);
    LabRun run(deck + "P-X\nEND\n");
    const EnvPX& px = first_px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    const auto critical = special_lines(out, "Critical Point: ");
    ASSERT_EQ(critical.size(), expected.size()) << out;
    for (std::size_t k = 0; k < critical.size(); ++k) {
        EXPECT_NEAR(critical[k].first, expected[k].first, half_unit_of(expected[k].first));
        EXPECT_NEAR(critical[k].second, expected[k].second, half_unit_of(expected[k].second));
    }
    if (rows_once) expect_rows_once(bar_table_rows(out));
}

// CO2 or ethane a few tenths of a kelvin above its critical temperature into oils (PR, kij 0 but in
// the condensate, the injectant listed last at 0 in the feed but in the condensate), at
// temperatures of that band where the trace once failed:
// - C1/C3/NC10 0.3/0.3/0.4 at 304.5 K and the six-component oil at 304.58 K: the walk turned on
//   the upper dew points next to the CO2, and the next grid mixture's search found the top of the
//   lower dew points' two-phase range far below (a scan down in pressure steps passed over the
//   narrow window next to the critical point). At 304.5 K the followed boundary stalled at the
//   critical point and the walk took that far point; at 304.58 K it passed the critical point and
//   turned at a jump to a row it had printed already. Both ended "incomplete ... the walk came
//   back to a state from which it had gone on before".
// - the six-component oil at 305.68 K: the sub-steps toward the critical point located, at the
//   critical pressure, the other crossing of the bracket's line (a bubble point at 0.0229 feed),
//   and printed the critical point twice, as a line and as a row, with that row between.
// - the gas condensate COND of the second-liquid corner case, CO2 at 0 in the feed, at 304.13 K:
//   after the walk turned on the nose's upper dew points, the boundary from a grid mixture ended
//   next to the critical point, and the new mixture's own search found the lower dew points far
//   below, a row printed already; the walk took it and ended "... the walk came back ...".
// - ethane into CO2/C1/BZ/NC12 0.1/0.3/0.3/0.3 at 305.63 K: from a dew row at 2e-4 feed the next
//   grid mixture's own search found its bubble point far above, on the piece beyond the nose and
//   the critical point, while the boundary followed reached that mixture's dew point; the walk
//   turned there, went back down the dew points it had printed and ended "... came back ...".
// - CO2 into the same oil at 304.66 K: a dew row at 8.9e-4 feed, then a bubble row at 1e-3 feed
//   with nothing between them; the bisection between them, its search started from its ends'
//   saturation points, found the feed itself next to the critical point and lost it.
// - COND with CO2 at 304.22 K and with ethane at 305.72 K: the dew points turned in the mixture
//   just before the critical point, which lies beyond the previous grid mixture (0.005 feed);
//   turning there, the walk took that mixture's dew point on the lower stretch for the other
//   kind of saturation point, went back over its own rows and ended "... came back ...".
// Each trace now ends complete with its critical points, those of px_near_injectant_band.py and
// (COND at 304.22 and 305.72 K) px_writings_points.py (60 digits), to half a unit of their
// printed digits, and no row twice.
TEST(EnvPXInjection, an_injectant_a_few_tenths_of_a_kelvin_above_its_critical_temperature_traces_whole)
{
    const std::string head = "EOS PR\nCHAR W\nComp   MW        Tc        Pc         AF\n"
                             "                 K         bar\nC1     16.0425   190.555   45.98837   0.01131\n";
    const std::string tail = "NC10   142.286   617.6     21.076     0.49\n"
                             "CO2    44.01     304.13    73.773     0.225\nEND\n";
    const std::string c1c3 =
        head + "C3     44.097    369.8     42.455     0.152\n" + tail + "MIX FEED 0.3 0.3 0.4 0\nMIX INJ 0 0 0 1\n";
    const std::string six = head +
                            "C2     30.07     305.4     48.839     0.098\n"
                            "C3     44.097    369.8     42.455     0.152\n"
                            "NC4    58.124    425.2     37.997     0.193\n"
                            "NC5    72.151    469.6     33.741     0.251\n" +
                            tail + "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1 0\nMIX INJ 0 0 0 0 0 0 1\n";
    const std::string& cond = kCondensateWithCo2;
    std::string cond_c2 = cond;
    cond_c2.replace(cond_c2.find("MIX INJ 0 1 0 0"), 15, "MIX INJ 0 0 0 1");
    const struct {
        std::string deck;
        std::vector<std::pair<double, double>> critical;
    } cases[] = {
        {c1c3 + "TEMP 304.5 K\n", {{0.0005161280060778, 74.19009118174}}},
        {six + "TEMP 304.58 K\n", {{0.002094349282849, 74.29676062795}}},
        {six + "TEMP 305.68 K\n", {{0.007511989142539, 75.59875272058}}},
        {cond + "TEMP 304.13 K\n", {{0.000213203705813, 73.77389287954}, {0.1749751373477, 97.51722813169}}},
        {cond + "TEMP 304.22 K\n", {{0.00219248791751, 74.0867448229}, {0.169882141348, 96.8384658728}}},
        {cond_c2 + "TEMP 305.72 K\n", {{0.00594799007639, 49.3857160667}, {0.187961292869, 66.1118621995}}},
        {"EOS PR\nCHAR BZ\nComp   MW        Tc        Pc         AF\n                 K         bar\n"
         "CO2    44.01     304.13    73.773     0.225\nC1     16.0425   190.555   45.98837   0.01131\n"
         "BZ     78.114    562.05    48.95      0.21\nNC12   170.338   658.0     18.2       0.576\n"
         "C2     30.07     305.4     48.839     0.098\nEND\n"
         "MIX FEED 0.1 0.3 0.3 0.3 0\nMIX INJ 0 0 0 0 1\nTEMP 305.63 K\n",
         {{0.0002236515801605, 49.00486320345}}},
        // A dew row, then a bubble row next to the CO2 with nothing between them: the bisection's
        // search from its ends found the feed itself next to the critical point.
        {"EOS PR\nCHAR BZ\nComp   MW        Tc        Pc         AF\n                 K         bar\n"
         "CO2    44.01     304.13    73.773     0.225\nC1     16.0425   190.555   45.98837   0.01131\n"
         "BZ     78.114    562.05    48.95      0.21\nNC12   170.338   658.0     18.2       0.576\nEND\n"
         "MIX FEED 0.1 0.3 0.3 0.3\nMIX INJ 1 0 0 0\nTEMP 304.66 K\n",
         {{0.0005541299341554, 74.39852338185}}},
    };
    for (const auto& c : cases) expect_whole_trace(c.deck, c.critical, true);
}

// Two random decks of the fuzzer's P-X relations whose trace stopped ("the walk came back") as
// written and traced whole with the components in reversed order:
// - the first: the boundary followed from the grid mixture 0.001 feed crosses the line of 0.002
//   feed next to the critical point, where the crossing did not settle to the curve's tolerance;
//   the walk turned there and went back down the lower dew points;
// - the second: just past an incipient phase change on the dew points, the bisection's search
//   started from its ends' saturation points at 0.000394 feed found no saturation point (one
//   search from the pressure above finds 74.0505 bar, as SATP does), and the walk turned at that
//   false jump.
// The critical points are px_random_deck_points.py's (Heidemann-Khalil, 60 digits).
TEST(EnvPXInjection, random_decks_that_turned_next_to_a_critical_point_trace_whole)
{
    const struct {
        std::string deck;
        double f, p;
    } cases[] = {
        {"EOS PR\nCHAR A\nComp  MW       TC      PC     AF\n               K       bar\n"
         "NC10  142.285  617.7   21.1   0.49\nNC12  170.338  658.0   18.2   0.576\n"
         "N2    28.014   126.2   33.98  0.037\nH2S   34.08    373.2   89.63  0.09\n"
         "CO2   44.01    304.12  73.74  0.225\nBIPS  NC10    NC12    N2      H2S\nNC12  0.0\n"
         "N2    0.0562  0.0897\nH2S   0.0789  0.0181  0.1418\nCO2   0.0     0.0033  0.087   0.0\nEND\n"
         "MIX FEED 0.0339748 0.183583 0.245798 0.239175 0.297469\nMIX INJ 0 0 0 0 1\nTEMP 305.25 K\n",
         0.00227969653822, 75.2075072219},
        {"EOS PR\nCHAR B\nComp  MW       TC      PC     AF\n               K       bar\n"
         "C20P  275.0    768.0   11.6   0.907\nCO2   44.01    304.12  73.74  0.225\n"
         "N2    28.014   126.2   33.98  0.037\nNC12  170.338  658.0   18.2   0.576\n"
         "H2S   34.08    373.2   89.63  0.09\nNC7   100.204  540.2   27.4   0.35\n"
         "BIPS  C20P    CO2     N2      NC12    H2S\nCO2   0.05\nN2    0.0     0.0\n"
         "NC12  0.069   0.1176  0.04\nH2S   0.0007  0.0     0.1063  0.1075\n"
         "NC7   0.0161  0.0     0.0     0.0248  0.0188\nEND\n"
         "MIX FEED 0.191149 0 0.274835 0.214557 0.0445501 0.274909\nMIX INJ 0 1 0 0 0 0\nTEMP 305.1 K\n",
         0.000722652507277, 74.9644253902},
    };
    // The second's incipient phase change prints its corner's two rows at one state.
    for (const auto& c : cases) expect_whole_trace(c.deck, {{c.f, c.p}}, false);
}

// Three random decks of the fuzzer's P-X relations whose tables differed with the writing:
// - methane into a five-component gas (SRK, 191.28 K), methane at 0 or at 1e-12 in the feed: the
//   skipped fold between 0.0053 and 0.00196 feed came back to the grid mixture 0.002 at its bubble
//   point, past a critical point just beyond that mixture (0.00195723 feed), which the 0 writing
//   printed and the 1e-12 one left out (a dew row at 43.4 bar, then a bubble row at 46.59 bar);
// - CO2 into n-heptane/n-dodecane (PR77, 304.57 K), in two component orders: the nose past the
//   critical point was followed from the mirror image of a stall next to it, which lay beyond the
//   grid mixture 0.0005 feed in one order; that order left out the mixture's bubble point. The
//   tangent-plane test (every component as a trial, 40 digits) finds the mixture two-phase at
//   74.1684 bar and stable at 74.1686;
// - nitrogen into a six-component oil (SRK, 126.28 K): next to the pure nitrogen the two sides of
//   a change were one state, one split into a phase of next to nothing and the other not, and
//   the row was printed twice.
// The independent values are px_writings_points.py's (the critical point by Heidemann and Khalil's
// conditions, 60 digits).
TEST(EnvPXInjection, random_decks_print_one_trace_in_every_writing)
{
    const std::string gas = "EOS SRK\nCHAR G\nComp  MW      TC      PC     AF\n              K       bar\n"
                            "C2    30.07   305.32  48.72  0.099\nC3    44.097  369.83  42.48  0.152\n"
                            "H2S   34.08   373.2   89.63  0.09\nC1    16.043  190.56  45.99  0.011\n"
                            "N2    28.014  126.2   33.98  0.037\nNC4   58.123  425.12  37.96  0.2\n"
                            "BIPS  C2      C3      H2S     C1      N2\nC3    0.0345\nH2S   0.0358  0.0675\n"
                            "C1    0.0     0.0276  0.0\nN2    0.0591  0.0     0.0004  0.0046\n"
                            "NC4   0.1149  0.1172  0.0     0.0574  0.0788\nEND\n";
    for (const std::string methane : {"0", "1e-12"})
        expect_whole_trace(gas + "MIX FEED 0.239143 0.0663274 0.217068 " + methane + " 0.1854 0.292061\n" +
                               "MIX INJ 0 0 0 1 0 0\nTEMP 191.28 K\n",
                           {{0.00195723230778, 46.5904139511}}, false);

    const std::string head = "EOS PR77\nCHAR O\nComp  MW       TC      PC     AF\n               K       bar\n";
    const std::string nc7 = "NC7   100.204  540.2   27.4   0.35\n";
    const std::string co2 = "CO2   44.01    304.12  73.74  0.225\n";
    const std::string nc12 = "NC12  170.338  658.0   18.2   0.576\n";
    const std::string orders[] = {
        head + nc7 + co2 + nc12 +
            "BIPS  NC7     CO2\nCO2   0.0471\nNC12  0.0     0.0\nEND\nMIX FEED 0.536256 0 0.463744\nMIX INJ 0 1 0\n",
        head + nc12 + co2 + nc7 +
            "BIPS  NC12    CO2\nCO2   0.0\nNC7   0.0     0.0471\nEND\nMIX FEED 0.463744 0 0.536256\nMIX INJ 0 1 0\n",
    };
    for (const std::string& deck : orders) {
        SCOPED_TRACE(deck);
        LabRun run(deck + "TEMP 304.57 K\nP-X\nEND\n");
        std::vector<double> bubble;
        for (const std::vector<double>& row : bar_table_rows(run.output()))
            if (row[1] == 0.0005 && row[5] == 1.0) bubble.push_back(row[4]);
        ASSERT_EQ(bubble.size(), 1u) << run.output();
        EXPECT_TRUE(bubble[0] > 74.1684 && bubble[0] < 74.1686) << bubble[0];
    }

    LabRun oil("EOS SRK\nCHAR N\nComp  MW       TC      PC     AF\n               K       bar\n"
               "N2    28.014   126.2   33.98  0.037\nC3    44.097   369.83  42.48  0.152\n"
               "NC10  142.285  617.7   21.1   0.49\nCO2   44.01    304.12  73.74  0.225\n"
               "NC5   72.15    469.7   33.7   0.252\nH2S   34.08    373.2   89.63  0.09\n"
               "NC12  170.338  658.0   18.2   0.576\nBIPS  N2      C3      NC10    CO2     NC5    H2S\n"
               "C3    0.0922\nNC10  0.0749  0.0507\nCO2   0.0212  0.0423  0.0613\nNC5   0.0     0.0     0.0     0.0\n"
               "H2S   0.0632  0.0192  0.0     0.1202  0.116\nNC12  0.0099  0.0982  0.0     0.0     0.0    0.0778\n"
               "END\nMIX FEED 0.0 0.101966 0.12894 0.185638 0.224353 0.187216 0.171888\n"
               "MIX INJ 1 0 0 0 0 0 0\nTEMP 126.28 K\nP-X\nEND\n");
    const std::vector<std::vector<double>> rows = bar_table_rows(oil.output());
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i - 1], rows[i]) << "rows " << i - 1 << " and " << i;
}

// Nitrogen into a methane-rich oil with 3 % of a heavy end (PR, 127.94 K, 1.7 K above nitrogen's
// critical temperature), nitrogen at 0 or at 1e-12 in the feed, a random deck of the fuzzer's P-X
// relations. The lower dew points run toward the pure nitrogen to feed fractions of 1e-32 and
// turn there; the walk turns at the upper dew point of the grid mixture 1e-12 feed. Searched up
// from the lower one, that search stopped on a split beyond the boundary at 118.7 bar, whose
// phase of next to nothing held the heavy end at a million times its amount in the mixture: the
// mixture is one phase there (tangent-plane test from every component as a trial, 40 digits),
// and both writings ended "incomplete". Independent values (px_writings_points.py: the dew point
// by Newton's method on the equilibrium equations, 40 digits): the mixture 1e-12 feed at
// 40.7080225 bar, 1e-6 feed at 115.735111 bar, and at 1.51085e-6 feed, 122.573708 bar, the
// incipient liquid and the gas at one density, 0.655583 g/cm3.
// Nitrogen into pure C20P (PR77, 127.7 K) with 1e-12 of nitrogen in the feed stopped the same way
// ("incomplete" at 133.5 bar); the 0 writing printed the whole trace. Independent values (the
// same, and the critical point by Heidemann and Khalil's conditions, 60 digits): the upper dew
// point of 1.52473e-7 feed 122.626851 bar, the liquid and the gas at 0.657424 g/cm3 (the binary's
// other inversion lies at the other end of that tie line, the liquid's 0.420062 feed), and the
// critical point 0.0297367023581 feed, 2018.82468531 bar.
TEST(EnvPXInjection, a_turn_takes_a_true_upper_dew_point)
{
    {
        LabRun run("EOS PR77\nCHAR B\nComp  MW      TC     PC     AF\n              K      bar\n"
                   "C20P  275.0   768.0  11.6   0.907\nN2    28.014  126.2  33.98  0.037\nEND\n"
                   "MIX FEED 1 1e-12\nMIX INJ 0 1\nTEMP 127.7 K\nP-X\nEND\n");
        EXPECT_TRUE(first_px_tracer(run.lab).incomplete.empty()) << first_px_tracer(run.lab).incomplete;
        const std::string out = run.output();
        const auto inversion = special_lines(out, "Phase Inversion: ");
        ASSERT_EQ(inversion.size(), 2u) << out;
        EXPECT_NEAR(inversion[0].first, 1.52473e-7, half_unit_of(1.52473e-7));
        EXPECT_NEAR(inversion[0].second, 122.626851, half_unit_of(122.627));
        EXPECT_NEAR(inversion[1].first, 0.420062, half_unit_of(0.420062));
        EXPECT_NEAR(inversion[1].second, 122.626851, half_unit_of(122.627));
        expect_one_line(out, "Critical Point: ", 0.0297367023581, 2018.82468531);
    }
    const std::string head = "EOS PR\nCHAR FLUID\nComp  MW       TC      PC     AF\n               K       bar\n"
                             "NC7   100.204  540.2   27.4   0.35\nN2    28.014   126.2   33.98  0.037\n"
                             "C2    30.07    305.32  48.72  0.099\nC20P  275.0    768.0   11.6   0.907\n"
                             "NC4   58.123   425.12  37.96  0.2\nC1    16.043   190.56  45.99  0.011\n"
                             "BIPS  NC7     N2      C2      C20P    NC4\nN2    0.0042\nC2    0.1031  0.0336\n"
                             "C20P  0.0426  0.0     0.1259\nNC4   0.0136  0.105   0.1494  0.1384\n"
                             "C1    0.0     0.0497  0.0433  0.0119  0.1214\nEND\n";
    for (const std::string nitrogen : {"0", "1e-12"}) {
        const std::string deck = head + "MIX FEED 0.0405655 " + nitrogen +
                                 " 0.090225 0.0331196 0.140619 0.695471\nMIX INJ 0 1 0 0 0 0\nTEMP 127.94 K\n";
        SCOPED_TRACE(deck);
        LabRun run(deck + "P-X\nEND\n");
        EXPECT_TRUE(first_px_tracer(run.lab).incomplete.empty()) << first_px_tracer(run.lab).incomplete;
        const std::string out = run.output();
        const auto inversion = special_lines(out, "Phase Inversion: ");
        ASSERT_EQ(inversion.size(), 1u) << out;
        EXPECT_NEAR(inversion[0].second, 122.573708, half_unit_of(122.574));
        std::vector<double> at_1e_12, at_1e_6;
        for (const std::vector<double>& row : bar_table_rows(out)) {
            if (row[1] == 1e-12) at_1e_12.push_back(row[4]);
            if (row[1] == 1e-6) at_1e_6.push_back(row[4]);
        }
        ASSERT_EQ(at_1e_12.size(), 1u) << out;
        EXPECT_NEAR(at_1e_12[0], 40.7080225, half_unit_of(40.7080));
        ASSERT_EQ(at_1e_6.size(), 1u) << out;
        EXPECT_NEAR(at_1e_6[0], 115.735111, half_unit_of(115.735));
    }
}

// Methane into n-decane/n-hexadecane 0.34377/0.65623 (PR77, 191.31 K; kij NC10-NC16 0.0692, C1-NC16
// 0.0021), a random deck of the fuzzer's P-X relations: the sub-steps' search between two of them
// located the phase inversion where the flash's names of the splits beside the boundary change,
// which hold up to 1e-6 of the incipient phase, and printed 93.8792 bar. On the boundary itself
// the densities cross at 0.133174567687 feed, 93.8793631134 bar (px_writings_points.py: Newton's
// method on the saturation conditions and one mass density, 30 digits).
// CO2 into C3/NC4/NC5/NC7/NC12 (SRK, 304.85 K), a random deck of the fuzzer's seed 74: there the
// curve's Newton steps next to the crossover stall in rounding above its own tolerance (the feed
// and its incipient phase a few tenths apart in ln K); settled to a looser one, the crossover lies
// at 0.71730415847 feed, 122.720460379 bar (the same script), where 122.722 was printed.
TEST(EnvPXInjection, a_phase_inversion_between_sub_steps_is_where_the_densities_cross)
{
    {
        LabRun run("EOS SRK\nCHAR L\nComp  MW       TC      PC     AF\n               K       bar\n"
                   "NC5   72.15    469.7   33.7   0.252\nNC7   100.204  540.2   27.4   0.35\n"
                   "NC4   58.123   425.12  37.96  0.2\nCO2   44.01    304.12  73.74  0.225\n"
                   "C3    44.097   369.83  42.48  0.152\nNC12  170.338  658.0   18.2   0.576\n"
                   "BIPS  NC5     NC7     NC4     CO2     C3\nNC7   0.0\nNC4   0.1233  0.0301\n"
                   "CO2   0.1213  0.1212  0.1083\nC3    0.0     0.0     0.064   0.0\n"
                   "NC12  0.1464  0.1153  0.0     0.1148  0.0263\nEND\n"
                   "MIX FEED 0.252168 0.213235 0.148754 0 0.166437 0.219407\nMIX INJ 0 0 0 1 0 0\n"
                   "TEMP 304.85 K\nP-X\nEND\n");
        const std::string out = run.output();
        const std::size_t at = out.find("Phase Inversion: ");
        ASSERT_NE(at, std::string::npos) << out;
        double injectant = 0.0, bar = 0.0;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "Phase Inversion: %lf mole fraction injectant, %lf bar", &injectant, &bar),
                  2)
            << out;
        EXPECT_NEAR(injectant, 1.0 - 0.71730415847, half_unit_of(0.282696));
        EXPECT_NEAR(bar, 122.720460379, half_unit_of(122.720));
    }
    LabRun run("EOS PR77\nCHAR A\nComp  MW       TC      PC     AF\n               K       bar\n"
               "NC10  142.285  617.7   21.1   0.49\nC1    16.043   190.56  45.99  0.011\n"
               "NC16  226.446  723.0   14.0   0.718\nBIPS  NC10    C1\nC1    0.0\nNC16  0.0692  0.0021\nEND\n"
               "MIX FEED 0.34377 0 0.65623\nMIX INJ 0 1 0\nTEMP 191.31 K\nP-X\nEND\n");
    const std::string out = run.output();
    const auto inversion = special_lines(out, "Phase Inversion: ");
    ASSERT_EQ(inversion.size(), 1u) << out;
    EXPECT_NEAR(inversion[0].first, 0.133174567687, half_unit_of(0.133175));
    EXPECT_NEAR(inversion[0].second, 93.8793631134, half_unit_of(93.8794));
}

// The highest row is a critical point and the boundary rises a little above it beside it; the
// independent values are px_writings_points.py's (the critical points by Heidemann and Khalil's
// conditions, 60 digits; the tangent-plane test from a trial next to the feed, 40 digits):
// - ethane into propane/n-butane 0.542605/0.457395 at 338.8 K (RK; kij C2-NC4 0.1424, C3-NC4
//   0.0708), a random deck of the fuzzer's P-X relations, as written and with ethane as two
//   copies: the critical point 0.375085 feed at 50.0292 bar (0.375084638299, 50.0292164884); the
//   mixtures 0.3745 feed and 0.374497 feed split at 50.0297 and 50.02985 bar. As written, one
//   search for that maximum failed next to the critical point, which dropped the points found
//   before it, and the cricondenbar printed was the critical pressure.
// - CO2 into the P18 oil at 304.55 K (PR, CO2 listed last at 0 in the feed), a dense-sweep trace:
//   the dew points rise above the critical point (0.000240134037138 feed, 74.2912938228 bar) on a fold toward
//   less feed, which the walk skipped, so that both of the critical point's neighbours lie on the
//   other side: the mixture 0.000231444 feed splits at 74.2916 bar and not at 74.2919. The search
//   looked only between the neighbours, and the other component order printed 74.2918 bar.
// Each prints the maximum now.
TEST(EnvPXInjection, a_cricondenbar_just_beside_a_critical_point_is_above_it)
{
    const std::string head = "EOS RK\nCHAR R\nComp  MW      TC      PC     AF\n              K       bar\n";
    const std::string decks[] = {
        head + "C2    30.07   305.32  48.72  0.099\nC3    44.097  369.83  42.48  0.152\n"
               "NC4   58.123  425.12  37.96  0.2\nBIPS  C2      C3\nC3    0.0\nNC4   0.1424  0.0708\nEND\n"
               "MIX FEED 0 0.542605 0.457395\nMIX INJ 1 0 0\n",
        head + "C2    30.07   305.32  48.72  0.099\nC2_2  30.07   305.32  48.72  0.099\n"
               "C3    44.097  369.83  42.48  0.152\nNC4   58.123  425.12  37.96  0.2\n"
               "BIPS  C2      C2_2    C3\nC2_2  0.0\nC3    0.0     0.0\nNC4   0.1424  0.1424  0.0708\nEND\n"
               "MIX FEED 0 0 0.542605 0.457395\nMIX INJ 0.5 0.5 0 0\n",
    };
    for (const std::string& deck : decks) {
        SCOPED_TRACE(deck);
        LabRun run(deck + "TEMP 338.8 K\nP-X\nEND\n");
        const std::string out = run.output();
        const auto critical = special_lines(out, "Critical Point: ");
        ASSERT_EQ(critical.size(), 1u) << out;
        EXPECT_NEAR(critical[0].second, 50.0292164884, half_unit_of(50.0292164884));
        double bar = 0.0;
        const std::size_t at = out.find("Cricondenbar: ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1);
        EXPECT_GE(bar + half_unit_of(bar), 50.02985) << out;
        EXPECT_LT(bar, 50.0300) << out;
    }
    LabRun p18("EOS PR\nCHAR F\nComp    MW          Tc          Pc          AF\n"
               "                    K           bar\nN2      28.014      126.2       33.98       0.037\n"
               "C3      44.097      369.8       42.455      0.152\nIC4     58.123      407.85      36.4        0.186\n"
               "NC8     114.231     568.7       24.9        0.399\nP18     250         745         13.5        0.80\n"
               "CO2     44.01       304.13      73.773      0.225\nEND\nMIX FEED 0.02 0.20 0.18 0.35 0.25 0\n"
               "MIX INJ 0 0 0 0 0 1\nTEMP 304.55 K\nP-X\nEND\n");
    const std::string out = p18.output();
    double bar = 0.0;
    const std::size_t at = out.find("Cricondenbar: ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1);
    EXPECT_TRUE(bar + half_unit_of(bar) >= 74.2916 && bar - half_unit_of(bar) <= 74.2919) << out;
}

// Ethane into a seven-component oil with CO2 at 306.38 K (a random deck of the fuzzer's P-X
// relations). Toward the feed the bubble points fall to 34.56 bar at 0.2418 injectant, where a
// liquid-liquid region that reaches the upper bound sits on them: the mixtures beyond split at
// every pressure up to it (a tangent-plane test, every component as a trial, at 200, 500 and
// 1000 bar). The walk turned there, found no boundary above the previous mixture, went back down
// the dew points and ended "the walk came back", in every writing. It leaves the range there now,
// and the corner where the liquid-liquid region meets the bubble points is an incipient phase
// change. Independent values (px_random_deck_points.py, 40-60 digits): the critical point, the
// near-injectant corner and the corner at the bound's foot, a three-phase point whose second
// liquid has a largest |ln K| of 0.34.
TEST(EnvPXInjection, bubble_points_under_a_liquid_liquid_region_leave_through_the_top)
{
    LabRun run("EOS PR77\nCHAR L\nComp  MW       TC      PC     AF\n               K       bar\n"
               "CO2   44.01    304.12  73.74  0.225\nNC7   100.204  540.2   27.4   0.35\n"
               "C2    30.07    305.32  48.72  0.099\nH2S   34.08    373.2   89.63  0.09\n"
               "NC5   72.15    469.7   33.7   0.252\nC3    44.097   369.83  42.48  0.152\n"
               "C20P  275.0    768.0   11.6   0.907\nBIPS  CO2     NC7     C2      H2S     NC5     C3\n"
               "NC7   0.0612\nC2    0.0271  0.145\nH2S   0.0359  0.1375  0.0984\n"
               "NC5   0.0     0.0885  0.1134  0.0\nC3    0.0137  0.0325  0.1181  0.0     0.1364\n"
               "C20P  0.1257  0.1061  0.0     0.0901  0.0799  0.1394\nEND\n"
               "MIX FEED 0.365161 0.185759 0.0 0.0870525 0.145323 0.0918201 0.124884\n"
               "MIX INJ 0 0 1 0 0 0 0\nTEMP 306.38 K\nP-X\nEND\n");
    const EnvPX& px = first_px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    EXPECT_NE(out.find("\nCricondenbar: Infinite\n"), std::string::npos) << out;
    expect_one_line(out, "Critical Point: ", 0.0011897954228, 49.5617540815);
    expect_one_line(out, "Incipient Phase Change: ", 0.000515338511397, 49.3895694344);
    double inj = 0.0, bar = 0.0;
    const std::size_t at = out.find("Incipient Phase Change: 0.2");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Incipient Phase Change: %lf mole fraction injectant, %lf bar", &inj, &bar), 2);
    EXPECT_NEAR(inj, 0.24181072566, half_unit_of(0.24181072566));
    EXPECT_NEAR(bar, 34.5637366799, half_unit_of(34.5637366799));
}

// COND with CO2 at 304.34 K: the table has two dew rows of the grid mixture 0.005 feed, at 74.3041
// and 74.5260 bar, the boundary between them folding to below 0.0045 feed (a stretch the walk
// skips). Their incipient liquids' Z-factors differ by 12 %, and the output took the two rows for
// the two sides of a corner and printed "Incipient Phase Change: 0.005 mole fraction feed,
// 74.4151 bar", their midpoint. The tangent-plane test of px_fold_pair.py (30 digits) finds the
// mixture 0.005 unstable at 74.4151 bar (inside the two-phase region: no saturation point, no
// three phases there), and stable at 74.28 and 74.54 bar. Only two rows at one pressure are a
// corner's pair; the two dew rows stay.
TEST(EnvPXInjection, two_dew_rows_of_one_mixture_across_a_fold_are_no_corner)
{
    LabRun run(kCondensateWithCo2 + "TEMP 304.34 K\nP-X\nEND\n");
    const std::string out = run.output();
    EXPECT_TRUE(special_lines(out, "Incipient Phase Change: ").empty()) << out;
    std::vector<double> dew_at_grid;
    for (const std::vector<double>& row : bar_table_rows(out))
        if (row[1] == 0.005 && row[5] == 0.0 && row[4] > 74.0) dew_at_grid.push_back(row[4]);
    ASSERT_EQ(dew_at_grid.size(), 2u) << out;
    EXPECT_TRUE(dew_at_grid[0] > 74.30 && dew_at_grid[0] < 74.35) << dew_at_grid[0];
    EXPECT_TRUE(dew_at_grid[1] > 74.52 && dew_at_grid[1] < 74.54) << dew_at_grid[1];
}

// Ethane into CO2/N-C10 0.9/0.1 at 305.62 K (RK; kij CO2-N-C10 0.1, C2-CO2 0.0907, C2-N-C10 0.01),
// in two component orders. Between the grid row 0.005 feed and "Critical Point: 0.00310782 mole
// fraction feed, 48.9839 bar" the dew points turn in the mixture (at 0.00303076086036 feed,
// 48.9783628819 bar, px_mixture_turn.py, 40 digits). The last dew row before the critical point
// was once a bisection's near side beside that turn, where a mixture has two dew points close in
// pressure, printed 48.97836 bar in one order and 48.97845 bar in the other; then the row settled
// onto the turn itself. Now the boundary is followed from the grid row over the turn toward the
// critical point, and the critical point solved beside the stall next to it, in both orders: each
// dew row on the way lies on the boundary, to half a unit of its printed pressure at its printed
// mixture. Independent dew points (px_seed74_points.py: Newton's method on the equilibrium
// equations, 40 digits, from the stationary point of the tangent-plane distance at the printed
// row).
TEST(EnvPXInjection, rows_over_the_turn_next_to_a_critical_point_lie_on_the_boundary)
{
    const std::string head = "EOS RK\nCHAR FL0\nComp   MW       TC      PC     AF\n                K       bar\n";
    const std::string co2 = "CO2    44.01    304.12  73.74  0.225\n";
    const std::string nc10 = "NC10   142.285  617.7   21.1   0.4923\n";
    const std::string c2 = "C2     30.07    305.32  48.72  0.099\n";
    const std::string decks[] = {
        head + co2 + nc10 + c2 +
            "BIPS  CO2     NC10\nNC10  0.1\nC2    0.0907  0.01\nEND\nMIX FEED 0.9 0.1 0\nMIX INJ 0 0 1\n",
        head + c2 + nc10 + co2 +
            "BIPS  C2      NC10\nNC10  0.01\nCO2   0.0907  0.1\nEND\nMIX FEED 0 0.1 0.9\nMIX INJ 1 0 0\n",
    };
    // (feed, bar) of the dew point of each mixture, on the branch the trace prints.
    const std::pair<double, double> dew[] = {
        {0.0047, 48.9192588},    {0.0044, 48.92957935},  {0.0041, 48.93940313},
        {0.0038, 48.94883203},   {0.0035, 48.95809549},  {0.0032, 48.96801753},
        {0.00305, 48.97529387},  {0.0030446, 48.98076184}, {0.0030569, 48.98162749},
    };
    for (const std::string& deck : decks) {
        SCOPED_TRACE(deck);
        LabRun run(deck + "TEMP 305.62 K\nP-X\nEND\n");
        const std::string out = run.output();
        const auto critical = special_lines(out, "Critical Point: ");
        ASSERT_FALSE(critical.empty()) << out;
        EXPECT_NEAR(critical[0].first, 0.00310782, half_unit_of(0.00310782));
        const std::vector<std::vector<double>> rows = bar_table_rows(out);
        std::size_t at = 0;
        while (at < rows.size() && rows[at][5] != 0.5) ++at;
        ASSERT_TRUE(at > 0 && at < rows.size()) << out;
        int checked = 0;
        for (std::size_t i = at; i-- > 0 && rows[i][1] < 0.005;) {
            EXPECT_EQ(rows[i][5], 0.0) << "row " << i;
            for (const auto& [feed, bar] : dew)
                if (rows[i][1] == feed) {
                    EXPECT_NEAR(rows[i][4], bar, half_unit_of(rows[i][4])) << feed;
                    ++checked;
                }
        }
        EXPECT_GE(checked, 5) << out;
    }
}

// Every change of the rows' phase labels (Liq Mole Frac 0 on one row and 1 on the next: the feed
// and the incipient phase trade names) with what lies between shown: here the two rows of one
// state around a Phase Inversion line, a critical point's row (0.5) between them, or both rows on
// the upper bound (1e5 bar).
void expect_label_swaps_explained(const std::vector<std::vector<double>>& rows)
{
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<double>& a = rows[i - 1];
        const std::vector<double>& b = rows[i];
        if (a[5] + b[5] != 1.0 || a[5] * b[5] != 0.0) continue;
        EXPECT_TRUE((a[1] == b[1] && a[4] == b[4]) || (a[4] == 1e5 && b[4] == 1e5))
            << "rows " << i - 1 << " and " << i << ": " << a[1] << " feed, " << a[4] << " bar to " << b[1] << ", "
            << b[4];
    }
}

// Label swaps with nothing between their rows (boundary_rows.py, the label-swap check):
// - impure CO2 (CO2/N2/C1 0.90/0.05/0.05) into the heavy oil at 345 K: the table jumped at 5e-4 of
//   feed from 299.8 bar (dew) to 604.1 bar (bubble). The boundary followed between the grid
//   mixtures goes round the heavy liquid's nose at 6.5e-4 of feed, 413 bar, but the splits next to
//   its points came out a rounding on the one-phase side at their own pressures, and none was
//   printed; the crossover of the densities on it with them;
// - CO2 into an oil of C7+ 50 mol % (MW 258) at 360 K: at the crossover the splits of the two
//   sides of the bisection named their phases alike, and its two rows were one;
// - CO2 0.05 K above its critical temperature into C1/C2/C3/NC10 0.80/0.08/0.06/0.06: after the
//   walk turned at a fold back to 5e-3 of feed, its dew point there and its bubble point 0.4 bar
//   above were a jump at one mixture whose near side was the previous row itself, and the nose
//   beyond it, with the critical point, was left out.
// Now the inversions and the critical point are printed, those of px_label_swaps.py (30 and 60
// digits) to half a unit of their printed digits, and every swap has them between its rows.
TEST(EnvPXInjection, every_label_swap_has_what_lies_between_printed)
{
    const std::string oil_d = "EOS PR\nCHAR D\nComp     MW        Tc        Pc         AF\n"
                              "                   K         bar\n"
                              "N2       28.014    126.2     33.9439    0.0377\n"
                              "CO2      44.01     304.13    73.773     0.225\n"
                              "C1       16.0425   190.555   45.98837   0.01131\n"
                              "C2       30.07     305.4     48.839     0.098\n"
                              "C3       44.097    369.8     42.455     0.152\n"
                              "NC4      58.124    425.2     37.997     0.193\n"
                              "NC5      72.151    469.6     33.741     0.251\n"
                              "C7-12    125.0     590.0     26.0       0.38\n"
                              "C13-22   230.0     740.0     16.5       0.70\n"
                              "C23+     520.0     960.0     8.5        1.25\n"
                              "BIPS    N2       CO2      C1\nN2       0        -0.017   0.031\n"
                              "CO2      -0.017   0        0.105\nC1       0.031    0.105    0\n"
                              "C2       0.052    0.13     0\nC3       0.085    0.125    0\n"
                              "NC4      0.1      0.115    0\nNC5      0.1      0.115    0\n"
                              "C7-12    0.1      0.115    0.035\nC13-22   0.1      0.115    0.045\n"
                              "C23+     0.1      0.115    0.06\nEND\n"
                              "MIX FEED 0.003 0.012 0.2 0.08 0.08 0.07 0.055 0.2 0.18 0.12\n";
    const std::string condensate = "EOS PR\nCHAR K\nComp   MW        TC        PC         AF\n"
                                   "                 K         bar\n"
                                   "C1     16.0425   190.555   45.98837   0.01131\n"
                                   "C2     30.07     305.4     48.839     0.098\n"
                                   "C3     44.097    369.8     42.455     0.152\n"
                                   "NC10   142.286   617.6     21.076     0.49\n"
                                   "CO2    44.01     304.13    73.773     0.225\nEND\n"
                                   "MIX FEED 0.8 0.08 0.06 0.06 0\nMIX INJ 0 0 0 0 1\nTEMP 304.18 K\n";
    const struct {
        std::string deck;
        const char* line;
        double feed, bar;
    } cases[] = {
        {kHeavyOil + "MIX INJ 0.05 0.9 0.05 0 0 0 0 0 0\nTEMP 345 K\n", "Phase Inversion: ", 0.0005696046861,
         326.5202001},
        {oil_d + "MIX INJ 0 1 0 0 0 0 0 0 0 0\nTEMP 360 K\n", "Phase Inversion: ", 0.001526251457, 306.0181893},
        {condensate, "Critical Point: ", 0.000859252374573, 73.8966627499},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        const std::string out = complete_trace(c.deck);
        expect_special_line(out, c.line, c.feed, c.bar);
        const std::vector<std::vector<double>> rows = bar_table_rows(out);
        expect_label_swaps_explained(rows);
        expect_rows_once(rows);
    }
}

// Ethane a fraction of a kelvin to 2 K above its critical temperature into heavy ends, random decks
// of the fuzzer's seed 74: the ethane-rich gas with the heavy liquid incipient meets, at a
// three-phase pressure, a nose of an ethane-rich liquid whose dew and bubble points close at a
// critical point next to the pure ethane. Each writing printed that corner or not:
// - ethane into C20P (PR77, 307.2 K): the nose's bubble points, followed from the grid mixture
//   beyond its critical point, stalled in rounding a hundred times above the curve's tolerance
//   with ethane listed first, and the corner at the gas's end of the three-phase line was left out;
// - ethane into n-hexadecane (SRK, 305.78 K; kij 0.0855), as written: the bisection closed on that
//   corner inside a grid step, yet the step was taken for one that passes a critical point lost
//   between its two grid mixtures, and the walk went on past the corner and the nose's dew points;
// - ethane into C20P/CO2/n-decane (SRK, 305.6 K): the nose's dew points turn back over the jump's
//   mixture, and the heavy liquid's dew line that meets them at the corner was followed from that
//   fold, which lands on either branch or on another piece of the boundary with the rounding of
//   its first steps: found as written, lost in the three rewritings.
// Independent values (px_seed74_points.py: Newton's method on the equal fugacities of both
// components in the three phases, or on the saturation conditions of the gas's two incipient
// liquids, 40 digits): ethane
// into C20P 2.20749649e-4, 9.22958789e-4 and 0.02116839835 feed at 50.32190759 bar; into
// n-hexadecane 1.675018073e-4, 3.245934633e-3 and 0.2668204909 feed at 48.55286633 bar; into
// C20P/CO2/n-decane 4.63670511552e-5 feed, 48.7634404925 bar.
TEST(EnvPXInjection, a_corner_with_a_near_critical_injectants_liquid_is_printed_in_every_writing)
{
    const std::string head = "CHAR F\nComp  MW       TC      PC     AF\n               K       bar\n";
    const std::string c2 = "C2    30.07    305.32  48.72  0.099\n";
    const std::string c20 = "C20P  275.0    768.0   11.6   0.907\n";
    const std::string c16 = "NC16  226.446  723.0   14.0   0.718\n";
    const std::string c16b = "NC16B 226.446  723.0   14.0   0.718\n";
    const std::string co2 = "CO2   44.01    304.12  73.74  0.225\n";
    const std::string c10 = "NC10  142.285  617.7   21.1   0.49\n";
    const struct {
        std::string deck;
        std::vector<double> feed;
        double bar;
    } cases[] = {
        {"EOS PR77\n" + head + c2 + c20 + "END\nMIX FEED 0 1\nMIX INJ 1 0\nTEMP 307.2 K\n",
         {2.20749649e-4, 9.22958789e-4, 0.02116839835}, 50.32190759},
        {"EOS PR77\n" + head + c20 + c2 + "END\nMIX FEED 1 0\nMIX INJ 0 1\nTEMP 307.2 K\n",
         {2.20749649e-4, 9.22958789e-4, 0.02116839835}, 50.32190759},
        {"EOS SRK\n" + head + c2 + c16 + "BIPS  C2\nNC16  0.0855\nEND\nMIX FEED 0 1\nMIX INJ 1 0\nTEMP 305.78 K\n",
         {1.675018073e-4, 3.245934633e-3, 0.2668204909}, 48.55286633},
        {"EOS SRK\n" + head + c2 + c16 + c16b +
             "BIPS  C2      NC16\nNC16  0.0855\nNC16B 0.0855  0.0\nEND\nMIX FEED 0 0.5 0.5\nMIX INJ 1 0 0\n"
             "TEMP 305.78 K\n",
         {1.675018073e-4, 3.245934633e-3, 0.2668204909}, 48.55286633},
        {"EOS SRK\n" + head + c20 + c2 + co2 + c10 +
             "BIPS  C20P    C2      CO2\nC2    0.0009\nCO2   0.0     0.0\nNC10  0.0     0.0222  0.0322\nEND\n"
             "MIX FEED 0.653899 0.0 0.0835275 0.262574\nMIX INJ 0 1 0 0\nTEMP 305.6 K\n",
         {4.63670511552e-5}, 48.7634404925},
        {"EOS SRK\n" + head + c10 + co2 + c2 + c20 +
             "BIPS  NC10    CO2     C2\nCO2   0.0322\nC2    0.0222  0.0\nC20P  0.0     0.0     0.0009\nEND\n"
             "MIX FEED 0.262574 0.0835275 0.0 0.653899\nMIX INJ 0 0 1 0\nTEMP 305.6 K\n",
         {4.63670511552e-5}, 48.7634404925},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        const std::string out = complete_trace(c.deck);
        for (const double feed : c.feed) expect_special_line(out, "Incipient Phase Change: ", feed, c.bar);
        expect_label_swaps_explained(bar_table_rows(out));
    }
}

// A grid mixture's search starts on the previous mixture's split. Where the feed's own starts do
// not find the phase the feed splits off, the search took that pressure for one phase before it
// met the phase (the pair test of a boundary point further on finds it), and closed its bracket
// there with the feed still well below the tangent plane: the table printed a run of mixtures all
// at that one pressure. Two random decks of the fuzzer's seeds:
// - nitrogen into CO2/C3/C2/NC12 (PR77, 127.22 K, seed 74): past 0.48 feed the mixtures split off
//   a propane-rich liquid (C3 0.59, N2 0.25) at every pressure the walk reaches, and the table
//   printed 0.49 to 0.56 feed all at 159.549 bar, and a phase inversion twice. Independent
//   tangent-plane tests (every component as a trial, 20 digits): 0.49 feed -0.0366 at 159.549 bar,
//   -0.0369 at 165 bar, -0.0288 at 20 bar; 0.52 feed -0.059 from 150 to 400 bar.
// - CO2 into NC10/C20P/NC16/C3/NC7 (SRK, 304.16 K, seed 73): 0.43 to 0.48 injectant printed at
//   30.128 bar, where 0.46 injectant splits off an NC16-rich liquid (-0.000364 at 30.128 bar,
//   -0.000355 at 29 bar). The bubble points meet that liquid's line at a corner, now printed:
//   independent 0.480135914594 injectant, 29.4737587359 bar (Newton's method on both incipient
//   phases' equal fugacities, 40 digits).
TEST(EnvPXInjection, a_search_does_not_close_on_a_pressure_where_the_mixture_still_splits)
{
    const std::string head = "CHAR FLUID\nComp  MW       TC      PC     AF\n               K       bar\n";
    const struct {
        std::string deck;
        double inj_lo, inj_hi, bar_lo, bar_hi;   // no row of these mixtures between those pressures
        const char* corner;
    } cases[] = {
        {"EOS PR77\n" + head +
             "N2    28.014   126.2   33.98  0.037\nCO2   44.01    304.12  73.74  0.225\n"
             "C3    44.097   369.83  42.48  0.152\nC2    30.07    305.32  48.72  0.099\n"
             "NC12  170.338  658.0   18.2   0.576\nBIPS  N2      CO2     C3      C2\nCO2   0.0766\n"
             "C3    0.0669  0.1219\nC2    0.0086  0.0     0.0\nNC12  0.0     0.0     0.0735  0.0\nEND\n"
             "MIX FEED 0.0 0.0195068 0.269112 0.291297 0.420084\nMIX INJ 1.0 0.0 0.0 0.0 0.0\n"
             "TEMP 127.22 K\nPRES 50.0 bar\n",
         0.48, 0.51, 20.0, 400.0, nullptr},
        {"EOS SRK\n" + head +
             "CO2   44.01    304.12  73.74  0.225\nNC10  142.285  617.7   21.1   0.49\n"
             "C20P  275.0    768.0   11.6   0.907\nNC16  226.446  723.0   14.0   0.718\n"
             "C3    44.097   369.83  42.48  0.152\nNC7   100.204  540.2   27.4   0.35\n"
             "BIPS  CO2     NC10    C20P    NC16    C3\nNC10  0.0\nC20P  0.0188  0.0\n"
             "NC16  0.0813  0.0     0.0805\nC3    0.0117  0.0001  0.1121  0.1249\n"
             "NC7   0.0856  0.1192  0.0     0.0248  0.1002\nEND\n"
             "MIX FEED 0.0 0.215586 0.246122 0.238179 0.15314 0.146973\nMIX INJ 1.0 0.0 0.0 0.0 0.0 0.0\n"
             "TEMP 304.16 K\nPRES 50.0 bar\n",
         0.435, 0.475, 29.0, 31.0, "Incipient Phase Change: 0.480136 mole fraction injectant, 29.4738 bar\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        const std::string out = complete_trace(c.deck);
        for (const auto& row : bar_table_rows(out)) {
            const bool inside = row[0] >= c.inj_lo && row[0] <= c.inj_hi && row[4] >= c.bar_lo && row[4] <= c.bar_hi;
            EXPECT_FALSE(inside) << row[0] << " injectant, " << row[4] << " bar";
        }
        expect_special_lines_once(out);
        if (c.corner != nullptr) {
            EXPECT_NE(out.find(c.corner), std::string::npos) << out;
        }
    }
}

// Two rows at one mixture and pressure whose labels swap are the two sides of a corner or of a
// phase inversion. A critical point sought between them was found further along the boundary
// and recorded between the two rows, where it split them (no corner or inversion line was
// printed) and was printed a second time when the walk reached it. It is now recorded where the
// walk passes its mixture, unless the walk records it itself. Random decks of the fuzzer's
// seeds, each as written:
// - flue gas into NC5/NC12/H2S/C1 (SRK, 269.97 K, seed 73): the bubble points' incipient gas
//   (MW 30.3) gives way to a near-critical liquid (MW 48.0) at 0.441916 feed, 384.162 bar.
//   Independent corner 0.441915632974 feed, 384.161773031 bar (Newton's method on both incipient
//   phases' equal fugacities from the program's two rows, 40 digits); critical point
//   0.45851681133 feed, 383.482786494 bar (Heidemann and Khalil's conditions, 60 digits).
// - nitrogen into NC16/NC12/C20P/NC4 (PR, 438.2 K, seed 74): the dew points' incipient liquid
//   and the gas trade names at 0.0450216 feed, 1798.05 bar. Independent phase inversion
//   0.0450217464356 feed, 1798.04604872 bar (the saturation point whose two phases have one
//   density, 40 digits; the rows it is printed from lie 1.5e-7 of feed from it, the bisection's
//   width); critical point 0.0589793727011 feed, 1802.02378759 bar (Heidemann and Khalil's
//   conditions, 60 digits).
// - CO2 into C20P (PR77, 389.76 K, seed 73): the upper dew points' incipient liquid and the gas
//   trade names at 0.0597824 feed, 360.78 bar; the walk goes on along bubble points past the
//   critical point, where the labels do not swap, and never meets it. Independent: the dew point
//   of 0.0597824 feed at 360.7803987 bar, its incipient liquid and the gas 0.66907817 and
//   0.66907816 g/cm3 (Newton's method, 40 digits: the densities cross within 2e-7 of feed);
//   critical point 0.0604710746281 feed, 360.796952944 bar.
TEST(EnvPXInjection, two_rows_at_one_state_have_no_critical_point_between_them)
{
    const std::string head = "CHAR FLUID\nComp  MW       TC      PC     AF\n               K       bar\n";
    const struct {
        std::string deck;
        const char* line;
        double feed, bar, feed_tolerance;
        double critical_feed, critical_bar;
    } cases[] = {
        {"EOS SRK\n" + head +
             "NC5   72.15    469.7   33.7   0.252\nNC12  170.338  658.0   18.2   0.576\n"
             "H2S   34.08    373.2   89.63  0.09\nCO2   44.01    304.12  73.74  0.225\n"
             "C1    16.043   190.56  45.99  0.011\nN2    28.014   126.2   33.98  0.037\n"
             "BIPS  NC5     NC12    H2S     CO2  C1\nNC12  0.1436\nH2S   0.016   0.0861\n"
             "CO2   0.0672  0.0787  0.0097\nC1    0.0     0.0     0.0181  0.0\n"
             "N2    0.0653  0.012   0.1363  0.0  0.0254\nEND\n"
             "MIX FEED 0.257784 0.200038 0.390453 0.0 0.151725 0.0\nMIX INJ 0.0 0.0 0.0 0.178 0.0 0.822\n"
             "TEMP 269.97 K\nPRES 50.0 bar\n",
         "Incipient Phase Change: ", 0.441915632974, 384.161773031, 0.0, 0.45851681133, 383.482786494},
        {"EOS PR\n" + head +
             "NC16  226.446  723.0   14.0   0.718\nNC12  170.338  658.0   18.2   0.576\n"
             "N2    28.014   126.2   33.98  0.037\nC20P  275.0    768.0   11.6   0.907\n"
             "NC4   58.123   425.12  37.96  0.2\nBIPS  NC16    NC12    N2      C20P\nNC12  0.1425\n"
             "N2    0.1476  0.1416\nC20P  0.0813  0.0442  0.0422\nNC4   0.0     0.0     0.0781  0.0257\nEND\n"
             "MIX FEED 0.412443 0.0590702 0.0 0.368541 0.159946\nMIX INJ 0.0 0.0 1.0 0.0 0.0\n"
             "TEMP 438.2 K\nPRES 50.0 bar\n",
         "Phase Inversion: ", 0.0450217464356, 1798.04604872, 2e-7, 0.0589793727011, 1802.02378759},
        {"EOS PR77\n" + head +
             "CO2   44.01    304.12  73.74  0.225\nC20P  275.0    768.0   11.6   0.907\nBIPS  CO2\n"
             "C20P  0.0919\nEND\nMIX FEED 0.0 1.0\nMIX INJ 1.0 0.0\nTEMP 389.76 K\nPRES 50.0 bar\n",
         "Phase Inversion: ", 0.0597824, 360.7803987, 2e-7, 0.0604710746281, 360.796952944},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        const std::string out = complete_trace(c.deck);
        expect_special_lines_once(out);
        bool found = false;
        for (const auto& [f, p] : special_lines(out, c.line))
            found = found || (std::fabs(f - c.feed) <= std::max(half_unit_of(f), c.feed_tolerance) &&
                              std::fabs(p - c.bar) <= half_unit_of(p));
        EXPECT_TRUE(found) << c.line << c.feed << " mole fraction feed, " << c.bar << " bar\n" << out;
        expect_one_line(out, "Critical Point: ", c.critical_feed, c.critical_bar);
        expect_label_swaps_explained(bar_table_rows(out));
    }
}

// The output of each writing of one deck: complete, "Cricondenbar: Infinite", each special line
// once and the same lines in every writing; `check` the independent values of one output.
template <class Check>
void expect_writings_alike(const std::vector<std::string>& writings, Check check)
{
    std::string first_special;
    for (const std::string& deck : writings) {
        SCOPED_TRACE(deck);
        const std::string out = complete_trace(deck);
        EXPECT_NE(out.find("Cricondenbar: Infinite"), std::string::npos) << out;
        expect_special_lines_once(out);
        check(out);
        const std::size_t from = out.find("Cricondenbar: ");
        const std::string special = out.substr(from, out.find("Mole Frac Inj") - from);
        if (first_special.empty()) first_special = special;
        EXPECT_EQ(special, first_special);
    }
}

// A row of the output's table at the feed fraction `feed` (as printed) and the independent
// pressure `bar`, to half a unit of its printed digits.
void expect_row_at(const std::vector<std::vector<double>>& rows, double feed, double bar)
{
    const bool found = std::any_of(rows.begin(), rows.end(), [&](const std::vector<double>& r) {
        return r[1] == feed && std::fabs(r[4] - bar) <= half_unit_of(r[4]);
    });
    EXPECT_TRUE(found) << feed << " mole fraction feed, " << bar << " bar";
}

// Impure CO2 into NC12/NC16/C2 (PR, 258.07 K, the fuzzer's seed 74): past the critical point of a
// liquid-liquid region at 1343.6 bar its bubble points climb toward the CO2. The search at 0.07
// feed closed its bracket at 1372.06 bar, between a pressure its starts found barely unstable
// (a phase 2e-11 below the tangent plane) and one they found stable, where a liquid rich in
// NC12 lies 1.6e-5 below it (a trial rich in NC12 or C2 reaches it, the usual starts do not).
// The walk took the mixture for one without a saturation point there and went on differently
// in each writing: "incomplete ... came back" with the component order reversed or NC16 in two
// copies, rows of one pressure at two mixtures as written. The one-phase end of such a bracket
// is now tested again with trials rich in each component. Independent values (Newton's method
// on the equilibrium equations from the program's ln K, 30 digits, and the tangent-plane
// distance over trials rich in each component on either side): the bubble points 1350.03161987
// bar at 0.07 feed, 1374.50608729 at 0.06, 1428.41200273 at 0.05 and 1737.09104237 at 0.03; the
// critical point 0.0811860052805 feed, 1343.61400484 bar (Heidemann and Khalil's conditions, 60
// digits). Past 0.07 the search of 0.06 from 1350 bar, one phase there, finds only the lower dew
// points far below; the boundary followed from 0.07 reaches 0.06 at its bubble point, which was
// not taken for the mixture's point because its labels (the feed the liquid) name an upper
// saturation point where the walk searches one with two phases above, and the trace skipped to
// 0.0229 feed. A point the followed boundary reaches with the labels it started with is now
// taken as the walk's own kind.
TEST(EnvPXInjection, a_bracket_closed_next_to_the_tangent_plane_is_tested_with_every_trial)
{
    const std::string head = "CHAR FLUID\nEOS PR\nComp  MW       TC      PC     AF\n               K       bar\n";
    const std::string tail = "TEMP 258.07 K\nPRES 50.0 bar\n";
    const std::vector<std::string> writings = {
        head + "NC12  170.338  658.0   18.2   0.576\nNC16  226.446  723.0   14.0   0.718\n"
               "C2    30.07    305.32  48.72  0.099\nN2    28.014   126.2   33.98  0.037\n"
               "C1    16.043   190.56  45.99  0.011\nCO2   44.01    304.12  73.74  0.225\n"
               "BIPS  NC12    NC16    C2      N2   C1\nNC16  0.1116\nC2    0.0238  0.1058\n"
               "N2    0.1106  0.0151  0.0748\nC1    0.099   0.0     0.0     0.0\n"
               "CO2   0.0379  0.0     0.0     0.0  0.0\nEND\n"
               "MIX FEED 0.856742 0.0643609 0.0788972 0.0 0.0 0.0\nMIX INJ 0.0 0.0 0.0 0.0137 0.0236 0.9627\n" +
            tail,
        head + "CO2   44.01    304.12  73.74  0.225\nC1    16.043   190.56  45.99  0.011\n"
               "N2    28.014   126.2   33.98  0.037\nC2    30.07    305.32  48.72  0.099\n"
               "NC16  226.446  723.0   14.0   0.718\nNC12  170.338  658.0   18.2   0.576\n"
               "BIPS  CO2     C1     N2      C2      NC16\nC1    0.0\nN2    0.0     0.0\n"
               "C2    0.0     0.0    0.0748\nNC16  0.0     0.0    0.0151  0.1058\n"
               "NC12  0.0379  0.099  0.1106  0.0238  0.1116\nEND\n"
               "MIX FEED 0.0 0.0 0.0 0.0788972 0.0643609 0.856742\nMIX INJ 0.9627 0.0236 0.0137 0.0 0.0 0.0\n" +
            tail,
        head + "NC12    170.338  658.0   18.2   0.576\nNC16    226.446  723.0   14.0   0.718\n"
               "NC16_2  226.446  723.0   14.0   0.718\nC2      30.07    305.32  48.72  0.099\n"
               "N2      28.014   126.2   33.98  0.037\nC1      16.043   190.56  45.99  0.011\n"
               "CO2     44.01    304.12  73.74  0.225\nBIPS    NC12    NC16    NC16_2  C2      N2   C1\n"
               "NC16    0.1116\nNC16_2  0.1116  0.0\nC2      0.0238  0.1058  0.1058\n"
               "N2      0.1106  0.0151  0.0151  0.0748\nC1      0.099   0.0     0.0     0.0     0.0\n"
               "CO2     0.0379  0.0     0.0     0.0     0.0  0.0\nEND\n"
               "MIX FEED 0.856742 0.03218045 0.03218045 0.0788972 0.0 0.0 0.0\n"
               "MIX INJ 0.0 0.0 0.0 0.0 0.0137 0.0236 0.9627\n" +
            tail,
    };
    expect_writings_alike(writings, [](const std::string& out) {
        expect_one_line(out, "Critical Point: ", 0.0811860052805, 1343.61400484);
        const auto rows = bar_table_rows(out);
        for (const auto& [feed, bar] : {std::pair{0.07, 1350.03161987}, std::pair{0.06, 1374.50608729},
                                        std::pair{0.05, 1428.41200273}, std::pair{0.03, 1737.09104237}})
            expect_row_at(rows, feed, bar);
    });
}

// Nitrogen 0.24 K above its critical temperature into an oil of NC10/C20P/CO2/NC7 (RK, 126.44 K,
// the fuzzer's seed 74): every heavy component makes a liquid of its own there, and the upper dew
// points of the nitrogen-rich gas belong to a liquid rich in C20P up to a corner and to one rich in
// NC10 beyond it. The dew-point searches followed the C20P liquid past the corner (its tests start
// from the pair's K-values and from estimates ordered by volatility, none of which reaches the
// NC10 liquid), printed dew rows inside the two-phase region up to 9.5e-5 feed and 53.1 bar, and
// the walk then ran out of work at a pressure that differed by writing. Each dew point is now
// checked against trial liquids rich in each component. Independent values: the corner where the
// two liquids' dew points meet, 2.08706984005e-7 feed and 34.8558661815 bar (the saturation
// conditions of both liquids solved together by Newton's method, 40 digits,
// px_seed74_points.gas_corner); the NC10 liquid's mass density crossing the gas's on its dew line,
// 3.02212190576e-4 feed and 204.07313861 bar (px_writings_points.phase_inversion); the NC10
// liquid's dew point at 1e-6 feed, 37.1664851 bar (double precision: successive substitution from
// a trial rich in NC10 to 1e-13 in ln W, bisection on the pressure; the C20P liquid's, printed
// before, 35.873545).
// Two decks of seed 73 whose traces ended incomplete in every writing before, where a liquid rich
// in a lighter component takes over the dew points from one rich in NC12, now complete with the
// corner: nitrogen into NC4/C2/NC7/NC12 (RK, 263.51 K), corner 0.0054995862788 feed and
// 111.815114486 bar, critical point 0.16473704266 feed and 394.511554091 bar (Heidemann and
// Khalil's conditions, 60 digits); methane into an oil of seven components (RK, 192.37 K), corner
// 0.00090443851468 feed and 48.0775688818 bar. And nitrogen into NC16/NC5 (RK, 127.25 K, seed
// 73): its dew points of a pentane-rich liquid nearly free of NC16 take over from an NC16-bearing
// liquid's at a corner, 0.00375549930728 feed and 106.063217938 bar, and rise over a fold at
// 1770 bar through the upper bound; the rows printed before lay inside the two-phase region
// (0.005 feed at 112.8 bar, where the pentane-rich liquid lies 0.08 below the tangent plane; the
// mixture is one phase from 124 bar), and with the dew points checked the walk reached the fold and went
// down the lower branch from a pair of two nitrogen-rich fluids at 0.05 feed and 128.5 bar (the
// pentane-rich liquid 0.84 below their plane) until the grid mixtures' points were checked too.
// Independent: the corner, and the phase inversions 0.0210077812291 feed at 315.775780369 bar and
// 0.0465915591363 feed at 1769.98912965 bar (px_writings_points.phase_inversion).
TEST(EnvPXInjection, every_dew_point_is_tested_with_liquids_rich_in_each_component)
{
    const std::string head = "CHAR FLUID\nEOS RK\nComp    MW       TC      PC     AF\n                 K       bar\n";
    const std::string tail = "TEMP 126.44 K\nPRES 50.0 bar\n";
    const std::vector<std::string> writings = {
        head + "NC10  142.285  617.7   21.1   0.49\nN2    28.014   126.2   33.98  0.037\n"
               "C20P  275.0    768.0   11.6   0.907\nCO2   44.01    304.12  73.74  0.225\n"
               "NC7   100.204  540.2   27.4   0.35\nBIPS  NC10    N2      C20P  CO2\nN2    0.0936\n"
               "C20P  0.1283  0.0459\nCO2   0.0     0.0006  0.0\nNC7   0.1286  0.1198  0.0   0.1002\nEND\n"
               "MIX FEED 0.232465 0.0 0.0694391 0.56995 0.128146\nMIX INJ 0.0 1.0 0.0 0.0 0.0\n" +
            tail,
        head + "NC7   100.204  540.2   27.4   0.35\nCO2   44.01    304.12  73.74  0.225\n"
               "C20P  275.0    768.0   11.6   0.907\nN2    28.014   126.2   33.98  0.037\n"
               "NC10  142.285  617.7   21.1   0.49\nBIPS  NC7     CO2     C20P    N2\nCO2   0.1002\n"
               "C20P  0.0     0.0\nN2    0.1198  0.0006  0.0459\nNC10  0.1286  0.0     0.1283  0.0936\nEND\n"
               "MIX FEED 0.128146 0.56995 0.0694391 0.0 0.232465\nMIX INJ 0.0 0.0 0.0 1.0 0.0\n" +
            tail,
        head + "NC10    142.285  617.7   21.1   0.49\nN2      28.014   126.2   33.98  0.037\n"
               "C20P    275.0    768.0   11.6   0.907\nCO2     44.01    304.12  73.74  0.225\n"
               "NC7     100.204  540.2   27.4   0.35\nNC10_2  142.285  617.7   21.1   0.49\n"
               "BIPS    NC10    N2      C20P    CO2     NC7\nN2      0.0936\nC20P    0.1283  0.0459\n"
               "CO2     0.0     0.0006  0.0\nNC7     0.1286  0.1198  0.0     0.1002\n"
               "NC10_2  0.0     0.0936  0.1283  0.0     0.1286\nEND\n"
               "MIX FEED 0.1162325 0.0 0.0694391 0.56995 0.128146 0.1162325\nMIX INJ 0.0 1.0 0.0 0.0 0.0 0.0\n" +
            tail,
    };
    expect_writings_alike(writings, [](const std::string& out) {
        expect_one_line(out, "Incipient Phase Change: ", 2.08706984005e-7, 34.8558661815);
        expect_one_line(out, "Phase Inversion: ", 3.02212190576e-4, 204.07313861);
        const auto rows = bar_table_rows(out);
        expect_row_at(rows, 1e-6, 37.1664851);
        expect_label_swaps_explained(rows);
    });
    const std::string nitrogen_into_oil =
        "CHAR FLUID\nEOS RK\nComp  MW       TC      PC     AF\n               K       bar\n"
        "NC4   58.123   425.12  37.96  0.2\nC2    30.07    305.32  48.72  0.099\n"
        "NC7   100.204  540.2   27.4   0.35\nNC12  170.338  658.0   18.2   0.576\n"
        "N2    28.014   126.2   33.98  0.037\nBIPS  NC4     C2      NC7     NC12\nC2    0.0\n"
        "NC7   0.1458  0.1026\nNC12  0.1356  0.0118  0.1382\nN2    0.0     0.0     0.0236  0.0142\nEND\n"
        "MIX FEED 0.0171027 0.194 0.724545 0.0643525 0.0\nMIX INJ 0.0 0.0 0.0 0.0 1.0\n"
        "TEMP 263.51 K\nPRES 50.0 bar\n";
    const std::string out = complete_trace(nitrogen_into_oil);
    expect_special_lines_once(out);
    expect_one_line(out, "Incipient Phase Change: ", 0.0054995862788, 111.815114486);
    expect_one_line(out, "Critical Point: ", 0.16473704266, 394.511554091);
    const std::string methane_into_oil =
        "CHAR FLUID\nEOS RK\nComp  MW       TC      PC     AF\n               K       bar\n"
        "NC10  142.285  617.7   21.1   0.49\nC3    44.097   369.83  42.48  0.152\n"
        "H2S   34.08    373.2   89.63  0.09\nNC12  170.338  658.0   18.2   0.576\n"
        "C2    30.07    305.32  48.72  0.099\nC1    16.043   190.56  45.99  0.011\n"
        "NC16  226.446  723.0   14.0   0.718\nBIPS  NC10    C3      H2S     NC12    C2      C1\n"
        "C3    0.0249\nH2S   0.0879  0.0\nNC12  0.1062  0.0993  0.0\nC2    0.1243  0.0099  0.0622  0.0189\n"
        "C1    0.1402  0.0931  0.0101  0.0     0.1137\nNC16  0.1441  0.1053  0.1108  0.0979  0.1398  0.074\nEND\n"
        "MIX FEED 0.238322 0.233353 0.0744635 0.235393 0.158289 0.0 0.0601805\n"
        "MIX INJ 0.0 0.0 0.0 0.0 0.0 1.0 0.0\nTEMP 192.37 K\nPRES 50.0 bar\n";
    const std::string out2 = complete_trace(methane_into_oil);
    expect_special_lines_once(out2);
    const auto corners = special_lines(out2, "Incipient Phase Change: ");
    const bool found = std::any_of(corners.begin(), corners.end(), [](const std::pair<double, double>& c) {
        return std::fabs(c.first - 0.00090443851468) <= half_unit_of(c.first) &&
               std::fabs(c.second - 48.0775688818) <= half_unit_of(c.second);
    });
    EXPECT_TRUE(found) << out2;
    const std::string out3 = complete_trace(
        "CHAR FLUID\nEOS RK\nComp  MW       TC     PC     AF\n               K      bar\n"
        "NC16  226.446  723.0  14.0   0.718\nNC5   72.15    469.7  33.7   0.252\nN2    28.014   126.2  33.98  0.037\n"
        "BIPS  NC16    NC5\nNC5   0.1012\nN2    0.0     0.0\nEND\nMIX FEED 0.347049 0.652951 0.0\n"
        "MIX INJ 0.0 0.0 1.0\nTEMP 127.25 K\nPRES 50.0 bar\n");
    EXPECT_NE(out3.find("Cricondenbar: Infinite"), std::string::npos) << out3;
    expect_special_lines_once(out3);
    expect_one_line(out3, "Incipient Phase Change: ", 0.00375549930728, 106.063217938);
    ASSERT_EQ(special_lines(out3, "Phase Inversion: ").size(), 2u) << out3;
    expect_special_line(out3, "Phase Inversion: ", 0.0210077812291, 315.775780369);
    expect_special_line(out3, "Phase Inversion: ", 0.0465915591363, 1769.98912965);
}

// Nitrogen 1 K above its critical temperature into CO2/C3/C2/NC12 (PR77, 127.22 K, the fuzzer's
// seed 74): the upper dew points of a nitrogen-rich phase end at a corner where a propane-rich
// liquid's line takes over, and the boundary turns back along that line toward the nitrogen, up
// through the upper bound; the mixtures beyond the corner split at every pressure. The walk
// bisected the grid step onto the corner, found no point of the other kind beyond it (the
// mixture's own searches settle on its lowest dew point, near 1e-19 bar) and left the range at
// the top: no corner line, and the propane-rich line's rows from the corner up to 543 bar left
// out. It now turns onto the other line at the corner, sought from the split just beyond it.
// The rows on that steep line (3.4e6 bar per unit of feed fraction at its phase inversion) put
// the inversion between two grid mixtures, where the bisection's two sides stood a part in 3e5
// of the pressure off the crossover (28716.7 bar printed); a grid step's inversion is now
// settled on the boundary as a sub-step's is. Independent values: the corner 0.43507633827 feed
// and 243.572590183 bar (both incipient phases' saturation conditions solved together by
// Newton's method, 40 digits, px_seed74_points.gas_corner); the phase inversions 0.331755161459
// feed at 28715.8066603 bar and 0.000195848794609 feed at 213.865976202 bar
// (px_writings_points.phase_inversion, 30 digits); the propane-rich liquid's saturation points
// at 0.43 and 0.42 feed, 332.261635058 and 537.073169975 bar (px_writings_points.dew_points).
// As written and with propane as two copies (the fuzzer holds the other writings alike).
TEST(EnvPXInjection, a_corner_where_another_liquid_takes_over_turns_the_walk_back_along_its_line)
{
    const std::string head = "CHAR FLUID\nEOS PR77\nComp  MW       TC      PC     AF\n               K       bar\n";
    const std::string tail = "TEMP 127.22 K\nPRES 50.0 bar\n";
    const std::vector<std::string> writings = {
        head + "N2    28.014   126.2   33.98  0.037\nCO2   44.01    304.12  73.74  0.225\n"
               "C3    44.097   369.83  42.48  0.152\nC2    30.07    305.32  48.72  0.099\n"
               "NC12  170.338  658.0   18.2   0.576\nBIPS  N2      CO2     C3      C2\nCO2   0.0766\n"
               "C3    0.0669  0.1219\nC2    0.0086  0.0     0.0\nNC12  0.0     0.0     0.0735  0.0\nEND\n"
               "MIX FEED 0.0 0.0195068 0.269112 0.291297 0.420084\nMIX INJ 1.0 0.0 0.0 0.0 0.0\n" +
            tail,
        head + "N2    28.014   126.2   33.98  0.037\nCO2   44.01    304.12  73.74  0.225\n"
               "C3    44.097   369.83  42.48  0.152\nC3_2  44.097   369.83  42.48  0.152\n"
               "C2    30.07    305.32  48.72  0.099\nNC12  170.338  658.0   18.2   0.576\n"
               "BIPS  N2      CO2     C3      C3_2    C2\nCO2   0.0766\nC3    0.0669  0.1219\n"
               "C3_2  0.0669  0.1219  0.0\nC2    0.0086  0.0     0.0     0.0\n"
               "NC12  0.0     0.0     0.0735  0.0735  0.0\nEND\n"
               "MIX FEED 0.0 0.0195068 0.134556 0.134556 0.291297 0.420084\nMIX INJ 1.0 0.0 0.0 0.0 0.0 0.0\n" +
            tail,
    };
    expect_writings_alike(writings, [](const std::string& out) {
        expect_one_line(out, "Incipient Phase Change: ", 0.43507633827, 243.572590183);
        ASSERT_EQ(special_lines(out, "Phase Inversion: ").size(), 2u) << out;
        expect_special_line(out, "Phase Inversion: ", 0.000195848794609, 213.865976202);
        expect_special_line(out, "Phase Inversion: ", 0.331755161459, 28715.8066603);
        const auto rows = bar_table_rows(out);
        expect_row_at(rows, 0.43, 332.261635058);
        expect_row_at(rows, 0.42, 537.073169975);
        expect_label_swaps_explained(rows);
    });
}

// CO2 into H2S/NC16 (SRK, 252.93 K, the fuzzer's seed 73): next to the pure CO2 the dew points of
// an NC16-rich liquid meet those of a CO2-rich liquid at 5.0114e-9 feed, and the walk turns there
// onto the bubble point of that mixture, 0.06 % higher. The corner line was printed at the middle
// of the two rows (19.6389 bar) rather than at the corner's own row. Independent: 5.01140073349e-9
// feed, 19.6329118717 bar (both incipient liquids' saturation conditions solved together by
// Newton's method, each liquid on the cubic's smallest root and the feed on its largest, 40
// digits).
TEST(EnvPXInjection, a_corner_next_to_the_pure_injectant_is_printed_at_its_own_row)
{
    const std::string out = complete_trace(
        "CHAR FLUID\nEOS SRK\nComp  MW       TC      PC     AF\n               K       bar\n"
        "H2S   34.08    373.2   89.63  0.09\nCO2   44.01    304.12  73.74  0.225\n"
        "NC16  226.446  723.0   14.0   0.718\nBIPS  H2S     CO2\nCO2   0.051\nNC16  0.0389  0.121\nEND\n"
        "MIX FEED 0.330302 0.0 0.669698\nMIX INJ 0.0 1.0 0.0\nTEMP 252.93 K\nPRES 50.0 bar\n");
    expect_special_lines_once(out);
    expect_special_line(out, "Incipient Phase Change: ", 5.01140073349e-9, 19.6329118717);
    expect_row_at(bar_table_rows(out), 5.0114e-9, 19.6329118717);
}

// CO2 into an oil of nitrogen, ethane and heavier alkanes (SRK, 299.79 K, the fuzzer's seed 73):
// the dew points of a CO2-rich liquid come down from thousands of bar round a nose at 0.4693
// injectant and meet the bubble points of a nitrogen-rich gas at a corner, below which every
// mixture from 0.40 to 0.54 feed splits into that gas and a liquid at every pressure from 20 to
// 110 bar (tangent-plane test from Wilson's K-values and a trial rich in each component, double
// precision). Their K-values all lie within a factor 10 of 1 (Kmin/Kmax 0.4), and the followed
// boundary's crossing of a grid mixture stood for its saturation point as next to a critical
// point: the walk ran on down the liquid's line inside the gas's two-phase region to 30 bar and
// back (some 100 rows with the gas 0.02 to 0.96 below the tangent plane), jumped at one pressure
// to the pure CO2's side and traced a stretch twice, printing its phase inversion twice. Corner
// independent: 0.46777665960 injectant, 109.472568986 bar (both incipient phases' saturation
// conditions solved together by Newton's method, each phase on its root of lower Gibbs energy,
// 40 digits).
TEST(EnvPXInjection, a_liquid_line_followed_past_the_corner_where_a_gas_takes_over_turns_there)
{
    const std::string out = complete_trace(
        "CHAR FLUID\nEOS SRK\nComp  MW       TC      PC     AF\n               K       bar\n"
        "CO2   44.01    304.12  73.74  0.225\nC20P  275.0    768.0   11.6   0.907\n"
        "NC7   100.204  540.2   27.4   0.35\nNC5   72.15    469.7   33.7   0.252\n"
        "NC10  142.285  617.7   21.1   0.49\nN2    28.014   126.2   33.98  0.037\n"
        "C2    30.07    305.32  48.72  0.099\nBIPS  CO2     C20P    NC7     NC5     NC10    N2\n"
        "C20P  0.1219\nNC7   0.0     0.0602\nNC5   0.1256  0.0246  0.0\nNC10  0.0371  0.0     0.0     0.0771\n"
        "N2    0.1196  0.0202  0.0232  0.0     0.0\nC2    0.0     0.1218  0.0     0.1252  0.1253  0.0\nEND\n"
        "MIX FEED 0.0 0.176886 0.222343 0.0606848 0.116756 0.21483 0.208501\n"
        "MIX INJ 1.0 0.0 0.0 0.0 0.0 0.0 0.0\nTEMP 299.79 K\nPRES 50.0 bar\n");
    expect_special_lines_once(out);
    const std::string corner = "Incipient Phase Change: ";
    const std::size_t at = out.find(corner + "0.4");
    ASSERT_NE(at, std::string::npos) << out;
    double y = 0.0, bar = 0.0;
    ASSERT_EQ(std::sscanf(out.c_str() + at + corner.size(), "%lf mole fraction injectant, %lf bar", &y, &bar), 2);
    EXPECT_NEAR(y, 0.46777665960, half_unit_of(y));
    EXPECT_NEAR(bar, 109.472568986, half_unit_of(bar));
    const std::vector<std::vector<double>> rows = bar_table_rows(out);
    expect_rows_once(rows);
    for (const std::vector<double>& row : rows)
        EXPECT_FALSE(row[0] >= 0.40 && row[0] <= 0.46 && row[4] > 20.0 && row[4] < 105.0)
            << row[0] << " injectant, " << row[4] << " bar";
}

// Impure CO2 (CO2/C1/N2 0.9042/0.0345/0.0613) into NC16/NC4 (PR77, 268.89 K, the fuzzer's seed
// 73): the same kind of crossing, past the corner where a CO2-rich liquid's line meets the
// nitrogen-rich gas's, sent the walk on inside the gas's two-phase region until it came back to
// a state it had left, and the trace ended "incomplete". Corner independent: 0.344575344270
// feed, 48.3969820167 bar (as above).
TEST(EnvPXInjection, a_liquid_line_followed_past_a_corner_no_longer_ends_the_trace)
{
    const std::string out = complete_trace(
        "CHAR FLUID\nEOS PR77\nComp  MW       TC      PC     AF\n               K       bar\n"
        "NC16  226.446  723.0   14.0   0.718\nNC4   58.123   425.12  37.96  0.2\n"
        "CO2   44.01    304.12  73.74  0.225\nC1    16.043   190.56  45.99  0.011\n"
        "N2    28.014   126.2   33.98  0.037\nBIPS  NC16    NC4     CO2     C1\nNC4   0.0\n"
        "CO2   0.1095  0.0\nC1    0.0535  0.0     0.1483\nN2    0.0657  0.0341  0.1299  0.0\nEND\n"
        "MIX FEED 0.349502 0.650498 0.0 0.0 0.0\nMIX INJ 0.0 0.0 0.9042 0.0345 0.0613\n"
        "TEMP 268.89 K\nPRES 50.0 bar\n");
    expect_special_lines_once(out);
    expect_special_line(out, "Incipient Phase Change: ", 0.344575344270, 48.3969820167);
}

// Nitrogen at 127.94 K into a methane-rich fluid with NC4, C2, NC7 and C20P (PR, the fuzzer's seed
// 73): walking toward the feed, the bubble points followed from 0.03 feed pass a corner at 0.0384
// feed where a steeper line takes over (0.04 feed's own search, checked with trial phases rich in
// each component, found its point there, 985.0 bar). The followed line's crossing of 0.04 settled
// all the same at 912.9 bar, inside the other phase's two-phase region, and the walk went on along
// that line to 0.29 feed and 1120 bar (251 rows, each with a phase 0.4 to 0.6 below its tangent
// plane by the boundary test's row check, 30 digits). Independent: the corner 0.0383858756797
// feed, 906.498714945 bar (as above); 0.04 feed's bubble point 985.001559400 bar (Newton's method
// on the equilibrium equations, 40 digits).
TEST(EnvPXInjection, a_corner_on_the_followed_boundary_turns_the_walk_onto_the_line_beyond)
{
    const std::string out = complete_trace(
        "CHAR FLUID\nEOS PR\nComp  MW       TC      PC     AF\n               K       bar\n"
        "NC7   100.204  540.2   27.4   0.35\nN2    28.014   126.2   33.98  0.037\n"
        "C2    30.07    305.32  48.72  0.099\nC20P  275.0    768.0   11.6   0.907\n"
        "NC4   58.123   425.12  37.96  0.2\nC1    16.043   190.56  45.99  0.011\n"
        "BIPS  NC7     N2      C2      C20P    NC4\nN2    0.0042\nC2    0.1031  0.0336\n"
        "C20P  0.0426  0.0     0.1259\nNC4   0.0136  0.105   0.1494  0.1384\n"
        "C1    0.0     0.0497  0.0433  0.0119  0.1214\nEND\n"
        "MIX FEED 0.0405655 0.0 0.090225 0.0331196 0.140619 0.695471\nMIX INJ 0.0 1.0 0.0 0.0 0.0 0.0\n"
        "TEMP 127.94 K\nPRES 50.0 bar\n");
    expect_special_lines_once(out);
    expect_special_line(out, "Incipient Phase Change: ", 0.0383858756797, 906.498714945);
    // The corner's two rows (both lines' bubble points there) print one mixture and pressure.
    const std::vector<std::vector<double>> rows = bar_table_rows(out);
    expect_row_at(rows, 0.04, 985.001559400);
    for (const std::vector<double>& row : rows)
        EXPECT_FALSE(row[1] >= 0.045 && row[1] <= 0.29 && row[4] > 900.0 && row[4] < 1120.0)
            << row[1] << " feed, " << row[4] << " bar";
}

// Random decks of the fuzzer's seed 74 that printed one special line in one writing and another
// (or none) in the next; each now prints the independent value in the writing that lost it:
// - CO2 into C2/n-decane (SRK, 304.68 K), ethane as two copies: the dew points rise over a
//   maximum beside the critical point, and the boundary followed toward it stalled a little
//   closer to it than in the writing as given; the bisection back to the previous grid mixture
//   then closed on nothing, the walk turned there, and the cricondenbar printed was the critical
//   pressure. Independent: the dew points' maximum 74.28477 bar (Newton's method on the
//   equilibrium equations along the mixtures, 40 digits, and a parabola through the three
//   highest), the critical point 0.00324472634492 feed, 74.2829786335 bar (Heidemann and
//   Khalil's conditions, 60 digits).
// - CO2 into n-butane (SRK, 305.5 K), as written: the boundary stalled so close to the critical
//   point that the search of the stall's own mixture found the feed itself; the trace ended
//   "incomplete ... came back". Critical point 0.0134334925957 feed, 73.5157268981 bar.
// - impure CO2 (CO2/N2/C1 0.9612/0.0075/0.0312) into a heavy oil (PR77, 313.88 K), CO2 as two
//   copies: the two sides of the corner where a second liquid takes over the bubble points were
//   told apart by their largest difference in one mole fraction, which halves with CO2 in two
//   copies. Corner 0.450482966759 feed, 61.9536286469 bar (Newton's method on both incipient
//   phases' saturation conditions, 40 digits). Further up the liquid-liquid line the feed and its
//   incipient liquid trade names between two sub-steps on one smooth piece of the boundary, where
//   nothing was sought: the phase inversion 0.434297322127 feed, 165.833365388 bar.
// The independent values are px_seed74_points.py's.
TEST(EnvPXInjection, random_decks_of_a_fresh_seed_print_one_trace_in_every_writing)
{
    const std::string head = "CHAR F\nComp   MW       TC      PC     AF\n                K       bar\n";
    const std::string oil = "C20P   275.0    768.0   11.6   0.907\nNC16   226.446  723.0   14.0   0.718\n"
                            "C1     16.043   190.56  45.99  0.011\nNC4    58.123   425.12  37.96  0.2\n"
                            "CO2    44.01    304.12  73.74  0.225\nC2     30.07    305.32  48.72  0.099\n"
                            "H2S    34.08    373.2   89.63  0.09\nNC12   170.338  658.0   18.2   0.576\n"
                            "N2     28.014   126.2   33.98  0.037\nCO2_2  44.01    304.12  73.74  0.225\n"
                            "BIPS   C20P    NC16    C1      NC4     CO2     C2      H2S     NC12    N2\n"
                            "NC16   0.1186\nC1     0.062   0.0995\nNC4    0.0082  0.0588  0.0566\n"
                            "CO2    0.0     0.073   0.1236  0.0\nC2     0.0513  0.1485  0.0     0.0     0.0577\n"
                            "H2S    0.0276  0.0586  0.0     0.0     0.0     0.0\n"
                            "NC12   0.0797  0.1185  0.1128  0.1004  0.1491  0.0794  0.0\n"
                            "N2     0.0     0.0     0.1119  0.0     0.0479  0.0     0.0542  0.1175\n"
                            "CO2_2  0.0     0.073   0.1236  0.0     0.0     0.0577  0.0     0.1491  0.0479\nEND\n"
                            "MIX FEED 0.0271371 0.348636 0.0 0.226759 0.0 0.277257 0.0362075 0.0840028 0.0 0.0\n"
                            "MIX INJ 0.0 0.0 0.0312 0.0 0.4806 0.0 0.0 0.0 0.0075 0.4806\nTEMP 313.88 K\n";
    const struct {
        std::string deck;
        const char* line;
        double feed, bar;
        double cricondenbar;
    } cases[] = {
        {"EOS SRK\n" + head +
             "CO2    44.01    304.12  73.74  0.225\nC2     30.07    305.32  48.72  0.099\n"
             "C2_2   30.07    305.32  48.72  0.099\nNC10   142.285  617.7   21.1   0.49\n"
             "BIPS   CO2     C2      C2_2\nC2     0.0\nC2_2   0.0     0.0\nNC10   0.0044  0.0     0.0\nEND\n"
             "MIX FEED 0.0 0.454768 0.454768 0.0904643\nMIX INJ 1 0 0 0\nTEMP 304.68 K\n",
         "Critical Point: ", 0.00324472634492, 74.2829786335, 74.28477},
        {"EOS SRK\n" + head +
             "CO2    44.01    304.12  73.74  0.225\nNC4    58.123   425.12  37.96  0.2\nBIPS   CO2\n"
             "NC4    0.0994\nEND\nMIX FEED 0 1\nMIX INJ 1 0\nTEMP 305.5 K\n",
         "Critical Point: ", 0.0134334925957, 73.5157268981, 73.5157268981},
        {"EOS PR77\n" + head + oil, "Incipient Phase Change: ", 0.450482966759, 61.9536286469, 0.0},
        {"EOS PR77\n" + head + oil, "Phase Inversion: ", 0.434297322127, 165.833365388, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deck);
        const std::string out = complete_trace(c.deck);
        expect_special_line(out, c.line, c.feed, c.bar);
        if (c.cricondenbar > 0.0) {
            double bar = 0.0;
            const std::size_t at = out.find("Cricondenbar: ");
            ASSERT_NE(at, std::string::npos) << out;
            ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1) << out;
            EXPECT_NEAR(bar, c.cricondenbar, half_unit_of(bar));
        }
        expect_label_swaps_explained(bar_table_rows(out));
    }
    // Methane into NC5/C3/NC7/CO2 (PR77, 191.02 K) with the components ordered C3 CO2 NC5 NC7 C1:
    // the nose's bubble side from its first point past the critical point once did not settle
    // back to the grid mixture 0.0005 feed between them (its Newton steps stalled in rounding),
    // and the table went on from 0.000593615 feed without that mixture's bubble point. The
    // tangent-plane test from a trial next to the feed puts it between 46.4318 bar (-4.4e-10)
    // and 46.4320 bar (6.6e-10).
    LabRun light("EOS PR77\n" + head +
               "C3     44.097   369.83  42.48  0.152\nCO2    44.01    304.12  73.74  0.225\n"
               "NC5    72.15    469.7   33.7   0.252\nNC7    100.204  540.2   27.4   0.35\n"
               "C1     16.043   190.56  45.99  0.011\nBIPS   C3      CO2     NC5     NC7\nCO2    0.1074\n"
               "NC5    0.0179  0.0311\nNC7    0.0     0.0988  0.0524\nC1     0.1489  0.0     0.0027  0.1008\nEND\n"
               "MIX FEED 0.312041 0.124858 0.479673 0.0834282 0.0\nMIX INJ 0 0 0 0 1\nTEMP 191.02 K\nP-X\nEND\n");
    std::vector<double> bubble;
    for (const std::vector<double>& row : bar_table_rows(light.output()))
        if (row[1] == 0.0005 && row[5] == 1.0) bubble.push_back(row[4]);
    ASSERT_EQ(bubble.size(), 1u) << light.output();
    EXPECT_TRUE(bubble[0] > 46.4318 && bubble[0] < 46.4320) << bubble[0];
}

}  // namespace
}  // namespace torquinal
