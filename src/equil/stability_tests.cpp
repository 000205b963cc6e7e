#include "equil/eos_solver.h"
#include "base/missing.h"
#include "base/num_constants.h"
#include "equil/solver_conventions.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace torquinal {

namespace {

// Start bits of the stability tests. Feed tests use 2, 4, 32, 64, 512, 1024 and the two
// Wilson starts; phase tests all but the Wilson starts.
enum StartBit {
    kTempRef = 1, kTemp = 2, kNegTempRef = 4, kNegTemp = 8,
    kPresRef = 16, kPres = 32, kNegPresRef = 64, kNegPres = 128,
    kPsatRef = 256, kPsat = 512, kNegPsatRef = 1024, kNegPsat = 2048,
    kNearRef = 4096, kFarRef = 8192,
    kWilson = 16384,     // Wilson's K-values: a vapour-like trial phase
    kNegWilson = 32768   // their reciprocals: a liquid-like trial phase
};

constexpr int kFeedOrder[] = {kTemp, kNegTempRef, kPres, kNegPresRef, kPsat, kNegPsatRef, kWilson, kNegWilson};
constexpr int kPhaseOrder[] = {kTemp, kTempRef, kNegTempRef, kNegTemp, kPres, kPresRef, kNegPresRef,
                               kNegPres, kPsat, kPsatRef, kNegPsatRef, kNegPsat, kNearRef, kFarRef};

// Every start is tried at most once per kind and every entry is taken at most once, so a test
// needs at most this many passes of its driver loop.
constexpr int kDriverPasses = 2 * 16 + 4;

// A pure-component-like start holds this many times the other components' moles of its own.
constexpr double kPureStartRatio = 100.0;

template <std::size_t N>
int first_bit(int set, const int (&order)[N])
{
    for (int bit : order)
        if (set & bit) return bit;
    return 0;
}

// Drives a stability test through its start sets: vapour-like test phases (kind +1) first,
// unless the tested phases took a vapour-like root (then only liquid-like ones, kind -1).
// Each pass takes the next start of the current kind in `order` and hands it to
// try_start(bit, kind, set, ambiguous), which tests from it and returns whether the results
// so far decide; a start whose test was not ambiguous is struck from the other kind too. A
// pass that decides (or finds the kind's starts used up) ends the test when accept() holds,
// else the next kind follows.
template <std::size_t N, class TryStart, class Accept>
void drive_start_sets(StabList& list, const int (&order)[N], bool vapour_root, TryStart try_start, Accept accept)
{
    int kind = 1;
    if (vapour_root) {
        list.vapor_starts = 0;
        kind = -1;
    }
    for (int pass = 0; pass < kDriverPasses; ++pass) {
        int& set = kind > 0 ? list.vapor_starts : list.liquid_starts;
        int& other_set = kind > 0 ? list.liquid_starts : list.vapor_starts;
        const int bit = first_bit(set, order);
        bool decide = true;
        if (bit == 0) {
            set = 0;
        } else {
            set &= ~bit;
            bool ambiguous = false;
            decide = try_start(bit, kind, set, ambiguous);
            if (!ambiguous) other_set &= ~bit;
        }
        if (!decide) continue;
        if (accept()) break;
        kind -= 2;
        if (kind < -1) break;
    }
}

constexpr int kTempBits = kTempRef | kTemp | kNegTempRef | kNegTemp;
constexpr int kPresBits = kPresRef | kPres | kNegPresRef | kNegPres;
constexpr int kNegBits = kNegTempRef | kNegTemp | kNegPresRef | kNegPres | kNegPsatRef | kNegPsat | kNegWilson;
constexpr int kWilsonBits = kWilson | kNegWilson;
constexpr int kRefBits = kTempRef | kNegTempRef | kPresRef | kNegPresRef | kPsatRef | kNegPsatRef;
constexpr int kOwnBits = kTemp | kNegTemp | kPres | kNegPres | kPsat | kNegPsat;

}  // namespace

// -------------------------------------------------------------------------------------------
// StabList

void StabList::reset_feed_starts()
{
    clear();
    stable_count = 0;
    liquid_starts = kFeedLiquidStarts;
    vapor_starts = kFeedVaporStarts;
    pure_next = 0;
}

