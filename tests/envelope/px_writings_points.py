"""Independent values for the P-X traces that once differed with how their deck was written, stopped
in every writing or missed a printed digit (random decks of the fuzzer's relations,
tests/tools/fuzz_decks.py --mode px-relations, and the dense sweep's COND and P18 oil): the values of env_px_injection_test.cpp's cases
random_decks_print_one_trace_in_every_writing, a_cricondenbar_just_beside_a_critical_point_is_above_it,
a_turn_takes_a_true_upper_dew_point (px 418 and px 154),
a_phase_inversion_between_sub_steps_is_where_the_densities_cross (px 162, and px 167 of the
fuzzer's seed 74) and the COND rows of
an_injectant_a_few_tenths_of_a_kelvin_above_its_critical_temperature_traces_whole.

Each deck's cubic (PR with the 1978/1979 m(omega), PR77, SRK or RK, with interaction parameters)
in mpmath, its roots by the trigonometric or Cardano form (the iterative polynomial solver stalls
next to a triple root, as at a critical point):
- a critical point on the line of mixtures: Heidemann and Khalil's conditions (the smallest
  eigenvalue of the Helmholtz energy's Hessian and the cubic form along its mode both zero) in the
  mixture and the volume, from the printed point, 60 digits (pr_mp's critical_point_on_line with
  the deck's cubic);
- a saturation pressure bracketed by the tangent-plane distance of the mixture: negative (two
  phases) on one side, positive on the other, from a Wilson trial and every component as a trial;
  next to a critical point from trials a little off the feed (the incipient phase lies within a
  few parts in 1e3 of it in ln K), by successive substitution;
- a dew point by Newton's method on the equilibrium equations, followed from one mixture to the
  next, with the densities of its two phases;
- a phase inversion: the saturation point whose incipient phase and feed have one mass density,
  by Newton's method on (ln K, the mixture, ln P).

Run: python3 px_writings_points.py  (about three minutes). It prints
    px 175 (SRK, C1 into a five-component gas, 191.28 K): critical feed 0.00195723230778, 46.5904139511 bar
    px 291 (PR77, CO2 into NC7/NC12, 304.57 K): 0.0005 feed at 74.1684 bar: -2.9e-8, at 74.1686 bar: 0.0
    COND with CO2 at 304.22 K: critical feed 0.00219248791751, 74.0867448229 bar
    COND with CO2 at 304.22 K: critical feed 0.169882141348, 96.8384658728 bar
    COND with C2 at 305.72 K: critical feed 0.00594799007639, 49.3857160667 bar
    COND with C2 at 305.72 K: critical feed 0.187961292869, 66.1118621995 bar
    px 373 (RK, C2 into C3/NC4, 338.8 K): critical feed 0.375084638299, 50.0292164884 bar
    px 373: 0.3745 feed at 50.0297 bar: -4.7e-11
    px 373: 0.374496637 feed at 50.02985 bar: -5.5e-12
    P18 oil with CO2 at 304.55 K: critical feed 0.000240134037138, 74.2912938228 bar
    P18 oil: 0.000231444 feed at 74.2916 bar: -6.0e-10
    P18 oil: 0.000231444 feed at 74.2919 bar: 1.8e-10
    px 418 (PR, N2 into a methane-rich oil, 127.94 K): upper dew point of 1e-12 feed: 40.7080225 bar
    px 418 (PR, N2 into a methane-rich oil, 127.94 K): upper dew point of 1e-6 feed: 115.735111 bar
    px 418 (PR, N2 into a methane-rich oil, 127.94 K): upper dew point of 1.51085e-6 feed: 122.573708 bar
    px 418: densities of the incipient liquid and the gas there: 0.6555831, 0.655583 g/cm3
    px 418: 1e-12 feed at 40.5 bar: -0.12
    px 418: 1e-12 feed at 118.745 bar: 0.0
    px 154 (PR77, N2 into C20P, 127.7 K): upper dew point of 1.52473e-7 feed: 122.626851 bar, densities
        0.6574236, 0.6574236 g/cm3
    px 154: critical feed 0.0297367023581, 2018.82468531 bar
    px 162 (PR77, C1 into NC10/NC16, 191.31 K): phase inversion feed 0.133174567687, 93.8793631134 bar
    seed 74 px 167 (SRK, CO2 into C3/NC4/NC5/NC7/NC12, 304.85 K): phase inversion feed 0.71730415847, 122.720460379 bar
(every trial there goes back to the feed itself: the mixture is stable).
"""
import mpmath
from mpmath import mp, mpf, mpc, exp, log, sqrt

