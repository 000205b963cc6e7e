# Upper dew points of methane-propane (Peng-Robinson, kij 0; C1: Tc 190.555 K, Pc 45.98837 bar,
# w 0.01131; C3: Tc 369.8 K, Pc 42.455 bar, w 0.152; no volume translation) at 30/70, 50/50 and
# 60/40 over the retrograde band, from the critical temperature to the cricondentherm.
#
# For each feed z:
# - the critical point from the criticality conditions in temperature and volume: the Hessian
#   of the Helmholtz energy in the mole numbers is singular and the cubic form along its null
#   vector vanishes (derivatives by mpmath at 40 digits);
# - the dew curve, parametrised by the methane fraction x1 of the incipient liquid: equal
#   fugacities of the liquid x and the vapour z (each on its root of least Gibbs energy) solved
#   for T and ln P by Newton's method, continued from a low-temperature dew point; its largest
#   temperature is the cricondentherm;
# - at each temperature asked for, the upper dew point (the one between the cricondentherm and
#   the critical point) solved at that temperature for x1 and ln P;
# - each dew point confirmed by the smallest tangent-plane distance of the feed over trial
#   compositions 1e-5 (relative) below it (negative: two phases) and above it (not negative),
#   and by a two-phase flash 1e-4 below it (the binary's coexisting phases; a vapour fraction
#   between 0 and 1).
# Run: python3 binary_dew_points.py [--band] (the table of the C++ test, about two minutes;
# --band adds the 0.1 K sweep of every band with its confirmations, about 45 minutes).
import os
import sys
from mpmath import mp, mpf, log, exp, findroot

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr

mp.dps = 40
COMPS = pr.table('C1 C3')
OMEGAS = pr.omegas()


def params(T):
    return pr.params(COMPS, T, OMEGAS)


def lnphi(x, T, P, a, b):
    # ln phi of each component of x on its root of least Gibbs energy.
    return pr.ln_phi(x, T, P, a, b, imag_tol='1e-25')


def dew_residual(z, x1, T, lnP):
    T = mpf(T)
    P = exp(lnP)
    a, b = params(T)
    x = [x1, 1 - x1]
    lx = lnphi(x, T, P, a, b)
    lz = lnphi(z, T, P, a, b)
    return [log(x[i]) + lx[i] - log(z[i]) - lz[i] for i in range(2)]


# ---- critical point ------------------------------------------------------------------------

def helmholtz(n, T, V):
    # A / RT up to terms linear in the mole numbers.
    a, b = params(T)
    return pr.helmholtz(n, V, T, a, b)


def pressure(z, T, V):
    a, b = params(T)
    return pr.pressure(z, T, V, a, b)


def critical_point(z):
    def eqs(T, V):
        return pr.binary_criticality(helmholtz, z, T, V)

    _, b = params(mpf(320))
    bm = z[0] * b[0] + z[1] * b[1]
    best = None
    for T0 in (300, 320, 340, 360):
        for k in (3.0, 3.5, 4.0):
            try:
                T, V = findroot(eqs, (mpf(T0), k * bm), tol=mpf(10)**-30, maxsteps=60)
            except Exception:
                continue
            if V > bm and T > 0:
                best = (T, V)
                break
        if best:
            break
    T, V = best
    return T, pressure(z, T, V)


# ---- dew curve -----------------------------------------------------------------------------

def dew_at_x1(z, x1, start):
    T, lnP = findroot(lambda T, lnP: dew_residual(z, x1, T, lnP), start, tol=mpf(10)**-28, maxsteps=50)
    return T, lnP


def dew_curve(z, Tc):
    # From a low-temperature dew point (incipient liquid rich in propane) toward the critical
    # point, where x1 reaches z1.
    pts = []
    x1 = mpf('0.02')
    start = (mpf(250), log(mpf(10)**5 * 5))
    # A first point by a coarse walk in T at fixed low x1.
    T, lnP = dew_at_x1(z, x1, start)
    pts.append((x1, T, lnP))
    step = mpf('0.01')
    while x1 + step < z[0]:
        x1n = x1 + step
        # Linear extrapolation of the start.
        if len(pts) >= 2:
            (xa, Ta, La), (xb, Tb, Lb) = pts[-2], pts[-1]
            f = (x1n - xb) / (xb - xa)
            st = (Tb + f * (Tb - Ta), Lb + f * (Lb - La))
        else:
            st = (T, lnP)
        try:
            T, lnP = dew_at_x1(z, x1n, st)
        except Exception:
            step /= 2
            if step < mpf('1e-6'):
                break
            continue
        x1 = x1n
        pts.append((x1, T, lnP))
        if z[0] - x1 < 4 * step and step > mpf('0.0005'):
            step /= 2
    return pts


def cricondentherm(z, pts):
    i = max(range(len(pts)), key=lambda k: pts[k][1])
    xa, xb = pts[max(i - 1, 0)][0], pts[min(i + 1, len(pts) - 1)][0]
    st = (pts[i][1], pts[i][2])
    cache = {}

    def T_of(x1):
        x1 = mpf(x1)
        T, lnP = dew_at_x1(z, x1, cache.get('st', st))
        cache['st'] = (T, lnP)
        return T, lnP

    x = pr.golden_max(lambda x1: T_of(x1)[0], xa, xb, steps=90)
    T, lnP = T_of(x)
    return x, T, exp(lnP)


