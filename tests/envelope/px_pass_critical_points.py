"""Critical points of P-X envelopes a few tenths of a kelvin above the injectant's critical
temperature, and the top of a nose next to pure CO2, independent of the program.

Peng-Robinson with kij = 0 (the component table of pr_mp.py beside this script).

1. The six-component reference fluid (C1 0.5, C2 to NC5 and NC10 0.1 each) with a CO2 column
   it does not hold, mixed with pure CO2 at 304.15 K, 304.3 K and 305.35 K and with pure ethane
   at 305.8 K and 306.65 K: the critical point on the nose next to the injectant, from the criticality
   conditions of the Helmholtz energy (critical_point of px_nose_critical_points.py, Newton's
   method in 60-digit arithmetic), and the feed's bubble point, where each envelope closes
   (the saturation solve of px_near_critical_injectant.py from Wilson's K-values). At 306.65 K
   also the dew points of the mixture of 99.5 % ethane, each by the saturation solve of pr_mp.py
   from the liquid of a flash (successive substitution, 30 digits) just inside its two-phase
   range: two below the fold of the nose, two above it, next to the critical mixture.
2. C1/C3/NC10 0.3/0.3/0.4 mixed with pure CO2 at 304.2 K: the critical point likewise, and the
   boundary on either side of it followed by continuation: unknowns ln K of the four components,
   ln of the feed fraction x and ln P; equations ln K_i + ln phi_i(w, P) - ln phi_i(z(x), P) = 0
   and sum w_i = 1 (w_i = z_i K_i, each phase on its root of lower Gibbs energy), with a
   pseudo-arclength step of 0.002, 30 digits. The dew side starts at x = 1.175e-4 (73.838 bar),
   the bubble side at x = 1.5e-4 (73.838 bar), each from K-values next to its own kind, and
   runs until the K-values are within 1e-4 of 1 in ln (the critical point). Both sides rise in
   pressure all the way: the dew side over the tip of the nose (x 9.55e-5) and back, the bubble
   side straight to it. The highest pressure of either side is therefore the critical point's,
   the cricondenbar.

Run: python3 px_pass_critical_points.py  (about four minutes). It prints
  feed bubble point 304.15 K 124.938992266 bar
  feed bubble point 304.3 K 125.053645298 bar
  feed bubble point 305.35 K 125.851893625 bar
  feed bubble point 305.8 K 126.191673288 bar
  feed bubble point 306.65 K 126.829645211 bar
  CO2 304.15 K: feed 9.15803375306e-5 P 73.7961677733 bar
  CO2 304.3 K: feed 0.000782882197072 P 73.9702540708 bar
  CO2 305.35 K: feed 0.0058423321642 P 75.2049546548 bar
  C2 305.8 K: feed 0.00166961957545 P 49.1447960115 bar
  C2 306.65 K: feed 0.00536364685144 P 49.8072292738 bar
  99.5 % C2 at 306.65 K: dew points 10.8061623354 38.4487715506 49.5788801109 49.7871026506 bar
  C1/C3/NC10 with CO2 at 304.2 K: feed 9.64073152144e-5 P 73.85170582 bar
    dew side from feed 1.175e-4 at 73.83835942 bar: highest 73.85170431 bar at feed 9.63314e-5;
      ends at feed 9.63314e-5, 73.85170431 bar
    bubble side from feed 1.5e-4 at 73.83824294 bar: highest 73.85170607 bar at feed 9.64861e-5;
      ends at feed 9.64861e-5, 73.85170607 bar
(each side's highest point is its last, next to the critical point: the cricondenbar is the
critical pressure to the continuation's last step, a few parts in 1e8).
"""
from mpmath import mp, mpf, log, exp, matrix, lu_solve, sqrt

import pr_mp as pr
from px_near_critical_injectant import saturation, wilson, FEED as FEED_ONLY
from px_nose_critical_points import critical_point

mp.dps = 60


def feed_bubble_point(T):
    T = mpf(T)
    P = mpf('121e5')
    P, _ = saturation(FEED_ONLY, T, P, wilson(T, P))
    return P / 100000


def ethane_dew_points():
    """The dew points (bar) of 99.5 % ethane in the feed at 306.65 K, each from the liquid of a
    flash a little inside its two-phase range."""
    mp.dps = 30
    comps = pr.table('C1 C2 C3 NC4 NC5 NC10 CO2')
    om = pr.omegas_40()
    T = mpf('306.65')
    y = mpf('0.995')
    z = [o * (1 - y) for o in FEED_ONLY]
    z[1] += y
    dew = []
    for inside in ['10.81', '38.46', '49.581', '49.785']:
        P = mpf(inside) * 100000
        P, _ = pr.saturation(comps, om, z, T, P, pr.flash_liquid_ln_k(comps, om, z, T, P))
        dew.append(P / 100000)
    mp.dps = 60
    return dew


