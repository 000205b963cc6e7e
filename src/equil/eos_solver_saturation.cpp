#include "equil/eos_solver.h"

#include "base/num_constants.h"
#include "equil/ldlt.h"
#include "equil/solver_conventions.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <array>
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
// A feed is at its critical point when the smallest eigenvalue of its scaled Gibbs Hessian and
// the cubic form along it are both within this of 0 (the ideal gas has 1 and 1).
constexpr double kCriticalMeasures = 1e-3;
// Where no saturation point was verified, the saturation equations are solved for directly
// only when the feed's smallest scaled Gibbs-Hessian eigenvalue is within this of 0: next to
// a critical point (it is 1 for an ideal gas; a few hundredths at the CO2-propane binaries'
// narrow windows, tenths on ordinary fluids away from them).
constexpr double kNearCriticalLambda = 0.1;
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

// Close to the cricondentherm the two-phase window in pressure is narrow enough for every
// pressure the search tries to miss it; the tangent-plane distance of the feed's stationary
// trial phase, smallest next to the window, is then minimised over ln P. At most this many
// feed tests, down to this width of the bracket in ln P.
constexpr int kWindowProbes = 60;
constexpr double kWindowWidth = 1e-6;
// A parabolic step that lowers the smallest distance by less than this share of it has found
// the bottom of the dip above zero: no window.
constexpr double kWindowFlat = 1e-3;
// Pressures tested fresh whose stationary trial phases are kept for that minimisation.
constexpr int kStationaryKept = 64;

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

// -------------------------------------------------------------------------------------------
// Saturation and dew-point search

namespace {

// The steps of the search.
enum class Next { start, test, bracket, settle, finish };

/// What the steps of a saturation search share: the pressures that bound the saturation
/// pressure, the saturation point saved, the equation of state's estimates and the stability
/// list of the feed.
struct SaturationSearch {
    SaturationSearch(EOSolver& solver, int kind);

    EOSolver& sv;
    int n = 0;
    int kind = 0;
    bool dew = false;
    int hint = 0;
    StabList list;
    double* ln_k_sat = nullptr;
    double* test_ln_k = nullptr;
    PhaseRec sat_phase;

    double g = 0.0;   // the estimate at the temperature
    bool g_made = false;
    double b = 0.0;   // at the average critical temperature; -1 when there is none, 0 before it is made
    double p_low = -1.0;
    double p_high = 0.0;
    double p_unst = 0.0;
    double p_sat = 0.0;
    double p_last = 0.0;
    double tpd_min = DBL_MAX;
    double sat_tpd = DBL_MAX;
    double p_tested = -1.0;
    /// Pressures at which a fresh test of the feed found no test phase at all, with the start
    /// sets that test left. A search can come back to such a pressure (a bracket's stable end
    /// is tested again after each pressure of a scan); the test would only repeat itself.
    struct StableTest {
        double pressure;
        int liquid_starts, vapor_starts, pure_next;
    };
    static constexpr int kStableTestsKept = 4;
    std::array<StableTest, kStableTestsKept> stable_tests{};
    int stable_tests_seen = 0;
    bool tested_stable_before(double p);
    void remember_stable_test(double p);
    bool at_limit = false;
    bool bracket_closed = false;
    bool gave_up = false;
    int scan_step = 0;
    bool collapsed = false;
    double collapse_tpd = 0.0;
    int passes = 0;
    double p_before_collapse = 0.0;   // p_last before the collapse that set it
    /// The smallest tangent-plane distance of a stable feed's stationary trial phases at a
    /// pressure tested fresh (DBL_MAX where there was none but the feed itself).
    struct Stationary {
        double ln_p;   // the pressure until the window search takes its logarithm
        double tpd;
    };
    std::array<Stationary, kStationaryKept> stationary;
    int stationary_seen = 0;
    bool window_sought = false;
    void remember_stationary(double p, double t);
    bool probe_feed(double p, double& t);
    void evaluate_feed();
    bool find_window();
    bool solve_near_critical();
    bool converged = false;
    bool refined = false;
    bool feed_known_stable = false;   // every feed test is answered "stable" without computing it

