"""Saturation points next to a near-critical injectant, independent of the program.

Peng-Robinson with kij = 0: the six-component reference fluid (C1 0.5, C2 to NC5 and NC10
0.1 each) with a CO2 column (44.01, 304.13 K, 73.773 bar, 0.225) that the feed does not hold.
A saturation point solves ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0 and sum z_i K_i = 1
(w_i = z_i K_i) by Newton's method in 30-digit arithmetic; each phase takes the root of
lower Gibbs energy (the saturation solve of pr_mp.py beside this script).

- the feed's bubble point at 300 K and at 306 K (the last row of its P-X envelope with CO2
  or ethane, whose upper branch closes there), from Wilson's K-values;
- the dew point of the mixture of 99.8 % CO2 at 300 K, beyond the fold of the dew points
  next to CO2's critical temperature, from the liquid of a flash just inside it.

Run: python3 px_near_critical_injectant.py  (about half a minute). It prints
  feed bubble point 300 K 121.706670225 bar
  feed bubble point 306 K 126.34223621 bar
  dew point of 99.8 % CO2 at 300 K 65.2186083168 bar
"""
from mpmath import mp, mpf

import pr_mp as pr

mp.dps = 30
COMPS = pr.table('C1 C2 C3 NC4 NC5 NC10 CO2')
OMEGAS = pr.omegas_40()
FEED = [mpf('0.5')] + [mpf('0.1')] * 5 + [mpf(0)]
CO2 = [mpf(0)] * 6 + [mpf(1)]


def saturation(z, T, P, lnk):
    return pr.saturation(COMPS, OMEGAS, z, T, P, lnk)


def wilson(T, P):
    return pr.wilson(COMPS, T, P)


if __name__ == '__main__':
    for T in [mpf(300), mpf(306)]:
        P = mpf('121e5')
        P, _ = saturation(FEED, T, P, wilson(T, P))
        print('feed bubble point', int(T), 'K', mp.nstr(P / 100000, 12), 'bar')
    T = mpf(300)
    z = [(1 - mpf('0.998')) * f + mpf('0.998') * c for f, c in zip(FEED, CO2)]
    P = mpf('65.3e5')
    P, _ = saturation(z, T, P, pr.flash_liquid_ln_k(COMPS, OMEGAS, z, T, P))
    print('dew point of 99.8 % CO2 at 300 K', mp.nstr(P / 100000, 12), 'bar')
