/*
 * Models molecular weight as a three-parameter Gamma density cut off below BMW and splits it into
 * intervals. The constructor solves for the scale beta that gives the wanted mean, caches the
 * integral record at BMW and derives the normalisers from it; the later methods only read these.
 * The incomplete Gamma values at one molecular weight come from integrals. From there, amounts
 * goes from given boundaries to fractions and averages, while find_mw_boundaries goes from given
 * fractions to boundaries by Newton steps on the tail fraction.
 */
#include "fluid/gamma_dis.h"

#include "base/num_constants.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace torquinal {

std::string BadGamma::meaning() const
{
    return "Gamma distribution parameters that define no distribution were used.";
}

// Each range of x has its own expansion: around 1 and 2 up to 4, around 4 up to 12, and Stirling's
// formula beyond. The factors xm1 and xm2 stand outside the fractions, so the result is exactly
// zero at x = 1 and x = 2 and keeps its relative accuracy near them.
double ln_gamma(double x)
{
    static constexpr double d1 = -5.772156649015328605195174e-1;
    static constexpr double p1[8] = {
        4.945235359296727046734888e0, 2.018112620856775083915565e2,
        2.290838373831346393026739e3, 1.131967205903380828685045e4,
        2.855724635671635335736389e4, 3.848496228443793359990269e4,
        2.637748787624195437963534e4, 7.225813979700288197698961e3};
    static constexpr double q1[8] = {
        6.748212550303777196073036e1, 1.113332393857199323513008e3,
        7.738757056935398733233834e3, 2.763987074403340708898585e4,
        5.499310206226157329794414e4, 6.161122180066002127833352e4,
        3.635127591501940507276287e4, 8.785536302431013170870835e3};
    static constexpr double d2 = 4.227843350984671393993777e-1;
    static constexpr double p2[8] = {
        4.974607845568932035012064e0, 5.424138599891070494101986e2,
        1.550693864978364947665077e4, 1.847932904445632425417223e5,
        1.088204769468828767498470e6, 3.338152967987029735917223e6,
        5.106661678927352456275255e6, 3.074109054850539556250927e6};
    static constexpr double q2[8] = {
        1.830328399370592604055942e2, 7.765049321445005871323047e3,
        1.331903827966074194402448e5, 1.136705821321969608938755e6,
        5.267964117437946917577538e6, 1.346701454311101692290052e7,
        1.782736530353274213975932e7, 9.533095591844353613395747e6};
    static constexpr double d4 = 1.791759469228055000094023e0;
    static constexpr double p4[8] = {
        1.474502166059939948905062e4, 2.426813369486704502836312e6,
        1.214755574045093227939592e8, 2.663432449630976949898078e9,
        2.940378956634553899906876e10, 1.702665737765398868392998e11,
        4.926125793377430887588120e11, 5.606251856223951465078242e11};
    static constexpr double q4[8] = {
        2.690530175870899333379843e3, 6.393885654300092398984238e5,
        4.135599930241388052042842e7, 1.120872109616147941376570e9,
        1.488613728678813811542398e10, 1.016803586272438228077304e11,
        3.417476345507377132798597e11, 4.463158187419713286462081e11};
    static constexpr double c[7] = {
        -1.910444077728e-03, 8.4171387781295e-04, -5.952379913043012e-04,
        7.93650793500350248e-04, -2.777777777777681622553e-03,
        8.333333333333333331554247e-02, 5.7083835261e-03};
    static constexpr double ln_sqrt_2pi = 0.9189385332046727417803297;
    static constexpr double pnt68 = 0.6796875;
    static constexpr double eps = kDoubleEpsilon;
    static constexpr double frtbig = 2.25e76;

    // Horner evaluation of both polynomials in one pass; den starts as the leading coefficient of
    // a denominator one degree above the numerator.
    auto rational = [](const double* p, const double* q, double z, double den) {
        double num = 0.0;
        for (int i = 0; i < 8; ++i) {
            num = num * z + p[i];
            den = den * z + q[i];
        }
        return num / den;
    };

    if (x <= eps) return -std::log(x);
    if (x <= 1.5) {
        // Below 0.68 the form around 1 is applied to x itself, with ln x moved
        // out: ln Gamma(x) = ln Gamma(x + 1) - ln x.
        double corr = 0.0;
        double xm1;
        if (x < pnt68) {
            corr = -std::log(x);
            xm1 = x;
        } else {
            xm1 = (x - 0.5) - 0.5;
        }
        if (x <= 0.5 || x >= pnt68) return corr + xm1 * (d1 + xm1 * rational(p1, q1, xm1, 1.0));
        // Between 0.5 and 0.68 the expansion around 2 serves: x = 0.6 gives xm2 = -0.4, the offset
        // of x + 1 = 1.6 from 2, and corr = -ln 0.6 leads back from x + 1 to x.
        const double xm2 = (x - 0.5) - 0.5;
        return corr + xm2 * (d2 + xm2 * rational(p2, q2, xm2, 1.0));
    }
    if (x <= 4.0) {
        const double xm2 = x - 2.0;
        return xm2 * (d2 + xm2 * rational(p2, q2, xm2, 1.0));
    }
    if (x <= 12.0) {
        const double xm4 = x - 4.0;
        return d4 + xm4 * rational(p4, q4, xm4, -1.0);
    }
    // The correction series in 1/x^2 is negligible beyond frtbig, where res stays zero.
    double res = 0.0;
    if (x <= frtbig) {
        res = c[6];
        const double xsq = x * x;
        for (int i = 0; i < 6; ++i) res = res / xsq + c[i];
    }
    res /= x;
    const double lnx = std::log(x);
    return res + ln_sqrt_2pi - 0.5 * lnx + x * (lnx - 1.0);
}

