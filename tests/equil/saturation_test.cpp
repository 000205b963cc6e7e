#include "equil_fluids.h"
#include "writings.h"

#include "base/num_constants.h"
#include "equil/eos_solver.h"
#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/file.h"
#include "io/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

// The six-component Peng-Robinson fluid (classic mixing, all kij = 0, no volume translation).
struct SixComponentCell : CellFixture {
    explicit SixComponentCell(const std::vector<double>& feed = kSixFeed) : CellFixture(six_component(), feed) {}

    // A cold start: no pressure from an earlier point.
    bool saturation(double T_K, int kind)
    {
        cell.temperature.value = T_K;
        cell.pressure.value = 0.0;
        errors.clear();
        return kind < 0 ? cell.dew_point_pressure() : cell.saturation_pressure(1);
    }

    // Amount of the second phase of a flash at the cell's temperature and P (> 0 two phases).
    double split_product(double P_Pa)
    {
        cell.pressure.value = P_Pa;
        cell.flash();
        return cell.liquid.amount * cell.vapor.amount;
    }
};

// Largest |ln(z_i phi_i(z)) - ln(y_i phi_i(y))| of the feed and a phase of composition y at
// T and P, evaluated directly on the equation of state, each phase on its own stable root.
double fugacity_mismatch(Charzation& charz, double T_K, double P_Pa, const std::vector<double>& z,
                         const std::vector<double>& y)
{
    const EOS& eos = *charz.eos();
    ErrorList errors;
    PtrTo<EOS_T_Parms> t = charz.t_parms(T_K);
    const std::size_t n = z.size();
    std::vector<double> ln_f[2] = {std::vector<double>(n), std::vector<double>(n)};
    for (int p = 0; p < 2; ++p) {
        PtrTo<EOS_C_Parms> c = eos.make_c_parms(*t, errors);
        eos.set_pressure(*c, P_Pa);
        eos.set_composition(*c, p == 0 ? z : y);
        int request = 0, label = 0;
        eos.solve_z(*c, request, label, 0);
        eos.ln_fugacity(*c, ln_f[p]);
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(std::log(z[i]) + ln_f[0][i] - std::log(y[i]) - ln_f[1][i]));
    return worst;
}

// The phase of amount exactly 0 that a saturation point carries beside the feed.
std::vector<double> incipient_phase(const PVTCell& cell)
{
    const Tank& phase = cell.vapor.amount == 0.0 ? *cell.nfv : *cell.nfl;
    return std::vector<double>(phase.moles().begin(), phase.moles().end());
}

// How closely a saturation point must agree with its reference: the pressure (relative), the
// incipient mole fractions and the K-values (each relative plus absolute).
struct SaturationTolerance {
    double pressure;
    double fraction_rel, fraction_abs;
    double k_rel, k_abs;
};

// Checks a saturation point against a reference: its pressure, its layout (the feed whole, as
// the liquid of a bubble point or the vapour of a dew point, beside an incipient phase of
// amount 0), the incipient phase and the K-values (vapour over liquid).
void expect_saturation_point(const SixComponentCell& fluid, double P_Pa, bool dew,
                             const std::vector<double>& incipient, const SaturationTolerance& tol)
{
    const PVTCell& cell = fluid.cell;
    EXPECT_NEAR(cell.pressure.value / P_Pa, 1.0, tol.pressure);
    EXPECT_EQ(cell.vapor.amount, dew ? 1.0 : 0.0);
    EXPECT_EQ(cell.liquid.amount, dew ? 0.0 : 1.0);
    const Tank& incipient_tank = dew ? *cell.nfl : *cell.nfv;
    const Tank& feed_tank = dew ? *cell.nfv : *cell.nfl;
    for (std::size_t i = 0; i < 6; ++i) {
        const double x = incipient[i];
        const double z = kSixFeed[i];
        const double k = dew ? z / x : x / z;
        EXPECT_NEAR(incipient_tank.moles(int(i)), x, tol.fraction_rel * x + tol.fraction_abs) << "component " << i;
        EXPECT_NEAR(feed_tank.moles(int(i)), z, 1e-15) << "component " << i;
        EXPECT_NEAR(cell.k[i], k, tol.k_rel * k + tol.k_abs) << "component " << i;
    }
}

// Independently computed Peng-Robinson bubble points of the six-component fluid (the issue's
// reference) and the incipient vapour there (own calculation: successive substitution with
// a Newton step on ln P, converged to 1e-15 in the sum of the incipient mole numbers).
struct BubbleReference {
    double T_K;
    double P_Pa;
    std::vector<double> vapour;
};
const BubbleReference kBubbles[] = {
    {200.0, 3040912.5789373652,
     {0.9822277649624872, 0.014983123592793753, 0.0023388707047362397, 0.00038708060680323953,
      6.31456831104447e-05, 1.4450069085017128e-08}},
    {300.0, 12170667.022537904,
     {0.8336726490764413, 0.0771271638814323, 0.04498138107603856, 0.026559321149988074,
      0.016008994630221568, 0.0016504901858781246}},
};

TEST(SaturationPressure, bubble_points_match_reference)
{
    SixComponentCell fluid;
    for (const BubbleReference& ref : kBubbles) {
        SCOPED_TRACE(ref.T_K);
        ASSERT_TRUE(fluid.saturation(ref.T_K, 1));
        EXPECT_TRUE(fluid.errors.empty());
        expect_saturation_point(fluid, ref.P_Pa, false, ref.vapour, {1e-8, 1e-8, 1e-15, 1e-7, 0.0});

        std::ostringstream text;
        OutFile file(text);
        const OutputList list = make_output_list(&file);
        fluid.cell.write_flash_table(list, "Saturation Pressure Calculation 1", false, '=');
        EXPECT_NE(text.str().find("One Phase at Temperature = "), std::string::npos) << text.str();

        const double P = fluid.cell.pressure.value;
        EXPECT_GT(fluid.split_product(0.9999 * P), 0.0);
        EXPECT_LE(fluid.split_product(1.0001 * P), 0.0);
    }
}

