"""Every printed envelope row a point of the outermost boundary: the feed of each row tested on its
own, by a tangent-plane test of this script (never the program's stability code), and every
critical point and corner that the program prints solved again. Run by hand over whole families
of fluids; the counts are the report.

    python3 boundary_rows.py PROGRAM [--family pt|px|all] [--only REGEX] [--jobs N] [--keep DIR] [-v]

The families:
- pt: P-T envelopes of heavy oils with a very heavy pseudo-component P30 (MW 420, Tc 880 K, Pc 9.5
  bar, omega 1.10): C1/C3/NC10/P30 with C1 0.3, 0.5 and 0.7 and P30 0.05 and 0.15 (C3 0.10, NC10
  the rest) under Peng-Robinson (1978/1979 m above omega = 0.49), Soave-Redlich-Kwong and
  Redlich-Kwong, CO2/C1/NC10/P30 and N2/C1/NC10/P30 feeds, and two light oils with a little P30
  (0.60/0.30/0.08/0.02 and 0.45/0.45/0.05/0.05); all kij 0.
- px: P-X diagrams with CO2, ethane, methane and nitrogen injected at their Tc + 0.01, 0.05, 0.1,
  0.2 and 0.5 K into an oil (C1/C3/NC10 0.3/0.3/0.4), a heavier oil (C1/C2/C3/NC10/P30) and a gas
  condensate (C1/C2/C3/NC10 0.80/0.08/0.06/0.06) under Peng-Robinson, kij 0.

The row test. At the row's printed state the tangent-plane distance of the feed z,
    D(w) = sum_i w_i (ln w_i + ln phi_i(w; T, P) - ln z_i - ln phi_i(z; T, P)),
is minimised by successive substitution from trial phases: Wilson's vapour and liquid, a phase
rich in each component (99 % of it), one lean in each (1 % of the feed's amount) and one rich in
each pair (49.5 % each), each phase on the root of lower Gibbs energy. The stationary points (other than the feed) are found in double
precision and their distances evaluated again at mp.dps = 30 (D is stationary in w there, so the
composition's last digits do not matter). A printed row rounds its state: it is a point of the
outermost boundary when some state within 0.6 of a unit of its last printed digits in T and P (in
x and P for P-X) has every distance >= 0, each distance moved to first order by its derivatives
in ln T and ln P (ln of the mixing fraction for P-X) at fixed w: the feed stable just on the
single-phase side. A row with no such state is metastable: a phase lies below the tangent plane
there, beyond the reach of rounding. The incipient phase itself, with D about 0, is one of the
constraints, so a row off the boundary on the two-phase side counts too.
A row that the first-order reach calls metastable is still a point of the boundary where an
independently solved corner of the trace (below) rounds to it and every distance at that corner is
>= 0: next to a corner one incipient phase is nearly the feed, and its distance curves too fast
over the box of the printed digits for the derivatives.

The special points. "Critical Point" lines are solved again from the printed values by the
Helmholtz-energy criticality conditions (the smallest eigenvalue of the scaled composition
Hessian and the cubic form along its mode, in T and V for P-T, in the mixing fraction and V for
P-X); "Incipient Phase Change" lines as the three-phase point where the feed is saturated with
two incipient phases at once (ln T, ln P and both phases' ln K; the mixing fraction instead of
ln T for P-X), started from the two stationary points with D about 0 at the printed state (where
the two lie on the two roots of one cubic, a denser and a lighter phase of nearly one
composition, each kept on its root). A
point agrees when T (x) and P agree to their printed digits (one unit of the last digit); each
disagreement is listed.

Each deck's verdict ("Doubtful results ...") and messages are shown with its counts; a
metastable row is counted whether or not a message follows it (a message that stops a trace
after such rows does not name them).
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile
from multiprocessing import Pool

from mpmath import mp, mpf

import pr_mp as pr

# MW, Tc K, Pc bar, omega.
COMPONENTS = {
    'C1': ('16.0425', '190.555', '45.98837', '0.01131'),
    'C2': ('30.07', '305.4', '48.839', '0.098'),
    'C3': ('44.097', '369.8', '42.455', '0.152'),
    'NC10': ('142.286', '617.6', '21.076', '0.49'),
    'CO2': ('44.01', '304.13', '73.773', '0.225'),
    'N2': ('28.014', '126.2', '33.98', '0.037'),
    'P30': ('420', '880', '9.5', '1.10'),
}


class Deck:
    def __init__(self, name, eos, comps, feed, kind='pt', inj=None, temp=None):
        self.name, self.eos, self.comps, self.feed = name, eos, comps, feed
        self.kind, self.inj, self.temp = kind, inj, temp

    def text(self):
        rows = ''.join('%-6s %-9s %-9s %-10s %s\n' % ((c,) + COMPONENTS[c]) for c in self.comps)
        head = 'CHAR FLUID\nEOS %s\nComp   MW        TC        PC         AF\n                 K         bar\n' % self.eos
        feed = ' '.join(repr(v) for v in self.feed)
        if self.kind == 'pt':
            return head + rows + 'END\nMIX FEED %s\nTEMP 400 K\nP-T\nEND\n' % feed
        inj = ' '.join(repr(v) for v in self.inj)
        return head + rows + 'END\nMIX FEED %s\nMIX INJ %s\nTEMP %r K\nP-X\nEND\n' % (feed, inj, self.temp)


def pt_family():
    decks = []
    for eos in ('PR', 'SRK', 'RK'):
        for c1 in (0.3, 0.5, 0.7):
            for p30 in (0.05, 0.15):
                feed = [c1, 0.10, round(1 - c1 - 0.10 - p30, 10), p30]
                decks.append(Deck('%s C1/C3/NC10/P30 %s' % (eos, '/'.join('%g' % v for v in feed)), eos,
                                  ['C1', 'C3', 'NC10', 'P30'], feed))
        for gas in ('CO2', 'N2'):
            for feed in ([0.10, 0.40, 0.35, 0.15], [0.30, 0.30, 0.35, 0.05]):
                decks.append(Deck('%s %s/C1/NC10/P30 %s' % (eos, gas, '/'.join('%g' % v for v in feed)), eos,
                                  [gas, 'C1', 'NC10', 'P30'], feed))
        # Light oils with a little of the pseudo-component, whose second liquid would be rich in it.
        for feed in ([0.60, 0.30, 0.08, 0.02], [0.45, 0.45, 0.05, 0.05]):
            decks.append(Deck('%s C1/C3/NC10/P30 %s' % (eos, '/'.join('%g' % v for v in feed)), eos,
                              ['C1', 'C3', 'NC10', 'P30'], feed))
    return decks


PX_FLUIDS = [
    ('oil', ['C1', 'C3', 'NC10'], [0.3, 0.3, 0.4]),
    ('heavy oil', ['C1', 'C2', 'C3', 'NC10', 'P30'], [0.35, 0.10, 0.10, 0.35, 0.10]),
    ('condensate', ['C1', 'C2', 'C3', 'NC10'], [0.80, 0.08, 0.06, 0.06]),
]


def px_family():
    decks = []
    for inj in ('CO2', 'C2', 'C1', 'N2'):
        tc = float(COMPONENTS[inj][1])
        for dt in (0.01, 0.05, 0.1, 0.2, 0.5):
            for label, comps, feed in PX_FLUIDS:
                names = comps if inj in comps else comps + [inj]
                f = [feed[comps.index(c)] if c in comps else 0.0 for c in names]
                j = [1.0 if c == inj else 0.0 for c in names]
                decks.append(Deck('PR %s+%g K into %s' % (inj, dt, label), 'PR', names, f, 'px', j,
                                  round(tc + dt, 6)))
    return decks


# -- the equation of state in double precision and in mpmath ---------------------------------

class Model:
    """The cubic equation of state of a deck at one temperature (kij 0): 'PR' the Peng-Robinson
    of 1978/1979, 'SRK' and 'RK'; in floats (mpf False) or at the working mp precision."""

    def __init__(self, eos, comps, T, use_mp=False):
        self.mp = use_mp
        self.eos = eos
        self.comps = comps
        self.exact = None
        self.T = mpf(T) if use_mp else float(T)
        table = [(mpf(COMPONENTS[c][1]), mpf(COMPONENTS[c][2]) * 100000, mpf(COMPONENTS[c][3])) for c in comps]
        if eos == 'PR':
            a, b = pr.params(table, mpf(T), pr.omegas_40(), m_1979=True)
            self.d1, self.d2 = 1 + mp.sqrt(2), 1 - mp.sqrt(2)
        elif eos == 'SRK':
            a, b = pr.srk_params(table, mpf(T))
            self.d1, self.d2 = mpf(1), mpf(0)
        else:
            a, b = pr.rk_params(table, mpf(T))
            self.d1, self.d2 = mpf(1), mpf(0)
        conv = (lambda v: v) if use_mp else float
        self.sa = [conv(mp.sqrt(ai)) for ai in a]
        self.b = [conv(bi) for bi in b]
        self.d1, self.d2 = conv(self.d1), conv(self.d2)
        self.R = conv(pr.gas_constant())
        self.log = mp.log if use_mp else math.log

    def roots(self, A, B):
        """The smallest and the largest real root above B of the cubic in Z (Newton's method from
        B and from above the largest root; each converges monotonically to its end root)."""
        u, w = self.d1 + self.d2, self.d1 * self.d2
        c2 = -(1 + B - u * B)
        c1 = A + w * B * B - u * B - u * B * B
        c0 = -(A * B + w * B * B + w * B ** 3)

        def newton(z):
            for _ in range(200):
                f = ((z + c2) * z + c1) * z + c0
                d = (3 * z + 2 * c2) * z + c1
                if d == 0:
                    break
                step = f / d
                z -= step
                if abs(step) <= abs(z) * (mpf('1e-28') if self.mp else 1e-15):
                    break
            return z

        big = newton(1 + abs(c2) + abs(c1) + abs(c0))
        small = newton(B)
        if not big > B:
            raise ValueError('no root above B')
        out = [small] if small > B and abs(small - big) > abs(big) * 1e-9 else []
        # The smallest root found from B is a root only where Newton's method stayed left of the
        # inflection (the cubic's sign there decides).
        if out:
            infl = -c2 / 3
            if small > infl:
                out = []
        return out + [big]

    def ln_phi_z(self, x, P):
        """[(Z, ln phi)] on each end root (in floats, where their rounding fails, from the
        working precision)."""
        if self.mp:
            return self.ln_phi_z_at(x, P)
        try:
            return self.ln_phi_z_at(x, P)
        except (ValueError, ZeroDivisionError, OverflowError):
            if self.exact is None:
                self.exact = Model(self.eos, self.comps, mpf(self.T), use_mp=True)
            return [(float(Z), [float(v) for v in lp])
                    for Z, lp in self.exact.ln_phi_z_at([mpf(v) for v in x], mpf(P))]

    def ln_phi_z_at(self, x, P):
        s = sum(x)
        x = [v / s for v in x]
        ah = sum(xi * si for xi, si in zip(x, self.sa))
        am = ah * ah
        bm = sum(xi * bi for xi, bi in zip(x, self.b))
        RT = self.R * self.T
        A, B = am * P / RT ** 2, bm * P / RT
        out = []
        for Z in self.roots(A, B):
            term = A / (B * (self.d1 - self.d2)) * self.log((Z + self.d1 * B) / (Z + self.d2 * B))
            lzb = self.log(Z - B)
            out.append((Z, [bi / bm * (Z - 1) - lzb - term * (2 * si / ah - bi / bm) for si, bi in zip(self.sa, self.b)]))
        return out

    def ln_phi(self, x, P, root=0):
        """(Z, ln phi) on the root of lower Gibbs energy (root 0), the smallest (-1) or the
        largest (+1)."""
        roots = self.ln_phi_z(x, P)
        if root:
            return roots[0] if root < 0 else roots[-1]
        best = None
        for Z, lp in roots:
            g = sum(xi * li for xi, li in zip(x, lp))
            if best is None or g < best[0]:
                best = (g, Z, lp)
        return best[1], best[2]


def wilson_ln_k(comps, T, P):
    out = []
    for c in comps:
        tc, pc, w = float(COMPONENTS[c][1]), float(COMPONENTS[c][2]) * 1e5, float(COMPONENTS[c][3])
        out.append(math.log(pc / P) + 5.373 * (1 + w) * (1 - tc / T))
    return out


def stationary_points(model, comps, z, P, root=0):
    """The stationary points of D (other than the feed) from the trial phases, in floats, each
    trial phase on the root of lower Gibbs energy (or on the one that `root` names): [(w, root)]."""
    idx = [i for i in range(len(z)) if z[i] > 0]
    _, lz = model.ln_phi(z, P)
    d = [math.log(z[i]) + lz[i] if z[i] > 0 else 0.0 for i in range(len(z))]
    trials = []
    lk = wilson_ln_k(comps, model.T, P)
    trials.append([z[i] * math.exp(max(-300, min(300, lk[i]))) for i in range(len(z))])
    trials.append([z[i] * math.exp(max(-300, min(300, -lk[i]))) for i in range(len(z))])
    for j in idx:
        trials.append([0.99 if i == j else 0.01 * z[i] for i in range(len(z))])
        trials.append([0.01 * z[i] if i == j else z[i] for i in range(len(z))])
    for a in idx:
        for b in idx:
            if a < b:
                trials.append([0.495 if i in (a, b) else 0.01 * z[i] for i in range(len(z))])
    found = []
    for W in trials:
        W = [W[i] if z[i] > 0 else 0.0 for i in range(len(z))]
        if sum(W) <= 0:
            continue
        lw_old = None
        history = []
        for it in range(1500):
            s = sum(W)
            x = [v / s for v in W]
            _, lx = model.ln_phi(x, P, root)
            lw = [d[i] - lx[i] if z[i] > 0 else -1e300 for i in range(len(z))]
            if lw_old is not None:
                change = max(abs(lw[i] - lw_old[i]) for i in idx)
                if change < 1e-11:
                    break
            # Every 7th step an extrapolation along the dominant eigenvalue of the iteration (a
            # successive substitution near a critical point or the trivial solution converges
            # slowly).
            history.append(lw)
            if len(history) >= 3 and it % 7 == 6:
                a, b_, c = history[-3], history[-2], history[-1]
                num = sum((c[i] - b_[i]) * (b_[i] - a[i]) for i in idx)
                den = sum((b_[i] - a[i]) ** 2 for i in idx)
                lam = num / den if den > 0 else 0.0
                if 0 < lam < 0.999:
                    lw = [c[i] + lam / (1 - lam) * (c[i] - b_[i]) if z[i] > 0 else c[i] for i in range(len(z))]
                history = []
            lw_old = lw
            W = [math.exp(min(700, v)) if z[i] > 0 else 0.0 for i, v in enumerate(lw)]
        s = sum(W)
        x = [v / s for v in W]
        if max(abs(x[i] - z[i]) for i in idx) < 1e-5:
            continue
        if any(max(abs(x[i] - f[0][i]) for i in idx) < 1e-6 for f in found):
            continue
        found.append((x, root))
    return found


def distance(model_mp, z, x, P, root=0):
    """D(x) of the feed z at the model's T and P (mpf), x on the root that `root` names."""
    _, lz = model_mp.ln_phi(z, P)
    _, lx = model_mp.ln_phi(x, P, root)
    return sum(x[i] * (mp.log(x[i]) + lx[i] - mp.log(z[i]) - lz[i]) for i in range(len(z)) if x[i] > 0)


