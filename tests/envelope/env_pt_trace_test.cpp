#include "envelope/env_pt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "envelope_test_decks.h"
#include "equil/independent_saturation.h"
#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "support/lab_run.h"

namespace torquinal {

/// Test-only "TESTPT": a "P-T" whose tracer records no point.
struct RefusePT_Data {
    DynPtr<EnvPT> tracer;
};

template <> void UserCmd<EOSLab, RefusePT_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, RefusePT_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, RefusePT_Data>::execute(Writer& out);

namespace {

using envelope_testing::first_pt_tracer;
using envelope_testing::kSixFluid;
using envelope_testing::solver_modes;
using testing::LabRun;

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

// Two numbers with units after a label: "Label: T K, P bar".
bool read_point(const std::string& out, const std::string& label, double& t, double& p)
{
    const std::size_t at = out.find(label + ": ");
    if (at == std::string::npos) return false;
    return std::sscanf(out.c_str() + at + label.size() + 2, "%lf K, %lf bar", &t, &p) == 2;
}

// The six-component reference envelope, traced once for every test of this group.
class SixComponentEnvelope : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        run_ = new LabRun(kSixFluid + "FLASH\nP-T P_VS_T LOGP_VS_1/T\nFLASH\n");
    }
    static void TearDownTestSuite()
    {
        delete run_;
        run_ = nullptr;
    }
    static LabRun* run_;
};

LabRun* SixComponentEnvelope::run_ = nullptr;

TEST_F(SixComponentEnvelope, prints_the_independent_special_points)
{
    const std::string out = run_->output();
    EXPECT_EQ(run_->counters.errors + run_->counters.warnings, 0) << out;
    EXPECT_NE(out.find("Cricondentherm: 490.17 K\n"), std::string::npos) << out;
    const std::size_t at = out.find("Cricondenbar: ");
    ASSERT_NE(at, std::string::npos) << out;
    double bar = 0.0;
    char unit[8] = {};
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Cricondenbar: %lf %7s", &bar, unit), 2) << out;
    EXPECT_STREQ(unit, "bar");
    // The maximum of the saturation pressure, not the highest grid point (six_cricondenbar.py:
    // a golden-section search on independent bubble points gives 161.0015356 bar at
    // 393.0772 K), right to the printed digits.
    EXPECT_EQ(bar, 161.002);
    double t = 0.0, p = 0.0;
    ASSERT_TRUE(read_point(out, "Critical Point", t, p)) << out;
    EXPECT_NEAR(t, 432.805, 0.01);
    EXPECT_NEAR(p, 152.181, 0.02);
    // The critical point is solved from the criticality conditions: 432.805036293 K,
    // 152.181444713 bar and Z = 0.663615564 from those of the Helmholtz energy in 40 digits
    // (oil_critical_points.py beside this test). The table's critical row (liquid mole
    // fraction 0.5) holds the feed there, each value rounded.
    std::istringstream lines(out);
    std::string line;
    int critical_rows = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string temperature, pressure, fraction, z;
        if (!(fields >> temperature >> pressure >> fraction >> z) || fraction != "0.5000") continue;
        ++critical_rows;
        EXPECT_EQ(temperature + " " + pressure + " " + z, "432.805 1.52181e+02 6.63616e-01") << line;
    }
    EXPECT_EQ(critical_rows, 1) << out;
    EnvPT* pt = first_pt_tracer(run_->lab);
    ASSERT_NE(pt, nullptr);
    double hottest = 0.0;
    for (const UnitValue& temperature : pt->temperatures) hottest = std::max(hottest, temperature.value);
    EXPECT_NEAR(hottest, 490.170058, 0.001);
    EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
    EXPECT_NEAR(pt->cricondenbar_pressure.value, 161.0015356e5, 161.0015356e5 * 1e-8);
    EXPECT_NEAR(pt->cricondenbar_temperature.value, 393.0772, 0.01);
}