import pr_mp as pr
import px_random_deck_points


def cubic_roots(coeffs, maxsteps=200, extraprec=60, **kw):
    """The roots of a cubic (leading coefficient first) in closed form."""
    if len(coeffs) != 4:
        return mpmath.polyroots(coeffs, maxsteps=maxsteps, extraprec=extraprec, **kw)
    with mp.extraprec(200):
        a, b, c, d = [mpf(x) for x in coeffs]
        b, c, d = b / a, c / a, d / a
        p = c - b * b / 3
        q = 2 * b ** 3 / 27 - b * c / 3 + d
        disc = (q / 2) ** 2 + (p / 3) ** 3
        if disc > 0:
            s = sqrt(disc)
            real_cbrt = lambda x: mpmath.cbrt(x) if x >= 0 else -mpmath.cbrt(-x)
            u, v = real_cbrt(-q / 2 + s), real_cbrt(-q / 2 - s)
            re_, im = -(u + v) / 2 - b / 3, (u - v) * sqrt(3) / 2
            roots = [mpc(u + v - b / 3, 0), mpc(re_, im), mpc(re_, -im)]
        elif p == 0:
            roots = [mpc(-b / 3, 0)] * 3
        else:
            r = sqrt(-p / 3)
            phi = mpmath.acos(max(min((-q / 2) / r ** 3, mpf(1)), mpf(-1)))
            roots = [mpc(2 * r * mpmath.cos((phi + 2 * mpmath.pi * k) / 3) - b / 3, 0) for k in range(3)]
        return [+x for x in roots]


pr.polyroots = cubic_roots

GAS_175 = """EOS SRK
C2    30.07   305.32  48.72  0.099
C3    44.097  369.83  42.48  0.152
H2S   34.08   373.2   89.63  0.09
C1    16.043  190.56  45.99  0.011
N2    28.014  126.2   33.98  0.037
NC4   58.123  425.12  37.96  0.2
BIPS  C2      C3      H2S     C1      N2
C3    0.0345
H2S   0.0358  0.0675
C1    0.0     0.0276  0.0
N2    0.0591  0.0     0.0004  0.0046
NC4   0.1149  0.1172  0.0     0.0574  0.0788
MIX FEED 0.239143 0.0663274 0.217068 0 0.1854 0.292061
MIX INJ 0 0 0 1 0 0
TEMP 191.28 K"""
OIL_291 = """EOS PR77
NC7   100.204  540.2   27.4   0.35
CO2   44.01    304.12  73.74  0.225
NC12  170.338  658.0   18.2   0.576
BIPS  NC7     CO2
CO2   0.0471
NC12  0.0     0.0
MIX FEED 0.536256 0 0.463744
MIX INJ 0 1 0
TEMP 304.57 K"""
COND = """EOS PR
N2      28.014   126.2    33.98   0.037
CO2     44.01    304.12   73.74   0.225
C1      16.043   190.56   45.99   0.011
C2      30.07    305.32   48.72   0.099
C3      44.097   369.83   42.48   0.152
N-C4    58.123   425.12   37.96   0.2
N-C5    72.15    469.7    33.7    0.252
N-C6    86.177   507.6    30.25   0.3
N-C10   142.285  617.7    21.1    0.49
N-C16   226.446  723      14      0.718
BIPS N2 CO2
C1 0.025 0.105
MIX FEED 0.5 0 78 7 4 2.5 1.5 1.5 2 1
"""
P18_OIL = """EOS PR
N2      28.014      126.2       33.98       0.037
C3      44.097      369.8       42.455      0.152
IC4     58.123      407.85      36.4        0.186
NC8     114.231     568.7       24.9        0.399
P18     250         745         13.5        0.80
CO2     44.01       304.13      73.773      0.225
MIX FEED 0.02 0.20 0.18 0.35 0.25 0
MIX INJ 0 0 0 0 0 1
TEMP 304.55 K"""
LPG_373 = """EOS RK
C2    30.07   305.32  48.72  0.099
C3    44.097  369.83  42.48  0.152
NC4   58.123  425.12  37.96  0.2
BIPS  C2      C3
C3    0.0
NC4   0.1424  0.0708
MIX FEED 0 0.542605 0.457395
MIX INJ 1 0 0
TEMP 338.8 K"""

