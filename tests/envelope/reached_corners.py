"""Special points that the envelopes once found only on some paths (a component order, a writing
of the feed) or only roughly, independent of the program (40 digits).

- CO2/C1 0.5/0.5 (Peng-Robinson, kij 0; CO2 304.13 K, 73.773 bar, 0.225; C1 190.555 K,
  45.98837 bar, 0.01131), P-T: the corner where a second liquid (a little richer in methane than
  the feed) takes over the bubble-point line from the methane gas. The feed, on the smaller root,
  is saturated with the gas (larger root) and with the second liquid (smaller root) at once:
  ln w_i + ln phi_i(w; T, P) = ln z_i + ln phi_i(z; T, P) and sum w = 1 for both incipient
  phases, solved for T, P and both compositions by Newton's method (mpmath findroot).
- C1/H2S 0.5/0.5 (Redlich-Kwong; C1 as above, H2S 373.53 K, 89.63 bar), P-T: the critical
  points of the feed from the criticality conditions of the Helmholtz energy at fixed T and V (the
  determinant of its composition Hessian and the cubic form along the Hessian's null vector,
  pr_mp.binary_criticality), solved for T and V by Newton's method from a start next to each; P
  from the equation of state. At 152.777260126 K, 7067.73651491 bar, 0.054 in ln P above the
  liquid-liquid critical point, where the trace once printed a second critical point, the feed
  (on its liquid root) lies on its limit of stability (the determinant, relative to the product
  of the Hessian's diagonal, vanishes) but the cubic form along the unit null vector is 1.4e-3,
  3e10 times its value at the critical point: no critical point.
- CO2/C1/C20 0.883849/0.107174/0.00897643 (Peng-Robinson with the 1979 m(omega) above 0.49, kij
  0.1 for CO2 with C1 and with C20; C20 MW 282, Tc 768 K, Pc 11.6 bar, omega 0.907) with pure
  methane injected at 212.6 K, P-X: the corner where a second liquid rich in C20 takes over the
  bubble-point line from the gas: the mixture (1 - y) feed + y methane saturated with both at
  once, each phase on its root of lower Gibbs energy, solved for y, P and both compositions,
  started from the stationary points of the tangent-plane distance next to it.

Run: python3 reached_corners.py  (a few seconds). It prints
    CO2/C1 0.5 PR: corner 109.7410614365 K, 0.721488858357 bar, gas MW 16.0503858, second liquid MW 29.2524293
    C1/H2S 0.5 RK: critical point 298.558562323 K, 116.139263869 bar
    C1/H2S 0.5 RK: critical point 159.315985411 K, 862.594696143 bar
    C1/H2S 0.5 RK: critical point 152.780680191 K, 6693.49509554 bar
    C1/H2S 0.5 RK at 152.777260126 K, 7067.73651491 bar: relative determinant -5.62956e-9, cubic form 0.00141024
    C1/H2S 0.5 RK at 152.780680191 K, 6693.49509554 bar: relative determinant -1.22692e-14, cubic form 4.70695e-14
    CO2/C1/C20 212.6 K + C1: corner injectant 0.378759932604, 48.8757053154 bar, gas MW 20.2531513, second
    liquid MW 58.2312324
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, diff

import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()


def comps_of(rows):
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in rows]


def unit(amounts):
    v = [mpf(x) for x in amounts]
    s = sum(v)
    return [x / s for x in v]


class Fluid:
    """A fluid of the equation of state `model` ('PR', 'PR79' or 'RK') with the interaction
    parameters kij (a full matrix) and the molecular weights mw."""

    def __init__(self, rows, mw, kij, model):
        self.comps = comps_of(rows)
        n = len(rows)
        self.mw = [mpf(m) for m in mw]
        self.kij = [[mpf(kij[i][j]) for j in range(n)] for i in range(n)]
        self.model = model

    def params(self, T):
        if self.model == 'RK':
            return pr.rk_params(self.comps, T)
        return pr.params(self.comps, T, pr.omegas_40(), self.model == 'PR79')

    def ln_phi(self, x, T, P, root=0):
        """ln phi of x on the root of lower Gibbs energy (0), the smallest (-1) or the largest (1)."""
        a, b = self.params(T)
        r = pr.ln_phi_kij_roots(x, T, P, a, b, self.kij, 'RK' if self.model == 'RK' else 'PR')
        if root < 0:
            return r[0][1]
        if root > 0:
            return r[-1][1]
        return min(r, key=lambda t: sum(xi * (li + log(xi)) for xi, li in zip(x, t[1]) if xi > 0))[1]

    def molecular_weight(self, x):
        return sum(xi * m for xi, m in zip(x, self.mw))

    def stationary(self, z, T, P, w0, iterations=300):
        """The stationary point of the tangent-plane distance of z next to the trial w0 (successive
        substitution, roots of lower Gibbs energy): (distance, composition)."""
        d = [log(zi) + li for zi, li in zip(z, self.ln_phi(z, T, P))]
        w = list(w0)
        for _ in range(iterations):
            lw = self.ln_phi(w, T, P)
            W = [exp(di - li) for di, li in zip(d, lw)]
            w = [v / sum(W) for v in W]
        lw = self.ln_phi(w, T, P)
        return sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lw, d)), w

    def helmholtz(self, n, T, V):
        """A/RT of the mole numbers n in the volume V, up to terms linear in n."""
        a, b = self.params(T)
        nb = sum(ni * bi for ni, bi in zip(n, b))
        d = pr.attraction(n, a, self.kij)
        ideal = sum(ni * log(ni / V) for ni in n if ni != 0)
        if self.model == 'RK':
            return ideal - sum(n) * log(1 - nb / V) - d / (R * T * nb) * log(1 + nb / V)
        s2 = sqrt(2)
        return ideal - sum(n) * log(1 - nb / V) - d / (R * T) / (2 * s2 * nb) * log(
            (V + (1 + s2) * nb) / (V + (1 - s2) * nb))

    def pressure(self, z, T, V):
        """P = -RT d(A/RT)/dV."""
        return -diff(lambda v: self.helmholtz(z, T, v), V) * R * T

    def volume(self, z, T, P):
        """The smallest-root molar volume of z at (T, P)."""
        a, b = self.params(T)
        model = 'RK' if self.model == 'RK' else 'PR'
        n = range(len(z))
        am = sum(z[i] * z[j] * sqrt(a[i] * a[j]) * (1 - self.kij[i][j]) for i in n for j in n)
        bm = sum(zi * bi for zi, bi in zip(z, b))
        A, B = am * P / (R * T) ** 2, bm * P / (R * T)
        coeffs = [1, -1, A - B - B * B, -A * B] if model == 'RK' else pr.cubic_coefficients(A, B)
        roots = sorted(mp.re(r) for r in mp.polyroots(coeffs, maxsteps=200, extraprec=100)
                       if abs(mp.im(r)) <= mpf('1e-25') and mp.re(r) > B)
        return roots[0] * R * T / P


def corner_pt(fluid, z, t0, p0, w_gas, w_liquid):
    """The P-T corner: z (smaller root) saturated with a gas (larger root) and a second liquid
    (smaller root) at once, from the start (t0 K, p0 Pa and the two compositions)."""
    n = len(z)

    def residual(*v):
        t, P = v[0], exp(v[1])
        fz = fluid.ln_phi(z, t, P, -1)
        out = []
        for off, root in ((2, 1), (2 + n, -1)):
            w = [z[i] * exp(v[off + i]) for i in range(n)]
            fw = fluid.ln_phi(w, t, P, root)
            out += [v[off + i] + fw[i] - fz[i] for i in range(n)] + [sum(w) - 1]
        return out

    start = [mpf(t0), log(mpf(p0))] + [log(mpf(w) / zi) for w, zi in zip(w_gas, z)] + \
            [log(mpf(w) / zi) for w, zi in zip(w_liquid, z)]
    v = findroot(residual, start, tol=mpf('1e-30'))
    gas = [z[i] * exp(v[2 + i]) for i in range(n)]
    liquid = [z[i] * exp(v[2 + n + i]) for i in range(n)]
    return v[0], exp(v[1]), gas, liquid


def corner_px(fluid, feed, inj, T, y0, p0, w_a, w_b):
    """The P-X corner: the mixture (1 - y) feed + y inj saturated with two incipient phases at
    once (each on its root of lower Gibbs energy), from the start (y0, p0 Pa, the two
    compositions)."""
    n = len(feed)

    def mixture(y):
        return [(1 - y) * f + y * j for f, j in zip(feed, inj)]

    def residual(*v):
        y, P = v[0], exp(v[1])
        z = mixture(y)
        fz = fluid.ln_phi(z, T, P)
        out = []
        for off in (2, 2 + n):
            w = [z[i] * exp(v[off + i]) for i in range(n)]
            fw = fluid.ln_phi(w, T, P)
            out += [v[off + i] + fw[i] - fz[i] for i in range(n)] + [sum(w) - 1]
        return out

    z0 = mixture(mpf(y0))
    start = [mpf(y0), log(mpf(p0))] + [log(w / zi) for w, zi in zip(w_a, z0)] + \
            [log(w / zi) for w, zi in zip(w_b, z0)]
    v = findroot(residual, start, tol=mpf('1e-28'))
    z = mixture(v[0])
    return v[0], exp(v[1]), [z[i] * exp(v[2 + i]) for i in range(n)], [z[i] * exp(v[2 + n + i]) for i in range(n)]


def critical_point(fluid, z, t0, p0):
    """A critical point of z from the start (t0 K, p0 Pa): (T, P Pa)."""
    T0 = mpf(t0)
    V0 = fluid.volume(z, T0, mpf(p0))
    T, V = findroot(lambda t, v: pr.binary_criticality(lambda n, tt, vv: fluid.helmholtz(n, tt, vv), z, t, v),
                    (T0, V0), tol=mpf('1e-28'))
    return T, fluid.pressure(z, T, V)


CO2_C1 = Fluid([('304.13', '73.773', '0.225'), ('190.555', '45.98837', '0.01131')], ['44.01', '16.0425'],
               [[0, 0], [0, 0]], 'PR')
C1_H2S = Fluid([('190.555', '45.98837', '0.01131'), ('373.53', '89.63', '0.0942')], ['16.0425', '34.082'],
               [[0, 0], [0, 0]], 'RK')
CO2_C1_C20 = Fluid([('304.12', '73.74', '0.225'), ('190.56', '45.99', '0.011'), ('768', '11.6', '0.907')],
                   ['44.01', '16.043', '282'], [['0', '0.1', '0.1'], ['0.1', '0', '0'], ['0.1', '0', '0']], 'PR79')


def main():
    z = unit(['0.5', '0.5'])
    t, P, gas, liquid = corner_pt(CO2_C1, z, '109.741', '72149', ['0.00028', '0.99972'], ['0.4723', '0.5277'])
    print('CO2/C1 0.5 PR: corner %s K, %s bar, gas MW %s, second liquid MW %s' % (
        mp.nstr(t, 13), mp.nstr(P / 100000, 13), mp.nstr(CO2_C1.molecular_weight(gas), 9),
        mp.nstr(CO2_C1.molecular_weight(liquid), 9)))

    z = unit(['0.5', '0.5'])
    for t0, p0 in (('298.559', '116.139e5'), ('159.316', '862.595e5'), ('152.781', '6693.5e5')):
        T, P = critical_point(C1_H2S, z, t0, p0)
        print('C1/H2S 0.5 RK: critical point %s K, %s bar' % (mp.nstr(T, 12), mp.nstr(P / 100000, 12)))
    # The state the trace once printed as a second critical point: the determinant relative to
    # the product of the Hessian's diagonal (1 for an ideal mixture, 0 on the limit of stability)
    # and the cubic form along the unit null vector there, against their values at the critical
    # point 0.0547 lower in ln P.
    helm = lambda n, tt, vv: C1_H2S.helmholtz(n, tt, vv)
    for t, p in (('152.777260126', '706773651.491'), ('152.780680191', '669349509.554')):
        T, P = mpf(t), mpf(p)
        V = C1_H2S.volume(z, T, P)
        f = lambda n1, n2: helm([n1, n2], T, V)
        q11 = diff(f, (z[0], z[1]), (2, 0))
        q12 = diff(f, (z[0], z[1]), (1, 1))
        q22 = diff(f, (z[0], z[1]), (0, 2))
        d1, d2 = -q12, q11
        norm = sqrt(d1 * d1 + d2 * d2)
        cubic = diff(lambda s: f(z[0] + s * d1 / norm, z[1] + s * d2 / norm), 0, 3)
        print('C1/H2S 0.5 RK at %s K, %s bar: relative determinant %s, cubic form %s' % (
            t, mp.nstr(P / 100000, 12), mp.nstr((q11 * q22 - q12 * q12) / (q11 * q22), 6), mp.nstr(cubic, 6)))

    feed = unit(['0.883849', '0.107174', '0.00897643'])
    inj = unit(['0', '1', '0'])
    T = mpf('212.6')
    y0, p0 = mpf('0.378766'), mpf('48.886e5')
    z0 = [(1 - y0) * f + y0 * j for f, j in zip(feed, inj)]
    wil = pr.wilson(CO2_C1_C20.comps, T, p0)
    _, gas = CO2_C1_C20.stationary(z0, T, p0, [zi * exp(k) for zi, k in zip(z0, wil)])
    _, liquid = CO2_C1_C20.stationary(z0, T, p0, [mpf('0.6'), mpf('0.1'), mpf('0.3')])
    y, P, a, b = corner_px(CO2_C1_C20, feed, inj, T, y0, p0, gas, liquid)
    print('CO2/C1/C20 212.6 K + C1: corner injectant %s, %s bar, gas MW %s, second liquid MW %s' % (
        mp.nstr(y, 12), mp.nstr(P / 100000, 12), mp.nstr(CO2_C1_C20.molecular_weight(a), 9),
        mp.nstr(CO2_C1_C20.molecular_weight(b), 9)))


if __name__ == '__main__':
    main()
