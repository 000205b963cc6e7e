"""Independent values for P-X traces that printed one special line in one writing of their deck
and another (or none) in the next, random decks of the fuzzer's P-X relations with its seed 74
(tests/tools/fuzz_decks.py --mode px-relations --seed 74), and for the rows over the turn next to
a critical point of ethane into CO2/n-decane: the values of env_px_injection_test.cpp's cases
a_corner_with_a_near_critical_injectants_liquid_is_printed_in_every_writing,
random_decks_of_a_fresh_seed_print_one_trace_in_every_writing and
rows_over_the_turn_next_to_a_critical_point_lie_on_the_boundary, and of the rows of the e2e case
envelope_px_nose_critical_point (methane into a lean gas at 191 K) over the same kind of turn.

Each deck's cubic (PR77, SRK or RK, with interaction parameters) in mpmath, as in
px_writings_points.py (whose critical point, phase inversion and dew points it uses) and
px_random_deck_points.py (its corner of a liquid feed with a gas and a liquid incipient):
- a binary's three-phase line at the temperature: the heavy end's mole fraction in the gas and
  the two liquids and the pressure at which both components' fugacities agree in all three, by
  Newton's method (findroot) from the printed corners, 40 digits;
- a gas feed's corner with two incipient liquids: the saturation conditions of both
  (ln K_i + ln phi_i(liquid) - ln phi_i(gas) = 0, sum of each liquid's amounts 1, the gas on the
  cubic's largest root and the liquids on its smallest) solved in (ln K of each, the mixture,
  ln P) from the stationary points of the tangent-plane distance at the printed corner;
- a bubble point next to a critical point bracketed by the tangent-plane distance of the mixture
  from a trial a little off the feed (the incipient gas within a tenth of Wilson's ln K of it):
  negative (two phases) below, positive at a stationary point apart from the feed above;
- a maximum of the dew points over the mixture: dew points by Newton's method along mixtures a
  step of 2e-6 apart, and the vertex of the parabola through the three highest.

Run: python3 px_seed74_points.py  (about two minutes). It prints
    px 49 (PR77, C2 into C20P, 307.2 K): three-phase line 0.0002207496494, 0.000922958789, 0.02116839835 feed at 50.32190759 bar
    px 462 (SRK, C2 into NC16, 305.78 K): three-phase line 0.0001675018073, 0.003245934633, 0.2668204909 feed at 48.55286633 bar
    px 468 (SRK, C2 into C20P/CO2/NC10, 305.6 K): corner feed 4.63670511552e-5, 48.7634404925 bar
    px 437 (SRK, CO2 into C2/NC10, 304.68 K): critical feed 0.00324472634492, 74.2829786335 bar
    px 437: the dew points' maximum 74.2847673902 bar at 0.0031318299 feed
    px 246 (SRK, CO2 into NC4, 305.5 K): critical feed 0.0134334925957, 73.5157268981 bar
    px 162 (PR77, impure CO2 into a heavy oil, 313.88 K): corner feed 0.450482966759, 61.9536286469 bar
    px 162: phase inversion feed 0.434297322127, 165.833365388 bar
    px 94 (PR77, C1 into NC5/C3/NC7/CO2, 191.02 K): 0.0005 feed at 46.4318 bar: -4.4e-10, at 46.4320 bar: 6.6e-10
    C2 into CO2/NC10 (RK, 305.62 K): dew point of 0.0047 feed 48.9192588 bar
    ... (and of 0.0044, 0.0041, 0.0038, 0.0035, 0.0032, 0.00305, 0.0030446 and 0.0030569 feed)
    C1 into a lean gas (PR, 191 K): dew point of 0.00975 feed 46.32074749 bar
    ... (and of 0.0095, 0.0095027, 0.0095718 and 0.0096187 feed)
"""
from mpmath import mp, mpf, exp, log, findroot

import px_random_deck_points
import px_writings_points as w

