#include "equil/eos_solver.h"
#include "equil/ldlt.h"
#include "base/num_constants.h"
#include "equil/solver_conventions.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

enum SplitCounter { kEvaluated = 0, kNewtonSetups = 2, kNewtonSteps = 3, kTieLineSteps = 4,
                    kTwoTermSteps = 5, kDominantSteps = 6, kOneTermSteps = 7, kPlainSteps = 8,
                    kDampedSteps = 10, kHalvings = 11, kRestarts = 12, kNotConverged = 13 };

// The kinds of step on ln K.
enum class SplitStep {
    substitution,   ///< successive substitution, plain or accelerated
    tie_line,       ///< both compositions moved along the tie line
    newton,         ///< Newton step on the Gibbs energy
};

// a = P v and b = Q v for two symmetric matrices stored as packed lower triangles, in one
// pass over both.
void packed_products(const double* P, const double* Q, const double* v, double* a, double* b, int n)
{
    for (int i = 0; i < n; ++i) a[i] = b[i] = 0.0;
    const double* p = P;
    const double* q = Q;
    for (int i = 0; i < n; ++i) {
        const double vi = v[i];
        double sa = p[i] * vi;
        double sb = q[i] * vi;
        for (int j = 0; j < i; ++j) {
            sa += p[j] * v[j];
            sb += q[j] * v[j];
            a[j] += p[j] * vi;
            b[j] += q[j] * vi;
        }
        a[i] += sa;
        b[i] += sb;
        p += i + 1;
        q += i + 1;
    }
}

/// What the steps of the split read of the current pass, and the state the iteration keeps
/// from pass to pass.
struct SplitState {
    SplitState(EOSolver& solver, double& dG, double& dG_tol);

    // Work vectors.
    double* d = nullptr;       // the step on ln K
    double* q = nullptr;       // x_i / z_i from the split
    double* phi_l = nullptr;   // packed: liquid's ln-phi matrix, then the Newton matrix
    double* phi_v = nullptr;   // packed: vapour's ln-phi matrix, then the component indicator
    double* a = nullptr;
    double* b = nullptr;
    double* zxy = nullptr;
    double* v = nullptr;
    double* w = nullptr;
    double* r = nullptr;    // residual of this pass
    double* r1 = nullptr;   // of the previous accepted pass
    double* r2 = nullptr;   // of the one before

    // The outputs: the Gibbs energy change of the split per mole of feed and its rounding.
    double& dG;
    double& dG_tol;

    // Fixed for the iteration: the root kinds the phases prefer and the feed's root scale.
    int pref_l = 0;
    int pref_v = 0;
    double ln_zf = 0.0;

    // The current pass.
    EOSolver::RRResult rr;
    double beta_l = 0.0;
    double beta_v = 0.0;
    bool both = false;       // both amounts positive
    bool negative = false;   // the amounts of opposite signs
    double deriv = 0.0;
    double ln_zl = 0.0;
    double ln_zv = 0.0;
    double gmin = 0.0;
    double g_l_star = 0.0;   // each phase's Gibbs energy change, huge for a phase that is the feed
    double g_v_star = 0.0;
    double rmax = 0.0;
    double rmax_prev = DBL_MAX;
    double smax = 0.0;
    double sx = 0.0, sy = 0.0, tx = 0.0, ty = 0.0;
    double scale = 0.0;
    double range = 0.0;
    int imin = 0;
    int imax = 0;
    double gmin_star = 0.0;

    // From pass to pass.
    int iterations = 0;
    int halvings_left = 0;
    int restarts_left = solver_limits.split_restarts;
    double dG_prev = num_limits.sqrt_huge;
    double gmin_prev = 0.0;
    double tol_prev = 0.0;
    bool restart_flag = true;
    bool ambiguous = false;
    bool marked_trivial = false;
    bool converged = false;
    bool first_pass = true;
    bool last_opposite = false;
    bool liquid_is_feed = false;

    // Step selection.
    SplitStep method = SplitStep::substitution;   // kind of the last step
    int ss_count = 0;
    int tie_steps_left = solver_limits.tie_line_switches;
    double newton_tol = conv_tol;

