#!/usr/bin/env python3
"""Independent values for the saturation tests of feeds that are written in other ways (mpmath,
40 digits; tests/envelope/pr_mp.py for the equations of state); imports nothing of the program.

1. The two-liquid fluid with Redlich-Kwong: components A and B of identical properties (MW
   58.124, Tc 425.2 K, Pc 37.997 bar, omega 0.193) with k_AB = 0.5, feed 0.973051/0.0269489,
   at 289.66 K. Its two liquids are mirror images: a vapour joins them at the three-phase point,
   where the vapour is 50/50 and the liquids x and 1 - x have equal fugacities with it:
   5.48030056 bar, x = 0.99117370. From there up to the upper search limit (100000 atm) the
   feed lies between the liquids of the binodal and a B-rich trial liquid has a negative
   tangent-plane distance (successive substitution from 1 % A): the feed is two liquids at
   every pressure above the three-phase point and has no saturation point (no one-phase
   pressure above which a new phase could appear). At the upper search limit the binodal
   liquids are x and 1 - x with equal fugacities of A: x = 0.99762620, the A-rich liquid
   holding 0.97531 of the feed.
2. Propane (Tc 369.8 K, Pc 42.455 bar, omega 0.152) with Peng-Robinson: its vapour pressure at
   300 K from equal fugacities of its two roots, 9.97846 bar.
3. Ethane/propane (Peng-Robinson, kij 0, Tc 305.4 / 369.8 K, Pc 48.839 / 42.455 bar, omega
   0.098 / 0.152): the critical point of the binary at 320 K from the Helmholtz-energy
   conditions (its K-values meet 1 there whatever the feed: the convergence pressure), and the
   critical temperatures of the binary for ethane fractions 0.05 to 0.95, all above ethane's:
   no critical point, so no convergence pressure, at 300 K. There the followed split ends at
   ethane's vapour pressure, 43.7674 bar, where both computed phases are nearly pure ethane
   (liquid and vapour roots) and the K-value of propane is its infinite-dilution one, 0.672005.

Run: python3 two_liquid_saturation.py (about a minute).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, log, exp, findroot  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
BAR = mpf(100000)
P_LIMIT = 100000 * mpf(101325)


def two_liquid():
    comps = [(mpf('425.2'), mpf('37.997') * BAR, mpf('0.193'))] * 2
    kij = [[0, mpf('0.5')], [mpf('0.5'), 0]]
    T = mpf('289.66')
    a, b = pr_mp.rk_params(comps, T)
    phi = lambda x, P, root=0: pr_mp.ln_phi_kij(x, T, P, a, b, kij, 'RK', root)

    def three_phase(v):
        x, lp = v
        P = exp(lp)
        fl, fv = phi([x, 1 - x], P, -1), phi([mpf('0.5'), mpf('0.5')], P, 1)
        return [log(x) + fl[0] - log(mpf('0.5')) - fv[0], log(1 - x) + fl[1] - log(mpf('0.5')) - fv[1]]

    x3, lp3 = findroot(lambda x, lp: three_phase([x, lp]), (mpf('0.9912'), log(mpf('5.48') * BAR)))
    print('two-liquid fluid at 289.66 K: three-phase point %s bar, liquids %s / %s, vapour 0.5' % (
        mp.nstr(exp(lp3) / BAR, 12), mp.nstr(x3, 10), mp.nstr(1 - x3, 10)))

    z = [mpf('0.973051'), mpf('0.0269489')]
    z = [v / sum(z) for v in z]
    for p_bar in (exp(lp3) / BAR, mpf('11.7195'), mpf('11.8567'), mpf(1000), P_LIMIT / BAR):
        P = p_bar * BAR
        d = [log(zi) + li for zi, li in zip(z, phi(z, P, -1))]
        w = [mpf('0.01'), mpf('0.99')]
        for _ in range(300):
            W = [exp(di - li) for di, li in zip(d, phi(w, P, -1))]
            w = [Wi / sum(W) for Wi in W]
        tpd = sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, phi(w, P, -1), d))
        print('  %s bar: B-rich trial liquid %s A, tangent-plane distance %s' % (
            mp.nstr(p_bar, 10), mp.nstr(w[0], 8), mp.nstr(tpd, 6)))

    def binodal(x):
        return log(x) + phi([x, 1 - x], P_LIMIT, -1)[0] - log(1 - x) - phi([1 - x, x], P_LIMIT, -1)[0]

    def dew(x, lp):
        P = exp(lp)
        fz, fw = phi(z, P, 1), phi([x, 1 - x], P, -1)
        return [log(x) + fw[0] - log(z[0]) - fz[0], log(1 - x) + fw[1] - log(z[1]) - fz[1]]

    xd, lpd = findroot(dew, (mpf('0.999'), log(mpf('2.709') * BAR)))
    print('  lower dew point %s bar, incipient liquid %s A' % (mp.nstr(exp(lpd) / BAR, 12), mp.nstr(xd, 10)))

    xb = findroot(binodal, (mpf('0.99'), mpf('0.9999')), solver='anderson')
    print('  at the upper search limit: liquids %s / %s, the A-rich one %s of the feed' % (
        mp.nstr(xb, 10), mp.nstr(1 - xb, 10), mp.nstr((z[0] - (1 - xb)) / (2 * xb - 1), 8)))


def vapour_pressure(T, a, b, x, kij, lo, hi):
    """The pressure between lo and hi (Pa) at which the pure component x (one fraction 1) has
    equal fugacities on its liquid and its vapour root (bisection, both roots present)."""
    def residual(p):
        roots = pr_mp.ln_phi_kij_roots(x, T, p, a, b, kij)
        assert len(roots) >= 2, 'one root only at %s Pa' % mp.nstr(p, 8)
        i = x.index(1)
        return roots[0][1][i] - roots[-1][1][i]
    for _ in range(120):
        mid = (lo + hi) / 2
        if (residual(mid) > 0) == (residual(lo) > 0):
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def propane_vapour_pressure():
    comps = [(mpf('369.8'), mpf('42.455') * BAR, mpf('0.152'))]
    T = mpf(300)
    a, b = pr_mp.params(comps, T, pr_mp.omegas_40())
    kij = [[0]]

    p = vapour_pressure(T, a, b, [mpf(1)], kij, 9 * BAR, 11 * BAR)
    print('propane at 300 K: vapour pressure %s bar' % mp.nstr(p / BAR, 12))


def ethane_propane():
    comps = [(mpf('305.4'), mpf('48.839') * BAR, mpf('0.098')), (mpf('369.8'), mpf('42.455') * BAR, mpf('0.152'))]

    def critical_point(T, x0, v0):
        a, b = pr_mp.params(comps, T, pr_mp.omegas_40())
        helm = lambda n, T_, V: pr_mp.helmholtz(n, V, T_, a, b)
        x1, V = findroot(lambda x1, V: pr_mp.binary_criticality(helm, [x1, 1 - x1], T, V), (mpf(x0), mpf(v0)))
        return x1, V, pr_mp.pressure([x1, 1 - x1], T, V, a, b)

    x1, V, P = critical_point(mpf(320), '0.83', '1.4e-4')
    print('ethane/propane at 320 K: critical point %s bar, ethane %s' % (mp.nstr(P / BAR, 12), mp.nstr(x1, 10)))

    def critical_temperature(x):
        def eqs(T, V):
            a, b = pr_mp.params(comps, T, pr_mp.omegas_40())
            helm = lambda n, T_, V_: pr_mp.helmholtz(n, V_, T_, a, b)
            return pr_mp.binary_criticality(helm, [x, 1 - x], T, V)
        t0 = x * 305.4 + (1 - x) * 369.8
        return findroot(eqs, (mpf(t0), mpf('1.5e-4') + (1 - x) * mpf('0.5e-4')))[0]

    temps = [critical_temperature(mpf(k) / 20) for k in range(1, 20)]
    print('  critical temperatures for ethane 0.05 to 0.95: %s to %s K' % (
        mp.nstr(min(temps), 8), mp.nstr(max(temps), 8)))

    T = mpf(300)
    a, b = pr_mp.params(comps, T, pr_mp.omegas_40())
    kij = [[0, 0], [0, 0]]
    e = [mpf(1), mpf(0)]

    p = vapour_pressure(T, a, b, e, kij, 43 * BAR, 44 * BAR)
    roots = pr_mp.ln_phi_kij_roots(e, T, p, a, b, kij)
    k_c3 = exp(roots[0][1][1] - roots[-1][1][1])
    print('  at 300 K: ethane vapour pressure %s bar, propane at infinite dilution K %s' % (
        mp.nstr(p / BAR, 12), mp.nstr(k_c3, 10)))


if __name__ == '__main__':
    two_liquid()
    propane_vapour_pressure()
    ethane_propane()
