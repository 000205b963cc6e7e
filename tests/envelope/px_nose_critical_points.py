"""Critical points of the P-X envelopes next to a near-critical injectant, independent of the program.

Peng-Robinson with kij = 0: the six-component reference fluid (C1 0.5, C2 to NC5 and NC10 0.1
each) with a CO2 column (44.01, 304.13 K, 73.773 bar, 0.225) that the feed does not hold,
mixed with pure CO2 or pure ethane. Just above the injectant's critical temperature the
envelope ends in a nose next to the pure injectant, and the mixture's critical point lies on
it. Unknowns: the injectant's mole fraction y and the molar volume V at the temperature T; the
conditions (the same as in px_critical_point.py): the smallest eigenvalue of the Helmholtz
energy's composition Hessian at constant T and V is zero, and the cubic form along its
eigenvector vanishes. Newton's method on (y, V) with finite differences, 60-digit arithmetic
(mpmath); the pressure from the equation of state at the root. No saturation search and none
of the program's code paths are involved.

Run: python3 px_nose_critical_points.py  (a few seconds). It prints the feed's bubble points at
304.2 K to 307 K (with the saturation solve of px_near_critical_injectant.py), where those
envelopes close, and the critical points (feed fraction = 1 - y):
  feed bubble point 304.2 K 124.977227041 bar
  feed bubble point 305 K 125.586653465 bar
  feed bubble point 305.6 K 126.04083309 bar
  feed bubble point 307 K 127.090875626 bar
  CO2 305 K: feed 0.004112991633 P 74.7902759313 bar
  C2 306 K: feed 0.002520666601 P 49.2990997601 bar
  C2 307 K: feed 0.006944717964 P 50.0851500133 bar
and, just above the injectant's critical temperature, CO2 at 304.2 K and ethane at 305.6 K into
the same fluid (with the bubble point of its mixture with ethane half and half), and
methane into the lean gas C1/C2/C3/NC4 90/5/3/2 from 190.6 K to 192 K (about a minute):
  CO2 304.2 K: feed 0.0003211416478 P 73.8541322443 bar
  C2 305.6 K: feed 0.0008294509996 P 48.9914333258 bar
  bubble point of 50 % C2 at 305.6 K 78.2624302222 bar
  lean gas C1 190.6 K: feed 0.0009749680548 P 46.0245459128 bar
  lean gas C1 190.7 K: feed 0.003148295901 P 46.1050288168 bar
  lean gas C1 190.8 K: feed 0.005330951588 P 46.1856385909 bar
  lean gas C1 190.9 K: feed 0.007522986677 P 46.266375221 bar
  lean gas C1 191 K: feed 0.00972445275 P 46.3472386883 bar
  lean gas C1 191.1 K: feed 0.01193540139 P 46.4282289692 bar
  lean gas C1 191.2 K: feed 0.01415588418 P 46.509346035 bar
  lean gas C1 192 K: feed 0.03226915496 P 47.1628416902 bar
Below the injectant's critical temperature (CO2 at 304 K, ethane at 305 K) the same Newton
method runs to y = 1: the critical locus leaves the injectant's critical point toward higher
temperatures, and those envelopes have no critical point next to the injectant.
"""
from mpmath import mp, mpf, log, matrix, lu_solve

import pr_mp as pr
# The feed's own bubble points (the upper branches close there) by the saturation solve beside
# this script; it sets 30 digits on import, this script's finite differences need 60.
from px_near_critical_injectant import saturation, wilson, FEED as FEED_ONLY

mp.dps = 60
# m(omega) of 1977 for all: the 1979 form keeps it up to omega = 0.49 (NC10)
COMPS_NAMES = 'C1 C2 C3 NC4 NC5 NC10 CO2'.split()
COMPS = pr.table(' '.join(COMPS_NAMES))
FEED = [mpf('0.5')] + [mpf('0.1')] * 5 + [mpf(0)]
OMEGAS = pr.omegas()