def branch_top(T, oil, x0, p0, k0):
    """The highest pressure on the boundary of oil + CO2 from the saturation point of feed fraction
    x0 (near p0 Pa, K-values k0 of the oil's present components and CO2) to the critical point:
    (the start's P bar, P max bar, x there, x and P bar where the K-values meet)."""
    mp.dps = 30
    comps = pr.table('C1 C2 C3 NC4 NC5 NC10 CO2')
    om = pr.omegas_40()
    T = mpf(T)
    a, b = pr.params(comps, T, om)
    idx = [i for i, o in enumerate(oil) if o > 0] + [6]
    n = len(idx)

    def mix(x):
        return [x * o + (1 - x if i == 6 else 0) for i, o in enumerate(oil)]

    def residual(v):
        z = mix(exp(v[n]))
        p = exp(v[n + 1])
        w = [z[i] * exp(v[j]) for j, i in enumerate(idx)]
        sw = sum(w)
        y = [mpf(0)] * 7
        for j, i in enumerate(idx):
            y[i] = w[j] / sw
        ly = pr.ln_phi(y, T, p, a, b)
        lz = pr.ln_phi(z, T, p, a, b)
        return [v[j] + ly[i] - lz[i] for j, i in enumerate(idx)] + [sw - 1]

    def jacobian(v):
        f0 = residual(v)
        cols = []
        for c in range(n + 2):
            vv = list(v)
            vv[c] += mpf('1e-12')
            f1 = residual(vv)
            cols.append([(f1[r] - f0[r]) / mpf('1e-12') for r in range(n + 1)])
        return f0, [[cols[c][r] for c in range(n + 2)] for r in range(n + 1)]

    def tangent(J, previous):
        A = matrix(n + 2, n + 2)
        rhs = matrix(n + 2, 1)
        for r in range(n + 1):
            for c in range(n + 2):
                A[r, c] = J[r][c]
        for c in range(n + 2):
            A[n + 1, c] = previous[c]
        rhs[n + 1] = 1
        t = lu_solve(A, rhs)
        norm = sqrt(sum(t[i] ** 2 for i in range(n + 2)))
        return [t[i] / norm for i in range(n + 2)]

    z = mix(mpf(x0))
    lnk = [mpf(0)] * 7
    for i, k in zip(idx, k0):
        lnk[i] = log(mpf(k))
    P, lnk = pr.saturation(comps, om, z, T, mpf(p0), lnk)
    p_start = P / 100000
    v = [lnk[i] for i in idx] + [log(mpf(x0)), log(P)]
    _, J = jacobian(v)
    # Toward higher pressure.
    t = tangent(J, [0] * (n + 1) + [1])
    top = (v[n + 1], v[n])
    ds = mpf('0.002')
    for _ in range(1000):
        u = [v[c] + ds * t[c] for c in range(n + 2)]
        for _ in range(30):
            f, J = jacobian(u)
            A = matrix(n + 2, n + 2)
            rhs = matrix(n + 2, 1)
            for r in range(n + 1):
                for c in range(n + 2):
                    A[r, c] = J[r][c]
                rhs[r] = -f[r]
            for c in range(n + 2):
                A[n + 1, c] = t[c]
            rhs[n + 1] = ds - sum((u[c] - v[c]) * t[c] for c in range(n + 2))
            d = lu_solve(A, rhs)
            u = [u[c] + d[c] for c in range(n + 2)]
            if max(abs(d[c]) for c in range(n + 2)) < mpf('1e-20'):
                break
        else:
            break
        _, J = jacobian(u)
        t = tangent(J, t)
        v = u
        if v[n + 1] > top[0]:
            top = (v[n + 1], v[n])
        if max(v[:n]) - min(v[:n]) < mpf('1e-4'):
            break
    mp.dps = 60
    return p_start, exp(top[0]) / 100000, exp(top[1]), exp(v[n]), exp(v[n + 1]) / 100000


if __name__ == '__main__':
    for T in ['304.15', '304.3', '305.35', '305.8', '306.65']:
        print('feed bubble point', T, 'K', mp.nstr(feed_bubble_point(T), 12), 'bar')
    for injectant, T, f0, V0 in [('CO2', '304.15', '0.0000916', '0.000094'), ('CO2', '304.3', '0.00078', '0.000094'),
                                 ('CO2', '305.35', '0.0058', '0.000105'), ('C2', '305.8', '0.00167', '0.000145'),
                                 ('C2', '306.65', '0.00536', '0.000145')]:
        y, p = critical_point(injectant, T, 1 - mpf(f0), V0)
        print('%s %s K: feed %s P %s bar' % (injectant, T, mp.nstr(1 - y, 12), mp.nstr(p, 12)))
    print('99.5 %% C2 at 306.65 K: dew points %s bar' % ' '.join(mp.nstr(p, 12) for p in ethane_dew_points()))
    OIL = [mpf('0.3'), 0, mpf('0.3'), 0, 0, mpf('0.4'), 0]
    y, p = critical_point('CO2', '304.2', '0.99990', '0.000094', feed=OIL)
    print('C1/C3/NC10 with CO2 at 304.2 K: feed %s P %s bar' % (mp.nstr(1 - y, 12), mp.nstr(p, 12)))
    for side, x0, k0 in [('dew', '1.175e-4', ['0.9638', '1.0390', '1.2663', '0.99999']),
                         ('bubble', '1.5e-4', ['1.03752', '0.962438', '0.789725', '1.00001'])]:
        start, top, x_top, x_end, p_end = branch_top('304.2', OIL, x0, '73.838e5', k0)
        print('  %s side from feed %s at %s bar: highest %s bar at feed %s; ends at feed %s, %s bar' %
              (side, x0, mp.nstr(start, 10), mp.nstr(top, 10), mp.nstr(x_top, 6), mp.nstr(x_end, 6),
               mp.nstr(p_end, 10)))
