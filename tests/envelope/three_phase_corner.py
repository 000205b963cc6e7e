"""The corner of the Redlich-Kwong P-T envelope of the six-component fluid (C1 0.5, C2, C3,
NC4, NC5, NC10 0.1 each, kij 0) where a second liquid takes over the boundary from the gas,
and the same corner of a heavy oil with Peng-Robinson (1979: the 1978 m(omega) above omega =
0.49, tests/envelope/pr_mp.py; C1 16.04 190.56 K 45.99 bar 0.011, F300 300 850 14 0.95, F700 700
1050 7 1.6, F1500 1500 1250 4 2.2; feed 0.3 0.3 0.3 0.1, kij 0; and the feed 0.0391577
0.0955236 0.462657 0.402662, normalised, whose second liquid is rich in F700) and of a condensate whose
nearly pure CO2 liquid meets its bubble points (Peng-Robinson 1979 with interaction
parameters, pr_mp.ln_phi_kij), independent of the program.

Down the bubble-point branch the incipient phase is a gas; below about 66.84 K a second liquid
splits from the feed at pressures above the bubble point, and the boundary follows the line
where that liquid appears. Where the two lines meet the feed is saturated with both at once:
it solves, for T, P and the mole fractions y of the gas and x of the second liquid,
    ln y_i + ln phi_i(y; T, P) = ln z_i + ln phi_i(z; T, P),   sum y = 1,
    ln x_i + ln phi_i(x; T, P) = ln z_i + ln phi_i(z; T, P),   sum x = 1,
by Newton's method (mpmath findroot) in 40-digit arithmetic, the gas on the larger root of the
cubic, the feed and the second liquid on the smaller. Redlich-Kwong: Omega_a = 1/(9(2^(1/3) -
1)), Omega_b = (2^(1/3) - 1)/3, a_i = Omega_a R^2 Tc^2 / Pc / sqrt(T/Tc), b_i = Omega_b R Tc / Pc,
Z^3 - Z^2 + (A - B - B^2) Z - A B = 0. The component table is examples/first_run.dat's.

The start is rough (a few digits of each value); Newton's method converges from it onto a second
liquid apart from the feed (its NC10 fraction 0.0919 against the feed's 0.1), not onto the feed
itself. At the solution both the gas and the second liquid lie on the feed's tangent plane
(zero tangent-plane distance): the feed is saturated with each.

Run: python3 three_phase_corner.py  (a few seconds). It prints
    corner 66.839390302 K, 7.6900413621e-5 bar, gas MW 16.0425, second liquid MW 42.0834
    second liquid ['0.49654865', '0.10246038', '0.10305359', '0.10334384', '0.1026954', '0.091898152']
    heavy oil PR: corner 210.9387863933 K, 20.89912269956 bar, gas MW 16.04, second liquid MW 463.401
    heavy oil PR, other amounts: corner 168.9561847399 K, 0.7765517948021 bar, gas MW 16.04, second liquid MW 663.292
    heavy oil RK: corner 336.2794697737 K, 33.43023582495 bar, gas MW 16.0586, second liquid MW 414.83
    heavy oil RK: bubble point at 336 K 3339759.75339915 Pa
    condensate: corner 83.4212876571 K, 0.0578967117546 bar, gas MW 20.6476, CO2 liquid MW 43.7542, feed MW 26.3407
    condensate: bubble point at 85.65 K 7674.20798515 Pa
    water/decane/methane RK: corner 160.7943657788 K, 2.468297793481e-8 bar, water MW 18.015, decane liquid MW 142.284

The same oil with Redlich-Kwong (the feed on the smaller root, the gas on the larger, the second
liquid, a little lighter than the feed, on the smaller; omega unused) has the same kind of
corner near 336.28 K, 33.43 bar, from a start read off a flash with stability tests just above
it (the second liquid's mole fractions 0.2887 0.3453 0.3031 0.0629).
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, polyroots, cbrt

import pr_mp as pr

mp.dps = 40
R = mpf('8.31446261815324')
# MW, Tc K, Pc Pa, omega (unused by RK)
TABLE = [('16.0425', '190.555', '4598837'), ('30.07', '305.4', '4883900'), ('44.097', '369.8', '4245500'),
         ('58.124', '425.2', '3799700'), ('72.151', '469.6', '3374100'), ('142.286', '617.6', '2107600')]
Z_FEED = [mpf('0.5')] + [mpf('0.1')] * 5
# The heavy oil (MW, Tc K, Pc bar, omega; kij 0) and its feed.
HEAVY = [('16.04', '190.56', '45.99', '0.011'), ('300', '850', '14', '0.95'), ('700', '1050', '7', '1.6'),
         ('1500', '1250', '4', '2.2')]
HEAVY_FEED = ['0.3', '0.3', '0.3', '0.1']
C = cbrt(2) - 1
OA, OB = 1 / (9 * C), C / 3


def rk_phase(x, T, P, root, crit, extraprec):
    """(Z, [ln phi_i]) with Redlich-Kwong on the larger (root > 0) or smaller (root < 0) real
    root, for components of critical constants `crit` [(Tc K, Pc Pa)]."""
    a = [OA * (R * tc) ** 2 / pc / sqrt(T / tc) for tc, pc in crit]
    b = [OB * R * tc / pc for tc, pc in crit]
    n = range(len(x))
    am = sum(x[i] * x[j] * sqrt(a[i] * a[j]) for i in n for j in n)
    bm = sum(x[i] * b[i] for i in n)
    A, B = am * P / (R * T) ** 2, bm * P / (R * T)
    roots = [mp.re(z) for z in polyroots([1, -1, A - B - B * B, -A * B], maxsteps=200, extraprec=extraprec)
             if abs(mp.im(z)) < mpf('1e-30') and mp.re(z) > B]
    z = max(roots) if root > 0 else min(roots)
    lg = log((z + B) / z)
    return z, [b[i] / bm * (z - 1) - log(z - B) - A / B * (2 * sqrt(a[i]) * sqrt(am) / am - b[i] / bm) * lg for i in n]


def phase(x, T, P, root):
    """(Z, [ln phi_i]) of the six-component fluid on the larger (root > 0) or smaller (root < 0)
    real root."""
    return rk_phase(x, T, P, root, [(mpf(tc), mpf(pc)) for _, tc, pc in TABLE], 200)


def mw(x):
    return sum(xi * mpf(row[0]) for xi, row in zip(x, TABLE))


def corner(t0, p0_pa, ln_y0, ln_x0):
    """T, P, y and x from a start of T (K), P (Pa) and ln(y_i/z_i), ln(x_i/z_i)."""
    def residual(t, lp, *lv):
        P = exp(lp)
        y = [Z_FEED[i] * exp(v) for i, v in enumerate(lv[:6])]
        x = [Z_FEED[i] * exp(v) for i, v in enumerate(lv[6:])]
        _, fz = phase(Z_FEED, t, P, -1)
        _, fy = phase(y, t, P, 1)
        _, fx = phase(x, t, P, -1)
        eqs = [log(y[i] / Z_FEED[i]) + fy[i] - fz[i] for i in range(6)] + [sum(y) - 1]
        eqs += [log(x[i] / Z_FEED[i]) + fx[i] - fz[i] for i in range(6)] + [sum(x) - 1]
        return eqs

    start = [mpf(t0), log(mpf(p0_pa))] + [mpf(v) for v in ln_y0 + ln_x0]
    t, lp, *lv = findroot(residual, start, tol=mpf('1e-30'), maxsteps=100)
    y = [Z_FEED[i] * exp(v) for i, v in enumerate(lv[:6])]
    x = [Z_FEED[i] * exp(v) for i, v in enumerate(lv[6:])]
    return t, exp(lp), y, x


def heavy_oil_corner(ln_phi, t0, p0_pa, ln_y0, ln_x0, feed=HEAVY_FEED):
    """The heavy oil's corner (T K, P Pa, gas MW, second liquid MW) from a start, with
    ln_phi(x, T, P, phase) the ln fugacity coefficients of the feed, the gas and the second
    liquid ('z', 'y', 'x') on their roots."""
    z = [mpf(v) / sum(mpf(u) for u in feed) for v in feed]
    mws = [mpf(row[0]) for row in HEAVY]

    def residual(t, lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(v) for i, v in enumerate(lv[:4])]
        x = [z[i] * exp(v) for i, v in enumerate(lv[4:])]
        fz, fy, fx = ln_phi(z, t, P, 'z'), ln_phi(y, t, P, 'y'), ln_phi(x, t, P, 'x')
        return ([lv[i] + fy[i] - fz[i] for i in range(4)] + [sum(y) - 1] +
                [lv[4 + i] + fx[i] - fz[i] for i in range(4)] + [sum(x) - 1])

    start = [mpf(t0), log(mpf(p0_pa))] + [mpf(v) for v in ln_y0 + ln_x0]
    t, lp, *lv = findroot(residual, start, tol=mpf('1e-30'), maxsteps=100)
    y = [z[i] * exp(v) for i, v in enumerate(lv[:4])]
    x = [z[i] * exp(v) for i, v in enumerate(lv[4:])]
    return t, exp(lp), sum(a * b for a, b in zip(y, mws)), sum(a * b for a, b in zip(x, mws))


def heavy_corner(t0, p0_pa, ln_y0, ln_x0, feed=HEAVY_FEED):
    """The same for the heavy oil (or its components in the amounts `feed`) with Peng-Robinson
    (1979): the gas on the largest root, the feed and the second liquid on the smallest."""
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in HEAVY]

    def ln_phi(x, t, P, phase):
        a, b = pr.params(comps, t, pr.omegas_40(), m_1979=True)
        roots = pr.ln_phi_roots(x, t, P, a, b)
        return (roots[-1] if phase == 'y' else roots[0])[1]

    return heavy_oil_corner(ln_phi, t0, p0_pa, ln_y0, ln_x0, feed)


def heavy_rk_phase(x, T, P, root, table=HEAVY):
    """(Z, [ln phi_i]) of the heavy oil (or of `table`'s components: MW, Tc K, Pc bar, ...)
    with Redlich-Kwong on the larger (root > 0) or smaller (root < 0) real root."""
    return rk_phase(x, T, P, root, [(mpf(row[1]), mpf(row[2]) * 100000) for row in table], 400)


# Water, n-decane and methane (the library's constants; kij 0), feed 0.5 0.3 0.2: at low
# pressure its dew points are those of liquid water at low temperatures, of a decane liquid
# above, and the two lines meet at a corner where the gas is saturated with both liquids.
WATER = [('18.015', '647.14', '220.64'), ('142.285', '617.7', '21.1'), ('16.043', '190.56', '45.99')]
WATER_FEED = ['0.5', '0.3', '0.2']


def water_rk_corner(t0, p0_pa, ln_w0, ln_d0):
    """T, P and the molecular weights of the water and the decane liquid at the dew-point
    corner: the feed on the larger root, both liquids on the smaller."""
    z = [mpf(v) for v in WATER_FEED]

    def residual(t, lp, *lv):
        P = exp(lp)
        w = [z[i] * exp(v) for i, v in enumerate(lv[:3])]
        d = [z[i] * exp(v) for i, v in enumerate(lv[3:])]
        fz = heavy_rk_phase(z, t, P, 1, WATER)[1]
        fw = heavy_rk_phase(w, t, P, -1, WATER)[1]
        fd = heavy_rk_phase(d, t, P, -1, WATER)[1]
        return ([lv[i] + fw[i] - fz[i] for i in range(3)] + [sum(w) - 1] +
                [lv[3 + i] + fd[i] - fz[i] for i in range(3)] + [sum(d) - 1])

    start = [mpf(t0), log(mpf(p0_pa))] + [mpf(v) for v in ln_w0 + ln_d0]
    t, lp, *lv = findroot(residual, start, tol=mpf('1e-35'), maxsteps=100)
    mws = [mpf(row[0]) for row in WATER]
    w = [z[i] * exp(v) for i, v in enumerate(lv[:3])]
    d = [z[i] * exp(v) for i, v in enumerate(lv[3:])]
    return t, exp(lp), sum(a * b for a, b in zip(w, mws)), sum(a * b for a, b in zip(d, mws))


def heavy_rk_corner(t0, p0_pa, ln_y0, ln_x0, x_root):
    """The heavy oil's corner with Redlich-Kwong: the gas on the larger root, the feed on the
    smaller, the second liquid on the root `x_root` (its density just below the feed's)."""
    roots = {'z': -1, 'y': 1, 'x': x_root}
    return heavy_oil_corner(lambda x, t, P, phase: heavy_rk_phase(x, t, P, roots[phase])[1], t0, p0_pa, ln_y0,
                            ln_x0)


# A condensate (Peng-Robinson 1979, the library's constants; kij 0.025 for N2 with C1, 0.105 for
# CO2 with C1): MW, Tc K, Pc bar, omega of N2, CO2, C1, C2, C3, N-C4, N-C5, N-C6, N-C10, N-C16.
# Below 83.42 K a liquid of nearly pure CO2 splits from the feed at every pressure; its line
# meets the bubble points (the feed a liquid, the gas methane and nitrogen) at a corner.
CONDENSATE = [('28.014', '126.2', '33.98', '0.037'), ('44.01', '304.12', '73.74', '0.225'),
              ('16.043', '190.56', '45.99', '0.011'), ('30.07', '305.32', '48.72', '0.099'),
              ('44.097', '369.83', '42.48', '0.152'), ('58.123', '425.12', '37.96', '0.2'),
              ('72.15', '469.7', '33.7', '0.252'), ('86.177', '507.6', '30.25', '0.3'),
              ('142.285', '617.7', '21.1', '0.49'), ('226.446', '723', '14', '0.718')]
CONDENSATE_FEED = ['0.5', '2.0', '78.0', '7.0', '4.0', '2.5', '1.5', '1.5', '2.0', '1.0']


def condensate_ln_phi():
    """ln phi(x, T, P, root) of the condensate: root 1 the largest root, -1 the smallest."""
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in CONDENSATE]
    kij = [[mpf(0)] * 10 for _ in range(10)]
    kij[0][2] = kij[2][0] = mpf('0.025')
    kij[1][2] = kij[2][1] = mpf('0.105')

    def ln_phi(x, t, P, root):
        a, b = pr.params(comps, t, pr.omegas_40(), m_1979=True)
        return pr.ln_phi_kij(x, t, P, a, b, kij, 'PR', root)
    return ln_phi


def condensate_corner(t0, p0_pa, ln_y0, ln_x0):
    """The condensate's corner (T K, P Pa, gas MW, CO2 liquid MW, feed MW): the gas on the
    largest root, the feed and the CO2 liquid on the smallest."""
    ln_phi = condensate_ln_phi()
    total = sum(mpf(v) for v in CONDENSATE_FEED)
    z = [mpf(v) / total for v in CONDENSATE_FEED]
    mws = [mpf(row[0]) for row in CONDENSATE]

    def residual(t, lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(v) for i, v in enumerate(lv[:10])]
        x = [z[i] * exp(v) for i, v in enumerate(lv[10:])]
        fz, fy, fx = ln_phi(z, t, P, -1), ln_phi(y, t, P, 1), ln_phi(x, t, P, -1)
        return ([lv[i] + fy[i] - fz[i] for i in range(10)] + [sum(y) - 1] +
                [lv[10 + i] + fx[i] - fz[i] for i in range(10)] + [sum(x) - 1])

    start = [mpf(t0), log(mpf(p0_pa))] + [mpf(v) for v in ln_y0 + ln_x0]
    t, lp, *lv = findroot(residual, start, tol=mpf('1e-30'), maxsteps=100)
    y = [z[i] * exp(v) for i, v in enumerate(lv[:10])]
    x = [z[i] * exp(v) for i, v in enumerate(lv[10:])]
    mw_of = lambda w: sum(a * b for a, b in zip(w, mws))
    return t, exp(lp), mw_of(y), mw_of(x), mw_of(z), lv[:10]


def condensate_bubble_point(T, p0_pa, ln_y0):
    """The condensate's bubble point at T (K) from a start (Pa, ln(y_i/z_i))."""
    ln_phi = condensate_ln_phi()
    total = sum(mpf(v) for v in CONDENSATE_FEED)
    z = [mpf(v) / total for v in CONDENSATE_FEED]

    def residual(lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(v) for i, v in enumerate(lv)]
        fz, fy = ln_phi(z, T, P, -1), ln_phi(y, T, P, 1)
        return [lv[i] + fy[i] - fz[i] for i in range(10)] + [sum(y) - 1]

    lp, *_ = findroot(residual, [log(mpf(p0_pa))] + list(ln_y0), tol=mpf('1e-30'), maxsteps=100)
    return exp(lp)


def main():
    # A rough start (ln of the incipient phases' mole fractions over the feed's): the gas
    # nearly pure methane, the second liquid a little lighter than the feed.
    ln_y0 = ['0.693', '-15.5', '-26.6', '-37', '-46', '-78']
    ln_x0 = ['-0.007', '0.024', '0.03', '0.033', '0.027', '-0.084']
    t, p, y, x = corner('66.8394', '7.69', ln_y0, ln_x0)
    print('corner %s K, %s bar, gas MW %s, second liquid MW %s' % (
        mp.nstr(t, 11), mp.nstr(p / 100000, 11), mp.nstr(mw(y), 6), mp.nstr(mw(x), 6)))
    print('second liquid', [mp.nstr(v, 8) for v in x])
    # The heavy oil: the gas methane, the second liquid a little heavier than the feed.
    t, p, mw_y, mw_x = heavy_corner('210.94', '2089900', ['1.204', '-39.4', '-82.8', '-141'],
                                    ['0.0036', '-0.023', '-0.0078', '0.079'])
    print('heavy oil PR: corner %s K, %s bar, gas MW %s, second liquid MW %s' % (
        mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(mw_y, 6), mp.nstr(mw_x, 6)))
    # The same components in the amounts 0.0391577 0.0955236 0.462657 0.402662 (the deck written
    # with a component at amount 0 just before F1500): the second liquid rich in F700, lighter
    # than the feed.
    t, p, mw_y, mw_x = heavy_corner('168.956', '77655.2', ['3.24', '-58.3', '-127', '-218'],
                                    ['-0.057', '0.68', '0.405', '-1.61'],
                                    ['0.0391577', '0.0955236', '0.462657', '0.402662'])
    print('heavy oil PR, other amounts: corner %s K, %s bar, gas MW %s, second liquid MW %s' % (
        mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(mw_y, 6), mp.nstr(mw_x, 6)))
    # The oil with Redlich-Kwong: the second liquid a little lighter than the feed.
    t, p, mw_y, mw_x = heavy_rk_corner('336.279', '3343020', ['1.20375', '-8.45', '-13.37', '-16.43'],
                                       ['-0.03857', '0.14062', '0.01031', '-0.46291'], -1)
    print('heavy oil RK: corner %s K, %s bar, gas MW %s, second liquid MW %s' % (
        mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(mw_y, 6), mp.nstr(mw_x, 6)))
    # Its bubble point at 336 K (the feed saturated with the gas alone).
    z = [mpf(v) for v in HEAVY_FEED]
    T = mpf(336)

    def bubble(lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(v) for i, v in enumerate(lv)]
        fz, fy = heavy_rk_phase(z, T, P, -1)[1], heavy_rk_phase(y, T, P, 1)[1]
        return [lv[i] + fy[i] - fz[i] for i in range(4)] + [sum(y) - 1]

    lp, *_ = findroot(bubble, [log(mpf('3.34e6'))] + [mpf(v) for v in ['1.20375', '-8.45', '-13.37', '-16.43']],
                      tol=mpf('1e-30'))
    print('heavy oil RK: bubble point at 336 K %s Pa' % mp.nstr(exp(lp), 15))
    # The condensate: the gas methane and nitrogen, the second liquid nearly pure CO2.
    t, p, mw_y, mw_x, mw_z, ln_y = condensate_corner(
        '83.4213', '5789.67', ['4.34', '-8.7', '-0.237', '-9.99', '-17.1', '-24.2', '-31.2', '-37.4', '-64.4', '-104.9'],
        ['-3.79', '3.78', '-5.69', '-1.56', '-2.25', '-3.06', '-4.3', '-5.79', '-13.8', '-33.9'])
    print('condensate: corner %s K, %s bar, gas MW %s, CO2 liquid MW %s, feed MW %s' % (
        mp.nstr(t, 12), mp.nstr(p / 100000, 12), mp.nstr(mw_y, 6), mp.nstr(mw_x, 6), mp.nstr(mw_z, 6)))
    # Its bubble point at 85.65 K (-187.5 C), the point of the grid in C next to the corner.
    print('condensate: bubble point at 85.65 K %s Pa' % mp.nstr(condensate_bubble_point(mpf('85.65'), '7674', ln_y), 12))
    # Water, decane and methane with Redlich-Kwong: the dew-point corner, in 50 digits (its
    # pressure is some 1e-8 bar).
    mp.dps = 50
    t, p, mw_w, mw_d = water_rk_corner('160.794', '2.4683e-3', ['0.693', '-121', '-38'], ['-10.49', '1.204', '-19.8'])
    print('water/decane/methane RK: corner %s K, %s bar, water MW %s, decane liquid MW %s' % (
        mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(mw_w, 6), mp.nstr(mw_d, 6)))


if __name__ == '__main__':
    main()
