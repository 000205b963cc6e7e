# Pure water at 350 K (Peng-Robinson 1979, no volume translation; the component library's Tc
# 647.14 K, Pc 220.64 bar, w 0.344), with Tc as given and multiplied by 0.99: the vapour
# pressure (equal fugacities of the two roots) and the liquid's volume at 100 and 50 bar
# relative to the saturated liquid's, at 40 digits.
# Checks the e2e case regression_extreme_measurements: the basis pressures 0.385954 and
# 0.447908 bar and the relative volumes 0.99804, 0.99901 (KX 1) and 0.99797, 0.99898 (KX 0.99).
# Run: python3 water_relative_volumes.py (a second).
import os
import sys
from mpmath import mp, mpf, log, exp, findroot

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr

mp.dps = 40
R = pr.gas_constant()
T = mpf(350)
for factor in ('1', '0.99'):
    a, b = pr.params([(mpf('647.14') * mpf(factor), mpf('220.64') * 100000, mpf('0.344'))], T, pr.omegas_40())

    def roots(P):
        return pr.ln_phi_roots([mpf(1)], T, P, a, b)

    def equal_fugacities(ln_p):
        r = roots(exp(ln_p))
        return r[0][1][0] - r[-1][1][0]

    p_sat = exp(findroot(equal_fugacities, log(mpf(40000))))
    v_sat = roots(p_sat)[0][0] * R * T / p_sat
    line = ['Tc x %s: vapour pressure %s bar' % (factor, mp.nstr(p_sat / 100000, 8))]
    for bar in (100, 50):
        P = mpf(bar) * 100000
        line.append('relative volume at %d bar %s' % (bar, mp.nstr(roots(P)[0][0] * R * T / P / v_sat, 8)))
    print(', '.join(line))
