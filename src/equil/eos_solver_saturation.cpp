#include "equil/eos_solver.h"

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

// The convergence-pressure search extrapolates and bisects; this bounds both together.
constexpr int kConvergenceSteps = 400;
constexpr int kCriticalTemperatureSteps = 4200;
// The pressures tried for a two-phase start when the saturation search met none: from the
// search's upper limit down by this ratio to the lowest (Pa). A fallback, coarse to stay cheap
// on a feed that is single-phase at every pressure.
constexpr double kStartPressureRatio = 1.0 / 16.0;
constexpr double kLowestStartPressure = 1.0;

// The state shown with a convergence pressure: the followed split where the ln K of the present
// components span exactly this, just above the span at which a split counts as trivial
// (ln_k_span, 0.0099984). So close to convergence the split's equations at a fixed pressure
// leave the span undetermined beyond their rounding (residuals of 1e-13 hold from spans of
// 0.0088 to 0.0102 a millionth below a convergence pressure), and where a split at fixed
// pressure ends depends on where it started; with the span held, the pressure and the phases
// are fixed to rounding.
constexpr double kShownLnKSpan = 0.01;
// The followed split hands over to that solve once its span has come below this.
constexpr double kSettleFromSpan = 8.0 * kShownLnKSpan;
// Newton steps of the solve, and the largest change in one step of ln P and of a phase's amount
// of a component relative to itself.
constexpr int kSettleSteps = 40;
constexpr double kSettleMaxLnPStep = 0.05;
constexpr double kSettleMaxAmountStep = 0.9;
// The solve ends when its step in ln P is below the first and no longer halves, or below the
// second.
constexpr double kSettleLnPStep = 1e-8;
constexpr double kSettleLnPFloor = 1e-15;

// The ln K span of the components present in the feed z (largest less smallest ln K) with the
// components of the smallest and the largest; 0 when fewer than two are present.
double present_span(const double* ln_k, const double* z, int n, int& imin, int& imax)
{
    imin = imax = -1;
    for (int i = 0; i < n; ++i) {
        if (z[i] <= amount_floor) continue;
        if (imin < 0 || ln_k[i] < ln_k[imin]) imin = i;
        if (imax < 0 || ln_k[i] > ln_k[imax]) imax = i;
    }
    if (imin < 0) {
        imin = imax = 0;
        return 0.0;
    }
    return ln_k[imax] - ln_k[imin];
}

// Solves A x = b in place (b becomes x) for the m x m matrix A stored by rows, by Gaussian
// elimination with partial pivoting; false on a zero pivot or a result that is no number.
bool solve_dense(double* A, double* b, int m)
{
    for (int c = 0; c < m; ++c) {
        int pivot = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(A[long(r) * m + c]) > std::fabs(A[long(pivot) * m + c])) pivot = r;
        if (!(A[long(pivot) * m + c] != 0.0)) return false;
        if (pivot != c) {
            std::swap_ranges(A + long(c) * m, A + long(c + 1) * m, A + long(pivot) * m);
            std::swap(b[c], b[pivot]);
        }
        const double* row_c = A + long(c) * m;
        for (int r = c + 1; r < m; ++r) {
            double* row_r = A + long(r) * m;
            const double f = row_r[c] / row_c[c];
            if (f == 0.0) continue;
            for (int j = c + 1; j < m; ++j) row_r[j] -= f * row_c[j];
            b[r] -= f * b[c];
        }
    }
    for (int r = m - 1; r >= 0; --r) {
        const double* row = A + long(r) * m;
        double sum = b[r];
        for (int j = r + 1; j < m; ++j) sum -= row[j] * b[j];
        b[r] = sum / row[r];
        if (!std::isfinite(b[r])) return false;
    }
    return true;
}

}  // namespace

