"""Critical points, cricondenbars and a cricondentherm of the mixtures of
rewritten_mixture_test.cpp beside this script, independent of the program: each envelope must
print them whatever the component order, the units, the scale of the amounts or copies of a
component.

Peng-Robinson (1979: the 1978 m(omega) above omega = 0.49, tests/envelope/pr_mp.py) or
Redlich-Kwong (Omega_a = 1/(9(2^(1/3) - 1)), Omega_b = (2^(1/3) - 1)/3, a_i = Omega_a R^2 Tc^2 /
Pc / sqrt(T/Tc)), no volume translation; the feeds normalised as the program normalises them.

Critical points: the criticality conditions of the Helmholtz energy at fixed T and V (Heidemann
and Khalil): the smallest eigenvalue of the composition Hessian (scaled by sqrt(n_i n_j)) is 0
and the cubic form along its eigenvector vanishes (pr_mp.smallest_mode and pr_mp.cubic_form,
finite differences of steps 1e-12 and 1e-8), both solved for T and V by Newton's method; P
from the equation of state.

Cricondenbars and a cricondentherm: the largest pressure (temperature) of the boundary next to
the critical point, followed by the incipient phase's first mole fraction w1 = z1 + s (as
near_pure_extremes.py does): at fixed s the saturation point solves ln z_i + ln phi_i(z) =
ln w_i + ln phi_i(w) (i = 1, 2) for T and ln P, each phase on its root of lower Gibbs energy,
continued from the critical point; the largest P (T) by a golden-section search on s to 1e-12
on the side where it lies.

The starts are rough (the printed digits of a trace, a guess of Z): Newton's method converges
from them onto the critical point the conditions define, the boundary onto the saturation points.

Run: python3 rewritten_mixture_points.py  (about a minute). It prints
    CO2/N-C10 0.9 kij 0.1, liquid-liquid: critical point (K, bar) 279.43578689 198.990611859
    CO2/N-C10 0.9 kij 0.1, gas-liquid: critical point (K, bar) 368.612959711 163.291177526
    C2/C3 0.00232903: critical point (K, bar) 369.698343882 42.494368866
    CO2/C1/N-C20 0.819974/0.142671/0.0373551 kij 0.1: critical point (K, bar) 379.793941101 969.768220127
    C2/C3 0.670405 RK: critical point (K, bar) 331.876041039 50.0712732202
    C2/C3 0.670405 RK: cricondenbar (bar, K) 50.0721671344 331.8430394
    C2/C3 0.630852 PR: critical point (K, bar) 335.165729729 50.5043651757
    C2/C3 0.630852 PR: cricondenbar (bar, K) 50.5063067897 335.111786458
    C1/C3 0.0369909 PR: critical point (K, bar) 367.486150482 45.0416960513
    C1/C3 0.0369909 PR: cricondenbar (bar, K) 45.0823710991 367.356480133
    C1/C3 0.998418 PR: critical point (K, bar) 191.388882243 46.6592991319
    C1/C3 0.998418 PR: cricondenbar (bar, K) 46.6749368048 191.416537491
    C2/C3 0.759388 PR: critical point (K, bar) 325.790465553 50.7278719605
    C2/C3 0.759388 PR: cricondenbar (bar, K) 50.7279086538 325.796901888
    C2/C3 0.295292 PR: critical point (K, bar) 355.517884183 47.0793763872
    C2/C3 0.295292 PR: cricondentherm (K, bar) 355.64022135 46.9172096703
and where boundaries leave the range at its top, among them
    N2/C1/C3 0.05/0.75/0.2: boundary at 1e5 bar (K) 19.1460442865
    N2/C1/C3 0.05/0.75/0.2: boundary at 1e5 atm (K) 19.1459319438
    N2/C1/C3 0.05/0.75/0.2: boundary at 1e6 psia (K) 19.149914193
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, cbrt, polyroots

import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()
PR_OMEGAS = pr.omegas()
C3RT = cbrt(2) - 1
RK_OMEGAS = (1 / (9 * C3RT), C3RT / 3)


def table(rows):
    """[(Tc K, Pc Pa, omega)] of rows (Tc K, Pc bar, omega) given as strings."""
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in rows]


def normalised(z):
    z = [mpf(v) for v in z]
    s = sum(z)
    return [v / s for v in z]


class Fluid:
    def __init__(self, rows, z, eos='PR', kij=None):
        self.comps = table(rows)
        self.z = normalised(z)
        self.eos = eos
        n = len(rows)
        self.kij = [[mpf(0)] * n for _ in range(n)]
        for (i, j), k in (kij or {}).items():
            self.kij[i][j] = self.kij[j][i] = mpf(k)

    def params(self, T):
        """a_i(T) and b_i (SI units)."""
        if self.eos == 'PR':
            return pr.params(self.comps, T, PR_OMEGAS, m_1979=True)
        oa, ob = RK_OMEGAS
        return ([oa * (R * tc) ** 2 / pc / sqrt(T / tc) for tc, pc, _ in self.comps],
                [ob * R * tc / pc for tc, pc, _ in self.comps])

    def helmholtz(self, n, V, T):
        """A / RT of the mole numbers n in the volume V, up to terms linear in n."""
        a, b = self.params(T)
        if self.eos == 'PR':
            return pr.helmholtz(n, V, T, a, b, self.kij)
        nb = sum(ni * bi for ni, bi in zip(n, b))
        d = pr.attraction(n, a, self.kij)
        ideal = sum(ni * log(ni / V) for ni in n if ni != 0)
        return ideal - sum(n) * log(1 - nb / V) - d / (R * T) / nb * log(1 + nb / V)

    def pressure(self, T, V):
        return pr.pressure_fd(lambda v: self.helmholtz(self.z, v, T), V, T, mpf('1e-15'))

    def ln_phi(self, x, T, P):
        """ln phi of x on the root of lower Gibbs energy (kij = 0)."""
        a, b = self.params(T)
        if self.eos == 'PR':
            return pr.ln_phi(x, T, P, a, b, imag_tol='1e-25')
        sa = [sqrt(ai) for ai in a]
        am_half = sum(xi * si for xi, si in zip(x, sa))
        am, bm = am_half ** 2, sum(xi * bi for xi, bi in zip(x, b))
        A, B = am * P / (R * T) ** 2, bm * P / (R * T)
        roots = [mp.re(r) for r in polyroots([1, -1, A - B - B * B, -A * B], maxsteps=200, extraprec=100)
                 if abs(mp.im(r)) < mpf('1e-25') and mp.re(r) > B]
        best = None
        for z in roots:
            lg = log((z + B) / z)
            lp = [bi / bm * (z - 1) - log(z - B) - A / B * (2 * si / am_half - bi / bm) * lg for si, bi in zip(sa, b)]
            g = sum(xi * li for xi, li in zip(x, lp))
            if best is None or g < best[0]:
                best = (g, lp)
        return best[1]

    # -- the critical point ----------------------------------------------------------------
    def smallest(self, T, V):
        return pr.smallest_mode(lambda n: self.helmholtz(n, V, T), self.z, mpf('1e-12'))

    def cubic(self, T, V):
        _, u = self.smallest(T, V)
        return pr.cubic_form(lambda n: self.helmholtz(n, V, T), self.z, u, mpf('1e-8'))

    def critical_point(self, t, p, z_factor):
        """T K, P bar at the critical point solved from (t K, p bar) with Z near z_factor:
        Newton's method on T and V / v0 (pr_mp.newton's forward differences); the measures
        carry their finite differences' errors (near 1e-16), below which no residual falls."""
        v0 = mpf(z_factor) * R * mpf(t) / (mpf(p) * 100000)

        def residual(x):
            T, V = x[0], x[1] * v0
            return [self.smallest(T, V)[0], self.cubic(T, V)]

        T, x = pr.newton(residual, [mpf(t), mpf(1)], mpf('1e-13'), 40)
        left = residual([T, x])
        assert max(abs(r) for r in left) < mpf('1e-13'), left
        return T, self.pressure(T, x * v0) / 100000

    # -- the boundary at a given pressure, and the feed's stability ---------------------------
    def ln_phi_k(self, x, T, P):
        """ln phi of x on the root of lower Gibbs energy, with the interaction parameters."""
        a, b = self.params(T)
        return pr.ln_phi_kij(x, T, P, a, b, self.kij, self.eos)

    def tangent_plane(self, T, P, trial, iterations=3000):
        """The feed's tangent-plane distance at its stationary point reached by successive
        substitution from the trial mole numbers (negative: the feed splits), and that point."""
        lz = self.ln_phi_k(self.z, T, P)
        d = [log(zi) + li for zi, li in zip(self.z, lz)]
        W = [mpf(v) for v in trial]
        for _ in range(iterations):
            S = sum(W)
            lx = self.ln_phi_k([w / S for w in W], T, P)
            Wn = [exp(d[i] - lx[i]) for i in range(len(W))]
            done = max(abs(Wn[i] / W[i] - 1) for i in range(len(W))) < mpf('1e-25')
            W = Wn
            if done:
                break
        S = sum(W)
        x = [w / S for w in W]
        lx = self.ln_phi_k(x, T, P)
        return 1 + sum(W[i] * (log(W[i]) + lx[i] - d[i] - 1) for i in range(len(W))), x

    def saturation_temperature(self, P, t, trial):
        """T K of the boundary at P (Pa) near t K, and the incipient phase: its start the
        stationary point of the tangent-plane distance reached from the trial half a kelvin
        colder; Newton's method on (T, ln K) for ln K_i + ln phi_i(w) = ln phi_i(z), sum w = 1.
        The feed splits 0.01 K colder and is stable 0.01 K hotter (the distance of the
        incipient phase negative, then positive) or the reverse."""
        n = len(self.z)
        _, x = self.tangent_plane(mpf(t) - mpf('0.5'), P, trial)

        def residual(v):
            w = [self.z[i] * exp(v[1 + i]) for i in range(n)]
            sw = sum(w)
            lw, lz = self.ln_phi_k([wi / sw for wi in w], v[0], P), self.ln_phi_k(self.z, v[0], P)
            return [v[1 + i] + lw[i] - lz[i] for i in range(n)] + [sw - 1]

        v = pr.newton(residual, [mpf(t)] + [log(x[i] / self.z[i]) for i in range(n)], mpf('1e-30'), 60)
        assert max(abs(r) for r in residual(v)) < mpf('1e-25')
        w = [self.z[i] * exp(v[1 + i]) for i in range(n)]
        colder, _ = self.tangent_plane(v[0] - mpf('0.01'), P, w)
        hotter, _ = self.tangent_plane(v[0] + mpf('0.01'), P, w)
        assert colder * hotter < 0, (colder, hotter)
        return v[0]

    # -- the boundary next to it, by the incipient phase's first mole fraction ----------------
    def fugacity_gap(self, w, T, P):
        fz, fw = self.ln_phi(self.z, T, P), self.ln_phi(w, T, P)
        return [log(self.z[i]) + fz[i] - log(w[i]) - fw[i] for i in range(2)]

    def largest(self, tc, pc, which, side, reach):
        """T K, P bar of the largest T (which 0) or P (which 1) along s on the side of s given,
        the boundary continued from the critical point (tc K, pc bar)."""
        state = {'t': tc, 'lp': log(pc * 100000), 's': mpf(0)}

        def at(s):
            steps = int(abs(s - state['s']) / (abs(s) / 8 + mpf('2e-6'))) + 1
            s0 = state['s']
            for k in range(1, steps + 1):
                sk = s0 + (s - s0) * k / steps
                w = [self.z[0] + sk, self.z[1] - sk]
                state['t'], state['lp'] = findroot(lambda t, lp: self.fugacity_gap(w, t, exp(lp)),
                                                   (state['t'], state['lp']), tol=mpf(10) ** -28, maxsteps=100)
                state['s'] = sk
            return state['t'], exp(state['lp'])

        s = pr.golden_max(lambda s: at(s)[which], side * mpf('1e-7'), side * mpf(reach), mpf('1e-12'))
        T, P = at(s)
        return T, P / 100000


