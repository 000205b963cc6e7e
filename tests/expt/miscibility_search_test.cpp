// The minimum miscibility pressure and enrichment searches against independent values
// (a cubic equation-of-state computation of the same Peng-Robinson fluids, all kij = 0) and
// against the properties every such search must have.

#include "miscibility_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "units/unit_catalogue.h"
#include "units/units.h"

namespace torquinal {
namespace {

using namespace testing;
using namespace testing_fluids;

// The results of one "MMP" (or "MME") section of a deck's output.
struct Section {
    explicit Section(const std::string& output, const std::string& title)
    {
        // Sections are set apart by two blank lines, the parts of one by one.
        const std::size_t at = output.find(title + "\n");
        text = at == std::string::npos ? std::string() : output.substr(at);
        const std::size_t end = text.find("\n\n\n");
        if (end != std::string::npos) text.resize(end + 1);
    }
    double mmp_bar() const { return number_after(text, "Minimum Miscibility Pressure"); }
    bool has(const std::string& part) const { return text.find(part) != std::string::npos; }
    std::string text;
};

// The largest saturation pressure (Pa) on the mixing line of the cell's feed and "INJ&":
// a grid of mixtures refined by golden sections around its largest point.
double first_contact_pressure(EOSLab& lab)
{
    PVTCell& cell = lab.cell();
    const Tank feed(*cell.feed);
    Tank injection(*lab.inj);
    injection.normalize(0.0);
    auto psat = [&](double t) {
        cell.feed->assign_scaled(feed, 1.0 - t);
        cell.feed->add_scaled(injection, t);
        cell.pressure.value = 100e5;
        lab.calc_errors.clear();
        return cell.saturation_pressure(1) ? cell.pressure.value : 0.0;
    };
    double best = 0.0, at = 0.0;
    const int grid = 40;
    for (int i = 1; i < grid; ++i) {
        const double p = psat(double(i) / grid);
        if (p > best) best = p, at = double(i) / grid;
    }
    double lo = std::max(at - 1.0 / grid, 0.0), hi = std::min(at + 1.0 / grid, 1.0);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int k = 0; k < 30; ++k) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (psat(a) > psat(b))
            hi = b;
        else
            lo = a;
    }
    best = std::max(best, psat(0.5 * (lo + hi)));
    cell.feed->assign(feed);
    lab.calc_errors.clear();
    return best;
}

TEST(MinimumMiscibilityPressure, OfABinaryIsItsFirstContactPressure)
{
    // 0.3 C1 + 0.7 NC10 flooded with C1 at 380 K: no tie line can become critical, so the
    // MMP is the largest saturation pressure along the mixing line, 329.824 bar (329.761 bar
    // on the grid of 50 mixtures).
    LabRun run(charz_deck({kC1, kNC10}) + "MIX FEED 0.3 0.7\nMIX INJ 1 0\nTEMP 380 K\nPRES 200 bar\nMMP\n");
    const Section mmp(run.output(), "MMP Calculation 1");
    EXPECT_NEAR(mmp.mmp_bar(), 329.824, 0.005 * 329.824) << mmp.text;
    EXPECT_TRUE(mmp.has("Predicted Mechanism = First-Contact Miscibility")) << mmp.text;
    EXPECT_TRUE(mmp.has("VGD Miscibility Test:")) << mmp.text;
    EXPECT_TRUE(mmp.has("CGD Miscibility Test:")) << mmp.text;
    EXPECT_FALSE(mmp.has("C/V")) << mmp.text;
    // The cell is left at the pressure found.
    EXPECT_NEAR(run.lab.cell().pressure.value / 1e5, mmp.mmp_bar(), 5e-4);

    // 10 bar above it the multi-contact test finds first-contact miscibility and prints no
    // contact table.
    LabRun above(charz_deck({kC1, kNC10}) + "MIX FEED 0.3 0.7\nMIX INJ 1 0\nTEMP 380 K\nPRES 339.824 bar\nMCM\n");
    const Section mcm(above.output(), "MCM Calculation 1");
    EXPECT_TRUE(mcm.has("Temperature = 380 K\nPressure    = 339.824 bar\n\nFirst-Contact Miscibility.\n")) << mcm.text;
    EXPECT_FALSE(mcm.has("Contact      Immiscibility")) << mcm.text;
}