    IterStats::Counters counts{};
};

SplitState::SplitState(EOSolver& solver, double& dG, double& dG_tol) : dG(dG), dG_tol(dG_tol)
{
    const int n = solver.n;
    const long packed = long(n) * (n + 1) / 2;
    d = solver.take(n);
    q = solver.take(n);
    phi_l = solver.take(packed);
    phi_v = solver.take(packed);
    a = solver.take(n);
    b = solver.take(n);
    zxy = solver.take(n);
    v = solver.take(n);
    w = solver.take(n);
    std::fill(d, d + n, 0.0);
    // The residual history lives in vectors the split does not otherwise use.
    r = solver.eql_mass;
    r1 = solver.eqv_moles;
    r2 = solver.eqv_mass;

    dG = 0.0;
    dG_tol = split_tol;
    const int feed_kind = solver.feed.root_kind;
    if (solver.liquid.amount >= solver.vapor.amount) {
        pref_l = feed_kind;
        pref_v = -feed_kind;
    } else {
        pref_v = feed_kind;
        pref_l = -feed_kind;
    }
    ln_zf = std::fabs(std::log(solver.feed.parms->root)) + 1.0;
    ambiguous = std::abs(feed_kind) > 1;
    liquid_is_feed = solver.liquid_holds_feed;
    solver.liquid_holds_feed = false;
}

// Rachford-Rice at the current ln K, with the pass's extreme components and ln K range. True
// when the K-values gave a usable, non-trivial split.
bool split_at_current_k(EOSolver& sv, SplitState& s)
{
    s.rr = EOSolver::RRResult{};
    sv.rachford_rice(s.rr, s.q, trivial_span, s.restart_flag, 0.0);
    s.restart_flag = false;
    s.imin = s.rr.imin;
    s.imax = s.rr.imax;
    s.range = sv.ln_k[s.rr.imax] - sv.ln_k[s.rr.imin];
    s.deriv = s.rr.deriv;
    return s.rr.solvable && s.rr.in_bounds && !s.rr.trivial;
}

// Roots and ln phi of both phases of the split, each phase preferring the root kind it had.
void evaluate_split_phases(EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    const EOS* eos = sv.eos;
    PhaseRec& liquid = sv.liquid;
    PhaseRec& vapor = sv.vapor;
    s.beta_l = liquid.amount;
    s.beta_v = vapor.amount;
    s.both = s.beta_l * s.beta_v > 0.0;
    s.negative = s.beta_l * s.beta_v < 0.0;
    s.last_opposite = s.negative;

    // A split that starts at the feed's own bubble or dew side has the feed as its liquid:
    // its record was evaluated for exactly this composition already.
    s.liquid_is_feed = s.liquid_is_feed && s.beta_v == 0.0 && std::equal(liquid.x, liquid.x + n, sv.feed.x);
    if (!s.liquid_is_feed) {
        eos->set_composition(*liquid.parms, {liquid.x, std::size_t(n)});
        eos->solve_z(*liquid.parms, liquid.root_kind, liquid.phase_label, s.pref_l);
    }
    eos->set_composition(*vapor.parms, {vapor.x, std::size_t(n)});
    eos->solve_z(*vapor.parms, vapor.root_kind, vapor.phase_label, s.pref_v);
    // Two vapour-like roots, one of them chosen among two candidates: one phase must take its
    // liquid-like root, or both would describe the same phase.
    if (liquid.root_kind + vapor.root_kind > 2) {
        if (liquid.root_kind == 1 || (liquid.root_kind == vapor.root_kind && s.beta_l > s.beta_v)) {
            vapor.root_kind = -1;
            eos->solve_z(*vapor.parms, vapor.root_kind, vapor.phase_label, 0);
        } else {
            liquid.root_kind = -1;
            eos->set_composition(*liquid.parms, {liquid.x, std::size_t(n)});
            eos->solve_z(*liquid.parms, liquid.root_kind, liquid.phase_label, 0);
            s.liquid_is_feed = false;
        }
    }
    if (s.liquid_is_feed)
        copy_doubles(sv.feed.ln_phi, liquid.ln_phi, n);
    else
        eos->ln_fugacity(*liquid.parms, {liquid.ln_phi, std::size_t(n)});
    s.liquid_is_feed = false;
    eos->ln_fugacity(*vapor.parms, {vapor.ln_phi, std::size_t(n)});
    s.ln_zl = std::fabs(std::log(liquid.parms->root));
    s.ln_zv = std::fabs(std::log(vapor.parms->root));
    *sv.eval_count += 2;
    ++s.counts[kEvaluated];
    s.ambiguous = s.ambiguous || std::abs(liquid.root_kind) > 1 || std::abs(vapor.root_kind) > 1;
}

