#include "envelope/env_px.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/num_constants.h"
#include "envelope/envelope_commands.h"
#include "envelope_test_decks.h"
#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using envelope_testing::kSixFluid;
using envelope_testing::table_rows;
using testing::LabRun;

// The six-component reference fluid with the injection gas of the reference line at 350 K.
const std::string kLine = kSixFluid + "MIX INJ C1 0.8 0.15 0.05\n";
// The six-component oil's characterisation with its critical pressures in bar, without its END.
const std::string kSixRowsInBar = "CHAR W\n"
                                  "Comp   MW        Tc        Pc         AF\n"
                                  "                 K         bar\n"
                                  "C1     16.0425   190.555   45.98837   0.01131\n"
                                  "C2     30.07     305.4     48.839     0.098\n"
                                  "C3     44.097    369.8     42.455     0.152\n"
                                  "NC4    58.124    425.2     37.997     0.193\n"
                                  "NC5    72.151    469.6     33.741     0.251\n"
                                  "NC10   142.286   617.6     21.076     0.49\n";

std::vector<EnvPX*> px_tracers(EOSLab& lab)
{
    std::vector<EnvPX*> tracers;
    for (const auto& command : lab.commands) {
        if (auto* px = dynamic_cast<UserCmd<EOSLab, PX_Data>*>(command.get())) tracers.push_back(px->tracer.get());
    }
    return tracers;
}

// The text of the n-th flash section (1-based) of an output, without its number.
std::string flash_section(const std::string& out, int n)
{
    const std::string head = "Flash Calculation " + std::to_string(n);
    const std::size_t start = out.find(head);
    if (start == std::string::npos) return "<none>";
    std::string text = out.substr(start + head.size(), out.find("\n\n\n", start) - start - head.size());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// "P-X" and "P-W" of the reference line between two flashes, traced once for the group.
class ReferenceLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run_ = new LabRun(kLine + "FLASH\nP-X\nP-W\nFLASH\n"); }
    static void TearDownTestSuite()
    {
        delete run_;
        run_ = nullptr;
    }
    static EnvPX& tracer(int i) { return *px_tracers(run_->lab).at(std::size_t(i)); }
    static LabRun* run_;
};

LabRun* ReferenceLine::run_ = nullptr;

TEST_F(ReferenceLine, matches_the_independent_saturation_pressures_at_the_grid_fractions)
{
    // Independent values (a separate cubic-equation-of-state program), upper / lower branch
    // in bar; each must hold to half a unit of its last digit.
    struct Case {
        double y, upper, upper_tol, lower, lower_tol;
        double upper_liquid;   // 1 bubble point, 0 dew point
    };
    const Case cases[] = {
        {0.0, 152.0559, 5e-5, 0.3678055, 5e-8, 1.0},
        {0.2, 170.6953, 5e-5, 0.4609498, 5e-8, 1.0},
        {0.6, 193.1813, 5e-5, 0.9335420, 5e-8, 0.0},
        {0.9, 143.4852, 5e-5, 4.047183, 5e-7, 0.0},
    };
    const std::string out = run_->output();
    EXPECT_EQ(run_->counters.errors + run_->counters.warnings, 0) << out;
    const EnvPX& px = tracer(0);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    for (const Case& c : cases) {
        double upper = -1.0, lower = 1e300;
        double upper_liquid = -1.0;
        for (std::size_t i = 0; i < px.point_count(); ++i) {
            if (std::fabs(px.injectant_fractions[i] - c.y) > 1e-9) continue;
            const double p = px.pressures[i].value / 1e5;
            if (p > upper) {
                upper = p;
                upper_liquid = px.liquid_fractions[i];
            }
            lower = std::min(lower, p);
        }
        EXPECT_NEAR(upper, c.upper, c.upper_tol) << "y = " << c.y;
        EXPECT_NEAR(lower, c.lower, c.lower_tol) << "y = " << c.y;
        EXPECT_EQ(upper_liquid, c.upper_liquid) << "y = " << c.y;
    }
}

TEST_F(ReferenceLine, cricondenbar_is_the_maximum_of_the_saturation_pressure_on_either_basis)
{
    // six_cricondenbar.py: a golden-section search on independent dew points gives
    // 193.185707 bar at y = 0.595794 (mole fraction); the same pressure on a mass basis.
    const std::string out = run_->output();
    const std::size_t first = out.find("Cricondenbar: ");
    ASSERT_NE(first, std::string::npos) << out;
    const std::size_t second = out.find("Cricondenbar: ", first + 1);
    ASSERT_NE(second, std::string::npos) << out;
    for (const std::size_t at : {first, second})
        EXPECT_EQ(out.substr(at, out.find('\n', at) - at), "Cricondenbar: 193.186 bar");
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(tracer(i).cricondenbar_pressure.value, 193.185707e5, 193.185707e5 * 1e-8) << i;
    EXPECT_NEAR(tracer(0).cricondenbar_injectant_fraction, 0.595794, 1e-3);
}

TEST_F(ReferenceLine, closes_at_the_nose_and_ends_at_its_start)
{
    const std::string out = run_->output();
    const EnvPX& px = tracer(0);
    const std::size_t n = px.point_count();
    ASSERT_GT(n, 250u);
    double y_max = 0.0;
    for (const double y : px.injectant_fractions) y_max = std::max(y_max, y);
    // Independent: the two-phase region ends at y = 0.97426 (found here 0.974266).
    EXPECT_NEAR(y_max, 0.97426, 1e-5);
    EXPECT_EQ(px.injectant_fractions.front(), 0.0);
    EXPECT_EQ(px.injectant_fractions.back(), 0.0);
    EXPECT_NEAR(px.pressures.front().value / 1e5, 0.3678055, 5e-8);
    EXPECT_NEAR(px.pressures.back().value / 1e5, 152.0559, 5e-5);

    // Independent maximum 193.1857 bar at y = 0.5958, between the grid's 0.59 and 0.60.
    double bar = 0.0;
    const std::size_t at = out.find("Cricondenbar: ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1);
    EXPECT_NEAR(bar, 193.1857, 193.1857 * 5e-5);
    EXPECT_NE(out.find("Temperature:  350 K\nCricondenbar: 193.186 bar\n"), std::string::npos) << out;

    // Independent critical point from the criticality conditions of the Helmholtz energy
    // (px_critical_point.py beside this test): y = 0.485397 at 190.6514 bar. A figure of
    // y = 0.48559 at 190.659 bar, quoted for this line elsewhere, is not a critical point: at
    // y = 0.4856 the cubic form along the Hessian's null vector is clearly negative.
    double y = 0.0, p = 0.0;
    const std::size_t c = out.find("Critical Point: ");
    ASSERT_NE(c, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + c, "Critical Point: %lf mole fraction injectant, %lf bar", &y, &p), 2);
    EXPECT_NEAR(y, 0.485397, 1e-4);
    EXPECT_NEAR(p, 190.6514, 0.05);
    EXPECT_EQ(out.find("Phase Inversion"), std::string::npos) << out;
}

TEST_F(ReferenceLine, solves_the_critical_point_from_the_criticality_conditions_on_either_basis)
{
    // px_critical_point.py (40 digits): y = 0.485396985461 mole fraction injectant at
    // 190.651374564 bar; on a mass basis the same mixture by the fluids' molecular weights.
    // Each trace records it once, as one single-phase row of liquid fraction 0.5 in place of
    // the two saturation points around it, within 1e-8 of both values; its recorded fractions
    // mix the feed that lies on the critical point.
    constexpr double kY = 0.485396985461, kP = 190.651374564e5;
    const std::string out = run_->output();
    PVTCell& cell = run_->lab.cell();
    const Tank feed(*run_->lab.find_mixture("FEED"));
    const Tank injection(*run_->lab.find_mixture("INJ"));
    double mass_y = kY;
    ASSERT_TRUE(EnvPX::convert_mole_to_mass(EnvPX::molecular_weight(feed), EnvPX::molecular_weight(injection), mass_y));
    struct Case {
        double y;
        const char* line;
        const char* y_text;
    };
    const Case cases[] = {
        {kY, "Critical Point: 0.485397 mole fraction injectant, 190.651 bar\n", "4.85397e-01"},
        {mass_y, "Critical Point: 0.30163 mass fraction injectant, 190.651 bar\n", "3.01630e-01"},
    };
    const double saved_p = cell.pressure.value;
    const Tank saved_feed(*cell.feed);
    for (int t = 0; t < 2; ++t) {
        const Case& c = cases[t];
        const EnvPX& px = tracer(t);
        std::vector<std::size_t> critical;
        for (std::size_t i = 0; i < px.point_count(); ++i)
            if (px.critical_point_at(i)) critical.push_back(i);
        ASSERT_EQ(critical.size(), 1u) << t;
        const std::size_t i = critical[0];
        EXPECT_NEAR(px.injectant_fractions[i], c.y, 1e-8 * c.y) << t;
        EXPECT_EQ(px.feed_fractions[i], 1.0 - px.injectant_fractions[i]) << t;
        EXPECT_NEAR(px.pressures[i].value, kP, 1e-8 * kP) << t;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.line;

        px.mix_feed_injectant(*cell.feed, feed, injection, px.feed_fractions[i], px.injectant_fractions[i]);
        cell.pressure.value = px.pressures[i].value;
        double lambda = 1.0, cubic = 1.0;
        EXPECT_TRUE(cell.at_critical_point(1e-7, &lambda, &cubic)) << t << " " << lambda << " " << cubic;

        // The printed row: both bases' fractions, 8 digits of pressure, liquid fraction 0.5;
        // no other row at that mixture.
        int rows_there = 0;
        for (const std::vector<double>& row : table_rows(out, t)) {
            if (std::fabs(row[0] - c.y) > 1e-6) continue;
            ++rows_there;
            EXPECT_EQ(row[4], 190.65137) << t;
            EXPECT_EQ(row[5], 0.5) << t;
        }
        EXPECT_EQ(rows_there, 1) << t;
        EXPECT_NE(out.find("  " + std::string(c.y_text) + "  "), std::string::npos) << c.y_text;
    }
    cell.feed->assign(saved_feed);
    cell.pressure.value = saved_p;
}

TEST_F(ReferenceLine, every_point_is_a_saturation_point_of_its_mixture_on_either_basis)
{
    // Just above and just below each recorded pressure the mixture's flashes differ in phase
    // count, for "P-X" (mole fractions) and "P-W" (mass fractions) alike. Points at the
    // critical point itself (K-values within 1 % of 1) are left out.
    PVTCell& cell = run_->lab.cell();
    const Tank feed(*run_->lab.find_mixture("FEED"));
    const Tank injection(*run_->lab.find_mixture("INJ"));
    const double saved_p = cell.pressure.value;
    const Tank saved_feed(*cell.feed);
    for (int t = 0; t < 2; ++t) {
        const EnvPX& px = tracer(t);
        EXPECT_EQ(px.is_mole_basis(), t == 0);
        int checked = 0;
        for (std::size_t i = 0; i < px.point_count(); ++i) {
            if (px.ln_k_max[i] - px.ln_k_min[i] < 0.01) continue;
            px.mix_feed_injectant(*cell.feed, feed, injection, px.feed_fractions[i], px.injectant_fractions[i]);
            const double p = px.pressures[i].value;
            cell.pressure.value = p * (1.0 + 1e-4);
            cell.flash();
            const bool above = cell.phase_count >= 2;
            cell.pressure.value = p * (1.0 - 1e-4);
            cell.flash();
            const bool below = cell.phase_count >= 2;
            EXPECT_NE(above, below) << (t == 0 ? "P-X" : "P-W") << " point " << i << " y "
                                    << px.injectant_fractions[i] << " P " << p;
            ++checked;
        }
        EXPECT_GT(checked, 240);
    }
    cell.feed->assign(saved_feed);
    cell.pressure.value = saved_p;
}

