/*
 * Finds the pressure at which the two roots of the cubic have equal Gibbs energy, estimates that
 * pressure for one component without iterating, and condenses weighted groups of components into
 * lumps. The iteration works through the phase record: it sets a pressure, solves for both roots
 * and compares them, so the mixture parameters must be in place beforehand, and the record's
 * pressure and roots are overwritten. The estimate and the lumping instead work from component
 * constants and the model's sqrt_alpha hook, which supplies both the value and the temperature
 * slope of the attraction.
 */
#include "fluid/a_2p_eos.h"

#include "base/num_constants.h"
#include "fluid/charzation.h"
#include "io/error_list.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

namespace {

// Reads a symmetric matrix stored as its lower triangle, so the index order does not matter: (1,3)
// and (3,1) both give element 3*4/2 + 1 = 7. The index is widened to long before multiplying.
inline double packed(const double* a, int i, int j)
{
    return i >= j ? a[long(i) * (i + 1) / 2 + j] : a[long(j) * (j + 1) / 2 + i];
}

}  // namespace

double A_2P_EOS::vapor_pressure(EOS_C_Parms& cp) const
{
    C_Parms& c = static_cast<C_Parms&>(cp);
    const double xc = critical_free_volume_;
    // Also catches a NaN, which a plain test for b <= 0 would let through.
    if (!(c.b_mix_hat > 0.0)) return 0.0;
    // 2^-486 is the square root of 2^-972: at the floor the product uw cannot underflow.
    const double p_floor = 0x1p-486 / (c.b_mix_hat * std::min(delta1_, delta2_));
    // The repulsive term RT/(v - b) on the critical isochore. It bounds the search from above,
    // since p0 is this value less the attraction.
    const double p_top = 1.0 / (xc * c.b_mix_hat);
    // The model's pressure on its critical isochore v - b = x_c b at this temperature.
    const double p0 = p_top - c.a_mix_hat / (c.b_mix_hat * c.b_mix_hat * (xc + delta1_) * (xc + delta2_));
    double P;
    if (p0 >= p_floor) {
        P = p0;
        c.root_small = c.root_large = c.root = p0 * xc * c.b_mix_hat;
    } else {
        // The isochore pressure can be negative at low temperature. The search then starts at the
        // floor, with the low-pressure limits as root guesses: y near 0 for liquid, near 1 for
        // vapour.
        P = p_floor;
        c.root_small = 0.0;
        c.root_large = 1.0;
    }
    int request = 1, label = 0;
    set_pressure(c, P);
    solve_z(c, request, label, 0);
    if (c.root_small == c.root_large) return P;   // at or above the model's critical temperature

    const EOS_T_Parms& t = *c.t_parms;
    if (t.n == 1 && t.charzation != nullptr) {
        // A pure component starts from the straight line in 1/T through its critical point.
        const Compnent& comp = t.charzation->component(0);
        double sa = 0.0, beta = 0.0;
        sqrt_alpha(1.0, comp.af, sa, beta);
        // K is the repulsive term at the critical point divided by Pc, so the attraction there is
        // K - 1. Differentiating P/Pc = K Tr - (K - 1) alpha at Tr = 1 gives d ln P/d(1/Tr) = 2(K
        // - 1) beta - K, the slope used below.
        const double K = 1.0 / (omega_b_ * xc);
        const double estimate = std::max(
            comp.pc * std::exp((comp.tc * t.inverse_temperature - 1.0) * (2.0 * (K - 1.0) * beta - K)), p_floor);
        set_pressure(c, estimate);
        request = 1;
        solve_z(c, request, label, 0);
        if (c.root_small == c.root_large) {
            // The estimate fell outside the two-root region; equal roots there would pass the
            // convergence test below, so go back to the critical-isochore start.
            set_pressure(c, P);
            request = 1;
            solve_z(c, request, label, 0);
        } else {
            P = estimate;
        }
    }

    // Iterating on ln P keeps the pressure positive, and L_lo and L_hi bracket the solution
    // throughout.
    double L = std::log(P);
    double L_lo = std::log(p_floor), L_hi = std::log(p_top);
    const double d21 = delta2_ - delta1_;
    for (int pass = 0; pass < 100; ++pass) {
        const double y1 = c.root_small, y2 = c.root_large;
        const double u = delta1_ * c.B, w = delta2_ * c.B;
        const double ln_ratio = std::log(y2 / y1);
        const double L3 = c.A / (c.B * d21) * std::log((y1 + w) * (y2 + u) / ((y2 + w) * (y1 + u)));
        // Reduced Gibbs energy of the vapour root less that of the liquid root.
        const double dG = (y2 - y1) - ln_ratio + L3;
        // Converged once dG is no larger than the rounding error of its own terms plus the
        // uncertainty of the two roots.
        if ((std::fabs(ln_ratio) + (y1 + y2) + std::fabs(L3)) * root_tie_tolerance +
                c.uncertainty_small + c.uncertainty_large >= std::fabs(dG))
            return P;
        // Newton step: d(dG)/d ln P is the difference in Z between the roots, which equals y2 - y1
        // because B cancels. A negative dG means the vapour is the stabler phase, so the pressure
        // must rise and the current point becomes the lower limit. A step that would reach the
        // opposite limit is replaced by bisection.
        double s = -dG / (y2 - y1);
        if (dG < 0.0) {
            L_lo = L;
            if (s >= L_hi - L) s = 0.5 * (L_hi - L);
        } else {
            L_hi = L;
            if (s <= L_lo - L) s = 0.5 * (L_lo - L);
        }
        const double L_old = L;
        L = L_old + s;
        P = std::exp(L);
        set_pressure(c, P);
        solve_z(c, request, label, 0);
        // A step into the one-root region is shortened until both roots exist again.
        for (int halving = 0; c.root_small == c.root_large; ++halving) {
            // Gives up when the shortened step no longer changes L, with the halving count as a
            // backstop.
            if (L == L_old || halving >= 1100) {
                if (c.errors != nullptr) c.errors->add_warning("Vapor pressure calculation went out of bounds");
                return P;
            }
            // dG still belongs to the starting point L_old, so its sign tells which way the step
            // went. The failed pressure becomes the limit on that side, which must be recorded
            // before L is overwritten.
            if (dG < 0.0)
                L_hi = L;
            else
                L_lo = L;
            s *= 0.5;
            L = L_old + s;
            P = std::exp(L);
            set_pressure(c, P);
            solve_z(c, request, label, 0);
        }
        if (L == L_old) {
            if (c.errors != nullptr) c.errors->add_warning("Vapor pressure calculation went out of bounds");
            return P;
        }
    }
    if (c.errors != nullptr) c.errors->add_warning("Convergence failed in vapor pressure calculation");
    return P;
}