// The Gibbs energy change of each phase against the feed, zero within its rounding, and of the
// split; a phase that is the feed itself counts as no decrease.
void gibbs_change(const EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    const double* ln_k = sv.ln_k;
    // Each phase's ratio to the feed is formed from the phase with the smaller spread, which
    // the split returned more accurately.
    const double lq = std::log(s.q[s.rr.imin] / s.q[s.rr.imax]);
    const double spread_x = std::fabs(lq);
    const double spread_y = std::fabs(s.range - lq);
    double* lxz = s.a;
    double* lyz = s.b;
    for (int i = 0; i < n; ++i) {
        if (spread_y >= spread_x) {
            lxz[i] = std::log(s.q[i]);
            lyz[i] = lxz[i] + ln_k[i];
        } else {
            lyz[i] = std::log(s.q[i] * sv.k[i]);
            lxz[i] = lyz[i] - ln_k[i];
        }
    }
    double g_l = 0.0, g_v = 0.0, e_l = 0.0, e_v = 0.0;
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    const double* lf = sv.feed.ln_phi;
    const double* lphi_l = sv.liquid.ln_phi;
    const double* lphi_v = sv.vapor.ln_phi;
    for (int i = 0; i < n; ++i) {
        g_l += x[i] * (lxz[i] + lphi_l[i] - lf[i]);
        g_v += y[i] * (lyz[i] + lphi_v[i] - lf[i]);
        e_l += x[i] * (std::fabs(lphi_l[i]) + std::fabs(lf[i]) + std::fabs(lxz[i]));
        e_v += y[i] * (std::fabs(lphi_v[i]) + std::fabs(lf[i]) + std::fabs(lyz[i]));
    }
    e_l = split_tol * (e_l + s.ln_zl + s.ln_zf);
    e_v = split_tol * (e_v + s.ln_zv + s.ln_zf);
    if (std::fabs(g_l) <= e_l) g_l = 0.0;
    if (std::fabs(g_v) <= e_v) g_v = 0.0;
    // An exactly zero sum counts as a decrease.
    s.dG = s.both ? s.beta_l * g_l + s.beta_v * g_v - DBL_MIN : 0.0;
    s.gmin = std::min(g_l, g_v);
    s.dG_tol = std::fabs(s.beta_v) * e_v + std::fabs(s.beta_l) * e_l;
    s.g_l_star = spread_x <= near_feed_span ? num_limits.sqrt_huge : g_l;
    s.g_v_star = spread_y <= near_feed_span ? num_limits.sqrt_huge : g_v;
}

// Whether the last step made the split worse than the pass before it: it lost the two-phase
// decrease, turned a phase from a decrease to an increase, or raised the Gibbs energy by more
// than its rounding.
bool step_made_worse(const SplitState& s, bool usable)
{
    const double tol = usable ? s.dG_tol : s.tol_prev;
    return (!s.both && s.dG_prev < -DBL_MIN) || (s.gmin > 0.0 && s.gmin_prev < 0.0) ||
           s.dG > s.dG_prev + 0.01 * (std::fabs(s.dG) + std::fabs(s.dG_prev)) + tol;
}

// Takes back half of the last step.
void halve_step(EOSolver& sv, SplitState& s)
{
    for (int i = 0; i < sv.n; ++i) {
        s.d[i] *= 0.5;
        sv.ln_k[i] -= s.d[i];
    }
    ++s.iterations;
    s.ss_count = 0;
    ++s.counts[kHalvings];
    --s.halvings_left;
}

