"""Where a second liquid takes over the P-T boundary of a heavy oil from the gas, and the splits of
that oil into two liquids: the oil of methane and three heavy fractions (Peng-Robinson of
1978/1979, the 1978 m(omega) above omega = 0.49: C1 16.04 190.56 K 45.99 bar 0.011, F300 300
850 14 0.95, F700 700 1050 7 1.6, F1500 1500 1250 4 2.2; kij 0) with the feed 0.0539 0.3688
0.0091 0.5683 (normalised), independent of the program.

Cold enough, the feed splits into two liquids at every pressure above its bubble point: one of
F300 (MW about 290, the denser) and one of F1500 (MW about 1300). The bubble points are those of
a stable feed only down to the corner where the second liquid's line meets the bubble-point
line: the feed there is saturated at once with a gas and with the F300 liquid. It solves, for
T, P and the mole fractions y of the gas and x of the second liquid,
    ln y_i + ln phi_i(y; T, P) = ln z_i + ln phi_i(z; T, P),   sum y = 1,
    ln x_i + ln phi_i(x; T, P) = ln z_i + ln phi_i(z; T, P),   sum x = 1,
by Newton's method (mpmath findroot, 40 digits), the gas on the larger root of the cubic, the
feed and the second liquid on the smaller. Above the corner the second liquid's line rises
steeply in pressure (the feed saturated with the F300 liquid alone, T solved at each pressure):
it crosses the top of the trace's range, 1e5 bar, at the temperature printed as the bound of
the cricondenbar's qualifier, and its row at 534.144 bar lies at 240.78 K.

The feed's tangent-plane distance toward the F300 liquid (its stationary point by successive
substitution from an F300-rich start, on the root of lower Gibbs energy) at bubble points either
side of the corner: positive at 235 K and 232.5 K, negative at 230 K, 200 K and 165 K, where the
trace once printed bubble rows.

For the saturation search at 230 K, below the corner: the feed is two liquids up to the upper
search limit (100000 atm), where its split (ln K by Newton's method, the amounts by
Rachford-Rice bisection, each liquid on the smaller root) holds the F300 liquid of the F300 mole
fraction and amount printed; at 235 K, above the corner, its bubble point (the gas on the
larger root) is a saturation point.

A state inside the two-phase region where a trace once stopped (at the grid of K and of F): the
split into the two liquids there and 1 % below and above its pressure holds nearly the same
amount of the F300 liquid (no phase boundary lies there), and the feed's tangent-plane distance
there is negative.

Run: python3 heavy_oil_two_liquids.py  (about half a minute). It prints
    corner 232.055591166671 K, 426690.416413333 Pa: gas MW 16.04, second liquid MW 292.46031, feed MW 970.22753
    second liquid's line at 534.144 bar: 240.780268633 K; at 1e5 bar: 269.902613132 K
    bubble point 235 K 4.45592 bar: tpd 0.0205141
    bubble point 232.5 K 4.2953 bar: tpd 0.00313916
    bubble point 230 K 4.13625 bar: tpd -0.0147219
    bubble point 200 K 2.3946 bar: tpd -0.272855
    bubble point 165 K 0.926208 bar: tpd -0.717964
    230 K at the upper search limit: F300 liquid 0.17146788 of the feed, its F300 fraction 0.93747518 (the other 0.25106599), tpd -0.243692
    bubble point at 235 K: 445591.754923674 Pa
    K: 152.37965152222228 K, 157430.32603712252 Pa: F300 liquid 0.32268907 (MW 290.1, the other 1294.3), tpd -0.936898
       1 % below: 0.3226888; 1 % above: 0.32268934
    F: 153.09231567964795 K, 143182.51959870177 Pa: F300 liquid 0.32128166 (MW 290.1, the other 1292.2), tpd -0.923433
       1 % below: 0.32128141; 1 % above: 0.32128191
"""
from mpmath import mp, mpf, log, exp, findroot

import pr_mp as pr

mp.dps = 40
HEAVY = [('16.04', '190.56', '45.99', '0.011'), ('300', '850', '14', '0.95'), ('700', '1050', '7', '1.6'),
         ('1500', '1250', '4', '2.2')]
COMPS = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in HEAVY]
MW = [mpf(row[0]) for row in HEAVY]
FEED = [mpf(v) for v in ('0.0539', '0.3688', '0.0091', '0.5683')]
Z_FEED = [v / sum(FEED) for v in FEED]
P_LIMIT = 100000 * mpf(101325)
# The two liquids, roughly: rich in F300 and rich in F1500.
X0 = [mpf(v) for v in ('0.03', '0.96', '0.004', '0.0002')]
Y0 = [mpf(v) for v in ('0.06', '0.18', '0.011', '0.75')]


def phase(x, T, P, root=-1):
    """(Z, ln phi) on the larger root (root > 0), the smallest (root < 0), or the root of lower
    Gibbs energy (root 0)."""
    a, b = pr.params(COMPS, T, pr.omegas_40(), m_1979=True)
    r = pr.ln_phi_roots(x, T, P, a, b, imag_tol='1e-25')
    if root > 0:
        return r[-1]
    if root < 0:
        return r[0]
    return min(r, key=lambda t: sum(xi * (li + log(xi)) for xi, li in zip(x, t[1]) if xi > 0))


def mw(w):
    return sum(wi * m for wi, m in zip(w, MW))


