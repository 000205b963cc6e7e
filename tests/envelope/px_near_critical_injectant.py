"""Saturation points next to a near-critical injectant, independent of the program.

Peng-Robinson with kij = 0: the six-component reference fluid (C1 0.5, C2 to NC5 and NC10
0.1 each) with a CO2 column (44.01, 304.13 K, 73.773 bar, 0.225) that the feed does not hold.
A saturation point solves ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0 and sum z_i K_i = 1
(w_i = z_i K_i) by Newton's method in 30-digit arithmetic; each phase takes the root of
lower Gibbs energy.

- the feed's bubble point at 300 K and at 306 K (the last row of its P-X envelope with CO2
  or ethane, whose upper branch closes there), from Wilson's K-values;
- the dew point of the mixture of 99.8 % CO2 at 300 K, beyond the fold of the dew points
  next to CO2's critical temperature, from the liquid of a flash just inside it.

Run: python3 px_near_critical_injectant.py  (about half a minute). It prints
  feed bubble point 300 K 121.706670225 bar
  feed bubble point 306 K 126.34223621 bar
  dew point of 99.8 % CO2 at 300 K 65.2186083168 bar
"""
from mpmath import mp, mpf, sqrt, log, exp, polyroots, matrix, lu_solve

mp.dps = 30
R = mpf('8.31446261815324')
OMEGA_A = mpf('0.4572355289213821893834601962251837888504')
OMEGA_B = mpf('0.0777960739038884559718447100373331839711')
COMPS = [  # Tc K, Pc bar, omega
    (mpf('190.555'), mpf('45.98837'), mpf('0.01131')),
    (mpf('305.4'), mpf('48.839'), mpf('0.098')),
    (mpf('369.8'), mpf('42.455'), mpf('0.152')),
    (mpf('425.2'), mpf('37.997'), mpf('0.193')),
    (mpf('469.6'), mpf('33.741'), mpf('0.251')),
    (mpf('617.6'), mpf('21.076'), mpf('0.49')),
    (mpf('304.13'), mpf('73.773'), mpf('0.225')),  # CO2
]
FEED = [mpf('0.5')] + [mpf('0.1')] * 5 + [mpf(0)]
CO2 = [mpf(0)] * 6 + [mpf(1)]
S2 = sqrt(2)


def params(T):
    a, b = [], []
    for tc, pc, w in COMPS:
        m = mpf('0.37464') + mpf('1.54226') * w - mpf('0.26992') * w * w
        alpha = (1 + m * (1 - sqrt(T / tc))) ** 2
        a.append(OMEGA_A * (R * tc) ** 2 / (pc * 100000) * alpha)
        b.append(OMEGA_B * R * tc / (pc * 100000))
    return a, b


def ln_phi(x, T, P, a, b):
    """ln phi of the root of lower Gibbs energy."""
    sa = [sqrt(ai) for ai in a]
    am_half = sum(xi * si for xi, si in zip(x, sa))
    am = am_half ** 2
    bm = sum(xi * bi for xi, bi in zip(x, b))
    A = am * P / (R * T) ** 2
    B = bm * P / (R * T)
    roots = polyroots([1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)], maxsteps=200, extraprec=60)
    best = None
    for z in roots:
        if abs(mp.im(z)) > mpf('1e-20') or mp.re(z) <= B:
            continue
        z = mp.re(z)
        lp = []
        for si, bi in zip(sa, b):
            lp.append(bi / bm * (z - 1) - log(z - B)
                      - A / (2 * S2 * B) * (2 * si / am_half - bi / bm) * log((z + (1 + S2) * B) / (z + (1 - S2) * B)))
        g = sum(xi * li for xi, li in zip(x, lp) if xi > 0)
        if best is None or g < best[0]:
            best = (g, lp)
    return best[1]


def saturation(z, T, P, lnk):
    """Newton on (ln K, ln P) from a nearby solution; returns P and ln K."""
    a, b = params(T)
    idx = [i for i in range(len(z)) if z[i] > 0]

    def residual(v):
        k = v[:-1]
        p = exp(v[-1])
        w = [z[i] * exp(k[j]) for j, i in enumerate(idx)]
        sw = sum(w)
        y = [mpf(0)] * len(z)
        for j, i in enumerate(idx):
            y[i] = w[j] / sw
        zz = [z[i] for i in range(len(z))]
        ly = ln_phi(y, T, p, a, b)
        lz = ln_phi(zz, T, p, a, b)
        return [k[j] + ly[i] - lz[i] for j, i in enumerate(idx)] + [sw - 1]

    v = [lnk[i] for i in idx] + [log(P)]
    m = len(v)
    for _ in range(60):
        f = residual(v)
        if max(abs(fi) for fi in f) < mpf('1e-25'):
            break
        J = matrix(m, m)
        for c in range(m):
            h = mpf('1e-12') * (1 + abs(v[c]))
            vh = list(v)
            vh[c] += h
            fh = residual(vh)
            for r in range(m):
                J[r, c] = (fh[r] - f[r]) / h
        d = lu_solve(J, matrix([-fi for fi in f]))
        v = [v[i] + d[i] for i in range(m)]
    lnk_out = [mpf(0)] * len(z)
    for j, i in enumerate(idx):
        lnk_out[i] = v[j]
    return exp(v[-1]), lnk_out


def wilson(T, P):
    return [log(pc * 100000 / P) + mpf('5.373') * (1 + w) * (1 - tc / T) for tc, pc, w in COMPS]


def flash_liquid_ln_k(z, T, P):
    """ln(x_i / z_i) of the liquid of a two-phase flash by successive substitution."""
    a, b = params(T)
    lnK = wilson(T, P)
    for _ in range(300):
        K = [exp(l) for l in lnK]
        lo, hi = mpf(0), mpf(1)
        for _ in range(200):
            v = (lo + hi) / 2
            f = sum(zi * (Ki - 1) / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K) if zi > 0)
            lo, hi = (v, hi) if f > 0 else (lo, v)
        x = [zi / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K)]
        y = [xi * Ki for xi, Ki in zip(x, K)]
        sx, sy = sum(x), sum(y)
        x = [xi / sx for xi in x]
        y = [yi / sy for yi in y]
        lx, ly = ln_phi(x, T, P, a, b), ln_phi(y, T, P, a, b)
        lnK = [p - q for p, q in zip(lx, ly)]
    return [log(xi / zi) if zi > 0 else mpf(0) for xi, zi in zip(x, z)]


if __name__ == '__main__':
    for T in [mpf(300), mpf(306)]:
        P = mpf('121e5')
        P, _ = saturation(FEED, T, P, wilson(T, P))
        print('feed bubble point', int(T), 'K', mp.nstr(P / 100000, 12), 'bar')
    T = mpf(300)
    z = [(1 - mpf('0.998')) * f + mpf('0.998') * c for f, c in zip(FEED, CO2)]
    P = mpf('65.3e5')
    P, _ = saturation(z, T, P, flash_liquid_ln_k(z, T, P))
    print('dew point of 99.8 % CO2 at 300 K', mp.nstr(P / 100000, 12), 'bar')