// Every temperature from 150 K to 495 K: the upper saturation point (bubble point below the
// critical temperature, about 432.8 K, upper dew point above it) is found and verified on the
// equation of state directly, or reported as not found. An independent tangent-plane scan
// (own calculation, 1 bar steps) finds the fluid unstable at 490 K and nowhere at 490.5 K and
// above, so every point up to 490 K must be found.
TEST(SaturationPressure, sweep_finds_or_reports_every_temperature)
{
    SixComponentCell fluid;
    for (int T = 150; T <= 495; ++T) {
        SCOPED_TRACE(T);
        const bool found = fluid.saturation(T, 1);
        const double P = fluid.cell.pressure.value;
        ASSERT_TRUE(std::isfinite(P));
        ASSERT_TRUE(std::isfinite(fluid.cell.liquid.z) && std::isfinite(fluid.cell.vapor.z));
        if (!found) {
            EXPECT_GT(T, 490);
            EXPECT_TRUE(fluid.has_message("A saturation pressure (if one exists) could not be found\n"
                                          "because no two-phase pressure could be found"));
            continue;
        }
        const std::vector<double> y = incipient_phase(fluid.cell);
        double distinct = 0.0;
        for (int i = 0; i < 6; ++i) distinct = std::max(distinct, std::fabs(y[std::size_t(i)] - kSixFeed[std::size_t(i)]));
        EXPECT_GT(distinct, 1e-6);
        EXPECT_LT(fugacity_mismatch(*fluid.charz, T, P, kSixFeed, y), 1e-9);
        EXPECT_GT(fluid.split_product(0.9999 * P), 0.0);
        EXPECT_LE(fluid.split_product(1.0001 * P), 0.0);
    }
}

// The lower dew-point branch: single phase just below, two phases just above.
TEST(DewPointPressure, sweep_finds_lower_branch_or_reports)
{
    SixComponentCell fluid;
    for (int T = 150; T <= 495; T += 5) {
        SCOPED_TRACE(T);
        const bool found = fluid.saturation(T, -1);
        const double P = fluid.cell.pressure.value;
        ASSERT_TRUE(std::isfinite(P));
        if (!found) {
            EXPECT_GT(T, 490);
            EXPECT_TRUE(fluid.has_message("A dew-point pressure (if one exists) could not be found\n"
                                          "because no two-phase pressure could be found"));
            continue;
        }
        EXPECT_LT(fugacity_mismatch(*fluid.charz, T, P, kSixFeed, incipient_phase(fluid.cell)), 1e-9);
        EXPECT_LE(fluid.split_product(0.9999 * P), 0.0);
        EXPECT_GT(fluid.split_product(1.0001 * P), 0.0);
    }
}

TEST(DewPointPressure, matches_reference_below_bubble_point)
{
    // Own calculation as for the bubble points, incipient liquid in a vapour feed.
    const double kDewAt400K = 267587.93958450324;
    SixComponentCell fluid;
    ASSERT_TRUE(fluid.saturation(400.0, -1));
    EXPECT_NEAR(fluid.cell.pressure.value / kDewAt400K, 1.0, 1e-8);
    EXPECT_NEAR(fluid.cell.nfl->moles(5), 0.9402483307153445, 1e-8);
}

