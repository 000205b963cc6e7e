"""Independent check of the flash of C1/N-C10 0.999/0.001 with k_ij = -10 (Peng-Robinson of
1978/1979 with the library's constants), which the C++ tests hard-code.

An interaction parameter of -10 makes the two components attract each other eleven times as
strongly as the mean rule: a liquid of about 5 % decane condenses from a feed of 0.1 %. The
script scans the tangent-plane distance of the feed over the whole composition line (each
composition on every real root of its cubic), then solves the split for equal fugacities
(Newton's method on ln K, the phase amount from Rachford-Rice by bisection) and checks that no
composition lies below the tangent plane of its liquid. Nothing of the program is imported.

    python3 tests/equil/attractive_binary_split.py
"""
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, sqrt, log, exp
import pr_mp

mp.dps = 40
# Library constants: Tc K, Pc Pa, acentric factor.
COMPS = [(mpf('190.56'), mpf('45.99e5'), mpf('0.011')), (mpf('617.7'), mpf('21.1e5'), mpf('0.49'))]
KIJ = [[0, mpf(-10)], [mpf(-10), 0]]
Z = [mpf('0.999'), mpf('0.001')]
R = pr_mp.gas_constant()
S2 = sqrt(2)


def ln_phi_roots(x, T, P, a, b):
    """[(g, Z, ln phi)] on every real root above B, lowest Gibbs energy first."""
    n = len(x)
    aij = [[sqrt(a[i] * a[j]) * (1 - KIJ[i][j]) for j in range(n)] for i in range(n)]
    am = sum(x[i] * x[j] * aij[i][j] for i in range(n) for j in range(n))
    bm = sum(x[i] * b[i] for i in range(n))
    A = am * P / (R * T) ** 2
    B = bm * P / (R * T)
    out = []
    for z in pr_mp.z_roots(A, B, mpf('1e-20')):
        lp = [b[i] / bm * (z - 1) - log(z - B)
              - A / (2 * S2 * B) * (2 * sum(x[j] * aij[i][j] for j in range(n)) / am - b[i] / bm)
              * log((z + (1 + S2) * B) / (z + (1 - S2) * B)) for i in range(n)]
        out.append((sum(xi * (li + log(xi)) for xi, li in zip(x, lp) if xi > 0), z, lp))
    return sorted(out, key=lambda t: t[0])


def min_tpd(ref, T, P, a, b):
    """Smallest tangent-plane distance from ref over a scan of the composition line."""
    _, _, lr = ln_phi_roots(ref, T, P, a, b)[0]
    d = [log(r) + l for r, l in zip(ref, lr)]
    grid = ([mpf(10) ** (-e) for e in range(60, 1, -1)] + [mpf(k) / 1000 for k in range(10, 991, 5)]
            + [1 - mpf(10) ** (-e) for e in range(2, 13)])
    best = (mpf('inf'), None)
    for x2 in grid:
        w = [1 - x2, x2]
        for _, _, lw in ln_phi_roots(w, T, P, a, b):
            t = sum(wi * (log(wi) + l - di) for wi, l, di in zip(w, lw, d))
            if t < best[0]:
                best = (t, x2)
    return best


def split(T, P, lnk0):
    a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40(), m_1979=True)

    def phases(lnk):
        return pr_mp.split_phases(Z, lnk)

    def residual(lnk):
        _, x, y = phases(lnk)
        lx = ln_phi_roots(x, T, P, a, b)[0][2]
        ly = ln_phi_roots(y, T, P, a, b)[0][2]
        return [lnk[i] + ly[i] - lx[i] for i in range(2)]

    lnk = pr_mp.newton(residual, [mpf(v) for v in lnk0], mpf('1e-30'), 60)
    v, x, y = phases(lnk)
    return a, b, v, x, y, lnk


if __name__ == '__main__':
    # (T K, P bar, ln K start)
    for T, P, start in [(300, 50, ('0.0487', '-117.7')), (450, 200, ('0.0632', '-30.3')), (300, 1, ('0.05', '-300')),
                        (150, '0.1', ('0.05', '-300'))]:
        T, P = mpf(T), mpf(P) * 100000
        a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40(), m_1979=True)
        feed_tpd, at = min_tpd(Z, T, P, a, b)
        a, b, v, x, y, lnk = split(T, P, start)
        liquid_tpd, _ = min_tpd(x, T, P, a, b)
        print(f'{mp.nstr(T, 6)} K {mp.nstr(P / 100000, 6)} bar: feed min tpd {mp.nstr(feed_tpd, 6)} '
              f'(x_C10 {mp.nstr(at, 4)}); liquid amount {mp.nstr(1 - v, 10)}, x {mp.nstr(x[0], 10)} '
              f'{mp.nstr(x[1], 10)}, K {mp.nstr(exp(lnk[0]), 8)} {mp.nstr(exp(lnk[1]), 8)}; '
              f'min tpd from the liquid {mp.nstr(liquid_tpd, 4)}')