def critical_point(injectant, T, y0, V0, feed=None):
    """The critical point on the line from the feed (the reference fluid unless given) to the
    pure injectant at T: (y, P in bar), from the start (y0, V0)."""
    T = mpf(T)
    inj = [mpf(0)] * 7
    inj[COMPS_NAMES.index(injectant)] = mpf(1)
    feed = FEED if feed is None else [mpf(x) / sum(mpf(v) for v in feed) for x in feed]
    a, b = pr.params(COMPS, T, OMEGAS)

    def helmholtz(n, V):
        return pr.helmholtz(n, V, T, a, b)

    def mixture(y):
        return [(1 - y) * f + y * j for f, j in zip(feed, inj)]

    def flattest_mode(n, V):
        """Smallest eigenvalue of the scaled Hessian and its mode in mole numbers."""
        lam, mode = pr.smallest_mode(lambda m: helmholtz(m, V), n, mpf('1e-20'))
        # The cubic form is odd in the mode: its sign is fixed with the heavy side positive.
        if sum(ui * log(c[0]) for ui, c in zip(mode, COMPS)) < 0:
            mode = [-ui for ui in mode]
        return lam, mode

    def conditions(y, V):
        n = mixture(y)
        lam, mode = flattest_mode(n, V)
        return [lam, pr.cubic_form(lambda m: helmholtz(m, V), n, mode, mpf('1e-12'))]

    y, V = mpf(y0), mpf(V0)
    for _ in range(40):
        c0 = conditions(y, V)
        dy, dV = (1 - y) * mpf('1e-10'), V * mpf('1e-10')
        cy, cV = conditions(y + dy, V), conditions(y, V + dV)
        jac = matrix([[(cy[0] - c0[0]) / dy, (cV[0] - c0[0]) / dV], [(cy[1] - c0[1]) / dy, (cV[1] - c0[1]) / dV]])
        step = lu_solve(jac, matrix([-c0[0], -c0[1]]))
        t = 1
        while not (1 - (y + t * step[0]) > 0 and V + t * step[1] > V / 2):
            t /= 2
        y, V = y + t * step[0], V + t * step[1]
        if abs(step[0]) < mpf('1e-15') * (1 - y) and abs(step[1]) < mpf('1e-15') * V:
            n = mixture(y)
            p = pr.pressure_fd(lambda v: helmholtz(n, v), V, T, mpf('1e-15'))
            return y, p / 100000
    raise RuntimeError('no convergence')


if __name__ == '__main__':
    for name in ['304.2', '305', '305.6', '307']:
        T = mpf(name)
        P = mpf('121e5')
        P, _ = saturation(FEED_ONLY, T, P, wilson(T, P))
        print('feed bubble point', name, 'K', mp.nstr(P / 100000, 12), 'bar')
    for injectant, T, y0, V0 in [('CO2', 305, '0.997', '0.000105'), ('C2', 306, '0.997', '0.000145'),
                                 ('C2', 307, '0.995', '0.000145')]:
        y, p = critical_point(injectant, T, y0, V0)
        print('%s %d K: feed %s P %s bar' % (injectant, T, mp.nstr(1 - y, 10), mp.nstr(p, 12)))
    # Just above the critical temperature of the injectant: CO2 into the reference fluid at
    # 304.2 K, and methane into the lean gas C1/C2/C3/NC4 90/5/3/2 from 190.6 K to 192 K.
    y, p = critical_point('CO2', '304.2', '0.9997', '0.000095')
    print('CO2 304.2 K: feed %s P %s bar' % (mp.nstr(1 - y, 10), mp.nstr(p, 12)))
    y, p = critical_point('C2', '305.6', '0.9991', '0.000145')
    print('C2 305.6 K: feed %s P %s bar' % (mp.nstr(1 - y, 10), mp.nstr(p, 12)))
    # The bubble point of half the feed and half ethane at 305.6 K, on the upper branch.
    T = mpf('305.6')
    z = [(f + (1 if i == 1 else 0)) / 2 for i, f in enumerate(FEED_ONLY)]
    P = mpf('78e5')
    P, _ = saturation(z, T, P, wilson(T, P))
    print('bubble point of 50 % C2 at 305.6 K', mp.nstr(P / 100000, 12), 'bar')
    for T in ['190.6', '190.7', '190.8', '190.9', '191', '191.1', '191.2', '192']:
        f0 = (mpf(T) - mpf('190.555')) / 46
        y, p = critical_point('C1', T, 1 - f0, '0.000103', feed=['90', '5', '3', '2', 0, 0, 0])
        print('lean gas C1 %s K: feed %s P %s bar' % (T, mp.nstr(1 - y, 10), mp.nstr(p, 12)))
