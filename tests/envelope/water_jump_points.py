"""The saturation points of H2O/N-C10/C1 50/30/20 (Peng-Robinson, kij 0, the component library's
Tc, Pc and acentric factors) at 518.074185 K, where the P-T boundary jumps from the bubble point
of the hydrocarbon-rich liquid to the dew point of water, and at 518.040807 K on the water's dew
branch: Newton's method at 40 digits from nearby incipient compositions (pr_mp.saturation).
Prints each pressure (bar) and the incipient phase's molecular weight."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log, exp  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
COMPS = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
         (mpf('617.7'), mpf('21.1') * 100000, mpf('0.49')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011'))]
MW = [mpf('18.015'), mpf('142.285'), mpf('16.043')]
Z = [mpf('0.5'), mpf('0.3'), mpf('0.2')]


def point(t, p_bar, incipient):
    lnk = [log(mpf(w) / z) for w, z in zip(incipient, Z)]
    p, lk = pr_mp.saturation(COMPS, pr_mp.omegas_40(), Z, mpf(t), mpf(p_bar) * 100000, lnk)
    w = [z * exp(l) for z, l in zip(Z, lk)]
    s = sum(w)
    mw = sum(wi / s * m for wi, m in zip(w, MW))
    print(t, 'K:', mp.nstr(p / 100000, 12), 'bar, incipient MW', mp.nstr(mw, 8))


point('518.074185', '100.86', ['0.45', '0.11', '0.44'])    # bubble point
point('518.074185', '144.9', ['0.998', '0.001', '0.001'])  # dew point (water incipient)
point('518.040807', '144.6', ['0.998', '0.001', '0.001'])  # dew point
