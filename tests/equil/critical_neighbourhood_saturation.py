# Saturation points of two binaries from 0.002 K to 0.011 K either side of their critical
# temperatures (Peng-Robinson, kij 0, no volume translation): C2/C3 50/50 and CO2/C3 70/30.
# Below the critical temperature the point is the bubble point, above it the upper dew point;
# in both the incipient phase differs from the feed by 1e-4 or less in its K-values.
#
# For each binary z:
# - the critical point from the criticality conditions in temperature and volume
#   (near_critical_saturation.py's Binary.critical_point);
# - the saturation curve through it, parametrised by the light fraction x1 of the incipient
#   phase: equal fugacities of x and z solved for T and ln P at x1 = z1 -+ d, d from 2e-6 growing
#   by 1.25, on the dew side (x1 < z1, above Tc) and the bubble side (x1 > z1, below Tc) until
#   the temperature is 0.012 K away from Tc;
# - at each temperature asked for, the point solved at that temperature for x1 and ln P from
#   the curve's points on either side of it;
# - each point confirmed by the smallest tangent-plane distance of the feed 2e-7 (relative)
#   below it (negative: the feed splits) and above it (not negative).
# The report prints per point: T, P (Pa and bar), the incipient phase's light fraction, and the
# K-values as the program prints them (feed over incipient liquid above Tc, incipient vapour
# over feed below it).
# Run: python3 critical_neighbourhood_saturation.py [--scan] (the table of saturation_test.cpp
# only, or every 0.00025 K from 0.002 K to 0.01 K on both sides, about five minutes; its output
# is the reference of critical_neighbourhood_sweep.py).
import os
import sys
from mpmath import mp, mpf, log, exp, findroot

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import near_critical_saturation as ncs

mp.dps = 40

SYSTEMS = {
    'C2/C3 50/50': (ncs.comps_of([('305.4', '48.839', '0.098'), ('369.8', '42.455', '0.152')]),
                    [mpf('0.5'), mpf('0.5')]),
    'CO2/C3 70/30': (ncs.comps_of([('304.13', '73.773', '0.225'), ('369.8', '42.455', '0.152')]),
                     [mpf('0.7'), mpf('0.3')]),
}
# Distances from the critical temperature of the C++ table test (K); the deck states the
# temperatures to 1e-6 K, so the table's temperatures are the critical temperatures as the
# decks write them plus these.
TC_DECK = {'C2/C3 50/50': '343.72125', 'CO2/C3 70/30': '329.095656'}
TABLE = {'C2/C3 50/50': ['0.00225', '-0.00225', '0.01'],
         'CO2/C3 70/30': ['0.00225', '0.003', '-0.00225']}


def curve(s, Tc, Pc, side):
    # side +1: the dew side (x1 < z1), -1: the bubble side.
    z1 = s.z[0]
    pts = [(z1, Tc, log(Pc))]
    d = mpf('2e-6')
    while True:
        x1 = z1 - side * d
        st = ncs.continued_start(pts, x1)
        T, lnP = findroot(lambda T, lnP: s.dew_residual(x1, T, lnP), st, tol=mpf(10) ** -34, maxsteps=80)
        pts.append((x1, T, lnP))
        if abs(T - Tc) > mpf('0.012'):
            return pts
        d *= mpf('1.25')


def point(s, T, pts):
    T = mpf(T)
    for p, q in zip(pts, pts[1:]):
        if (p[1] - T) * (q[1] - T) <= 0:
            f = (T - p[1]) / (q[1] - p[1])
            x0 = p[0] + f * (q[0] - p[0])
            L0 = p[2] + f * (q[2] - p[2])
            x1, lnP = findroot(lambda x1, lnP: s.dew_residual(x1, T, lnP), (x0, L0), tol=mpf(10) ** -34,
                               maxsteps=80)
            return exp(lnP), x1
    raise RuntimeError('temperature off the curve')


def main():
    scan = '--scan' in sys.argv
    for name, (comps, z) in SYSTEMS.items():
        s = ncs.Binary(comps, z)
        Tc, Pc = s.critical_point()
        print('%s: critical point %s K, %s bar' % (name, mp.nstr(Tc, 12), mp.nstr(Pc / 10 ** 5, 10)))
        sides = {1: curve(s, Tc, Pc, 1), -1: curve(s, Tc, Pc, -1)}
        dists = list(TABLE[name])
        if scan:
            dists = ['%.5f' % (sg * (0.002 + 0.00025 * k)) for sg in (1, -1) for k in range(33)]
        for dT in dists:
            T = mpf(TC_DECK[name]) + mpf(dT)
            side = 1 if T > Tc else -1
            P, x1 = point(s, T, sides[side])
            x = [x1, 1 - x1]
            if side > 0:
                K = [z[i] / x[i] for i in range(2)]
            else:
                K = [x[i] / z[i] for i in range(2)]
            rel = mpf('2e-7')
            below = s.min_tpd(T, P * (1 - rel), x1)
            above = s.min_tpd(T, P * (1 + rel), x1)
            ok = below < 0 and above >= -mpf(10) ** -30
            print('  %s K (Tc %s): %s Pa = %s bar, x1 %s, K %s %s; tpd below %s, above %s %s' %
                  (mp.nstr(T, 10), dT, mp.nstr(P, 12), mp.nstr(P / 10 ** 5, 10), mp.nstr(x1, 12),
                   mp.nstr(K[0], 12), mp.nstr(K[1], 12), mp.nstr(below, 3), mp.nstr(above, 3),
                   'confirmed' if ok else 'NOT CONFIRMED'))
            sys.stdout.flush()


if __name__ == '__main__':
    main()
