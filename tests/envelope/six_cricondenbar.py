"""Cricondenbars of the six-component reference fluid, independent of the program.

Peng-Robinson with kij = 0 (the reference fluid of the envelope tests: C1 0.5, C2 to NC5 and
NC10 0.1 each). A saturation point solves ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0 and
sum z_i K_i = 1 (w_i = z_i K_i) by Newton's method in 30-digit arithmetic; each phase takes
the root of lower Gibbs energy (the saturation solve of pr_mp.py beside this script). The
maximum of the saturation pressure is found by a golden-section search on a bracket around the
highest grid point:

- the pressure-temperature envelope of the feed: P against T;
- the pressure-composition envelope at 350 K with the injection gas C1 0.8, C2 0.15, C3 0.05:
  P against the injectant's mole fraction y (the same maximum on a mass basis).

Run: python3 six_cricondenbar.py  (about half a minute). It prints
  P-T cricondenbar 161.0015356 bar at 393.0772114 K
  P-X cricondenbar 193.185707243 bar at y = 0.5957937148
"""
from mpmath import mp, mpf

import pr_mp as pr

mp.dps = 30
COMPS = pr.table('C1 C2 C3 NC4 NC5 NC10')
OMEGAS = pr.omegas_40()
FEED = [mpf('0.5')] + [mpf('0.1')] * 5
INJ = [mpf('0.8'), mpf('0.15'), mpf('0.05'), mpf(0), mpf(0), mpf(0)]


def saturation(z, T, P, lnk):
    return pr.saturation(COMPS, OMEGAS, z, T, P, lnk)


def continued(solved, s, solve):
    """The saturation pressure at s, Newton started from the nearest point solved before."""
    near = min(solved, key=lambda t: abs(t - s))
    P, lnk = solve(s, *solved[near])
    solved[s] = (P, lnk)
    return P


def pt_cricondenbar():
    # Bubble point at the highest grid point (392.5 K, 161.0 bar), continued along T.
    T0 = mpf('392.5')
    # From a bubble point far from critical, where Wilson's K-values start Newton well.
    P, lnk = mpf('100e5'), pr.wilson(COMPS, mpf(300), mpf('100e5'))
    for T in [mpf(300), mpf(340), mpf(370), mpf(385), T0]:
        P, lnk = saturation(FEED, T, P, lnk)
    solved = {T0: (P, lnk)}

    def p_of(T):
        return continued(solved, T, lambda T, P, lnk: saturation(FEED, T, P, lnk))

    t = pr.golden_max(p_of, mpf(390), mpf(395), mpf('1e-7'))
    return t, p_of(t)


def px_cricondenbar():
    T = mpf(350)

    def mix(y):
        return [(1 - y) * f + y * j for f, j in zip(FEED, INJ)]

    # Upper dew point of the injectant-rich mixture at y = 0.9, started from the liquid of a
    # flash just below it, and followed to the highest grid point.
    z = mix(mpf('0.9'))
    P = mpf('140e5')
    lnk = pr.flash_liquid_ln_k(COMPS, OMEGAS, z, T, P)
    for y in ['0.9', '0.8', '0.7', '0.65', '0.6']:
        P, lnk = saturation(mix(mpf(y)), T, P, lnk)
    solved = {mpf('0.6'): (P, lnk)}

    def p_of(y):
        return continued(solved, y, lambda y, P, lnk: saturation(mix(y), T, P, lnk))

    y = pr.golden_max(p_of, mpf('0.55'), mpf('0.65'), mpf('1e-8'))
    return y, p_of(y)


if __name__ == '__main__':
    t, p = pt_cricondenbar()
    print('P-T cricondenbar', mp.nstr(p / 100000, 12), 'bar at', mp.nstr(t, 10), 'K')
    y, p = px_cricondenbar()
    print('P-X cricondenbar', mp.nstr(p / 100000, 12), 'bar at y =', mp.nstr(y, 10))
