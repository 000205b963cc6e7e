"""Critical points and corners of the noses of P-X envelopes next to an injectant just above its
critical temperature, independent of the program.

Peng-Robinson (the 1979 m(omega) above omega = 0.49, as the program's PR), kij = 0, the
component tables of env_px_nose_test.cpp: C1, C2, C3, NC4, NC5, NC10, CO2, N2 from the tests'
table (critical pressures in bar), IC4, NC7, NC8, NC12 and BZ with the constants of the program's
library (I-C4, N-C7, N-C8, N-C12, Benzene), P18 (MW 250, 745 K, 13.5 bar, omega 0.80), and
C1/N-C10 with the library's constants of both.

- The critical point on the line from the feed to the pure injectant: the criticality conditions
  of the Helmholtz energy (pr_mp.critical_point_on_line: Newton's method on the mixture and the
  volume, 60 digits).
- A corner (two incipient phases of one mixture at one pressure, a three-phase point):
  pr_mp.three_phase_point_on_line (30 digits), started from the stationary points of the
  tangent-plane distance of a heavy liquid and of the light phase next to it
  (px_same_mixture_points.corner; on the nose's dew points the light phase is the methane-rich
  liquid, from a trial three times as rich in every component but methane).
- The rows of the nose of C1/C3/NC10 0.3/0.3/0.4 with CO2 at 304.2 K (tests/e2e/envelope_px_nose_tip):
  a few of its dew and bubble points by pr_mp.saturation from the light and the heavy side's
  stationary points next to each.

Run: python3 px_nose_corners.py  (about three minutes). It prints
  heavy oil CO2 304.14 K: critical feed 5.47520207e-6 P 73.78527578 bar
  heavy oil C2 305.41 K: critical feed 4.916826613e-6 P 48.84649564 bar
  gas C1 190.605 K: critical feed 0.0002164855864 P 46.03598023 bar
  gas C1 190.605 K: corner feed 0.001811617272 P 45.58237381 bar
  gas CO2 304.18 K: critical feed 0.01557241296 P 74.66632336 bar
  gas CO2 304.18 K: critical feed 0.09405391027 P 79.18334413 bar
  C1/C2/NC7/NC12 CO2 304.63 K: critical feed 0.0005031084737 P 74.35680022 bar
  CO2/C1/BZ/NC12 CO2 304.33 K: critical feed 0.0002055145215 P 74.00815783 bar
  C1/C3/NC10 C1 190.625 K: critical feed 2.855506772e-5 P 46.06823452 bar
  C1/C3/NC10 C1 190.625 K: corner feed 3.423124352e-5 P 46.05650952 bar
  C1/C3/NC10 C1 190.625 K: corner feed 7.934714555e-5 P 46.05346932 bar
  six oil C1 190.64 K: critical feed 9.54665869e-5 P 46.07969394 bar
  six oil C1 190.64 K: corner feed 0.0001248867097 P 46.05877197 bar
  six oil C1 190.64 K: corner feed 0.0003911478876 P 46.0346878 bar
  C1/N-C10 C1 190.65 K: critical feed 2.256886932e-5 P 46.09486274 bar
  C1/N-C10 C1 190.65 K: corner feed 2.198910058e-5 P 46.08928219 bar
  C1/N-C10 C1 190.65 K: corner feed 3.92881992e-5 P 46.08928219 bar
  C1/N-C10 C1 190.655 K: critical feed 2.385489861e-5 P 46.10071301 bar
  C1/N-C10 C1 190.655 K: corner feed 2.263966171e-5 P 46.09617951 bar
  C1/N-C10 C1 190.655 K: corner feed 3.820779368e-5 P 46.09617951 bar
  C1/C3/NC10 C1 190.68 K: critical feed 5.168135643e-5 P 46.13128626 bar
  C1/C3/NC10 C1 190.68 K: corner feed 5.00755325e-5 P 46.13126285 bar
  C1/C3/NC10 C1 190.68 K: corner feed 5.49912496e-5 P 46.13092751 bar
  C1/N-C10 C1 190.66 K: critical feed 2.514448918e-5 P 46.10656591 bar
  C1/N-C10 C1 190.66 K: corner feed 2.339148851e-5 P 46.10307754 bar
  C1/N-C10 C1 190.66 K: corner feed 3.702681368e-5 P 46.10307754 bar
  nose tip CO2 304.2 K: feed 0.00018 dew point 73.80370655 bar
  nose tip CO2 304.2 K: feed 0.00018 bubble point 73.83026068 bar
  nose tip CO2 304.2 K: feed 0.00016 dew point 73.81513844 bar
  nose tip CO2 304.2 K: feed 0.00012 dew point 73.83701997 bar
  nose tip CO2 304.2 K: feed 0.00011 dew point 73.84238928 bar
  nose tip CO2 304.2 K: feed 0.0001 dew point 73.84795799 bar
  nose tip CO2 304.2 K: feed 0.0001 bubble point 73.85123065 bar
  nose tip CO2 304.2 K: feed 0.0002 bubble point 73.82502525 bar
(the binary's two corners lie at its one three-phase pressure of the temperature; at C1/C3/NC10's
190.68 K the nose is a little short of shrinking to nothing, its corners next to its critical point).
"""
from mpmath import mp, mpf, log

