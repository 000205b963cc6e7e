# The minimum miscibility pressure of nitrogen displacing n-decane at 30 C (Peng-Robinson 1977
# alpha, the program's library constants of N2 and N-C10, kij = 0), independent of the
# program's contact tests and scans. For a binary every mixture of the two fluids lies on one
# line, so the drive is miscible exactly where that line crosses no two-phase region: above the
# binary's critical pressure at the temperature (the highest pressure of its P-x loop), and
# below the vapour pressure of decane (where everything is vapour, which is no miscibility
# pressure). Between the two every pressure is immiscible.
# - The vapour pressure of decane at 303.15 K: equal fugacities of its two roots.
# - The tie lines at 303.15 K from equal fugacities, followed up in pressure; the squared
#   tie-line length falls linearly to 0 at the critical pressure, and the quadratic through the
#   last three gives its root.
# - The critical point from the criticality conditions of the Helmholtz energy at constant T
#   and V (smallest eigenvalue of the composition Hessian zero, cubic form along its
#   eigenvector zero), by Newton's method from the midpoint of the last tie line.
# 50-digit arithmetic (80 for the criticality conditions). Run: python3 n2_decane_binary_mmp.py
# (a few seconds). Gives: decane vapour pressure 0.002862625079 bar; the critical point at
# 1222.378819 bar and an N2 mole fraction of 0.91524471 (1222.378819 bar from the tie lines too).
# The tie line at 1221.4 bar joins x(N2) = 0.91018297 and y(N2) = 0.92007761, at 600 bar
# 0.62068671 and 0.99162094 (the program's FLASH prints the same eight digits). A scan on a
# mixing line of 50 mixtures (N2 fractions 0.02 apart) loses the two-phase band once it lies
# between 0.90 and 0.92 N2, a little below the critical pressure: at about 1221.4 bar.
import os
import sys
from mpmath import mp, mpf, log, findroot
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr
mp.dps = 50
R = pr.gas_constant()
# Tc K, Pc Pa, acentric factor of the program's library components N2 and N-C10
comps = [(mpf('126.2'), mpf('33.98') * 100000, mpf('0.037')),
         (mpf('617.7'), mpf('21.1') * 100000, mpf('0.49'))]
T = mpf('303.15')
A_, B_ = pr.params(comps, T, pr.omegas())
def lnphi(x, P, root):
    roots = pr.ln_phi_roots(x, T, P, A_, B_, imag_tol='1e-25')
    Z, lp = roots[0] if root == 'L' else roots[-1]
    return lp, Z
def vapour_pressure(P):
    # pure decane: equal fugacities of the liquid and the vapour root
    def f(lnP):
        P = mp.e**lnP
        x = [mpf(0), mpf(1)]
        return lnphi(x, P, 'L')[0][1] - lnphi(x, P, 'V')[0][1]
    return mp.e**findroot(f, log(P))
def tie_lines(path):
    # (P bar, x of the liquid, y of the vapour, N2 mole fractions) at each pressure of path
    def eqs(x1, y1, P):
        x = [x1, 1 - x1]; y = [y1, 1 - y1]
        lx, _ = lnphi(x, P, 'L'); ly, _ = lnphi(y, P, 'V')
        return [log(x[i]) + lx[i] - log(y[i]) - ly[i] for i in range(2)]
    x1, y1 = mpf('0.02'), mpf('0.999')
    out = []
    for Pb in path:
        P = mpf(Pb) * 100000
        x1, y1 = findroot(lambda a, b: eqs(a, b, P), (x1, y1), tol=mpf('1e-35'), verify=False)
        out.append((mpf(Pb), x1, y1))
    return out
def critical_pressure_from_tie_lines(pts):
    (p0, f0), (p1, f1), (p2, f2) = [(p, (y - x)**2) for p, x, y in pts[-3:]]
    d1 = (f1 - f0)/(p1 - p0); d2 = ((f2 - f1)/(p2 - p1) - d1)/(p2 - p0)
    r = p2 - f2/((f2 - f1)/(p2 - p1))
    for it in range(30):
        r -= (f0 + (r - p0)*(d1 + d2*(r - p1)))/(d1 + d2*(2*r - p0 - p1))
    return r
def critical_point(Pb, x1, y1):
    helm = lambda n, V: pr.helmholtz(n, V, T, A_, B_)
    xc = (x1 + y1)/2
    _, Z = lnphi([xc, 1 - xc], Pb*100000, 'L')
    def crit(x, lnV):
        n = [x, 1 - x]; V = mp.e**lnV
        lam, e = pr.smallest_mode(lambda m: helm(m, V), n, mpf('1e-15'))
        if e[0] < 0: e = [-v for v in e]
        return [lam, pr.cubic_form(lambda m: helm(m, V), n, e, mpf('1e-10'))]
    with mp.workdps(80):
        u = findroot(crit, (xc, log(Z*R*T/(Pb*100000))), tol=mpf('1e-30'), verify=False)
        n = [u[0], 1 - u[0]]
        return +pr.pressure_fd(lambda v: helm(n, v), mp.e**u[1], T, mpf('1e-15')), u[0]
if __name__ == '__main__':
    print('decane vapour pressure at 303.15 K:', mp.nstr(vapour_pressure(mpf('286')) / 100000, 10), 'bar')
    path = ['100', '200', '400', '600', '800', '1000', '1100', '1150', '1190', '1210', '1218', '1220',
            '1221', '1221.3', '1221.4', '1221.45']
    pts = tie_lines(path)
    for p, x, y in pts:
        print('  tie line at', mp.nstr(p, 8), 'bar: x(N2) =', mp.nstr(x, 8), ' y(N2) =', mp.nstr(y, 8),
              ' (y - x)^2 =', mp.nstr((y - x)**2, 6))
    print('critical pressure from the tie lines:', mp.nstr(critical_pressure_from_tie_lines(pts), 10), 'bar')
    P, x = critical_point(*pts[-1])
    print('critical point from the criticality conditions:', mp.nstr(P/100000, 10), 'bar at x(N2) =', mp.nstr(x, 8))