    void unstable_at(double p);
    void save_saturated(double distance);
    bool scan();
    Next stable_feed(bool from_collapse);
    bool pair_is_stable(double& t3);
    bool settle_from_start(const SaturationStart* start);
    bool usable_start(const SaturationStart* start) const;
    bool settle_by_iteration(const SaturationStart* start);
    bool refine_from_start(const SaturationStart* start);
    void keep_refined(EOSolver::NearCritical r);
    Next start_from_estimate();
    Next test_at_pressure();
    Next after_stable_feed();
    Next iterate_to_boundary(double t, bool from_collapse);
    bool left_bracket(SatEnd rc) const;
    Next after_leaving_bracket(double R, double t_R);
    Next after_collapse(double R, double t_R, bool from_collapse);
    void record_boundary_point(double R, double t_R);
    Next narrow_bracket();
    Next settle();
    void refine(const double* start);
    void warn_not_found(bool found);
    bool show_saturation_point(bool found);
    bool trivial_end = false;   // the point shown is the feed alone, away from a critical point
};

SaturationSearch::SaturationSearch(EOSolver& solver, int kind)
    : sv(solver), n(solver.n), kind(kind), dew(kind < 0), hint(dew ? 1 : -1),
      list(solver.n, StabList::kFeedLiquidStarts, StabList::kFeedVaporStarts)
{
    ln_k_sat = sv.take(n);
    test_ln_k = sv.take(n);
    sat_phase.x = sv.take(n);
    sat_phase.ln_phi = sv.take(n);
    b = *sv.temperature > sv.tc_ave ? 0.0 : -1.0;
}

// Unstable pressures bound the saturation pressure from the two-phase side: from below for the
// upper saturation point, from above for the lower dew point.
void SaturationSearch::unstable_at(double p)
{
    if (dew) {
        p_unst = p_unst == 0.0 ? p : std::min(p_unst, p);
        p_high = p_high == 0.0 ? p : std::min(p_high, p);
    } else {
        p_low = std::max(p_low, p);
        p_unst = std::max(p_unst, p);
    }
}

// The current pressure, ln K and incipient phase as the saturation point found.
void SaturationSearch::save_saturated(double distance)
{
    p_sat = *sv.pressure;
    copy_doubles(sv.ln_k, ln_k_sat, n);
    sv.assign_phase(sat_phase, sv.vapor);
    sat_tpd = distance;
}

// Both estimates single-phase, as they are close to the cricondentherm where the two-phase
// region is narrow: pressures around them are tried in turn before giving up.
bool SaturationSearch::scan()
{
    if (g == 0.0 || b == 0.0 || scan_step >= kScanSteps) return false;
    *sv.pressure = kScanTop * std::max(g, b) * std::pow(kScanRatio, -scan_step);
    ++scan_step;
    return true;
}

// The pair of the feed and its incipient phase is accepted only when no phase is more stable
// than the incipient one; true when it is, else the more stable phase (in the liquid record,
// its ln K in test_ln_k) and its distance t3.
bool SaturationSearch::pair_is_stable(double& t3)
{
    StabList phase_list(n, StabList::kPairLiquidStarts, StabList::kPairVaporStarts);
    sv.eos->set_pressure(*sv.liquid.parms, *sv.pressure);
    t3 = 0.0;
    const ThirdPhase j =
        sv.test_phase_stability(sv.feed, sv.vapor, sv.ln_k, sv.liquid, test_ln_k, phase_list, t3, false);
    return j == ThirdPhase::none || t3 >= 0.0;
}

// Next to a known saturation point the iteration starts from it, without the stability tests
// that find an incipient phase; the full search follows only when that start does not settle
// on a verified boundary point, nor next to a critical point on the point solved for directly.
bool SaturationSearch::settle_from_start(const SaturationStart* start)
{
    return settle_by_iteration(start) || refine_from_start(start);
}

// Close to a critical point the iteration from a start collapses onto the feed, and the full
// search would only close a bracket of pressures on a point it then solves for directly: the
// point next to the start is solved for directly instead, and kept when, as a settled start
// must, it finds no phase more stable than its incipient one.
bool SaturationSearch::refine_from_start(const SaturationStart* start)
{
    if (!usable_start(start) || !start->solve_near_critical) return false;
    int imin = 0, imax = 0;
    find_min_max(start->ln_k.data(), n, imin, imax);
    if (!(start->ln_k[imax] - start->ln_k[imin] <= kNearCriticalSpan)) return false;
    double& P = *sv.pressure;
    const double p_entry = P;
    P = start->pressure;
    for (PhaseRec* phase : {&sv.feed, &sv.liquid, &sv.vapor}) sv.eos->set_pressure(*phase->parms, P);
    sv.vapor.root_kind = start->root_kind;
    const EOSolver::NearCritical r = sv.refine_near_critical(start->ln_k.data(), kind);
    double t3 = 0.0;
    if (r == EOSolver::NearCritical::failed || !pair_is_stable(t3)) {
        P = p_entry;
        return false;
    }
    keep_refined(r);
    unstable_at(P);
    p_last = P;
    sat_tpd = 0.0;
    return true;
}

bool SaturationSearch::usable_start(const SaturationStart* start) const
{
    return start != nullptr && int(start->ln_k.size()) == n && start->pressure > 0.0 && start->pressure < p_limit;
}

bool SaturationSearch::settle_by_iteration(const SaturationStart* start)
{
    if (!usable_start(start)) return false;
    double& P = *sv.pressure;
    const double p_entry = P;
    EOSolver::ScratchMark attempt(sv);
    double* ln_k_entry = sv.take(n);
    copy_doubles(sv.ln_k, ln_k_entry, n);
    P = start->pressure;
    copy_doubles(start->ln_k.data(), sv.ln_k, n);
    for (PhaseRec* phase : {&sv.feed, &sv.liquid, &sv.vapor}) sv.eos->set_pressure(*phase->parms, P);
    sv.vapor.root_kind = start->root_kind;
    double t2 = 0.0;
    bool settled = false;
    const SatEnd rc = sv.saturation_iteration(sv.vapor, sv.ln_k, t2, kind, kStartSteps, &settled);
    double t3 = 0.0;
    if (rc == SatEnd::boundary && settled && P < p_limit && pair_is_stable(t3)) {
        unstable_at(P);
        p_last = P;
        save_saturated(0.0);
        return true;
    }
    P = p_entry;
    copy_doubles(ln_k_entry, sv.ln_k, n);
    return false;
}

// Without a pressure to test: the equation of state's estimate at the temperature, then the
// one at the average critical temperature, within the bracket; one atmosphere without either.
Next SaturationSearch::start_from_estimate()
{
    double& P = *sv.pressure;
    if (!(P <= 0.0)) return Next::test;
    const EOS* eos = sv.eos;
    if (!g_made) {
        g = eos->vapor_pressure(*sv.feed.parms);
        // An estimate beyond the range of the arithmetic is no estimate.
        if (!std::isfinite(g)) g = 0.0;
        g_made = true;
        P = std::max(g, p_low);
    } else if (b == 0.0) {
        // The estimate at the average critical temperature, where the feed is still near its
        // two-phase region when T itself is above it.
        PtrTo<EOS_T_Parms> t_ave = sv.charz->t_parms(sv.tc_ave);
        PtrTo<EOS_C_Parms> c_ave = eos->make_c_parms(*t_ave, *sv.errors);
        eos->set_composition(*c_ave, {sv.feed.x, std::size_t(n)});
        b = eos->vapor_pressure(*c_ave);
        if (b == 0.0 || !std::isfinite(b)) b = -1.0;
        P = std::max(b, p_low);
    } else {
        P = std::max(g, p_low);
    }
    if (p_high > 0.0) P = std::min(P, p_high);
    // No estimate at all: start from one atmosphere.
    if (!(P > 0.0)) P = 101325.0;
    return Next::test;
}

// Tests the feed at the current pressure: on a stable feed the bracket or the estimates move
// on; on an unstable one the iteration runs from the incipient phase found.
Next SaturationSearch::test_at_pressure()
{
    double& P = *sv.pressure;
    const bool from_collapse = collapsed;
    collapsed = false;
    if (++passes > kSearchPassLimit) {
        gave_up = true;
        return Next::finish;
    }
    const bool fresh = P != p_tested;
    if (fresh) {
        list.reset_feed_starts();
        tpd_min = DBL_MAX;
    } else if (list.liquid_starts == 0 && list.vapor_starts == 0) {
        return Next::finish;
    }
    p_tested = P;
    evaluate_feed();
    double t = 0.0, spread = 0.0;
    if (feed_known_stable) return stable_feed(from_collapse);
    if (fresh && tested_stable_before(P)) {
        sv.liquid.amount = 1.0;
        sv.vapor.amount = 0.0;
        remember_stationary(P, DBL_MAX);
        return stable_feed(from_collapse);
    }
    if (!sv.test_feed_stability(list, t, spread)) {
        if (fresh && list.empty()) remember_stable_test(P);
        if (fresh) remember_stationary(P, DBL_MAX);
        return stable_feed(from_collapse);
    }
    if (fresh && t > 0.0) remember_stationary(P, t);

    p_last = P;
    if (t > 0.0) {
        if (p_unst > 0.0 && p_unst < P) p_high = p_high > 0.0 ? std::min(p_high, P) : P;
        if (p_unst > P) p_low = std::max(p_low, P);
    } else {
        unstable_at(P);
    }
    tpd_min = std::min(tpd_min, t);
    if (P == p_sat && tpd_min > sat_tpd) {
        if (tpd_min > 0.0) copy_doubles(ln_k_sat, sv.ln_k, n);
        return Next::settle;
    }
    return iterate_to_boundary(t, from_collapse);
}

bool SaturationSearch::tested_stable_before(double p)
{
    const int kept = std::min(stable_tests_seen, kStableTestsKept);
    for (int i = 0; i < kept; ++i) {
        const StableTest& s = stable_tests[std::size_t(i)];
        if (s.pressure != p) continue;
        // The list as that test left it: no test phase, the same starts spent (and the
        // phases' amounts are set as it sets them).
        list.liquid_starts = s.liquid_starts;
        list.vapor_starts = s.vapor_starts;
        list.pure_next = s.pure_next;
        return true;
    }
    return false;
}

void SaturationSearch::remember_stable_test(double p)
{
    stable_tests[std::size_t(stable_tests_seen++ % kStableTestsKept)] =
        StableTest{p, list.liquid_starts, list.vapor_starts, list.pure_next};
}

// A collapse onto the feed at a pressure where the feed then proves stable found no test phase
// there: the last pressure with one is still the one before it, which keeps the bracket from
// taking that side for the two-phase one.
Next SaturationSearch::stable_feed(bool from_collapse)
{
    if (from_collapse) p_last = p_before_collapse;
    return after_stable_feed();
}

void SaturationSearch::remember_stationary(double p, double t)
{
    if (stationary_seen >= kStationaryKept) return;
    stationary[std::size_t(stationary_seen++)] = Stationary{p, t};
}

// The feed's root and fugacities at the solver's pressure, which every phase record takes.
void SaturationSearch::evaluate_feed()
{
    const double P = *sv.pressure;
    PhaseRec& feed = sv.feed;
    for (PhaseRec* phase : {&feed, &sv.liquid, &sv.vapor}) sv.eos->set_pressure(*phase->parms, P);
    feed.root_kind = 0;
    sv.eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, hint);
    sv.eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*sv.eval_count;
}

