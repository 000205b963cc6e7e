#include "equil_fluids.h"
#include "independent_saturation.h"
#include "independent_tpd.h"

#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "io/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

constexpr double kGravity = 9.80665;           // m/s2
constexpr double kR = 8314.46261815324;       // J/(kmol K)

// A column sample of a fluid: temperature, pressure and depth of the reference.
struct Column : CellFixture {
    explicit Column(const FluidData& fluid = six_component()) : CellFixture(fluid) {}

    void reference(double T_K, double P_Pa, double depth_m)
    {
        set_conditions(T_K, P_Pa);
        cell.depth.value = depth_m;
    }
    std::vector<double> feed() const { return {cell.feed->moles().begin(), cell.feed->moles().end()}; }
};

// The six-component fluid with volume translations (c/b) of the order of Peneloux's.
FluidData translated_six()
{
    FluidData fluid = six_component();
    const double shifts[] = {-0.154, -0.1002, -0.085, -0.0675, -0.0608, 0.0456};
    for (std::size_t i = 0; i < fluid.comps.size(); ++i) fluid.comps[i].vtran = shifts[i];
    fluid.name = "translated six";
    return fluid;
}

// The cell's pressure is the saturation pressure of its feed at its temperature: computed by
// the test's own substitution from the incipient phase of a separate cell's search.
void expect_saturated(Column& c, double tolerance)
{
    const std::vector<double> z = c.feed();
    const double T = c.cell.temperature.value;
    const double P = c.cell.pressure.value;
    Column probe;
    probe.set_feed(z);
    probe.set_conditions(T, P);
    ASSERT_TRUE(probe.cell.saturation_pressure(1));
    const Tank& incipient = probe.cell.vapor.amount == 0.0 ? *probe.cell.nfv : *probe.cell.nfl;
    const std::vector<double> w(incipient.moles().begin(), incipient.moles().end());
    const double Psat = independent_saturation_pressure(*c.charz, T, z, probe.cell.pressure.value, w);
    EXPECT_NEAR(Psat / P, 1.0, tolerance);
}

TEST(GasOilContact, lies_where_the_graded_oil_reaches_its_bubble_point)
{
    // Independent reference: from 350 K, 160 bar and 2000 m the graded oil reaches its bubble
    // point 84.74975918904724 m up, at 15656318.39489347 Pa with 0.51813953 C1.
    Column c;
    c.reference(350.0, 160e5, 2000.0);
    c.cell.init2 = Init2::wilson;
    c.cell.test1 = TestLevel::always;
    c.cell.three_phase_level = 2;
    ASSERT_TRUE(c.cell.gas_oil_contact(1.0));
    EXPECT_TRUE(c.errors.empty());
    EXPECT_NEAR(c.cell.depth.value, 2000.0 - 84.74975918904724, 1e-5);
    EXPECT_NEAR(c.cell.pressure.value / 15656318.39489347, 1.0, 1e-7);
    EXPECT_NEAR(c.cell.feed->moles(0), 0.51813953, 1e-8);
    EXPECT_EQ(c.cell.init2, Init2::wilson);
    EXPECT_EQ(c.cell.test1, TestLevel::always);
    EXPECT_EQ(c.cell.test2, TestLevel::suspected);
    EXPECT_EQ(c.cell.three_phase_level, 2);
    expect_saturated(c, 1e-7);
}

TEST(GasOilContact, an_elevation_stopping_at_the_boundary_ends_at_the_contact)
{
    Column c;
    c.reference(350.0, 160e5, 2000.0);
    double height = 150.0;
    c.cell.elevate(height, 1.0, true, c.cell.init2);
    EXPECT_NEAR(height, 84.74975918904724, 1e-5);
    EXPECT_NEAR(c.cell.depth.value, 2000.0 - height, 1e-9);
    EXPECT_NEAR(c.cell.pressure.value / 15656318.39489347, 1.0, 1e-7);
}

struct SampleCase {
    double T_K;
    double P_Pa;
    bool downward;   // a gas-like sample walks down to the contact
};

class GasOilContactSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(GasOilContactSamples, end_saturated_on_the_side_of_the_sample)
{
    const SampleCase& s = GetParam();
    Column c;
    c.reference(s.T_K, s.P_Pa, 2000.0);
    ASSERT_TRUE(c.cell.gas_oil_contact(1.0));
    EXPECT_TRUE(c.errors.empty());
    if (s.downward)
        EXPECT_GT(c.cell.depth.value, 2000.0);
    else
        EXPECT_LT(c.cell.depth.value, 2000.0);
    expect_saturated(c, 1e-7);
}

// Oils walking up to their bubble points and gases walking down to their dew points.
INSTANTIATE_TEST_SUITE_P(Samples, GasOilContactSamples,
                         ::testing::Values(SampleCase{300.0, 160e5, false}, SampleCase{320.0, 150e5, false},
                                           SampleCase{350.0, 160e5, false}, SampleCase{470.0, 125e5, true},
                                           SampleCase{480.0, 115e5, true}));

TEST(GasOilContact, a_two_phase_sample_is_its_own_contact)
{
    Column c;
    c.reference(350.0, 100e5, 2000.0);
    EXPECT_TRUE(c.cell.gas_oil_contact(1.0));
    EXPECT_EQ(c.cell.depth.value, 2000.0);
    EXPECT_EQ(c.cell.pressure.value, 100e5);
    EXPECT_EQ(c.cell.phase_count, 2);
}

struct FailureCase {
    double T_K;
    double P_Pa;
    double damping;
    const char* second;   // the second warning after the first line; empty: none
    bool transition;      // the walk met gas-like and oil-like points: the first warning says where
};

class GasOilContactFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GasOilContactFailures, say_so_with_their_reason)
{
    const FailureCase& f = GetParam();
    Column c;
    c.reference(f.T_K, f.P_Pa, 2000.0);
    EXPECT_FALSE(c.cell.gas_oil_contact(f.damping));
    std::string first = "No gas-oil contact could be found from the given reference conditions";
    std::string second(f.second);
    // Where the column passes from one side to the other: the state the walk ended in.
    const std::string transition =
        "\nThe column passes from dew points to bubble points at " + format_general(c.cell.depth.value, 6) + " m (" +
        format_general(c.cell.pressure.value / 1e5, 6) + " bar),\nundersaturated: no saturated gas-oil contact";
    ASSERT_EQ(c.cell.depth.unit_label(), "m");
    ASSERT_EQ(c.cell.pressure.unit_label(), "bar");
    if (f.transition) (second.rfind("\n", 0) == 0 ? second : first) += transition;
    if (second.rfind("\n", 0) == 0) {
        EXPECT_TRUE(c.has_message(first + second));
        EXPECT_EQ(c.errors.messages.size(), 1u);
    } else {
        EXPECT_TRUE(c.has_message(first));
        EXPECT_TRUE(c.has_message("The compositional damping factor (" + second +
                                  "\nto predict a gas-oil contact for the given sample"));
    }
    EXPECT_EQ(c.cell.init2, Init2::newton);
    EXPECT_EQ(c.cell.test1, TestLevel::suspected);
    EXPECT_EQ(c.cell.test2, TestLevel::suspected);
    EXPECT_EQ(c.cell.three_phase_level, 1);
}

// At 600 K half the grading never brings the gas to saturation within the 100 km searched;
// twice the grading inverts the column of a 350 K oil, which turns gas-like above it; at
// 500 K the column changes from gas to oil without a contact, where the walk closes in on the
// transition without end. Both of these pass from dew points to bubble points.
INSTANTIATE_TEST_SUITE_P(Samples, GasOilContactFailures,
                         ::testing::Values(FailureCase{600.0, 100e5, 0.5, "0.5) was probably too small", false},
                                           FailureCase{350.0, 200e5, 2.0, "2) was probably too large", true},
                                           FailureCase{500.0, 100e5, 1.0,
                                                       "\nbecause the search stopped after 200 steps", true}));

struct UnsaturatedCase {
    double T_K;
    double P_Pa;
};

