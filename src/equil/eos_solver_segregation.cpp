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

namespace {

// The reference of a segregation step: the phase (or the feed) the grading starts from, with
// its composition z_ref and ln(phi P), the targets t of the grading, the step's gravity terms
// and the work vectors of the step.
struct MarchState {
    PhaseRec R;
    std::unique_ptr<double[]> block;
    double* ln_w = nullptr;
    double* saved_ln_k = nullptr;
    double* ref_ln_phi = nullptr;
    double* z_ref = nullptr;
    double* target = nullptr;
    double G = 0.0;       // g dh
    double F = 0.0;       // g dh / (R T)
    double* feed_moles = nullptr;   // FEED at the reference, put back when a level fails
    double p0 = 0.0;
    double ln_p0 = 0.0;
    double rho = 0.0;
    // A level of the step where the equation of state gave no numbers: the step failed.
    bool level_failed = false;
};

// Whether a step from a two-phase state is refused: the column cannot be graded through both
// phases in damped or stopping steps.
bool cannot_grade_through_phases(const EOSolver& sv, double dh, double c, bool stop, double h0)
{
    return h0 >= 0.0 && (stop || c != 1.0) && (dh * sv.liquid.amount > 0.0 || dh * sv.vapor.amount < 0.0);
}

// The reference: the feed of a one-phase state, else the phase moving on (vapour up, liquid
// down), evaluated with the pressure term at the start pressure.
void prepare_reference(EOSolver& sv, MarchState& m, bool up, double dh)
{
    const int n = sv.n;
    PhaseRec& R = m.R;
    static_cast<PhaseState&>(R) = *sv.phase_count < 2 ? sv.feed : (up ? sv.vapor : sv.liquid);
    R.parms = sv.new_parms();
    m.block.reset(new double[std::size_t(6 * std::max(n, 1))]);
    m.ln_w = m.block.get();
    m.saved_ln_k = m.ln_w + n;
    m.ref_ln_phi = m.ln_w + 2 * n;
    m.z_ref = m.ln_w + 3 * n;
    m.target = m.ln_w + 4 * n;
    m.feed_moles = m.ln_w + 5 * n;
    for (int i = 0; i < n; ++i) m.feed_moles[i] = sv.stream_moles(*sv.feed_tank, i);
    const Tank& source = up ? *sv.eqv : *sv.eql;
    for (int i = 0; i < n; ++i) m.z_ref[i] = std::max(sv.stream_moles(source, i), amount_floor);
    R.x = m.z_ref;
    R.ln_phi = m.ref_ln_phi;

    const EOS* eos = sv.eos;
    m.p0 = *sv.pressure;
    eos->set_composition(*R.parms, {m.z_ref, std::size_t(n)});
    eos->set_pressure(*R.parms, m.p0);
    R.root_kind = 0;
    R.phase_label = 0;
    eos->solve_z(*R.parms, R.root_kind, R.phase_label, 0);
    eos->ln_fugacity(*R.parms, {m.ref_ln_phi, std::size_t(n)});
    eos->add_pressure_term(*R.parms, {m.ref_ln_phi, std::size_t(n)}, 1.0);
    ++*sv.eval_count;
    m.G = kGravity * dh;
    m.F = m.G / (*sv.temperature * kGasConstant);
    m.ln_p0 = std::log(m.p0);
    m.rho = R.density;
}

// Targets t_i = ln(phi_i P)_ref - f M_i g dh/(RT) for the fraction f of the step, the
// grading starting from the reference's composition.
void set_target(const EOSolver& sv, MarchState& m, double f)
{
    for (int i = 0; i < sv.n; ++i) m.target[i] = m.ref_ln_phi[i] - f * m.F * sv.charz->component(i).mw;
    std::fill(m.ln_w, m.ln_w + sv.n, 0.0);
}

// Every pressure of the march follows from the reference's fugacities, density and gravity
// term: where those are not numbers (no root at a temperature near 0 K, a gravity term beyond
// the range of the arithmetic) no level of the column can be calculated.
bool reference_gradable(const EOSolver& sv, const MarchState& m)
{
    bool gradable = !m.R.parms->root_failed && std::isfinite(m.rho) && std::isfinite(m.G * m.rho / m.p0);
    for (int i = 0; i < sv.n; ++i) gradable = gradable && std::isfinite(m.target[i]);
    return gradable;
}

// Grades to the targets and flashes the result; returns the phase product beta_V beta_L (0,
// with the step marked failed, when the level cannot be calculated).
double grade_and_flash(EOSolver& sv, MarchState& m, double& y, double c)
{
    if (!sv.segregation_iteration(m.R, m.ln_p0, y, m.ln_w, c)) {
        m.level_failed = true;
        return 0.0;
    }
    sv.set_feed_mixture(1.0, 0.0, nullptr);
    sv.flash();
    return sv.vapor.amount * sv.liquid.amount;
}

// Grades over the whole step. At two phases at the new level an undamped step that need not
// stop grades again from the phase moving on; a damped or stopping one ends there, and true
// asks for the boundary between when it started from one phase. h: the phase product reached.
bool grade_whole_step(EOSolver& sv, MarchState& m, double& y, double c, bool stop, bool up, double h0, double& h)
{
    for (int pass = 0; pass < kGradingPasses; ++pass) {
        h = grade_and_flash(sv, m, y, c);
        if (m.level_failed || h <= 0.0) return false;
        if (c != 1.0 || stop) return h0 < 0.0;
        const double* w = up ? sv.vapor.x : sv.liquid.x;
        for (int i = 0; i < sv.n; ++i) m.ln_w[i] = std::log(std::max(w[i], amount_floor) / m.z_ref[i]);
    }
    return false;
}

// The bracket of the fraction f of the step on which h(f) = beta_V beta_L changes sign.
struct FractionBracket {
    double f_lo;
    double h_lo;
    double f_hi;
    double h_hi;
};

// The next fraction by regula falsi from the end that f replaces (bisection when it falls
// outside the bracket); the K-values of a two-phase end are kept as the next flash's start.
double next_fraction(EOSolver& sv, MarchState& m, FractionBracket& b, double f, double h)
{
    double f_new = f;
    if (h > 0.0) {
        if (h < b.h_hi) f_new = (b.f_hi * h - b.h_hi * f) / (h - b.h_hi);
        b.f_hi = f;
        b.h_hi = h;
        copy_doubles(sv.ln_k, m.saved_ln_k, sv.n);
    } else {
        if (h - b.h_lo > 0.0) f_new = (b.f_lo * h - b.h_lo * f) / (h - b.h_lo);
        b.f_lo = f;
        b.h_lo = h;
    }
    if (!(f_new > std::min(b.f_lo, b.f_hi) && f_new < std::max(b.f_lo, b.f_hi))) f_new = (b.f_lo + b.f_hi) / 2.0;
    return f_new;
}

// Grades over the fraction f of the step and flashes from the kept K-values; returns h (0,
// with the step marked failed, when the level cannot be calculated).
double grade_fraction(EOSolver& sv, MarchState& m, double f, double& y, double c)
{
    y = -f * m.G * m.rho / m.p0;
    set_target(sv, m, f);
    if (!sv.segregation_iteration(m.R, m.ln_p0, y, m.ln_w, c)) {
        m.level_failed = true;
        return 0.0;
    }
    sv.set_feed_mixture(1.0, 0.0, nullptr);
    copy_doubles(m.saved_ln_k, sv.ln_k, sv.n);
    sv.flash();
    return sv.vapor.amount * sv.liquid.amount;
}

// Safeguarded regula falsi on the fraction f of the step for h(f) = beta_V beta_L = 0; dh
// becomes the height moved to the boundary.
void search_phase_boundary(EOSolver& sv, MarchState& m, double& dh, double c, double h0, double h, double& y)
{
    sv.init2 = sv.init_mode = Init2::newton;
    FractionBracket b{0.0, h0, 1.0, h};
    double f = 1.0;
    bool last_round = false;
    for (int step = 0; step < kBoundarySteps; ++step) {
        const double f_new = next_fraction(sv, m, b, f, h);
        h = grade_fraction(sv, m, f_new, y, c);
        if (m.level_failed) return;
        f = f_new;
        if (*sv.phase_count > 0 && h == 0.0) {
            dh *= f;
            return;
        }
        if (std::fabs(b.f_hi - b.f_lo) > num_limits.sqrt_eps) continue;
        if (*sv.phase_count <= 1 && b.f_lo != b.f_hi && !last_round) {
            // End on the two-phase side of the boundary.
            b.f_lo = f = b.f_hi;
            last_round = true;
            continue;
        }
        // Settled within rounding: the fluid there is the phase that makes most of it.
        const Tank& phase = sv.vapor.amount > 0.5 ? *sv.nfv : *sv.nfl;
        sv.feed_tank->set_moles(phase.moles(), 1.0);
        sv.set_feed_mixture(1.0, 0.0, nullptr);
        sv.flash();
        dh *= f;
        return;
    }
    sv.errors->add_warning("Phase-boundary search failed to converge during segregation calculations");
    dh *= f;
}

}  // namespace