// Residuals r = ln phi_L - ln phi_V - ln K with their largest magnitude and scale and their
// sums over both compositions; the history keeps the two previous ones for the accelerated
// steps.
void form_residuals(const EOSolver& sv, SplitState& s)
{
    std::swap(s.r2, s.r1);
    std::swap(s.r1, s.r);
    const double* lphi_l = sv.liquid.ln_phi;
    const double* lphi_v = sv.vapor.ln_phi;
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    const double* ln_k = sv.ln_k;
    double rmax = 0.0, smax = 0.0;
    double sx = 0.0, sy = 0.0, tx = 0.0, ty = 0.0;
    for (int i = 0; i < sv.n; ++i) {
        const double ri = lphi_l[i] - lphi_v[i] - ln_k[i];
        const double si = std::fabs(lphi_l[i]) + std::fabs(lphi_v[i]) + std::fabs(ln_k[i]);
        s.r[i] = ri;
        rmax = std::max(rmax, std::fabs(ri));
        smax = std::max(smax, si);
        sx += x[i] * ri;
        sy += y[i] * ri;
        tx += x[i] * si;
        ty += y[i] * si;
    }
    s.sx = sx;
    s.sy = sy;
    s.tx = tx;
    s.ty = ty;
    s.rmax = rmax;
    s.smax = smax;
    s.scale = s.ln_zl + s.ln_zv + 1.0;
    s.gmin_star = std::min(s.g_l_star, s.g_v_star);
}

// Converged: the residuals within the rounding of their terms and of the two roots, and the
// split either two-phase or not lowering the Gibbs energy through a phase that is the feed.
bool residuals_converged(const EOSolver& sv, const SplitState& s)
{
    const double u_l = sv.eos->root_uncertainty(*sv.liquid.parms);
    const double u_v = sv.eos->root_uncertainty(*sv.vapor.parms);
    return s.rmax <= conv_tol * (s.scale + s.smax) + u_l + u_v && (s.both || s.gmin_star >= 0.0);
}

// The split found no decrease of the Gibbs energy: a restart (while some are left) may find one.
bool restart_wanted(const SplitState& s)
{
    const double beta_min = std::min(s.beta_l, s.beta_v);
    return s.restarts_left > 0 && s.dG >= 0.0 && beta_min != 0.0 &&
           ((s.converged && beta_min > 0.0) || (s.gmin_star < 0.0 && (s.converged || beta_min < 0.0)));
}

// Starts again from the phase that differs more favourably from the feed, as an incipient
// phase of the feed.
void restart_from_incipient_phase(EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    double c = std::fabs(s.beta_v) * s.g_v_star - std::fabs(s.beta_l) * s.g_l_star;
    if (c == 0.0) c = s.beta_v - s.beta_l;
    if (c <= 0.0) {
        for (int i = 0; i < n; ++i) sv.ln_k[i] += std::log(s.q[i]);
        sv.liquid.amount = 1.0;
        sv.vapor.amount = 0.0;
        sv.liquid.root_kind = sv.feed.root_kind;
    } else {
        for (int i = 0; i < n; ++i) sv.ln_k[i] = -std::log(s.q[i]);
        sv.liquid.amount = 0.0;
        sv.vapor.amount = 1.0;
        sv.vapor.root_kind = sv.feed.root_kind;
    }
    --s.restarts_left;
    s.ss_count = 0;
    s.halvings_left = 0;
    s.restart_flag = true;
    ++s.counts[kRestarts];
    ++s.iterations;
}

