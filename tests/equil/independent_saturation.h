#pragma once

#include "independent_tpd.h"

#include "fluid/charzation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace torquinal::equil_fluids {

/// The sum of the mole numbers W_i = z_i phi_i(z) / phi_i(w) of the stationary trial phase w
/// of z at T and P reached by plain substitution from `w` (in: start, out: the stationary
/// phase). It is 1 exactly where z is saturated with w as its incipient phase.
inline double stationary_sum(Charzation& charz, double T_K, double P_Pa, const std::vector<double>& z,
                             std::vector<double>& w)
{
    const std::size_t n = z.size();
    LnPhi ln_phi(charz, T_K, P_Pa);
    std::vector<double> ln_phi_z, ln_phi_w;
    ln_phi(z, ln_phi_z);
    double sum = 0.0;
    for (int it = 0; it < 20000; ++it) {
        ln_phi(w, ln_phi_w);
        std::vector<double> W(n);
        sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += W[i] = z[i] * std::exp(ln_phi_z[i] - ln_phi_w[i]);
        double change = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            change = std::max(change, std::fabs(W[i] / sum - w[i]));
            w[i] = W[i] / sum;
        }
        if (change < 1e-15) break;
    }
    return sum;
}

/// Saturation pressure of the composition z at T, independent of the solver: a secant on ln P
/// for ln(sum W) = 0 of the stationary trial phase, started from the pressure P and the
/// composition w of the incipient phase of a nearby state (its vapour for a bubble point, its
/// liquid for a dew point). NaN when the secant does not converge to 1e-13 in ln P.
inline double independent_saturation_pressure(Charzation& charz, double T_K, const std::vector<double>& z,
                                              double P_Pa, std::vector<double> w)
{
    // A trial phase that collapsed onto z has the sum 1 at any pressure: no saturation point.
    auto found = [&](double x) {
        double apart = 0.0;
        for (std::size_t i = 0; i < z.size(); ++i) apart = std::max(apart, std::fabs(std::log(w[i] / z[i])));
        return apart > 1e-3 ? std::exp(x) : std::nan("");
    };
    double x0 = std::log(P_Pa), x1 = x0 + 1e-4;
    double f0 = std::log(stationary_sum(charz, T_K, std::exp(x0), z, w));
    for (int it = 0; it < 100; ++it) {
        const double f1 = std::log(stationary_sum(charz, T_K, std::exp(x1), z, w));
        if (std::fabs(f1) < 1e-13) return found(x1);
        if (f1 == f0) break;
        const double x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
        x0 = x1;
        f0 = f1;
        x1 = x2;
        if (std::fabs(x1 - x0) < 1e-13) return found(x1);
    }
    return std::nan("");
}

}  // namespace torquinal::equil_fluids
