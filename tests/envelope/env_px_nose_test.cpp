// P-X next to an injectant just above its critical temperature: the thin nose of two phases that
// reaches toward the pure injectant, its critical point and the corners where a heavy liquid's
// dew line meets it.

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
using envelope_testing::feed_special_lines;
using envelope_testing::half_unit_of;
using testing::LabRun;

const EnvPX& px_tracer(EOSLab& lab)
{
    return envelope_testing::first_px_tracer(lab);
}

// The critical points and corners next to the injectant: below 1 % of feed.
std::vector<std::pair<double, double>> special_lines(const std::string& out, const std::string& kind)
{
    return feed_special_lines(out, kind, 0.01);
}

// The characterisation rows (Peng-Robinson, kij 0): name, MW, Tc K, Pc bar, omega.
std::string charz(const std::vector<std::string>& rows)
{
    std::string text = "EOS PR\nCHAR NOSE\nComp    MW          Tc          Pc          AF\n"
                       "                    K           bar\n";
    for (const std::string& row : rows) text += row + "\n";
    return text + "END\n";
}

const std::string kN2 = "N2      28.014      126.2       33.98       0.037";
const std::string kCO2 = "CO2     44.01       304.13      73.773      0.225";
const std::string kC1 = "C1      16.0425     190.555     45.98837    0.01131";
const std::string kC2 = "C2      30.07       305.4       48.839      0.098";
const std::string kC3 = "C3      44.097      369.8       42.455      0.152";
const std::string kNC4 = "NC4     58.124      425.2       37.997      0.193";
const std::string kNC5 = "NC5     72.151      469.6       33.741      0.251";
const std::string kNC10 = "NC10    142.286     617.6       21.076      0.49";
// IC4, NC7, NC8, NC12 and BZ with the constants of the program's library (I-C4, N-C7, N-C8,
// N-C12, Benzene); P18 a heavy pseudo-component.
const std::string kIC4 = "IC4     58.123      407.85      36.4        0.186";
const std::string kNC7 = "NC7     100.204     540.2       27.4        0.35";
const std::string kNC8 = "NC8     114.231     568.7       24.9        0.399";
const std::string kNC12 = "NC12    170.338     658         18.2        0.576";
const std::string kBZ = "BZ      78.114      562.05      48.95       0.21";
const std::string kP18 = "P18     250         745         13.5        0.80";
const std::string kP30 = "P30     420         880         9.5         1.10";

struct NoseCase {
    std::string deck;
    double critical_feed, critical_bar;
    // The corners next to the injectant (feed, bar; none where the first is 0).
    double corners[2][2];
};

// Each deck traced completely: one critical point next to the injectant, right to half a unit of
// its printed digits, an "Incipient Phase Change" line at each corner and none elsewhere next to
// it, no dew row followed by a bubble row of another pressure there (the nose between such rows
// is traced), and a cricondenbar not below the critical pressure nor below any row.
void check_nose(const NoseCase& c, std::string* output = nullptr)
{
    SCOPED_TRACE(c.deck);
    LabRun run(c.deck + "P-X\nEND\n");
    const EnvPX& px = px_tracer(run.lab);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    if (output != nullptr) *output = out;
    EXPECT_EQ(out.find("Doubtful"), std::string::npos);
    const auto critical = special_lines(out, "Critical Point: ");
    ASSERT_EQ(critical.size(), 1u) << out;
    EXPECT_NEAR(critical[0].first, c.critical_feed, half_unit_of(c.critical_feed));
    EXPECT_NEAR(critical[0].second, c.critical_bar, half_unit_of(c.critical_bar));
    const auto corners = special_lines(out, "Incipient Phase Change: ");
    const std::size_t expected = c.corners[0][0] == 0.0 ? 0 : c.corners[1][0] == 0.0 ? 1 : 2;
    ASSERT_EQ(corners.size(), expected) << out;
    for (std::size_t k = 0; k < expected; ++k) {
        EXPECT_NEAR(corners[k].first, c.corners[k][0], half_unit_of(c.corners[k][0])) << "corner " << k;
        EXPECT_NEAR(corners[k].second, c.corners[k][1], half_unit_of(c.corners[k][1])) << "corner " << k;
    }
    const std::vector<std::vector<double>> rows = bar_table_rows(out);
    ASSERT_EQ(rows.size(), px.point_count());
    double highest = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        highest = std::max(highest, rows[i][4]);
        if (i == 0) continue;
        const std::vector<double>& a = rows[i - 1];
        const std::vector<double>& b = rows[i];
        // A row is never printed twice (the two rows of a corner differ in their incipient phase).
        EXPECT_NE(a, b) << "row " << i << " printed twice at " << b[1] << ", " << b[4] << " bar";
        if (a[5] + b[5] == 1.0 && a[5] * b[5] == 0.0 && a[1] > 0.0 && a[1] < 0.01 && b[1] > 0.0 && b[1] < 0.01) {
            EXPECT_EQ(a[4], b[4]) << "row " << i << ": from " << a[4] << " to " << b[4] << " bar at " << b[1];
        }
    }
    double bar = 0.0;
    const std::size_t at = out.find("Cricondenbar: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1) << out.substr(at, 60);
    EXPECT_GE(bar, c.critical_bar - half_unit_of(c.critical_bar));
    EXPECT_GE(bar, highest - half_unit_of(highest));
}

