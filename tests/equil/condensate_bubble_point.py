# Bubble points of a 14-component gas condensate (Peng-Robinson 1979, kij N2-C1 0.025 and
# CO2-C1 0.105, the rest 0) at three temperatures where a narrow liquid-liquid-vapour strip lies
# just below its bubble line, -83.76, -83.75 and -83.73 F. Volume translation leaves phase
# equilibria unchanged and is left out. Newton's method on ln K and ln P (liquid root for the
# feed, vapour root for the incipient phase, central-difference Jacobian) from Wilson's K-values
# relaxed by substitution at 925 psia; then the feed's tangent-plane distance is minimised from
# Wilson-like, inverse-Wilson and pure-component starts just above and just below the point:
# stable above (distance 0 within rounding), unstable below, so the point is the bubble point.
# Plain double arithmetic: the residuals end below 1e-13. Run: python3 condensate_bubble_point.py
# (about 10 s).
# Gives 6380205.594 Pa, 6381699.507 Pa and 6384687.572 Pa with the K-values printed.
import math
R = 8.31446261815324
comps = [ # Tc K, Pc bar, w
 (126.200, 33.9800, 0.03700),(304.120, 73.7400, 0.22500),(190.560, 45.9900, 0.01100),
 (305.320, 48.7200, 0.09900),(369.830, 42.4800, 0.15200),(407.850, 36.4000, 0.18600),
 (425.120, 37.9600, 0.20000),(460.390, 33.8100, 0.22900),(469.700, 33.7000, 0.25200),
 (507.600, 30.2500, 0.30000),(577.311, 29.2400, 0.30795),(671.561, 21.8915, 0.46390),
 (765.262, 15.8719, 0.67187),(859.617, 11.3726, 0.95536)]
n = len(comps)
kij = [[0.0]*n for _ in range(n)]
for (i,j,k) in [(0,2,0.025),(1,2,0.105)]:
    kij[i][j] = kij[j][i] = k
zraw = [0.5,2.0,75.0,8.5,5.0,1.0,2.0,0.8,1.0,1.2,1.4597,1.0606,0.3532,0.1264]
s = sum(zraw); z = [v/s for v in zraw]
oa, ob = 0.45723552892138218938, 0.077796073903888455972
def m79(w):
    return 0.379642+1.48503*w-0.164423*w*w+0.016666*w**3 if w > 0.49 else 0.37464+1.54226*w-0.26992*w*w
def params(T):
    a=[];b=[]
    for Tc,Pc,w in comps:
        Pc*=1e5
        al=(1+m79(w)*(1-math.sqrt(T/Tc)))**2
        a.append(oa*R*R*Tc*Tc/Pc*al); b.append(ob*R*Tc/Pc)
    return a,b
s2=math.sqrt(2)
def cubic_roots(A,B):
    # Z^3 - (1-B) Z^2 + (A-3B^2-2B) Z - (AB-B^2-B^3) = 0
    c2=-(1-B); c1=A-3*B*B-2*B; c0=-(A*B-B*B-B**3)
    q=(3*c1-c2*c2)/9; r=(9*c2*c1-27*c0-2*c2**3)/54
    D=q**3+r*r
    if D>0:
        sD=math.sqrt(D); S=math.copysign(abs(r+sD)**(1/3),r+sD); Tt=math.copysign(abs(r-sD)**(1/3),r-sD)
        roots=[S+Tt-c2/3]
    else:
        th=math.acos(r/math.sqrt(-q**3)); 
        roots=[2*math.sqrt(-q)*math.cos((th+2*math.pi*k)/3)-c2/3 for k in range(3)]
    roots=[x for x in roots if x>B]
    # polish
    out=[]
    for Z in roots:
        for _ in range(5):
            f=((Z+c2)*Z+c1)*Z+c0; d=(3*Z+2*c2)*Z+c1
            if d!=0: Z-=f/d
        out.append(Z)
    return sorted(out)
def lnphi(x,T,P,a,b,phase):
    am=sum(x[i]*x[j]*math.sqrt(a[i]*a[j])*(1-kij[i][j]) for i in range(n) for j in range(n))
    bm=sum(x[i]*b[i] for i in range(n))
    A=am*P/(R*T)**2; B=bm*P/(R*T)
    roots=cubic_roots(A,B)
    def g(Z):
        return Z-1-math.log(Z-B)-A/(2*s2*B)*math.log((Z+(1+s2)*B)/(Z+(1-s2)*B))
    if phase=='min':
        Z=min(roots,key=g)
    else:
        Z=roots[0] if phase=='L' else roots[-1]
    out=[]
    for i in range(n):
        sa=sum(x[j]*math.sqrt(a[i]*a[j])*(1-kij[i][j]) for j in range(n))
        out.append(b[i]/bm*(Z-1)-math.log(Z-B)-A/(2*s2*B)*(2*sa/am-b[i]/bm)*math.log((Z+(1+s2)*B)/(Z+(1-s2)*B)))
    return out,Z

