"""Rows of P-X traces where the boundary turns in the mixture next to a critical point, independent
of the program: the row's mixture has two saturation points close together in pressure there,
and the printed digits of the mixture tell neither apart, so the trace puts its row on the turn
itself (env_px_injection_test.cpp, tests/e2e/envelope_px_nose_critical_point).

At a pressure P the mixing fraction t of the line from the feed to the injection fluid is solved
with the saturation conditions  ln K_i + ln phi_i(w) - ln phi_i(z(t)) = 0,  sum w = 1  (w = z K,
the incipient phase on its own root of the cubic: the smallest for a liquid, the largest for a
vapour); the turn is the extremum of t over ln P (golden section, 40 digits). Kmin/Kmax is the
ratio of the smallest to the largest vapour-over-liquid K-value there.

- Ethane into CO2/N-C10 0.9/0.1 at 305.62 K, Redlich-Kwong (pr_mp.rk_params) with kij CO2-N-C10
  0.1, C2-CO2 0.0907, C2-N-C10 0.01: the last dew row before the critical point (0.00310782 feed).
- Methane into the lean gas C1/C2/C3/NC4 90/5/3/2 at 191 K, Peng-Robinson with kij 0
  (pr_mp.COMPONENTS): the dew row before the critical point on the nose next to the methane.

Each solve starts next to the row as printed (its mixture and pressure, and ln K of the size its
Kmin/Kmax shows); the golden section takes it to the turn.

Run: python3 px_mixture_turn.py  (about a minute and a half). It prints
    C2 into CO2/N-C10 305.62 K: turn feed 0.00303076086036 P 48.9783628819 bar Kmin/Kmax 0.9162640541
    C1 into the lean gas 191 K: turn feed 0.00949323436191 P 46.341697253 bar Kmin/Kmax 0.8774234979
"""
from mpmath import mp, mpf, log, exp, sqrt, findroot, polyroots

import pr_mp as pr

mp.dps = 40


def ln_phi(x, T, P, a, b, kij, model, which):
    """ln phi of x on the smallest (which < 0) or largest real root of the cubic of `model`."""
    R = pr.gas_constant()
    n = range(len(x))
    aij = [[sqrt(a[i] * a[j]) * (1 - kij[i][j]) for j in n] for i in n]
    am = sum(x[i] * x[j] * aij[i][j] for i in n for j in n)
    bm = sum(x[i] * b[i] for i in n)
    A, B = am * P / (R * T) ** 2, bm * P / (R * T)
    coeffs = [1, -1, A - B - B * B, -A * B] if model == 'RK' else pr.cubic_coefficients(A, B)
    zs = sorted(mp.re(z) for z in polyroots(coeffs, maxsteps=2000, extraprec=2000)
                if abs(mp.im(z)) < mpf('1e-30') and mp.re(z) > B)
    z = zs[0] if which < 0 else zs[-1]
    if model == 'RK':
        term = A / B * log((z + B) / z)
    else:
        s2 = sqrt(2)
        term = A / (2 * s2 * B) * log((z + (1 + s2) * B) / (z + (1 - s2) * B))
    return [b[i] / bm * (z - 1) - log(z - B) - term * (2 * sum(x[j] * aij[i][j] for j in n) / am - b[i] / bm)
            for i in n]


def turn(a, b, kij, model, T, feed, inj, incipient_liquid, start, ln_p0, reach):
    """(feed fraction, P in bar, Kmin/Kmax) at the extremum of the mixture over ln P within
    ln_p0 +- reach; `start` the ln(w/z) and the feed fraction near it."""
    n = len(feed)
    guess = [list(start)]

    def at(ln_p):
        P = exp(ln_p)

        def F(*v):
            f = v[n]
            z = [f * fi + (1 - f) * ji for fi, ji in zip(feed, inj)]
            w = [zi * exp(k) for zi, k in zip(z, v[:n])]
            lz = ln_phi(z, T, P, a, b, kij, model, 1 if incipient_liquid else -1)
            lw = ln_phi(w, T, P, a, b, kij, model, -1 if incipient_liquid else 1)
            return [v[i] + lw[i] - lz[i] for i in range(n)] + [sum(w) - 1]
        v = findroot(F, guess[0], tol=mpf('1e-35'), verify=False, maxsteps=100)
        guess[0] = list(v)
        return v

    lo, hi = ln_p0 - reach, ln_p0 + reach
    g = (sqrt(5) - 1) / 2
    sign = 1 if at(ln_p0)[n] < at(ln_p0 + reach / 10)[n] else -1  # the turn is a minimum of the feed
    c, d = hi - g * (hi - lo), lo + g * (hi - lo)
    fc, fd = sign * at(c)[n], sign * at(d)[n]
    for _ in range(80):
        if fc < fd:
            hi, d, fd = d, c, fc
            c = hi - g * (hi - lo)
            fc = sign * at(c)[n]
        else:
            lo, c, fc = c, d, fd
            d = lo + g * (hi - lo)
            fd = sign * at(d)[n]
    x = (lo + hi) / 2
    v = at(x)
    k = [(-1 if incipient_liquid else 1) * u for u in v[:n]]
    return v[n], exp(x) / 100000, exp(min(k)) / exp(max(k))


if __name__ == '__main__':
    comps = [(mpf('304.12'), mpf('73.74') * 100000, mpf('0.225')), (mpf('617.7'), mpf('21.1') * 100000, mpf('0.4923')),
             (mpf('305.32'), mpf('48.72') * 100000, mpf('0.099'))]
    kij = [[0, mpf('0.1'), mpf('0.0907')], [mpf('0.1'), 0, mpf('0.01')], [mpf('0.0907'), mpf('0.01'), 0]]
    T = mpf('305.62')
    a, b = pr.rk_params(comps, T)
    f, p, q = turn(a, b, kij, 'RK', T, [mpf('0.9'), mpf('0.1'), 0], [0, 0, 1], True,
                   [mpf('-0.00846'), mpf('0.0790'), mpf('-1.94e-6'), mpf('0.0030307609')], log(mpf('4897836.2')), mpf('1e-5'))
    print('C2 into CO2/N-C10 305.62 K: turn feed %s P %s bar Kmin/Kmax %s' % (mp.nstr(f, 12), mp.nstr(p, 12), mp.nstr(q, 10)))
    comps = pr.table('C1 C2 C3 NC4')
    T = mpf('191')
    a, b = pr.params(comps, T, pr.omegas_40(), True)
    zero = [[0] * 4 for _ in range(4)]
    feed = [mpf(x) / 100 for x in ('90', '5', '3', '2')]
    f, p, q = turn(a, b, zero, 'PR', T, feed, [1, 0, 0, 0], True,
                   [mpf('-7.88e-5'), mpf('0.05126'), mpf('0.09145'), mpf('0.13069'), mpf('0.0094932')], log(mpf('4634170')), mpf('1e-5'))
    print('C1 into the lean gas 191 K: turn feed %s P %s bar Kmin/Kmax %s' % (mp.nstr(f, 12), mp.nstr(p, 12), mp.nstr(q, 10)))
