/*
 * Fills in the missing ones of molecular weight, boiling point and specific gravity for a
 * petroleum fraction, and computes critical properties from the same state. Twu_Props holds a
 * reference paraffin fixed by theta, and a perturbation of it that depends on how far the
 * fraction's gravity lies from the paraffin's. The setters establish that state, by iteration
 * where no closed form is used, and the property getters compute on demand and cache. The
 * reference must be set before the gravity, because setting a new reference clears the fraction.
 * complete_mw_tb_sg picks the route from the values given, and consults the global MW/SG
 * correlation before falling back on the paraffin.
 */
#include "fluid/twu_props.h"

#include "base/missing.h"
#include "fluid/mw_sg_correlation.h"

#include <cfloat>
#include <cmath>

namespace torquinal {

// Read when ln_mw() computes a value, so a changed D does not alter one already cached. With D = 1
// the term 1 + 4x/(1 - x)^2 equals the ((1 + x)/(1 - x))^2 used for the other properties.
double twu_mw_damping = 1.0;

namespace {

// 4.5 double epsilons: the convergence tolerance of every Twu iteration.
constexpr double kTol = 9.992007221626409e-16;
// Fields stay in the correlation's units: set_tb multiplies on the way in and the getters divide
// on the way out, so 400 K is held as 720 R.
constexpr double kRankinePerK = 1.8;
constexpr double kPsiaPerPa = 0.0001450377377302092;
constexpr double kFt3LbmolPerM3Kmol = 16.01846337396014;
// Below ln(2^-1022) exp() would only produce subnormals; the term is dropped.
const double kLnSmallestNormal = std::log(DBL_MIN);

// ((1 + x) / (1 - x))^2 written as ((x + 1) / (x - 1))^2, the perturbation
// factor of every Twu property.
double twu_factor(double x)
{
    // Callers check |x| < 1 first, which keeps the denominator away from zero; x = 0 gives exactly
    // 1, the unperturbed paraffin.
    const double r = (x + 1.0) / (x - 1.0);
    return r * r;
}

}  // namespace

void Twu_Props::clear_all()
{
    tb_ = rtb_ = alpha_ = theta_ = sg0_ = tc0_ = pc0_ = vc0_ = kMissing;
    sg_ = lnm_ = tc_ = pc_ = vc_ = zc_ = kMissing;
}

bool Twu_Props::alkane(double theta, double* dtb_dtheta)
{
    clear_all();
    // Written as a negated comparison so that not-a-number is refused along with zero, negative
    // and missing values.
    if (!(theta > 0.0)) return false;
    const double t2 = theta * theta;
    const double e = 5.71419 + 2.71579 * theta - 0.28659 * t2 - 39.8544 / theta
                     - 0.122488 / t2;
    const double exp_e = e < kLnSmallestNormal ? 0.0 : std::exp(e);
    theta_ = theta;
    const double tb = exp_e - 24.7522 * theta + 35.3155 * t2;
    if (dtb_dtheta) {
        *dtb_dtheta = (2.71579 - 0.57318 * theta + 39.8544 / t2 + 0.244976 / (t2 * theta)) * exp_e
                      + 70.631 * theta - 24.7522;
    }
    if (!(tb > 0.0)) return false;
    tb_ = tb;
    return true;
}

bool Twu_Props::alkane_tc()
{
    if (tc0_ > 0.0) return true;
    if (!(tb_ > 0.0)) return false;
    const double tb = tb_;
    rtb_ = 1.0 / std::sqrt(tb);
    const double tb2 = tb * tb;
    alpha_ = 0.466728 - 1.91017e-4 * tb - 7.79681e-8 * tb2 + 2.84376e-11 * tb2 * tb
             - 9.59468e27 / std::pow(tb, 13);
    // Alpha within [0, 1) keeps the divisor positive and Tc0 at or above Tb; otherwise tc0_ stays
    // missing and whatever builds on it fails too.
    if (alpha_ >= 0.0 && alpha_ < 1.0) tc0_ = tb / (1.0 - alpha_);
    return tc0_ > 0.0;
}

bool Twu_Props::compute_sg0()
{
    if (sg0_ > 0.0) return true;
    if (!alkane_tc()) return false;
    const double a = alpha_;
    const double a3 = a * a * a;
    sg0_ = 0.843593 - 0.128624 * a - 3.36159 * a3 - 13749.5 * a3 * a3 * a3 * a3;
    return sg0_ > 0.0;
}

double Twu_Props::sg0()
{
    compute_sg0();
    return sg0_;
}

double Twu_Props::ln_mw()
{
    if (lnm_ > 0.0) return lnm_;
    if (compute_sg0() && theta_ > 0.0) {
        // ds is 0 when the fraction has the paraffin's own gravity, which makes x = 0 and ln MW =
        // theta; a lighter fraction gives ds > 0.
        const double ds = std::exp(5.0 * (sg0_ - sg_)) - 1.0;
        const double x = 2.0 * ds * (std::fabs(0.012342 - 0.328086 * rtb_)
                                     + (0.193168 * rtb_ - 0.0175691) * ds);
        if (std::fabs(x) < 1.0) {
            const double one_minus = 1.0 - x;
            lnm_ = theta_ * (1.0 + 4.0 * twu_mw_damping * x / (one_minus * one_minus));
        }
    }
    return lnm_;
}

double Twu_Props::tc()
{
    if (!(tc_ > 0.0) && compute_sg0()) {
        const double ds = std::exp(5.0 * (sg0_ - sg_)) - 1.0;
        const double x = 2.0 * ds * ((0.0398285 - 0.948125 * rtb_) * ds - 0.362456 * rtb_);
        if (std::fabs(x) < 1.0) tc_ = tc0_ * twu_factor(x);
    }
    return tc_ > 0.0 ? tc_ / kRankinePerK : kMissing;
}

double Twu_Props::vc()
{
    if (!(vc_ > 0.0)) {
        if (!(vc0_ > 0.0) && alkane_tc()) {
            const double a = alpha_;
            const double a3 = a * a * a;
            const double a14 = std::pow(a, 14);
            vc0_ = std::pow(0.580131 + 0.505839 * a + 1.56436 * a3 + 9481.7 * a14, -8.0);
        }
        if (vc0_ > 0.0 && compute_sg0()) {
            const double ds = std::exp(4.0 * (sg0_ - sg_) * (sg0_ + sg_)) - 1.0;
            const double x = 2.0 * ds * ((3.01721 * rtb_ - 0.182421) * ds + 0.46659 * rtb_);
            if (std::fabs(x) < 1.0) vc_ = vc0_ * twu_factor(x);
        }
    }
    return vc_ > 0.0 ? vc_ / kFt3LbmolPerM3Kmol : kMissing;
}

double Twu_Props::pc()
{
    // The calls to tc() and vc() also fill tc_, tc0_, vc_ and vc0_, which the formula below reads
    // directly. Only ratios of them are used, so their units cancel.
    if (!(pc_ > 0.0) && tc() > 0.0 && vc() > 0.0) {
        if (!(pc0_ > 0.0) && alkane_tc()) {
            const double a = alpha_;
            const double a2 = a * a;
            const double s = 3.83354 + 1.19629 * std::sqrt(a) + 34.8888 * a + 36.1952 * a2
                             + 104.193 * a2 * a2;
            pc0_ = s * s;
        }
        if (pc0_ > 0.0) {
            const double ds = std::exp(0.5 * (sg0_ - sg_)) - 1.0;
            const double x = 2.0 * ds
                             * ((252.14 * rtb_ + 0.00230535 * tb_ - 11.4277) * ds
                                - 0.00127885 * tb_ - 46.1955 * rtb_ + 2.53262);
            if (std::fabs(x) < 1.0) pc_ = pc0_ * (tc_ / tc0_) * (vc0_ / vc_) * twu_factor(x);
        }
    }
    return pc_ > 0.0 ? pc_ / kPsiaPerPa : kMissing;
}

bool Twu_Props::set_sg(double sg)
{
    // Only the fraction's fields are dropped; the reference values depend on Tb alone and remain
    // valid, which makes trying several gravities at one Tb cheap.
    if (sg != sg_) sg_ = lnm_ = tc_ = pc_ = vc_ = zc_ = kMissing;
    if (sg > 0.0) {
        sg_ = sg;
        return true;
    }
    // Without a gravity the fraction is the paraffin itself, so ln MW is theta with no
    // perturbation to evaluate.
    lnm_ = theta_;
    if (compute_sg0()) {
        sg_ = sg0_;
        return true;
    }
    return false;
}

bool Twu_Props::set_ln_mw(double ln_mw)
{
    if (!(ln_mw > 0.0)) ln_mw = theta_;
    if (ln_mw != lnm_) sg_ = tc_ = pc_ = vc_ = zc_ = kMissing;
    lnm_ = ln_mw;
    if (compute_sg0()) {
        if (lnm_ == theta_) {
            sg_ = sg0_;
        } else if (theta_ > 0.0) {
            // Invert the perturbation with D = 1: ln M / theta = ((1 + x)/(1 - x))^2
            // and x = 2 g dS - h dS^2, solved for dS in its cancellation-free form.
            const double r = std::sqrt(lnm_ / theta_);
            // For example, ln M / theta = 1.21 gives r = 1.1 and x = 0.1 / 2.1, about 0.048.
            const double x = (r - 1.0) / (r + 1.0);
            const double g = std::fabs(0.012342 - 0.328086 * rtb_);
            const double h = 0.0351382 - 0.386336 * rtb_;
            const double q = g * g - h * x;
            bool have = true;
            double ds = 0.0;
            if (q > 0.0) {
                ds = x / (std::sqrt(q) + g);
            } else if (h != 0.0) {
                // With no real root, g / h is the turning point of the quadratic, where it comes
                // closest to the wanted x.
                ds = g / h;
            } else {
                have = false;
            }
            // Inverts dS = exp(5 (SG0 - SG)) - 1, hence the factor 0.2; the logarithm needs 1 + dS
            // above zero.
            if (have && 1.0 + ds > 0.0) sg_ = sg0_ - 0.2 * std::log(1.0 + ds);
        }
    }
    if (!(sg_ > 0.0)) {
        sg_ = kMissing;
        return false;
    }
    return true;
}

bool Twu_Props::set_tb(double tb_K)
{
    // The missing marker is passed through unscaled, since 1.8 times the lowest double would
    // overflow and no longer compare equal to a missing tb_.
    const double tr = tb_K == kMissing ? kMissing : kRankinePerK * tb_K;
    if (tr == tb_) return tb_ > 0.0;
    clear_all();
    if (!(tr > 0.0)) return false;
    // Starts from the quadratic term alone: 720 R gives sqrt(720 / 35.3155), about 4.5.
    double theta = std::sqrt(tr / 35.3155);
    double lo = 0.0;
    double hi = DBL_MAX;
    bool converged = false;
    for (int step = 0; step < 50; ++step) {
        double slope = 0.0;
        double next;
        if (!alkane(theta, &slope)) {
            // No positive boiling point means theta is too small, so it becomes the lower bound
            // and the trial value doubles.
            lo = theta;
            next = 2.0 * theta;
        } else {
            const double e = tb_ - tr;
            // Accepts either a small temperature error or a Newton step too small to move theta
            // noticeably.
            if (std::fabs(e) <= kTol * tr || std::fabs(e) <= kTol * slope * theta) {
                converged = true;
                break;
            }
            if (e > 0.0) {
                hi = theta;
            } else {
                lo = theta;
            }
            next = theta - e / slope;
        }
        // A Newton step that leaves the bracket, or is not a number, is replaced by bisection.
        // Halving each bound before adding keeps the sum from overflowing while hi is still
        // DBL_MAX.
        if (!(next > lo && next < hi)) next = 0.5 * lo + 0.5 * hi;
        theta = next;
    }
    // Holds the requested value instead of the iterate's, which may differ by rounding, so that a
    // repeated call matches exactly and keeps the cached fields.
    tb_ = tr;
    return converged;
}

bool Twu_Props::set_mw_sg(double ln_mw, double sg)
{
    if (ln_mw == lnm_ && sg == sg_) return tb_ > 0.0;
    clear_all();
    if (!(ln_mw > 0.0) && !(sg > 0.0)) return false;
    const bool own_target = !(ln_mw > 0.0);
    double theta = own_target ? 5.0 : ln_mw;
    double previous = 0.0;
    double factor = 1.0;
    for (int step = 0; step < 50; ++step) {
        // alkane() clears every field, so the gravity has to be set again after it on each pass.
        alkane(theta);
        set_sg(sg);
        const double r = this->ln_mw();
        if (!(r > 0.0)) return false;
        // Without a molecular weight the target is the reference itself: the
        // paraffin whose own specific gravity is sg.
        const double e = r - (own_target ? theta : ln_mw);
        if (std::fabs(e) <= kTol * theta) return true;
        // A secant step in disguise: factor estimates the inverse slope from how fast the error
        // shrinks. Errors 0.4 then 0.1 give q = 4 and factor 4/3, so theta moves by 0.133 instead
        // of 0.1. When the error changes sign or grows, and on the first pass, the plain step is
        // used.
        const double q = previous / e;
        if (q > 1.0) {
            factor *= q / (q - 1.0);
        } else {
            factor = 1.0;
        }
        theta -= e * factor;
        previous = e;
    }
    return false;
}

bool correlated_sg(double mw, double& sg)
{
    const MW_SG_Correlation* corr = current_mw_sg_correlation;
    if (corr && corr->sg_of_mw(mw, sg)) return true;
    if (!(mw > 0.0)) return false;
    Twu_Props state;
    // Gravity 0 selects the paraffin, whose theta is ln MW already, so the first pass converges.
    if (!state.set_mw_sg(std::log(mw), 0.0)) return false;
    sg = state.sg();
    return true;
}

namespace {

void missing_unless_positive(double& v)
{
    if (!(v > 0.0)) v = kMissing;
}

// Only Tb known: SG is the fixed point of SG = correlated_sg(MW(Tb, SG)),
// found by an accelerated, bracketed substitution.
void complete_from_tb(double tb, double& mw, double& sg, double big_log)
{
    Twu_Props state;
    if (!state.set_tb(tb) || !state.set_sg(0.0)) return;
    double t = state.sg();
    const double s0 = t;
    sg = t;
    double lo = 0.0;
    double hi = 0.1 * big_log;
    double previous = 0.0;
    double factor = 1.0;
    double c = kMissing;
    for (int step = 0; step < 100; ++step) {
        c = state.ln_mw();
        double u;
        if (c >= 0.0 && c <= 0.5 * big_log) {
            if (!correlated_sg(std::exp(c), u)) u = t / 2.0;
        } else {
            // No usable molecular weight at this gravity: the substitute target pushes the next
            // trial down when above the starting gravity and up otherwise.
            u = t > s0 ? t / 2.0 : 2.0 * t;
        }
        const double d = t - u;
        if (std::fabs(d) <= kTol * t) break;
        if (u > t) {
            lo = t;
        } else {
            hi = t;
        }
        // The bracket has closed without meeting the tolerance, so the gravity is given up and mw
        // is left as it came.
        if (lo == hi) {
            sg = kMissing;
            return;
        }
        const double q = previous / d;
        if (q > 1.0) {
            factor *= q / (q - 1.0);
        } else {
            factor = 1.0;
        }
        double next = t - d * factor;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        t = next;
        sg = t;
        // Clears the cached ln MW, so the next pass evaluates it at the new gravity with the same
        // Tb reference.
        state.set_sg(t);
        previous = d;
    }
    if (c > 0.0 && c <= big_log) mw = std::exp(c);
}

}  // namespace

void complete_mw_tb_sg(double& mw, double& tb, double& sg)
{
    // ln of half the largest double: exp() of anything above it overflows
    // once doubled.
    const double big_log = std::log(DBL_MAX / 2.0);
    const bool has_mw = mw > 0.0;
    const bool has_tb = tb > 0.0;
    const bool has_sg = sg > 0.0;
    const int given = int(has_mw) + int(has_tb) + int(has_sg);

    if (given == 1 && has_tb) {
        complete_from_tb(tb, mw, sg, big_log);
    } else if (given == 1 || given == 2) {
        // Without Tb, a lone MW or SG is first paired with an estimate of the other, so that Tb
        // can then be derived from both.
        if (!has_tb) {
            if (!has_sg) {
                if (!correlated_sg(mw, sg)) sg = kMissing;
            } else if (!has_mw) {
                const MW_SG_Correlation* corr = current_mw_sg_correlation;
                if (!(corr && corr->mw_of_sg(sg, mw))) {
                    Twu_Props fallback;
                    if (fallback.set_mw_sg(0.0, sg)) {
                        const double m = std::exp(fallback.ln_mw());
                        if (std::isfinite(m) && m > 1.0) mw = m;
                    }
                }
            }
        }
        Twu_Props state;
        if (has_tb) {
            state.set_tb(tb);
            // Tb is known here together with exactly one of the others: MW yields the gravity by
            // inversion, and a gravity yields MW directly.
            if (mw > 0.0 && !(sg > 0.0)) {
                state.set_ln_mw(std::log(mw));
                sg = state.sg();
            } else {
                state.set_sg(sg);
                const double l = state.ln_mw();
                if (l > 0.0 && l <= big_log) mw = std::exp(l);
            }
        } else if (mw > 0.0) {
            state.set_mw_sg(std::log(mw), sg > 0.0 ? sg : 0.0);
            if (state.tb_rankine() > 0.0) tb = state.tb_rankine() / kRankinePerK;
            if (!(sg > 0.0)) sg = state.sg();
        } else {
            state.set_mw_sg(0.0, sg);
            if (state.tb_rankine() > 0.0) tb = state.tb_rankine() / kRankinePerK;
            const double l = state.ln_mw();
            if (l > 0.0 && l <= big_log) mw = std::exp(l);
        }
    }
    // Also reached when none or all three were given; those cases skip estimation and only have
    // non-positive values turned into the missing marker.
    missing_unless_positive(mw);
    missing_unless_positive(tb);
    missing_unless_positive(sg);
}

}  // namespace torquinal
