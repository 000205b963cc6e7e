# Critical points from the criticality conditions of the Helmholtz energy: the smallest eigenvalue
# of the composition Hessian at constant T and V is zero and the cubic form along its eigenvector
# vanishes. Peng-Robinson (the 1979 m(w) above w = 0.49); a volume translation moves no critical
# temperature or pressure, only the translated Z. 40-digit arithmetic (mpmath), finite
# differences; independent of the program's saturation searches.
#   - the six-component fluid of tests/e2e/envelope_pt_all_plots (kij = 0, no translation);
#   - the reservoir oil RESOIL of examples/oil_model.inc (its interaction parameters and
#     translations): its P-T envelope in examples/envelopes.dat;
#   - at 100 C, on the line (1 - y) RESOIL + y GASCAP: its P-X diagram there.
# It prints
#   six-component: 432.805036293 K, 152.181444713 bar = 2207.20524656 psia, Z 0.663615564
#   RESOIL: 727.968959766 K, 115.845511026 bar, Z 0.8334796799, translated Z 0.7923405319
#   P-X: y 0.849044947754, 434.074406022 bar, Z 1.153790011, translated Z 1.151646291
# Run: python3 oil_critical_points.py  (about two minutes)
import os
from mpmath import mp, mpf, findroot

import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()
HERE = os.path.dirname(os.path.abspath(__file__))


def read_model():
    path = os.path.join(HERE, '..', '..', 'examples', 'oil_model.inc')
    with open(path) as f:
        lines = [l.split(';')[0].split() for l in f if l.strip() and not l.startswith('!')]
    start = lines.index(['CHAR', 'OIL']) + 3
    end = lines.index(['BIPS', 'N2-C1', 'CO2'])
    table = lines[start:end]
    names = [row[0] for row in table]
    comps = [(mpf(row[2]), mpf(row[3]) * mpf(10) ** 5, mpf(row[4])) for row in table]
    k = [[mpf(0)] * len(names) for _ in names]
    for row in lines[end + 1:lines.index(['END'])]:
        for col, v in zip(('N2-C1', 'CO2'), row[1:]):
            i, j = names.index(row[0]), names.index(col)
            k[i][j] = k[j][i] = mpf(v)
    mixtures = {row[1]: [mpf(e) for e in row[2:]] for row in lines if row[0] == 'QMIX'}
    return comps, k, mixtures, [mpf(row[5]) for row in table]


comps, kij, mixtures, vt = None, None, None, None


def use(fluid_comps, fluid_kij, fluid_vt):
    global comps, kij, vt
    comps, kij, vt = fluid_comps, fluid_kij, fluid_vt


oil_comps, oil_kij, mixtures, oil_vt = read_model()


def normalised(v):
    s = sum(v)
    return [e / s for e in v]


oil = normalised(mixtures['RESOIL'])
gas = normalised(mixtures['GASCAP'])
OMEGAS = pr.omegas()


def params(T):
    return pr.params(comps, T, OMEGAS, m_1979=True)


def helm(T, ab, n, V):
    # A/(RT) at T, V, up to terms linear in n.
    return pr.helmholtz(n, V, T, ab[0], ab[1], kij)


def lam_min(T, n, V):
    ab = params(T)
    return pr.smallest_mode(lambda m: helm(T, ab, m, V), n, mpf('1e-12'))


def cubic(T, n, V):
    ab = params(T)
    _, u = lam_min(T, n, V)
    return pr.cubic_form(lambda m: helm(T, ab, m, V), n, u, mpf('1e-8'))


def pressure(T, n, V):
    ab = params(T)
    return pr.pressure_fd(lambda v: helm(T, ab, n, v), V, T, mpf('1e-12'))


def spinodal_V(T, n, bracket):
    return findroot(lambda V: lam_min(T, n, V)[0], bracket, solver='anderson')


def critical(T0, bracket, n_of, vary):
    """The critical point along 'vary' ('T' with n fixed, or 'y' at fixed T0); the spinodal's
    volume within bracket."""
    state = {}

    def C(x):
        T, n = (x, n_of(None)) if vary == 'T' else (T0, n_of(x))
        state['V'] = spinodal_V(T, n, bracket)
        return cubic(T, n, state['V'])

    return state, C


def z_factors(T, n, V, P):
    """Z of the equation of state and Z with the volume translation c_i = vt_i b_i."""
    b = params(T)[1]
    c = sum(ni * ti * bi for ni, ti, bi in zip(n, vt, b))
    return P * V / (R * T), P * (V - c) / (R * T)


def report(label, T, n, V):
    P = pressure(T, n, V)
    zr, zt = z_factors(T, n, V, P)
    print(label, 'T', mp.nstr(T, 12), 'K =', mp.nstr(T - mpf('273.15'), 10), 'C =',
          mp.nstr((T - mpf('273.15')) * 9 / 5 + 32, 10), 'F, P', mp.nstr(P / 10 ** 5, 12), 'bar =',
          mp.nstr(P / mpf('6894.757293168361'), 12), 'psia, Z', mp.nstr(zr, 10), 'translated Z', mp.nstr(zt, 10))


# The six-component fluid of tests/e2e/envelope_pt_all_plots (C1 C2 C3 NC4 NC5 NC10, kij = 0,
# no translation), feed 0.5 C1 and 0.1 of each other.
use(pr.table('C1 C2 C3 NC4 NC5 NC10'), [[mpf(0)] * 6 for _ in range(6)], [mpf(0)] * 6)
six = [mpf('0.5')] + [mpf('0.1')] * 5
state, C = critical(None, (mpf('1.4e-4'), mpf('1.6e-4')), lambda _: six, 'T')
Tc = findroot(C, (mpf('432.80'), mpf('432.81')), solver='anderson')
C(Tc)
report('six-component critical point:', Tc, six, state['V'])

# P-T: RESOIL alone.
use(oil_comps, oil_kij, oil_vt)
state, C = critical(None, (mpf('4e-4'), mpf('5e-4')), lambda _: oil, 'T')
Tc = findroot(C, (mpf('727.9'), mpf('728.0')), solver='anderson')
C(Tc)
report('RESOIL critical point:', Tc, oil, state['V'])

# P-X at 100 C: (1 - y) RESOIL + y GASCAP.
T = mpf('373.15')
mix = lambda y: [(1 - y) * o + y * g for o, g in zip(oil, gas)]
state, C = critical(T, (mpf('8e-5'), mpf('9e-5')), mix, 'y')
yc = findroot(C, (mpf('0.8490'), mpf('0.8491')), solver='anderson')
C(yc)
print('P-X critical point at 100 C: y', mp.nstr(yc, 12), '(feed', mp.nstr(1 - yc, 12), ')')
report('  ', T, mix(yc), state['V'])
