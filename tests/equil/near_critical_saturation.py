# Upper saturation points of two binaries next to their critical points (Peng-Robinson, kij 0,
# no volume translation), for the table of saturation_test.cpp and the scans of the saturation
# search over the retrograde band:
# - CO2/C3 30/70 between its critical temperature and its cricondentherm, where the two-phase
#   window in pressure is a few per cent wide or less;
# - N2/C1 10/90 from 0.002 K to 0.05 K above its critical temperature;
# - C1/CO2 90/10 a few hundredths of a kelvin above its critical temperature.
#
# For each binary z:
# - the critical point from the criticality conditions in temperature and volume (the Helmholtz
#   energy's composition Hessian singular, the cubic form along its null vector zero);
# - the upper dew curve, parametrised by the light fraction x1 of the incipient liquid: equal
#   fugacities of x and z solved for T and ln P, walked from next to the critical point
#   (x1 = z1) outward until the temperature passes its largest value, the cricondentherm;
# - at each temperature asked for, the dew point on that curve solved at the temperature for
#   x1 and ln P (within the curve's last step below the cricondentherm, from the top of the
#   curve on the side of the critical point);
# - each point confirmed by the smallest tangent-plane distance of the feed 2e-7 (relative)
#   below it (negative: the feed splits) and above it (not negative), over trial compositions
#   near the incipient liquid and over a grid of the whole composition range.
# Run: python3 near_critical_saturation.py [--scan] (the table only, or with --scan every
# temperature of the two scans, a few minutes).
import os
import sys
from mpmath import mp, mpf, log, exp, findroot

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr

mp.dps = 40
OMEGAS = pr.omegas()


def continued_start(pts, x1):
    # The start of the next point (T, ln P) of a curve of points (x1, T, ln P) at x1: the line
    # through its last two points, or the last point while there is only one.
    if len(pts) < 2:
        return pts[-1][1], pts[-1][2]
    (xa, Ta, La), (xb, Tb, Lb) = pts[-2], pts[-1]
    f = (x1 - xb) / (xb - xa)
    return Tb + f * (Tb - Ta), Lb + f * (Lb - La)


def comps_of(rows):
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in rows]


# Tc K, Pc bar, acentric factor, as the test decks give them.
SYSTEMS = {
    'CO2/C3 30/70': (comps_of([('304.13', '73.773', '0.225'), ('369.8', '42.455', '0.152')]),
                     [mpf('0.3'), mpf('0.7')]),
    'N2/C1 10/90': (comps_of([('126.2', '33.9439', '0.0377'), ('190.555', '45.98837', '0.01131')]),
                    [mpf('0.1'), mpf('0.9')]),
    'C1/CO2 90/10': (comps_of([('190.555', '45.98837', '0.01131'), ('304.13', '73.773', '0.225')]),
                     [mpf('0.9'), mpf('0.1')]),
}
# The temperatures of the C++ table test.
TABLE = {'CO2/C3 30/70': ['355.3', '355.3848', '355.4625', '355.52', '355.534', '355.5345'],
         'N2/C1 10/90': ['185.7805', '185.7824', '185.79', '185.8285'],
         'C1/CO2 90/10': ['207.529', '207.54']}