CO2_NC10 = [('304.12', '73.74', '0.225'), ('617.7', '21.1', '0.4923')]
TEST_C2_C3 = [('305.4', '48.839', '0.098'), ('369.8', '42.455', '0.152')]
LIBRARY_C2_C3 = [('305.32', '48.72', '0.099'), ('369.83', '42.48', '0.152')]
LIBRARY_C1_C3 = [('190.56', '45.99', '0.011'), ('369.83', '42.48', '0.152')]
TEST_C1_C3 = [('190.555', '45.98837', '0.01131'), ('369.8', '42.455', '0.152')]
CO2_C1_NC20 = [('304.12', '73.74', '0.225'), ('190.56', '45.99', '0.011'), ('768', '10.7', '0.865')]
TWINS = [('425.2', '37.997', '0.193'), ('425.2', '37.997', '0.193')]
WATER_CO2_C1 = [('647.14', '220.64', '0.344'), ('304.12', '73.74', '0.225'), ('190.56', '45.99', '0.011')]


def show(label, *values):
    print(label, ' '.join(mp.nstr(v, 12) for v in values))


def main():
    # Critical points: (label, fluid, start T K, start P bar, start Z).
    critical = [
        ('CO2/N-C10 0.9 kij 0.1, liquid-liquid', Fluid(CO2_NC10, ['0.9', '0.1'], kij={(0, 1): '0.1'}),
         279.436, 198.99, 0.5195),
        ('CO2/N-C10 0.9 kij 0.1, gas-liquid', Fluid(CO2_NC10, ['0.9', '0.1'], kij={(0, 1): '0.1'}),
         368.613, 163.29, 0.5),
        ('C2/C3 0.00232903', Fluid(TEST_C2_C3, ['0.00232903', '0.997671']), 369.698, 42.494, 0.3075),
        ('CO2/C1/N-C20 0.819974/0.142671/0.0373551 kij 0.1',
         Fluid(CO2_C1_NC20, ['0.819974', '0.142671', '0.0373551'], kij={(0, 1): '0.1', (0, 2): '0.1'}),
         379.794, 969.77, 1.879),
        ('A/B 0.954317 kij 0.5', Fluid(TWINS, ['0.954317', '0.0456831'], kij={(0, 1): '0.5'}), 420.28, 40.9598,
         0.3205),
    ]
    for label, fluid, t, p, zf in critical:
        T, P = fluid.critical_point(t, p, zf)
        show(label + ': critical point (K, bar)', T, P)

    # Cricondenbars next to the critical point: (label, fluid, start T K, P bar, Z, side of s, reach).
    bars = [
        ('C2/C3 0.670405 RK', Fluid(TEST_C2_C3, ['0.670405', '0.329595'], eos='RK'), 331.876, 50.0713, 0.347, 1,
         '0.05'),
        ('C2/C3 0.630852 PR', Fluid(TEST_C2_C3, ['0.630852', '0.369148']), 335.166, 50.5044, 0.3218, 1, '0.05'),
        ('C1/C3 0.0369909 PR', Fluid(TEST_C1_C3, ['0.0369909', '0.963009']), 367.486, 45.0417, 0.3185, 1, '0.05'),
        ('C1/C3 0.998418 PR', Fluid(LIBRARY_C1_C3, ['0.998418', '0.00158205']), 191.389, 46.6593, 0.307, -1,
         '0.002'),
        ('C2/C3 0.759388 PR', Fluid(LIBRARY_C2_C3, ['0.759388', '0.240612']), 325.790, 50.7279, 0.3188, -1, '0.05'),
    ]
    for label, fluid, t, p, zf, side, reach in bars:
        tc, pc = fluid.critical_point(t, p, zf)
        show(label + ': critical point (K, bar)', tc, pc)
        T, P = fluid.largest(tc, pc, 1, side, reach)
        show(label + ': cricondenbar (bar, K)', P, T)

    # Where the boundary leaves the trace's range at its top: 1e5 bar, and 1e5 atm for a trace in
    # atm. (label, fluid, P Pa, start T K, trial mole numbers of the incipient phase).
    water = Fluid(WATER_CO2_C1, ['0.4', '0.5', '0.1'], eos='RK', kij={(0, 1): '0.2', (0, 2): '0.5', (1, 2): '0.1'})
    tops = [
        ('CO2/C1/N-C20 0.819974/0.142671/0.0373551 kij 0.1: boundary at 1e5 bar (K)',
         Fluid(CO2_C1_NC20, ['0.819974', '0.142671', '0.0373551'], kij={(0, 1): '0.1', (0, 2): '0.1'}),
         mpf(10) ** 10, 596.08, ['0.84', '0.139', '0.021']),
        ('H2O/CO2/C1 0.4/0.5/0.1 RK: boundary at 1e5 bar (K)', water, mpf(10) ** 10, 635.78, ['0.9', '0.05', '0.05']),
        ('H2O/CO2/C1 0.4/0.5/0.1 RK: boundary at 1e5 atm (K)', water, mpf('1.01325e10'), 635.89,
         ['0.9', '0.05', '0.05']),
    ]
    # Nitrogen, methane and propane, whose nearly pure nitrogen liquid appears at the top.
    n2 = Fluid([('126.2', '33.98', '0.037'), ('190.56', '45.99', '0.011'), ('369.83', '42.48', '0.152')],
               ['0.05', '0.75', '0.2'], kij={(0, 1): '0.025'})
    tops += [('N2/C1/C3 0.05/0.75/0.2: boundary at 1e5 bar (K)', n2, mpf(10) ** 10, 19.146, ['0.975', '0.025', '0.0002']),
             ('N2/C1/C3 0.05/0.75/0.2: boundary at 1e5 atm (K)', n2, mpf('1.01325e10'), 19.146,
              ['0.975', '0.025', '0.0002']),
             ('N2/C1/C3 0.05/0.75/0.2: boundary at 1e6 psia (K)', n2, mpf('6894.757293168361e6'), 19.16,
              ['0.975', '0.025', '0.0002'])]
    for label, fluid, P, t, trial in tops:
        show(label, fluid.saturation_temperature(P, t, trial))

    # A cricondentherm next to the critical point, on the dew-point side (s < 0).
    fluid = Fluid(LIBRARY_C2_C3, ['0.295292', '0.704708'])
    tc, pc = fluid.critical_point(355.518, 47.0794, 0.3191)
    show('C2/C3 0.295292 PR: critical point (K, bar)', tc, pc)
    T, P = fluid.largest(tc, pc, 0, -1, '0.1')
    show('C2/C3 0.295292 PR: cricondentherm (K, bar)', T, P)


if __name__ == '__main__':
    main()