TEST(MinimumMiscibilityPressure, OfATernaryIsWhereTheTieLineThroughTheOilBecomesCritical)
{
    // 0.25 C1 + 0.30 NC4 + 0.45 NC10 with C1 at 370 K: a vaporizing drive whose MMP, 254.865
    // bar, lies below the first-contact pressure of the mixing line, 293.016 bar.
    LabRun run(ternary_deck() + "MIX FEED 0.25 0.30 0.45\nMIX INJ 1 0 0\nTEMP 370 K\nPRES 200 bar\nMMP\n");
    const Section mmp(run.output(), "MMP Calculation 1");
    EXPECT_GE(mmp.mmp_bar(), 0.99 * 254.865) << mmp.text;
    EXPECT_LE(mmp.mmp_bar(), 1.03 * 254.865) << mmp.text;
    EXPECT_LT(mmp.mmp_bar(), 293.016) << mmp.text;
    EXPECT_TRUE(mmp.has("Results of MMP Calculation 1 at 370 K (using 50 stages):\n")) << mmp.text;
    EXPECT_TRUE(mmp.has("Predicted Mechanism = Vaporizing Gas Drive Miscibility")) << mmp.text;
    EXPECT_NEAR(first_contact_pressure(run.lab) / 1e5, 293.016, 0.01);
}

TEST(MinimumMiscibilityPressure, IsTheKeyTieLinePressureToItsPrintedDigits)
{
    // ternary_key_tie_line_mmp.py (beside this file): with C1 (vaporizing drive), where the tie
    // line through the oil becomes critical; with a C1-NC4 gas (condensing drive), where the
    // injection tie line on that edge does: the binary's critical point. Scans from several
    // starts, some closing their bracket with the immiscible end within 1e-5 of the zero or
    // with a single immiscible probe (they printed 254.848, 264.378 and 96.2417).
    struct Case {
        const char* oil;
        const char* gas;
        const char* temperature;
        const char* start;
        double mmp_bar;
        const char* printed;
        const char* mechanism;
    };
    const char* const vaporizing = "Vaporizing Gas Drive Miscibility";
    const char* const condensing = "Condensing Gas Drive Miscibility";
    const Case cases[] = {
        {"0.25 0.30 0.45", "1 0 0", "370", "100", 254.8500535, "254.85 bar", vaporizing},
        {"0.25 0.30 0.45", "1 0 0", "380", "100", 249.9940212, "249.994 bar", vaporizing},
        {"0.25 0.25 0.50", "1 0 0", "380", "100", 264.3805903, "264.381 bar", vaporizing},
        {"0.25 0.30 0.45", "0.55 0.45 0", "380", "100", 91.390496, "91.3905 bar", condensing},
        {"0.25 0.30 0.45", "0.5 0.5 0", "375", "100", 96.2446859, "96.2447 bar", condensing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gas) + " into " + c.oil + " at " + c.temperature + " K");
        LabRun run(ternary_deck() + "MIX FEED " + c.oil + "\nMIX INJ " + c.gas + "\nTEMP " + c.temperature +
                   " K\nPRES " + c.start + " bar\nMMP\n");
        const Section mmp(run.output(), "MMP Calculation 1");
        EXPECT_TRUE(mmp.has(std::string("Minimum Miscibility Pressure = ") + c.printed + "\n")) << mmp.text;
        EXPECT_TRUE(mmp.has(std::string("Predicted Mechanism = ") + c.mechanism)) << mmp.text;
        // Unrounded: within a fiftieth of the last printed digit (the values agree to 1e-8).
        EXPECT_NEAR(run.lab.cell().pressure.value / 1e5, c.mmp_bar, 1e-7 * c.mmp_bar);
    }
}

// An immiscibility that falls linearly to 0 at ln P = 0 (slope 1.2 with a little curvature), as
// the flashes report it: unresolved within 3e-6 of the zero (miscible), too large within 3e-5.
double flashed_immiscibility(double x)
{
    const double d = -x;
    if (d < 3e-6) return 0.0;
    const double F = 1.2 * d + 40.0 * d * d;
    return d < 3e-5 ? F * (1.0 + 1e-7 / d) : F;
}

// A scan's last bracket [lo, hi] whose two immiscible probes (lo and a step below it) have
// their secant's zero at z.
ScanBracket bracket_aiming_at(double lo, double hi, double z)
{
    const double prev = lo - kZeroStepLnP, f_lo = flashed_immiscibility(lo);
    return {lo, f_lo, prev, f_lo * (1.0 + (lo - prev) / (z - lo)), hi};
}

