// One mixture written in other ways must give the same P-T envelope: its components in another
// order (rows, amounts and interaction parameters permuted together), its temperatures and
// pressures in other units (the characterisation's Tc and Pc retyped), its amounts scaled, or
// one component written as two identical copies with its amount halved. Each case below once
// printed another critical point, cricondenbar or cricondentherm in one of the writings; every
// writing now prints the independent values of rewritten_mixture_points.py beside this test
// (the criticality conditions of the Helmholtz energy, and the largest saturation pressure or
// temperature next to the critical point, in 40-digit arithmetic), or, for the two-liquid
// fluid's scaled and copied writings, of two_liquid_extremes.py.

#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "envelope_test_decks.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using envelope_testing::first_pt_tracer;
using testing::LabRun;

// A component row: name, molecular weight, Tc (K), Pc (bar), acentric factor.
struct Row {
    const char* name;
    double mw, tc, pc, omega;
};

// An interaction parameter between the rows i and j.
struct Kij {
    std::size_t i, j;
    double k;
};

struct Mixture {
    const char* eos;  // empty for the default
    std::vector<Row> rows;
    std::vector<Kij> kij;
    std::vector<double> amounts;
};

// How a deck writes the mixture: the units of every temperature and pressure, the component
// order, a factor on the amounts, and a component written as two copies (the second last).
struct Writing {
    const char* name;
    const char* t_unit = "K";
    const char* p_unit = "bar";
    bool reversed = false;
    double scale = 1.0;
    int split = -1;
};

const Writing kAsWritten{"as written"};
const Writing kFahrenheitKpa{"in F and kPa", "F", "kPa"};
const Writing kReversed{"in reverse order", "K", "bar", true};
const Writing kScaled{"amounts times 1e-3", "K", "bar", false, 1e-3};
const Writing kThirdSplit{"the third as two copies", "K", "bar", false, 1.0, 2};
const Writing kFirstSplit{"the first as two copies", "K", "bar", false, 1.0, 0};
const Writing kScaledOdd{"amounts times 0.37", "K", "bar", false, 0.37};
const Writing kRankineAtm{"in R and atm", "R", "atm"};

double in_unit(double si, const std::string& unit)
{
    if (unit == "F") return si * 1.8 - 459.67;
    if (unit == "R") return si * 1.8;
    if (unit == "kPa") return si * 100.0;  // from bar
    if (unit == "atm") return si / 1.01325;
    return si;
}

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// A value padded to a column of the given width.
std::string cell(const std::string& text, std::size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 1, ' ');
}

// The deck of the mixture in the given writing, with TEMP 300 K and PRES 10 bar in its units,
// ready for a "P-T".
std::string deck(const Mixture& m, const Writing& w)
{
    struct Component {
        std::string name;
        Row row;
        double amount;
    };
    std::vector<Component> comps;
    for (std::size_t i = 0; i < m.rows.size(); ++i) comps.push_back({m.rows[i].name, m.rows[i], m.amounts[i]});
    if (w.split >= 0) {
        Component& original = comps[std::size_t(w.split)];
        original.amount *= 0.5;
        comps.push_back({original.name + "B", original.row, original.amount});
    }
    if (w.reversed) std::reverse(comps.begin(), comps.end());
    auto k_of = [&](const std::string& a, const std::string& b) {
        auto base = [&](const std::string& n) {
            return w.split >= 0 && n == std::string(m.rows[std::size_t(w.split)].name) + "B"
                       ? std::string(m.rows[std::size_t(w.split)].name)
                       : n;
        };
        for (const Kij& k : m.kij) {
            const std::string ni = m.rows[k.i].name, nj = m.rows[k.j].name;
            if ((base(a) == ni && base(b) == nj) || (base(a) == nj && base(b) == ni)) return k.k;
        }
        return 0.0;
    };
    std::string text = std::string(*m.eos != '\0' ? "EOS " + std::string(m.eos) + "\n" : "") + "CHAR W\n" +
                       "Comp       MW         Tc              Pc              AF\n" + std::string(22, ' ') +
                       cell(w.t_unit, 16) + w.p_unit + "\n";
    for (const Component& c : comps)
        text += cell(c.name, 11) + cell(number(c.row.mw), 11) + cell(number(in_unit(c.row.tc, w.t_unit)), 16) +
                cell(number(in_unit(c.row.pc, w.p_unit)), 16) + number(c.row.omega) + "\n";
    if (!m.kij.empty()) {
        text += cell("BIPS", 10);
        for (std::size_t j = 0; j + 1 < comps.size(); ++j) text += cell(comps[j].name, 10);
        text += "\n";
        for (std::size_t i = 1; i < comps.size(); ++i) {
            text += cell(comps[i].name, 10);
            for (std::size_t j = 0; j < i; ++j) text += cell(number(k_of(comps[i].name, comps[j].name)), 10);
            text += "\n";
        }
    }
    text += "END\nMIX FEED";
    for (const Component& c : comps) text.append(" ").append(number(c.amount * w.scale));
    text.append("\nTEMP ").append(number(in_unit(300.0, w.t_unit))).append(" ").append(w.t_unit);
    text.append("\nPRES ").append(number(in_unit(10.0, w.p_unit))).append(" ").append(w.p_unit);
    return text.append("\nP-T\nEND\n");
}

