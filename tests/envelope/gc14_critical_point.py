"""Critical point of the fourteen-component gas condensate GC14, independent of the program.

Peng-Robinson (1979 alpha: the 1978 m(omega) above omega = 0.49) with kij 0.025 (N2-C1) and
0.105 (CO2-C1); the volume shifts do not move a critical point. From the criticality
conditions of the Helmholtz energy at fixed T and V: the smallest eigenvalue of the composition
Hessian (scaled by the square roots of the mole numbers) is zero, and so is the cubic form
along its eigenvector. 40-digit arithmetic (mpmath), finite differences of A/RT.

Run: python3 gc14_critical_point.py  (about ten minutes). It prints the critical temperature
and pressure: 249.859475424 K (-9.92294423626 F) and 162.337503475 bar (2354.50642528 psia).
"""
from mpmath import mp, mpf, findroot

import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()
COMPS = [  # Tc K, Pc bar, omega
    ('N2', '126.200', '33.9800', '0.03700'),
    ('CO2', '304.120', '73.7400', '0.22500'),
    ('C1', '190.560', '45.9900', '0.01100'),
    ('C2', '305.320', '48.7200', '0.09900'),
    ('C3', '369.830', '42.4800', '0.15200'),
    ('I-C4', '407.850', '36.4000', '0.18600'),
    ('N-C4', '425.120', '37.9600', '0.20000'),
    ('I-C5', '460.390', '33.8100', '0.22900'),
    ('N-C5', '469.700', '33.7000', '0.25200'),
    ('N-C6', '507.600', '30.2500', '0.30000'),
    ('C7', '577.311', '29.2400', '0.30795'),
    ('C10', '671.561', '21.8915', '0.46390'),
    ('C15', '765.262', '15.8719', '0.67187'),
    ('C20', '859.617', '11.3726', '0.95536'),
]
TABLE = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for _, tc, pc, w in COMPS]
FEED = [mpf(v) for v in '0.5 2.0 75.0 8.5 5.0 1.0 2.0 0.8 1.0 1.2 1.4597 1.0606 0.3532 0.1264'.split()]
FEED = [v / sum(FEED) for v in FEED]
N = len(COMPS)
KIJ = [[mpf(0)] * N for _ in range(N)]
KIJ[0][2] = KIJ[2][0] = mpf('0.025')
KIJ[1][2] = KIJ[2][1] = mpf('0.105')
OMEGAS = pr.omegas()


def params(T):
    return pr.params(TABLE, T, OMEGAS, m_1979=True)


def helm(n, V, T, a, b):
    """A/(RT) at T and V, up to terms linear in n."""
    return pr.helmholtz(n, V, T, a, b, KIJ)


def pressure(V, T, a, b):
    return pr.pressure_fd(lambda v: helm(FEED, v, T, a, b), V, T, mpf('1e-15'))


def smallest_mode(V, T, a, b):
    return pr.smallest_mode(lambda n: helm(n, V, T, a, b), FEED, mpf('1e-12'))


def cubic(V, T, a, b):
    _, u = smallest_mode(V, T, a, b)
    return pr.cubic_form(lambda n: helm(n, V, T, a, b), FEED, u, mpf('1e-8'))


def spinodal_volume(T, V0):
    a, b = params(T)
    return findroot(lambda V: smallest_mode(V, T, a, b)[0], (V0 * mpf('0.98'), V0 * mpf('1.02')), solver='anderson')


def volume_at(T, P):
    """Molar volume of the feed's root at T and P (a start for the spinodal search)."""
    a, b = params(T)
    am = pr.attraction(FEED, a, KIJ)
    bm = sum(zi * bi for zi, bi in zip(FEED, b))
    zs = pr.z_roots(am * P / (R * T) ** 2, bm * P / (R * T), mpf('1e-20'))
    return min(zs) * R * T / P


def main():
    T0 = (mpf('-9.92') + mpf('459.67')) / mpf('1.8')
    V0 = volume_at(T0, mpf('2354.5') * mpf('6894.757293168'))
    state = {'V': V0}

    def c_of(T):
        V = spinodal_volume(T, state['V'])
        state['V'] = V
        a, b = params(T)
        return cubic(V, T, a, b)

    Tc = findroot(c_of, (T0 - mpf('0.2'), T0 + mpf('0.2')), solver='anderson', tol=mpf('1e-24'))
    V = spinodal_volume(Tc, state['V'])
    a, b = params(Tc)
    P = pressure(V, Tc, a, b)
    print('critical T', mp.nstr(Tc, 12), 'K =', mp.nstr(Tc * mpf('1.8') - mpf('459.67'), 12), 'F')
    print('critical P', mp.nstr(P / 100000, 12), 'bar =', mp.nstr(P / mpf('6894.757293168'), 12), 'psia')


if __name__ == '__main__':
    main()