TEST(MinimumMiscibilityPressure, ZeroOfTheImmiscibilityIsFoundFromResolvedProbes)
{
    struct Case {
        const char* what;
        ScanBracket bracket;
        int probes;
    };
    const double h = kZeroStepLnP;
    const Case cases[] = {
        {"the immiscible end a tenth of a step short of the zero", bracket_aiming_at(-0.1 * h, 0.7 * h, 0.0), 3},
        {"a secant below the zero", bracket_aiming_at(-0.5 * h, 0.5 * h, -0.4 * h), 3},
        {"a single immiscible probe", {-0.3 * h, flashed_immiscibility(-0.3 * h), -h, -2.0, 0.7 * h}, 6},
        {"a secant beyond the zero, the nearest probe miscible", bracket_aiming_at(-0.05 * h, 1.05 * h, h), 4},
        {"the miscible end unresolved short of the zero", bracket_aiming_at(-0.5 * h, -0.02 * h, -0.02 * h), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int probes = 0;
        const double z = zero_of_immiscibility(c.bracket, -1.0, [&](double x) {
            ++probes;
            return flashed_immiscibility(x);
        });
        EXPECT_NEAR(z, 0.0, 1e-9);
        EXPECT_LE(probes, c.probes);
    }
}

TEST(MinimumMiscibilityPressure, ZeroOfTheImmiscibilityIsNoneWhereItJumpsToMiscibility)
{
    // A finite immiscibility up to the miscible end, as below a first-contact pressure.
    int probes = 0;
    auto jump = [&](double x) {
        ++probes;
        return x < 0.0 ? 0.2 - 0.01 * x : -1.0;
    };
    // Told by the secant of the scan's probes, without a probe of its own.
    EXPECT_TRUE(std::isnan(zero_of_immiscibility({-1e-4, 0.200001, -2e-4, 0.200002, 1e-5}, -1.0, jump)));
    EXPECT_EQ(probes, 0);
    // Without a previous probe: the probes do not fall toward 0.
    EXPECT_TRUE(std::isnan(zero_of_immiscibility({-1e-4, 0.200001, -2e-4, -2.0, 1e-5}, -1.0, jump)));
    EXPECT_LE(probes, 3);
    // Falling toward a zero 2e-5 past the miscible end: no tie line the flashes failed to resolve.
    const double h = kZeroStepLnP;
    auto steep = [](double x) { return x < 0.0 ? 1.2 * (0.2 * kZeroStepLnP - x) : -1.0; };
    EXPECT_TRUE(std::isnan(zero_of_immiscibility({-0.5 * h, steep(-0.5 * h), -1.5 * h, steep(-1.5 * h), 1e-6},
                                                 -1.0, steep)));
    // Probes below the scan's low pressure are not made.
    probes = 0;
    EXPECT_TRUE(std::isnan(zero_of_immiscibility(bracket_aiming_at(-0.1 * h, 0.7 * h, 0.0), -2.0 * h, [&](double x) {
        ++probes;
        return flashed_immiscibility(x);
    })));
    EXPECT_EQ(probes, 1);
}

TEST(MinimumMiscibilityPressure, NeverExceedsTheFirstContactPressureOfThePair)
{
    struct Case {
        std::string deck;
    };
    const Case cases[] = {
        {charz_deck({kC1, kNC10}) + "MIX FEED 0.3 0.7\nMIX INJ 1 0\nTEMP 380 K\n"},
        {ternary_deck() + "MIX FEED 0.25 0.30 0.45\nMIX INJ 1 0 0\nTEMP 370 K\n"},
        {ternary_deck() + "MIX FEED 0.25 0.30 0.45\nMIX INJ 0.85 0.15 0\nTEMP 370 K\n"},
        {ternary_deck() + "MIX FEED 0.10 0.20 0.70\nMIX INJ 1 0 0\nTEMP 420 K\n"},
    };
    for (const Case& c : cases) {
        LabRun run(c.deck + "PRES 150 bar\n");
        const double first_contact = first_contact_pressure(run.lab);
        MiscFixture<MMP_Expt> f(c.deck + "PRES 150 bar\n", 30);
        f.expt->run();
        ASSERT_FALSE(is_missing(f.expt->mmp)) << c.deck;
        EXPECT_LE(f.expt->mmp, first_contact * (1.0 + 1e-4)) << c.deck;
    }
}

TEST(MinimumMiscibilityPressure, FollowsTemperatureAndEnrichment)
{
    // CO2 displacing a C1-NC4-NC10 oil: the MMP rises with temperature.
    const std::string co2 = charz_deck({kCO2, kC1, kNC4, kNC10}) + "MIX FEED 0 0.25 0.30 0.45\nMIX INJ 1 0 0 0\n";
    double previous = 0.0;
    for (const char* temperature : {"320 K", "350 K", "380 K"}) {
        MiscFixture<MMP_Expt> f(co2 + "TEMP " + temperature + "\nPRES 100 bar\n", -30);
        f.expt->run();
        ASSERT_FALSE(is_missing(f.expt->mmp)) << temperature;
        EXPECT_GT(f.expt->mmp, previous) << temperature;
        previous = f.expt->mmp;
    }
    // C1 enriched with C3: the MMP does not rise, and falls over the range.
    const std::string oil = charz_deck({kC1, kC3, kNC4, kNC10}) + "MIX FEED 0.25 0 0.30 0.45\nTEMP 370 K\n";
    std::vector<double> mmp;
    for (const char* gas : {"1 0", "0.9 0.1", "0.8 0.2", "0.7 0.3"}) {
        MiscFixture<MMP_Expt> f(oil + "MIX INJ " + gas + "\nPRES 150 bar\n", -30);
        f.expt->run();
        ASSERT_FALSE(is_missing(f.expt->mmp)) << gas;
        if (!mmp.empty()) {
            EXPECT_LE(f.expt->mmp, mmp.back() * (1.0 + 1e-4)) << gas;
        }
        mmp.push_back(f.expt->mmp);
    }
    EXPECT_LT(mmp.back(), 0.95 * mmp.front());
}

TEST(MinimumMiscibilityPressure, ReportsThePercentErrorOfAMeasuredValue)
{
    LabRun run(ternary_deck() +
               "MIX FEED 0.25 0.30 0.45\nMIX INJ 1 0 0\nTEMP 370 K\nPRES 200 bar\nMMP\nDAT 240 bar WT 2\nEND\n"
               "PRES 200 bar\nMMP\nDAT 0.01 bar\nEND\n");
    const Section mmp(run.output(), "MMP Calculation 1");
    const double measured = number_after(mmp.text, "Expt. Minimum Miscibility Pressure");
    const double calculated = number_after(mmp.text, "Calc. Minimum Miscibility Pressure");
    const double error = number_after(mmp.text, "Percent Error");
    EXPECT_EQ(measured, 240.0) << mmp.text;
    EXPECT_NEAR(error, (calculated / measured - 1.0) * 100.0, 1e-3) << mmp.text;
    EXPECT_TRUE(mmp.has(", Weight Factor = 2\n")) << mmp.text;
    // The regression gets the unrounded error times the weight, clamped like every percent
    // error.
    ASSERT_EQ(run.lab.residuals().size(), 2u);
    const double expected = (run.lab.cell().pressure.value / 240e5 - 1.0) * 100.0 * 2.0;
    EXPECT_NEAR(run.lab.residuals()[0], expected, 1e-12 * std::fabs(expected));
    EXPECT_EQ(run.lab.residuals()[1], 9999.0);
    EXPECT_TRUE(Section(run.output(), "MMP Calculation 2").has("Percent Error = 9999\n")) << run.output();
}

TEST(MinimumMiscibilityPressure, ReportsNoValueWhenNothingIsMiscibleUpToTheTop)
{
    // A strongly repulsive pair stays two-phase at every pressure the scans may reach.
    const std::string deck = "CHAR BIN\nComp   MW        Tc        Pc         AF        VT\n"
                             "                 K         Pa\n"
                             "C1     16.0425   190.555   4598837    0.01131   0\n"
                             "NC10   142.286   617.6     2107600    0.49      0\n"
                             "BIPS C1\nNC10 0.6\nEND\n"
                             "MIX FEED 0.3 0.7\nMIX INJ 1 0\nTEMP 380 K\nPRES 200 bar\nMMP\nDAT 300 bar\nEND\n";
    LabRun run(deck);
    const Section mmp(run.output(), "MMP Calculation 1");
    EXPECT_TRUE(mmp.has("Expt. Minimum Miscibility Pressure = 300.000 bar\n"
                        "Calc. Minimum Miscibility Pressure =\n\nPercent Error = 9999\n\n"
                        "Predicted Mechanism = Immiscibility\n"))
        << mmp.text;
    EXPECT_NE(run.output().find("No miscibility was found up to 101325 bar.\n"), std::string::npos) << run.output();
    EXPECT_EQ(run.lab.cell().pressure.value, 200e5);
    ASSERT_EQ(run.lab.residuals().size(), 1u);
    EXPECT_EQ(run.lab.residuals()[0], 9999.0);
}

TEST(MinimumMiscibilityPressure, IsTheSameWhateverTheCellHeldBefore)
{
    // Each fluid's MMP run alone and after commands that leave the cell at other pressures
    // (none, tiny, huge) and temperatures; the deck's TEMP follows them. The scans once started
    // at the cell's pressure: from a tiny or missing one they met a mixing line that is all
    // vapour and reported a first-contact miscibility at 1e-30 bar, and from the others they
    // ended in different brackets.
    // - N2 into n-decane at 30 C (library components): a binary, miscible above its critical
    //   pressure at the temperature, 1222.378819 bar (n2_decane_binary_mmp.py beside this
    //   file, where the tie line at 1221.4 bar agrees with FLASH to eight digits). The mixing
    //   line's 50 mixtures, 0.02 apart in N2, lose the two-phase band a little below it (about
    //   1221.4 bar, where the band lies between 0.90 and 0.92 N2): within 1e-3 below.
    // - A 0.55 C1 + 0.45 NC4 gas into the ternary oil at 380 K: the condensing drive's MMP is the
    //   C1-NC4 critical pressure, 91.390496 bar (ternary_key_tie_line_mmp.py), to 1e-7.
    // - C1 into C1-NC10 with kij 0.6: two-phase at every pressure up to the scans' top.
    // - N2 into 0.2 C1 + 0.8 C3 at 420 K, above every component's critical temperature: one
    //   phase at every pressure, so no pressure bounds the miscibility from below (the scans
    //   reported the bottom of their range, 1e-30 bar).
    struct Case {
        const char* what;
        std::string fluid;        // up to the injection gas
        std::string calculation;  // from TEMP on
        double mmp_bar;           // the independent value; NaN: none
        double below;             // relative tolerance below it
        double above;             // and above it
        const char* mechanism;
        const char* message;  // a warning the output holds, or null
        std::vector<const char*> starts;
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"N2 into n-decane",
         "CHAR NTEN\nCOMP  MW  TC  PC   AF\n          K   bar\nN2\nN-C10\nEND\nMIX FEED 0 1\nMIX INJ 1 0\n",
         "TEMP 30 C\nMMP -10\nDAT 300 bar\nEND\n",
         1222.378819,
         1e-3,
         0.0,
         "First-Contact Miscibility",
         nullptr,
         {"", "FLASH 1e-3 K 1e-100 bar", "PRES 1e-6 bar", "PRES 100 bar", "PRES 1e300 bar", "SATP 5000 K",
          "FLASH 190.5 K 10 bar"}},
        {"C1-NC4 gas into the ternary oil",
         ternary_deck() + "MIX FEED 0.25 0.30 0.45\nMIX INJ 0.55 0.45 0\n",
         "TEMP 380 K\nMMP 20\n",
         91.390496,
         1e-7,
         1e-7,
         "Condensing Gas Drive Miscibility",
         nullptr,
         {"", "FLASH 1e-3 K 1e-100 bar", "PRES 1e-6 bar", "PRES 1000 bar"}},
        {"C1 into C1-NC10 with kij 0.6",
         "CHAR BIN\nComp   MW        Tc        Pc         AF        VT\n                 K         Pa\n"
         "C1     16.0425   190.555   4598837    0.01131   0\nNC10   142.286   617.6     2107600    0.49      0\n"
         "BIPS C1\nNC10 0.6\nEND\nMIX FEED 0.3 0.7\nMIX INJ 1 0\n",
         "TEMP 380 K\nMMP\n",
         none,
         0.0,
         0.0,
         "Immiscibility",
         "No miscibility was found up to 101325 bar.",
         {"", "FLASH 1e-3 K 1e-100 bar", "PRES 1e-6 bar"}},
        {"N2 into C1-C3 above their critical temperatures",
         "CHAR GAS\nCOMP  MW  TC  PC   AF\n          K   bar\nN2\nC1\nC3\nEND\nMIX FEED 0 0.2 0.8\nMIX INJ 1 0 0\n",
         "TEMP 420 K\nMMP -10\n",
         none,
         0.0,
         0.0,
         "First-Contact Miscibility",
         "The fluids are single-phase in every proportion at every pressure tried, down to 1e-30 bar: there is no "
         "minimum miscibility pressure.",
         {"", "PRES 100 bar"}},
    };
    for (const Case& c : cases) {
        std::string alone;
        double alone_mmp = 0.0;
        for (const char* start : c.starts) {
            SCOPED_TRACE(std::string(c.what) + " after \"" + start + "\"");
            LabRun run(c.fluid + start + "\n" + c.calculation);
            const Section mmp(run.output(), "MMP Calculation 1");
            const std::size_t at = mmp.text.find("Results of");
            ASSERT_NE(at, std::string::npos) << run.output();
            const std::string results = mmp.text.substr(at);
            EXPECT_TRUE(mmp.has(std::string("Predicted Mechanism = ") + c.mechanism)) << results;
            if (c.message != nullptr) {
                EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
            }
            if (std::isnan(c.mmp_bar)) {
                EXPECT_TRUE(mmp.has("Minimum Miscibility Pressure =\n")) << results;
            } else {
                const double found = run.lab.cell().pressure.value / 1e5;
                EXPECT_GE(found, c.mmp_bar * (1.0 - c.below)) << results;
                EXPECT_LE(found, c.mmp_bar * (1.0 + c.above)) << results;
                if (alone.empty()) alone_mmp = found;
                EXPECT_EQ(found, alone_mmp);
            }
            // The report, tables of the pressures tried included, as alone.
            if (alone.empty()) alone = mmp.text;
            EXPECT_EQ(mmp.text, alone);
        }
    }
}