TEST(SaturationPressure, mixture_without_two_phase_calculations_is_not_found)
{
    SixComponentCell fluid;
    fluid.cell.init2 = Init2::off;
    EXPECT_FALSE(fluid.saturation(300.0, 1));
    EXPECT_TRUE(fluid.has_message("A saturation pressure (if one exists) could not be found\n"
                                  "because two-phase calculations are not performed"));
    EXPECT_TRUE(std::isfinite(fluid.cell.pressure.value));
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Saturation points of the six-component fluid within 0.15 K of its critical temperature,
// about 432.805 K, computed independently with 50-digit arithmetic (Newton's method on ln K and
// ln P with the trivial solution deflated, residuals below 1e-40): the pressure and the K-values
// of the incipient phase over the feed. Below the critical temperature the upper saturation
// point is a bubble point, above it a dew point, whose report shows the feed as the vapour and
// the incipient liquid beside it (K = feed over incipient phase).
struct NearCriticalReference {
    double T_K;
    double P_Pa;
    std::vector<double> incipient_over_feed;
};
const NearCriticalReference kNearCritical[] = {
    {432.655, 15225172.150564512891,
     {1.00099712384855, 1.0003026739304, 0.999802499444768, 0.999305738159927, 0.998845772020316, 0.996757697201862}},
    {432.705, 15222833.716946346263,
     {1.00066495541519, 1.0002020104218, 0.999868503620809, 0.999537215613156, 0.999230419793961, 0.997837073474344}},
    {432.755, 15220491.725927243037,
     {1.00033266129769, 1.00010114365251, 0.999934321350212, 0.999768580350536, 0.999615069425465, 0.99891757873283}},
    {432.785, 15219084.822771244145,
     {1.00013322443335, 1.00004052594887, 0.999973722408362, 0.999907345010637, 0.999845860045621, 0.999566424419752}},
    {432.855, 15215797.062139690815,
     {0.999667695380498, 0.999898799591528, 1.00006539665019, 1.00023097092027, 1.0003843737759, 1.00108198215961}},
    {432.905, 15213444.384585037083,
     {0.999335023265149, 0.999797321928669, 1.00013065381026, 1.0004619963729, 1.00076902825108, 1.00216588331134}},
};

TEST(SaturationPressure, near_the_critical_point_the_incipient_phase_is_resolved)
{
    SixComponentCell fluid;
    for (const NearCriticalReference& ref : kNearCritical) {
        SCOPED_TRACE(ref.T_K);
        ASSERT_TRUE(fluid.saturation(ref.T_K, 1));
        EXPECT_TRUE(fluid.errors.empty());
        std::vector<double> incipient(6);
        for (std::size_t i = 0; i < 6; ++i) incipient[i] = ref.incipient_over_feed[i] * kSixFeed[i];
        // Six printed digits of K need 5e-7, eight printed decimals of a fraction 5e-9.
        expect_saturation_point(fluid, ref.P_Pa, ref.T_K > 432.805, incipient, {1e-9, 0.0, 2e-9, 0.0, 2e-8});
    }
}

// Every 5 mK across the critical temperature: a saturation point with an incipient phase
// distinct from the feed, laid out as a bubble point below and as a dew point above, the
// layout changing once.
TEST(SaturationPressure, layout_changes_once_at_the_critical_temperature)
{
    SixComponentCell fluid;
    int changes = 0;
    bool was_dew = false;
    for (int i = 0; i <= 20; ++i) {
        const double T = 432.755 + 0.005 * i;
        SCOPED_TRACE(T);
        ASSERT_TRUE(fluid.saturation(T, 1));
        EXPECT_TRUE(fluid.errors.empty());
        const bool dew = fluid.cell.vapor.amount == 1.0;
        if (i > 0 && dew != was_dew) ++changes;
        was_dew = dew;
        if (std::fabs(T - 432.805) > 0.002) {
            EXPECT_EQ(dew, T > 432.805);
        }
        EXPECT_GT(std::fabs(fluid.cell.ln_k[5]), 1e-7);
    }
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// A 14-component gas condensate (Peng-Robinson 1979) whose bubble line has a narrow
// liquid-liquid-vapour strip just below it near -83.75 F. From a cold start the search first
// meets the feed's liquid spinodal, where its iterations collapse onto the feed again and again.
FluidData condensate_beside_three_phase_strip()
{
    return {"strip",
            {{"N2", 126.2, 3398000.0, 0.037, 28.014},
             {"CO2", 304.12, 7374000.0, 0.225, 44.01},
             {"C1", 190.56, 4599000.0, 0.011, 16.043},
             {"C2", 305.32, 4872000.0, 0.099, 30.07},
             {"C3", 369.83, 4248000.0, 0.152, 44.097},
             {"I-C4", 407.85, 3640000.0, 0.186, 58.123},
             {"N-C4", 425.12, 3796000.0, 0.2, 58.123},
             {"I-C5", 460.39, 3381000.0, 0.229, 72.15},
             {"N-C5", 469.7, 3370000.0, 0.252, 72.15},
             {"N-C6", 507.6, 3025000.0, 0.3, 86.177},
             {"C7", 577.311, 2924000.0, 0.30795, 107.794},
             {"C10", 671.561, 2189150.0, 0.4639, 158.344},
             {"C15", 765.262, 1587190.0, 0.67187, 231.364},
             {"C20", 859.617, 1137260.0, 0.95536, 340.0}},
            {0.005, 0.02, 0.75, 0.085, 0.05, 0.01, 0.02, 0.008, 0.01, 0.012, 0.014597, 0.010606, 0.003532,
             0.001264},
            {{0, 2, 0.025}, {1, 2, 0.105}}};
}

// condensate_bubble_point.py (beside this file): the bubble pressure and the K-values of the
// lightest and the heaviest component.
struct StripBubble {
    double T_F;
    double P_Pa;
    double k_n2, k_c20;
};
const StripBubble kStripBubbles[] = {
    {-83.76, 6380205.594, 1.504814186, 5.401759808e-03},
    {-83.75, 6381699.507, 1.504471096, 5.423305573e-03},
    {-83.73, 6384687.572, 1.503787713, 5.466468516e-03},
};

TEST(SaturationPressure, bubble_point_beside_a_three_phase_strip_from_a_cold_start)
{
    FluidData fluid = condensate_beside_three_phase_strip();
    double sum = 0.0;
    for (double z : fluid.z) sum += z;
    for (double& z : fluid.z) z /= sum;
    CellFixture f(fluid);
    for (const StripBubble& ref : kStripBubbles) {
        SCOPED_TRACE(ref.T_F);
        f.set_conditions((ref.T_F - 32.0) / 1.8 + 273.15, 0.0);
        f.errors.clear();
        ASSERT_TRUE(f.cell.saturation_pressure(1));
        EXPECT_TRUE(f.errors.empty());
        // Six printed digits (925.587 psia) need about 3e-7; the script's residuals allow 1e-9.
        EXPECT_NEAR(f.cell.pressure.value / ref.P_Pa, 1.0, 1e-9);
        EXPECT_EQ(f.cell.liquid.amount, 1.0);
        EXPECT_NEAR(f.cell.k[0] / ref.k_n2, 1.0, 1e-7);
        EXPECT_NEAR(f.cell.k[13] / ref.k_c20, 1.0, 1e-7);
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Above the cricondentherm the dew-point search scans down from the pressure at which the feed
// is stable, coming back to that pressure after each scanned one: the feed's test there is made
// once, not again on each return (about 1,100 of the 2,400 feed evaluations it took before).
TEST(DewPointPressure, a_search_returning_to_a_stable_pressure_does_not_test_it_again)
{
    SixComponentCell fluid;
    EXPECT_FALSE(fluid.saturation(492.5, -1));
    EXPECT_TRUE(fluid.has_message("A dew-point pressure (if one exists) could not be found\n"
                                  "because no two-phase pressure could be found"));
    EXPECT_LT(fluid.cell.eval_count, 1800);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Methane-propane (Peng-Robinson, kij 0) between its critical temperature and its
// cricondentherm, where the feed has an upper and a lower dew point and the two-phase window
// between them narrows to nothing at the cricondentherm. binary_dew_points.py (beside this
// file) solves the dew-point conditions in 40-digit arithmetic and confirms each point by the
// feed's smallest tangent-plane distance 1e-5 below (negative) and above (not negative):
// critical points 346.2947 K (30/70), 321.5389 K (50/50), 304.5327 K (60/40); cricondentherms
// 348.4118 K, 329.0988 K, 316.9331 K.
struct RetrogradeDewPoint {
    double z_c1;
    double T_K;
    double P_Pa;
};
const RetrogradeDewPoint kRetrogradeDewPoints[] = {
    {0.3, 346.3, 6635156.1266},    // 5 mK above the critical temperature
    {0.3, 347.95, 6388592.37563},
    {0.3, 348.15, 6323866.30147},
    {0.3, 348.4, 6153009.32861},   // 12 mK below the cricondentherm
    {0.5, 321.6, 8521005.71636},   // printed 85.2101 bar: 7e-6 bar above a rounding boundary
    {0.5, 327.1, 7906277.76216},
    {0.5, 327.475, 7824370.9565},
    {0.5, 327.6, 7794277.69873},
    {0.5, 329.0, 7186154.57373},
    {0.5, 329.05, 7117792.05983},  // 49 mK below the cricondentherm
    {0.6, 315.4, 8180779.55773},
    {0.6, 315.9, 8012296.21551},
};

// A search started cold (a new cell) finds the upper dew point where one started next to it
// would: before, some returned the feed itself at hundreds of bar as its incipient phase, with
// a warning about a critical point kelvins away, and others stepped over the narrow window and
// found no two-phase pressure at all.
TEST(SaturationPressure, cold_searches_find_the_upper_dew_points_of_a_retrograde_binary)
{
    for (const RetrogradeDewPoint& ref : kRetrogradeDewPoints) {
        SCOPED_TRACE(testing::Message() << ref.z_c1 << " C1 at " << ref.T_K << " K");
        CellFixture f({"C1-C3", {kC1, kC3}, {ref.z_c1, 1.0 - ref.z_c1}});
        f.set_conditions(ref.T_K, 0.0);
        // As the saturation-pressure command searches.
        f.cell.seek_narrow_window = true;
        ASSERT_TRUE(f.cell.saturation_pressure(1));
        EXPECT_TRUE(f.errors.empty());
        // Six printed digits need 5e-7 (less next to a rounding boundary); the reference's
        // residuals are below 1e-28.
        EXPECT_NEAR(f.cell.pressure.value / ref.P_Pa, 1.0, 1e-8);
        // Laid out as a dew point, with an incipient liquid richer in propane than the feed.
        EXPECT_EQ(f.cell.vapor.amount, 1.0);
        EXPECT_LT(f.cell.nfl->moles(0), ref.z_c1 - 1e-5);
        // The flash agrees: two phases just below, one just above (where a negative flash
        // may show its one-sided split).
        f.flash(ref.T_K, ref.P_Pa * (1.0 - 1e-4));
        EXPECT_EQ(f.cell.phase_count, 2);
        f.flash(ref.T_K, ref.P_Pa * (1.0 + 1e-4));
        EXPECT_LT(f.cell.phase_count, 2);
    }
}

// Binaries next to their critical points, with the critical data of the test decks (PR, kij 0,
// no volume translation): CO2/C3 30/70 between its critical temperature (355.2938 K) and its
// cricondentherm (355.5348 K), where the two-phase window in pressure is a few per cent wide
// or less, and N2/C1 10/90 from 2 mK above its critical temperature (185.7785 K). Upper dew
// points from tests/equil/near_critical_saturation.py: the dew-point conditions solved in
// 40-digit arithmetic on the dew curve walked out from the critical point, each confirmed by
// the feed's smallest tangent-plane distance 2e-7 below it (negative) and above it (not
// negative).
const CompData kCO2Deck{"CO2", 304.13, 7377300.0, 0.225, 44.01};
const CompData kN2Deck{"N2", 126.2, 3394390.0, 0.0377, 28.014};

struct NearCriticalBinaryPoint {
    const char* name;
    CompData light, heavy;
    double z_light;
    double T_K;
    double P_Pa;
    double k_light;   // incipient liquid's K-value of the light component, z / x
};
const NearCriticalBinaryPoint kNearCriticalBinaryPoints[] = {
    {"CO2-C3", kCO2Deck, kC3, 0.3, 355.3, 5378864.58303, 1.00076009171},      // 6 mK above Tc
    {"CO2-C3", kCO2Deck, kC3, 0.3, 355.3848, 5371209.73413, 1.0124377585},   // window 2.3 % wide
    {"CO2-C3", kCO2Deck, kC3, 0.3, 355.4625, 5359585.27447, 1.02690200317},
    {"CO2-C3", kCO2Deck, kC3, 0.3, 355.52, 5341635.07031, 1.04526638472},     // 15 mK below the cricondentherm
    {"CO2-C3", kCO2Deck, kC3, 0.3, 355.534, 5328341.02136, 1.05706819211},    // 0.85 mK below it
    {"CO2-C3", kCO2Deck, kC3, 0.3, 355.5345, 5326744.38466, 1.05841190268},
    {"N2-C1", kN2Deck, kC1, 0.1, 185.7805, 4785909.6587, 1.00081548476},      // 2 mK above Tc
    {"N2-C1", kN2Deck, kC1, 0.1, 185.7824, 4785837.57586, 1.00159854126},
    {"N2-C1", kN2Deck, kC1, 0.1, 185.79, 4785501.41419, 1.00484949073},
    {"N2-C1", kN2Deck, kC1, 0.1, 185.8285, 4781885.7117, 1.02607076498},
};

// A search started cold finds the upper dew point where the window in pressure is narrower
// than any pressure it tries and where its stability tests see no trial phase but the feed,
// up to the cricondentherm, where the two saturation points of the band close in on each other:
// before, the first of these said the search did not converge, the next ones that no
// two-phase pressure could be found, and the N2-C1 ones showed the feed itself.
TEST(SaturationPressure, next_to_the_critical_point_a_cold_search_finds_the_upper_dew_point)
{
    for (const NearCriticalBinaryPoint& ref : kNearCriticalBinaryPoints) {
        SCOPED_TRACE(testing::Message() << ref.name << " at " << ref.T_K << " K");
        CellFixture f({ref.name, {ref.light, ref.heavy}, {ref.z_light, 1.0 - ref.z_light}});
        f.set_conditions(ref.T_K, 0.0);
        f.cell.seek_narrow_window = true;
        ASSERT_TRUE(f.cell.saturation_pressure(1));
        EXPECT_TRUE(f.errors.empty());
        // Six printed digits need 5e-7; the reference's residuals are below 1e-28.
        EXPECT_NEAR(f.cell.pressure.value / ref.P_Pa, 1.0, 5e-8);
        EXPECT_EQ(f.cell.vapor.amount, 1.0);
        // Six printed digits of K need 5e-6. So close to the critical point the rounding of
        // the sum condition leaves K uncertain by up to about 5e-7 (at 2 mK from it).
        EXPECT_NEAR(ref.z_light / f.cell.nfl->moles(0), ref.k_light, 1e-6);
        // The flash of a new cell agrees: two phases below, one just above.
        for (const double offset : {-1e-3, 1e-4}) {
            CellFixture g({ref.name, {ref.light, ref.heavy}, {ref.z_light, 1.0 - ref.z_light}});
            g.flash(ref.T_K, ref.P_Pa * (1.0 + offset));
            EXPECT_EQ(g.cell.phase_count == 2, offset < 0.0);
        }
    }
}

// C1-CO2 90/10 50 and 61 mK above its critical temperature (207.4787 K): the search converges
// on the dew point, but the split takes the incipient phase for the feed and the refinement
// finds nothing better. The point shown is the converged one, with its own K-values: before,
// its K column showed 1 for every component beside the right compositions. The reference is
// the 40-digit one of near_critical_saturation.py (the incipient liquid's K of CO2, z / x).
TEST(SaturationPressure, a_converged_point_the_refinement_cannot_better_shows_its_own_k_values)
{
    const struct {
        double T_K, P_Pa, k_co2;
    } cases[] = {{207.529, 5714361.45358, 0.99348041443}, {207.54, 5715080.80723, 0.992052774762}};
    for (const auto& ref : cases) {
        SCOPED_TRACE(ref.T_K);
        CellFixture f({"C1-CO2", {kC1, kCO2Deck}, {0.9, 0.1}});
        f.set_conditions(ref.T_K, 0.0);
        f.cell.seek_narrow_window = true;
        ASSERT_TRUE(f.cell.saturation_pressure(1));
        EXPECT_NEAR(f.cell.pressure.value / ref.P_Pa, 1.0, 5e-8);
        EXPECT_NEAR(0.1 / f.cell.nfl->moles(1), ref.k_co2, 2e-7);
        EXPECT_NEAR(f.cell.k[1], ref.k_co2, 2e-7);
    }
}

// C2/C3 50/50 (critical point 343.721255 K, 49.5297 bar) and CO2/C3 70/30 (329.095656 K,
// 68.0479 bar) a few millikelvin either side of the critical temperature: the bubble point
// below it, the upper dew point above it, with an incipient phase whose K-values differ from 1
// by 1e-4 to 6e-4. Close to s = 0 the sum condition is lost in rounding, and on one side of the
// feed the saturation equations solve only a few thousandths out: before, the search showed
// the feed itself with "the search did not converge" at all of these but the one 10 mK above
// Tc. References from tests/equil/critical_neighbourhood_saturation.py: the saturation
// conditions solved in 40-digit arithmetic on the curve walked out from the critical point,
// each point confirmed by the feed's smallest tangent-plane distance 2e-7 below it (negative)
// and above it (not negative); x is the incipient phase's fraction of the light component.
TEST(SaturationPressure, a_few_millikelvin_from_the_critical_point_the_search_prints_the_point)
{
    const CompData kCO2Deck{"CO2", 304.13, 7377300.0, 0.225, 44.01};
    const struct {
        const char* name;
        CompData light;
        double z_light, T_K, P_Pa, x_light;
    } cases[] = {
        {"C2-C3", kC2, 0.5, 343.7235, 4952930.91492, 0.499927619949},          // Tc + 2.25 mK
        {"C2-C3", kC2, 0.5, 343.719, 4952999.78681, 0.500072385121},           // Tc - 2.25 mK
        {"C2-C3", kC2, 0.5, 343.73125, 4952803.10418, 0.499675466417},         // Tc + 10 mK
        {"CO2-C3", kCO2Deck, 0.7, 329.097906, 6804703.09316, 0.699941090574},  // Tc + 2.25 mK
        {"CO2-C3", kCO2Deck, 0.7, 329.098656, 6804674.0433, 0.699921430918},   // Tc + 3 mK
        {"CO2-C3", kCO2Deck, 0.7, 329.093406, 6804875.77411, 0.7000587962},    // Tc - 2.25 mK
    };
    for (const auto& ref : cases) {
        SCOPED_TRACE(testing::Message() << ref.name << " at " << ref.T_K << " K");
        CellFixture f({ref.name, {ref.light, kC3}, {ref.z_light, 1.0 - ref.z_light}});
        f.set_conditions(ref.T_K, 0.0);
        ASSERT_TRUE(f.cell.saturation_pressure(1));
        EXPECT_TRUE(f.errors.empty());
        // Six printed digits need 5e-7; the reference's residuals are below 1e-30.
        EXPECT_NEAR(f.cell.pressure.value / ref.P_Pa, 1.0, 5e-8);
        const bool dew = ref.x_light < ref.z_light;
        const Tank& incipient = dew ? *f.cell.nfl : *f.cell.nfv;
        EXPECT_EQ(f.cell.vapor.amount, dew ? 1.0 : 0.0);
        // Eight printed decimals need 5e-9; the rounding of the sum condition leaves the
        // incipient phase uncertain by up to about 2e-8 this close to the critical point
        // (before, the feed itself, 7e-5 to 3e-4 away).
        EXPECT_NEAR(incipient.moles(0) / incipient.total_moles(), ref.x_light, 3e-8);
        // The flash of a new cell agrees: two phases below, one just above.
        for (const double offset : {-1e-3, 1e-4}) {
            CellFixture g({ref.name, {ref.light, kC3}, {ref.z_light, 1.0 - ref.z_light}});
            g.flash(ref.T_K, ref.P_Pa * (1.0 + offset));
            EXPECT_EQ(g.cell.phase_count == 2, offset < 0.0) << "offset " << offset;
        }
    }
}

// Above the cricondentherm (355.5348 K) there is no saturation point, and inside 2 mK of the
// critical temperature the point may stay unresolved: neither shows a point of its own making.
TEST(SaturationPressure, next_to_the_critical_point_a_search_without_a_point_says_so)
{
    const struct {
        NearCriticalBinaryPoint fluid;
    } cases[] = {{{"CO2-C3", kCO2Deck, kC3, 0.3, 355.6, 0.0, 0.0}},
                 {{"CO2-C3", kCO2Deck, kC3, 0.3, 355.536, 0.0, 0.0}},
                 {{"N2-C1", kN2Deck, kC1, 0.1, 185.86, 0.0, 0.0}},
                 {{"N2-C1", kN2Deck, kC1, 0.1, 185.7786, 0.0, 0.0}}};
    for (const auto& c : cases) {
        const NearCriticalBinaryPoint& ref = c.fluid;
        SCOPED_TRACE(testing::Message() << ref.name << " at " << ref.T_K << " K");
        CellFixture f({ref.name, {ref.light, ref.heavy}, {ref.z_light, 1.0 - ref.z_light}});
        f.set_conditions(ref.T_K, 0.0);
        f.cell.seek_narrow_window = true;
        EXPECT_FALSE(f.cell.saturation_pressure(1));
        EXPECT_FALSE(f.errors.empty());
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Carbon dioxide and n-decane 60/40 with k_ij 0.1 (the library's critical data): a bubble
// point near 16 bar at 250 K, a lower dew point near 1e-4 bar, and above about 640 bar a
// liquid-liquid boundary that a search from a high pressure meets instead of either.
FluidData co2_decane()
{
    return {"co2_decane",
            {{"CO2", 304.12, 7374000.0, 0.225, 44.01}, {"N-C10", 617.7, 2110000.0, 0.49, 142.285}},
            {0.6, 0.4},
            {{0, 1, 0.1}}};
}

// What an earlier calculation may leave in the cell before a saturation search: a flash's
// state, a bare pressure, or another search's state at another temperature.
struct PriorState {
    const char* what;
    enum Kind { flash, pressure, search } kind;
    double T_K;
    double P_Pa;
    int search_kind = 0;
};
const PriorState kPriorStates[] = {
    {"flash at 190.5 K and 10 bar", PriorState::flash, 190.5, 1e6},
    {"flash at 100 K and 0.1 bar", PriorState::flash, 100.0, 1e4},
    {"flash at 300 K and 1000 bar", PriorState::flash, 300.0, 1e8},
    {"flash at 1e-3 K and 1e-100 bar", PriorState::flash, 1e-3, 1e-95},
    {"pressure 1e-6 bar", PriorState::pressure, 0.0, 0.1},
    {"pressure 50 bar", PriorState::pressure, 0.0, 5e6},
    {"pressure 1000 bar", PriorState::pressure, 0.0, 1e8},
    {"pressure 1e300 bar", PriorState::pressure, 0.0, 1e305},
    {"saturation search at 5000 K", PriorState::search, 5000.0, 0.0, 1},
    {"dew-point search at 1 K", PriorState::search, 1.0, 0.0, -1},
    {"saturation search at 150 K", PriorState::search, 150.0, 0.0, 1},
    {"dew-point search at 250 K", PriorState::search, 250.0, 0.0, -1},
};

void leave_state(CellFixture& f, const PriorState& s)
{
    PVTCell& cell = f.cell;
    switch (s.kind) {
    case PriorState::flash:
        f.set_conditions(s.T_K, s.P_Pa);
        cell.flash();
        break;
    case PriorState::pressure:
        cell.pressure.value = s.P_Pa;
        break;
    case PriorState::search:
        cell.temperature.value = s.T_K;
        cell.saturation_pressure(s.search_kind, nullptr, SatFrom::estimate);
        break;
    }
    f.errors.clear();
}

struct StartCase {
    FluidData fluid;
    double T_K;
    int kind;
    double P_Pa = 0.0;  // the independent value, where there is one
};

// A saturation or dew-point calculation on its own finds the same point (or none) whatever an
// earlier calculation left in the cell: the lower dew point of CO2/decane at 250 K from 50 bar
// was the liquid-liquid boundary at 642 bar, and from beyond the upper search limit the bubble
// points were "still two-phase at the upper search limit" or not found at all. The pressures
// of CO2/decane are those of co2_decane_saturation.py (beside this file, mpmath at 40 digits),
// to the 1e-6 (relative) the searches converge to; every other point must repeat the one found
// from a fresh cell to 1e-9.
TEST(SaturationPressure, a_calculation_on_its_own_does_not_depend_on_the_state_before_it)
{
    const StartCase cases[] = {
        {co2_decane(), 250.0, 1, 1606327.44828},
        {co2_decane(), 300.0, 1, 4688643.05871},
        {co2_decane(), 250.0, -1, 9.59929011101},
        {six_component(), 300.0, 1},
        {six_component(), 400.0, -1},
        {lean_condensate(), 250.0, 1},
        {lean_condensate(), 250.0, -1},
        {water_methane_decane(), 400.0, -1},
        // Beyond the cricondentherm: no dew point, and the feed shown at the estimate, where
        // its one root lies at the critical volume; the roots an earlier search left in the
        // cell decided by their last bits whether it was shown as the liquid or the vapour.
        {{"C1-C3", {{"C1", 190.56, 4599000.0, 0.011, 16.043}, {"C3", 369.83, 4248000.0, 0.152, 44.097}}, {0.5, 0.5}},
         350.0,
         -1},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fluid.name << (c.kind < 0 ? " dew point" : " saturation point") << " at "
                                        << c.T_K << " K");
        CellFixture fresh(c.fluid);
        fresh.set_conditions(c.T_K, 0.0);
        const bool found = fresh.cell.saturation_pressure(c.kind, nullptr, SatFrom::estimate);
        const double p_fresh = fresh.cell.pressure.value;
        if (c.P_Pa > 0.0) {
            ASSERT_TRUE(found);
            EXPECT_NEAR(p_fresh, c.P_Pa, 1e-6 * c.P_Pa);
        }
        for (const PriorState& s : kPriorStates) {
            SCOPED_TRACE(testing::Message() << "after a " << s.what);
            CellFixture f(c.fluid);
            leave_state(f, s);
            f.cell.temperature.value = c.T_K;
            EXPECT_EQ(f.cell.saturation_pressure(c.kind, nullptr, SatFrom::estimate), found);
            EXPECT_NEAR(f.cell.pressure.value, p_fresh, 1e-9 * p_fresh);
            EXPECT_EQ(f.cell.phase_count, fresh.cell.phase_count);
            EXPECT_EQ(f.cell.vapor.amount, fresh.cell.vapor.amount);
        }
    }
}

// A search from the cell's pressure (as the callers that move the cell along a path use it)
// whose pressure lies beyond the search's upper limit starts from its own estimate: before,
// a bubble point of CO2/decane searched from 1e300 bar was not found, and the lower dew point
// ended far above the limit.
TEST(SaturationPressure, a_start_beyond_the_upper_limit_is_replaced_by_the_estimate)
{
    const StartCase cases[] = {
        {co2_decane(), 300.0, 1, 4688643.05871},
        {co2_decane(), 250.0, -1, 9.59929011101},
    };
    for (const StartCase& c : cases) {
        for (const double start : {2.0 * p_limit, 1e305}) {
            SCOPED_TRACE(testing::Message() << (c.kind < 0 ? "dew point" : "saturation point") << " at " << c.T_K
                                            << " K from " << start << " Pa");
            CellFixture f(c.fluid);
            f.set_conditions(c.T_K, start);
            EXPECT_TRUE(f.cell.saturation_pressure(c.kind));
            EXPECT_NEAR(f.cell.pressure.value, c.P_Pa, 1e-6 * c.P_Pa);
        }
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// Mole fraction of a phase held by the components whose names begin with `prefix`.
double fraction_of(const Tank& phase, const Charzation& charz, const std::string& prefix)
{
    double part = 0.0;
    for (int i = 0; i < phase.size(); ++i)
        if (charz.component(i).name.name().rfind(prefix, 0) == 0) part += phase.moles(i);
    return part / phase.total_moles();
}

// A saturation search from the estimate that finds the feed two liquids up to the upper search
// limit, and says so with the liquids there: the fraction of the `prefix` components in the
// liquid rich in them and in the other (to `tol`), and the rich liquid's amount (to
// `amount_tol`).
void expect_two_liquids_at_limit(CellFixture& f, const std::string& prefix, double rich, double lean, double amount,
                                 double tol, double amount_tol)
{
    EXPECT_FALSE(f.cell.saturation_pressure(1, nullptr, SatFrom::estimate));
    EXPECT_TRUE(f.has_message("A saturation pressure (if one exists) could not be found\n"
                              "because the upper search limit was still two-phase"));
    EXPECT_EQ(f.cell.pressure.value, p_limit);
    ASSERT_GT(f.cell.liquid.amount * f.cell.vapor.amount, 0.0);
    const bool liquid_rich = fraction_of(*f.cell.nfl, *f.charz, prefix) > 0.5;
    EXPECT_NEAR(fraction_of(liquid_rich ? *f.cell.nfl : *f.cell.nfv, *f.charz, prefix), rich, tol);
    EXPECT_NEAR(fraction_of(liquid_rich ? *f.cell.nfv : *f.cell.nfl, *f.charz, prefix), lean, tol);
    EXPECT_NEAR(liquid_rich ? f.cell.liquid.amount : f.cell.vapor.amount, amount, amount_tol);
}

// The two-liquid fluid: A and B alike in every property (n-butane's), k_AB = 0.5, with
// Redlich-Kwong. At 289.66 K the feed 0.973051/0.0269489 lies between the two mirror liquids
// from the three-phase point, 5.48030056 bar, where a vapour joins them, up to the upper search
// limit (a B-rich trial liquid's tangent-plane distance -0.911 there, -0.924 at 11.72 bar,
// -2.133 at the limit): no one-phase pressure lies above the vapour's appearance, so there is
// no saturation point, and the search says so with the liquids at the limit, 0.99762620 A and
// 0.00237380 A, the first holding 0.97530767 of the feed (two_liquid_saturation.py beside this
// file). Before, the stability tests, which could not tell A from B but by their order, missed
// the second liquid: "Two Phases ... 11.7195 bar" as written and "One Phase ... 11.8567 bar"
// with A as two copies, both without a warning.
TEST(SaturationPressure, a_feed_of_two_liquids_has_no_saturation_point_however_it_is_written)
{
    const FluidData two_liquids{"two_liquids",
                                {{"A", 425.2, 3799700.0, 0.193, 58.124}, {"B", 425.2, 3799700.0, 0.193, 58.124}},
                                {0.973051, 0.0269489},
                                {{0, 1, 0.5}},
                                "RK"};
    for (const Writing& w : kWritings) {
        SCOPED_TRACE(w.what);
        double T = 289.66;
        CellFixture f(w.rewrite(two_liquids, T));
        f.set_conditions(T, 0.0);
        // Eight printed decimals need 5e-9; the split converges far closer.
        expect_two_liquids_at_limit(f, "A", 0.9976261995, 0.0023738005, 0.97530767, 1e-9, 1e-8);
    }
}

// The heavy oil of methane and three heavy fractions (Peng-Robinson, kij 0) at 0.0539 0.3688
// 0.0091 0.5683: a second liquid, of F300, takes over its boundary from the gas at 232.056 K.
// Colder, at 230 K, the feed is two liquids from the pressure of its former bubble point (4.13625
// bar, where the F300 liquid's tangent-plane distance is -0.0147) up to the upper search limit
// (-0.244 there): no saturation point, and the search says so with the liquids at the limit,
// of F300 fractions 0.93747518 and 0.25106599, the first holding 0.17146788 of the feed. Hotter,
// at 235 K, its bubble point, 4.45591755 bar (the F300 liquid's distance +0.0205 there), is the
// saturation point (heavy_oil_two_liquids.py in tests/envelope). Before, the search at 230 K
// found the F300 liquid beside the bubble point and rejected the point, but its later tests of
// the feed, whose starts do not reach that liquid, took the pressures above for stable: it
// closed its bracket on the rejected point and showed it as "One Phase ... 4.13625 bar".
TEST(SaturationPressure, a_heavy_oil_below_its_corner_is_two_liquids_up_to_the_limit_however_it_is_written)
{
    const FluidData oil{"heavy_tail",
                        {{"C1", 190.56, 4599000.0, 0.011, 16.04},
                         {"F300", 850.0, 1400000.0, 0.95, 300.0},
                         {"F700", 1050.0, 700000.0, 1.6, 700.0},
                         {"F1500", 1250.0, 400000.0, 2.2, 1500.0}},
                        {0.0539, 0.3688, 0.0091, 0.5683}};
    for (const Writing& w : kWritings) {
        SCOPED_TRACE(w.what);
        double T = 230.0;
        CellFixture f(w.rewrite(oil, T));
        f.set_conditions(T, 0.0);
        // The fractions of F300 (with its copies); eight printed decimals need 5e-9.
        expect_two_liquids_at_limit(f, "F300", 0.93747518, 0.25106599, 0.17146788, 5e-9, 5e-8);

        T = 235.0;
        CellFixture g(w.rewrite(oil, T));
        g.set_conditions(T, 0.0);
        EXPECT_TRUE(g.cell.saturation_pressure(1, nullptr, SatFrom::estimate));
        EXPECT_NEAR(g.cell.pressure.value, 445591.754923674, 445591.754923674 * 1e-8);
    }
}

// A component written as two identical copies is still one component: its saturation and
// dew-point searches give the vapour pressure as the component alone does, 9.98050270 bar for
// propane at 300 K (two_liquid_saturation.py), and above its critical temperature the same
// verdict, "No vapor pressure exists at or above the critical temperature" (before, the copies
// got "no two-phase pressure could be found"). The convergence-pressure search agrees too.
TEST(SaturationPressure, a_component_written_as_copies_is_one_component)
{
    const FluidData propane{"propane", {kC3}, {1.0}};
    const FluidData copies{"propane", {kC3, {"C3B", 369.8, 4245500.0, 0.152, 44.097}}, {0.3, 0.7}};
    const FluidData with_absent{"propane", {kC3, kC1, {"C3B", 369.8, 4245500.0, 0.152, 44.097}}, {0.5, 0.0, 0.5}};
    struct Result {
        bool found = false;
        double P = 0.0;
        std::vector<std::string> messages;
    };
    auto run = [](const FluidData& fluid, double T, int kind) {
        CellFixture f(fluid);
        f.set_conditions(T, 0.0);
        Result r;
        r.found =
            kind == 0 ? f.cell.convergence_pressure() : f.cell.saturation_pressure(kind, nullptr, SatFrom::estimate);
        r.P = f.cell.pressure.value;
        for (const auto& m : f.errors.messages) r.messages.push_back(m->text);
        return r;
    };
    const std::vector<std::string> supercritical{"No vapor pressure exists at or above the critical temperature"};
    for (const double T : {300.0, 400.0}) {
        for (const int kind : {1, -1, 0}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " at " << T << " K");
            const Result alone = run(propane, T, kind);
            if (kind != 0) {
                EXPECT_EQ(alone.found, T < 369.8);
                EXPECT_EQ(alone.messages, T < 369.8 ? std::vector<std::string>{} : supercritical);
                if (T < 369.8) {
                    EXPECT_NEAR(alone.P / 998050.269981, 1.0, 1e-9);
                }
            }
            for (const FluidData* fluid : {&copies, &with_absent}) {
                const Result r = run(*fluid, T, kind);
                EXPECT_EQ(r.found, alone.found);
                EXPECT_NEAR(r.P / alone.P, 1.0, 1e-12);
                EXPECT_EQ(r.messages, alone.messages);
            }
        }
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// The components in the given order (the amounts and interaction parameters with them).
FluidData in_order(const FluidData& f, const std::vector<int>& order)
{
    FluidData r = f;
    std::vector<int> place(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        r.comps[k] = f.comps[std::size_t(order[k])];
        r.z[k] = f.z[std::size_t(order[k])];
        place[std::size_t(order[k])] = int(k);
    }
    for (Bip& b : r.bips) b = {place[std::size_t(b.i)], place[std::size_t(b.j)], b.k};
    return r;
}

// A search that meets no two-phase pressure shows the feed alone at the equation of state's
// estimate, which above the feed's pseudo-critical temperature is the pressure of its critical
// isochore: there its one root lies at the critical volume, which parts the liquid-like roots
// from the vapour-like ones, and which side it falls on is rounding. The lean gas (Soave-Redlich-
// Kwong) at 220 K, above its cricondentherm: 77.43027943 bar, Z 0.495896, one root at every
// pressure and one phase at every pressure from 1 to 150 bar (critical_isochore_label.py beside
// this file). Every search (saturation, dew point, and the convergence pressure's, which ends
// there too) shows it as the vapour, a fluid above its critical temperature, however it is
// written; before, the last bits of the mixing sums decided: the vapour as written, the liquid
// with the components in the order CO2 C2 C3 C1 N2.
TEST(SaturationPressure, a_gas_without_a_saturation_point_is_shown_as_the_vapour_however_it_is_written)
{
    const FluidData lean{"lean_gas",
                         {{"N2", 126.2, 3398000.0, 0.037, 28.014},
                          {"CO2", 304.12, 7374000.0, 0.225, 44.01},
                          {"C1", 190.56, 4599000.0, 0.011, 16.043},
                          {"C2", 305.32, 4872000.0, 0.099, 30.07},
                          {"C3", 369.83, 4248000.0, 0.152, 44.097}},
                         {0.01, 0.02, 0.94, 0.02, 0.01},
                         {{0, 2, 0.02}, {1, 2, 0.1}},
                         "SRK"};
    std::vector<Writing> writings(std::begin(kWritings), std::end(kWritings));
    writings.push_back({"in the order CO2 C2 C3 C1 N2", [](const FluidData& f, double&) {
                            return in_order(f, {1, 3, 4, 2, 0});
                        }});
    for (const Writing& w : writings) {
        for (const int kind : {1, -1, 0}) {
            SCOPED_TRACE(testing::Message() << w.what << ", kind " << kind);
            double T = 220.0;
            CellFixture f(w.rewrite(lean, T));
            f.set_conditions(T, 0.0);
            EXPECT_FALSE(kind == 0 ? f.cell.convergence_pressure()
                                   : f.cell.saturation_pressure(kind, nullptr, SatFrom::estimate));
            EXPECT_TRUE(f.has_message(std::string(kind < 0 ? "A dew-point" : "A saturation") +
                                      " pressure (if one exists) could not be found\n"
                                      "because no two-phase pressure could be found"));
            EXPECT_NEAR(f.cell.pressure.value / 7743027.943, 1.0, 1e-9);
            EXPECT_EQ(f.cell.vapor.amount, 1.0);
            EXPECT_EQ(f.cell.liquid.amount, 0.0);
        }
    }
}

}  // namespace
}  // namespace torquinal