double A_2P_EOS::estimate_ln_vapor_pressure(const Compnent& comp, double T_K) const
{
    const double Tr = T_K / comp.tc;
    const double tau = comp.eos_tc_ratio;
    const double K = 1.0 / (omega_b_ * critical_free_volume_);
    // Attraction relative to covolume after the component's multipliers; it is 1 for an unmodified
    // component.
    const double rho = comp.a_mod / comp.b_mod;
    double sa = 0.0, beta = 0.0;
    // From the model's own critical temperature upward there is no saturation pressure, so the
    // critical-isochore pressure continues the curve. With Tr = rho = b_mod = sa = 1 the logarithm
    // is ln(K - (K - 1)) = 0, giving exactly ln Pc.
    if (Tr >= tau) {
        sqrt_alpha(Tr, comp.af, sa, beta);
        return comp.ln_pc + std::log((Tr * K - (K - 1.0) * sa * sa * rho) / comp.b_mod);
    }
    // Below it, ln P is a straight line in 1/Tr through the model's critical point, with the
    // isochore's slope there.
    sqrt_alpha(tau, comp.af, sa, beta);
    return comp.ln_pc + std::log(comp.eos_pc_ratio) +
           (1.0 / Tr - 1.0 / tau) * (2.0 * (K - 1.0) * rho * sa * beta - tau * K);
}

