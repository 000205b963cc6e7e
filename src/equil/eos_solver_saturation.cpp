#include "equil/eos_solver.h"

#include "base/num_constants.h"
#include "equil/solver_conventions.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace torquinal {

namespace {

// The convergence-pressure search extrapolates and bisects; this bounds both together.
constexpr int kConvergenceSteps = 400;
constexpr int kCriticalTemperatureSteps = 4200;
// The pressures tried for a two-phase start when the saturation search met none: from the
// search's upper limit down by this ratio to the lowest (Pa). A fallback, coarse to stay cheap
// on a feed that is single-phase at every pressure.
constexpr double kStartPressureRatio = 1.0 / 16.0;
constexpr double kLowestStartPressure = 1.0;

}  // namespace

bool EOSolver::saturation_pressure(int kind, const SaturationStart* start, SatFrom from)
{
    check_temperature();
    bool result = false;
    const bool ok = errors->successful();
    if (ok) {
        if (from == SatFrom::estimate) {
            // Nothing of the cell's last state either: the roots it kept start the cubic's
            // iterations, and where the feed's one root lies at the critical volume (the
            // estimate of a feed near its pseudo-critical point) their last bits would decide
            // whether it is shown as a liquid or a vapour.
            forget_phase_records();
        }
        begin_feed();
        if (start != nullptr && start->start_only && init_mode == Init2::off) {
            result = false;
        } else if (init_mode != Init2::off) {
            // A pressure the search could never reach (a state left far beyond its upper limit)
            // is no start: the search begins at its own estimate, as it does when asked to.
            double& P = *pressure;
            if (from == SatFrom::estimate || !(P <= p_limit)) P = 0.0;
            // The count of phases is the search's own, as a flash's is: a third phase that an
            // earlier flash indicated is no part of the saturation point.
            *phase_count = 0;
            result = saturation_search(kind, start);
        } else {
            pure_vapor_pressure(kind);
            result = std::abs(feed.root_kind) > 1;
            if (charz->count_distinct_components({feed.x, std::size_t(n)}, amount_floor, 2) > 1) {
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
    // Mixture parameters that overflow (a huge repulsive interaction at a tiny temperature)
    // leave no finite pressure: the cell keeps its own, and the one root below reports it.
    if (!std::isfinite(P)) P = p_old;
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

// Where the saturation search met no two-phase pressure, the feed may still split in a window
// it missed: fixed pressures from the search's upper limit down, sixteen times apart, are
// flashed in turn, and the first that splits the feed into two phases of positive amounts is
// the start. Returns the squared phase difference there; without one the feed is shown alone
// at the pressure the saturation search ended at, and 0 is returned.
double EOSolver::two_phase_start()
{
    double& P = *pressure;
    const double p_search = P;
    const Init2 kept_init2 = init2;
    init2 = Init2::stability;
    // The probes' warnings belong to no answer: a probe that splits the feed only starts the search.
    const bool kept_warnings = errors->collect_warnings;
    errors->collect_warnings = false;
    double D = 0.0;
    for (double p = p_limit; p >= kLowestStartPressure && D == 0.0; p *= kStartPressureRatio) {
        P = p;
        eos->set_pressure(*feed.parms, P);
        init_mode = init2;
        split_with_stability();
        if (liquid.amount * vapor.amount >= 0.0) D = cell->phase_difference();
    }
    init2 = kept_init2;
    init_mode = init2;
    errors->collect_warnings = kept_warnings;
    if (D > 0.0) return D * D;
    P = p_search;
    for (PhaseRec* phase : {&feed, &liquid, &vapor})
        if (phase->parms) eos->set_pressure(*phase->parms, P);
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, -1);
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*eval_count;
    feed.z = eos->translated_z(*feed.parms);
    evaluate_phases(false);
    return 0.0;
}

bool EOSolver::convergence_pressure()
{
    check_temperature();
    const bool ok = errors->successful();
    bool result = false;
    if (ok) {
        double& P = *pressure;
        // The cell's pressure, K-values and phases are what an earlier calculation left, and the
        // answer must not depend on them: the phase records start afresh (their roots and amounts
        // would steer the first root choices), and the search starts from the feed's own upper
        // saturation point, searched from the equation of state's estimate.
        forget_phase_records();
        begin_feed();
        const Init2 kept_init2 = init2;
        const TestLevel kept_test1 = test1, kept_test2 = test2;
        init_mode = init2 = Init2::newton;
        test1 = TestLevel::trivial;
        test2 = TestLevel::never;
        P = 0.0;
        saturation_search(+1);
        // One present component never splits, nor one written as copies: its two phases at
        // the vapour pressure have one composition, however the copies share it.
        const bool mixture = charz->count_distinct_components({feed.x, std::size_t(n)}, amount_floor, 2) > 1;
        double D0 = mixture ? cell->phase_difference() : 0.0;
        D0 *= D0;
        if (D0 == 0.0 && mixture) D0 = two_phase_start();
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
                if (P == p_two) {
                    // The split can no longer be followed beyond p_two. Where its phases
                    // converge it collapses with its ln K about ln_k_span apart; ten times that
                    // at the last split says that it ended elsewhere (a root of one phase
                    // vanished, say), where exactly then depends on the last bits of the
                    // iterations.
                    double lo = DBL_MAX, hi = -DBL_MAX;
                    for (int i = 0; i < n; ++i) {
                        if (feed.x[i] <= amount_floor) continue;
                        lo = std::min(lo, ln_k_two[i]);
                        hi = std::max(hi, ln_k_two[i]);
                    }
                    if (hi - lo > 10.0 * ln_k_span)
                        errors->add_warning("A convergence pressure (if one exists) could not be found\n"
                                            "because the two phases were still apart where they could no "
                                            "longer be followed");
                    break;
                }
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