bool EOSolver::saturation_pressure(int kind, const SaturationStart* start, SatFrom from)
{
    check_temperature();
    bool result = false;
    const bool ok = errors->successful();
    if (ok) {
        if (from == SatFrom::estimate) {
            // Nothing of the cell's last state either: the roots it kept start the cubic's
            // iterations, and where the feed's one root lies at the critical volume (the
            // estimate of a feed near its pseudo-critical point) their last bits would decide
            // whether it is shown as a liquid or a vapour.
            forget_phase_records();
        }
        begin_feed();
        if (start != nullptr && start->start_only && init_mode == Init2::off) {
            result = false;
        } else if (init_mode != Init2::off) {
            // A pressure the search could never reach (a state left far beyond its upper limit)
            // is no start: the search begins at its own estimate, as it does when asked to.
            double& P = *pressure;
            if (from == SatFrom::estimate || !(P <= p_limit)) P = 0.0;
            // The count of phases is the search's own, as a flash's is: a third phase that an
            // earlier flash indicated is no part of the saturation point.
            *phase_count = 0;
            result = saturation_search(kind, start);
        } else {
            pure_vapor_pressure(kind);
            result = std::abs(feed.root_kind) > 1;
            if (charz->count_distinct_components({feed.x, std::size_t(n)}, amount_floor, 2) > 1) {
                // With two-phase calculations switched off a mixture gets the equation of
                // state's estimate, which is no saturation pressure of the mixture.
                errors->add_warning(std::string(kind < 0 ? "A dew-point" : "A saturation") +
                                    " pressure (if one exists) could not be found\n"
                                    "because two-phase calculations are not performed");
                result = false;
            }
        }
    }
    store_back(ok);
    return result;
}

void EOSolver::pure_vapor_pressure(int kind)
{
    double& P = *pressure;
    const double p_old = P;
    P = eos->vapor_pressure(*feed.parms);
    // Mixture parameters that overflow (a huge repulsive interaction at a tiny temperature)
    // leave no finite pressure: the cell keeps its own, and the one root below reports it.
    if (!std::isfinite(P)) P = p_old;
    double z_l = 1.0, z_v = 1.0;
    eos->translated_roots(*feed.parms, z_l, z_v);
    feed.save_roots();
    *phase_count = 0;
    for (PhaseRec* phase : {&liquid, &vapor}) {
        static_cast<PhaseState&>(*phase) = static_cast<const PhaseState&>(feed);
        copy_doubles(feed.x, phase->x, n);
    }
    liquid.z = z_l;
    vapor.z = z_v;
    liquid.raw_z = feed.raw_root_l;
    vapor.raw_z = feed.raw_root_v;
    const bool f = kind != 0 ? kind < 0 : p_old < P;
    const PhaseRec& chosen = f ? vapor : liquid;
    if (feed.raw_root_l != feed.raw_root_v) {
        std::fill(k, k + n, 1.0);
        std::fill(ln_k, ln_k + n, 0.0);
        liquid.root_kind = liquid.phase_label = -2;
        vapor.root_kind = vapor.phase_label = 2;
        vapor.amount = f ? 1.0 : 0.0;
        liquid.amount = 1.0 - vapor.amount;
        feed.z = chosen.z;
        feed.raw_z = chosen.raw_z;
        feed.root_kind = chosen.root_kind;
        feed.phase_label = chosen.phase_label;
        evaluate_phases(true);
    } else {
        // At or above the critical temperature the fluid has one root: no vapour pressure.
        errors->add_warning("No vapor pressure exists at or above the critical temperature");
        int request = 0;
        feed.root_kind = eos->choose_root(*feed.parms, request, 0);
        feed.phase_label = eos->phase_label(*feed.parms);
        feed.z = liquid.z;
        evaluate_phases(false);
        liquid.root_kind = -1;
        vapor.root_kind = 1;
        vapor.amount = f ? 1.0 : 0.0;
        liquid.amount = 1.0 - vapor.amount;
        feed.root_kind = chosen.root_kind;
        feed.phase_label = chosen.phase_label;
    }
}

void EOSolver::vapor_pressure()
{
    check_temperature();
    const bool ok = errors->successful();
    if (ok) {
        begin_feed();
        pure_vapor_pressure(0);
    }
    store_back(ok);
}

// -------------------------------------------------------------------------------------------
// Convergence pressure