N2_418 = """EOS PR
NC7   100.204  540.2   27.4   0.35
N2    28.014   126.2   33.98  0.037
C2    30.07    305.32  48.72  0.099
C20P  275.0    768.0   11.6   0.907
NC4   58.123   425.12  37.96  0.2
C1    16.043   190.56  45.99  0.011
BIPS  NC7     N2      C2      C20P    NC4
N2    0.0042
C2    0.1031  0.0336
C20P  0.0426  0.0     0.1259
NC4   0.0136  0.105   0.1494  0.1384
C1    0.0     0.0497  0.0433  0.0119  0.1214
MIX FEED 0.0405655 0 0.090225 0.0331196 0.140619 0.695471
MIX INJ 0 1 0 0 0 0
TEMP 127.94 K"""

ALKANES_162 = """EOS PR77
NC10  142.285  617.7   21.1   0.49
C1    16.043   190.56  45.99  0.011
NC16  226.446  723.0   14.0   0.718
BIPS  NC10    C1
C1    0.0
NC16  0.0692  0.0021
MIX FEED 0.34377 0 0.65623
MIX INJ 0 1 0
TEMP 191.31 K"""

LIGHT_OIL_167 = """EOS SRK
NC5   72.15    469.7   33.7   0.252
NC7   100.204  540.2   27.4   0.35
NC4   58.123   425.12  37.96  0.2
CO2   44.01    304.12  73.74  0.225
C3    44.097   369.83  42.48  0.152
NC12  170.338  658.0   18.2   0.576
BIPS  NC5     NC7     NC4     CO2     C3
NC7   0.0
NC4   0.1233  0.0301
CO2   0.1213  0.1212  0.1083
C3    0.0     0.0     0.064   0.0
NC12  0.1464  0.1153  0.0     0.1148  0.0263
MIX FEED 0.252168 0.213235 0.148754 0 0.166437 0.219407
MIX INJ 0 0 0 1 0 0
TEMP 304.85 K"""


class Deck(px_random_deck_points.Deck):
    """A deck with its Helmholtz energy, for the critical point."""

    def helmholtz(self, n, V):
        """The residual and ideal Helmholtz energy over RT of the moles n in the volume V."""
        d1, d2 = (1 + sqrt(2), 1 - sqrt(2)) if self.model == 'PR' else (mpf(1), mpf(0))
        nb = sum(ni * bi for ni, bi in zip(n, self.b))
        d = pr.attraction(n, self.a, self.kij)
        ideal = sum(ni * log(ni / V) for ni in n if ni != 0)
        return ideal - sum(n) * log(1 - nb / V) - d / (pr.gas_constant() * self.T) / ((d1 - d2) * nb) * \
            log((V + d1 * nb) / (V + d2 * nb))


def critical_point(deck, f_printed, p_printed):
    """(feed fraction, bar) of the critical point next to the printed one (pr_mp's
    critical_point_on_line with the deck's Helmholtz energy, from the printed point's middle
    root)."""
    mp.dps = 60
    P0 = mpf(p_printed) * 100000
    roots = pr.ln_phi_kij_roots(deck.mix(mpf(f_printed)), deck.T, P0, deck.a, deck.b, deck.kij, deck.model)
    V0 = roots[len(roots) // 2][0] * pr.gas_constant() * deck.T / P0
    y, P = pr.critical_point_on_line(deck.comps, None, deck.kij, deck.feed, deck.inj, deck.T, 1 - mpf(f_printed), V0,
                                     helm=deck.helmholtz)
    return 1 - y, P / 100000


def tangent_plane_distance(deck, f, p_bar, near_feed=False, iterations=2000):
    """The smallest tangent-plane distance of the mixture f at p_bar over its trials: a Wilson
    trial and every component as a trial, or (near_feed) a trial a tenth of Wilson's ln K off the
    feed on the side of the incipient liquid."""
    mp.dps = 40
    z = deck.mix(mpf(f))
    P = mpf(p_bar) * 100000
    d0 = [log(zi) + li for zi, li in zip(z, deck.ln_phi(z, P, 0))]
    ln_k = pr.wilson(deck.comps, deck.T, P)
    if near_feed:
        top = max(abs(k) for k in ln_k)
        trials = [[zi * exp(-k / (10 * top)) for zi, k in zip(z, ln_k)]]
    else:
        trials = [[zi / exp(k) for zi, k in zip(z, ln_k)], [zi * exp(k) for zi, k in zip(z, ln_k)]]
        trials += [[mpf('0.95') if j == i else mpf('0.05') / (deck.n - 1) for j in range(deck.n)]
                   for i in range(deck.n)]
    best = None
    for trial in trials:
        w = [v / sum(trial) for v in trial]
        for _ in range(iterations):
            W = [exp(di - li) for di, li in zip(d0, deck.ln_phi(w, P, 0))]
            w = [v / sum(W) for v in W]
        d = sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, deck.ln_phi(w, P, 0), d0))
        best = d if best is None else min(best, d)
    return best