// The smallest tangent-plane distance of the feed's stationary trial phases at p by a fresh
// feed test (DBL_MAX when it finds none); true when the feed is unstable there, with the
// test phase in the solver's vapour record.
bool SaturationSearch::probe_feed(double p, double& t)
{
    *sv.pressure = p;
    evaluate_feed();
    list.reset_feed_starts();
    double spread = 0.0;
    if (!sv.test_feed_stability(list, t, spread)) t = DBL_MAX;
    return t < 0.0;
}

// The feed was stable at every pressure tried, but with stationary trial phases: next to a
// narrow two-phase window their distance dips toward zero. Its minimum over ln P is sought
// (golden sections with parabolic steps) between the pressures tried around the smallest
// one; true, with the first unstable pressure in the cell, when the dip goes below zero.
bool SaturationSearch::find_window()
{
    if (window_sought || stationary_seen < 1) return false;
    window_sought = true;
    for (int i = 0; i < stationary_seen; ++i) {
        double& p = stationary[std::size_t(i)].ln_p;
        p = std::log(p);
    }
    std::sort(stationary.begin(), stationary.begin() + stationary_seen,
              [](const Stationary& a, const Stationary& b) { return a.ln_p < b.ln_p; });
    int best = 0;
    for (int i = 1; i < stationary_seen; ++i)
        if (stationary[std::size_t(i)].tpd < stationary[std::size_t(best)].tpd) best = i;
    const Stationary mid = stationary[std::size_t(best)];
    if (!(mid.tpd < DBL_MAX)) return false;
    // The pressures tried next to it bound the dip; past the last one tried, a step of the scan.
    const double step = std::log(kScanRatio);
    const Stationary lo = best > 0 ? stationary[std::size_t(best - 1)] : Stationary{mid.ln_p - step, DBL_MAX};
    const Stationary hi =
        best + 1 < stationary_seen ? stationary[std::size_t(best + 1)] : Stationary{mid.ln_p + step, DBL_MAX};

    // Without a window the search ends where it stood, with the feed as it left it: at a
    // pressure where the feed's two roots tie (the estimate), its root record decides which
    // one it shows.
    const double p_end = *sv.pressure;
    const double liquid_end = sv.liquid.amount, vapor_end = sv.vapor.amount;
    const PhaseState feed_end = sv.feed;
    PtrTo<EOS_C_Parms> feed_parms_end = sv.eos->make_c_parms(*sv.feed.parms->t_parms, *sv.feed.parms->errors);
    feed_parms_end->assign(*sv.feed.parms);

    // Brent's minimisation on ln P in [lo, hi] from mid.
    constexpr double kGolden = 0.3819660112501051;
    double a = lo.ln_p, b = hi.ln_p;
    double x = mid.ln_p, w = x, v = x;
    double fx = mid.tpd, fw = fx, fv = fx;
    double d = 0.0, e = 0.0;
    for (int probe = 0; probe < kWindowProbes && b - a > kWindowWidth; ++probe) {
        const double m = 0.5 * (a + b);
        bool parabolic = false;
        if (std::fabs(e) > kWindowWidth && fx < DBL_MAX && fw < DBL_MAX && fv < DBL_MAX) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double pp = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) pp = -pp;
            q = std::fabs(q);
            if (std::fabs(pp) < std::fabs(0.5 * q * e) && pp > q * (a - x) && pp < q * (b - x)) {
                e = d;
                d = pp / q;
                parabolic = true;
            }
        }
        if (!parabolic) {
            e = (x >= m ? a : b) - x;
            d = kGolden * e;
        }
        const double u = x + d;
        double fu = 0.0;
        if (probe_feed(std::exp(u), fu)) {
            p_tested = -1.0;
            return true;
        }
        if (fu <= fx) {
            if (parabolic && fx - fu <= kWindowFlat * fu) break;
            (u >= x ? a : b) = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            (u < x ? a : b) = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    *sv.pressure = p_end;
    sv.liquid.amount = liquid_end;
    sv.vapor.amount = vapor_end;
    static_cast<PhaseState&>(sv.feed) = feed_end;
    sv.feed.parms->assign(*feed_parms_end);
    return false;
}