// Takes the step d on ln K, damped so that the two extreme components do not exchange their
// order (at R' = -0.2 R both branches give 5/12, at R' = 0 both give 1) and so that the ln K
// range moves by at most 50.
void take_step(EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    const double dR = s.d[s.imax] - s.d[s.imin];
    const double R = s.range;
    const double R_new = R + dR;
    double f = 1.0;
    if (R_new < 0.0) f = R_new > -0.2 * R ? -3.5 * R / dR - 2.5 : -0.5 * R / dR;
    if (std::fabs(dR) > 50.0) f = std::min(f, 50.0 / std::fabs(dR));
    f = std::max(f, 0.1);
    if (f != 1.0) {
        for (int i = 0; i < n; ++i) s.d[i] *= f;
        ++s.counts[kDampedSteps];
        s.ss_count = 0;
    }
    for (int i = 0; i < n; ++i) sv.ln_k[i] += s.d[i];
    s.rmax_prev = s.rmax;
    s.halvings_left = solver_limits.halvings;
    ++s.iterations;
}

// The end of the split: trivial or not, the warning when it did not converge, the statistics,
// the test levels that the iteration's doubts raise, and the phases' translated Z.
bool finish_split(EOSolver& sv, SplitState& s)
{
    const bool trivial = s.marked_trivial ||
                         (s.range <= ln_k_span && sv.liquid.root_kind * sv.vapor.root_kind > -2) || s.dG > 0.0;
    if (trivial) s.dG = 0.0;
    if (!s.converged) {
        s.counts[kNotConverged] = 1;
        sv.errors->add_warning("K-value convergence failed during phase split calculations");
    }
    if (s.counts[kEvaluated] != 0) {
        IterStats& record = trivial ? iter_stats::trivial_splits()
                            : s.last_opposite ? iter_stats::negative_flash_splits()
                                              : iter_stats::two_phase_splits();
        record.add(s.counts);
    }
    if (s.ambiguous) sv.raise_test_levels();
    if (!s.rr.solvable || !s.rr.in_bounds) sv.test1_mode = TestLevel::always;
    sv.liquid.z = sv.eos->translated_z(*sv.liquid.parms);
    sv.vapor.z = sv.eos->translated_z(*sv.vapor.parms);
    return !trivial;
}

// The kind of this step: Newton after a run of substitution (or at the start), substitution
// while the residuals are large and no phase lowers the Gibbs energy; a tie-line step is
// always followed by a look at the Newton system.
void choose_method(SplitState& s, SplitStep old)
{
    if (old != SplitStep::tie_line) {
        if (s.ss_count == 0) s.method = SplitStep::newton;
        if (s.rmax > 0.001 * (s.scale + s.smax) && s.gmin_star >= 0.0) s.method = SplitStep::substitution;
    }
}

// The Newton system on ln K: H = beta_V Phi_L + beta_L Phi_V + diag(1/(q y)) in phi_l, the
// right-hand sides of the amount constraints in a and b (with v and w their scaled forms), and
// D = y - x in d, which whichever step follows rewrites.
void form_newton_system(const EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    const double* ln_k = sv.ln_k;
    const double* k = sv.k;
    double* d = s.d;
    ++s.counts[kNewtonSetups];
    sv.eos->ln_fugacity_dn(*sv.liquid.parms, {s.phi_l, std::size_t(n) * (n + 1) / 2});
    sv.eos->ln_fugacity_dn(*sv.vapor.parms, {s.phi_v, std::size_t(n) * (n + 1) / 2});
    for (int i = 0; i < n; ++i) d[i] = y[i] - x[i];
    packed_products(s.phi_l, s.phi_v, d, s.a, s.b, n);
    for (int i = 0; i < n; ++i) {
        const double km1 = std::fabs(ln_k[i]) < num_limits.ln2 ? std::expm1(ln_k[i]) : k[i] - 1.0;
        s.a[i] += km1;
        s.b[i] += km1 / k[i];
        s.zxy[i] = 1.0 / (s.q[i] * y[i]);
        s.v[i] = d[i] * s.q[i];
        s.w[i] = d[i] * s.q[i] * k[i];
    }
    double* H = s.phi_l;
    for (long e = 0, last = long(n) * (n + 1) / 2; e < last; ++e)
        H[e] = s.beta_v * s.phi_l[e] + s.beta_l * s.phi_v[e];
    for (int i = 0; i < n; ++i) H[long(i) * (i + 3) / 2] += s.zxy[i];
}