def dew_points(deck, fs, p_bar, k):
    """[(feed fraction, bar)] of the dew points of the mixtures fs by Newton's method on the
    equilibrium equations (ln K_i + ln phi_i of the gas - ln phi_i of the incipient liquid z_i / K_i
    = 0, the liquid's amounts summing to 1), each from the one before, the first from p_bar and the
    K-values k; with the densities (g/cm3) of the incipient liquid and the gas at the last."""
    mp.dps = 40
    ln_k = [log(mpf(v)) for v in k]
    ln_p = log(mpf(p_bar) * 100000)
    out = []
    for f in fs:
        z = deck.mix(mpf(f))

        def residual(*v):
            x = [zi / exp(ki) for zi, ki in zip(z, v[:deck.n])]
            P = exp(v[deck.n])
            lx, lz = deck.ln_phi(x, P, -1), deck.ln_phi(z, P, 1)
            return [v[i] + lz[i] - lx[i] for i in range(deck.n)] + [sum(x) - 1]

        v = mpmath.findroot(residual, ln_k + [ln_p], tol=mpf('1e-30'), maxsteps=100)
        ln_k, ln_p = [v[i] for i in range(deck.n)], v[deck.n]
        out.append((f, exp(ln_p) / 100000))
    P = exp(ln_p)
    x = [zi / exp(ki) for zi, ki in zip(z, ln_k)]

    def density(w, root):
        roots = pr.ln_phi_kij_roots(w, deck.T, P, deck.a, deck.b, deck.kij, deck.model)
        Z = roots[0][0] if root < 0 else roots[-1][0]
        return P * sum(wi * m for wi, m in zip(w, deck.mw)) / (Z * pr.gas_constant() * deck.T) / 1e6
    return out, density(x, -1), density(z, 1)


def phase_inversion(deck, f_printed, p_printed):
    """(feed fraction, bar) of the phase inversion next to the printed one: the saturation point
    whose incipient phase and feed have one mass density (each on its root of lower Gibbs energy),
    by Newton's method on (ln K, the mixture, ln P), 30 digits, from the stationary point of the
    tangent-plane distance at the printed point nearest a trial rich in one component."""
    mp.dps = 30

    def phase(x, P):
        roots = pr.ln_phi_kij_roots(x, deck.T, P, deck.a, deck.b, deck.kij, deck.model)
        return min(roots, key=lambda r: sum(xi * li for xi, li in zip(x, r[1])))
    n = deck.n
    f0, P0 = mpf(f_printed), mpf(p_printed) * 100000
    z = deck.mix(f0)
    d = [log(zi) + li for zi, li in zip(z, phase(z, P0)[1])]
    best = None
    for i in range(n):
        w = [mpf('0.95') if j == i else mpf('0.05') / (n - 1) for j in range(n)]
        for _ in range(1500):
            W = [exp(di - li) for di, li in zip(d, phase(w, P0)[1])]
            total = sum(W)
            w = [v / total for v in W]
        if max(abs(log(wi / zi)) for wi, zi in zip(w, z)) > mpf('1e-4') and \
                (best is None or abs(1 - total) < best[0]):
            best = (abs(1 - total), w)

    def residual(*v):
        P, z = exp(v[n + 1]), deck.mix(v[n])
        Zz, lz = phase(z, P)
        u = [zi * exp(ki) for zi, ki in zip(z, v[:n])]
        Zu, lu = phase(u, P)
        density = [sum(xi * m for xi, m in zip(x, deck.mw)) / Z for x, Z in ((u, Zu), (z, Zz))]
        return [v[i] + lu[i] - lz[i] for i in range(n)] + [sum(u) - 1, density[0] - density[1]]
    start = [log(wi / zi) for wi, zi in zip(best[1], z)] + [f0, log(P0)]
    v = mpmath.findroot(residual, start, tol=mpf('1e-26'), verify=False, maxsteps=200)
    return v[n], exp(v[n + 1]) / 100000


