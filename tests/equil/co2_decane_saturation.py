# Saturation points of CO2/n-decane 60/40 with k_ij 0.1 (Peng-Robinson 1979; the library's
# critical data: CO2 Tc 304.12 K, Pc 73.74 bar, w 0.225; n-C10 Tc 617.7 K, Pc 21.1 bar,
# w 0.49, where the 1979 and 1977 m(w) agree; no volume translation), the values that the
# start-independence tests of the saturation and dew-point commands hard-code:
# - the bubble points at 250 K and 300 K (the feed the liquid, a CO2-rich incipient vapour);
# - the lower dew points at 250 K and 300 K (the feed the vapour, an incipient liquid of almost
#   pure decane); the one at 300 K is also what an experiment's DEWP column shows there.
# Each point solves ln x_i + ln phi_i(x) = ln z_i + ln phi_i(z) and sum x = 1 for the
# incipient phase x and ln P by Newton's method at 40 digits (every phase on its root of least
# Gibbs energy), and is confirmed by the sign of the feed's smallest tangent-plane distance
# over trial compositions 1e-4 (relative) either side of it: negative on the two-phase side,
# not negative on the other.
# Run: python3 co2_decane_saturation.py (under a minute). Nothing of the program is imported.
# Output: bubble points 16.0632744828 bar (250 K) and 46.8864305871 bar (300 K), incipient
# x(CO2) 0.9999949048 and 0.9995829531; lower dew points 9.59929011101e-5 bar (250 K) and
# 0.00582499193028 bar (300 K), incipient x(CO2) 1.947122382e-6 and 5.063849413e-5; each
# confirmed.
from mpmath import mp, mpf, sqrt, log, exp, polyroots, matrix, lu_solve

mp.dps = 40
R = mpf('8.31446261815324')
S2 = sqrt(2)
COMPS = [(mpf('304.12'), mpf('73.74e5'), mpf('0.225')), (mpf('617.7'), mpf('21.1e5'), mpf('0.49'))]
KIJ = [[0, mpf('0.1')], [mpf('0.1'), 0]]
OA, OB = mpf('0.4572355289213821893834601962251837888504'), mpf('0.0777960739038884559718447100373331839711')
Z = [mpf('0.6'), mpf('0.4')]


def params(T):
    a, b = [], []
    for tc, pc, w in COMPS:
        m = mpf('0.37464') + mpf('1.54226') * w - mpf('0.26992') * w * w
        a.append(OA * (R * tc) ** 2 / pc * (1 + m * (1 - sqrt(T / tc))) ** 2)
        b.append(OB * R * tc / pc)
    return a, b


def ln_phi(x, T, P):
    """ln phi_i on the real root of least Gibbs energy."""
    a, b = params(T)
    n = range(len(x))
    aij = [[sqrt(a[i] * a[j]) * (1 - KIJ[i][j]) for j in n] for i in n]
    am = sum(x[i] * x[j] * aij[i][j] for i in n for j in n)
    bm = sum(x[i] * b[i] for i in n)
    A = am * P / (R * T) ** 2
    B = bm * P / (R * T)
    roots = polyroots([1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)], maxsteps=200, extraprec=60)
    best = None
    for z in roots:
        if abs(mp.im(z)) > mpf('1e-25') or mp.re(z) <= B:
            continue
        z = mp.re(z)
        lp = [b[i] / bm * (z - 1) - log(z - B)
              - A / (2 * S2 * B) * (2 * sum(x[j] * aij[i][j] for j in n) / am - b[i] / bm)
              * log((z + (1 + S2) * B) / (z + (1 - S2) * B)) for i in n]
        g = sum(x[i] * lp[i] for i in n if x[i] > 0)
        if best is None or g < best[0]:
            best = (g, lp)
    return best[1]


def saturation(T, P, x1):
    """Damped Newton on (ln x1, ln x2, ln P) from a start (P, x1) near the point (round
    values; the tangent-plane test either side tells whether it is the boundary sought)."""
    T = mpf(T)

    def residual(v):
        x = [exp(v[0]), exp(v[1])]
        p = exp(v[2])
        lx, lz = ln_phi(x, T, p), ln_phi(Z, T, p)
        return [v[i] + lx[i] - log(Z[i]) - lz[i] for i in range(2)] + [x[0] + x[1] - 1]

    v = [log(mpf(x1)), log(1 - mpf(x1)), log(mpf(P))]
    for _ in range(80):
        f = residual(v)
        if max(abs(e) for e in f) < mpf('1e-30'):
            break
        J = matrix(3, 3)
        for c in range(3):
            h = mpf('1e-15') * (1 + abs(v[c]))
            vh = list(v)
            vh[c] += h
            fh = residual(vh)
            for r in range(3):
                J[r, c] = (fh[r] - f[r]) / h
        d = lu_solve(J, matrix([-e for e in f]))
        # Steps of at most 0.2 in any logarithm keep the iteration off the trivial solution.
        step = min(1, min(mpf('0.2') / (abs(d[i]) + mpf('1e-40')) for i in range(3)))
        v = [v[i] + step * d[i] for i in range(3)]
    return exp(v[2]), exp(v[0])


def min_tpd(T, P):
    """The smallest tangent-plane distance of the feed over trial x1 (a fine grid in the
    logit of x1, refined around its smallest value)."""
    T, P = mpf(T), mpf(P)
    lz = ln_phi(Z, T, P)
    d = [log(Z[i]) + lz[i] for i in range(2)]

    def tpd(u):
        x1 = 1 / (1 + exp(-u))
        x = [x1, 1 - x1]
        lx = ln_phi(x, T, P)
        return sum(x[i] * (log(x[i]) + lx[i] - d[i]) for i in range(2))

    lo, hi, best = mpf(-40), mpf(40), None
    for _ in range(4):
        step = (hi - lo) / 400
        vals = [(tpd(lo + k * step), lo + k * step) for k in range(401)]
        t, u = min(vals)
        best = t if best is None else min(best, t)
        lo, hi = u - 2 * step, u + 2 * step
    return best


for name, T, P0, x0, two_phase_side in [('bubble point', 250, '16e5', '0.99999', -1),
                                        ('bubble point', 300, '47e5', '0.9995', -1),
                                        ('lower dew point', 250, '9.6', '2e-6', +1),
                                        ('lower dew point', 300, '582', '2e-5', +1)]:
    P, x1 = saturation(T, P0, x0)
    below, above = min_tpd(T, P * (1 - mpf('1e-4'))), min_tpd(T, P * (1 + mpf('1e-4')))
    two, one = (below, above) if two_phase_side < 0 else (above, below)
    ok = two < 0 and one >= -mpf('1e-30')
    print(f'{name} at {T} K: P = {mp.nstr(P / 100000, 12)} bar, incipient x(CO2) = {mp.nstr(x1, 10)}; '
          f'min tpd 1e-4 below {mp.nstr(below, 3)}, above {mp.nstr(above, 3)} ({"confirmed" if ok else "NOT confirmed"})')