TEST_F(SixComponentEnvelope, passes_the_critical_point_as_one_single_phase_row)
{
    // The cell's saturation points go on through the critical point, upper dew points above
    // its temperature and bubble points below, so the search down the upper part locates the
    // change of kind right at the critical point, between a dew point and a bubble point whose
    // pressures are uncertain in their sixth digit there. The trace records the critical point
    // in their place: one single-phase row between the dew side and the bubble side, and the
    // upper part is one curve whose pressure rises from the cricondentherm to the
    // cricondenbar, with no phase inversion. Independent critical point (the same equation of
    // state, 50 digits: Q dn = 0 and the cubic form along dn = 0 of the Helmholtz energy at
    // fixed T and V): 432.805036 K, 152.181445 bar.
    const std::string out = run_->output();
    EXPECT_EQ(out.find("Phase Inversion"), std::string::npos) << out;
    EnvPT* pt = first_pt_tracer(run_->lab);
    ASSERT_NE(pt, nullptr);
    const std::size_t n = pt->point_count();
    std::size_t top = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (pt->temperatures[i].value > pt->temperatures[top].value) top = i;
    std::size_t peak = top;
    for (std::size_t i = top; i < n; ++i)
        if (pt->pressures[i].value > pt->pressures[peak].value) peak = i;
    EXPECT_NEAR(pt->pressures[peak].value, 161.00154e5, 161.00154e5 * 3e-5);
    for (std::size_t i = top + 1; i <= peak; ++i)
        EXPECT_GE(pt->pressures[i].value, pt->pressures[i - 1].value) << "point " << i << " at " << pt->temperatures[i].value << " K";

    std::size_t bubble = top;
    while (bubble < n && pt->liquid_fractions[bubble] != 1.0) ++bubble;
    ASSERT_LT(bubble, n);
    ASSERT_GE(bubble, top + 2);
    const std::size_t c = bubble - 1;
    EXPECT_EQ(pt->liquid_fractions[c - 1], 0.0);
    EXPECT_EQ(pt->phase_codes[c], 0);
    EXPECT_EQ(pt->liquid_fractions[c], 0.5);
    EXPECT_EQ(pt->liquid_z[c], pt->gas_z[c]);
    // Solved from the criticality conditions, to 1e-9 of the independent critical point.
    EXPECT_NEAR(pt->temperatures[c].value, 432.805036293, 432.805036293 * 1e-9);
    EXPECT_NEAR(pt->pressures[c].value, 152.181444713e5, 152.181444713e5 * 1e-9);
    int near_critical = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::fabs(pt->temperatures[i].value - 432.805) < 0.1) ++near_critical;
    EXPECT_EQ(near_critical, 1);
}

// A gas condensate below whose bubble line a narrow liquid-liquid-vapour strip lies near
// -84 F, where a saturation search from zero pressure fails. The failed search is only the end
// of a bracket: neither it nor a flash beside it becomes a row, and no single-phase state that
// is not critical is printed as a critical point. The one critical point agrees with the
// Helmholtz criticality conditions (gc14_critical_point.py: -9.922944 F, 2354.5064 psia).
TEST(EnvelopeTrace, a_failed_search_beside_a_three_phase_strip_leaves_no_row_and_no_critical_point)
{
    const std::string deck = "CHAR GC14\n"
                             "Comp   MW       TC        PC        AF        VT\n"
                             "                K         bar\n"
                             "N2     28.014   126.200   33.9800   0.03700   -0.16758\n"
                             "CO2    44.010   304.120   73.7400   0.22500    0.00191\n"
                             "C1     16.043   190.560   45.9900   0.01100   -0.14996\n"
                             "C2     30.070   305.320   48.7200   0.09900   -0.06280\n"
                             "C3     44.097   369.830   42.4800   0.15200   -0.06381\n"
                             "I-C4   58.123   407.850   36.4000   0.18600   -0.06197\n"
                             "N-C4   58.123   425.120   37.9600   0.20000   -0.05393\n"
                             "I-C5   72.150   460.390   33.8100   0.22900   -0.05646\n"
                             "N-C5   72.150   469.700   33.7000   0.25200   -0.02928\n"
                             "N-C6   86.177   507.600   30.2500   0.30000   -0.01176\n"
                             "C7    107.794   577.311   29.2400   0.30795    0.02644\n"
                             "C10   158.344   671.561   21.8915   0.46390    0.10621\n"
                             "C15   231.364   765.262   15.8719   0.67187    0.18923\n"
                             "C20   340.000   859.617   11.3726   0.95536    0.25831\n"
                             "BIPS  N2     CO2\n"
                             "C1    0.025  0.105\n"
                             "END\n"
                             "MIX FEED 0.5 2.0 75.0 8.5 5.0 1.0 2.0 0.8 1.0 1.2 1.4597 1.0606 0.3532 0.1264\n"
                             "TEMP 200 F\n"
                             "PRES 5000 psia\n"
                             "P-T\n";
    LabRun run(deck);
    const std::string out = run.output();
    const std::size_t first = out.find("Critical Point: ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("Critical Point: ", first + 1), std::string::npos) << out;
    EXPECT_EQ(out.substr(first, out.find('\n', first) - first), "Critical Point: -9.92294 F, 2354.51 psia");
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    const double psia = 6894.757293168;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        const double t = pt->temperatures[i].display();
        if (t <= -85.0 || t >= -80.0) continue;
        EXPECT_GT(pt->pressures[i].value, 900.0 * psia) << t << " F";
        EXPECT_NE(pt->phase_codes[i], 0) << t << " F";
    }
}

