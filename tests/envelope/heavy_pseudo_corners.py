"""Where a second liquid takes over the P-T boundary of two oils with a very heavy pseudo-component,
independent of the program: C1/C3/NC10/P30 (Peng-Robinson of 1978/1979, kij 0; C1 16.0425
190.555 K 45.98837 bar 0.01131, C3 44.097 369.8 42.455 0.152, NC10 142.286 617.6 21.076 0.49,
P30 420 880 9.5 1.10) with the feeds 0.30/0.10/0.45/0.15 and 0.70/0.10/0.05/0.15.

For each feed:
- the corner, where the feed is saturated at once with a gas (nearly pure methane) and with a
  second liquid (lean in P30: MW 112.36 from the feed's 136.25; rich in methane, MW 34.96, from
  85.75): ln T, ln P and both phases' ln K by Newton's method (mp.dps 40, each phase on its root
  of lower Gibbs energy), started from the stationary points of the feed's tangent-plane distance
  D that are about 0 at the printed corner (boundary_rows.py beside this script holds the
  equation of state, the tangent-plane test and this solve);
- D of the feed at bubble rows that the trace once printed colder than the corner, with the
  molecular weight of the liquid below the tangent plane: negative, so that those rows lie past
  the corner;
- the second liquid's line from the corner up to the top of the trace's range (1e5 bar): T and
  the liquid's ln K at fixed P, continued in factors of 4 in pressure; its temperature at 1e5 bar
  bounds the cricondenbar's qualifier ("for temperatures above ...");
- the cricondenbar, the largest bubble-point pressure (a golden-section search over T of the
  saturation pressure, pr_mp.saturation from the incipient gas at the printed row).

Run: python3 heavy_pseudo_corners.py  (about a minute). It prints
    C1 0.30: corner 52.6295003... K, 5.47308632...e-06 bar (gas MW 16.0425, liquid MW 112.36)
    ...
"""
from mpmath import mp, mpf

import boundary_rows as br
import pr_mp as pr

FEEDS = [
    # name, feed, the printed corner, rows once printed past it, the cricondenbar's row (K, bar)
    ('C1 0.30', [0.30, 0.10, 0.45, 0.15], ('52.6295', '5.47309e-06'),
     [('52.500', '5.18820e-06'), ('51.118', '2.88089e-06')], (522.5, '112.479')),
    ('C1 0.70', [0.70, 0.10, 0.05, 0.15], ('43.1339', '1.04002e-07'),
     [('42.500', '6.96168e-08'), ('41.704', '4.12922e-08')], (482.5, '404.463')),
]
COMPS = ['C1', 'C3', 'NC10', 'P30']
MW = [mpf(br.COMPONENTS[c][0]) for c in COMPS]


def mw(x):
    return sum(a * b for a, b in zip(x, MW))


def liquid_line(deck, z, P, T0, ln_k0):
    """T and the second liquid's ln K where the feed is saturated with it at P."""
    def residual(v):
        T = v[0]
        m = br.Model(deck.eos, COMPS, T, use_mp=True)
        w = [zi * mp.exp(k) for zi, k in zip(z, v[1:])]
        _, lz = m.ln_phi(z, P)
        _, lw = m.ln_phi(br.normalised(w), P)
        return [k + a - b for k, a, b in zip(v[1:], lw, lz)] + [sum(w) - 1]

    v = pr.newton(residual, [T0] + list(ln_k0), mpf('1e-22'), 60)
    return v[0], v[1:]


def main():
    mp.dps = 40
    for name, feed, corner, past, cricondenbar in FEEDS:
        deck = br.Deck(name, 'PR', COMPS, feed)
        z = br.normalised([mpf(v) for v in feed])
        row = {'T': corner[0], 'P': corner[1]}
        _, _, _, zero = br.test_row(deck, row)
        phases = [s[2] for s in zero]
        mp.dps = 40
        t, p = br.solve_corner(deck, corner[0], mpf(corner[1]) * 100000, phases)
        light, heavy = sorted(phases, key=lambda x: mw([mpf(v) for v in x]))
        print('%s: corner %s K, %s bar (gas MW %s, second liquid MW %s, feed MW %s)' % (
            name, mp.nstr(t, 13), mp.nstr(p / 100000, 13), mp.nstr(mw([mpf(v) for v in light]), 6),
            mp.nstr(mw([mpf(v) for v in heavy]), 6), mp.nstr(mw(z), 6)))
        for T, P in past:
            meta, worst, w_mw, _ = br.test_row(deck, {'T': T, 'P': P})
            print('    bubble row %s K %s bar: D %s (liquid MW %.1f), past the corner: %s' % (
                T, P, mp.nstr(worst, 3), w_mw, meta))
        mp.dps = 40
        # Up the second liquid's line from the corner.
        ln_k = [mp.log(mpf(x) / zi) for x, zi in zip(heavy, z)]
        T, P = t, p
        T, ln_k = liquid_line(deck, z, P, T, ln_k)
        while P < mpf('1e10'):
            P = min(4 * P, mpf('1e10'))
            T, ln_k = liquid_line(deck, z, P, T, ln_k)
        print('    second liquid at 1e5 bar: %s K' % mp.nstr(T, 12))
        # The cricondenbar.
        t0, p0 = cricondenbar
        _, _, _, zero = br.test_row(deck, {'T': '%.1f' % t0, 'P': p0})
        gas = min((s[2] for s in zero), key=lambda x: mw([mpf(v) for v in x]))
        table = [(mpf(br.COMPONENTS[c][1]), mpf(br.COMPONENTS[c][2]) * 100000, mpf(br.COMPONENTS[c][3])) for c in COMPS]
        state = {'P': mpf(p0) * 100000, 'lnk': [mp.log(mpf(y) / zi) for y, zi in zip(gas, z)]}

        def bubble(T):
            P, lnk = pr.saturation(table, pr.omegas_40(), z, T, state['P'], state['lnk'], m_1979=True)
            state['P'], state['lnk'] = P, lnk
            return P

        a, b, c, fc, d, fd = pr.golden_section(bubble, mpf(t0) - 5, mpf(t0) + 5, tol=mpf('1e-6'))
        print('    cricondenbar %s bar at %s K' % (mp.nstr(max(fc, fd) / 100000, 10), mp.nstr((a + b) / 2, 8)))


if __name__ == '__main__':
    main()
