#include "equil_fluids.h"
#include "writings.h"

#include "base/num_constants.h"
#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "io/file.h"
#include "io/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

// The six-component reference fluid on a cell, with its feed or the one given.
struct Fluid : CellFixture {
    explicit Fluid(const std::vector<double>& feed = kSixFeed) : CellFixture(six_component(), feed) {}
};

// Peng-Robinson written out here, independently of the model classes:
// a_i = 0.45723553 R^2 Tc^2/Pc alpha, b_i = 0.07779607 R Tc/Pc,
// alpha = (1 + m (1 - sqrt(T/Tc)))^2, m = 0.37464 + 1.54226 w - 0.26992 w^2 (w <= 0.49).
constexpr double kR = 8314.46261815324;
constexpr double kOmegaA = 0.4572355289213822;   // from the cubic's critical conditions
constexpr double kOmegaB = 0.07779607390388846;

double ratio_over_critical(double T, const std::vector<double>& x)
{
    double a = 0.0, b = 0.0;
    std::vector<double> sqrt_a(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const CompData& c = kSixComponents[i];
        const double m = 0.37464 + 1.54226 * c.af - 0.26992 * c.af * c.af;
        const double s = 1.0 + m * (1.0 - std::sqrt(T / c.tc_K));
        sqrt_a[i] = std::sqrt(kOmegaA * kR * kR * c.tc_K * c.tc_K / c.pc_Pa) * s;
        b += x[i] * kOmegaB * kR * c.tc_K / c.pc_Pa;
    }
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j) a += x[i] * x[j] * sqrt_a[i] * sqrt_a[j];
    return a / (b * kR * T) - kOmegaA / kOmegaB;
}

TEST(CriticalTemperatures, average_is_the_closed_form)
{
    Fluid fluid;
    fluid.cell.temperature.value = 300.0;
    fluid.cell.average_critical_temperature();
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < kSixFeed.size(); ++i) {
        num += kSixFeed[i] * kSixComponents[i].tc_K * kSixComponents[i].tc_K / kSixComponents[i].pc_Pa;
        den += kSixFeed[i] * kSixComponents[i].tc_K / kSixComponents[i].pc_Pa;
    }
    EXPECT_NEAR(fluid.cell.temperature.value, num / den, 1e-12 * num / den);
}

TEST(CriticalTemperatures, criterion_root_is_approached_from_below)
{
    // Bisection on the criterion written out above, to the last bit.
    double lo = 100.0, hi = 1000.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (ratio_over_critical(mid, kSixFeed) > 0.0 ? lo : hi) = mid;
    }
    Fluid fluid;
    fluid.cell.critical_temperature();
    const double T = fluid.cell.temperature.value;
    EXPECT_LE(T, lo);
    EXPECT_LT((lo - T) / lo, 1e-8);
    EXPECT_TRUE(fluid.errors.empty());
}

