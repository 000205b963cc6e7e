"""Independent values for the P-T envelopes of the component at amount 0 (tests/envelope/
env_pt_trace_test.cpp, AbsentComponent cases); imports nothing of the program.

A component at amount 0 is absent: the envelope is the one of the same deck without it, and
these are the points that envelope must show.

1. The two-liquid test fluid (two components A and B, both Tc 425.2 K, Pc 37.997 bar, acentric
   factor 0.193, kij 0.1 between them) at 1/3, 2/3 with Soave-Redlich-Kwong and with
   Peng-Robinson: its critical point, from the Helmholtz-energy criticality conditions of a
   binary at fixed composition (the determinant of the composition Hessian and the cubic form
   along its null vector) solved in (T, V) by Newton's method, the pressure from the equation
   of state. With SRK, the feed's tangent-plane distance at 414.5 K, 37.08 bar (past the
   hottest points the trace once found, 414.437 K): negative, the feed splits there.
2. Water, carbon dioxide and methane 0.693905/0.27978/0.0263152 (Peng-Robinson; the constants
   the program prints for the library components of tests/e2e/envelope_pt_top_of_range:
   H2O 647.14 K, 220.64 bar, 0.344; CO2 304.12 K, 73.74 bar, 0.225; C1 190.56 K, 45.99 bar,
   0.011; kij 0.2 water-CO2, 0.5 water-methane, 0.1 CO2-methane): the critical point on the
   boundary past the turn of its dew-point branch, from the smallest eigenvalue of the scaled
   composition Hessian and the cubic form along its mode, solved in (T, V) by Newton's method;
   and the feed's tangent-plane distance at 600 K from 300 to 10000 bar: negative throughout,
   the feed is two phases there (the boundary goes on above the turn of the dew-point branch at
   612.84 K, 536.6 bar).

Run: python3 absent_component_points.py  (about a minute and a half). It prints
    two liquids SRK: critical point 414.5698551 K, 37.12480107 bar
      tangent-plane distance at 414.5 K, 37.08 bar: -3.31427e-7 (x_A 0.33185281)
    two liquids PR: critical point 413.8586821 K, 37.07347931 bar
    water/CO2/C1 PR: critical point 612.8912413 K, 1561.730724 bar
      tangent-plane distance at 600 K, 300 bar: -0.014286 (x_H2O 0.9602731)
      tangent-plane distance at 600 K, 1000 bar: -0.0025704 (x_H2O 0.85591567)
      tangent-plane distance at 600 K, 3000 bar: -0.0107645 (x_H2O 0.37567832)
      tangent-plane distance at 600 K, 10000 bar: -0.0577922 (x_H2O 0.21184893)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, sqrt, log, exp, matrix, lu_solve  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
R = pr_mp.gas_constant()


def model(name):
    """(omegas, delta1, delta2, params(comps, T)) of 'SRK' or 'PR'."""
    if name == 'SRK':
        return mpf(0), mpf(1), lambda comps, T: pr_mp.srk_params(comps, T)
    s2 = sqrt(2)
    return 1 - s2, 1 + s2, lambda comps, T: pr_mp.params(comps, T, pr_mp.omegas_40(), True)


def helmholtz(name, comps, kij):
    """A/RT of the mole numbers n in the volume V at T, up to terms linear in n."""
    d1, d2, params = model(name)

    def helm(n, T, V):
        a, b = params(comps, T)
        nb = sum(ni * bi for ni, bi in zip(n, b))
        D = pr_mp.attraction(n, a, kij)
        ideal = sum(ni * log(ni / V) for ni in n if ni != 0)
        return ideal - sum(n) * log(1 - nb / V) - D / (R * T) / ((d2 - d1) * nb) * log((V + d2 * nb) / (V + d1 * nb))
    return helm


def pressure(name, comps, kij, z, T, V):
    d1, d2, params = model(name)
    a, b = params(comps, T)
    am = pr_mp.attraction(z, a, kij)
    bm = sum(zi * bi for zi, bi in zip(z, b))
    return R * T / (V - bm) - am / ((V + d1 * bm) * (V + d2 * bm))


def critical_point(name, comps, kij, z, T0, V0, conditions, rel='1e-12'):
    """(T, P) where conditions(T, V) vanish, by Newton's method with forward differences of
    relative step rel."""
    T, V = mpf(T0), mpf(V0)
    for _ in range(60):
        c0 = conditions(T, V)
        dT, dV = T * mpf(rel), V * mpf(rel)
        cT, cV = conditions(T + dT, V), conditions(T, V + dV)
        jac = matrix([[(cT[0] - c0[0]) / dT, (cV[0] - c0[0]) / dV], [(cT[1] - c0[1]) / dT, (cV[1] - c0[1]) / dV]])
        step = lu_solve(jac, matrix([-c0[0], -c0[1]]))
        T, V = T + step[0], V + step[1]
        if abs(step[0]) < mpf('1e-15') * T and abs(step[1]) < mpf('1e-15') * V:
            return T, pressure(name, comps, kij, z, T, V)
    raise RuntimeError('no convergence')


def tangent_plane_distance(name, comps, kij, z, T, P, trials):
    """The smallest tangent-plane distance of z at (T, P) reached by successive substitution from
    the trial compositions, with the composition it ends on."""
    _, _, params = model(name)
    a, b = params(comps, T)
    mdl = 'RK' if name == 'SRK' else 'PR'
    lz = pr_mp.ln_phi_kij(z, T, P, a, b, kij, mdl)
    d = [log(zi) + li for zi, li in zip(z, lz)]
    best = None
    for trial in trials:
        w = [mpf(t) for t in trial]
        w = [wi / sum(w) for wi in w]
        for _ in range(1500):
            lw = pr_mp.ln_phi_kij(w, T, P, a, b, kij, mdl)
            W = [exp(di - li) for di, li in zip(d, lw)]
            w = [Wi / sum(W) for Wi in W]
        lw = pr_mp.ln_phi_kij(w, T, P, a, b, kij, mdl)
        t = sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lw, d))
        if best is None or t < best[0]:
            best = (t, w)
    return best


def two_liquids(name):
    comps = [(mpf('425.2'), mpf('37.997') * 100000, mpf('0.193'))] * 2
    kij = [[0, mpf('0.1')], [mpf('0.1'), 0]]
    z = [mpf(1) / 3, mpf(2) / 3]
    helm = helmholtz(name, comps, kij)
    T, P = critical_point(name, comps, kij, z, '414.5', '3.0e-4',
                          lambda T, V: pr_mp.binary_criticality(helm, z, T, V))
    print(f'two liquids {name}: critical point {mp.nstr(T, 10)} K, {mp.nstr(P / 1e5, 10)} bar')
    if name == 'SRK':
        t, w = tangent_plane_distance(name, comps, kij, z, mpf('414.5'), mpf('37.08') * 100000,
                                      [('0.32', '0.68'), ('0.34', '0.66')])
        print(f'  tangent-plane distance at 414.5 K, 37.08 bar: {mp.nstr(t, 6)} (x_A {mp.nstr(w[0], 8)})')


def water():
    mp.dps = 60
    comps = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
             (mpf('304.12'), mpf('73.74') * 100000, mpf('0.225')),
             (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011'))]
    kij = [[0, mpf('0.2'), mpf('0.5')], [mpf('0.2'), 0, mpf('0.1')], [mpf('0.5'), mpf('0.1'), 0]]
    feed = [mpf('0.693905'), mpf('0.27978'), mpf('0.0263152')]
    z = [f / sum(feed) for f in feed]
    helm = helmholtz('PR', comps, kij)
    heavy = 0

    def conditions(T, V):
        h = lambda m: helm(m, T, V)
        lam, mode = pr_mp.smallest_mode(h, z, mpf('1e-20'))
        if mode[heavy] < 0:
            mode = [-u for u in mode]
        return [lam, pr_mp.cubic_form(h, z, mode, mpf('1e-12'))]
    T0 = mpf('612.891')
    V0 = mpf('1.12214') * R * T0 / (mpf('1561.73') * 100000)
    T, P = critical_point('PR', comps, kij, z, T0, V0, conditions, '1e-10')
    print(f'water/CO2/C1 PR: critical point {mp.nstr(T, 10)} K, {mp.nstr(P / 1e5, 10)} bar')
    mp.dps = 40
    for p_bar in ('300', '1000', '3000', '10000'):
        t, w = tangent_plane_distance('PR', comps, kij, z, mpf(600), mpf(p_bar) * 100000,
                                      [('0.999', '0.0005', '0.0005'), ('0.3', '0.6', '0.1'), ('0.5', '0.45', '0.05')])
        print(f'  tangent-plane distance at 600 K, {p_bar} bar: {mp.nstr(t, 6)} (x_H2O {mp.nstr(w[0], 8)})')


if __name__ == '__main__':
    two_liquids('SRK')
    two_liquids('PR')
    water()
