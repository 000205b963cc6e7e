#include "equil/eos_solver.h"
#include "equil/ldlt.h"
#include "base/num_constants.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace torquinal {

namespace {

// A test phase whose ln K spread against its reference is at least this is a phase of its own,
// not one on its way to the reference.
constexpr double kDistinctSpread = 1.0;
// Further halvings of a step from such a point (a step may grow the spread by up to 20).
constexpr int kHalvingsAfterProbe = 7;

/// What the passes of a stability test share: the work vectors, the two references as views
/// that may swap roles, the step bookkeeping and the current pass's measures.
struct StabilityState {
    StabilityState(EOSolver& sv, const PhaseRec& ref, const PhaseRec& other, const double* S_in, int kind0);

    double* d = nullptr;        // the step on ln w
    double* H = nullptr;        // packed Newton matrix
    double* inv_w = nullptr;
    double* S = nullptr;        // ln ratios of the other reference to the current one, or none
    double* r = nullptr;        // residual of this pass
    double* r_prev = nullptr;   // of the previous one

    // The references swap roles through these views; the caller's records stay as they are.
    const double* z_ref = nullptr;
    const double* d_ref = nullptr;
    int kind_ref = 0;
    const double* z_oth = nullptr;
    const double* d_oth = nullptr;
    int kind_oth = 0;

    double ln_za = 0.0;
    double u_a = 0.0;
    double lambda = 0.0;
    bool swapped = false;
    double tpd_prev = num_limits.sqrt_huge;
    double backoff_factor = 0.05;
    int halvings_left = 0;
    int iterations = 0;
    int ss_count = 0;
    int max_kind = 0;
    int prev_kind = 0;
    int kind0 = 0;
    IterStats::Counters counts{};
    bool stepped = false;
    bool trivial = false;
    double h_before_step = 0.0;  // the spread against the reference where the last step began
    bool may_probe = true;       // a collapsed step may still be looked into
    bool probing = false;        // looking into one
    double probe_back = 0.0;     // the part of the step between the point looked at and the reference
    bool probed_below = false;   // the test went on from a point found inside a collapsed step
    int max_kind_unprobed = 0;   // max_kind before the look, whose roots are not the test's own

    // Index pairs of the extreme ln ratios against the current reference and the other one.
    int ir_min = 0, ir_max = 0, io_min = 0, io_max = 0;
    double h = 0.0;      // spread against the current reference
    double K = 0.0;      // spread against the other reference
    double rmax = 0.0;
    double smax = 0.0;
    double o = 0.0;      // rounding scale of tpd
    bool in_bounds = false;
    bool pass_trivial = false;
    bool converged = false;
};

StabilityState::StabilityState(EOSolver& sv, const PhaseRec& ref, const PhaseRec& other, const double* S_in,
                               int kind0)
    : kind0(kind0)
{
    const int n = sv.n;
    const long packed = long(n) * (n + 1) / 2;
    d = sv.take(n);
    H = sv.take(packed);
    inv_w = sv.take(n);
    std::fill(d, d + n, 0.0);
    z_ref = ref.x;
    d_ref = ref.ln_phi;
    kind_ref = ref.root_kind;
    z_oth = other.x;
    d_oth = other.ln_phi;
    kind_oth = other.root_kind;
    if (S_in != nullptr) {
        S = sv.eql_mass;
        copy_doubles(S_in, S, n);
    }
    r = sv.eqv_moles;
    r_prev = sv.eqv_mass;
    ln_za = std::fabs(std::log(ref.parms->root)) + 1.0;
    u_a = sv.eos->root_uncertainty(*ref.parms);
}

// The spreads of ln w against both references; with either reference allowed, the nearer one
// becomes the current reference.
void measure_against_nearer_reference(int n, StabilityState& s, double* ln_w, bool either_reference)
{
    int imin = 0, imax = 0;
    find_min_max(ln_w, n, imin, imax);
    const double spread = ln_w[imax] - ln_w[imin];
    if (s.S == nullptr) {
        s.h = s.K = spread;
        s.ir_min = s.io_min = imin;
        s.ir_max = s.io_max = imax;
        return;
    }
    double* S = s.S;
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
        std::swap(s.z_ref, s.z_oth);
        std::swap(s.d_ref, s.d_oth);
        std::swap(s.kind_ref, s.kind_oth);
        s.swapped = !s.swapped;
        for (int i = 0; i < n; ++i) {
            S[i] = -S[i];
            ln_w[i] += S[i];
        }
        s.h = spread_o;
        s.K = spread;
        s.ir_min = g;
        s.ir_max = f;
        s.io_min = imin;
        s.io_max = imax;
    } else {
        s.h = spread;
        s.K = spread_o;
        s.ir_min = imin;
        s.ir_max = imax;
        s.io_min = g;
        s.io_max = f;
    }
}

