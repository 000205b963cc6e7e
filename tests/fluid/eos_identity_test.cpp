#include "fluid/a_2p_eos.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "support/reference_flash.h"
#include "support/test_fluids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace torquinal {
namespace {

using namespace testing_fluids;

struct EosState {
    const char* name;
    const char* model;
    const char* fluid;
    double T_K;
    double P_Pa;
    std::vector<double> z;
};

void PrintTo(const EosState& s, std::ostream* os) { *os << s.name; }

// Fluids: the six-component reference gas condensate, a binary with an interaction parameter
// and volume translations, and pure propane.
std::unique_ptr<Charzation> fluid_of(const EosState& s)
{
    const std::string f = s.fluid;
    const PtrTo<EOS> model = make_model(s.model);
    if (f == "six") return make_fluid(kSixComponents, model);
    if (f == "binary") {
        CompData c1 = kC1, c10 = kNC10;
        c1.vtran = -0.15;
        c10.vtran = 0.08;
        auto charz = make_fluid({c1, c10}, model);
        charz->set_bip(0.05, 0, 1);
        return charz;
    }
    return make_fluid({kC3}, model);
}

// The two phases of the reference flash (350 K, 5 MPa), also used at other states.
const std::vector<double>& kGas = kRefVapour;
const std::vector<double>& kOil = kRefLiquid;

const EosState kStates[] = {
    {"PR79_six_gas_350K_5MPa", "PR79", "six", 350.0, 5e6, kGas},
    {"PR79_six_oil_350K_5MPa", "PR79", "six", 350.0, 5e6, kOil},
    {"PR77_six_oil_300K_30MPa", "PR77", "six", 300.0, 30e6, kOil},
    {"SRK_six_gas_250K_2MPa", "SRK", "six", 250.0, 2e6, kGas},
    {"RK_six_oil_400K_10MPa", "RK", "six", 400.0, 10e6, kOil},
    {"PR79_binary_320K_8MPa", "PR79", "binary", 320.0, 8e6, {0.6, 0.4}},
    {"SRK_binary_450K_0p5MPa", "SRK", "binary", 450.0, 0.5e6, {0.3, 0.7}},
    {"RK_binary_200K_15MPa", "RK", "binary", 200.0, 15e6, {0.9, 0.1}},
    {"PR79_propane_300K_1MPa", "PR79", "propane", 300.0, 1e6, {1.0}},
    {"SRK_propane_250K_0p3MPa", "SRK", "propane", 250.0, 0.3e6, {1.0}},
};

class EosIdentity : public ::testing::TestWithParam<EosState> {
protected:
    void SetUp() override
    {
        const EosState& s = GetParam();
        charz = fluid_of(s);
        eos = charz->eos();
        t = charz->t_parms(s.T_K);
        c = eos->make_c_parms(*t, errors);
        n = int(s.z.size());
        solve(s.P_Pa, s.z, 0);
        branch = chosen;
    }

    // Solves at (P, x); a non-zero request forces the root of that sign.
    void solve(double P, const std::vector<double>& x, int request)
    {
        eos->set_pressure(*c, P);
        eos->set_composition(*c, x);
        int label = 0;
        eos->solve_z(*c, request, label, 0);
        chosen = request;
    }

    // Complete, volume-translated ln phi at (P, x) on the branch of the base state.
    std::vector<double> ln_phi(double P, const std::vector<double>& x)
    {
        solve(P, x, branch > 0 ? 1 : -1);
        std::vector<double> v(size_t(n), 0.0);
        eos->ln_fugacity(*c, v);
        eos->add_pressure_term(*c, v, 1.0);
        return v;
    }

    // n g_res/RT of mole numbers m at P, evaluated from the cubic's closed form:
    // g_res/RT = Z - 1 - ln(Z - B) + A/(B (d2 - d1)) ln((y + d1 B)/(y + d2 B)) - C.
    double total_residual_gibbs(double P, std::vector<double> m)
    {
        double total = 0.0;
        for (double v : m) total += v;
        for (double& v : m) v /= total;
        solve(P, m, branch > 0 ? 1 : -1);
        const auto& tr = static_cast<const A_2P_EOS::T_Parms&>(*t);
        const auto& model = static_cast<const A_2P_EOS&>(*eos);
        double a = 0.0, b = 0.0, cc = 0.0;
        for (int i = 0; i < n; ++i) {
            b += m[size_t(i)] * tr.b_hat[i];
            cc += m[size_t(i)] * tr.c_hat[i];
            for (int j = 0; j < n; ++j) {
                const int hi = std::max(i, j), lo = std::min(i, j);
                a += m[size_t(i)] * m[size_t(j)] * tr.a_hat[hi * (hi + 1) / 2 + lo];
            }
        }
        const double A = P * a, B = P * b, C = P * cc;
        const double y = c->root;
        const double d1 = model.delta1(), d2 = model.delta2();
        const double g = (y + B - 1.0) - std::log(y) +
                         A / (B * (d2 - d1)) * std::log((y + d1 * B) / (y + d2 * B)) - C;
        return total * g;
    }

    static double tol(double value, double rel) { return rel * std::max(1.0, std::fabs(value)); }