TEST_F(ReferenceLine, prints_both_bases_and_densities_consistent_with_the_printed_columns)
{
    // Columns: 1, 2 the fractions of the basis, 3, 4 the other basis, 5 the pressure, 6 the
    // liquid mole fraction, 7, 8 the Z-factors, 9, 10 the molecular weights, 11, 12 the
    // densities (g/cm3), 13 Kmin/Kmax. M_F 42.69405, M_I 19.54935.
    const std::string out = run_->output();
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.find("inf"), std::string::npos);
    const double m_f = 42.69405, m_i = 19.54935;
    for (int t = 0; t < 2; ++t) {
        const std::vector<std::vector<double>> rows = table_rows(out, t);
        ASSERT_EQ(rows.size(), tracer(t).point_count()) << t;
        for (const std::vector<double>& row : rows) {
            ASSERT_EQ(row.size(), 13u);
            EXPECT_NEAR(row[0] + row[1], 1.0, 2e-6);
            EXPECT_NEAR(row[2] + row[3], 1.0, 2e-6);
            double other = row[0];
            if (t == 0) EnvPX::convert_mole_to_mass(m_f, m_i, other);
            else EnvPX::convert_mass_to_mole(m_f, m_i, other);
            EXPECT_NEAR(row[2], other, 1e-5 * other + 5e-7) << row[0];
            const double p = row[4] * 1e5;
            const double rt = kGasConstant * 350.0;
            EXPECT_NEAR(row[10], row[8] * p / (rt * row[6]) / 1000.0, 3e-4 * row[10]) << row[0];
            EXPECT_NEAR(row[11], row[9] * p / (rt * row[7]) / 1000.0, 3e-4 * row[11]) << row[0];
        }
    }
    EXPECT_NE(out.find("Mass Frac Inj    Mass Frac Feed    Mole Frac Inj    Mole Frac Feed"), std::string::npos);
}

TEST_F(ReferenceLine, leaves_the_cell_as_it_found_it)
{
    const std::string out = run_->output();
    EXPECT_EQ(flash_section(out, 1), flash_section(out, 2));
    EXPECT_NE(flash_section(out, 1), "<none>");
}

TEST(EnvPXTrace, records_a_pure_injectant_at_its_vapour_pressure_and_turns_back)
{
    // Propane at 350 K is below its critical temperature: the walk reaches the pure
    // injectant on the dew-point branch, records it there and at its bubble point (the same
    // vapour pressure) and returns to the feed along the bubble points.
    LabRun run(kSixFluid + "MIX INJ C3 1\nP-X\n");
    const std::vector<EnvPX*> tracers = px_tracers(run.lab);
    ASSERT_EQ(tracers.size(), 1u);
    const EnvPX& px = *tracers[0];
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < px.point_count(); ++i)
        if (px.feed_fractions[i] == 0.0) ends.push_back(i);
    ASSERT_EQ(ends.size(), 2u) << run.output();
    EXPECT_EQ(ends[1], ends[0] + 1);
    EXPECT_EQ(px.liquid_fractions[ends[0]], 0.0);
    EXPECT_EQ(px.liquid_fractions[ends[1]], 1.0);

    PVTCell& cell = run.lab.cell();
    cell.feed->reset(cell.charzation());
    cell.feed->add_component_moles(2, 1.0);
    cell.vapor_pressure();
    const double p_vap = cell.pressure.value;
    EXPECT_NEAR(p_vap / 1e5, 29.69, 0.01);
    for (const std::size_t i : ends) EXPECT_NEAR(px.pressures[i].value, p_vap, 1e-6 * p_vap) << i;
    // Back toward the feed: the injectant fraction falls to the start, pressures rising.
    const std::size_t n = px.point_count();
    ASSERT_GT(n, ends[1] + 100);
    for (std::size_t i = ends[1] + 1; i < n; ++i) {
        EXPECT_LE(px.injectant_fractions[i], px.injectant_fractions[i - 1]) << i;
        EXPECT_GE(px.pressures[i].value, px.pressures[i - 1].value * (1.0 - 1e-12)) << i;
    }
    EXPECT_EQ(px.injectant_fractions.back(), 0.0);
    EXPECT_NEAR(px.pressures.back().value / 1e5, 152.0559, 5e-5);
}

TEST(EnvPXTrace, a_boundary_that_reaches_the_upper_bound_is_closed_there)
{
    // Methane with a heavy pseudo-component (kij 0.3) at 250 K: the bubble pressures rise
    // without limit near y = 0.25, so the walk closes the envelope along the upper bound,
    // from the methane-rich dew points to the bubble points, and the cricondenbar is infinite.
    LabRun run("CHAR TWO\n"
               "Comp   MW        Tc        Pc         AF\n"
               "                 K         bar\n"
               "C1     16.0425   190.555   45.98837   0.01131\n"
               "HVY    500       950       9          1.3\n"
               "BIPS C1\n"
               "HVY 0.3\n"
               "END\n"
               "MIX FEED 0 1\nMIX INJ C1 1\nTEMP 250 K\nPRES 100 BAR\nP-X\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("Temperature:  250 K\nCricondenbar: Infinite\n"), std::string::npos) << out;
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    std::vector<std::size_t> at_bound;
    for (std::size_t i = 0; i < px.point_count(); ++i) {
        EXPECT_LE(px.pressures[i].value, px.upper_pressure.value) << i;
        if (px.pressures[i].value == px.upper_pressure.value) at_bound.push_back(i);
    }
    ASSERT_EQ(at_bound.size(), 2u);
    EXPECT_EQ(at_bound[1], at_bound[0] + 1);
    EXPECT_EQ(px.upper_pressure.value, 1e10);
    // Dew side (methane-rich) first, then the bubble side near y = 0.25.
    EXPECT_GT(px.injectant_fractions[at_bound[0]], 0.999);
    EXPECT_NEAR(px.injectant_fractions[at_bound[1]], 0.2535, 0.001);
    EXPECT_NEAR(px.liquid_fractions[at_bound[1]], 1.0, 1e-3);
}

TEST(EnvPXOutput, a_maximum_at_the_upper_bound_is_an_infinite_cricondenbar)
{
    LabRun run(kLine + "P-X\n");
    EnvPX& px = *px_tracers(run.lab).at(0);
    ASSERT_GT(px.point_count(), 0u);
    EXPECT_NE(run.output().find("Cricondenbar: 193.186 bar\n"), std::string::npos);
    px.max_pressure = px.upper_pressure;
    testing::DeckRun again("");
    px.write_output(*run.lab.commands.back(), run.lab, again.writer);
    EXPECT_NE(again.output().find("Temperature:  350 K\nCricondenbar: Infinite\n"), std::string::npos)
        << again.output();
}

TEST(EnvPXFaults, a_line_that_never_splits_is_a_warning_and_the_run_goes_on)
{
    // Methane and ethane at 350 K, above both critical temperatures.
    LabRun run(kSixFluid + "MIX FEED C1 0.5 0.5\nMIX INJ C2 1\nP-X\nFLASH\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("A phase envelope could not be generated\nbecause no two-phase mixture could be found"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Sat Pres"), std::string::npos) << out;
    EXPECT_EQ(out.find("Cricondenbar"), std::string::npos) << out;
    EXPECT_NE(out.find("Flash Calculation 1"), std::string::npos) << out;
    EXPECT_EQ(run.counters.warnings, 1);
    EXPECT_EQ(run.counters.errors + run.counters.fatal_errors, 0);
    EXPECT_EQ(run.writer.report_threshold, 1);
}

// Far below the critical temperatures the searches can send the walk back and forth along
// the same path; where it would go on again from a state it went on from after an earlier
// reversal, it stops, rather than go round until its step or reversal limit.
TEST(EnvPXFaults, a_walk_that_comes_back_to_an_earlier_reversal_stops_there)
{
    LabRun run("CHAR F\nComp MW TC PC AF\n        K  bar\nC1\nC3\nEND\n"
               "MIX FEED 0.2 0.8\nMIX INJ C1 1\nTEMP 12 K\nPRES 100 bar\nP-W\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_NE(px.incomplete.find("\nbecause the walk came back to a state from which it had gone on before"),
              std::string::npos)
        << px.incomplete;
    EXPECT_NE(run.output().find("######  ERROR: Doubtful results from phase envelope 1  ######\n"), std::string::npos)
        << run.output();
}

// Water, decane and methane (library components) with methane injected at 400 K: up to about
// 0.95 methane every mixture is two-phase from its dew point up to the upper bound (the water
// and the hydrocarbon liquid stay apart), so the cricondenbar is infinite and the trace starts
// at the first mixture that splits, the feed. It follows the dew points to the closing nose,
// comes back to where the incipient phase turns from the decane-rich liquid to water, follows
// the water's dew points through their fold and leaves the range where they cross the upper
// bound. Every row is a saturation point of its own mixture. Independent values:
// px_water_methane.py (40 digits).
TEST(EnvPXOutput, mixtures_two_phase_up_to_the_upper_bound_make_an_infinite_cricondenbar)
{
    LabRun run("CHAR W\nComp MW TC PC AF\n        K  bar\nH2O\nN-C10\nC1\nEND\n"
               "MIX FEED 50 30 20\nMIX INJ C1 1\nTEMP 400 K\nP-X\nEND\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_TRUE(px.above_range);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    EXPECT_NE(out.find("\nCricondenbar: Infinite\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Doubtful"), std::string::npos) << out;
    const std::size_t n = px.point_count();
    ASSERT_GT(n, 100u);
    const auto bar = [&](std::size_t i) { return px.pressures[i].value / 1e5; };
    // Starts at the feed's dew point; ends on the upper bound.
    EXPECT_EQ(px.injectant_fractions[0], 0.0);
    EXPECT_NEAR(bar(0), 0.864207279314, 1e-6 * 0.864207);
    EXPECT_NEAR(px.injectant_fractions[n - 1], 0.951110517486, 1e-7);
    EXPECT_NEAR(bar(n - 1), 1e5, 1e-6);
    int half = 0, water = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = px.injectant_fractions[i];
        const double x = px.liquid_fractions[i];
        // On the boundary: next to nothing of the incipient phase.
        EXPECT_TRUE(x <= 1e-6 || x >= 1.0 - 1e-6) << i << ": " << y << " " << bar(i) << " bar, liquid " << x;
        // The row's own mixture (the phase of all but nothing of it): 54.9016 g/mol of feed.
        const double mw = (1.0 - y) * 54.9016 + y * 16.043;
        const double own = x <= 0.5 ? px.gas_mw[i] : px.liquid_mw[i];
        EXPECT_NEAR(own, mw, 1e-6 * mw) << i << ": " << y << " " << bar(i) << " bar";
        if (std::fabs(y - 0.5) <= 1e-12) {
            ++half;
            EXPECT_NEAR(bar(i), 1.76276940022, 1e-6 * 1.76277);
        }
        if (std::fabs(y - 0.92) <= 1e-12 && bar(i) > 300.0) {
            // The water's dew points, below and above the fold of their branch.
            ++water;
            const double p = bar(i) < 1000.0 ? 453.553627689 : 4599.90383796;
            EXPECT_NEAR(bar(i), p, 1e-6 * p);
            EXPECT_NEAR(px.liquid_mw[i], 18.0, 0.1);
        }
    }
    EXPECT_EQ(half, 1);
    EXPECT_EQ(water, 2);
}