// The test phase's composition from ln w and its root; false when ln w left the bounds or
// left no composition (the present components all far below the others).
bool trial_phase_in_bounds(EOSolver& sv, StabilityState& s, PhaseRec& incipient, double* ln_w)
{
    const int n = sv.n;
    if (!(s.h < num_limits.ln_huge)) return false;
    const double normaliser = incipient_fractions(s.z_ref, ln_w, incipient.x, n);
    if (std::isnan(normaliser)) return false;
    s.lambda = normaliser;
    if (!s.stepped) {
        for (int i = 0; i < n; ++i) ln_w[i] -= s.lambda;
        s.lambda = 0.0;
    }

    sv.eos->set_composition(*incipient.parms, {incipient.x, std::size_t(n)});
    if (s.max_kind < 2) incipient.root_kind = s.kind0;
    sv.eos->solve_z(*incipient.parms, incipient.root_kind, incipient.phase_label, 0);
    s.max_kind = std::max(s.max_kind, std::abs(incipient.root_kind));
    if (incipient.root_kind * s.prev_kind < -1) {
        // The root jumped between two candidates: distances before are not comparable.
        s.tpd_prev = num_limits.sqrt_huge;
        s.ss_count = 0;
    }
    return true;
}

// The residual of the test phase against the reference, the tangent-plane distance and its
// rounding scale, and whether the residual is within its tolerance.
double distance_and_residual(EOSolver& sv, StabilityState& s, PhaseRec& incipient, double* ln_w)
{
    const int n = sv.n;
    const double* w = incipient.x;
    sv.eos->ln_fugacity(*incipient.parms, {incipient.ln_phi, std::size_t(n)});
    ++*sv.eval_count;
    ++s.counts[iter_stats::kSubstEvaluations];
    std::swap(s.r, s.r_prev);
    double* r = s.r;
    double* d = s.d;
    const double* d_ref = s.d_ref;
    const double* lphi = incipient.ln_phi;
    double P = 0.0;
    for (int i = 0; i < n; ++i) {
        r[i] = d_ref[i] - lphi[i] - ln_w[i];
        P += w[i] * r[i];
    }
    double rmax = 0.0;
    double smax = 0.0;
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
    s.rmax = rmax;
    s.smax = smax;
    s.lambda += P;
    const double a = std::fabs(std::log(incipient.parms->root)) + s.ln_za;
    const double t = conv_tol * (a + smax) + sv.eos->root_uncertainty(*incipient.parms) + s.u_a;
    s.o = split_tol * (sw + a);
    s.converged = rmax <= t;
    return -s.lambda;
}

// The pass at the current ln w: the test phase, and its distance unless it lies within the
// trivial span of a reference whose root it shares.
double evaluate_pass(EOSolver& sv, StabilityState& s, PhaseRec& incipient, double* ln_w)
{
    s.pass_trivial = false;
    s.o = 0.0;
    s.converged = false;
    s.in_bounds = trial_phase_in_bounds(sv, s, incipient, ln_w);
    if (!s.in_bounds) return num_limits.sqrt_huge;
    s.pass_trivial = (s.h <= trivial_span && incipient.root_kind * s.kind_ref > -2) ||
                     (s.K <= trivial_span && incipient.root_kind * s.kind_oth > -2);
    if (s.pass_trivial) return 0.0;
    return distance_and_residual(sv, s, incipient, ln_w);
}

// Whether the last step went out of bounds, raised the distance by more than the back-off
// allows or turned a negative distance positive.
bool step_made_worse(const StabilityState& s, double tpd)
{
    return !s.in_bounds || tpd > s.tpd_prev + s.backoff_factor * (std::fabs(tpd) + std::fabs(s.tpd_prev)) + s.o ||
           (tpd > 0.0 && s.tpd_prev < 0.0);
}

// Takes back half of the last step.
void halve_step(int n, StabilityState& s, double* ln_w)
{
    for (int i = 0; i < n; ++i) {
        s.d[i] *= 0.5;
        ln_w[i] -= s.d[i];
    }
    s.ss_count = 0;
    ++s.counts[iter_stats::kSubstHalvings];
    --s.halvings_left;
}

// A mole fraction whose reciprocal overflows leaves no Newton step in these variables.
bool invertible(const double* w, int n)
{
    for (int i = 0; i < n; ++i)
        if (w[i] < DBL_MIN) return false;
    return true;
}

