"""The water-liquid line of the P-X boundary of methane injected into H2O/C1/N-C10 0.4/0.3/0.3 at
350 K (Peng-Robinson, kij H2O-C1 0.5, H2O-N-C10 0.5, C1-N-C10 0): past the corner where the
hydrocarbon liquid's line meets it, the dew points of the water-rich liquid rise toward the
injectant, through the grid mixtures 0.99, 0.995, 0.998 and 0.999 methane. For each, the dew
point solved by Newton's method at 40 digits (ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0, sum
w_i = 1, each phase on its root of lower Gibbs energy) with its incipient phase's water fraction;
the stationary point reached there from a decane-rich trial phase (the mixture itself, distance
0 to 1e-40: no hydrocarbon liquid beside the water); and the smallest tangent-plane distance from
a water-like trial phase 1 % below and above the dew point (positive below, negative above: the
water-rich liquid appears as the pressure rises through it). Prints the pressures in bar."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log, exp, findroot  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
T = mpf(350)
# H2O, C1, N-C10: Tc (K), Pc (Pa), acentric factor.
COMPS = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011')),
         (mpf('617.7'), mpf('21.1') * 100000, mpf('0.49'))]
KIJ = [[0, mpf('0.5'), mpf('0.5')], [mpf('0.5'), 0, 0], [mpf('0.5'), 0, 0]]
FEED = [mpf('0.4'), mpf('0.3'), mpf('0.3')]
A, B = pr_mp.params(COMPS, T, pr_mp.omegas_40(), m_1979=True)


def mixture(y):
    return [(1 - y) * f + (y if i == 1 else 0) for i, f in enumerate(FEED)]


def phi(x, p):
    return pr_mp.ln_phi_kij(x, T, p, A, B, KIJ)


def dew(y, p_bar):
    z = mixture(mpf(y))
    start = [log(mpf('0.999') / z[0]), log(mpf('1e-3') / z[1]), log(mpf('1e-12') / z[2]), log(mpf(p_bar) * 100000)]

    def residual(k0, k1, k2, lp):
        k = [k0, k1, k2]
        p = exp(lp)
        w = [zi * exp(ki) for zi, ki in zip(z, k)]
        s = sum(w)
        lw = phi([wi / s for wi in w], p)
        lz = phi(z, p)
        return [k[i] + lw[i] - lz[i] for i in range(3)] + [s - 1]

    v = findroot(residual, start, tol=mpf('1e-30'), maxsteps=100)
    p = exp(v[3])
    w = [zi * exp(ki) for zi, ki in zip(z, v[:3])]
    # A decane-rich trial phase: the smallest tangent-plane distance it reaches.
    tpd = pr_mp.stationary_distance(lambda x, t, q, r: (None, phi(x, q)), z, T, p,
                                    [mpf('0.001'), mpf('0.2'), mpf('0.799')])
    water = [pr_mp.stationary_distance(lambda x, t, q, r: (None, phi(x, q)), z, T, p * f,
                                       [mpf('0.999'), mpf('1e-3'), mpf('1e-12')])
             for f in (mpf('0.99'), mpf('1.01'))]
    print('y', y, 'dew point', mp.nstr(p / 100000, 12), 'bar; incipient water fraction', mp.nstr(w[0], 10),
          '; decane-rich trial distance', mp.nstr(tpd, 6), '; water-like trial distance 1 % below, above',
          mp.nstr(water[0], 6), mp.nstr(water[1], 6))


for y, p_bar in (('0.99', '141.015'), ('0.995', '552.559'), ('0.998', '4602.59'), ('0.999', '41886.1')):
    dew(y, p_bar)
