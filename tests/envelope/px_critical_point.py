# Critical point on the mixing line of the reference feed and injection gas at 350 K
# (Peng-Robinson 1977 alpha, kij = 0), from the criticality conditions of the Helmholtz energy:
# the smallest eigenvalue of the composition Hessian at constant T and V is zero and the cubic
# form along its eigenvector vanishes. 40-digit arithmetic (mpmath), finite differences.
# Independent of the program's saturation searches; it gives y = 0.485397, 190.6514 bar.
# Run: python3 px_critical_point.py  (about 15 s)
from mpmath import mp, mpf, findroot

import pr_mp as pr

mp.dps = 40
feed = [mpf('0.5')] + [mpf('0.1')]*5
inj = [mpf('0.8'), mpf('0.15'), mpf('0.05'), 0, 0, 0]
T = mpf(350)
A_, B_ = pr.params(pr.table('C1 C2 C3 NC4 NC5 NC10'), T, pr.omegas())
def helm(n, V):
    return pr.helmholtz(n, V, T, A_, B_)
def mix(y):
    return [(1-y)*f + y*j for f, j in zip(feed, inj)]
def lam_min(y, V):
    # scaled so eigenvalues are well conditioned
    return pr.smallest_mode(lambda n: helm(n, V), mix(y), mpf('1e-12'))
def cubic(y, V):
    _, u = lam_min(y, V)
    return pr.cubic_form(lambda n: helm(n, V), mix(y), u, mpf('1e-8'))
def pressure(y, V):
    return pr.pressure_fd(lambda v: helm(mix(y), v), V, T, mpf('1e-12'))
def spinodal_V(y, Vlo, Vhi):
    return findroot(lambda V: lam_min(y, V)[0], (Vlo, Vhi), solver='anderson')
def Cof(y):
    Vs = spinodal_V(y, mpf('0.00009'), mpf('0.00011'))
    return cubic(y, Vs), Vs
for yy in ['0.4850', '0.4853', '0.4856', '0.4860']:
    c, Vs = Cof(mpf(yy)); print(yy, mp.nstr(c, 8), mp.nstr(pressure(mpf(yy), Vs)/1e5, 10))
yc = findroot(lambda y: Cof(y)[0], (mpf('0.4850'), mpf('0.4860')), solver='anderson')
c, Vs = Cof(yc)
print('critical y', mp.nstr(yc, 12), 'P bar', mp.nstr(pressure(yc, Vs)/1e5, 12), 'V', mp.nstr(Vs, 10))
