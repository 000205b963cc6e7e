"""Critical points and corners of P-X envelopes that once depended on how the mixture was
written, and of methane injected just above its critical temperature; independent of the
program.

Peng-Robinson (the 1979 m(omega) above omega = 0.49), the component tables as the decks of
env_px_trace_test.cpp give them. The critical points come from the criticality conditions of the
Helmholtz energy (pr_mp.critical_point_on_line: Newton's method on the mixture and the volume, 60
digits); whether one lies on the envelope, from the tangent-plane distance of the critical
mixture toward a heavy liquid (pr_mp.tangent_plane_minimum from a trial of the heaviest
component, 30 digits: positive, the mixture is stable there and the point is a boundary point;
negative, it lies inside the two-phase region); a corner (two incipient phases of one mixture at
one pressure, a three-phase point) from pr_mp.three_phase_point_on_line, started from the
heavy-liquid and the light-phase stationary points beside it.

- CO2/C3 0.7/0.3 (library constants) with pure CO2 at 323.41 K;
- CO2/C1/N-C20 0.3/0.5/0.2 (kij 0.1 for CO2 with both) with CO2 0.3 + C1 1 at 173.75 K, where
  the boundary climbs through the critical point above 2000 bar;
- methane into the six-component reference oil (C1 0.5, C2 to NC5 and NC10 0.1 each) at
  190.635 K and 190.7 K, and into C1/N-C10 0.3/0.7 (library constants) at 190.62 K: next to the
  pure injectant the near-critical methane-rich liquid splits from the gas up to a critical point
  on a small nose, which the heavy liquid's dew line meets at two corners, on the nose's bubble
  points and on its dew points.

Run: python3 px_same_mixture_points.py  (a few seconds). It prints
  CO2/C3 323.41 K: critical y 0.242069063325 P 70.0258763446 bar
  CO2/C1/N-C20 173.75 K: critical feed 0.034841010161 P 2333.94870152 bar
  six oil C1 190.635 K: critical feed 8.977906353e-5 P 46.07431081 bar, heavy-liquid tm 1.0 (on the boundary)
  six oil C1 190.635 K: corner on the dew points feed 0.0001230560132 P 46.05208089 bar
  six oil C1 190.635 K: corner feed 0.0003965144452 P 46.02737713 bar
  six oil C1 190.7 K: critical feed 0.0001644469982 P 46.14440084 bar, heavy-liquid tm 0.0396 (on the boundary)
  six oil C1 190.7 K: corner on the dew points feed 0.0001553679825 P 46.13829439 bar
  six oil C1 190.7 K: corner feed 0.0003187448121 P 46.12328703 bar
  C1/N-C10 C1 190.62 K: critical feed 1.492598692e-5 P 46.05981603 bar, heavy-liquid tm 1.0 (on the boundary)
  C1/N-C10 C1 190.62 K: corner on the dew points feed 1.918681704e-5 P 46.04791332 bar
  C1/N-C10 C1 190.62 K: corner feed 4.468408543e-5 P 46.04791332 bar
(a heavy-liquid tm of 1.0: that trial runs to the mixture itself, which is stable there).
"""
from mpmath import mp, mpf, exp, log

import pr_mp as pr


def table(rows):
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in rows]


def unit(amounts):
    amounts = [mpf(x) for x in amounts]
    total = sum(amounts)
    return [x / total for x in amounts]


SIX = table([('190.555', '45.98837', '0.01131'), ('305.4', '48.839', '0.098'), ('369.8', '42.455', '0.152'),
             ('425.2', '37.997', '0.193'), ('469.6', '33.741', '0.251'), ('617.6', '21.076', '0.49')])
C1_NC10 = table([('190.56', '45.99', '0.011'), ('617.7', '21.1', '0.49')])
METHANE_SIX = unit(['1', 0, 0, 0, 0, 0])
OIL_SIX = unit(['0.5', '0.1', '0.1', '0.1', '0.1', '0.1'])


def heavy_liquid_tm(comps, feed, inj, T, y, P):
    """The tangent-plane distance toward a heavy liquid of the mixture at (T, P); 1 when that
    trial runs to the mixture itself."""
    a, b = pr.params(comps, T, pr.omegas(), True)
    z = [(1 - y) * f + y * j for f, j in zip(feed, inj)]
    heavy = max(range(len(comps)), key=lambda i: comps[i][0])
    trial = [mpf('1e-10')] * len(z)
    trial[heavy] = mpf(1)
    tm, x = pr.tangent_plane_minimum(z, T, P, a, b, trial)
    return mpf(1) if max(abs(xi - zi) for xi, zi in zip(x, z)) < mpf('1e-6') else tm