bool StabList::add(const double* ln_k, const PhaseRec& test, double tpd, const EOS& eos)
{
    for (const auto& e : entries) {
        if (e->test.root_kind != test.root_kind) continue;
        bool same = true;
        for (int j = 0; j < n && same; ++j) {
            const double ej = e->ln_k[std::size_t(j)];
            same = std::fabs(ln_k[j] - ej) <= (std::fabs(ln_k[j] + ej) + 1.0) * ln_k_same;
        }
        if (same) return false;
    }
    auto entry = std::make_unique<StabSoln>();
    entry->ln_k.assign(ln_k, ln_k + n);
    static_cast<PhaseState&>(entry->test) = test;
    if (test.parms) {
        entry->test.parms = eos.make_c_parms(*test.parms->t_parms, *test.parms->errors);
        entry->test.parms->assign(*test.parms);
    }
    entry->tpd = tpd;
    if (n > 0) {
        const auto [lo, hi] = std::minmax_element(entry->ln_k.begin(), entry->ln_k.end());
        entry->spread = *hi - *lo;
    }
    if (tpd >= 0.0) ++stable_count;
    entries.push_back(std::move(entry));
    return true;
}

bool StabList::take_best(double* ln_k_out, PhaseRec& test_out, double& tpd_out, double& spread_out,
                         const EOS& eos)
{
    StabSoln* best = nullptr;
    for (const auto& e : entries) {
        if (!e->available) continue;
        if (best == nullptr || e->tpd < best->tpd || (e->tpd == best->tpd && e->spread > best->spread))
            best = e.get();
    }
    if (best == nullptr) {
        tpd_out = DBL_MAX;
        spread_out = 0.0;
        return false;
    }
    static_cast<PhaseState&>(test_out) = best->test;
    if (best->test.parms) {
        if (!test_out.parms)
            test_out.parms = eos.make_c_parms(*best->test.parms->t_parms, *best->test.parms->errors);
        test_out.parms->assign(*best->test.parms);
    }
    tpd_out = best->tpd;
    spread_out = best->spread;
    best->available = false;
    std::copy(best->ln_k.begin(), best->ln_k.end(), ln_k_out);
    return true;
}

double StabList::smallest_available_tpd() const
{
    double m = DBL_MAX;
    for (const auto& e : entries)
        if (e->available) m = std::min(m, e->tpd);
    return m;
}

bool StabList::any_available() const
{
    return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e->available; });
}

// -------------------------------------------------------------------------------------------
// Starting estimates

double EOSolver::scale_estimates(double* v, double lo, double hi) const
{
    const double present_floor = 1.000001 * amount_floor;
    double vmin = DBL_MAX;
    double vmax = -DBL_MAX;
    int present = 0;
    for (int i = 0; i < n; ++i) {
        if (stream_moles(*feed_tank, i) > present_floor) {
            vmin = std::min(vmin, v[i]);
            vmax = std::max(vmax, v[i]);
            ++present;
        } else {
            v[i] = 0.0;
        }
    }
    double span = present > 0 ? vmax - vmin : 0.0;
    if (span == 0.0 && present > 1) {
        // Properties that cannot tell the present components apart (components alike but for
        // their interaction parameters) leave them to how strongly each interacts with the
        // feed, sum_j z_j k_ij: the starts then reach a phase rich in the component the others
        // repel, whatever the order of the components.
        vmin = DBL_MAX;
        vmax = -DBL_MAX;
        for (int i = 0; i < n; ++i) {
            if (stream_moles(*feed_tank, i) <= present_floor) continue;
            double s = 0.0;
            for (int j = 0; j < n; ++j) {
                const double k = charz->bip(i, j);
                if (j != i && k != kMissing && stream_moles(*feed_tank, j) > present_floor)
                    s += stream_moles(*feed_tank, j) * k;
            }
            v[i] = s;
            vmin = std::min(vmin, s);
            vmax = std::max(vmax, s);
        }
        span = vmax - vmin;
    }
    if (!(span > 0.0)) {
        // Components alike in that too still give distinct starts. They are ranked by the
        // feed's amounts, the most abundant first, so that the starts enriched in the scarcer
        // components do not depend on the order in which the components are listed, nor on
        // copies of one component (equal amounts share a rank); only a feed of equal amounts,
        // whose components are then interchangeable, is ranked in its order. A present
        // component not yet ranked holds 1.
        for (int i = 0; i < n; ++i) v[i] = stream_moles(*feed_tank, i) > present_floor ? 1.0 : 0.0;
        int ranks = 0;
        for (;; ++ranks) {
            double top = -1.0;
            for (int i = 0; i < n; ++i)
                if (v[i] > 0.0) top = std::max(top, stream_moles(*feed_tank, i));
            if (top < 0.0) break;
            for (int i = 0; i < n; ++i)
                if (v[i] > 0.0 && stream_moles(*feed_tank, i) == top) v[i] = -double(ranks);
        }
        if (ranks == 1) {
            ranks = 0;
            for (int i = 0; i < n; ++i)
                if (stream_moles(*feed_tank, i) > present_floor) v[i] = -double(ranks++);
        }
        return double(std::max(ranks - 1, 0));
    }
    const double target = std::clamp(span, std::min(lo, hi), std::max(lo, hi));
    if (target != span) {
        const double mid = 0.5 * (vmax + vmin);
        const double f = target / span;
        for (int i = 0; i < n; ++i)
            if (stream_moles(*feed_tank, i) > present_floor) v[i] = (v[i] - mid) * f;
        span = target;
    }
    return span;
}

