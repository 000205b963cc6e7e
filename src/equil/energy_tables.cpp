#include "equil/energy_tables.h"

#include "base/missing.h"
#include "base/num_constants.h"
#include "equil/eos_solver.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Root kind and phase label as the tables show them: the value itself when the cubic had one
// root, else 2.
inline int with_one_root(int value, int root_kind)
{
    return std::abs(root_kind) == 1 ? value : 2;
}

// A value of -2 or below shown as its magnitude.
inline int shown_positive(int value)
{
    return value <= -2 ? -value : value;
}

// An energy is only as good as the root it was taken at: a root the cubic solver could not
// form (its failure is posted) or an energy whose terms overflowed is a failed value.
inline double energy_or_failed(bool root_failed, double g)
{
    return !root_failed && std::isfinite(g) ? g : kFailed;
}

inline double difference_or_failed(double g, double reference)
{
    return is_failed(g) || is_failed(reference) ? kFailed : energy_or_failed(false, g - reference);
}

}  // namespace

bool EOSolver::open_energy_table(Tank& injection, bool active)
{
    cell->clean_stream(&injection, "injection");
    check_temperature();
    check_pressure(false);
    const bool run = active && errors->successful();
    // The table's mixtures hold the components of the feed and of the injection stream.
    if (run) set_feed_mixture(1.0, 0.0, &injection);
    return run;
}

void EOSolver::gibbs_table(Tank& injection, int steps, bool active, GibbsTable& table)
{
    table.rows.clear();
    const bool run = open_energy_table(injection, active);
    const bool ok = errors->successful();
    if (run) {
        // How far the line may be extended beyond each end before a component vanishes.
        double f = -0.5, e = -0.5;
        int d = 0, c = n - 1;
        for (int i = 0; i < n; ++i) {
            const double z = std::max(stream_moles(*feed_tank, i), amount_floor);
            const double u = std::max(stream_moles(injection, i), amount_floor);
            const double diff = u - z;
            if (diff * f + z < 0.0) {
                f = -z / diff;
                d = i;
            } else if (u - diff * e < 0.0) {
                e = u / diff;
                c = i;
            }
        }
        f *= -0.999;
        e *= -0.999;
        table.first_vanishing = charz->component(d).name.name();
        table.last_vanishing = charz->component(c).name.name();

        begin_feed();

        const int N = steps;
        const double t = 1.0 / N;
        const int u = int(std::max(f, 0.2) * N);
        const int v = int(std::max(e, 0.2) * N);
        const int w = int(std::ceil(f * N)) - 1;
        const int B = u + N - w - int(std::ceil(e * N));
        const int C = B + v + 1;
        const int last = B + 2 * v + 1;
        const double f_step = u > 0 ? f / u : 0.0;
        const double e_step = v > 0 ? e / v : 0.0;
        double g_feed = 0.0, g_inj = 0.0;
        table.rows.reserve(std::size_t(std::max(last + u + 1, 0)));
        for (int s = -u - 2; s <= last; ++s) {
            double F, G;
            if (u < s && s <= B) {
                F = (s + w - u) * t;
                G = (u + N - s - w) * t;
            } else if (s == 0 || s == -u - 2) {
                F = 0.0;
                G = 1.0;
            } else if (s == C || s == -u - 1) {
                F = 1.0;
                G = 0.0;
            } else if (s > u) {
                G = (C - s) * e_step;
                F = 1.0 - G;
            } else {
                F = s * f_step;
                G = 1.0 - F;
            }
            set_feed_mixture(G, F, &injection);
            eos->set_composition(*feed.parms, {feed.x, std::size_t(n)});
            int rk = -1, lb = 0;
            eos->solve_z(*feed.parms, rk, lb, 0);
            double e1 = 0.0, e2 = 0.0;
            eos->root_gibbs_energies(*feed.parms, e1, e2);
            double S = 0.0;
            for (int i = 0; i < n; ++i) S += feed.x[i] * std::log(feed.x[i]);
            const bool failed = feed.parms->root_failed;
            const double g1 = energy_or_failed(failed, S + e1);
            const double g2 = energy_or_failed(failed, S + e2);
            const double g = is_failed(g1) || is_failed(g2) ? kFailed : std::min(g1, g2);
            if (s == -u - 2) {
                g_feed = g;
                continue;
            }
            if (s == -u - 1) {
                g_inj = g;
                continue;
            }
            // An end point with a failed energy spoils the line only where it is weighted.
            const double J = (F != 0.0 && is_failed(g_inj)) || (G != 0.0 && is_failed(g_feed))
                                 ? kFailed
                                 : energy_or_failed(false, F * g_inj + G * g_feed);
            table.rows.push_back({s, G, F, feed.x[d], feed.x[c], difference_or_failed(g1, J),
                                  difference_or_failed(g2, J), difference_or_failed(g, J), rk,
                                  with_one_root(rk, rk), lb, with_one_root(lb, rk)});
        }
        set_feed_mixture(1.0, 0.0, nullptr);
    }
    store_back(ok);
}

void EOSolver::tangent_table(Tank& injection, int steps, bool active, TangentTable& table)
{
    table.rows.clear();
    const bool run = open_energy_table(injection, active);
    const bool ok = errors->successful();
    if (run) {
        begin_feed();
        PtrTo<EOS_C_Parms> test = new_parms();
        eos->set_pressure(*test, *pressure);
        feed.root_kind = 0;
        eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, 0);
        feed.z = eos->translated_z(*feed.parms);
        eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
        ++*eval_count;

        for (int i = 0; i < n; ++i) {
            k[i] = std::max(stream_moles(injection, i), amount_floor) / feed.x[i];
            ln_k[i] = std::log(k[i]);
        }
        ScratchMark mark(*this);
        double* y = take(n);
        double* w = take(n);
        table.rows.reserve(std::size_t(steps + 1));
        for (int s = 0; s <= steps; ++s) {
            const double lambda = double(s) / steps;
            double S = 0.0;
            for (int i = 0; i < n; ++i) {
                w[i] = lambda * ln_k[i];
                y[i] = feed.x[i] * std::exp(w[i]);
                S += y[i];
            }
            // Tangent-plane distance of y without its own fugacity term, which the two root
            // energies supply.
            double d = -std::log(S);
            for (int i = 0; i < n; ++i) {
                y[i] /= S;
                d += y[i] * (w[i] - feed.ln_phi[i]);
            }
            eos->set_composition(*test, {y, std::size_t(n)});
            int rk = -1, lb = 0;
            eos->solve_z(*test, rk, lb, 0);
            double e1 = 0.0, e2 = 0.0;
            eos->root_gibbs_energies(*test, e1, e2);
            // The distance needs the feed's fugacities as well as the test phase's root.
            const bool failed = feed.parms->root_failed || test->root_failed;
            table.rows.push_back({s, energy_or_failed(failed, e1 + d), energy_or_failed(failed, e2 + d), rk,
                                  shown_positive(rk), lb, shown_positive(lb)});
        }
    }
    store_back(ok);
}

}  // namespace torquinal