import pr_mp as pr
from px_same_mixture_points import corner

ROWS = {
    'N2': ('126.2', '33.98', '0.037'), 'CO2': ('304.13', '73.773', '0.225'),
    'C1': ('190.555', '45.98837', '0.01131'), 'C2': ('305.4', '48.839', '0.098'),
    'C3': ('369.8', '42.455', '0.152'), 'NC4': ('425.2', '37.997', '0.193'),
    'NC5': ('469.6', '33.741', '0.251'), 'NC10': ('617.6', '21.076', '0.49'),
    'IC4': ('407.85', '36.4', '0.186'), 'NC7': ('540.2', '27.4', '0.35'), 'NC8': ('568.7', '24.9', '0.399'),
    'NC12': ('658', '18.2', '0.576'), 'BZ': ('562.05', '48.95', '0.21'), 'P18': ('745', '13.5', '0.80'),
    'LC1': ('190.56', '45.99', '0.011'), 'N-C10': ('617.7', '21.1', '0.49'),
}


def fluid(names, amounts, injectant):
    """The component table, the feed and the pure injectant (its column appended when the feed's
    names lack it), at 60 digits (the criticality Newton method from constants rounded to 30 digits
    can stop on a point that is none)."""
    mp.dps = 60
    names = names.split()
    amounts = [mpf(x) for x in amounts.split()]
    if injectant not in names:
        names.append(injectant)
        amounts.append(mpf(0))
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (ROWS[n] for n in names)]
    feed = [x / sum(amounts) for x in amounts]
    inj = [mpf(1) if n == injectant else mpf(0) for n in names]
    return comps, feed, inj


def critical(name, names, amounts, injectant, T, f0, V0):
    comps, feed, inj = fluid(names, amounts, injectant)
    y, p = pr.critical_point_on_line(comps, pr.omegas(), None, feed, inj, mpf(T), 1 - mpf(f0), mpf(V0), True)
    mp.dps = 30
    print('%s %s %s K: critical feed %s P %s bar' % (name, injectant.lstrip('L'), T, mp.nstr(1 - y, 10),
                                                    mp.nstr(p / 100000, 10)))


def corner_point(name, names, amounts, injectant, T, f, P, P_light, dew_side):
    comps, feed, inj = fluid(names, amounts, injectant)
    mp.dps = 30
    f_c, p_c = corner(comps, feed, inj, mpf(T), f, P, P_light, dew_side)
    print('%s %s %s K: corner feed %s P %s bar' % (name, injectant.lstrip('L'), T, mp.nstr(f_c, 10),
                                                  mp.nstr(p_c, 10)))


def nose_tip_rows():
    """Dew and bubble points of the nose of C1/C3/NC10 with CO2 at 304.2 K."""
    comps, feed, inj = fluid('C1 C3 NC10', '0.3 0.3 0.4', 'CO2')
    T = mpf('304.2')
    mp.dps = 30
    a, b = pr.params(comps, T, pr.omegas_40())
    for f, P, kind in [('1.8e-4', '73.80', 'dew'), ('1.8e-4', '73.825', 'bubble'), ('1.6e-4', '73.812', 'dew'),
                       ('1.2e-4', '73.836', 'dew'), ('1.1e-4', '73.842', 'dew'), ('1e-4', '73.848', 'dew'), ('1e-4', '73.851', 'bubble'),
                       ('2e-4', '73.825', 'bubble')]:
        z = [mpf(f) * p + (1 - mpf(f)) * q for p, q in zip(feed, inj)]
        # The stationary point of the incipient phase's side: a liquid richer in the oil, or a
        # vapour poorer in it.
        trial = ([z[0], z[1] * 3, z[2] * 20, z[3]] if kind == 'dew' else [z[0] * mpf('1.2'), z[1] / 3, z[2] / 20, z[3]])
        _, w = pr.tangent_plane_minimum(z, T, mpf(P) * 100000, a, b, trial, 2000)
        p_sat, _ = pr.saturation(comps, pr.omegas_40(), z, T, mpf(P) * 100000, [log(wi / zi) for wi, zi in zip(w, z)])
        print('nose tip CO2 304.2 K: feed %s %s point %s bar' % (mp.nstr(mpf(f), 6), kind, mp.nstr(p_sat / 100000, 10)))