void A_2P_EOS::lump_components(const Charzation& source, Charzation& target, double T_K,
                               const std::vector<std::vector<double>>& weights,
                               const std::vector<int>& basis_index) const
{
    const int ns = source.count();
    const int nt = std::min(target.count(), int(weights.size()));
    PtrTo<EOS_T_Parms> handle = make_t_parms(source, T_K);
    if (!handle) return;
    const auto& t = static_cast<const T_Parms&>(*handle);
    std::vector<double> phi(size_t(std::max(ns, 1)));
    std::vector<std::vector<double>> phis(size_t(std::max(nt, 0)));
    std::vector<double> lump_a(size_t(std::max(nt, 0)), 0.0);
    const bool bips = source.has_bips();
    auto basis_of = [&](int k) { return k < int(basis_index.size()) ? basis_index[size_t(k)] : -1; };

    for (int i = 0; i < nt; ++i) {
        const std::vector<double>& q = weights[size_t(i)];
        if (q.empty()) continue;
        const int nq = std::min(ns, int(q.size()));
        bool complete = true;
        for (int j = 0; j < nq; ++j)
            if (q[size_t(j)] > 0.0 && !(source.component(j).tc > 0.0 && source.component(j).pc > 0.0))
                complete = false;
        // One weighted component without Tc or Pc leaves the whole lump untouched.
        if (!complete) continue;
        // phi_j = sum_k q_k a_jk is computed for unweighted components too, because the
        // interaction parameters below need it.
        for (int j = 0; j < ns; ++j) {
            double sum = 0.0;
            for (int k = 0; k < nq; ++k)
                if (q[size_t(k)] > 0.0) sum += q[size_t(k)] * packed(t.a_hat, j, k);
            phi[size_t(j)] = sum;
        }
        // These sums are not divided by the total weight, so they are averages only when the
        // weights add up to one.
        double S_a = 0, S_b = 0, S_c = 0, S_mw = 0, M_a = 0, M_b = 0, S_t = 0;
        for (int j = 0; j < nq; ++j) {
            const double qj = q[size_t(j)];
            if (!(qj > 0.0)) continue;
            const Compnent& c = source.component(j);
            S_a += qj * phi[size_t(j)];
            S_b += qj * t.b_hat[j];
            S_c += qj * t.c_hat[j];
            S_mw += qj * c.mw;
            M_a += qj * (c.a_mod > 0.0 ? c.a_mod : 1.0);
            M_b += qj * (c.b_mod > 0.0 ? c.b_mod : 1.0);
            double sa = 0.0, beta = 0.0;
            sqrt_alpha(T_K / c.tc, c.af, sa, beta);
            // Weighting by q_j phi_j makes S_t/S_a the slope d ln sqrt(a)/d ln T of the whole
            // group.
            if (sa > 0.0) S_t += qj * phi[size_t(j)] * beta / sa;
        }
        if (!(S_a > 0.0 && S_b > 0.0)) continue;

        Compnent& lump = target.edit_component(i);
        // An existing multiplier wins, then one derived from a_parm, then the weighted mean.
        // a_parm is recomputed afterwards so that the two agree.
        if (!(lump.a_mod > 0.0)) lump.a_mod = lump.a_parm > 0.0 ? lump.a_parm / omega_a_ : M_a;
        lump.a_parm = lump.a_mod * omega_a_;
        if (!(lump.b_mod > 0.0)) lump.b_mod = lump.b_parm > 0.0 ? lump.b_parm / omega_b_ : M_b;
        lump.b_parm = lump.b_mod * omega_b_;
        // For a single component a/b is proportional to alpha/Tr, so gr is the
        // sqrt(alpha)/sqrt(Tr) the lump needs to reproduce the group's a/b at T_K. The hook turns
        // gr and st into an acentric factor and Tr, from which Tc = T/Tr and Pc follow.
        const double gr = std::sqrt(lump.b_parm * S_a / (lump.a_parm * S_b));
        const double st = S_t / S_a;
        double om = 0.0, Tr = 0.0;
        omega_from_slope(gr, st, om, Tr);
        const double H = Tr != 0.0 ? 1.0 / Tr : 0.0;
        if (lump.mw == kMissing) lump.mw = S_mw;
        if (lump.tc == kMissing) lump.tc = T_K * H;
        if (lump.pc == kMissing) lump.pc = H * lump.b_parm / S_b;
        // Values already given are kept; a known boiling point also blocks the acentric factor, as
        // a known specific gravity blocks the translation.
        if (lump.af == kMissing && lump.tb == kMissing) lump.af = om;
        if (lump.vtran == kMissing && lump.sg == kMissing) lump.vtran = S_c / S_b;

        if (!bips) continue;
        lump_a[size_t(i)] = S_a;
        phis[size_t(i)] = phi;
        auto set = [&](double kij, int k) {
            if (!(std::fabs(kij) > machine_tolerance)) return;
            if (!target.has_bips() || target.bip_or_missing(i, k) == kMissing) target.set_bip(kij, i, k);
        };
        for (int k = 0; k < i; ++k) {
            const std::vector<double>& qk = weights[size_t(k)];
            if (qk.empty() || !(lump_a[size_t(k)] > 0.0)) continue;
            // The parameter makes sqrt(a_i a_k)(1 - kij) equal the summed cross term: with S_a =
            // 4, the other lump's 1 and cross = 1.9, kij = 1 - 1.9/2 = 0.05. Only earlier lumps
            // are visited, so each pair is handled once.
            double cross = 0.0;
            for (int j = 0; j < std::min(ns, int(qk.size())); ++j)
                if (qk[size_t(j)] > 0.0) cross += qk[size_t(j)] * phi[size_t(j)];
            set(1.0 - cross / std::sqrt(S_a * lump_a[size_t(k)]), k);
        }
        // Where a target component corresponds to a single source component b, phi[b] already is
        // the cross term.
        for (int k = 0; k < target.count(); ++k) {
            const int b = basis_of(k);
            if (b < 0 || b >= ns) continue;
            const Compnent& c = source.component(b);
            if (!(c.tc > 0.0 && c.pc > 0.0)) continue;
            set(1.0 - phi[size_t(b)] / std::sqrt(S_a * packed(t.a_hat, b, b)), k);
        }
    }
}

}  // namespace torquinal