int occurrences(const std::string& out, const std::string& text)
{
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

// The component rows (Tc K, Pc bar): CO2 and n-decane, methane, n-eicosane, ethane and propane
// of the library, and ethane, propane and methane of the other envelope tests.
const Row kCO2{"CO2", 44.01, 304.12, 73.74, 0.225};
const Row kNC10{"N-C10", 142.285, 617.7, 21.1, 0.4923};
const Row kC1Lib{"C1", 16.043, 190.56, 45.99, 0.011};
const Row kNC20{"N-C20", 282.554, 768.0, 10.7, 0.865};
const Row kC2Lib{"C2", 30.07, 305.32, 48.72, 0.099};
const Row kC3Lib{"C3", 44.097, 369.83, 42.48, 0.152};
const Row kC1{"C1", 16.0425, 190.555, 45.98837, 0.01131};
const Row kC2{"C2", 30.07, 305.4, 48.839, 0.098};
const Row kC3{"C3", 44.097, 369.8, 42.455, 0.152};
// Two components alike in every property, kept apart by their interaction (kij 0.5).
const Row kTwinA{"A", 58.124, 425.2, 37.997, 0.193};
const Row kTwinB{"B", 58.124, 425.2, 37.997, 0.193};
// Water.
const Row kH2O{"H2O", 18.015, 647.14, 220.64, 0.344};

struct RewrittenCase {
    const char* name;
    Mixture mixture;
    std::vector<Writing> writings;
    // The independent critical points (K, bar), all of the envelope's, and the line of the
    // first as the deck as written prints it.
    std::vector<std::pair<double, double>> critical;
    const char* critical_line;
    // The independent cricondenbar (bar; 0 when the case does not check it) and its line.
    double cricondenbar;
    const char* cricondenbar_line;
    // The independent cricondentherm (K; 0 when the case does not check it) and its line.
    double cricondentherm = 0.0;
    const char* cricondentherm_line = "";
    // Where the trace stops, the same in every writing, when a step leaves the boundary ("T K
    // and P bar"; empty for a complete trace).
    const char* stopped_at = "";
    // The independent temperature (K) of the boundary at the top of the trace's range, by the
    // upper pressure of the writing's pressure unit (Pa): the trace ends there (none when empty).
    std::vector<std::pair<double, double>> tops = {};
};

void PrintTo(const RewrittenCase& c, std::ostream* os)
{
    *os << c.name;
}

class RewrittenMixture : public ::testing::TestWithParam<RewrittenCase> {};

TEST_P(RewrittenMixture, prints_the_independent_special_points_in_every_writing)
{
    const RewrittenCase& c = GetParam();
    for (const Writing& w : c.writings) {
        SCOPED_TRACE(w.name);
        LabRun run(deck(c.mixture, w));
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        if (*c.stopped_at == '\0') {
            EXPECT_EQ(run.counters.errors, 0) << out;
            EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
        } else {
            EXPECT_EQ(run.counters.errors, 1) << out;
            EXPECT_EQ(pt->incomplete.rfind("The phase envelope is incomplete: its trace stopped at " +
                                               std::string(c.stopped_at) + "\n",
                                           0),
                      0u)
                << pt->incomplete;
        }
        if (std::string(w.name) == kAsWritten.name) {
            EXPECT_NE(out.find(std::string(c.critical_line) + "\n"), std::string::npos) << out;
            if (c.cricondenbar > 0.0) {
                EXPECT_NE(out.find(std::string(c.cricondenbar_line) + "\n"), std::string::npos) << out;
            }
        }
        // Every critical point once, solved to far below its printed digits (1e-8 in T, 1e-7
        // in P; the critical points of a dense liquid carry the rounding of the cubic form).
        EXPECT_EQ(occurrences(out, "Critical Point: "), int(c.critical.size())) << out;
        double highest_critical = 0.0;
        for (const auto& [t, p] : c.critical) {
            int found = 0;
            for (std::size_t i = 0; i < pt->point_count(); ++i) {
                if (!pt->critical_point_at(i) || std::fabs(pt->temperatures[i].value / t - 1.0) > 1e-8 ||
                    std::fabs(pt->pressures[i].value / (p * 1e5) - 1.0) > 1e-7)
                    continue;
                ++found;
                highest_critical = std::max(highest_critical, pt->pressures[i].value);
            }
            EXPECT_EQ(found, 1) << t << " K, " << p << " bar\n" << out;
        }
        if (c.cricondentherm > 0.0) {
            // The hottest row, or hotter the turn followed from the critical point.
            double therm = 0.0;
            for (const UnitValue& t : pt->temperatures) therm = std::max(therm, t.value);
            if (!pt->cricondentherm_temperature.missing())
                therm = std::max(therm, pt->cricondentherm_temperature.value);
            EXPECT_NEAR(therm, c.cricondentherm, c.cricondentherm * 1e-8) << out;
            if (std::string(w.name) == kAsWritten.name) {
                EXPECT_NE(out.find(std::string(c.cricondentherm_line) + "\n"), std::string::npos) << out;
            }
        }
        // The last row at the top of the range, on the boundary there (to 1e-6 in T: a walk of
        // flashes next to so flat a tangent-plane distance tells the sides apart to some 1e-7).
        if (!c.tops.empty()) {
            ASSERT_GT(pt->point_count(), 0u);
            const double top = pt->upper_pressure.value;
            EXPECT_EQ(pt->pressures.back().value, top) << out;
            int matched = 0;
            for (const auto& [p, t] : c.tops) {
                if (std::fabs(p / top - 1.0) > 1e-12) continue;
                ++matched;
                EXPECT_NEAR(pt->temperatures.back().value, t, t * 1e-6) << out;
            }
            EXPECT_EQ(matched, 1) << top;
        }
        if (c.cricondenbar == 0.0) continue;
        // The cricondenbar: the highest pressure of the boundary next to the critical point,
        // at or above the critical point's own, unqualified.
        ASSERT_LT(pt->cricondenbar_row, pt->point_count());
        const double bar = pt->cricondenbar_pressure.missing() ? pt->pressures[pt->cricondenbar_row].value
                                                               : pt->cricondenbar_pressure.value;
        EXPECT_NEAR(bar, c.cricondenbar * 1e5, c.cricondenbar * 1e5 * 1e-7) << out;
        EXPECT_GE(bar, highest_critical);
        EXPECT_EQ(out.find("(for temperatures above"), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OrderUnitsScaleCopies, RewrittenMixture,
    ::testing::Values(
        // The liquid-liquid critical point of CO2 with decane (Peng-Robinson, kij 0.1), below
        // the gas-liquid one: with decane first its line and its row were missing, the table
        // stepping from a bubble row at 162.276 bar to a dew row at 242.445 bar. The cubic
        // form's rounding keeps Newton's steps near 1e-9 there, above the 1e-10 it asked for,
        // and the solve had converged by chance in one order only.
        RewrittenCase{"CO2_NC10_liquid_liquid",
                      {"", {kCO2, kNC10}, {{0, 1, 0.1}}, {0.9, 0.1}},
                      {kAsWritten, kReversed},
                      {{279.43578689, 198.990611859}, {368.612959711, 163.291177526}},
                      "Critical Point: 279.436 K, 198.991 bar",
                      0.0,
                      ""},
        // Propane with 0.23 % ethane: traced in K it stepped from a dew row to a bubble row
        // 0.001 bar apart without a critical point (the solve's forward differences, too long
        // for so nearly pure a fluid, left it short of its tolerance); traced in F it printed the
        // pair's midpoint, 205.779 F, 4 mK from the critical point.
        RewrittenCase{"C2_C3_nearly_pure",
                      {"", {kC2, kC3}, {}, {0.00232903, 0.997671}},
                      {kAsWritten, kFahrenheitKpa},
                      {{369.698343882, 42.494368866}},
                      "Critical Point: 369.698 K, 42.4944 bar",
                      0.0,
                      ""},
        // CO2 with methane and eicosane (kij 0.1 for CO2 with both): the critical point at
        // 969.768 bar was missing with eicosane written as two copies. Past it the boundary
        // rises in temperature with the pressure, to 596.083 K at 1e5 bar, faster than the
        // window of a step's isobar reached: at 2051.53 bar the walk found the feed split at
        // both ends of it (376.906 K, liquid mole fraction 0.741247) and the trace stopped
        // there; before, it printed such states as rows up to 1e5 bar.
        RewrittenCase{"CO2_C1_NC20_copies",
                      {"", {kCO2, kC1Lib, kNC20}, {{0, 1, 0.1}, {0, 2, 0.1}}, {0.819974, 0.142671, 0.0373551}},
                      {kAsWritten, kThirdSplit},
                      {{379.793941101, 969.768220127}},
                      "Critical Point: 379.794 K, 969.768 bar",
                      0.0,
                      "",
                      0.0,
                      "",
                      "",
                      {{1e10, 596.083445745}}},
        // The two-liquid fluid: with the amounts times 0.37, or with A as two copies, the
        // critical point 420.28 K, 40.9598 bar was missing. Wilson's volatilities cannot tell
        // the two apart, so that the critical mode started from rounding, whose direction
        // flipped the sign of the cubic form from one state to the next.
        RewrittenCase{"two_liquids_scaled_and_copies",
                      {"", {kTwinA, kTwinB}, {{0, 1, 0.5}}, {0.954317, 0.0456831}},
                      {kAsWritten, kScaledOdd, kFirstSplit},
                      {{420.280294907, 40.9597659083}},
                      "Critical Point: 420.28 K, 40.9598 bar",
                      0.0,
                      ""},
        // Water, CO2 and methane with Redlich-Kwong: the dew-point branch leaves the range at
        // its top. In atm, whose upper pressure (1e5 atm) is the highest the searches reach,
        // its end was located a rounding below it: the trace ended at 99999.9 atm without the
        // upper limit's line and then stopped, finding no upper part below the branch.
        RewrittenCase{"water_CO2_C1_RK_atm",
                      {"RK", {kH2O, kCO2, kC1Lib}, {{0, 1, 0.2}, {0, 2, 0.5}, {1, 2, 0.1}}, {0.4, 0.5, 0.1}},
                      {kAsWritten, kRankineAtm},
                      {},
                      "",
                      0.0,
                      "",
                      0.0,
                      "",
                      "",
                      {{1e10, 635.782911394}, {1.01325e10, 635.893818364}}},
        // Ethane with propane, Redlich-Kwong: in K the trace locates the cricondentherm from
        // both sides, two dew rows at 332.115 K of which the second lies 8e-4 bar lower; that
        // fall was taken for the first maximum, "Cricondenbar: 49.846 bar (for temperatures
        // above 331.913 K)" under the critical point's 50.0713 bar.
        RewrittenCase{"C2_C3_RK_cricondentherm_rows",
                      {"RK", {kC2, kC3}, {}, {0.670405, 0.329595}},
                      {kAsWritten, kFahrenheitKpa},
                      {{331.876041039, 50.0712732202}},
                      "Critical Point: 331.876 K, 50.0713 bar",
                      50.0721671344,
                      "Cricondenbar: 50.0722 bar"},
        // The same with Peng-Robinson: with the amounts times 1e-3, "50.1609 bar (for
        // temperatures above 335.205 K)".
        RewrittenCase{"C2_C3_PR_scaled",
                      {"", {kC2, kC3}, {}, {0.630852, 0.369148}},
                      {kAsWritten, kScaled},
                      {{335.165729729, 50.5043651757}},
                      "Critical Point: 335.166 K, 50.5044 bar",
                      50.5063067897,
                      "Cricondenbar: 50.5063 bar"},
        // Propane with 3.7 % methane: as written "44.9771 bar (for temperatures above
        // 367.5 K)", the walk along the boundary from the critical point failing at its first
        // point (a nearly pure fluid's, moved by rounding) in this order only.
        RewrittenCase{"C1_C3_order",
                      {"", {kC1, kC3}, {}, {0.0369909, 0.963009}},
                      {kAsWritten, kReversed},
                      {{367.486150482, 45.0416960513}},
                      "Critical Point: 367.486 K, 45.0417 bar",
                      45.0823710991,
                      "Cricondenbar: 45.0824 bar"},
        // Methane with 0.16 % propane of the library: the cricondenbar lies on the upper dew
        // points between the cricondentherm and the critical point, which no row holds; it is
        // followed from the critical point, whose first points rounding moves. As written the
        // walk failed at its first point, with the amounts times 1e-3 at its second, continued
        // from a first that had settled: "46.6656 bar", the cricondentherm row's pressure.
        RewrittenCase{"C1_C3_nearly_pure_scaled",
                      {"", {kC1Lib, kC3Lib}, {}, {0.998418, 0.00158205}},
                      {kAsWritten, kScaled},
                      {{191.388882243, 46.6592991319}},
                      "Critical Point: 191.389 K, 46.6593 bar",
                      46.6749368048,
                      "Cricondenbar: 46.6749 bar"},
        // Ethane with propane of the library: the two rows next to the cricondentherm lie
        // 6e-4 K apart, and as written the second 0.0075 bar lower: "Cricondenbar: 50.4726 bar
        // (for temperatures above 325.824 K)", the maximum 50.7279 bar next to the critical
        // point in the other order.
        RewrittenCase{"C2_C3_turn_rows_apart",
                      {"", {kC2Lib, kC3Lib}, {}, {0.759388, 0.240612}},
                      {kAsWritten, kReversed},
                      {{325.790465553, 50.7278719605}},
                      "Critical Point: 325.79 K, 50.7279 bar",
                      50.7279086538,
                      "Cricondenbar: 50.7279 bar"},
        // Ethane with propane of the library: in K the searches that locate the turn in
        // temperature stopped 0.017 K short of it, "Cricondentherm: 355.623 K", 0.12 K above
        // the critical point and too far from it in pressure to be followed from it.
        RewrittenCase{"C2_C3_cricondentherm",
                      {"", {kC2Lib, kC3Lib}, {}, {0.295292, 0.704708}},
                      {kAsWritten, kFahrenheitKpa},
                      {{355.517884183, 47.0793763872}},
                      "Critical Point: 355.518 K, 47.0794 bar",
                      0.0,
                      "",
                      355.64022135,
                      "Cricondentherm: 355.64 K"}));

// The two-liquid test fluid: A and B alike but for their interaction (kij 0.1), feed 1 to 2.
// The trace reaches a dew point and a bubble point about 0.15 K below the critical point, and
// finds it by following the boundary from each toward it; the solves of that approach stalled
// in rounding within a factor of ten of their tolerance, so that the last bit of the normalised
// feed (1/3 from 1 of 3, or from 100 of 300) or a component written as two copies decided
// whether the critical point was printed: without it, the cricondentherm and cricondenbar were
// those of the two points, 0.13 K and 0.06 bar low. The independent values are those of
// two_liquid_extremes.py beside this test. The cricondentherm and the cricondenbar lie 0.8 mK
// and 2.5 Pa beyond the critical point, which the trace prints for both: their lines are
// checked to the printed digits.
struct TwoLiquidCase {
    const char* name;
    const char* eos;
    std::vector<Writing> writings;  // the first the plain one, whose section every other prints
    double tc, pc;                  // the critical point (K, bar)
    double cricondentherm;          // K
    double cricondenbar;            // bar, for the temperatures above the liquid-liquid line's top
};

void PrintTo(const TwoLiquidCase& c, std::ostream* os)
{
    *os << c.name;
}

// A value as the envelope's special points print it: six significant digits.
std::string printed(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string envelope_section(const std::string& out)
{
    const std::size_t from = out.find("Phase Envelope 1:");
    return from == std::string::npos ? std::string() : out.substr(from, out.find("Execution", from) - from);
}

class TwoLiquidWritings : public ::testing::TestWithParam<TwoLiquidCase> {};

// Every writing prints one critical point, at the independent one (1e-8 in T, 1e-7 in P), the
// cricondentherm and cricondenbar rounded from the independent values, and the section of the
// plain writing, character for character.
TEST_P(TwoLiquidWritings, print_the_critical_point_and_the_extremes_next_to_it_in_every_writing)
{
    const TwoLiquidCase& c = GetParam();
    const std::string lines[] = {"\nCritical Point: " + printed(c.tc) + " K, " + printed(c.pc) + " bar\n",
                                 "\nCricondentherm: " + printed(c.cricondentherm) + " K\n",
                                 "\nCricondenbar: " + printed(c.cricondenbar) + " bar (for temperatures above "};
    std::string plain;
    for (const Writing& w : c.writings) {
        SCOPED_TRACE(w.name);
        LabRun run(deck({c.eos, {kTwinA, kTwinB}, {{0, 1, 0.1}}, {1.0, 2.0}}, w));
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
        EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
        for (const std::string& line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << out;
        EXPECT_EQ(occurrences(out, "Critical Point: "), 1) << out;
        int critical = 0;
        for (std::size_t i = 0; i < pt->point_count(); ++i) {
            if (!pt->critical_point_at(i)) continue;
            ++critical;
            EXPECT_NEAR(pt->temperatures[i].value, c.tc, c.tc * 1e-8);
            EXPECT_NEAR(pt->pressures[i].value, c.pc * 1e5, c.pc * 1e5 * 1e-7);
        }
        EXPECT_EQ(critical, 1);
        const std::string section = envelope_section(out);
        if (plain.empty())
            plain = section;
        else
            EXPECT_EQ(section, plain);
    }
}

const Writing kTimes100{"amounts times 100", "K", "bar", false, 100.0};
const Writing kTimes1e6{"amounts times 1e6", "K", "bar", false, 1e6};
const Writing kSecondSplit{"the second as two copies", "K", "bar", false, 1.0, 1};
const Writing kFirstSplitTimes100{"the first as two copies, amounts times 100", "K", "bar", false, 100.0, 0};
const Writing kSecondSplitTimes1e6{"the second as two copies, amounts times 1e6", "K", "bar", false, 1e6, 1};

INSTANTIATE_TEST_SUITE_P(
    ScaleCopies, TwoLiquidWritings,
    ::testing::Values(
        // Peng-Robinson 1977, the amounts scaled.
        TwoLiquidCase{"PR77_scaled",
                      "PR77",
                      {kAsWritten, kTimes100, kTimes1e6},
                      413.8586821,
                      37.07347931,
                      413.8594465,
                      37.07350378},
        // The same with copies: B as two copies with the amounts times 1e6 lost the critical point.
        TwoLiquidCase{"PR77_copies",
                      "PR77",
                      {kAsWritten, kFirstSplit, kSecondSplit, kSecondSplitTimes1e6},
                      413.8586821,
                      37.07347931,
                      413.8594465,
                      37.07350378},
        // Redlich-Kwong: the deck as written lost it ("Cricondentherm: 412.562 K", "Cricondenbar:
        // 36.8972 bar").
        TwoLiquidCase{"RK",
                      "RK",
                      {kAsWritten, kTimes100, kTimes1e6, kFirstSplit, kSecondSplit},
                      412.6947646,
                      36.95688639,
                      412.6954099,
                      36.95690718},
        // Soave-Redlich-Kwong: A as two copies with the amounts times 100 lost it, and B as two
        // copies with the amounts times 1e6.
        TwoLiquidCase{"SRK",
                      "SRK",
                      {kAsWritten, kFirstSplitTimes100, kSecondSplitTimes1e6},
                      414.5698551,
                      37.12480107,
                      414.5704077,
                      37.12481828}));

}  // namespace
}  // namespace torquinal
