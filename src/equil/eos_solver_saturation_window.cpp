#include "equil/saturation_search.h"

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

// Close to the cricondentherm the two-phase window in pressure is narrow enough for every
// pressure the search tries to miss it; the tangent-plane distance of the feed's stationary
// trial phase, smallest next to the window, is then minimised over ln P. At most this many
// feed tests, down to this width of the bracket in ln P.
constexpr int kWindowProbes = 60;
constexpr double kWindowWidth = 1e-6;
// A parabolic step that lowers the smallest distance by less than this share of it has found
// the bottom of the dip above zero: no window.
constexpr double kWindowFlat = 1e-3;

}  // namespace

// -------------------------------------------------------------------------------------------
// The narrow two-phase window by the tangent-plane distance

namespace sat_search {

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

}  // namespace sat_search

}  // namespace torquinal