namespace {

// 2^52: the density reported at the origin of a distribution with shape < 1,
// where the true density is infinite.
constexpr double kInfiniteDensity = 4503599627370496.0;
constexpr double kBetaTolerance = 1000.0 * kDoubleEpsilon;
constexpr double kFractionTolerance = 10.0 * kDoubleEpsilon;
// exp(-708.396...) is the smallest normal double: no tail is left beyond.
constexpr double kTailEnd = 708.3964185322641;

}  // namespace

// The order matters: integrals reads beta_ and ln_gamma_alpha_, so both must be set before it is
// called. at_bmw_ must be recomputed after each change of beta_, since the normalisers and the
// later methods rely on the two matching.
GammaDis::GammaDis(double alpha, double amw, double bmw, double zmw, ErrorList& errors)
    : alpha_(alpha), amw_(amw), bmw_(bmw), zmw_(zmw)
{
    // The negated test also rejects NaN in any of the four parameters, since comparisons with NaN
    // are false.
    if (!(alpha > 0.0 && amw > 0.0 && zmw < amw && bmw < amw)) throw BadGamma{};
    ln_gamma_alpha_ = ln_gamma(alpha);
    const double d = amw - zmw;
    const double e = bmw - zmw;
    if (zmw >= bmw) {
        // Nothing is cut off here, so the plain mean ZMW + alpha beta gives beta directly: alpha =
        // 2, ZMW = 100 and AMW = 200 give beta = 50.
        beta_ = d / alpha;
        integrals(bmw, at_bmw_, errors);
    } else if (alpha == 1.0) {
        // Exponential: memoryless, so the mean above BMW is BMW + beta.
        beta_ = amw - bmw;
        integrals(bmw, at_bmw_, errors);
    } else {
        beta_ = (amw - bmw) / alpha;
        integrals(bmw, at_bmw_, errors);
        bool converged = false;
        for (int step = 0; step < 100; ++step) {
            const double g = at_bmw_.q_alpha;
            const double h = at_bmw_.q_alpha1;
            if (g > 0.0 && h > 0.0) {
                const double a = alpha * h / g;
                const double r = beta_ * a - d;
                if (std::fabs(r) <= kBetaTolerance * d) {
                    converged = true;
                    break;
                }
                // d(beta A)/d beta = A (1 + E (p1/h - p/g)), since cb = E/beta.
                double s = -r / (a * (1.0 + e * (at_bmw_.density1 / h - at_bmw_.density / g)));
                // One step may at most double beta or halve it, which keeps beta positive.
                s = std::min(s, beta_);
                s = std::max(s, -beta_ / 2.0);
                beta_ += s;
            } else {
                // No tail is left at BMW for this beta, so there is no ratio to work with; a
                // larger beta stretches the distribution towards BMW.
                beta_ *= 2.0;
            }
            integrals(bmw, at_bmw_, errors);
        }
        if (!converged) {
            std::ostringstream msg;
            msg << "\"Beta\" parameter iterations failed to converge (alpha = " << alpha
                << ", ZMW = " << zmw << ", BMW = " << bmw << ", AMW = " << amw << ")";
            // Not fatal: the object keeps the last beta and its matching record.
            errors.add_warning(msg.str());
        }
    }
    beta_alpha_ = beta_ * alpha_;
    const double q = at_bmw_.q_alpha;
    mole_norm_ = q != 0.0 ? 1.0 / q : 0.0;
    const double mass = beta_alpha_ * at_bmw_.q_alpha1 + zmw_ * q;
    mass_norm_ = mass != 0.0 ? 1.0 / mass : 0.0;
}

