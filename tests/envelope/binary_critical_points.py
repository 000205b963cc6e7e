"""Critical points and a cricondenbar of near-ideal binaries, independent of the program.

Peng-Robinson (1977 alpha), kij = 0, no volume translation; the components as the envelope
tests give them (Tc K, Pc bar, omega):
    C1 190.555 45.98837 0.01131, C2 305.4 48.839 0.098, C3 369.8 42.455 0.152,
    N2 126.2 33.98 0.037, CO2 304.13 73.773 0.225.

Critical points: the criticality conditions of Heidemann and Khalil on the Helmholtz energy at
fixed T and V. With Q_ij = d2(A/RT)/dn_i dn_j, a binary is critical where det Q = 0 and the
cubic form d3(A/RT)/ds3 along the null vector dn = (-Q_12, Q_11) of Q vanishes. Both are
solved for T and the molar volume by Newton's method (mpmath findroot), the derivatives by
mpmath's numerical differentiation in 40-digit arithmetic; P follows from the equation of
state.

Cricondenbar: the largest saturation pressure along the upper branch. A saturation point
solves ln z_i + ln phi_i(z) = ln w_i + ln phi_i(w) (i = 1, 2) for the incipient phase's
composition w and P at fixed T, each phase on the root of lower Gibbs energy (Newton's method,
mpmath findroot); the maximum over T by a golden-section search.

Run: python3 binary_critical_points.py  (about two minutes). It prints
    C2/C3 0.5: critical point 343.721254693 K, 49.5296576051 bar, Z 0.3223896215
    C1/C3 0.995: critical point 193.088413769 K, 48.0619661035 bar, Z 0.3058803551
    N2/C1 0.5: critical point 162.875331762 K, 50.2621901404 bar, Z 0.3276273596
    CO2/C1 0.1: critical point 207.478677392 K, 57.1103374856 bar, Z 0.3060055496
    C2/C3 0.02: critical point 368.921874651 K, 42.7920907407 bar, Z 0.3084206018
    C1/C3 0.38: critical point 337.581507797 K, 73.7901715098 bar, Z 0.4104950368
    C1/C3 0.99: critical point 195.397254326 K, 50.0221631965 bar, Z 0.3047364302
    CO2/C3 0.3: critical point 355.293772667 K, 53.7930701791 bar, Z 0.3372209849
    CO2/C3 0.5: critical point 343.278736124 K, 61.3591486852 bar, Z 0.3465411057
    CO2/C3 0.7: critical point 329.095655898 K, 68.0478978352 bar, Z 0.3437202556
    CO2/C3 0.9: critical point 312.806378127 K, 72.6384161653 bar, Z 0.3246479566
    CO2/C3 0.95: critical point 308.487662386 K, 73.309487377 bar, Z 0.3167570975
    C1/C3 0.99: cricondenbar 50.6735925124 bar at 196.6071083 K (incipient phase: 0.97996349 C1)
    C1/C3 0.985: cricondenbar 53.3594127513 bar at 200.3793469 K (incipient phase: 0.95520516 C1)
    C1/C3 0.38: cricondenbar 76.6586272571 bar at 327.3409239 K (incipient phase: 0.50731596 C1)
"""
from mpmath import mp, mpf, sqrt, log, exp, diff, findroot

import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()

# Critical points: (first, second, mole fraction of the first, start T K, start P bar).
CASES = [
    ('C2', 'C3', '0.5', 343.7, 49.5),
    ('C1', 'C3', '0.995', 193.09, 48.06),
    ('N2', 'C1', '0.5', 162.9, 50.3),
    ('CO2', 'C1', '0.1', 207.5, 57.1),
    ('C2', 'C3', '0.02', 368.92, 42.79),
    ('C1', 'C3', '0.38', 337.58, 73.79),
    ('C1', 'C3', '0.99', 195.4, 50.0),
    ('CO2', 'C3', '0.3', 355.3, 53.8),
    ('CO2', 'C3', '0.5', 343.3, 61.36),
    ('CO2', 'C3', '0.7', 329.1, 68.05),
    ('CO2', 'C3', '0.9', 312.8, 72.64),
    ('CO2', 'C3', '0.95', 308.5, 73.3),
]

# Cricondenbars: (first, second, mole fraction of the first, the bracket's lower and upper T K,
# a temperature K on the branch with the incipient phase's first mole fraction and the
# pressure bar there to start from).
CRICONDENBARS = [
    ('C1', 'C3', '0.99', 196.0, 197.5, 196.6, '0.98', 50.6),
    ('C1', 'C3', '0.985', 198.0, 202.5, 200.0, '0.962', 53.327),
    ('C1', 'C3', '0.38', 325.0, 330.0, 327.5, '0.506', 76.658),
]