C2_C20 = """EOS PR77
C2    30.07  305.32  48.72  0.099
C20P  275.0  768.0   11.6   0.907
MIX FEED 0 1
MIX INJ 1 0
TEMP 307.2 K"""
C2_C16 = """EOS SRK
C2    30.07    305.32  48.72  0.099
NC16  226.446  723.0   14.0   0.718
BIPS  C2
NC16  0.0855
MIX FEED 0 1
MIX INJ 1 0
TEMP 305.78 K"""
C2_OIL_468 = """EOS SRK
C20P  275.0    768.0   11.6   0.907
C2    30.07    305.32  48.72  0.099
CO2   44.01    304.12  73.74  0.225
NC10  142.285  617.7   21.1   0.49
BIPS  C20P    C2      CO2
C2    0.0009
CO2   0.0     0.0
NC10  0.0     0.0222  0.0322
MIX FEED 0.653899 0.0 0.0835275 0.262574
MIX INJ 0.0 1.0 0.0 0.0
TEMP 305.6 K"""
CO2_437 = """EOS SRK
CO2   44.01    304.12  73.74  0.225
C2    30.07    305.32  48.72  0.099
NC10  142.285  617.7   21.1   0.49
BIPS  CO2     C2
C2    0.0
NC10  0.0044  0.0
MIX FEED 0.0 0.909536 0.0904643
MIX INJ 1.0 0.0 0.0
TEMP 304.68 K"""
CO2_NC4 = """EOS SRK
CO2   44.01   304.12  73.74  0.225
NC4   58.123  425.12  37.96  0.2
BIPS  CO2
NC4   0.0994
MIX FEED 0.0 1.0
MIX INJ 1.0 0.0
TEMP 305.5 K"""
HEAVY_162 = """EOS PR77
C20P  275.0    768.0   11.6   0.907
NC16  226.446  723.0   14.0   0.718
C1    16.043   190.56  45.99  0.011
NC4   58.123   425.12  37.96  0.2
CO2   44.01    304.12  73.74  0.225
C2    30.07    305.32  48.72  0.099
H2S   34.08    373.2   89.63  0.09
NC12  170.338  658.0   18.2   0.576
N2    28.014   126.2   33.98  0.037
BIPS  C20P    NC16    C1      NC4     CO2     C2      H2S     NC12
NC16  0.1186
C1    0.062   0.0995
NC4   0.0082  0.0588  0.0566
CO2   0.0     0.073   0.1236  0.0
C2    0.0513  0.1485  0.0     0.0     0.0577
H2S   0.0276  0.0586  0.0     0.0     0.0     0.0
NC12  0.0797  0.1185  0.1128  0.1004  0.1491  0.0794  0.0
N2    0.0     0.0     0.1119  0.0     0.0479  0.0     0.0542  0.1175
MIX FEED 0.0271371 0.348636 0.0 0.226759 0.0 0.277257 0.0362075 0.0840028 0.0
MIX INJ 0.0 0.0 0.0312 0.0 0.9612 0.0 0.0 0.0 0.0075
TEMP 313.88 K"""
OIL_94 = """EOS PR77
C1    16.043   190.56  45.99  0.011
NC7   100.204  540.2   27.4   0.35
NC5   72.15    469.7   33.7   0.252
CO2   44.01    304.12  73.74  0.225
C3    44.097   369.83  42.48  0.152
BIPS  C1      NC7     NC5     CO2
NC7   0.1008
NC5   0.0027  0.0524
CO2   0.0     0.0988  0.0311
C3    0.1489  0.0     0.0179  0.1074
MIX FEED 0.0 0.0834282 0.479673 0.124858 0.312041
MIX INJ 1.0 0.0 0.0 0.0 0.0
TEMP 191.02 K"""
LEAN_GAS = """EOS PR
C1     16.0425   190.555   45.98837   0.01131
C2     30.07     305.4     48.839     0.098
C3     44.097    369.8     42.455     0.152
NC4    58.124    425.2     37.997     0.193
MIX FEED 0.9 0.05 0.03 0.02
MIX INJ 1 0 0 0
TEMP 191 K"""
TURN = """EOS RK
CO2    44.01    304.12  73.74  0.225
NC10   142.285  617.7   21.1   0.4923
C2     30.07    305.32  48.72  0.099
BIPS  CO2     NC10
NC10  0.1
C2    0.0907  0.01
MIX FEED 0.9 0.1 0
MIX INJ 0 0 1
TEMP 305.62 K"""


def binary_three_phase(deck, xs, p_bar):
    """The heavy end's mole fractions in the gas and the two liquids (the gas and the first
    liquid on the cubic's largest root where it has three, the heavy liquid on the smallest) and
    the pressure, in bar, of a binary's three-phase line, from printed values."""
    mp.dps = 40
    roots = (1, 1, -1)

    def residual(x1, x2, x3, lp):
        P = exp(lp)
        f = []
        for x, root in zip((x1, x2, x3), roots):
            l = deck.ln_phi([1 - x, x], P, root)
            f.append((log(1 - x) + l[0], log(x) + l[1]))
        return [f[0][0] - f[1][0], f[0][1] - f[1][1], f[0][0] - f[2][0], f[0][1] - f[2][1]]
    s = findroot(residual, [mpf(x) for x in xs] + [log(mpf(p_bar) * 100000)], tol=mpf('1e-30'), maxsteps=100)
    return list(s[:3]), exp(s[3]) / 100000


