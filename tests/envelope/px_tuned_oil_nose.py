"""The P-X boundary of the tuned oil of examples/regression.dat with carbon dioxide at 373.15 K next
to the nose where its upper boundary turns in the mixture, independent of the program.

Peng-Robinson (the 1979 m(omega) above omega = 0.49, as the program's PR) with the tuned fluid's
components and interaction parameters as the program prints them (the fuzzer's same-mixture
fluid "tuned oil"); the volume translation plays no part. The mixture of 0.79 mole fraction CO2
has two saturation points on the boundary next to the nose: the lower edge of the high-pressure
region of two liquids above it, by Newton's method on (ln K, ln P) from a flash inside that region
(successive substitution, each phase on its root of lower Gibbs energy), and the upper edge of the
region below, where the boundary comes back to that mixture after turning at the nose (followed
from the upper point by Newton's method on (ln K, y) at pressures falling past the nose, then on
(ln K, ln P) at 0.79; another saturation point of 0.79 at 558.77 bar lies inside the region).
The nose: the boundary's largest CO2 fraction, by a golden-section search on the pressure of the
fraction solved at each. 30 digits. Beyond the
nose the two regions are one: the mixture of 0.8 CO2 is two phases at 400, 700 and 1000 bar (the
tangent-plane distance from a trial of the 0.79 mixture's incipient phases is negative).

Run: python3 px_tuned_oil_nose.py  (about a minute). It prints
  0.79 CO2: saturation points 923.2849... and 560.3311... bar
  nose: 0.7983485... CO2 at 700.6... bar
  0.8 CO2 two phases at 400, 700 and 1000 bar: True
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log, exp  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 30
NAMES = 'N2-C1 CO2 C2 C3 C4-C6 C7-C9 C10-C16 C17+'.split()
COMPS = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in [
    ('189.846', '45.8634', '0.01117'), ('304.12', '73.74', '0.225'), ('305.32', '48.72', '0.099'),
    ('369.83', '42.48', '0.152'), ('457.977', '34.7902', '0.22709'), ('571.397', '28.5317', '0.31574'),
    ('692.319', '20.294', '0.50624'), ('876.785', '10.7623', '1.01516')]]
# The lower triangle of the interaction parameters, row by row.
LOWER = [[], ['0.10423'], ['-9e-05', '0.13'], ['0.0004', '0.125', '0'], ['0.00052', '0.115', '0', '0'],
         ['0.00052', '0.115', '0', '0', '0'], ['0', '0.115', '0', '0', '0', '0'], ['0', '0.115', '0', '0', '0', '0', '0']]
KIJ = [[mpf(0)] * 8 for _ in range(8)]
for i, row in enumerate(LOWER):
    for j, v in enumerate(row):
        KIJ[i][j] = KIJ[j][i] = mpf(v)
FEED = [mpf(x) for x in '36.35 1.5 7.5 6.2 9.2 10.5 15.0949 13.6551'.split()]
FEED = [x / sum(FEED) for x in FEED]
T = mpf('373.15')
A, B = pr_mp.params(COMPS, T, pr_mp.omegas_40(), True)


def mixture(y):
    return [(1 - y) * f + (y if i == 1 else 0) for i, f in enumerate(FEED)]


def ln_phi(x, P):
    return pr_mp.ln_phi_kij(x, T, P, A, B, KIJ)


def residual(z, P, lnk):
    """ln K_i + ln phi_i(w) - ln phi_i(z) and sum w - 1 of the incipient phase w = z K."""
    w = [zi * exp(k) for zi, k in zip(z, lnk)]
    sw = sum(w)
    lw, lz = ln_phi([wi / sw for wi in w], P), ln_phi(z, P)
    return [k + a - b for k, a, b in zip(lnk, lw, lz)] + [sw - 1]


def flash_ln_k(z, P, lnk):
    """ln K of a two-phase flash of z at P by successive substitution from lnk."""
    for _ in range(500):
        _, x, yv = pr_mp.split_phases(z, lnk)
        new = [a - b for a, b in zip(ln_phi(x, P), ln_phi(yv, P))]
        if max(abs(a - b) for a, b in zip(new, lnk)) < mpf('1e-20'):
            return new
        lnk = new
    return lnk


def saturation(z, P, lnk):
    """The saturation point next to (P, ln K) of the incipient phase that ln K gives (the smaller
    phase of the flash's split): (P, ln K of the incipient phase over the feed)."""
    v, x, yv = pr_mp.split_phases(z, lnk)
    w = yv if v < mpf('0.5') else x
    start = [log(wi / zi) for wi, zi in zip(w, z)] + [log(P)]
    out = pr_mp.newton(lambda u: residual(z, exp(u[-1]), u[:-1]), start, mpf('1e-24'), 60)
    return exp(out[-1]), out[:-1]


def fraction_at(P, y, lnk):
    """The CO2 fraction of the boundary's point at the pressure P next to (y, ln K)."""
    out = pr_mp.newton(lambda u: residual(mixture(u[-1]), P, u[:-1]), list(lnk) + [y], mpf('1e-24'), 60)
    return out[-1], out[:-1]


def unstable(z, P, trials):
    lz = ln_phi(z, P)
    d = [log(zi) + li for zi, li in zip(z, lz)]
    for trial in trials:
        W = list(trial)
        for _ in range(400):
            s = sum(W)
            lx = ln_phi([wi / s for wi in W], P)
            W = [exp(d[i] - lx[i]) for i in range(8)]
        s = sum(W)
        lx = ln_phi([wi / s for wi in W], P)
        tm = 1 + sum(W[i] * (log(W[i]) + lx[i] - d[i] - 1) for i in range(8))
        if tm < -mpf('1e-12'):
            return True
    return False


def main():
    z = mixture(mpf('0.79'))
    wilson = pr_mp.wilson(COMPS, T, mpf(500) * 100000)
    # Inside the region of two liquids above the upper point.
    p_up, k_up = saturation(z, mpf(1000) * 100000, flash_ln_k(z, mpf(1000) * 100000, [k / 4 for k in wilson]))
    # Along the boundary from the upper point down to the nose, and past it (the pressure falls all
    # the way) back to the 0.79 mixture's lower point.
    y, k = mpf('0.79'), k_up
    for p_bar in range(900, 700, -25):
        y, k = fraction_at(mpf(p_bar) * 100000, y, k)
    seed = (y, k)
    for p_bar in (690, 660, 620, 580, 565, 560):
        y, k = fraction_at(mpf(p_bar) * 100000, y, k)
    out = pr_mp.newton(lambda u: residual(z, exp(u[-1]), u[:-1]), list(k) + [log(mpf(560) * 100000)], mpf('1e-24'),
                       60)
    p_low, k_low = exp(out[-1]), out[:-1]
    print('0.79 CO2: saturation points %s and %s bar' % (mp.nstr(p_up / 100000, 12), mp.nstr(p_low / 100000, 12)))
    cache = {}

    def nose_fraction(p_bar):
        if p_bar not in cache:
            cache[p_bar] = fraction_at(p_bar * 100000, *seed)[0]
        return cache[p_bar]

    p_n = pr_mp.golden_max(nose_fraction, mpf(690), mpf(712), mpf('1e-4'))
    print('nose: %s CO2 at %s bar' % (mp.nstr(nose_fraction(p_n), 10), mp.nstr(p_n, 6)))
    z8 = mixture(mpf('0.8'))
    trials = [[zi * exp(ki) for zi, ki in zip(z, k_up)], [zi * exp(ki) for zi, ki in zip(z, k_low)]]
    print('0.8 CO2 two phases at 400, 700 and 1000 bar:',
          all(unstable(z8, mpf(p) * 100000, trials) for p in (400, 700, 1000)))


if __name__ == '__main__':
    main()
