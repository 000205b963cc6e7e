#include "base/num_constants.h"
#include "fluid/a_2p_eos.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"
#include "support/test_fluids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace torquinal {
namespace {

using namespace testing_fluids;

const A_2P_EOS& cubic_of(Charzation& charz) { return static_cast<const A_2P_EOS&>(*charz.eos()); }

// Published critical constants of the two families: Omega-a, Omega-b and Zc.
TEST(CubicEngine, family_constants)
{
    const RK_EOS rk;
    EXPECT_NEAR(rk.omega_a(), 0.42748023354034, 1e-13);
    EXPECT_NEAR(rk.omega_b(), 0.08664034996495, 1e-13);
    EXPECT_NEAR(rk.omega_b() * (1.0 + rk.critical_free_volume()), 1.0 / 3.0, 1e-15);
    const PR79_EOS pr;
    EXPECT_NEAR(pr.omega_a(), 0.45723552892138, 1e-13);
    EXPECT_NEAR(pr.omega_b(), 0.07779607390389, 1e-13);
    EXPECT_NEAR(pr.omega_b() * (1.0 + pr.critical_free_volume()), 0.30740130869870, 1e-12);
    EXPECT_EQ(pr.parameter("A"), pr.omega_a());
    EXPECT_EQ(pr.parameter("b"), pr.omega_b());
    EXPECT_EQ(pr.parameter("c"), kMissing);
    EXPECT_EQ(pr.parameter(nullptr), kMissing);
}

TEST(CubicEngine, alpha_polynomials)
{
    const PR77_EOS pr77;
    const PR79_EOS pr79;
    const SRK_EOS srk;
    EXPECT_DOUBLE_EQ(pr79.m_of_omega(0.49), 0.37464 + 1.54226 * 0.49 - 0.26992 * 0.49 * 0.49);
    EXPECT_DOUBLE_EQ(pr79.m_of_omega(0.6), 0.379642 + 1.48503 * 0.6 - 0.164423 * 0.36 + 0.016666 * 0.216);
    EXPECT_DOUBLE_EQ(pr77.m_of_omega(0.6), 0.37464 + 1.54226 * 0.6 - 0.26992 * 0.36);
    EXPECT_DOUBLE_EQ(srk.m_of_omega(5.0), 0.48 + 1.574 * 5.0 - 0.176 * 25.0);
    EXPECT_DOUBLE_EQ(srk.omega_upper(), 1.574 / 0.352);
    EXPECT_DOUBLE_EQ(pr77.omega_upper(), 1.54226 / 0.53984);
}

// a_hat_ii = Omega-a alpha (Tc/T)^2 / Pc with the Soave alpha cut at zero, and RK ignoring AF.
TEST(CubicEngine, temperature_record_parameters)
{
    CompData heavy = kNC10;
    heavy.af = 2.0;
    auto srk = make_fluid({kC1, heavy}, make_model("SRK"));
    PtrTo<EOS_T_Parms> t = srk->t_parms(2.0 * kNC10.tc_K);
    const auto& tr = static_cast<const A_2P_EOS::T_Parms&>(*t);
    EXPECT_EQ(tr.a_hat[2], 0.0);   // 1 + m (1 - sqrt 2) < 0
    const double theta = kC1.tc_K / tr.temperature;
    const double m = 0.48 + 1.574 * kC1.af - 0.176 * kC1.af * kC1.af;
    const double sa = 1.0 + m * (1.0 - std::sqrt(1.0 / theta));
    EXPECT_NEAR(tr.a_hat[0] / (0.42748023354034 * theta * theta * sa * sa / kC1.pc_Pa), 1.0, 1e-12);
    EXPECT_NEAR(tr.b_hat[0] / (0.08664034996495 * theta / kC1.pc_Pa), 1.0, 1e-12);

    CompData c1b = kC1;
    c1b.af = 0.3;
    auto rk = make_fluid({kC1, c1b}, make_model("RK"));
    PtrTo<EOS_T_Parms> t2 = rk->t_parms(300.0);
    const auto& r2 = static_cast<const A_2P_EOS::T_Parms&>(*t2);
    EXPECT_EQ(r2.a_hat[0], r2.a_hat[2]);
}

struct SolveFixture {
    explicit SolveFixture(std::unique_ptr<Charzation> c, double T) : charz(std::move(c))
    {
        t = charz->t_parms(T);
        rec = charz->eos()->make_c_parms(*t, errors);
        const double one = 1.0;
        charz->eos()->set_composition(*rec, {&one, 1});
    }
    A_2P_EOS::C_Parms& c() { return static_cast<A_2P_EOS::C_Parms&>(*rec); }
    int solve(double P, int request = 0, int fallback = 0)
    {
        const EOS& eos = *charz->eos();
        eos.set_pressure(*rec, P);
        const double one = 1.0;
        eos.set_composition(*rec, {&one, 1});
        int label = 0;
        eos.solve_z(*rec, request, label, fallback);
        return request;
    }
    ErrorList errors;
    std::unique_ptr<Charzation> charz;
    PtrTo<EOS_T_Parms> t;
    PtrTo<EOS_C_Parms> rec;
};

TEST(CubicEngine, trivial_cases_give_unit_roots)
{
    CompData hot = kC1;
    hot.af = 2.0;
    SolveFixture f(make_fluid({hot}, make_model("SRK")), 2.0 * hot.tc_K);   // no attraction
    EXPECT_EQ(f.solve(1e6), 1);
    EXPECT_EQ(f.c().root_small, 1.0);
    EXPECT_EQ(f.c().root_large, 1.0);
    EXPECT_DOUBLE_EQ(f.charz->eos()->translated_z(*f.rec), 1.0 + f.c().B - f.c().C);
    f.solve(0.0);
    EXPECT_EQ(f.c().root, 1.0);
    EXPECT_TRUE(f.errors.empty());
}

// Near 0 K the liquid root tends to the covolume: with A and B growing as 1/T^2 and 1/T, the
// cubic reduces to (A + uw) y = uw, so y -> uw / (A + uw) with a relative error of order 1/B.
// Further down the coefficients are still finite but the cubic's terms overflow where it is
// evaluated; a root at or below the covolume must then be the round-off failure, with the
// trivial roots and no negative Z.
struct ExtremeState {
    const char* name;
    double T_K;
    bool fails;
};

const ExtremeState kExtremeStates[] = {
    {"near_zero_kelvin_root_at_covolume_limit", 1e-100, false},
    {"terms_overflow_at_inflection", 1e-101, true},
    {"terms_overflow_deep", 1e-130, true},
    {"just_before_coefficients_overflow", 1e-155, true},
};

class CubicExtreme : public ::testing::TestWithParam<ExtremeState> {};

TEST_P(CubicExtreme, root_above_covolume_or_round_off_failure)
{
    const ExtremeState& state = GetParam();
    SolveFixture f(make_fluid({kC3}, make_model("PR79")), state.T_K);
    const auto& model = cubic_of(*f.charz);
    f.solve(50e5);
    const auto& c = f.c();
    EXPECT_EQ(c.root_failed, state.fails);
    if (state.fails) {
        EXPECT_EQ(c.root_small, 1.0);
        EXPECT_EQ(c.root_large, 1.0);
        ASSERT_EQ(f.errors.messages.size(), 1u);
        EXPECT_EQ(f.errors.messages[0]->text, "Z-factor algorithm failed due to round-off errors");
        EXPECT_EQ(f.errors.highest_severity, 2);
    } else {
        const double uw = model.delta1() * model.delta2() * c.B * c.B;
        const double limit = uw / (c.A + uw);
        EXPECT_GT(c.root, 0.0);
        EXPECT_NEAR(c.root / limit, 1.0, 1e-12);
        EXPECT_TRUE(f.errors.empty());
    }
    EXPECT_GT(f.charz->eos()->translated_z(*f.rec), 0.0);
}

INSTANTIATE_TEST_SUITE_P(States, CubicExtreme, ::testing::ValuesIn(kExtremeStates),
                         [](const auto& info) { return std::string(info.param.name); });

// At the model's critical point (A = Omega-a, B = Omega-b) the cubic has a triple root
// y = x_c Omega-b, found within its third-order uncertainty.
TEST(CubicEngine, triple_root_at_the_critical_point)
{
    SolveFixture f(make_fluid({kC3}, make_model("PR79")), kC3.tc_K);
    const auto& model = cubic_of(*f.charz);
    f.solve(kC3.pc_Pa);
    EXPECT_NEAR(f.c().A, model.omega_a(), 1e-14);
    EXPECT_NEAR(f.c().B, model.omega_b(), 1e-14);
    const double y = model.critical_free_volume() * model.omega_b();
    EXPECT_EQ(f.c().root_small, f.c().root_large);
    EXPECT_GT(f.c().uncertainty, 0.0);
    EXPECT_LT(std::fabs(f.c().root - y) / y, 5.0 * f.c().uncertainty + 1e-12);
}

TEST(CubicEngine, root_choice_rules)
{
    SolveFixture f(make_fluid({kC3}, make_model("PR79")), 300.0);
    const EOS& eos = *f.charz->eos();
    const double p = eos.vapor_pressure(*f.rec);
    ASSERT_NE(f.c().root_small, f.c().root_large);
    // At the vapour pressure the two Gibbs energies cannot be told apart: the fallback decides.
    EXPECT_EQ(eos.choose_root(*f.rec, 0, 1), 2);
    EXPECT_EQ(eos.choose_root(*f.rec, 0, -1), -2);
    EXPECT_EQ(eos.choose_root(*f.rec, -1, 1), -2);
    EXPECT_EQ(eos.choose_root(*f.rec, 1, -1), 2);
    // Away from it, the lower Gibbs energy: liquid above, vapour below.
    EXPECT_EQ(f.solve(1.05 * p), -2);
    EXPECT_EQ(f.solve(0.95 * p), 2);
    // One root (placed by hand) is liquid-like below the critical volume and vapour-like above
    // it. At the critical volume, or a rounding beside it (where the order of the mixing sums
    // puts it), it is vapour-like, the fluid of a temperature above its critical one, unless a
    // liquid-like root is asked for; the fallback, which decides between two roots, does not.
    const double critical = cubic_of(*f.charz).critical_free_volume() * f.c().B;
    f.c().uncertainty_small = 4.0 * kDoubleEpsilon;
    for (const double shift : {0.0, -2.0 * kDoubleEpsilon, 2.0 * kDoubleEpsilon}) {
        SCOPED_TRACE(shift);
        f.c().root_small = f.c().root_large = critical * (1.0 + shift);
        EXPECT_EQ(eos.choose_root(*f.rec, 0, 1), 1);
        EXPECT_EQ(eos.choose_root(*f.rec, 0, -1), 1);
        EXPECT_EQ(eos.choose_root(*f.rec, 1, -1), 1);
        EXPECT_EQ(eos.choose_root(*f.rec, 0, 0), 1);
        EXPECT_EQ(eos.choose_root(*f.rec, -1, 1), -1);
    }
    for (const double shift : {-1e-6, 1e-6}) {
        f.c().root_small = f.c().root_large = critical * (1.0 + shift);
        for (const int request : {-1, 0, 1})
            EXPECT_EQ(eos.choose_root(*f.rec, request, -request), shift < 0.0 ? -1 : 1) << shift << " " << request;
    }
}

TEST(CubicEngine, solver_brackets_and_statistics)
{
    double x = 0.5, g = 0.0, unc = 0.0;
    EXPECT_FALSE(A_2P_EOS::solve_cubic(0.0, 0.0, -1.0, 2.0, 1.0, x, g, unc, nullptr));
    EXPECT_EQ(x, 0.5);
    const auto before = iter_stats::z_factor().count();
    // y^3 - 2 = 0 on [1, 2].
    ASSERT_TRUE(A_2P_EOS::solve_cubic(0.0, 0.0, -2.0, 1.0, 2.0, x, g, unc, nullptr));
    EXPECT_NEAR(x, std::cbrt(2.0), 1e-15);
    EXPECT_NEAR(g, 3.0 * std::cbrt(4.0), 1e-12);
    EXPECT_EQ(iter_stats::z_factor().count(), before + 1);

    IterStats stats("Calculations");
    IterStats::Counters a{}, b{};
    a[0] = 3;
    b[0] = 5;
    stats.add(a).add(b);
    EXPECT_EQ(stats.sums()[0], 8);
    EXPECT_EQ(stats.maxima()[0], 5);
    EXPECT_EQ(stats.count(), 2);
    // Run totals pass 2^31 without wrapping: long regressions make that many evaluations.
    IterStats large("Large");
    IterStats::Counters most{};
    most[0] = std::numeric_limits<int>::max();
    large.add(most).add(most);
    EXPECT_EQ(large.sums()[0], 2 * std::int64_t(std::numeric_limits<int>::max()));
    EXPECT_EQ(large.maxima()[0], std::numeric_limits<int>::max());
    EXPECT_EQ(iter_stats::groups().size(), 6u);
    EXPECT_EQ(iter_stats::groups()[0]->title(), "Z-Factor Statistics");
}

// The vapour pressure makes the two roots' Gibbs energies equal; propane near 300 K is
// within a few percent of the measured 0.9978 MPa under the acentric-factor models.
TEST(VaporPressure, equal_gibbs_energies_and_critical_isochore)
{
    for (const char* model : {"PR79", "SRK", "RK"}) {
        SCOPED_TRACE(model);
        SolveFixture f(make_fluid({kC3}, make_model(model)), 300.0);
        const EOS& eos = *f.charz->eos();
        const double p = eos.vapor_pressure(*f.rec);
        double g1 = 0.0, g2 = 0.0;
        eos.root_gibbs_energies(*f.rec, g1, g2);
        EXPECT_NEAR(g1, g2, 1e-10);
        EXPECT_EQ(f.rec->pressure, p);
        if (std::string(model) != "RK") {   // RK has no acentric factor
            EXPECT_NEAR(p / 0.9978e6, 1.0, 0.03);
        }
        EXPECT_TRUE(f.errors.empty());
    }
    // Above the critical temperature: the pressure on the critical isochore, one root.
    SolveFixture f(make_fluid({kC3}, make_model("PR79")), 420.0);
    const auto& model = cubic_of(*f.charz);
    const double p = model.vapor_pressure(*f.rec);
    const auto& tr = static_cast<const A_2P_EOS::T_Parms&>(*f.t);
    const double xc = model.critical_free_volume(), d1 = model.delta1(), d2 = model.delta2();
    // P = RT/(v - b) - a/((v - b + d1 b)(v - b + d2 b)) at v - b = x_c b, in reduced form.
    const double expected = 1.0 / (xc * tr.b_hat[0]) - tr.a_hat[0] / (tr.b_hat[0] * tr.b_hat[0] * (xc + d1) * (xc + d2));
    EXPECT_NEAR(p / expected, 1.0, 1e-14);
    EXPECT_EQ(f.c().root_small, f.c().root_large);
}

TEST(VaporPressure, estimate_meets_the_critical_point_and_tracks_the_model)
{
    auto charz = make_fluid({kC3}, make_model("PR79"));
    Compnent& c = charz->edit_component(0);
    const auto& model = cubic_of(*charz);
    model.complete_defaults(c);
    c.ln_pc = std::log(c.pc);
    EXPECT_NEAR(model.estimate_ln_vapor_pressure(c, c.tc), c.ln_pc, 1e-12);
    ErrorList errors;
    PtrTo<EOS_T_Parms> t = charz->t_parms(0.8 * c.tc);
    PtrTo<EOS_C_Parms> rec = model.make_c_parms(*t, errors);
    const double one = 1.0;
    model.set_composition(*rec, {&one, 1});
    const double p = model.vapor_pressure(*rec);
    EXPECT_NEAR(model.estimate_ln_vapor_pressure(c, 0.8 * c.tc), std::log(p), 0.05);
}

TEST(ComponentDefaults, critical_ratios)
{
    const PR79_EOS pr;
    const RK_EOS rk;
    Compnent c;
    c.af = 0.2;
    c.a_mod = c.b_mod = 2.0;
    pr.complete_defaults(c);
    EXPECT_EQ(c.eos_tc_ratio, 1.0);
    EXPECT_EQ(c.eos_pc_ratio, 0.5);
    pr.complete_defaults(c);   // a second application changes nothing
    EXPECT_EQ(c.eos_pc_ratio, 0.5);
    Compnent d;
    d.af = 0.2;
    d.a_mod = 1.1;
    d.b_mod = 1.0;
    pr.complete_defaults(d);
    const double m = pr.m_of_omega(0.2);
    EXPECT_DOUBLE_EQ(d.eos_tc_ratio, std::pow((m + 1.0) / (std::sqrt(1.0 / 1.1) + m), 2));
    Compnent e = d;
    e.eos_tc_ratio = e.eos_pc_ratio = kMissing;
    rk.complete_defaults(e);
    EXPECT_DOUBLE_EQ(e.eos_tc_ratio, std::pow(1.1, 2.0 / 3.0));
}

// Lumping one component with weight 1 gives back its own critical properties; a lump with
// no positive weight is skipped.
TEST(Lumping, single_part_lump_reproduces_its_component)
{
    for (const char* name : {"PR79", "SRK", "PR77"}) {
        SCOPED_TRACE(name);
        auto source = make_fluid({kC1, kC3}, make_model(name));
        Charzation target(2);
        target.edit_component(0).name.assign("L3");
        target.edit_component(1).name.assign("L0");
        target.set_count(2);
        const EOS& model = *source->eos();
        model.lump_components(*source, target, 320.0, {{0.0, 1.0}, {0.0, -1.0}}, {-1, -1});
        const Compnent& l = target.component(0);
        EXPECT_NEAR(l.tc / kC3.tc_K, 1.0, 1e-9);
        EXPECT_NEAR(l.pc / kC3.pc_Pa, 1.0, 1e-9);
        EXPECT_NEAR(l.af, kC3.af, 1e-9);
        EXPECT_NEAR(l.mw, kC3.mw, 1e-12);
        EXPECT_EQ(target.component(1).tc, kMissing);
    }
}

TEST(Lumping, omega_from_slope_stops_at_the_upper_limit)
{
    const SRK_EOS srk;
    double om = 0.0, Tr = 0.0;
    const double gr = 1.0, st = -5.0;   // target slope mt = 10, beyond the largest m
    srk.omega_from_slope(gr, st, om, Tr);
    EXPECT_EQ(om, srk.omega_upper());
    EXPECT_DOUBLE_EQ(Tr, std::pow(11.0 / 11.0, 2));
    const PR79_EOS pr;
    pr.omega_from_slope(0.9, -0.5 * pr.m_of_omega(0.3) / 0.9, om, Tr);
    EXPECT_NEAR(om, 0.3, 1e-12);
}

}  // namespace
}  // namespace torquinal