// A Newton step into d when the residual is small or the distance already negative: the
// step itself where it lowers the distance, its reverse where the surface curves downward
// along it; false when there is none or it would reach too far.
bool newton_step(EOSolver& sv, StabilityState& s, const PhaseRec& incipient, const double* ln_w, double tpd)
{
    const int n = sv.n;
    const double* w_now = incipient.x;
    if (!((s.rmax <= 0.01 * s.smax || tpd < -s.o) && invertible(w_now, n))) return false;
    ++s.counts[iter_stats::kSubstNewtonSetups];
    double* H = s.H;
    double* d = s.d;
    const double* r = s.r;
    sv.newton_matrix(incipient, 1.0, H, s.inv_w);
    double pmin = 0.0, pabs = 0.0;
    ldlt_factor_packed(H, pmin, pabs, n);
    if (!(pabs > rr_tol)) return false;
    copy_doubles(r, d, n);
    ldlt_solve_packed(H, d, n);
    double A = 0.0;
    double B = 0.0;
    for (int i = 0; i < n; ++i) {
        A += r[i] * d[i];
        B += w_now[i] * r[i] * r[i];
        d[i] *= s.inv_w[i];
    }
    double E = ln_w[0] + d[0];
    double F = E;
    for (int i = 1; i < n; ++i) {
        E = std::max(E, ln_w[i] + d[i]);
        F = std::min(F, ln_w[i] + d[i]);
    }
    if (E - F >= num_limits.ln_huge || E - F - s.h >= 20.0) return false;
    if (!(A >= 0.0)) {
        if (!(B + A <= 0.0)) return false;
        // Along the Newton direction the surface curves downward; the reverse direction still
        // lowers the distance.
        for (int i = 0; i < n; ++i) d[i] = -d[i];
    }
    if (pmin < 0.0) s.backoff_factor = 1.0;
    s.ss_count = 0;
    ++s.counts[iter_stats::kSubstNewtonSteps];
    return true;
}

// A substitution step into d: the residual itself, or after four plain steps a step scaled
// by the residuals' ratio (bounded so the spread neither shrinks by half nor grows by more
// than 5 times, at most by 20).
void substitution_step(int n, StabilityState& s)
{
    const double* r = s.r;
    const double* r_prev = s.r_prev;
    double* d = s.d;
    ++s.ss_count;
    if (s.ss_count < 5 || s.rmax >= 2.0 * s.h) {
        copy_doubles(r, d, n);
        ++s.counts[iter_stats::kSubstPlainSteps];
        return;
    }
    double p = 0.0;
    double q = 0.0;
    for (int i = 0; i < n; ++i) {
        p += r_prev[i] * r_prev[i];
        q += (r_prev[i] - r[i]) * r_prev[i];
    }
    double mu;
    if (solver_limits.no_usable_ratio * std::fabs(q) > p) {
        mu = p / std::fabs(q);
        ++s.counts[iter_stats::kSubstRatioSteps];
    } else {
        mu = solver_limits.no_usable_ratio;
        ++s.counts[iter_stats::kSubstLargeSteps];
    }
    const double Q = mu * (r[s.ir_max] - r[s.ir_min]);
    const double hi = std::min(5.0 * s.h, 20.0);
    if (Q < -0.5 * s.h || Q > hi) {
        const double mu2 = (Q > 0.0 ? hi : -0.5 * s.h) / Q * mu;
        mu = mu2 >= 1.0 ? mu2 : std::min(mu, 1.0);
    }
    for (int i = 0; i < n; ++i) d[i] = mu * r[i];
    if (mu != 1.0) s.ss_count = 0;
}

// Takes the step, first shortened to stop short of where the test phase would be equally far
// from both references (and of either spread turning negative).
void take_step(int n, StabilityState& s, double* ln_w)
{
    double* d = s.d;
    const double delta_r = d[s.ir_max] - d[s.ir_min];
    const double delta_o = d[s.io_max] - d[s.io_min];
    double omega = 1.0;
    if (delta_r * delta_o < 0.0) {
        omega = 0.9 * (s.K - s.h) / (delta_r - delta_o);
        if (omega < 0.0) omega = 1.0;
    }
    if (s.h + omega * delta_r < 0.0) omega = -s.h / delta_r;
    if (s.K + omega * delta_o < 0.0) omega = -s.K / delta_o;
    omega = std::max(omega, 0.1);
    if (omega < 1.0) {
        for (int i = 0; i < n; ++i) d[i] *= omega;
        ++s.counts[iter_stats::kSubstDampedSteps];
        s.ss_count = 0;
    }
    // From a point found inside a collapsed step the surface is rough: steps overshoot the
    // basin by far, and are taken back by halves as far as back to its edge.
    s.halvings_left = solver_limits.halvings + (s.probed_below ? kHalvingsAfterProbe : 0);
    s.stepped = true;
    s.h_before_step = s.h;
    for (int i = 0; i < n; ++i) ln_w[i] += d[i];
}