// No saturation point was verified: next to a critical point the two-phase window in
// pressure can be narrower than any pressure the search tried, and the stability tests find
// no trial phase but the feed itself beside it. The saturation equations are then solved for
// directly, from the pressure where the search came nearest to a boundary, and the point kept
// when it finds no phase more stable than its incipient one.
bool SaturationSearch::solve_near_critical()
{
    double& P = *sv.pressure;
    const double p_entry = P;
    const double p0 = p_sat > 0.0 ? p_sat : (p_unst > 0.0 ? p_unst : P);
    // A search whose calculations already failed (roots lost to rounding, say) is not near a
    // critical point worth solving for.
    if (!(p0 > 0.0 && p0 < p_limit) || sv.errors->highest_severity >= 2) return false;
    P = p0;
    // Only a feed whose Gibbs surface is nearly flat along some mode lies that close to a
    // critical point.
    if (!(std::fabs(sv.critical_measures().lambda) <= kNearCriticalLambda)) {
        P = p_entry;
        return false;
    }
    std::fill(test_ln_k, test_ln_k + n, 0.0);
    const EOSolver::NearCritical r = sv.refine_near_critical(test_ln_k, kind);
    double t3 = 0.0;
    if (r == EOSolver::NearCritical::failed || !pair_is_stable(t3)) {
        P = p_entry;
        return false;
    }
    keep_refined(r);
    unstable_at(P);
    p_last = P;
    sat_tpd = 0.0;
    return true;
}

// The feed is stable at the current pressure: before any unstable pressure the estimates are
// scanned or given up, at the saturation point saved the search ends, else the pressure closes
// the bracket from its side.
Next SaturationSearch::after_stable_feed()
{
    const double P = *sv.pressure;
    if (p_last == 0.0) {
        if (scan()) return Next::test;
        if (g != 0.0 && b != 0.0) {
            *sv.pressure = g;
            return Next::finish;
        }
        *sv.pressure = 0.0;
        return Next::start;
    }
    if (P == p_sat) return Next::finish;
    if (p_low > 0.0 || p_high > 0.0) {
        if (p_low <= 0.0)
            p_low = P;
        else if (p_high <= 0.0)
            p_high = P;
        if (p_last < P && P <= p_high) p_high = P;
        if (p_last > P) p_low = std::max(p_low, P);
        return Next::bracket;
    }
    return Next::settle;
}

// Whether the iteration's pressure left the bracket (beyond rounding) or the boundary itself.
bool SaturationSearch::left_bracket(SatEnd rc) const
{
    const double P = *sv.pressure;
    return (p_low > 0.0 && P < (1.0 - 10.0 * rel_eps) * p_low) ||
           (p_high > 0.0 && P > (1.0 + 10.0 * rel_eps) * p_high) || left_boundary(rc);
}

// Saturation iterations from the unstable feed at pressure R (distance t_R), each boundary
// point accepted only when no phase is more stable than its incipient one; otherwise the
// iteration goes on from that phase.
Next SaturationSearch::iterate_to_boundary(double t, bool from_collapse)
{
    const double& P = *sv.pressure;
    double R = P;
    double t_R = t;
    for (int round = 0;; ++round) {
        double t2 = 0.0;
        const SatEnd rc = sv.saturation_iteration(sv.vapor, sv.ln_k, t2, kind);
        if (rc != SatEnd::trivial && t2 <= 0.0) {
            unstable_at(P);
            tpd_min = std::min(tpd_min, t2);
        }
        if (P == R && left_boundary(rc) && round < kSearchPassLimit) {
            double t3 = 0.0, spread = 0.0;
            if (sv.test_feed_stability(list, t3, spread) && (t3 < 0.0 || tpd_min > 0.0)) {
                tpd_min = std::min(tpd_min, t3);
                continue;
            }
        }
        if (left_bracket(rc)) return after_leaving_bracket(R, t_R);
        if (rc == SatEnd::trivial) return after_collapse(R, t_R, from_collapse);

        record_boundary_point(R, t_R);
        if (rc == SatEnd::upper_limit) {
            sv.errors->add_warning("A saturation pressure (if one exists) could not be found\n"
                                   "because the upper search limit was still two-phase");
            at_limit = true;
            return Next::settle;
        }
        if (round >= kSearchPassLimit) return Next::settle;

        double t3 = 0.0;
        if (pair_is_stable(t3)) return Next::settle;
        sv.assign_phase(sv.vapor, sv.liquid);
        copy_doubles(test_ln_k, sv.ln_k, n);
        list.reset_feed_starts();
        tpd_min = std::min(tpd_min, t3);
        R = P;
        t_R = t3;
    }
}

// The iteration left the bracket or the boundary: a feed that was stable at R bounds the
// saturation pressure there, and the bracket goes on, or the estimates without a bracket.
Next SaturationSearch::after_leaving_bracket(double R, double t_R)
{
    if (p_unst > 0.0 && t_R > 0.0) {
        if (dew)
            p_low = std::max(p_low, R);
        else
            p_high = p_high > 0.0 ? std::min(p_high, R) : R;
    }
    if (p_low > 0.0 || p_high > 0.0) return Next::bracket;
    *sv.pressure = 0.0;
    return Next::start;
}

// The incipient phase collapsed onto the feed: whether P lies beyond the saturation pressure
// is decided by testing the feed there. When the iteration started from such a collapse, where
// the feed was clearly unstable, and collapsed again close by with the feed no nearer to
// stability, it is caught (at a spinodal of the feed, say, where its root changes kind): the
// bracket moves on instead.
Next SaturationSearch::after_collapse(double R, double t_R, bool from_collapse)
{
    const double P = *sv.pressure;
    p_before_collapse = p_last;
    p_last = P;
    const bool stuck =
        from_collapse && t_R < 0.0 && -t_R > 0.5 * -collapse_tpd && std::fabs(std::log(P / R)) < kStuckLnP;
    collapsed = true;
    collapse_tpd = t_R;
    return stuck ? Next::bracket : Next::test;
}

// A boundary point at the current pressure: it bounds the saturation pressure from the
// two-phase side and is saved when it is the best so far; a feed stable at R bounds it from
// the other side.
void SaturationSearch::record_boundary_point(double R, double t_R)
{
    const double P = *sv.pressure;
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
}

