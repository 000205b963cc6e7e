"""The special points of three random P-X decks of the fuzzer's relations (tests/tools/fuzz_decks.py
--mode px-relations) whose traces used to stop, independent of the program: the values of
env_px_injection_test.cpp's cases random_decks_that_turned_next_to_a_critical_point_trace_whole
and bubble_points_under_a_liquid_liquid_region_leave_through_the_top.

Each deck's cubic (PR with the 1978/1979 m(omega), PR77, with interaction parameters) in mpmath:
- a critical point on the line of mixtures f feed + (1 - f) injection gas: Heidemann and Khalil's
  conditions (pr_mp.critical_point_on_line: the smallest eigenvalue of the Helmholtz energy's
  Hessian and the cubic form along its mode both zero), from the printed point, 60 digits;
- a corner where the feed has two incipient phases at once (a three-phase point): the saturation
  conditions of both, ln K_i + ln phi_i(w) - ln phi_i(z) = 0 and sum w = 1, one phase on the
  cubic's largest root and one on its smallest, solved by Newton's method (findroot) in (ln K of
  each, f, ln P) from the stationary points of the tangent-plane distance next to the printed
  point (a Wilson trial and every component as a trial), 40 digits.

Run: python3 px_random_deck_points.py  (about five minutes). It prints
    A (PR, CO2 into NC10/NC12/N2/H2S/CO2, 305.25 K): critical feed 0.00227969653822, 75.2075072219 bar
    B (PR, CO2 into C20P/N2/NC12/H2S/NC7, 305.1 K): critical feed 0.000722652507277, 74.9644253902 bar
    L (PR77, C2 into a seven-component oil, 306.38 K): critical feed 0.0011897954228, 49.5617540815 bar
    L: corner feed 0.000515338511397, 49.3895694344 bar (largest |ln K| of the second incipient phase 5.3)
    L: corner injectant 0.24181072566, 34.5637366799 bar (largest |ln K| of the second incipient phase 0.34)
"""
import re

from mpmath import mp, mpf, exp, log, findroot

import pr_mp as pr

DECK_A = """EOS PR
NC10  142.285  617.7   21.1   0.49
NC12  170.338  658.0   18.2   0.576
N2    28.014   126.2   33.98  0.037
H2S   34.08    373.2   89.63  0.09
CO2   44.01    304.12  73.74  0.225
BIPS  NC10    NC12    N2      H2S
NC12  0.0
N2    0.0562  0.0897
H2S   0.0789  0.0181  0.1418
CO2   0.0     0.0033  0.087   0.0
MIX FEED 0.0339748 0.183583 0.245798 0.239175 0.297469
MIX INJ 0 0 0 0 1
TEMP 305.25 K"""
DECK_B = """EOS PR
C20P  275.0    768.0   11.6   0.907
CO2   44.01    304.12  73.74  0.225
N2    28.014   126.2   33.98  0.037
NC12  170.338  658.0   18.2   0.576
H2S   34.08    373.2   89.63  0.09
NC7   100.204  540.2   27.4   0.35
BIPS  C20P    CO2     N2      NC12    H2S
CO2   0.05
N2    0.0     0.0
NC12  0.069   0.1176  0.04
H2S   0.0007  0.0     0.1063  0.1075
NC7   0.0161  0.0     0.0     0.0248  0.0188
MIX FEED 0.191149 0 0.274835 0.214557 0.0445501 0.274909
MIX INJ 0 1 0 0 0 0
TEMP 305.1 K"""
DECK_L = """EOS PR77
CO2   44.01    304.12  73.74  0.225
NC7   100.204  540.2   27.4   0.35
C2    30.07    305.32  48.72  0.099
H2S   34.08    373.2   89.63  0.09
NC5   72.15    469.7   33.7   0.252
C3    44.097   369.83  42.48  0.152
C20P  275.0    768.0   11.6   0.907
BIPS  CO2     NC7     C2      H2S     NC5     C3
NC7   0.0612
C2    0.0271  0.145
H2S   0.0359  0.1375  0.0984
NC5   0.0     0.0885  0.1134  0.0
C3    0.0137  0.0325  0.1181  0.0     0.1364
C20P  0.1257  0.1061  0.0     0.0901  0.0799  0.1394
MIX FEED 0.365161 0.185759 0.0 0.0870525 0.145323 0.0918201 0.124884
MIX INJ 0 0 1 0 0 0 0
TEMP 306.38 K"""