def half_unit(text):
    """Half a unit of the last printed digit of a number as printed (with a tenth of a unit more:
    a row at a corner rounds the corner's state, which lies on the edge of its box)."""
    m = re.match(r'^-?(\d*)\.?(\d*)(?:[eE]([-+]?\d+))?$', text)
    decimals = len(m.group(2))
    exponent = int(m.group(3)) if m.group(3) else 0
    return 0.6 * 10.0 ** (exponent - decimals)


def feasible(constraints):
    """Whether some (s, t) in [-1, 1]^2 has D + gs s + gt t >= 0 for every constraint (D, gs, gt):
    a linear program in two variables, whose feasible set, when not empty, has a vertex where
    two of its lines (the constraints' and the box's edges) meet."""
    tol = mpf('1e-13')
    lines = [(D, gs, gt) for D, gs, gt in constraints] + [(mpf(1), mpf(1), mpf(0)), (mpf(1), mpf(-1), mpf(0)),
                                                          (mpf(1), mpf(0), mpf(1)), (mpf(1), mpf(0), mpf(-1))]

    def holds(s, t):
        return all(D + gs * s + gt * t >= -tol for D, gs, gt in lines)

    for i in range(len(lines)):
        for j in range(i + 1, len(lines)):
            D1, a1, b1 = lines[i]
            D2, a2, b2 = lines[j]
            det = a1 * b2 - a2 * b1
            if det == 0:
                continue
            s = (-D1 * b2 + D2 * b1) / det
            t = (-a1 * D2 + a2 * D1) / det
            if holds(s, t):
                return True
    return False


