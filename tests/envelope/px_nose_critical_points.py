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
305 K and 307 K (with the saturation solve of px_near_critical_injectant.py), where those
envelopes close, and the critical points (feed fraction = 1 - y):
  feed bubble point 305 K 125.586653465 bar
  feed bubble point 307 K 127.090875626 bar
  CO2 305 K: feed 0.004112991633 P 74.7902759313 bar
  C2 306 K: feed 0.002520666601 P 49.2990997601 bar
  C2 307 K: feed 0.006944717964 P 50.0851500133 bar
Below the injectant's critical temperature (CO2 at 304 K, ethane at 305 K) the same Newton
method runs to y = 1: the critical locus leaves the injectant's critical point toward higher
temperatures, and those envelopes have no critical point next to the injectant.
"""
from mpmath import mp, mpf, sqrt, log, findroot, eigsy, matrix, lu_solve

# The feed's own bubble points (the upper branches close there) by the saturation solve beside
# this script; it sets 30 digits on import, this script's finite differences need 60.
from px_near_critical_injectant import saturation, wilson, FEED as FEED_ONLY

mp.dps = 60
R = mpf('8.31446261815324')
COMPS = [  # Tc K, Pc bar, omega
    (mpf('190.555'), mpf('45.98837'), mpf('0.01131')),
    (mpf('305.4'), mpf('48.839'), mpf('0.098')),
    (mpf('369.8'), mpf('42.455'), mpf('0.152')),
    (mpf('425.2'), mpf('37.997'), mpf('0.193')),
    (mpf('469.6'), mpf('33.741'), mpf('0.251')),
    (mpf('617.6'), mpf('21.076'), mpf('0.49')),
    (mpf('304.13'), mpf('73.773'), mpf('0.225')),  # CO2
]  # m(omega) of 1977 for all: the 1979 form keeps it up to omega = 0.49 (NC10)
FEED = [mpf('0.5')] + [mpf('0.1')] * 5 + [mpf(0)]
S2 = sqrt(2)


def omega_constants():
    """Omega_a and Omega_b of Peng-Robinson from P = Pc, dP/dv = d2P/dv2 = 0 (R = Tc = Pc = 1)."""
    def eqs(a, b, v):
        d = v * v + 2 * b * v - b * b
        return [1 / (v - b) - a / d - 1,
                -1 / (v - b) ** 2 + a * (2 * v + 2 * b) / d ** 2,
                2 / (v - b) ** 3 + a * (2 / d ** 2 - 2 * (2 * v + 2 * b) ** 2 / d ** 3)]
    a, b, _ = findroot(eqs, (mpf('0.457'), mpf('0.0778'), mpf('0.307')))
    return a, b


OA, OB = omega_constants()


def critical_point(injectant, T, y0, V0):
    T = mpf(T)
    inj = [mpf(0)] * 7
    inj[1 if injectant == 'C2' else 6] = mpf(1)
    a, b = [], []
    for tc, pc, w in COMPS:
        m = mpf('0.37464') + mpf('1.54226') * w - mpf('0.26992') * w * w
        alpha = (1 + m * (1 - sqrt(T / tc))) ** 2
        a.append(OA * (R * tc) ** 2 / (pc * 100000) * alpha)
        b.append(OB * R * tc / (pc * 100000))

    def helmholtz(n, V):
        """A / RT at T and V, up to terms linear in the mole numbers."""
        nb = sum(ni * bi for ni, bi in zip(n, b))
        sa = sum(ni * sqrt(ai) for ni, ai in zip(n, a))
        ideal = sum(ni * log(ni / V) for ni in n if ni > 0)
        return (ideal - sum(n) * log(1 - nb / V)
                - sa * sa / (R * T) / (2 * S2 * nb) * log((V + (1 + S2) * nb) / (V + (1 - S2) * nb)))

    def mixture(y):
        return [(1 - y) * f + y * j for f, j in zip(FEED, inj)]

    def flattest_mode(n, V):
        """Smallest eigenvalue of the scaled Hessian and its mode in mole numbers."""
        idx = [i for i in range(7) if n[i] > 0]
        h = mpf('1e-20')
        q = matrix(len(idx), len(idx))
        for r, i in enumerate(idx):
            for c in range(r, len(idx)):
                j = idx[c]

                def f(si, sj):
                    m = list(n)
                    m[i] += si
                    m[j] += sj
                    return helmholtz(m, V)
                q[r, c] = q[c, r] = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4 * h * h) * sqrt(n[i] * n[j])
        e, u = eigsy(q)
        k = min(range(len(idx)), key=lambda t: e[t])
        mode = [mpf(0)] * 7
        for r, i in enumerate(idx):
            mode[i] = u[r, k] * sqrt(n[i])
        # The cubic form is odd in the mode: its sign is fixed with the heavy side positive.
        if sum(ui * log(c[0]) for ui, c in zip(mode, COMPS)) < 0:
            mode = [-ui for ui in mode]
        return e[k], mode

    def conditions(y, V):
        n = mixture(y)
        lam, mode = flattest_mode(n, V)
        h = mpf('1e-12')
        f = lambda s: helmholtz([ni + s * ui for ni, ui in zip(n, mode)], V)
        return [lam, (f(2 * h) - 2 * f(h) + 2 * f(-h) - f(-2 * h)) / (2 * h ** 3)]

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
            h = mpf('1e-15') * V
            p = -(helmholtz(n, V + h) - helmholtz(n, V - h)) / (2 * h) * R * T
            return y, p / 100000
    raise RuntimeError('no convergence')


if __name__ == '__main__':
    for T in [mpf(305), mpf(307)]:
        P = mpf('121e5')
        P, _ = saturation(FEED_ONLY, T, P, wilson(T, P))
        print('feed bubble point', int(T), 'K', mp.nstr(P / 100000, 12), 'bar')
    for injectant, T, y0, V0 in [('CO2', 305, '0.997', '0.000105'), ('C2', 306, '0.997', '0.000145'),
                                 ('C2', 307, '0.995', '0.000145')]:
        y, p = critical_point(injectant, T, y0, V0)
        print('%s %d K: feed %s P %s bar' % (injectant, T, mp.nstr(1 - y, 10), mp.nstr(p, 12)))