def solve(M, v):
    m=len(v); M=[row[:]+[v[i]] for i,row in enumerate(M)]
    for c in range(m):
        p=max(range(c,m),key=lambda r:abs(M[r][c])); M[c],M[p]=M[p],M[c]
        for r in range(c+1,m):
            f=M[r][c]/M[c][c]
            for k in range(c,m+1): M[r][k]-=f*M[c][k]
    x=[0.0]*m
    for c in range(m-1,-1,-1):
        x[c]=(M[c][m]-sum(M[c][k]*x[k] for k in range(c+1,m)))/M[c][c]
    return x

def bubble(T, P0, lnk0):
    a,b=params(T)
    u=list(lnk0)+[math.log(P0)]
    def F(u):
        P=math.exp(u[n]); y=[z[i]*math.exp(u[i]) for i in range(n)]
        lv,_=lnphi(y,T,P,a,b,'V'); ll,_=lnphi(z,T,P,a,b,'L')
        return [u[i]+lv[i]-ll[i] for i in range(n)]+[sum(y)-1]
    for it in range(50):
        f=F(u)
        if max(abs(v) for v in f)<1e-13: break
        J=[[0.0]*(n+1) for _ in range(n+1)]
        for j in range(n+1):
            h=1e-7; up=u[:]; up[j]+=h; um=u[:]; um[j]-=h
            fp=F(up); fm=F(um)
            for i in range(n+1): J[i][j]=(fp[i]-fm[i])/(2*h)
        d=solve(J,[-v for v in f])
        sc=min(1.0,0.5/max(abs(v) for v in d))
        u=[u[i]+sc*d[i] for i in range(n+1)]
    return math.exp(u[n]), u[:n], max(abs(v) for v in F(u))

def tpd_min(T,P,starts):
    # stationary points of the tangent-plane distance of the feed, by successive substitution
    a,b=params(T)
    lz,_=lnphi(z,T,P,a,b,'min'); d=[math.log(z[i])+lz[i] for i in range(n)]
    best=[]
    for lw in starts:
        W=[math.exp(v) for v in lw]
        for it in range(3000):
            S=sum(W); x=[w/S for w in W]
            lx,_=lnphi(x,T,P,a,b,'min')
            Wn=[math.exp(d[i]-lx[i]) for i in range(n)]
            if max(abs(math.log(Wn[i]/W[i])) for i in range(n))<1e-11: W=Wn; break
            W=Wn
        S=sum(W); x=[w/S for w in W]; lx,_=lnphi(x,T,P,a,b,'min')
        tm=1-S  # modified tpd; negative => unstable
        best.append((tm, x))
    return best

def wilson(T,P):
    return [math.log(Pc*1e5/P)+5.373*(1+w)*(1-Tc/T) for Tc,Pc,w in comps]

if __name__=='__main__':
    psi=6894.757293168
    for F_ in (-83.76, -83.75, -83.73):
        T=(F_-32)*5/9+273.15
        P0=925*psi
        lk=wilson(T,P0)
        # a few substitution passes at fixed pressure for a vapour-like start
        a,b=params(T)
        for _ in range(30):
            y=[z[i]*math.exp(lk[i]) for i in range(n)]; S=sum(y); y=[v/S for v in y]
            lv,_=lnphi(y,T,P0,a,b,'V'); ll,_=lnphi(z,T,P0,a,b,'L')
            lk=[ll[i]-lv[i] for i in range(n)]
        P,lk,res=bubble(T,P0,lk)
        print('%.2f F = %.6f K: bubble P = %.10g Pa = %.8f psia (residual %.1e)'%(F_,T,P,P/psi,res))
        print('  K:',' '.join('%.9e'%math.exp(v) for v in lk))
        starts=[]
        for f in (1.00001, 0.99999):
            w=wilson(T,P*f)
            starts=[[math.log(z[i])+w[i] for i in range(n)],[math.log(z[i])-w[i] for i in range(n)]]
            starts+=[[0.0 if i==k else math.log(1e-6) for i in range(n)] for k in range(n)]
            r=tpd_min(T,P*f,starts)
            print('  smallest stationary tpd at P x %g: %.3e'%(f,min(t for t,_ in r)))
