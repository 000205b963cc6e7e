#pragma once

#include "fluid/charzation.h"
#include "fluid/eos.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace torquinal::equil_fluids {

/// Complete ln fugacity coefficients of a composition at T, P on the root of lower Gibbs
/// energy, straight from the equation of state.
class LnPhi {
public:
    LnPhi(Charzation& charz, double T_K, double P_Pa)
        : eos_(*charz.eos()), t_(charz.t_parms(T_K)), c_(eos_.make_c_parms(*t_, errors_)), n_(charz.count())
    {
        eos_.set_pressure(*c_, P_Pa);
    }

    /// ln phi_i into out; returns the translated Z.
    double operator()(const std::vector<double>& x, std::vector<double>& out)
    {
        out.resize(std::size_t(n_));
        eos_.set_composition(*c_, x);
        int request = 0, label = 0;
        eos_.solve_z(*c_, request, label, 0);
        eos_.ln_fugacity(*c_, out);
        eos_.add_pressure_term(*c_, out, 1.0);
        return eos_.translated_z(*c_);
    }

private:
    ErrorList errors_;
    const EOS& eos_;
    PtrTo<EOS_T_Parms> t_;
    PtrTo<EOS_C_Parms> c_;
    int n_;
};

/// The smallest modified tangent-plane distance tm = 1 + sum W_i (ln W_i + ln phi_i(w) - ln z_i -
/// ln phi_i(z) - 1) reached by successive substitution from several trial phases: Wilson
/// K-value vapour and liquid, their cube roots, and one nearly pure phase per component.
/// Independent of the solver: plain substitution from textbook starts, no acceleration.
/// tm only decreases along the substitution, so a negative value proves instability.
inline double min_tangent_plane_distance(Charzation& charz, double T_K, double P_Pa,
                                         const std::vector<double>& z)
{
    const int n = charz.count();
    LnPhi ln_phi(charz, T_K, P_Pa);
    std::vector<double> dz;
    ln_phi(z, dz);
    std::vector<double> d(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) d[std::size_t(i)] = std::log(z[std::size_t(i)]) + dz[std::size_t(i)];

    std::vector<std::vector<double>> starts;
    std::vector<double> wilson(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Compnent& c = charz.component(i);
        wilson[std::size_t(i)] = std::log(c.pc / P_Pa) + 5.373 * (1.0 + c.af) * (1.0 - c.tc / T_K);
    }
    for (double f : {1.0, -1.0, 1.0 / 3.0, -1.0 / 3.0}) {
        std::vector<double> W(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) W[std::size_t(i)] = z[std::size_t(i)] * std::exp(f * wilson[std::size_t(i)]);
        starts.push_back(W);
    }
    for (int j = 0; j < n; ++j) {
        std::vector<double> W(static_cast<std::size_t>(n), 0.02 / std::max(n - 1, 1));
        W[std::size_t(j)] = 0.98;
        starts.push_back(W);
    }

    double best = 0.0;
    std::vector<double> w(static_cast<std::size_t>(n));
    std::vector<double> lw;
    for (std::vector<double>& W : starts) {
        double tm = 0.0;
        for (int it = 0; it < 3000; ++it) {
            double sum = 0.0;
            for (double v : W) sum += v;
            for (int i = 0; i < n; ++i) w[std::size_t(i)] = W[std::size_t(i)] / sum;
            ln_phi(w, lw);
            tm = 1.0;
            double change = 0.0;
            for (int i = 0; i < n; ++i) {
                const std::size_t u = std::size_t(i);
                tm += W[u] * (std::log(W[u]) + lw[u] - d[u] - 1.0);
                const double next = std::exp(d[u] - lw[u]);
                change = std::max(change, std::fabs(next - W[u]) / (next + W[u]));
                W[u] = next;
            }
            if (change < 1e-13) break;
        }
        best = std::min(best, tm);
    }
    return best;
}

}  // namespace torquinal::equil_fluids
