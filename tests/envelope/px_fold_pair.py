"""Two dew rows of one grid mixture across a fold, independent of the program: no corner between
them (env_px_injection_test.cpp, two_dew_rows_of_one_mixture_across_a_fold_are_no_corner).

The gas condensate COND of px_near_injectant_band.py (Peng-Robinson with the 1978/1979 m, kij
N2-C1 0.025, CO2-C1 0.105) with CO2 at 0 in the feed and CO2 injected at 304.34 K. The trace
prints two dew rows of the mixture 0.005 feed, at 74.3041 and 74.5260 bar. The tangent-plane
distance of a mixture at its stationary points (pr_mp.stationary_distance, 600 successive
substitutions from Wilson's liquid-like and vapour-like trials, 30 digits) is negative where the
mixture splits: the mixture 0.005 is stable at 74.28 and 74.30 bar, splits from 74.35 to 74.52
bar (74.4151 bar, the pair's midpoint, among them) and is stable at 74.54 bar, so its dew points
lie between 74.30 and 74.35 bar and between 74.52 and 74.54 bar, and the pair's midpoint is no
saturation point. The mixtures 0.0049 and 0.0045 also split at 74.40 bar: the boundary between the
two rows folds to below 0.0045 feed.

Run: python3 px_fold_pair.py  (about half a minute). It prints the smaller distance of the two
trials at each state (one within rounding of 0 is the trivial solution: stable):
    0.005 feed 74.28 bar: -7.89465e-31 (stable)
    0.005 feed 74.30 bar: -7.89223e-31 (stable)
    0.005 feed 74.35 bar: -6.11443e-6 (splits)
    0.005 feed 74.4151 bar: -6.97183e-6 (splits)
    0.005 feed 74.52 bar: -1.64192e-8 (splits)
    0.005 feed 74.54 bar: 2.66564e-29 (stable)
    0.0049 feed 74.40 bar: -6.20926e-6 (splits)
    0.0045 feed 74.40 bar: -2.15993e-6 (splits)
"""
from mpmath import mp, mpf, exp

import pr_mp as pr
import px_near_injectant_band as band

mp.dps = 30


def distances(f, pressures_bar, T=mpf('304.34')):
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in band.COND]
    n = len(comps)
    kij = [[mpf(0)] * n for _ in range(n)]
    for i, j, k in ((0, 2, '0.025'), (1, 2, '0.105')):
        kij[i][j] = kij[j][i] = mpf(k)
    feed = [mpf(x) for x in band.COND_FEED]
    feed = [x / sum(feed) for x in feed]
    inj = [mpf(0)] * n
    inj[1] = mpf(1)
    a, b = pr.params(comps, T, pr.omegas_40(), True)
    z = [f * x + (1 - f) * y for x, y in zip(feed, inj)]

    def phase(x, T, P, root):
        return None, pr.ln_phi_kij(x, T, P, a, b, kij, 'PR', root)

    out = []
    for p in pressures_bar:
        P = mpf(p) * 100000
        lnk = pr.wilson(comps, T, P)
        found = []
        for trial in ([zi / exp(k) for zi, k in zip(z, lnk)], [zi * exp(k) for zi, k in zip(z, lnk)]):
            s = sum(trial)
            found.append(pr.stationary_distance(phase, z, T, P, [t / s for t in trial], 600))
        out.append((p, min(found)))
    return out


if __name__ == '__main__':
    for f, pressures in (('0.005', ('74.28', '74.30', '74.35', '74.4151', '74.52', '74.54')),
                         ('0.0049', ('74.40',)), ('0.0045', ('74.40',))):
        for p, d in distances(mpf(f), pressures):
            print('%s feed %s bar: %s (%s)' % (f, p, mp.nstr(d, 6), 'splits' if d < mpf('-1e-12') else 'stable'),
                  flush=True)
