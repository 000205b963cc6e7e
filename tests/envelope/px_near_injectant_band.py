"""CO2 or ethane injected a few tenths of a kelvin above its critical temperature into oils,
independent of the program: the critical points of the P-X traces that once stopped "incomplete" or printed a
critical point twice at isolated temperatures of that band (env_px_injection_test.cpp).

Peng-Robinson with the 1978/1979 m(omega) above omega = 0.49 (the program's PR), kij 0, the
components of pr_mp.COMPONENTS (critical pressures in bar as the decks write them): C1/C3/NC10
0.3/0.3/0.4 at 304.5 K, and the six-component oil C1/C2/C3/NC4/NC5/NC10 0.5/0.1/0.1/0.1/0.1/0.1
at 304.58 K and 305.68 K, each with CO2 at 0 in the feed and pure CO2 injected. The critical
point on the line from the feed to the CO2 from the criticality conditions of the Helmholtz energy
(pr_mp.critical_point_on_line, 60 digits).

The gas condensate COND of tests/e2e/envelope_pt_second_liquid_corner with CO2 at 0 in the feed
(N2 0.5, C1 78, C2 7, C3 4, N-C4 2.5, N-C5 1.5, N-C6 1.5, N-C10 2, N-C16 1, the constants of the
program's library as the dense near-critical sweep writes them; kij N2-C1 0.025, CO2-C1 0.105)
with CO2 injected at 304.13 K: both critical points of its line, next to the CO2 and at 17 % of
feed.

Ethane into CO2/C1/BZ/NC12 0.1/0.3/0.3/0.3 (benzene 562.05 K, 48.95 bar, 0.21; n-dodecane 658 K,
18.2 bar, 0.576; the others as above; ethane listed last at 0 in the feed) at 305.63 K, and CO2 into
the same oil at 304.66 K (a dew row, then a bubble row next to the CO2, nothing between: a
bisection's search from its ends found the feed itself next to the critical point).

Run: python3 px_near_injectant_band.py  (about half a minute). It prints
    C1/C3/NC10 304.5 K: critical feed 0.0005161280060778 P 74.19009118174 bar
    six oil 304.58 K: critical feed 0.002094349282849 P 74.29676062795 bar
    six oil 305.68 K: critical feed 0.007511989142539 P 75.59875272058 bar
    COND 304.13 K: critical feed 0.000213203705813 P 73.77389287954 bar
    COND 304.13 K: critical feed 0.1749751373477 P 97.51722813169 bar
    CO2/C1/BZ/NC12 305.63 K, ethane: critical feed 0.0002236515801605 P 49.00486320345 bar
    CO2/C1/BZ/NC12 304.66 K, CO2: critical feed 0.0005541299341554 P 74.39852338185 bar
"""
from mpmath import mp, mpf

import pr_mp as pr

mp.dps = 60


COND = [('N2', '126.2', '33.98', '0.037'), ('CO2', '304.12', '73.74', '0.225'), ('C1', '190.56', '45.99', '0.011'),
        ('C2', '305.32', '48.72', '0.099'), ('C3', '369.83', '42.48', '0.152'), ('N-C4', '425.12', '37.96', '0.2'),
        ('N-C5', '469.7', '33.7', '0.252'), ('N-C6', '507.6', '30.25', '0.3'), ('N-C10', '617.7', '21.1', '0.49'),
        ('N-C16', '723', '14', '0.718')]
COND_FEED = ['0.5', '0', '78', '7', '4', '2.5', '1.5', '1.5', '2', '1']


def cond_critical(T, f0, v0):
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in COND]
    n = len(comps)
    kij = [[mpf(0)] * n for _ in range(n)]
    for i, j, k in ((0, 2, '0.025'), (1, 2, '0.105')):
        kij[i][j] = kij[j][i] = mpf(k)
    feed = [mpf(x) for x in COND_FEED]
    feed = [x / sum(feed) for x in feed]
    inj = [mpf(0)] * n
    inj[1] = mpf(1)
    y, p = pr.critical_point_on_line(comps, pr.omegas_40(), kij, feed, inj, mpf(T), 1 - mpf(f0), mpf(v0), True)
    return 1 - y, p / 100000


def critical(names, amounts, T, f0, injectant='CO2', extra=None, v0='0.000094'):
    """`extra`: {name: (Tc K, Pc bar, omega)} of components that pr_mp.COMPONENTS lacks."""
    extra = extra or {}
    comps = [(mpf(extra[n][0]), mpf(extra[n][1]) * 100000, mpf(extra[n][2])) if n in extra else pr.table(n)[0]
             for n in names.split()]
    feed = [mpf(x) for x in amounts]
    feed = [x / sum(feed) for x in feed]
    inj = [mpf(0)] * len(comps)
    inj[names.split().index(injectant)] = mpf(1)
    y, p = pr.critical_point_on_line(comps, pr.omegas_40(), None, feed, inj, mpf(T), 1 - mpf(f0), mpf(v0), True)
    return 1 - y, p / 100000


if __name__ == '__main__':
    six = ['0.5', '0.1', '0.1', '0.1', '0.1', '0.1', '0']
    for name, names, amounts, T, f0 in (('C1/C3/NC10', 'C1 C3 NC10 CO2', ['0.3', '0.3', '0.4', '0'], '304.5', '5e-4'),
                                        ('six oil', 'C1 C2 C3 NC4 NC5 NC10 CO2', six, '304.58', '2e-3'),
                                        ('six oil', 'C1 C2 C3 NC4 NC5 NC10 CO2', six, '305.68', '7.5e-3')):
        f, p = critical(names, amounts, T, f0)
        print('%s %s K: critical feed %s P %s bar' % (name, T, mp.nstr(f, 13), mp.nstr(p, 13)))
    for f0, v0 in (('0.0002', '0.000094'), ('0.17', '0.00008')):
        f, p = cond_critical('304.13', f0, v0)
        print('COND 304.13 K: critical feed %s P %s bar' % (mp.nstr(f, 13), mp.nstr(p, 13)))
    f, p = critical('CO2 C1 BZ NC12 C2', ['0.1', '0.3', '0.3', '0.3', '0'], '305.63', '2.2e-4', 'C2',
                    {'BZ': ('562.05', '48.95', '0.21'), 'NC12': ('658.0', '18.2', '0.576')}, '0.000145')
    print('CO2/C1/BZ/NC12 305.63 K, ethane: critical feed %s P %s bar' % (mp.nstr(f, 13), mp.nstr(p, 13)))
    f, p = critical('CO2 C1 BZ NC12', ['0.1', '0.3', '0.3', '0.3'], '304.66', '5.5e-4', 'CO2',
                    {'BZ': ('562.05', '48.95', '0.21'), 'NC12': ('658.0', '18.2', '0.576')})
    print('CO2/C1/BZ/NC12 304.66 K, CO2: critical feed %s P %s bar' % (mp.nstr(f, 13), mp.nstr(p, 13)))
