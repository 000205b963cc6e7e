"""Nitrogen injected 0.1 K above its critical temperature (126.3 K) into a heavy oil
(C1/C2/C3/NC10/P30 0.35/0.10/0.10/0.35/0.10, P30 a very heavy pseudo-component: MW 420, Tc 880 K,
Pc 9.5 bar, omega 1.10; Peng-Robinson with the 1979 m above omega = 0.49, kij 0): the end of the
P-X envelope next to the pure injectant, independent of the program.

Next to pure nitrogen the boundary is the dew line of the P30-rich liquid. Its lower dew points
rise as the feed fraction f falls (f P about constant, P30's vapour pressure being some 1e-48
bar), its upper ones fall with f (dense nitrogen dissolves the heavy liquid), and the two meet at
a nose some 1e-46 of feed at about a bar: far below the grid's smallest fraction, 1e-12, where a
mixing path from there to the pure injectant no longer tells the mixtures apart. Computed here
in mpmath:

- the lower and upper dew points of the mixtures f = 1e-12, 2e-12 and 1e-10: Newton's method on
  (ln K_i, ln P) (pr_mp.saturation), from the incipient liquid that the tangent-plane distance's
  successive substitution finds from a trial phase of nearly pure P30 next to them;
- the boundary's feed fraction at 12.762 and 24.1546 bar (the same equations with P held and
  ln f free), where the program printed rows of 6.05554e-32 and 7.63606e-39 of feed.

Run: python3 px_trace_injectant_end.py  (a few seconds). It prints
  f = 1e-12: lower dew point 2.6228289e-35 bar, upper dew point 62.83232326 bar
  f = 2e-12: lower dew point 1.31141445e-35 bar, upper dew point 66.0589028 bar
  f = 1e-10: lower dew point 2.6228289e-37 bar, upper dew point 91.52591458 bar
  dew line at 12.762 bar: feed 5.9534429e-44
  dew line at 24.1546 bar: feed 7.6359329e-39
"""
from mpmath import mp, mpf, exp, log

import pr_mp as pr

mp.dps = 30
T = mpf('126.3')
NAMES = ['C1', 'C2', 'C3', 'NC10', 'P30', 'N2']
TABLE = dict(pr.COMPONENTS)
TABLE['P30'] = ('880', '9.5', '1.10')
COMPS = [(mpf(TABLE[n][0]), mpf(TABLE[n][1]) * 100000, mpf(TABLE[n][2])) for n in NAMES]
FEED = [mpf('0.35'), mpf('0.10'), mpf('0.10'), mpf('0.35'), mpf('0.10'), mpf(0)]
INJ = [mpf(0)] * 5 + [mpf(1)]
OMEGAS = pr.omegas_40()


def mix(f):
    return [f * p + (1 - f) * q for p, q in zip(FEED, INJ)]


def liquid_ln_k(z, P):
    """ln(x_i / z_i) of the stationary point of the tangent-plane distance of z at P next to a
    trial phase of nearly pure P30."""
    a, b = pr.params(COMPS, T, OMEGAS, m_1979=True)
    trial = [mpf('1e-3')] * 4 + [mpf(1), mpf('1e-3')]
    _, x = pr.tangent_plane_minimum(z, T, P, a, b, trial, iterations=2000)
    return [log(xi / zi) for xi, zi in zip(x, z)]


def dew_point(f, P0):
    z = mix(f)
    P, _ = pr.saturation(COMPS, OMEGAS, z, T, P0, liquid_ln_k(z, P0), m_1979=True)
    return P


def boundary_fraction(P, f0):
    """The feed fraction of the dew line at P, from f0: Newton's method on (ln K_i, ln f)."""
    a, b = pr.params(COMPS, T, OMEGAS, m_1979=True)
    lnk = liquid_ln_k(mix(f0), P)

    def residual(v):
        f = exp(v[-1])
        z = mix(f)
        w = [zi * exp(k) for zi, k in zip(z, v[:-1])]
        s = sum(w)
        lw = pr.ln_phi([wi / s for wi in w], T, P, a, b)
        lz = pr.ln_phi(z, T, P, a, b)
        return [v[i] + lw[i] - lz[i] for i in range(len(z))] + [s - 1]

    v = pr.newton(residual, lnk + [log(f0)], mpf('1e-25'), 80)
    return exp(v[-1])


def main():
    for f, low, high in [('1e-12', '2.62e-35', '62.8'), ('2e-12', '1.31e-35', '66.1'), ('1e-10', '2.62e-37', '91.5')]:
        # The liquid's root lies some 1e-38 above the covolume at the lower dew point: 90 digits.
        mp.dps = 90
        lower = dew_point(mpf(f), mpf(low) * 100000)
        mp.dps = 30
        upper = dew_point(mpf(f), mpf(high) * 100000)
        print('f = %s: lower dew point %s bar, upper dew point %s bar'
              % (f, mp.nstr(lower / 100000, 10), mp.nstr(upper / 100000, 10)))
    for bar, f0 in [('12.762', '6e-44'), ('24.1546', '7.6e-39')]:
        print('dew line at %s bar: feed %s' % (bar, mp.nstr(boundary_fraction(mpf(bar) * 100000, mpf(f0)), 8)))


if __name__ == '__main__':
    main()