// CO2, ethane and methane a few hundredths of a kelvin (0.01 to 0.05 K) above the critical
// temperature of their table (CO2 304.13 K, ethane 305.4 K, methane 190.555 K) into oils and a gas:
// next to the pure injectant a thin nose of two phases reaches toward it and ends in a critical
// point. The trace went from a dew row straight to a bubble row of one mixture 0.33 to 0.68 bar
// apart, past the nose, with no critical point and a cricondenbar below its pressure (the heavy
// oil with CO2 and ethane, the gas with methane, whose nose's dew points meet the heptane-rich
// liquid's dew line at a corner), or went down the nose's lower dew points and stopped where it
// had been before ("Doubtful ... incomplete": the C1/C2/NC7/NC12 and CO2/C1/BZ/NC12 oils with
// CO2 at 304.63 K and 304.33 K). Independent values (px_nose_corners.py beside this file: the
// criticality conditions of the Helmholtz energy, 60 digits; the corner from the three-phase
// solve, 30 digits), each to half a unit of its printed digit.
TEST(EnvPXNose, just_above_the_injectants_critical_temperature_the_nose_and_its_critical_point_are_traced)
{
    const auto heavy_oil = [](const std::string& injectant, const std::string& amount = "0") {
        return charz({kN2, kC3, kIC4, kNC8, kP18, injectant}) + "MIX FEED 0.02 0.20 0.18 0.35 0.25 " + amount +
               "\nMIX INJ 0 0 0 0 0 1\n";
    };
    const std::string gas = charz({kC1, kC2, kC3, kNC7}) + "MIX FEED 0.70 0.15 0.10 0.05\nMIX INJ 1 0 0 0\n";
    const NoseCase cases[] = {
        {heavy_oil(kCO2) + "TEMP 304.14 K\n", 5.47520207e-06, 73.78527578, {}},
        // The same with a trace of CO2 in the feed (the writing decided once whether the far
        // side's stall next to the critical point had a mirror image that settled).
        {heavy_oil(kCO2, "1e-12") + "TEMP 304.14 K\n", 5.47520207e-06, 73.78527578, {}},
        {heavy_oil(kC2) + "TEMP 305.41 K\n", 4.916826613e-06, 48.84649564, {}},
        {gas + "TEMP 190.605 K\n", 2.164855864e-04, 46.03598023, {{1.811617272e-3, 45.58237381}, {0.0, 0.0}}},
        {charz({kC1, kC2, kNC7, kNC12, kCO2}) + "MIX FEED 0.3 0.1 0.3 0.3 0\nMIX INJ 0 0 0 0 1\nTEMP 304.63 K\n",
         5.031084737e-04,
         74.35680022,
         {}},
        {charz({kCO2, kC1, kBZ, kNC12}) + "MIX FEED 0.1 0.3 0.3 0.3\nMIX INJ 1 0 0 0\nTEMP 304.33 K\n",
         2.055145215e-04,
         74.00815783,
         {}},
    };
    for (const NoseCase& c : cases) check_nose(c);
}