TEST(MinimumMiscibilityPressure, IsTheSameWhateverPressureUnitTheCellShows)
{
    // The reports show pressures in the unit the cell's pressure was last typed in; the search
    // must not depend on it. Its zero of pressure was once 1e-30 in that unit, which in an
    // offset unit (psig, barg, the gauge zero of GAUGE) lies near the gauge zero, 1 atm absolute:
    // - N2 into n-decane at 30 C: the decane's saturation pressure, some 0.002 bar, fell below
    //   that zero and was dropped, so the scans started elsewhere and ended at 1221.43 bar
    //   instead of 1221.36 bar (1222.378819 bar by n2_decane_binary_mmp.py, within 1e-3 below).
    // - CO2 into a C1-NC4-NC10 oil at 350 K: the condensing/vaporizing scan halves its bracket
    //   from that zero, so it tried 63.17 bar instead of 62.666 bar and ended at 125.229 bar
    //   instead of 125.226 bar.
    // - N2 into C1-C3 at 420 K, one phase at every pressure: the scans went down to 1 atm
    //   instead of 1e-30 bar.
    // Each deck runs alone (the cell in bar) and after lines that leave the cell in another
    // unit. The MMP found (Pa, the cell's pressure afterwards) is the one alone exactly, the
    // mechanism and percent error lines are the same, the scans' rows show the same mechanisms
    // and immiscibilities, and the pressure the one-phase pair is tried down to is 1e-25 Pa
    // (1e-30 bar) within what its six printed digits resolve in the unit shown: 1 Pa.
    using namespace testing_fluids;
    struct Case {
        const char* what;
        std::string deck;  // up to the unit line
        std::string calculation;
        bool found;      // an MMP is found
        double mmp_bar;  // its independent value (0: none known)
        std::vector<const char*> units;
    };
    const Case cases[] = {
        {"N2 into n-decane",
         "CHAR NTEN\nCOMP  MW  TC  PC   AF\n          K   bar\nN2\nN-C10\nEND\nMIX FEED 0 1\nMIX INJ 1 0\n",
         "TEMP 30 C\nMMP -10\nDAT 300 bar\nEND\n",
         true,
         1222.378819,
         {"PRES 100 psig", "GAUGE 1 bar\nPRES 10 barg", "PRES 100 kPa"}},
        {"CO2 into a C1-NC4-NC10 oil",
         charz_deck({kCO2, kC1, kNC4, kNC10}) + "MIX FEED 0 0.3 0.25 0.45\nMIX INJ 1 0 0 0\n",
         "TEMP 350 K\nMMP 10\nEND\n",
         true,
         0.0,
         {"GAUGE 1 bar\nPRES 10 barg"}},
        {"N2 into C1-C3 above their critical temperatures",
         "CHAR GAS\nCOMP  MW  TC  PC   AF\n          K   bar\nN2\nC1\nC3\nEND\nMIX FEED 0 0.2 0.8\nMIX INJ 1 0 0\n",
         "TEMP 420 K\nMMP -10\nEND\n",
         false,
         0.0,
         {"PRES 100 psig"}},
    };
    // The gauge zero is process-wide: put it back however the test ends.
    struct GaugeBack {
        ~GaugeBack() { LabRun("GAUGE 1 atm\n"); }
    } gauge_back;
    const std::string down_to = "at every pressure tried, down to ";
    auto lines = [](const std::string& text, const std::string& start) {
        std::string found;
        for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
            found += text.substr(at, text.find('\n', at) - at) + "\n";
        return found;
    };
    // The scan rows (the lines that end in an immiscibility such as 4.5497e-04) without their
    // pressure, the first field, one space between the others.
    auto rows = [](const std::string& text) {
        std::string found;
        for (std::size_t begin = 0, end = text.find('\n'); end != std::string::npos;
             begin = end + 1, end = text.find('\n', begin)) {
            if (end - begin < 4 || text[end - 4] != 'e' || (text[end - 3] != '-' && text[end - 3] != '+')) continue;
            std::istringstream fields(text.substr(begin, end - begin));
            std::string field;
            fields >> field;
            while (fields >> field) found += " " + field;
            found += "\n";
        }
        return found;
    };
    for (const Case& c : cases) {
        LabRun alone(c.deck + c.calculation);
        const Section first(alone.output(), "MMP Calculation 1");
        ASSERT_TRUE(first.has("Results of")) << alone.output();
        ASSERT_FALSE(rows(first.text).empty()) << first.text;
        const double alone_pa = alone.lab.cell().pressure.value;
        if (c.mmp_bar > 0.0) {
            EXPECT_GE(alone_pa / 1e5, c.mmp_bar * (1.0 - 1e-3));
            EXPECT_LE(alone_pa / 1e5, c.mmp_bar);
        }
        for (const char* unit : c.units) {
            SCOPED_TRACE(std::string(c.what) + " after \"" + unit + "\"");
            LabRun run(c.deck + unit + "\n" + c.calculation);
            const Section mmp(run.output(), "MMP Calculation 1");
            ASSERT_TRUE(mmp.has("Results of")) << run.output();
            for (const char* start : {"Predicted Mechanism", "Percent Error", "Minimum Miscibility Pressure =\n"})
                EXPECT_EQ(lines(mmp.text, start), lines(first.text, start));
            EXPECT_EQ(rows(mmp.text), rows(first.text));
            if (c.found) {
                EXPECT_EQ(run.lab.cell().pressure.value, alone_pa);
                continue;
            }
            const std::string& out = run.output();
            const std::size_t at = out.find(down_to);
            ASSERT_NE(at, std::string::npos) << out;
            char word[16] = "";
            double shown = 0.0;
            ASSERT_EQ(std::sscanf(out.c_str() + at + down_to.size(), "%lf %15[^:]", &shown, word), 2) << out;
            const Units* shown_unit = find_unit(Quantity::pressure, word);
            ASSERT_NE(shown_unit, nullptr) << word;
            EXPECT_NEAR(shown_unit->to_si(shown), 1e-25, 1.0) << out.substr(at, 80);
        }
    }
}

