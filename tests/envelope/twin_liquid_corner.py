"""The corner of the P-T envelope of two identical components that demix (Peng-Robinson, both
with Tc 425.2 K, Pc 37.997 bar, acentric factor 0.193, kij 0.5 between them; feed A 0.954317,
B 0.0456831, normalised), independent of the program.

Down the bubble-point branch the incipient phase is a gas; colder than the corner a second
liquid, rich in B, splits from the feed at pressures above the bubble point, and the bubble
points found there are those of a feed that is no longer stable. Where the two lines meet the
feed is saturated with both at once: it solves, for T, P and the mole fractions y of the gas and
x of the second liquid,
    ln y_i + ln phi_i(y; T, P) = ln z_i + ln phi_i(z; T, P),   sum y = 1,
    ln x_i + ln phi_i(x; T, P) = ln z_i + ln phi_i(z; T, P),   sum x = 1,
by Newton's method (mpmath findroot) in 40-digit arithmetic, the gas on the larger root of the
cubic, the feed and the second liquid on the smaller. There the feed itself is the A-rich liquid
of the two that coexist (the binodal).

Then, at two states colder than the corner on the bubble-point line (355 K, 24.9035 bar and
346.096 K, 24.3071 bar, where the trace once printed bubble points in one component order), the
feed's tangent-plane distance to the B-rich liquid (its stationary point by successive
substitution, on the root of lower Gibbs energy): negative, the feed splits. At the first of
them, the state where the trace now stops, the split of the feed into the two liquids (ln K by
Newton's method, the amounts by Rachford-Rice): the two are mirror images (the one's x_A is the
other's x_B, with the same Z), and their amounts are the liquid mole fraction the trace's
message gives and its complement.

Run: python3 twin_liquid_corner.py  (a few seconds). It prints
    corner 355.1951578536 K, 24.92423506071 bar, second liquid x_B 0.9543169; the feed x_A 0.9543169 is
    the A-rich liquid
    feed tangent-plane distance at 355 K, 2490352.7377608893 Pa: -0.0043158651
    feed tangent-plane distance at 346.096 K, 2430710 Pa: -0.20972465
    split at 355 K, 2490352.7377608893 Pa: A-rich liquid 0.999626161 (x_A 0.95465684, Z 0.099239142), B-rich
    0.0003738390039 (x_B 0.95465684, Z 0.099239142)
    feed tangent-plane distance at 410.3 K, 1295.74 bar: -0.0022436465
    feed tangent-plane distance at 410.7 K, 1295.74 bar: 0.0027128402
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot

import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()
S2 = sqrt(2)
COMPS = [(mpf('425.2'), mpf('37.997') * 100000, mpf('0.193'))] * 2
KIJ = [[0, mpf('0.5')], [mpf('0.5'), 0]]
FEED = [mpf('0.954317'), mpf('0.0456831')]
Z_FEED = [v / sum(FEED) for v in FEED]


def roots_ln_phi(x, T, P):
    """[(Z, [ln phi_i])] on every real root above B, in increasing order of Z."""
    a, b = pr.params(COMPS, T, pr.omegas_40())
    n = len(x)
    aij = [[sqrt(a[i] * a[j]) * (1 - KIJ[i][j]) for j in range(n)] for i in range(n)]
    am = sum(x[i] * x[j] * aij[i][j] for i in range(n) for j in range(n))
    bm = sum(x[i] * b[i] for i in range(n))
    A, B = am * P / (R * T) ** 2, bm * P / (R * T)
    out = []
    for z in pr.z_roots(A, B, mpf('1e-25')):
        out.append((z, [b[i] / bm * (z - 1) - log(z - B)
                        - A / (2 * S2 * B) * (2 * sum(x[j] * aij[i][j] for j in range(n)) / am - b[i] / bm)
                        * log((z + (1 + S2) * B) / (z + (1 - S2) * B)) for i in range(n)]))
    return out


def phase(x, T, P, root):
    """(Z, ln phi) on the larger root (root > 0), the smaller (root < 0), or the root of lower
    Gibbs energy (root 0)."""
    r = roots_ln_phi(x, T, P)
    if root > 0:
        return r[-1]
    if root < 0:
        return r[0]
    return min(r, key=lambda t: sum(xi * (li + log(xi)) for xi, li in zip(x, t[1]) if xi > 0))


def corner(t0, p0, ln_y0, ln_x0):
    z = Z_FEED

    def residual(t, lp, *lv):
        P = exp(lp)
        y = [z[i] * exp(lv[i]) for i in range(2)]
        x = [z[i] * exp(lv[2 + i]) for i in range(2)]
        fz, fy, fx = phase(z, t, P, -1)[1], phase(y, t, P, 1)[1], phase(x, t, P, -1)[1]
        return ([lv[i] + fy[i] - fz[i] for i in range(2)] + [sum(y) - 1] +
                [lv[2 + i] + fx[i] - fz[i] for i in range(2)] + [sum(x) - 1])

    t, lp, *lv = findroot(residual, [mpf(t0), log(mpf(p0))] + [mpf(v) for v in ln_y0 + ln_x0], tol=mpf('1e-30'))
    return t, exp(lp), [Z_FEED[i] * exp(lv[2 + i]) for i in range(2)]


def tangent_plane_distance(T, P, w0):
    """The feed's tangent-plane distance at its stationary point next to w0."""
    return pr.stationary_distance(phase, Z_FEED, T, P, w0)