void GammaDis::integrals(double mw, GammaIntegrals& rec, ErrorList& errors) const
{
    const double x = mw - zmw_;
    const double alpha = alpha_;
    double pa, qa, pa1, qa1, p, p1;
    if (x <= 0.0) {
        pa = pa1 = 0.0;
        qa = qa1 = 1.0;
        p1 = 0.0;
        p = alpha > 1.0 ? 0.0 : (alpha < 1.0 ? kInfiniteDensity : 1.0 / beta_);
    } else if (alpha == 1.0) {
        const double c = x / beta_;
        const double e = std::exp(-c);
        qa = e;
        qa1 = e * (1.0 + c);
        pa = 1.0 - e;
        pa1 = 1.0 - qa1;
        p = e / beta_;
        p1 = p * c;
    } else {
        const double c = x / beta_;
        // a = c^alpha exp(-c) / Gamma(alpha), formed through logarithms so that large powers do
        // not overflow. Both branches use P(alpha + 1, c) = P(alpha, c) - a / alpha, so one
        // summation serves both shapes.
        const double a = std::exp(alpha * std::log(c) - c - ln_gamma_alpha_);
        bool converged = false;
        // The series converges quickly for small c, the continued fraction for large c. Each gives
        // its own tail directly and the other as the complement.
        if (c < alpha + 1.0) {
            // Series for the lower function, summed in pairs of terms.
            double t = c / (alpha * (alpha + 1.0));
            // The sum starts at the second term, because the first, 1 / alpha, belongs to P(alpha,
            // c) alone. For alpha = 2 and c = 1, a = 0.3679 and s reaches 0.2183, so pa1 = 0.0803
            // and pa = 0.1839 + 0.0803 = 0.2642.
            double s = t;
            for (int k = 2; k + 1 <= 10001; k += 2) {
                const double ta = t * c / (alpha + k);
                const double tb = ta * c / (alpha + k + 1);
                t = tb;
                const double next = s + (ta + tb);
                if (next == s) {
                    converged = true;
                    break;
                }
                s = next;
            }
            pa1 = a * s;
            pa = a / alpha + pa1;
            qa = 1.0 - pa;
            qa1 = 1.0 - pa1;
        } else {
            // Continued fraction for the upper function, renormalised at each
            // step so that the partial numerators cannot overflow.
            double a0 = 1.0, a1 = c, b0 = 0.0, b1 = 1.0, f = 1.0;
            double g = 0.0, g_old = 0.0;
            for (int n = 1; n <= 10000; ++n) {
                a0 = (a1 + a0 * (n - alpha)) * f;
                b0 = (b1 + b0 * (n - alpha)) * f;
                a1 = c * a0 + n * f * a1;
                b1 = c * b0 + n * f * b1;
                if (a1 != 0.0) {
                    f = 1.0 / a1;
                    g = b1 * f;
                    if (std::fabs(g - g_old) <= kFractionTolerance * std::fabs(g)) {
                        converged = true;
                        break;
                    }
                    g_old = g;
                }
            }
            qa = a * g;
            qa1 = a / alpha + qa;
            pa = 1.0 - qa;
            pa1 = 1.0 - qa1;
        }
        if (!converged) errors.add_warning("Gamma function integration failed to converge");
        p = a / x;
        p1 = p * c / alpha;
    }
    rec.p_alpha = pa;
    rec.density = p;
    rec.q_alpha = qa;
    rec.d_q_alpha = -p;
    rec.p_alpha1 = pa1;
    rec.density1 = p1;
    rec.q_alpha1 = qa1;
    rec.d_q_alpha1 = -p1;
}

// Each interval is the difference between the records at its two ends, and its average is the mass
// difference over the mole difference. With alpha = 1, ZMW = BMW = 0, AMW = 100 and boundaries 0
// and 100, f is 0.632 and 0.368, and w is 41.8 and 200.
void GammaDis::amounts(const double* b, double* f, double* w, int n, ErrorList& errors) const
{
    if (n <= 0) return;
    GammaIntegrals prev;
    double prev_b = std::max(b[0], bmw_);
    if (prev_b == bmw_) {
        prev = at_bmw_;
    } else {
        integrals(prev_b, prev, errors);
    }
    for (int k = 0; k + 1 < n; ++k) {
        const double m = std::max(b[k + 1], bmw_);
        GammaIntegrals cur;
        integrals(m, cur, errors);
        // Difference the smaller tail: the other one is close to 1 and would
        // lose the digits of a thin interval.
        const double share = cur.q_alpha < 0.5 ? prev.q_alpha - cur.q_alpha
                                                : cur.p_alpha - prev.p_alpha;
        const double u = cur.q_alpha1 < 0.5 ? prev.q_alpha1 - cur.q_alpha1
                                             : cur.p_alpha1 - prev.p_alpha1;
        f[k] = share * mole_norm_;
        // An empty interval, such as one lying wholly below BMW, gets its midpoint instead of 0 /
        // 0.
        w[k] = share != 0.0 ? zmw_ + beta_alpha_ * u / share : (prev_b + m) / 2.0;
        prev = cur;
        prev_b = m;
    }
    f[n - 1] = prev.q_alpha * mole_norm_;
    w[n - 1] = prev.q_alpha != 0.0 ? zmw_ + beta_alpha_ * prev.q_alpha1 / prev.q_alpha : prev_b;
}

