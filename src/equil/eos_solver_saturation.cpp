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
#include <iterator>

namespace torquinal {

namespace {

// Every pass of the search tests the feed once; a search that has not settled after this many
// tests is given up.
constexpr int kSearchPassLimit = 200;
// The convergence-pressure search extrapolates and bisects; this bounds both together.
constexpr int kConvergenceSteps = 400;
constexpr int kCriticalTemperatureSteps = 4200;
// A saturation point whose incipient phase spans less than this in ln K lies close enough to
// a critical point (a few kelvin for an ordinary fluid) that its incipient phase is refined.
constexpr double kNearCriticalSpan = 0.1;
// An iteration that collapses onto the feed again within this distance in ln P of the
// collapse pressure it started from, with the feed there still clearly unstable, is stuck.
constexpr double kStuckLnP = 0.01;

inline int sign_of(int v)
{
    return (v > 0) - (v < 0);
}

// Steps of the iteration from a start next to a known saturation point; one that needs more
// is no continuation of that point.
constexpr int kStartSteps = 30;

// Last resort of a search whose estimates were both single-phase: pressures from kScanTop times
// the larger estimate down by factors kScanRatio.
constexpr int kScanSteps = 40;
constexpr double kScanTop = 4.0;
constexpr double kScanRatio = 1.2;

// sqrt(a b) of positive a and b; the product of two pressures near the largest double (the
// estimates for a strongly repulsive mixture) overflows, their roots do not.
double geometric_mean(double a, double b)
{
    const double product = a * b;
    return std::isfinite(product) ? std::sqrt(product) : std::sqrt(a) * std::sqrt(b);
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Saturation-pressure iteration

double EOSolver::acceleration(const double* r, const double* r_prev, double span, bool falling, int imin,
                              int imax, bool& from_ratio) const
{
    double p = 0.0, q = 0.0;
    for (int i = 0; i < n; ++i) {
        p += r_prev[i] * r_prev[i];
        q += (r_prev[i] - r[i]) * r_prev[i];
    }
    // The residual ratio of the last two passes estimates the dominant eigenvalue of the
    // substitution; without a usable ratio the step is only limited by the range below.
    double mu = solver_limits.no_usable_ratio;
    double lower = -0.5 * span;
    from_ratio = solver_limits.no_usable_ratio * std::fabs(q) > p;
    if (from_ratio) {
        mu = p / std::fabs(q);
        if (q >= 0.0 && falling) lower = -span;
    }
    const double upper = std::min(5.0 * span, 20.0);
    const double Q = mu * (r[imax] - r[imin]);
    if (Q < lower || Q > upper) mu *= (Q > 0.0 ? upper : lower) / Q;
    return mu;
}

SatEnd EOSolver::saturation_iteration(PhaseRec& inc, double* ln_w, double& tpd, int kind, int step_limit,
                                      bool* settled)
{
    // An attempt with fewer steps than an ordinary search reports nothing: its caller goes on
    // another way when it fails.
    const bool quiet = step_limit > 0;
    const int steps = quiet ? step_limit : solver_limits.steps;
    bool converged = false;
    ScratchMark mark(*this);
    double* d = take(n);
    double* mat = take(long(n) * (n + 1) / 2);
    double* inv_x = take(n);
    std::fill(d, d + n, 0.0);

    const double e = kind < 0 ? -1.0 : 1.0;
    const double* z = feed.x;
    double& P = *pressure;
    const double ln_p_limit = std::log(p_limit);
    const NumLimits& lim = num_limits;

    double ln_p = std::log(P);
    double dlnp_prev = 0.0;
    double rmax = DBL_MAX;
    double rmax_prev = DBL_MAX;
    int iterations = 0;
    int ss_count = 0;
    int halvings_left = 0;
    int kind0 = inc.root_kind;
    int prev_feed_kind = 0, prev_inc_kind = 0, prev_feed_label = 0, prev_inc_label = 0;
    // How a wrong turn of the pressure sensitivity is reported, fixed at the first pass.
    SatEnd first_end = SatEnd::turned;
    bool first_end_set = false;
    bool trivial = false;
    bool trivial_when_halved = false;
    double sr = 0.0, sv = 0.0;
    double* v = eql_mass;
    double* r = eqv_moles;
    double* r_prev = eqv_mass;
    IterStats::Counters counts{};
    tpd = 0.0;

    auto out_of_bounds = [&]() {
        if (!trivial_when_halved && !quiet)
            errors->add_warning(kind < 0 ? "K-Values went out of bounds during dew-point pressure calculations"
                                         : "K-Values went out of bounds during saturation pressure calculations");
        trivial = true;
    };

    for (;;) {
        int imin = 0, imax = 0;
        find_min_max(ln_w, n, imin, imax);
        const double span = ln_w[imax] - ln_w[imin];
        if (span >= lim.ln_huge || ln_p >= lim.ln_huge || ln_p <= lim.ln_tiny) {
            out_of_bounds();
            break;
        }
        rmax_prev = rmax;

        const double l0 = incipient_fractions(z, ln_w, inc.x, n);
        if (std::isnan(l0)) {
            // The feed's present components all lie far below the others: no composition left.
            out_of_bounds();
            break;
        }
        for (int i = 0; i < n; ++i) {
            ln_w[i] -= l0;
            d[i] -= l0;
        }

        eos->set_composition(*inc.parms, {inc.x, std::size_t(n)});
        eos->set_pressure(*inc.parms, P);
        eos->set_pressure(*feed.parms, P);

        feed.root_kind = 0;
        eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, int(-e));
        inc.root_kind = feed.root_kind > 0 ? -1 : sign_of(kind0);
        eos->solve_z(*inc.parms, inc.root_kind, inc.phase_label, -sign_of(feed.root_kind));
        if (feed.root_kind < 0) kind0 = inc.root_kind;

        const int product = feed.root_kind * inc.root_kind;
        trivial = span <= trivial_span && product > -2;
        const bool opposite = span <= trivial_span && product <= -2;
        if (inc.root_kind * prev_inc_kind < -1 || feed.root_kind * prev_feed_kind < -1) {
            ss_count = 0;
            ++counts[iter_stats::kSubstRootChanges];
        }

        // Residuals of equal fugacities r_i = ln phi_F,i - ln phi_I,i - ln_w_i and the
        // pressure sensitivity v_i = d ln phi_I,i/d ln P - d ln phi_F,i/d ln P.
        std::swap(r, r_prev);
        eos->ln_fugacity(*inc.parms, {inc.ln_phi, std::size_t(n)});
        eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
        eos->ln_fugacity_dlnp(*inc.parms, {v, std::size_t(n)}, false);
        eos->ln_fugacity_dlnp(*feed.parms, {v, std::size_t(n)}, true);
        *eval_count += 2;
        ++counts[iter_stats::kSubstEvaluations];
        double ss = 0.0, smax = 0.0;
        sr = 0.0;
        sv = 0.0;
        rmax = 0.0;
        for (int i = 0; i < n; ++i) {
            const double ri = feed.ln_phi[i] - inc.ln_phi[i] - ln_w[i];
            const double si = std::fabs(inc.ln_phi[i]) + std::fabs(feed.ln_phi[i]) + std::fabs(ln_w[i]);
            r[i] = ri;
            sr += inc.x[i] * ri;
            ss += inc.x[i] * si;
            sv += inc.x[i] * v[i];
            rmax = std::max(rmax, std::fabs(ri));
            smax = std::max(smax, si);
        }
        const double a = ln_root_scale(*inc.parms) + ln_root_scale(*feed.parms) + 1.0;
        const double t = eos->root_uncertainty(*inc.parms) + eos->root_uncertainty(*feed.parms) +
                         0.8 * conv_tol * (smax + a);
        const double o = std::max(0.5 * split_tol * (a + ss), rr_tol * std::fabs(sv * ln_p));
        const bool sum_met = std::fabs(sr) <= o;
        if (sum_met) sr = 0.0;
        tpd = -sr;

        // A root that changed between a liquid-like and a vapour-like choice right after a step
        // with the right pressure sensitivity: the step went too far.
        if (e * sv > 0.0 && halvings_left > 0 && !opposite &&
            (feed.root_kind * prev_feed_kind < -1 || inc.root_kind * prev_inc_kind < -1 ||
             feed.phase_label * prev_feed_label < -1 || inc.phase_label * prev_inc_label < -1)) {
            trivial_when_halved = trivial;
            dlnp_prev /= 2.0;
            if (dlnp_prev != 0.0) {
                ln_p -= dlnp_prev;
                P = std::exp(ln_p);
            }
            for (int i = 0; i < n; ++i) {
                d[i] /= 2.0;
                ln_w[i] -= d[i];
            }
            ss_count = 0;
            ++counts[iter_stats::kSubstHalvings];
            --halvings_left;
            continue;
        }
        if (trivial) break;

        if (iterations == 0 && !first_end_set) {
            const double q = (sr < 0.0 && sv != 0.0) ? -sv : e;
            first_end = q > 0.0 ? SatEnd::turned : SatEnd::receding;
            first_end_set = true;
        }
        const bool at_limit = P >= p_limit && sv * sr > 0.0;
        converged = rmax <= t && sum_met;
        if (e * sv <= 0.0 || converged || at_limit) break;

        if (++iterations > steps) {
            counts[iter_stats::kSubstFailures] = 1;
            if (!quiet)
                errors->add_warning(kind < 0 ? "K-value convergence failed during dew-point pressure calculations"
                                             : "K-value convergence failed during saturation pressure calculations");
            break;
        }

        prev_feed_kind = feed.root_kind;
        prev_inc_kind = inc.root_kind;
        prev_feed_label = feed.phase_label;
        prev_inc_label = inc.phase_label;
        double delta = std::clamp(sr / sv, -5.0, 2.0);
        delta = std::min(delta, std::max(ln_p_limit - ln_p, 0.0));
        dlnp_prev = delta;

        std::copy(r, r + n, d);
        bool plain = true;
        if (ss_count == 0 && rmax <= 0.01 * (smax + a)) {
            ++counts[iter_stats::kSubstNewtonSetups];
            newton_matrix(inc, 1.0, mat, inv_x);
            double pmin = 0.0, pabs = 0.0;
            ldlt_factor_packed(mat, pmin, pabs, n);
            if (pabs <= rr_tol) {
                ss_count = 1;
                ++counts[iter_stats::kSubstPlainSteps];
            } else {
                ldlt_solve_packed(mat, v, n);
                ldlt_solve_packed(mat, d, n);
                double lo = DBL_MAX, hi = -DBL_MAX;
                for (int i = 0; i < n; ++i) {
                    v[i] *= inv_x[i];
                    d[i] *= inv_x[i];
                    lo = std::min(lo, ln_w[i] + d[i]);
                    hi = std::max(hi, ln_w[i] + d[i]);
                }
                if (hi - lo > lim.ln_huge) {
                    ss_count = 1;
                    ++counts[iter_stats::kSubstPlainSteps];
                } else {
                    ++counts[iter_stats::kSubstNewtonSteps];
                    ss_count = 0;
                }
            }
            plain = false;
        }
        if (plain) {
            ++ss_count;
            if (ss_count >= 5 && rmax < 10.0) {
                bool from_ratio = false;
                const double mu = acceleration(r, r_prev, span, rmax < rmax_prev, imin, imax, from_ratio);
                ++counts[from_ratio ? iter_stats::kSubstRatioSteps : iter_stats::kSubstLargeSteps];
                for (int i = 0; i < n; ++i) d[i] = mu * r[i];
                if (mu != 1.0) ss_count = 0;
            } else {
                ++counts[iter_stats::kSubstPlainSteps];
            }
        }

        for (int i = 0; i < n; ++i) d[i] -= delta * v[i];

        // Keep the two extreme components from exchanging their order in one step.
        const double D = d[imax] - d[imin];
        double omega = span + D < 0.0 ? -span / D : 1.0;
        if (std::fabs(omega * D) > 100.0) omega = 100.0 / std::fabs(D);
        omega = std::max(omega, 0.1);
        if (omega != 1.0) {
            for (int i = 0; i < n; ++i) d[i] *= omega;
            ++counts[iter_stats::kSubstDampedSteps];
            ss_count = 0;
        }

        halvings_left = solver_limits.halvings;
        if (ln_p_limit - ln_p <= delta) {
            ln_p = ln_p_limit;
            P = p_limit;
        } else {
            ln_p += delta;
            P = std::exp(ln_p);
        }
        for (int i = 0; i < n; ++i) ln_w[i] += d[i];
    }

    SatEnd end;
    if (trivial) {
        std::fill(ln_w, ln_w + n, 0.0);
        assign_phase(inc, feed);
        inc.amount = 0.0;
        tpd = 0.0;
        end = SatEnd::trivial;
    } else {
        inc.save_roots();
        inc.z = eos->translated_z(*inc.parms);
        feed.save_roots();
        feed.z = eos->translated_z(*feed.parms);
        // A dew-point iteration at the pressure limit is reported as having left the boundary.
        const SatEnd at_limit_end = e > 0.0 ? SatEnd::upper_limit : SatEnd::receding;
        if (e * sv > 0.0)
            end = (P >= p_limit && sv * sr > 0.0) ? at_limit_end : SatEnd::boundary;
        else if (P >= p_limit && sr >= 0.0 && e >= 1.0)
            end = SatEnd::upper_limit;
        else if (P >= p_limit && sv * sr > 0.0)
            end = SatEnd::receding;
        else
            end = first_end;
    }
    if (counts[iter_stats::kSubstEvaluations] > 0)
        (trivial ? iter_stats::trivial_satps() : iter_stats::nontrivial_satps()).add(counts);
    if (settled != nullptr) *settled = converged && !trivial;
    return end;
}

// -------------------------------------------------------------------------------------------
// Saturation and dew-point search

bool EOSolver::saturation_search(int kind, const SaturationStart* start)
{
    ScratchMark mark(*this);
    double& P = *pressure;
    const bool dew = kind < 0;
    const int hint = dew ? 1 : -1;
    for (PhaseRec* phase : {&liquid, &vapor}) {
        if (!phase->parms) phase->parms = new_parms();
        phase->load_roots();
    }
    test2_mode = TestLevel::always;
    in_saturation_search = true;
    StabList list(n, StabList::kFeedLiquidStarts, StabList::kFeedVaporStarts);
    double* ln_k_sat = take(n);
    double* test_ln_k = take(n);
    PhaseRec sat_phase;
    sat_phase.x = take(n);
    sat_phase.ln_phi = take(n);

    double g = 0.0;
    bool g_made = false;
    double b = *temperature > tc_ave ? 0.0 : -1.0;
    double p_low = -1.0;
    double p_high = 0.0;
    double p_unst = 0.0;
    double p_sat = 0.0;
    double p_last = 0.0;
    double tpd_min = DBL_MAX;
    double sat_tpd = DBL_MAX;
    double p_tested = -1.0;
    bool at_limit = false;
    bool bracket_closed = false;
    bool gave_up = false;
    int scan_step = 0;
    bool collapsed = false;
    double collapse_tpd = 0.0;

    // Unstable pressures bound the saturation pressure from the two-phase side: from below for
    // the upper saturation point, from above for the lower dew point.
    auto unstable_at = [&](double p) {
        if (dew) {
            p_unst = p_unst == 0.0 ? p : std::min(p_unst, p);
            p_high = p_high == 0.0 ? p : std::min(p_high, p);
        } else {
            p_low = std::max(p_low, p);
            p_unst = std::max(p_unst, p);
        }
    };
    auto save_saturated = [&](double distance) {
        p_sat = P;
        copy_doubles(ln_k, ln_k_sat, n);
        assign_phase(sat_phase, vapor);
        sat_tpd = distance;
    };

    // Both estimates single-phase, as they are close to the cricondentherm where the two-phase
    // region is narrow: pressures around them are tried in turn before giving up.
    auto scan = [&] {
        if (g == 0.0 || b == 0.0 || scan_step >= kScanSteps) return false;
        P = kScanTop * std::max(g, b) * std::pow(kScanRatio, -scan_step);
        ++scan_step;
        return true;
    };

    // The pair of the feed and its incipient phase is accepted only when no phase is more
    // stable than the incipient one; true when it is, else the more stable phase (in the
    // liquid record, its ln K in test_ln_k) and its distance t3.
    auto pair_is_stable = [&](double& t3) {
        StabList phase_list(n, StabList::kPairLiquidStarts, StabList::kPairVaporStarts);
        eos->set_pressure(*liquid.parms, P);
        t3 = 0.0;
        const ThirdPhase j = test_phase_stability(feed, vapor, ln_k, liquid, test_ln_k, phase_list, t3, false);
        return j == ThirdPhase::none || t3 >= 0.0;
    };

    // Next to a known saturation point the iteration starts from it, without the stability
    // tests that find an incipient phase; the full search follows only when that start does
    // not settle on a verified boundary point.
    auto settle_from_start = [&] {
        if (start == nullptr || int(start->ln_k.size()) != n || !(start->pressure > 0.0) ||
            !(start->pressure < p_limit))
            return false;
        const double p_entry = P;
        ScratchMark attempt(*this);
        double* ln_k_entry = take(n);
        copy_doubles(ln_k, ln_k_entry, n);
        P = start->pressure;
        copy_doubles(start->ln_k.data(), ln_k, n);
        for (PhaseRec* phase : {&feed, &liquid, &vapor}) eos->set_pressure(*phase->parms, P);
        vapor.root_kind = start->root_kind;
        double t2 = 0.0;
        bool settled = false;
        const SatEnd rc = saturation_iteration(vapor, ln_k, t2, kind, kStartSteps, &settled);
        double t3 = 0.0;
        if (rc == SatEnd::boundary && settled && P < p_limit && pair_is_stable(t3)) {
            unstable_at(P);
            p_last = P;
            save_saturated(0.0);
            return true;
        }
        P = p_entry;
        copy_doubles(ln_k_entry, ln_k, n);
        return false;
    };

    enum class Next { start, test, bracket, settle, finish };
    Next next = settle_from_start() ? Next::finish : Next::start;
    int passes = 0;
    while (next != Next::finish) {
        switch (next) {
        case Next::start:
            if (P <= 0.0) {
                if (!g_made) {
                    g = eos->vapor_pressure(*feed.parms);
                    // An estimate beyond the range of the arithmetic is no estimate.
                    if (!std::isfinite(g)) g = 0.0;
                    g_made = true;
                    P = std::max(g, p_low);
                } else if (b == 0.0) {
                    // The estimate at the average critical temperature, where the feed is still
                    // near its two-phase region when T itself is above it.
                    PtrTo<EOS_T_Parms> t_ave = charz->t_parms(tc_ave);
                    PtrTo<EOS_C_Parms> c_ave = eos->make_c_parms(*t_ave, *errors);
                    eos->set_composition(*c_ave, {feed.x, std::size_t(n)});
                    b = eos->vapor_pressure(*c_ave);
                    if (b == 0.0 || !std::isfinite(b)) b = -1.0;
                    P = std::max(b, p_low);
                } else {
                    P = std::max(g, p_low);
                }
                if (p_high > 0.0) P = std::min(P, p_high);
                // No estimate at all: start from one atmosphere.
                if (!(P > 0.0)) P = 101325.0;
            }
            next = Next::test;
            break;

        case Next::test: {
            const bool from_collapse = collapsed;
            collapsed = false;
            if (++passes > kSearchPassLimit) {
                gave_up = true;
                next = Next::finish;
                break;
            }
            if (P != p_tested) {
                list.reset_feed_starts();
                tpd_min = DBL_MAX;
            } else if (list.liquid_starts == 0 && list.vapor_starts == 0) {
                next = Next::finish;
                break;
            }
            p_tested = P;
            for (PhaseRec* phase : {&feed, &liquid, &vapor}) eos->set_pressure(*phase->parms, P);
            feed.root_kind = 0;
            eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, hint);
            eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
            ++*eval_count;
            double t = 0.0, spread = 0.0;
            if ((start != nullptr && start->feed_stable) || !test_feed_stability(list, t, spread)) {
                // The feed is stable at P.
                if (p_last == 0.0) {
                    if (scan()) {
                    } else if (g != 0.0 && b != 0.0) {
                        P = g;
                        next = Next::finish;
                    } else {
                        P = 0.0;
                        next = Next::start;
                    }
                } else if (P == p_sat) {
                    next = Next::finish;
                } else if (p_low > 0.0 || p_high > 0.0) {
                    if (p_low <= 0.0)
                        p_low = P;
                    else if (p_high <= 0.0)
                        p_high = P;
                    if (p_last < P && P <= p_high) p_high = P;
                    if (p_last > P) p_low = std::max(p_low, P);
                    next = Next::bracket;
                } else {
                    next = Next::settle;
                }
                break;
            }

            p_last = P;
            if (t > 0.0) {
                if (p_unst > 0.0 && p_unst < P) p_high = p_high > 0.0 ? std::min(p_high, P) : P;
                if (p_unst > P) p_low = std::max(p_low, P);
            } else {
                unstable_at(P);
            }
            tpd_min = std::min(tpd_min, t);
            if (P == p_sat && tpd_min > sat_tpd) {
                if (tpd_min > 0.0) copy_doubles(ln_k_sat, ln_k, n);
                next = Next::settle;
                break;
            }

            double R = P;
            double t_R = t;
            next = Next::settle;
            for (int round = 0;; ++round) {
                double t2 = 0.0;
                const SatEnd rc = saturation_iteration(vapor, ln_k, t2, kind);
                if (rc != SatEnd::trivial && t2 <= 0.0) {
                    unstable_at(P);
                    tpd_min = std::min(tpd_min, t2);
                }
                if (P == R && left_boundary(rc) && round < kSearchPassLimit) {
                    double t3 = 0.0;
                    if (test_feed_stability(list, t3, spread) && (t3 < 0.0 || tpd_min > 0.0)) {
                        tpd_min = std::min(tpd_min, t3);
                        continue;
                    }
                }
                const bool left = (p_low > 0.0 && P < (1.0 - 10.0 * rel_eps) * p_low) ||
                                  (p_high > 0.0 && P > (1.0 + 10.0 * rel_eps) * p_high) || left_boundary(rc);
                if (left) {
                    if (p_unst > 0.0 && t_R > 0.0) {
                        if (dew)
                            p_low = std::max(p_low, R);
                        else
                            p_high = p_high > 0.0 ? std::min(p_high, R) : R;
                    }
                    if (p_low > 0.0 || p_high > 0.0) {
                        next = Next::bracket;
                    } else {
                        P = 0.0;
                        next = Next::start;
                    }
                    break;
                }
                if (rc == SatEnd::trivial) {
                    // The incipient phase collapsed onto the feed: whether P lies beyond the
                    // saturation pressure is decided by testing the feed there. When the
                    // iteration started from such a collapse, where the feed was clearly
                    // unstable, and collapsed again close by with the feed no nearer to
                    // stability, it is caught (at a spinodal of the feed, say, where its root
                    // changes kind): the bracket moves on instead.
                    p_last = P;
                    const bool stuck = from_collapse && t_R < 0.0 && -t_R > 0.5 * -collapse_tpd &&
                                       std::fabs(std::log(P / R)) < kStuckLnP;
                    next = stuck ? Next::bracket : Next::test;
                    collapsed = true;
                    collapse_tpd = t_R;
                    break;
                }

                p_last = P;
                if (dew) {
                    p_unst = p_unst == 0.0 ? P : std::min(p_unst, P);
                    p_sat = p_sat == 0.0 ? P : std::min(p_sat, P);
                    p_high = p_high == 0.0 ? P : std::min(p_high, P);
                } else {
                    p_low = std::max(p_low, P);
                    p_sat = std::max(p_sat, P);
                    p_unst = std::max(p_unst, P);
                }
                if (p_sat == P) save_saturated(0.0);
                if (t_R > 0.0) {
                    if (P < R) p_high = p_high > 0.0 ? std::min(p_high, R) : R;
                    if (R < P) p_low = std::max(p_low, R);
                }
                if (rc == SatEnd::upper_limit) {
                    errors->add_warning("A saturation pressure (if one exists) could not be found\n"
                                        "because the upper search limit was still two-phase");
                    at_limit = true;
                    break;
                }
                if (round >= kSearchPassLimit) break;

                // A boundary point is accepted only when no phase is more stable than the
                // incipient one there; otherwise the iteration goes on from that phase.
                double t3 = 0.0;
                if (pair_is_stable(t3)) break;
                assign_phase(vapor, liquid);
                copy_doubles(test_ln_k, ln_k, n);
                list.reset_feed_starts();
                tpd_min = std::min(tpd_min, t3);
                R = P;
                t_R = t3;
            }
            break;
        }

        case Next::bracket:
            if ((p_high + p_low) * rel_eps / 2.0 >= std::fabs(p_high - p_low)) {
                save_saturated(DBL_MAX);
                bracket_closed = true;
                next = Next::finish;
                break;
            }
            if (p_high > 0.0 && p_low > 0.0)
                P = geometric_mean(p_high, p_low);
            else if (p_low > 0.0)
                P = std::min(4.0 * p_low, p_limit);
            else if (p_high > 0.0)
                P = p_unst > 0.0 ? 0.25 * p_high : 0.0625 * p_high;
            else
                P = g;
            next = Next::test;
            break;

        case Next::settle:
            if (p_sat == 0.0 && p_unst == 0.0 && scan()) {
                next = Next::test;
            } else if (p_sat != 0.0 || p_unst != 0.0 || (g != 0.0 && b != 0.0)) {
                next = Next::finish;
            } else {
                P = 0.0;
                next = Next::start;
            }
            break;

        case Next::finish:
            break;
        }
    }