# -- one row ------------------------------------------------------------------------------------

def mixing_fraction(row):
    """The injectant's mole fraction of a P-X row or point and its rounding, from the more
    precise of the printed injectant and feed fractions."""
    if 'xf' in row and float(row['xf']) < float(row['x']):
        return 1 - mpf(row['xf']), half_unit(row['xf'])
    return mpf(row['x']), half_unit(row['x'])


def mixture(deck, f):
    """The feed of a P-X row at the injectant's mole fraction f."""
    return [(1 - f) * a + f * b for a, b in zip(deck.feed, deck.inj)]


def normalised(v):
    s = sum(v)
    return [x / s for x in v]


def test_row(deck, row):
    """(metastable, min D, the MW of that phase, stationary points with D about 0)."""
    mp.dps = 30
    if deck.kind == 'pt':
        T, P = float(row['T']), float(row['P']) * 1e5
        z = normalised(list(deck.feed))
        hs, hp = half_unit(row['T']) / T, half_unit(row['P']) / float(row['P'])
    else:
        T, P = deck.temp, float(row['P']) * 1e5
        f, hs = mixing_fraction(row)
        z = normalised(mixture(deck, f))
        hp = half_unit(row['P']) / float(row['P'])
    comps = deck.comps
    fm = Model(deck.eos, comps, T)
    pts = stationary_points(fm, comps, z, P)
    if not pts:
        return False, None, None, []
    zm = [mpf(v) for v in z]
    Pm = mpf(P)
    mm = Model(deck.eos, comps, T, use_mp=True)
    h = mpf('1e-7')
    mw = [float(COMPONENTS[c][0]) for c in comps]
    constraints, summary = [], []
    mt_hi = Model(deck.eos, comps, mpf(T) * mp.exp(h), use_mp=True) if deck.kind == 'pt' else None
    mt_lo = Model(deck.eos, comps, mpf(T) * mp.exp(-h), use_mp=True) if deck.kind == 'pt' else None
    for x, _ in pts:
        xm = normalised([mpf(v) for v in x])
        D = distance(mm, zm, xm, Pm)
        if deck.kind == 'pt':
            gs = (distance(mt_hi, zm, xm, Pm) - distance(mt_lo, zm, xm, Pm)) / (2 * h) * hs
        else:
            # The mixing fraction moves the feed (by a central difference inside [0, 1], one-sided
            # at a pure end).
            fm_ = mpf(f)
            hf = min(h, fm_ / 2, (1 - fm_) / 2) if 0 < fm_ < 1 else h
            lo, hi = max(fm_ - hf, mpf(0)), min(fm_ + hf, mpf(1))
            zp = normalised([mpf(v) for v in mixture(deck, hi)])
            zq = normalised([mpf(v) for v in mixture(deck, lo)])
            gs = (distance(mm, zp, xm, Pm) - distance(mm, zq, xm, Pm)) / (hi - lo) * mpf(hs)
        gp = (distance(mm, zm, xm, Pm * mp.exp(h)) - distance(mm, zm, xm, Pm * mp.exp(-h))) / (2 * h) * hp
        constraints.append((D, gs, gp))
        summary.append((D, sum(a * b for a, b in zip(x, mw)), x, abs(gs) + abs(gp)))
    ok = feasible(constraints)
    worst = min(summary, key=lambda s: s[0])
    near_zero = [s for s in summary if abs(s[0]) <= max(mpf('1e-7'), 4 * s[3])]
    return (not ok), worst[0], worst[1], near_zero