TEST(MinimumMiscibilityEnrichment, LeavesTheInjectionGasAtTheEnrichmentFound)
{
    // C1 enriched with NC4 at 200 bar, below the C1 MMP: a bracketed enrichment, and the MMP
    // of the gas it leaves in "INJ&" is that pressure again.
    LabRun run(ternary_deck() + "MIX FEED 0.25 0.30 0.45\nTEMP 370 K\nPRES 200 bar\nMME C1 NC4\nMMP\n");
    const Section mme(run.output(), "MME Calculation 1");
    double rich = 0.0, lean = 0.0;
    ASSERT_TRUE(enrichment_line(mme.text, "Minimum Miscibility Enrichment = ", "NC4", "C1", rich, lean)) << mme.text;
    EXPECT_GT(rich, 0.0);
    EXPECT_LT(rich, 100.0);
    EXPECT_NEAR(rich + lean, 100.0, 1e-9);
    EXPECT_NEAR(run.lab.inj->moles(1) / run.lab.inj->total_moles(), rich / 100.0, 5e-5);
    const Section mmp(run.output(), "MMP Calculation 1");
    EXPECT_NEAR(mmp.mmp_bar(), 200.0, 0.02 * 200.0) << mmp.text;
}

TEST(MinimumMiscibilityEnrichment, IsTheKeyTieLineEnrichmentToItsPrintedDigits)
{
    // ternary_key_tie_line_mmp.py: at 380 K and 150 bar, between the C1-NC4 critical pressure
    // and the C1 MMP, the extension of the critical tie line meets the C1-NC4 edge at 0.2591657
    // NC4 (condensing drive). The scan alone stops up to 5e-5 short of it.
    LabRun run(ternary_deck() + "MIX FEED 0.25 0.30 0.45\nTEMP 380 K\nPRES 150 bar\nMME C1 NC4\n");
    const Section mme(run.output(), "MME Calculation 1");
    EXPECT_TRUE(mme.has("Minimum Miscibility Enrichment = 25.92% \"NC4\" (with 74.08% \"C1\")\n")) << mme.text;
    EXPECT_TRUE(mme.has("Predicted Mechanism = Condensing Gas Drive Miscibility")) << mme.text;
    // Unrounded: within a hundredth of the last printed digit.
    EXPECT_NEAR(run.lab.inj->moles(1) / run.lab.inj->total_moles(), 0.2591657352, 1e-6);
}

