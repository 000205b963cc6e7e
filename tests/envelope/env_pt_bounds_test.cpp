// How a "P-T" trace ends: within its work bound in every unit and equation of state, at the
// upper pressure limit when its boundary leaves the range there, with the error verdict and
// the points found when a bound or a state the equation of state cannot take stops it, and in
// every case with the run going on. And which maximum the output states as the cricondenbar.

#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "envelope/envelope_commands.h"
#include "envelope_test_decks.h"
#include "equil/independent_tpd.h"
#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "recorded_envelope.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "units/unit_catalogue.h"

namespace torquinal {

/// Test-only "TESTFATALPT": a "P-T" whose searches meet a temperature of 0 K after three
/// recorded points.
struct FatalPT_Data {
    DynPtr<EnvPT> tracer;
};

template <> void UserCmd<EOSLab, FatalPT_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, FatalPT_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, FatalPT_Data>::execute(Writer& out);

namespace {

using envelope_testing::first_pt_tracer;
using envelope_testing::kSixFluid;
using equil_fluids::min_tangent_plane_distance;
using testing::DeckRun;
using testing::LabRun;
using testing::Recorded;

const std::string kBeyond = "the upper limit of the trace's pressure range: the boundary goes on above it";

// The cricondentherm and cricondenbar lines of an output.
std::string extreme_lines(const std::string& out)
{
    const std::size_t start = out.find("Cricondentherm: ");
    if (start == std::string::npos) return "<none>";
    return out.substr(start, out.find('\n', out.find("Cricondenbar: ", start)) + 1 - start);
}

// The envelope table's rows of an output: temperature and pressure.
std::vector<std::pair<double, double>> table_rows(const std::string& out)
{
    std::vector<std::pair<double, double>> rows;
    const std::size_t head = out.find("Sat Pres (bar)");
    if (head == std::string::npos) return rows;
    std::istringstream lines(out.substr(out.find('\n', out.find('\n', head) + 1) + 1));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        double t = 0.0, p = 0.0;
        if (std::sscanf(line.c_str(), "%lf %lf", &t, &p) == 2) rows.emplace_back(t, p);
    }
    return rows;
}

// The run's Z-factor calculations while `f` runs.
template <typename F> std::int64_t z_factor_work(F&& f)
{
    const std::int64_t before = iter_stats::z_factor().count();
    f();
    return iter_stats::z_factor().count() - before;
}

// Water, carbon dioxide and methane (library components): a dew-point branch that rises
// through 1e5 bar near 700 K (a liquid-liquid boundary), with no upper part in the range.
// The searches toward 0 K below it found "saturation points" a hundred decades below the
// range (near 8 K, 1e-139 Pa) or none, depending on where the grid temperatures fell: the
// trace then followed the boundary down there, with work that grew tenfold from K to F and
// with Redlich-Kwong in K ran for seconds to minutes, or called itself incomplete; the
// cricondenbar was the last grid row below 1e5 bar, another one in each unit. Now the upper
// part is not sought below the range, and the branch ends where it crosses the upper
// pressure, at the same temperature in every unit.
TEST(EnvPTBounds, a_boundary_that_leaves_the_range_at_the_top_ends_there_in_every_unit_and_equation_of_state)
{
    struct Case {
        const char* eos;
        const char* temperature;
        const char* unit;
    };
    const Case cases[] = {{"PR", "350 K", "K"}, {"PR", "170.33 F", "F"}, {"RK", "350 K", "K"}};
    double top_pr = 0.0;
    for (const Case& c : cases) {
        LabRun run(std::string("EOS ") + c.eos +
                       "\nCHAR W\nComp MW TC PC AF\n        K  bar\nH2O\nCO2\nC1\nBIPS H2O CO2\nCO2 0.2\n"
                       "C1 0.5 0.1\nEND\nMIX FEED 0.4 0.5 0.1\nTEMP " + c.temperature + "\nPRES 100 BAR\nP-T\nFLASH\n",
                   false);
        const std::int64_t work = z_factor_work([&] { run.run(); });
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        ASSERT_GT(pt->point_count(), 100u) << out;
        EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
        EXPECT_LT(work, 400000) << c.eos << " " << c.unit;
        EXPECT_EQ(out.find("Doubtful"), std::string::npos) << out;
        EXPECT_NE(out.find("Flash Calculation 1", out.find("Cricondenbar")), std::string::npos) << out;
        // The last point is the hottest, on the upper pressure (1e5 bar).
        const std::size_t last = pt->point_count() - 1;
        const double top = pt->temperatures[last].value;
        EXPECT_EQ(pt->pressures[last].value, 1e10);
        for (const UnitValue& t : pt->temperatures) EXPECT_LE(t.value, top);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", pt->temperatures[last].display());
        EXPECT_EQ(extreme_lines(out), std::string("Cricondentherm: ") + shown + " " + c.unit + " (at " + kBeyond +
                                          ")\nCricondenbar: 100000 bar (" + kBeyond + ")\n");
        if (std::string(c.eos) == "PR") {
            if (top_pr == 0.0) top_pr = top;
            EXPECT_NEAR(top, top_pr, 1e-9 * top_pr) << c.unit;
        }
        // The boundary, by substitution from textbook trial phases apart from the solver: on
        // the upper pressure the feed is stable on one side of that temperature and splits on
        // the other.
        Charzation& charz = *run.lab.cell().charzation();
        const std::vector<double> z{0.4, 0.5, 0.1};
        const double below = min_tangent_plane_distance(charz, top * (1.0 - 1e-4), 1e10, z);
        const double above = min_tangent_plane_distance(charz, top * (1.0 + 1e-4), 1e10, z);
        EXPECT_LT(std::min(below, above), -1e-8) << below << " " << above;
        EXPECT_GT(std::max(below, above), -1e-12) << below << " " << above;
    }
}

// Nitrogen, methane and propane (Peng-Robinson, kij 0.025 for N2-C1) at 0.05/0.75/0.2: at the
// top of the range, near 19 K, the incipient phase is a liquid of nearly pure nitrogen, whose
// amount changes by only 0.01 per kelvin across the boundary. After the row on the upper
// pressure the search that locates where the boundary crosses it stopped a little inside the
// region, with some millionths of that liquid (1.2e-6 in K and bar, 7e-6 of the temperature
// inside; 4.3e-5 in F and psia, 2e-4 inside), which a millionth in T or P away is still split:
// the trace took it for a state inside the two-phase region and ended "Doubtful" in those units,
// and in R and atm ended on the upper pressure. It is the row the trace ended on (and a split
// whose smaller amount falls fast enough to reach 0 within a hundred such steps is next to the
// boundary). Every writing now ends with one row on the upper pressure, at the independent
// boundary temperature to 1e-5 (19.1460442865 K at 1e5 bar, 19.1459319438 K at 1e5 atm,
// 19.149914193 K at 1e6 psia: rewritten_mixture_points.py).
TEST(EnvPTBounds, a_boundary_whose_incipient_amount_changes_slowly_ends_on_the_upper_pressure_in_every_unit)
{
    const std::string fluid = "CHAR F\nComp  MW      TC      PC     AF\n              K       bar\n"
                              "N2    28.014  126.2   33.98  0.037\nC1    16.043  190.56  45.99  0.011\n"
                              "C3    44.097  369.83  42.48  0.152\nBIPS  N2     C1\nC1    0.025\nC3    0.0    0.0\nEND\n"
                              "MIX FEED 0.05 0.75 0.2\n";
    struct Case {
        std::string deck;
        double top_pa, top_k;
    };
    const Case cases[] = {
        {fluid + "TEMP 250 K\nPRES 50 bar\nP-T\n", 1e10, 19.1460442865},
        {fluid + "TEMP 450 R\nPRES 49.3462 atm\nP-T\n", 1.01325e10, 19.1459319438},
        {fluid + "TEMP -9.67 F\nPRES 725.189 psia\nP-T\n", 1e6 * 6894.757293168361, 19.149914193},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deck);
        LabRun run(c.deck);
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
        EXPECT_EQ(out.find("Doubtful"), std::string::npos) << out;
        ASSERT_GT(pt->point_count(), 0u);
        const std::size_t last = pt->point_count() - 1;
        EXPECT_NEAR(pt->pressures[last].value / c.top_pa, 1.0, 1e-12);
        EXPECT_NEAR(pt->temperatures[last].value, c.top_k, 1e-5 * c.top_k);
        EXPECT_LT(pt->pressures[last - 1].value, c.top_pa);
    }
}

