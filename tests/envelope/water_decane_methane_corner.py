"""The corner of the P-T envelope of water, methane and n-decane (Peng-Robinson, kij 0.5 for
water with methane and with decane, 0 for methane with decane; feed 0.4 0.3 0.3) where the dew
points of a hydrocarbon liquid meet those of liquid water, independent of the program.

Rising in pressure from about 78 bar the hydrocarbon liquid's dew points fall in temperature;
near 542.7 K, 135.6 bar liquid water takes over as the incipient phase and its dew points rise
in temperature. At the corner the gas feed is saturated with both liquids at once: it solves,
for T, P and the mole fractions w of the water liquid and d of the hydrocarbon liquid,
    ln w_i + ln phi_i(w; T, P) = ln z_i + ln phi_i(z; T, P),   sum w = 1,
    ln d_i + ln phi_i(d; T, P) = ln z_i + ln phi_i(z; T, P),   sum d = 1,
by Newton's method (mpmath findroot) in 40-digit arithmetic, the feed on the largest root of
the cubic, both liquids on the smallest (pr_mp.ln_phi_kij; Omega_a and Omega_b of
pr_mp.omegas_40, m(omega) of 1977: no acentric factor lies above 0.49). Components (MW, Tc K,
Pc bar, omega): H2O 18.015 647.14 220.64 0.344, C1 16.043 190.56 45.99 0.011, N-C10 142.285
617.7 21.1 0.49.

The start is rough (the printed digits of a trace and a guess of each liquid), its liquids
brought close by successive substitution at the start's T and P; Newton's method converges from
there onto two liquids apart from each other and from the feed (the water liquid nearly pure,
the hydrocarbon liquid 38 % water by moles). Each liquid's molecular weight is printed as well:
the rows either side of the corner show them as the incipient phase's.

Run: python3 water_decane_methane_corner.py  (a few seconds). It prints
    corner 542.7227374646 K, 135.5744940442 bar, water liquid MW 18.0122, hydrocarbon liquid MW 58.5224
    water liquid ['0.99859552', '0.0014044794', '2.4493566e-10']
    hydrocarbon liquid ['0.38252777', '0.28695553', '0.33051669']
"""
from mpmath import mp, mpf, log, exp, findroot

import pr_mp as pr

mp.dps = 40
ROWS = [('18.015', '647.14', '220.64', '0.344'), ('16.043', '190.56', '45.99', '0.011'),
        ('142.285', '617.7', '21.1', '0.49')]
FEED = [mpf('0.4'), mpf('0.3'), mpf('0.3')]
KIJ = [[mpf(0), mpf('0.5'), mpf('0.5')], [mpf('0.5'), mpf(0), mpf(0)], [mpf('0.5'), mpf(0), mpf(0)]]
COMPS = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in ROWS]
MWS = [mpf(row[0]) for row in ROWS]


def ln_phi(x, t, p, root):
    a, b = pr.params(COMPS, t, pr.omegas_40())
    return pr.ln_phi_kij(x, t, p, a, b, KIJ, root=root)


def corner(t0, p0_pa, w0, d0):
    """T (K), P (Pa), w and d from a start of T, P and the two liquids' mole fractions."""
    z = FEED

    def residual(t, lp, *lv):
        p = exp(lp)
        w = [z[i] * exp(v) for i, v in enumerate(lv[:3])]
        d = [z[i] * exp(v) for i, v in enumerate(lv[3:])]
        fz, fw, fd = ln_phi(z, t, p, 1), ln_phi(w, t, p, -1), ln_phi(d, t, p, -1)
        return ([lv[i] + fw[i] - fz[i] for i in range(3)] + [sum(w) - 1] +
                [lv[3 + i] + fd[i] - fz[i] for i in range(3)] + [sum(d) - 1])

    # The liquids' compositions at the start by successive substitution (each the feed's
    # fugacities over its own coefficients, normalised), so that Newton's method starts close.
    t0, p0 = mpf(t0), mpf(p0_pa)
    fz = ln_phi(z, t0, p0, 1)
    liquids = [[mpf(v) for v in w0], [mpf(v) for v in d0]]
    for _ in range(50):
        for k, x in enumerate(liquids):
            fx = ln_phi(x, t0, p0, -1)
            u = [zi * exp(a - b) for zi, a, b in zip(z, fz, fx)]
            liquids[k] = [ui / sum(u) for ui in u]
    start = [t0, log(p0)] + [log(v / zi) for v, zi in zip(liquids[0] + liquids[1], z + z)]
    t, lp, *lv = findroot(residual, start, tol=mpf('1e-32'), maxsteps=100)
    w = [z[i] * exp(v) for i, v in enumerate(lv[:3])]
    d = [z[i] * exp(v) for i, v in enumerate(lv[3:])]
    return t, exp(lp), w, d


if __name__ == '__main__':
    t, p, w, d = corner('542.72', '1.3557e7', ['0.99', '0.005', '0.005'], ['0.02', '0.3', '0.68'])
    mw = lambda x: sum(a * b for a, b in zip(x, MWS))
    print('corner %s K, %s bar, water liquid MW %s, hydrocarbon liquid MW %s' %
          (mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(mw(w), 6), mp.nstr(mw(d), 6)))
    print('water liquid', [mp.nstr(v, 8) for v in w])
    print('hydrocarbon liquid', [mp.nstr(v, 8) for v in d])