// Moves both compositions along the tie line, the liquid by tl and the vapour by tv of their
// difference; the new K is their ratio.
void tie_line_step(const EOSolver& sv, SplitState& s, double tl, double tv)
{
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    s.method = SplitStep::tie_line;
    for (int i = 0; i < sv.n; ++i) {
        const double xi = std::max(x[i], amount_floor);
        const double yi = std::max(y[i], amount_floor);
        const double D = yi - xi;
        s.d[i] = std::log((yi + tv * D) / (xi - tl * D)) - sv.ln_k[i];
    }
    s.ss_count = 0;
    ++s.counts[kTieLineSteps];
}

// On the formed Newton system: Newton when the Gibbs energy curves upward along the tie line
// from both phases; otherwise, while tie-line steps are left, the tie-line step (taken here)
// unless it would be negligible, then Newton; substitution when no tie-line step is left.
SplitStep tie_line_or_newton(const EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    const double* d = s.d;
    double sy = s.sy;
    double sx = s.sx;
    if (std::fabs(sy) <= split_tol * (s.scale + s.ty)) sy = 0.0;
    if (std::fabs(sx) <= split_tol * (s.scale + s.tx)) sx = 0.0;
    double dl = 0.0, dv = 0.0;
    for (int i = 0; i < n; ++i) {
        dl += d[i] * s.a[i];
        dv += d[i] * s.b[i];
    }
    double tl = dl > 0.0 ? sy / dl : 1.0;
    double tv = dv > 0.0 ? -sx / dv : 1.0;
    const bool positive = dl > 0.0 && dv > 0.0;
    if (s.tie_steps_left == 0 || positive) return positive ? SplitStep::newton : SplitStep::substitution;

    // Neither composition may move by more than half of itself.
    tl = std::clamp(tl, -0.5, 2.0);
    tv = std::clamp(tv, -0.5, 2.0);
    for (int i = 0; i < n; ++i) {
        const double xi = std::max(x[i], amount_floor);
        const double yi = std::max(y[i], amount_floor);
        const double D = yi - xi;
        if (D * tl > 0.5 * xi) tl = 0.5 * xi / D;
        if (-tv * D > 0.5 * yi) tv = -0.5 * yi / D;
    }
    if (std::max(std::fabs(tl), std::fabs(tv)) <= num_limits.sqrt_eps) return SplitStep::newton;
    tie_line_step(sv, s, tl, tv);
    return SplitStep::tie_line;
}

// The Newton step in d on the factored matrix, with the amount constraints projected out
// through the components that dominate each phase.
void newton_direction(const EOSolver& sv, SplitState& s)
{
    const int n = sv.n;
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    const double* H = s.phi_l;
    double* d = s.d;
    double* iota = s.phi_v;
    int m = 0;
    for (int i = 0; i < n; ++i) {
        iota[i] = std::fabs(s.beta_l * x[i]) < std::fabs(s.beta_v * y[i]) ? 1.0 : 0.0;
        m += iota[i] != 0.0;
    }
    double sigma_a = 1.0;
    double sigma_b = -1.0;
    if (m < n) {
        ldlt_solve_packed(H, s.a, n);
        sigma_a = 0.0;
        for (int i = 0; i < n; ++i) {
            sigma_a += s.a[i];
            s.w[i] -= s.a[i];
        }
    }
    if (m > 0) {
        ldlt_solve_packed(H, s.b, n);
        sigma_b = 0.0;
        for (int i = 0; i < n; ++i) {
            sigma_b += s.b[i];
            s.v[i] -= s.b[i];
        }
    }
    if (!s.negative) {
        sigma_a = std::fabs(sigma_a);
        sigma_b = -std::fabs(sigma_b);
    }
    copy_doubles(s.r, d, n);
    ldlt_solve_packed(H, d, n);
    double sigma_r = 0.0;
    for (int i = 0; i < n; ++i) sigma_r += d[i];
    double c_a = 0.0;
    double c_b = 0.0;
    if (std::fabs(sigma_r) > s.newton_tol) {
        if (std::fabs(sigma_a) > s.newton_tol) c_a = sigma_r / sigma_a;
        if (std::fabs(sigma_b) > s.newton_tol) c_b = sigma_r / sigma_b;
        s.newton_tol = conv_tol;
    } else {
        s.newton_tol *= 0.5;
    }
    for (int i = 0; i < n; ++i)
        d[i] = (d[i] + c_a * s.w[i] * (1.0 - iota[i]) + c_b * s.v[i] * iota[i]) * s.zxy[i];
}