// Methane a few hundredths of a kelvin above its critical temperature into oils: the
// methane-rich liquid's nose, which the heavy liquid's dew line meets twice, on the nose's dew
// points and on its bubble points. The corner on the dew points was missed: the trace went from
// the heavy liquid's dew row straight to the critical point, and no row of the nose's dew points
// between them was printed. C1/C3/NC10 0.3/0.3/0.4 at 190.625 K and the six-component oil at
// 190.64 K (their critical pressures in bar), C1/N-C10 0.3/0.7 (library constants) at 190.65 K
// and 190.655 K, where the dew-point corner lies on the vapour side of a critical point next to
// it (the binary's two corners at its one three-phase pressure). At C1/C3/NC10's 190.68 K and the
// binary's 190.66 K the whole nose lies between two of the heavy liquid's dew rows (between the
// grid mixtures 5e-5 and 1e-4 of feed, the first a row of the followed boundary between 2e-5 and
// 5e-5), and the trace passed under it: no critical point, and rows of the heavy liquid's dew
// line inside the nose's two-phase region. Independent values (px_nose_corners.py), each to half
// a unit of its printed digit.
TEST(EnvPXNose, methane_just_above_its_critical_temperature_has_both_corners_of_its_nose)
{
    const std::string oil = charz({kC1, kC3, kNC10}) + "MIX FEED 0.3 0.3 0.4\nMIX INJ 1 0 0\n";
    const std::string six =
        charz({kC1, kC2, kC3, kNC4, kNC5, kNC10}) + "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\nMIX INJ 1 0 0 0 0 0\n";
    // The six-component oil with CO2 listed at amount 0 in both fluids: absent, it once cost the
    // corner on the nose's dew points (the K-values of a state next to it read by the cell's index).
    const std::string six_co2 =
        charz({kC1, kC2, kC3, kNC4, kNC5, kNC10, kCO2}) + "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1 0\nMIX INJ 1 0 0 0 0 0 0\n";
    const std::string binary = charz({"C1      16.043      190.56      45.99       0.011",
                                      "N-C10   142.285     617.7       21.1        0.49"}) +
                               "MIX FEED 0.3 0.7\nMIX INJ 1 0\n";
    const NoseCase cases[] = {
        {oil + "TEMP 190.625 K\n",
         2.855506772e-05,
         46.06823452,
         {{3.423124352e-05, 46.05650952}, {7.934714555e-05, 46.05346932}}},
        {six + "TEMP 190.64 K\n",
         9.54665869e-05,
         46.07969394,
         {{1.248867097e-04, 46.05877197}, {3.911478876e-04, 46.0346878}}},
        {six_co2 + "TEMP 190.64 K\n",
         9.54665869e-05,
         46.07969394,
         {{1.248867097e-04, 46.05877197}, {3.911478876e-04, 46.0346878}}},
        {binary + "TEMP 190.65 K\n",
         2.256886932e-05,
         46.09486274,
         {{2.198910058e-05, 46.08928219}, {3.92881992e-05, 46.08928219}}},
        {binary + "TEMP 190.655 K\n",
         2.385489861e-05,
         46.10071301,
         {{2.263966171e-05, 46.09617951}, {3.820779368e-05, 46.09617951}}},
        {oil + "TEMP 190.68 K\n",
         5.168135643e-05,
         46.13128626,
         {{5.00755325e-05, 46.13126285}, {5.49912496e-05, 46.13092751}}},
        {binary + "TEMP 190.66 K\n",
         2.514448918e-05,
         46.10656591,
         {{2.339148851e-05, 46.10307754}, {3.702681368e-05, 46.10307754}}},
    };
    for (const NoseCase& c : cases) check_nose(c);
}

// Ethane 0.01 K and 0.1 K above its critical temperature into the heavy oil C1/C2/C3/NC10/P30
// 0.35/0.10/0.10/0.35/0.10 (P30: MW 420, 880 K, 9.5 bar, omega 1.10): the heavy liquid's upper dew
// line meets the dew points of the ethane-rich liquid's nose at a corner, from where the boundary
// runs back along those dew points to the nose's critical point. The trace followed the nose's dew
// points from the wrong side of the corner (0.01 K: a heavy-liquid dew row and two dew rows of the
// ethane-rich liquid past it, each with another phase below the tangent plane, and none between
// the corner and the critical point) or printed the row of the jump's near side beside the
// corner's two rows (0.1 K, one row three times). Now, after the corner's two rows, the nose's dew
// rows climb from the corner's pressure to the critical point's; no dew row lies beyond the corner
// next to it, and no row is printed twice. Independent values (px_nose_past_corner.py: the
// criticality conditions, 60 digits; the three-phase point, 30 digits), each to half a unit of
// its printed digit.
TEST(EnvPXNose, the_nose_dew_rows_run_from_the_corner_to_the_critical_point)
{
    const std::string oil =
        charz({kC1, kC2, kC3, kNC10, kP30}) + "MIX FEED 0.35 0.10 0.10 0.35 0.10\nMIX INJ 0 1 0 0 0\n";
    const NoseCase cases[] = {
        {oil + "TEMP 305.41 K\n",
         4.325397906e-6,
         48.84722834,
         {{3.884350753e-5, 48.8217984}, {2.950557012e-4, 48.79795156}}},
        {oil + "TEMP 305.5 K\n",
         4.417455623e-5,
         48.9214815,
         {{5.038936317e-5, 48.90894455}, {2.316716502e-4, 48.89127268}}},
    };
    for (const NoseCase& c : cases) {
        std::string out;
        check_nose(c, &out);
        SCOPED_TRACE(c.deck);
        const std::vector<std::vector<double>> rows = bar_table_rows(out);
        const double f_corner = c.corners[0][0], p_corner = c.corners[0][1];
        const auto at_corner = [&](const std::vector<double>& r) {
            return std::fabs(r[1] - f_corner) <= half_unit_of(f_corner) &&
                   std::fabs(r[4] - p_corner) <= half_unit_of(p_corner);
        };
        std::size_t first = 0;
        while (first < rows.size() && !at_corner(rows[first])) ++first;
        ASSERT_LT(first + 1, rows.size());
        EXPECT_TRUE(at_corner(rows[first + 1]));
        // The nose's dew rows from the corner to the critical row, their pressures between the two.
        std::size_t i = first + 2, dew_rows = 0;
        for (; i < rows.size() && rows[i][5] == 0.0; ++i, ++dew_rows) {
            EXPECT_GT(rows[i][4], p_corner) << "row " << i << " at " << rows[i][1];
            EXPECT_LT(rows[i][4], c.critical_bar) << "row " << i << " at " << rows[i][1];
        }
        EXPECT_GE(dew_rows, 2u);
        ASSERT_LT(i, rows.size());
        EXPECT_EQ(rows[i][5], 0.5);
        EXPECT_NEAR(rows[i][1], c.critical_feed, half_unit_of(c.critical_feed));
        // No dew row of the nose's pressures lies just past the corner, inside its two-phase region.
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k][5] == 0.0 && rows[k][1] > f_corner + half_unit_of(f_corner) && rows[k][1] < 2.0 * f_corner &&
                std::fabs(rows[k][4] - p_corner) < 0.5)
                ADD_FAILURE() << "dew row " << k << " at " << rows[k][1] << ", " << rows[k][4] << " bar";
    }
}