    // Found only where the boundary was verified: an iteration that converged onto it with no
    // more stable phase, or a bracket between a two-phase and a one-phase pressure closed to
    // rounding. The equation of state's estimate alone never counts.
    bool converged = P == p_sat && sat_tpd == 0.0;
    const bool found = !gave_up && !at_limit && p_unst > 0.0 && (converged || bracket_closed);

    // Close to a critical point the incipient phase found is the feed itself, or too close to
    // it for the iterations to tell its digits: it is solved for directly. A refined point
    // replaces the saved one.
    bool refined = false;
    auto refine = [&](const double* start) {
        const NearCritical r = refine_near_critical(start);
        if (r == NearCritical::failed) return;
        p_sat = P;
        copy_doubles(ln_k, ln_k_sat, n);
        assign_phase(sat_phase, vapor);
        converged = refined = true;
        if (r == NearCritical::uncertain)
            errors->add_warning("The incipient phase is uncertain in its last digits\n"
                                "this close to the critical point");
    };
    if (found && P == p_sat) {
        int imin = 0, imax = 0;
        find_min_max(ln_k_sat, n, imin, imax);
        if (ln_k_sat[imax] - ln_k_sat[imin] <= kNearCriticalSpan) refine(ln_k_sat);
    }

    for (PhaseRec* phase : {&feed, &liquid, &vapor}) eos->set_pressure(*phase->parms, P);
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, hint);
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*eval_count;
    const std::string what = dew ? "A dew-point" : "A saturation";
    if (!found && !at_limit) {
        if (p_unst <= 0.0)
            errors->add_warning(what + " pressure (if one exists) could not be found\n"
                                       "because no two-phase pressure could be found");
        else
            errors->add_warning(what + " pressure (if one exists) could not be found\n"
                                       "because the search did not converge");
    }

