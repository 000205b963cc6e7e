#!/usr/bin/env python3
"""Independent values for the state the convergence-pressure search shows (Peng-Robinson in
mpmath, every interaction parameter 0); imports nothing of the program.

Near a convergence pressure the feed's split (a negative flash above its saturation point) has
two phases whose K-values close on 1 as the pressure rises. The state shown is the split whose
ln K span (largest less smallest, over the components of the feed) is exactly 0.01: the
unknowns ln K_i, the vapour fraction beta and ln P solve
    sum_i z_i (K_i - 1) / (1 + beta (K_i - 1)) = 0,
    ln K_i + ln phi_i(y) - ln phi_i(x) = 0        (x_i = z_i / (1 + beta (K_i - 1)), y_i = K_i x_i),
    ln K_max - ln K_min = 0.01,
each phase on its root of lower Gibbs energy, by Newton's method from a nearby state. The same
system at spans down to 0.0015 and 0.001 gives the pressure where the phases become identical, P_c, by
extrapolating span^2, which is linear in P there.

Prints, per fluid: P (Pa), beta, and per component K, x and y; then P_c and how far below it the
state lies.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'envelope'))
from mpmath import mp, mpf, log, exp  # noqa: E402
from mpmath.libmp.libhyper import NoConvergence  # noqa: E402
import pr_mp  # noqa: E402

mp.dps = 40
# Tc K, Pc bar, acentric factor: the tests' reference components and the library's methane and
# propane.
LIB = dict(pr_mp.COMPONENTS)
LIB.update({'C1L': ('190.56', '45.99', '0.011'), 'C3L': ('369.83', '42.48', '0.152')})


def comps(names):
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (LIB[n] for n in names.split())]


def split_at_span(names, z, T, span, lnk, beta, P):
    """The split of z at T whose ln K span is `span`, from the nearby state (lnk, beta, P)."""
    a, b = pr_mp.params(comps(names), T, pr_mp.omegas_40())
    n = len(z)
    hi = max(range(n), key=lambda i: lnk[i])
    lo = min(range(n), key=lambda i: lnk[i])

    def phases(v):
        K = [exp(t) for t in v[:n]]
        x = [zi / (1 + v[n] * (Ki - 1)) for zi, Ki in zip(z, K)]
        return K, x, [Ki * xi for Ki, xi in zip(K, x)]

    def residual(v):
        K, x, y = phases(v)
        p = exp(v[n + 1])
        lx = pr_mp.ln_phi(x, T, p, a, b)
        ly = pr_mp.ln_phi(y, T, p, a, b)
        return ([sum(zi * (Ki - 1) / (1 + v[n] * (Ki - 1)) for zi, Ki in zip(z, K))]
                + [v[i] + ly[i] - lx[i] for i in range(n)] + [v[hi] - v[lo] - span])

    v = pr_mp.newton(residual, list(lnk) + [beta, log(P)], mpf(10) ** (8 - mp.dps), 60)
    K, x, y = phases(v)
    return exp(v[n + 1]), v[:n], v[n], K, x, y


CASES = [
    # name, components, feed, T (K), start (ln K, beta, P Pa) near the state
    ('six-component fluid at 350 K', 'C1 C2 C3 NC4 NC5 NC10', ['0.5', '0.1', '0.1', '0.1', '0.1', '0.1'], 350,
     ['0.00144', '-0.00027', '-0.00145', '-0.0026', '-0.0037', '-0.0086'], '-157', '18028500'),
    ('methane/propane 0.5/0.5 at 300 K', 'C1L C3L', ['0.5', '0.5'], 300, ['0.00376', '-0.00623'], '-52', '9565830'),
    ('ethane/propane 0.670405/0.329595 at 320 K', 'C2 C3', ['0.670405', '0.329595'], 320, ['0.00166', '-0.00834'],
     '-117.4', '5060150'),
    ('C1/C3/NC10 0.6/0.3/0.1 at 300 K', 'C1 C3 NC10', ['0.6', '0.3', '0.1'], 300,
     ['0.00107', '-0.00189', '-0.0089'], '-168', '18116300'),
]

if __name__ == '__main__':
    for name, names, z, T, lnk, beta, P in CASES:
        z = [mpf(t) for t in z]
        T = mpf(T)
        P, lnk, beta, K, x, y = split_at_span(names, z, T, mpf('0.01'), [mpf(t) for t in lnk], mpf(beta), mpf(P))
        print(f'{name}: P = {mp.nstr(P, 15)} Pa, beta = {mp.nstr(beta, 12)}')
        for c, Ki, xi, yi in zip(names.split(), K, x, y):
            print(f'  {c:6s} K = {mp.nstr(Ki, 15)}  x = {mp.nstr(xi, 12)}  y = {mp.nstr(yi, 12)}')
        ends = []
        p, l, bt = P, lnk, beta
        try:
            for s in ('0.007', '0.005', '0.003', '0.002', '0.0015', '0.001'):
                p, l, bt = split_at_span(names, z, T, mpf(s), l, bt, p)[:3]
                ends.append((mpf(s) ** 2, p))
        except NoConvergence:
            # A phase's cubic too close to a triple root for polyroots.
            print(f'  P_c not extrapolated: the cubic of a phase at span {s} defeats the root finder')
            continue
        (s1, p1), (s2, p2) = ends[-2:]
        pc = p2 + (p2 - p1) * s2 / (s1 - s2)
        print(f'  phases identical at P_c = {mp.nstr(pc, 15)} Pa; the state lies {mp.nstr((pc - P) / pc, 4)} below')
