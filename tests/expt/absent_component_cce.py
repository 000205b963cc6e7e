#!/usr/bin/env python3
"""Independent values for the expansion of a feed with a component at amount 0
(tests/expt/expt_run_test.cpp, AbsentComponent); imports nothing of the program.

Carbon dioxide, methane and n-eicosane 0.3/0.5/0.2 (Peng-Robinson 1979, the constants the program
prints for the library components: CO2 304.12 K, 73.74 bar, 0.225; C1 190.56 K, 45.99 bar, 0.011;
N-C20 768 K, 10.7 bar, 0.865; kij 0.1 for CO2 with both) at 242.76 K splits at 61.52 bar and at
12 bar: the constant-composition expansion's gas mole fraction at those stages is the vapour
fraction of the flash of the feed. Solved by successive substitution on ln K from Wilson's
K-values, the vapour fraction by bisection on [0, 1], each phase on its root of lower Gibbs
energy, in 40-digit arithmetic. A heavy component at amount 0 is absent: the expansion is the one
without it.

Run: python3 absent_component_cce.py  (a few seconds). It prints
    242.76 K, 61.52 bar: vapour fraction 0.3053595759, y(C1) 0.7524744269
    242.76 K, 12 bar: vapour fraction 0.7379011436, y(C1) 0.6473156082
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, exp  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
COMPS = [(mpf('304.12'), mpf('73.74') * 100000, mpf('0.225')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011')),
         (mpf('768'), mpf('10.7') * 100000, mpf('0.865'))]
KIJ = [[0, mpf('0.1'), mpf('0.1')], [mpf('0.1'), 0, 0], [mpf('0.1'), 0, 0]]


def flash(z, T, P):
    """(vapour fraction, x, y) of the split of z."""
    a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40(), True)
    lnk = pr_mp.wilson(COMPS, T, P)
    for _ in range(3000):
        v, x, y = pr_mp.split_phases(z, lnk)
        sx, sy = sum(x), sum(y)
        x, y = [xi / sx for xi in x], [yi / sy for yi in y]
        lx = pr_mp.ln_phi_kij(x, T, P, a, b, KIJ)
        ly = pr_mp.ln_phi_kij(y, T, P, a, b, KIJ)
        new = [p - q for p, q in zip(lx, ly)]
        done = max(abs(p - q) for p, q in zip(new, lnk)) < mpf('1e-30')
        lnk = new
        if done:
            break
    return v, x, y


if __name__ == '__main__':
    z = [mpf('0.3'), mpf('0.5'), mpf('0.2')]
    for p_bar in ('61.52', '12'):
        v, x, y = flash(z, mpf('242.76'), mpf(p_bar) * 100000)
        print(f'242.76 K, {p_bar} bar: vapour fraction {mp.nstr(v, 10)}, y(C1) {mp.nstr(y[1], 10)}')