// The next pressure within the bracket (its geometric middle, or a factor beyond its one
// side); a bracket closed to rounding ends the search on its saved point.
Next SaturationSearch::narrow_bracket()
{
    double& P = *sv.pressure;
    if ((p_high + p_low) * rel_eps / 2.0 >= std::fabs(p_high - p_low)) {
        save_saturated(DBL_MAX);
        bracket_closed = true;
        return Next::finish;
    }
    if (p_high > 0.0 && p_low > 0.0)
        P = geometric_mean(p_high, p_low);
    else if (p_low > 0.0)
        P = std::min(4.0 * p_low, p_limit);
    else if (p_high > 0.0)
        P = p_unst > 0.0 ? 0.25 * p_high : 0.0625 * p_high;
    else
        P = g;
    return Next::test;
}

// Without any two-phase pressure the estimates are scanned, then retried; with one the search
// ends.
Next SaturationSearch::settle()
{
    if (p_sat == 0.0 && p_unst == 0.0 && scan()) return Next::test;
    if (p_sat != 0.0 || p_unst != 0.0 || (g != 0.0 && b != 0.0)) return Next::finish;
    *sv.pressure = 0.0;
    return Next::start;
}

// Close to a critical point the incipient phase found is the feed itself, or too close to it
// for the iterations to tell its digits: it is solved for directly. A refined point replaces
// the saved one.
void SaturationSearch::refine(const double* start)
{
    const EOSolver::NearCritical r = sv.refine_near_critical(start, kind);
    if (r != EOSolver::NearCritical::failed) keep_refined(r);
}

void SaturationSearch::keep_refined(EOSolver::NearCritical r)
{
    p_sat = *sv.pressure;
    copy_doubles(sv.ln_k, ln_k_sat, n);
    sv.assign_phase(sat_phase, sv.vapor);
    converged = refined = true;
    if (r == EOSolver::NearCritical::uncertain)
        sv.errors->add_warning("The incipient phase is uncertain in its last digits\n"
                               "this close to the critical point");
}

// Why no saturation pressure was found, unless the upper limit already said so.
void SaturationSearch::warn_not_found(bool found)
{
    if (found || at_limit) return;
    const std::string what = dew ? "A dew-point" : "A saturation";
    if (p_unst <= 0.0)
        sv.errors->add_warning(what + " pressure (if one exists) could not be found\n"
                                     "because no two-phase pressure could be found");
    else
        sv.errors->add_warning(what + " pressure (if one exists) could not be found\n"
                                     "because the search did not converge");
}

// At the saturation point saved: the feed as the liquid and the incipient phase as the vapour
// of no amount, split (or refined when the split takes the incipient phase for the feed); true
// when the result shows two phases.
bool SaturationSearch::show_saturation_point(bool found)
{
    PhaseRec& feed = sv.feed;
    PhaseRec& liquid = sv.liquid;
    PhaseRec& vapor = sv.vapor;
    bool split = false;
    double dG = 0.0, dG_tol = 0.0;
    sv.assign_phase(liquid, feed);
    liquid.amount = 1.0;
    sv.liquid_holds_feed = true;
    sv.assign_phase(vapor, sat_phase);
    vapor.amount = 0.0;
    copy_doubles(ln_k_sat, sv.ln_k, n);
    if (!refined) split = sv.split_iteration(dG, dG_tol);
    if (split && at_limit) sv.three_phase_check(dG, dG_tol);
    if (!split && !refined && found) {
        // The split took the incipient phase for the feed: close to a critical point, where
        // the one saved may also stand far from the true one. The refinement starts afresh;
        // the point saved stays as it is for when the refinement fails.
        std::fill(test_ln_k, test_ln_k + n, 0.0);
        refine(test_ln_k);
    }
    if (!split && converged) {
        // Close to a critical point the split may take the converged incipient phase for the
        // feed itself; its equal fugacities were already established, so it is shown as it is.
        sv.assign_phase(liquid, feed);
        liquid.amount = 1.0;
        sv.assign_phase(vapor, sat_phase);
        vapor.amount = 0.0;
        copy_doubles(ln_k_sat, sv.ln_k, n);
        for (int i = 0; i < n; ++i) sv.k[i] = std::exp(sv.ln_k[i]);
        split = true;
    }
    if (!split && found) {
        // Only a feed at its critical point has an incipient phase that cannot be told
        // apart from it; anywhere else the search ended on the feed itself.
        const EOSolver::CriticalMeasures m = sv.critical_measures();
        trivial_end = !(std::fabs(m.lambda) <= kCriticalMeasures && std::fabs(m.cubic) <= kCriticalMeasures);
        if (!trivial_end)
            sv.errors->add_warning("The incipient phase could not be told apart from the feed\n"
                                   "this close to the critical point");
    }
    return split;
}

}  // namespace

