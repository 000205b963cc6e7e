#include "equil/eos_solver.h"
#include "base/num_constants.h"
#include "equil/solver_conventions.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// The K-value route and the stability route alternate at most this often: every pass of the
// stability route consumes a start or a test phase, and the K-value route hands over at once.
constexpr int kFlashPasses = 64;

}  // namespace

void EOSolver::flash()
{
    check_temperature();
    check_pressure(false);
    const bool ok = errors->highest_severity < 3;
    if (ok) {
        begin_feed();
        split_with_stability();
    }
    store_back(ok);
}

void EOSolver::begin_feed()
{
    t_parms = charz->t_parms(*temperature);
    feed.parms = new_parms();
    feed.load_roots();
    eos->set_composition(*feed.parms, {feed.x, std::size_t(n)});
    eos->set_pressure(*feed.parms, *pressure);
}

void EOSolver::solve_feed()
{
    const int hint = feed.root_kind;
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, hint);
    feed.z = eos->translated_z(*feed.parms);
    *phase_count = 0;
}

void EOSolver::raise_test_levels()
{
    if (can_raise(test1)) test1_mode = TestLevel::always;
    if (can_raise(test2)) test2_mode = TestLevel::always;
}

void EOSolver::split_with_stability()
{
    solve_feed();

    bool two_phase = false;
    if (init_mode != Init2::off) {
        init_mode = init2;
        for (PhaseRec* phase : {&liquid, &vapor}) {
            if (!phase->parms) phase->parms = new_parms();
            phase->load_roots();
            eos->set_pressure(*phase->parms, *pressure);
        }
        double dG = 0.0;
        double dG_tol = split_tol;
        eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
        ++*eval_count;

        test1_mode = test1;
        test2_mode = test2;
        // Two candidate roots: the feed may well split, test thoroughly. Components that rank
        // in opposite orders by critical temperature and by vapour pressure (water with heavy
        // hydrocarbons) may form a third phase, which only thorough tests look for.
        if (std::abs(feed.root_kind) > 1 || volatility_orders_disagree()) raise_test_levels();
        if (init_mode == Init2::wilson) {
            temperature_estimates();
            copy_doubles(temp_est, ln_k, n);
        }
        if (starts_from_k_values(init_mode)) {
            int imin = 0, imax = 0;
            find_min_max(ln_k, n, imin, imax);
            const double lo = ln_k[imin];
            const double hi = ln_k[imax];
            const double least_span = std::abs(feed.root_kind) > 1 ? DBL_MIN : ln_k_span;
            if (!(lo < 0.0 && 0.0 < hi && hi < num_limits.ln_huge && lo > num_limits.ln_tiny &&
                  hi - lo > least_span))
                init_mode = Init2::stability;
        }

        StabList list(n, StabList::kFeedLiquidStarts, StabList::kFeedVaporStarts);
        ScratchMark mark(*this);
        double* test_ln_k = take(n);
        double test_tpd = 0.0;
        bool need_split = true;
        bool negative = true;
        bool last_ok = false;
        std::unique_ptr<Solution> saved;
        for (int pass = 0;; ++pass) {
            if (pass == kFlashPasses) {
                errors->add_warning("Phase split attempts exhausted during flash calculations");
                last_ok = false;
                break;
            }
            if (!starts_from_k_values(init_mode)) {
                double spread = 0.0;
                if (!test_feed_stability(list, test_tpd, spread)) break;
                copy_doubles(ln_k, test_ln_k, n);
            }
            if (need_split || !starts_from_k_values(init_mode)) {
                if (!starts_from_k_values(init_mode)) {
                    // Split towards the test phase, which is in the vapour record.
                    assign_phase(liquid, feed);
                    liquid.amount = 1.0;
                    vapor.amount = 0.0;
                    liquid_holds_feed = true;
                } else {
                    liquid.root_kind = 0;
                    vapor.root_kind = 0;
                }
                last_ok = split_iteration(dG, dG_tol);
                if (!last_ok && !starts_from_k_values(init_mode) && test_tpd < -tpd_accept)
                    last_ok = split_inside_balance(test_ln_k, dG, dG_tol);
                need_split = !last_ok;
                negative = !last_ok || liquid.amount * vapor.amount < 0.0;
            }
            if (!starts_from_k_values(init_mode)) {
                if (need_split) continue;
                break;
            }
            if (last_ok) {
                if (!negative || test2_mode != TestLevel::always) break;
                // A negative flash from K-values: make sure no true split was missed.
                saved = std::make_unique<Solution>(*this);
                init_mode = Init2::stability;
                continue;
            }
            // A K-value start that failed or collapsed onto the feed proves nothing: unless
            // TEST1 says to trust it, the feed is tested.
            if (test1_mode == TestLevel::never) break;
            init_mode = Init2::stability;
        }

        two_phase = last_ok;
        if (last_ok && !negative && test2_mode == TestLevel::always) {
            three_phase_check(dG, dG_tol);
        } else if (saved) {
            saved->restore(*this);
            two_phase = split_iteration(dG, dG_tol);
        }
    }
    evaluate_phases(two_phase);
}