// Water, decane and methane (library components) with water injected at 400 K: every mixture
// is two-phase from its dew point up to the upper bound, so the trace starts at the feed and
// follows the dew points to pure water; the upper boundary then lies within 1e-11 of pure
// water (the hydrocarbons' solubility in it), where the walk cannot follow it to the upper
// bound. The trace is incomplete, said as for the other traces that stop early, with no
// cricondenbar.
TEST(EnvPXFaults, a_boundary_that_cannot_be_followed_to_the_upper_bound_is_an_incomplete_trace)
{
    LabRun run("CHAR W\nComp MW TC PC AF\n        K  bar\nH2O\nN-C10\nC1\nEND\n"
               "MIX FEED 50 30 20\nMIX INJ H2O 1\nTEMP 400 K\nP-X\nEND\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_FALSE(px.incomplete.empty());
    ASSERT_GT(px.point_count(), 0u);
    EXPECT_EQ(px.injectant_fractions[0], 0.0);
    EXPECT_NEAR(px.pressures[0].value / 1e5, 0.864207279314, 1e-6 * 0.864207);
    const std::string out = run.output();
    EXPECT_NE(out.find("######  ERROR: Doubtful results from phase envelope 1  ######\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nCricondenbar: unknown (the trace is incomplete)\n"), std::string::npos) << out;
}

// Far below the critical temperatures of methane and propane every saturation pressure lies
// below the lowest pressure an envelope holds: the walk closes with no point, and either
// basis says so as a warning instead of leaving an empty section.
TEST(EnvPXFaults, a_walk_with_no_point_in_the_pressure_range_is_a_warning)
{
    for (const std::string command : {"P-X", "P-W"}) {
        LabRun run("CHAR F\nComp MW TC PC AF\n        K  bar\nC1\nC3\nEND\n"
                   "MIX FEED 0.2 0.8\nMIX INJ C1 1\nTEMP 20 K\nPRES 100 bar\n" + command + "\n");
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_EQ(px.point_count(), 0u) << command;
        EXPECT_TRUE(px.incomplete.empty()) << command << px.incomplete;
        const std::string out = run.output();
        EXPECT_NE(out.find("######  WARNING: Uncertain results from phase envelope 1  ######\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("A phase envelope could not be generated\n"
                           "because no saturation pressure it found lies between 1e-13 and 100000 bar.\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(run.counters.warnings, 1) << command;
        EXPECT_EQ(run.counters.errors + run.counters.fatal_errors, 0) << command;
    }
}

// The trace's work is bounded: a reference line given too little stops as incomplete,
// naming the bound, with the points it found so far.
TEST(EnvPXFaults, a_trace_that_uses_up_its_work_stops_as_incomplete)
{
    LabRun run(kLine + "P-X\n", false);
    run.lab.interpret(*run.reader);
    EnvPX& px = *px_tracers(run.lab).at(0);
    px.work_limit = 60000;
    run.run();
    EXPECT_NE(px.incomplete.find("\nbecause its searches took more than 60000 Z-factor calculations"),
              std::string::npos)
        << px.incomplete;
    EXPECT_GT(px.point_count(), 0u);
    EXPECT_NE(run.output().find("######  ERROR: Doubtful results from phase envelope 1  ######\n"), std::string::npos)
        << run.output();
    // The highest pressure it recorded need not be the cricondenbar of the whole envelope.
    EXPECT_NE(run.output().find("\nCricondenbar: unknown (the trace is incomplete)\n"), std::string::npos)
        << run.output();
}

struct NearCriticalCase {
    const char* command;
    const char* injectant;
    const char* temperature;
    double feed_bubble;
    double y_checked, p_checked;       // a grid mixture's row beyond the fold (0: none)
    double p_checked_too;              // another row of that mixture (0: none)
    double pure_p;                     // the pure injectant's vapour pressure (0: not checked)
    double critical_feed, critical_p;  // the critical point (0: none)
    // The critical pressures given in bar, as a deck gives them: their conversion to Pa rounds
    // some of them otherwise in the last bit, which is enough to send a trace next to a nose
    // another way.
    bool pc_in_bar = false;
};

// One case of the tables below: a complete trace, closed at the feed's bubble point, with
// the rows the case gives.
void check_near_critical_trace(const NearCriticalCase& c)
{
    // Half a unit of the sixth significant digit.
    const auto half_unit = [](double x) { return 0.5 * std::pow(10.0, std::floor(std::log10(x)) - 5.0); };
    // The reference fluid with a CO2 column, none of it in the feed; its critical pressures in Pa
    // or in bar.
    std::string fluid = kSixFluid.substr(0, kSixFluid.find("END\n"));
    fluid += "CO2    44.01     304.13    7377300    0.225\nEND\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1 0\n";
    if (c.pc_in_bar) {
        fluid = kSixRowsInBar + "CO2    44.01     304.13    73.773     0.225\nEND\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1 0\n";
    }
    SCOPED_TRACE(std::string(c.command) + " " + c.injectant + " at " + c.temperature + " K");
    LabRun run(fluid + "TEMP " + c.temperature + " K\nMIX INJ " + c.injectant + " 1\n" + c.command + "\nEND\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    EXPECT_EQ(out.find("Doubtful"), std::string::npos) << out;
    const std::vector<std::vector<double>> rows = table_rows(out, 0);
    ASSERT_GT(rows.size(), 200u);
    // The walk closes at the feed: its last row is the feed's bubble point.
    ASSERT_EQ(rows.back().size(), 13u);
    EXPECT_EQ(rows.back()[0], 0.0);
    EXPECT_NEAR(rows.back()[4], c.feed_bubble, 5e-4);
    EXPECT_EQ(rows.back()[5], 1.0);
    double bar = 0.0;
    const std::size_t at = out.find("Cricondenbar: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1) << out.substr(at, 60);
    EXPECT_GE(bar, rows.back()[4]);
    ASSERT_EQ(rows.size(), px.point_count());
    bool seen = c.y_checked == 0.0;
    bool seen_too = c.p_checked_too == 0.0;
    bool pure_dew = c.pure_p == 0.0, pure_bubble = pure_dew;
    std::vector<std::size_t> critical_rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<double>& row = rows[i];
        // No liquid fraction outside 0 to 1, not even by a rounding ("-0.00000").
        EXPECT_GE(row[5], 0.0);
        EXPECT_LE(row[5], 1.0);
        if (row[0] == c.y_checked && std::fabs(row[4] - c.p_checked) <= half_unit(c.p_checked)) seen = true;
        if (row[0] == c.y_checked && std::fabs(row[4] - c.p_checked_too) <= half_unit(c.p_checked_too))
            seen_too = true;
        // The pure injectant (no feed at all), as a dew and as a bubble row.
        if (px.feed_fractions[i] == 0.0 && std::fabs(px.pressures[i].value / 1e5 - c.pure_p) <= half_unit(c.pure_p))
            (row[5] == 0.0 ? pure_dew : pure_bubble) = true;
        if (row[5] == 0.5) critical_rows.push_back(i);
        // From a dew row straight to a bubble row only at the pure injectant (its vapour
        // pressure); elsewhere a critical row lies between.
        if (i > 0 && row[5] + rows[i - 1][5] == 1.0 && row[5] * rows[i - 1][5] == 0.0) {
            EXPECT_EQ(row[0], 1.0) << "row " << i << " y " << row[0] << " at " << row[4] << " bar";
        }
    }
    EXPECT_TRUE(seen) << "no row " << c.y_checked << " at " << c.p_checked << " bar";
    EXPECT_TRUE(seen_too) << "no row " << c.y_checked << " at " << c.p_checked_too << " bar";
    EXPECT_TRUE(pure_dew && pure_bubble) << "no pure injectant at " << c.pure_p << " bar";
    EXPECT_EQ(out.find(" -0.0"), std::string::npos);
    // A pass between a dew and a bubble row is no incipient phase change.
    EXPECT_EQ(out.find("Incipient Phase Change"), std::string::npos) << out.substr(at, 200);
    if (c.critical_feed == 0.0) {
        EXPECT_TRUE(critical_rows.empty());
        EXPECT_EQ(out.find("Critical Point:"), std::string::npos);
        return;
    }
    ASSERT_EQ(critical_rows.size(), 1u);
    const std::size_t k = critical_rows[0];
    ASSERT_GT(k, 0u);
    ASSERT_LT(k + 1, rows.size());
    EXPECT_EQ(rows[k - 1][5], 0.0);
    EXPECT_EQ(rows[k + 1][5], 1.0);
    EXPECT_NEAR(rows[k][1], c.critical_feed, 5e-8);
    EXPECT_NEAR(rows[k][4], c.critical_p, half_unit(c.critical_p));
    double feed = 0.0, p = 0.0;
    const std::size_t line = out.find("Critical Point: ");
    ASSERT_NE(line, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + line, "Critical Point: %lf mole fraction feed, %lf bar", &feed, &p), 2)
        << out.substr(line, 80);
    EXPECT_NEAR(feed, c.critical_feed, half_unit(c.critical_feed));
    EXPECT_NEAR(p, c.critical_p, half_unit(c.critical_p));
    // The rows of the nose, from the last grid mixture's dew row to the critical row.
    PVTCell& cell = run.lab.cell();
    const Tank feed_fluid(*run.lab.find_mixture("FEED"));
    const Tank injection(*run.lab.find_mixture("INJ"));
    std::size_t first = k;
    while (first > 0 && px.injectant_fractions[first - 1] > 0.99 && px.pressures[first - 1].value > 0.9 * p * 1e5)
        --first;
    EXPECT_LT(first + 2, k);
    for (std::size_t i = first; i < k; ++i) {
        // Next to each, in pressure or (at the tip of the nose) in the mixture, one phase
        // and two.
        bool one = false, two = false;
        for (int side = 0; side < 4; ++side) {
            const double df = side < 2 ? 0.0 : (side == 2 ? 1e-5 : -1e-5) * px.feed_fractions[i];
            px.mix_feed_injectant(*cell.feed, feed_fluid, injection, px.feed_fractions[i] + df,
                                  px.injectant_fractions[i] - df);
            cell.pressure.value = px.pressures[i].value * (side == 0 ? 1.0 + 1e-6 : side == 1 ? 1.0 - 1e-6 : 1.0);
            cell.flash();
            (cell.phase_count >= 2 ? two : one) = true;
        }
        EXPECT_TRUE(one && two) << "row " << i << " y " << px.injectant_fractions[i] << " P "
                                << px.pressures[i].value;
    }
}

// Next to the critical temperature of the injectant (CO2 304.13 K, ethane 305.4 K) the dew
// points of the mixtures rich in it fold: their pressure jumps between grid neighbours while
// one boundary joins them, and above that temperature the fold ends in a critical point. The
// walk passes the fold, reaches the pure injectant or turns at the critical point, and closes
// on the upper branch at the feed's own bubble point. Independent values
// (px_near_critical_injectant.py, Newton's method in 30 digits): the feed's bubble point
// 121.70667 bar at 300 K and 126.34224 bar at 306 K; the dew point of 99.8 % CO2 at 300 K,
// 65.218608 bar, beyond the fold; CO2's vapour pressure 67.258105 bar at 300 K, where that
// trace ends (px_pure_injectant_end.py). Each to half a unit of the printed digit.
//
// Just above that temperature the critical point lies on a nose of the envelope beyond the
// last grid mixture that splits, where the followed boundary stalls before its K-values reach
// 1: the walk passes from the dew points to the bubble points through it all the same, with
// one single-phase critical row and its line. Independent critical points
// (px_nose_critical_points.py: the criticality conditions of the Helmholtz energy, 60 digits)
// and the feed's bubble points at 304.2 K, 305 K and 307 K (there too), each to half a unit of
// its last printed digit. At 304.2 K, 0.07 K above CO2's critical temperature, the dew points
// rise steeply past 99.7 % CO2, beyond the reach of the searches from the grid mixture before:
// the walk searches a new mixture again from the change it found on the way. At 305.6 K, 0.2 K
// above ethane's, the dew points fold twice (a mixture of 99.5 % ethane splits from 9.7 to
// 40.7 bar and again from 47.8 to 48.9 bar): the walk on the upper branch keeps to its piece,
// and reaches the feed; the bubble point of the mixture of half ethane, 78.26243 bar, and the
// feed's, 126.04083 bar, are independent (px_nose_critical_points.py, by the saturation solve of
// px_near_critical_injectant.py); the rows on the nose are saturation points of their mixtures (one phase on
// one side of their pressure, two on the other).
TEST(EnvPXFaults, a_near_critical_injectant_is_traced_to_the_end)
{
    const NearCriticalCase cases[] = {
        {"P-X", "CO2", "300", 121.70667, 0.998, 65.218608, 0.0, 67.2581055, 0.0, 0.0},
        {"P-X", "CO2", "304.2", 124.97723, 0.0, 0.0, 0.0, 0.0, 0.0003211416478, 73.8541322443},
        {"P-X", "CO2", "305", 125.58665, 0.0, 0.0, 0.0, 0.0, 0.004112991633, 74.7902759313},
        {"P-X", "C2", "305.6", 126.04083, 0.5, 78.2624302, 0.0, 0.0, 0.0008294509996, 48.9914333258},
        {"P-X", "C2", "306", 126.34224, 0.0, 0.0, 0.0, 0.0, 0.002520666601, 49.2990997601},
        {"P-X", "C2", "307", 127.09088, 0.0, 0.0, 0.0, 0.0, 0.006944717964, 50.0851500133},
    };

    for (const NearCriticalCase& c : cases) check_near_critical_trace(c);
}

// Just below that temperature (CO2 at 304 K, ethane at 305 K; on a mass basis ethane at 302 K
// and 303 K, whose grid mixtures lie on either side of an S of the dew points) the dew and the
// bubble points of the last per mille close in on each other, within less than one pressure
// step of the searches, and meet at the pure injectant's vapour pressure: the walk follows
// them there. Independent values (px_pure_injectant_end.py, 30 digits): the injectant's vapour
// pressure, the dew and the bubble point of the mixture of 99.9 % injectant and the feed's
// bubble point, each to half a unit of its sixth printed digit.
TEST(EnvPXFaults, just_below_its_critical_temperature_the_trace_reaches_the_pure_injectant)
{
    const NearCriticalCase cases[] = {
        {"P-X", "CO2", "304", 124.824185, 0.999, 73.3740919, 73.4997007, 73.5609794, 0.0, 0.0},
        {"P-X", "C2", "305", 125.586653, 0.999, 48.3343597, 48.4280188, 48.4492575, 0.0, 0.0},
        {"P-W", "C2", "302", 123.278833, 0.999, 45.4010680, 45.6038625, 45.5984250, 0.0, 0.0},
        {"P-W", "C2", "303", 124.054892, 0.999, 46.3801442, 46.5357308, 46.5346515, 0.0, 0.0},
    };
    for (const NearCriticalCase& c : cases) check_near_critical_trace(c);
}

// A few hundredths of a kelvin to a few tenths above the injectant's critical temperature
// the critical point lies on a nose of the envelope between the last grid mixtures that split
// and the pure injectant, where a grid mixture's search may find nothing or the other kind of
// saturation point: the walk passes from the dew to the bubble points through the critical
// point all the same, solved from the criticality conditions and printed. The pressure goes on
// rising past it along the upper dew points of the nose: the cricondenbar lies there, 46.3472640
// bar at 191 K (px_nose_cricondenbar.py, 30 digits; the critical point's is 46.3472387 bar).
// Independent critical points (px_nose_critical_points.py,
// 60 digits): methane into the lean gas C1/C2/C3/NC4 90/5/3/2 at 190.6, 191 and 192 K, each
// to half a unit of its printed digit. At 192 K the nose reaches past the critical
// mixture: the grid mixture there has two dew points and no bubble point, and the walk turns
// at the critical point onto the next grid mixture's bubble point.
TEST(EnvPXFaults, just_above_the_injectants_critical_temperature_the_nose_holds_its_critical_point)
{
    struct Case {
        const char* temperature;
        double critical_feed, critical_p;
        double cricondenbar;  // 0: not checked beyond the critical point's
    };
    const Case cases[] = {
        {"190.6", 0.0009749680548, 46.0245459128, 0.0},
        {"191", 0.00972445275, 46.3472386883, 46.3472640433},
        {"192", 0.03226915496, 47.1628416902, 0.0},
    };
    const auto half_unit = [](double x) { return 0.5 * std::pow(10.0, std::floor(std::log10(x)) - 5.0); };
    const std::string fluid = kSixRowsInBar + "CO2    44.01     304.13    73.773     0.225\nEND\n"
                                              "MIX FEED 90 5 3 2 0 0 0\nMIX INJ C1 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("lean gas with methane at ") + c.temperature + " K");
        LabRun run(fluid + "TEMP " + c.temperature + " K\nP-X\nEND\n");
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string out = run.output();
        const std::vector<std::vector<double>> rows = table_rows(out, 0);
        ASSERT_EQ(rows.size(), px.point_count());
        std::vector<std::size_t> critical_rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i][5] == 0.5) critical_rows.push_back(i);
            // From a dew row straight to a bubble row (or back) only at the pure fluids.
            if (i > 0 && rows[i][5] + rows[i - 1][5] == 1.0 && rows[i][5] * rows[i - 1][5] == 0.0) {
                EXPECT_TRUE(rows[i][0] == 1.0 || rows[i][0] == 0.0) << "row " << i << " at " << rows[i][4] << " bar";
            }
        }
        ASSERT_EQ(critical_rows.size(), 1u);
        const std::size_t k = critical_rows[0];
        ASSERT_GT(k, 0u);
        ASSERT_LT(k + 1, rows.size());
        EXPECT_EQ(rows[k - 1][5], 0.0);
        EXPECT_EQ(rows[k + 1][5], 1.0);
        EXPECT_NEAR(px.feed_fractions[k], c.critical_feed, 5e-8 * c.critical_feed);
        EXPECT_NEAR(px.pressures[k].value / 1e5, c.critical_p, half_unit(c.critical_p));
        double feed = 0.0, p = 0.0, bar = 0.0;
        const std::size_t line = out.find("Critical Point: ");
        ASSERT_NE(line, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + line, "Critical Point: %lf mole fraction feed, %lf bar", &feed, &p), 2)
            << out.substr(line, 80);
        EXPECT_NEAR(feed, c.critical_feed, half_unit(c.critical_feed));
        EXPECT_NEAR(p, c.critical_p, half_unit(c.critical_p));
        const std::size_t at = out.find("Cricondenbar: ");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1) << out.substr(at, 60);
        EXPECT_GE(bar, p);
        if (c.cricondenbar != 0.0) {
            EXPECT_NEAR(bar, c.cricondenbar, half_unit(c.cricondenbar));
        }
    }
}

