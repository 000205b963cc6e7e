"""The phase inversion on the P-X envelope of the tuned oil of examples/regression.dat with pure
CO2 injected at 373.15 K, independent of the program.

Peng-Robinson (the 1979 m(omega) above omega = 0.49) with the deck's interaction parameters and
volume shifts (s_i, the shift c_i = s_i b_i). The shifts leave the phase equilibrium as it is
(they move every component's ln phi by c_i P / RT in every phase) but change the densities, by
which the phases are told apart. On the upper bubble line the incipient liquid passes from
being the denser phase to being the lighter one where the two have the same mass density: the
phase inversion. It solves, for the feed's fraction f, ln P and the incipient phase's mole
fractions w,
    ln w_i + ln phi_i(w; T, P) = ln z_i + ln phi_i(z; T, P),   sum w = 1,
    MW(w) / (Z(w) - C(w)) = MW(z) / (Z(z) - C(z)),   C(x) = sum x_i c_i P / RT,
with z = f feed + (1 - f) CO2, by Newton's method (mpmath findroot) in 40-digit arithmetic, each
phase on the root of the cubic with the lower Gibbs energy, from a start that successive
substitution near the point gives (a trial lighter than the feed, which keeps it off the
trivial solution w = z). Without the shifts the densities would meet elsewhere (0.2001 feed,
461 bar).

The envelope has a second phase inversion on the dew points next to the CO2, where the incipient
liquid, rich in the heavy ends, turns from the denser phase to the lighter one (started from a trial
rich in them just inside the two-phase region, and the saturation point at the start's mixture).

Run: python3 px_units_phase_inversion.py  (a few seconds). It prints
    phase inversion: feed 0.202180885704, 746.634767033 bar (736.871223324 atm)
    incipient MW 54.628272, shifted Z 1.5260176 (feed 1.5755825)
    phase inversion: feed 0.015090603904, 631.393240326 bar (623.136679325 atm)
    incipient MW 111.53519, shifted Z 2.5152351 (feed 1.0133306)
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, polyroots

import pr_mp as pr

mp.dps = 40
# MW, Tc K, Pc bar, omega, volume shift of the deck's components.
ROWS = [
    ('16.158', '189.846', '45.8634', '0.01117', '-0.15011'),
    ('44.01', '304.12', '73.74', '0.225', '0.00191'),
    ('30.07', '305.32', '48.72', '0.099', '-0.0628'),
    ('44.097', '369.83', '42.48', '0.152', '-0.06381'),
    ('68.861', '457.977', '34.7902', '0.22709', '-0.03531'),
    ('107.229', '571.397', '28.5317', '0.31574', '0.0309'),
    ('172.729', '692.319', '20.294', '0.50624', '0.12872'),
    ('367.0', '876.785', '10.7623', '1.01516', '0.26317'),
]
# The lower triangle of the interaction parameters, rows 2 to 8.
LOWER = [['0.10423'], ['-9e-05', '0.13'], ['0.0004', '0.125', '0'], ['0.00052', '0.115', '0', '0'],
         ['0.00052', '0.115', '0', '0', '0'], ['0', '0.115', '0', '0', '0', '0'],
         ['0', '0.115', '0', '0', '0', '0', '0']]
N = len(ROWS)
KIJ = [[mpf(0)] * N for _ in range(N)]
for i, row in enumerate(LOWER, start=1):
    for j, v in enumerate(row):
        KIJ[i][j] = KIJ[j][i] = mpf(v)
MW = [mpf(r[0]) for r in ROWS]
SHIFT = [mpf(r[4]) for r in ROWS]
COMPS = [(mpf(r[1]), mpf(r[2]) * 100000, mpf(r[3])) for r in ROWS]
FEED = [mpf(x) for x in '36.35 1.5 7.5 6.2 9.2 10.5 15.0949 13.6551'.split()]
FEED = [x / sum(FEED) for x in FEED]
CO2 = [mpf(0)] * N
CO2[1] = mpf(1)
T = mpf('373.15')
R = pr.gas_constant()
A_I, B_I = pr.params(COMPS, T, pr.omegas(), True)
AIJ = [[sqrt(A_I[i] * A_I[j]) * (1 - KIJ[i][j]) for j in range(N)] for i in range(N)]
D1, D2 = 1 + sqrt(2), 1 - sqrt(2)


def phase(x, P):
    """(Z, [ln phi_i]) of x at P on the root of the cubic with the lower Gibbs energy."""
    n = range(N)
    am = sum(x[i] * x[j] * AIJ[i][j] for i in n for j in n)
    bm = sum(x[i] * B_I[i] for i in n)
    A, B = am * P / (R * T) ** 2, bm * P / (R * T)
    best = None
    for z in polyroots([1, B - 1, A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)], maxsteps=200, extraprec=80):
        if abs(mp.im(z)) > mpf('1e-25') or mp.re(z) <= B:
            continue
        z = mp.re(z)
        lg = log((z + D1 * B) / (z + D2 * B)) / (D1 - D2)
        lp = [B_I[i] / bm * (z - 1) - log(z - B) -
              A / B * (2 * sum(x[j] * AIJ[i][j] for j in n) / am - B_I[i] / bm) * lg for i in n]
        g = sum(x[i] * lp[i] for i in n) + sum(x[i] * log(x[i]) for i in n if x[i] > 0)
        if best is None or g < best[0]:
            best = (g, z, lp)
    return best[1], best[2]


def mixture(f):
    return [f * p + (1 - f) * q for p, q in zip(FEED, CO2)]


def shifted_z(x, z, P):
    return z - sum(xi * si * bi for xi, si, bi in zip(x, SHIFT, B_I)) * P / (R * T)


def molecular_weight(x):
    return sum(xi * m for xi, m in zip(x, MW))


def incipient_start(f, P, iterations=400, heavier=False):
    """The incipient phase near (f, P) by successive substitution from a trial lighter than z (or,
    with `heavier`, from one rich in the heaviest components)."""
    z = mixture(f)
    _, lz = phase(z, P)
    w = list(z)
    if heavier:
        w[7] *= 20
        w[6] *= 5
        w[5] *= 2
        w[0] *= mpf('0.3')
        w[1] *= mpf('0.5')
        w = [x / sum(w) for x in w]
    else:
        w[7] *= mpf('0.8')
        w[0] *= mpf('1.05')
    for _ in range(iterations):
        _, lw = phase(w, P)
        w = [exp(log(z[i]) + lz[i] - lw[i]) for i in range(N)]
        w = [x / sum(w) for x in w]
    return w


def inversion(f0, p0_bar, heavier=False, start_bar=None):
    def residual(f, lp, *lw):
        P = exp(lp) * 100000
        w = [exp(v) for v in lw]
        z = mixture(f)
        zz, lz = phase(z, P)
        zw, lpw = phase(w, P)
        eqs = [log(w[i]) + lpw[i] - log(z[i]) - lz[i] for i in range(N)]
        eqs.append(sum(w) - 1)
        eqs.append(log(molecular_weight(w) / shifted_z(w, zw, P)) - log(molecular_weight(z) / shifted_z(z, zz, P)))
        return eqs

    w0 = incipient_start(mpf(f0), mpf(start_bar or p0_bar) * 100000, 600 if heavier else 400, heavier)
    if heavier:
        # The start's saturation point first (at f0): from the incipient phase alone the full
        # system slides to the trivial solution w = z, where the densities agree too.
        def saturation(lp, *lw):
            P = exp(lp) * 100000
            w = [exp(v) for v in lw]
            z = mixture(mpf(f0))
            _, lz = phase(z, P)
            _, lpw = phase(w, P)
            return [log(w[i]) + lpw[i] - log(z[i]) - lz[i] for i in range(N)] + [sum(w) - 1]

        lp, *lw = findroot(saturation, [log(mpf(p0_bar))] + [log(x) for x in w0], tol=mpf('1e-30'), maxsteps=50)
        p0_bar = exp(lp)
        w0 = [exp(v) for v in lw]
    f, lp, *lw = findroot(residual, [mpf(f0), log(mpf(p0_bar))] + [log(x) for x in w0], tol=mpf('1e-30'),
                          maxsteps=50)
    return f, exp(lp), [exp(v) for v in lw]


if __name__ == '__main__':
    # The second: on the upper dew points next to the CO2, where the incipient liquid (heavier
    # than the feed, from a trial rich in the heavy ends just inside the two-phase region) turns
    # from the denser phase to the lighter one.
    for f0, p0, heavier, start in (('0.2022', '746.6', False, None), ('0.01509', '631.39', True, '640')):
        f, p, w = inversion(f0, p0, heavier, start)
        P = p * 100000
        zz, _ = phase(mixture(f), P)
        zw, _ = phase(w, P)
        print('phase inversion: feed %s, %s bar (%s atm)' % (mp.nstr(f, 12), mp.nstr(p, 12),
                                                             mp.nstr(p / mpf('1.01325'), 12)))
        print('incipient MW %s, shifted Z %s (feed %s)' % (mp.nstr(molecular_weight(w), 8),
                                                            mp.nstr(shifted_z(w, zw, P), 8),
                                                            mp.nstr(shifted_z(mixture(f), zz, P), 8)))