bool EOSolver::split_inside_balance(const double* test_ln_k, double& dG, double& dG_tol)
{
    // The split from the edge of the two-phase range (the feed with the test phase at no
    // amount) failed although the test phase lies below the feed's tangent plane: a test phase
    // far below it (a strongly non-ideal mixture) moves every K-value of the first step to one
    // side of 1. The split starts again inside the material balance: a phase w at half the
    // largest amount beta that leaves the other phase y = (z - beta w) / (1 - beta) with no
    // negative amount, K = w / y. The phase w is the test phase, then, where the steps still
    // overshoot, phases between it and the feed (ln(w/z) a half and a quarter of the test
    // phase's), nearer the equilibrium phase of such a mixture, which holds less of what
    // the test phase is rich in.
    const double* z = feed.x;
    int imin = 0, imax = 0;
    find_min_max(test_ln_k, n, imin, imax);
    const double top = test_ln_k[imax];
    for (double part : {1.0, 0.5, 0.25}) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += z[i] * std::exp(part * (test_ln_k[i] - top));
        if (!(sum > 0.0) || !std::isfinite(sum)) return false;
        double beta_max = 1.0;
        for (int i = 0; i < n; ++i) {
            const double ratio = std::exp(part * (test_ln_k[i] - top)) / sum;  // w_i / z_i
            if (ratio > 1.0) beta_max = std::min(beta_max, 1.0 / ratio);
        }
        if (!(beta_max > 0.0 && beta_max < 1.0)) return false;
        const double beta = 0.5 * beta_max;
        for (int i = 0; i < n; ++i) {
            const double ratio = std::exp(part * (test_ln_k[i] - top)) / sum;
            const double y_over_z = (1.0 - beta * ratio) / (1.0 - beta);
            ln_k[i] = std::log(ratio) - std::log(y_over_z);
        }
        liquid.amount = 1.0 - beta;
        vapor.amount = beta;
        liquid.root_kind = 0;
        vapor.root_kind = 0;
        if (split_iteration(dG, dG_tol)) return true;
    }
    return false;
}

