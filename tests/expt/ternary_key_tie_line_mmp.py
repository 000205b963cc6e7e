# Minimum miscibility pressures of C1-NC4-NC10 ternaries (Peng-Robinson 1977 alpha, kij = 0)
# from their key tie lines, independent of the program's contact tests and scans.
# - A gas displacing the oil by a vaporizing drive: the pressure at which the tie line whose
#   extension passes through the oil becomes critical, i.e. the oil lies on the extension of
#   the critical tie line (the tangent of the binodal at the plait point). The plait point from
#   the criticality conditions of the Helmholtz energy at constant T and V (smallest eigenvalue
#   of the composition Hessian zero, cubic form along its eigenvector zero); the tie-line
#   direction there is that eigenvector in mole fractions. Newton's method from the midpoint of
#   the tie line through the oil (a negative flash) just below the pressure sought.
# - A C1-NC4 gas (no NC10) displacing the oil by a condensing drive: its injection tie line
#   lies on the C1-NC4 edge, so the MMP is the binary's critical pressure at T. Two ways: the
#   squared tie-line length of the binary falls linearly to 0 there, and the quadratic through
#   three points just below gives it; and the same criticality conditions in the binary, by
#   Newton's method from the midpoint of a tie line below.
# - The minimum miscibility enrichment of C1 with NC4 at a pressure between that critical
#   pressure and the C1 MMP (condensing drive): the plait point at T and P, and where the
#   extension of its critical tie line meets the C1-NC4 edge.
# 50-digit arithmetic (80 for the binary's criticality), finite differences. Run:
# python3 ternary_key_tie_line_mmp.py (a minute of CPU). Gives, for the oil 0.25 C1, 0.30 NC4,
# 0.45 NC10: 254.8500535 bar (370 K, C1), 249.9940212 bar (380 K, C1), 91.3904960 bar (380 K,
# 0.55 C1 + 0.45 NC4; 91.3904960 from the criticality conditions too), and the enrichment
# 0.2591657 NC4 at 380 K and 150 bar; for the oil 0.25 C1, 0.25 NC4, 0.50 NC10 at 380 K with
# C1 264.3805903 bar; the C1-NC4 critical pressure at 375 K 96.2446859 bar.
import os
import sys
from mpmath import mp, mpf, log, findroot, matrix, lu_solve
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
import pr_mp as pr
mp.dps = 50
R = pr.gas_constant()
comps = pr.table('C1 NC4 NC10')
oa, ob = pr.omegas()
def setup(T):
    global A_, B_, TT
    TT = T
    A_, B_ = pr.params(comps, T, (oa, ob))
def helm(n, V):
    return pr.helmholtz(n, V, TT, A_, B_)
def pressure(n, V):
    return pr.pressure_fd(lambda v: helm(n, v), V, TT, mpf('1e-15'))
def eig_min(n, V):
    # n: the amounts of the first len(n) components (a binary of C1 and NC4 with two)
    lam, u = pr.smallest_mode(lambda m: helm(m, V), n, mpf('1e-15'))
    if u[0] < 0: u = [-v for v in u]   # the cubic form is odd in u: fix its sign
    return lam, u
def cubic(n, V, u):
    return pr.cubic_form(lambda m: helm(m, V), n, u, mpf('1e-10'))
# --- cubic roots and fugacities in (T, P) for the start
def lnphi(x, P, root):
    roots = pr.ln_phi_roots(x, TT, P, A_, B_, imag_tol='1e-25')
    Z, lp = roots[0] if root == 'L' else roots[-1]
    return lp, Z
def negative_flash(w, P, lnK):
    for it in range(20000):
        K = [mp.e**v for v in lnK]
        f = lambda b: sum(w[i]*(K[i]-1)/(1+b*(K[i]-1)) for i in range(3))
        lo = 1/(1-max(K)); hi = 1/(1-min(K))
        b = findroot(f, (lo + (hi-lo)*mpf('1e-9'), hi - (hi-lo)*mpf('1e-9')), solver='anderson')
        x = [w[i]/(1+b*(K[i]-1)) for i in range(3)]; y = [K[i]*x[i] for i in range(3)]
        lx, _ = lnphi(x, P, 'L'); ly, _ = lnphi(y, P, 'V')
        new = [lx[i]-ly[i] for i in range(3)]
        if max(abs(new[i]-lnK[i]) for i in range(3)) < mpf('1e-20'): break
        lnK = new
    return x, y