// A few tenths of a kelvin above the injectant's critical temperature the criticality
// conditions bend so sharply, in the mixture and in the pressure, that Newton's method from the
// dew and the bubble row of the last grid mixture that splits runs off to the pure injectant: the
// pass from one to the other is a critical bracket all the same, solved and recorded between
// them. Independent values (px_pass_critical_points.py: the criticality conditions of the
// Helmholtz energy in 60 digits, and the feed's bubble points): CO2 at 304.3 K, where 99.9 %
// CO2 has a dew point at 73.9151 bar and a bubble point at 73.9619 bar and the critical mixture
// lies past it; ethane at 305.8 K likewise past 99.8 % ethane. Each to half a unit of its
// printed digit; the rows of the nose are saturation points (one phase on one side, two on the
// other), and no incipient phase change is printed.
TEST(EnvPXFaults, a_pass_from_dew_to_bubble_points_next_to_the_injectant_is_a_critical_bracket)
{
    const NearCriticalCase cases[] = {
        {"P-X", "CO2", "304.3", 125.053645, 0.0, 0.0, 0.0, 0.0, 0.000782882197072, 73.9702540708},
        {"P-X", "C2", "305.8", 126.191673, 0.0, 0.0, 0.0, 0.0, 0.00166961957545, 49.1447960115},
    };
    for (const NearCriticalCase& c : cases) check_near_critical_trace(c);
}

// The walk turns at the critical point next to the tip of a nose: at 304.15 K (0.02 K above
// CO2's critical temperature) where the change found past 99.99 % CO2 lies between the tip and
// the critical mixture, a state the flash keeps in one phase beside the boundary, and at
// 305.35 K where the dew points fold twice next to 99.5 % CO2 and the followed boundary comes
// back to that mixture at a point its saturation search does not settle on. At 306.65 K
// (1.25 K above ethane's) the nose's upper dew points reach just past 99.5 % ethane and come
// back to it beside the critical mixture, with K-values within a factor 1.21 of 1, where the
// followed boundary's crossing of that mixture does not settle to the curve's own tolerance:
// the walk turns there, onto the upper dew point 49.7871027 bar of 99.5 % ethane (which also
// has one at 49.5788801 bar). The three traces used to stop as incomplete. Independent values
// as above (px_pass_critical_points.py; the dew points by its saturation solve from a flash
// next to each), each to half a unit of its printed digit.
TEST(EnvPXFaults, the_walk_turns_at_the_critical_point_next_to_the_tip_of_a_nose)
{
    const NearCriticalCase cases[] = {
        {"P-X", "CO2", "304.15", 124.938992, 0.0, 0.0, 0.0, 0.0, 0.0000915803375306, 73.7961677733},
        {"P-X", "CO2", "305.35", 125.851894, 0.0, 0.0, 0.0, 0.0, 0.0058423321642, 75.2049546548},
        {"P-X", "C2", "306.65", 126.829645, 0.995, 49.7871027, 49.5788801, 0.0, 0.00536364685144, 49.8072292738, true},
    };
    for (const NearCriticalCase& c : cases) check_near_critical_trace(c);
}

