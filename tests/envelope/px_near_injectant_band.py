"""CO2 injected a few tenths of a kelvin above its critical temperature into oils, independent of
the program: the critical points of the P-X traces that once stopped "incomplete" or printed a
critical point twice at isolated temperatures of that band (env_px_injection_test.cpp).

Peng-Robinson with the 1978/1979 m(omega) above omega = 0.49 (the program's PR), kij 0, the
components of pr_mp.COMPONENTS (critical pressures in bar as the decks write them): C1/C3/NC10
0.3/0.3/0.4 at 304.5 K, and the six-component oil C1/C2/C3/NC4/NC5/NC10 0.5/0.1/0.1/0.1/0.1/0.1
at 304.58 K and 305.68 K, each with CO2 at 0 in the feed and pure CO2 injected. The critical
point on the line from the feed to the CO2 from the criticality conditions of the Helmholtz energy
(pr_mp.critical_point_on_line, 60 digits).

Run: python3 px_near_injectant_band.py  (a few seconds). It prints
    C1/C3/NC10 304.5 K: critical feed 0.0005161280060778 P 74.19009118174 bar
    six oil 304.58 K: critical feed 0.002094349282849 P 74.29676062795 bar
    six oil 305.68 K: critical feed 0.007511989142539 P 75.59875272058 bar
"""
from mpmath import mp, mpf

import pr_mp as pr

mp.dps = 60


def critical(names, amounts, T, f0):
    comps = pr.table(names)
    feed = [mpf(x) for x in amounts]
    feed = [x / sum(feed) for x in feed]
    inj = [mpf(0)] * len(comps)
    inj[names.split().index('CO2')] = mpf(1)
    y, p = pr.critical_point_on_line(comps, pr.omegas_40(), None, feed, inj, mpf(T), 1 - mpf(f0), mpf('0.000094'),
                                     True)
    return 1 - y, p / 100000


if __name__ == '__main__':
    six = ['0.5', '0.1', '0.1', '0.1', '0.1', '0.1', '0']
    for name, names, amounts, T, f0 in (('C1/C3/NC10', 'C1 C3 NC10 CO2', ['0.3', '0.3', '0.4', '0'], '304.5', '5e-4'),
                                        ('six oil', 'C1 C2 C3 NC4 NC5 NC10 CO2', six, '304.58', '2e-3'),
                                        ('six oil', 'C1 C2 C3 NC4 NC5 NC10 CO2', six, '305.68', '7.5e-3')):
        f, p = critical(names, amounts, T, f0)
        print('%s %s K: critical feed %s P %s bar' % (name, T, mp.nstr(f, 13), mp.nstr(p, 13)))