class GasOilContactWithoutSaturation : public ::testing::TestWithParam<UnsaturatedCase> {};

TEST_P(GasOilContactWithoutSaturation, walks_to_the_end_of_the_range_and_says_so)
{
    // A lean gas (95 % C1, 4 % C2, 1 % C3): its three components are all above their critical
    // temperatures (370 K at most), so no mixture of them has two phases, and no saturation
    // search along its graded column succeeds. The pressure a failed search stops at is no
    // saturation pressure; taken as one, the walk once closed in on it and reported a contact
    // a few metres or kilometres down, without a warning.
    const UnsaturatedCase& u = GetParam();
    const std::vector<double> lean = {0.95, 0.04, 0.01, 0.0, 0.0, 0.0};
    Column probe;
    probe.set_feed(lean);
    probe.reference(u.T_K, u.P_Pa, 2000.0);
    ASSERT_FALSE(probe.cell.saturation_pressure(1));
    probe.reference(u.T_K, u.P_Pa, 2000.0);
    ASSERT_FALSE(probe.cell.saturation_pressure(-1));

    Column c;
    c.set_feed(lean);
    c.reference(u.T_K, u.P_Pa, 2000.0);
    EXPECT_FALSE(c.cell.gas_oil_contact(1.0));
    ASSERT_EQ(c.errors.messages.size(), 1u);
    EXPECT_TRUE(c.has_message("No gas-oil contact could be found from the given reference conditions"));
    // Gas-like: down to the end of the 100 km searched below the reference, still one phase.
    EXPECT_NEAR(c.cell.depth.value, 102000.0, 1e-6);
    EXPECT_LT(c.cell.phase_count, 2);
    EXPECT_EQ(c.cell.init2, Init2::newton);
    EXPECT_EQ(c.cell.test1, TestLevel::suspected);
    EXPECT_EQ(c.cell.test2, TestLevel::suspected);
    EXPECT_EQ(c.cell.three_phase_level, 1);
}

INSTANTIATE_TEST_SUITE_P(LeanGas, GasOilContactWithoutSaturation,
                         ::testing::Values(UnsaturatedCase{400.0, 300e5}, UnsaturatedCase{520.0, 300e5},
                                           UnsaturatedCase{600.0, 300e5}));

struct CriticalCase {
    double T_K;
    double P_Pa;
    bool contact;   // the walk ends saturated; otherwise it warns that it found none
};

class GasOilContactNearCritical : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(GasOilContactNearCritical, finishes_only_where_the_column_is_saturated)
{
    // At 600 K, above the feed's cricondentherm (490 K), the graded column turns rich in nC10
    // downward, and some kilometres down its fluid has a critical point at 600 K, some 31 bar.
    // A saturation search there finds that point, with the feed itself as incipient phase,
    // while the column bears hundreds or thousands of bar: the walk once took those identical
    // phases for a critical contact and reported one (from 100 bar at 38294.6 m and
    // 2084.7 bar, from 50 bar at 15347 m and 526.7 bar) without a warning. At and just
    // above the cricondentherm a gas still walks down to a true dew point.
    const CriticalCase& k = GetParam();
    Column c;
    c.reference(k.T_K, k.P_Pa, 2000.0);
    const bool result = c.cell.gas_oil_contact(1.0);
    if (k.contact) {
        ASSERT_TRUE(result);
        EXPECT_TRUE(c.errors.empty());
        EXPECT_GT(c.cell.depth.value, 2000.0);
        expect_saturated(c, 1e-7);
        return;
    }
    EXPECT_FALSE(result);
    ASSERT_FALSE(c.errors.messages.empty());
    EXPECT_EQ(c.errors.messages[0]->text.rfind(
                  "No gas-oil contact could be found from the given reference conditions", 0),
              0u);
    EXPECT_EQ(c.cell.init2, Init2::newton);
    EXPECT_EQ(c.cell.three_phase_level, 1);