    ErrorList errors;
    std::unique_ptr<Charzation> charz;
    EOS* eos = nullptr;
    PtrTo<EOS_T_Parms> t;
    PtrTo<EOS_C_Parms> c;
    int n = 0;
    int chosen = 0;
    int branch = 0;
};

// ln phi_i is the n_i-derivative of n g_res/RT (central differences in the mole numbers).
TEST_P(EosIdentity, ln_phi_is_mole_derivative_of_residual_gibbs)
{
    const EosState& s = GetParam();
    const std::vector<double> lnphi = ln_phi(s.P_Pa, s.z);
    const double h = 1e-5;
    for (int i = 0; i < n; ++i) {
        std::vector<double> up = s.z, down = s.z;
        up[size_t(i)] += h;
        down[size_t(i)] -= h;
        const double fd = (total_residual_gibbs(s.P_Pa, up) - total_residual_gibbs(s.P_Pa, down)) / (2 * h);
        EXPECT_NEAR(lnphi[size_t(i)], fd, tol(fd, 1e-7)) << "component " << i;
    }
}

// The mole-fraction sum of ln phi (without the phase-independent term) is the root's Gibbs
// energy that root choice compares.
TEST_P(EosIdentity, ln_phi_sums_to_root_gibbs_energy)
{
    const EosState& s = GetParam();
    std::vector<double> v(size_t(n), 0.0);
    eos->ln_fugacity(*c, v);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += s.z[size_t(i)] * v[size_t(i)];
    double g_small = 0.0, g_large = 0.0;
    eos->root_gibbs_energies(*c, g_small, g_large);
    EXPECT_NEAR(sum, c->root == c->root_small ? g_small : g_large, tol(sum, 1e-12));
}

// P d ln phi_i / dP equals the central difference in ln P.
TEST_P(EosIdentity, pressure_derivative_matches_finite_difference)
{
    const EosState& s = GetParam();
    std::vector<double> v(size_t(n), 0.0);
    eos->ln_fugacity(*c, v);
    std::vector<double> d(size_t(n), 0.0);
    eos->ln_fugacity_dlnp(*c, d, false);
    std::vector<double> sub(size_t(n), 1.0);
    eos->ln_fugacity_dlnp(*c, sub, true);
    const double h = 1e-6;
    std::vector<double> up(size_t(n), 0.0), down(size_t(n), 0.0);
    solve(s.P_Pa * std::exp(h), s.z, branch > 0 ? 1 : -1);
    eos->ln_fugacity(*c, up);
    solve(s.P_Pa * std::exp(-h), s.z, branch > 0 ? 1 : -1);
    eos->ln_fugacity(*c, down);
    for (int i = 0; i < n; ++i) {
        const double fd = (up[size_t(i)] - down[size_t(i)]) / (2 * h);
        EXPECT_NEAR(d[size_t(i)], fd, tol(fd, 1e-7)) << "component " << i;
        EXPECT_DOUBLE_EQ(sub[size_t(i)], 1.0 - d[size_t(i)]);
    }
}

// n d ln phi_j / d n_k equals central differences in the mole numbers, and is symmetric.
TEST_P(EosIdentity, composition_derivatives_match_finite_differences)
{
    const EosState& s = GetParam();
    std::vector<double> v(size_t(n), 0.0);
    eos->ln_fugacity(*c, v);
    std::vector<double> M(size_t(n * (n + 1) / 2), 0.0);
    eos->ln_fugacity_dn(*c, M);
    const double h = 1e-6;
    for (int k = 0; k < n; ++k) {
        std::vector<double> up = s.z, down = s.z;
        up[size_t(k)] += h;
        down[size_t(k)] -= h;
        auto normalised = [](std::vector<double> m) {
            double sum = 0.0;
            for (double x : m) sum += x;
            for (double& x : m) x /= sum;
            return m;
        };
        std::vector<double> lu(size_t(n), 0.0), ld(size_t(n), 0.0);
        solve(s.P_Pa, normalised(up), branch > 0 ? 1 : -1);
        eos->ln_fugacity(*c, lu);
        solve(s.P_Pa, normalised(down), branch > 0 ? 1 : -1);
        eos->ln_fugacity(*c, ld);
        for (int j = 0; j < n; ++j) {
            const double fd = (lu[size_t(j)] - ld[size_t(j)]) / (2 * h);
            const int hi = std::max(j, k), lo = std::min(j, k);
            EXPECT_NEAR(M[size_t(hi * (hi + 1) / 2 + lo)], fd, tol(fd, 1e-6)) << j << "," << k;
        }
    }
}

// The stored roots solve the cubic to rounding, and the chosen one has the lower Gibbs energy.
TEST_P(EosIdentity, chosen_root_solves_cubic_with_lower_gibbs_energy)
{
    const auto& model = static_cast<const A_2P_EOS&>(*eos);
    const auto& cr = static_cast<const A_2P_EOS::C_Parms&>(*c);
    const double A = cr.A, B = cr.B, u = model.delta1() * B, w = model.delta2() * B;
    for (double y : {c->root_small, c->root_large}) {
        const double F = (y + u) * (y + w) * (y - 1.0) + A * y;
        EXPECT_NEAR(F, 0.0, 1e-13 * (1.0 + A)) << "root " << y;
        EXPECT_GT(y, 0.0);
    }
    double g_small = 0.0, g_large = 0.0;
    eos->root_gibbs_energies(*c, g_small, g_large);
    EXPECT_LE(c->root == c->root_small ? g_small : g_large, std::min(g_small, g_large));
    EXPECT_EQ(std::abs(chosen), c->root_small != c->root_large ? 2 : 1);
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cubics, EosIdentity, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