bool EOSolver::segregation_march(double& dh, double c, bool stop)
{
    double h0 = -0.25;
    if (*phase_count >= 1) {
        h0 = liquid.amount * vapor.amount;
        if (cannot_grade_through_phases(*this, dh, c, stop, h0)) {
            dh = 0.0;
            return true;
        }
    }

    const bool up = dh > 0.0;
    // The grading leaves every amount of an absent component 0, and the march's vectors hold
    // the solver's components: the levels keep them.
    struct HoldComponents {
        EOSolver& solver;
        const bool kept;
        explicit HoldComponents(EOSolver& s) : solver(s), kept(s.hold_components) { s.hold_components = true; }
        ~HoldComponents() { solver.hold_components = kept; }
        HoldComponents(const HoldComponents&) = delete;
        HoldComponents& operator=(const HoldComponents&) = delete;
    } hold(*this);
    MarchState m;
    prepare_reference(*this, m, up, dh);
    set_target(*this, m, 1.0);

    if (!reference_gradable(*this, m)) {
        // The cell stays at the reference.
        errors->add_error("The fluid could not be graded from its reference state");
        dh = 0.0;
        return false;
    }

    const Init2 kept_init2 = init2;
    const TestLevel kept_test1 = test1, kept_test2 = test2;
    test1 = TestLevel::trivial;
    test2 = TestLevel::always;
    m.R.ln_phi = m.target;

    double y = -m.G * m.rho / m.p0;
    double h = 0.0;
    if (grade_whole_step(*this, m, y, c, stop, up, h0, h)) search_phase_boundary(*this, m, dh, c, h0, h, y);

    init2 = kept_init2;
    test1 = kept_test1;
    test2 = kept_test2;
    if (m.level_failed) {
        // No state of the column there can be handed on: the cell goes back to the reference,
        // as for a reference that cannot be graded.
        set_stream(*feed_tank, m.feed_moles);
        *pressure = m.p0;
        set_feed_mixture(1.0, 0.0, nullptr);
        flash();
        errors->add_error("The fluid could not be graded from its reference state");
        dh = 0.0;
        return false;
    }
    return true;
}