TEST(EnvelopeTrace, a_critical_point_lies_only_between_a_near_critical_dew_and_bubble_point)
{
    LabRun run(kSixFluid + "FLASH\n");
    PVTCell& cell = run.lab.cell();
    // The cell at T (K): at its saturation point when P is 0, else flashed at P (bar).
    auto state = [&](double T, double P) {
        cell.set_temperature(value_in_si(T, cell.temperature.unit));
        cell.set_pressure(value_in_si(P * 1e5, cell.pressure.unit));
        if (P == 0.0)
            EXPECT_TRUE(cell.saturation_pressure(1)) << T << " K";
        else
            cell.flash();
    };
    struct Case {
        const char* what;
        double t_cell, p_cell, t_s, p_s;
        bool through;
    };
    // The critical point of the fluid: 432.805 K, 152.181 bar.
    const Case cases[] = {
        {"bubble point and upper dew point 0.1 K either side", 432.705, 0.0, 432.905, 0.0, true},
        {"upper dew point and bubble point 0.1 K either side", 432.905, 0.0, 432.705, 0.0, true},
        {"two upper dew points", 432.905, 0.0, 433.005, 0.0, false},
        {"two bubble points", 432.605, 0.0, 432.705, 0.0, false},
        {"bubble point and upper dew point far from it", 400.0, 0.0, 460.0, 0.0, false},
        {"a single-phase state above the dew point", 432.905, 0.0, 432.905, 200.0, false},
    };
    for (const Case& c : cases) {
        state(c.t_s, c.p_s);
        const TPzSet s(cell);
        state(c.t_cell, c.p_cell);
        EXPECT_EQ(EnvPT::through_critical_point(cell, s), c.through) << c.what;
    }
}

TEST(EnvelopeTrace, the_point_between_a_dew_and_a_bubble_point_is_the_single_phase_critical_point)
{
    // Saturation points 0.1 K either side of the critical point, from either side: the point
    // between them is the critical point solved from the criticality conditions, starting at
    // the brackets' mean (independent: 432.805036293 K, 152.181444713 bar,
    // oil_critical_points.py), where the feed is one phase.
    LabRun run(kSixFluid + "FLASH\n");
    PVTCell& cell = run.lab.cell();
    auto saturated = [&](double T) {
        cell.set_temperature(value_in_si(T, cell.temperature.unit));
        cell.pressure.value = 0.0;
        EXPECT_TRUE(cell.saturation_pressure(1)) << T << " K";
    };
    for (const auto& [t_cell, t_s] : {std::pair{432.705, 432.905}, std::pair{432.905, 432.705}}) {
        saturated(t_s);
        const TPzSet s(cell);
        saturated(t_cell);
        EnvPT::critical_point_between(cell, s);
        EXPECT_TRUE(cell.is_trivial_result()) << t_cell;
        EXPECT_NEAR(cell.temperature.value, 432.805036293, 432.805036293 * 1e-9) << t_cell;
        EXPECT_NEAR(cell.pressure.value, 152.181444713e5, 152.181444713e5 * 1e-9) << t_cell;
        EXPECT_EQ(cell.liquid.z, cell.vapor.z) << t_cell;
    }
}