if __name__ == '__main__':
    f, P = critical_point(Deck(GAS_175), '0.00195723', '46.5904')
    print('px 175 (SRK, C1 into a five-component gas, 191.28 K): critical feed %s, %s bar'
          % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    deck = Deck(OIL_291)
    print('px 291 (PR77, CO2 into NC7/NC12, 304.57 K): 0.0005 feed at 74.1684 bar: %s, at 74.1686 bar: %s'
          % tuple(mp.nstr(tangent_plane_distance(deck, '0.0005', p), 2) for p in ('74.1684', '74.1686')), flush=True)
    for gas, inj, t, points in (('CO2', '0 1 0 0 0 0 0 0 0 0', '304.22', (('0.00219249', '74.0867'), ('0.169882', '96.8385'))),
                                ('C2', '0 0 0 1 0 0 0 0 0 0', '305.72', (('0.00594799', '49.3857'), ('0.187961', '66.1119')))):
        deck = Deck(COND + 'MIX INJ %s\nTEMP %s K' % (inj, t))
        for f0, p0 in points:
            f, P = critical_point(deck, f0, p0)
            print('COND with %s at %s K: critical feed %s, %s bar' % (gas, t, mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    deck = Deck(LPG_373)
    f, P = critical_point(deck, '0.375085', '50.0292')
    print('px 373 (RK, C2 into C3/NC4, 338.8 K): critical feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    for f, p, n in (('0.3745', '50.0297', 4000), ('0.374496637', '50.02985', 16000)):
        print('px 373: %s feed at %s bar: %s' % (f, p, mp.nstr(tangent_plane_distance(deck, f, p, True, n), 2)), flush=True)
    deck = Deck(P18_OIL)
    f, P = critical_point(deck, '0.000240134', '74.2913')
    print('P18 oil with CO2 at 304.55 K: critical feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    for p in ('74.2916', '74.2919'):
        print('P18 oil: 0.000231444 feed at %s bar: %s'
              % (p, mp.nstr(tangent_plane_distance(deck, '0.000231444', p, True, 16000), 2)), flush=True)
    # From the K-values the program prints for the mixture 1e-12 feed at its upper dew point.
    deck = Deck(N2_418)
    points, liquid, gas = dew_points(deck, ('1e-12', '1e-6', '1.51085e-6'), '40.708',
                                     ('5.62011e-05', '2.12008', '0.253433', '6.26886e-14', '0.0205164', '0.455915'))
    for f, P in points:
        print('px 418 (PR, N2 into a methane-rich oil, 127.94 K): upper dew point of %s feed: %s bar'
              % (f, mp.nstr(P, 9)), flush=True)
    print('px 418: densities of the incipient liquid and the gas there: %s, %s g/cm3'
          % (mp.nstr(liquid, 7), mp.nstr(gas, 7)), flush=True)
    deck = Deck('EOS PR77\nC20P  275.0   768.0  11.6   0.907\nN2    28.014  126.2  33.98  0.037\n'
                'MIX FEED 1 0\nMIX INJ 0 1\nTEMP 127.7 K')
    points, liquid, gas = dew_points(deck, ('1e-12', '1e-7', '1.52473e-7'), '42.5397', ('2.0007e-12', '1.99936'))
    print('px 154 (PR77, N2 into C20P, 127.7 K): upper dew point of 1.52473e-7 feed: %s bar, densities\n'
          '        %s, %s g/cm3' % (mp.nstr(points[-1][1], 9), mp.nstr(liquid, 7), mp.nstr(gas, 7)), flush=True)
    f, P = critical_point(deck, '0.0297367', '2018.82')
    print('px 154: critical feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    f, P = phase_inversion(Deck(ALKANES_162), '0.133175', '93.8794')
    print('px 162 (PR77, C1 into NC10/NC16, 191.31 K): phase inversion feed %s, %s bar'
          % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    f, P = phase_inversion(Deck(LIGHT_OIL_167), '0.717304', '122.72')
    print('seed 74 px 167 (SRK, CO2 into C3/NC4/NC5/NC7/NC12, 304.85 K): phase inversion feed %s, %s bar'
          % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    deck = Deck(N2_418)
    for p in ('40.5', '118.745'):
        d = tangent_plane_distance(deck, '1e-12', p, False, 400)
        print('px 418: 1e-12 feed at %s bar: %s' % (p, mp.nstr(d, 2)), flush=True)
