/*
 * Gives each named cubic model its constants and the temperature dependence of its attraction
 * term. Redlich-Kwong computes a power law of its own, while the Soave-type models share
 * fill_soave_alpha and differ in the polynomial m(omega), its derivative and its upper limit. Each
 * m and its derivative have to be changed together.
 */
#include "fluid/eos_models.h"

#include "base/num_constants.h"
#include "fluid/charzation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace torquinal {

A_PR_EOS::A_PR_EOS() : A_2P_EOS(2.0 - num_limits.sqrt2, 2.0 + num_limits.sqrt2) {}

// ------------------------------------------------------------------------------------------ RK

std::string RK_EOS::name() const { return "Redlich-Kwong"; }

void RK_EOS::fill_t_parms(T_Parms& t) const
{
    // At least one element, so that data() points to real storage even without components.
    std::vector<double> sqrt_a(size_t(std::max(t.n, 1)));
    for (int i = 0; i < t.n; ++i) {
        const Compnent& c = t.charzation->component(i);
        const double theta = c.tc * t.inverse_temperature;
        // theta is Tc/T. Its square comes from a/(RT)^2 and the extra square root is alpha =
        // Tr^-1/2, which makes theta^2.5 in all; pressure does not enter.
        sqrt_a[i] = std::sqrt(omega_a() * c.a_mod * theta * theta * std::sqrt(theta) / c.pc);
    }
    fill_common(t, sqrt_a.data());
}

// beta is the derivative of sqrt_a with respect to ln Tr. At Tr = 16, sqrt_a = 0.5 and beta =
// -0.125.
void RK_EOS::sqrt_alpha(double Tr, double, double& sqrt_a, double& beta) const
{
    sqrt_a = std::pow(Tr, -0.25);
    beta = -0.25 * sqrt_a;
}

// Inverts gr = Tr^(-3/4): gr = 8 gives Tr = 1/16. A gr of zero or less gives Tr = 0 instead of
// reaching pow. omega is 0 because this alpha does not depend on it.
void RK_EOS::omega_from_slope(double gr, double, double& omega, double& Tr) const
{
    omega = 0.0;
    Tr = gr > 0.0 ? std::pow(gr, -4.0 / 3.0) : 0.0;
}

void RK_EOS::complete_tc_ratio(Compnent& c) const
{
    if (c.eos_tc_ratio > 0.0) return;
    if (c.a_mod != c.b_mod && c.a_mod > 0.0 && c.b_mod > 0.0)
        c.eos_tc_ratio = std::pow(c.a_mod / c.b_mod, 2.0 / 3.0);
    else
        c.eos_tc_ratio = 1.0;
}

// ------------------------------------------------------------------- Soave-type alpha models

namespace {

// m(omega) of Peng and Robinson (1977); the 1979 form keeps it up to omega = 0.49.
double pr77_m(double w) { return 0.37464 + 1.54226 * w - 0.26992 * w * w; }
double pr77_dm(double w) { return 1.54226 - 0.53984 * w; }

}  // namespace

std::string SRK_EOS::name() const { return "Soave-Redlich-Kwong"; }

void SRK_EOS::fill_t_parms(T_Parms& t) const { fill_soave_alpha(t); }

double SRK_EOS::m_of_omega(double w) const { return 0.48 + 1.574 * w - 0.176 * w * w; }

double SRK_EOS::dm_domega(double w) const { return 1.574 - 0.352 * w; }

// The omega at which dm_domega becomes zero; m rises up to here and falls beyond, so m identifies
// omega uniquely only below it.
double SRK_EOS::omega_upper() const { return 4.471590909090909; }

std::string PR77_EOS::name() const { return "Peng-Robinson (1977)"; }

void PR77_EOS::fill_t_parms(T_Parms& t) const { fill_soave_alpha(t); }

double PR77_EOS::m_of_omega(double w) const { return pr77_m(w); }

double PR77_EOS::dm_domega(double w) const { return pr77_dm(w); }

double PR77_EOS::omega_upper() const { return 2.856883521043272; }

std::string PR79_EOS::name() const { return "Peng-Robinson (1979)"; }

void PR79_EOS::fill_t_parms(T_Parms& t) const { fill_soave_alpha(t); }

double PR79_EOS::m_of_omega(double w) const
{
    // omega = 0.49 itself still takes the 1977 form. The branches do not quite meet: m is 1.0655
    // at 0.49 and starts from about 1.0698 just above it.
    if (w > 0.49) return 0.379642 + 1.48503 * w - 0.164423 * w * w + 0.016666 * w * w * w;
    return pr77_m(w);
}

double PR79_EOS::dm_domega(double w) const
{
    // The switch must sit at the same omega as in m_of_omega. This quadratic has no real zero, so
    // m keeps rising above 0.49.
    if (w > 0.49) return 1.48503 - 0.328846 * w + 0.049998 * w * w;
    return pr77_dm(w);
}

// ----------------------------------------------------------------- models without records

std::string ZJRK_EOS::name() const { return "Zudkevich-Joffe"; }

bool ZJRK_EOS::can_calculate() const { return false; }

PtrTo<EOS_T_Parms> ZJRK_EOS::make_t_parms(const Charzation&, double) const { return {}; }

PtrTo<EOS_C_Parms> ZJRK_EOS::make_c_parms(EOS_T_Parms&, ErrorList&) const { return {}; }

std::string SW_EOS::name() const { return "Schmidt-Wenzel"; }

}  // namespace torquinal