def stationary_liquid(deck, z, P, trial, iterations=3000):
    """The stationary point of the tangent-plane distance of the gas z from a trial, on the
    smallest root, and its distance."""
    d = [log(zi) + li for zi, li in zip(z, deck.ln_phi(z, P, 1))]
    u = [v / sum(trial) for v in trial]
    for _ in range(iterations):
        W = [exp(di - li) for di, li in zip(d, deck.ln_phi(u, P, -1))]
        s = sum(W)
        u = [v / s for v in W]
    return u, 1 - s


def gas_corner(deck, f0, p0_bar):
    """(feed fraction, bar) of the corner where the gas feed has two incipient liquids, from the
    printed corner: the two distinct stationary liquids (from every component as a trial and
    from trials richer in the heavier components) as the start."""
    mp.dps = 40
    n = deck.n
    f0, P0 = mpf(f0), mpf(p0_bar) * 100000
    z = deck.mix(f0)
    lightest = min(range(n), key=lambda i: deck.mw[i])
    trials = [[mpf('0.97') if j == i else mpf('0.01') for j in range(n)] for i in range(n)]
    trials += [[zi * (1 if j == lightest else fac) for j, zi in enumerate(z)] for fac in (3, 10, 30, 100)]
    liquids = []
    for trial in trials:
        u, _ = stationary_liquid(deck, z, P0, trial)
        if max(abs(log(a / b)) for a, b in zip(u, z)) > mpf('1e-3') and \
                all(max(abs(log(a / b)) for a, b in zip(u, v)) > mpf('1e-2') for v in liquids):
            liquids.append(u)

    def residual(*v):
        k1, k2, f, lp = v[:n], v[n:2 * n], v[2 * n], v[2 * n + 1]
        P = exp(lp)
        zz = deck.mix(f)
        lz = deck.ln_phi(zz, P, 1)
        u1 = [zi * exp(k) for zi, k in zip(zz, k1)]
        u2 = [zi * exp(k) for zi, k in zip(zz, k2)]
        l1, l2 = deck.ln_phi(u1, P, -1), deck.ln_phi(u2, P, -1)
        return [k1[i] + l1[i] - lz[i] for i in range(n)] + [k2[i] + l2[i] - lz[i] for i in range(n)] + \
            [sum(u1) - 1, sum(u2) - 1]
    start = [log(a / b) for a, b in zip(liquids[0], z)] + [log(a / b) for a, b in zip(liquids[1], z)] + [f0, log(P0)]
    s = findroot(residual, start, tol=mpf('1e-28'), maxsteps=200)
    return s[2 * n], exp(s[2 * n + 1]) / 100000


def bubble_side_distance(deck, f, p_bar, iterations=3000):
    """The tangent-plane distance of the mixture f at p_bar at the stationary point reached from a
    trial a tenth of Wilson's ln K off the feed toward the gas (each phase on the root of lower
    Gibbs energy)."""
    mp.dps = 40
    z = deck.mix(mpf(f))
    P = mpf(p_bar) * 100000
    d = [log(zi) + li for zi, li in zip(z, deck.ln_phi(z, P, 0))]
    ln_k = w.pr.wilson(deck.comps, deck.T, P)
    top = max(abs(k) for k in ln_k)
    u = [zi * exp(k / (10 * top)) for zi, k in zip(z, ln_k)]
    u = [v / sum(u) for v in u]
    for _ in range(iterations):
        W = [exp(di - li) for di, li in zip(d, deck.ln_phi(u, P, 0))]
        u = [v / sum(W) for v in W]
    return sum(ui * (log(ui) + li - di) for ui, li, di in zip(u, deck.ln_phi(u, P, 0), d))


def dew_k(deck, f, p_bar, ln_k_trial):
    """The K-values of the incipient liquid of the gas f at p_bar (a stationary point next to
    the boundary), from a trial ln K."""
    mp.dps = 40
    z = deck.mix(mpf(f))
    u, _ = stationary_liquid(deck, z, mpf(p_bar) * 100000,
                             [zi * exp(mpf(k)) for zi, k in zip(z, ln_k_trial)])
    return [zi / ui for zi, ui in zip(z, u)]


