"""The boundary of H2O/C1/N-C10 0.450159/0.047911/0.50193 (Peng-Robinson, the component library's
Tc, Pc and acentric factors, kij 0.48 of methane and 0.5 of decane with water) on the isobar of
663.113 bar, where the P-T trace steps from the water line's row at 648.239 K, 450.835 bar: the
feed is two phases at 611.786 K (where the trace once stopped) and at 682.0 K, one phase at
682.1 K, and its saturation temperature there, where a water-rich phase appears, lies between.
The tangent-plane distances at the stationary points from a water-rich, a methane-rich and
a decane-rich trial (negative: unstable)
and the saturation temperature by Newton's method on (ln K, T), at 40 digits. The volume
translation plays no part: it shifts every ln phi_i of a component by the same c_i P / RT in
every phase, which cancels in the fugacity equalities and the tangent-plane distance."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log, exp  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
COMPS = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011')),
         (mpf('617.7'), mpf('21.1') * 100000, mpf('0.49'))]
KIJ = [[0, mpf('0.48'), mpf('0.5')], [mpf('0.48'), 0, 0], [mpf('0.5'), 0, 0]]
Z = [mpf('0.450159'), mpf('0.047911'), mpf('0.50193')]
P = mpf('663.113') * 100000
WATER = [mpf('0.999'), mpf('0.0005'), mpf('0.0005')]
TRIALS = [WATER, [mpf('0.2'), mpf('0.7'), mpf('0.1')], [mpf('0.01'), mpf('0.01'), mpf('0.98')]]


def phase(x, T, p, root):
    a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40())
    return None, pr_mp.ln_phi_kij(x, T, p, a, b, KIJ, root=root)


def distances(t):
    """The distance from each trial; a trial that runs onto the feed itself ends at 0 (its
    rounding shown as 0)."""
    out = []
    for w in TRIALS:
        d = pr_mp.stationary_distance(phase, Z, mpf(t), P, w)
        out.append(mpf(0) if abs(d) < mpf('1e-30') else d)
    return out


for t in ('611.786', '682.0', '682.1'):
    print(t, 'K: tangent-plane distances', ', '.join(mp.nstr(d, 8) for d in distances(t)))


def residual(v):
    T = v[-1]
    w = [zi * exp(k) for zi, k in zip(Z, v[:-1])]
    s = sum(w)
    ly = phase([wi / s for wi in w], T, P, 0)[1]
    lz = phase(Z, T, P, 0)[1]
    return [k + a - c for k, a, c in zip(v[:-1], ly, lz)] + [s - 1]


v = pr_mp.newton(residual, [log(w / z) for w, z in zip(WATER, Z)] + [mpf('682.04')], mpf('1e-25'), 60)
print('saturation temperature at 663.113 bar:', mp.nstr(v[-1], 12), 'K')
