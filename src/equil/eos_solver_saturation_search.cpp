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

using namespace sat_search;

namespace {

// Every pass of the search tests the feed once; a search that has not settled after this many
// tests is given up.
constexpr int kSearchPassLimit = 200;

// A feed is at its critical point when the smallest eigenvalue of its scaled Gibbs Hessian and
// the cubic form along it are both within this of 0 (the ideal gas has 1 and 1).
constexpr double kCriticalMeasures = 1e-3;

// An iteration that collapses onto the feed again within this distance in ln P of the
// collapse pressure it started from, with the feed there still clearly unstable, is stuck.
constexpr double kStuckLnP = 0.01;

// Steps of the iteration from a start next to a known saturation point; one that needs more
// is no continuation of that point.
constexpr int kStartSteps = 30;

// Last resort of a search whose estimates were both single-phase: pressures from kScanTop times
// the larger estimate down by factors kScanRatio.
constexpr int kScanSteps = 40;
constexpr double kScanTop = 4.0;

// sqrt(a b) of positive a and b; the product of two pressures near the largest double (the
// estimates for a strongly repulsive mixture) overflows, their roots do not.
double geometric_mean(double a, double b)
{
    const double product = a * b;
    return std::isfinite(product) ? std::sqrt(product) : std::sqrt(a) * std::sqrt(b);
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Saturation and dew-point search

namespace sat_search {

SaturationSearch::SaturationSearch(EOSolver& solver, int kind)
    : sv(solver), n(solver.n), kind(kind), dew(kind < 0), hint(dew ? 1 : -1),
      list(solver.n, StabList::kFeedLiquidStarts, StabList::kFeedVaporStarts)
{
    ln_k_sat = sv.take(n);
    test_ln_k = sv.take(n);
    third_ln_k = sv.take(n);
    sat_phase.x = sv.take(n);
    sat_phase.ln_phi = sv.take(n);
    b = *sv.temperature > sv.tc_ave ? 0.0 : -1.0;
}

// Unstable pressures bound the saturation pressure from the two-phase side: from below for the
// upper saturation point, from above for the lower dew point.
void SaturationSearch::unstable_at(double p, double t)
{
    const double before = p_unst;
    if (dew) {
        p_unst = p_unst == 0.0 ? p : std::min(p_unst, p);
        p_high = p_high == 0.0 ? p : std::min(p_high, p);
    } else {
        p_low = std::max(p_low, p);
        p_unst = std::max(p_unst, p);
    }
    if (p_unst != before) t_unst = std::min(t, 0.0);
    else if (p_unst == p) t_unst = std::min(t_unst, t);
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
// its ln K in test_ln_k) and its distance t3. That phase is kept for the feed tests that
// follow: the starts of a test of the feed alone may not reach it (a second liquid rich in a
// component of intermediate volatility), and a search that does not find the feed unstable
// at the pressures above would close its bracket on the point just rejected. A bubble point
// that passes is checked against trial liquids too when the cell asks for it.
bool SaturationSearch::pair_is_stable(double& t3)
{
    StabList phase_list(n, StabList::kPairLiquidStarts, StabList::kPairVaporStarts);
    sv.eos->set_pressure(*sv.liquid.parms, *sv.pressure);
    t3 = 0.0;
    const ThirdPhase j =
        sv.test_phase_stability(sv.feed, sv.vapor, sv.ln_k, sv.liquid, test_ln_k, phase_list, t3, false);
    if (j == ThirdPhase::none || t3 >= 0.0) return !liquid_beside_bubble_point(t3) && !rich_phase_beside_point(t3);
    copy_doubles(test_ln_k, third_ln_k, n);
    third_known = true;
    return false;
}

// The stability test of the feed, offered the third phase that a pair test found, if any, once
// per test from the start (a test that goes on with the starts left has had it). A third phase
// that the feed does not split toward at one pressure is not offered again: the pressures
// beyond where the feed is stable do not pay for it.
bool SaturationSearch::test_feed(double& t, double& spread)
{
    if (!third_known || !list.empty()) return sv.test_feed_stability(list, t, spread);
    bool below = true;
    const bool found = sv.test_feed_stability(list, t, spread, third_ln_k, &below);
    third_known = below;
    return found;
}

// Next to a known saturation point the iteration starts from it, without the stability tests
// that find an incipient phase; the full search follows only when that start does not settle
// on a verified boundary point, nor next to a critical point on the point solved for directly.
bool SaturationSearch::settle_from_start(const SaturationStart* start)
{
    return settle_by_iteration(start) || refine_from_start(start);
}

bool SaturationSearch::usable_start(const SaturationStart* start) const
{
    return start != nullptr && int(start->ln_k.size()) == sv.n_all && start->pressure > 0.0 &&
           start->pressure < p_limit;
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
    sv.gather(start->ln_k.data(), sv.ln_k);
    for (PhaseRec* phase : {&sv.feed, &sv.liquid, &sv.vapor}) sv.eos->set_pressure(*phase->parms, P);
    sv.vapor.root_kind = start->root_kind;
    double t2 = 0.0;
    bool settled = false;
    const SatEnd rc = sv.saturation_iteration(sv.vapor, sv.ln_k, t2, kind, kStartSteps, &settled);
    double t3 = 0.0;
    if (rc == SatEnd::boundary && settled && P < p_limit && pair_is_stable(t3)) {
        unstable_at(P, 0.0);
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
    if (!test_feed(t, spread)) {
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
        unstable_at(P, t);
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
            unstable_at(P, t2);
            tpd_min = std::min(tpd_min, t2);
        }
        if (P == R && left_boundary(rc) && round < kSearchPassLimit) {
            double t3 = 0.0, spread = 0.0;
            if (test_feed(t3, spread) && (t3 < 0.0 || tpd_min > 0.0)) {
                tpd_min = std::min(tpd_min, t3);
                continue;
            }
        }
        if (left_bracket(rc)) return after_leaving_bracket(R, t_R);
        if (rc == SatEnd::trivial) return after_collapse(R, t_R, from_collapse);

        record_boundary_point(R, t_R, t2);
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
void SaturationSearch::record_boundary_point(double R, double t_R, double t_here)
{
    const double P = *sv.pressure;
    p_last = P;
    unstable_at(P, t_here);
    if (dew)
        p_sat = p_sat == 0.0 ? P : std::min(p_sat, P);
    else
        p_sat = std::max(p_sat, P);
    if (p_sat == P) save_saturated(0.0);
    if (t_R > 0.0) {
        if (P < R) p_high = p_high > 0.0 ? std::min(p_high, R) : R;
        if (R < P) p_low = std::max(p_low, R);
    }
}

// The tangent-plane distance is continuous in the pressure and 0 on a saturation point: a
// bracket closed to rounding whose two-phase end still lies well below the tangent plane had
// its one-phase end wrong (tested before the search met a second liquid, say, that the feed's
// own starts do not reach). That end is given up, once, and the search goes on beyond it with
// the phase it knows.
bool SaturationSearch::stable_end_contradicted()
{
    if (stable_end_dropped || p_unst <= 0.0 || !(t_unst < -kClosedBracketTpd)) return false;
    if (std::fabs(p_unst - (dew ? p_high : p_low)) > p_unst * 10.0 * rel_eps) return false;
    stable_end_dropped = true;
    if (dew)
        p_low = -1.0;
    else
        p_high = 0.0;
    return true;
}

// A bracket closed to rounding on a two-phase end that lies barely below the tangent plane (a
// phase next to the feed, as near a critical point) may have closed where the feed is two
// phases on both sides: its one-phase end tested by starts that all miss the phase it splits
// toward there, a second liquid next to its critical point, say, that only a trial rich in one
// component reaches. That end is tested again with those trials; where they find the feed
// unstable, the end is given up (once, as above) and the search goes on with them. The search's
// result stays as it was where they find nothing.
bool SaturationSearch::stable_end_splits()
{
    const double p_stable = dew ? p_low : p_high;
    if (stable_end_dropped || feed_known_stable || sv.pure_starts_in_search || p_unst <= 0.0 ||
        t_unst < -kClosedBracketTpd || !(p_stable > 0.0))
        return false;
    double& P = *sv.pressure;
    P = p_stable;
    sv.pure_starts_in_search = true;
    list.reset_feed_starts();
    evaluate_feed();
    double t = 0.0, spread = 0.0;
    if (test_feed(t, spread) && t < 0.0) {
        stable_end_dropped = true;
        bracket_closed = false;
        if (dew)
            p_low = -1.0;
        else
            p_high = 0.0;
        // The pressures found stable by the other starts are tested afresh.
        stable_tests_seen = 0;
        p_tested = 0.0;
        return true;
    }
    sv.pure_starts_in_search = false;
    P = p_sat;
    return false;
}

// The next pressure within the bracket (its geometric middle, or a factor beyond its one
// side); a bracket closed to rounding ends the search on its saved point.
Next SaturationSearch::narrow_bracket()
{
    double& P = *sv.pressure;
    if ((p_high + p_low) * rel_eps / 2.0 >= std::fabs(p_high - p_low) && !stable_end_contradicted()) {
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
}  // namespace sat_search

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
        if (s.bracket_closed && s.stable_end_splits()) {
            next = Next::bracket;
            continue;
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
    pure_starts_in_search = false;
    return found;
}

}  // namespace torquinal