// CO2 into C1/C3/NC10 0.3/0.3/0.4 at 304.2 K: the last grid mixture that splits holds 99.98 %
// CO2, and the boundary goes on past the next one (99.99 %, whose searches find nothing) to its
// critical mixture. Independent values (px_pass_critical_points.py): the critical point at
// 9.64073152e-5 feed and 73.8517058 bar; the boundary followed by continuation from either side
// rises all the way to it (the dew side over the tip of the nose at 9.55e-5 feed), so the
// critical pressure is the cricondenbar. Each to half a unit of its printed digit.
TEST(EnvPXFaults, a_trace_follows_its_boundary_to_a_critical_mixture_past_the_last_grid_mixture)
{
    const auto half_unit = [](double x) { return 0.5 * std::pow(10.0, std::floor(std::log10(x)) - 5.0); };
    std::string fluid = kSixFluid.substr(0, kSixFluid.find("END\n"));
    fluid += "CO2    44.01     304.13    7377300    0.225\nEND\nMIX FEED 0.3 0 0.3 0 0 0.4 0\n";
    LabRun run(fluid + "TEMP 304.2 K\nMIX INJ CO2 1\nP-X\nEND\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    const std::string out = run.output();
    const std::vector<std::vector<double>> rows = table_rows(out, 0);
    ASSERT_EQ(rows.size(), px.point_count());
    std::vector<std::size_t> critical_rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (px.critical_point_at(i)) critical_rows.push_back(i);
    ASSERT_EQ(critical_rows.size(), 1u);
    const std::size_t k = critical_rows[0];
    ASSERT_GT(k, 0u);
    ASSERT_LT(k + 1, rows.size());
    // From the dew points to the bubble points through it.
    EXPECT_EQ(rows[k - 1][5], 0.0);
    EXPECT_EQ(rows[k + 1][5], 1.0);
    EXPECT_NEAR(px.feed_fractions[k], 9.64073152144e-5, 5e-8 * 9.64073152144e-5);
    EXPECT_NEAR(px.pressures[k].value / 1e5, 73.85170582, half_unit(73.85170582));
    double feed = 0.0, p = 0.0, bar = 0.0;
    const std::size_t line = out.find("Critical Point: ");
    ASSERT_NE(line, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + line, "Critical Point: %lf mole fraction feed, %lf bar", &feed, &p), 2);
    EXPECT_NEAR(feed, 9.64073152144e-5, half_unit(9.64073152144e-5));
    EXPECT_NEAR(p, 73.85170582, half_unit(73.85170582));
    const std::size_t at = out.find("Cricondenbar: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf bar", &bar), 1) << out.substr(at, 60);
    EXPECT_NEAR(bar, 73.85170582, half_unit(73.85170582));
    EXPECT_EQ(out.find("Incipient Phase Change"), std::string::npos) << out.substr(at, 200);
    // No row lies above the cricondenbar.
    for (const std::vector<double>& row : rows) EXPECT_LE(row[4], bar + half_unit(bar));
}

// The special points of a section: (kind, smaller fraction with "feed" or "injectant", pressure
// in bar) of each "Critical Point:" and "Incipient Phase Change:" line.
struct SpecialLine {
    std::string kind;
    bool of_feed = false;
    double fraction = 0.0;
    double bar = 0.0;
};

std::vector<SpecialLine> special_lines(const std::string& out)
{
    std::vector<SpecialLine> lines;
    for (const char* kind : {"Critical Point: ", "Incipient Phase Change: "}) {
        for (std::size_t at = out.find(kind); at != std::string::npos; at = out.find(kind, at + 1)) {
            SpecialLine line{kind};
            char which[16] = {};
            if (std::sscanf(out.c_str() + at + line.kind.size(), "%lf mole fraction %15[a-z], %lf bar", &line.fraction,
                            which, &line.bar) != 3)
                continue;
            line.of_feed = std::string(which) == "feed";
            lines.push_back(line);
        }
    }
    return lines;
}

// Half a unit of the sixth significant digit.
double half_unit_of(double x)
{
    return 0.5 * std::pow(10.0, std::floor(std::log10(x)) - 5.0);
}

// A P-X deck (its characterisation, mixtures and temperature) and the one critical point its
// section should print: of the feed or of the injectant, its fraction and pressure (bar).
struct CriticalCase {
    std::string deck;
    bool of_feed;
    double fraction, bar;
};

// Each deck traced completely, with the one critical point right to half a unit of its printed
// digits.
void check_one_critical_point(const std::vector<CriticalCase>& cases)
{
    for (const CriticalCase& c : cases) {
        SCOPED_TRACE(c.deck);
        LabRun run(c.deck + "P-X\nEND\n");
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string out = run.output();
        EXPECT_EQ(out.find("Doubtful"), std::string::npos) << out;
        std::size_t critical = 0;
        for (const SpecialLine& line : special_lines(out)) {
            if (line.kind != "Critical Point: ") continue;
            ++critical;
            EXPECT_EQ(line.of_feed, c.of_feed);
            EXPECT_NEAR(line.fraction, c.fraction, half_unit_of(c.fraction));
            EXPECT_NEAR(line.bar, c.bar, half_unit_of(c.bar));
        }
        EXPECT_EQ(critical, 1u) << out;
    }
}

// The same mixture written in another component order has the same envelope: a complete trace
// and the same critical point. CO2/C3 0.7/0.3 with CO2 at 323.41 K (library constants): the
// search of the bubble point beside the critical point fails in the bisection toward it, and
// the walk used to turn there back onto the dew points it came from, and stop where it had gone
// on before, in either order. Independent value (px_same_mixture_points.py: the criticality
// conditions of the Helmholtz energy, 60 digits): y 0.242069063325 at 70.0258763446 bar.
TEST(EnvPXFaults, a_binary_in_either_component_order_has_the_same_critical_point)
{
    const std::string head = "CHAR B\n"
                             "Comp   MW       Tc       Pc      AF\n"
                             "                K        bar\n";
    const std::string co2 = "CO2    44.01    304.12   73.74   0.225\n";
    const std::string c3 = "C3     44.097   369.83   42.48   0.152\n";
    const std::string tail = "END\nTEMP 323.41 K\n";
    check_one_critical_point({
        {head + co2 + c3 + tail + "MIX FEED 0.7 0.3\nMIX INJ 1 0\n", false, 0.242069063325, 70.0258763446},
        {head + c3 + co2 + tail + "MIX FEED 0.3 0.7\nMIX INJ 0 1\n", false, 0.242069063325, 70.0258763446},
    });
}

// The same mixture with a component written as two identical copies (its amount halved) has the
// same envelope. CO2/C1/N-C20 0.3/0.5/0.2 (kij 0.1 for CO2 with both) with CO2 0.3 + C1 1 at
// 173.75 K: the boundary climbs through its critical point at 2334 bar between two points of a
// long step (a dew and a bubble row 0.065 apart in ln P), which used to hide it; with C1 as two
// copies the boundary followed between the grid mixtures stalled in rounding there and the walk
// turned off onto the lower branch, and stopped where it had gone on before. Independent value
// (px_same_mixture_points.py, 60 digits): feed 0.034841010161 at 2333.94870152 bar.
TEST(EnvPXFaults, a_component_written_as_two_copies_leaves_the_critical_point)
{
    const std::string head = "CHAR T\n"
                             "Comp   MW        Tc       Pc      AF\n"
                             "                 K        bar\n"
                             "CO2    44.01     304.12   73.74   0.225\n"
                             "C1     16.043    190.56   45.99   0.011\n"
                             "N-C20  282.554   768      10.7    0.865\n";
    check_one_critical_point({
        {head + "BIPS  CO2\nC1    0.1\nN-C20 0.1\nEND\nMIX FEED 0.3 0.5 0.2\nMIX INJ 0.3 1 0\nTEMP 173.75 K\n", true,
         0.034841010161, 2333.94870152},
        {head + "C1_2   16.043    190.56   45.99   0.011\n"
                "BIPS  CO2\nC1    0.1\nN-C20 0.1\nC1_2  0.1\nEND\n"
                "MIX FEED 0.3 0.25 0.2 0.25\nMIX INJ 0.3 0.5 0 0.5\nTEMP 173.75 K\n",
         true, 0.034841010161, 2333.94870152},
    });
}

// Methane injected into oils a few hundredths of a kelvin above its critical temperature: next to
// the pure injectant the methane-rich liquid splits from the gas up to a critical point on a
// small nose, which the heavy liquid's dew line meets at two corners (three-phase points): on the
// nose's bubble points and on its dew points. The walk passes the nose through its critical point,
// solved and printed, and turns at each corner with both rows of its mixture at one pressure.
// Where the bisection's searches lost the nose the critical point used to be missed (at 9 of 31
// temperatures from 190.61 K to 190.76 K for the six-component oil), or a one-sided saturation
// point hid it, or the critical point was printed at the estimate of a failed solve, or at a state
// flashed toward a heavy liquid of negative amount; twice an "Incipient Phase Change" was printed
// between a dew and a bubble row of one mixture 0.01 to 0.017 bar apart. The corner on the dew
// points used to be missed too: the trace went from the heavy liquid's dew row straight to the
// critical point, at one mixture a dew and a bubble row 0.005 to 0.02 bar apart. Independent
// values (px_same_mixture_points.py: the criticality conditions in 60 digits, the heavy liquid's
// tangent-plane distance at the critical mixture, positive, so that the point lies on the
// boundary, and the three-phase points solved in 30 digits), each to half a unit of its printed
// digit: the six-component oil at 190.635 K (critical feed 8.977906353e-5 at 46.07431081 bar,
// the corners at 1.230560132e-4 and 46.05208089 bar and at 3.965144452e-4 and 46.02737713 bar)
// and at 190.7 K (1.644469982e-4 at 46.14440084 bar, the corners at 1.553679825e-4 and
// 46.13829439 bar and at 3.187448121e-4 and 46.12328703 bar), C1/N-C10 0.3/0.7 (library
// constants) at 190.62 K (1.492598692e-5 at 46.05981603 bar, the corners at 1.918681704e-5 and
// at 4.468408543e-5, both at 46.04791332 bar, the binary's three-phase pressure). Only one
// critical point and these two corners lie next to the injectant (below 1 % of feed), and no other
// row goes from a dew point straight to a bubble point there.
TEST(EnvPXFaults, methane_just_above_its_critical_temperature_has_its_critical_point_and_corners)
{
    const std::string six = kSixRowsInBar + "END\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\nMIX INJ 1 0 0 0 0 0\n";
    const std::string binary = "CHAR B\n"
                               "Comp    MW        Tc       Pc      AF\n"
                               "                  K        bar\n"
                               "C1      16.043    190.56   45.99   0.011\n"
                               "N-C10   142.285   617.7    21.1    0.49\n"
                               "END\n"
                               "MIX FEED 0.3 0.7\n"
                               "MIX INJ 1 0\n";
    struct Case {
        const std::string& fluid;
        const char* temperature;
        double critical_feed, critical_bar;
        double corners[2][2];  // feed, bar of each
    };
    const Case cases[] = {
        {six, "190.635", 8.977906353e-5, 46.07431081, {{1.230560132e-4, 46.05208089}, {3.965144452e-4, 46.02737713}}},
        {six, "190.7", 1.644469982e-4, 46.14440084, {{1.553679825e-4, 46.13829439}, {3.187448121e-4, 46.12328703}}},
        {binary, "190.62", 1.492598692e-5, 46.05981603, {{1.918681704e-5, 46.04791332}, {4.468408543e-5, 46.04791332}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temperature) + " K, " + (&c.fluid == &six ? "six-component oil" : "C1/N-C10"));
        LabRun run(c.fluid + "TEMP " + c.temperature + " K\nP-X\nEND\n");
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string out = run.output();
        std::size_t critical = 0;
        std::vector<bool> corner_seen(2, false);
        const auto corner_of = [&](double feed) {
            return std::fabs(feed - c.corners[0][0]) < std::fabs(feed - c.corners[1][0]) ? 0 : 1;
        };
        for (const SpecialLine& line : special_lines(out)) {
            if (!line.of_feed || line.fraction >= 0.01) continue;
            if (line.kind == "Critical Point: ") {
                ++critical;
                EXPECT_NEAR(line.fraction, c.critical_feed, half_unit_of(c.critical_feed));
                EXPECT_NEAR(line.bar, c.critical_bar, half_unit_of(c.critical_bar));
                continue;
            }
            const int k = corner_of(line.fraction);
            EXPECT_FALSE(corner_seen[std::size_t(k)]) << "a second line at corner " << k;
            corner_seen[std::size_t(k)] = true;
            EXPECT_NEAR(line.fraction, c.corners[k][0], half_unit_of(c.corners[k][0])) << line.kind;
            EXPECT_NEAR(line.bar, c.corners[k][1], half_unit_of(c.corners[k][1])) << line.kind;
        }
        EXPECT_EQ(critical, 1u);
        EXPECT_TRUE(corner_seen[0] && corner_seen[1]);
        // Next to the injectant a dew row goes straight to a bubble row (or back) only at a
        // corner, both rows at its mixture and pressure.
        const std::vector<std::vector<double>> rows = table_rows(out, 0);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const std::vector<double>& a = rows[i - 1];
            const std::vector<double>& b = rows[i];
            if (a[5] + b[5] != 1.0 || a[5] * b[5] != 0.0 || !(a[1] > 0.0 && a[1] < 0.01 && b[1] > 0.0 && b[1] < 0.01))
                continue;
            const int k = corner_of(a[1]);
            EXPECT_NEAR(a[1], c.corners[k][0], half_unit_of(c.corners[k][0]))
                << "row " << i << " at " << b[4] << " bar";
            EXPECT_NEAR(b[1], c.corners[k][0], half_unit_of(c.corners[k][0]))
                << "row " << i << " at " << b[4] << " bar";
            EXPECT_EQ(a[4], b[4]) << "row " << i;
        }
    }
}

