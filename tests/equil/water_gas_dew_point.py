# The dew point of water, CO2 and methane 40/50/10 at 190.5 K (Peng-Robinson 1979, kij 0, no
# volume translation; the component library's data: H2O Tc 647.14 K, Pc 220.64 bar, w 0.344;
# CO2 304.12 K, 73.74 bar, 0.225; C1 190.56 K, 45.99 bar, 0.011), by Newton's method on ln K
# and ln P (equal fugacities of the incipient liquid and the feed, each on its root of least
# Gibbs energy, and the liquid's mole fractions summing to 1) at 40 digits, from the point the
# program prints. The incipient liquid is nearly pure water, so the dew pressure is close to
# water's vapour pressure over its 0.4 fraction in the gas.
# Checks the e2e case segregation_ungradable_level and the unit tests of cell_calculations_test
# (1.00914543e-6 bar; K-values 0.4, 1.9425725e10, 3.2966566e14).
# Run: python3 water_gas_dew_point.py (a few seconds).
import os
import sys
from mpmath import mp, mpf, log

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr

mp.dps = 40
COMPS = [(mpf('647.14'), mpf('220.64') * 100000, mpf('0.344')),
         (mpf('304.12'), mpf('73.74') * 100000, mpf('0.225')),
         (mpf('190.56'), mpf('45.99') * 100000, mpf('0.011'))]
Z = [mpf('0.4'), mpf('0.5'), mpf('0.1')]
T = mpf('190.5')

# ln(x_i / z_i) of the incipient liquid from the program's K-values, and its pressure (Pa).
start = [log(1 / mpf('0.4')), -log(mpf('1.94257e10')), -log(mpf('3.29666e14'))]
P, ln_w = pr.saturation(COMPS, pr.omegas_40(), Z, T, mpf('0.100915'), start)
print('dew point at 190.5 K: %s bar' % mp.nstr(P / 100000, 12))
print('K-values y/x:', ', '.join(mp.nstr(1 / mp.exp(v), 8) for v in ln_w))
