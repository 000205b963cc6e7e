"""Cricondenbars of the six-component reference fluid, independent of the program.

Peng-Robinson with kij = 0 (the reference fluid of the envelope tests: C1 0.5, C2 to NC5 and
NC10 0.1 each). A saturation point solves ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0 and
sum z_i K_i = 1 (w_i = z_i K_i) by Newton's method in 30-digit arithmetic; each phase takes
the root of lower Gibbs energy. The maximum of the saturation pressure is found by a
golden-section search on a bracket around the highest grid point:

- the pressure-temperature envelope of the feed: P against T;
- the pressure-composition envelope at 350 K with the injection gas C1 0.8, C2 0.15, C3 0.05:
  P against the injectant's mole fraction y (the same maximum on a mass basis).

Run: python3 six_cricondenbar.py  (about half a minute). It prints
  P-T cricondenbar 161.0015356 bar at 393.0772114 K
  P-X cricondenbar 193.185707243 bar at y = 0.5957937148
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
]
FEED = [mpf('0.5')] + [mpf('0.1')] * 5
INJ = [mpf('0.8'), mpf('0.15'), mpf('0.05'), mpf(0), mpf(0), mpf(0)]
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


def golden_max(f, lo, hi, tol):
    g = (sqrt(5) - 1) / 2
    c, d = hi - g * (hi - lo), lo + g * (hi - lo)
    fc, fd = f(c), f(d)
    while hi - lo > tol:
        if fc > fd:
            hi, d, fd = d, c, fc
            c = hi - g * (hi - lo)
            fc = f(c)
        else:
            lo, c, fc = c, d, fd
            d = lo + g * (hi - lo)
            fd = f(d)
    return (lo + hi) / 2


def continued(solved, s, solve):
    """The saturation pressure at s, Newton started from the nearest point solved before."""
    near = min(solved, key=lambda t: abs(t - s))
    P, lnk = solve(s, *solved[near])
    solved[s] = (P, lnk)
    return P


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
            f = sum(zi * (Ki - 1) / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K))
            lo, hi = (v, hi) if f > 0 else (lo, v)
        x = [zi / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K)]
        y = [xi * Ki for xi, Ki in zip(x, K)]
        sx, sy = sum(x), sum(y)
        x = [xi / sx for xi in x]
        y = [yi / sy for yi in y]
        lx, ly = ln_phi(x, T, P, a, b), ln_phi(y, T, P, a, b)
        lnK = [p - q for p, q in zip(lx, ly)]
    return [log(xi / zi) if zi > 0 else mpf(0) for xi, zi in zip(x, z)]


def pt_cricondenbar():
    # Bubble point at the highest grid point (392.5 K, 161.0 bar), continued along T.
    T0 = mpf('392.5')
    # From a bubble point far from critical, where Wilson's K-values start Newton well.
    P, lnk = mpf('100e5'), wilson(mpf(300), mpf('100e5'))
    for T in [mpf(300), mpf(340), mpf(370), mpf(385), T0]:
        P, lnk = saturation(FEED, T, P, lnk)
    solved = {T0: (P, lnk)}

    def p_of(T):
        return continued(solved, T, lambda T, P, lnk: saturation(FEED, T, P, lnk))

    t = golden_max(p_of, mpf(390), mpf(395), mpf('1e-7'))
    return t, p_of(t)


def px_cricondenbar():
    T = mpf(350)

    def mix(y):
        return [(1 - y) * f + y * j for f, j in zip(FEED, INJ)]

    # Upper dew point of the injectant-rich mixture at y = 0.9, started from the liquid of a
    # flash just below it, and followed to the highest grid point.
    z = mix(mpf('0.9'))
    P = mpf('140e5')
    lnk = flash_liquid_ln_k(z, T, P)
    for y in ['0.9', '0.8', '0.7', '0.65', '0.6']:
        P, lnk = saturation(mix(mpf(y)), T, P, lnk)
    solved = {mpf('0.6'): (P, lnk)}

    def p_of(y):
        return continued(solved, y, lambda y, P, lnk: saturation(mix(y), T, P, lnk))

    y = golden_max(p_of, mpf('0.55'), mpf('0.65'), mpf('1e-8'))
    return y, p_of(y)


if __name__ == '__main__':
    t, p = pt_cricondenbar()
    print('P-T cricondenbar', mp.nstr(p / 100000, 12), 'bar at', mp.nstr(t, 10), 'K')
    y, p = px_cricondenbar()
    print('P-X cricondenbar', mp.nstr(p / 100000, 12), 'bar at y =', mp.nstr(y, 10))
