"""Corners of P-X boundaries where the feed meets two incipient phases that lie on the two roots
of nearly one cubic: methane just above its critical temperature injected into C1/C3/NC10
0.3/0.3/0.4 (Peng-Robinson with the 1979 m above omega = 0.49, kij 0, the constants of the
boundary test's P-X family), where the oil meets a methane-rich liquid and a methane-rich gas at
one mixture and pressure. Solved independently of the program: Newton's method on (ln f, ln P,
ln K of either incipient phase) with the liquid held on the cubic's smallest root and the gas on
its largest (a solve that puts each phase on its root of lower Gibbs energy lets the two
collapse into one), the feed on its root of lower Gibbs energy; 30 digits.

Run: python3 px_two_root_corners.py  (a few seconds). It prints, per temperature, the printed
corner, the independent one and the incipient phases' molecular weights.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log, exp  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 30
COMPS = [(mpf('190.555'), mpf('45.98837') * 100000, mpf('0.01131')),
         (mpf('369.8'), mpf('42.455') * 100000, mpf('0.152')),
         (mpf('617.6'), mpf('21.076') * 100000, mpf('0.49'))]
MW = [16.0425, 44.097, 142.286]
FEED = [mpf('0.3'), mpf('0.3'), mpf('0.4')]
INJ = [mpf(1), mpf(0), mpf(0)]
# Temperature (K), the printed corner (feed mole fraction, bar).
CASES = [('190.565', '0.276039', '43.3498'), ('190.605', '0.276361', '43.3999'),
         ('190.655', '0.276764', '43.4626'), ('190.755', '0.277569', '43.588'),
         ('191.055', '0.279979', '43.966')]
N = 3


def corner(T, f0, p0):
    a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40(), True)

    def ln_phi_on(x, P, which):
        roots = pr_mp.ln_phi_roots(x, T, P, a, b)
        return (roots[0] if which == 'L' else roots[-1])[1]

    def residual(v):
        f, P = exp(v[0]), exp(v[1])
        z = [f * p + (1 - f) * q for p, q in zip(FEED, INJ)]
        lz = pr_mp.ln_phi(z, T, P, a, b)
        out = []
        for off, which in ((2, 'L'), (2 + N, 'V')):
            k = v[off:off + N]
            w = [z[i] * exp(k[i]) for i in range(N)]
            sw = sum(w)
            lx = ln_phi_on([wi / sw for wi in w], P, which)
            out += [k[i] + lx[i] - lz[i] for i in range(N)] + [sw - 1]
        return out

    z = [f0 * p + (1 - f0) * q for p, q in zip(FEED, INJ)]
    liquid = [mpf('0.974'), mpf('0.0243'), mpf('1.4e-3')]
    gas = [mpf('0.9968'), mpf('0.0032'), mpf('4e-7')]
    v = [log(f0), log(p0)] + [log(liquid[i] / z[i]) for i in range(N)] + [log(gas[i] / z[i]) for i in range(N)]
    v = pr_mp.newton(residual, v, mpf('1e-20'), 80, max_step=mpf('0.2'))
    f, P = exp(v[0]), exp(v[1])
    z = [f * p + (1 - f) * q for p, q in zip(FEED, INJ)]
    mws = [sum(z[i] * exp(v[off + i]) * MW[i] for i in range(N)) for off in (2, 2 + N)]
    return f, P, mws, max(abs(r) for r in residual(v))


for t, f_text, p_text in CASES:
    f, P, mws, res = corner(mpf(t), mpf(f_text), mpf(p_text) * 100000)
    print('%s K  printed %s feed, %s bar  independent %s, %s bar  incipient MW %s and %s  (residual %s)' %
          (t, f_text, p_text, mp.nstr(f, 9), mp.nstr(P / 100000, 9), mp.nstr(mws[0], 6), mp.nstr(mws[1], 6),
           mp.nstr(res, 2)))