// ln w back to ln K against the caller's reference, without the normaliser.
void restore_ln_w(int n, const StabilityState& s, double* ln_w)
{
    if (s.swapped)
        for (int i = 0; i < n; ++i) ln_w[i] -= s.S[i];
    for (int i = 0; i < n; ++i) ln_w[i] -= s.lambda;
}

}  // namespace

bool EOSolver::stability_iteration(PhaseRec& ref, PhaseRec& other, const double* S_in,
                                   PhaseRec& incipient, double* ln_w, double& tpd,
                                   bool either_reference, bool& ambiguous)
{
    ScratchMark mark(*this);
    StabilityState s(*this, ref, other, S_in, incipient.root_kind);
    // A saturation search tests the feed at many pressures from neighbouring points; the look
    // inside a collapsed step is for the tests of a flash.
    if (in_saturation_search) s.may_probe = false;
    tpd = 0.0;

    for (;;) {
        measure_against_nearer_reference(n, s, ln_w, either_reference);
        tpd = evaluate_pass(*this, s, incipient, ln_w);
        if (s.probing) {
            if (!(s.in_bounds && !s.pass_trivial && tpd < 0.0)) {
                if (s.probe_back * s.h_before_step >= 2.0 * kDistinctSpread) {
                    s.probe_back *= 0.5;
                    for (int i = 0; i < n; ++i) ln_w[i] += s.probe_back * s.d[i];
                    incipient.root_kind = 0;
                    continue;
                }
                tpd = 0.0;
                s.trivial = true;
                s.max_kind = s.max_kind_unprobed;
                break;
            }
            s.probing = false;
            s.probed_below = true;
            s.tpd_prev = tpd;
        }
        if (s.halvings_left > 0 && !s.converged && step_made_worse(s, tpd)) {
            halve_step(n, s, ln_w);
            continue;
        }
        if (s.pass_trivial && s.stepped && s.may_probe && s.h_before_step >= kDistinctSpread) {
            // One step from a distinct phase onto the reference: a substitution step can leap
            // over a basin of negative distance that lies between the two (a strongly
            // non-ideal mixture). The points a half, three quarters, seven eighths ... of the
            // way are looked at, while they stay distinct from the reference, before the
            // test gives up as trivial; it goes on from the first below the plane.
            s.may_probe = false;
            s.probing = true;
            s.max_kind_unprobed = s.max_kind;
            s.probe_back = 0.5;
            for (int i = 0; i < n; ++i) ln_w[i] -= 0.5 * s.d[i];
            // Each point on the root of lower Gibbs energy, which is the lower distance.
            incipient.root_kind = 0;
            continue;
        }
        s.tpd_prev = std::fabs(tpd) <= s.o ? 0.0 : tpd;
        if (s.pass_trivial) {
            s.trivial = true;
            break;
        }
        if (!s.in_bounds) {
            errors->add_warning("K-Values went out of bounds during stability test calculations");
            tpd = 0.0;
            s.trivial = true;
            break;
        }
        if (s.converged) break;
        if (++s.iterations > solver_limits.steps) break;
        s.prev_kind = incipient.root_kind;
        s.backoff_factor = 0.05;
        if (!newton_step(*this, s, incipient, ln_w, tpd)) substitution_step(n, s);
        take_step(n, s, ln_w);
    }

    if (s.iterations > solver_limits.steps) {
        s.counts[iter_stats::kSubstFailures] = 1;
        errors->add_warning("K-value convergence failed during stability test calculations");
    }
    restore_ln_w(n, s, ln_w);
    if (std::fabs(tpd) <= s.o) tpd = 0.0;
    if (s.counts[iter_stats::kSubstEvaluations] > 0) {
        IterStats& record = s.trivial ? iter_stats::trivial_tests()
                            : tpd >= 0.0 ? iter_stats::stable_tests()
                                         : iter_stats::unstable_tests();
        // A copy, so that the state's address stays within this function.
        const IterStats::Counters counts = s.counts;
        record.add(counts);
    }
    ambiguous = s.max_kind > 1;
    if (ambiguous) raise_test_levels();
    return !s.trivial;
}

}  // namespace torquinal