namespace {

// Fills an estimate vector once per temperature and scales it; a vector that could not be
// scaled (fewer than two components present) is made again at the next request.
template <class Fill>
bool make_estimate(const EOSolver& s, double* v, double& made_at, Fill fill)
{
    if (made_at != 0.0 && made_at == *s.temperature) return true;
    for (int i = 0; i < s.n; ++i) v[i] = fill(s.charz->component(i));
    made_at = *s.temperature;
    if (s.scale_estimates(v, 50.0, 50.0) == 0.0) {
        made_at = 0.0;
        return false;
    }
    return true;
}

}  // namespace

bool EOSolver::temperature_estimates()
{
    return make_estimate(*this, temp_est, temp_est_t, [](const Compnent& c) { return -c.tc; });
}

bool EOSolver::pressure_estimates()
{
    return make_estimate(*this, pres_est, pres_est_t, [](const Compnent& c) { return c.pc; });
}

bool EOSolver::vapor_pressure_estimates()
{
    if (psat_est_t != 0.0 && psat_est_t == *temperature) return true;
    const double T = *temperature;
    // Problems of the pure-component iterations are not the calculation's.
    ErrorList ignored;
    for (int i = 0; i < n; ++i) {
        Charzation single(charz->component(i).name.name());
        single.edit_component(0) = charz->component(i);
        single.set_count(1);
        single.set_eos(charz->eos_handle());
        PtrTo<EOS_T_Parms> t = eos->make_t_parms(single, T);
        PtrTo<EOS_C_Parms> c = eos->make_c_parms(*t, ignored);
        const double one = 1.0;
        eos->set_composition(*c, {&one, 1});
        const double p = eos->vapor_pressure(*c);
        psat_est[i] = p > 0.0 ? std::log(p) : num_limits.ln_tiny;
    }
    psat_est_t = T;
    if (scale_estimates(psat_est, 50.0, 50.0) == 0.0) {
        psat_est_t = 0.0;
        return false;
    }
    return true;
}

bool EOSolver::same_k_values(const double* a, const double* b) const
{
    bool same = true;
    bool opposite = true;
    for (int i = 0; i < n; ++i) {
        same = same && std::fabs(a[i] - b[i]) <= ln_k_same;
        opposite = opposite && std::fabs(a[i] + b[i]) <= ln_k_same;
    }
    return same || opposite;
}

namespace {

// ln of Wilson's vapour-pressure estimate of a component at T: ln Pc + 5.373 (1 + w)(1 - Tc/T).
double wilson_ln_psat(const Compnent& c, double T)
{
    return c.ln_pc + 5.373 * (1.0 + c.af) * (1.0 - c.tc / T);
}

}  // namespace

void EOSolver::wilson_ln_k(double* out) const
{
    const double T = *temperature;
    const double ln_p = std::log(*pressure);
    for (int i = 0; i < n; ++i) out[i] = wilson_ln_psat(charz->component(i), T) - ln_p;
}

