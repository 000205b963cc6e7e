#include "equil/saturation_search.h"

#include "base/num_constants.h"
#include "equil/ldlt.h"
#include "equil/solver_conventions.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <span>

namespace torquinal {

// -------------------------------------------------------------------------------------------
// Saturation points near a critical point

namespace {

// Where no saturation point was verified, the saturation equations are solved for directly
// only when the feed's smallest scaled Gibbs-Hessian eigenvalue is within this of 0: next to
// a critical point (it is 1 for an ideal gas; a few hundredths at the CO2-propane binaries'
// narrow windows, tenths on ordinary fluids away from them).
constexpr double kNearCriticalLambda = 0.1;

// The critical direction by inverse iteration: this many passes.
constexpr int kCriticalDirectionPasses = 12;
// Newton steps of the saturation equations at one s, and secant steps on s.
constexpr int kNearCriticalNewtonSteps = 40;
constexpr int kNearCriticalSecantSteps = 20;
// Largest change of ln P and of any ln K in one Newton step.
constexpr double kMaxLnPStep = 0.05;
constexpr double kMaxLnKStep = 0.5;
// The sum condition is sampled at s = +-kSampleScale times these factors and fitted by a
// quartic: there its value stands well clear of rounding, which swamps it close to s = 0.
constexpr double kSampleScale = 0.01;
constexpr double kSampleFactors[] = {1.0, 1.5, 2.0, 3.0, 4.0, 6.0};
constexpr int kSampleDegree = 4;
// A search that follows a curve from starts of its own (an envelope's, which asks for no
// narrow-window search) fits a root left uncertain well inside its gap once more, from the same
// factors at kCloseSampleScale.
constexpr double kCloseSampleScale = 0.001;
// A search that asks for the narrow-window search fits such a root again, and also finds one
// where the equations solve on one side of s = 0 only a few thousandths out (just past a
// critical point), from samples closer in, at each of these scales in turn: kCloseSamples
// factors on each side from 1/6 to 1 in geometric steps, so that the innermost stand at 0.001
// and 0.0003, where sigma (some 1e-13 there a few thousandths of a kelvin from a critical
// point) still stands clear of rounding (about 1e-15). Over the wider span relative to the
// root the fit needs the higher degree, and the more samples to even out their rounding.
constexpr double kCloseSampleScales[] = {0.006, 0.0018};
// A fit at a scale but the last is taken only when every sample solved (no fold of the
// solution, where g turns with a square root that no polynomial follows, lies within its span)
// and its root lies no deeper in the gap than this share of the innermost samples' distance
// from s = 0; else the closer scale is fitted, and judged also by its distance from the root of
// a wider fit whose samples all solved. A root that only these fits find is kept only when
// resolved (closer than some 0.1 mK to a critical point the two scales disagree).
constexpr double kDeepestRootShare = 0.1;
constexpr int kCloseSamples = 16;
constexpr int kCloseSampleDegree = 6;
const std::array<double, kCloseSamples> kCloseSampleFactors = [] {
    std::array<double, kCloseSamples> f{};
    for (int k = 0; k < kCloseSamples; ++k) f[std::size_t(k)] = std::pow(6.0, double(k) / (kCloseSamples - 1) - 1.0);
    return f;
}();
constexpr int kMostSamples = 2 * std::max(int(std::size(kSampleFactors)), kCloseSamples);
// The fewest samples on each side that a fit is made from.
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
    double scan_rounding = 0.0;  // the width about the scan's root where rounding sets sigma's sign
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
    bool root_by_fit(double scale, std::span<const double> factors, int degree, double& s_root, double& uncertainty,
                     int* solved = nullptr);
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
// clear of rounding, and its root between them taken (by a polynomial of the degree given, and
// by one of the next degree to judge the fit); the samples at s = +-scale times the factors,
// which grow to the largest; the number of samples solved in solved. False when fewer than
// four samples on a side can be solved or the polynomial has no root there.
bool CriticalRefinement::root_by_fit(double scale, std::span<const double> factors, int degree, double& s_root,
                                     double& uncertainty, int* solved)
{
    double t[kMostSamples], g[kMostSamples], w[kMostSamples];
    int m = 0;
    int sides[2] = {0, 0};
    for (double factor : factors) {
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
    if (solved) *solved = m;
    if (sides[0] < kSamplesPerSide || sides[1] < kSamplesPerSide) return false;
    double c[kCloseSampleDegree + 1], c_next[kCloseSampleDegree + 2];
    fit_rational_least_squares(t, g, w, m, degree, 0, c);
    fit_rational_least_squares(t, g, w, m, degree + 1, 0, c_next);
    const double span = factors.back();
    const double r = polynomial_root(c, degree, span, span);
    const double r_next = polynomial_root(c_next, degree + 1, span, span);
    if (std::isnan(r)) return false;
    s_root = r * scale;
    uncertainty = std::isnan(r_next) ? HUGE_VAL : std::fabs(r_next - r) * scale;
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
    // The bracket closes to any width, but sigma tells its sign only where it stands clear of
    // rounding: within kSigmaRounding over its slope (that of g between the samples, times
    // s^3) of the root its sign may be noise.
    const double slope = std::fabs((g2 - g1) / (s2 - s1)) * std::fabs(root * root * root);
    scan_rounding = slope > 0.0 ? kSigmaRounding / slope : HUGE_VAL;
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
        bool have_root = c.root_by_fit(kSampleScale, kSampleFactors, kSampleDegree, s_root, uncertainty);
        // The scan's root is judged also by the rounding about it, which may leave its
        // bracket on noise.
        double judged = uncertainty;
        if (!have_root && cell->seek_narrow_window && c.root_by_scan(s_root, uncertainty)) {
            have_root = true;
            judged = std::max(uncertainty, c.scan_rounding);
        }
        // A root well inside the samples' gap that is left uncertain, or none found: the
        // samples are taken again closer to s = 0, where sigma still stands clear of rounding.
        double s_close = 0.0, u_close = 0.0;
        if (cell->seek_narrow_window) {
            double gap = kSampleScale * kSampleFactors[0];
            double s_wide = std::nan("");
            double s_near = s_root;  // where the root is best known to lie
            const int last = int(std::size(kCloseSampleScales)) - 1;
            for (int i = 0; i <= last; ++i) {
                if (have_root && !(judged > kResolvedLnK && std::fabs(s_near) < gap)) break;
                const double scale = kCloseSampleScales[i];
                gap = scale * kCloseSampleFactors[0];
                int solved = 0;
                if (!c.root_by_fit(scale, kCloseSampleFactors, kCloseSampleDegree, s_close, u_close, &solved)) continue;
                const bool complete = solved == 2 * kCloseSamples;
                s_near = s_close;
                if (i < last && (!complete || std::fabs(s_close) < kDeepestRootShare * gap)) {
                    if (complete) s_wide = s_close;
                    continue;
                }
                if (!std::isnan(s_wide)) u_close = std::max(u_close, std::fabs(s_close - s_wide));
                if (have_root ? u_close < judged : u_close <= kResolvedLnK) {
                    s_root = s_close;
                    uncertainty = judged = u_close;
                    have_root = true;
                }
            }
        } else if (have_root && uncertainty > kResolvedLnK && std::fabs(s_root) < kSampleScale &&
                   c.root_by_fit(kCloseSampleScale, kSampleFactors, kSampleDegree, s_close, u_close) &&
                   u_close < uncertainty) {
            s_root = s_close;
            uncertainty = u_close;
        }
        if (!have_root) return c.failed();
    }
    if (std::fabs(s_root) >= kSecantFrom && !c.root_by_secant(s_root, uncertainty)) return c.failed();
    if (!(uncertainty <= kUncertainLnK)) return c.failed();

    // The saturation point at the root.
    double sigma = 0.0;
    if (!c.solve_at(s_root, sigma)) return c.failed();
    c.keep_saturation_point();
    return uncertainty <= kResolvedLnK ? NearCritical::resolved : NearCritical::uncertain;
}

// -------------------------------------------------------------------------------------------
// The search's points solved for directly near a critical point

namespace sat_search {

// Close to a critical point the iteration from a start collapses onto the feed, and the full
// search would only close a bracket of pressures on a point it then solves for directly: the
// point next to the start is solved for directly instead, and kept when, as a settled start
// must, it finds no phase more stable than its incipient one.
bool SaturationSearch::refine_from_start(const SaturationStart* start)
{
    if (!usable_start(start) || !start->solve_near_critical) return false;
    // The start's ln K of the solver's components (the work area has room for them while
    // some components are absent).
    EOSolver::ScratchMark mark(sv);
    const double* ln_k_start = start->ln_k.data();
    if (sv.cell_index != nullptr) {
        double* gathered = sv.take(n);
        sv.gather(start->ln_k.data(), gathered);
        ln_k_start = gathered;
    }
    int imin = 0, imax = 0;
    find_min_max(ln_k_start, n, imin, imax);
    if (!(ln_k_start[imax] - ln_k_start[imin] <= kNearCriticalSpan)) return false;
    double& P = *sv.pressure;
    const double p_entry = P;
    P = start->pressure;
    for (PhaseRec* phase : {&sv.feed, &sv.liquid, &sv.vapor}) sv.eos->set_pressure(*phase->parms, P);
    sv.vapor.root_kind = start->root_kind;
    return keep_if_stable(sv.refine_near_critical(ln_k_start, kind), p_entry);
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
    return keep_if_stable(sv.refine_near_critical(test_ln_k, kind), p_entry);
}

// Close to a critical point the incipient phase found is the feed itself, or too close to it
// for the iterations to tell its digits: it is solved for directly. A refined point replaces
// the saved one.
void SaturationSearch::refine(const double* start)
{
    const EOSolver::NearCritical r = sv.refine_near_critical(start, kind);
    if (r != EOSolver::NearCritical::failed) keep_refined(r);
}

// A point solved for directly is the saturation point found when it finds no phase more
// stable than its incipient one; else the pressure goes back to p_entry.
bool SaturationSearch::keep_if_stable(EOSolver::NearCritical r, double p_entry)
{
    double& P = *sv.pressure;
    double t3 = 0.0;
    if (r == EOSolver::NearCritical::failed || !pair_is_stable(t3)) {
        P = p_entry;
        return false;
    }
    keep_refined(r);
    unstable_at(P, 0.0);
    p_last = P;
    sat_tpd = 0.0;
    return true;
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

}  // namespace sat_search

}  // namespace torquinal
