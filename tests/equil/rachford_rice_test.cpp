#include "equil_fluids.h"

#include "equil/eos_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace equil_fluids;

using Real = long double;

// f(beta) = sum z_i (K_i - 1) / (1 + beta (K_i - 1)), used to place a root.
Real rr_function(const std::vector<double>& z, const std::vector<double>& ln_k, Real beta)
{
    Real f = 0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        const Real m = std::expm1(static_cast<Real>(ln_k[i]));
        f += z[i] * m / (1 + beta * m);
    }
    return f;
}

// The split in extended precision, written from the nearer pole: with p = -1/(K_p - 1) for the
// pole component p and r = beta - p, 1 + beta (K_i - 1) = (M_p - M_i)/M_p + r M_i (M = K - 1),
// which keeps the digits of r however close the root is to the pole.
struct ReferenceSplit {
    ReferenceSplit(const std::vector<double>& z_in, const std::vector<double>& ln_k) : z(z_in)
    {
        for (double v : ln_k) M.push_back(std::expm1(static_cast<Real>(v)));
        const auto [lo_it, hi_it] = std::minmax_element(M.begin(), M.end());
        const Real m_hi = *hi_it, m_lo = *lo_it;
        const Real p_lo = -1 / m_hi, p_hi = -1 / m_lo;
        // f falls from +inf at p_lo to -inf at p_hi; its sign at the middle picks the side.
        const Real mid = (p_lo + p_hi) / 2;
        Real f_mid = 0;
        for (std::size_t i = 0; i < z.size(); ++i) f_mid += z[i] * M[i] / (1 + mid * M[i]);
        pole_m = f_mid > 0 ? m_lo : m_hi;
        pole = f_mid > 0 ? p_hi : p_lo;
        Real lo = f_mid > 0 ? mid - p_hi : 0;   // r on the side of the chosen pole
        Real hi = f_mid > 0 ? 0 : mid - p_lo;
        for (int it = 0; it < 20000; ++it) {
            const Real r_mid = lo + (hi - lo) / 2;
            if (r_mid <= lo || r_mid >= hi) break;
            (f(r_mid) > 0 ? lo : hi) = r_mid;
        }
        r = lo + (hi - lo) / 2;
    }

    Real denominator(std::size_t i, Real r_value) const { return (pole_m - M[i]) / pole_m + r_value * M[i]; }

    Real f(Real r_value) const
    {
        Real sum = 0;
        for (std::size_t i = 0; i < z.size(); ++i) sum += z[i] * M[i] / denominator(i, r_value);
        return sum;
    }

    Real beta() const { return pole + r; }
    Real lambda() const { return (1 - pole) - r; }
    Real x(std::size_t i) const { return z[i] / denominator(i, r); }
    Real y(std::size_t i) const { return x(i) * (1 + M[i]); }

    std::vector<double> z;
    std::vector<Real> M;
    Real pole_m = 0;
    Real pole = 0;
    Real r = 0;
};

// A solver on a cell of n components whose working feed and K-values the tests set directly.
struct RRFixture {
    explicit RRFixture(int n)
        : cell(make_fluid(n))
    {
        cell.cell.prepare();
        solver = std::make_unique<EOSolver>(cell.cell);
        q.resize(std::size_t(n));
    }

    static FluidData make_fluid(int n)
    {
        FluidData f{"rr", {}, {}};
        for (int i = 0; i < n; ++i) {
            f.comps.push_back(kC1);
            f.z.push_back(1.0 / n);
        }
        return f;
    }

    int run(const std::vector<double>& z, const std::vector<double>& ln_k, double beta0, double a,
            bool restart, EOSolver::RRResult& res)
    {
        EOSolver& s = *solver;
        std::copy(z.begin(), z.end(), s.feed.x);
        std::copy(ln_k.begin(), ln_k.end(), s.ln_k);
        s.vapor.amount = beta0;
        s.liquid.amount = 1.0 - beta0;
        return s.rachford_rice(res, q.data(), a, restart, 0.0);
    }

    CellFixture cell;
    std::unique_ptr<EOSolver> solver;
    std::vector<double> q;
};