// Methane and n-decane with interaction parameters above 1: their mixture's attraction
// parameter is negative at every temperature, so the equation of state gives the feed no
// critical temperature (0 K), where the trace started its first search, a fatal message
// that ended the run. The trace now starts from the feed's average critical temperature:
// with k = 5 the two do not mix, and its first dew point is that of pure liquid decane
// under a vapour of half decane, at the temperature computed independently
// (immiscible_dew_point.py); with k = 1000 no saturation point is found. Either way the run
// goes on to its flash.
TEST(EnvPTBounds, a_feed_without_a_critical_temperature_is_traced_and_the_run_goes_on)
{
    struct Case {
        const char* kij;
        bool complete;
    };
    for (const Case& c : {Case{"5", true}, Case{"1000", false}}) {
        LabRun run(std::string("CHAR B\nComp   MW        Tc        Pc         AF\n                 K         Pa\n"
                               "C1     16.0425   190.555   4598837    0.01131\n"
                               "NC10   142.286   617.6     2107600    0.49\nBIPS C1\nNC10 ") +
                       c.kij + "\nEND\nMIX FEED 0.5 0.5\nTEMP 350 K\nPRES 100 BAR\nP-T\nFLASH 350 K 50 bar\n",
                   false);
        ASSERT_NO_THROW(run.run()) << run.output();
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
        EXPECT_EQ(out.find("nonphysical"), std::string::npos) << out;
        EXPECT_NE(out.find("Flash Calculation 1"), std::string::npos) << out;
        EXPECT_EQ(run.counters.fatal_errors, 0);
        EXPECT_EQ(pt->incomplete.empty(), c.complete) << pt->incomplete;
        if (!c.complete) {
            EXPECT_NE(out.find("######  ERROR: Doubtful results from phase envelope 1  ######\n"), std::string::npos)
                << out;
            continue;
        }
        ASSERT_GT(pt->point_count(), 100u);
        EXPECT_EQ(pt->pressures[0].value, 1e-8);
        EXPECT_NEAR(pt->temperatures[0].value, 142.977296292213, 1e-9 * 142.977296292213);
        EXPECT_EQ(pt->pressures.back().value, 1e10);
        EXPECT_NE(extreme_lines(out).find("Cricondenbar: 100000 bar (" + kBeyond + ")\n"), std::string::npos) << out;
    }
}

