"""The P-T boundary of CO2 and n-decane rich in CO2 where a second liquid takes over from the gas,
independent of the program (40 digits).

CO2 (Tc 304.12 K, Pc 73.74 bar, omega 0.225) and n-decane (617.7 K, 21.1 bar, 0.4923), kij 0.1,
a_ij = sqrt(a_i a_j) (1 - k_ij); MW 44.01 and 142.285. The models: PR77, Peng-Robinson with the
m(omega) of 1977 (0.37464 + 1.54226 w - 0.26992 w^2) for every omega; PR, the same with the
1978/1979 m above omega = 0.49 (n-decane's 0.4923 takes it); SRK, Soave-Redlich-Kwong (m = 0.48 +
1.574 w - 0.176 w^2). For each feed:
- the corner: the feed (on the smaller root) saturated at once with a gas (larger root) and a
  second liquid (smaller root), solved for T, P and both incipient phases' ln K by Newton's method
  (mpmath findroot) from a start next to it; there the least tangent-plane distance of the feed
  over the stationary points from trial phases across the composition range is 0 to 30 digits
  (the two incipient phases on the plane, no phase below it);
- the critical point of the liquid-liquid line rising from the corner: the Helmholtz-energy
  criticality conditions of the binary at fixed T and V (the determinant of the composition
  Hessian and the cubic form along its null vector, pr_mp.binary_criticality), solved for T and
  V, P from the equation of state;
- the cricondenbar: the largest saturation pressure of the upper dew points (the feed on the
  larger root, its incipient liquid on the smaller), each point by Newton's method on (ln P, ln K)
  at its temperature, the temperature by golden-section search (to 1e-12 K);
- the temperature above which the boundary exceeds the cricondenbar: where the liquid-liquid
  line crosses the top of the trace's range, 1e5 bar (the feed saturated with a liquid a little
  richer in CO2, both on the one real root), by Newton's method on (ln T, ln K).
The test CornerFromAnyStart of env_pt_corner_test.cpp takes PR77 at 0.9 and PR at 0.89; SRK at
0.9, whose trace stopped at the corner in every unit, is the check of pt_second_liquid_starts.py's
SRK writings.

The last line is the top of the boundary step in env_pt_corner_test.cpp, whose range ends at
100 bar: the liquid-liquid line there, between the corner and its critical point.

Run: python3 pt_second_liquid_corner.py  (about half a minute). It prints
    PR77 0.9: corner 272.1636903302 K (30.2246425944 F), 32.33012808308 bar, gas MW 44.0143168,
      second liquid MW 56.2142492
    PR77 0.9: least tangent-plane distance at the corner 1.79e-37
    PR77 0.9: liquid-liquid critical point 279.1871483997 K (42.8668671195 F), 196.147116441 bar
    PR77 0.9: cricondenbar 187.6707022948 bar at 417.7648287 K
    PR77 0.9: liquid-liquid line at 1e5 bar: 414.6931648178 K (286.777696672 F),
      incipient MW 49.1605097
    SRK 0.9: corner 260.7710465257 K (9.71788374618 F), 23.99120257745 bar, gas MW 44.0109429,
      second liquid MW 54.6727395
    SRK 0.9: least tangent-plane distance at the corner -7.62e-34
    SRK 0.9: liquid-liquid critical point 264.2683929382 K (16.0131072887 F), 88.06105712542 bar
    SRK 0.9: cricondenbar 190.577618435 bar at 425.5173716 K
    SRK 0.9: liquid-liquid line at 1e5 bar: 386.8537802768 K (236.666804498 F),
      incipient MW 49.1379454
    PR 0.89: corner 272.6884406177 K (31.1691931118 F), 32.76462203135 bar, gas MW 44.0144404,
      second liquid MW 55.1964533
    PR 0.89: least tangent-plane distance at the corner -2.87e-41
    PR 0.89: liquid-liquid critical point 273.0947204644 K (31.9004968359 F), 51.79726402221 bar
    PR 0.89: cricondenbar 190.1872668405 bar at 421.1206875 K
    PR 0.89: liquid-liquid line at 1e5 bar: 412.679620487 K (283.153316877 F),
      incipient MW 48.6000863
    PR77 0.9: liquid-liquid line at 100 bar: 274.6641055399 K, incipient MW 54.9781323
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, diff

import pr_mp as pr
import reached_corners

mp.dps = 40
R = pr.gas_constant()
MW = [mpf('44.01'), mpf('142.285')]
ROWS = [('304.12', '73.74', '0.225'), ('617.7', '21.1', '0.4923')]
COMPS = reached_corners.comps_of(ROWS)
KIJ = [['0', '0.1'], ['0.1', '0']]


class Fluid(reached_corners.Fluid):
    """CO2/n-decane under `model` ('PR77', 'PR' or 'SRK'): the corner cases' fluid, with the
    Soave-Redlich-Kwong temperature dependence besides."""

    def __init__(self, model):
        super().__init__(ROWS, MW, KIJ, {'PR77': 'PR', 'PR': 'PR79', 'SRK': 'RK'}[model])
        self.srk = model == 'SRK'

    def params(self, T):
        if self.srk:
            return pr.srk_params(self.comps, T)
        return super().params(T)


def feed(x):
    return [mpf(x), 1 - mpf(x)]


def co2_of(mw):
    """The CO2 mole fraction of a CO2/n-decane phase of molecular weight mw (a start)."""
    return (MW[1] - mpf(mw)) / (MW[1] - MW[0])


def molecular_weight(w):
    return sum(wi * m for wi, m in zip(w, MW))


def corner(fluid, z, t0, p0, gas_mw, liquid_mw):
    """z (smaller root) saturated with a gas (larger root) and a second liquid (smaller root) at
    once: (T, P Pa, gas, second liquid)."""
    def residual(*v):
        t, P = v[0], exp(v[1])
        fz = fluid.ln_phi(z, t, P, -1)
        out = []
        for off, root in ((2, 1), (4, -1)):
            w = [z[i] * exp(v[off + i]) for i in range(2)]
            fw = fluid.ln_phi(w, t, P, root)
            out += [v[off + i] + fw[i] - fz[i] for i in range(2)] + [sum(w) - 1]
        return out

    g, l2 = co2_of(gas_mw), co2_of(liquid_mw)
    start = [mpf(t0), log(mpf(p0)), log(g / z[0]), log((1 - g) / z[1]), log(l2 / z[0]), log((1 - l2) / z[1])]
    v = findroot(residual, start, tol=mpf('1e-30'))
    return v[0], exp(v[1]), [z[i] * exp(v[2 + i]) for i in range(2)], [z[i] * exp(v[4 + i]) for i in range(2)]


def least_distance(fluid, z, T, P):
    """The least tangent-plane distance of z (on its smaller root) at (T, P) over the stationary
    points reached by successive substitution from trial phases of 0.1 % to 99.9 % CO2 (each
    phase on its root of lower Gibbs energy): 0 at the corner, where the gas and the second liquid
    touch the plane, and no phase lies below it."""
    d = [log(zi) + li for zi, li in zip(z, fluid.ln_phi(z, T, P, -1))]
    least = None
    for c in ('0.001', '0.3', '0.6', '0.8', '0.95', '0.999'):
        w = [mpf(c), 1 - mpf(c)]
        for _ in range(300):
            lw = fluid.ln_phi(w, T, P)
            W = [exp(di - li) for di, li in zip(d, lw)]
            w = [v / sum(W) for v in W]
        lw = fluid.ln_phi(w, T, P)
        dist = sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lw, d))
        least = dist if least is None else min(least, dist)
    return least


critical_point = reached_corners.critical_point


def saturation_pressure(fluid, z, T, start, feed_root, incipient_root):
    """(ln P, ln K) of z saturated at T, from start = [ln P, ln K...]."""
    def residual(*v):
        P = exp(v[0])
        w = [z[i] * exp(v[1 + i]) for i in range(2)]
        fz = fluid.ln_phi(z, T, P, feed_root)
        fw = fluid.ln_phi(w, T, P, incipient_root)
        return [v[1 + i] + fw[i] - fz[i] for i in range(2)] + [sum(w) - 1]
    return list(findroot(residual, start, tol=mpf('1e-30')))


def cricondenbar(fluid, z, t0, p0, liquid_mw):
    """The largest pressure of the upper dew points near t0: (T, P Pa)."""
    l = co2_of(liquid_mw)
    state = {'v': [log(mpf(p0)), log(l / z[0]), log((1 - l) / z[1])]}

    def p_at(T):
        state['v'] = saturation_pressure(fluid, z, T, state['v'], 1, -1)
        return state['v'][0]

    T = pr.golden_max(p_at, mpf(t0) - 3, mpf(t0) + 3, mpf('1e-12'))
    return T, exp(p_at(T))


def line_at_pressure(fluid, z, P, t0, incipient_mw, root=0):
    """The temperature at which z is saturated at P with a phase near it (both on the root of
    lower Gibbs energy, or both on the smallest for root -1), from t0."""
    w0 = co2_of(incipient_mw)

    def residual(*v):
        T = v[0]
        w = [z[i] * exp(v[1 + i]) for i in range(2)]
        fz = fluid.ln_phi(z, T, P, root)
        fw = fluid.ln_phi(w, T, P, root)
        return [v[1 + i] + fw[i] - fz[i] for i in range(2)] + [sum(w) - 1]
    v = findroot(residual, [mpf(t0), log(w0 / z[0]), log((1 - w0) / z[1])], tol=mpf('1e-30'))
    return v[0], [z[i] * exp(v[1 + i]) for i in range(2)]


def fahrenheit(T):
    return T * mpf('1.8') - mpf('459.67')


# model, CO2 fraction, starts: corner (K, Pa, gas MW, second liquid MW), liquid-liquid critical
# point (K, Pa), cricondenbar (K, Pa, incipient liquid MW), top crossing (K, incipient MW).
CASES = [
    ('PR77', '0.9', ('272.164', '32.3301e5', '44.0143', '56.2142'), ('279.187', '196.147e5'),
     ('417.5', '187.67e5', '61.552'), ('414.693', '49.161')),
    ('SRK', '0.9', ('260.771', '23.9912e5', '44.0109', '54.6727'), ('264.268', '88.0611e5'),
     ('425.5', '190.578e5', '59.7'), ('386.854', '49.138')),
    ('PR', '0.89', ('272.688', '32.7646e5', '44.0144', '55.1965'), ('273.095', '51.7973e5'),
     ('421.0', '190.18e5', '60.8'), ('412.68', '48.600')),
]


def main():
    for model, x, c, k, b, top in CASES:
        fluid = Fluid(model)
        z = feed(x)
        t, P, gas, liquid = corner(fluid, z, *c)
        print('%s %s: corner %s K (%s F), %s bar, gas MW %s, second liquid MW %s' % (
            model, x, mp.nstr(t, 13), mp.nstr(fahrenheit(t), 12), mp.nstr(P / 100000, 13),
            mp.nstr(molecular_weight(gas), 9), mp.nstr(molecular_weight(liquid), 9)))
        print('%s %s: least tangent-plane distance at the corner %s' % (
            model, x, mp.nstr(least_distance(fluid, z, t, P), 3)))
        T, P = critical_point(fluid, z, *k)
        print('%s %s: liquid-liquid critical point %s K (%s F), %s bar' % (
            model, x, mp.nstr(T, 13), mp.nstr(fahrenheit(T), 12), mp.nstr(P / 100000, 13)))
        T, P = cricondenbar(fluid, z, *b)
        print('%s %s: cricondenbar %s bar at %s K' % (model, x, mp.nstr(P / 100000, 13), mp.nstr(T, 10)))
        T, w = line_at_pressure(fluid, z, mpf('1e10'), *top)
        print('%s %s: liquid-liquid line at 1e5 bar: %s K (%s F), incipient MW %s' % (
            model, x, mp.nstr(T, 13), mp.nstr(fahrenheit(T), 12), mp.nstr(molecular_weight(w), 9)))
    # The top of the boundary step of the test that lowers the range's top to 100 bar.
    T, w = line_at_pressure(Fluid('PR77'), feed('0.9'), mpf('100e5'), '274.6', '55.0')
    print('PR77 0.9: liquid-liquid line at 100 bar: %s K, incipient MW %s' % (
        mp.nstr(T, 13), mp.nstr(molecular_weight(w), 9)))


if __name__ == '__main__':
    main()