// Whether a printed row's mixture (feed f, injectant y) is one of the grid's, its smaller
// fraction to its printed digits.
bool on_grid(double f, double y)
{
    double a = 1.0, b = 0.0;
    int counter = 0;
    for (int step = 0; step < 1000; ++step) {
        const double small = std::min(a, b);
        if ((a <= b) == (f <= y) &&
            (small == 0.0 ? std::min(f, y) == 0.0 : std::fabs(std::min(f, y) - small) <= half_unit_of(small)))
            return true;
        if (a == 0.0) return false;
        EnvPX::next_fraction(a, b, counter);
    }
    return false;
}

// The rows of the grid's mixtures of two P-X sections (the first table of each output) agree,
// each number to its printed digits and 1e-5 of itself. The second may print its pressures in
// b_unit, b_to_bar bar each.
void expect_same_grid_rows(const std::string& out_a, const std::string& out_b, std::size_t at_least,
                           const std::string& b_unit = "bar", double b_to_bar = 1.0)
{
    std::vector<std::vector<double>> rows[2];
    for (int d = 0; d < 2; ++d)
        for (std::vector<double> row : table_rows(d == 0 ? out_a : out_b, 0, d == 0 ? "bar" : b_unit))
            if (on_grid(row.at(1), row.at(0))) {
                if (d == 1) row.at(4) *= b_to_bar;
                rows[d].push_back(row);
            }
    ASSERT_EQ(rows[0].size(), rows[1].size());
    ASSERT_GE(rows[0].size(), at_least);
    for (std::size_t r = 0; r < rows[0].size(); ++r) {
        ASSERT_EQ(rows[0][r].size(), rows[1][r].size());
        for (std::size_t c = 0; c < rows[0][r].size(); ++c)
            EXPECT_NEAR(rows[0][r][c], rows[1][r][c], 1e-5 * std::fabs(rows[0][r][c]))
                << "row " << r << " column " << c;
    }
}

// Pure methane injected into the heavy test fluid (C1, F300, F700, F1500; 0.3/0.3/0.3/0.1) at
// 400 K, 210 K above methane's critical temperature: the pure injectant has no saturation point,
// and the heavy liquid's dew line closes at a nose next to it, the mixture of 9.0348248543e-24
// feed at 5.402369 bar; no mixture holding less feed splits (px_supercritical_injectant_nose.py).
// The grid mixture 1e-12 has its lower dew point at 1.7851134507e-11 bar and its upper one at
// 218.219823 bar; the envelope's critical point lies at 0.031507627011 feed and 1175.4810459 bar,
// its cricondenbar, on the dew points beside it, at 1180.14064105 bar. Between the last grid
// mixture and the pure injectant the walk used to print rows as the pure injectant (feed 0, the
// fraction of their mixtures, 1e-18 to 1e-23, lost in their place on the path), a pressure that
// depended on the writing, then stop ("the walk came back to a state from which it had gone on
// before"), in every writing; and a critical point beside the highest row left the cricondenbar
// at that row. As written and in another component order (where the searches toward the nose
// stop short of it, at 1.091393e-23 feed and 2.71607 bar): a complete trace with the same grid rows and special
// points, no row at a mixture with less feed than the nose, each row between the grid mixture
// 1e-12 and the nose between that mixture's two dew points.
TEST(EnvPXFaults, an_injectant_without_a_saturation_point_leaves_the_envelope_at_a_nose)
{
    const std::string head = "CHAR HEAVY\nEOS PR\nComp   MW      TC      PC     AF\n               K       bar\n";
    const std::string c1 = "C1     16.04   190.56  45.99  0.011\n";
    const std::string f3 = "F300   300.0   850.0   14.0   0.95\n";
    const std::string f7 = "F700   700.0   1050.0  7.0    1.6\n";
    const std::string f15 = "F1500  1500.0  1250.0  4.0    2.2\n";
    const std::string tail = "TEMP 400 K\nP-X\nEND\n";
    const std::string decks[] = {
        head + c1 + f3 + f7 + f15 + "END\nMIX FEED 0.3 0.3 0.3 0.1\nMIX INJ 1 0 0 0\n" + tail,
        head + f15 + c1 + f7 + f3 + "END\nMIX FEED 0.1 0.3 0.3 0.3\nMIX INJ 0 1 0 0\n" + tail,
    };
    std::string outs[2];
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(decks[d]);
        LabRun run(decks[d]);
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string& out = outs[d] = run.output();
        EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
        const std::vector<SpecialLine> special = special_lines(out);
        ASSERT_EQ(special.size(), 1u) << out;
        EXPECT_EQ(special[0].kind, "Critical Point: ");
        EXPECT_TRUE(special[0].of_feed);
        EXPECT_NEAR(special[0].fraction, 0.031507627011, half_unit_of(0.031507627011));
        EXPECT_NEAR(special[0].bar, 1175.4810459, half_unit_of(1175.4810459));
        EXPECT_NE(out.find("Temperature:  400 K\nCricondenbar: 1180.14 bar\n"), std::string::npos) << out;
        double lower = HUGE_VAL, upper = 0.0;
        std::map<double, int> rows_of_mixture;
        for (std::size_t i = 0; i < px.point_count(); ++i) {
            const double f = px.feed_fractions[i];
            const double bar = px.pressures[i].value / 1e5;
            EXPECT_GE(f, 9.0348248543e-24 * (1.0 - 1e-9)) << "row " << i << " at " << bar << " bar";
            if (std::fabs(f - 1e-12) <= 1e-20) {
                lower = std::min(lower, bar);
                upper = std::max(upper, bar);
            } else if (f < 1e-12 - 1e-20) {
                EXPECT_GT(bar, 1.7851134507e-11) << "row " << i << " feed " << f;
                EXPECT_LT(bar, 218.219823) << "row " << i << " feed " << f;
                // A mixture there has two saturation points, its lower and upper dew points.
                EXPECT_LE(++rows_of_mixture[f], 2) << "row " << i << " feed " << f << " at " << bar << " bar";
            }
        }
        EXPECT_NEAR(lower, 1.7851134507e-11, half_unit_of(1.7851134507e-11));
        EXPECT_NEAR(upper, 218.219823, half_unit_of(218.219823));
    }
    expect_same_grid_rows(outs[0], outs[1], 150);
}