    bool split = false;
    double dG = 0.0, dG_tol = 0.0;
    if (P == p_sat) {
        assign_phase(liquid, feed);
        liquid.amount = 1.0;
        liquid_holds_feed = true;
        assign_phase(vapor, sat_phase);
        vapor.amount = 0.0;
        copy_doubles(ln_k_sat, ln_k, n);
        if (!refined) split = split_iteration(dG, dG_tol);
        if (split && at_limit) three_phase_check(dG, dG_tol);
        if (!split && !refined && found) {
            // The split took the incipient phase for the feed: close to a critical point, where
            // the one saved may also stand far from the true one.
            std::fill(ln_k_sat, ln_k_sat + n, 0.0);
            refine(ln_k_sat);
        }
        if (!split && converged) {
            // Close to a critical point the split may take the converged incipient phase for
            // the feed itself; its equal fugacities were already established, so it is shown
            // as it is.
            assign_phase(liquid, feed);
            liquid.amount = 1.0;
            assign_phase(vapor, sat_phase);
            vapor.amount = 0.0;
            copy_doubles(ln_k_sat, ln_k, n);
            for (int i = 0; i < n; ++i) k[i] = std::exp(ln_k[i]);
            split = true;
        }
        if (!split && found)
            errors->add_warning("The incipient phase could not be told apart from the feed\n"
                                "this close to the critical point");
    }
    feed.z = eos->translated_z(*feed.parms);
    evaluate_phases(split);
    in_saturation_search = false;
    return found;
}