namespace {

// What the steps of the grading iteration share: the reference (its composition z_ref and
// the targets t), the unknowns ln W and y = ln(P/P0) with their bounds, the work vectors and
// the state kept from pass to pass.
struct GradingState {
    GradingState(EOSolver& solver, const PhaseRec& R, double ln_p0, double& y, double* ln_w, double c);

    int n;
    double c;
    double ln_p0;
    double& y;
    double* ln_w;
    double& P;
    const double* z_ref;
    const double* t;
    double y_lo = 0.0;
    double y_hi = 0.0;
    double ln_z_ref = 0.0;
    double u_ref = 0.0;

    double* d;       // the step on ln W
    double* mat;     // packed Newton matrix
    double* inv_x;
    double* v;       // d ln(phi_i P)/d ln P of the feed
    double* r;       // residual of this pass
    double* r_prev;  // of the one before

    // The current pass.
    int imin = 0;
    int imax = 0;
    double span = 0.0;
    double sr = 0.0;    // sum of x_i r_i
    double a = 0.0;     // scale of the residuals' rounding
    double tol = 0.0;

    // From pass to pass.
    int iterations = 0;
    int ss_count = 0;
    int halvings_left = 0;
    double dy_last = 0.0;
    double rmax = DBL_MAX;
    double rmax_prev = DBL_MAX;
    int prev_kind = 0;
    int prev_label = 0;
    // False once a pass met residuals that are not numbers.
    bool finite = true;
    IterStats::Counters counts{};
};

GradingState::GradingState(EOSolver& solver, const PhaseRec& R, double ln_p0, double& y, double* ln_w, double c)
    : n(solver.n), c(c), ln_p0(ln_p0), y(y), ln_w(ln_w), P(*solver.pressure), z_ref(R.x), t(R.ln_phi)
{
    d = solver.take(n);
    mat = solver.take(long(n) * (n + 1) / 2);
    inv_x = solver.take(n);
    std::fill(d, d + n, 0.0);
    const NumLimits& lim = num_limits;
    y_lo = lim.ln_tiny + 1.0 - ln_p0;
    y_hi = lim.ln_huge - 1.0 - ln_p0;
    y = std::clamp(y, y_lo, y_hi);
    P = std::exp(y + ln_p0);
    ln_z_ref = ln_root_scale(*R.parms) + 1.0;
    u_ref = solver.eos->root_uncertainty(*R.parms);
    v = solver.eql_mass;
    r = solver.eqv_moles;
    r_prev = solver.eqv_mass;
}

// The feed composition from the ratios: W_i = z_ref,i exp(c ln w_i) normalised, the ratios
// centred first (unless they straddle zero) and shifted by the normaliser after.
void feed_from_ratios(EOSolver& sv, GradingState& s)
{
    const int n = s.n;
    const double c = s.c;
    const double* z_ref = s.z_ref;
    double* ln_w = s.ln_w;
    double* x = sv.feed.x;
    double lam = 0.0;
    if (c == 0.0)
        for (int i = 0; i < n; ++i) lam += z_ref[i] * ln_w[i];
    double m = (ln_w[s.imin] + ln_w[s.imax]) / 2.0;
    if (std::fabs(m) < s.span / 2.0) m = 0.0;
    double N = 0.0, sigma = 0.0;
    for (int i = 0; i < n; ++i) {
        ln_w[i] -= m;
        const double cw = c * ln_w[i];
        double W, dW;
        if (std::fabs(cw) < num_limits.ln2) {
            dW = z_ref[i] * std::expm1(cw);
            W = z_ref[i] + dW;
        } else {
            W = z_ref[i] * std::exp(cw);
            dW = W - z_ref[i];
        }
        x[i] = W;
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
        x[i] *= scale;
    }
}

// The feed's root, ln(phi P) and its pressure derivative at P; a change between the liquid-
// and vapour-like roots restarts the count of substitution steps.
void evaluate_feed(EOSolver& sv, GradingState& s)
{
    const EOS* eos = sv.eos;
    PhaseRec& feed = sv.feed;
    const std::size_t n = std::size_t(s.n);
    eos->set_composition(*feed.parms, {feed.x, n});
    eos->set_pressure(*feed.parms, s.P);
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, 0);
    feed.z = eos->translated_z(*feed.parms);
    if (s.prev_kind * feed.root_kind < -1) {
        ++s.counts[iter_stats::kSubstRootChanges];
        s.ss_count = 0;
    }
    std::swap(s.r, s.r_prev);
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, n});
    eos->ln_fugacity_dlnp(*feed.parms, {s.v, n}, false);
    eos->add_pressure_term(*feed.parms, {feed.ln_phi, n}, 1.0);
    eos->add_pressure_term(*feed.parms, {s.v, n}, 1.0);
    ++*sv.eval_count;
    ++s.counts[iter_stats::kSubstEvaluations];
}