// Nitrogen 0.1 K above its critical temperature into a heavy oil (C1/C2/C3/NC10/P30, P30 a very
// heavy pseudo-component): next to pure nitrogen the P30-rich liquid's lower dew points rise and
// its upper ones fall as the feed fraction falls, and they meet at a nose some 1e-46 of feed at
// about a bar, far beyond what the mixing path from the grid's smallest fraction, 1e-12, to the
// pure injectant tells apart (the boundary there lies at 6e-44 of feed at 12.762 bar, 7.6e-39 at
// 24.1546 bar). The trace printed rows of that path's last mixtures, 6e-32 of feed at 12.762 bar
// and 3.7e-16 at 19.7905 bar, splits deep inside the two-phase region, then jumped between them and
// the bubble line and stopped ("the walk came back to a state from which it had gone on before")
// after 36 rows. It turns at the upper dew point of the mixture 1e-12, says that it leaves the
// boundary beyond out, prints no row leaner in feed, and goes on to the end. Independent dew
// points (px_trace_injectant_end.py beside this file, 30 and 90 digits) to half a unit of their
// printed digits.
TEST(EnvPXFaults, a_boundary_beyond_the_reach_of_the_mixing_path_next_to_the_injectant_is_left_out)
{
    LabRun run("CHAR OIL\nEOS PR\nComp   MW        TC        PC         AF\n                 K         bar\n"
               "C1     16.0425   190.555   45.98837   0.01131\nC2     30.07     305.4     48.839     0.098\n"
               "C3     44.097    369.8     42.455     0.152\nNC10   142.286   617.6     21.076     0.49\n"
               "P30    420       880       9.5        1.10\nN2     28.014    126.2     33.98      0.037\nEND\n"
               "MIX FEED 0.35 0.1 0.1 0.35 0.1 0\nMIX INJ 0 0 0 0 0 1\nTEMP 126.3 K\nP-X\nEND\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    const std::string out = run.output();
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    EXPECT_EQ(run.counters.errors, 0) << out;
    EXPECT_NE(out.find("The phase envelope leaves out the boundary next to the pure injection fluid that joins\n"
                       "the saturation points at 2.62283e-35 and 62.8323 bar of the mixture with a feed mole "
                       "fraction of 1e-12:\nit lies at feed fractions too small for the trace to tell apart."),
              std::string::npos)
        << out;
    // The feed fraction, its lower and upper dew points in bar.
    const double dew[][3] = {{1e-12, 2.6228289e-35, 62.83232326},
                             {2e-12, 1.31141445e-35, 66.0589028},
                             {1e-10, 2.6228289e-37, 91.52591458}};
    for (const auto& d : dew) {
        int found = 0;
        for (std::size_t i = 0; i < px.point_count(); ++i) {
            if (std::fabs(px.feed_fractions[i] / d[0] - 1.0) > 1e-9) continue;
            ++found;
            EXPECT_NEAR(px.pressures[i].value / 1e5, d[2], half_unit_of(d[2])) << "feed " << d[0];
        }
        EXPECT_EQ(found, 1) << "feed " << d[0];
    }
    ASSERT_GT(px.point_count(), 200u) << out;
    for (std::size_t i = 0; i < px.point_count(); ++i) {
        const double f = px.feed_fractions[i];
        const double bar = px.pressures[i].value / 1e5;
        EXPECT_GE(f, 1e-12 * (1.0 - 1e-9)) << "row " << i << " at " << bar << " bar";
        // Leaner than 1e-6 of feed the boundary in the range is the upper dew line, which rises
        // with the feed fraction from the mixture 1e-12's.
        if (f < 1e-6) {
            EXPECT_GE(bar, 62.83232326 - half_unit_of(62.83232326)) << "row " << i << " feed " << f;
        }
    }
}

// Kmin/Kmax spans the K-values of the components the mixture holds: one of the characterisation
// that the mixture lacks has a K-value of its own (at infinite dilution) that belongs to no phase
// shown, and counting it made the column depend on how the fluid was written. C3/N-C10 0.4/0.6 at
// 350 K on a characterisation that also holds C1, absent from the feed and injected pure: the P-T
// table is that of C3/N-C10 written alone, and the P-X row of the feed at its lower dew point,
// 0.05977999942 bar, shows K(N-C10) / K(C3) = 0.600669381 / 358.940209 = 0.00167345247
// (k_range_points.py beside this file), where C1's K-value of 3726 gave 1.61213e-4. CO2/N-C10
// 0.9/0.1 (kij 0.1) with pure CO2 injected at 300 K, below CO2's critical temperature, as written
// and with CO2 as two copies: the rows of the pure injectant, at CO2's vapour pressure, hold one
// component in both phases, Kmin/Kmax 1 (with the copies, N-C10's K-value made it 0.116456), and
// the rows of the grid's mixtures agree.
TEST(EnvPXOutput, kmin_kmax_spans_the_components_the_mixture_holds)
{
    const std::string head = "CHAR K\nComp   MW       TC      PC     AF\n                K       bar\n";
    const std::string c1 = "C1     16.043   190.56  45.99  0.011\n";
    const std::string pair = "C3     44.097   369.83  42.48  0.152\nN-C10  142.285  617.7   21.1   0.4923\n";
    LabRun with_c1(head + c1 + pair + "END\nMIX FEED 0 0.4 0.6\nMIX INJ 1 0 0\nTEMP 350 K\nP-T\nEND\nP-X\nEND\n");
    LabRun alone(head + pair + "END\nMIX FEED 0.4 0.6\nTEMP 350 K\nP-T\nEND\n");
    const std::string out = with_c1.output();
    EXPECT_EQ(with_c1.counters.errors + with_c1.counters.warnings, 0) << out;
    const std::vector<std::vector<double>> pt = table_rows(out, 0);
    ASSERT_GT(pt.size(), 20u);
    EXPECT_EQ(pt, table_rows(alone.output(), 0));
    const EnvPX& px = *px_tracers(with_c1.lab).at(0);
    ASSERT_GT(px.point_count(), 0u);
    EXPECT_EQ(px.injectant_fractions.front(), 0.0);
    EXPECT_NEAR(px.pressures.front().value / 1e5, 0.05977999942, 5e-8);
    EXPECT_NEAR(std::exp(px.ln_k_min.front() - px.ln_k_max.front()) / 0.00167345247, 1.0, 1e-7);

    const std::string co2 = "CHAR D\nComp   MW       TC      PC     AF\n                K       bar\n"
                            "CO2    44.01    304.12  73.74  0.225\nN-C10  142.285  617.7   21.1   0.4923\n";
    const std::string decks[] = {
        co2 + "BIPS  CO2\nN-C10 0.1\nEND\nMIX FEED 0.9 0.1\nMIX INJ 1 0\nTEMP 300 K\nP-X\nEND\n",
        co2 + "CO2_2  44.01    304.12  73.74  0.225\nBIPS  CO2  N-C10\nN-C10 0.1\nCO2_2 0.0  0.1\nEND\n"
              "MIX FEED 0.45 0.1 0.45\nMIX INJ 0.5 0 0.5\nTEMP 300 K\nP-X\nEND\n",
    };
    std::string outs[2];
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(decks[d]);
        LabRun run(decks[d]);
        outs[d] = run.output();
        const EnvPX& tracer = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(tracer.incomplete.empty()) << tracer.incomplete;
        int pure = 0;
        for (std::size_t i = 0; i < tracer.point_count(); ++i) {
            if (tracer.feed_fractions[i] != 0.0) continue;
            ++pure;
            EXPECT_EQ(tracer.ln_k_min[i], tracer.ln_k_max[i]) << "row " << i;
        }
        EXPECT_EQ(pure, 2);
    }
    expect_same_grid_rows(outs[0], outs[1], 150);
}

// Methane injected into H2O/C1/N-C10 0.4/0.3/0.3 at 350 K (Peng-Robinson, kij H2O-C1 0.5,
// H2O-N-C10 0.5): past the corner at 0.987263 methane and 99.684 bar, where the hydrocarbon
// liquid's bubble line meets the water-rich liquid's dew line, the walk turns onto the water line
// and follows it through the grid mixtures up to the upper bound of 1e5 bar. Independent dew
// points of the water-rich liquid (px_water_line_rows.py, 40 digits): 0.99 at 141.015007954 bar,
// 0.995 at 552.558590256, 0.998 at 4602.59444519, 0.999 at 41886.0909821. Turning at the corner
// hung on whether the boundary followed from 0.99 toward 0.98 (the hydrocarbon liquid's, past the
// corner where the water makes it unstable) stalled next to its critical point within its last
// steps or ran out of them, which rounding decided: as written (K, bar; H2O, C1, N-C10) it
// stalled, in C and MPa or in the order C1, N-C10, H2O it ran out, and the walk left through the
// upper bound from the corner in long steps, with none of those grid rows. In those two
// writings (as written the rows are the same): each of those rows to its printed digits, and
// the same 135 grid rows.
TEST(EnvPXFaults, the_water_liquid_line_past_a_corner_has_its_grid_rows_in_every_writing)
{
    struct Writing {
        std::string deck;
        std::string p_unit;
        double to_bar;
    };
    const Writing writings[] = {
        {"CHAR FLUID\nEOS PR\nComp   MW       TC                  PC      AF\n"
         "                C                   MPa\nH2O    18.015   373.99              22.064  0.344\n"
         "C1     16.043   -82.58999999999997  4.599   0.011\nN-C10  142.285  344.55000000000007  2.11    0.49\n"
         "BIPS   H2O  C1\nC1     0.5\nN-C10  0.5  0.0\nEND\n"
         "MIX FEED 0.4 0.3 0.3\nMIX INJ 0 1 0\nTEMP 76.85000000000002 C\nPRES 2 MPa\nP-X\nEND\n",
         "MPa", 10.0},
        {"CHAR FLUID\nEOS PR\nComp   MW       TC      PC      AF\n                K       bar\n"
         "C1     16.043   190.56  45.99   0.011\nN-C10  142.285  617.7   21.1    0.49\n"
         "H2O    18.015   647.14  220.64  0.344\nBIPS   C1   N-C10\nN-C10  0.0\nH2O    0.5  0.5\nEND\n"
         "MIX FEED 0.3 0.3 0.4\nMIX INJ 1 0 0\nTEMP 350 K\nPRES 20 bar\nP-X\nEND\n",
         "bar", 1.0},
    };
    const double water_line[][2] = {{0.99, 141.015007954}, {0.995, 552.558590256}, {0.998, 4602.59444519},
                                     {0.999, 41886.0909821}};
    std::string outs[2];
    for (int d = 0; d < 2; ++d) {
        const Writing& w = writings[d];
        SCOPED_TRACE(w.deck);
        LabRun run(w.deck);
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string& out = outs[d] = run.output();
        EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
        const std::vector<std::vector<double>> rows = table_rows(out, 0, w.p_unit);
        for (const auto& [y, bar] : water_line) {
            const double printed = bar / w.to_bar;
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<double>& r) {
                return std::fabs(r.at(0) - y) <= half_unit_of(y) &&
                       std::fabs(r.at(4) - printed) <= half_unit_of(printed);
            });
            EXPECT_TRUE(row != rows.end())
                << "no row at " << y << " methane, " << printed << " " << w.p_unit << "\n" << out;
        }
    }
    expect_same_grid_rows(outs[1], outs[0], 135, "MPa", 10.0);
}

// The tuned oil of examples/regression.dat (Peng-Robinson, volume shifts and interaction
// parameters) with pure CO2 injected at 373.15 K, above CO2's critical temperature. Next to the
// injectant the upper bubble line climbs through the upper bound (1e5 bar, or 1e5 atm) and the
// walk goes on from where the boundary comes back below it; no saturation search reaches above
// 1e5 atm, so the bisection puts the end of that line a rounding below it. With the pressures in
// atm that end lay a rounding below the upper bound itself and was taken for a point of the
// range: the walk went on from it along the boundary next to the injectant, came back to the
// nose it had turned at before and stopped there ("the walk came back to a state from which it
// had gone on before"), with no phase inversion and half the envelope missing. As written (K, bar) and with every
// temperature and pressure in R and atm: a complete trace, the same grid rows, an infinite
// cricondenbar and the phase inversions where the incipient liquid and the feed have the same
// (volume-shifted) mass density, at 0.202180885704 feed and 746.634767033 bar on the upper bubble
// line and at 0.015090603904 feed and 631.393240326 bar on the dew points next to the CO2, where
// the boundary followed between two grid mixtures used to pass from a dew row to a bubble row with
// no line for it (px_units_phase_inversion.py beside this file, 40 digits). The printed fractions
// are checked to their digits, the pressures to 3e-6 of themselves: the boundary is so steep at
// the first (about 1e5 bar per unit of the fraction) that the bisection's 1e-8 in the fraction
// moves it 1e-3 bar.
TEST(EnvPXFaults, the_tuned_oil_with_co2_has_its_whole_envelope_in_every_pressure_unit)
{
    struct Writing {
        std::string rows;
        std::string conditions;
        std::string p_unit;
        double to_bar;
    };
    const std::string bips = "BIPS     N2-C1    CO2    C2   C3   C4-C6  C7-C9  C10-C16\n"
                             "CO2      0.10423\nC2       -9e-05   0.13\nC3       0.0004   0.125  0.0\n"
                             "C4-C6    0.00052  0.115  0.0  0.0\nC7-C9    0.00052  0.115  0.0  0.0  0.0\n"
                             "C10-C16  0.0      0.115  0.0  0.0  0.0    0.0\n"
                             "C17+     0.0      0.115  0.0  0.0  0.0    0.0    0.0\nEND\n"
                             "MIX FEED 36.35 1.5 7.5 6.2 9.2 10.5 15.0949 13.6551\nMIX INJ 0 1 0 0 0 0 0 0\n";
    const Writing writings[] = {
        {"Comp     MW       TC       PC       AF       VT\n                  K        bar\n"
         "N2-C1    16.158   189.846  45.8634  0.01117  -0.15011\nCO2      44.01    304.12   73.74    0.225    0.00191\n"
         "C2       30.07    305.32   48.72    0.099    -0.0628\nC3       44.097   369.83   42.48    0.152    -0.06381\n"
         "C4-C6    68.861   457.977  34.7902  0.22709  -0.03531\nC7-C9    107.229  571.397  28.5317  0.31574  0.0309\n"
         "C10-C16  172.729  692.319  20.294   0.50624  0.12872\nC17+     367.0    876.785  10.7623  1.01516  0.26317\n",
         "TEMP 373.15 K\nPRES 100.0 bar\n", "bar", 1.0},
        {"Comp     MW       TC                  PC                  AF       VT\n"
         "                  R                   atm\n"
         "N2-C1    16.158   341.7228            45.26365655070318   0.01117  -0.15011\n"
         "CO2      44.01    547.416             72.77572168763878   0.225    0.00191\n"
         "C2       30.07    549.576             48.082901554404145  0.099    -0.0628\n"
         "C3       44.097   665.694             41.924500370096226  0.152    -0.06381\n"
         "C4-C6    68.861   824.3586            34.33525783370343   0.22709  -0.03531\n"
         "C7-C9    107.229  1028.5146000000002  28.158598568961263  0.31574  0.0309\n"
         "C10-C16  172.729  1246.1742           20.028620774734765  0.50624  0.12872\n"
         "C17+     367.0    1578.213            10.621564273377745  1.01516  0.26317\n",
         "TEMP 671.67 R\nPRES 98.69232667160128 atm\n", "atm", 1.01325},
    };
    std::string outs[2];
    for (int d = 0; d < 2; ++d) {
        const Writing& w = writings[d];
        const std::string deck = "CHAR FLUID\nEOS PR\n" + w.rows + bips + w.conditions + "P-X\nEND\n";
        SCOPED_TRACE(deck);
        LabRun run(deck);
        const EnvPX& px = *px_tracers(run.lab).at(0);
        EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
        const std::string& out = outs[d] = run.output();
        EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << out;
        EXPECT_NE(out.find("Cricondenbar: Infinite\n"), std::string::npos) << out;
        const std::string kind = "Phase Inversion: ";
        const double independent[][2] = {{0.015090603904, 631.393240326}, {0.202180885704, 746.634767033}};
        std::size_t at = 0;
        for (const auto& [f, bar] : independent) {
            at = out.find(kind, at);
            ASSERT_NE(at, std::string::npos) << out;
            at += kind.size();
            double fraction = 0.0, pressure = 0.0;
            char unit[8] = {};
            ASSERT_EQ(std::sscanf(out.c_str() + at, "%lf mole fraction feed, %lf %7s", &fraction, &pressure, unit), 3)
                << out;
            EXPECT_EQ(std::string(unit), w.p_unit);
            EXPECT_NEAR(fraction, f, half_unit_of(f));
            EXPECT_NEAR(pressure * w.to_bar, bar, 3e-6 * bar);
        }
        EXPECT_EQ(out.find(kind, at), std::string::npos) << out;
    }
    expect_same_grid_rows(outs[0], outs[1], 150, "atm", 1.01325);
}

