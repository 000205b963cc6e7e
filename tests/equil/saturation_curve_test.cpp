#include "equil/saturation_curve.h"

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

}  // namespace
}  // namespace torquinal
