"""The pure-injectant end of P-X and P-W envelopes just below the injectant's critical temperature.

Peng-Robinson with kij = 0, the six-component reference fluid with a CO2 column that the feed
does not hold (the fluid and parameters of px_near_critical_injectant.py), mixed with pure CO2
or pure ethane. Just below the injectant's critical temperature the dew points and the bubble
points of the mixtures rich in it close in on each other and meet at the pure injectant's
vapour pressure. Computed apart from the program, in 30 digits:

- the pure injectant's vapour pressure: bisection on the difference of the ln phi of its two
  roots over the pressures where it has three (cubic roots in closed form);
- the dew point and the bubble point of the mixture of 99.9 % injectant (by moles, or by mass
  for the P-W case): Newton's method on ln K, the ln of both phases' molar volumes (equal
  fugacities, sum z_i K_i = 1, equal pressures), followed from the pure injectant in steps of
  the feed's fraction; it starts at the pure injectant's two roots with ln K of each component
  the difference of its ln phi at infinite dilution in them. The volumes as unknowns keep it
  smooth where a phase's cubic changes between one real root and three;
- the feed's bubble point, where the envelope's upper branch closes (the saturation solve of
  px_near_critical_injectant.py).

Run: python3 px_pure_injectant_end.py  (about ten seconds). It prints
  CO2 304 K P-X: vapour pressure 73.5609793995 bar; 0.999 injectant (mole fraction 0.999): dew point 73.3740918819 bar, bubble point 73.4997006525 bar
  C2 305 K P-X: vapour pressure 48.4492575132 bar; 0.999 injectant (mole fraction 0.999): dew point 48.3343596511 bar, bubble point 48.4280187809 bar
  C2 302 K P-W: vapour pressure 45.598425041 bar; 0.999 injectant (mole fraction 0.999295478084): dew point 45.4010680422 bar, bubble point 45.6038624538 bar
  C2 303 K P-W: vapour pressure 46.5346514864 bar; 0.999 injectant (mole fraction 0.999295478084): dew point 46.3801442251 bar, bubble point 46.5357308451 bar
  CO2 300 K vapour pressure 67.258105494 bar
  feed bubble point 302 K 123.27883266 bar
  feed bubble point 303 K 124.054891575 bar
  feed bubble point 304 K 124.824185448 bar
"""
from mpmath import mp, mpf, sqrt, log, exp

import pr_mp as pr
from px_near_critical_injectant import saturation, wilson, COMPS, OMEGAS, FEED

mp.dps = 30
R = pr.gas_constant()
S2 = sqrt(2)
INDEX = {'CO2': 6, 'C2': 1}
MW = [mpf('16.0425'), mpf('30.07'), mpf('44.097'), mpf('58.124'), mpf('72.151'), mpf('142.286'), mpf('44.01')]


def cubic_roots(c2, c1, c0):
    """The real roots of z^3 + c2 z^2 + c1 z + c0 in increasing order, in closed form (next to a
    critical point the three roots nearly coincide, where an iterative root finder stalls)."""
    p = c1 - c2 * c2 / 3
    q = 2 * c2 ** 3 / 27 - c2 * c1 / 3 + c0
    d = (q / 2) ** 2 + (p / 3) ** 3
    if d > 0:
        u, v = -q / 2 + sqrt(d), -q / 2 - sqrt(d)
        t = mp.sign(u) * abs(u) ** (mpf(1) / 3) + mp.sign(v) * abs(v) ** (mpf(1) / 3)
        return [t - c2 / 3]
    r = 2 * sqrt(-p / 3)
    phi = mp.acos(max(mpf(-1), min(mpf(1), 3 * q / (p * r))))
    return sorted(r * mp.cos((phi - 2 * mp.pi * k) / 3) - c2 / 3 for k in range(3))


def params(T):
    return pr.params(COMPS, T, OMEGAS)


def outer_roots(A, B):
    """The smallest and the largest root of the cubic in Z above B."""
    zs = [z for z in cubic_roots(*pr.cubic_coefficients(A, B)[1:]) if z > B]
    return zs[0], zs[-1]


def pure_volumes(i, T, P, a, b):
    """The smallest and the largest compressibility factor of the pure component i."""
    return outer_roots(a[i] * P / (R * T) ** 2, b[i] * P / (R * T))


def roots_ln_phi(x, T, P, a, b):
    """ln phi of every component in the smallest and in the largest root of the cubic."""
    return [lp for _, lp in pr.ln_phi_roots(x, T, P, a, b, roots=outer_roots)]


def vapour_pressure(i, T, P):
    """Bisection on ln phi(liquid root) - ln phi(vapour root) over the pressures with three roots
    (found by a scan of 2 % either side of the guess P)."""
    a, b = params(T)
    x = [mpf(0)] * 7
    x[i] = mpf(1)

    def gap(p):
        liq, vap = roots_ln_phi(x, T, p, a, b)
        return liq[i] - vap[i]
    three = [p for p in (P * (1 + mpf(k) / 10000) for k in range(-200, 201)) if gap(p) != 0]
    lo, hi = min(three), max(three)
    assert gap(lo) > 0 > gap(hi)
    for _ in range(110):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if gap(mid) > 0 else (lo, mid)
    return (lo + hi) / 2


def mixture(i, frac, by_mass):
    """The feed mixed with the injectant i: frac of injectant by moles or by mass."""
    inj = [mpf(0)] * 7
    inj[i] = mpf(1)
    y = frac
    if by_mass:
        m_feed = sum(f * m for f, m in zip(FEED, MW))
        y = (frac / MW[i]) / (frac / MW[i] + (1 - frac) / m_feed)
    return [(1 - y) * f + y * c for f, c in zip(FEED, inj)], y