// -------------------------------------------------------------------------------------------
// Saturation points near a critical point

namespace {

// The critical direction by inverse iteration: this many passes.
constexpr int kCriticalDirectionPasses = 12;
// Newton steps of the saturation equations at one s, and secant steps on s.
constexpr int kNearCriticalNewtonSteps = 40;
constexpr int kNearCriticalSecantSteps = 20;
// Largest change of ln P and of any ln K in one Newton step.
constexpr double kMaxLnPStep = 0.05;
constexpr double kMaxLnKStep = 0.5;
// The sum condition is sampled at s = +-kSampleScale times these factors and fitted: there
// its value stands well clear of rounding, which swamps it close to s = 0.
constexpr double kSampleScale = 0.01;
constexpr double kSampleFactors[] = {1.0, 1.5, 2.0, 3.0, 4.0, 6.0};
constexpr int kSamples = 2 * int(std::size(kSampleFactors));
// From here on the sum condition is far enough from rounding for a secant on s itself.
constexpr double kSecantFrom = 0.02;
// An incipient phase is resolved when its ln K are uncertain by less than this, and an
// estimate worth showing (with a warning) up to the second.
constexpr double kResolvedLnK = 2e-7;
constexpr double kUncertainLnK = 1e-4;

// The root of the polynomial c[0] + c[1] t + ... + c[d] t^d in [-lo, hi] nearest to 0 (by a
// scan for a change of sign and bisection); NaN when there is none.
double polynomial_root(const double* c, int d, double lo, double hi)
{
    auto value = [&](double t) {
        double v = 0.0;
        for (int j = d; j >= 0; --j) v = v * t + c[j];
        return v;
    };
    constexpr int kScan = 600;
    double best = std::nan("");
    for (int side : {1, -1}) {
        const double end = side > 0 ? hi : lo;
        double a = 0.0, fa = value(0.0);
        for (int i = 1; i <= kScan; ++i) {
            const double b = side * end * i / kScan;
            const double fb = value(b);
            if ((fa <= 0.0) != (fb <= 0.0)) {
                double l = a, r = b, fl = fa;
                for (int j = 0; j < 200 && l != r; ++j) {
                    const double m = 0.5 * (l + r);
                    if (m == l || m == r) break;
                    const double fm = value(m);
                    if ((fm <= 0.0) == (fl <= 0.0)) {
                        l = m;
                        fl = fm;
                    } else {
                        r = m;
                    }
                }
                const double root = 0.5 * (l + r);
                if (std::isnan(best) || std::fabs(root) < std::fabs(best)) best = root;
                break;
            }
            a = b;
            fa = fb;
        }
    }
    return best;
}

}  // namespace