// Water, carbon dioxide and a trace of methane (library components, Peng-Robinson, kij 0) with
// methane injected at 534.1 K: a lower two-phase region (a water-rich liquid appears) closes at a
// nose just above 0.5686 mole fraction injectant near 600 bar, and an upper one lies above a
// one-phase gap (at 0.569: one phase from 450 to 2000 bar, two phases at 2200 bar). The two
// meet at a turn in the mixture just below 0.56. The boundary is one line through the nose and
// that turn: up the lower region's lower edge, back along its upper edge, round the turn and up
// the upper region's lower edge, which leaves the range at the top; the feed is two phases there
// too, so the trace ends there. With water first the boundary followed from 0.568 once jumped
// across the gap (Newton's method at 0.569 settled 1642 bar above its prediction, on the upper
// region) and the trace printed rows from 548.045 bar to 2190.09 bar next to each other; with
// methane first it turned at the nose and came back to 0.56, where it went back down to the
// lower edge, and stopped. In both orders every grid row now lies on that line in its order, at
// the independent saturation pressures of px_water_gap.py (40 digits), and no step of the table
// joins the two regions.
struct GapOrder {
    const char* name;
    const char* deck;
};

void PrintTo(const GapOrder& c, std::ostream* os)
{
    *os << c.name;
}

class PXOneBoundaryAcrossGap : public ::testing::TestWithParam<GapOrder> {};

TEST_P(PXOneBoundaryAcrossGap, follows_the_line_round_the_nose_and_the_turn_in_either_order)
{
    LabRun run(GetParam().deck);
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    EXPECT_NE(run.output().find("\nCricondenbar: Infinite\n"), std::string::npos) << run.output();
    // Between grid neighbours the pressure moves in sub-steps of less than a factor 1.5 here: no
    // step of a factor 2 between mixtures less than a grid step apart.
    for (std::size_t i = 1; i < px.point_count(); ++i) {
        const double dy = std::fabs(px.injectant_fractions[i] - px.injectant_fractions[i - 1]);
        const double ratio = px.pressures[i].value / px.pressures[i - 1].value;
        EXPECT_FALSE(dy < 0.01 && (ratio > 2.0 || ratio < 0.5))
            << "row " << i << ": " << px.injectant_fractions[i - 1] << " at " << px.pressures[i - 1].value / 1e5
            << " bar to " << px.injectant_fractions[i] << " at " << px.pressures[i].value / 1e5 << " bar";
    }
    // The grid rows of this stretch, in the order of the line.
    struct Row {
        double y, p_bar;
    };
    const Row line[] = {{0.56, 419.974258819},
                        {0.568, 548.044900873},
                        {0.56, 1200.3288583},
                        {0.56, 1579.04043412},
                        {0.57, 2238.86617871}};
    std::size_t from = 0;
    for (const Row& r : line) {
        std::size_t i = from;
        while (i < px.point_count() && !(std::fabs(px.injectant_fractions[i] - r.y) <= 1e-12 &&
                                         std::fabs(px.pressures[i].value / (r.p_bar * 1e5) - 1.0) <= 1e-6))
            ++i;
        ASSERT_LT(i, px.point_count()) << r.y << " at " << r.p_bar << " bar after row " << from;
        from = i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PXOneBoundaryAcrossGap,
    ::testing::Values(GapOrder{"water_first", "CHAR W\nEOS PR\nComp MW TC PC AF\n        K  bar\nH2O\nCO2\nC1\nEND\n"
                                              "MIX FEED 0.728357 0.266199 0.00544485\nMIX INJ C1 1\n"
                                              "TEMP 534.1 K\nPRES 50 bar\nP-X\nEND\n"},
                      GapOrder{"methane_first", "CHAR W\nEOS PR\nComp MW TC PC AF\n        K  bar\nC1\nCO2\nH2O\nEND\n"
                                                "MIX FEED 0.00544485 0.266199 0.728357\nMIX INJ C1 1\n"
                                                "TEMP 534.1 K\nPRES 50 bar\nP-X\nEND\n"}),
    [](const ::testing::TestParamInfo<GapOrder>& info) { return std::string(info.param.name); });

// The tuned oil of examples/regression.dat (its characterisation as the program prints it, without
// the volume translation, which plays no part) with carbon dioxide at 373.15 K: from the region of
// two liquids above 923 bar the upper boundary falls to a nose at 0.79835 CO2, 700.7 bar, next to
// a critical point it does not reach (every ln K within 0.13 of 0), and comes back to 0.79 at
// 560.3 bar; beyond the nose, at 0.8 to 0.98, the two regions are one and the only saturation
// point is a dew point below 1e-4 bar. The boundary followed from 0.79 toward 0.8 set off the wrong way (away
// from the new mixture where the pressure falls as the mixture grows), and the right way its
// Newton steps stalled in the rounding of the small ln K short of the nose: the walk joined 0.79
// at 923 bar to 0.8 at 9e-6 bar as one step and stopped, incomplete, where it came back to a state
// it had gone on from. With the translation the densities crossed before the nose and hid it. The
// boundary now goes round the nose. Independent values: px_tuned_oil_nose.py (30 digits).
TEST(EnvPXTrace, a_grid_step_goes_round_a_nose_next_to_a_critical_point_it_does_not_reach)
{
    LabRun run("CHAR FLUID\nEOS PR\n"
               "Comp     MW       TC       PC       AF\n"
               "                  K        bar\n"
               "N2-C1    16.158   189.846  45.8634  0.01117\n"
               "CO2      44.01    304.12   73.74    0.225\n"
               "C2       30.07    305.32   48.72    0.099\n"
               "C3       44.097   369.83   42.48    0.152\n"
               "C4-C6    68.861   457.977  34.7902  0.22709\n"
               "C7-C9    107.229  571.397  28.5317  0.31574\n"
               "C10-C16  172.729  692.319  20.294   0.50624\n"
               "C17+     367.0    876.785  10.7623  1.01516\n"
               "BIPS     N2-C1    CO2    C2   C3   C4-C6  C7-C9  C10-C16\n"
               "CO2      0.10423\n"
               "C2       -9e-05   0.13\n"
               "C3       0.0004   0.125  0.0\n"
               "C4-C6    0.00052  0.115  0.0  0.0\n"
               "C7-C9    0.00052  0.115  0.0  0.0  0.0\n"
               "C10-C16  0.0      0.115  0.0  0.0  0.0    0.0\n"
               "C17+     0.0      0.115  0.0  0.0  0.0    0.0    0.0\n"
               "END\n"
               "MIX FEED 36.35 1.5 7.5 6.2 9.2 10.5 15.0949 13.6551\n"
               "MIX INJ 0 1 0 0 0 0 0 0\nTEMP 373.15 K\nPRES 100 bar\nP-X\nEND\n");
    const EnvPX& px = *px_tracers(run.lab).at(0);
    EXPECT_TRUE(px.incomplete.empty()) << px.incomplete;
    EXPECT_NE(run.output().find("\nCricondenbar: Infinite\n"), std::string::npos) << run.output();
    const auto row_at = [&](std::size_t from, double y, double p_bar) {
        std::size_t i = from;
        while (i < px.point_count() && !(std::fabs(px.injectant_fractions[i] - y) <= 1e-12 &&
                                         std::fabs(px.pressures[i].value / (p_bar * 1e5) - 1.0) <= 1e-6))
            ++i;
        return i;
    };
    // The 0.79 mixture's two points, the nose between them.
    const std::size_t upper = row_at(0, 0.79, 923.285162074);
    ASSERT_LT(upper, px.point_count());
    const std::size_t lower = row_at(upper + 1, 0.79, 560.330849168);
    ASSERT_LT(lower, px.point_count());
    const double nose = 0.7983482615;
    double farthest = 0.0;
    for (std::size_t i = upper + 1; i < lower; ++i) {
        EXPECT_LE(px.injectant_fractions[i], nose + 1e-9) << "row " << i;
        farthest = std::max(farthest, px.injectant_fractions[i]);
    }
    EXPECT_GT(farthest, nose - 1e-5);
    // No row of the mixtures beyond the nose, up to the region of the CO2-rich mixtures from 0.9815
    // on, but their dew points far below.
    for (std::size_t i = 0; i < px.point_count(); ++i) {
        if (px.injectant_fractions[i] > nose + 1e-9 && px.injectant_fractions[i] <= 0.98) {
            EXPECT_LT(px.pressures[i].value, 1e5) << "row " << i << " at " << px.injectant_fractions[i];
        }
    }
}

TEST(EnvPXFaults, an_empty_injection_fluid_ends_the_run_naming_it)
{
    LabRun run(kSixFluid + "FLASH\nP-W\nFLASH\n", false);
    EXPECT_THROW(run.run(), FatalError);
    const std::string out = run.output();
    EXPECT_NE(out.find("Flash Calculation 1"), std::string::npos) << out;
    EXPECT_NE(out.find("######  FATAL ERROR: Unable to perform phase envelope 1  ######\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("The injection stream was empty (or never defined properly)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Flash Calculation 2"), std::string::npos) << out;
}

}  // namespace
}  // namespace torquinal
