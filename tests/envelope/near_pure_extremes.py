"""Critical points, cricondenbars and cricondentherms of near-pure binaries, independent of the
program.

Peng-Robinson (1977 alpha), kij = 0, no volume translation; the components and the equation of
state are those of binary_critical_points.py beside this script (its Binary class gives the
fugacity coefficients, on the root of lower Gibbs energy, and the critical point from the
criticality conditions of the Helmholtz energy).

So close to a critical point a saturation point at a given temperature is hard to tell from
the feed itself. Here the boundary is followed by the incipient phase's first mole fraction
w1 = z1 + s instead: at fixed s != 0 the saturation point solves
    ln z_i + ln phi_i(z; T, P) = ln w_i + ln phi_i(w; T, P)   (i = 1, 2)
for T and ln P (mpmath findroot, 50 digits), which never falls onto the trivial solution w = z.
s runs through 0 at the critical point: s < 0 (an incipient liquid, heavier than the feed) on
the dew-point side, s > 0 on the bubble-point side. The cricondenbar is the largest P, the
cricondentherm the largest T along s, each by a golden-section search on s to 1e-12 on either side of 0, every
saturation point continued from its neighbour.

Run: python3 near_pure_extremes.py  (about four minutes). It prints
    C2/C3 0.98: critical point 307.286112691 K, 49.16269599 bar, Z 0.3086233429
      cricondenbar 49.1628588604 bar at 307.287927676 K (s = -4.24912e-5)
      cricondentherm 307.292038297 K at 49.1588131109 bar (s = -0.000255583)
    C2/C3 0.99: critical point 306.348062758 K, 49.0050607606 bar, Z 0.3080169346
      cricondenbar 49.0051074543 bar at 306.348559376 K (s = -1.15487e-5)
      cricondentherm 306.349618274 K at 49.0040687344 bar (s = -6.61963e-5)
    C2/C3 0.95: critical point 310.042878324 K, 49.5867287251 bar, Z 0.3103820203
      cricondenbar 49.5873877412 bar at 310.051428778 K (s = -0.000204016)
      cricondentherm 310.074821967 K at 49.5641942927 bar (s = -0.00143043)
    C2/C3 0.9: critical point 314.460016031 K, 50.1400736374 bar, Z 0.3130856635
      cricondenbar 50.1412213616 bar at 314.480267767 K (s = -0.00049731)
      cricondentherm 314.559451556 K at 50.0623706057 bar (s = -0.00470237)
    C2/C3 0.02: critical point 368.921874651 K, 42.7920907407 bar, Z 0.3084206018
      cricondenbar 42.7922169951 bar at 368.921038815 K (s = 3.00872e-5)
      cricondentherm 368.922518641 K at 42.7911268814 bar (s = -5.81952e-5)
"""
from mpmath import mp, mpf, log

from binary_critical_points import Binary
from pr_mp import BinaryBoundary, binary_extreme

mp.dps = 50

# (first, second, mole fraction of the first, the critical point's start T K and P bar, the
#  largest |s| searched on either side for the extremes).
CASES = [
    ('C2', 'C3', '0.98', 307.286, 49.1627, '0.002'),
    ('C2', 'C3', '0.99', 306.348, 49.0051, '0.002'),
    ('C2', 'C3', '0.95', 310.043, 49.5867, '0.01'),
    ('C2', 'C3', '0.9', 314.46, 50.1401, '0.02'),
    ('C2', 'C3', '0.02', 368.922, 42.7921, '0.002'),
]


def extreme(binary, tc, pc, which, reach):
    """(T K, P Pa, s) of the largest T (which 0) or P (which 1) along s, on the side of s where it
    is larger (each side unimodal within `reach` of the critical point)."""
    return binary_extreme(lambda: BinaryBoundary(binary.fugacity_gap, binary.z, tc, log(mpf(pc) * 100000),
                                                 mpf(10) ** -30), which, reach)


def main():
    for first, second, z1, t, p, reach in CASES:
        binary = Binary(first, second, z1)
        tc, pc, zc = binary.critical_point(t, p)
        print('%s/%s %s: critical point %s K, %s bar, Z %s' % (first, second, z1, mp.nstr(tc, 12), mp.nstr(pc, 12),
                                                             mp.nstr(zc, 10)))
        T, P, s = extreme(binary, tc, pc, 1, reach)
        print('  cricondenbar %s bar at %s K (s = %s)' % (mp.nstr(P / 100000, 12), mp.nstr(T, 12), mp.nstr(s, 6)))
        T, P, s = extreme(binary, tc, pc, 0, reach)
        print('  cricondentherm %s K at %s bar (s = %s)' % (mp.nstr(T, 12), mp.nstr(P / 100000, 12), mp.nstr(s, 6)))


if __name__ == '__main__':
    main()