EOSolver::NearCritical EOSolver::refine_near_critical(const double* ln_k_start)
{
    ScratchMark mark(*this);
    double* mat = take(long(n) * (n + 1) / 2);
    double* u = take(n);
    double* lnk = take(n);
    double* a = take(n);
    double* b = take(n);
    double* v = take(n);
    double* row = take(n);
    double* inv_x = take(n);
    const double* z = feed.x;
    double& P = *pressure;
    const double p_search = P;
    const int hint = feed.root_kind > 0 ? 1 : -1;
    auto evaluate_feed = [&](double p) {
        eos->set_pressure(*feed.parms, p);
        int request = 0;
        eos->solve_z(*feed.parms, request, feed.phase_label, hint);
        feed.root_kind = request;
        eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
        ++*eval_count;
    };
    // A failed refinement leaves the feed at the search's pressure; the caller keeps its
    // incipient phase.
    auto failed = [&] {
        P = p_search;
        evaluate_feed(P);
        return NearCritical::failed;
    };
    if (!vapor.parms) vapor.parms = new_parms();

    // The critical direction: the ln K of the mode along which the feed's Gibbs surface is
    // flattest, (d ln phi/dn + diag(1/z)) diag(z) u = lambda u with the smallest |lambda|, by
    // inverse iteration from the search's ln K (or Wilson's).
    evaluate_feed(P);
    newton_matrix(feed, 1.0, mat, inv_x);
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(mat, pmin, pabs, n);
    int imin = 0, imax = 0;
    find_min_max(ln_k_start, n, imin, imax);
    if (ln_k_start[imax] - ln_k_start[imin] > 0.0)
        copy_doubles(ln_k_start, u, n);
    else
        wilson_ln_k(u);
    int lead = 0;
    for (int pass = 0; pass < kCriticalDirectionPasses; ++pass) {
        ldlt_solve_packed(mat, u, n);
        double top = 0.0;
        for (int i = 0; i < n; ++i) {
            u[i] *= inv_x[i];
            if (std::fabs(u[i]) > top) {
                top = std::fabs(u[i]);
                lead = i;
            }
        }
        if (!(top > 0.0) || !std::isfinite(top)) return failed();
        for (int i = 0; i < n; ++i) u[i] /= top;
    }
    const double uk = u[lead];
    for (int i = 0; i < n; ++i) u[i] /= uk;

    // The saturation equations F_i = ln K_i + ln phi_i(w) - ln phi_i(z) = 0 with ln K_k = s
    // held, for the other ln K and ln P, by Newton's method from ln K = s u at the search's
    // pressure. With N = d ln phi/dn (w) + diag(1/w), symmetric, a step solves
    // N (w dln K) + v dln P = -F with the element of the leading component of w dln K at 0; v = d(F)/d ln P.
    // sigma = sum W - 1 (W_i = z_i K_i), less the first-order effect of the residuals left:
    // it vanishes at the saturation point and, to third order, at s = 0.
    auto solve_at = [&](double s, double& sigma) {
        for (int i = 0; i < n; ++i) lnk[i] = s * u[i];
        double ln_p = std::log(p_search);
        for (int step = 0; step < kNearCriticalNewtonSteps; ++step) {
            const double p = std::exp(ln_p);
            if (!std::isfinite(p) || !(p > 0.0)) return false;
            P = p;
            evaluate_feed(p);
            if (std::isnan(incipient_fractions(z, lnk, vapor.x, n))) return false;
            eos->set_composition(*vapor.parms, {vapor.x, std::size_t(n)});
            eos->set_pressure(*vapor.parms, p);
            int request = 0;
            eos->solve_z(*vapor.parms, request, vapor.phase_label, -hint);
            vapor.root_kind = request;
            eos->ln_fugacity(*vapor.parms, {vapor.ln_phi, std::size_t(n)});
            ++*eval_count;
            double rmax = 0.0, smax = 0.0;
            for (int i = 0; i < n; ++i) {
                a[i] = lnk[i] + vapor.ln_phi[i] - feed.ln_phi[i];
                rmax = std::max(rmax, std::fabs(a[i]));
                smax = std::max(smax, std::fabs(vapor.ln_phi[i]) + std::fabs(feed.ln_phi[i]) + std::fabs(lnk[i]));
            }
            const double scale = ln_root_scale(*vapor.parms) + ln_root_scale(*feed.parms) + 1.0;
            const double tol = conv_tol * (smax + scale) + eos->root_uncertainty(*vapor.parms) +
                               eos->root_uncertainty(*feed.parms);
            if (rmax <= tol) {
                sigma = 0.0;
                for (int i = 0; i < n; ++i) {
                    const double dW = z[i] * std::expm1(lnk[i]);
                    sigma += dW - (z[i] + dW) * a[i];
                }
                return std::isfinite(sigma);
            }
            eos->ln_fugacity_dlnp(*vapor.parms, {v, std::size_t(n)}, false);
            eos->ln_fugacity_dlnp(*feed.parms, {v, std::size_t(n)}, true);
            newton_matrix(vapor, 1.0, mat, inv_x);
            for (int j = 0; j < n; ++j)
                row[j] = j <= lead ? mat[long(lead) * (lead + 1) / 2 + j] : mat[long(j) * (j + 1) / 2 + lead];
            // The matrix without the leading component's row and column, packed in place.
            long to = 0;
            for (int i = 0; i < n; ++i) {
                if (i == lead) continue;
                for (int j = 0; j <= i; ++j)
                    if (j != lead) mat[to++] = mat[long(i) * (i + 1) / 2 + j];
            }
            const double f_k = a[lead];
            const double v_k = v[lead];
            for (int i = 0, m = 0; i < n; ++i) {
                if (i == lead) continue;
                a[m] = a[i];
                b[m] = v[i];
                ++m;
            }
            ldlt_factor_packed(mat, pmin, pabs, n - 1);
            if (n > 1 && pabs <= rr_tol) return false;
            ldlt_solve_packed(mat, a, n - 1);
            ldlt_solve_packed(mat, b, n - 1);
            double ra = 0.0, rb = 0.0;
            for (int j = 0, m = 0; j < n; ++j) {
                if (j == lead) continue;
                ra += row[j] * a[m];
                rb += row[j] * b[m];
                ++m;
            }
            const double dlnp = (ra - f_k) / (v_k - rb);
            if (!std::isfinite(dlnp)) return false;
            double big = std::fabs(dlnp) / kMaxLnPStep;
            for (int j = 0, m = 0; j < n; ++j) {
                if (j == lead) continue;
                a[m] = -(a[m] + b[m] * dlnp) * inv_x[j];
                big = std::max(big, std::fabs(a[m]) / kMaxLnKStep);
                ++m;
            }
            const double f = big > 1.0 ? 1.0 / big : 1.0;
            for (int j = 0, m = 0; j < n; ++j)
                if (j != lead) lnk[j] += f * a[m++];
            ln_p += f * dlnp;
        }
        return false;
    };
    // g = sigma / s^3, nearly linear in s near the critical point.
    auto g_at = [&](double s, double& g) {
        double sigma = 0.0;
        if (!solve_at(s, sigma)) return false;
        g = sigma / (s * s * s);
        return std::isfinite(g);
    };

    // Close to s = 0 rounding swamps sigma; g is fitted to samples on both sides, where it
    // stands clear of rounding, and its root between them taken (by a quartic, and by a
    // quintic to judge the fit). Farther out a secant on g itself is exact to rounding.
    const double s_start = ln_k_start[lead];
    double s_root = s_start;
    double uncertainty = 0.0;
    if (std::fabs(s_start) < kSecantFrom) {
        double t[kSamples], g[kSamples], w[kSamples];
        int m = 0;
        for (double factor : kSampleFactors) {
            for (double sign : {1.0, -1.0}) {
                t[m] = sign * factor;
                const double s = t[m] * kSampleScale;
                if (!g_at(s, g[m])) return failed();
                // Residuals weighted by s^3: the fit is one of sigma, whose rounding is even.
                w[m] = std::fabs(t[m] * t[m] * t[m]);
                ++m;
            }
        }
        double c4[5], c5[6];
        fit_rational_least_squares(t, g, w, kSamples, 4, 0, c4);
        fit_rational_least_squares(t, g, w, kSamples, 5, 0, c5);
        const double span = kSampleFactors[std::size(kSampleFactors) - 1];
        const double r4 = polynomial_root(c4, 4, span, span);
        const double r5 = polynomial_root(c5, 5, span, span);
        if (std::isnan(r4)) return failed();
        s_root = r4 * kSampleScale;
        uncertainty = std::isnan(r5) ? HUGE_VAL : std::fabs(r5 - r4) * kSampleScale;
    }
    if (std::fabs(s_root) >= kSecantFrom) {
        // Rounding ends the secant's progress near 1e-8 of s; its last step measures that.
        double s1 = s_root, s2 = 0.95 * s_root;
        double g1 = 0.0, g2 = 0.0;
        if (!g_at(s1, g1) || !g_at(s2, g2)) return failed();
        uncertainty = HUGE_VAL;
        for (int step = 0; step < kNearCriticalSecantSteps && g2 != g1; ++step) {
            const double s3 = s2 - g2 * (s2 - s1) / (g2 - g1);
            if (!std::isfinite(s3) || s3 == 0.0 || std::fabs(s3) > 1.0) return failed();
            double g3 = 0.0;
            if (!g_at(s3, g3)) return failed();
            s1 = s2;
            g1 = g2;
            s2 = s3;
            g2 = g3;
            uncertainty = std::fabs(s2 - s1);
            if (uncertainty <= 0.1 * kResolvedLnK) break;
        }
        s_root = s2;
    }

    if (!(uncertainty <= kUncertainLnK)) return failed();

    // The saturation point at the root.
    double sigma = 0.0;
    if (!solve_at(s_root, sigma)) return failed();
    for (int i = 0; i < n; ++i) {
        ln_k[i] = lnk[i];
        k[i] = std::exp(lnk[i]);
    }
    vapor.save_roots();
    vapor.z = eos->translated_z(*vapor.parms);
    vapor.amount = 0.0;
    feed.save_roots();
    feed.z = eos->translated_z(*feed.parms);
    return uncertainty <= kResolvedLnK ? NearCritical::resolved : NearCritical::uncertain;
}

