#include "equil/eos_solver.h"
#include "equil/ldlt.h"
#include "base/num_constants.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace torquinal {

bool EOSolver::stability_iteration(PhaseRec& ref, PhaseRec& other, const double* S_in,
                                   PhaseRec& incipient, double* ln_w, double& tpd,
                                   bool either_reference, bool& ambiguous)
{
    ScratchMark mark(*this);
    const long packed = long(n) * (n + 1) / 2;
    double* d = take(n);
    double* H = take(packed);
    double* inv_w = take(n);
    std::fill(d, d + n, 0.0);

    // The references swap roles through these views; the caller's records stay as they are.
    const double* z_ref = ref.x;
    const double* d_ref = ref.ln_phi;
    int kind_ref = ref.root_kind;
    const double* z_oth = other.x;
    const double* d_oth = other.ln_phi;
    int kind_oth = other.root_kind;
    double* S = nullptr;
    if (S_in != nullptr) {
        S = eql_mass;
        copy_doubles(S_in, S, n);
    }
    double* r = eqv_moles;
    double* r_prev = eqv_mass;

    const double ln_za = std::fabs(std::log(ref.parms->root)) + 1.0;
    const double u_a = eos->root_uncertainty(*ref.parms);
    const double sqrt_huge = num_limits.sqrt_huge;
    const double ln_huge = num_limits.ln_huge;

    double lambda = 0.0;
    bool swapped = false;
    double tpd_prev = sqrt_huge;
    double backoff_factor = 0.05;
    int halvings_left = 0;
    int iterations = 0;
    int ss_count = 0;
    int max_kind = 0;
    int prev_kind = 0;
    const int kind0 = incipient.root_kind;
    IterStats::Counters counts{};
    bool stepped = false;
    bool trivial = false;
    bool converged = false;
    tpd = 0.0;

    // Index pairs of the extreme ln ratios against the current reference and the other one.
    int ir_min = 0, ir_max = 0, io_min = 0, io_max = 0;
    double h = 0.0;        // spread against the current reference
    double K = 0.0;        // spread against the other reference
    double rmax = 0.0;
    double smax = 0.0;
    double o = 0.0;   // rounding scale of tpd

    for (;;) {
        int imin = 0, imax = 0;
        find_min_max(ln_w, n, imin, imax);
        double spread = ln_w[imax] - ln_w[imin];
        if (S != nullptr) {
            int g = 0, f = 0;
            double vmin = ln_w[0] - S[0];
            double vmax = vmin;
            for (int i = 1; i < n; ++i) {
                const double v = ln_w[i] - S[i];
                if (v < vmin) {
                    vmin = v;
                    g = i;
                }
                if (v > vmax) {
                    vmax = v;
                    f = i;
                }
            }
            const double spread_o = vmax - vmin;
            if (either_reference && spread > spread_o) {
                // Measure against the nearer reference: the ratios become those to the other.
                std::swap(z_ref, z_oth);
                std::swap(d_ref, d_oth);
                std::swap(kind_ref, kind_oth);
                swapped = !swapped;
                for (int i = 0; i < n; ++i) {
                    S[i] = -S[i];
                    ln_w[i] += S[i];
                }
                h = spread_o;
                K = spread;
                ir_min = g;
                ir_max = f;
                io_min = imin;
                io_max = imax;
            } else {
                h = spread;
                K = spread_o;
                ir_min = imin;
                ir_max = imax;
                io_min = g;
                io_max = f;
            }
        } else {
            h = K = spread;
            ir_min = io_min = imin;
            ir_max = io_max = imax;
        }

        bool in_bounds = h < ln_huge;
        bool pass_trivial = false;
        o = 0.0;
        converged = false;
        double* w = incipient.x;
        if (in_bounds) {
            const double normaliser = incipient_fractions(z_ref, ln_w, w, n);
            // No composition left when the present components all lie far below the others.
            in_bounds = !std::isnan(normaliser);
            if (in_bounds) lambda = normaliser;
        }
        if (in_bounds) {
            if (!stepped) {
                for (int i = 0; i < n; ++i) ln_w[i] -= lambda;
                lambda = 0.0;
            }

            eos->set_composition(*incipient.parms, {w, std::size_t(n)});
            if (max_kind < 2) incipient.root_kind = kind0;
            eos->solve_z(*incipient.parms, incipient.root_kind, incipient.phase_label, 0);
            max_kind = std::max(max_kind, std::abs(incipient.root_kind));
            if (incipient.root_kind * prev_kind < -1) {
                // The root jumped between two candidates: distances before are not comparable.
                tpd_prev = sqrt_huge;
                ss_count = 0;
            }
            pass_trivial = (h <= trivial_span && incipient.root_kind * kind_ref > -2) ||
                           (K <= trivial_span && incipient.root_kind * kind_oth > -2);
            if (pass_trivial) {
                tpd = 0.0;
            } else {
                eos->ln_fugacity(*incipient.parms, {incipient.ln_phi, std::size_t(n)});
                ++*eval_count;
                ++counts[iter_stats::kSubstEvaluations];
                std::swap(r, r_prev);
                const double* lphi = incipient.ln_phi;
                double P = 0.0;
                for (int i = 0; i < n; ++i) {
                    r[i] = d_ref[i] - lphi[i] - ln_w[i];
                    P += w[i] * r[i];
                }
                rmax = 0.0;
                smax = 0.0;
                double sw = 0.0;
                for (int i = 0; i < n; ++i) {
                    ln_w[i] += P;
                    d[i] += P;
                    r[i] -= P;
                    const double si = std::fabs(lphi[i]) + std::fabs(d_ref[i]) + std::fabs(ln_w[i]);
                    rmax = std::max(rmax, std::fabs(r[i]));
                    smax = std::max(smax, si);
                    sw += w[i] * si;
                }
                lambda += P;
                tpd = -lambda;
                const double a = std::fabs(std::log(incipient.parms->root)) + ln_za;
                const double t = conv_tol * (a + smax) + eos->root_uncertainty(*incipient.parms) + u_a;
                o = split_tol * (sw + a);
                converged = rmax <= t;
            }
        } else {
            tpd = sqrt_huge;
        }

        if (halvings_left > 0 && !converged &&
            (!in_bounds || tpd > tpd_prev + backoff_factor * (std::fabs(tpd) + std::fabs(tpd_prev)) + o ||
             (tpd > 0.0 && tpd_prev < 0.0))) {
            for (int i = 0; i < n; ++i) {
                d[i] *= 0.5;
                ln_w[i] -= d[i];
            }
            ss_count = 0;
            ++counts[iter_stats::kSubstHalvings];
            --halvings_left;
            continue;
        }

        tpd_prev = std::fabs(tpd) <= o ? 0.0 : tpd;
        if (pass_trivial) {
            trivial = true;
            break;
        }
        if (!in_bounds) {
            errors->add_warning("K-Values went out of bounds during stability test calculations");
            tpd = 0.0;
            trivial = true;
            break;
        }
        if (converged) break;
        if (++iterations > solver_limits.steps) break;
        prev_kind = incipient.root_kind;
        backoff_factor = 0.05;

        const double* w_now = incipient.x;
        bool newton = false;
        // A mole fraction whose reciprocal overflows leaves no Newton step in these variables.
        auto invertible = [&]() {
            for (int i = 0; i < n; ++i)
                if (w_now[i] < DBL_MIN) return false;
            return true;
        };
        if ((rmax <= 0.01 * smax || tpd < -o) && invertible()) {
            ++counts[iter_stats::kSubstNewtonSetups];
            newton_matrix(incipient, 1.0, H, inv_w);
            double pmin = 0.0, pabs = 0.0;
            ldlt_factor_packed(H, pmin, pabs, n);
            if (pabs > rr_tol) {
                copy_doubles(r, d, n);
                ldlt_solve_packed(H, d, n);
                double A = 0.0;
                double B = 0.0;
                for (int i = 0; i < n; ++i) {
                    A += r[i] * d[i];
                    B += w_now[i] * r[i] * r[i];
                    d[i] *= inv_w[i];
                }
                double E = ln_w[0] + d[0];
                double F = E;
                for (int i = 1; i < n; ++i) {
                    E = std::max(E, ln_w[i] + d[i]);
                    F = std::min(F, ln_w[i] + d[i]);
                }
                if (!(E - F >= ln_huge || E - F - h >= 20.0)) {
                    if (A >= 0.0) {
                        newton = true;
                    } else if (B + A <= 0.0) {
                        // Along the Newton direction the surface curves downward; the reverse
                        // direction still lowers the distance.
                        for (int i = 0; i < n; ++i) d[i] = -d[i];
                        newton = true;
                    }
                }
                if (newton) {
                    if (pmin < 0.0) backoff_factor = 1.0;
                    ss_count = 0;
                    ++counts[iter_stats::kSubstNewtonSteps];
                }
            }
        }
        if (!newton) {
            ++ss_count;
            if (ss_count < 5 || rmax >= 2.0 * h) {
                copy_doubles(r, d, n);
                ++counts[iter_stats::kSubstPlainSteps];
            } else {
                double p = 0.0;
                double q = 0.0;
                for (int i = 0; i < n; ++i) {
                    p += r_prev[i] * r_prev[i];
                    q += (r_prev[i] - r[i]) * r_prev[i];
                }
                double mu;
                if (solver_limits.no_usable_ratio * std::fabs(q) > p) {
                    mu = p / std::fabs(q);
                    ++counts[iter_stats::kSubstRatioSteps];
                } else {
                    mu = solver_limits.no_usable_ratio;
                    ++counts[iter_stats::kSubstLargeSteps];
                }
                const double Q = mu * (r[ir_max] - r[ir_min]);
                const double hi = std::min(5.0 * h, 20.0);
                if (Q < -0.5 * h || Q > hi) {
                    const double mu2 = (Q > 0.0 ? hi : -0.5 * h) / Q * mu;
                    mu = mu2 >= 1.0 ? mu2 : std::min(mu, 1.0);
                }
                for (int i = 0; i < n; ++i) d[i] = mu * r[i];
                if (mu != 1.0) ss_count = 0;
            }
        }

        // Stop short of where the test phase would be equally far from both references.
        const double delta_r = d[ir_max] - d[ir_min];
        const double delta_o = d[io_max] - d[io_min];
        double omega = 1.0;
        if (delta_r * delta_o < 0.0) {
            omega = 0.9 * (K - h) / (delta_r - delta_o);
            if (omega < 0.0) omega = 1.0;
        }
        if (h + omega * delta_r < 0.0) omega = -h / delta_r;
        if (K + omega * delta_o < 0.0) omega = -K / delta_o;
        omega = std::max(omega, 0.1);
        if (omega < 1.0) {
            for (int i = 0; i < n; ++i) d[i] *= omega;
            ++counts[iter_stats::kSubstDampedSteps];
            ss_count = 0;
        }
        halvings_left = solver_limits.halvings;
        stepped = true;
        for (int i = 0; i < n; ++i) ln_w[i] += d[i];
    }

    const bool unconverged = iterations > solver_limits.steps;
    if (unconverged) {
        counts[iter_stats::kSubstFailures] = 1;
        errors->add_warning("K-value convergence failed during stability test calculations");
    }
    if (swapped)
        for (int i = 0; i < n; ++i) ln_w[i] -= S[i];
    for (int i = 0; i < n; ++i) ln_w[i] -= lambda;
    if (std::fabs(tpd) <= o) tpd = 0.0;
    if (counts[iter_stats::kSubstEvaluations] > 0) {
        IterStats& record = trivial ? iter_stats::trivial_tests()
                            : tpd >= 0.0 ? iter_stats::stable_tests()
                                         : iter_stats::unstable_tests();
        record.add(counts);
    }
    ambiguous = max_kind > 1;
    if (ambiguous) raise_test_levels();
    return !trivial;
}

}  // namespace torquinal