class Deck:
    """The deck's components present in either stream (with their molecular weights), its cubic's
    a and b at T (PR, PR77, SRK or RK), kij and streams."""

    def __init__(self, text):
        lines = text.splitlines()
        self.eos = lines[0].split()[1]
        names, comps, mws = [], [], []
        i = 1
        while not lines[i].startswith(('BIPS', 'MIX')):
            p = lines[i].split()
            names.append(p[0])
            mws.append(mpf(p[1]))
            comps.append((mpf(p[2]), mpf(p[3]) * 100000, mpf(p[4])))
            i += 1
        k = [[mpf(0)] * len(names) for _ in names]
        if lines[i].startswith('BIPS'):
            cols = lines[i].split()[1:]
            i += 1
            while not lines[i].startswith('MIX'):
                p = lines[i].split()
                for c, v in zip(cols, p[1:]):
                    r, j = names.index(p[0]), names.index(c)
                    k[r][j] = k[j][r] = mpf(v)
                i += 1
        feed = [mpf(x) for x in re.search(r'MIX FEED (.*)', text).group(1).split()]
        inj = [mpf(x) for x in re.search(r'MIX INJ (.*)', text).group(1).split()]
        self.T = mpf(re.search(r'TEMP (\S+) K', text).group(1))
        keep = [j for j in range(len(names)) if feed[j] > 0 or inj[j] > 0]
        self.comps = [comps[j] for j in keep]
        self.mw = [mws[j] for j in keep]
        self.kij = [[k[a][b] for b in keep] for a in keep]
        self.feed = [feed[j] / sum(feed) for j in keep]
        self.inj = [inj[j] / sum(inj) for j in keep]
        if self.eos == 'RK':
            self.a, self.b = pr.rk_params(self.comps, self.T)
        elif self.eos == 'SRK':
            self.a, self.b = pr.srk_params(self.comps, self.T)
        else:
            self.a, self.b = pr.params(self.comps, self.T, pr.omegas_40(), self.eos == 'PR')
        self.model = 'RK' if self.eos in ('RK', 'SRK') else 'PR'
        self.n = len(keep)

    def mix(self, f):
        return [f * p + (1 - f) * q for p, q in zip(self.feed, self.inj)]

    def ln_phi(self, x, P, root):
        return pr.ln_phi_kij(x, self.T, P, self.a, self.b, self.kij, self.model, root)