# -- the special points ---------------------------------------------------------------------------

def helmholtz(model, n, V):
    """A/RT of the mole numbers n in V (up to terms linear in n)."""
    nb = sum(ni * bi for ni, bi in zip(n, model.b))
    sa = sum(ni * si for ni, si in zip(n, model.sa))
    ideal = sum(ni * mp.log(ni / V) for ni in n if ni != 0)
    return (ideal - sum(n) * mp.log(1 - nb / V) -
            sa * sa / (model.R * model.T) / ((model.d1 - model.d2) * nb) *
            mp.log((V + model.d1 * nb) / (V + model.d2 * nb)))


def critical_conditions(deck, t_or_f, V, eos_T=None):
    if deck.kind == 'pt':
        model = Model(deck.eos, deck.comps, t_or_f, use_mp=True)
        n = normalised([mpf(v) for v in deck.feed])
    else:
        model = Model(deck.eos, deck.comps, eos_T, use_mp=True)
        n = normalised([mpf(v) for v in mixture(deck, t_or_f)])
    helm = lambda m: helmholtz(model, m, V)
    lam, mode = pr.smallest_mode(helm, n, mpf('1e-20'))
    heavy = max(range(len(n)), key=lambda i: float(COMPONENTS[deck.comps[i]][1]) if n[i] > 0 else -1)
    if mode[heavy] < 0:
        mode = [-u for u in mode]
    return [lam, pr.cubic_form(helm, n, mode, mpf('1e-12'))], model, n