bool EOSolver::saturation_search(int kind, const SaturationStart* start)
{
    ScratchMark mark(*this);
    double& P = *pressure;
    for (PhaseRec* phase : {&liquid, &vapor}) {
        if (!phase->parms) phase->parms = new_parms();
        phase->load_roots();
    }
    test2_mode = TestLevel::always;
    in_saturation_search = true;
    SaturationSearch s(*this, kind);
    s.feed_known_stable = start != nullptr && start->feed_stable;

    Next next = s.settle_from_start(start) ? Next::finish : Next::start;
    if (next == Next::start && start != nullptr && start->start_only) {
        in_saturation_search = false;
        return false;
    }
    for (;;) {
        while (next != Next::finish) {
            switch (next) {
            case Next::start: next = s.start_from_estimate(); break;
            case Next::test: next = s.test_at_pressure(); break;
            case Next::bracket: next = s.narrow_bracket(); break;
            case Next::settle: next = s.settle(); break;
            case Next::finish: break;
            }
        }
        // No two-phase pressure met: a narrow window the pressures tried stepped over is
        // sought once, when asked for, before the search gives up.
        if (s.p_unst > 0.0 || s.gave_up || s.at_limit || !cell->seek_narrow_window || !s.find_window()) break;
        next = Next::test;
    }

    // Found only where the boundary was verified: an iteration that converged onto it with no
    // more stable phase, or a bracket between a two-phase and a one-phase pressure closed to
    // rounding. The equation of state's estimate alone never counts.
    s.converged = P == s.p_sat && s.sat_tpd == 0.0;
    bool found = !s.gave_up && !s.at_limit && s.p_unst > 0.0 && (s.converged || s.bracket_closed);
    // A search that asks for the narrow window also asks for the point solved directly.
    if (!found && !s.gave_up && !s.at_limit && cell->seek_narrow_window) found = s.solve_near_critical();
    if (found && P == s.p_sat) {
        int imin = 0, imax = 0;
        find_min_max(s.ln_k_sat, n, imin, imax);
        if (s.ln_k_sat[imax] - s.ln_k_sat[imin] <= kNearCriticalSpan && !s.refined) s.refine(s.ln_k_sat);
    }

    for (PhaseRec* phase : {&feed, &liquid, &vapor}) eos->set_pressure(*phase->parms, P);
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, s.hint);
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*eval_count;
    s.warn_not_found(found);

    const bool split = P == s.p_sat && s.show_saturation_point(found);
    if (s.trivial_end) {
        found = false;
        s.warn_not_found(false);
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
// its value stands well clear of rounding, which swamps it close to s = 0. A root the fit
// leaves uncertain well inside its gap is fitted again from samples kCloseSampleScale apart,
// still clear of rounding where the equations are solved to it.
constexpr double kSampleScale = 0.01;
constexpr double kCloseSampleScale = 0.001;
constexpr double kSampleFactors[] = {1.0, 1.5, 2.0, 3.0, 4.0, 6.0};
constexpr int kSamples = 2 * int(std::size(kSampleFactors));
// The fewest samples on each side that the fit is made from.
constexpr int kSamplesPerSide = 4;
// From here on the sum condition is far enough from rounding for a secant on s itself.
constexpr double kSecantFrom = 0.02;
// The one-sided scan of g: samples from kScanFrom growing by kScanGrowth, at most
// kScanSamples of them; a sample whose sigma is within kSigmaRounding tells no sign; regula
// falsi closes a bracket down to kScanWidth relative or kScanBisections steps.
constexpr double kScanFrom = 1e-4;
constexpr double kScanGrowth = 1.25;
constexpr int kScanSamples = 37;
constexpr double kSigmaRounding = 2e-15;
constexpr double kScanWidth = 1e-9;
constexpr int kScanBisections = 60;
// A dip of |g| without a change of sign is sampled again this many times between the samples
// on either side of it.
constexpr int kDipSamples = 24;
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

/// The refinement of a saturation point near a critical point: the work vectors, the critical
/// direction u with its leading component, and the search's pressure to fall back on.
struct CriticalRefinement {
    explicit CriticalRefinement(EOSolver& solver);

    EOSolver& sv;
    int n = 0;
    double* mat = nullptr;
    double* u = nullptr;
    double* lnk = nullptr;
    double* a = nullptr;
    double* b = nullptr;
    double* v = nullptr;
    double* row = nullptr;
    double* inv_x = nullptr;
    const double* z = nullptr;
    double p_search = 0.0;
    int hint = 0;
    int lead = 0;
    double e = 1.0;   // +1 for the upper saturation point, -1 for the lower dew point

    void evaluate_feed(double p);
    EOSolver::NearCritical failed();
    bool critical_direction(const double* ln_k_start);
    bool phases_at(double p);
    bool newton_step(double& ln_p);
    bool solve_at(double s, double& sigma);
    bool g_at(double s, double& g);
    bool root_by_fit(double scale, double& s_root, double& uncertainty);
    bool root_by_secant(double& s_root, double& uncertainty);
    bool root_by_scan(double& s_root, double& uncertainty);
    bool root_between(double s1, double g1, double s2, double g2, double& s_root, double& uncertainty);
    double close_bracket(double a, double fa, double b, double fb, double& width);
    bool on_searched_side(double s);
    void keep_saturation_point();
};

CriticalRefinement::CriticalRefinement(EOSolver& solver) : sv(solver), n(solver.n)
{
    mat = sv.take(long(n) * (n + 1) / 2);
    u = sv.take(n);
    lnk = sv.take(n);
    a = sv.take(n);
    b = sv.take(n);
    v = sv.take(n);
    row = sv.take(n);
    inv_x = sv.take(n);
    z = sv.feed.x;
    p_search = *sv.pressure;
    hint = sv.feed.root_kind > 0 ? 1 : -1;
}

// The feed's root and ln phi at pressure p.
void CriticalRefinement::evaluate_feed(double p)
{
    PhaseRec& feed = sv.feed;
    sv.eos->set_pressure(*feed.parms, p);
    int request = 0;
    sv.eos->solve_z(*feed.parms, request, feed.phase_label, hint);
    feed.root_kind = request;
    sv.eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*sv.eval_count;
}

// A failed refinement leaves the feed at the search's pressure; the caller keeps its
// incipient phase.
EOSolver::NearCritical CriticalRefinement::failed()
{
    *sv.pressure = p_search;
    evaluate_feed(*sv.pressure);
    return EOSolver::NearCritical::failed;
}

// The critical direction: the ln K of the mode along which the feed's Gibbs surface is
// flattest, (d ln phi/dn + diag(1/z)) diag(z) u = lambda u with the smallest |lambda|, by
// inverse iteration from the search's ln K (or Wilson's), scaled to 1 in its leading
// component; false when the iteration breaks down.
bool CriticalRefinement::critical_direction(const double* ln_k_start)
{
    evaluate_feed(*sv.pressure);
    sv.newton_matrix(sv.feed, 1.0, mat, inv_x);
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(mat, pmin, pabs, n);
    int imin = 0, imax = 0;
    find_min_max(ln_k_start, n, imin, imax);
    if (ln_k_start[imax] - ln_k_start[imin] > 0.0)
        copy_doubles(ln_k_start, u, n);
    else
        sv.wilson_ln_k(u);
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
        if (!(top > 0.0) || !std::isfinite(top)) return false;
        for (int i = 0; i < n; ++i) u[i] /= top;
    }
    const double uk = u[lead];
    for (int i = 0; i < n; ++i) u[i] /= uk;
    return true;
}

// The feed and the incipient phase of ln K = lnk at pressure p, each with its root and ln phi;
// false when lnk leaves no composition.
bool CriticalRefinement::phases_at(double p)
{
    PhaseRec& vapor = sv.vapor;
    *sv.pressure = p;
    evaluate_feed(p);
    if (std::isnan(incipient_fractions(z, lnk, vapor.x, n))) return false;
    sv.eos->set_composition(*vapor.parms, {vapor.x, std::size_t(n)});
    sv.eos->set_pressure(*vapor.parms, p);
    int request = 0;
    sv.eos->solve_z(*vapor.parms, request, vapor.phase_label, -hint);
    vapor.root_kind = request;
    sv.eos->ln_fugacity(*vapor.parms, {vapor.ln_phi, std::size_t(n)});
    ++*sv.eval_count;
    return true;
}