def split(T, P, ln_k0):
    """Amounts, compositions and Z of the two liquids (K = x_B-rich / x_A-rich)."""
    z = Z_FEED

    def phases(lnk):
        return pr.split_phases(z, lnk)

    def residual(*lnk):
        _, x, y = phases(lnk)
        lx, ly = phase(x, T, P, -1)[1], phase(y, T, P, -1)[1]
        return [lnk[i] + ly[i] - lx[i] for i in range(2)]

    lnk = findroot(residual, [mpf(v) for v in ln_k0], tol=mpf('1e-30'))
    v, x, y = phases(list(lnk))
    return 1 - v, x, phase(x, T, P, -1)[0], v, y, phase(y, T, P, -1)[0]


def main():
    t, p, x = corner('355.195', '2492420', ['-0.65', '2.4'], ['-2.95', '3.03'])
    print('corner %s K, %s bar, second liquid x_B %s; the feed x_A %s is the A-rich liquid' % (
        mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(x[1], 8), mp.nstr(Z_FEED[0], 8)))
    b_rich = [mpf('0.05'), mpf('0.95')]
    for T, P in (('355', '2490352.7377608893'), ('346.096', '2430710')):
        print('feed tangent-plane distance at %s K, %s Pa: %s' % (
            T, P, mp.nstr(tangent_plane_distance(mpf(T), mpf(P), b_rich), 8)))
    amount_a, xa, za, amount_b, xb, zb = split(mpf(355), mpf('2490352.7377608893'), ['-3', '3'])
    print('split at 355 K, 2490352.7377608893 Pa: A-rich liquid %s (x_A %s, Z %s), B-rich %s (x_B %s, Z %s)' % (
        mp.nstr(amount_a, 10), mp.nstr(xa[0], 8), mp.nstr(za, 8), mp.nstr(amount_b, 10), mp.nstr(xb[1], 8),
        mp.nstr(zb, 8)))
    # Past the corner the boundary is the feed's liquid-liquid line: at 1295.74 bar the feed
    # splits at 410.3 K and is one liquid at 410.7 K.
    for T in ('410.3', '410.7'):
        print('feed tangent-plane distance at %s K, 1295.74 bar: %s' % (
            T, mp.nstr(tangent_plane_distance(mpf(T), mpf('1295.74e5'), b_rich), 8)))


if __name__ == '__main__':
    main()
