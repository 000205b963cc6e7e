"""Where the feed and the incipient phase trade names between two rows of P-X traces, independent
of the program: the points that the rows of env_px_injection_test.cpp's label-swap cases show
(boundary_rows.py found each of them unexplained once).

Peng-Robinson (the 1978/1979 m(omega) above omega = 0.49, as the program's PR), 30 digits:

- a phase inversion: the mixture f of the oil with the injection gas and the pressure where the
  saturation point's incipient phase and the feed have one mass density (each on its root of lower
  Gibbs energy), with the saturation conditions  ln K_i + ln phi_i(w) - ln phi_i(z) = 0,  sum w = 1;
  started from the stationary point of the tangent-plane distance of a heavy trial phase at a
  state just inside the two-phase region (read off the program's neighbouring rows);
  - impure CO2 (CO2/N2/C1 0.90/0.05/0.05) into the heavy oil of px_flue_gas.py at 345 K;
  - CO2 into the oil N2/CO2/C1/C2/C3/NC4/NC5/C7-12/C13-22/C23+ 0.003/0.012/0.20/0.08/0.08/0.07/
    0.055/0.20/0.18/0.12 (C7+ 50 mol %, MW 258) at 360 K, with the heavy oil's interaction
    parameters (NC5 as NC4);
- a critical point on a nose: CO2 0.05 K above its critical temperature into C1/C2/C3/NC10
  0.80/0.08/0.06/0.06 (kij 0, pr_mp.COMPONENTS) at 304.18 K (pr_mp.critical_point_on_line, 60
  digits).

Run: python3 px_label_swaps.py  (some fifteen seconds). It prints
    impure CO2 into the heavy oil at 345 K: phase inversion feed 0.0005696046861, 326.5202001 bar
    CO2 into the oil of C7+ 50 mol % at 360 K: phase inversion feed 0.001526251457, 306.0181893 bar
    CO2 into C1/C2/C3/NC10 at 304.18 K: critical feed 0.000859252374573 P 73.8966627499 bar
"""
from mpmath import mp, mpf, log, exp, findroot

import pr_mp as pr

mp.dps = 30
HEAVY = {'N2': ('28.014', '126.2', '33.9439', '0.0377'), 'CO2': ('44.01', '304.13', '73.773', '0.225'),
         'C1': ('16.0425', '190.555', '45.98837', '0.01131'), 'C2': ('30.07', '305.4', '48.839', '0.098'),
         'C3': ('44.097', '369.8', '42.455', '0.152'), 'NC4': ('58.124', '425.2', '37.997', '0.193'),
         'NC5': ('72.151', '469.6', '33.741', '0.251'), 'C7-12': ('125.0', '590.0', '26.0', '0.38'),
         'C13-22': ('230.0', '740.0', '16.5', '0.70'), 'C23+': ('520.0', '960.0', '8.5', '1.25')}
# N2, CO2 and C1 with each other and with the rest (the rest with each other 0).
BIPS = {('N2', 'CO2'): '-0.017', ('N2', 'C1'): '0.031', ('CO2', 'C1'): '0.105', ('N2', 'C2'): '0.052',
        ('CO2', 'C2'): '0.13', ('N2', 'C3'): '0.085', ('CO2', 'C3'): '0.125', ('N2', 'NC4'): '0.1',
        ('CO2', 'NC4'): '0.115', ('N2', 'NC5'): '0.1', ('CO2', 'NC5'): '0.115', ('N2', 'C7-12'): '0.1',
        ('CO2', 'C7-12'): '0.115', ('C1', 'C7-12'): '0.035', ('N2', 'C13-22'): '0.1', ('CO2', 'C13-22'): '0.115',
        ('C1', 'C13-22'): '0.045', ('N2', 'C23+'): '0.1', ('CO2', 'C23+'): '0.115', ('C1', 'C23+'): '0.06'}