bool EOSolver::volatility_orders_disagree()
{
    const double T = *temperature;
    if (disagree_t != 0.0 && disagree_t == T) return disagree;
    disagree_t = T;
    disagree = false;
    disagreeing.assign(std::size_t(n), 0);
    wilson_ln_p.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) wilson_ln_p[std::size_t(i)] = wilson_ln_psat(charz->component(i), T);
    const double present_floor = 1.000001 * amount_floor;
    for (int i = 0; i < n; ++i) {
        if (stream_moles(*feed_tank, i) <= present_floor) continue;
        const double tc_a = charz->component(i).tc;
        const double ln_pa = wilson_ln_p[std::size_t(i)];
        for (int j = 0; j < n; ++j) {
            if (tc_a > charz->component(j).tc && stream_moles(*feed_tank, j) > present_floor &&
                ln_pa - wilson_ln_p[std::size_t(j)] > 1.0) {
                disagree = true;
                disagreeing[std::size_t(i)] = disagreeing[std::size_t(j)] = 1;
            }
        }
    }
    return disagree;
}

bool EOSolver::pure_component_starts_wanted()
{
    // The saturation search tests the feed at many pressures with a thorough level of its own,
    // and asks for these starts itself where it needs them.
    return (!in_saturation_search && thorough_testing()) || pure_starts_in_search || volatility_orders_disagree();
}

const double* EOSolver::start_estimate(int bit)
{
    if (bit & kTempBits) {
        temperature_estimates();
        return temp_est;
    }
    if (bit & kPresBits) {
        pressure_estimates();
        return pres_est;
    }
    vapor_pressure_estimates();
    return psat_est;
}

// -------------------------------------------------------------------------------------------
// Feed test

bool EOSolver::test_feed_stability(StabList& list, double& tpd, double& spread, double* known_ln_k, bool* known_below)
{
    tpd = 0.0;
    liquid.amount = 1.0;
    vapor.amount = 0.0;
    {
        ScratchMark mark(*this);
        double* q = take(n);
        double* h = take(n);
        // A test from the start q with the given root preference; a stable stationary point
        // under thorough testing is followed by a look between it and the feed for another.
        auto test_from = [&](int kind, bool& ambiguous) {
            vapor.root_kind = kind;
            double t = 0.0;
            const bool distinct = stability_iteration(feed, feed, nullptr, vapor, q, t, false, ambiguous);
            if (distinct) {
                const bool added = list.add(q, vapor, t, *eos);
                if (t >= 0.0 && test2_mode == TestLevel::always && added) {
                    // A stable stationary point: look between it and the feed for another.
                    for (double f : {0.2, 0.8}) {
                        for (int i = 0; i < n; ++i) h[i] = f * q[i];
                        liquid.root_kind = -1;
                        double t2 = 0.0;
                        bool ambiguous2 = false;
                        if (stability_iteration(feed, vapor, q, liquid, h, t2, false, ambiguous2)) {
                            list.add(h, liquid, t2, *eos);
                            break;
                        }
                    }
                }
            }
            return distinct && t < 0.0;
        };
        auto accept = [&] {
            return !list.empty() &&
                   (list.smallest_available_tpd() < 0.0 || (list.any_available() && test2_mode != TestLevel::always));
        };
        auto try_start = [&](int bit, int kind, int&, bool& ambiguous) {
            const double sign = bit & kNegBits ? -1.0 : 1.0;
            if (bit & kWilsonBits) {
                wilson_ln_k(q);
                for (int i = 0; i < n; ++i) q[i] *= sign;
            } else {
                const double* est = start_estimate(bit);
                for (int i = 0; i < n; ++i) q[i] = sign * est[i];
            }
            test_from(kind, ambiguous);
            return accept();
        };
        // The feed's own vapour-like root leaves only liquid-like test phases to look for.
        drive_start_sets(list, kFeedOrder, feed.root_kind > 0, try_start, accept);

        // Trial phases rich in one component each, when the starts above may miss one (the
        // volatility orders disagree) or testing is to be thorough. Their root is the one of
        // lower Gibbs energy.
        // Without thorough testing only the components of the disagreeing pairs are tried.
        // A component written as copies is one trial, rich in all of them alike, so that the
        // trials are the same however the deck writes it.
        if (list.pure_next < n && !accept() && pure_component_starts_wanted()) {
            const double present_floor = 1.000001 * amount_floor;
            const bool every_component = (!in_saturation_search && thorough_testing()) || pure_starts_in_search;
            double* amounts = take(n);
            for (int i = 0; i < n; ++i) amounts[i] = stream_moles(*feed_tank, i);
            while (list.pure_next < n && !accept()) {
                const int j = list.pure_next++;
                if (amounts[j] <= present_floor) continue;
                if (!every_component && !disagreeing[std::size_t(j)]) continue;
                if (!rich_trial_start(j, amounts, q)) continue;
                bool ambiguous = false;
                test_from(0, ambiguous);
            }
        }

        // A phase known to be more stable than the feed elsewhere (a second liquid beside a
        // saturation point), which none of the starts above may reach: one rich in a component
        // of intermediate volatility, say. Its root is the one of lower Gibbs energy; the phase
        // it ends on below the tangent plane is the start of the next such test.
        if (known_ln_k != nullptr && !(list.smallest_available_tpd() < 0.0)) {
            copy_doubles(known_ln_k, q, n);
            bool ambiguous = false;
            const bool below = test_from(0, ambiguous);
            if (below) copy_doubles(q, known_ln_k, n);
            if (known_below != nullptr) *known_below = below;
        }
    }
    if (list.size() >= 2) raise_test_levels();
    return list.take_best(ln_k, vapor, tpd, spread, *eos);
}

