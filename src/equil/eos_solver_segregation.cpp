#include "equil/eos_solver.h"

#include "base/num_constants.h"
#include "equil/ldlt.h"
#include "equil/solver_conventions.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace torquinal {

namespace {

constexpr double kGravity = 9.80665;          // m/s2, standard gravity

constexpr int kBoundarySteps = 200;
constexpr int kGradingPasses = 3;

}  // namespace

bool EOSolver::segregate(double& dh, double c, bool stop)
{
    if (errors->successful()) {
        check_temperature();
        check_pressure(true);
    }
    const bool ok = errors->successful();
    bool graded = true;
    if (ok) {
        t_parms = charz->t_parms(*temperature);
        feed.parms = new_parms();
        feed.load_roots();
        if (dh != 0.0) graded = segregation_march(dh, c, stop);
    }
    store_back(ok);
    return graded;
}

bool EOSolver::segregation_march(double& dh, double c, bool stop)
{
    double& P = *pressure;
    const double T = *temperature;
    double h0 = -0.25;
    if (*phase_count >= 1) {
        h0 = liquid.amount * vapor.amount;
        // With both phases present the column cannot be graded through them in damped or
        // stopping steps.
        if (h0 >= 0.0 && (stop || c != 1.0) && (dh * liquid.amount > 0.0 || dh * vapor.amount < 0.0)) {
            dh = 0.0;
            return true;
        }
    }

    const bool up = dh > 0.0;
    PhaseRec R;
    static_cast<PhaseState&>(R) = *phase_count < 2 ? feed : (up ? vapor : liquid);
    R.parms = new_parms();
    std::unique_ptr<double[]> block(new double[std::size_t(5 * std::max(n, 1))]);
    double* ln_w = block.get();
    double* saved_ln_k = ln_w + n;
    double* ref_ln_phi = ln_w + 2 * n;
    double* z_ref = ln_w + 3 * n;
    double* target = ln_w + 4 * n;
    const Tank& source = up ? *eqv : *eql;
    for (int i = 0; i < n; ++i) z_ref[i] = std::max(source.moles(i), amount_floor);
    R.x = z_ref;
    R.ln_phi = ref_ln_phi;

    const double p0 = P;
    eos->set_composition(*R.parms, {z_ref, std::size_t(n)});
    eos->set_pressure(*R.parms, p0);
    R.root_kind = 0;
    R.phase_label = 0;
    eos->solve_z(*R.parms, R.root_kind, R.phase_label, 0);
    eos->ln_fugacity(*R.parms, {ref_ln_phi, std::size_t(n)});
    eos->add_pressure_term(*R.parms, {ref_ln_phi, std::size_t(n)}, 1.0);
    ++*eval_count;
    const double G = kGravity * dh;
    const double F = G / (T * kGasConstant);
    const double ln_p0 = std::log(p0);
    const double rho = R.density;
    auto set_target = [&](double f) {
        for (int i = 0; i < n; ++i) target[i] = ref_ln_phi[i] - f * F * charz->component(i).mw;
        std::fill(ln_w, ln_w + n, 0.0);
    };
    set_target(1.0);

    // Every pressure of the march follows from the reference's fugacities, density and gravity
    // term: where those are not numbers (no root at a temperature near 0 K, a gravity term
    // beyond the range of the arithmetic) no level of the column can be calculated, and the
    // cell stays at the reference.
    bool gradable = !R.parms->root_failed && std::isfinite(rho) && std::isfinite(G * rho / p0);
    for (int i = 0; i < n; ++i) gradable = gradable && std::isfinite(target[i]);
    if (!gradable) {
        errors->add_error("The fluid could not be graded from its reference state");
        dh = 0.0;
        return false;
    }

    const Init2 kept_init2 = init2;
    const TestLevel kept_test1 = test1, kept_test2 = test2;
    test1 = TestLevel::trivial;
    test2 = TestLevel::always;
    R.ln_phi = target;

    double y = -G * rho / p0;
    double h = 0.0;
    bool boundary = false;
    for (int pass = 0; pass < kGradingPasses; ++pass) {
        segregation_iteration(R, ln_p0, y, ln_w, c);
        set_feed_mixture(1.0, 0.0, nullptr);
        flash();
        h = vapor.amount * liquid.amount;
        if (h <= 0.0) break;
        if (c != 1.0 || stop) {
            boundary = h0 < 0.0;
            break;
        }
        // Two phases at the new level: grade again from the phase moving on.
        const double* w = up ? vapor.x : liquid.x;
        for (int i = 0; i < n; ++i) ln_w[i] = std::log(std::max(w[i], amount_floor) / z_ref[i]);
    }

    if (boundary) {
        // Safeguarded regula falsi on the fraction f of the step for h(f) = beta_V beta_L = 0.
        init2 = init_mode = Init2::newton;
        double f_lo = 0.0, h_lo = h0;
        double f_hi = 1.0, h_hi = h;
        double f = 1.0;
        bool settled = false;
        bool last_round = false;
        for (int step = 0; step < kBoundarySteps; ++step) {
            double f_new = f;
            if (h > 0.0) {
                if (h < h_hi) f_new = (f_hi * h - h_hi * f) / (h - h_hi);
                f_hi = f;
                h_hi = h;
                copy_doubles(ln_k, saved_ln_k, n);
            } else {
                if (h - h_lo > 0.0) f_new = (f_lo * h - h_lo * f) / (h - h_lo);
                f_lo = f;
                h_lo = h;
            }
            if (!(f_new > std::min(f_lo, f_hi) && f_new < std::max(f_lo, f_hi))) f_new = (f_lo + f_hi) / 2.0;
            y = -f_new * G * rho / p0;
            set_target(f_new);
            segregation_iteration(R, ln_p0, y, ln_w, c);
            set_feed_mixture(1.0, 0.0, nullptr);
            copy_doubles(saved_ln_k, ln_k, n);
            flash();
            h = vapor.amount * liquid.amount;
            f = f_new;
            if (*phase_count > 0 && h == 0.0) {
                dh *= f;
                settled = true;
                break;
            }
            if (std::fabs(f_hi - f_lo) > num_limits.sqrt_eps) continue;
            if (*phase_count <= 1 && f_lo != f_hi && !last_round) {
                // End on the two-phase side of the boundary.
                f_lo = f = f_hi;
                last_round = true;
                continue;
            }
            const Tank& phase = vapor.amount > 0.5 ? *nfv : *nfl;
            feed_tank->set_moles(phase.moles(), 1.0);
            set_feed_mixture(1.0, 0.0, nullptr);
            flash();
            dh *= f;
            settled = true;
            break;
        }
        if (!settled) {
            errors->add_warning("Phase-boundary search failed to converge during segregation calculations");
            dh *= f;
        }
    }

    init2 = kept_init2;
    test1 = kept_test1;
    test2 = kept_test2;
    return true;
}

