"""CO2 injected into pure n-decane just above CO2's critical temperature, independent of the
program: the critical point that the P-X trace reaches whether the feed holds CO2 at 0 or at a
trace amount.

CO2 (304.12 K, 73.74 bar, omega 0.225) and N-C10 (617.7 K, 21.1 bar, omega 0.4923) with kij 0.1,
as in env_px_injection_test.cpp: Peng-Robinson with the 1978/1979 m(omega) above omega = 0.49 (the
program's PR) and with the 1977 m(omega) throughout (PR77). The critical point on the line from
the feed to pure CO2 from the criticality conditions of the Helmholtz energy
(pr_mp.critical_point_on_line, 60 digits); the feed as pure N-C10 and as N-C10 with 1e-12 of CO2
(the two writings of the deck, whose critical mixtures differ by that share).

Run: python3 px_component_set.py  (a second). It prints
    PR 304.45 K feed CO2 0: critical feed 0.000344199120136 P 74.0460936832 bar
    PR 304.45 K feed CO2 1e-12: critical feed 0.000344199120136 P 74.0460936832 bar
    PR77 304.13 K feed CO2 0: critical feed 1.0504742455e-5 P 73.7492191656 bar
    PR77 304.13 K feed CO2 1e-12: critical feed 1.0504742455e-5 P 73.7492191656 bar
"""
from mpmath import mp, mpf

import pr_mp as pr

mp.dps = 60
COMPS = [(mpf('304.12'), mpf('73.74') * 100000, mpf('0.225')), (mpf('617.7'), mpf('21.1') * 100000, mpf('0.4923'))]
KIJ = [[mpf(0), mpf('0.1')], [mpf('0.1'), mpf(0)]]


def critical(T, m_1979, trace, y0, v0):
    feed = [mpf(trace), 1 - mpf(trace)]
    y, p = pr.critical_point_on_line(COMPS, pr.omegas_40(), KIJ, feed, [mpf(1), mpf(0)], mpf(T), mpf(y0), mpf(v0),
                                     m_1979=m_1979)
    return 1 - y, p / 100000


if __name__ == '__main__':
    for model, m_1979, T, y0 in (('PR', True, '304.45', '0.99966'), ('PR77', False, '304.13', '0.99999')):
        for trace in ('0', '1e-12'):
            f, p = critical(T, m_1979, trace, y0, '0.000094')
            print('%s %s K feed CO2 %s: critical feed %s P %s bar' % (model, T, trace, mp.nstr(f, 12), mp.nstr(p, 12)))
