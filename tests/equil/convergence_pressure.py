#!/usr/bin/env python3
"""Independent values for the convergence-pressure tests (Peng-Robinson in mpmath, the library's
critical data, every interaction parameter 0); imports nothing of the program.

1. Methane/propane: the K-values of a binary's flash at T depend on T and P only, so they meet
   1 where the isotherm's two branches close, at the binary's critical point at T, whatever the
   feed. The critical point comes from the Helmholtz-energy criticality conditions.
2. Water/n-decane/methane 0.5/0.3/0.2: the feed is unstable, a nearly pure water phase against
   it, at every pressure from below 301.987 bar (where the gas-oil pair of the three-phase
   region meets, which is no convergence of the feed's split) up to twice the search's upper
   limit, 202650 bar: its split never becomes trivial there, and no convergence pressure
   exists below the limit. Shown by the tangent-plane distance of a water-rich trial phase,
   minimised by successive substitution from pure water.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, log, exp, findroot  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
LIB = {'C1': ('190.56', '45.99', '0.011'), 'C3': ('369.83', '42.48', '0.152'),
       'H2O': ('647.14', '220.64', '0.344'), 'N-C10': ('617.7', '21.1', '0.49')}


def comps(names):
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (LIB[n] for n in names.split())]


def binary_critical_pressure(names, T, x0, v0):
    a, b = pr_mp.params(comps(names), T, pr_mp.omegas_40())
    helm = lambda n, T_, V: pr_mp.helmholtz(n, V, T_, a, b)

    def eqs(x1, V):
        return pr_mp.binary_criticality(helm, [x1, 1 - x1], T, V)
    x1, V = findroot(eqs, (mpf(x0), mpf(v0)))
    return pr_mp.pressure([x1, 1 - x1], T, V, a, b), x1


def tpd_water(names, z, T, P):
    """The smallest tangent-plane distance reached from a pure-water trial phase."""
    a, b = pr_mp.params(comps(names), T, pr_mp.omegas_40())
    d = [log(zi) + li for zi, li in zip(z, pr_mp.ln_phi(z, T, P, a, b))]
    w = [mpf('0.999998'), mpf('1e-6'), mpf('1e-6')]
    for _ in range(200):
        lp = pr_mp.ln_phi(w, T, P, a, b)
        W = [exp(di - li) for di, li in zip(d, lp)]
        s = sum(W)
        w = [Wi / s for Wi in W]
    lp = pr_mp.ln_phi(w, T, P, a, b)
    return 1 - s, sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lp, d)), w


if __name__ == '__main__':
    for T, x0, v0 in ((300, '0.6', '1e-4'), (250, '0.85', '8e-5')):
        p, x1 = binary_critical_pressure('C1 C3', mpf(T), x0, v0)
        print(f'C1/C3 critical point at {T} K: P = {mp.nstr(p / 1e5, 12)} bar, x(C1) = {mp.nstr(x1, 10)}')
    z = [mpf('0.5'), mpf('0.3'), mpf('0.2')]
    for T in (250, 300, 400):
        for p_bar in ('301.987', '349.265', '305.07', '1000', '10000', '101325', '202650'):
            tm, tpd, w = tpd_water('H2O N-C10 C1', z, mpf(T), mpf(p_bar) * 100000)
            print(f'H2O/N-C10/C1 at {T} K, {p_bar} bar: 1 - sum W = {mp.nstr(tm, 6)}, '
                  f'water-rich phase x(H2O) = {mp.nstr(w[0], 8)}')