def solve_critical(deck, s0, p0):
    """(s, P Pa) of the critical point next to the printed one (s = T or the mixing fraction)."""
    mp.dps = 60
    T = mpf(s0) if deck.kind == 'pt' else mpf(deck.temp)
    comps = deck.comps
    z = normalised([mpf(v) for v in (deck.feed if deck.kind == 'pt' else mixture(deck, mpf(s0)))])
    m = Model(deck.eos, comps, T, use_mp=True)
    # The volume between the roots at the printed pressure: both roots are close.
    Zs = [Z for Z, _ in m.ln_phi_z(z, mpf(p0))]
    V = sum(Zs) / len(Zs) * m.R * T / mpf(p0)
    s = mpf(s0)
    for _ in range(40):
        c0, _, _ = critical_conditions(deck, s, V, T)
        ds, dV = abs(s) * mpf('1e-10'), V * mpf('1e-10')
        cs, _, _ = critical_conditions(deck, s + ds, V, T)
        cv, _, _ = critical_conditions(deck, s, V + dV, T)
        J = mp.matrix([[(cs[0] - c0[0]) / ds, (cv[0] - c0[0]) / dV], [(cs[1] - c0[1]) / ds, (cv[1] - c0[1]) / dV]])
        step = mp.lu_solve(J, mp.matrix([-c0[0], -c0[1]]))
        t = 1
        while not (V + t * step[1] > V / 2 and s + t * step[0] > 0):
            t /= 2
        s, V = s + t * step[0], V + t * step[1]
        if abs(step[0]) < mpf('1e-14') * abs(s) and abs(step[1]) < mpf('1e-14') * V:
            _, model, n = critical_conditions(deck, s, V, T)
            P = pr.pressure_fd(lambda v: helmholtz(model, n, v), V, model.T, mpf('1e-15'))
            return s, P
    return None


