# The one-phase stages of stage_engine_test.cpp ("OnePhaseLabels"), at 40 digits: the real
# roots of the cubic in Z of the feed at each stage's conditions, and which phase a single root
# stands for.
#
# A single real root names the phase by the equation's critical volume: vapour-like when the
# molar volume exceeds that of the critical point of a fluid of the same b, v_c = (Z_c /
# Omega_b) b (Redlich-Kwong: Z_c = 1/3; Peng-Robinson: Z_c the root of the critical cubic), i.e.
# when Z > (Z_c / Omega_b) B. FLASH names a single phase so. The cubic's inflection point is the
# other rule, the phase label (Redlich-Kwong: Z = 1/3): at 350.1 and 165.2 bar below, the
# compressed liquid's root lies below the critical volume but above the inflection point.
#
# 1. Methane/propane 0.5/0.5, original Redlich-Kwong (kij 0, no volume translation; C1
#    190.555 K, 45.98837 bar; C3 369.8 K, 42.455 bar) at 317.74 K: 350.1, 165.2, 16.85, 10 bar.
# 2. CO2/n-decane 60/40, Peng-Robinson (kij 0.1; the library's CO2 304.12 K, 73.74 bar, w 0.225;
#    n-C10 617.7 K, 21.1 bar, w 0.49, where the 1977 and 1979 m(w) agree) at 250 K and 100 bar,
#    far above its bubble point (16.06 bar, tests/equil/co2_decane_saturation.py): also the
#    smallest tangent-plane distance of the feed over trial compositions x(CO2) = k/1000,
#    k = 1 .. 999, which is not negative (the feed is stable: one phase).
# Run: python3 one_phase_labels.py (a few seconds). Nothing of the program is imported.
import os
import sys
from mpmath import mp, mpf, log, polyroots

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr

mp.dps = 40


def real_roots(coefficients):
    return sorted(mp.re(r) for r in polyroots(coefficients, maxsteps=200, extraprec=200) if abs(mp.im(r)) < mpf(10) ** -30)


def describe(label, roots, B, zc_over_ob, inflection=None):
    line = '%s: %d real root(s)' % (label, len(roots))
    if len(roots) != 1:
        return line + ': ' + ', '.join(mp.nstr(r, 12) for r in roots)
    z = roots[0]
    ratio = z / (zc_over_ob * B)
    line += ', Z %s, Z / Z_c(B) %s, %s by volume' % (mp.nstr(z, 12), mp.nstr(ratio, 8),
                                                     'vapour-like' if ratio > 1 else 'liquid-like')
    if inflection is not None:
        line += ', %s by inflection' % ('vapour-like' if z > inflection else 'liquid-like')
    return line


R = pr.gas_constant()

# 1. Redlich-Kwong methane/propane.
T = mpf('317.74')
comps = [(mpf('190.555'), mpf('4598837'), mpf('0.01131')), (mpf('369.8'), mpf('4245500'), mpf('0.152'))]
x = [mpf('0.5'), mpf('0.5')]
a_i, b_i = pr.rk_params(comps, T)
_, omega_b = pr.rk_omegas()
kij0 = [[0, 0], [0, 0]]
am, bm = pr.attraction(x, a_i, kij0), sum(xi * bi for xi, bi in zip(x, b_i))
for bar in ('350.1', '165.2', '16.85', '10'):
    P = mpf(bar) * 100000
    A, B = am * P / (R * T) ** 2, bm * P / (R * T)
    roots = real_roots([1, -1, A - B - B * B, -A * B])
    print(describe('RK C1/C3 %s bar' % bar, roots, B, 1 / (3 * omega_b), mpf(1) / 3))

# 2. Peng-Robinson CO2/n-decane.
T, P = mpf(250), mpf('100e5')
comps = [(mpf('304.12'), mpf('73.74e5'), mpf('0.225')), (mpf('617.7'), mpf('21.1e5'), mpf('0.49'))]
kij = [[0, mpf('0.1')], [mpf('0.1'), 0]]
z_feed = [mpf('0.6'), mpf('0.4')]
omega_ab = pr.omegas_40()
a_i, b_i = pr.params(comps, T, omega_ab)
# The critical compressibility: the triple root of the cubic at A = Omega_a, B = Omega_b,
# a third of the roots' sum 1 - Omega_b.
zc = (1 - omega_ab[1]) / 3
am, bm = pr.attraction(z_feed, a_i, kij), sum(zi * bi for zi, bi in zip(z_feed, b_i))
A, B = am * P / (R * T) ** 2, bm * P / (R * T)
print(describe('PR CO2/nC10 250 K 100 bar', real_roots(pr.cubic_coefficients(A, B)), B, zc / omega_ab[1]))
ln_phi_z = pr.ln_phi_kij(z_feed, T, P, a_i, b_i, kij)
d = [log(zi) + l for zi, l in zip(z_feed, ln_phi_z)]
smallest = None
for k in range(1, 1000):
    w = [mpf(k) / 1000, 1 - mpf(k) / 1000]
    lw = pr.ln_phi_kij(w, T, P, a_i, b_i, kij)
    tpd = sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lw, d))
    if smallest is None or tpd < smallest[0]:
        smallest = (tpd, w[0])
print('  smallest tangent-plane distance %s at x(CO2) %s' % (mp.nstr(smallest[0], 6), mp.nstr(smallest[1], 4)))