bool EOSolver::rich_trial_start(int j, const double* amounts, double* ln_w) const
{
    const double present_floor = 1.000001 * amount_floor;
    if (amounts[j] <= present_floor) return false;
    const std::span<const double> z{amounts, std::size_t(n)};
    auto copies = [&](int a, int b) {
        return amounts[b] > present_floor && charz->copies_of_one(a, b, z, present_floor);
    };
    // The trial of a component's first copy serves all of them.
    for (int m = 0; m < j; ++m)
        if (copies(j, m)) return false;
    // ln_w marks the group G of j and its later copies; z_G is their amount.
    double z_group = 0.0;
    for (int m = 0; m < n; ++m) {
        ln_w[m] = m == j || (m > j && copies(j, m)) ? 1.0 : 0.0;
        z_group += ln_w[m] * amounts[m];
    }
    // W_i = z_i outside G, W_m = ratio (1 - z_G) z_m / z_G inside: G's fraction is ratio/(ratio + 1).
    const double ln_rich = std::log(kPureStartRatio * (1.0 - z_group) / z_group);
    for (int m = 0; m < n; ++m) ln_w[m] = ln_w[m] != 0.0 ? ln_rich : 0.0;
    return true;
}

// -------------------------------------------------------------------------------------------
// Phase-pair test

ThirdPhase EOSolver::test_phase_stability(PhaseRec& first, PhaseRec& second, const double* ref_ln_k,
                                          PhaseRec& test, double* test_ln_k, StabList& list, double& tpd,
                                          bool either_reference)
{
    const bool c = eos->is_denser(*first.parms, *second.parms);
    auto try_start = [&](int bit, int kind, int& set, bool& ambiguous) {
        if (bit == kNearRef || bit == kFarRef) {
            const double f = bit == kNearRef ? 0.2 : 0.8;
            for (int i = 0; i < n; ++i) test_ln_k[i] = f * ref_ln_k[i];
        } else {
            const double* est = start_estimate(bit);
            const double sign = bit & kNegBits ? -1.0 : 1.0;
            const bool add_reference = (bit & kRefBits) ? c : (bit & kOwnBits) ? !c : false;
            for (int i = 0; i < n; ++i) test_ln_k[i] = sign * est[i] + (add_reference ? ref_ln_k[i] : 0.0);
        }

        test.root_kind = kind;
        double t = 0.0;
        if (stability_iteration(first, second, ref_ln_k, test, test_ln_k, t, either_reference, ambiguous)) {
            list.add(test_ln_k, test, t, *eos);
            if (bit == kNearRef) set &= ~kFarRef;
        }
        return !list.empty() && list.smallest_available_tpd() < 0.0;
    };
    auto accept = [&] { return list.smallest_available_tpd() < 0.0; };
    drive_start_sets(list, kPhaseOrder, first.root_kind > 0 || second.root_kind > 0, try_start, accept);
    double spread = 0.0;
    if (!list.take_best(test_ln_k, test, tpd, spread, *eos) || tpd > tpd_accept) return ThirdPhase::none;
    const PhaseRec& denser = c ? first : second;
    const PhaseRec& lighter = c ? second : first;
    if (eos->is_denser(*test.parms, *denser.parms)) return ThirdPhase::heavier;
    if (eos->is_denser(*test.parms, *lighter.parms)) return ThirdPhase::intermediate;
    return ThirdPhase::lighter;
}