bool EOSolver::saturation_pressure(int kind, const SaturationStart* start)
{
    check_temperature();
    bool result = false;
    const bool ok = errors->successful();
    if (ok) {
        begin_feed();
        if (init_mode != Init2::off) {
            result = saturation_search(kind, start);
        } else {
            pure_vapor_pressure(kind);
            result = std::abs(feed.root_kind) > 1;
            int present = 0;
            for (int i = 0; i < n; ++i)
                if (feed.x[i] > amount_floor) ++present;
            if (present > 1) {
                // With two-phase calculations switched off a mixture gets the equation of
                // state's estimate, which is no saturation pressure of the mixture.
                errors->add_warning(std::string(kind < 0 ? "A dew-point" : "A saturation") +
                                    " pressure (if one exists) could not be found\n"
                                    "because two-phase calculations are not performed");
                result = false;
            }
        }
    }
    store_back(ok);
    return result;
}

void EOSolver::pure_vapor_pressure(int kind)
{
    double& P = *pressure;
    const double p_old = P;
    P = eos->vapor_pressure(*feed.parms);
    double z_l = 1.0, z_v = 1.0;
    eos->translated_roots(*feed.parms, z_l, z_v);
    feed.save_roots();
    *phase_count = 0;
    for (PhaseRec* phase : {&liquid, &vapor}) {
        static_cast<PhaseState&>(*phase) = static_cast<const PhaseState&>(feed);
        copy_doubles(feed.x, phase->x, n);
    }
    liquid.z = z_l;
    vapor.z = z_v;
    liquid.raw_z = feed.raw_root_l;
    vapor.raw_z = feed.raw_root_v;
    const bool f = kind != 0 ? kind < 0 : p_old < P;
    const PhaseRec& chosen = f ? vapor : liquid;
    if (feed.raw_root_l != feed.raw_root_v) {
        std::fill(k, k + n, 1.0);
        std::fill(ln_k, ln_k + n, 0.0);
        liquid.root_kind = liquid.phase_label = -2;
        vapor.root_kind = vapor.phase_label = 2;
        vapor.amount = f ? 1.0 : 0.0;
        liquid.amount = 1.0 - vapor.amount;
        feed.z = chosen.z;
        feed.raw_z = chosen.raw_z;
        feed.root_kind = chosen.root_kind;
        feed.phase_label = chosen.phase_label;
        evaluate_phases(true);
    } else {
        // At or above the critical temperature the fluid has one root: no vapour pressure.
        errors->add_warning("No vapor pressure exists at or above the critical temperature");
        int request = 0;
        feed.root_kind = eos->choose_root(*feed.parms, request, 0);
        feed.phase_label = eos->phase_label(*feed.parms);
        feed.z = liquid.z;
        evaluate_phases(false);
        liquid.root_kind = -1;
        vapor.root_kind = 1;
        vapor.amount = f ? 1.0 : 0.0;
        liquid.amount = 1.0 - vapor.amount;
        feed.root_kind = chosen.root_kind;
        feed.phase_label = chosen.phase_label;
    }
}

