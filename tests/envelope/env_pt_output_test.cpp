#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "lab/eos_lab.h"
#include "recorded_envelope.h"
#include "support/deck.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::Recorded;

TEST(EnvelopeOutput, an_empty_trace_prints_nothing)
{
    Recorded r;
    EXPECT_EQ(r.write(), "");
}

TEST(EnvelopeOutput, cricondenbar_is_the_first_maximum_of_the_trace)
{
    struct Case {
        std::vector<std::pair<double, double>> points;   // (K, bar)
        double refined;                                  // the trace's refined maximum (bar), or 0
        const char* lines;
    };
    const Case cases[] = {
        // Rising to the last point: the highest pressure, nothing more.
        {{{300, 10}, {320, 20}, {310, 30}}, 0.0, "Cricondentherm: 320 K\nCricondenbar: 30 bar\n"},
        // A tie still rises; the maximum is the last of the tied points.
        {{{300, 10}, {320, 40}, {310, 40}, {290, 20}}, 0.0, "Cricondentherm: 320 K\nCricondenbar: 40 bar\n"},
        // Falling, then rising above the first maximum toward the upper bound.
        {{{300, 10}, {350, 50}, {330, 40}, {250, 60}, {240, 200}, {260, 45}}, 0.0,
         "Cricondentherm: 350 K\nCricondenbar: 50 bar (for temperatures above 250 K)\n"},
        // The maximum the trace located between the neighbours of the first maximum replaces
        // it, and only later points above it count for the temperature.
        {{{300, 10}, {350, 50}, {330, 40}, {250, 60}, {240, 200}, {260, 45}}, 50.5,
         "Cricondentherm: 350 K\nCricondenbar: 50.5 bar (for temperatures above 250 K)\n"},
        {{{300, 10}, {320, 40}, {310, 30}}, 40.25, "Cricondentherm: 320 K\nCricondenbar: 40.25 bar\n"},
    };
    for (const Case& c : cases) {
        Recorded r;
        for (const auto& [t, p] : c.points) r.add_plain(t, p);
        if (c.refined > 0.0) r.pt.cricondenbar_pressure = UnitValue(c.refined, r.bar);
        const std::string out = r.write();
        const std::size_t start = out.find("Cricondentherm");
        ASSERT_NE(start, std::string::npos) << out;
        EXPECT_EQ(out.substr(start, out.find('\n', out.find("Cricondenbar")) + 1 - start), c.lines) << out;
    }
}

TEST(EnvelopeOutput, special_points_are_listed_by_kind)
{
    Recorded r;
    r.add_plain(300, 10);
    // A phase inversion between two two-phase points close together: liquid fractions across
    // 0.5, the key ln K mirrored.
    r.add(400, 100, 0.7, 0.5, 0.6, -1.0, 1.0, 2);
    r.add(400, 100.01, 0.3, 0.5, 0.6, -1.0, 1.0, 2);
    // Far away, then an exact critical point right after a near-critical point: listed as the
    // point itself and again by the test between the two.
    r.add(430, 150, 0.8, 0.60, 0.61, -0.004, 0.004, 0);
    r.add(430, 150.1, 0.2, 0.605, 0.605, -0.002, 0.002, 0);
    // An incipient phase change: the incipient phase's Z jumps between two close points.
    r.add(440, 120, 1.0, 0.4, 0.5, -2.0, 2.0, 2);
    r.add(440, 120.05, 1.0, 0.9, 0.95, -2.0, 2.0, 2);
    const std::string out = r.write();
    const std::string expected = "Critical Point: 430 K, 150.1 bar\n"
                                 "Critical Point: 430 K, 150.1 bar\n"
                                 "Phase Inversion: 400 K, 100.005 bar\n"
                                 "Incipient Phase Change: 440 K, 120.025 bar\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// The translation shifts the printed Z-factors, not the phase behaviour: a pair of rows at one
// corner is an incipient phase change by the incipient phases' Z without the translation (0.86
// and 0.77 there: a gas and a heavy liquid, 12 % apart), however the translation moves the
// printed ones (0.855 and 0.828, 3 % apart, in a deck of the heavy oil with random shifts, whose
// trace printed no line there), and a pair close to each other without it is none, however far
// apart the printed ones lie.
TEST(EnvelopeOutput, special_points_read_the_z_factors_without_the_volume_translation)
{
    for (const bool apart : {true, false}) {
        Recorded r;
        r.add_plain(300, 10);
        r.add(210.939, 20.8991, 1.0, 0.80, 0.86, -2.0, 2.0, 2);
        r.add(210.939, 20.8991, 1.0, 0.80, apart ? 0.77 : 0.85, -2.0, 2.0, 2);
        // The printed (translated) Z-factors of the two incipient phases the other way round.
        r.pt.gas_z[1] = 0.855;
        r.pt.gas_z[2] = apart ? 0.828 : 0.65;
        const std::string out = r.write();
        EXPECT_EQ(out.find("Incipient Phase Change: 210.939 K, 20.8991 bar\n") != std::string::npos, apart) << out;
    }
}

TEST(EnvelopeOutput, table_columns_and_densities)
{
    Recorded r;
    r.add(300, 10, 1.0, 0.05, 0.9, -2.0, 1.0, 2);
    const std::string out = r.write();
    const std::string titles = "  Temp (K)     Sat Pres (bar)     Liq Mole Frac     Liq Z-Factor    Gas Z-Factor     "
                               "Liq MW     Gas MW     Liq Den (g/cm3)     Gas Den (g/cm3)    Kmin/Kmax\n";
    EXPECT_NE(out.find(titles), std::string::npos) << out;
    EXPECT_EQ(out.find("Phases"), std::string::npos) << out;
    // Densities MW P / (R T Z) in g/cm3 and Kmin/Kmax, to six significant digits.
    const double liquid = 60.0 * 1e6 / (8314.46261815324 * 300.0 * 0.05) / 1000.0;
    const double gas = 20.0 * 1e6 / (8314.46261815324 * 300.0 * 0.9) / 1000.0;
    for (double value : {liquid, gas, std::exp(-3.0)}) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    }
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
}

}  // namespace
}  // namespace torquinal