// A tracer whose searches meet a temperature of 0 K after three recorded points.
class NonphysicalEnvelope : public EnvPT {
public:
    bool record_point(PVTCell& cell, double x) override
    {
        if (point_count() == 3 && incomplete.empty()) {
            cell.errors().add_fatal("The temperature (0 K) was nonphysical");
            return false;
        }
        return EnvPT::record_point(cell, x);
    }
};

// A trace stops with the error verdict and the points found when its searches use up its
// work or meet a state the equation of state cannot take; the run goes on. The work stops
// within one search of the bound: on the six-component fluid within its dew-point branch, on
// water with carbon dioxide and methane (Redlich-Kwong) while it seeks an upper part below the
// branch, which left the range at its top. The cricondenbar is a maximum of the rows shown
// that no hotter row exceeds.
TEST(EnvPTBounds, a_trace_stopped_by_its_work_or_a_nonphysical_state_prints_its_points_and_the_run_goes_on)
{
    struct Case {
        std::string deck;
        long work_limit;   // 0: the tracer meets 0 K
        const char* reason;
    };
    const std::string water = "EOS RK\nCHAR W\nComp MW TC PC AF\n        K  bar\nH2O\nCO2\nC1\nBIPS H2O CO2\n"
                              "CO2 0.2\nC1 0.5 0.1\nEND\nMIX FEED 0.4 0.5 0.1\nTEMP 350 K\nPRES 100 BAR\n";
    const Case cases[] = {
        {kSixFluid + "P-T\nFLASH\n", 20000, "because its searches took more than 20000 Z-factor calculations.\n"},
        {water + "P-T\nFLASH\n", 100000, "because its searches took more than 100000 Z-factor calculations.\n"},
        {kSixFluid + "TESTFATALPT\nFLASH\n", 0, "because the temperature (0 K) was nonphysical.\n"},
    };
    for (const Case& c : cases) {
        LabRun run(c.deck, false);
        run.lab.interpret(*run.reader);
        EnvPT* pt = nullptr;
        for (const auto& command : run.lab.commands) {
            if (auto* p = dynamic_cast<UserCmd<EOSLab, PT_Data>*>(command.get())) pt = p->tracer.get();
            if (auto* p = dynamic_cast<UserCmd<EOSLab, FatalPT_Data>*>(command.get())) pt = p->tracer.get();
        }
        ASSERT_NE(pt, nullptr);
        if (c.work_limit > 0) pt->work_limit = c.work_limit;
        const std::int64_t work = z_factor_work([&] { ASSERT_NO_THROW(run.run()); });
        const std::string out = run.output();
        const std::size_t verdict = out.find("######  ERROR: Doubtful results from phase envelope 1  ######\n");
        ASSERT_NE(verdict, std::string::npos) << out;
        EXPECT_NE(out.find(c.reason, verdict), std::string::npos) << out;
        EXPECT_NE(out.find("Flash Calculation 1", verdict), std::string::npos) << out;
        EXPECT_EQ(run.counters.fatal_errors, 0);
        if (c.work_limit > 0) {
            EXPECT_LT(work, c.work_limit + 20000);
        } else {
            EXPECT_EQ(pt->point_count(), 3u);
        }
        // The points found, printed before the verdict.
        const std::vector<std::pair<double, double>> rows = table_rows(out.substr(0, verdict));
        ASSERT_GT(rows.size(), 0u) << out;
        EXPECT_EQ(rows.size(), pt->point_count()) << out;
        // The cricondenbar: a printed pressure that no hotter row exceeds (above the stated
        // temperature when there is one).
        double bar = 0.0, above = -1e300;
        const std::size_t line = out.find("Cricondenbar: ");
        ASSERT_NE(line, std::string::npos) << out;
        ASSERT_GE(std::sscanf(out.c_str() + line, "Cricondenbar: %lf bar (for temperatures above %lf K)", &bar, &above),
                  1);
        bool shown = false;
        for (const auto& [t, p] : rows) {
            shown = shown || std::fabs(p / bar - 1.0) < 1e-5;
            if (t > above) {
                EXPECT_LE(p, bar * (1.0 + 1e-5)) << t << " " << p << "\n" << out;
            }
        }
        EXPECT_TRUE(shown) << out;
    }
}