std::vector<double> random_z(std::mt19937& gen, int n)
{
    std::uniform_real_distribution<double> u(0.01, 1.0);
    std::vector<double> z(static_cast<std::size_t>(n));
    double sum = 0.0;
    for (double& v : z) sum += v = u(gen);
    for (double& v : z) v /= sum;
    return z;
}

// The root, vapour and liquid amounts and both compositions against extended-precision
// values computed from the same z and K.
void expect_matches_bisection(RRFixture& fx, const std::vector<double>& z, const std::vector<double>& ln_k,
                              int result, const EOSolver::RRResult& res)
{
    const ReferenceSplit ref(z, ln_k);
    const EOSolver& s = *fx.solver;
    EXPECT_GT(result, 0);
    EXPECT_TRUE(res.solvable && res.in_bounds && !res.trivial);
    // The amounts are formed from the nearer pole (beta = pole + r), so each is good to a few
    // units of rounding of the pole, absolutely; the compositions keep their relative digits.
    const double tol = 2e-15 * (1.0 + std::fabs(double(ref.beta())));
    EXPECT_NEAR(s.vapor.amount, double(ref.beta()), tol);
    EXPECT_NEAR(s.liquid.amount, double(ref.lambda()), tol);
    for (std::size_t i = 0; i < z.size(); ++i) {
        EXPECT_NEAR(s.liquid.x[i] / double(ref.x(i)), 1.0, 1e-12) << "x" << i;
        EXPECT_NEAR(s.vapor.x[i] / double(ref.y(i)), 1.0, 1e-12) << "y" << i;
    }
}

TEST(RachfordRice, random_k_sets_agree_with_bisection)
{
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<double> lnk(-6.0, 6.0);
    int below = 0;
    int above = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 2 + trial % 19;
        RRFixture fx(n);
        const std::vector<double> z = random_z(gen, n);
        std::vector<double> ln_k(static_cast<std::size_t>(n));
        for (double& v : ln_k) v = lnk(gen);
        // Make sure the K-values straddle 1.
        ln_k[0] = std::fabs(ln_k[0]) + 0.1;
        ln_k[1] = -std::fabs(ln_k[1]) - 0.1;
        SCOPED_TRACE("trial " + std::to_string(trial));
        EOSolver::RRResult res;
        const int result = fx.run(z, ln_k, 0.5, 0.0, false, res);
        expect_matches_bisection(fx, z, ln_k, result, res);
        below += fx.solver->vapor.amount < 0.0;
        above += fx.solver->vapor.amount > 1.0;
    }
    // Negative flashes on both sides were exercised.
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

// K-values shifted so that the root is a chosen beta: near 0, near 1, and negative flashes.
TEST(RachfordRice, chosen_roots_near_boundaries_and_outside)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> lnk(-4.0, 4.0);
    for (double target : {0.3, 1e-9, 1e-13, 1.0 - 1e-9, 1.0 - 1e-13, -0.4, -7.0, 1.6, 30.0}) {
        for (int trial = 0; trial < 10; ++trial) {
            const int n = 3 + trial;
            RRFixture fx(n);
            const std::vector<double> z = random_z(gen, n);
            std::vector<double> base(static_cast<std::size_t>(n));
            for (double& v : base) v = lnk(gen);
            const auto [lo_it, hi_it] = std::minmax_element(base.begin(), base.end());
            // The shift s keeps the poles away from the target and f increasing in s there.
            Real s_lo = -*hi_it, s_hi = -*lo_it;
            if (target < 0.0) s_hi = std::min<Real>(s_hi, std::log(1 + 1 / Real(-target)) - *hi_it);
            if (target > 1.0) s_lo = std::max<Real>(s_lo, std::log(1 - 1 / Real(target)) - *lo_it);
            for (int it = 0; it < 400; ++it) {
                const Real mid = (s_lo + s_hi) / 2;
                std::vector<double> shifted(base);
                for (double& v : shifted) v = double(v + mid);
                (rr_function(z, shifted, target) < 0 ? s_lo : s_hi) = mid;
            }
            std::vector<double> ln_k(base);
            for (double& v : ln_k) v = double(v + (s_lo + s_hi) / 2);
            SCOPED_TRACE("target " + std::to_string(target) + " trial " + std::to_string(trial));
            EOSolver::RRResult res;
            for (double start : {0.5, 0.0, 1.0}) {
                const int result = fx.run(z, ln_k, start, 0.0, false, res);
                expect_matches_bisection(fx, z, ln_k, result, res);
            }
        }
    }
}