void EOSolver::segregation_iteration(PhaseRec& R, double ln_p0, double& y, double* ln_w, double c)
{
    ScratchMark mark(*this);
    double* d = take(n);
    double* mat = take(long(n) * (n + 1) / 2);
    double* inv_x = take(n);
    std::fill(d, d + n, 0.0);
    const NumLimits& lim = num_limits;
    double& P = *pressure;
    const double* z_ref = R.x;
    const double* t = R.ln_phi;

    const double y_lo = lim.ln_tiny + 1.0 - ln_p0;
    const double y_hi = lim.ln_huge - 1.0 - ln_p0;
    y = std::clamp(y, y_lo, y_hi);
    P = std::exp(y + ln_p0);
    const double ln_z_ref = ln_root_scale(*R.parms) + 1.0;
    const double u_ref = eos->root_uncertainty(*R.parms);
    int iterations = 0, ss_count = 0, halvings_left = 0;
    double dy_last = 0.0;
    double rmax = DBL_MAX, rmax_prev = DBL_MAX;
    int prev_kind = 0, prev_label = 0;
    double* v = eql_mass;
    double* r = eqv_moles;
    double* r_prev = eqv_mass;
    IterStats::Counters counts{};
    if (!feed.parms) feed.parms = new_parms();

    for (;;) {
        int imin = 0, imax = 0;
        find_min_max(ln_w, n, imin, imax);
        const double span = ln_w[imax] - ln_w[imin];
        const bool in_range = span * c < lim.ln_huge;
        double sr = 0.0, a = 0.0, tol = 0.0;
        if (in_range) {
            rmax_prev = rmax;
            double lam = 0.0;
            if (c == 0.0)
                for (int i = 0; i < n; ++i) lam += z_ref[i] * ln_w[i];
            // Centre the ratios unless they already straddle zero.
            double m = (ln_w[imin] + ln_w[imax]) / 2.0;
            if (std::fabs(m) < span / 2.0) m = 0.0;
            double N = 0.0, sigma = 0.0;
            for (int i = 0; i < n; ++i) {
                ln_w[i] -= m;
                const double cw = c * ln_w[i];
                double W, dW;
                if (std::fabs(cw) < lim.ln2) {
                    dW = z_ref[i] * std::expm1(cw);
                    W = z_ref[i] + dW;
                } else {
                    W = z_ref[i] * std::exp(cw);
                    dW = W - z_ref[i];
                }
                feed.x[i] = W;
                N += dW;
                sigma += W;
            }
            double scale;
            if (sigma > 0.5) {
                if (c != 0.0) lam = std::log1p(N) / c;
                scale = 1.0 / (N + 1.0);
            } else {
                if (c != 0.0) lam = std::log(sigma) / c;
                scale = 1.0 / sigma;
            }
            for (int i = 0; i < n; ++i) {
                ln_w[i] -= lam;
                feed.x[i] *= scale;
            }

            eos->set_composition(*feed.parms, {feed.x, std::size_t(n)});
            eos->set_pressure(*feed.parms, P);
            feed.root_kind = 0;
            eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, 0);
            feed.z = eos->translated_z(*feed.parms);
            if (prev_kind * feed.root_kind < -1) {
                ++counts[iter_stats::kSubstRootChanges];
                ss_count = 0;
            }
            std::swap(r, r_prev);
            eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
            eos->ln_fugacity_dlnp(*feed.parms, {v, std::size_t(n)}, false);
            eos->add_pressure_term(*feed.parms, {feed.ln_phi, std::size_t(n)}, 1.0);
            eos->add_pressure_term(*feed.parms, {v, std::size_t(n)}, 1.0);
            ++*eval_count;
            ++counts[iter_stats::kSubstEvaluations];
            double smax = 0.0;
            rmax = 0.0;
            for (int i = 0; i < n; ++i) {
                const double ri = t[i] - feed.ln_phi[i] - ln_w[i] - y;
                r[i] = ri;
                sr += feed.x[i] * ri;
                rmax = std::max(rmax, std::fabs(ri));
                smax = std::max(smax, std::fabs(feed.ln_phi[i]) + std::fabs(t[i]) + std::fabs(ln_w[i]));
            }
            a = smax + ln_root_scale(*feed.parms) + std::fabs(y) + ln_z_ref;
            tol = conv_tol * a + eos->root_uncertainty(*feed.parms) + u_ref;
        }

        if (halvings_left > 0 && (!in_range || prev_label * feed.phase_label < -1)) {
            dy_last /= 2.0;
            y -= dy_last;
            P = std::exp(y + ln_p0);
            for (int i = 0; i < n; ++i) {
                d[i] /= 2.0;
                ln_w[i] -= d[i];
            }
            ss_count = 0;
            ++counts[iter_stats::kSubstHalvings];
            --halvings_left;
            continue;
        }
        if (!in_range) {
            errors->add_warning("K-Values went out of bounds during segregation calculations");
            break;
        }
        if (rmax <= tol) break;
        // Residuals that are not numbers (the feed's root failed at this pressure) give no step.
        if (!std::isfinite(sr) || !std::isfinite(rmax) || !std::isfinite(feed.z)) {
            counts[iter_stats::kSubstFailures] = 1;
            errors->add_warning("K-value convergence failed during segregation calculations");
            break;
        }
        if ((y >= y_hi && sr > 0.0) || (y <= y_lo && sr < 0.0)) {
            errors->add_warning("Pressure went out of bounds during segregation calculations");
            break;
        }
        if (++iterations > solver_limits.steps) {
            counts[iter_stats::kSubstFailures] = 1;
            errors->add_warning("K-value convergence failed during segregation calculations");
            break;
        }

        prev_kind = feed.root_kind;
        prev_label = feed.phase_label;
        // Sum over the components of x_i d ln(phi_i P)/d ln P is Z: a Newton step on the sum.
        const double delta = std::clamp(sr / feed.z, y_lo - y, y_hi - y);
        for (int i = 0; i < n; ++i) d[i] = r[i] - delta * v[i];

        bool plain = true;
        if (ss_count == 0 && rmax <= 0.01 * a) {
            ++counts[iter_stats::kSubstNewtonSetups];
            newton_matrix(feed, c, mat, inv_x);
            double pmin = 0.0, pabs = 0.0;
            ldlt_factor_packed(mat, pmin, pabs, n);
            if (pmin > rr_tol) {
                ldlt_solve_packed(mat, d, n);
                double lo = DBL_MAX, hi = -DBL_MAX;
                for (int i = 0; i < n; ++i) {
                    d[i] *= inv_x[i];
                    lo = std::min(lo, ln_w[i] + d[i]);
                    hi = std::max(hi, ln_w[i] + d[i]);
                }
                if (hi - lo > lim.ln_huge) {
                    ss_count = 1;
                    ++counts[iter_stats::kSubstPlainSteps];
                    prev_label = 0;
                } else {
                    ++counts[iter_stats::kSubstNewtonSteps];
                    ss_count = 0;
                }
                plain = false;
            }
        }
        if (plain) {
            ++ss_count;
            if (ss_count < 5 || rmax >= span) {
                ++counts[iter_stats::kSubstPlainSteps];
                prev_label = 0;
            } else {
                bool from_ratio = false;
                const double mu = acceleration(r, r_prev, span, rmax < rmax_prev, imin, imax, from_ratio);
                ++counts[from_ratio ? iter_stats::kSubstRatioSteps : iter_stats::kSubstLargeSteps];
                for (int i = 0; i < n; ++i) d[i] += (mu - 1.0) * r[i];
                ss_count = 0;
            }
        }

        y += delta;
        dy_last = delta;
        P = std::exp(y + ln_p0);
        for (int i = 0; i < n; ++i) ln_w[i] += d[i];
        halvings_left = solver_limits.halvings;
    }

    if (counts[iter_stats::kSubstEvaluations] > 0) iter_stats::segregation().add(counts);
    feed_tank->set_moles({feed.x, std::size_t(n)}, 1.0);
}

}  // namespace torquinal