// Where the saturation search met no two-phase pressure, the feed may still split in a window
// it missed: fixed pressures from the search's upper limit down, sixteen times apart, are
// flashed in turn, and the first that splits the feed into two phases of positive amounts is
// the start. Returns the squared phase difference there; without one the feed is shown alone
// at the pressure the saturation search ended at, and 0 is returned.
double EOSolver::two_phase_start()
{
    double& P = *pressure;
    const double p_search = P;
    const Init2 kept_init2 = init2;
    init2 = Init2::stability;
    // The probes' warnings belong to no answer: a probe that splits the feed only starts the search.
    const bool kept_warnings = errors->collect_warnings;
    errors->collect_warnings = false;
    double D = 0.0;
    for (double p = p_limit; p >= kLowestStartPressure && D == 0.0; p *= kStartPressureRatio) {
        P = p;
        eos->set_pressure(*feed.parms, P);
        init_mode = init2;
        split_with_stability();
        if (liquid.amount * vapor.amount >= 0.0) D = cell->phase_difference();
    }
    init2 = kept_init2;
    init_mode = init2;
    errors->collect_warnings = kept_warnings;
    if (D > 0.0) return D * D;
    P = p_search;
    for (PhaseRec* phase : {&feed, &liquid, &vapor})
        if (phase->parms) eos->set_pressure(*phase->parms, P);
    feed.root_kind = 0;
    eos->solve_z(*feed.parms, feed.root_kind, feed.phase_label, -1);
    eos->ln_fugacity(*feed.parms, {feed.ln_phi, std::size_t(n)});
    ++*eval_count;
    feed.z = eos->translated_z(*feed.parms);
    evaluate_phases(false);
    return 0.0;
}

bool EOSolver::convergence_pressure()
{
    check_temperature();
    const bool ok = errors->successful();
    bool result = false;
    if (ok) {
        double& P = *pressure;
        // The cell's pressure, K-values and phases are what an earlier calculation left, and the
        // answer must not depend on them: the phase records start afresh (their roots and amounts
        // would steer the first root choices), and the search starts from the feed's own upper
        // saturation point, searched from the equation of state's estimate.
        forget_phase_records();
        begin_feed();
        const Init2 kept_init2 = init2;
        const TestLevel kept_test1 = test1, kept_test2 = test2;
        init_mode = init2 = Init2::newton;
        test1 = TestLevel::trivial;
        test2 = TestLevel::never;
        P = 0.0;
        saturation_search(+1);
        // One present component never splits, nor one written as copies: its two phases at
        // the vapour pressure have one composition, however the copies share it.
        const bool mixture = charz->count_distinct_components({feed.x, std::size_t(n)}, amount_floor, 2) > 1;
        double D0 = mixture ? cell->phase_difference() : 0.0;
        D0 *= D0;
        if (D0 == 0.0 && mixture) D0 = two_phase_start();
        if (D0 > 0.0) {
            result = true;
            test1 = TestLevel::never;
            const double limit = 2.0 * p_limit;
            double p_two = P;
            // Each pressure is tried from the last split followed (its K-values, amounts and
            // phases with their roots), not from a failed try since; where the search ends
            // without a settled state, that split is shown.
            Solution followed(*this);
            const double* ln_k_two = followed.block.get();
            auto show_followed = [&] {
                followed.restore(*this);
                P = p_two;
                eos->set_pressure(*feed.parms, P);
                solve_feed();
                evaluate_phases(true);
            };
            const double f = 1.0 + rel_eps;
            double next = 2.0 * p_two;
            int steps = 0;
            bool settle_tried = false;
            for (;;) {
                next = std::min(next, limit);
                double D = 0.0;
                do {
                    P = next;
                    eos->set_pressure(*feed.parms, P);
                    followed.restore(*this);
                    init_mode = init2;
                    split_with_stability();
                    D = cell->phase_difference();
                    D *= D;
                    next = std::sqrt(next * p_two);
                } while (D == 0.0 && next > f * p_two && ++steps < kConvergenceSteps);
                if (D > 0.0) {
                    followed.save(*this);
                    D0 = std::max(D0, 1.0625 * D);
                    // Extrapolate the squared phase difference to zero in ln P.
                    next = std::exp((std::log(P) * D0 - std::log(p_two) * D) / (D0 - D));
                    D0 = D;
                    p_two = P;
                    int imin = 0, imax = 0;
                    if (!settle_tried && present_span(ln_k, feed.x, n, imin, imax) < kSettleFromSpan) {
                        settle_tried = true;
                        if (settle_convergence_state()) break;
                    }
                }
                if (++steps >= kConvergenceSteps) {
                    errors->add_warning("A convergence pressure (if one exists) could not be found\n"
                                        "because the search did not converge");
                    show_followed();
                    break;
                }
                if (next > f * p_two) {
                    if (P < limit) continue;
                    errors->add_warning("A convergence pressure (if one exists) could not be found\n"
                                        "because it would have exceeded the upper search limit");
                    break;
                }
                if (P == p_two) {
                    // The split can no longer be followed beyond p_two. Where its phases
                    // converge it collapses with its ln K about ln_k_span apart; ten times that
                    // at the last split says that it ended elsewhere (a root of one phase
                    // vanished, say), where exactly then depends on the last bits of the
                    // iterations.
                    int imin = 0, imax = 0;
                    const double span = present_span(ln_k_two, feed.x, n, imin, imax);
                    if (span > 10.0 * ln_k_span) {
                        errors->add_warning("A convergence pressure (if one exists) could not be found\n"
                                            "because the two phases were still apart where they could no "
                                            "longer be followed");
                        show_followed();
                        break;
                    }
                    // A split that came no nearer than the state shown (its start lay closer to
                    // convergence) is shown as it is.
                    followed.restore(*this);
                    P = p_two;
                    if (span < kShownLnKSpan || !settle_convergence_state()) show_followed();
                    break;
                }
                next = p_two;
            }
        }
        init2 = kept_init2;
        test1 = kept_test1;
        test2 = kept_test2;
    }
    store_back(ok);
    return result;
}