    // The state reached is far from saturation: its fluid splits in two only at a pressure
    // below a tenth of its own (a tangent-plane test, independent of the solver, finds it
    // unstable 3 % below the saturation pressure the program's search gives).
    const std::vector<double> z = c.feed();
    const double T = c.cell.temperature.value;
    const double P = c.cell.pressure.value;
    Column probe;
    probe.set_feed(z);
    probe.set_conditions(T, P);
    ASSERT_TRUE(probe.cell.saturation_pressure(1));
    const double Psat = probe.cell.pressure.value;
    EXPECT_LT(Psat, 0.1 * P);
    EXPECT_LT(min_tangent_plane_distance(*c.charz, T, 0.97 * Psat, z), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Samples, GasOilContactNearCritical,
                         ::testing::Values(CriticalCase{600.0, 100e5, false}, CriticalCase{600.0, 50e5, false},
                                           CriticalCase{490.0, 115e5, true}, CriticalCase{495.0, 80e5, true}));

TEST(GasOilContact, a_zero_reference_pressure_is_nonphysical)
{
    Column c;
    c.reference(350.0, 0.0, 2000.0);
    EXPECT_FALSE(c.cell.gas_oil_contact(1.0));
    EXPECT_TRUE(c.has_message("The reference pressure was nonphysical"));
    EXPECT_EQ(c.cell.three_phase_level, 1);
}

// -------------------------------------------------------------------------------------------
// Grading by elevation

// ln f_i = ln(x_i P) + ln phi_i(x, P), complete with the volume translation.
std::vector<double> ln_fugacities(Charzation& charz, double T_K, double P_Pa, const std::vector<double>& x)
{
    std::vector<double> ln_phi;
    LnPhi(charz, T_K, P_Pa)(x, ln_phi);
    for (std::size_t i = 0; i < x.size(); ++i) ln_phi[i] += std::log(x[i] * P_Pa);
    return ln_phi;
}

TEST(Elevation, keeps_every_component_in_gravity_chemical_equilibrium)
{
    for (const FluidData& fluid : {six_component(), translated_six()}) {
        for (double dh : {200.0, -350.0}) {
            Column c(fluid);
            c.reference(400.0, 300e5, 2500.0);
            const std::vector<double> ref = ln_fugacities(*c.charz, 400.0, 300e5, c.feed());
            double height = dh;
            c.cell.elevate(height, 1.0, false, c.cell.init2);
            ASSERT_EQ(height, dh) << fluid.name;
            EXPECT_EQ(c.cell.depth.value, 2500.0 - dh);
            const std::vector<double> now = ln_fugacities(*c.charz, 400.0, c.cell.pressure.value, c.feed());
            for (std::size_t i = 0; i < now.size(); ++i) {
                const double mw = fluid.comps[i].mw;
                EXPECT_NEAR(now[i] - ref[i], -mw * kGravity * dh / (kR * 400.0), 1e-10) << fluid.name << " " << i;
            }
        }
    }
}

TEST(Elevation, reference_column_of_the_six_component_fluid)
{
    // Independent references: 200 m up from 400 K, 300 bar and 2500 m the pressure is
    // 29184281.467744198 Pa with 0.51311599 C1 and 0.09221773 nC10; 500 m down without
    // grading the feed is unchanged and the pressure hydrostatic, 32092221.10907855 Pa.
    Column up;
    up.reference(400.0, 300e5, 2500.0);
    double height = 200.0;
    up.cell.elevate(height, 1.0, false, up.cell.init2);
    EXPECT_NEAR(up.cell.pressure.value / 29184281.467744198, 1.0, 1e-9);
    EXPECT_NEAR(up.cell.feed->moles(0), 0.51311599, 1e-8);
    EXPECT_NEAR(up.cell.feed->moles(5), 0.09221773, 1e-8);

    Column down;
    down.reference(400.0, 300e5, 2500.0);
    height = -500.0;
    down.cell.elevate(height, 0.0, false, down.cell.init2);
    EXPECT_NEAR(down.cell.pressure.value / 32092221.10907855, 1.0, 1e-9);
    EXPECT_EQ(down.cell.depth.value, 3000.0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(down.cell.feed->moles(i), kSixFeed[std::size_t(i)], 1e-15);
}

}  // namespace
}  // namespace torquinal
