"""The critical point and the corners of the nose of ethane injected into a heavy oil just above
ethane's critical temperature, independent of the program (env_px_nose_test.cpp,
the_nose_dew_rows_run_from_the_corner_to_the_critical_point).

Peng-Robinson (the 1979 m(omega) above omega = 0.49, as the program's PR), kij = 0; the oil
C1/C2/C3/NC10/P30 0.35/0.10/0.10/0.35/0.10 with P30 a heavy pseudo-component (MW 420, 880 K,
9.5 bar, omega 1.10), ethane at 305.41 K and 305.5 K (0.01 K and 0.1 K above its 305.4 K).

- The critical point on the line from the feed to pure ethane: the criticality conditions of the
  Helmholtz energy (pr_mp.critical_point_on_line, 60 digits).
- Each corner (the heavy liquid and the ethane-rich phase incipient in one mixture at one
  pressure): pr_mp.three_phase_point_on_line (30 digits), started from the tangent-plane
  distance's stationary points of the heavy liquid (mostly ethane, 8 % P30) and of the other
  incipient phase next to the corner: on the nose's dew points the ethane-rich liquid (a trial
  three times as rich in every component but ethane), on its bubble points the vapour (Wilson).

Run: python3 px_nose_past_corner.py  (about ten seconds). It prints
  C2 305.41 K: critical feed 4.325397906e-6 P 48.84722834 bar
  C2 305.41 K: dew-side corner feed 3.884350753e-5 P 48.8217984 bar
  C2 305.41 K: bubble-side corner feed 0.0002950557012 P 48.79795156 bar
  C2 305.5 K: critical feed 4.417455623e-5 P 48.9214815 bar
  C2 305.5 K: dew-side corner feed 5.038936317e-5 P 48.90894455 bar
  C2 305.5 K: bubble-side corner feed 0.0002316716502 P 48.89127268 bar
"""
from mpmath import exp, mp, mpf, log

import pr_mp as pr

NAMES = ['C1', 'C2', 'C3', 'NC10', 'P30']
TABLE = {'C1': ('190.555', '45.98837', '0.01131'), 'C2': ('305.4', '48.839', '0.098'),
         'C3': ('369.8', '42.455', '0.152'), 'NC10': ('617.6', '21.076', '0.49'), 'P30': ('880', '9.5', '1.10')}
ETHANE = NAMES.index('C2')


def fluid():
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (TABLE[n] for n in NAMES)]
    feed = [mpf(x) for x in ('0.35', '0.10', '0.10', '0.35', '0.10')]
    inj = [mpf(1) if i == ETHANE else mpf(0) for i in range(len(NAMES))]
    return comps, feed, inj


def critical(T, f0):
    mp.dps = 60
    comps, feed, inj = fluid()
    y, p = pr.critical_point_on_line(comps, pr.omegas(), None, feed, inj, mpf(T), 1 - mpf(f0), mpf('0.00016'), True)
    mp.dps = 30
    print('C2 %s K: critical feed %s P %s bar' % (T, mp.nstr(1 - y, 10), mp.nstr(p / 100000, 10)))


def corner(T, side, f, P):
    mp.dps = 30
    comps, feed, inj = fluid()
    T = mpf(T)
    a, b = pr.params(comps, T, pr.omegas(), True)
    z = [mpf(f) * p + (1 - mpf(f)) * q for p, q in zip(feed, inj)]
    # The heavy liquid: mostly ethane with some P30 (as at the nose).
    heavy = [mpf(x) for x in ('1e-5', '0.92', '1e-5', '4e-4', '0.08')]
    _, x = pr.tangent_plane_minimum(z, T, mpf(P) * 100000, a, b, heavy)
    ka = [log(xi / zi) for xi, zi in zip(x, z)]
    if side == 'dew-side':
        light = [zi if i == ETHANE else zi * 3 for i, zi in enumerate(z)]
    else:
        w = pr.wilson(comps, T, mpf(P) * 100000)
        light = [zi * exp(wi) for zi, wi in zip(z, w)]
    _, x = pr.tangent_plane_minimum(z, T, mpf(P) * 100000, a, b, light, 2000)
    kb = [log(xi / zi) for xi, zi in zip(x, z)]
    assert max(abs(k) for k in kb) > mpf('1e-3') and max(abs(k) for k in ka) > mpf('1e-3'), 'a trivial phase'
    f_c, p_c, _, _ = pr.three_phase_point_on_line(comps, pr.omegas(), feed, inj, T, f, mpf(P) * 100000, ka, kb, True)
    print('C2 %s K: %s corner feed %s P %s bar' % (T, side, mp.nstr(f_c, 10), mp.nstr(p_c / 100000, 10)))


if __name__ == '__main__':
    critical('305.41', '4.3254e-6')
    corner('305.41', 'dew-side', '3.88435e-5', '48.8218')
    corner('305.41', 'bubble-side', '2.95056e-4', '48.798')
    critical('305.5', '4.41746e-5')
    corner('305.5', 'dew-side', '5.03894e-5', '48.9089')
    corner('305.5', 'bubble-side', '2.31672e-4', '48.8913')