// One Newton step on the other ln K and ln P from the residuals in a, the leading ln K held:
// with N = d ln phi/dn (w) + diag(1/w), symmetric, it solves N (w dln K) + v dln P = -F with
// the element of the leading component of w dln K at 0; v = d(F)/d ln P. The step is shortened
// to the largest changes allowed; false on a singular matrix or a step that is no number.
bool CriticalRefinement::newton_step(double& ln_p)
{
    sv.eos->ln_fugacity_dlnp(*sv.vapor.parms, {v, std::size_t(n)}, false);
    sv.eos->ln_fugacity_dlnp(*sv.feed.parms, {v, std::size_t(n)}, true);
    sv.newton_matrix(sv.vapor, 1.0, mat, inv_x);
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
    double pmin = 0.0, pabs = 0.0;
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
    return true;
}

// The saturation equations F_i = ln K_i + ln phi_i(w) - ln phi_i(z) = 0 with ln K_k = s held,
// for the other ln K and ln P, by Newton's method from ln K = s u at the search's pressure.
// sigma = sum W - 1 (W_i = z_i K_i), less the first-order effect of the residuals left: it
// vanishes at the saturation point and, to third order, at s = 0.
bool CriticalRefinement::solve_at(double s, double& sigma)
{
    const PhaseRec& feed = sv.feed;
    const PhaseRec& vapor = sv.vapor;
    for (int i = 0; i < n; ++i) lnk[i] = s * u[i];
    double ln_p = std::log(p_search);
    for (int step = 0; step < kNearCriticalNewtonSteps; ++step) {
        const double p = std::exp(ln_p);
        if (!std::isfinite(p) || !(p > 0.0)) return false;
        if (!phases_at(p)) return false;
        double rmax = 0.0, smax = 0.0;
        for (int i = 0; i < n; ++i) {
            a[i] = lnk[i] + vapor.ln_phi[i] - feed.ln_phi[i];
            rmax = std::max(rmax, std::fabs(a[i]));
            smax = std::max(smax, std::fabs(vapor.ln_phi[i]) + std::fabs(feed.ln_phi[i]) + std::fabs(lnk[i]));
        }
        const double scale = ln_root_scale(*vapor.parms) + ln_root_scale(*feed.parms) + 1.0;
        const double tol = conv_tol * (smax + scale) + sv.eos->root_uncertainty(*vapor.parms) +
                           sv.eos->root_uncertainty(*feed.parms);
        if (rmax <= tol) {
            sigma = 0.0;
            for (int i = 0; i < n; ++i) {
                const double dW = z[i] * std::expm1(lnk[i]);
                sigma += dW - (z[i] + dW) * a[i];
            }
            return std::isfinite(sigma);
        }
        if (!newton_step(ln_p)) return false;
    }
    return false;
}

// g = sigma / s^3, nearly linear in s near the critical point.
bool CriticalRefinement::g_at(double s, double& g)
{
    double sigma = 0.0;
    if (!solve_at(s, sigma)) return false;
    g = sigma / (s * s * s);
    return std::isfinite(g);
}

// Close to s = 0 rounding swamps sigma: g is fitted to samples on both sides, where it stands
// clear of rounding, and its root between them taken (by a quartic, and by a quintic to judge
// the fit); the samples at s = +-scale times the factors. False when fewer than four samples
// on a side can be solved or the quartic has no root there.
bool CriticalRefinement::root_by_fit(double scale, double& s_root, double& uncertainty)
{
    double t[kSamples], g[kSamples], w[kSamples];
    int m = 0;
    int sides[2] = {0, 0};
    for (double factor : kSampleFactors) {
        for (double sign : {1.0, -1.0}) {
            t[m] = sign * factor;
            const double s = t[m] * scale;
            // The solution may end short of the outer samples (the incipient phase turning
            // into the feed's other root, say); the fit takes those it has.
            if (!g_at(s, g[m])) continue;
            // Residuals weighted by s^3: the fit is one of sigma, whose rounding is even.
            w[m] = std::fabs(t[m] * t[m] * t[m]);
            ++sides[sign > 0.0 ? 0 : 1];
            ++m;
        }
    }
    if (sides[0] < kSamplesPerSide || sides[1] < kSamplesPerSide) return false;
    double c4[5], c5[6];
    fit_rational_least_squares(t, g, w, m, 4, 0, c4);
    fit_rational_least_squares(t, g, w, m, 5, 0, c5);
    const double span = kSampleFactors[std::size(kSampleFactors) - 1];
    const double r4 = polynomial_root(c4, 4, span, span);
    const double r5 = polynomial_root(c5, 5, span, span);
    if (std::isnan(r4)) return false;
    s_root = r4 * scale;
    uncertainty = std::isnan(r5) ? HUGE_VAL : std::fabs(r5 - r4) * scale;
    return true;
}

// Farther out a secant on g itself is exact to rounding, which ends its progress near 1e-8
// of s; its last step measures that. False when a point fails or the secant runs away.
bool CriticalRefinement::root_by_secant(double& s_root, double& uncertainty)
{
    double s1 = s_root, s2 = 0.95 * s_root;
    double g1 = 0.0, g2 = 0.0;
    if (!g_at(s1, g1) || !g_at(s2, g2)) return false;
    uncertainty = HUGE_VAL;
    for (int step = 0; step < kNearCriticalSecantSteps && g2 != g1; ++step) {
        const double s3 = s2 - g2 * (s2 - s1) / (g2 - g1);
        if (!std::isfinite(s3) || s3 == 0.0 || std::fabs(s3) > 1.0) return false;
        double g3 = 0.0;
        if (!g_at(s3, g3)) return false;
        s1 = s2;
        g1 = g2;
        s2 = s3;
        g2 = g3;
        uncertainty = std::fabs(s2 - s1);
        if (uncertainty <= 0.1 * kResolvedLnK) break;
    }
    s_root = s2;
    return true;
}