void EOSolver::evaluate_phases(bool two_phase)
{
    const double T = *temperature;
    const double P = *pressure;
    feed.save_roots();
    const double c = P / (kGasConstant * T);
    feed.density = c * feed_tank->total_mass() / feed.z;
    if (two_phase) {
        set_stream(*nfl, liquid.x);
        nfl->normalize(0.0);
        set_stream(*nfv, vapor.x);
        nfv->normalize(0.0);
        liquid.save_roots();
        vapor.save_roots();
        liquid.density = c * nfl->total_mass() / liquid.z;
        vapor.density = c * nfv->total_mass() / vapor.z;
        // Phases of nearly equal density are named by their roots.
        const double f = 1.0 + rel_eps;
        if (!(liquid.density > f * vapor.density) &&
            (vapor.density > f * liquid.density || (liquid.root_kind > 0 && vapor.root_kind < 0)))
            swap_phases();
        if (vapor.amount * liquid.amount >= 0.0) {
            eql->assign(*nfl);
            eqv->assign(*nfv);
            *phase_count = std::max(*phase_count, 2);
        } else {
            eql->assign(*feed_tank);
            eqv->assign(*feed_tank);
            *phase_count = 1;
        }
        set_key_components();
        return;
    }

    *phase_count = 0;
    std::fill(k, k + n, 1.0);
    std::fill(ln_k, ln_k + n, 0.0);
    set_default_key_components();
    for (PhaseRec* phase : {&liquid, &vapor}) {
        static_cast<PhaseState&>(*phase) = feed;
        copy_doubles(feed.x, phase->x, n);
        copy_doubles(feed.ln_phi, phase->ln_phi, n);
    }
    if (std::abs(feed.root_kind) == 2) {
        // Show both roots of the feed's cubic as the two phases it could form.
        double z_l = 0.0, z_v = 0.0, y_l = 0.0, y_v = 0.0;
        eos->translated_roots(*feed.parms, z_l, z_v);
        eos->free_volume_roots(*feed.parms, y_l, y_v);
        liquid.z = z_l;
        vapor.z = z_v;
        liquid.raw_z = y_l;
        vapor.raw_z = y_v;
        liquid.root_kind = liquid.phase_label = -2;
        vapor.root_kind = vapor.phase_label = 2;
        liquid.density *= feed.z / z_l;
        vapor.density *= feed.z / z_v;
    }
    const double f = feed.root_kind > 0 ? 1.0 : 0.0;
    liquid.amount = 1.0 - f;
    vapor.amount = f;
    nfl->assign(*feed_tank);
    eql->assign(*feed_tank);
    nfv->assign(*feed_tank);
    eqv->assign(*feed_tank);
}

void EOSolver::swap_phases()
{
    for (int i = 0; i < n; ++i) {
        k[i] = 1.0 / k[i];
        ln_k[i] = -ln_k[i];
    }
    std::swap(liquid, vapor);
    set_stream(*nfl, liquid.x);
    nfl->normalize(0.0);
    set_stream(*nfv, vapor.x);
    nfv->normalize(0.0);
}

void EOSolver::flash_fixed_k()
{
    k_values_fixed_ = true;
    check_temperature();
    check_pressure(false);
    const bool ok = errors->highest_severity < 3;
    if (ok) {
        begin_feed();
        solve_feed();

        ScratchMark mark(*this);
        RRResult rr;
        if (init_mode != Init2::off) {
            for (int i = 0; i < n; ++i)
                ln_k[i] = std::clamp(ln_k[i], num_limits.ln_tiny, num_limits.ln_huge);
            double* q = take(n);
            rachford_rice(rr, q, rr_tol, false, 0.0);
            if (!rr.solvable || rr.trivial) {
                for (int i = 0; i < n; ++i) k[i] = std::exp(ln_k[i]);
                if (!rr.trivial) {
                    // All K-values on one side of 1: one phase named by that side.
                    const bool liquid_side = ln_k[rr.imax] <= 0.0;
                    liquid.amount = liquid_side ? 1.0 : 0.0;
                    vapor.amount = liquid_side ? 0.0 : 1.0;
                    *phase_count = 1;
                }
            } else {
                for (PhaseRec* phase : {&liquid, &vapor}) {
                    if (!phase->parms) phase->parms = new_parms();
                    phase->load_roots();
                    eos->set_pressure(*phase->parms, *pressure);
                }
                eos->set_composition(*liquid.parms, {liquid.x, std::size_t(n)});
                eos->set_composition(*vapor.parms, {vapor.x, std::size_t(n)});
                const int m = liquid.amount >= vapor.amount ? feed.root_kind : -feed.root_kind;
                solve_phase(liquid, m);
                solve_phase(vapor, -m);
            }
        }
        if (*phase_count != 1) {
            evaluate_phases(!rr.trivial);
        } else {
            const double amount_l = liquid.amount;
            const double amount_v = vapor.amount;
            double* kept_ln_k = take(n);
            double* kept_k = take(n);
            copy_doubles(ln_k, kept_ln_k, n);
            copy_doubles(k, kept_k, n);
            evaluate_phases(false);
            copy_doubles(kept_ln_k, ln_k, n);
            copy_doubles(kept_k, k, n);
            set_key_components();
            liquid.amount = amount_l;
            vapor.amount = amount_v;
            *phase_count = 1;
        }
    }
    store_back(ok);
}

}  // namespace torquinal