def incipient_on_roots(deck, row):
    """At a corner whose two incipient phases lie on the two roots of one cubic (a denser and a
    lighter phase of nearly one composition, neither of which the root of lower Gibbs energy
    gives at the other's composition): the stationary points of D about 0 on either root."""
    mp.dps = 30
    T, P = (float(row['T']), float(row['P']) * 1e5) if deck.kind == 'pt' else (deck.temp, float(row['P']) * 1e5)
    z = normalised(list(deck.feed) if deck.kind == 'pt' else mixture(deck, mixing_fraction(row)[0]))
    fm = Model(deck.eos, deck.comps, T)
    mm = Model(deck.eos, deck.comps, T, use_mp=True)
    zm = [mpf(v) for v in z]
    out = []
    for root in (-1, 1):
        for x, _ in stationary_points(fm, deck.comps, z, P, root):
            xm = normalised([mpf(v) for v in x])
            if abs(distance(mm, zm, xm, mpf(P), root)) < mpf('1e-6'):
                out.append((x, root))
                break
    return out


def solve_corner(deck, s0, p0, phases, roots=(0, 0)):
    """(s, P Pa) of the three-phase point from the printed one and the two incipient phases (each
    on the root that `roots` names, 0 the one of lower Gibbs energy)."""
    mp.dps = 40
    comps = deck.comps
    n = len(comps)
    idx = [i for i in range(n) if (deck.feed[i] > 0 or (deck.inj and deck.inj[i] > 0))]

    def feed_at(s):
        return normalised([mpf(v) for v in (deck.feed if deck.kind == 'pt' else mixture(deck, s))])

    def residual(v):
        if deck.kind == 'pt':
            T, s = mp.exp(v[0]), None
            z = feed_at(None)
        else:
            T, s = mpf(deck.temp), v[0]
            z = feed_at(s)
        P = mp.exp(v[1])
        m = Model(deck.eos, comps, T, use_mp=True)
        _, lz = m.ln_phi(z, P)
        out = []
        for off, root in ((2, roots[0]), (2 + len(idx), roots[1])):
            k = v[off:off + len(idx)]
            w = [mpf(0)] * n
            for j, i in enumerate(idx):
                w[i] = z[i] * mp.exp(k[j])
            sw = sum(w)
            _, lw = m.ln_phi(normalised(w), P, root)
            out += [k[j] + lw[i] - lz[i] for j, i in enumerate(idx)] + [sw - 1]
        return out

    z0 = feed_at(mpf(s0))
    start = [mp.log(mpf(s0)) if deck.kind == 'pt' else mpf(s0), mp.log(mpf(p0))]
    for x in phases[:2]:
        start += [mp.log(mpf(x[i]) / z0[i]) for i in idx]
    try:
        v = pr.newton(residual, start, mpf('1e-20'), 40)
    except ZeroDivisionError:
        return None
    if max(abs(r) for r in residual(v)) > mpf('1e-15'):
        return None
    return (mp.exp(v[0]) if deck.kind == 'pt' else v[0]), mp.exp(v[1])


