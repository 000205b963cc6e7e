"""The critical point of the two-liquid test fluid and the cricondentherm and cricondenbar next to
it, independent of the program: the values that every writing of the fluid in
rewritten_mixture_test.cpp (amounts scaled, a component written as two copies) must print.

The fluid: two components A and B alike in every property (Tc 425.2 K, Pc 37.997 bar, acentric
factor 0.193), kij 0.1 between them, feed 1/3 A and 2/3 B; Peng-Robinson (the 1977 and 1979
forms agree below an acentric factor of 0.49; Omega_a and Omega_b exact), Soave-Redlich-Kwong
and Redlich-Kwong, no volume translation.

Critical point: the criticality conditions of a binary at fixed composition on the Helmholtz
energy (the determinant of its Hessian in the mole numbers and the cubic form along the
Hessian's null vector, pr_mp.binary_criticality), solved for T and V by Newton's method; P
from the equation of state.

Cricondentherm and cricondenbar: the largest T and P of the boundary next to the critical
point, followed by the incipient phase's mole fraction of A, w_A = z_A + s (s > 0 on the
bubble-point side, where the incipient phase is the gas richer in A; s < 0 on the dew-point
side): at fixed s the saturation point solves ln z_i + ln phi_i(z) = ln w_i + ln phi_i(w)
(i = A, B) for T and ln P, each phase on its root of lower Gibbs energy, every point continued
from its neighbour; the largest T (P) by a golden-section search on s to 1e-12 on the side
where it lies. The program prints each to six digits.

Run: python3 two_liquid_extremes.py  (about three minutes). It prints
    PR: critical point 413.8586821 K, 37.07347931 bar
      cricondentherm 413.8594465 K at 37.07324142 bar (s = -0.000157941)
      cricondenbar 37.07350378 bar at 413.8589979 K (s = -3.69396e-5)
    SRK: critical point 414.5698551 K, 37.12480107 bar
      cricondentherm 414.5704077 K at 37.12463302 bar (s = -0.000122322)
      cricondenbar 37.12481828 bar at 414.5700831 K (s = -2.85692e-5)
    RK: critical point 412.6947646 K, 36.95688639 bar
      cricondentherm 412.6954099 K at 36.95672764 bar (s = -0.000122322)
      cricondenbar 36.95690718 bar at 412.6950507 K (s = -3.10507e-5)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, sqrt, log, matrix, lu_solve  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
R = pr_mp.gas_constant()

COMPS = [(mpf('425.2'), mpf('37.997') * 100000, mpf('0.193'))] * 2
KIJ = [[mpf(0), mpf('0.1')], [mpf('0.1'), mpf(0)]]
Z = [mpf(1) / 3, mpf(2) / 3]


def model(name):
    """(delta1, delta2, a_i and b_i at T, the cubic's name for pr_mp.ln_phi_kij) of 'PR', 'SRK'
    or 'RK'."""
    if name == 'PR':
        s2 = sqrt(2)
        return 1 - s2, 1 + s2, lambda T: pr_mp.params(COMPS, T, pr_mp.omegas_40()), 'PR'
    if name == 'SRK':
        return mpf(0), mpf(1), lambda T: pr_mp.srk_params(COMPS, T), 'RK'
    return mpf(0), mpf(1), lambda T: pr_mp.rk_params(COMPS, T), 'RK'


def critical_point(name, t0, v0):
    """(T K, P Pa) where the criticality conditions vanish, by Newton's method in (T, V) with
    forward differences of relative step 1e-12."""
    d1, d2, params, _ = model(name)

    def helm(n, T, V):
        a, b = params(T)
        nb = sum(ni * bi for ni, bi in zip(n, b))
        D = pr_mp.attraction(n, a, KIJ)
        ideal = sum(ni * log(ni / V) for ni in n)
        return ideal - sum(n) * log(1 - nb / V) - D / (R * T) / ((d2 - d1) * nb) * log((V + d2 * nb) / (V + d1 * nb))

    def pressure(T, V):
        a, b = params(T)
        am = pr_mp.attraction(Z, a, KIJ)
        bm = sum(zi * bi for zi, bi in zip(Z, b))
        return R * T / (V - bm) - am / ((V + d1 * bm) * (V + d2 * bm))

    T, V = mpf(t0), mpf(v0)
    for _ in range(60):
        c0 = pr_mp.binary_criticality(helm, Z, T, V)
        dT, dV = T * mpf('1e-12'), V * mpf('1e-12')
        cT, cV = pr_mp.binary_criticality(helm, Z, T + dT, V), pr_mp.binary_criticality(helm, Z, T, V + dV)
        jac = matrix([[(cT[0] - c0[0]) / dT, (cV[0] - c0[0]) / dV], [(cT[1] - c0[1]) / dT, (cV[1] - c0[1]) / dV]])
        step = lu_solve(jac, matrix([-c0[0], -c0[1]]))
        T, V = T + step[0], V + step[1]
        if abs(step[0]) < mpf('1e-20') * T and abs(step[1]) < mpf('1e-20') * V:
            return T, pressure(T, V)
    raise RuntimeError('no convergence')


def extreme(name, tc, pc, which, reach):
    """(T K, P Pa, s) of the largest T (which 0) or P (which 1) along s = w_A - z_A, on the side
    of s where it is larger."""
    _, _, params, cubic = model(name)

    def gap(w, T, P):
        a, b = params(T)
        lz = pr_mp.ln_phi_kij(Z, T, P, a, b, KIJ, cubic)
        lw = pr_mp.ln_phi_kij(w, T, P, a, b, KIJ, cubic)
        return [log(Z[i]) + lz[i] - log(w[i]) - lw[i] for i in range(2)]

    return pr_mp.binary_extreme(lambda: pr_mp.BinaryBoundary(gap, Z, tc, log(pc), mpf(10) ** -28), which, reach)


def main():
    for name, t0 in (('PR', '413.86'), ('SRK', '414.57'), ('RK', '412.69')):
        tc, pc = critical_point(name, t0, '3.0e-4')
        print('%s: critical point %s K, %s bar' % (name, mp.nstr(tc, 10), mp.nstr(pc / 100000, 10)))
        T, P, s = extreme(name, tc, pc, 0, '0.01')
        print('  cricondentherm %s K at %s bar (s = %s)' % (mp.nstr(T, 10), mp.nstr(P / 100000, 10), mp.nstr(s, 6)))
        T, P, s = extreme(name, tc, pc, 1, '0.01')
        print('  cricondenbar %s bar at %s K (s = %s)' % (mp.nstr(P / 100000, 10), mp.nstr(T, 10), mp.nstr(s, 6)))


if __name__ == '__main__':
    main()