void EOSolver::vapor_pressure()
{
    check_temperature();
    const bool ok = errors->successful();
    if (ok) {
        begin_feed();
        pure_vapor_pressure(0);
    }
    store_back(ok);
}

// -------------------------------------------------------------------------------------------
// Convergence pressure

bool EOSolver::convergence_pressure()
{
    check_temperature();
    const bool ok = errors->successful();
    bool result = false;
    if (ok) {
        double& P = *pressure;
        begin_feed();
        const Init2 kept_init2 = init2;
        const TestLevel kept_test1 = test1, kept_test2 = test2;
        init_mode = init2 = Init2::newton;
        test1 = TestLevel::trivial;
        test2 = TestLevel::never;
        split_with_stability();
        double D0 = cell->phase_difference();
        D0 *= D0;
        if (D0 == 0.0) {
            saturation_search(+1);
            D0 = cell->phase_difference();
            D0 *= D0;
        }
        if (D0 > 0.0) {
            result = true;
            test1 = TestLevel::never;
            const double limit = 2.0 * p_limit;
            double p_two = P;
            ScratchMark mark(*this);
            double* ln_k_two = take(n);
            copy_doubles(ln_k, ln_k_two, n);
            double liquid_two = liquid.amount, vapor_two = vapor.amount;
            const double f = 1.0 + rel_eps;
            double next = 2.0 * p_two;
            int steps = 0;
            for (;;) {
                next = std::min(next, limit);
                double D = 0.0;
                do {
                    P = next;
                    eos->set_pressure(*feed.parms, P);
                    copy_doubles(ln_k_two, ln_k, n);
                    liquid.amount = liquid_two;
                    vapor.amount = vapor_two;
                    init_mode = init2;
                    split_with_stability();
                    D = cell->phase_difference();
                    D *= D;
                    next = std::sqrt(next * p_two);
                } while (D == 0.0 && next > f * p_two && ++steps < kConvergenceSteps);
                if (D > 0.0) {
                    copy_doubles(ln_k, ln_k_two, n);
                    liquid_two = liquid.amount;
                    vapor_two = vapor.amount;
                    D0 = std::max(D0, 1.0625 * D);
                    // Extrapolate the squared phase difference to zero in ln P.
                    next = std::exp((std::log(P) * D0 - std::log(p_two) * D) / (D0 - D));
                    D0 = D;
                    p_two = P;
                }
                if (++steps >= kConvergenceSteps) {
                    errors->add_warning("A convergence pressure (if one exists) could not be found\n"
                                        "because the search did not converge");
                    break;
                }
                if (next > f * p_two) {
                    if (P < limit) continue;
                    errors->add_warning("A convergence pressure (if one exists) could not be found\n"
                                        "because it would have exceeded the upper search limit");
                    break;
                }
                if (P == p_two) break;
                next = p_two;
            }
        }
        init2 = kept_init2;
        test1 = kept_test1;
        test2 = kept_test2;
    }
    store_back(ok);
    return result;
}

// -------------------------------------------------------------------------------------------
// Critical temperatures

void EOSolver::critical_temperature()
{
    const bool ok = errors->successful();
    if (ok) {
        double& T = *temperature;
        T = tc_ave;
        double lo = 0.0;
        double hi = DBL_MAX;
        // Doubling until the criterion fails, then bisection. Both together cannot take more
        // steps than the exponent range of a double has binades, twice over.
        for (int step = 0; lo < 0.99999999 * hi; ++step) {
            if (step == kCriticalTemperatureSteps) {
                errors->add_warning("Critical temperature calculation failed to converge");
                break;
            }
            t_parms = charz->t_parms(T);
            feed.parms = new_parms();
            feed.load_roots();
            eos->set_composition(*feed.parms, {feed.x, std::size_t(n)});
            if (eos->above_critical_ratio(*feed.parms)) {
                lo = T;
                T = std::min(2.0 * T, (T + hi) / 2.0);
            } else {
                hi = T;
                T = (T + lo) / 2.0;
            }
        }
        T = lo;
    }
    store_back(ok);
}

void EOSolver::average_critical_temperature()
{
    const bool ok = errors->successful();
    if (ok) *temperature = tc_ave;
    store_back(ok);
}

}  // namespace torquinal