def damped_newton(eqs, u, tol):
    # Newton's method on n equations in n unknowns with a finite-difference Jacobian, steps
    # halved while the residual grows
    f = eqs(u)
    c = len(u)
    for it in range(60):
        r = max(abs(v) for v in f)
        if r < tol: break
        J = matrix(c, c)
        for j in range(c):
            up = list(u); up[j] += mpf('1e-20'); fp = eqs(up)
            for i in range(c): J[i, j] = (fp[i]-f[i])/mpf('1e-20')
        d = lu_solve(J, matrix([-v for v in f])); t = mpf(1)
        while True:
            un = [u[i]+t*d[i] for i in range(c)]
            try:
                fn = eqs(un)
                if max(abs(v) for v in fn) < r or t < mpf('1e-3'): break
            except Exception:
                pass
            t /= 2
        u, f = un, fn
    assert max(abs(v) for v in f) < mpf('1e-15'), f
    return u
def key_tie_line_mmp(T, w, P_below, start):
    # start: a composition whose tie line at P_below lies close to the key tie line (the oil
    # itself, or for a gas without NC10 the gas with a little oil in it)
    setup(T)
    lnK = pr.wilson(comps, T, P_below)
    x, y = negative_flash(start, P_below, lnK)
    xc = [(a+b)/2 for a, b in zip(x, y)]
    _, Z = lnphi(xc, P_below, 'L')
    V0 = Z*R*T/P_below
    def eqs(u):
        x1, x2, lnV = u
        n = [x1, x2, 1-x1-x2]
        V = mp.e**lnV
        lam, e = eig_min(n, V)
        se = sum(e)
        d = [e[i] - n[i]*se for i in range(3)]
        # (w - x_c) parallel to d
        col = (w[0]-n[0])*d[1] - (w[1]-n[1])*d[0]
        return [lam, cubic(n, V, e), col]
    u = damped_newton(eqs, [xc[0], xc[1], log(V0)], mpf('1e-25'))
    x1, x2, V = u[0], u[1], mp.e**u[2]
    n = [x1, x2, 1-x1-x2]
    return pressure(n, V), n
EPS = mpf('1e-40')   # the amount of NC10 in its absence
def binary_tie_lines(T, P_path):
    # C1-NC4 coexistence at T: (P bar, x1 of the liquid, y1 of the vapour) from equal fugacities
    # at each pressure of P_path (bar), each tie line started from the one before
    setup(T)
    def eqs(x1, y1, P):
        x = [x1, 1-x1-EPS, EPS]; y = [y1, 1-y1-EPS, EPS]
        lx, _ = lnphi(x, P, 'L'); ly, _ = lnphi(y, P, 'V')
        return [log(x[i])+lx[i]-log(y[i])-ly[i] for i in range(2)]
    x1, y1 = mpf('0.25'), mpf('0.6')
    out = []
    for Pb in P_path:
        P = mpf(Pb)*100000
        x1, y1 = findroot(lambda a, b: eqs(a, b, P), (x1, y1), tol=mpf('1e-35'), verify=False)
        out.append((Pb, x1, y1))
    return out
def binary_critical_pressure(T, P_start):
    # The C1-NC4 critical pressure at T (bar): the squared tie-line length, which falls
    # linearly to 0 there, on the tie lines followed up through P_start (bar); the quadratic
    # through the last three gives its root.
    pts = [(mpf(Pb), (y1-x1)**2) for Pb, x1, y1 in binary_tie_lines(T, P_start)]
    (p0, f0), (p1, f1), (p2, f2) = pts[-3:]
    d1 = (f1-f0)/(p1-p0); d2 = ((f2-f1)/(p2-p1)-d1)/(p2-p0)
    r = p2 - f2/((f2-f1)/(p2-p1))
    for it in range(30):
        r -= (f0+(r-p0)*(d1+d2*(r-p1)))/(d1+d2*(2*r-p0-p1))
    return r
