#include "equil/saturation_curve.h"

#include "fluid/tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "equil_fluids.h"
#include "independent_saturation.h"

namespace torquinal {
namespace {

using namespace equil_fluids;

// The six-component reference fluid on a cell at its bubble point at T (K), found by the
// saturation search from zero pressure.
struct SixAtBubblePoint {
    explicit SixAtBubblePoint(double T) : f(six_component())
    {
        f.set_conditions(T, 0.0);
        found = f.cell.saturation_pressure(1);
    }
    CellFixture f;
    bool found = false;
};

double saturation_at(CellFixture& f, double T)
{
    f.set_conditions(T, 0.0);
    return f.cell.saturation_pressure(1) ? f.cell.pressure.value : std::nan("");
}

// Points of the curve continued along temperature and along pressure are the saturation
// points the search finds there, on the side of the boundary the tangent-plane slope tells.
TEST(SaturationCurve, continues_to_the_saturation_points_of_the_search)
{
    SixAtBubblePoint six(400.0);
    ASSERT_TRUE(six.found);
    // Independent: 160.7530 bar at 400 K.
    EXPECT_NEAR(six.f.cell.pressure.value / 1e5, 160.7530, 6e-5);
    SaturationCurve curve(six.f.cell);
    SaturationCurve::Point p;
    ASSERT_TRUE(curve.take(six.f.cell, p));
    EXPECT_TRUE(p.incipient_vapour);
    const std::size_t t = std::size_t(curve.ln_t()), P = std::size_t(curve.ln_p());
    ASSERT_TRUE(curve.solve(p, curve.ln_t(), std::log(400.0)));
    EXPECT_NEAR(std::exp(p.v[P]), six.f.cell.pressure.value, 1e-10 * six.f.cell.pressure.value);

    struct Case {
        int held;
        double value;   // K or Pa
    };
    const Case cases[] = {{curve.ln_t(), 402.5}, {curve.ln_t(), 380.0}, {curve.ln_p(), 150e5}, {curve.ln_p(), 160e5}};
    for (const Case& c : cases) {
        SaturationCurve::Point q = p;
        std::vector<double> dv;
        ASSERT_TRUE(curve.tangent(q, c.held, dv));
        const double move = std::log(c.value) - q.v[std::size_t(c.held)];
        for (std::size_t i = 0; i < q.v.size(); ++i) q.v[i] += move * dv[i];
        ASSERT_TRUE(curve.solve(q, c.held, std::log(c.value))) << c.value;
        // The slope of the tangent-plane distance at the new point.
        ASSERT_TRUE(curve.tangent(q, c.held, dv)) << c.value;
        const double T = std::exp(q.v[t]);
        const double pressure = std::exp(q.v[P]);
        CellFixture g(six_component());
        EXPECT_NEAR(saturation_at(g, T), pressure, 1e-9 * pressure) << c.value;
        // Two phases on the side of the boundary the slope of the tangent-plane distance tells.
        const double side = curve.distance_slope() > 0.0 ? -1.0 : 1.0;
        g.flash(T * (1.0 + side * 1e-4), pressure);
        EXPECT_EQ(g.cell.phase_count, 2) << c.value;
        g.flash(T * (1.0 - side * 1e-4), pressure);
        EXPECT_LT(g.cell.phase_count, 2) << c.value;
    }
}

// A search started next to a known saturation point finds the point the full search finds,
// and one started far away still finds it.
TEST(SaturationCurve, a_search_from_a_start_finds_the_point_of_the_full_search)
{
    SixAtBubblePoint near(397.5);
    ASSERT_TRUE(near.found);
    SaturationStart start;
    ASSERT_TRUE(near.f.cell.saturation_start(start));
    struct Case {
        const char* what;
        double scale;   // the start's pressure and ln K scaled by this
    };
    const Case cases[] = {{"next to it", 1.0}, {"far from it", 0.05}};
    for (const Case& c : cases) {
        SaturationStart s = start;
        s.pressure *= c.scale;
        for (double& v : s.ln_k) v *= c.scale;
        CellFixture f(six_component());
        f.set_conditions(400.0, 0.0);
        ASSERT_TRUE(f.cell.saturation_pressure(1, &s)) << c.what;
        EXPECT_NEAR(f.cell.pressure.value / 1e5, 160.7530, 6e-5) << c.what;
        EXPECT_TRUE(f.errors.successful()) << c.what;
        EXPECT_EQ(f.errors.messages.size(), 0u) << c.what;
    }
}

// Next to the critical point (432.805036 K) an iteration from a known point collapses onto the
// feed, and the full search closes a bracket of pressures on a point it then solves for
// directly. A start that may be solved for directly, 0.1 K away, gives that point (both
// uncertain in their sixth digit so close to the critical point) at a fraction of the cost
// (197 evaluations against the full search's 1,924); without leave the search takes its full
// route.
TEST(SaturationCurve, next_to_the_critical_point_a_start_is_solved_for_directly)
{
    SixAtBubblePoint near(432.705);
    ASSERT_TRUE(near.found);
    SaturationStart start;
    ASSERT_TRUE(near.f.cell.saturation_start(start));
    CellFixture full(six_component());
    full.set_conditions(432.8, 0.0);
    ASSERT_TRUE(full.cell.saturation_pressure(1));
    for (const bool leave : {true, false}) {
        start.solve_near_critical = leave;
        CellFixture f(six_component());
        f.set_conditions(432.8, 0.0);
        ASSERT_TRUE(f.cell.saturation_pressure(1, &start)) << leave;
        EXPECT_NEAR(f.cell.pressure.value, full.cell.pressure.value, 2e-6 * full.cell.pressure.value) << leave;
        EXPECT_EQ(f.cell.vapor.amount, full.cell.vapor.amount) << leave;
        EXPECT_EQ(f.cell.eval_count * 8 < full.cell.eval_count, leave) << f.cell.eval_count << " " << full.cell.eval_count;
        EXPECT_TRUE(f.errors.successful()) << leave;
    }
}

// A search told to try its start alone gives the full search's point when the start settles,
// and otherwise reports no point without a message, so that its caller can take its own way
// on: a start from a bubble point 2.5 K away settles on the bubble point, and the same start
// given to a dew-point search settles on no dew point.
TEST(SaturationCurve, a_start_tried_alone_gives_the_full_point_or_none_without_a_message)
{
    SixAtBubblePoint near(400.0);
    ASSERT_TRUE(near.found);
    SaturationStart start;
    ASSERT_TRUE(near.f.cell.saturation_start(start));
    start.start_only = true;
    CellFixture full(six_component());
    full.set_conditions(402.5, 0.0);
    ASSERT_TRUE(full.cell.saturation_pressure(1));

    CellFixture f(six_component());
    f.set_conditions(402.5, 0.0);
    ASSERT_TRUE(f.cell.saturation_pressure(1, &start));
    EXPECT_NEAR(f.cell.pressure.value, full.cell.pressure.value, 1e-9 * full.cell.pressure.value);
    EXPECT_LT(f.cell.eval_count, full.cell.eval_count);
    EXPECT_TRUE(f.errors.empty());

    CellFixture dew(six_component());
    dew.set_conditions(402.5, 0.0);
    EXPECT_FALSE(dew.cell.saturation_pressure(-1, &start));
    EXPECT_TRUE(dew.errors.empty());
    // Without the flag the same start goes on to the full route, which finds the dew point.
    CellFixture full_dew(six_component());
    full_dew.set_conditions(402.5, 0.0);
    ASSERT_TRUE(full_dew.cell.saturation_pressure(-1));
    start.start_only = false;
    dew.set_conditions(402.5, 0.0);
    EXPECT_TRUE(dew.cell.saturation_pressure(-1, &start));
    EXPECT_NEAR(dew.cell.pressure.value, full_dew.cell.pressure.value, 1e-9 * full_dew.cell.pressure.value);
}

// The largest ln(sum W) of the stationary trial phase of z over ln P within 0.05 of x, by a
// golden-section search: zero at a turning point of the saturation curve in temperature,
// negative past it (the feed stable at every pressure), positive before it.
double largest_ln_sum(Charzation& charz, double T, const std::vector<double>& z, double x, std::vector<double> w)
{
    const double r = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = x - 0.05, b = x + 0.05;
    auto f = [&](double y) { return std::log(stationary_sum(charz, T, std::exp(y), z, w)); };
    double c = b - r * (b - a), d = a + r * (b - a);
    double fc = f(c), fd = f(d);
    while (b - a > 1e-9) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - r * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + r * (b - a);
            fd = f(d);
        }
    }
    return std::max(fc, fd);
}