// Fraction of the distribution above the record's molecular weight, in mass or in moles,
// normalised to 1 at BMW. Before normalising, the mass above M is ZMW Q(alpha, c) + beta alpha
// Q(alpha + 1, c).
double GammaDis::tail(const GammaIntegrals& r, bool mass_basis) const
{
    if (mass_basis) return (beta_alpha_ * r.q_alpha1 + zmw_ * r.q_alpha) * mass_norm_;
    return r.q_alpha * mole_norm_;
}

double GammaDis::tail_slope(const GammaIntegrals& r, bool mass_basis) const
{
    if (mass_basis) return (beta_alpha_ * r.d_q_alpha1 + zmw_ * r.d_q_alpha) * mass_norm_;
    return r.d_q_alpha * mole_norm_;
}

// Two passes from heavy to light: the first finds the boundaries, the second differences the tails
// at them for y and w. x[0] is not read, since b[0] is BMW whatever the sum. With alpha = 1, ZMW =
// BMW = 0, AMW = 100 and mole fractions 0.632 and 0.368, b[1] is about 100 and y is 0.264 and
// 0.736.
void GammaDis::find_mw_boundaries(const double* x, double* y, double* b, double* w, int n,
                                  bool mass_basis, ErrorList& errors) const
{
    if (n <= 0) return;
    const double m_max = zmw_ + kTailEnd * beta_;
    const double m_min = std::max({bmw_, zmw_, 0.0});
    // Sums within the iteration's own tolerance of 1 count as the whole distribution.
    const double all = std::exp(-1e-8);
    std::vector<GammaIntegrals> rec(n);
    GammaIntegrals r;
    double point = m_max;
    double sum = 0.0;
    for (int k = n - 1; k >= 1; --k) {
        sum += x[k];
        // For non-negative x the sum only grows as k falls, so the boundary above is an upper
        // limit for this one.
        const double upper = k == n - 1 ? m_max : b[k + 1];
        if (sum >= all) {
            b[k] = m_min;
        } else if (sum <= 0.0) {
            b[k] = m_max;
        } else {
            // Newton on ln(T(M)/S) = 0, kept inside the bracket by halving
            // towards whichever end the step overshoots.
            double lo = m_min;
            double hi = upper;
            point = std::max(lo, std::min(point, hi));
            bool converged = false;
            for (int step = 0; step < 50; ++step) {
                integrals(point, r, errors);
                const double t = tail(r, mass_basis);
                const double q = std::log(t / sum);
                if (std::fabs(q) <= 1e-8 || hi - lo <= 1e-6) {
                    converged = true;
                    break;
                }
                double next = point - q * t / tail_slope(r, mass_basis);
                // An empty tail (T = 0) gives no Newton step: move towards
                // the side the sign of q points to.
                if (std::isnan(next)) next = q > 0.0 ? hi : lo;
                if (!(next < hi)) {
                    next = (point + hi) / 2.0;
                } else if (!(next > lo)) {
                    next = (point + lo) / 2.0;
                }
                // A positive q means that too much lies above point, so the boundary must be
                // higher.
                if (q > 0.0) {
                    lo = point;
                } else {
                    hi = point;
                }
                point = next;
            }
            if (!converged) errors.add_warning("MW boundary iterations failed to converge");
            b[k] = point;
        }
        integrals(b[k], rec[k], errors);
    }
    rec[0] = at_bmw_;
    b[0] = bmw_;
    double above_other = 0.0;
    double above_q = 0.0;
    double above_mass = 0.0;
    for (int k = n - 1; k >= 0; --k) {
        const double other = tail(rec[k], !mass_basis);
        const double q = rec[k].q_alpha;
        // Neither mass nor q is normalised, as their ratio is already a molecular weight.
        const double mass = beta_alpha_ * rec[k].q_alpha1 + zmw_ * q;
        y[k] = other - above_other;
        const double dq = q - above_q;
        const double upper = k == n - 1 ? m_max : b[k + 1];
        if (dq != 0.0) {
            w[k] = (mass - above_mass) / dq;
        } else {
            w[k] = k == 0 ? upper : (b[k] + upper) / 2.0;
        }
        above_other = other;
        above_q = q;
        above_mass = mass;
    }
}

}  // namespace torquinal