// A Newton step, when the matrix factors acceptably and the step keeps the extreme ln K in
// proportion; false leaves the step to substitution.
bool accept_newton_step(const EOSolver& sv, SplitState& s)
{
    s.method = SplitStep::newton;
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(s.phi_l, pmin, pabs, sv.n);
    // Outside a negative flash a negative pivot is accepted only when it is also the smallest
    // in magnitude (the Gibbs surface is then nearly flat along it).
    if (!(pabs > rr_tol && !(pmin < -pabs && !s.negative))) return false;
    newton_direction(sv, s);
    const double up = s.d[s.imax], lk_up = sv.ln_k[s.imax];
    const double dn = s.d[s.imin], lk_dn = sv.ln_k[s.imin];
    if (up > 25.0 * lk_up || up < -5.0 * lk_up || dn < 25.0 * lk_dn || dn > -5.0 * lk_dn) return false;
    s.ss_count = 0;
    ++s.counts[kNewtonSteps];
    return true;
}

// Sums of the residuals of the last three passes, weighted by x + y.
struct ResidualGram {
    double a00 = 0.0, a01 = 0.0, a02 = 0.0, a11 = 0.0, a12 = 0.0, a22 = 0.0;
};

ResidualGram residual_gram(const EOSolver& sv, const SplitState& s)
{
    const double* x = sv.liquid.x;
    const double* y = sv.vapor.x;
    const double* r = s.r;
    const double* r1 = s.r1;
    const double* r2 = s.r2;
    ResidualGram g;
    for (int i = 0; i < sv.n; ++i) {
        const double om = x[i] + y[i];
        g.a00 += om * r[i] * r[i];
        g.a01 += om * r1[i] * r[i];
        g.a02 += om * r2[i] * r[i];
        g.a11 += om * r1[i] * r1[i];
        g.a12 += om * r2[i] * r1[i];
        g.a22 += om * r2[i] * r2[i];
    }
    return g;
}

// The two-term extrapolation from the last three residuals, when it is well conditioned and,
// in a two-phase split, lowers the Gibbs energy to second order. True when taken.
bool two_term_step(const EOSolver& sv, SplitState& s, const ResidualGram& g)
{
    const int n = sv.n;
    const double* y = sv.vapor.x;
    const double* r = s.r;
    const double* r1 = s.r1;
    double A = -1.0;
    double B = 0.0;
    if (s.beta_l > 0.0 && s.beta_v > 0.0) {
        double s0 = 0.0, s1 = 0.0, p0 = 0.0, p1 = 0.0;
        for (int i = 0; i < n; ++i) {
            const double qy = s.q[i] * y[i];
            s0 += qy * r[i];
            s1 += qy * r1[i];
            p0 += qy * r[i] * r[i];
            p1 += qy * r[i] * r1[i];
        }
        const double F = s.beta_l * s.beta_v * s.deriv;
        A = -s0 * s0 - p0 * F;
        B = -s0 * s1 - p1 * F;
    }
    const double det = g.a22 * g.a11 - g.a12 * g.a12;
    const double num = g.a12 * g.a01 - g.a02 * g.a11;
    const double den = (g.a22 - g.a12) * (g.a11 - g.a01) - (g.a12 - g.a02) * (g.a12 - g.a11);
    if (!(g.a11 > g.a00 && det > conv_tol * g.a22 * g.a11 && det > std::fabs(num) && B * num > A * det &&
          den > 0.01 * det))
        return false;
    for (int i = 0; i < n; ++i) s.d[i] = (det / den) * r[i] - (num / den) * r1[i];
    ++s.counts[kTwoTermSteps];
    return true;
}