def corner(comps, feed, inj, T, f, P, P_light, liquid_trial=False):
    """The corner next to (f, P bar): the heavy liquid's and the light phase's stationary points
    there (the light one at P_light, where it splits) start the three-phase solve. The light
    phase's trial: from Wilson's K-values, or (liquid_trial, for the corner on the nose's dew
    points, where the light phase is the methane-rich liquid) the mixture with every component but
    the first three times as rich."""
    a, b = pr.params(comps, T, pr.omegas(), True)
    z = [mpf(f) * p + (1 - mpf(f)) * q for p, q in zip(feed, inj)]
    heavy = max(range(len(comps)), key=lambda i: comps[i][0])
    trial = [mpf('1e-10')] * len(z)
    trial[heavy] = mpf(1)
    _, x = pr.tangent_plane_minimum(z, T, mpf(P) * 100000, a, b, trial)
    ka = [log(xi / zi) for xi, zi in zip(x, z)]
    if liquid_trial:
        light = [z[0]] + [zi * 3 for zi in z[1:]]
    else:
        w = pr.wilson(comps, T, mpf(P_light) * 100000)
        light = [zi * exp(wi) for zi, wi in zip(z, w)]
    _, x = pr.tangent_plane_minimum(z, T, mpf(P_light) * 100000, a, b, light, 2000)
    kb = [log(xi / zi) for xi, zi in zip(x, z)]
    f_c, p_c, ka, kb = pr.three_phase_point_on_line(comps, pr.omegas(), feed, inj, T, f, mpf(P) * 100000, ka, kb,
                                                     True)
    assert max(abs(k) for k in kb) > mpf('1e-3') and max(abs(k) for k in ka) > mpf('1e-3'), 'a trivial phase'
    return f_c, p_c / 100000


def methane_case(name, comps, feed, inj, T, f0, V0, corner_at=None, dew_corner_at=None):
    mp.dps = 60
    y, p = pr.critical_point_on_line(comps, pr.omegas(), None, feed, inj, mpf(T), 1 - mpf(f0), V0, True)
    mp.dps = 30
    tm = heavy_liquid_tm(comps, feed, inj, mpf(T), y, p)
    print('%s C1 %s K: critical feed %s P %s bar, heavy-liquid tm %s (%s)' %
          (name, T, mp.nstr(1 - y, 10), mp.nstr(p / 100000, 10), mp.nstr(tm, 3),
           'on the boundary' if tm > 0 else 'inside the two-phase region'))
    if dew_corner_at:
        f_c, p_c = corner(comps, feed, inj, mpf(T), *dew_corner_at, liquid_trial=True)
        print('%s C1 %s K: corner on the dew points feed %s P %s bar' % (name, T, mp.nstr(f_c, 10), mp.nstr(p_c, 10)))
    if corner_at:
        f_c, p_c = corner(comps, feed, inj, mpf(T), *corner_at)
        print('%s C1 %s K: corner feed %s P %s bar' % (name, T, mp.nstr(f_c, 10), mp.nstr(p_c, 10)))


if __name__ == '__main__':
    mp.dps = 60
    y, p = pr.critical_point_on_line(table([('304.12', '73.74', '0.225'), ('369.83', '42.48', '0.152')]),
                                     pr.omegas(), None, unit(['0.7', '0.3']), unit(['1', '0']), mpf('323.41'),
                                     '0.242', '0.00012', True)
    print('CO2/C3 323.41 K: critical y %s P %s bar' % (mp.nstr(y, 12), mp.nstr(p / 100000, 12)))
    k = [[mpf(x) for x in row] for row in [['0', '0.1', '0.1'], ['0.1', '0', '0'], ['0.1', '0', '0']]]
    y, p = pr.critical_point_on_line(table([('304.12', '73.74', '0.225'), ('190.56', '45.99', '0.011'),
                                            ('768', '10.7', '0.865')]), pr.omegas(), k,
                                     unit(['0.3', '0.5', '0.2']), unit(['0.3', '1', '0']), mpf('173.75'), '0.9652',
                                     '0.0000335', True)
    print('CO2/C1/N-C20 173.75 K: critical feed %s P %s bar' % (mp.nstr(1 - y, 12), mp.nstr(p / 100000, 12)))
    methane_case('six oil', SIX, OIL_SIX, METHANE_SIX, '190.635', '0.0000898', '0.000103',
                 ('3.96514e-4', '46.0274', '46.024'), ('1.23056e-4', '46.0521', '46.054'))
    methane_case('six oil', SIX, OIL_SIX, METHANE_SIX, '190.7', '0.000164', '0.000103',
                 ('3.18745e-4', '46.1233', '46.12'), ('1.55368e-4', '46.1383', '46.14'))
    methane_case('C1/N-C10', C1_NC10, unit(['0.3', '0.7']), unit(['1', '0']), '190.62', '0.0000149', '0.000103',
                 ('4.46841e-5', '46.0479', '46.046'), ('1.91868e-5', '46.0479', '46.05'))
