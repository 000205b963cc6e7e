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

namespace torquinal {

namespace {

inline int sign_of(int v)
{
    return (v > 0) - (v < 0);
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

namespace {

/// What the passes of a saturation-pressure iteration share: the work vectors, the pressure
/// and step bookkeeping, the roots of the previous pass and the current pass's measures.
struct SatIteration {
    SatIteration(EOSolver& solver, int kind, int step_limit, int kind0);

    // An attempt with fewer steps than an ordinary search reports nothing: its caller goes on
    // another way when it fails.
    bool quiet = false;
    int steps = 0;
    int kind = 0;
    double e = 0.0;   // +1 for a bubble point or any saturation point, -1 for a dew point

    double* d = nullptr;       // the step on ln w
    double* mat = nullptr;     // packed Newton matrix
    double* inv_x = nullptr;
    double* v = nullptr;       // the pressure sensitivity of the residuals
    double* r = nullptr;       // residual of this pass
    double* r_prev = nullptr;  // of the previous one

    double ln_p_limit = 0.0;
    double ln_p = 0.0;
    double dlnp_prev = 0.0;
    double rmax = DBL_MAX;
    double rmax_prev = DBL_MAX;
    int iterations = 0;
    int ss_count = 0;
    int halvings_left = 0;
    int kind0 = 0;
    int prev_feed_kind = 0, prev_inc_kind = 0, prev_feed_label = 0, prev_inc_label = 0;
    // How a wrong turn of the pressure sensitivity is reported, fixed at the first pass.
    SatEnd first_end = SatEnd::turned;
    bool first_end_set = false;
    bool trivial = false;
    bool trivial_when_halved = false;
    bool converged = false;
    IterStats::Counters counts{};

    // The current pass.
    int imin = 0, imax = 0;
    double span = 0.0;
    bool opposite = false;   // within the trivial span, but on roots of opposite kinds
    double sr = 0.0;         // sum of x_i r_i
    double sv = 0.0;         // sum of x_i v_i
    double smax = 0.0;
    double a = 0.0;          // root scale of both phases
    double t = 0.0;          // tolerance of the residuals
    bool sum_met = false;
};

SatIteration::SatIteration(EOSolver& solver, int kind, int step_limit, int kind0)
    : quiet(step_limit > 0), steps(quiet ? step_limit : solver_limits.steps), kind(kind),
      e(kind < 0 ? -1.0 : 1.0), kind0(kind0)
{
    const int n = solver.n;
    d = solver.take(n);
    mat = solver.take(long(n) * (n + 1) / 2);
    inv_x = solver.take(n);
    std::fill(d, d + n, 0.0);
    v = solver.eql_mass;
    r = solver.eqv_moles;
    r_prev = solver.eqv_mass;
    ln_p_limit = std::log(p_limit);
    ln_p = std::log(*solver.pressure);
}

// Ends the iteration on the trivial solution when ln w or the pressure left their bounds;
// the warning is left out after a halving that returned to the trivial solution.
void give_up_out_of_bounds(EOSolver& solver, SatIteration& s)
{
    if (!s.trivial_when_halved && !s.quiet)
        solver.errors->add_warning(s.kind < 0 ? "K-Values went out of bounds during dew-point pressure calculations"
                                              : "K-Values went out of bounds during saturation pressure calculations");
    s.trivial = true;
}

// The incipient phase's composition from ln w (ln w normalised with it); false when ln w or
// the pressure left their bounds or left no composition.
bool incipient_in_bounds(EOSolver& solver, SatIteration& s, PhaseRec& inc, double* ln_w)
{
    const int n = solver.n;
    const NumLimits& lim = num_limits;
    find_min_max(ln_w, n, s.imin, s.imax);
    s.span = ln_w[s.imax] - ln_w[s.imin];
    if (s.span >= lim.ln_huge || s.ln_p >= lim.ln_huge || s.ln_p <= lim.ln_tiny) return false;
    s.rmax_prev = s.rmax;

    const double l0 = incipient_fractions(solver.feed.x, ln_w, inc.x, n);
    // The feed's present components all lie far below the others: no composition left.
    if (std::isnan(l0)) return false;
    for (int i = 0; i < n; ++i) {
        ln_w[i] -= l0;
        s.d[i] -= l0;
    }
    return true;
}

// The roots of the feed and the incipient phase at the current pressure, the incipient
// phase's of the other kind than the feed's; whether the pass is trivial or on opposite roots.
void solve_roots(EOSolver& solver, SatIteration& s, PhaseRec& inc)
{
    const EOS* eos = solver.eos;
    PhaseRec& feed = solver.feed;
    const double P = *solver.pressure;
    eos->set_composition(*inc.parms, {inc.x, std::size_t(solver.n)});
    eos->set_pressure(*inc.parms, P);
    eos->set_pressure(*feed.parms, P);

    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, int(-s.e));
    inc.root_kind = feed.root_kind > 0 ? -1 : sign_of(s.kind0);
    eos->solve_z(*inc.parms, inc.root_kind, inc.phase_label, -sign_of(feed.root_kind));
    if (feed.root_kind < 0) s.kind0 = inc.root_kind;

    const int product = feed.root_kind * inc.root_kind;
    s.trivial = s.span <= trivial_span && product > -2;
    s.opposite = s.span <= trivial_span && product <= -2;
    if (inc.root_kind * s.prev_inc_kind < -1 || feed.root_kind * s.prev_feed_kind < -1) {
        s.ss_count = 0;
        ++s.counts[iter_stats::kSubstRootChanges];
    }
}

// Residuals of equal fugacities r_i = ln phi_F,i - ln phi_I,i - ln_w_i and the pressure
// sensitivity v_i = d ln phi_I,i/d ln P - d ln phi_F,i/d ln P, with their sums over the
// incipient phase and the tolerances; returns the tangent-plane distance.
double residuals_and_sensitivity(EOSolver& solver, SatIteration& s, PhaseRec& inc, const double* ln_w)
{
    const int n = solver.n;
    const EOS* eos = solver.eos;
    PhaseRec& feed = solver.feed;
    double* v = s.v;
    std::swap(s.r, s.r_prev);
    double* r = s.r;
    eos->ln_fugacity(*inc.parms, {inc.ln_phi, std::size_t(n)});
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    eos->ln_fugacity_dlnp(*inc.parms, {v, std::size_t(n)}, false);
    eos->ln_fugacity_dlnp(*feed.parms, {v, std::size_t(n)}, true);
    *solver.eval_count += 2;
    ++s.counts[iter_stats::kSubstEvaluations];
    double ss = 0.0, smax = 0.0, sr = 0.0, sv = 0.0, rmax = 0.0;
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
    s.rmax = rmax;
    s.smax = smax;
    s.sv = sv;
    s.a = ln_root_scale(*inc.parms) + ln_root_scale(*feed.parms) + 1.0;
    s.t = eos->root_uncertainty(*inc.parms) + eos->root_uncertainty(*feed.parms) + 0.8 * conv_tol * (smax + s.a);
    const double o = std::max(0.5 * split_tol * (s.a + ss), rr_tol * std::fabs(sv * s.ln_p));
    s.sum_met = std::fabs(sr) <= o;
    if (s.sum_met) sr = 0.0;
    s.sr = sr;
    return -sr;
}

// A root that changed between a liquid-like and a vapour-like choice right after a step with
// the right pressure sensitivity: the step went too far.
bool step_went_too_far(const EOSolver& solver, const SatIteration& s, const PhaseRec& inc)
{
    const PhaseRec& feed = solver.feed;
    return s.e * s.sv > 0.0 && s.halvings_left > 0 && !s.opposite &&
           (feed.root_kind * s.prev_feed_kind < -1 || inc.root_kind * s.prev_inc_kind < -1 ||
            feed.phase_label * s.prev_feed_label < -1 || inc.phase_label * s.prev_inc_label < -1);
}

// Takes back half of the last step in ln w and ln P.
void halve_step(EOSolver& solver, SatIteration& s, double* ln_w)
{
    s.trivial_when_halved = s.trivial;
    s.dlnp_prev /= 2.0;
    if (s.dlnp_prev != 0.0) {
        s.ln_p -= s.dlnp_prev;
        *solver.pressure = std::exp(s.ln_p);
    }
    for (int i = 0; i < solver.n; ++i) {
        s.d[i] /= 2.0;
        ln_w[i] -= s.d[i];
    }
    s.ss_count = 0;
    ++s.counts[iter_stats::kSubstHalvings];
    --s.halvings_left;
}

// Whether the iteration stops at this pass: the pressure sensitivity turned, the residuals
// converged, the pressure limit holds the point, or the steps ran out (with a warning).
bool iteration_ends(EOSolver& solver, SatIteration& s)
{
    if (s.iterations == 0 && !s.first_end_set) {
        const double q = (s.sr < 0.0 && s.sv != 0.0) ? -s.sv : s.e;
        s.first_end = q > 0.0 ? SatEnd::turned : SatEnd::receding;
        s.first_end_set = true;
    }
    const bool at_limit = *solver.pressure >= p_limit && s.sv * s.sr > 0.0;
    s.converged = s.rmax <= s.t && s.sum_met;
    if (s.e * s.sv <= 0.0 || s.converged || at_limit) return true;

    if (++s.iterations > s.steps) {
        s.counts[iter_stats::kSubstFailures] = 1;
        if (!s.quiet)
            solver.errors->add_warning(s.kind < 0
                                           ? "K-value convergence failed during dew-point pressure calculations"
                                           : "K-value convergence failed during saturation pressure calculations");
        return true;
    }
    return false;
}

// The Newton step into d (and the sensitivity v solved with the same matrix) when the
// residuals are small after a Newton step or at the start; false when the step falls back to
// plain substitution (the matrix singular or the step out of bounds) or was not tried.
bool newton_step(EOSolver& solver, SatIteration& s, const PhaseRec& inc, const double* ln_w, bool& tried)
{
    const int n = solver.n;
    tried = s.ss_count == 0 && s.rmax <= 0.01 * (s.smax + s.a);
    if (!tried) return false;
    double* d = s.d;
    double* v = s.v;
    ++s.counts[iter_stats::kSubstNewtonSetups];
    solver.newton_matrix(inc, 1.0, s.mat, s.inv_x);
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(s.mat, pmin, pabs, n);
    if (pabs <= rr_tol) return false;
    ldlt_solve_packed(s.mat, v, n);
    ldlt_solve_packed(s.mat, d, n);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < n; ++i) {
        v[i] *= s.inv_x[i];
        d[i] *= s.inv_x[i];
        lo = std::min(lo, ln_w[i] + d[i]);
        hi = std::max(hi, ln_w[i] + d[i]);
    }
    return !(hi - lo > num_limits.ln_huge);
}

// The step on ln w into d: Newton's where it is tried (plain on its failure), else plain
// substitution, accelerated after four plain steps while the residuals are moderate.
void composition_step(EOSolver& solver, SatIteration& s, const PhaseRec& inc, const double* ln_w)
{
    std::copy(s.r, s.r + solver.n, s.d);
    bool tried = false;
    if (newton_step(solver, s, inc, ln_w, tried)) {
        ++s.counts[iter_stats::kSubstNewtonSteps];
        s.ss_count = 0;
        return;
    }
    if (tried) {
        s.ss_count = 1;
        ++s.counts[iter_stats::kSubstPlainSteps];
        return;
    }
    ++s.ss_count;
    if (s.ss_count >= 5 && s.rmax < 10.0) {
        bool from_ratio = false;
        const double mu =
            solver.acceleration(s.r, s.r_prev, s.span, s.rmax < s.rmax_prev, s.imin, s.imax, from_ratio);
        ++s.counts[from_ratio ? iter_stats::kSubstRatioSteps : iter_stats::kSubstLargeSteps];
        for (int i = 0; i < solver.n; ++i) s.d[i] = mu * s.r[i];
        if (mu != 1.0) s.ss_count = 0;
    } else {
        ++s.counts[iter_stats::kSubstPlainSteps];
    }
}

// Takes the step in ln w and ln P: the composition step less the pressure step's share, damped
// so that the two extreme components do not exchange their order and the step stays moderate;
// the pressure stops at its limit.
void take_step(EOSolver& solver, SatIteration& s, double* ln_w, double delta)
{
    const int n = solver.n;
    double* d = s.d;
    for (int i = 0; i < n; ++i) d[i] -= delta * s.v[i];

    const double D = d[s.imax] - d[s.imin];
    double omega = s.span + D < 0.0 ? -s.span / D : 1.0;
    if (std::fabs(omega * D) > 100.0) omega = 100.0 / std::fabs(D);
    omega = std::max(omega, 0.1);
    if (omega != 1.0) {
        for (int i = 0; i < n; ++i) d[i] *= omega;
        ++s.counts[iter_stats::kSubstDampedSteps];
        s.ss_count = 0;
    }

    s.halvings_left = solver_limits.halvings;
    if (s.ln_p_limit - s.ln_p <= delta) {
        s.ln_p = s.ln_p_limit;
        *solver.pressure = p_limit;
    } else {
        s.ln_p += delta;
        *solver.pressure = std::exp(s.ln_p);
    }
    for (int i = 0; i < n; ++i) ln_w[i] += d[i];
}

// How the iteration ended, its phases' roots saved; on the trivial solution the incipient
// phase is the feed.
SatEnd settle_end(EOSolver& solver, const SatIteration& s, PhaseRec& inc, double* ln_w, double& tpd)
{
    PhaseRec& feed = solver.feed;
    if (s.trivial) {
        std::fill(ln_w, ln_w + solver.n, 0.0);
        solver.assign_phase(inc, feed);
        inc.amount = 0.0;
        tpd = 0.0;
        return SatEnd::trivial;
    }
    inc.save_roots();
    inc.z = solver.eos->translated_z(*inc.parms);
    feed.save_roots();
    feed.z = solver.eos->translated_z(*feed.parms);
    const double P = *solver.pressure;
    // A dew-point iteration at the pressure limit is reported as having left the boundary.
    const SatEnd at_limit_end = s.e > 0.0 ? SatEnd::upper_limit : SatEnd::receding;
    if (s.e * s.sv > 0.0) return (P >= p_limit && s.sv * s.sr > 0.0) ? at_limit_end : SatEnd::boundary;
    if (P >= p_limit && s.sr >= 0.0 && s.e >= 1.0) return SatEnd::upper_limit;
    if (P >= p_limit && s.sv * s.sr > 0.0) return SatEnd::receding;
    return s.first_end;
}

}  // namespace

SatEnd EOSolver::saturation_iteration(PhaseRec& inc, double* ln_w, double& tpd, int kind, int step_limit,
                                      bool* settled)
{
    ScratchMark mark(*this);
    SatIteration s(*this, kind, step_limit, inc.root_kind);
    tpd = 0.0;

    for (;;) {
        if (!incipient_in_bounds(*this, s, inc, ln_w)) {
            give_up_out_of_bounds(*this, s);
            break;
        }
        solve_roots(*this, s, inc);
        tpd = residuals_and_sensitivity(*this, s, inc, ln_w);
        if (step_went_too_far(*this, s, inc)) {
            halve_step(*this, s, ln_w);
            continue;
        }
        if (s.trivial || iteration_ends(*this, s)) break;

        s.prev_feed_kind = feed.root_kind;
        s.prev_inc_kind = inc.root_kind;
        s.prev_feed_label = feed.phase_label;
        s.prev_inc_label = inc.phase_label;
        // Where the equation of state gives no numbers (a start far beyond any saturation
        // pressure) the step is no number either: end as out of bounds rather than hand a
        // pressure that is no number to the search.
        const double ratio = s.sr / s.sv;
        if (std::isnan(ratio)) {
            give_up_out_of_bounds(*this, s);
            break;
        }
        double delta = std::clamp(ratio, -5.0, 2.0);
        delta = std::min(delta, std::max(s.ln_p_limit - s.ln_p, 0.0));
        s.dlnp_prev = delta;
        composition_step(*this, s, inc, ln_w);
        take_step(*this, s, ln_w, delta);
    }

    const SatEnd end = settle_end(*this, s, inc, ln_w, tpd);
    if (s.counts[iter_stats::kSubstEvaluations] > 0) {
        // A copy, so that the state's address stays within this function.
        const IterStats::Counters counts = s.counts;
        (s.trivial ? iter_stats::trivial_satps() : iter_stats::nontrivial_satps()).add(counts);
    }
    if (settled != nullptr) *settled = s.converged && !s.trivial;
    return end;
}

}  // namespace torquinal