def phase_inversion(names, feed, gas, T, f0, p0_bar, start_bar):
    n = len(names)
    comps = [(mpf(HEAVY[c][1]), mpf(HEAVY[c][2]) * 100000, mpf(HEAVY[c][3])) for c in names]
    mw = [mpf(HEAVY[c][0]) for c in names]
    kij = [[mpf(0)] * n for _ in range(n)]
    for (p, q), v in BIPS.items():
        if p in names and q in names:
            i, j = names.index(p), names.index(q)
            kij[i][j] = kij[j][i] = mpf(v)
    feed = [mpf(x) for x in feed]
    feed = [x / sum(feed) for x in feed]
    gas = [mpf(x) for x in gas]
    T = mpf(T)
    a, b = pr.params(comps, T, pr.omegas_40(), True)

    def phase(x, P):
        roots = pr.ln_phi_kij_roots(x, T, P, a, b, kij)
        return min(roots, key=lambda r: sum(xi * li for xi, li in zip(x, r[1])))

    def mix(f):
        return [f * p + (1 - f) * q for p, q in zip(feed, gas)]

    def residual(f, lp, *lk):
        P = exp(lp) * 100000
        z = mix(f)
        w = [z[i] * exp(lk[i]) for i in range(n)]
        (zz, lz), (zw, lw) = phase(z, P), phase(w, P)
        density = log(sum(wi * m for wi, m in zip(w, mw)) / zw) - log(sum(zi * m for zi, m in zip(z, mw)) / zz)
        return [lk[i] + lw[i] - lz[i] for i in range(n)] + [sum(w) - 1, density]

    z = mix(mpf(f0))
    P = mpf(start_bar) * 100000
    lz = phase(z, P)[1]
    heavy = [i for i in range(n) if comps[i][0] > 500]
    w = [z[i] * (mpf(100) if i in heavy else mpf('0.01')) for i in range(n)]
    w = [x / sum(w) for x in w]
    for _ in range(2000):
        lw = phase(w, P)[1]
        W = [exp(log(z[i]) + lz[i] - lw[i]) for i in range(n)]
        w = [x / sum(W) for x in W]
    sol = findroot(residual, [mpf(f0), log(mpf(p0_bar))] + [log(w[i] / z[i]) for i in range(n)], tol=mpf('1e-25'),
                   maxsteps=60)
    return sol[0], exp(sol[1])


if __name__ == '__main__':
    nine = ['N2', 'CO2', 'C1', 'C2', 'C3', 'NC4', 'C7-12', 'C13-22', 'C23+']
    f, p = phase_inversion(nine, '0.002 0.01 0.22 0.03 0.03 0.03 0.18 0.25 0.248'.split(),
                           ['0.05', '0.9', '0.05'] + ['0'] * 6, 345, '5.7e-4', '326.5', '320')
    print('impure CO2 into the heavy oil at 345 K: phase inversion feed %s, %s bar' % (mp.nstr(f, 10), mp.nstr(p, 10)))
    ten = ['N2', 'CO2', 'C1', 'C2', 'C3', 'NC4', 'NC5', 'C7-12', 'C13-22', 'C23+']
    f, p = phase_inversion(ten, '0.003 0.012 0.2 0.08 0.08 0.07 0.055 0.2 0.18 0.12'.split(),
                           ['0', '1'] + ['0'] * 8, 360, '1.526e-3', '306.0', '300')
    print('CO2 into the oil of C7+ 50 mol %% at 360 K: phase inversion feed %s, %s bar' % (mp.nstr(f, 10),
                                                                                        mp.nstr(p, 10)))
    mp.dps = 60
    comps = pr.table('C1 C2 C3 NC10 CO2')
    feed = [mpf('0.8'), mpf('0.08'), mpf('0.06'), mpf('0.06'), mpf(0)]
    y, p = pr.critical_point_on_line(comps, pr.omegas_40(), None, feed, [0, 0, 0, 0, mpf(1)], mpf('304.18'),
                                     1 - mpf('8.6e-4'), mpf('0.000094'), True)
    print('CO2 into C1/C2/C3/NC10 at 304.18 K: critical feed %s P %s bar' % (mp.nstr(1 - y, 12), mp.nstr(p / 100000, 12)))