namespace {

// The arithmetic of the residuals near a convergence pressure.
using Extended = long double;

// The work of solve_state_at_span in the solver's scratch: the split at the vapour's amounts v
// and the pressure, its residuals d and the Newton matrix A.
struct SpanSolve {
    SpanSolve(EOSolver& solver, int key_a, int key_b)
        : sv(solver), a(key_a), b(key_b), n(solver.n), m(solver.n + 1), eos(solver.eos), z(solver.feed.x),
          liquid(solver.liquid), vapor(solver.vapor)
    {
        A = sv.take(long(m) * m);
        phi = sv.take(long(n) * (n + 1) / 2);
        v = sv.take(n);
        d = sv.take(m);
        dp = sv.take(n);
        x_ext = sv.extended_work();
        y_ext = x_ext + n;
        phi_l_ext = y_ext + n;
        phi_v_ext = phi_l_ext + n;
        side_l = liquid.root_kind < 0 ? -1 : liquid.root_kind > 0 ? 1 : 0;
        side_v = vapor.root_kind < 0 ? -1 : vapor.root_kind > 0 ? 1 : 0;
        for (int i = 0; i < n; ++i) v[i] = vapor.amount * vapor.x[i];
    }

    // The phases' amounts V and L from v.
    void totals()
    {
        V = L = 0.0L;
        for (int i = 0; i < n; ++i) {
            V += v[i];
            L += Extended(z[i]) - v[i];
        }
    }

    // The phases of v at P, each on the side of its root, with ln phi in extended precision;
    // false where a composition or a root cannot be had.
    bool phases_at(double P)
    {
        totals();
        bool ok = P > 0.0 && std::isfinite(P);
        for (int i = 0; i < n && ok; ++i) {
            y_ext[i] = v[i] / V;
            x_ext[i] = (Extended(z[i]) - v[i]) / L;
            vapor.x[i] = double(y_ext[i]);
            liquid.x[i] = double(x_ext[i]);
            ok = vapor.x[i] > 0.0 && liquid.x[i] > 0.0 && std::isfinite(vapor.x[i]) && std::isfinite(liquid.x[i]);
        }
        if (!ok) return false;
        for (PhaseRec* phase : {&liquid, &vapor}) {
            const int side = phase == &liquid ? side_l : side_v;
            eos->set_pressure(*phase->parms, P);
            eos->set_composition(*phase->parms, {phase->x, std::size_t(n)});
            phase->root_kind = side;
            eos->solve_z(*phase->parms, phase->root_kind, phase->phase_label, side);
            eos->ln_fugacity(*phase->parms, {phase->ln_phi, std::size_t(n)});
        }
        *sv.eval_count += 2;
        return eos->ln_fugacity_extended(*liquid.parms, {x_ext, std::size_t(n)}, {phi_l_ext, std::size_t(n)}) &&
               eos->ln_fugacity_extended(*vapor.parms, {y_ext, std::size_t(n)}, {phi_v_ext, std::size_t(n)});
    }

