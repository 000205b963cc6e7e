"""The cricondenbar next to the critical point on the nose of a P-X envelope, independent of
the program.

Peng-Robinson with kij = 0: the lean gas C1/C2/C3/NC4 90/5/3/2 mixed with methane at 191 K
(the critical mixture 0.00972445275 feed, i.e. 0.99027555 methane, at 46.3472386883 bar,
px_nose_critical_points.py). The boundary's pressure rises toward the critical point along the
bubble points and goes on rising past it along the upper dew points of the nose, between the
critical mixture and the tip: the cricondenbar lies there. Each saturation point solves
ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0 and sum z_i K_i = 1 (w the incipient phase) by
Newton's method in 30-digit arithmetic (pr_mp.saturation), continued from the nearest point
solved before; the first on each side starts from K-values next to the program's saturation
point (0.9901 methane at 46.3463 bar, bubble; 0.9903 methane at 46.3473 bar, dew). A
golden-section search over the methane fraction finds each side's highest point.

Run: python3 px_nose_cricondenbar.py  (about twenty seconds). It prints
  bubble side, 191 K: highest at y 0.99027 P 46.347228484 bar
  dew side, 191 K: highest at y 0.990304459 P 46.3472640433 bar
(the bubble side's at the end of its bracket, next to the critical point: that side rises all
the way to it).
"""
from mpmath import mp, mpf, log

import pr_mp as pr

mp.dps = 30
COMPS = pr.table('C1 C2 C3 NC4')
OMEGAS = pr.omegas()
FEED = [mpf(90) / 100, mpf(5) / 100, mpf(3) / 100, mpf(2) / 100]
T = mpf(191)

solved = []


def mixture(y):
    return [(1 - y) * f + (y if i == 0 else 0) for i, f in enumerate(FEED)]


def saturation_pressure(y):
    y0, p0, lnk0 = min(solved, key=lambda s: abs(s[0] - y))
    p, lnk = pr.saturation(COMPS, OMEGAS, mixture(y), T, p0, lnk0)
    solved.append((y, p, lnk))
    return p


if __name__ == '__main__':
    start = [log(mpf(k)) for k in ['1.00002', '0.983938', '0.971524', '0.959558']]
    p, lnk = pr.saturation(COMPS, OMEGAS, mixture(mpf('0.9901')), T, mpf('46.3463e5'), start)
    solved.append((mpf('0.9901'), p, lnk))
    y = pr.golden_max(saturation_pressure, mpf('0.99'), mpf('0.99027'), mpf('1e-10'))
    p = saturation_pressure(y)
    print('bubble side, 191 K: highest at y %s P %s bar' % (mp.nstr(y, 10), mp.nstr(p / 100000, 12)))
    # The dew side, between the critical mixture and the tip of the nose (past 0.99035).
    solved.clear()
    start = [-log(mpf(k)) for k in ['1.00000', '0.997278', '0.995148', '0.993074']]
    p, lnk = pr.saturation(COMPS, OMEGAS, mixture(mpf('0.9903')), T, mpf('46.3473e5'), start)
    solved.append((mpf('0.9903'), p, lnk))
    y = pr.golden_max(saturation_pressure, mpf('0.99028'), mpf('0.99035'), mpf('1e-10'))
    p = saturation_pressure(y)
    print('dew side, 191 K: highest at y %s P %s bar' % (mp.nstr(y, 10), mp.nstr(p / 100000, 12)))