// CO2 0.2 K above its critical temperature into the heavy oil C1/C2/C3/NC10/P30 of the test above:
// next to the pure injectant the dew line turns back twice in the mixture, a thin S (going up in
// pressure, toward the feed to 8.952962e-5 of feed, back toward the injectant to 8.579487e-5, then
// toward the feed again to the critical point), its incipient liquid changing smoothly along it.
// The trace closed on the first turn's mixture and printed that mixture's dew points on the lower
// and the upper piece, 73.9746 and 74.0434 bar, one after the other, with an "Incipient Phase
// Change" between them where no second incipient phase is. Now the rows between those two follow
// the line round both turns: rising in pressure, within the two turns' mixtures, and reaching the
// second turn. Independent values (px_folded_dew_line.py: the line by Newton's method at each
// pressure and its turns by golden section, 30 digits; the criticality conditions, 60 digits).
TEST(EnvPXNose, a_dew_line_that_turns_back_twice_is_followed_round_both_turns)
{
    const NoseCase c{charz({kC1, kC2, kC3, kNC10, kP30, kCO2}) +
                         "MIX FEED 0.35 0.10 0.10 0.35 0.10 0\nMIX INJ 0 0 0 0 0 1\nTEMP 304.33 K\n",
                     1.031573895e-4,
                     74.04521775,
                     {}};
    std::string out;
    check_nose(c, &out);
    const double f_first = 8.952961754e-5, p_first = 73.9746589;
    const double f_second = 8.579487133e-5, p_far = 74.04335606;
    const std::vector<std::vector<double>> rows = bar_table_rows(out);
    // The first turn's row (its pressure found to 1e-3 bar only: the mixture hardly changes with the
    // pressure there), then the same mixture's row on the upper piece.
    std::size_t first = 0;
    while (first < rows.size() &&
           !(std::fabs(rows[first][1] - f_first) <= half_unit_of(f_first) && std::fabs(rows[first][4] - p_first) < 1e-3))
        ++first;
    ASSERT_LT(first, rows.size()) << out;
    std::size_t far = first + 1;
    while (far < rows.size() &&
           !(std::fabs(rows[far][1] - f_first) <= half_unit_of(f_first) && std::fabs(rows[far][4] - p_far) <= half_unit_of(p_far)))
        ++far;
    ASSERT_LT(far, rows.size()) << out;
    EXPECT_GE(far - first, 4u) << "rows between the turns";
    double smallest = 1.0;
    for (std::size_t i = first + 1; i <= far; ++i) {
        EXPECT_GT(rows[i][4], rows[i - 1][4]) << "row " << i;
        EXPECT_EQ(rows[i][5], 0.0) << "row " << i;
        EXPECT_GE(rows[i][1], f_second - half_unit_of(f_second)) << "row " << i;
        EXPECT_LE(rows[i][1], f_first + half_unit_of(f_first)) << "row " << i;
        smallest = std::min(smallest, rows[i][1]);
    }
    EXPECT_LE(smallest - f_second, 0.05 * (f_first - f_second));
}

}  // namespace
}  // namespace torquinal