OMEGAS = pr.omegas()


class Binary:
    def __init__(self, first, second, z1):
        self.comps = pr.table(first + ' ' + second)
        self.z = [mpf(z1), 1 - mpf(z1)]

    def params(self, T):
        return pr.params(self.comps, T, OMEGAS)

    # -- Helmholtz energy at fixed T and V --------------------------------------------------
    def helmholtz(self, T, V, n1, n2):
        """A/RT up to terms linear in the mole numbers (which no second derivative sees)."""
        a, b = self.params(T)
        return pr.helmholtz([n1, n2], V, T, a, b)

    def criticality(self, T, V):
        """det Q and the cubic form along Q's null vector, for one mole of the feed in V."""
        f = lambda n1, n2: self.helmholtz(T, V, n1, n2)
        z1, z2 = self.z
        q11 = diff(f, (z1, z2), (2, 0))
        q12 = diff(f, (z1, z2), (1, 1))
        q22 = diff(f, (z1, z2), (0, 2))
        d1, d2 = -q12, q11
        norm = sqrt(d1 * d1 + d2 * d2)
        d1, d2 = d1 / norm, d2 / norm
        cubic = diff(lambda s: f(z1 + s * d1, z2 + s * d2), 0, 3)
        return q11 * q22 - q12 * q12, cubic

    def pressure(self, T, V):
        a, b = self.params(T)
        return pr.pressure(self.z, T, V, a, b)

    def critical_point(self, t_start, p_start):
        """T (K), P (bar), Z at the critical point."""
        a, b = self.params(mpf(t_start))
        bm = self.z[0] * b[0] + self.z[1] * b[1]
        v_start = 4 * bm   # near the critical volume of Peng-Robinson (about 3.95 b)
        T, V = findroot(lambda t, v: self.criticality(t, v), (mpf(t_start), v_start))
        P = self.pressure(T, V)
        return T, P / 100000, P * V / (R * T)

    # -- saturation points -------------------------------------------------------------------
    def ln_phi(self, x, T, P):
        """ln phi of the root of lower Gibbs energy."""
        a, b = self.params(T)
        return pr.ln_phi(x, T, P, a, b, imag_tol='1e-25')

    def fugacity_gap(self, w, T, P):
        """ln f_i(z) - ln f_i(w), i = 1, 2, of the feed z and the incipient phase w."""
        z = self.z
        fz = self.ln_phi(z, T, P)
        fw = self.ln_phi(w, T, P)
        return [log(z[i]) + fz[i] - log(w[i]) - fw[i] for i in range(2)]

    def saturation(self, T, w1_start, p_start):
        """The saturation pressure (Pa) at T and the incipient phase's first mole fraction."""
        w1, lp = findroot(lambda w1, lp: self.fugacity_gap([w1, 1 - w1], T, exp(lp)),
                          (mpf(w1_start), log(mpf(p_start))))
        return exp(lp), w1

    def cricondenbar(self, t_lo, t_hi, t_start, w1_start, p_start):
        """T (K), P (bar) and the incipient phase's first mole fraction at the largest
        saturation pressure between t_lo and t_hi (K): a golden-section search to 1e-9 K, each
        saturation point continued from the one before in steps of at most 0.05 K (w1_start and
        p_start, Pa, the saturation point at t_start)."""
        state = {'t': mpf(t_start), 'w1': mpf(w1_start), 'p': mpf(p_start)}

        def p_at(T):
            steps = int(abs(T - state['t']) / mpf('0.05')) + 1
            t0 = state['t']
            for k in range(1, steps + 1):
                t = t0 + (T - t0) * k / steps
                p, w1 = self.saturation(t, state['w1'], state['p'])
                state['t'], state['w1'], state['p'] = t, w1, p
            return state['p']
        T = pr.golden_max(p_at, mpf(t_lo), mpf(t_hi), mpf('1e-9'))
        return T, p_at(T) / 100000, state['w1']


def main():
    for first, second, z1, t, p in CASES:
        T, P, Z = Binary(first, second, z1).critical_point(t, p)
        print('%s/%s %s: critical point %s K, %s bar, Z %s' % (first, second, z1, mp.nstr(T, 12), mp.nstr(P, 12),
                                                             mp.nstr(Z, 10)))
    for first, second, z1, lo, hi, t, w1, p in CRICONDENBARS:
        T, P, w = Binary(first, second, z1).cricondenbar(lo, hi, t, w1, mpf(p) * 100000)
        print('%s/%s %s: cricondenbar %s bar at %s K (incipient phase: %s %s)' % (
            first, second, z1, mp.nstr(P, 12), mp.nstr(T, 10), mp.nstr(w, 8), first))


if __name__ == '__main__':
    main()