// Residuals r_i = t_i - ln(phi_i P) - ln w_i - y, their largest magnitude, their sum over x and
// the tolerance from the rounding of their terms and of both roots.
void form_residuals(const EOSolver& sv, GradingState& s)
{
    const PhaseRec& feed = sv.feed;
    const double* t = s.t;
    const double* ln_w = s.ln_w;
    const double y = s.y;
    double smax = 0.0;
    double rmax = 0.0;
    double sr = 0.0;
    for (int i = 0; i < s.n; ++i) {
        const double ri = t[i] - feed.ln_phi[i] - ln_w[i] - y;
        s.r[i] = ri;
        sr += feed.x[i] * ri;
        rmax = std::max(rmax, std::fabs(ri));
        smax = std::max(smax, std::fabs(feed.ln_phi[i]) + std::fabs(t[i]) + std::fabs(ln_w[i]));
    }
    s.sr = sr;
    s.rmax = rmax;
    s.a = smax + ln_root_scale(*feed.parms) + std::fabs(s.y) + s.ln_z_ref;
    s.tol = conv_tol * s.a + sv.eos->root_uncertainty(*feed.parms) + s.u_ref;
}

// Takes back half of the last step, in y and in ln W.
void halve_step(GradingState& s)
{
    s.dy_last /= 2.0;
    s.y -= s.dy_last;
    s.P = std::exp(s.y + s.ln_p0);
    for (int i = 0; i < s.n; ++i) {
        s.d[i] /= 2.0;
        s.ln_w[i] -= s.d[i];
    }
    s.ss_count = 0;
    ++s.counts[iter_stats::kSubstHalvings];
    --s.halvings_left;
}

// Whether the iteration ends at this pass, with the warning of a failure.
bool grading_ends(EOSolver& sv, GradingState& s, bool in_range)
{
    if (!in_range) {
        sv.errors->add_warning("K-Values went out of bounds during segregation calculations");
        return true;
    }
    // Residuals that are not numbers (the feed's root failed at this pressure) give no step,
    // nor a convergence: their tolerance may be no number either.
    if (!std::isfinite(s.sr) || !std::isfinite(s.rmax) || !std::isfinite(sv.feed.z)) {
        s.counts[iter_stats::kSubstFailures] = 1;
        s.finite = false;
        sv.errors->add_warning("K-value convergence failed during segregation calculations");
        return true;
    }
    if (s.rmax <= s.tol) return true;
    if ((s.y >= s.y_hi && s.sr > 0.0) || (s.y <= s.y_lo && s.sr < 0.0)) {
        sv.errors->add_warning("Pressure went out of bounds during segregation calculations");
        return true;
    }
    if (++s.iterations > solver_limits.steps) {
        s.counts[iter_stats::kSubstFailures] = 1;
        sv.errors->add_warning("K-value convergence failed during segregation calculations");
        return true;
    }
    return false;
}