    // The residuals into d (their largest into rmax, the span's into span_residual) and the
    // tolerance they are judged by.
    void residuals()
    {
        rmax = 0.0;
        double smax = 0.0;
        Extended span = 0.0L;
        for (int i = 0; i < n; ++i) {
            const Extended lnk = std::log(y_ext[i] / x_ext[i]);
            d[i] = double(-(lnk + phi_v_ext[i] - phi_l_ext[i]));
            rmax = std::max(rmax, std::fabs(d[i]));
            smax = std::max(smax, std::fabs(vapor.ln_phi[i]) + std::fabs(liquid.ln_phi[i]) + std::fabs(double(lnk)));
            if (i == a) span += lnk;
            if (i == b) span -= lnk;
        }
        span_residual = double(span - Extended(kShownLnKSpan));
        d[n] = -span_residual;
        const double scale = ln_root_scale(*liquid.parms) + ln_root_scale(*vapor.parms) + 1.0;
        tol = conv_tol * (scale + smax) + eos->root_uncertainty(*liquid.parms) +
              eos->root_uncertainty(*vapor.parms);
    }

    // The Jacobian: (Phi + diag(1/w) - 1) / N of each phase (Phi = N d ln phi/d n at fixed T
    // and P, w its composition, N its amount), the ln P column P d(ln phi_V - ln phi_L)/dP, and
    // the span's row.
    void jacobian()
    {
        eos->ln_fugacity_dlnp(*vapor.parms, {dp, std::size_t(n)}, false);
        eos->ln_fugacity_dlnp(*liquid.parms, {dp, std::size_t(n)}, true);
        const double c = double(-(1.0L / V + 1.0L / L));
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) A[long(i) * m + j] = i < n && j < n ? c : 0.0;
        for (const PhaseRec* phase : {&vapor, &liquid}) {
            const double f = double(1.0L / (phase == &vapor ? V : L));
            eos->ln_fugacity_dn(*phase->parms, {phi, std::size_t(n) * (n + 1) / 2});
            for (int i = 0; i < n; ++i) {
                const double* row = phi + long(i) * (i + 1) / 2;
                for (int j = 0; j < i; ++j) {
                    A[long(i) * m + j] += f * row[j];
                    A[long(j) * m + i] += f * row[j];
                }
                A[long(i) * m + i] += f * (row[i] + 1.0 / phase->x[i]);
            }
        }
        for (int i = 0; i < n; ++i) A[long(i) * m + n] = dp[i];
        double* span_row = A + long(n) * m;
        span_row[a] = double(1.0L / (y_ext[a] * V) + 1.0L / (x_ext[a] * L));
        span_row[b] = double(-(1.0L / (y_ext[b] * V) + 1.0L / (x_ext[b] * L)));
    }

    // The share of the Newton step d taken: shortened so that no phase loses more than a share
    // of any component, nor ln P moves by more than its limit.
    double step_share() const
    {
        double big = std::fabs(d[n]) / kSettleMaxLnPStep;
        for (int i = 0; i < n; ++i) {
            big = std::max(big, std::fabs(d[i] / v[i]) / kSettleMaxAmountStep);
            big = std::max(big, std::fabs(d[i] / (z[i] - v[i])) / kSettleMaxAmountStep);
        }
        return big > 1.0 ? 1.0 / big : 1.0;
    }

    // The solver's ln K and phase amounts from v.
    void store(double* ln_k)
    {
        totals();
        for (int i = 0; i < n; ++i) ln_k[i] = double(std::log((v[i] / V) / ((Extended(z[i]) - v[i]) / L)));
        vapor.amount = double(V);
        liquid.amount = double(L);
    }

    EOSolver& sv;
    const int a, b, n, m;
    const EOS* eos;
    const double* z;
    PhaseRec& liquid;
    PhaseRec& vapor;
    double* A = nullptr;
    double* phi = nullptr;
    double* v = nullptr;
    double* d = nullptr;
    double* dp = nullptr;
    Extended* x_ext = nullptr;
    Extended* y_ext = nullptr;
    Extended* phi_l_ext = nullptr;
    Extended* phi_v_ext = nullptr;
    int side_l = 0, side_v = 0;
    Extended V = 0.0L, L = 0.0L;
    double rmax = 0.0, span_residual = 0.0, tol = 0.0;
};