def binary_critical_point(T, P_path):
    # The C1-NC4 critical point at T from the criticality conditions of the binary (smallest
    # eigenvalue of the composition Hessian of the Helmholtz energy zero, cubic form along its
    # eigenvector zero), by Newton's method from the midpoint of the tie line at the last
    # pressure of P_path (bar), which is followed up from the first.
    Pb, x1, y1 = binary_tie_lines(T, P_path)[-1]
    P = mpf(Pb)*100000
    xc = (x1 + y1)/2
    _, Z = lnphi([xc, 1-xc-EPS, EPS], P, 'L')
    def crit(u):
        n = [u[0], 1-u[0]]; V = mp.e**u[1]
        lam, e = eig_min(n, V)
        return [lam, cubic(n, V, e)]
    # 80 digits: the cubic form's third differences leave too few for the Jacobian's steps
    with mp.workdps(80):
        u = damped_newton(crit, [xc, log(Z*R*T/P)], mpf('1e-25'))
        return +pressure([u[0], 1-u[0]], mp.e**u[1])
def critical_tie_line_on_edge(T, P, guess):
    # plait point at T and P from the tie line through `guess` 5 bar below
    setup(T)
    P0 = P - 5*100000
    lnK = pr.wilson(comps, T, P0)
    x, y = negative_flash(guess, P0, lnK)
    xc = [(a+b)/2 for a, b in zip(x, y)]
    _, Z = lnphi(xc, P0, 'L')
    def eqs(u):
        n = [u[0], u[1], 1-u[0]-u[1]]; V = mp.e**u[2]
        lam, e = eig_min(n, V)
        return [lam, cubic(n, V, e), (pressure(n, V)-P)/P]
    u = damped_newton(eqs, [xc[0], xc[1], log(Z*R*T/P0)], mpf('1e-21'))
    n = [u[0], u[1], 1-u[0]-u[1]]
    lam, e = eig_min(n, mp.e**u[2])
    se = sum(e); d = [e[i]-n[i]*se for i in range(3)]
    t = -n[2]/d[2]   # where the tie line's NC10 fraction is 0
    return [n[i]+t*d[i] for i in range(3)]
if __name__ == '__main__':
    oil = [mpf('0.25'), mpf('0.30'), mpf('0.45')]
    for T, Pb in (('370', '250e5'), ('380', '245e5')):
        P, n = key_tie_line_mmp(mpf(T), oil, mpf(Pb), oil)
        print(T, 'K, C1 gas: the tie line through the oil is critical at', mp.nstr(P/1e5, 10), 'bar')
    # the binary tie line is followed up from 80 bar; the last three points give the root
    P = binary_critical_pressure(mpf(380), ['80', '85', '88', '90', '91', '91.2', '91.34', '91.36', '91.38'])
    print('380 K, 0.55 C1 + 0.45 NC4 gas: C1-NC4 critical pressure', mp.nstr(P, 10), 'bar')
    P = binary_critical_point(mpf(380), ['80', '85', '88', '90', '91'])
    print('380 K: C1-NC4 critical pressure from the criticality conditions', mp.nstr(P/1e5, 10), 'bar')
    g = critical_tie_line_on_edge(mpf(380), mpf('150e5'), [mpf('0.55'), mpf('0.38'), mpf('0.07')])
    print('380 K, 150 bar: the critical tie line meets the C1-NC4 edge at NC4 fraction', mp.nstr(g[1], 10))
    # cases held out of the scans' making: another oil, another temperature
    heavier = [mpf('0.25'), mpf('0.25'), mpf('0.50')]
    P, n = key_tie_line_mmp(mpf(380), heavier, mpf('260e5'), heavier)
    print('380 K, C1 gas, oil 0.25/0.25/0.50: the tie line through the oil is critical at', mp.nstr(P/1e5, 10), 'bar')
    P = binary_critical_point(mpf(375), ['80', '85', '90', '93', '95', '96'])
    print('375 K: C1-NC4 critical pressure from the criticality conditions', mp.nstr(P/1e5, 10), 'bar')