def ln_fugacities(x, T, V, a, b):
    """ln f_i (Pa) of the phase of composition x at molar volume V, and its pressure."""
    sa = [sqrt(ai) for ai in a]
    am_half = sum(xi * si for xi, si in zip(x, sa))
    am = am_half ** 2
    bm = sum(xi * bi for xi, bi in zip(x, b))
    P = R * T / (V - bm) - am / (V * V + 2 * bm * V - bm * bm)
    Z = P * V / (R * T)
    A = am * P / (R * T) ** 2
    B = bm * P / (R * T)
    log_ratio = log((V + (1 + S2) * bm) / (V + (1 - S2) * bm))
    return [log(xi * R * T / (V - bm)) + bi / bm * (Z - 1)
            - A / (2 * S2 * B) * (2 * si / am_half - bi / bm) * log_ratio
            for xi, si, bi in zip(x, sa, b)], P


def saturation_by_volumes(z, T, lnk, v_inc, v_feed):
    """Newton on (ln K, ln V of the incipient phase, ln V of the feed): equal fugacities,
    sum z_i K_i = 1 and equal pressures. Next to a critical point each phase's cubic may have
    one real root or three, and which root is the phase's own changes from one pressure to
    the next; its volume as an unknown keeps the equations smooth."""
    a, b = params(T)
    idx = [i for i in range(len(z)) if z[i] > 0]

    def residual(v):
        w = [z[i] * exp(v[j]) for j, i in enumerate(idx)]
        sw = sum(w)
        x = [w[j] / sw for j in range(len(idx))]
        zz = [z[i] for i in idx]
        ax, bx = [a[i] for i in idx], [b[i] for i in idx]
        fx, px = ln_fugacities(x, T, exp(v[-2]), ax, bx)
        fz, pz = ln_fugacities(zz, T, exp(v[-1]), ax, bx)
        return [p - q for p, q in zip(fx, fz)] + [sw - 1, (px - pz) / pz], pz

    # Damped: at most 0.05 in any unknown a step.
    v = pr.newton(lambda v: residual(v)[0], [lnk[i] for i in idx] + [log(v_inc), log(v_feed)], mpf('1e-24'), 200,
                  max_step=mpf('0.05'))
    f, p = residual(v)
    assert max(abs(fi) for fi in f) < mpf('1e-20')
    lnk = [mpf(0)] * len(z)
    for j, i in enumerate(idx):
        lnk[i] = v[j]
    return p, lnk, exp(v[-2]), exp(v[-1])


def end_points(name, T, frac, by_mass, p_guess):
    T = mpf(T)
    i = INDEX[name]
    psat = vapour_pressure(i, T, mpf(p_guess))
    a, b = params(T)
    pure = [mpf(0)] * 7
    pure[i] = mpf(1)
    liq, vap = roots_ln_phi(pure, T, psat, a, b)
    v_liq, v_vap = [z * R * T / psat for z in pure_volumes(i, T, psat, a, b)]
    z, y = mixture(i, mpf(frac), by_mass)
    # Dew point: incipient liquid, ln(x/z) = ln phi(vapour) - ln phi(liquid); bubble: the
    # reverse. Each followed from the pure injectant in steps of the feed's fraction.
    ends = []
    for liquid in (True, False):
        lnk = [v - l if liquid else l - v for v, l in zip(vap, liq)]
        v_inc, v_feed = (v_liq, v_vap) if liquid else (v_vap, v_liq)
        for f in [mpf(10) ** -k for k in (6, 5)] + [mpf(k) / 10000 for k in range(1, 11)]:
            w, _ = mixture(i, 1 - f * (1 - mpf(frac)) / mpf('0.001'), by_mass)
            p, lnk, v_inc, v_feed = saturation_by_volumes(w, T, lnk, v_inc, v_feed)
        ends.append((p, lnk))
    (dew, k_dew), (bubble, k_bub) = ends
    # Both non-trivial: the incipient phase differs from the feed.
    assert max(abs(k) for k in k_dew) > mpf('1e-3') and max(abs(k) for k in k_bub) > mpf('1e-3')
    return psat, y, dew, bubble


if __name__ == '__main__':
    cases = [('CO2', 304, '0.999', False, '73.5e5'), ('C2', 305, '0.999', False, '48.4e5'),
             ('C2', 302, '0.999', True, '45.6e5'), ('C2', 303, '0.999', True, '46.5e5')]
    for name, T, frac, by_mass, p in cases:
        psat, y, dew, bubble = end_points(name, T, frac, by_mass, p)
        kind = 'P-W' if by_mass else 'P-X'
        print(f'{name} {T} K {kind}: vapour pressure {mp.nstr(psat / 100000, 12)} bar; {frac} injectant '
              f'(mole fraction {mp.nstr(y, 12)}): dew point {mp.nstr(dew / 100000, 12)} bar, '
              f'bubble point {mp.nstr(bubble / 100000, 12)} bar')
    print('CO2 300 K vapour pressure', mp.nstr(vapour_pressure(6, mpf(300), mpf('67.2e5')) / 100000, 12), 'bar')
    for T in [302, 303, 304]:
        T = mpf(T)
        P = mpf('124e5')
        P, _ = saturation(FEED, T, P, wilson(T, P))
        print('feed bubble point', int(T), 'K', mp.nstr(P / 100000, 12), 'bar')