// The ternary (PR, no interaction parameters) with a component inserted at `at` and
// amount 0 in every mixture, with the interaction parameter `kij` to every other component;
// none inserted when `row` is empty. Then a contact test, a pressure search and an enrichment
// search at 357.9 K.
std::string absent_component_deck(const std::string& row, int at, double kij)
{
    std::vector<std::string> rows = {"C1            16.043        190.56        45.99         0.0115        0",
                                     "C3            44.097        369.83        42.48         0.1523        0",
                                     "NC10          142.285       617.7         21.1          0.4923        0"};
    std::vector<std::string> feed = {"0.295605", "0.282211", "0.422184"}, inj = {"1", "0", "0"};
    if (!row.empty()) {
        rows.insert(rows.begin() + at, row);
        feed.insert(feed.begin() + at, "0");
        inj.insert(inj.begin() + at, "0");
    }
    std::string deck = "EOS PR\nCHAR FL0\nComp          MW            TC            PC            AF            VT\n"
                       "                            K             bar\n";
    std::vector<std::string> names;
    for (const std::string& r : rows) {
        deck += r + "\n";
        names.push_back(r.substr(0, r.find(' ')));
    }
    if (kij != 0.0) {
        // The lower triangle in columns 14 wide: kij between the inserted component and each
        // other one.
        char cell[32];
        std::snprintf(cell, sizeof cell, "%-14s", "BIPS");
        deck += cell;
        for (std::size_t j = 0; j + 1 < names.size(); ++j) {
            std::snprintf(cell, sizeof cell, "%-14s", names[j].c_str());
            deck += cell;
        }
        deck += "\n";
        for (std::size_t i = 1; i < names.size(); ++i) {
            std::snprintf(cell, sizeof cell, "%-14s", names[i].c_str());
            deck += cell;
            for (std::size_t j = 0; j < i; ++j) {
                std::snprintf(cell, sizeof cell, "%-14g", int(i) == at || int(j) == at ? kij : 0.0);
                deck += cell;
            }
            deck += "\n";
        }
    }
    auto joined = [](const std::vector<std::string>& v) {
        std::string text;
        for (const std::string& x : v) text += " " + x;
        return text;
    };
    return deck + "END\nMIX FEED" + joined(feed) + "\nMIX INJ" + joined(inj) +
           "\nTEMP 357.9 K\nPRES 248.72 bar\nMCM 15\nEND\nMMP 15\nEND\nPRES 100 bar\nMME C1 C3 15\nEND\n";
}