// A Newton step on ln W for the substitution step in d, when the matrix is positive definite;
// a step that would spread ln W beyond representable ratios counts as a plain one. False
// leaves d to substitution.
bool newton_step_taken(EOSolver& sv, GradingState& s)
{
    const int n = s.n;
    double* d = s.d;
    ++s.counts[iter_stats::kSubstNewtonSetups];
    sv.newton_matrix(sv.feed, s.c, s.mat, s.inv_x);
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(s.mat, pmin, pabs, n);
    if (!(pmin > rr_tol)) return false;
    ldlt_solve_packed(s.mat, d, n);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i < n; ++i) {
        d[i] *= s.inv_x[i];
        lo = std::min(lo, s.ln_w[i] + d[i]);
        hi = std::max(hi, s.ln_w[i] + d[i]);
    }
    if (hi - lo > num_limits.ln_huge) {
        s.ss_count = 1;
        ++s.counts[iter_stats::kSubstPlainSteps];
        s.prev_label = 0;
    } else {
        ++s.counts[iter_stats::kSubstNewtonSteps];
        s.ss_count = 0;
    }
    return true;
}

// Successive substitution, accelerated after every four plain steps once the residuals are
// smaller than the spread of ln W.
void substitution_step(const EOSolver& sv, GradingState& s)
{
    ++s.ss_count;
    if (s.ss_count < 5 || s.rmax >= s.span) {
        ++s.counts[iter_stats::kSubstPlainSteps];
        s.prev_label = 0;
        return;
    }
    bool from_ratio = false;
    const double mu = sv.acceleration(s.r, s.r_prev, s.span, s.rmax < s.rmax_prev, s.imin, s.imax, from_ratio);
    ++s.counts[from_ratio ? iter_stats::kSubstRatioSteps : iter_stats::kSubstLargeSteps];
    for (int i = 0; i < s.n; ++i) s.d[i] += (mu - 1.0) * s.r[i];
    s.ss_count = 0;
}

// Takes the step: delta on y, d on ln W.
void take_step(GradingState& s, double delta)
{
    s.y += delta;
    s.dy_last = delta;
    s.P = std::exp(s.y + s.ln_p0);
    for (int i = 0; i < s.n; ++i) s.ln_w[i] += s.d[i];
    s.halvings_left = solver_limits.halvings;
}

}  // namespace

bool EOSolver::segregation_iteration(PhaseRec& R, double ln_p0, double& y, double* ln_w, double c)
{
    ScratchMark mark(*this);
    GradingState s(*this, R, ln_p0, y, ln_w, c);
    if (!feed.parms) feed.parms = new_parms();

    for (;;) {
        find_min_max(ln_w, n, s.imin, s.imax);
        s.span = ln_w[s.imax] - ln_w[s.imin];
        const bool in_range = s.span * c < num_limits.ln_huge;
        s.sr = s.a = s.tol = 0.0;
        if (in_range) {
            s.rmax_prev = s.rmax;
            feed_from_ratios(*this, s);
            evaluate_feed(*this, s);
            form_residuals(*this, s);
        }
        if (s.halvings_left > 0 && (!in_range || s.prev_label * feed.phase_label < -1)) {
            halve_step(s);
            continue;
        }
        if (grading_ends(*this, s, in_range)) break;

        s.prev_kind = feed.root_kind;
        s.prev_label = feed.phase_label;
        // Sum over the components of x_i d ln(phi_i P)/d ln P is Z: a Newton step on the sum.
        const double delta = std::clamp(s.sr / feed.z, s.y_lo - y, s.y_hi - y);
        for (int i = 0; i < n; ++i) s.d[i] = s.r[i] - delta * s.v[i];
        if (!(s.ss_count == 0 && s.rmax <= 0.01 * s.a && newton_step_taken(*this, s))) substitution_step(*this, s);
        take_step(s, delta);
    }

    if (s.counts[iter_stats::kSubstEvaluations] > 0) iter_stats::segregation().add(s.counts);
    set_stream(*feed_tank, feed.x);
    return s.finite;
}

}  // namespace torquinal