// Newton's method on the vapour's amounts v_i of the components (per mole of feed; the liquid's
// are z_i - v_i) and ln P for
//   g_i = ln y_i + ln phi_i(y) - ln x_i - ln phi_i(x) = 0   and   ln K_a - ln K_b = kShownLnKSpan,
// y = v / V and x = (z - v) / (1 - V) with V = sum v, from the split in the solver's records, each
// phase keeping the side of its root. The residuals are formed in extended precision: so close to
// convergence the rounding of doubles in them would leave the pressure uncertain by some 1e-7 of
// itself, and the phases by as much. True with the solver's pressure, ln K and phase amounts at
// the solution; false leaves them anywhere.
bool solve_state_at_span(EOSolver& sv, int a, int b)
{
    double& P = *sv.pressure;
    EOSolver::ScratchMark mark(sv);
    SpanSolve s(sv, a, b);
    double ln_p = std::log(P);
    double last_dlnp = HUGE_VAL;
    for (int step = 0; step < kSettleSteps; ++step) {
        P = std::exp(ln_p);
        if (!s.phases_at(P)) return false;
        s.residuals();
        s.jacobian();
        if (!solve_dense(s.A, s.d, s.m)) return false;
        const double f = s.step_share();
        for (int i = 0; i < s.n; ++i) s.v[i] += f * s.d[i];
        ln_p += f * s.d[s.n];
        // The pressure settles last (a residual r moves it by some 1e7 r): the solve ends once
        // its steps have become small and no longer shrink, at the rounding of the residuals.
        const double dlnp = std::fabs(s.d[s.n]);
        if (f == 1.0 && s.rmax <= s.tol && std::fabs(s.span_residual) <= s.tol && dlnp <= kSettleLnPStep &&
            (dlnp > 0.5 * last_dlnp || dlnp <= kSettleLnPFloor)) {
            P = std::exp(ln_p);
            s.store(sv.ln_k);
            return true;
        }
        last_dlnp = dlnp;
    }
    return false;
}

}  // namespace

bool EOSolver::settle_convergence_state()
{
    double& P = *pressure;
    int a = 0, b = 0;
    present_span(ln_k, feed.x, n, b, a);
    if (a == b) return false;
    const PhaseState kept_liquid = liquid, kept_vapor = vapor;
    const double p_kept = P;
    bool settled = solve_state_at_span(*this, a, b);
    if (settled) {
        // The split at that pressure from those K-values, which it finds converged.
        eos->set_pressure(*feed.parms, P);
        init_mode = init2;
        split_with_stability();
        int lo = 0, hi = 0;
        const double span = present_span(ln_k, feed.x, n, lo, hi);
        settled = cell->phase_difference() > 0.0 && std::fabs(span - kShownLnKSpan) <= 1e-6 * kShownLnKSpan;
    }
    if (!settled) {
        static_cast<PhaseState&>(liquid) = kept_liquid;
        static_cast<PhaseState&>(vapor) = kept_vapor;
        P = p_kept;
    }
    return settled;
}

// -------------------------------------------------------------------------------------------
// Critical temperatures

void EOSolver::critical_temperature()
{
    const bool ok = errors->successful();
    if (ok) {
        double& T = *temperature;
        T = tc_ave;
        double lo = 0.0;
        double hi = DBL_MAX;
        // Doubling until the criterion fails, then bisection. Both together cannot take more
        // steps than the exponent range of a double has binades, twice over.
        for (int step = 0; lo < 0.99999999 * hi; ++step) {
            if (step == kCriticalTemperatureSteps) {
                errors->add_warning("Critical temperature calculation failed to converge");
                break;
            }
            t_parms = charz->t_parms(T);
            feed.parms = new_parms();
            feed.load_roots();
            eos->set_composition(*feed.parms, {feed.x, std::size_t(n)});
            if (eos->above_critical_ratio(*feed.parms)) {
                lo = T;
                T = std::min(2.0 * T, (T + hi) / 2.0);
            } else {
                hi = T;
                T = (T + lo) / 2.0;
            }
        }
        T = lo;
    }
    store_back(ok);
}

void EOSolver::average_critical_temperature()
{
    const bool ok = errors->successful();
    if (ok) *temperature = tc_ave;
    store_back(ok);
}

}  // namespace torquinal