TEST(EnvPTBounds, the_cricondenbar_is_a_maximum_no_hotter_point_exceeds_and_the_upper_limit_is_said_to_be_one)
{
    struct Case {
        std::vector<std::pair<double, double>> points;   // (K, bar) in the order of the trace
        std::string lines;
    };
    const Case cases[] = {
        // A short piece where the trace began holds the first maximum, which the dew-point
        // branch exceeds at higher temperatures: the branch's maximum is the cricondenbar.
        {{{165, 3e-13}, {167.5, 7.2e-13}, {325, 1.4e-13}, {700, 50}, {980, 194.6}, {989.456, 150}, {995, 20}},
         "Cricondentherm: 995 K\nCricondenbar: 194.6 bar\n"},
        // The same with the pressure rising again toward the upper bound at low temperatures.
        {{{165, 3e-13}, {167.5, 7.2e-13}, {325, 1.4e-13}, {600, 50}, {700, 120}, {650, 194.6}, {500, 150},
          {300, 100}, {250, 500}, {240, 1e5}},
         "Cricondentherm: 700 K\nCricondenbar: 194.6 bar (for temperatures above 250 K)\n"},
        // The boundary leaves the range at its top: both extremes are only where it does.
        {{{300, 10}, {500, 1000}, {600, 1e5}},
         "Cricondentherm: 600 K (at " + kBeyond + ")\nCricondenbar: 100000 bar (" + kBeyond + ")\n"},
        // It reaches the top only at low temperatures, past the cricondenbar.
        {{{300, 10}, {350, 50}, {330, 40}, {250, 60}, {240, 1e5}},
         "Cricondentherm: 350 K\nCricondenbar: 50 bar (for temperatures above 250 K)\n"},
    };
    for (const Case& c : cases) {
        Recorded r;
        for (const auto& [t, p] : c.points) r.add_plain(t, p);
        EXPECT_EQ(extreme_lines(r.write()), c.lines);
    }
}

const RegisterKey<EOSLab, FatalPT_Data> fatal_key{"TESTFATALPT"};

}  // namespace

template <>
void UserCmd<EOSLab, FatalPT_Data>::parse(Reader& in, const std::string&)
{
    tracer = DynPtr<EnvPT>(new NonphysicalEnvelope());
    tracer->parse(*this, *owner, in);
}

template <>
void UserCmd<EOSLab, FatalPT_Data>::reset(Writer& out)
{
    tracer->reset(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, FatalPT_Data>::execute(Writer& out)
{
    tracer->run(*this, *owner, out);
}

}  // namespace torquinal