class Binary:
    def __init__(self, comps, z):
        self.comps, self.z = comps, z

    def params(self, T):
        return pr.params(self.comps, T, OMEGAS)

    def lnphi(self, x, T, P, a, b):
        return pr.ln_phi(x, T, P, a, b, imag_tol='1e-25')

    def dew_residual(self, x1, T, lnP):
        T = mpf(T)
        P = exp(lnP)
        a, b = self.params(T)
        x = [x1, 1 - x1]
        lx = self.lnphi(x, T, P, a, b)
        lz = self.lnphi(self.z, T, P, a, b)
        return [log(x[i]) + lx[i] - log(self.z[i]) - lz[i] for i in range(2)]

    def critical_point(self):
        z = self.z

        def helm(n, T, V):
            a, b = self.params(T)
            return pr.helmholtz(n, V, T, a, b)

        def eqs(T, V):
            return pr.binary_criticality(helm, z, T, V)

        tm = sum(zi * c[0] for zi, c in zip(z, self.comps))
        _, b = self.params(tm)
        bm = z[0] * b[0] + z[1] * b[1]
        for k in (3.0, 3.5, 4.0, 2.5):
            try:
                T, V = findroot(eqs, (tm, k * bm), tol=mpf(10) ** -30, maxsteps=60)
            except (ValueError, ZeroDivisionError):
                continue
            if V > bm and T > 0:
                a, b = self.params(T)
                return T, pr.pressure(z, T, V, a, b)
        raise RuntimeError('no critical point')

    def dew_curve(self, Tc, Pc):
        # From next to the critical point outward in x1 until the temperature has passed its
        # largest value by a few steps.
        z1 = self.z[0]
        pts = [(z1, Tc, log(Pc))]
        d = z1 * mpf('1e-4')
        top = 0
        while d < z1 / 2:
            x1 = z1 - d
            st = continued_start(pts, x1)
            T, lnP = findroot(lambda T, lnP: self.dew_residual(x1, T, lnP), st, tol=mpf(10) ** -28, maxsteps=60)
            pts.append((x1, T, lnP))
            if T < max(p[1] for p in pts):
                top += 1
                if top > 3:
                    break
            d *= mpf('1.25')
        return pts

    def cricondentherm(self, pts):
        # The largest temperature of the curve (x1, T, ln P), by golden sections in x1, and the
        # curvature of T(x1) there from a point toward the critical point.
        i = max(range(len(pts)), key=lambda k: pts[k][1])
        xa, xb = pts[i + 1][0], pts[i - 1][0]
        st = [(pts[i][1], pts[i][2])]

        def TL(x1):
            T, lnP = findroot(lambda T, lnP: self.dew_residual(mpf(x1), T, lnP), st[0], tol=mpf(10) ** -28,
                              maxsteps=60)
            st[0] = (T, lnP)
            return T, lnP

        x = pr.golden_max(lambda x1: TL(x1)[0], xa, xb, steps=80)
        T, lnP = TL(x)
        h = (self.z[0] - x) / 50
        curvature = (T - TL(x + h)[0]) / h ** 2
        self.top = (x, T, lnP, curvature)
        return T

    def upper_dew_point(self, T, pts):
        T = mpf(T)
        prev = None
        for p in pts:
            if prev is not None and (prev[1] - T) * (p[1] - T) <= 0:
                f = (T - prev[1]) / (p[1] - prev[1])
                x0 = prev[0] + f * (p[0] - prev[0])
                L0 = prev[2] + f * (p[2] - prev[2])
                x1, lnP = findroot(lambda x1, lnP: self.dew_residual(x1, T, lnP), (x0, L0), tol=mpf(10) ** -28,
                                   maxsteps=60)
                return exp(lnP), x1
            prev = p
        # Within the last step of the curve below the cricondentherm: from the top, where
        # T = T_top - curvature (x1 - x_top)^2, on the side of the critical point.
        x_top, T_top, lnP_top, curvature = self.top
        if T < T_top:
            x0 = x_top + ((T_top - T) / curvature) ** 0.5
            x1, lnP = findroot(lambda x1, lnP: self.dew_residual(x1, T, lnP), (x0, lnP_top), tol=mpf(10) ** -28,
                               maxsteps=80)
            return exp(lnP), x1
        return None, None

    def min_tpd(self, T, P, x1):
        # The smallest tangent-plane distance of the feed: golden sections between the incipient
        # liquid's neighbourhood and the feed, and a grid over the whole range.
        T, P = mpf(T), mpf(P)
        a, b = self.params(T)
        z = self.z
        lz = self.lnphi(z, T, P, a, b)
        dz = [log(z[i]) + lz[i] for i in range(2)]

        def tpd(w1):
            w = [w1, 1 - w1]
            lw = self.lnphi(w, T, P, a, b)
            return sum(w[i] * (log(w[i]) + lw[i] - dz[i]) for i in range(2))

        gap = z[0] - x1
        _, _, c, fc, e, fe = pr.golden_section(lambda w: -tpd(w), x1 - 2 * gap, z[0] - gap / 4, steps=70)
        best = -max(fc, fe)
        for k in range(1, 100):
            w1 = mpf(k) / 100
            if abs(w1 - z[0]) > 2 * gap:
                best = min(best, tpd(w1))
        return best


def main():
    scan = '--scan' in sys.argv
    for name, (comps, z) in SYSTEMS.items():
        s = Binary(comps, z)
        Tc, Pc = s.critical_point()
        pts = s.dew_curve(Tc, Pc)
        Tct = s.cricondentherm(pts)
        print('%s: critical point %s K, %s bar; cricondentherm %s K' %
              (name, mp.nstr(Tc, 10), mp.nstr(Pc / 10 ** 5, 10), mp.nstr(Tct, 10)))
        temps = list(TABLE[name])
        if scan and name.startswith('CO2'):
            temps += ['%.2f' % (355.30 + 0.01 * i) for i in range(24)]
        if scan and name.startswith('N2'):
            temps += ['%.4f' % (185.7785 + 0.002 + 0.001 * i) for i in range(49)]
        for Ts in temps:
            P, x1 = s.upper_dew_point(Ts, pts)
            if P is None:
                print('  %s K: no upper dew point' % Ts)
                continue
            rel = mpf('2e-7')
            below = s.min_tpd(Ts, P * (1 - rel), x1)
            above = s.min_tpd(Ts, P * (1 + rel), x1)
            ok = below < 0 and above >= -mpf(10) ** -30
            print('  %s K: %s Pa = %s bar, K1 %s, K2 %s; tpd below %s, above %s %s' %
                  (Ts, mp.nstr(P, 12), mp.nstr(P / 10 ** 5, 8), mp.nstr(z[0] / x1, 12),
                   mp.nstr(z[1] / (1 - x1), 12), mp.nstr(below, 3), mp.nstr(above, 3),
                   'confirmed' if ok else 'NOT CONFIRMED'))
            sys.stdout.flush()


if __name__ == '__main__':
    main()