def upper_dew_point(z, T, pts, x_ct, Tct, lnPct):
    # Bracket on the upper branch (x1 between the cricondentherm's and z1) by the curve table.
    T = mpf(T)
    up = [(x_ct, Tct, lnPct)] + [p for p in pts if p[0] > x_ct]
    prev = None
    for p in up:
        if prev is not None and (prev[1] - T) * (p[1] - T) <= 0:
            f = (T - prev[1]) / (p[1] - prev[1])
            x0 = prev[0] + f * (p[0] - prev[0])
            L0 = prev[2] + f * (p[2] - prev[2])
            x1, lnP = findroot(lambda x1, lnP: dew_residual(z, x1, T, lnP), (x0, L0), tol=mpf(10)**-28, maxsteps=60)
            return exp(lnP), x1
        prev = p
    return None, None


def min_tpd(z, T, P):
    # Smallest tangent-plane distance of the feed over trial compositions (a fine scan in w1
    # refined by golden section around the lowest interior minimum away from the feed).
    T, P = mpf(T), mpf(P)
    a, b = params(T)
    lz = lnphi(z, T, P, a, b)
    d = [log(z[i]) + lz[i] for i in range(2)]

    def tpd(w1):
        w = [w1, 1 - w1]
        lw = lnphi(w, T, P, a, b)
        return sum(w[i] * (log(w[i]) + lw[i] - d[i]) for i in range(2))

    N = 400
    grid = [mpf(k) / N for k in range(1, N)]
    vals = [tpd(w) for w in grid]
    best = min(vals)
    for k in range(1, N - 2):
        if vals[k] <= vals[k - 1] and vals[k] <= vals[k + 1]:
            # The largest -tpd: the smallest tpd.
            _, _, c, fc, e, fe = pr.golden_section(lambda w: -tpd(w), grid[k - 1], grid[k + 1], steps=60)
            m = -max(fc, fe)
            w_at = c if fc > fe else e
            if abs(w_at - z[0]) > mpf('1e-4'):
                best = min(best, m)
    return best


def flash_below(z, T, P, x1_dew):
    # Two-phase flash of the feed at T and P just below its dew point: the coexisting liquid
    # x and vapour y of the binary (equal fugacities, from the incipient liquid and the feed),
    # and the vapour fraction (z1 - x1) / (y1 - x1), inside (0, 1) when the feed splits.
    T, P = mpf(T), mpf(P)
    a, b = params(T)

    def eqs(x1, y1):
        x, y = [x1, 1 - x1], [y1, 1 - y1]
        lx, ly = lnphi(x, T, P, a, b), lnphi(y, T, P, a, b)
        return [log(x[i]) + lx[i] - log(y[i]) - ly[i] for i in range(2)]

    # Close to the critical point the phases lie close together: starts farther apart keep
    # Newton's method off the trivial solution x = y.
    gap = z[0] - x1_dew
    for k in (1, 3, 10, 30, 100):
        try:
            x1, y1 = findroot(eqs, (z[0] - k * gap, z[0] + k * gap / 3), tol=mpf(10)**-28, maxsteps=100)
        except (ValueError, ZeroDivisionError):
            continue
        if abs(y1 - x1) > mpf(10)**-8:
            return (z[0] - x1) / (y1 - x1)
    return mpf(-1)


FEEDS = {'30/70': [mpf('0.3'), mpf('0.7')], '50/50': [mpf('0.5'), mpf('0.5')], '60/40': [mpf('0.6'), mpf('0.4')]}
# The temperatures of the C++ test's table (and of the end-to-end case at 50/50).
TABLE = {'30/70': ['346.3', '347.95', '348.15', '348.4'],
         '50/50': ['321.6', '327.1', '327.35', '327.475', '327.6', '329', '329.05'],
         '60/40': ['315.4', '315.9']}


def main():
    band = '--band' in sys.argv
    for name, z in FEEDS.items():
        Tc, Pc = critical_point(z)
        pts = dew_curve(z, Tc)
        x_ct, Tct, Pct = cricondentherm(z, pts)
        print('%s: critical point %s K, %s bar; cricondentherm %s K, %s bar (x1 %s)' %
              (name, mp.nstr(Tc, 10), mp.nstr(Pc / 10**5, 10), mp.nstr(Tct, 10), mp.nstr(Pct / 10**5, 10),
               mp.nstr(x_ct, 8)))
        temps = list(TABLE[name])
        if band:
            k = int(Tc * 10) + 1
            while mpf(k) / 10 < Tct:
                temps.append(str(mpf(k) / 10))
                k += 1
        for Ts in temps:
            P, x1 = upper_dew_point(z, mpf(Ts), pts, x_ct, Tct, log(Pct))
            if P is None:
                print('  %s K: no upper dew point' % Ts)
                continue
            below = min_tpd(z, Ts, P * (1 - mpf('1e-5')))
            above = min_tpd(z, Ts, P * (1 + mpf('1e-5')))
            beta = flash_below(z, Ts, P * (1 - mpf('1e-4')), x1)
            ok = below < 0 and above >= -mpf(10)**-30 and 0 < beta < 1
            print('  %s K: %s Pa = %s bar, x1 %s; tpd below %s, above %s; vapour fraction 1e-4 below %s %s' %
                  (Ts, mp.nstr(P, 12), mp.nstr(P / 10**5, 8), mp.nstr(x1, 8), mp.nstr(below, 3),
                   mp.nstr(above, 3), mp.nstr(beta, 6), 'confirmed' if ok else 'NOT CONFIRMED'))
            sys.stdout.flush()


if __name__ == '__main__':
    main()
