# Critical point on the mixing line of the reference feed and injection gas at 350 K
# (Peng-Robinson 1977 alpha, kij = 0), from the criticality conditions of the Helmholtz energy:
# the smallest eigenvalue of the composition Hessian at constant T and V is zero and the cubic
# form along its eigenvector vanishes. 40-digit arithmetic (mpmath), finite differences.
# Independent of the program's saturation searches; it gives y = 0.485397, 190.6514 bar.
# Run: python3 px_critical_point.py  (about 15 s)
from mpmath import mp, mpf, sqrt, log, findroot, eigsy, matrix
mp.dps = 40
R = mpf('8.31446261815324')
comps = [  # Tc, Pc bar, omega
 (mpf('190.555'), mpf('45.98837'), mpf('0.01131')),
 (mpf('305.4'),   mpf('48.839'),   mpf('0.098')),
 (mpf('369.8'),   mpf('42.455'),   mpf('0.152')),
 (mpf('425.2'),   mpf('37.997'),   mpf('0.193')),
 (mpf('469.6'),   mpf('33.741'),   mpf('0.251')),
 (mpf('617.6'),   mpf('21.076'),   mpf('0.49'))]
feed = [mpf('0.5')] + [mpf('0.1')]*5
inj = [mpf('0.8'), mpf('0.15'), mpf('0.05'), 0, 0, 0]
T = mpf(350)
def pr_crit_consts():
    # at criticality P(v)=Pc, dP/dv=0, d2P/dv2=0 with a,b free; solve numerically in reduced units Tc=Pc=R=1
    def eqs(a, b, v):
        P = 1/(v-b) - a/(v*v+2*b*v-b*b)
        dP = -1/(v-b)**2 + a*(2*v+2*b)/(v*v+2*b*v-b*b)**2
        d2 = 2/(v-b)**3 + a*(2/(v*v+2*b*v-b*b)**2 - 2*(2*v+2*b)**2/(v*v+2*b*v-b*b)**3)
        return [P-1, dP, d2]
    a, b, v = findroot(eqs, (mpf('0.457'), mpf('0.0778'), mpf('0.307')))
    return a, b
oa, ob = pr_crit_consts()
def params(Tk):
    a = []; b = []
    for Tc, Pc, w in comps:
        Pc = Pc*mpf(1e5)
        m = mpf('0.37464') + mpf('1.54226')*w - mpf('0.26992')*w*w
        al = (1 + m*(1-sqrt(Tk/Tc)))**2
        a.append(oa*R*R*Tc*Tc/Pc*al); b.append(ob*R*Tc/Pc)
    return a, b
A_, B_ = params(T)
s2 = sqrt(2)
def helm(n, V):
    # A/(RT) at T, V (ideal part up to terms linear in n)
    N = sum(n)
    B = sum(ni*bi for ni, bi in zip(n, B_))
    sa = sum(ni*sqrt(ai) for ni, ai in zip(n, A_))
    D = sa*sa  # kij = 0
    ideal = sum(ni*log(ni/V) for ni in n if ni > 0)
    res = -N*log(1 - B/V) - D/(R*T)/(2*s2*B)*log((V + (1+s2)*B)/(V + (1-s2)*B))
    return ideal + res
def mix(y):
    return [(1-y)*f + y*j for f, j in zip(feed, inj)]
def Qmat(n, V):
    k = len(n)
    h = mpf('1e-12')
    def d2(i, j):
        def f(si, sj):
            m = list(n); m[i] += si; m[j] += sj; return helm(m, V)
        return (f(h,h) - f(h,-h) - f(-h,h) + f(-h,-h))/(4*h*h)
    Q = matrix(k, k)
    for i in range(k):
        for j in range(i, k):
            if n[i] == 0 or n[j] == 0:
                continue
            Q[i, j] = Q[j, i] = d2(i, j)
    return Q
def active(n):
    return [i for i in range(len(n)) if n[i] > 0]
def lam_min(y, V):
    n = mix(y); idx = active(n)
    Q = Qmat(n, V)
    Qs = matrix(len(idx), len(idx))
    for a_, i in enumerate(idx):
        for b_, j in enumerate(idx):
            Qs[a_, b_] = Q[i, j] * sqrt(n[i]*n[j])   # scaled so eigenvalues are well conditioned
    E, U = eigsy(Qs)
    k = min(range(len(idx)), key=lambda t: E[t])
    u = [mpf(0)]*len(n)
    for a_, i in enumerate(idx):
        u[i] = U[a_, k]*sqrt(n[i])
    return E[k], u
def cubic(y, V):
    n = mix(y)
    _, u = lam_min(y, V)
    h = mpf('1e-8')
    f = lambda s: helm([ni + s*ui for ni, ui in zip(n, u)], V)
    return (f(2*h) - 2*f(h) + 2*f(-h) - f(-2*h))/(2*h**3)
def pressure(y, V):
    n = mix(y); h = mpf('1e-12')*V
    return -(helm(n, V+h) - helm(n, V-h))/(2*h)*R*T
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