// The turning point of the curve in temperature is the cricondentherm of the independent
// stationary-phase sum, and a search past it told that the feed is stable there ends in the
// same state as the full search.
TEST(SaturationCurve, turns_at_the_cricondentherm_where_searches_past_it_fail_alike)
{
    SixAtBubblePoint six(488.0);
    ASSERT_TRUE(six.found);
    SaturationCurve curve(six.f.cell);
    SaturationCurve::Point p;
    ASSERT_TRUE(curve.take(six.f.cell, p));
    // No turning point toward lower temperatures next to it.
    SaturationCurve::Point lower = p;
    EXPECT_FALSE(curve.turning_point(lower, -1.0));
    ASSERT_TRUE(curve.turning_point(p, 1.0));
    const std::size_t n = std::size_t(curve.ln_t());
    const double T = std::exp(p.v[n]);
    const double x = p.v[n + 1];

    // Independent: the largest ln(sum W) over pressure is linear in T next to the
    // cricondentherm; its root from two temperatures 1e-6 apart, to 1e-7 K.
    const std::vector<double> z = six_component().z;
    std::vector<double> w(z.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += w[i] = z[i] * std::exp(p.v[i]);
    for (double& v : w) v /= sum;
    Charzation& charz = *six.f.charz;
    const double f0 = largest_ln_sum(charz, T, z, x, w);
    const double f1 = largest_ln_sum(charz, T * (1.0 + 1e-6), z, x, w);
    ASSERT_LT(f1, f0);
    const double t_independent = T - f0 * (1e-6 * T) / (f1 - f0);
    EXPECT_NEAR(T, t_independent, 1e-7);
    EXPECT_NEAR(T, 490.17, 0.005);   // the envelope's printed cricondentherm

    // Past the turning point: the full search and the search told the feed is stable end in
    // the same state (same pressure bit for bit, one phase, the same message).
    for (double beyond : {1e-8, 1e-3}) {
        CellFixture full(six_component()), told(six_component());
        full.set_conditions(T * (1.0 + beyond), std::exp(x));
        told.set_conditions(T * (1.0 + beyond), std::exp(x));
        SaturationStart stable;
        stable.feed_stable = true;
        EXPECT_FALSE(full.cell.saturation_pressure(1)) << beyond;
        EXPECT_FALSE(told.cell.saturation_pressure(1, &stable)) << beyond;
        EXPECT_EQ(told.cell.pressure.value, full.cell.pressure.value) << beyond;
        EXPECT_EQ(told.cell.phase_count, full.cell.phase_count) << beyond;
        EXPECT_EQ(told.cell.vapor.amount, full.cell.vapor.amount) << beyond;
        EXPECT_EQ(told.cell.feed_phase.z, full.cell.feed_phase.z) << beyond;
        ASSERT_EQ(told.errors.messages.size(), full.errors.messages.size()) << beyond;
        for (std::size_t i = 0; i < full.errors.messages.size(); ++i)
            EXPECT_EQ(told.errors.messages[i]->text, full.errors.messages[i]->text) << beyond;
    }
}

// On a mixing path the curve's points are saturation points of the mixtures they name: held at
// a pressure, the mixing fraction it finds gives a mixture whose independent saturation
// pressure is that pressure, and the search's. On the bubble-point branch of the six-component
// oil with the injection gas of the reference line (350 K), and on the dew-point branch of the
// twenty-component oil next to the same gas, where the fraction of oil is a few 1e-9 and
// its mixtures must keep their smallest amounts to the last digits.
TEST(SaturationCurve, on_a_mixing_path_finds_the_mixture_saturated_at_each_pressure)
{
    const double T = 350.0;
    std::vector<double> gas20(20, 0.0);
    gas20[2] = 0.8;
    gas20[3] = 0.15;
    gas20[4] = 0.05;
    struct Case {
        const char* what;
        FluidData fluid;
        std::vector<double> gas;
        bool from_gas;                // the fraction t counts oil in gas, else gas in oil
        double t;                     // the start mixture
        double start_bar;             // its independent saturation pressure (0: not known)
        std::vector<double> factors;  // pressures continued to, times the start's
    };
    const Case cases[] = {
        {"six, bubble points", six_component(), {0.8, 0.15, 0.05, 0.0, 0.0, 0.0}, false, 0.2, 170.6953, {0.97, 0.9, 1.04}},
        {"twenty, dew points next to the gas", twenty_component(), gas20, true, 1e-8, 0.0, {0.7, 0.4, 1.3}},
    };
    for (const Case& c : cases) {
        const std::vector<double>& near = c.from_gas ? c.gas : c.fluid.z;
        const std::vector<double>& far = c.from_gas ? c.fluid.z : c.gas;
        auto mixture = [&](double t) {
            std::vector<double> z(near.size());
            for (std::size_t i = 0; i < z.size(); ++i) z[i] = near[i] + t * (far[i] - near[i]);
            return z;
        };
        CellFixture f(c.fluid, mixture(c.t));
        f.set_conditions(T, 0.0);
        ASSERT_TRUE(f.cell.saturation_pressure(1)) << c.what;
        const double p0 = f.cell.pressure.value;
        if (c.start_bar > 0.0) {
            EXPECT_NEAR(p0 / 1e5, c.start_bar, 5e-5) << c.what;
        }

        Tank near_tank("N", f.charz.get()), far_tank("F", f.charz.get());
        near_tank.set_moles(near, 1.0);
        far_tank.set_moles(far, 1.0);
        SaturationCurve curve(f.cell);
        curve.set_mixing(near_tank, far_tank, T);
        SaturationCurve::Point p;
        ASSERT_TRUE(curve.take(f.cell, p)) << c.what;
        const std::size_t m = std::size_t(curve.mixing()), P = std::size_t(curve.ln_p());
        p.v[m] = c.t;
        ASSERT_TRUE(curve.solve(p, curve.ln_p(), std::log(p0))) << c.what;
        EXPECT_NEAR(p.v[m], c.t, 1e-9 * c.t) << c.what;

        for (double factor : c.factors) {
            SaturationCurve::Point q = p;
            std::vector<double> dv;
            ASSERT_TRUE(curve.tangent(q, curve.ln_p(), dv, true)) << c.what << factor;
            const double x = std::log(p0 * factor);
            for (std::size_t i = 0; i < q.v.size(); ++i) q.v[i] += (x - q.v[P]) * dv[i];
            ASSERT_TRUE(curve.solve(q, curve.ln_p(), x)) << c.what << factor;
            const double t = q.v[m];
            ASSERT_GT(t, 0.0) << c.what << factor;
            ASSERT_LT(t, 1.0) << c.what << factor;
            // Independent: the saturation pressure of that mixture, from the curve's incipient
            // phase, to 1e-9 relative.
            const std::vector<double> z = mixture(t);
            std::vector<double> w(z.size());
            double sum = 0.0;
            for (std::size_t i = 0; i < z.size(); ++i) sum += w[i] = std::max(z[i], 1e-300) * std::exp(q.v[i]);
            for (double& v : w) v /= sum;
            const double pressure = std::exp(x);
            EXPECT_NEAR(independent_saturation_pressure(*f.charz, T, z, pressure, w), pressure, 1e-9 * pressure)
                << c.what << " x" << factor << " t " << t;
            // The search's own saturation point of the mixture agrees.
            CellFixture g(c.fluid, z);
            g.set_conditions(T, 0.0);
            ASSERT_TRUE(g.cell.saturation_pressure(1)) << c.what << factor;
            EXPECT_NEAR(g.cell.pressure.value, pressure, 1e-9 * pressure) << c.what << factor;
        }
    }
}

// Next to a critical point at high pressure the curve's Newton steps stall in the rounding of
// the residuals, above its default tolerance, going up and down (from five of these eight starts
// the default solve does not converge): with `stalled` a solve settles there, on the point
// itself. CO2/C1/N-C20 0.3/0.5/0.2 (kij 0.1 for CO2 with both, C1 written as
// two copies) mixed with CO2 0.3 + C1 1 to 96 % of the latter at 173.75 K: its dew point at
// 1938.1 bar (two phases above it), some 0.19 in ln P below the critical point of the line
// (2333.9 bar), with every ln K within 0.5 of 0. Independent: the pressure at which the
// stationary trial phase of that mixture sums to 1 (independent_saturation_pressure, from the
// point's incipient phase), to 1e-9 relative; the solve held at that pressure ends at the
// temperature, to 1e-9 relative, with the incipient phase's two copies of C1 alike.
TEST(SaturationCurve, a_solve_settles_where_its_steps_stall_in_rounding_next_to_a_critical_point)
{
    const FluidData fluid{"copies",
                          {{"CO2", 304.12, 7374000.0, 0.225, 44.01},
                           {"C1", 190.56, 4599000.0, 0.011, 16.043},
                           {"N-C20", 768.0, 1070000.0, 0.865, 282.554},
                           {"C1_2", 190.56, 4599000.0, 0.011, 16.043}},
                          {},
                          {{0, 1, 0.1}, {0, 2, 0.1}, {0, 3, 0.1}}};
    const double T = 173.75, y = 0.96;
    const double feed[] = {0.3, 0.25, 0.2, 0.25}, injectant[] = {0.3, 0.5, 0.0, 0.5};
    std::vector<double> z(4);
    for (std::size_t i = 0; i < 4; ++i) z[i] = (1.0 - y) * feed[i] + y * injectant[i] / 1.3;
    CellFixture f(fluid, z);
    f.cell.init2 = Init2::newton;
    f.cell.test1 = TestLevel::trivial;
    f.cell.test2 = TestLevel::always;
    // The dew point (two phases above it), from the incipient liquid of a flash just inside it.
    f.flash(T, 1945e5);
    ASSERT_EQ(f.cell.phase_count, 2);
    std::vector<double> w(4);
    for (std::size_t i = 0; i < 4; ++i) w[i] = f.cell.nfl->moles(int(i)) / f.cell.nfl->total_moles();
    const double p0 = independent_saturation_pressure(*f.charz, T, z, 1938e5, w);
    EXPECT_NEAR(p0 / 1e5, 1938.1, 0.05);
    f.flash(T, p0 * (1.0 + 1e-9));
    SaturationCurve curve(f.cell);
    SaturationCurve::Point p;
    ASSERT_TRUE(curve.take(f.cell, p));
    const std::size_t t = std::size_t(curve.ln_t());
    for (int start = 0; start < 8; ++start) {
        // Starts a rounding apart, as the searches of different writings of the mixture leave them.
        SaturationCurve::Point q = p;
        for (std::size_t i = 0; i < 4; ++i) q.v[i] *= 1.0 + 1e-9 * (start - 4) * double(i + 1);
        ASSERT_TRUE(curve.solve(q, curve.ln_p(), std::log(p0), 0.0, 1e-8)) << start;
        EXPECT_NEAR(std::exp(q.v[t]), T, 1e-9 * T) << start;
        EXPECT_NEAR(q.v[1], q.v[3], 1e-7) << start;
    }
}

}  // namespace
}  // namespace torquinal