TEST_F(SixComponentEnvelope, leaves_the_cell_as_it_found_it)
{
    const std::string out = run_->output();
    EXPECT_EQ(flash_section(out, 1), flash_section(out, 2));
    EXPECT_NE(flash_section(out, 1), "<none>");
    const PVTCell& cell = run_->lab.cell();
    EXPECT_EQ(solver_modes(cell), 411);
    EXPECT_EQ(cell.pressure.unit_label(), "bar");
}

TEST_F(SixComponentEnvelope, grid_points_lie_on_the_independent_boundary)
{
    EnvPT* pt = first_pt_tracer(run_->lab);
    ASSERT_NE(pt, nullptr);
    // Upper and lower branch at four grid temperatures (bar), computed independently.
    struct Case {
        double t, upper, lower;
    };
    const Case cases[] = {{350, 152.0559, 0.3678055}, {400, 160.7530, 2.675879}, {440, 148.4219, 9.648575},
                          {480, 106.2937, 34.74787}};
    for (const Case& c : cases) {
        double hi = 0.0, lo = 1e300;
        for (std::size_t i = 0; i < pt->point_count(); ++i) {
            if (pt->temperatures[i].value != c.t) continue;
            hi = std::max(hi, pt->pressures[i].value / 1e5);
            lo = std::min(lo, pt->pressures[i].value / 1e5);
        }
        EXPECT_NEAR(hi, c.upper, 6e-5) << c.t;
        EXPECT_NEAR(lo, c.lower, c.lower * 2e-6) << c.t;
    }
}

TEST_F(SixComponentEnvelope, every_saturation_row_separates_two_states_and_holds_finite_values)
{
    EnvPT* pt = first_pt_tracer(run_->lab);
    ASSERT_NE(pt, nullptr);
    PVTCell& cell = run_->lab.cell();
    Charzation& charz = *cell.charzation();
    const std::vector<double> z{0.5, 0.1, 0.1, 0.1, 0.1, 0.1};
    const double R = 8314.46261815324;
    int checked = 0;
    int grid_checked = 0;
    // Every flash of the check starts with a stability test and tests its result.
    const Envelope::SolverModes options{cell.init2, cell.test1, cell.test2};
    cell.init2 = Init2::stability;
    cell.test1 = TestLevel::always;
    cell.test2 = TestLevel::always;
    for (std::size_t i = 0; i < pt->point_count(); ++i) {
        const double T = pt->temperatures[i].value;
        const double P = pt->pressures[i].value;
        const double x = pt->liquid_fractions[i];
        for (double v : {pt->liquid_z[i], pt->gas_z[i], pt->liquid_mw[i], pt->gas_mw[i], pt->ln_k_min[i], pt->ln_k_max[i],
                         x, T, P}) {
            ASSERT_TRUE(std::isfinite(v)) << i;
        }
        const double ratio = std::exp(pt->ln_k_min[i] - pt->ln_k_max[i]);
        EXPECT_GT(ratio, 0.0) << i;
        EXPECT_LE(ratio, 1.0) << i;
        const bool saturation = x == 0.0 || x == 1.0;
        const bool above = pt->phase_codes[i] == 0;
        if (!saturation && !above) continue;
        // Flashes at 1e-4 on either side: one side splits, the other does not.
        auto split_at = [&](double p) {
            cell.set_temperature(value_in_si(T, cell.temperature.unit));
            cell.set_pressure(value_in_si(p, cell.pressure.unit));
            cell.flash();
            return cell.phase_count >= 2;
        };
        const bool below_splits = split_at(P * (1.0 - 1e-4));
        const bool above_splits = split_at(P * (1.0 + 1e-4));
        EXPECT_NE(below_splits, above_splits) << "point " << i << " at " << T << " K, " << P << " Pa";
        ++checked;
        // On the grid from 120 K to 490 K: the independent saturation pressure, from the
        // incipient phase of the split side.
        const double on_grid = T / 2.5;
        if (saturation && T >= 120.0 && T <= 490.0 && on_grid == std::floor(on_grid)) {
            split_at(P * (below_splits ? 1.0 - 1e-4 : 1.0 + 1e-4));
            const Tank& incipient = cell.liquid.amount < cell.vapor.amount ? *cell.eql : *cell.eqv;
            std::vector<double> w(incipient.moles().begin(), incipient.moles().end());
            double sum = 0.0;
            for (double wi : w) sum += wi;
            for (double& wi : w) wi /= sum;
            const double independent = equil_fluids::independent_saturation_pressure(charz, T, z, P, w);
            if (std::isnan(independent)) {
                // The independent search cannot tell the incipient phase from the feed within a
                // few kelvin of the critical point (432.805 K); the flashes above checked it.
                EXPECT_LT(std::fabs(T - 432.805), 5.0) << "point " << i << " at " << T << " K";
            } else {
                EXPECT_NEAR(P, independent, 1e-6 * independent) << "point " << i << " at " << T << " K";
                ++grid_checked;
            }
        }
        // The densities of the printed columns.
        (void)R;
    }
    cell.init2 = options.init2;
    cell.test1 = options.test1;
    cell.test2 = options.test2;
    EXPECT_GT(checked, 200);
    EXPECT_GT(grid_checked, 250);
}