// -------------------------------------------------------------------------------------------
// Three-phase check

void EOSolver::three_phase_check(double& dG, double& dG_tol)
{
    ScratchMark mark(*this);
    PhaseRec vap_keep;
    vap_keep.x = take(n);
    vap_keep.ln_phi = take(n);
    assign_phase(vap_keep, vapor);
    PhaseRec test;
    test.parms = new_parms();
    eos->set_pressure(*test.parms, *pressure);
    test.x = take(n);
    test.ln_phi = take(n);
    double* e = take(n);
    double* p = take(n);
    double* old_ln_k = take(n);
    StabList list(n, StabList::kPairLiquidStarts, StabList::kPairVaporStarts);
    ThirdPhase G = ThirdPhase::none;
    double H = 0.0;

    auto improves = [&](double dG_new, double tol_new) {
        return dG == 0.0 ? dG_new < 0.0 : dG_new - dG < -(tol_new + dG_tol);
    };
    auto same_sign = [&]() { return liquid.amount * vapor.amount > 0.0; };

    // Each test consumes a start or an entry; an accepted pair starts the tests afresh, which
    // happens only while the Gibbs energy falls, and at most a few times.
    constexpr int kMaxAccepted = 8;
    int accepted_pairs = 0;
    for (int pass = 0; pass < (kMaxAccepted + 1) * kDriverPasses; ++pass) {
        if (list.liquid_starts == 0 && list.vapor_starts == 0 && !list.any_available()) break;
        double t = 0.0;
        const ThirdPhase J = test_phase_stability(liquid, vapor, ln_k, test, e, list, t, true);
        if (J == ThirdPhase::none || t > 0.0) continue;
        if (H >= t) {
            G = J;
            H = t;
        }
        if (t == 0.0 || accepted_pairs >= kMaxAccepted) break;

        Solution kept(*this);
        for (int i = 0; i < n; ++i) {
            p[i] = ln_k[i] - e[i];
            old_ln_k[i] = ln_k[i];
        }
        bool accepted = false;
        bool first_new = false;

        // The test phase as the vapour of the liquid. Both attempts start from an even split
        // and leave the amounts to the iteration.
        copy_doubles(e, ln_k, n);
        assign_phase(vapor, test);
        liquid.amount = 0.5;
        vapor.amount = 0.5;
        double dG1 = 0.0, tol1 = 0.0;
        if (split_iteration(dG1, tol1) && same_sign() && !same_k_values(ln_k, old_ln_k)) {
            first_new = true;
            copy_doubles(ln_k, e, n);
            if (improves(dG1, tol1)) {
                kept.save(*this);
                dG = dG1;
                dG_tol = tol1;
                accepted = true;
            }
        }

        // The test phase as the liquid of the vapour.
        copy_doubles(p, ln_k, n);
        assign_phase(liquid, test);
        assign_phase(vapor, vap_keep);
        liquid.amount = 0.5;
        vapor.amount = 0.5;
        double dG2 = 0.0, tol2 = 0.0;
        const bool second = split_iteration(dG2, tol2) && same_sign() &&
                            !same_k_values(ln_k, old_ln_k) && !(first_new && same_k_values(ln_k, e)) &&
                            improves(dG2, tol2);
        if (second) {
            dG = dG2;
            dG_tol = tol2;
            accepted = true;
        } else {
            kept.restore(*this);
            double dG3 = 0.0, tol3 = 0.0;
            if (split_iteration(dG3, tol3)) {
                dG = dG3;
                dG_tol = tol3;
            } else {
                kept.restore(*this);
            }
        }
        if (accepted) {
            ++accepted_pairs;
            list.liquid_starts = StabList::kPairLiquidStarts;
            list.vapor_starts = StabList::kPairVaporStarts;
            list.clear();
            G = ThirdPhase::none;
            H = 0.0;
            assign_phase(vap_keep, vapor);
        }
    }
    if (G != ThirdPhase::none) {
        *phase_count = 3;
        cell->warn_three_phase(liquid.amount * vapor.amount, G);
    }
}

}  // namespace torquinal