TEST(VaporPressure, pure_component_roots_have_equal_fugacity)
{
    // Methane alone: the other components at exactly 0 are floored and absent.
    Fluid fluid({1.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    fluid.set_conditions(150.0, 1e5);
    fluid.cell.vapor_pressure();
    const double P = fluid.cell.pressure.value;
    // Own calculation: equal fugacities of pure methane at 150 K, 1.0473500315129668 MPa.
    EXPECT_NEAR(P / 1047350.0315129668, 1.0, 1e-9);
    EXPECT_TRUE(fluid.errors.empty());

    const EOS& eos = *fluid.charz->eos();
    ErrorList errors;
    PtrTo<EOS_T_Parms> t = fluid.charz->t_parms(150.0);
    double ln_phi[2];
    for (int root = 0; root < 2; ++root) {
        PtrTo<EOS_C_Parms> c = eos.make_c_parms(*t, errors);
        eos.set_pressure(*c, P);
        eos.set_composition(*c, std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0, 0.0});
        int request = root == 0 ? -1 : 1, label = 0;
        eos.solve_z(*c, request, label, 0);
        std::vector<double> v(6);
        eos.ln_fugacity(*c, v);
        ln_phi[root] = v[0];
    }
    EXPECT_LT(std::fabs(ln_phi[0] - ln_phi[1]), 1e-10);
    // Two coexisting phases of the feed's composition; below its vapour pressure (the cell
    // was at 1 bar) the feed is vapour.
    EXPECT_EQ(fluid.cell.vapor.amount, 1.0);
    EXPECT_EQ(fluid.cell.liquid.amount, 0.0);
    EXPECT_LT(fluid.cell.liquid.z, 0.2);
    EXPECT_GT(fluid.cell.vapor.z, 0.6);
}

TEST(VaporPressure, none_above_the_critical_temperature)
{
    Fluid fluid({1.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    fluid.cell.temperature.value = 250.0;   // methane's Tc is 190.555 K
    fluid.cell.vapor_pressure();
    EXPECT_TRUE(fluid.has_message("No vapor pressure exists at or above the critical temperature"));
    EXPECT_LE(fluid.cell.liquid.amount * fluid.cell.vapor.amount, 0.0);

    fluid.errors.clear();
    fluid.cell.pressure.value = 0.0;
    EXPECT_FALSE(fluid.cell.saturation_pressure(1));
    EXPECT_TRUE(fluid.has_message("No vapor pressure exists at or above the critical temperature"));
}

TEST(VaporPressure, single_present_component_saturation_is_its_vapour_pressure)
{
    Fluid fluid({1.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    fluid.set_conditions(150.0, 0.0);
    EXPECT_TRUE(fluid.cell.dew_point_pressure());
    EXPECT_NEAR(fluid.cell.pressure.value / 1047350.0315129668, 1.0, 1e-9);
    // A dew-point request shows the feed as the vapour.
    EXPECT_EQ(fluid.cell.vapor.amount, 1.0);
}

TEST(ConvergencePressure, phases_become_identical)
{
    Fluid fluid;
    fluid.set_conditions(350.0, 5e6);
    fluid.cell.flash();
    const double start_difference = fluid.cell.phase_difference();
    ASSERT_GT(start_difference, 0.1);
    fluid.errors.clear();
    fluid.cell.pressure.value = 5e6;
    ASSERT_TRUE(fluid.cell.convergence_pressure());
    const double P = fluid.cell.pressure.value;
    EXPECT_GT(P, 5e6);
    EXPECT_LT(P, 2.0 * 10132500000.0);
    EXPECT_LT(fluid.cell.phase_difference(), 0.02 * start_difference);
}

TEST(ConvergencePressure, single_phase_start_searches_the_saturation_pressure_first)
{
    Fluid fluid;
    fluid.set_conditions(300.0, 3e7);   // above the bubble point, 121.7 bar
    EXPECT_TRUE(fluid.cell.convergence_pressure());
    EXPECT_GT(fluid.cell.pressure.value, 12170667.0);
}

// What an earlier calculation can leave in the cell: conditions far outside the search's
// range, K-values and phases of another temperature, a failed search.
struct PriorState {
    const char* name;
    void (*run)(CellFixture&);
};

const PriorState kPriorStates[] = {
    {"fresh cell", [](CellFixture&) {}},
    {"flash 190.5 K 10 bar", [](CellFixture& f) { f.flash(190.5, 1e6); }},
    {"flash 150 K 1 bar", [](CellFixture& f) { f.flash(150.0, 1e5); }},
    {"flash 300 K 1000 bar", [](CellFixture& f) { f.flash(300.0, 1e8); }},
    {"flash 1 K 1e6 bar", [](CellFixture& f) { f.flash(1.0, 1e11); }},
    {"flash 1e-3 K 1e-100 bar", [](CellFixture& f) { f.flash(1e-3, 1e-95); }},
    {"saturation pressure at 5000 K",
     [](CellFixture& f) {
         f.set_conditions(5000.0, 1e5);
         f.cell.saturation_pressure(1);
     }},
    {"dew point at 1 K",
     [](CellFixture& f) {
         f.set_conditions(1.0, 1e5);
         f.cell.dew_point_pressure();
     }},
    {"pressure 1e300 bar", [](CellFixture& f) { f.set_conditions(300.0, 1e305); }},
    {"pressure 1e-6 bar", [](CellFixture& f) { f.set_conditions(300.0, 0.1); }},
    {"pressure 50 bar", [](CellFixture& f) { f.set_conditions(300.0, 5e6); }},
};

// Library critical data (Tc K, Pc Pa, omega, MW), every interaction parameter 0.
constexpr CompData kLibH2O{"H2O", 647.14, 22064000.0, 0.344, 18.015};
constexpr CompData kLibNC10{"N-C10", 617.7, 2110000.0, 0.49, 142.285};
constexpr CompData kLibC1{"C1", 190.56, 4599000.0, 0.011, 16.043};
constexpr CompData kLibC3{"C3", 369.83, 4248000.0, 0.152, 44.097};

struct ConvergenceCase {
    const char* name;
    FluidData fluid;
    double T;
    double p_expected;  // Pa; 0: none below the search's upper limit; negative: not checked here
};

// The convergence pressure of a feed at T, run after each prior state: the same pressure and
// K-values every time, and the right verdict. A binary's flash K-values depend on T and P only,
// so they meet 1 at the binary's critical point at T, whatever the feed: 95.6596031822 bar at
// 300 K and 93.7165972377 bar at 250 K for methane/propane (tests/equil/convergence_pressure.py;
// the state shown, the split whose ln K span 0.01, lies within 2e-5 below it). Water/
// n-decane/methane 0.5/0.3/0.2 has none: a nearly pure water phase splits from the feed at
// every pressure from below 301.987 bar (where its gas and oil meet, which the search found
// from some earlier states) up to twice the upper limit, so its split never becomes trivial.
TEST(ConvergencePressure, same_answer_whatever_the_cell_held)
{
    const FluidData c1_c3{"c1_c3", {kLibC1, kLibC3}, {0.5, 0.5}};
    const FluidData water_decane_methane{"water_decane_methane", {kLibH2O, kLibNC10, kLibC1}, {0.5, 0.3, 0.2}};
    const ConvergenceCase cases[] = {
        {"six-component fluid at 350 K", six_component(), 350.0, -1.0},
        {"methane/propane at 300 K", c1_c3, 300.0, 9565960.31822},
        {"methane/propane 0.3/0.7 at 250 K", {"c1_c3", {kLibC1, kLibC3}, {0.3, 0.7}}, 250.0, 9371659.72377},
        {"water/n-decane/methane at 250 K", water_decane_methane, 250.0, 0.0},
        {"water/n-decane/methane at 400 K", water_decane_methane, 400.0, 0.0},
    };
    const std::string not_found = "A convergence pressure (if one exists) could not be found\n"
                                  "because it would have exceeded the upper search limit";
    for (const ConvergenceCase& c : cases) {
        double p_first = 0.0;
        std::vector<double> ln_k_first;
        for (const PriorState& prior : kPriorStates) {
            SCOPED_TRACE(std::string(c.name) + " after " + prior.name);
            CellFixture fluid(c.fluid);
            prior.run(fluid);
            fluid.errors.clear();
            fluid.cell.temperature.value = c.T;
            const bool started = fluid.cell.convergence_pressure();
            const double P = fluid.cell.pressure.value;
            if (ln_k_first.empty()) {
                p_first = P;
                ln_k_first = fluid.cell.ln_k;
            }
            EXPECT_EQ(P, p_first);
            EXPECT_EQ(fluid.cell.ln_k, ln_k_first);
            EXPECT_TRUE(started);
            if (c.p_expected > 0.0) {
                EXPECT_NEAR(P / c.p_expected, 1.0, 2e-5);
                EXPECT_FALSE(fluid.has_message(not_found));
            } else if (c.p_expected == 0.0) {
                EXPECT_EQ(P, 2.0 * p_limit);
                EXPECT_TRUE(fluid.has_message(not_found));
            }
        }
    }
}

// Ethane/propane 0.670405/0.329595 (Peng-Robinson, kij 0), in either order. A binary's K-values
// depend on T and P only, so the split's phases become identical at the binary's critical
// point at T: 50.6052623816 bar at 320 K (two_liquid_saturation.py; the state shown, the split
// whose ln K span 0.01, lies within 1e-4 below it). The
// binary's critical temperatures all lie above ethane's, 305.4 K (310.04 K at 0.95 ethane), so
// at 300 K there is none: the followed split ends where both phases have become nearly pure
// ethane, its liquid and its vapour, at ethane's vapour pressure, 43.7674279926 bar, with
// propane's K-value at infinite dilution, 0.6720048848. Before, that end was printed as the
// convergence pressure without a word.
TEST(ConvergencePressure, a_split_that_ends_with_its_phases_apart_is_no_convergence)
{
    const std::string apart = "A convergence pressure (if one exists) could not be found\n"
                              "because the two phases were still apart where they could no longer be followed";
    const FluidData c2_c3{"c2_c3", {kC2, kC3}, {0.670405, 0.329595}};
    const FluidData c3_c2{"c3_c2", {kC3, kC2}, {0.329595, 0.670405}};
    for (const FluidData* fluid : {&c2_c3, &c3_c2}) {
        const int propane = fluid == &c2_c3 ? 1 : 0;
        SCOPED_TRACE(fluid->name);
        CellFixture at320(*fluid);
        at320.set_conditions(320.0, 0.0);
        EXPECT_TRUE(at320.cell.convergence_pressure());
        EXPECT_FALSE(at320.has_message(apart));
        EXPECT_LT(at320.cell.pressure.value, 5060526.23816);
        EXPECT_NEAR(at320.cell.pressure.value / 5060526.23816, 1.0, 1e-4);

        CellFixture at300(*fluid);
        at300.set_conditions(300.0, 0.0);
        at300.cell.convergence_pressure();
        EXPECT_TRUE(at300.has_message(apart));
        // Six printed digits need 5e-7 (the last split lies within 1e-7 of pure ethane) and K
        // 5e-6.
        EXPECT_NEAR(at300.cell.pressure.value / 4376742.79926, 1.0, 5e-7);
        EXPECT_NEAR(at300.cell.k[std::size_t(propane)], 0.6720048848, 5e-6);
    }
}

// The state shown with a convergence pressure is the followed split whose ln K span exactly
// 0.01, a few parts in a million below the pressure where the phases become identical. So close
// to that pressure the split's equations at a fixed pressure hold to rounding over spans from
// 0.0088 to 0.0102; before, the state shown was wherever the last split had stopped, and its
// K-values, compositions and phase amounts (157.04 against 157.36) changed with the component
// order, the units, the scale of the amounts and copies. Independent values: the split at span
// 0.01 by Newton's method on ln K, the vapour fraction and ln P at 40 digits
// (convergence_state.py beside this file); methane/propane's lies 1.377e-5 below its critical
// pressure at 300 K, 95.6596031822 bar (convergence_pressure.py), ethane/propane's 7.4e-5 below
// 50.6052623816 bar. The pressure to 1e-10, the K-values to 1e-12 and the phase amounts (of
// some -100 per mole of feed, a negative flash) to 1e-9 of themselves, in every writing (the
// split is solved with its residuals in extended precision: in doubles they would leave the
// pressure uncertain by some 1e-7 of itself so close to convergence).
struct ShownState {
    const char* name;
    FluidData fluid;
    double T;
    double P;               // Pa
    double beta;            // the vapour's amount per mole of feed
    std::vector<double> k;  // in the fluid's component order
};

TEST(ConvergencePressure, the_state_shown_is_the_split_of_ln_k_span_one_hundredth_however_the_fluid_is_written)
{
    const ShownState cases[] = {
        {"six-component fluid at 350 K",
         six_component(),
         350.0,
         18028632.7728101,
         -156.945528897,
         {1.00143611851942, 0.999734726584679, 0.998552931486747, 0.997393104948926, 0.996304051832226,
          0.991471662650559}},
        {"methane/propane 0.5/0.5 at 300 K",
         {"c1_c3", {kLibC1, kLibC3}, {0.5, 0.5}},
         300.0,
         9565828.63669792,
         -51.9935651692,
         {1.00377451630568, 0.993786792990087}},
        {"ethane/propane 0.670405/0.329595 at 320 K",
         {"c2_c3", {kC2, kC3}, {0.670405, 0.329595}},
         320.0,
         5060150.43157937,
         -117.365315034,
         {1.0016637156578, 0.991696995159577}},
        {"C1/C3/NC10 0.6/0.3/0.1 at 300 K",
         {"c1_c3_c10", {kC1, kC3, kNC10}, {0.6, 0.3, 0.1}},
         300.0,
         18116304.7138557,
         -167.793114302,
         {1.00107511962816, 0.998110843461664, 0.991114255758284}},
    };
    for (const ShownState& c : cases) {
        for (const Writing& w : kWritings) {
            SCOPED_TRACE(std::string(c.name) + " " + w.what);
            double T = c.T;
            CellFixture f(w.rewrite(c.fluid, T));
            f.set_conditions(T, 0.0);
            ASSERT_TRUE(f.cell.convergence_pressure());
            // No warning but that of the scaled amounts.
            for (const auto& m : f.errors.messages) EXPECT_EQ(m->text, "The feed stream was altered by normalization");
            EXPECT_NEAR(f.cell.pressure.value / c.P, 1.0, 1e-10);
            EXPECT_NEAR(f.cell.vapor.amount / c.beta, 1.0, 1e-9);
            double lo = DBL_MAX, hi = -DBL_MAX;
            for (int i = 0; i < f.charz->count(); ++i) {
                // A copy carries its component's name with a final "2".
                const std::string name = f.charz->component(i).name.name();
                std::size_t j = 0;
                while (j < c.fluid.comps.size() && name != c.fluid.comps[j].name &&
                       name != std::string(c.fluid.comps[j].name) + "2")
                    ++j;
                ASSERT_LT(j, c.fluid.comps.size()) << name;
                EXPECT_NEAR(f.cell.k[std::size_t(i)] / c.k[j], 1.0, 1e-12) << name;
                lo = std::min(lo, f.cell.ln_k[std::size_t(i)]);
                hi = std::max(hi, f.cell.ln_k[std::size_t(i)]);
            }
            EXPECT_NEAR(hi - lo, 0.01, 1e-12);
        }
    }
}

TEST(SaturationTemperature, secant_meets_the_pressure)
{
    Fluid fluid;
    fluid.set_conditions(290.0, 12170667.022537904);   // the bubble-point pressure at 300 K
    EXPECT_TRUE(fluid.cell.saturation_temperature(1));
    EXPECT_NEAR(fluid.cell.temperature.value, 300.0, 1e-5);

    fluid.set_conditions(290.0, 0.0);
    EXPECT_FALSE(fluid.cell.saturation_temperature(1));
    EXPECT_EQ(fluid.cell.temperature.value, 290.0);
}

// Water, CO2 and methane 40/50/10 (the library's critical data, kij 0) at 190.5 K: the dew
// point is 0.100914543 Pa (1.00914543e-6 bar; mpmath Peng-Robinson, Newton on ln K and ln P
// from the program's point, the incipient liquid nearly pure water).
FluidData water_gas()
{
    return {"water_gas",
            {{"H2O", 647.14, 22064000.0, 0.344, 18.015},
             {"CO2", 304.12, 7374000.0, 0.225, 44.01},
             {"C1", 190.56, 4599000.0, 0.011, 16.043}},
            {0.4, 0.5, 0.1}};
}

// A dew-point search from 3.3e307 Pa meets no numbers at that pressure: its iteration ends
// there as out of bounds instead of stepping to a pressure that is no number, and the search
// goes on from its own estimates to the dew point; a second search from that point finds it
// again.
TEST(DewPoint, a_search_that_meets_no_numbers_goes_on_from_its_own_estimate)
{
    CellFixture fluid(water_gas());
    fluid.set_conditions(190.5, 3.3e307);
    fluid.cell.dew_point_pressure();
    EXPECT_NEAR(fluid.cell.pressure.value, 0.100914543, 1e-6 * 0.100914543);
    EXPECT_TRUE(fluid.cell.dew_point_pressure());
    EXPECT_NEAR(fluid.cell.pressure.value, 0.100914543, 1e-6 * 0.100914543);
}

TEST(RestoreAndCheck, single_phase_snapshot_comes_back_unchanged)
{
    Fluid fluid;
    fluid.set_conditions(300.0, 3e7);
    fluid.cell.flash();
    ASSERT_EQ(fluid.cell.phase_count, 0);
    TPzSet snapshot(fluid.cell);
    fluid.cell.pressure.value = 5e6;
    fluid.cell.temperature.value = 350.0;
    fluid.cell.flash();
    fluid.cell.restore_and_check(snapshot);
    EXPECT_EQ(fluid.cell.pressure.value, 3e7);
    EXPECT_EQ(fluid.cell.phase_count, 0);
    EXPECT_EQ(fluid.cell.init2, Init2::newton);
    EXPECT_EQ(fluid.cell.test1, TestLevel::suspected);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fluid.cell.k[std::size_t(i)], 1.0);
}

// ln f_i(new) - ln f_i(ref) = -M_i g dh / (R T): the fugacities of the graded fluid.
TEST(Segregation, fugacities_follow_the_gravity_potential)
{
    const double kGravity = 9.80665;
    Fluid fluid;
    fluid.set_conditions(350.0, 3e7);
    const double P0 = fluid.cell.pressure.value;
    const EOS& eos = *fluid.charz->eos();
    PtrTo<EOS_T_Parms> t = fluid.charz->t_parms(350.0);
    auto ln_fugacities = [&](const std::vector<double>& x, double P) {
        ErrorList errors;
        PtrTo<EOS_C_Parms> c = eos.make_c_parms(*t, errors);
        eos.set_pressure(*c, P);
        eos.set_composition(*c, x);
        int request = 0, label = 0;
        eos.solve_z(*c, request, label, 0);
        std::vector<double> v(x.size());
        eos.ln_fugacity(*c, v);
        eos.add_pressure_term(*c, v, 1.0);
        for (std::size_t i = 0; i < x.size(); ++i) v[i] += std::log(x[i] * P);
        return v;
    };
    const std::vector<double> reference = ln_fugacities(kSixFeed, P0);

    double height = 150.0;
    fluid.cell.elevate(height, 1.0, false, Init2::newton);
    EXPECT_EQ(height, 150.0);
    EXPECT_EQ(fluid.cell.depth.value, -150.0);
    const double P = fluid.cell.pressure.value;
    EXPECT_LT(P, P0);
    std::vector<double> x(fluid.cell.feed->moles().begin(), fluid.cell.feed->moles().end());
    const std::vector<double> graded = ln_fugacities(x, P);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(graded[i] - reference[i], -kSixComponents[i].mw * kGravity * 150.0 / (kR * 350.0), 1e-10);
    // Lighter components gather upward.
    EXPECT_GT(x[0], kSixFeed[0]);
    EXPECT_LT(x[5], kSixFeed[5]);
}

TEST(Segregation, zero_damping_keeps_the_composition_and_zero_height_changes_nothing)
{
    Fluid fluid;
    fluid.set_conditions(350.0, 3e7);
    double height = -200.0;
    fluid.cell.elevate(height, 0.0, false, Init2::newton);
    EXPECT_GT(fluid.cell.pressure.value, 3e7);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(fluid.cell.feed->moles(i), kSixFeed[std::size_t(i)], 1e-15);

    Fluid still;
    still.set_conditions(350.0, 3e7);
    double none = 0.0;
    still.cell.elevate(none, 1.0, false, Init2::newton);
    EXPECT_EQ(none, 0.0);
    EXPECT_EQ(still.cell.pressure.value, 3e7);
    EXPECT_EQ(still.cell.depth.value, 0.0);
}

// Near 0 K and 0 bar the first estimate of the pressure a column's height further down is
// beyond the range of the arithmetic, and the equation of state gives no numbers there: the
// step cannot be made, with or without stopping at boundaries. The cell stays at the
// reference (the depth, the pressure and the feed), with the error, and hands that state on:
// the dew point searched after it is the one of the fluid (see water_gas).
TEST(Segregation, a_level_without_numbers_leaves_the_cell_at_the_reference)
{
    for (const bool stop : {false, true}) {
        CellFixture fluid(water_gas());
        fluid.set_conditions(1e-3, 1e-95);
        double height = -1765.3;
        EXPECT_FALSE(fluid.cell.elevate(height, 1.0, stop, Init2::stability)) << stop;
        EXPECT_EQ(height, 0.0);
        EXPECT_EQ(fluid.cell.depth.value, 0.0);
        EXPECT_EQ(fluid.cell.pressure.value, 1e-95);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(fluid.cell.feed->moles(i), water_gas().z[std::size_t(i)], 1e-15);
        EXPECT_TRUE(fluid.has_message("The fluid could not be graded from its reference state")) << stop;

        fluid.cell.temperature.value = 190.5;
        EXPECT_TRUE(fluid.cell.dew_point_pressure());
        EXPECT_NEAR(fluid.cell.pressure.value, 0.100914543, 1e-6 * 0.100914543) << stop;
    }
}

TEST(Segregation, stop_at_boundary_ends_at_the_bubble_point)
{
    // Moving up from an oil 0.3 bar above its bubble point (121.7 bar at 300 K): the bubble
    // point is met within the step, and the step ends there on the two-phase side.
    Fluid fluid;
    fluid.set_conditions(300.0, 12.2e6);
    double height = 100.0;
    fluid.cell.elevate(height, 1.0, true, Init2::newton);
    EXPECT_GT(height, 0.0);
    EXPECT_LT(height, 100.0);
    EXPECT_GE(fluid.cell.phase_count, 2);
    EXPECT_EQ(fluid.cell.depth.value, -height);
    EXPECT_LT(fluid.cell.liquid.amount * fluid.cell.vapor.amount, 1e-6);
    EXPECT_GE(fluid.cell.liquid.amount * fluid.cell.vapor.amount, 0.0);
}

TEST(Segregation, two_phase_reference_does_not_move_when_stopping)
{
    Fluid fluid;
    fluid.set_conditions(350.0, 5e6);
    double height = 100.0;
    fluid.cell.elevate(height, 1.0, true, Init2::newton);
    EXPECT_EQ(height, 0.0);
    EXPECT_EQ(fluid.cell.pressure.value, 5e6);
}

// The reference fluid at 350 K and 5 MPa with an injection stream of the given amounts, and
// an output list that captures the table.
struct EnergyTable {
    explicit EnergyTable(const std::vector<double>& injected)
    {
        fluid.set_conditions(350.0, 5e6);
        injection.reset(fluid.charz.get());
        injection.set_moles(injected, 1.0);
    }
    std::vector<std::string> lines() const
    {
        std::istringstream in(text.str());
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    }

    EnergyTable(const std::vector<double>& injected, double T_K) : EnergyTable(injected)
    {
        fluid.set_conditions(T_K, 5e6);
    }

    Fluid fluid;
    Tank injection{"INJ"};
    std::ostringstream text;
    OutFile file{text};
    OutputList list = make_output_list(&file);
};

TEST(EnergyTables, tangent_table_starts_at_the_feed)
{
    EnergyTable t({0.0, 1.0, 0.0, 0.0, 0.0, 0.0});
    t.fluid.cell.tangent_table(t.list, "Tangent Distance Calculation 1", t.injection, 10);
    const std::vector<std::string> all = t.lines();
    ASSERT_GE(all.size(), 16u);
    EXPECT_EQ(all[2], "Tangent Distance Calculation 1");
    EXPECT_EQ(all[3], std::string(30, '='));
    // Stage 0 is the feed: the distance of its own (lower) root is 0.
    std::istringstream first(all[5]);
    int stage = -1;
    double d1 = 1.0, d2 = 1.0;
    first >> stage >> d1 >> d2;
    EXPECT_EQ(stage, 0);
    EXPECT_NEAR(std::min(std::fabs(d1), std::fabs(d2)), 0.0, 1e-12);
    // The cell's K-values are the injection-to-feed ratios.
    EXPECT_NEAR(t.fluid.cell.k[1], 1.0 / 0.1, 1e-12);
    EXPECT_NEAR(t.fluid.cell.k[0], 1.4916681462400413e-154 / 0.5, 1e-166);
}

TEST(EnergyTables, gibbs_table_is_zero_at_both_ends)
{
    EnergyTable t({0.9, 0.1, 0.0, 0.0, 0.0, 0.0});
    t.fluid.cell.gibbs_table(t.list, "Gibbs Energy Calculation 1", t.injection, 20);
    std::vector<std::string> rows;
    for (const std::string& line : t.lines())
        if (line.size() == 130 && line.find("Stg") == std::string::npos) rows.push_back(line);
    ASSERT_FALSE(rows.empty());
    int ends = 0;
    for (const std::string& row : rows) {
        std::istringstream fields(row);
        int s;
        double G, F, xd, xc, g1, g2, g;
        fields >> s >> G >> F >> xd >> xc >> g1 >> g2 >> g;
        if (F == 0.0 || G == 0.0) {
            EXPECT_NEAR(g, 0.0, 1e-12) << row;
            ++ends;
        }
    }
    EXPECT_EQ(ends, 2);
    // Beyond the injection stream (no C3) the line ends at once; beyond the feed no component
    // vanishes within the extension, and the first component is named.
    EXPECT_NE(t.text.str().find("\n  Stg           Feed            Inj             C1             C3"
                                "        dGibbs1        dGibbs2         dGibbs  Rt1  Rt2 Crv1 Crv2\n"),
              std::string::npos);
}

// At 1e-120 K every cubic's terms overflow where it is evaluated: each table posts the
// Z-factor algorithm's round-off failure once per root it needed and leaves every energy
// blank, while stages, fractions and kinds are still printed.
TEST(EnergyTables, failed_roots_leave_energies_blank)
{
    struct Case {
        const char* title;
        bool gibbs;
        std::size_t width;          // of a row
        std::size_t first_energy;   // column where the energies start
        std::size_t energies;       // their count, 15 characters each
    };
    const Case cases[] = {{"Gibbs Energy Calculation 1", true, 130, 65, 3},
                          {"Tangent Distance Calculation 1", false, 55, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EnergyTable t({0.9, 0.1, 0.0, 0.0, 0.0, 0.0}, 1e-120);
        if (c.gibbs)
            t.fluid.cell.gibbs_table(t.list, c.title, t.injection, 4);
        else
            t.fluid.cell.tangent_table(t.list, c.title, t.injection, 4);
        int rows = 0;
        for (const std::string& line : t.lines()) {
            if (line.size() != c.width || line.find("Stg") != std::string::npos) continue;
            ++rows;
            EXPECT_EQ(line.substr(c.first_energy, 15 * c.energies), std::string(15 * c.energies, ' ')) << line;
            EXPECT_NE(line.find_first_not_of(' ', c.first_energy), std::string::npos) << line;
        }
        EXPECT_GE(rows, 5);
        EXPECT_EQ(t.text.str().find("nan"), std::string::npos);
        const ErrorList& errors = t.fluid.cell.errors();
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0]->text, "Z-factor algorithm failed due to round-off errors");
        EXPECT_GE(errors.messages[0]->count, rows);
        EXPECT_EQ(errors.highest_severity, 2);
    }
}

TEST(EnergyTables, silent_output_computes_nothing)
{
    EnergyTable t({0.0, 1.0, 0.0, 0.0, 0.0, 0.0});
    t.file.output_level = 0;
    t.file.threshold = 1;
    t.fluid.cell.tangent_table(t.list, "Tangent Distance Calculation 1", t.injection, 10);
    EXPECT_TRUE(t.text.str().empty());
    EXPECT_EQ(t.fluid.cell.k[1], 1.0);
}

}  // namespace
}  // namespace torquinal