// The only K above 1 belongs to a trace component: the root sits just above the lower pole
// (a negative flash) and the liquid amount is formed from the pole, not as 1 - beta.
TEST(RachfordRice, trace_component_above_one)
{
    RRFixture fx(4);
    const std::vector<double> z{1e-12, 0.3, 0.3, 0.4 - 1e-12};
    const std::vector<double> ln_k{std::log(5.0), std::log(0.5), std::log(0.3), std::log(0.2)};
    EOSolver::RRResult res;
    const int result = fx.run(z, ln_k, 0.5, 0.0, false, res);
    expect_matches_bisection(fx, z, ln_k, result, res);
    EXPECT_LT(fx.solver->vapor.amount, 0.0);
    EXPECT_NEAR(fx.solver->vapor.amount, -0.25, 1e-9);
    EXPECT_NEAR(fx.solver->liquid.amount, 1.25, 1e-9);
}

TEST(RachfordRice, degenerate_k_values)
{
    RRFixture fx(3);
    const std::vector<double> z{0.2, 0.3, 0.5};
    EOSolver& s = *fx.solver;
    EOSolver::RRResult res;

    // All equal: trivial, nothing computed.
    EXPECT_EQ(fx.run(z, {0.7, 0.7, 0.7}, 0.5, 0.0, false, res), 0);
    EXPECT_TRUE(res.trivial);
    EXPECT_EQ(s.vapor.amount, 0.5);

    // All above 1 but the smallest within the span tolerance: shifted to straddle 1 by a hair.
    // The balance then needs beta near the pole 1/(1 - K_min) ~ 9e15, an absurd split that is
    // reported as trivial.
    EXPECT_GT(fx.run(z, {5e-16, 0.3, 1.2}, 0.5, 9.992007221626409e-16, false, res), 0);
    EXPECT_EQ(s.ln_k[0], -0x1p-53);
    EXPECT_TRUE(res.solvable);
    EXPECT_TRUE(res.trivial);

    // All below 1 and beyond the tolerance: no split.
    EXPECT_EQ(fx.run(z, {-0.1, -0.3, -1.2}, 0.5, 0.0, false, res), 0);
    EXPECT_FALSE(res.solvable);

    // Out of range: no split.
    EXPECT_EQ(fx.run(z, {800.0, -0.3, -1.2}, 0.5, 0.0, false, res), 0);
    EXPECT_FALSE(res.in_bounds);
}

// A start exactly at a bubble point whose balance holds is the answer after one evaluation,
// with the liquid equal to the feed.
TEST(RachfordRice, restart_at_a_bubble_point)
{
    RRFixture fx(2);
    // sum z K = 1 with K = (3, 1/3): z_0 = 0.25.
    const std::vector<double> z{0.25, 0.75};
    EOSolver::RRResult res;
    EXPECT_EQ(fx.run(z, {std::log(3.0), -std::log(3.0)}, 0.0, 0.0, true, res), 1);
    EXPECT_EQ(fx.solver->vapor.amount, 0.0);
    EXPECT_EQ(fx.solver->liquid.x[0], 0.25);
    EXPECT_NEAR(fx.solver->vapor.x[0], 0.75, 1e-15);
    EXPECT_EQ(fx.q[1], 1.0);
}

// A composition that underflows is floored and reported as out of bounds.
TEST(RachfordRice, floored_composition_is_out_of_bounds)
{
    RRFixture fx(3);
    const std::vector<double> z{1e-300, 0.5, 0.5 - 1e-300};
    EOSolver::RRResult res;
    EXPECT_GT(fx.run(z, {std::log(1e-10), std::log(2.0), std::log(0.5)}, 0.5, 0.0, false, res), 0);
    EXPECT_FALSE(res.in_bounds);
    EXPECT_EQ(fx.solver->vapor.x[0], 1000.0 * DBL_MIN);
}

}  // namespace
}  // namespace torquinal