TEST(Miscibility, AComponentAtAmountZeroInEveryStreamIsAbsent)
{
    // A component at amount 0 in the feed and in every injection gas is absent: MCM, MMP and
    // MME give the answer of the deck without it, every scan row and digit. Such a component
    // once took part as the lightest or the heaviest by vapour pressure, which the dilution of a
    // single-phase last contact adds to the mixture: a nitrogen-like one moved the MMP from
    // 248.718 to 249.016 bar and made the contacts at 248.72 bar immiscible, and a heavy
    // pseudo-component moved the enrichment at 100 bar from 51.89 to 53.14 % C3.
    const std::string nitrogen = "NN            28.014        126.2         33.98         0.0377        0";
    const std::string carbon_dioxide = "CO2           44.01         304.12        73.74         0.225         0";
    const std::string heavy = "FX            320.03        722.0         18.64         0.9231        0";
    struct Case {
        const char* what;
        const std::string& row;
        int at;
        double kij;
    };
    const Case cases[] = {
        {"nitrogen-like first", nitrogen, 0, 0.0},
        {"nitrogen-like between C3 and NC10", nitrogen, 2, 0.0},
        {"nitrogen-like last", nitrogen, 3, 0.0},
        {"CO2-like second, kij 0.12 to the others", carbon_dioxide, 1, 0.12},
        {"heavy pseudo-component between C3 and NC10, kij 0.05", heavy, 2, 0.05},
    };
    // From the first calculation on; the echoes of the deck's lines name their line numbers.
    auto calculations = [](const std::string& output) {
        const std::size_t at = output.find("MCM Calculation 1\n");
        return at == std::string::npos ? std::string() : output.substr(at);
    };
    LabRun without(absent_component_deck("", 0, 0.0));
    const std::string expected = calculations(without.output());
    ASSERT_NE(expected.find("Minimum Miscibility Pressure = 248.718 bar\n"), std::string::npos) << expected;
    ASSERT_NE(expected.find("Minimum Miscibility Enrichment = 51.89% \"C3\" (with 48.11% \"C1\")\n"), std::string::npos)
        << expected;
    ASSERT_EQ(expected.find("Problem for keyword"), std::string::npos) << expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabRun with(absent_component_deck(c.row, c.at, c.kij));
        EXPECT_EQ(calculations(with.output()), expected);
    }
}

TEST(MinimumMiscibilityPressure, WithANegativeCellCountRunsNoCondensingVaporizingScan)
{
    LabRun run(seven_component_deck() + "TEMP 360 K\nPRES 200 bar\nMMP -20\n");
    const Section mmp(run.output(), "MMP Calculation 1");
    EXPECT_TRUE(mmp.has("VGD Miscibility Test:")) << mmp.text;
    EXPECT_TRUE(mmp.has("CGD Miscibility Test:")) << mmp.text;
    EXPECT_FALSE(mmp.has("C/V Miscibility Test:")) << mmp.text;
    EXPECT_TRUE(mmp.has("(using 20 stages):")) << mmp.text;
}

}  // namespace
}  // namespace torquinal
