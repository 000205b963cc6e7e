"""Critical points of two fluids whose P-T envelopes pass from dew to bubble points in a long
step, independent of the program.

Peng-Robinson (1979), no volume translation; the components are the program's library rows
(Tc K, Pc bar, omega):
    C1 190.56 45.99 0.011, N-C10 617.7 21.1 0.49, H2O 647.14 220.64 0.344.
    - C1/N-C10 90/10 with kij 0.5: the pass lies near 2800 bar;
    - H2O/N-C10/C1 50/30/20, 10/20/70 and 60/20/20, kij 0: the hydrocarbon-rich phase's critical point
      next to the water, where the feed is stable (the water-rich phase would need a negative
      amount).

The criticality conditions of Heidemann and Khalil on the Helmholtz energy at fixed T and V:
the smallest eigenvalue of the composition Hessian (scaled by sqrt(n_i n_j)) is zero and the
cubic form along its eigenvector vanishes. Both are solved for T and the molar volume by
Newton's method, the derivatives by finite differences in 60-digit
arithmetic; P follows from the equation of state.

Run: python3 pass_critical_points.py  (a few seconds). It prints
    C1/N-C10 0.9 kij 0.5: critical point 593.541400477 K, 2840.23885479 bar, Z 3.366477751
    H2O/N-C10/C1 0.5/0.3/0.2: critical point 557.751526866 K, 85.4545203006 bar, Z 0.5307811877
        water-rich stationary point: sum 0.6086927035, ['0.990981', '0.000128624', '0.00889087']
    H2O/N-C10/C1 0.1/0.2/0.7: critical point 495.866655553 K, 205.173140911 bar, Z 0.8248197999
        water-rich stationary point: sum 0.3572620957, ['0.958565', '4.43656e-6', '0.0414305']
    H2O/N-C10/C1 0.6/0.2/0.2: critical point 541.987290965 K, 101.858836262 bar, Z 0.5110679137
        water-rich stationary point: sum 0.9094461565, ['0.995042', '1.03841e-5', '0.00494794']
(the stationary point of the feed's tangent-plane distance from pure water there has mole
numbers summing to less than 1: no water-rich phase splits off, and the critical point lies on
the boundary.)
"""
from mpmath import mp, mpf, exp, findroot, log, lu_solve, matrix

import pr_mp as pr

mp.dps = 60
R = pr.gas_constant()
OMEGAS = pr.omegas()
LIBRARY = {
    'C1': ('190.56', '45.99', '0.011'),
    'N-C10': ('617.7', '21.1', '0.49'),
    'H2O': ('647.14', '220.64', '0.344'),
}

# (label, components, feed, kij pairs, start T K, start P bar)
CASES = [
    ('C1/N-C10 0.9 kij 0.5', ['C1', 'N-C10'], ['0.9', '0.1'], {('C1', 'N-C10'): '0.5'}, 593.5, 2840.0),
    ('H2O/N-C10/C1 0.5/0.3/0.2', ['H2O', 'N-C10', 'C1'], ['0.5', '0.3', '0.2'], {}, 557.75, 85.45),
    ('H2O/N-C10/C1 0.1/0.2/0.7', ['H2O', 'N-C10', 'C1'], ['0.1', '0.2', '0.7'], {}, 495.87, 205.17),
    ('H2O/N-C10/C1 0.6/0.2/0.2', ['H2O', 'N-C10', 'C1'], ['0.6', '0.2', '0.2'], {}, 541.99, 101.86),
]


class Fluid:
    def __init__(self, names, z, pairs):
        self.comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (LIBRARY[n] for n in names)]
        self.z = [mpf(x) for x in z]
        self.k = [[mpf(0)] * len(names) for _ in names]
        for (first, second), v in pairs.items():
            i, j = names.index(first), names.index(second)
            self.k[i][j] = self.k[j][i] = mpf(v)

    def params(self, T):
        return pr.params(self.comps, T, OMEGAS, m_1979=True)

    def helm(self, T, V):
        a, b = self.params(T)
        return lambda n: pr.helmholtz(n, V, T, a, b, self.k)

    def pressure(self, T, V):
        a, b = self.params(T)
        return pr.gas_constant() * T / (V - sum(zi * bi for zi, bi in zip(self.z, b))) - \
            pr.attraction(self.z, a, self.k) / (V * V + 2 * self.bm(b) * V - self.bm(b) ** 2)

    def bm(self, b):
        return sum(zi * bi for zi, bi in zip(self.z, b))

    def critical_point(self, t_start, p_start):
        """T (K), P (bar), Z at the critical point next to the start."""
        T0 = mpf(t_start)
        bm = self.bm(self.params(T0)[1])
        V0 = findroot(lambda v: self.pressure(T0, v) - mpf(p_start) * 100000, (bm * mpf('1.05'), bm * 20),
                      solver='anderson')
        # Newton's method with a forward-difference Jacobian (steps 1e-12 of T and V); its
        # steps fall to the finite differences' rounding within a few iterations.
        T, V = T0, V0
        for _ in range(8):
            r = self.signed(T, V)
            ht, hv = T * mpf('1e-12'), V * mpf('1e-12')
            rt, rv = self.signed(T + ht, V), self.signed(T, V + hv)
            d = lu_solve(matrix([[(rt[0] - r[0]) / ht, (rv[0] - r[0]) / hv], [(rt[1] - r[1]) / ht, (rv[1] - r[1]) / hv]]),
                         matrix([-r[0], -r[1]]))
            T, V = T + d[0], V + d[1]
        r = self.signed(T, V)
        assert abs(r[0]) < mpf('1e-25') and abs(r[1]) < mpf('1e-25'), r
        P = self.pressure(T, V)
        return T, P / 100000, P * V / (R * T)

    def signed(self, T, V):
        h = mpf('1e-15')
        helm = self.helm(T, V)
        lam, mode = pr.smallest_mode(helm, self.z, h)
        # Orient the mode toward the first component, so that the cubic form is continuous.
        if mode[0] < 0:
            mode = [-m for m in mode]
        return lam, pr.cubic_form(helm, self.z, mode, mpf('1e-10'))


def water_stationary_point(fluid, T, P):
    """The sum of the mole numbers at the stationary point of the feed's tangent-plane distance
    reached from pure water by successive substitution (kij 0): below 1, no water-rich phase
    lowers the Gibbs energy, and the feed is stable there."""
    a, b = fluid.params(T)
    dz = [log(zi) + f for zi, f in zip(fluid.z, pr.ln_phi(fluid.z, T, P, a, b))]
    W = [mpf('0.999998'), mpf('1e-6'), mpf('1e-6')]
    for _ in range(500):
        x = [wi / sum(W) for wi in W]
        W = [exp(d - f) for d, f in zip(dz, pr.ln_phi(x, T, P, a, b))]
    return sum(W), [wi / sum(W) for wi in W]


def main():
    for label, names, z, pairs, t, p in CASES:
        fluid = Fluid(names, z, pairs)
        T, P, Z = fluid.critical_point(t, p)
        print('%s: critical point %s K, %s bar, Z %s' % (label, mp.nstr(T, 12), mp.nstr(P, 12), mp.nstr(Z, 10)))
        if names[0] == 'H2O':
            s, x = water_stationary_point(fluid, T, P * 100000)
            print('    water-rich stationary point: sum %s, %s' % (mp.nstr(s, 10), [mp.nstr(v, 6) for v in x]))


if __name__ == '__main__':
    main()
