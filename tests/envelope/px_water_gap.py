"""The P-X boundary of H2O/CO2/C1 0.728357/0.266199/0.00544485 with methane injected at 534.1 K
(Peng-Robinson, kij 0, the component library's Tc, Pc and acentric factors) around the one-phase
gap between its two two-phase regions: at 0.569 mole fraction injectant the mixture is one phase
from 450 to 2000 bar and two phases at 2200 bar (tangent-plane distances at the stationary points
from a water-rich and a methane-rich trial, 40 digits; negative: unstable), and the saturation
points where a water-rich liquid appears, by Newton's method on (ln K, ln P) from nearby
(pr_mp.saturation): the lower region's lower edge at 0.56 and 0.568, its upper edge at 0.56, and
the upper region's lower edge at 0.56, 0.569 and 0.57. Prints each pressure (bar)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mpmath import mp, mpf, log  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
COMPS = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
         (mpf('304.12'), mpf('73.74') * 100000, mpf('0.225')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011'))]
FEED = [mpf('0.728357'), mpf('0.266199'), mpf('0.00544485')]
FEED = [v / sum(FEED) for v in FEED]
T = mpf('534.1')
WATER = [mpf('0.91'), mpf('0.025'), mpf('0.065')]
GAS = [mpf('0.2'), mpf('0.1'), mpf('0.7')]


def mixture(y):
    y = mpf(y)
    return [(1 - y) * f + (y if i == 2 else 0) for i, f in enumerate(FEED)]


def distances(y, p_bar):
    """The tangent-plane distance from each trial; one that runs onto the mixture itself ends at 0."""
    z = mixture(y)
    a, b = pr_mp.params(COMPS, T, pr_mp.omegas_40())
    out = []
    for trial in (WATER, GAS):
        tm, _ = pr_mp.tangent_plane_minimum(z, T, mpf(p_bar) * 100000, a, b, trial)
        out.append(mpf(0) if abs(tm) < mpf('1e-25') else tm)
    return out


for p in ('450', '1000', '2000', '2200'):
    print('0.569 at', p, 'bar: distances', ', '.join(mp.nstr(d, 6) for d in distances('0.569', p)))


def point(y, p_bar, incipient, what):
    z = mixture(y)
    lnk = [log(mpf(w) / zi) for w, zi in zip(incipient, z)]
    p, _ = pr_mp.saturation(COMPS, pr_mp.omegas_40(), z, T, mpf(p_bar) * 100000, lnk)
    print(y, what + ':', mp.nstr(p / 100000, 12), 'bar')


point('0.56', '419.974', ['0.95', '0.015', '0.035'], 'lower region, lower edge')
point('0.568', '548.045', ['0.95', '0.015', '0.035'], 'lower region, lower edge')
point('0.56', '1200.33', ['0.92', '0.0224', '0.0578'], 'lower region, upper edge')
point('0.56', '1579.04', ['0.91', '0.0246', '0.0656'], 'upper region, lower edge')
point('0.569', '2190.09', ['0.902', '0.0257', '0.0722'], 'upper region, lower edge')
point('0.57', '2238.87', ['0.902', '0.0257', '0.0725'], 'upper region, lower edge')
