"""Where the P-T trace of a heavy oil leaves its boundary: the oil of methane and three heavy
fractions (Peng-Robinson of 1978/1979, the 1978 m(omega) above omega = 0.49: C1 16.04 190.56 K
45.99 bar 0.011, F300 300 850 14 0.95, F700 700 1050 7 1.6, F1500 1500 1250 4 2.2; kij 0) with
the feed 0.0539 0.3688 0.0091 0.5683 (normalised), independent of the program.

Cold enough, the feed splits into two liquids at every pressure: one of F300 (MW about 290, the
denser) and one of F1500 (MW about 1300). A step of the trace from its last bubble point toward
the top of its range met such splits on every isobar and once printed them as 25 boundary rows;
it now stops at the first of them. At that state (traced in K, and in F, where the grid puts it
elsewhere) and 1 % below and above its pressure, the feed's split into the two liquids: ln K by
Newton's method (mpmath findroot, 40 digits), the amounts by Rachford-Rice (bisection), each
liquid on the smaller root of the cubic. The three splits hold nearly the same amount of the
F300 liquid: no phase boundary lies there, and the amount at the state is the liquid mole
fraction of the trace's message. The feed's tangent-plane distance there (stationary point by
successive substitution from the F300 liquid) is negative.

The bubble points that the trace prints above the last one it keeps (165 K) belong to a feed
that is not stable either: its tangent-plane distance at the bubble point toward the F300 liquid
is negative from some 232 K down (230 K: 4.13625 bar, 200 K: 2.3946 bar, 165 K: 0.926208 bar),
positive above (235 K: 4.45592 bar).

Run: python3 heavy_oil_two_liquids.py  (some fifteen seconds). It prints
    K: 152.37965152222228 K, 157430.32603712252 Pa: F300 liquid 0.32268907 (MW 290.1, the other 1294.3), tpd -0.936898
       1 % below: 0.3226888; 1 % above: 0.32268934
    F: 153.09231567964795 K, 143182.51959870177 Pa: F300 liquid 0.32128166 (MW 290.1, the other 1292.2), tpd -0.923433
       1 % below: 0.32128141; 1 % above: 0.32128191
    bubble point 235 K 4.45592 bar: tpd 0.0205141
    bubble point 230 K 4.13625 bar: tpd -0.0147219
    bubble point 200 K 2.3946 bar: tpd -0.272855
    bubble point 165 K 0.926208 bar: tpd -0.717964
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
# The two liquids, roughly: rich in F300 and rich in F1500.
X0 = [mpf(v) for v in ('0.03', '0.96', '0.004', '0.0002')]
Y0 = [mpf(v) for v in ('0.06', '0.18', '0.011', '0.75')]


def phase(x, T, P, lowest_gibbs=False):
    """(Z, ln phi) on the smallest root, or on the root of lower Gibbs energy."""
    a, b = pr.params(COMPS, T, pr.omegas_40(), m_1979=True)
    r = pr.ln_phi_roots(x, T, P, a, b, imag_tol='1e-25')
    if not lowest_gibbs:
        return r[0]
    return min(r, key=lambda t: sum(xi * (li + log(xi)) for xi, li in zip(x, t[1]) if xi > 0))


def split(T, P):
    """The amount and molecular weight of the F300 liquid, and of the F1500 liquid."""
    z = Z_FEED

    def phases(lnk):
        K = [exp(l) for l in lnk]
        lo, hi = mpf(0), mpf(1)
        for _ in range(300):
            v = (lo + hi) / 2
            f = sum(zi * (Ki - 1) / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K))
            lo, hi = (v, hi) if f > 0 else (lo, v)
        x = [zi / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K)]
        return v, x, [xi * Ki for xi, Ki in zip(x, K)]

    def residual(*lnk):
        _, x, y = phases(lnk)
        lx, ly = phase(x, T, P)[1], phase(y, T, P)[1]
        return [lnk[i] + ly[i] - lx[i] for i in range(4)]

    lnk = findroot(residual, [log(yi / xi) for xi, yi in zip(X0, Y0)], tol=mpf('1e-30'))
    v, x, y = phases(list(lnk))
    mw = lambda w: sum(wi * m for wi, m in zip(w, MW))
    return 1 - v, mw(x), v, mw(y)


def tangent_plane_distance(T, P):
    z = Z_FEED
    d = [log(zi) + li for zi, li in zip(z, phase(z, T, P, True)[1])]
    w = list(X0)
    for _ in range(400):
        lw = phase(w, T, P, True)[1]
        W = [exp(di - li) for di, li in zip(d, lw)]
        w = [v / sum(W) for v in W]
    lw = phase(w, T, P, True)[1]
    return sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lw, d))


def main():
    for unit, T, P in (('K', '152.37965152222228', '157430.32603712252'),
                       ('F', '153.09231567964795', '143182.51959870177')):
        T, P = mpf(T), mpf(P)
        amount, mw_x, _, mw_y = split(T, P)
        print('%s: %s K, %s Pa: F300 liquid %s (MW %s, the other %s), tpd %s' % (
            unit, mp.nstr(T, 17), mp.nstr(P, 17), mp.nstr(amount, 8), mp.nstr(mw_x, 5), mp.nstr(mw_y, 5),
            mp.nstr(tangent_plane_distance(T, P), 6)))
        print('   1 %% below: %s; 1 %% above: %s' % (mp.nstr(split(T, P * mpf('0.99'))[0], 8),
                                                   mp.nstr(split(T, P * mpf('1.01'))[0], 8)))
    for T, P in (('235', '4.45592'), ('230', '4.13625'), ('200', '2.3946'), ('165', '0.926208')):
        print('bubble point %s K %s bar: tpd %s' % (T, P, mp.nstr(tangent_plane_distance(mpf(T), mpf(P) * 100000), 6)))


if __name__ == '__main__':
    main()
