#include "fluid/a_2p_eos.h"

#include "base/missing.h"
#include "base/num_constants.h"
#include "command/keyword.h"
#include "fluid/charzation.h"
#include "fluid/iter_stats.h"
#include "io/error_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace torquinal {

namespace {

// 2.25 times the double-precision epsilon: the relative rounding of one cubic term.
constexpr double kEps = 4.996003610813204e-16;

inline double cubic(double a1, double a2, double a3, double x) { return ((x + a1) * x + a2) * x + a3; }

// Rounding bound of F at t.
inline double rounding(double a1, double a2, double a3, double t)
{
    const double at = std::fabs(t);
    return kEps * (((at + std::fabs(a1)) * at + std::fabs(a2)) * at + std::fabs(a3));
}

// |F'(t)| computed with its rounding allowance, as the solver uses it.
inline double slope_allowance(double a1, double a2, double t)
{
    const double at = std::fabs(t);
    return kEps * ((3.0 * at + 2.0 * std::fabs(a1)) * at + std::fabs(a2));
}

inline A_2P_EOS::C_Parms& rec(EOS_C_Parms& c) { return static_cast<A_2P_EOS::C_Parms&>(c); }
inline const A_2P_EOS::C_Parms& rec(const EOS_C_Parms& c)
{
    return static_cast<const A_2P_EOS::C_Parms&>(c);
}
inline const A_2P_EOS::T_Parms& trec(const EOS_C_Parms& c)
{
    return static_cast<const A_2P_EOS::T_Parms&>(*c.t_parms);
}

// ln(s1/s2)/(B (delta2 - delta1)), with its limit -1/s1 when B (delta2 - delta1) is 0.
inline double log_term_of(double s1, double s2, double B, double d21)
{
    const double denom = B * d21;
    return denom != 0.0 ? std::log(s1 / s2) / denom : -1.0 / s1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

A_2P_EOS::T_Parms::T_Parms(const Charzation* charz, double T_K, int n_components)
    : EOS_T_Parms(charz, T_K)
{
    n = n_components;
    block_ = std::make_unique<double[]>(size_t(storage_size()));
    c_hat = block_.get();
    b_hat = c_hat + n;
    a_hat = b_hat + n;
    mw = a_hat + long(n) * (n + 1) / 2;
}

long A_2P_EOS::T_Parms::storage_size() const { return long(n) * (n + 1) / 2 + 3L * n; }

void A_2P_EOS::T_Parms::assign(const EOS_T_Parms& source)
{
    if (const auto* same = dynamic_cast<const T_Parms*>(&source); same != nullptr && same->n == n)
        assign_all(*same);
    else
        EOS_T_Parms::assign(source);
}

void A_2P_EOS::T_Parms::assign_all(const T_Parms& source)
{
    EOS_T_Parms::assign(source);
    copy_doubles(source.block_.get(), block_.get(), std::min(storage_size(), source.storage_size()));
}

A_2P_EOS::C_Parms::C_Parms(T_Parms* t, ErrorList* errors) : EOS_C_Parms(t, errors)
{
    n = t != nullptr ? t->n : 0;
    psi_ = std::make_unique<double[]>(size_t(std::max(n, 1)));
    psi_hat = psi_.get();
}

void A_2P_EOS::C_Parms::assign(const EOS_C_Parms& source)
{
    if (const auto* same = dynamic_cast<const C_Parms*>(&source); same != nullptr)
        assign_all(*same);
    else
        EOS_C_Parms::assign(source);
}

void A_2P_EOS::C_Parms::assign_all(const C_Parms& source)
{
    if (this == &source) return;
    EOS_C_Parms::assign(source);
    a_mix_hat = source.a_mix_hat;
    b_mix_hat = source.b_mix_hat;
    c_mix_hat = source.c_mix_hat;
    A = source.A;
    B = source.B;
    C = source.C;
    inv_slope_small = source.inv_slope_small;
    inv_slope_large = source.inv_slope_large;
    inv_slope = source.inv_slope;
    s1 = source.s1;
    s2 = source.s2;
    log_term = source.log_term;
    copy_doubles(source.psi_hat, psi_hat, std::min(n, source.n));
}

// ---------------------------------------------------------------------------------------------
// Construction

A_2P_EOS::A_2P_EOS(double delta1, double delta2) : delta1_(delta1), delta2_(delta2)
{
    // x_c is the real root of x^3 = 3 p x + p (delta1 + delta2): the critical point's free
    // volume, where the cubic in v has a triple root.
    const double p = delta1 * delta2;
    const double r = std::cbrt(std::max(delta1, delta2) * p);
    critical_free_volume_ = p / r + r;
    omega_b_ = 1.0 / (3.0 * critical_free_volume_ + delta1 + delta2);
    omega_a_ = ((delta1 + delta2 + ((delta2 - delta1) * (delta2 - delta1) + p) * omega_b_) * omega_b_ + 1.0) / 3.0;
}

bool A_2P_EOS::can_calculate() const { return true; }

PtrTo<EOS_T_Parms> A_2P_EOS::make_t_parms(const Charzation& charz, double T_K) const
{
    auto* t = new T_Parms(&charz, T_K, charz.count());
    DynPtr<EOS_T_Parms> handle(t);
    fill_t_parms(*t);
    return handle;
}

PtrTo<EOS_C_Parms> A_2P_EOS::make_c_parms(EOS_T_Parms& t, ErrorList& errors) const
{
    return DynPtr<EOS_C_Parms>(new C_Parms(&static_cast<T_Parms&>(t), &errors));
}

void A_2P_EOS::fill_t_parms(T_Parms&) const {}

void A_2P_EOS::fill_common(T_Parms& t, const double* sqrt_a) const
{
    const Charzation& charz = *t.charzation;
    const bool bips = charz.has_bips();
    for (int i = 0; i < t.n; ++i) {
        const Compnent& c = charz.component(i);
        const double theta = c.tc * t.inverse_temperature;
        t.b_hat[i] = c.b_mod * omega_b_ * theta / c.pc;
        t.c_hat[i] = c.vtran * t.b_hat[i];
        t.mw[i] = c.mw;
        double* row = t.a_hat + long(i) * (i + 1) / 2;
        for (int j = 0; j < i; ++j) {
            const double k = bips ? charz.bip(i, j) : 0.0;
            row[j] = (1.0 - k) * sqrt_a[i] * sqrt_a[j];
        }
        row[i] = sqrt_a[i] * sqrt_a[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Composition

void A_2P_EOS::set_composition(EOS_C_Parms& cp, std::span<const double> x) const
{
    C_Parms& c = rec(cp);
    const T_Parms& t = trec(cp);
    const int n = std::min(c.n, int(x.size()));
    double* psi = c.psi_hat;
    double mw = 0.0, b_mix = 0.0, c_mix = 0.0;
    for (int i = 0; i < n; ++i) psi[i] = 0.0;
    // One pass over the packed triangle updates both psi_i and psi_j: psi_j gathers row j's
    // sum, then a_ij x_i for i = j + 1, j + 2, ... in turn. Rows go in pairs so that their two
    // sums run side by side; each sum and each psi_j still adds its terms in the same order.
    const double* row = t.a_hat;
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const double* row1 = row + i + 1;
        const double x0 = x[i];
        const double x1 = x[i + 1];
        double sum0 = row[i] * x0;
        double sum1 = row1[i + 1] * x1;
        for (int j = 0; j < i; ++j) {
            sum0 += row[j] * x[j];
            sum1 += row1[j] * x[j];
            psi[j] += row[j] * x0;
            psi[j] += row1[j] * x1;
        }
        sum1 += row1[i] * x0;
        psi[i] += sum0;
        psi[i] += row1[i] * x1;
        psi[i + 1] += sum1;
        mw += x0 * t.mw[i];
        b_mix += x0 * t.b_hat[i];
        c_mix += x0 * t.c_hat[i];
        mw += x1 * t.mw[i + 1];
        b_mix += x1 * t.b_hat[i + 1];
        c_mix += x1 * t.c_hat[i + 1];
        row = row1 + i + 2;
    }
    if (i < n) {
        const double xi = x[i];
        double sum = row[i] * xi;
        for (int j = 0; j < i; ++j) {
            sum += row[j] * x[j];
            psi[j] += row[j] * xi;
        }
        psi[i] += sum;
        mw += xi * t.mw[i];
        b_mix += xi * t.b_hat[i];
        c_mix += xi * t.c_hat[i];
    }
    double a_mix = 0.0;
    for (int i = 0; i < n; ++i) a_mix += x[i] * psi[i];
    c.mol_weight = mw;
    c.a_mix_hat = a_mix;
    c.b_mix_hat = b_mix;
    c.c_mix_hat = c_mix;
}

// ---------------------------------------------------------------------------------------------
// Cubic solver

double A_2P_EOS::root_uncertainty_estimate(double a1, double a2, double x, double h)
{
    const double d1 = std::fabs((2.0 * a1 + 3.0 * x) * x + a2);
    const double d2 = std::fabs(3.0 * x + a1);
    h = std::fabs(h);
    double e = d1 > h ? h / d1 : 1.0;
    if (e * e * d2 > h) e = std::sqrt(h / d2);
    if (e * e * e > h) e = std::cbrt(h);
    return x != 0.0 ? e / std::fabs(x) : e;
}

bool A_2P_EOS::solve_cubic(double a1, double a2, double a3, double lo, double hi, double& x,
                           double& g, double& unc, ErrorList* errors)
{
    if (lo > hi) return false;
    IterStats::Counters counts{};
    x = std::min(hi, std::max(lo, x));
    double before_last = 0.0, last = 0.0;
    double h = 0.0;
    for (int k = 0;; ++k) {
        ++counts[iter_stats::kEvaluations];
        const double ax = std::fabs(x);
        const double f = cubic(a1, a2, a3, x);
        g = std::fabs((3.0 * x + 2.0 * a1) * x + a2) +
            kEps * ((3.0 * ax + 2.0 * std::fabs(a1)) * ax + std::fabs(a2) + (3.0 * ax + std::fabs(a1)) * ax);
        h = rounding(a1, a2, a3, x);
        if (h >= std::fabs(f)) break;
        // A cycle of two: rounding makes the iteration jump between two neighbours.
        if (k >= 2 && x == before_last) break;
        if (f < 0.0)
            lo = x;
        else
            hi = x;
        if (kEps * (lo + hi) >= hi - lo) break;
        if (k >= 100) {
            if (errors != nullptr) errors->add_warning("Convergence failed in cubic equation solver");
            ++counts[iter_stats::kFailures];
            break;
        }
        double next = x - g * f / (g * g - (3.0 * x + a1) * f);
        ++counts[iter_stats::kHalley];
        if (!(next >= lo && next <= hi)) {
            next = x - f / g;
            ++counts[iter_stats::kNewton];
        }
        if (!(next >= lo && next <= hi)) {
            next = 0.5 * (lo + hi);
            ++counts[iter_stats::kBisections];
        } else {
            ++counts[iter_stats::kInside];
        }
        if (next == x) break;
        before_last = last;
        last = x;
        x = next;
    }
    unc = root_uncertainty_estimate(a1, a2, x, h);
    iter_stats::z_factor().add(counts);
    return true;
}

namespace {

// A root y of the cubic with the inverse of its slope and its uncertainty; the defaults are
// those of the trivial solution.
struct Root {
    double y = 1.0, k = 1.0, e = 0.0;
};

// The cubic F(y) = y^3 + a1 y^2 + a2 y + a3 of a composition record, the bracket [lo, hi] of
// its physical roots, and the smaller and larger roots found in it.
struct ZCubic {
    ZCubic(double a1, double a2, double a3, ErrorList* errors) : a1(a1), a2(a2), a3(a3), errors(errors) {}

    double a1;
    double a2;
    double a3;
    ErrorList* errors;
    double lo = 0.0;
    double hi = 0.0;
    Root small;
    Root large;
    bool found_small = false;
    bool found_large = false;
};

// The bracket of the roots that have a volume above the covolume and a positive pressure
// contribution: [uw/(A + uw), 1] for A > 0, else from 1 up to the smallest of the bounds that
// the sign of A allows.
void physical_bracket(ZCubic& z, double A, double u, double w, double uw)
{
    if (A > 0.0) {
        z.lo = uw / (A + uw);
        z.hi = 1.0;
    } else {
        z.lo = 1.0;
        z.hi = std::min(1.0 - A / std::max(u, w), 0.5 * (1.0 + std::sqrt(1.0 - 4.0 * A)));
        if (A + uw > 0.0) z.hi = std::min(z.hi, uw / (A + uw));
    }
}

// The root on [from, to], iterated from the previous root when that lies inside, else from
// `start`. False (root unchanged) when the bracket is empty.
bool bracketed(const ZCubic& z, double from, double to, double previous, double start, Root& root)
{
    double x = previous > from && previous < to ? previous : start;
    double g = 1.0, e = 0.0;
    if (!A_2P_EOS::solve_cubic(z.a1, z.a2, z.a3, from, to, x, g, e, z.errors)) return false;
    root = {x, 1.0 / g, e};
    return true;
}

// A root met exactly at a turning point: the slope there is rounding alone.
Root double_root(double a1, double a2, double a3, double t)
{
    const double at = std::fabs(t);
    return Root{t,
                1.0 / (kEps * ((3.0 * at + 2.0 * std::fabs(a1)) * at + std::fabs(a2) + std::fabs(3.0 * t + a1) * at)),
                A_2P_EOS::root_uncertainty_estimate(a1, a2, t, rounding(a1, a2, a3, t))};
}

// F increases everywhere (its slope at the inflection point s is not negative): one real
// root, at s when F(s) is rounding, else from the Newton step off s toward it.
void single_root(ZCubic& z, double s, double slope_s, double previous)
{
    const double fs = cubic(z.a1, z.a2, z.a3, s);
    const double hs = rounding(z.a1, z.a2, z.a3, s);
    const double gs = slope_s + slope_allowance(z.a1, z.a2, s);
    if (std::fabs(fs) <= hs) {
        z.small = {s, 1.0 / gs, A_2P_EOS::root_uncertainty_estimate(z.a1, z.a2, s, hs)};
        z.found_small = true;
    } else {
        const double t = s - fs / gs;
        double start;
        if (fs > 0.0) {
            z.hi = std::min(s, z.hi);
            start = std::max(z.lo, t);
        } else {
            z.lo = std::max(s, z.lo);
            start = std::min(z.hi, t);
        }
        z.found_small = bracketed(z, z.lo, z.hi, previous, start, z.small);
    }
    if (z.found_small) {
        z.large = z.small;
        z.found_large = true;
    }
}

// a1 < 0: the local maximum t1 and the local minimum t2 of F are positive. The smaller root
// lies below t1 when F(t1) >= 0 there, the larger above t2 when F(t2) <= 0; a turning point
// where F is rounding is a double root.
void roots_around_turning_points(ZCubic& z, double q, double previous_small, double previous_large)
{
    const double a1 = z.a1, a2 = z.a2, a3 = z.a3;
    const double t1 = a2 / q;    // local maximum
    const double t2 = q / 3.0;   // local minimum
    const double f1 = cubic(a1, a2, a3, t1);
    if (t1 >= z.lo && f1 >= 0.0) {
        if (f1 > rounding(a1, a2, a3, t1)) {
            z.found_small = bracketed(z, z.lo, t1, previous_small, z.lo, z.small);
        } else {
            z.small = double_root(a1, a2, a3, t1);
            z.found_small = true;
        }
    }
    if (t2 < z.lo) {
        z.found_large = bracketed(z, z.lo, z.hi, previous_large, z.hi, z.large);
    } else {
        const double f2 = cubic(a1, a2, a3, t2);
        if (f2 <= 0.0) {
            if (std::fabs(f2) > rounding(a1, a2, a3, t2)) {
                z.found_large = bracketed(z, t2, z.hi, previous_large, z.hi, z.large);
            } else {
                z.large = double_root(a1, a2, a3, t2);
                z.found_large = true;
            }
        }
    }
}

// F has turning points: the roots beside them; when only one is found it serves as both.
void roots_with_turning_points(ZCubic& z, double slope_s, double previous_small, double previous_large)
{
    const double D = std::sqrt(-3.0 * slope_s);
    const double q = D + std::fabs(z.a1);
    if (z.a1 >= 0.0) {
        // Both turning points at or left of 0 bar the local minimum: one positive root.
        const double lo2 = std::max(-z.a2 / q, z.lo);
        z.found_large = bracketed(z, lo2, z.hi, previous_large, z.hi, z.large);
    } else {
        roots_around_turning_points(z, q, previous_small, previous_large);
    }
    if (z.found_small && !z.found_large)
        z.large = z.small;
    else if (z.found_large && !z.found_small)
        z.small = z.large;
}

// Coefficients can be finite while the cubic's terms overflow where it is evaluated; a root
// then comes out at or below the covolume (y <= 0) or not finite, which no state of the model
// has. True when a root was found and every root found is usable.
bool roots_usable(ZCubic& z)
{
    const auto usable = [](const Root& r) { return r.y > 0.0 && std::isfinite(r.y); };
    if ((z.found_small && !usable(z.small)) || (z.found_large && !usable(z.large)))
        z.found_small = z.found_large = false;
    return z.found_small || z.found_large;
}

}  // namespace

void A_2P_EOS::solve_z(EOS_C_Parms& cp, int& request, int& label, int fallback) const
{
    C_Parms& c = rec(cp);
    const double P = c.pressure;
    const double A = P * c.a_mix_hat;
    const double B = P * c.b_mix_hat;
    c.A = A;
    c.B = B;
    c.C = P * c.c_mix_hat;
    const double u = delta1_ * B;
    const double w = delta2_ * B;
    const double uw = u * w;

    bool trivial = !(P > 0.0) || A == 0.0 || !(uw > 0.0);
    ZCubic z{u + w - 1.0, A + uw - u - w, -uw, c.errors};
    // At pressures or inverse temperatures so large that the cubic's terms overflow no root
    // can be formed: a failure of the arithmetic, not a result of the model.
    bool failed = !trivial && !std::isfinite(4.0 * (std::fabs(z.a1) + std::fabs(z.a2) + std::fabs(z.a3)));
    if (!failed && !trivial) {
        physical_bracket(z, A, u, w, uw);
        const double s = -z.a1 / 3.0;
        const double slope_s = (3.0 * s + 2.0 * z.a1) * s + z.a2;
        if (slope_s >= 0.0)
            single_root(z, s, slope_s, c.root);
        else
            roots_with_turning_points(z, slope_s, c.root_small, c.root_large);
        failed = !roots_usable(z);
    }
    if (failed && c.errors != nullptr)
        c.errors->add("Z-factor algorithm failed due to round-off errors", Severity::error);
    const Root small = failed || trivial ? Root{} : z.small;
    const Root large = failed || trivial ? Root{} : z.large;
    c.root_failed = failed;
    c.root_small = small.y;
    c.root_large = large.y;
    c.inv_slope_small = small.k;
    c.inv_slope_large = large.k;
    c.uncertainty_small = small.e;
    c.uncertainty_large = large.e;
    request = choose_root(c, request, fallback);
    label = phase_label(c);
}

int A_2P_EOS::choose_root(EOS_C_Parms& cp, int request, int fallback) const
{
    C_Parms& c = rec(cp);
    const double y1 = c.root_small, y2 = c.root_large;
    auto take = [&c](bool small) {
        c.root = small ? c.root_small : c.root_large;
        c.uncertainty = small ? c.uncertainty_small : c.uncertainty_large;
        c.inv_slope = small ? c.inv_slope_small : c.inv_slope_large;
    };
    if (y1 == y2) {
        take(true);
        // One root is liquid-like below the critical volume and vapour-like above it. One at the
        // critical volume to its own rounding (on the critical isochore, where the estimate of a
        // saturation search leaves a feed above its pseudo-critical temperature) lies on the
        // isotherm of a fluid above its critical temperature, a vapour unless a liquid-like root
        // is asked for: its last bits, which the order of the mixing sums decides, do not count.
        const double critical = critical_free_volume_ * c.B;
        if (std::fabs(y1 - critical) > c.uncertainty_small * y1) return y1 < critical ? -1 : 1;
        return request < 0 ? -1 : 1;
    }
    if (request < 0) {
        take(true);
        return -2;
    }
    if (request > 0) {
        take(false);
        return 2;
    }
    const double u = delta1_ * c.B, w = delta2_ * c.B;
    const double L1 = std::log(y1 / y2);
    const double L2 = c.A / (c.B * (delta2_ - delta1_)) *
                      std::log((y1 + u) * (y2 + w) / ((y1 + w) * (y2 + u)));
    const double dG = (y1 - y2) - L1 + L2;
    bool small;
    if (fallback != 0 &&
        (std::fabs(L1) + (y1 + y2) + std::fabs(L2)) * root_tie_tolerance + c.uncertainty_small +
                c.uncertainty_large >= std::fabs(dG))
        small = fallback < 0;
    else
        small = dG <= 0.0;
    take(small);
    return small ? -2 : 2;
}

int A_2P_EOS::phase_label(const EOS_C_Parms& cp) const
{
    const C_Parms& c = rec(cp);
    const bool vapour = 3.0 * c.root > 1.0 - (delta1_ + delta2_) * c.B;
    const int size = c.root_small != c.root_large ? 2 : 1;
    return vapour ? size : -size;
}

double A_2P_EOS::shift_term(const EOS_C_Parms& cp) const
{
    const C_Parms& c = rec(cp);
    return c.B - c.C;
}

double A_2P_EOS::translation_term(const EOS_T_Parms& tp, std::span<const double> x, double P_Pa) const
{
    const T_Parms& t = static_cast<const T_Parms&>(tp);
    const std::size_t n = std::min(x.size(), std::size_t(t.n));
    double sum = 0.0, c_mix = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += x[i];
        c_mix += x[i] * t.c_hat[i];
    }
    return sum > 0.0 ? c_mix / sum * P_Pa : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Fugacity family

void A_2P_EOS::ln_fugacity(EOS_C_Parms& cp, std::span<double> lnphi) const
{
    C_Parms& c = rec(cp);
    const T_Parms& t = trec(cp);
    const double y = c.root;
    const double s1 = y + delta1_ * c.B;
    const double s2 = y + delta2_ * c.B;
    const double l = log_term_of(s1, s2, c.B, delta2_ - delta1_);
    c.s1 = s1;
    c.s2 = s2;
    c.log_term = l;
    const double ln_y = std::log(y);
    const double f = 2.0 * c.pressure * l;
    const double cb = c.b_mix_hat != 0.0 ? c.A * (y / (s1 * s2) + l) / c.b_mix_hat : 0.0;
    const int n = std::min(c.n, int(lnphi.size()));
    for (int i = 0; i < n; ++i) lnphi[i] = f * c.psi_hat[i] - cb * t.b_hat[i] - ln_y;
}

bool A_2P_EOS::ln_fugacity_extended(const EOS_C_Parms& cp, std::span<const long double> x,
                                    std::span<long double> lnphi) const
{
    using ld = long double;
    const C_Parms& c = rec(cp);
    const T_Parms& t = trec(cp);
    const int n = std::min({c.n, int(x.size()), int(lnphi.size())});
    // psi_i = sum_j a_hat_ij x_j into lnphi, from the packed triangle.
    for (int i = 0; i < n; ++i) lnphi[i] = 0.0L;
    const double* row = t.a_hat;
    for (int i = 0; i < n; ++i, row += i) {
        ld sum = 0.0L;
        for (int j = 0; j < i; ++j) {
            sum += ld(row[j]) * x[j];
            lnphi[j] += ld(row[j]) * x[i];
        }
        lnphi[i] += sum + ld(row[i]) * x[i];
    }
    ld a_mix = 0.0L, b_mix = 0.0L;
    for (int i = 0; i < n; ++i) {
        a_mix += x[i] * lnphi[i];
        b_mix += x[i] * ld(t.b_hat[i]);
    }
    const ld P = c.pressure;
    const ld A = P * a_mix, B = P * b_mix;
    const ld u = delta1_ * B, w = delta2_ * B;
    const ld a1 = u + w - 1.0L, a2 = A + u * w - u - w, a3 = -u * w;
    // Newton's method on the cubic from the record's root, which lies within the rounding of
    // doubles of the extended one: two steps reach the extended rounding unless the slope
    // there is itself rounding (a double root).
    ld y = c.root;
    for (int step = 0; step < 3; ++step) {
        const ld f = ((y + a1) * y + a2) * y + a3;
        const ld g = (3.0L * y + 2.0L * a1) * y + a2;
        if (!(g != 0.0L)) return false;
        y -= f / g;
    }
    if (!(y > 0.0L) || !(std::fabs(y - ld(c.root)) <= 1e-9L * y)) return false;
    const ld s1 = y + u, s2 = y + w;
    const ld denom = B * ld(delta2_ - delta1_);
    const ld l = denom != 0.0L ? std::log(s1 / s2) / denom : -1.0L / s1;
    const ld f = 2.0L * P * l;
    const ld cb = b_mix != 0.0L ? A * (y / (s1 * s2) + l) / b_mix : 0.0L;
    const ld ln_y = std::log(y);
    bool finite = true;
    for (int i = 0; i < n; ++i) {
        lnphi[i] = f * lnphi[i] - cb * ld(t.b_hat[i]) - ln_y;
        finite = finite && std::isfinite(lnphi[i]);
    }
    return finite;
}

void A_2P_EOS::ln_fugacity_dlnp(const EOS_C_Parms& cp, std::span<double> v, bool subtract) const
{
    const C_Parms& c = rec(cp);
    const T_Parms& t = trec(cp);
    const double P = c.pressure, y = c.root, k = c.inv_slope, A = c.A, B = c.B;
    const double d = delta1_ / c.s1 + delta2_ / c.s2;
    const double cp_ = -2.0 * P * y * k;
    const double c0 = A * k * (1.0 - B * d);
    const double cbv = A * d * y * P * k;
    const int n = std::min(c.n, int(v.size()));
    if (subtract)
        for (int i = 0; i < n; ++i) v[i] -= cp_ * c.psi_hat[i] + c0 + cbv * t.b_hat[i];
    else
        for (int i = 0; i < n; ++i) v[i] = cp_ * c.psi_hat[i] + c0 + cbv * t.b_hat[i];
}

void A_2P_EOS::ln_fugacity_dn(const EOS_C_Parms& cp, std::span<double> M) const
{
    const C_Parms& c = rec(cp);
    const T_Parms& t = trec(cp);
    const double P = c.pressure, y = c.root, s1 = c.s1, s2 = c.s2;
    const double f = 2.0 * P * c.log_term;
    const double g = c.A * c.inv_slope;
    const double e = 2.0 * P * c.inv_slope;
    const double o = -(1.0 / s1 + 1.0 / s2) * g * y;
    const double z = -(delta2_ / s2 + delta1_ / s1) * g * P;
    const double t0 = c.b_mix_hat != 0.0 ? 1.0 / c.b_mix_hat : 0.0;
    const double uu = (f * c.a_mix_hat + 4.0 * g * y + o) * t0 * t0;
    const double tt = ((1.0 - 2.0 * y) * e - f) * t0;
    const double vv = -2.0 * e * y * P / (s1 * s2);
    const int n = c.n;
    if (M.size() < size_t(n) * size_t(n + 1) / 2) return;
    double* out = M.data();
    const double* arow = t.a_hat;
    for (int j = 0; j < n; ++j) {
        const double pj = c.psi_hat[j], bj = t.b_hat[j];
        const double Bj = pj * tt + z + bj * uu;
        const double Aj = pj * e + o + bj * z;
        const double Vj = vv * pj + e + bj * tt;
        for (int k = 0; k <= j; ++k)
            out[k] = Vj * c.psi_hat[k] + Aj + Bj * t.b_hat[k] + f * arow[k];
        out += j + 1;
        arow += j + 1;
    }
}

void A_2P_EOS::root_gibbs_energies(const EOS_C_Parms& cp, double& g_small, double& g_large) const
{
    const C_Parms& c = rec(cp);
    const double u = delta1_ * c.B, w = delta2_ * c.B;
    auto g = [&](double y) {
        const double s1 = y + u, s2 = y + w;
        return -std::log(y) + c.A * log_term_of(s1, s2, c.B, delta2_ - delta1_) - c.A * y / (s1 * s2);
    };
    g_small = g(c.root_small);
    g_large = c.root_large == c.root_small ? g_small : g(c.root_large);
}

void A_2P_EOS::add_pressure_term(const EOS_C_Parms& cp, std::span<double> lnphi, double factor) const
{
    const C_Parms& c = rec(cp);
    const T_Parms& t = trec(cp);
    const double fp = factor * c.pressure;
    const int n = std::min(c.n, int(lnphi.size()));
    for (int i = 0; i < n; ++i) lnphi[i] += fp * (t.b_hat[i] - t.c_hat[i]);
}

bool A_2P_EOS::above_critical_ratio(const EOS_C_Parms& cp) const
{
    const C_Parms& c = rec(cp);
    return c.a_mix_hat * omega_b_ > c.b_mix_hat * omega_a_;
}

bool A_2P_EOS::is_denser(const EOS_C_Parms& c1, const EOS_C_Parms& c2) const
{
    return c1.mol_weight * translated_z(c2) >= c2.mol_weight * translated_z(c1);
}

bool A_2P_EOS::has_smaller_volume(const EOS_C_Parms& c1, const EOS_C_Parms& c2) const
{
    return translated_z(c2) >= translated_z(c1);
}

double A_2P_EOS::parameter(const char* name) const
{
    if (name == nullptr) return kMissing;
    if (keyword_compare(name, "a") == 0) return omega_a_;
    if (keyword_compare(name, "b") == 0) return omega_b_;
    return kMissing;
}

// ---------------------------------------------------------------------------------------------
// Default model hooks (Soave-type alpha functions)

void A_2P_EOS::fill_soave_alpha(T_Parms& t) const
{
    // The cut at 0 leaves a component far above its critical temperature without attraction.
    std::vector<double> sqrt_a(size_t(std::max(t.n, 1)), 0.0);
    for (int i = 0; i < t.n; ++i) {
        const Compnent& c = t.charzation->component(i);
        const double theta = c.tc * t.inverse_temperature;
        const double factor = 1.0 + m_of_omega(c.af) * (1.0 - std::sqrt(1.0 / theta));
        sqrt_a[i] = std::sqrt(omega_a_ * c.a_mod * theta * theta / c.pc) * std::max(factor, 0.0);
    }
    fill_common(t, sqrt_a.data());
}

double A_2P_EOS::m_of_omega(double) const { return 1.0; }

double A_2P_EOS::dm_domega(double) const { return 0.0; }

double A_2P_EOS::omega_upper() const { return DBL_MAX; }

void A_2P_EOS::sqrt_alpha(double Tr, double omega, double& sqrt_a, double& beta) const
{
    const double m = m_of_omega(omega);
    const double sq = std::sqrt(Tr);
    sqrt_a = 1.0 + m * (1.0 - sq);
    if (sqrt_a > 0.0) {
        beta = -0.5 * m * sq;
    } else {
        sqrt_a = 0.0;
        beta = 0.0;
    }
}

void A_2P_EOS::omega_from_slope(double gr, double st, double& omega, double& Tr) const
{
    const double mt = -2.0 * gr * st;
    const double upper_omega = omega_upper();
    if (upper_omega < DBL_MAX && mt >= m_of_omega(upper_omega)) {
        omega = upper_omega;
    } else {
        // Newton on m(omega) = mt, kept inside a bracket that the residual's sign narrows.
        double om = 0.49, lo = -DBL_MAX, hi = upper_omega;
        for (int pass = 0; pass < 200; ++pass) {
            const double residual = m_of_omega(om) - mt;
            if (!(std::fabs(dm_domega(om) * machine_tolerance * om) < std::fabs(residual))) break;
            if (residual > 0.0)
                hi = om;
            else
                lo = om;
            double next = om - residual / std::max(dm_domega(om), machine_tolerance);
            if (!(next > lo && next < hi)) {
                // Without a lower bound yet, step down by a unit instead of halving to -DBL_MAX.
                const double mid = lo == -DBL_MAX ? std::min(om, hi) - 1.0
                                 : hi == DBL_MAX ? om + 1.0
                                                 : 0.5 * (lo + hi);
                if (lo != -DBL_MAX && hi != DBL_MAX && std::fabs(mid) * machine_tolerance >= mid - lo) {
                    om = mid;
                    break;
                }
                next = mid;
            }
            om = next;
        }
        omega = om;
    }
    Tr = (mt + gr) * (mt + 1.0) > 0.0 ? ((mt + 1.0) / (mt + gr)) * ((mt + 1.0) / (mt + gr)) : 0.0;
}

void A_2P_EOS::complete_tc_ratio(Compnent& c) const
{
    if (c.eos_tc_ratio > 0.0) return;
    if (c.a_mod != c.b_mod && c.a_mod > 0.0 && c.b_mod > 0.0) {
        const double m = m_of_omega(c.af);
        const double r = std::max(m + 1.0, 0.0) / std::max(std::sqrt(c.b_mod / c.a_mod) + m, 0.1);
        c.eos_tc_ratio = r * r;
    } else {
        c.eos_tc_ratio = 1.0;
    }
}

void A_2P_EOS::complete_pc_ratio(Compnent& c) const
{
    if (c.eos_pc_ratio > 0.0) return;
    c.eos_pc_ratio = (c.eos_tc_ratio > 0.0 && c.b_mod > 0.0) ? c.eos_tc_ratio / c.b_mod : 1.0;
}

void A_2P_EOS::complete_defaults(Compnent& c) const
{
    complete_tc_ratio(c);
    complete_pc_ratio(c);
}

}  // namespace torquinal