# -- the program's output ---------------------------------------------------------------------------

NUM = r'[-+]?\d+\.?\d*(?:[eE][-+]?\d+)?'


def parse(deck, text):
    sec = text[text.find('Phase Envelope 1'):]
    specials = []
    for kind, a, unit, b in re.findall(r'^(Critical Point|Incipient Phase Change): (%s) (K|mole fraction feed|'
                                       r'mole fraction injectant), (%s) bar' % (NUM, NUM), sec, re.M):
        specials.append((kind, a, unit, b))
    rows = []
    table = False
    for line in sec.splitlines():
        if line.startswith('-----------'):
            table = True
            continue
        if not table:
            continue
        parts = line.split()
        if not parts or not re.match('^' + NUM + '$', parts[0]):
            if rows:
                break
            continue
        if deck.kind == 'pt':
            rows.append({'T': parts[0], 'P': parts[1], 'L': parts[2], 'line': line})
        else:
            rows.append({'x': parts[0], 'xf': parts[1], 'P': parts[4], 'L': parts[5], 'line': line})
    verdict = ''
    m = re.search(r'######  (?:ERROR|WARNING): (.*?)  ######\n(?:.*\n)?((?:.+\n)+)', sec)
    if m:
        verdict = m.group(1) + ': ' + ' '.join(m.group(2).split())
    return specials, rows, verdict


def two_apart(deck, row, phases):
    """Of the stationary points about 0 at a corner, the one farthest from the feed and the one
    farthest from that (next to a critical point successive substitution also stalls on points
    within some 0.02 in ln K of the feed, which belong to neither line: those within 0.05 are left
    out)."""
    if len(phases) < 2:
        return phases
    z = normalised(list(deck.feed) if deck.kind == 'pt' else [float(v) for v in mixture(deck, mixing_fraction(row)[0])])

    def apart(x, y):
        return max(abs(math.log(a / b)) for a, b in zip(x, y) if a > 0 and b > 0)

    first = max(phases, key=lambda x: apart(x, z))
    rest = [x for x in phases if x is not first and apart(x, z) > 0.05]
    if not rest:
        return [first]
    return [first, max(rest, key=lambda x: apart(x, first))]


def agrees(printed, value):
    return abs(mpf(value) - mpf(printed)) <= mpf(5) / 3 * mpf(half_unit(printed)) + mpf('1e-12') * abs(mpf(value))