def dew_maximum(deck, f0, p0_bar, ln_k_trial, step='0.000002', half=20):
    """(bar, feed fraction) of the largest dew pressure over the mixtures next to f0."""
    K = dew_k(deck, f0, p0_bar, ln_k_trial)
    fs = [str(mpf(f0) + i * mpf(step)) for i in range(-half, half + 1)]
    points, _, _ = w.dew_points(deck, fs, p0_bar, K)
    i = max(range(len(points)), key=lambda j: points[j][1])
    (x0, p0), (x1, p1), (x2, p2) = [(mpf(x), p) for x, p in points[i - 1:i + 2]]
    den = (x0 - x1) * (x0 - x2) * (x1 - x2)
    A = (x2 * (p1 - p0) + x1 * (p0 - p2) + x0 * (p2 - p1)) / den
    B = (x2 ** 2 * (p0 - p1) + x1 ** 2 * (p2 - p0) + x0 ** 2 * (p1 - p2)) / den
    C = (x1 * x2 * (x1 - x2) * p0 + x2 * x0 * (x2 - x0) * p1 + x0 * x1 * (x0 - x1) * p2) / den
    x = -B / (2 * A)
    return A * x * x + B * x + C, x


if __name__ == '__main__':
    for name, text, xs, p in (('px 49 (PR77, C2 into C20P, 307.2 K)', C2_C20, ('2.2075e-4', '9.22959e-4', '0.0211684'),
                               '50.3219'),
                              ('px 462 (SRK, C2 into NC16, 305.78 K)', C2_C16, ('1.67502e-4', '3.24593e-3', '0.26682'),
                               '48.5529')):
        x, P = binary_three_phase(px_random_deck_points.Deck(text), xs, p)
        print('%s: three-phase line %s feed at %s bar' % (name, ', '.join(mp.nstr(v, 10) for v in x), mp.nstr(P, 10)),
              flush=True)
    f, P = gas_corner(px_random_deck_points.Deck(C2_OIL_468), '4.63671e-05', '48.7634')
    print('px 468 (SRK, C2 into C20P/CO2/NC10, 305.6 K): corner feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)),
          flush=True)
    deck = w.Deck(CO2_437)
    f, P = w.critical_point(deck, '0.00324473', '74.283')
    print('px 437 (SRK, CO2 into C2/NC10, 304.68 K): critical feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)),
          flush=True)
    P, f = dew_maximum(deck, '0.0031373', '74.284762', ('-0.05', '-0.02', '0.3'))
    print('px 437: the dew points\' maximum %s bar at %s feed' % (mp.nstr(P, 12), mp.nstr(f, 8)), flush=True)
    f, P = w.critical_point(w.Deck(CO2_NC4), '0.0134335', '73.5157')
    print('px 246 (SRK, CO2 into NC4, 305.5 K): critical feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)),
          flush=True)
    f, P, _ = px_random_deck_points.corner(px_random_deck_points.Deck(HEAVY_162), '0.450483', '61.9536')
    print('px 162 (PR77, impure CO2 into a heavy oil, 313.88 K): corner feed %s, %s bar'
          % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    f, P = w.phase_inversion(w.Deck(HEAVY_162), '0.434297', '165.833')
    print('px 162: phase inversion feed %s, %s bar' % (mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    deck = w.Deck(OIL_94)
    print('px 94 (PR77, C1 into NC5/C3/NC7/CO2, 191.02 K): 0.0005 feed at 46.4318 bar: %s, at 46.4320 bar: %s'
          % tuple(mp.nstr(bubble_side_distance(deck, '0.0005', p), 2) for p in ('46.4318', '46.4320')), flush=True)
    deck = w.Deck(TURN)
    for f, p in (('0.0047', '48.91926'), ('0.0044', '48.92958'), ('0.0041', '48.93940'), ('0.0038', '48.94883'),
                 ('0.0035', '48.95810'), ('0.0032', '48.96802'), ('0.00305', '48.97529'), ('0.0030446', '48.98076'),
                 ('0.0030569', '48.98163')):
        K = dew_k(deck, f, p, ('-0.02', '0.3', '-0.05'))
        points, _, _ = w.dew_points(deck, (f,), p, K)
        print('C2 into CO2/NC10 (RK, 305.62 K): dew point of %s feed %s bar' % (f, mp.nstr(points[0][1], 10)),
              flush=True)
    deck = w.Deck(LEAN_GAS)
    for f, p in (('0.00975', '46.32075'), ('0.0095', '46.33941'), ('0.0095027', '46.34388'), ('0.0095718', '46.34649'),
                 ('0.0096187', '46.34702')):
        K = dew_k(deck, f, p, ('-0.02', '0.1', '0.3', '0.5'))
        points, _, _ = w.dew_points(deck, (f,), p, K)
        print('C1 into a lean gas (PR, 191 K): dew point of %s feed %s bar' % (f, mp.nstr(points[0][1], 10)),
              flush=True)
