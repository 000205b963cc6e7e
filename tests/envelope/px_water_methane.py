"""The P-X boundary of methane injected into H2O/N-C10/C1 50/30/20 at 400 K (Peng-Robinson, kij 0,
the component library's Tc, Pc and acentric factors), where every mixture up to about 0.95
methane is two-phase from its dew point up to the upper bound of 1e5 bar (the water-rich and
the hydrocarbon-rich phases never mix):
- the dew points (incipient decane-rich liquid) of the feed and of the 50/50 mixture;
- the dew points of the water-rich liquid at 0.92 methane (both, below and above the fold of
  that branch) and at 0.95;
- the mixture whose water dew point lies on the upper bound, where the boundary leaves the range;
- the stability of the feed and of the 0.5 mixture at the upper bound (the smallest tangent-plane
  distance of a water-like trial phase), negative: two-phase there.
Newton's method at 40 digits (pr_mp.saturation, and for the crossing the same equations with the
mixture in place of the pressure). Prints the fractions and pressures (bar)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log, exp, findroot  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
T = mpf(400)
COMPS = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
         (mpf('617.7'), mpf('21.1') * 100000, mpf('0.49')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011'))]
FEED = [mpf('0.5'), mpf('0.3'), mpf('0.2')]
OMEGAS = pr_mp.omegas_40()
A, B = pr_mp.params(COMPS, T, OMEGAS)


def mixture(y):
    return [(1 - y) * f + (y if i == 2 else 0) for i, f in enumerate(FEED)]


def dew(y, p_bar, incipient):
    z = mixture(mpf(y))
    lnk = [log(mpf(w) / zi) for w, zi in zip(incipient, z)]
    p, _ = pr_mp.saturation(COMPS, OMEGAS, z, T, mpf(p_bar) * 100000, lnk)
    print('dew point at', y, 'methane:', mp.nstr(p / 100000, 12), 'bar')


def crossing(p_bar, y0, incipient):
    """The mixture whose dew point (incipient phase near `incipient`) is p_bar."""
    P = mpf(p_bar) * 100000

    def residual(k0, k1, k2, y):
        z = mixture(y)
        k = [k0, k1, k2]
        w = [zi * exp(ki) for zi, ki in zip(z, k)]
        s = sum(w)
        lw = pr_mp.ln_phi([wi / s for wi in w], T, P, A, B)
        lz = pr_mp.ln_phi(z, T, P, A, B)
        return [k[i] + lw[i] - lz[i] for i in range(3)] + [s - 1]

    z0 = mixture(mpf(y0))
    start = [log(mpf(w) / zi) for w, zi in zip(incipient, z0)] + [mpf(y0)]
    v = findroot(residual, start, tol=mpf('1e-30'), maxsteps=100)
    print('dew point at', p_bar, 'bar: methane fraction', mp.nstr(v[3], 12))


def water_tpd(y, p_bar):
    """The smallest tangent-plane distance of the mixture reached from a water-like trial phase."""
    z = mixture(mpf(y))
    P = mpf(p_bar) * 100000
    lz = pr_mp.ln_phi(z, T, P, A, B)
    d = [log(zi) + li for zi, li in zip(z, lz)]
    w = [mpf('0.999'), mpf('1e-9'), mpf('0.001')]
    for _ in range(500):
        s = sum(w)
        x = [wi / s for wi in w]
        lx = pr_mp.ln_phi(x, T, P, A, B)
        w = [exp(di - li) for di, li in zip(d, lx)]
    s = sum(w)
    x = [wi / s for wi in w]
    lx = pr_mp.ln_phi(x, T, P, A, B)
    tpd = sum(xi * (log(xi) + li - di) for xi, li, di in zip(x, lx, d))
    print('tangent-plane distance at', y, 'methane,', p_bar, 'bar:', mp.nstr(tpd, 8),
          'water fraction of the trial phase', mp.nstr(x[0], 8))


dew('0', '0.864', ['0.2', '0.79', '0.01'])
dew('0.5', '1.763', ['0.1', '0.89', '0.01'])
dew('0.92', '453.6', ['0.998', '1e-9', '0.002'])
dew('0.92', '4600', ['0.99', '1e-9', '0.01'])
dew('0.95', '73600', ['0.99', '1e-9', '0.01'])
crossing('100000', '0.9511', ['0.99', '1e-9', '0.01'])
water_tpd('0', '100000')
water_tpd('0.5', '100000')