def critical_point(deck, f0, p0_bar):
    """(feed fraction, bar) of the critical point on the deck's line next to the printed one
    (pr_mp.critical_point_on_line, from the printed point's middle root)."""
    mp.dps = 60
    f = mpf(f0)
    P0 = mpf(p0_bar) * 100000
    roots = pr.ln_phi_kij_roots(deck.mix(f), deck.T, P0, deck.a, deck.b, deck.kij, 'PR')
    V0 = roots[len(roots) // 2][0] * pr.gas_constant() * deck.T / P0
    y, P = pr.critical_point_on_line(deck.comps, pr.omegas_40(), deck.kij, deck.feed, deck.inj, deck.T, 1 - f, V0,
                                     deck.eos == 'PR')
    return 1 - y, P / 100000


def corner(deck, f0, p0_bar):
    """(feed fraction, bar, largest |ln K| of the second phase) of the three-phase point next to
    the printed corner: one incipient phase on the largest root, one on the smallest."""
    mp.dps = 40
    n = deck.n
    f0, P0 = mpf(f0), mpf(p0_bar) * 100000
    z = deck.mix(f0)

    def stationary(trial, root):
        d = [log(zi) + li for zi, li in zip(z, deck.ln_phi(z, P0, -1))]
        w = list(trial)
        for _ in range(2000):
            lw = deck.ln_phi(w, P0, root)
            W = [exp(di - li) for di, li in zip(d, lw)]
            s = sum(W)
            w = [v / s for v in W]
        return w, 1 - s

    wv, _ = stationary([zi * exp(k) for zi, k in zip(z, pr.wilson(deck.comps, deck.T, P0))], 1)
    candidates = []
    for i in range(n):
        w, tpd = stationary([mpf('0.9') if j == i else mpf('0.1') / (n - 1) for j in range(n)], -1)
        apart = min(max(abs(log(wj / zj)) for wj, zj in zip(w, z)), max(abs(log(wj / vj)) for wj, vj in zip(w, wv)))
        if apart > mpf('1e-3'):
            candidates.append((abs(tpd), w))

    def residual(*v):
        k1, k2, f, lp = v[:n], v[n:2 * n], v[2 * n], v[2 * n + 1]
        P = exp(lp)
        zz = deck.mix(f)
        lz = deck.ln_phi(zz, P, -1)
        u1 = [zi * exp(k) for zi, k in zip(zz, k1)]
        u2 = [zi * exp(k) for zi, k in zip(zz, k2)]
        l1, l2 = deck.ln_phi(u1, P, 1), deck.ln_phi(u2, P, -1)
        return [k1[i] + l1[i] - lz[i] for i in range(n)] + [k2[i] + l2[i] - lz[i] for i in range(n)] + \
            [sum(u1) - 1, sum(u2) - 1]

    # The first candidate, nearest the tangent plane, whose Newton solve keeps a second phase apart
    # from the feed (a start next to the feed slides to the trivial solution).
    for _, wl in sorted(candidates, key=lambda c: c[0]):
        start = [log(w / zi) for w, zi in zip(wv, z)] + [log(w / zi) for w, zi in zip(wl, z)] + [f0, log(P0)]
        s = findroot(residual, start, tol=mpf('1e-26'), verify=False, maxsteps=200)
        if max(abs(x) for x in s[n:2 * n]) > mpf('1e-3'):
            break
    return s[2 * n], exp(s[2 * n + 1]) / 100000, max(abs(x) for x in s[n:2 * n])


if __name__ == '__main__':
    for name, text, what, f0, p0 in (('A (PR, CO2 into NC10/NC12/N2/H2S/CO2, 305.25 K)', DECK_A, 'critical', '0.0022797', '75.2075'),
                                     ('B (PR, CO2 into C20P/N2/NC12/H2S/NC7, 305.1 K)', DECK_B, 'critical', '0.000722653', '74.9644'),
                                     ('L (PR77, C2 into a seven-component oil, 306.38 K)', DECK_L, 'critical', '0.0011898', '49.5618')):
        f, P = critical_point(Deck(text), f0, p0)
        print('%s: critical feed %s, %s bar' % (name, mp.nstr(f, 12), mp.nstr(P, 12)), flush=True)
    deck = Deck(DECK_L)
    f, P, lnk = corner(deck, '0.000515339', '49.3896')
    print('L: corner feed %s, %s bar (largest |ln K| of the second incipient phase %s)' % (mp.nstr(f, 12), mp.nstr(P, 12), mp.nstr(lnk, 2)), flush=True)
    f, P, lnk = corner(deck, '0.758189', '34.5637')
    print('L: corner injectant %s, %s bar (largest |ln K| of the second incipient phase %s)' % (mp.nstr(1 - f, 12), mp.nstr(P, 12), mp.nstr(lnk, 2)), flush=True)