if __name__ == '__main__':
    heavy = ('N2 C3 IC4 NC8 P18', '0.02 0.20 0.18 0.35 0.25')
    critical('heavy oil', *heavy, 'CO2', '304.14', '5.47e-6', '0.000094')
    critical('heavy oil', *heavy, 'C2', '305.41', '4.9e-6', '0.000145')
    gas = ('C1 C2 C3 NC7', '0.70 0.15 0.10 0.05')
    critical('gas', *gas, 'C1', '190.605', '2.16e-4', '0.000103')
    corner_point('gas', *gas, 'C1', '190.605', '1.81162e-3', '45.5824', '45.59', True)
    # CO2 into the gas 0.05 K above its critical temperature: two critical mixtures.
    critical('gas', *gas, 'CO2', '304.18', '0.01557', '0.000105')
    critical('gas', *gas, 'CO2', '304.18', '0.0937', '0.000094')
    critical('C1/C2/NC7/NC12', 'C1 C2 NC7 NC12', '0.3 0.1 0.3 0.3', 'CO2', '304.63', '5.03e-4', '0.000094')
    critical('CO2/C1/BZ/NC12', 'CO2 C1 BZ NC12', '0.1 0.3 0.3 0.3', 'CO2', '304.33', '2.05e-4', '0.000094')
    oil = ('C1 C3 NC10', '0.3 0.3 0.4')
    critical('C1/C3/NC10', *oil, 'C1', '190.625', '2.855e-5', '0.000103')
    corner_point('C1/C3/NC10', *oil, 'C1', '190.625', '3.42312e-5', '46.0565', '46.058', True)
    corner_point('C1/C3/NC10', *oil, 'C1', '190.625', '7.93471e-5', '46.0535', '46.05', False)
    six = ('C1 C2 C3 NC4 NC5 NC10', '0.5 0.1 0.1 0.1 0.1 0.1')
    critical('six oil', *six, 'C1', '190.64', '9.5e-5', '0.000103')
    corner_point('six oil', *six, 'C1', '190.64', '1.24887e-4', '46.0588', '46.061', True)
    corner_point('six oil', *six, 'C1', '190.64', '3.91148e-4', '46.0347', '46.03', False)
    binary = ('LC1 N-C10', '0.3 0.7')
    critical('C1/N-C10', *binary, 'LC1', '190.65', '2.25e-5', '0.000103')
    corner_point('C1/N-C10', *binary, 'LC1', '190.65', '2.19891e-5', '46.0893', '46.091', True)
    corner_point('C1/N-C10', *binary, 'LC1', '190.65', '3.92882e-5', '46.0893', '46.087', False)
    critical('C1/N-C10', *binary, 'LC1', '190.655', '2.38e-5', '0.000103')
    corner_point('C1/N-C10', *binary, 'LC1', '190.655', '2.26397e-5', '46.0962', '46.0965', True)
    corner_point('C1/N-C10', *binary, 'LC1', '190.655', '3.82078e-5', '46.0962', '46.094', False)
    critical('C1/C3/NC10', *oil, 'C1', '190.68', '5.168e-5', '0.000103')
    corner_point('C1/C3/NC10', *oil, 'C1', '190.68', '5.1e-5', '46.13128', '46.1313', True)
    corner_point('C1/C3/NC10', *oil, 'C1', '190.68', '5.49912e-5', '46.1309', '46.1308', False)
    critical('C1/N-C10', *binary, 'LC1', '190.66', '2.51e-5', '0.000103')
    corner_point('C1/N-C10', *binary, 'LC1', '190.66', '2.329e-5', '46.1031', '46.1034', True)
    corner_point('C1/N-C10', *binary, 'LC1', '190.66', '3.713e-5', '46.1031', '46.101', False)
    nose_tip_rows()