// Far below the critical point the bubble line lies at pressures down to 1e-13 bar and the
// incipient vapour holds the heaviest component at 1e-60 of the lightest. Each row there, on
// the grid of the trace in K and between the grid points of a trace in F, is the independent
// saturation state: pressure to 1e-6 and Kmin/Kmax to 1e-6 (the sixth printed digit).
TEST_F(SixComponentEnvelope, low_pressure_rows_hold_the_independent_k_ratio)
{
    LabRun in_f(kSixFluid + "TEMP 150 F\nP-T\n");
    const std::pair<const char*, EOSLab*> runs[] = {{"K", &run_->lab}, {"F", &in_f.lab}};
    const std::vector<double> z{0.5, 0.1, 0.1, 0.1, 0.1, 0.1};
    for (const auto& [unit, lab] : runs) {
        EnvPT* pt = first_pt_tracer(*lab);
        ASSERT_NE(pt, nullptr) << unit;
        Charzation& charz = *lab->cell().charzation();
        int checked = 0;
        for (std::size_t i = 0; i < pt->point_count(); ++i) {
            const double T = pt->temperatures[i].value;
            const double P = pt->pressures[i].value;
            if (pt->liquid_fractions[i] < 1.0 - 1e-6 || P > 1e3) continue;
            // From an incipient vapour of almost pure C1.
            std::vector<double> w{1.0 - 5e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9};
            const double independent = equil_fluids::independent_saturation_pressure(charz, T, z, P, w);
            ASSERT_FALSE(std::isnan(independent)) << unit << " " << T;
            EXPECT_NEAR(P, independent, 1e-6 * independent) << unit << " " << T;
            equil_fluids::stationary_sum(charz, T, independent, z, w);
            double lo = 1e300, hi = 0.0;
            for (std::size_t c = 0; c < z.size(); ++c) {
                lo = std::min(lo, w[c] / z[c]);
                hi = std::max(hi, w[c] / z[c]);
            }
            EXPECT_NEAR(std::exp(pt->ln_k_min[i] - pt->ln_k_max[i]) / (lo / hi), 1.0, 1e-6) << unit << " " << T;
            ++checked;
        }
        EXPECT_GT(checked, 20) << unit;
    }
}

