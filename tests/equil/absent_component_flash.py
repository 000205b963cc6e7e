#!/usr/bin/env python3
"""Independent values for the flash of a feed with a component at amount 0
(tests/equil/absent_component_test.cpp); imports nothing of the program.

Methane and n-decane 0.00172369/0.99827631 at 312.88 K and 8.955 bar (Peng-Robinson, the tests'
reference data of C1 and NC10, kij 0) is one phase: the flash's split is a negative flash whose
vapour has an amount below 0. Solved here by successive substitution on ln K from Wilson's
K-values, the vapour fraction by bisection between the poles 1/(1 - K_max) and 1/(1 - K_min)
of the Rachford-Rice function, each phase on its root of lower Gibbs energy, in 40-digit
arithmetic. Nitrogen at amount 0 is absent: no phase holds it, and its K-value is the one at
infinite dilution, ln phi_N2(liquid) - ln phi_N2(vapour) at the two phases' compositions.

Run: python3 absent_component_flash.py  (a few seconds). It prints
    vapour fraction -0.0468815132138, y(C1) 0.99920551361, x(C1) 0.046392983233
    K(C1) 21.537858615, K(NC10) 0.0008331381581, K(N2) at infinite dilution 55.280859152
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, log, exp  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
# C1, NC10 and N2 of the tests' reference data (tests/support/test_fluids.h): Tc K, Pc Pa, omega.
COMPS = [(mpf('190.555'), mpf('4598837'), mpf('0.01131')),
         (mpf('617.6'), mpf('2107600'), mpf('0.49')),
         (mpf('126.2'), mpf('3394400'), mpf('0.0372'))]


def negative_flash(z, T, P):
    """(vapour fraction, x, y, ln K) of the split of z over the components of z with an amount."""
    a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40(), True)
    idx = [i for i in range(len(z)) if z[i] > 0]
    lnk = pr_mp.wilson(COMPS, T, P)
    for _ in range(2000):
        K = [exp(lnk[i]) for i in idx]
        zz = [z[i] for i in idx]
        lo, hi = 1 / (1 - max(K)), 1 / (1 - min(K))
        for _ in range(400):
            v = (lo + hi) / 2
            f = sum(zi * (Ki - 1) / (1 + v * (Ki - 1)) for zi, Ki in zip(zz, K))
            lo, hi = (v, hi) if f > 0 else (lo, v)
        x = [mpf(0)] * len(z)
        y = [mpf(0)] * len(z)
        for j, i in enumerate(idx):
            x[i] = zz[j] / (1 + v * (K[j] - 1))
            y[i] = x[i] * K[j]
        lx, ly = pr_mp.ln_phi(x, T, P, a, b), pr_mp.ln_phi(y, T, P, a, b)
        new = [lx[i] - ly[i] for i in range(len(z))]
        done = max(abs(new[i] - lnk[i]) for i in idx) < mpf('1e-30')
        lnk = new
        if done:
            break
    return v, x, y, lnk


if __name__ == '__main__':
    z = [mpf('0.00172369'), mpf('0.99827631'), mpf(0)]
    v, x, y, lnk = negative_flash(z, mpf('312.88'), mpf('8.955') * 100000)
    print(f'vapour fraction {mp.nstr(v, 12)}, y(C1) {mp.nstr(y[0], 11)}, x(C1) {mp.nstr(x[0], 11)}')
    print(f'K(C1) {mp.nstr(exp(lnk[0]), 11)}, K(NC10) {mp.nstr(exp(lnk[1]), 11)}, '
          f'K(N2) at infinite dilution {mp.nstr(exp(lnk[2]), 11)}')