// Where the equations solve on one side of s = 0 only (just past a critical point the
// incipient phase exists on one side of the feed only), the fit has too few samples: g is
// sampled outward on each side from kScanFrom by factors kScanGrowth instead, and its first
// change of sign brackets the saturation point nearest the critical point (the upper one of
// a retrograde band), which regula falsi (Illinois) closes; where there is none, a dip of |g|
// is sampled more finely. A sample whose sigma does not
// stand clear of rounding (kSigmaRounding) tells no sign and is passed over. The root nearer
// s = 0 of the two sides is taken; false when neither side changes sign.
bool CriticalRefinement::root_by_scan(double& s_root, double& uncertainty)
{
    bool found = false;
    double ss[kScanSamples], gs[kScanSamples];
    for (double side : {1.0, -1.0}) {
        int m = 0;
        for (int k = 0; k < kScanSamples; ++k) {
            const double s2 = side * kScanFrom * std::pow(kScanGrowth, k);
            if (found && std::fabs(s2) >= std::fabs(s_root)) break;
            double g2 = 0.0;
            if (!g_at(s2, g2) || !(std::fabs(g2 * s2 * s2 * s2) > kSigmaRounding)) continue;
            ss[m] = s2;
            gs[m] = g2;
            ++m;
            if (m > 1 && root_between(ss[m - 2], gs[m - 2], s2, g2, s_root, uncertainty)) {
                found = true;
                break;
            }
        }
        if (found || m < 3) continue;
        // Next to the cricondentherm both saturation points of the band can fall between two
        // samples: where |g| dips toward 0 without a change of sign, the samples around the dip
        // are divided more finely.
        int dip = 1;
        for (int k = 2; k < m - 1; ++k)
            if (std::fabs(gs[k]) < std::fabs(gs[dip])) dip = k;
        if (!(std::fabs(gs[dip]) < std::fabs(gs[dip - 1]) && std::fabs(gs[dip]) < std::fabs(gs[dip + 1]))) continue;
        double s1 = ss[dip - 1], g1 = gs[dip - 1];
        const double ratio = std::pow(ss[dip + 1] / ss[dip - 1], 1.0 / kDipSamples);
        for (int k = 1; k <= kDipSamples; ++k) {
            const double s2 = ss[dip - 1] * std::pow(ratio, k);
            double g2 = 0.0;
            if (!g_at(s2, g2) || !(std::fabs(g2 * s2 * s2 * s2) > kSigmaRounding)) continue;
            if (root_between(s1, g1, s2, g2, s_root, uncertainty)) {
                found = true;
                break;
            }
            s1 = s2;
            g1 = g2;
        }
    }
    return found;
}

// Whether g changes sign between s1 and s2 at a saturation point on the side searched for;
// that point's s and the width of the bracket left around it when it does.
bool CriticalRefinement::root_between(double s1, double g1, double s2, double g2, double& s_root,
                                      double& uncertainty)
{
    if ((g1 < 0.0) == (g2 < 0.0)) return false;
    double width = 0.0;
    const double root = close_bracket(s1, g1, s2, g2, width);
    // A saturation point on the other side of the two-phase region (the lower dew point of
    // the band, say) is passed over.
    if (!on_searched_side(root)) return false;
    s_root = root;
    uncertainty = width;
    return true;
}

// Regula falsi (Illinois) on g between a and b, where g changes sign, down to kScanWidth
// relative; the root, and the width of the bracket left.
double CriticalRefinement::close_bracket(double a, double fa, double b, double fb, double& width)
{
    int kept = 0;
    for (int step = 0; step < kScanBisections && std::fabs(b - a) > kScanWidth * std::fabs(b); ++step) {
        const double c = b - fb * (b - a) / (fb - fa);
        double fc = 0.0;
        if (!(c != a && c != b) || !g_at(c, fc)) break;
        if ((fc < 0.0) == (fb < 0.0)) {
            b = c;
            fb = fc;
            if (++kept >= 2) fa *= 0.5;
        } else {
            a = b;
            fa = fb;
            b = c;
            fb = fc;
            kept = 0;
        }
    }
    width = std::fabs(b - a);
    return b;
}

// Whether the saturation point at s bounds the two-phase region on the side searched for: a
// rise in pressure takes the feed out of it at the upper saturation point (the sum of the
// incipient phase's fractions times the pressure sensitivity of its residuals positive) and
// into it at the lower dew point.
bool CriticalRefinement::on_searched_side(double s)
{
    double sigma = 0.0;
    if (!solve_at(s, sigma)) return false;
    sv.eos->ln_fugacity_dlnp(*sv.vapor.parms, {v, std::size_t(n)}, false);
    sv.eos->ln_fugacity_dlnp(*sv.feed.parms, {v, std::size_t(n)}, true);
    double sens = 0.0;
    for (int i = 0; i < n; ++i) sens += sv.vapor.x[i] * v[i];
    return e * sens > 0.0;
}

// The solved point as the solver's saturation state: its ln K and K, the incipient phase
// without amount and both phases' roots.
void CriticalRefinement::keep_saturation_point()
{
    for (int i = 0; i < n; ++i) {
        sv.ln_k[i] = lnk[i];
        sv.k[i] = std::exp(lnk[i]);
    }
    PhaseRec& vapor = sv.vapor;
    PhaseRec& feed = sv.feed;
    vapor.save_roots();
    vapor.z = sv.eos->translated_z(*vapor.parms);
    vapor.amount = 0.0;
    feed.save_roots();
    feed.z = sv.eos->translated_z(*feed.parms);
}

}  // namespace

EOSolver::NearCritical EOSolver::refine_near_critical(const double* ln_k_start, int kind)
{
    ScratchMark mark(*this);
    CriticalRefinement c(*this);
    c.e = kind < 0 ? -1.0 : 1.0;
    if (!vapor.parms) vapor.parms = new_parms();
    if (!c.critical_direction(ln_k_start)) return c.failed();

    // The root of sigma in s = ln K of the leading component: by a fit close to s = 0, by a
    // secant farther out (also after a fit that put the root there).
    const double s_start = ln_k_start[c.lead];
    double s_root = s_start;
    double uncertainty = 0.0;
    if (std::fabs(s_start) < kSecantFrom) {
        if (!c.root_by_fit(kSampleScale, s_root, uncertainty) &&
            !(cell->seek_narrow_window && c.root_by_scan(s_root, uncertainty)))
            return c.failed();
        // A root well inside the samples' gap that the fit leaves uncertain: the samples
        // are taken again closer to it, where sigma still stands clear of rounding.
        double s_close = 0.0, u_close = 0.0;
        if (uncertainty > kResolvedLnK && std::fabs(s_root) < kSampleScale &&
            c.root_by_fit(kCloseSampleScale, s_close, u_close) && u_close < uncertainty) {
            s_root = s_close;
            uncertainty = u_close;
        }
    }
    if (std::fabs(s_root) >= kSecantFrom && !c.root_by_secant(s_root, uncertainty)) return c.failed();
    if (!(uncertainty <= kUncertainLnK)) return c.failed();

    // The saturation point at the root.
    double sigma = 0.0;
    if (!c.solve_at(s_root, sigma)) return c.failed();
    c.keep_saturation_point();
    return uncertainty <= kResolvedLnK ? NearCritical::resolved : NearCritical::uncertain;
}

bool EOSolver::saturation_pressure(int kind, const SaturationStart* start)
{
    check_temperature();
    bool result = false;
    const bool ok = errors->successful();
    if (ok) {
        begin_feed();
        if (start != nullptr && start->start_only && init_mode == Init2::off) {
            result = false;
        } else if (init_mode != Init2::off) {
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