def corner(t0, p0, y0, x0):
    """T, P and the gas y and second liquid x that the feed is saturated with at once."""
    z = Z_FEED

    def residual(t, lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(lv[i]) for i in range(4)]
        x = [z[i] * exp(lv[4 + i]) for i in range(4)]
        fz, fy, fx = phase(z, t, P)[1], phase(y, t, P, 1)[1], phase(x, t, P)[1]
        return ([lv[i] + fy[i] - fz[i] for i in range(4)] + [sum(y) - 1] +
                [lv[4 + i] + fx[i] - fz[i] for i in range(4)] + [sum(x) - 1])

    start = [mpf(t0), log(mpf(p0))] + [log(v / zi) for v, zi in zip(y0 + x0, z + z)]
    sol = findroot(residual, start, tol=mpf('1e-30'))
    lv = [sol[2 + i] for i in range(8)]
    return sol[0], exp(sol[1]), [z[i] * exp(lv[i]) for i in range(4)], [z[i] * exp(lv[4 + i]) for i in range(4)]


def second_liquid_line(P, t0, ln_x0):
    """T at which the feed is saturated with the second liquid at P, and that liquid's ln(x/z)."""
    z = Z_FEED

    def residual(t, *lv):
        x = [z[i] * exp(lv[i]) for i in range(4)]
        fz, fx = phase(z, t, P)[1], phase(x, t, P)[1]
        return [lv[i] + fx[i] - fz[i] for i in range(4)] + [sum(x) - 1]

    sol = findroot(residual, [mpf(t0)] + list(ln_x0), tol=mpf('1e-30'))
    return sol[0], [sol[1 + i] for i in range(4)]


def bubble_point(T, p0, ln_y0):
    """The feed's bubble-point pressure at T (the gas on the larger root)."""
    z = Z_FEED

    def residual(lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(lv[i]) for i in range(4)]
        fz, fy = phase(z, T, P)[1], phase(y, T, P, 1)[1]
        return [lv[i] + fy[i] - fz[i] for i in range(4)] + [sum(y) - 1]

    sol = findroot(residual, [log(mpf(p0))] + list(ln_y0), tol=mpf('1e-30'))
    return exp(sol[0])


def split(T, P):
    """The amount, F300 fraction and molecular weight of the F300 liquid, and the F300 fraction
    and molecular weight of the F1500 liquid."""
    z = Z_FEED

    def phases(lnk):
        return pr.split_phases(z, lnk)

    def residual(*lnk):
        _, x, y = phases(lnk)
        lx, ly = phase(x, T, P)[1], phase(y, T, P)[1]
        return [lnk[i] + ly[i] - lx[i] for i in range(4)]

    lnk = findroot(residual, [log(yi / xi) for xi, yi in zip(X0, Y0)], tol=mpf('1e-30'))
    v, x, y = phases(list(lnk))
    return 1 - v, x[1], mw(x), y[1], mw(y)


def tangent_plane_distance(T, P):
    return pr.stationary_distance(phase, Z_FEED, T, P, X0)


def main():
    gas0 = [mpf('0.99999'), mpf('1e-16'), mpf('1e-35'), mpf('1e-61')]
    liquid0 = [mpf(v) for v in ('0.0418', '0.9506', '0.00626', '0.00137')]
    t, p, y, x = corner('232.056', '426690', gas0, liquid0)
    print('corner %s K, %s Pa: gas MW %s, second liquid MW %s, feed MW %s' % (
        mp.nstr(t, 15), mp.nstr(p, 15), mp.nstr(mw(y), 8), mp.nstr(mw(x), 8), mp.nstr(mw(Z_FEED), 8)))
    ln_x = [log(xi / zi) for xi, zi in zip(x, Z_FEED)]
    t_row, ln_x = second_liquid_line(mpf('534.144e5'), '240.78', ln_x)
    # Up the line in factors of 4 in pressure to the top of the range.
    P, t_top = mpf('534.144e5'), t_row
    while P < mpf('1e10'):
        P = min(4 * P, mpf('1e10'))
        t_top, ln_x = second_liquid_line(P, t_top, ln_x)
    print("second liquid's line at 534.144 bar: %s K; at 1e5 bar: %s K" % (mp.nstr(t_row, 12), mp.nstr(t_top, 12)))
    for T, P in (('235', '4.45592'), ('232.5', '4.2953'), ('230', '4.13625'), ('200', '2.3946'),
                 ('165', '0.926208')):
        print('bubble point %s K %s bar: tpd %s' % (T, P, mp.nstr(tangent_plane_distance(mpf(T), mpf(P) * 100000), 6)))
    amount, x_f300, _, y_f300, _ = split(mpf(230), P_LIMIT)
    print('230 K at the upper search limit: F300 liquid %s of the feed, its F300 fraction %s (the other %s), tpd %s' % (
        mp.nstr(amount, 8), mp.nstr(x_f300, 8), mp.nstr(y_f300, 8),
        mp.nstr(tangent_plane_distance(mpf(230), P_LIMIT), 6)))
    print('bubble point at 235 K: %s Pa' % mp.nstr(
        bubble_point(mpf(235), '445592', [log(v / zi) for v, zi in zip(gas0, Z_FEED)]), 15))
    for unit, T, P in (('K', '152.37965152222228', '157430.32603712252'),
                       ('F', '153.09231567964795', '143182.51959870177')):
        T, P = mpf(T), mpf(P)
        amount, _, mw_x, _, mw_y = split(T, P)
        print('%s: %s K, %s Pa: F300 liquid %s (MW %s, the other %s), tpd %s' % (
            unit, mp.nstr(T, 17), mp.nstr(P, 17), mp.nstr(amount, 8), mp.nstr(mw_x, 5), mp.nstr(mw_y, 5),
            mp.nstr(tangent_plane_distance(T, P), 6)))
        print('   1 %% below: %s; 1 %% above: %s' % (mp.nstr(split(T, P * mpf('0.99'))[0], 8),
                                                   mp.nstr(split(T, P * mpf('1.01'))[0], 8)))


if __name__ == '__main__':
    main()
