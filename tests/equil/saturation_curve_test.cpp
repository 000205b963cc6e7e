#include "equil/saturation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "equil_fluids.h"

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

}  // namespace
}  // namespace torquinal