def judge(args):
    deck, program, keep, verbose = args
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'deck.dat')
        with open(path, 'w') as f:
            f.write(deck.text())
        subprocess.run([program, path, os.path.join(d, 'deck.out')], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        text = open(os.path.join(d, 'deck.out')).read()
        if keep:
            safe = re.sub(r'[^A-Za-z0-9.+-]+', '_', deck.name)
            os.makedirs(keep, exist_ok=True)
            open(os.path.join(keep, safe + '.dat'), 'w').write(deck.text())
            open(os.path.join(keep, safe + '.out'), 'w').write(text)
    specials, rows, verdict = parse(deck, text)
    bad, notes = [], []
    wrong, checked = [], 0
    corners = []
    for kind, a, unit, b in specials:
        # The mixing fraction of a P-X point, from a feed fraction when it is printed so.
        feed_unit = unit == 'mole fraction feed'
        s0 = a if deck.kind == 'pt' else (1 - mpf(a) if feed_unit else mpf(a))
        if kind == 'Critical Point':
            try:
                sol = solve_critical(deck, s0, mpf(b) * 100000)
            except (ZeroDivisionError, ValueError):
                sol = None
        else:
            row = {'T': a, 'P': b, 'x': a} if not feed_unit else {'T': a, 'P': b, 'x': '1', 'xf': a}
            _, _, _, zero = test_row(deck, row)
            phases, roots = two_apart(deck, row, [s[2] for s in zero]), (0, 0)
            if len(zero) < 2:
                on_roots = incipient_on_roots(deck, row)
                phases, roots = [x for x, _ in on_roots], tuple(r for _, r in on_roots)
            if len(phases) < 2:
                notes.append('%s %s, %s: fewer than two incipient phases found there' % (kind, a, b))
                continue
            sol = solve_corner(deck, s0, mpf(b) * 100000, phases, roots)
        if sol is None:
            notes.append('%s %s, %s: no independent solution from there' % (kind, a, b))
            continue
        checked += 1
        s, P = sol
        shown = 1 - s if feed_unit else s
        if not (agrees(a, shown) and agrees(b, P / 100000)):
            wrong.append('%s %s, %s: independent %s, %s' % (kind, a, b, mp.nstr(shown, 9), mp.nstr(P / 100000, 9)))
        elif kind != 'Critical Point':
            corners.append((s, P))
    for r in rows:
        meta, worst, mw, _ = test_row(deck, r)
        if meta and any(rounds_corner(deck, r, s, P) for s, P in corners):
            meta = False
        if meta:
            bad.append('%s (D %s, MW %.1f)' % (' '.join(r['line'].split()[:3 if deck.kind == 'pt' else 1] +
                                                        ([] if deck.kind == 'pt' else [r['P'], r['L']])),
                                              mp.nstr(worst, 3), mw))
    return deck.name, len(rows), bad, wrong, checked, notes, verdict


def rounds_corner(deck, row, s, P):
    """Whether the row is a printed corner: the independently solved three-phase point (s the
    temperature or the injectant's mole fraction, P in Pa) rounds to the row's printed state, and
    no phase lies below the tangent plane there. Next to a corner one incipient phase is nearly
    the feed itself, whose distance curves too fast for the row test's first-order reach over the
    box of the printed digits; at the corner itself both incipient phases lie on the plane."""
    if deck.kind == 'pt':
        if not agrees(row['T'], s):
            return False
        T, z = mpf(s), normalised(list(deck.feed))
    else:
        if not (agrees(row['x'], s) or ('xf' in row and agrees(row['xf'], 1 - s))):
            return False
        T, z = deck.temp, normalised([float(v) for v in mixture(deck, s)])
    if not agrees(row['P'], P / 100000):
        return False
    mp.dps = 30
    pts = stationary_points(Model(deck.eos, deck.comps, float(T)), deck.comps, z, float(P))
    mm = Model(deck.eos, deck.comps, T, use_mp=True)
    zm = normalised([mpf(v) for v in z])
    return all(distance(mm, zm, normalised([mpf(v) for v in x]), mpf(P)) >= mpf('-1e-9') for x, _ in pts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('program')
    ap.add_argument('--family', default='all', choices=['pt', 'px', 'all'])
    ap.add_argument('--only', default='')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--keep', default='')
    ap.add_argument('-v', '--verbose', action='store_true')
    a = ap.parse_args()
    decks = (pt_family() if a.family in ('pt', 'all') else []) + (px_family() if a.family in ('px', 'all') else [])
    decks = [d for d in decks if re.search(a.only, d.name)]
    program = os.path.abspath(a.program)
    totals = {'pt': [0, 0, 0, 0, 0, 0], 'px': [0, 0, 0, 0, 0, 0]}
    with Pool(a.jobs) as pool:
        for deck, res in zip(decks, pool.imap(judge, [(d, program, a.keep, a.verbose) for d in decks])):
            name, nrows, bad, wrong, checked, notes, verdict = res
            t = totals[deck.kind]
            t[0] += 1
            t[1] += nrows
            t[2] += len(bad)
            t[3] += 1 if bad else 0
            t[4] += checked
            t[5] += len(wrong)
            flag = 'METASTABLE' if bad else 'ok'
            print('%-42s %4d rows, %2d metastable, %d special points checked, %d wrong  %s' %
                  (name, nrows, len(bad), checked, len(wrong), flag))
            for line in bad if a.verbose or len(bad) <= 8 else bad[:8] + ['...']:
                print('    metastable row:', line)
            for line in wrong + notes:
                print('   ', line)
            if verdict:
                print('    verdict:', verdict[:240])
            sys.stdout.flush()
    for k, t in totals.items():
        if t[0]:
            print('%s: %d decks, %d rows, %d metastable rows in %d decks; %d special points checked, %d wrong' %
                  (k.upper(), t[0], t[1], t[2], t[3], t[4], t[5]))


if __name__ == '__main__':
    main()
