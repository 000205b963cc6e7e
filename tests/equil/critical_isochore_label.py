#!/usr/bin/env python3
"""Independent values for the failed saturation searches that show a feed above its critical
temperature alone (mpmath, 30 digits; tests/envelope/pr_mp.py for the equations of state);
imports nothing of the program.

A search that meets no two-phase pressure ends at the equation of state's estimate, which above
the feed's pseudo-critical temperature is the pressure of its critical isochore: the volume at
which the model's critical point lies, v_c = b / (2^(1/3) - 1) with Redlich-Kwong's cubic and
3.95137 b with Peng-Robinson's (from dP/dv = d2P/dv2 = 0 at the critical point). There the feed's
one root lies at the critical volume, which divides the liquid-like roots from the vapour-like
ones: its side is rounding, so the label comes from the temperature, above the critical one.

1. The lean gas with Soave-Redlich-Kwong (N2 126.2 K 33.98 bar 0.037, CO2 304.12 K 73.74 bar
   0.225, C1 190.56 K 45.99 bar 0.011, C2 305.32 K 48.72 bar 0.099, C3 369.83 K 42.48 bar
   0.152; kij 0.02 for N2-C1 and 0.1 for CO2-C1), 0.01/0.02/0.94/0.02/0.01 at 220 K: the
   pressure of its critical isochore, the isotherm's slope (negative at every volume: one root at
   every pressure, the temperature above the pseudo-critical one), and the smallest tangent-plane
   distance at pressures from 1 to 150 bar over trial phases from Wilson's K-values (either
   side) and from each component (successive substitution): never negative, so the feed is one
   phase at every pressure and has no saturation point at 220 K.
2. The six-component Peng-Robinson fluid (kij 0) 0.5/0.1/0.1/0.1/0.1/0.1 at 495 K: the same.

Run: python3 critical_isochore_label.py (about fifteen seconds). It prints
  lean gas SRK 220.0 K: critical isochore 77.43027943 bar, Z 0.495896, largest isotherm slope -1.957e+6 Pa mol/m3, smallest tm -5.92e-31 (at 3 bar)
  six PR 495.0 K: critical isochore 140.125179 bar, Z 0.783985, largest isotherm slope -1.204e+6 Pa mol/m3, smallest tm -1.97e-31 (at 1 bar)
(every trial runs to the feed itself: a distance of 0 to the last digits).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, log, exp, sqrt, findroot  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 30
BAR = mpf(100000)


def table(rows):
    return [(mpf(tc), mpf(pc) * BAR, mpf(w)) for tc, pc, w in rows]


LEAN = table([('126.2', '33.98', '0.037'), ('304.12', '73.74', '0.225'), ('190.56', '45.99', '0.011'),
              ('305.32', '48.72', '0.099'), ('369.83', '42.48', '0.152')])
LEAN_Z = [mpf(x) for x in ('0.01', '0.02', '0.94', '0.02', '0.01')]
LEAN_KIJ = [[mpf(0)] * 5 for _ in range(5)]
for i, j, k in ((0, 2, '0.02'), (1, 2, '0.1')):
    LEAN_KIJ[i][j] = LEAN_KIJ[j][i] = mpf(k)
SIX = table([('190.555', '45.98837', '0.01131'), ('305.4', '48.839', '0.098'), ('369.8', '42.455', '0.152'),
             ('425.2', '37.997', '0.193'), ('469.6', '33.741', '0.251'), ('617.6', '21.076', '0.49')])
SIX_Z = [mpf(x) for x in ('0.5', '0.1', '0.1', '0.1', '0.1', '0.1')]
SIX_KIJ = [[mpf(0)] * 6 for _ in range(6)]

# The cubics as P = RT / (v - b) - a / (v^2 + u b v + w b^2).
CUBICS = {'RK': (mpf(1), mpf(0)), 'PR': (mpf(2), mpf(-1))}


def critical_volume_ratio(model):
    """v_c / b of the model: dP/dv = d2P/dv2 = 0 with R T = b = 1."""
    u, w = CUBICS[model]
    d1 = lambda A, v: -1 / (v - 1) ** 2 + A * (2 * v + u) / (v * v + u * v + w) ** 2
    d2 = lambda A, v: 2 / (v - 1) ** 3 + A * (2 / (v * v + u * v + w) ** 2
                                             - 2 * (2 * v + u) ** 2 / (v * v + u * v + w) ** 3)
    A, v = findroot(lambda A, v: [d1(A, v), d2(A, v)], (mpf(5), mpf(4)))
    return v


def mixture_ab(a, b, z, kij):
    n = range(len(z))
    am = sum(z[i] * z[j] * sqrt(a[i] * a[j]) * (1 - kij[i][j]) for i in n for j in n)
    return am, sum(zi * bi for zi, bi in zip(z, b))


def isochore(a, b, z, kij, T, model):
    """The critical isochore's pressure, and the largest slope dP/dv of the isotherm (scanned
    over v from b to 1000 b)."""
    u, w = CUBICS[model]
    R = pr_mp.gas_constant()
    am, bm = mixture_ab(a, b, z, kij)
    pressure = lambda v: R * T / (v - bm) - am / (v * v + u * bm * v + w * bm * bm)
    vc = critical_volume_ratio(model) * bm
    slope = lambda v: -R * T / (v - bm) ** 2 + am * (2 * v + u * bm) / (v * v + u * bm * v + w * bm * bm) ** 2
    largest = max(slope(bm * (1 + mpf(10) ** (mpf(k) / 20 - 2))) for k in range(0, 101))
    p = pressure(vc)
    return p, p * vc / (R * T), largest


def tangent_minimum(z, T, P, a, b, kij, model, trial):
    """A stationary point of the modified tangent-plane distance from a trial (mole numbers),
    by successive substitution; 0 when it runs to z itself."""
    lz = pr_mp.ln_phi_kij(z, T, P, a, b, kij, model)
    d = [log(zi) + l for zi, l in zip(z, lz)]
    W = list(trial)
    for _ in range(300):
        s = sum(W)
        lx = pr_mp.ln_phi_kij([x / s for x in W], T, P, a, b, kij, model)
        Wn = [exp(d[i] - lx[i]) for i in range(len(z))]
        done = max(abs(Wn[i] / W[i] - 1) for i in range(len(z))) < mpf('1e-14')
        W = Wn
        if done:
            break
    s = sum(W)
    lx = pr_mp.ln_phi_kij([x / s for x in W], T, P, a, b, kij, model)
    return 1 + sum(W[i] * (log(W[i]) + lx[i] - d[i] - 1) for i in range(len(z)))


def smallest_tm(comps, z, kij, T, a, b, model, pressures):
    worst = None
    for bar in pressures:
        P = mpf(bar) * BAR
        wilson = [exp(v) for v in pr_mp.wilson(comps, T, P)]
        trials = [[zi * k for zi, k in zip(z, wilson)], [zi / k for zi, k in zip(z, wilson)]]
        trials += [[mpf('0.98') if i == j else mpf('0.02') / (len(z) - 1) for i in range(len(z))]
                   for j in range(len(z))]
        for t in trials:
            tm = tangent_minimum(z, T, P, a, b, kij, model, t)
            if worst is None or tm < worst[0]:
                worst = (tm, bar)
    return worst


def main():
    pressures = ['1', '3', '10', '20', '30', '40', '50', '60', '70', '77.43', '85', '100', '150']
    for name, comps, z, kij, T, model in (('lean gas SRK', LEAN, LEAN_Z, LEAN_KIJ, mpf(220), 'RK'),
                                          ('six PR', SIX, SIX_Z, SIX_KIJ, mpf(495), 'PR')):
        if model == 'RK':
            a, b = pr_mp.srk_params(comps, T)
        else:
            a, b = pr_mp.params(comps, T, pr_mp.omegas_40(), True)
        p, Z, largest = isochore(a, b, z, kij, T, model)
        tm, at = smallest_tm(comps, z, kij, T, a, b, model,
                             pressures if model == 'RK' else ['1', '10', '50', '100', '140.125', '200', '300'])
        print('%s %s K: critical isochore %s bar, Z %s, largest isotherm slope %s Pa mol/m3, smallest tm %s (at %s bar)'
              % (name, mp.nstr(T, 6), mp.nstr(p / BAR, 10), mp.nstr(Z, 6), mp.nstr(largest, 4), mp.nstr(tm, 3), at))


if __name__ == '__main__':
    main()