// The printed table: every row's densities are MW P / (R T Z) of its own printed columns (to
// the rounding of six printed digits in five numbers), one row per recorded point.
TEST_F(SixComponentEnvelope, printed_densities_are_mw_p_over_r_t_z_of_their_row)
{
    const std::string out = run_->output();
    const std::size_t head = out.find("Liq Den (g/cm3)");
    ASSERT_NE(head, std::string::npos) << out;
    std::istringstream lines(out.substr(out.find('\n', out.find('\n', head) + 1) + 1));
    const double R = 8314.46261815324;
    std::size_t rows = 0;
    for (std::string line; std::getline(lines, line) && !line.empty(); ++rows) {
        std::istringstream words(line);
        double t, p, x, zl, zg, mwl, mwg, rhol, rhog, k;
        ASSERT_TRUE(words >> t >> p >> x >> zl >> zg >> mwl >> mwg >> rhol >> rhog >> k) << line;
        EXPECT_NEAR(mwl * p * 1e5 / (R * t * zl) / 1000.0 / rhol, 1.0, 5e-5) << line;
        EXPECT_NEAR(mwg * p * 1e5 / (R * t * zg) / 1000.0 / rhog, 1.0, 5e-5) << line;
    }
    EnvPT* pt = first_pt_tracer(run_->lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_EQ(rows, pt->point_count());
}

TEST(EnvelopeTrace, one_distinct_component_gives_the_vapour_pressure_curve)
{
    // Methane alone, and methane with a copy of itself.
    const std::string head = "Comp   MW        Tc        Pc         AF\n"
                             "                 K         Pa\n"
                             "C1     16.0425   190.555   4598837    0.01131\n";
    const std::string one = "CHAR ONE\n" + head + "END\nMIX FEED 1\n";
    const std::string twins = "CHAR TWO\n" + head + "C1B    16.0425   190.555   4598837    0.01131\nEND\nMIX FEED 0.3 0.7\n";
    for (const std::string& fluid : {one, twins}) {
        LabRun run(fluid + "TEMP 150 K\nPRES 10 BAR\nP-T\nVAPP 150 K\n");
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        EXPECT_TRUE(pt->single_component);
        EXPECT_TRUE(pt->incomplete.empty()) << pt->incomplete;
        ASSERT_GT(pt->point_count(), 10u);
        EXPECT_NEAR(pt->temperatures[0].value, 190.555, 1e-5);
        EXPECT_NEAR(pt->pressures[0].value, 4598837.0, 1.0);
        double t = 0.0, p = 0.0;
        ASSERT_TRUE(read_point(out, "Critical Point", t, p)) << out;
        EXPECT_NEAR(t, 190.555, 1e-3);
        EXPECT_NEAR(p, 45.98837, 1e-4);
        EXPECT_NEAR(pt->pressures.back().value, pt->lower_pressure.value, 1e-12 * pt->lower_pressure.value);
        // The row at 150 K against the vapour-pressure command after the envelope.
        double at150 = 0.0;
        for (std::size_t i = 0; i < pt->point_count(); ++i)
            if (pt->temperatures[i].value == 150.0) at150 = pt->pressures[i].value;
        PVTCell& cell = run.lab.cell();
        EXPECT_NEAR(at150, cell.pressure.value, 1e-9 * at150);
        EXPECT_EQ(out.find("Liq Mole Frac"), std::string::npos);
        EXPECT_EQ(out.find("Kmin/Kmax"), std::string::npos);
    }
}

// A tracer that records nothing: the trace cannot be completed.
class RefusingEnvelope : public EnvPT {
public:
    bool record_point(PVTCell&, double) override { return false; }
};

TEST(EnvelopeTrace, a_trace_without_points_is_an_error_and_the_run_goes_on)
{
    LabRun run(kSixFluid + "TESTPT\nFLASH\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("ERROR: Doubtful results from phase envelope 1  #"), std::string::npos) << out;
    EXPECT_NE(out.find("The phase envelope is incomplete: its trace stopped at"), std::string::npos) << out;
    EXPECT_NE(out.find("because no point of the saturation boundary was found"), std::string::npos) << out;
    EXPECT_NE(out.find("Flash Calculation 1"), std::string::npos) << out;
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_EQ(run.writer.report_threshold, 1);
}

// Traces that start but cannot be completed, on fluids that really stop them: helium's
// vapour pressure is still 0.1 bar at 2.5 K, the last grid temperature above 0 K (a loop
// bound); for helium and hydrogen with traces of heavier components (1e-100 of each: at
// amount 0 they are absent, and the pair's trace is complete), the saturation searches below
// the dew-point branch fail at every temperature down to 0 K. (The second mixture once stepped its dew-point temperature search
// past 0 K, a fatal message that ended the run.) Each prints the points found, gives the
// error verdict with where the trace stopped and why, and the run goes on.
TEST(EnvelopeTrace, an_incomplete_trace_prints_its_points_with_an_error_and_the_run_goes_on)
{
    const std::string helium = "CHAR HE\nComp   MW        Tc        Pc         AF\n                 K         Pa\n"
                               "HE     4.0026    5.19      227000     -0.39\nEND\nMIX FEED 1\n";
    const std::string five = "CHAR MIXT\nComp   MW        Tc        Pc         AF\n                 K         Pa\n"
                             "HE     4.0026    5.19      227000     -0.39\n"
                             "H2     2.016     33.19     1313000    -0.216\n"
                             "N2     28.014    126.2     3400000    0.0372\n"
                             "C1     16.0425   190.555   4598837    0.01131\n"
                             "NC10   142.286   617.6     2107600    0.49\nEND\n";
    struct Case {
        std::string fluid;
        const char* reason;
        bool points;
    };
    const Case cases[] = {
        {helium, "because the vapour pressure did not fall below the lowest pressure of the trace.\n", true},
        {five + "MIX FEED 0.5 0.5 1e-100 1e-100 1e-100\n",
         "because no saturation pressure was found below the dew-point branch.\n", false},
        // The decane of 1e-100 splits off at every pressure the searches reach: no point is
        // its dew point (the rows once printed had K of decane 1e-244, 1e144 times too small).
        {five + "MIX FEED 0.2 0.8 1e-100 1e-100 1e-100\n",
         "because no saturation pressure was found below the dew-point branch.\n", false},
    };
    for (const Case& c : cases) {
        LabRun run(c.fluid + "TEMP 20 K\nPRES 1 BAR\nP-T\nFLASH\n", false);
        ASSERT_NO_THROW(run.run()) << c.fluid << run.output();
        const std::string out = run.output();
        EnvPT* pt = first_pt_tracer(run.lab);
        ASSERT_NE(pt, nullptr);
        const std::size_t verdict = out.find("ERROR: Doubtful results from phase envelope 1  #");
        ASSERT_NE(verdict, std::string::npos) << out;
        // Where: the cell's temperature and pressure when it stopped; why: the reason.
        const std::size_t where = out.find("The phase envelope is incomplete: its trace stopped at ", verdict);
        ASSERT_NE(where, std::string::npos) << out;
        double t = 0.0, p = 0.0;
        EXPECT_EQ(std::sscanf(out.c_str() + where + 55, "%lf K and %lf bar\n", &t, &p), 2) << out;
        EXPECT_NE(out.find(c.reason, where), std::string::npos) << out;
        EXPECT_FALSE(pt->incomplete.empty());
        EXPECT_EQ(run.counters.errors, 1) << out;
        EXPECT_EQ(run.writer.report_threshold, 1);
        EXPECT_NE(out.find("Flash Calculation 1", verdict), std::string::npos) << out;
        // The points found, one printed row each, all finite, before the verdict.
        EXPECT_EQ(pt->point_count() > 0, c.points) << c.fluid;
        const std::size_t head = out.find("Liq Den (g/cm3)");
        EXPECT_EQ(head != std::string::npos, c.points) << out;
        if (head == std::string::npos) continue;
        EXPECT_LT(head, verdict);
        std::istringstream lines(out.substr(out.find('\n', out.find('\n', head) + 1) + 1));
        std::size_t rows = 0;
        for (std::string line; std::getline(lines, line) && !line.empty(); ++rows)
            EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(rows, pt->point_count()) << out;
        for (std::size_t i = 0; i < pt->point_count(); ++i)
            EXPECT_TRUE(std::isfinite(pt->pressures[i].value) && std::isfinite(pt->temperatures[i].value)) << i;
    }
    // Helium: the critical point (to the cell's critical-point search), then the vapour
    // pressures at 5 K and 2.5 K (bar) computed
    // independently from equal fugacities of the two Peng-Robinson roots (pr_vapour_pressure.py).
    LabRun run(helium + "TEMP 4 K\nPRES 1 BAR\nP-T\n");
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    ASSERT_EQ(pt->point_count(), 3u);
    const double t[] = {5.19, 5.0, 2.5};
    const double p[] = {2.27, 1.993296392, 0.1012905381};
    const double tolerance[] = {1e-7, 1e-9, 1e-9};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pt->temperatures[i].value, t[i], tolerance[i] * t[i]) << i;
        EXPECT_NEAR(pt->pressures[i].value / 1e5, p[i], tolerance[i] * p[i]) << i;
    }
}

const RegisterKey<EOSLab, RefusePT_Data> refuse_key{"TESTPT"};

}  // namespace

template <>
void UserCmd<EOSLab, RefusePT_Data>::parse(Reader& in, const std::string&)
{
    tracer = DynPtr<EnvPT>(new RefusingEnvelope());
    tracer->parse(*this, *owner, in);
}

template <>
void UserCmd<EOSLab, RefusePT_Data>::reset(Writer& out)
{
    tracer->reset(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, RefusePT_Data>::execute(Writer& out)
{
    tracer->run(*this, *owner, out);
}

}  // namespace torquinal