// The one-term step d = mu r: mu from the ratio of the last two residuals (the dominant
// eigenvalue), else from the fall of the largest residual, within the range of ln K.
void one_term_step(const EOSolver& sv, SplitState& s, const ResidualGram& g)
{
    const double* r = s.r;
    double mu = solver_limits.no_usable_ratio;
    if (solver_limits.no_usable_ratio * s.rmax > 50.0) mu = 50.0 / s.rmax;
    const double rho = std::fabs(r[s.imax] - r[s.imin]);
    if (mu * rho > 0.5 * s.range) mu = std::max(0.5 * s.range / rho, 1.0);
    if (mu * (g.a11 - g.a01) > g.a11) {
        mu = g.a11 / std::fabs(g.a11 - g.a01);
        ++s.counts[kDominantSteps];
    } else {
        const double delta = s.rmax_prev - s.rmax;
        if (mu * delta > s.rmax) mu = s.rmax / delta;
        ++s.counts[kOneTermSteps];
    }
    for (int i = 0; i < sv.n; ++i) s.d[i] = mu * r[i];
}

// Successive substitution, accelerated after every four plain steps.
void substitution_step(const EOSolver& sv, SplitState& s)
{
    s.method = SplitStep::substitution;
    ++s.ss_count;
    if (s.ss_count < 5) {
        copy_doubles(s.r, s.d, sv.n);
        ++s.counts[kPlainSteps];
        return;
    }
    s.ss_count = 0;
    const ResidualGram g = residual_gram(sv, s);
    if (!two_term_step(sv, s, g)) one_term_step(sv, s, g);
}

// One step of the split on ln K into s.d: tie-line, Newton or substitution.
void split_step(EOSolver& sv, SplitState& s)
{
    const SplitStep old = s.method;
    choose_method(s, old);
    SplitStep next = SplitStep::substitution;
    if (old == SplitStep::tie_line || s.method == SplitStep::newton) {
        form_newton_system(sv, s);
        next = tie_line_or_newton(sv, s);
        if (old == SplitStep::tie_line && next != SplitStep::tie_line) --s.tie_steps_left;
        if (next == SplitStep::tie_line) return;
    }
    if (next == SplitStep::newton && accept_newton_step(sv, s)) return;
    substitution_step(sv, s);
}

}  // namespace

bool EOSolver::split_iteration(double& dG, double& dG_tol)
{
    ScratchMark mark(*this);
    SplitState s(*this, dG, dG_tol);
    const double sqrt_huge = num_limits.sqrt_huge;
    for (;;) {
        const bool usable = split_at_current_k(*this, s);
        s.both = false;
        s.g_l_star = sqrt_huge;
        s.g_v_star = sqrt_huge;
        s.ln_zl = 0.0;
        s.ln_zv = 0.0;
        if (usable) {
            evaluate_split_phases(*this, s);
            gibbs_change(*this, s);
        } else {
            dG = s.rr.solvable && s.rr.in_bounds ? 0.0 : sqrt_huge;
            s.gmin = dG;
            if (s.first_pass) test1_mode = TestLevel::always;
        }
        s.first_pass = false;

        if (s.halvings_left > 0 && step_made_worse(s, usable)) {
            halve_step(*this, s);
            continue;
        }
        s.tol_prev = dG_tol;
        s.gmin_prev = s.gmin;
        s.dG_prev = s.both ? dG : sqrt_huge;

        if (!usable) {
            if (!s.rr.in_bounds) errors->add_error("K-Values went out of bounds during phase split calculations");
            dG = 0.0;
            s.marked_trivial = true;
            s.converged = true;
            break;
        }

        form_residuals(*this, s);
        s.converged = residuals_converged(*this, s);
        if (restart_wanted(s)) {
            restart_from_incipient_phase(*this, s);
            continue;
        }
        if (s.converged || s.iterations >= solver_limits.split_iterations) break;
        split_step(*this, s);
        take_step(*this, s);
    }
    return finish_split(*this, s);
}

}  // namespace torquinal
