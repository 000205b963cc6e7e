"""Every printed envelope row a point of the outermost boundary: the feed of each row tested on its
own, by a tangent-plane test of this script (never the program's stability code), and every
critical point and corner that the program prints solved again. Run by hand over whole families
of fluids; the counts are the report.

    python3 boundary_rows.py PROGRAM [--family pt|px|inj|all] [--only REGEX] [--jobs N] [--keep DIR]
                             [--keep-failed DIR] [--swaps-only] [--keep-swaps DIR] [--timeout S]
                             [--test-timeout S] [-v]

The families:
- pt: P-T envelopes of heavy oils with a very heavy pseudo-component P30 (MW 420, Tc 880 K, Pc 9.5
  bar, omega 1.10): C1/C3/NC10/P30 with C1 0.3, 0.5 and 0.7 and P30 0.05 and 0.15 (C3 0.10, NC10
  the rest) under Peng-Robinson (1978/1979 m above omega = 0.49), Soave-Redlich-Kwong and
  Redlich-Kwong, CO2/C1/NC10/P30 and N2/C1/NC10/P30 feeds, and two light oils with a little P30
  (0.60/0.30/0.08/0.02 and 0.45/0.45/0.05/0.05); all kij 0.
- px: P-X diagrams with CO2, ethane, methane and nitrogen injected at their Tc + 0.01, 0.05, 0.1,
  0.2 and 0.5 K into an oil (C1/C3/NC10 0.3/0.3/0.4), a heavier oil (C1/C2/C3/NC10/P30) and a gas
  condensate (C1/C2/C3/NC10 0.80/0.08/0.06/0.06) under Peng-Robinson, kij 0.
- inj: P-X diagrams of gas-injection studies as an engineer would set them up, under
  Peng-Robinson (1978/1979, as "PR" reads) with interaction parameters (N2 and CO2 with the
  hydrocarbons 0.031 to 0.13, N2-CO2 -0.017, C1 with the pseudo-components C7-12, C13-22 and C23+
  0.035, 0.045 and 0.06) and pseudo-components for the heavy ends (C7-12 MW 125, Tc 590 K, Pc 26
  bar, omega 0.38; C13-22 230/740/16.5/0.70; C23+ 520/960/8.5/1.25): flue gas (N2/CO2 0.85/0.15,
  0.80/0.20, 0.86/0.14) into three heavy oils (C1 0.12 to 0.30, C23+ 0.157 to 0.354) at 320, 345,
  360 and 375 K, nitrogen and CO2 into the same oils, lean gas (C1/C2/C3 0.90/0.07/0.03) and rich
  gas (C1/C2/C3/NC4 0.65/0.15/0.12/0.08) into them, and CO2, lean and rich gas, nitrogen and flue
  gas into a black oil (C1 0.35, heavy ends 0.35) at 350 to 390 K and a volatile oil (C1 0.58) at
  380 to 420 K, CO2 into an oil of C7+ 50 mol % (MW 258) at 360 K and impure CO2 (CO2/N2/C1
  0.90/0.05/0.05) into the first heavy oil at 345 K; 40 decks, some 300 to 470 rows each.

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

The label swaps. Where two rows that follow each other in a table (rows of liquid mole fraction
0.5 aside) have the labels 0 and 1, the feed and the incipient phase have traded names, and the
table must show what lies between them: a critical point (a row at 0.5 between them, or a Critical
Point line inside the box of their states widened by their roundings), the upper (or lower)
pressure bound with both rows on it, one pure end with both rows at it (P-X), or both rows at one
state to their printed digits with a Phase Inversion or an Incipient Phase Change line there. Any
other swap is unexplained: the stretch of boundary between the rows (a nose between grid mixtures,
a jump at one grid mixture) was skipped or its special point not printed. For each unexplained
swap the script decides on its own what lies between: it solves each row's incipient phase at the
row's printed state (from the feed's stationary point of D nearest 0) and follows that phase's
saturation line (ln K_i + ln phi_i(w) - ln phi_i(z) = 0, sum z_i K_i = 1, in ln K, ln T or the
logit of the feed's fraction, and ln P, by pseudo-arclength continuation in floats with a
central-difference Jacobian) from one row, away from the row before it, until it passes the other
row (confirmed by a solve at that row's mixture or temperature), and then from the other row, and
each the other way. On the way it reports where the densities of the feed and the incipient phase
cross (a phase inversion; Kmin/Kmax there tells it from a critical point), where ln K changes its
sign (a critical point, solved again by the criticality conditions above), where the line turns
in mixture or temperature (a nose), and where another phase falls below the feed's tangent plane
(the tangent-plane test above at every step: a corner); a row at which the two densities agree
to 1e-4 is a phase inversion printed without its second row and line. Next to a critical point,
where the line's tangent is lost, the critical point is solved from the last point; one reached
so from both rows lies between them. The counts of swaps of each kind and of the unexplained ones
close the run; --swaps-only runs this check alone (some 30 s of processor time for all three
families), and --keep-swaps DIR writes a folder for each deck with an unexplained swap (deck.dat,
deck.out and swaps.txt, the swaps and what lies between).

Each deck's verdict ("Doubtful results ...") and messages are shown with its counts; a
metastable row is counted whether or not a message follows it (a message that stops a trace
after such rows does not name them).

The equation of state is the textbook one with a_ij = sqrt(a_i a_j) (1 - k_ij) (the kij of the
deck, a symmetric matrix), in the fugacities, the Helmholtz energy of the critical points and the
saturation pressure below alike. The row test holds down to the lowest rows these decks print,
dew points near 1e-11 bar (liquid roots of Z about 1e-13): from 1e-9 to 1e9 Pa its ln phi agree
with those on all the cubic's roots found by mpmath's polynomial solver (pr_mp.ln_phi_kij_roots)
to 1e-13 in floats and 1e-15 in mp, and in mp at 30 and at 60 digits to 1e-28. Every row is
tested, the lower branch's too (the family's tests take some 15 minutes of processor time).

A gas-injection study also has to pass these checks, each shown on the deck's second line:
- a complete trace: no "Doubtful" or "ERROR" verdict and no "incomplete" in the envelope's
  section (the verdict's text is shown);
- every row printed once: rows of the same printed mixture (both fractions) and pressure are
  allowed only as the two rows of a phase inversion, one with liquid mole fraction 0 and one with
  1; every other repetition is listed;
- the oil's bubble point at no injectant: a row at injectant fraction 0 whose pressure agrees
  with the feed's upper saturation pressure solved here (the highest pressure from 3000 bar down
  at which a phase lies below the feed's tangent plane, then Newton's method on the saturation
  equations at 40 digits); the program's own SATP of the feed is run beside it and must agree too;
- no metastable row and every special point solved again, as above;
- every label swap explained, as above.
The rows of the lower dew branch (dew rows below the bubble point whose two-phase region lies
above them) are counted. A deck passes when every check holds; the failing ones are kept with
--keep-failed.

The program runs with a time limit (--timeout, 600 s) and a deck's tests with another
(--test-timeout, 1800 s): a run that exceeds it, ends on a signal, writes no table or no output,
or a test that raises, is reported for that deck and the run goes on.
"""
import argparse
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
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
    def __init__(self, name, eos, comps, feed, kind='pt', inj=None, temp=None, family=None, props=None,
                 kij=None):
        self.name, self.eos, self.comps, self.feed = name, eos, comps, feed
        self.kind, self.inj, self.temp = kind, inj, temp
        # The family the deck belongs to (its totals), its component table and, for a deck with
        # interaction parameters, their printed values {(a, b): text} (pairs not given are 0).
        self.family = family or kind
        self.props = COMPONENTS if props is None else props
        self.kij_text = kij

    def kij(self, a, b):
        if not self.kij_text or a == b:
            return '0'
        return self.kij_text.get((a, b), self.kij_text.get((b, a), '0'))

    def kij_matrix(self):
        return [[self.kij(a, b) for b in self.comps] for a in self.comps] if self.kij_text else None

    def model(self, T, use_mp=False):
        return Model(self.eos, self.comps, T, use_mp, self.props, self.kij_matrix())

    def text(self):
        if self.family == 'inj':
            return self.characterisation() + 'MIX FEED %s\nMIX INJ %s\nTEMP %s K\nP-X\n' % (
                number_list(self.feed), number_list(self.inj), number_list([self.temp]))
        rows = ''.join('%-6s %-9s %-9s %-10s %s\n' % ((c,) + COMPONENTS[c]) for c in self.comps)
        head = 'CHAR FLUID\nEOS %s\nComp   MW        TC        PC         AF\n                 K         bar\n' % self.eos
        feed = ' '.join(repr(v) for v in self.feed)
        if self.kind == 'pt':
            return head + rows + 'END\nMIX FEED %s\nTEMP 400 K\nP-T\nEND\n' % feed
        inj = ' '.join(repr(v) for v in self.inj)
        return head + rows + 'END\nMIX FEED %s\nMIX INJ %s\nTEMP %r K\nP-X\nEND\n' % (feed, inj, self.temp)

    def characterisation(self):
        """The component table and the BIPS table, whose columns are the components with an
        interaction parameter with one after them: every pair stands in a row below its column
        (the matrix is symmetric)."""
        out = 'EOS %s\nCHAR H\nComp     MW        Tc        Pc         AF\n                   K         bar\n' % self.eos
        out += ''.join(('%-9s%-10s%-10s%-11s%s\n' % ((c,) + tuple(self.props[c]))) for c in self.comps)
        cols = [c for i, c in enumerate(self.comps) if any(self.kij(c, o) != '0' for o in self.comps[i + 1:])]
        out += ('%-8s' % 'BIPS' + ''.join('%-9s' % c for c in cols)).rstrip() + '\n'
        for r in self.comps:
            out += ('%-9s' % r + ''.join('%-9s' % self.kij(r, c) for c in cols)).rstrip() + '\n'
        return out + 'END\n'

    def saturation_text(self):
        """The program's own saturation pressure of the feed at the deck's temperature."""
        return self.characterisation() + 'MIX FEED %s\nSATP %s K\n' % (number_list(self.feed), number_list([self.temp]))


def number_list(values):
    """Numbers as a deck writes them: whole ones without a point."""
    return ' '.join('%d' % v if v == int(v) else repr(v) for v in values)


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


# The gas-injection studies: MW, Tc K, Pc bar, omega as the decks print them, with pseudo-components
# for the heavy ends.
INJ_COMPONENTS = {
    'N2': ('28.014', '126.2', '33.9439', '0.0377'),
    'CO2': ('44.01', '304.13', '73.773', '0.225'),
    'C1': ('16.0425', '190.555', '45.98837', '0.01131'),
    'C2': ('30.07', '305.4', '48.839', '0.098'),
    'C3': ('44.097', '369.8', '42.455', '0.152'),
    'NC4': ('58.124', '425.2', '37.997', '0.193'),
    'NC5': ('72.151', '469.6', '33.741', '0.251'),
    'C7-12': ('125.0', '590.0', '26.0', '0.38'),
    'C13-22': ('230.0', '740.0', '16.5', '0.70'),
    'C23+': ('520.0', '960.0', '8.5', '1.25'),
}

# Interaction parameters of nitrogen and CO2 with the hydrocarbons and of methane with the heavy
# pseudo-components; every other pair 0.
INJ_KIJ = {('N2', 'CO2'): '-0.017', ('N2', 'C1'): '0.031', ('N2', 'C2'): '0.052', ('N2', 'C3'): '0.085',
           ('CO2', 'C1'): '0.105', ('CO2', 'C2'): '0.13', ('CO2', 'C3'): '0.125',
           ('C1', 'C7-12'): '0.035', ('C1', 'C13-22'): '0.045', ('C1', 'C23+'): '0.06'}
for _c in ('NC4', 'NC5', 'C7-12', 'C13-22', 'C23+'):
    INJ_KIJ[('N2', _c)] = '0.1'
    INJ_KIJ[('CO2', _c)] = '0.115'

HEAVY = ['N2', 'CO2', 'C1', 'C2', 'C3', 'NC4', 'C7-12', 'C13-22', 'C23+']
LIGHTER = ['N2', 'CO2', 'C1', 'C2', 'C3', 'NC4', 'NC5', 'C7-12', 'C13-22', 'C23+']
INJ_OILS = {
    'heavy oil A': (HEAVY, [0.002, 0.01, 0.22, 0.03, 0.03, 0.03, 0.18, 0.25, 0.248]),
    'heavy oil B': (HEAVY, [0.001, 0.005, 0.12, 0.02, 0.02, 0.02, 0.16, 0.30, 0.354]),
    'heavy oil C': (HEAVY, [0.003, 0.02, 0.30, 0.04, 0.03, 0.03, 0.20, 0.22, 0.157]),
    'black oil': (LIGHTER, [0.005, 0.02, 0.35, 0.08, 0.07, 0.065, 0.06, 0.18, 0.11, 0.06]),
    'volatile oil': (LIGHTER, [0.005, 0.02, 0.58, 0.08, 0.06, 0.04, 0.03, 0.12, 0.05, 0.015]),
    # C7+ 50 mol %, MW 257.6, with more C2-C5 and less methane than the black oil.
    'heavy oil D': (LIGHTER, [0.003, 0.012, 0.20, 0.08, 0.08, 0.07, 0.055, 0.20, 0.18, 0.12]),
}
INJ_GASES = {
    'CO2': {'CO2': 1},
    'N2': {'N2': 1},
    'lean gas': {'C1': 0.90, 'C2': 0.07, 'C3': 0.03},
    'rich gas': {'C1': 0.65, 'C2': 0.15, 'C3': 0.12, 'NC4': 0.08},
    'flue 0.85/0.15': {'N2': 0.85, 'CO2': 0.15},
    'flue 0.80/0.20': {'N2': 0.80, 'CO2': 0.20},
    'flue 0.86/0.14': {'N2': 0.86, 'CO2': 0.14},
    'impure CO2': {'CO2': 0.90, 'N2': 0.05, 'C1': 0.05},
}
# (gas, oil, temperatures K): flue gas into each heavy oil across 320 to 375 K and nitrogen into
# the same oils; CO2, lean and rich gas, nitrogen and flue gas into a black and a volatile oil.
INJ_STUDIES = [
    ('flue 0.85/0.15', 'heavy oil A', (320, 345, 360, 375)),
    ('flue 0.80/0.20', 'heavy oil B', (320, 345, 360, 375)),
    ('flue 0.86/0.14', 'heavy oil C', (320, 345, 360, 375)),
    ('N2', 'heavy oil A', (320, 345, 375)),
    ('N2', 'heavy oil B', (320, 375)),
    ('N2', 'heavy oil C', (320, 375)),
    ('CO2', 'heavy oil A', (345,)),
    ('CO2', 'heavy oil B', (360,)),
    ('CO2', 'heavy oil C', (330,)),
    ('lean gas', 'heavy oil A', (360,)),
    ('rich gas', 'heavy oil C', (345,)),
    ('CO2', 'black oil', (350, 390)),
    ('lean gas', 'black oil', (350, 390)),
    ('rich gas', 'black oil', (370,)),
    ('N2', 'black oil', (390,)),
    ('flue 0.85/0.15', 'black oil', (350,)),
    ('CO2', 'volatile oil', (380, 420)),
    ('lean gas', 'volatile oil', (400,)),
    ('rich gas', 'volatile oil', (380, 420)),
    ('N2', 'volatile oil', (420,)),
    ('flue 0.85/0.15', 'volatile oil', (380,)),
    # Two studies whose heavy liquid's line crosses the injectant-rich feed's density next to the
    # injectant. CO2 into the oil of C7+ 50 mol % at 360 K: the incipient liquid turns lighter than
    # the feed at the dew row at 1.52625e-3 of feed, 306.018 bar (Kmin/Kmax 3.7e-4, no critical
    # point), and the next row, a bubble row at 1.6e-3, follows with neither a phase inversion nor
    # its second row. Impure CO2 into heavy oil A at 345 K: the line goes round a nose to 6.53e-4 of
    # feed at 413 bar with the crossing on it at 327 bar, between the dew row at 5e-4, 299.8 bar and
    # the bubble row at 5e-4, 604.1 bar, which follow each other with nothing between (pure CO2 into
    # the same oil prints its inversion).
    ('CO2', 'heavy oil D', (360,)),
    ('impure CO2', 'heavy oil A', (345,)),
]


def inj_family():
    decks = []
    for gas, oil, temps in INJ_STUDIES:
        comps, feed = INJ_OILS[oil]
        inj = [INJ_GASES[gas].get(c, 0) for c in comps]
        for T in temps:
            decks.append(Deck('PR %s into %s at %d K' % (gas, oil, T), 'PR', comps, feed, 'px', inj, T,
                              family='inj', props=INJ_COMPONENTS, kij=INJ_KIJ))
    return decks


# -- the equation of state in double precision and in mpmath ---------------------------------

class Model:
    """The cubic equation of state of a deck at one temperature: 'PR' the Peng-Robinson of
    1978/1979, 'SRK' and 'RK'; in floats (mpf False) or at the working mp precision. props is the
    component table ({name: (MW, Tc, Pc, omega)}, COMPONENTS by default) and kij the symmetric
    matrix of interaction parameters (None: all 0), with a_ij = sqrt(a_i a_j) (1 - k_ij)."""

    def __init__(self, eos, comps, T, use_mp=False, props=None, kij=None):
        self.mp = use_mp
        self.eos = eos
        self.comps = comps
        self.props = COMPONENTS if props is None else props
        self.kij = kij
        self.exact = None
        self.T = mpf(T) if use_mp else float(T)
        props = self.props
        table = [(mpf(props[c][1]), mpf(props[c][2]) * 100000, mpf(props[c][3])) for c in comps]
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
        # Without interaction parameters a_m is (sum x_i sqrt(a_i))^2 and the kij-free
        # expressions below stay as they are; with them, the matrix a_ij.
        self.aij = None
        if kij is not None and any(mpf(k) != 0 for row in kij for k in row):
            n = range(len(comps))
            self.aij = [[conv(mp.sqrt(a[i]) * mp.sqrt(a[j]) * (1 - mpf(kij[i][j]))) for j in n] for i in n]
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
            """z and whether Newton's method converged there."""
            for _ in range(200):
                f = ((z + c2) * z + c1) * z + c0
                d = (3 * z + 2 * c2) * z + c1
                if d == 0:
                    break
                step = f / d
                z -= step
                if abs(step) <= abs(z) * (mpf('1e-28') if self.mp else 1e-15):
                    return z, True
            return z, False

        big, _ = newton(1 + abs(c2) + abs(c1) + abs(c0))
        # From B, where the cubic has one real root, Newton's method may wander round the
        # minimum left of the inflection without converging: no root there.
        small, converged = newton(B)
        if not big > B:
            raise ValueError('no root above B')
        out = [small] if converged and small > B and abs(small - big) > abs(big) * 1e-9 else []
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
                self.exact = Model(self.eos, self.comps, mpf(self.T), use_mp=True, props=self.props, kij=self.kij)
            return [(float(Z), [float(v) for v in lp])
                    for Z, lp in self.exact.ln_phi_z_at([mpf(v) for v in x], mpf(P))]

    def ln_phi_z_at(self, x, P):
        if self.aij is not None:
            return self.ln_phi_z_kij(x, P)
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

    def ln_phi_z_kij(self, x, P):
        s = sum(x)
        x = [v / s for v in x]
        n = range(len(x))
        # sum_j x_j a_ij of each component, and a_m.
        ax = [sum(x[j] * row[j] for j in n if x[j]) for row in self.aij]
        am = sum(xi * ai for xi, ai in zip(x, ax))
        bm = sum(xi * bi for xi, bi in zip(x, self.b))
        RT = self.R * self.T
        A, B = am * P / RT ** 2, bm * P / RT
        out = []
        for Z in self.roots(A, B):
            term = A / (B * (self.d1 - self.d2)) * self.log((Z + self.d1 * B) / (Z + self.d2 * B))
            lzb = self.log(Z - B)
            out.append((Z, [bi / bm * (Z - 1) - lzb - term * (2 * ai / am - bi / bm) for ai, bi in zip(ax, self.b)]))
        return out

    def attraction(self, n):
        """sum_i sum_j n_i n_j a_ij."""
        if self.aij is None:
            sa = sum(ni * si for ni, si in zip(n, self.sa))
            return sa * sa
        r = range(len(n))
        return sum(n[i] * sum(n[j] * self.aij[i][j] for j in r) for i in r)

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


def wilson_ln_k(comps, T, P, props=COMPONENTS):
    out = []
    for c in comps:
        tc, pc, w = float(props[c][1]), float(props[c][2]) * 1e5, float(props[c][3])
        out.append(math.log(pc / P) + 5.373 * (1 + w) * (1 - tc / T))
    return out


def stationary_points(model, comps, z, P, root=0):
    """The stationary points of D (other than the feed) from the trial phases, in floats, each
    trial phase on the root of lower Gibbs energy (or on the one that `root` names): [(w, root)]."""
    idx = [i for i in range(len(z)) if z[i] > 0]
    _, lz = model.ln_phi(z, P)
    d = [math.log(z[i]) + lz[i] if z[i] > 0 else 0.0 for i in range(len(z))]
    trials = []
    lk = wilson_ln_k(comps, model.T, P, model.props)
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
    """(metastable, min D, the MW of that phase, stationary points with D about 0: each (D, MW, w,
    the reach of rounding in D, dD/d ln P over the rounding of P))."""
    mp.dps = 30
    if deck.kind == 'pt':
        T, P = float(row['T']), float(row['P']) * 1e5
        z = normalised(list(deck.feed))
        hs, hp = half_unit(row['T']) / T, half_unit(row['P']) / float(row['P'])
    else:
        T, P = deck.temp, float(row['P']) * 1e5
        f, hs = mixing_fraction(row)
        z = normalised(mixture(deck, f))
        if deck.family == 'inj':
            # The stationary points in floats (the feed's fractions each rounded from the exact
            # mixture, so that a trace of the oil next to the pure injectant keeps its digits).
            z = [float(v) for v in z]
        hp = half_unit(row['P']) / float(row['P'])
    comps = deck.comps
    fm = deck.model(T)
    pts = stationary_points(fm, comps, z, P)
    if not pts:
        return False, None, None, []
    zm = [mpf(v) for v in z]
    Pm = mpf(P)
    mm = deck.model(T, use_mp=True)
    h = mpf('1e-7')
    mw = [float(deck.props[c][0]) for c in comps]
    constraints, summary = [], []
    mt_hi = deck.model(mpf(T) * mp.exp(h), use_mp=True) if deck.kind == 'pt' else None
    mt_lo = deck.model(mpf(T) * mp.exp(-h), use_mp=True) if deck.kind == 'pt' else None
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
        summary.append((D, sum(a * b for a, b in zip(x, mw)), x, abs(gs) + abs(gp), gp))
    ok = feasible(constraints)
    worst = min(summary, key=lambda s: s[0])
    near_zero = [s for s in summary if abs(s[0]) <= max(mpf('1e-7'), 4 * s[3])]
    return (not ok), worst[0], worst[1], near_zero


# -- the special points ---------------------------------------------------------------------------

def helmholtz(model, n, V):
    """A/RT of the mole numbers n in V (up to terms linear in n), with the model's interaction
    parameters."""
    nb = sum(ni * bi for ni, bi in zip(n, model.b))
    ideal = sum(ni * mp.log(ni / V) for ni in n if ni != 0)
    return (ideal - sum(n) * mp.log(1 - nb / V) -
            model.attraction(n) / (model.R * model.T) / ((model.d1 - model.d2) * nb) *
            mp.log((V + model.d1 * nb) / (V + model.d2 * nb)))


def critical_conditions(deck, t_or_f, V, eos_T=None):
    if deck.kind == 'pt':
        model = deck.model(t_or_f, use_mp=True)
        n = normalised([mpf(v) for v in deck.feed])
    else:
        model = deck.model(eos_T, use_mp=True)
        n = normalised([mpf(v) for v in mixture(deck, t_or_f)])
    helm = lambda m: helmholtz(model, m, V)
    lam, mode = pr.smallest_mode(helm, n, mpf('1e-20'))
    heavy = max(range(len(n)), key=lambda i: float(deck.props[deck.comps[i]][1]) if n[i] > 0 else -1)
    if mode[heavy] < 0:
        mode = [-u for u in mode]
    return [lam, pr.cubic_form(helm, n, mode, mpf('1e-12'))], model, n


def solve_critical(deck, s0, p0):
    """(s, P Pa) of the critical point next to the printed one (s = T or the mixing fraction)."""
    mp.dps = 60
    T = mpf(s0) if deck.kind == 'pt' else mpf(deck.temp)
    comps = deck.comps
    z = normalised([mpf(v) for v in (deck.feed if deck.kind == 'pt' else mixture(deck, mpf(s0)))])
    m = deck.model(T, use_mp=True)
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
    fm = deck.model(T)
    mm = deck.model(T, use_mp=True)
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
        m = deck.model(T, use_mp=True)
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


class TestTimeout(Exception):
    pass


def _alarm(signum, frame):
    raise TestTimeout()


def run_program(program, text, timeout):
    """(the output file's text, a problem of the run or '') of the program on a deck."""
    with tempfile.TemporaryDirectory() as d:
        path, out = os.path.join(d, 'deck.dat'), os.path.join(d, 'deck.out')
        with open(path, 'w') as f:
            f.write(text)
        problem = ''
        try:
            r = subprocess.run([program, path, out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=timeout)
            if r.returncode not in (0, 1):
                problem = 'the program exited with code %d' % r.returncode
        except subprocess.TimeoutExpired:
            problem = 'the program ran longer than %g s' % timeout
        try:
            with open(out) as f:
                return f.read(), problem
        except OSError:
            return '', problem or 'the program wrote no output file'


def safe_name(deck):
    return re.sub(r'[^A-Za-z0-9.+-]+', '_', deck.name)


def judge(args):
    deck, program, keep, verbose, opts = args
    started = time.time()
    text, problem = run_program(program, deck.text(), opts['timeout'])
    program_time = time.time() - started
    if keep:
        os.makedirs(keep, exist_ok=True)
        open(os.path.join(keep, safe_name(deck) + '.dat'), 'w').write(deck.text())
        open(os.path.join(keep, safe_name(deck) + '.out'), 'w').write(text)
    specials, rows, verdict = parse(deck, text)
    bad, notes = [], []
    if problem:
        notes.append(problem)
    wrong, checked = [], 0
    corners = []
    near = {}
    tested = 0
    signal.signal(signal.SIGALRM, _alarm)
    signal.alarm(opts['test_timeout'])
    swaps = None
    try:
        swaps = find_swaps(deck, rows, special_lines(text))
        for sw in swaps:
            if sw['kind'] is None:
                try:
                    sw['between'] = explain_swap(deck, rows, sw['i'], sw['j'])
                except TestTimeout:
                    raise
                except Exception as e:  # the swap is still reported, with what went wrong
                    sw['between'] = ['between: the independent calculation failed: %r' % e]
        if opts['keep_swaps'] and any(sw['kind'] is None for sw in swaps):
            keep_swaps(opts['keep_swaps'], deck, text, rows, swaps)
    except TestTimeout:
        notes.append('the label-swap check stopped after %d s' % opts['test_timeout'])
        signal.alarm(0)
        return deck.name, len(rows), bad, [], 0, notes, verdict, None, swaps
    try:
        for kind, a, unit, b in (specials if not opts['swaps_only'] else []):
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
        for i, r in enumerate(rows if not opts['swaps_only'] else []):
            meta, worst, mw, zero = test_row(deck, r)
            near[i] = zero
            tested += 1
            if meta and any(rounds_corner(deck, r, s, P) for s, P in corners):
                meta = False
            if meta:
                bad.append('%s (D %s, MW %.1f)' % (' '.join(r['line'].split()[:3 if deck.kind == 'pt' else 1] +
                                                            ([] if deck.kind == 'pt' else [r['P'], r['L']])),
                                                  mp.nstr(worst, 3), mw))
    except TestTimeout:
        notes.append('the row test stopped after %d s, %d of %d rows tested' % (opts['test_timeout'], tested, len(rows)))
    finally:
        signal.alarm(0)
    extra = None
    if deck.family == 'inj' and not opts['swaps_only']:
        extra = injection_checks(deck, program, text, rows, near, opts)
        extra['unexplained'] = sum(1 for sw in swaps if sw['kind'] is None)
        extra['program_time'] = program_time
        extra['time'] = time.time() - started
        extra['tested'] = tested
        if opts['keep_failed'] and injection_failures(extra, bad, wrong, notes):
            os.makedirs(opts['keep_failed'], exist_ok=True)
            open(os.path.join(opts['keep_failed'], safe_name(deck) + '.dat'), 'w').write(deck.text())
            open(os.path.join(opts['keep_failed'], safe_name(deck) + '.out'), 'w').write(text)
    return deck.name, len(rows), bad, wrong, checked, notes, verdict, extra, swaps


# -- the gas-injection studies' own checks ------------------------------------------------------

def float_distance(model, z, x, P):
    _, lz = model.ln_phi(z, P)
    _, lx = model.ln_phi(x, P)
    return sum(x[i] * (math.log(x[i]) + lx[i] - math.log(z[i]) - lz[i]) for i in range(len(z)) if x[i] > 0)


def feed_saturation(deck):
    """The feed's upper saturation pressure (Pa) at the deck's temperature, or None: from 3000 bar
    down the first pressure at which a phase lies below the feed's tangent plane (steps of 10 %),
    bisected in ln P to 1e-6, then Newton's method at 40 digits on ln P and the incipient phase's
    ln K (ln K_i + ln phi_i(w) - ln phi_i(z) = 0, sum w = 1 with w_i = z_i K_i, each phase on its
    root of lower Gibbs energy) from the incipient phase found below it."""
    T = deck.temp
    z = normalised([float(v) for v in deck.feed])
    fm = deck.model(T)

    def lowest(P):
        best = None
        for x, _ in stationary_points(fm, deck.comps, z, P):
            D = float_distance(fm, z, x, P)
            if best is None or D < best[0]:
                best = (D, x)
        return best

    hi, lo = 3e8, None
    while hi > 1e2:
        P = hi * 0.9
        m = lowest(P)
        if m is not None and m[0] < -1e-10:
            lo, phase = P, m[1]
            break
        hi = P
    if lo is None:
        return None
    while math.log(hi / lo) > 1e-6:
        P = math.sqrt(hi * lo)
        m = lowest(P)
        if m is not None and m[0] < -1e-10:
            lo, phase = P, m[1]
        else:
            hi = P
    mp.dps = 40
    mm = deck.model(T, use_mp=True)
    zm = [mpf(v) for v in z]
    idx = [i for i in range(len(z)) if z[i] > 0]

    def residual(v):
        P = mp.exp(v[-1])
        _, lz = mm.ln_phi(zm, P)
        w = [mpf(0)] * len(z)
        for j, i in enumerate(idx):
            w[i] = zm[i] * mp.exp(v[j])
        sw = sum(w)
        _, lw = mm.ln_phi(normalised(w), P)
        return [v[j] + lw[i] - lz[i] for j, i in enumerate(idx)] + [sw - 1]

    start = [mp.log(mpf(phase[i]) / zm[i]) for i in idx] + [mp.log(mpf(lo))]
    try:
        v = pr.newton(residual, start, mpf('1e-25'), 40)
    except ZeroDivisionError:
        return None
    if max(abs(r) for r in residual(v)) > mpf('1e-18') or max(abs(k) for k in v[:-1]) < mpf('1e-3'):
        return None
    return mp.exp(v[-1])


def program_saturation(deck, program, timeout):
    """The pressure (bar, as printed) of the program's own saturation pressure of the feed, and
    its warning if it printed one."""
    text, problem = run_program(program, deck.saturation_text(), timeout)
    m = re.search(r'Saturation Pressure Calculation 1\n=+\n+.*? at Temperature = %s K, Pressure = (%s) bar'
                  % (NUM, NUM), text)
    warn = re.search(r'######  (?:ERROR|WARNING): .*?######\n((?:.+\n)+)', text)
    return (m.group(1) if m else None), (' '.join(warn.group(1).split()) if warn else problem)


def injection_checks(deck, program, text, rows, near, opts):
    """The checks of a gas-injection study besides the rows and points: a complete trace, every
    row printed once (but the two rows of a phase inversion), the oil's bubble point printed at
    no injectant, and the rows of the lower branch counted."""
    out = {}
    sec = text[text.find('Phase Envelope 1'):] if 'Phase Envelope 1' in text else ''
    out['complete'] = bool(rows) and not re.search(r'Doubtful|incomplete|ERROR', sec)
    # Every row once: rows of the same printed mixture and pressure are a phase inversion only as
    # one dew and one bubble row (liquid mole fraction 0 and 1).
    groups = {}
    for r in rows:
        groups.setdefault((r['x'], r['xf'], r['P']), []).append(r['L'])
    dups = []
    for (x, xf, P), ls in groups.items():
        if len(ls) > 1 and not (len(ls) == 2 and sorted(float(v) for v in ls) == [0.0, 1.0]):
            dups.append('%s %s %s bar printed %d times (liquid mole fraction %s)' % (x, xf, P, len(ls), '/'.join(ls)))
    out['duplicates'] = dups
    # The oil's bubble point at no injectant.
    ps = feed_saturation(deck)
    out['psat'] = ps / 100000 if ps is not None else None
    out['satp'], out['satp_note'] = program_saturation(deck, program, opts['timeout'])
    out['x0'] = [r['P'] for r in rows if mixing_fraction(r)[0] == 0]
    out['bubble'] = ps is not None and any(agrees(p, ps / 100000) for p in out['x0'])
    out['satp_agrees'] = ps is not None and out['satp'] is not None and agrees(out['satp'], ps / 100000)
    # The lower dew branch, down to some 1e-11 bar for the heavy oils: dew rows below the oil's
    # bubble point whose two-phase region lies above them (the incipient liquid's distance falls
    # as the pressure rises; the lower edge of a second liquid at thousands of bar is not one).
    lower = 0
    for i, zero in near.items():
        r = rows[i]
        if zero and float(r['L']) == 0 and (ps is None or float(r['P']) * 100000 < ps):
            inc = min(zero, key=lambda e: abs(e[0]))
            if inc[4] < 0:
                lower += 1
    out['lower'] = lower
    return out


def injection_failures(extra, bad, wrong, notes):
    """What fails of a gas-injection study's checks."""
    out = []
    if not extra['complete']:
        out.append('incomplete trace')
    if extra['duplicates']:
        out.append('%d duplicate rows' % len(extra['duplicates']))
    if not extra['bubble']:
        out.append('no bubble point at no injectant')
    if not extra['satp_agrees']:
        out.append('SATP differs')
    if bad:
        out.append('%d metastable rows' % len(bad))
    if wrong:
        out.append('%d wrong points' % len(wrong))
    if any(n.startswith('the program') for n in notes):
        out.append('the program failed')
    if any(n.startswith('the row test stopped') for n in notes):
        out.append('not all rows tested')
    if extra.get('unexplained'):
        out.append('%d unexplained label swaps' % extra['unexplained'])
    return out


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
    pts = stationary_points(deck.model(float(T)), deck.comps, z, float(P))
    mm = deck.model(T, use_mp=True)
    zm = normalised([mpf(v) for v in z])
    return all(distance(mm, zm, normalised([mpf(v) for v in x]), mpf(P)) >= mpf('-1e-9') for x, _ in pts)


# -- the label swaps --------------------------------------------------------------------------------

# What may lie between two rows whose labels swap (liquid mole fraction 0 on one, 1 on the next),
# in the order the check tries them.
SWAP_KINDS = ('critical row', 'critical point', 'bound', 'pure end', 'phase inversion', 'corner')
# The trace's pressure range (bar).
UPPER_BAR, LOWER_BAR = 1e5, 1e-13
# Below this Kmin/Kmax the feed and the incipient phase are two distinct phases (a crossing of
# their densities a phase inversion); above it they are next to a critical point.
DISTINCT = 0.5
# A line whose incipient phase comes within this of the feed in every ln K stops there, next to a
# critical point.
NEAR_CRITICAL = 0.02


class Position:
    """A printed state: s the temperature (P-T) or the injectant's mole fraction (P-X, as mpf from
    the more precise of the two printed fractions), P in bar, and half a unit of each one's last
    printed digit."""

    def __init__(self, s, hs, P, hp):
        self.s, self.hs, self.P, self.hp = s, hs, P, hp


def row_position(deck, row):
    if deck.kind == 'pt':
        s, hs = mpf(row['T']), half_unit(row['T'])
    else:
        s, hs = mixing_fraction(row)
    return Position(s, hs, mpf(row['P']), half_unit(row['P']))


def line_position(deck, a, unit, b):
    if deck.kind == 'pt':
        s = mpf(a)
    else:
        s = 1 - mpf(a) if unit == 'mole fraction feed' else mpf(a)
    return Position(s, half_unit(a), mpf(b), half_unit(b))


def same_state(p, q):
    """Two rows at one state to their printed digits."""
    return (abs(p.s - q.s) <= p.hs + q.hs + mpf('1e-12') * abs(p.s) and
            abs(p.P - q.P) <= p.hp + q.hp + mpf('1e-12') * abs(p.P))


def between(line, p, q):
    """A special line's state in the box of the two rows' states, each edge widened by the
    roundings."""
    ts, tp = line.hs + max(p.hs, q.hs), line.hp + max(p.hp, q.hp)
    return (min(p.s, q.s) - ts <= line.s <= max(p.s, q.s) + ts and
            min(p.P, q.P) - tp <= line.P <= max(p.P, q.P) + tp)


def special_lines(text):
    """[(kind, a, unit, b)] of every Critical Point, Phase Inversion and Incipient Phase Change line of
    the envelope's section."""
    sec = text[text.find('Phase Envelope 1'):] if 'Phase Envelope 1' in text else ''
    return re.findall(r'^(Critical Point|Phase Inversion|Incipient Phase Change): (%s) (K|mole fraction feed|'
                      r'mole fraction injectant), (%s) bar' % (NUM, NUM), sec, re.M)


def find_swaps(deck, rows, lines):
    """Every label swap of the table: two rows with liquid mole fraction 0 and 1 with no row of
    either label between them, and what the table shows there ([{'i', 'j', 'kind'}], kind None where
    it shows nothing). A row at 0.5 between them is a critical point's row; a Critical Point line
    between them, a pair at the upper (or lower) pressure bound, a pair at one pure end, or a pair at
    one state with a Phase Inversion or Incipient Phase Change line there explains them too."""
    lab = [(i, float(r['L'])) for i, r in enumerate(rows) if float(r['L']) in (0.0, 1.0)]
    where = [(kind, line_position(deck, a, unit, b)) for kind, a, unit, b in lines]
    out = []
    for (i, li), (j, lj) in zip(lab, lab[1:]):
        if li == lj:
            continue
        p, q = row_position(deck, rows[i]), row_position(deck, rows[j])
        kind = None
        if any(float(rows[k]['L']) == 0.5 for k in range(i + 1, j)):
            kind = 'critical row'
        elif any(k == 'Critical Point' and between(w, p, q) for k, w in where):
            kind = 'critical point'
        elif all(abs(v.P - UPPER_BAR) <= v.hp for v in (p, q)) or all(abs(v.P - LOWER_BAR) <= v.hp for v in (p, q)):
            kind = 'bound'
        elif deck.kind != 'pt' and any(all(mpf(rows[k][c]) == 0 for k in (i, j)) for c in ('x', 'xf')):
            kind = 'pure end'
        elif same_state(p, q) and any(k == 'Phase Inversion' and between(w, p, q) for k, w in where):
            kind = 'phase inversion'
        elif same_state(p, q) and any(k == 'Incipient Phase Change' and between(w, p, q) for k, w in where):
            kind = 'corner'
        out.append({'i': i, 'j': j, 'kind': kind, 'text': swap_text(deck, rows, i, j)})
    return out


def state_text(pt, s, P, f=None):
    """A state (s the temperature or the injectant's mole fraction, P in bar; f the feed's
    fraction where it is known more precisely than 1 - s) as the program's special lines print it:
    the smaller of the injectant's and the feed's fractions."""
    if pt:
        return '%s K, %s bar' % (mp.nstr(mpf(s), 6), mp.nstr(mpf(P), 6))
    s = mpf(s)
    f = 1 - s if f is None else mpf(f)
    if f < s:
        return '%s mole fraction feed, %s bar' % (mp.nstr(f, 6), mp.nstr(mpf(P), 6))
    return '%s mole fraction injectant, %s bar' % (mp.nstr(s, 6), mp.nstr(mpf(P), 6))


def solve_linear(A, b):
    """x of A x = b by Gaussian elimination with partial pivoting (lists of floats); None when
    singular."""
    n = len(b)
    M = [list(A[r]) + [b[r]] for r in range(n)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(M[r][c]))
        if M[p][c] == 0 or not math.isfinite(M[p][c]):
            return None
        M[c], M[p] = M[p], M[c]
        for r in range(c + 1, n):
            f = M[r][c] / M[c][c]
            if f:
                for k in range(c, n + 1):
                    M[r][k] -= f * M[c][k]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (M[r][n] - sum(M[r][k] * x[k] for k in range(r + 1, n))) / M[r][r]
    return x


class SolveFailed(Exception):
    pass


class BoundaryLine:
    """The saturation line of one incipient phase, followed by this script's own solve: the unknowns
    u = (ln K_i of the components the mixtures hold, a, ln P), with a = ln T for P-T and
    a = ln(f / (1 - f)) of the feed's mole fraction f for P-X (so that both pure ends keep their
    digits), and the equations ln K_i + ln phi_i(w) - ln phi_i(z) = 0, sum z_i K_i = 1 with
    w = z K normalised, each phase on its root of lower Gibbs energy: m + 1 equations in m + 2
    unknowns (m components), a curve, followed by pseudo-arclength continuation."""

    R = 8.31446261815324

    def __init__(self, deck):
        self.deck = deck
        self.pt = deck.kind == 'pt'
        n = len(deck.comps)
        self.feed = normalised([float(v) for v in deck.feed])
        if self.pt:
            self.idx = [i for i in range(n) if self.feed[i] > 0]
        else:
            self.inj = normalised([float(v) for v in deck.inj])
            self.idx = [i for i in range(n) if self.feed[i] > 0 or self.inj[i] > 0]
            self.fixed = deck.model(deck.temp)
        self.m = len(self.idx)
        self.models = {}
        self.mw = [float(deck.props[c][0]) for c in deck.comps]

    # The state of a point of the line.

    def model(self, a):
        if not self.pt:
            return self.fixed
        T = math.exp(a)
        m = self.models.get(T)
        if m is None:
            if len(self.models) > 200:
                self.models.clear()
            m = self.models[T] = self.deck.model(T)
        return m

    def temperature(self, a):
        return math.exp(a) if self.pt else float(self.deck.temp)

    def mixture(self, a):
        if self.pt:
            return self.feed
        f, s = 1 / (1 + math.exp(-a)), 1 / (1 + math.exp(a))
        return normalised([f * p + s * q for p, q in zip(self.feed, self.inj)])

    def a_of(self, pos):
        """a of a printed position."""
        if self.pt:
            return math.log(float(pos.s))
        s = pos.s
        if s <= 0 or s >= 1:
            return -50.0 if s >= 1 else 50.0
        return max(-50.0, min(50.0, float(mp.log((1 - s) / s))))

    def incipient(self, u):
        z = self.mixture(u[self.m])
        w = [0.0] * len(z)
        for j, i in enumerate(self.idx):
            w[i] = z[i] * math.exp(min(700.0, u[j]))
        return z, w

    def residual(self, u):
        a, P = u[self.m], math.exp(u[self.m + 1])
        model = self.model(a)
        z, w = self.incipient(u)
        sw = sum(w)
        if not (sw > 0 and math.isfinite(sw)):
            raise SolveFailed('no incipient phase')
        _, lz = model.ln_phi(z, P)
        _, lx = model.ln_phi([v / sw for v in w], P)
        return [u[j] + lx[i] - lz[i] for j, i in enumerate(self.idx)] + [sw - 1]

    def jacobian(self, u, f0):
        """By central differences of steps 1e-6 (1 + |u_c|) (next to a critical point forward ones
        are too coarse for the tangent)."""
        cols = []
        for c in range(len(u)):
            h = 1e-6 * (1 + abs(u[c]))
            v = list(u)
            v[c] += h
            f1 = self.residual(v)
            v[c] -= 2 * h
            f2 = self.residual(v)
            cols.append([(f1[r] - f2[r]) / (2 * h) for r in range(len(f0))])
        return [[cols[c][r] for c in range(len(u))] for r in range(len(f0))]

    def properties(self, u):
        """{s (T or the injectant's fraction), f (the feed's fraction), P bar, densities g/cm3 of the
        feed and the incipient phase, Kmin/Kmax, the incipient phase's MW}."""
        a, P = u[self.m], math.exp(u[self.m + 1])
        T = self.temperature(a)
        model = self.model(a)
        z, w = self.incipient(u)
        sw = sum(w)
        x = [v / sw for v in w]
        Zz, _ = model.ln_phi(z, P)
        Zx, _ = model.ln_phi(x, P)
        mz = sum(v * m for v, m in zip(z, self.mw))
        mx = sum(v * m for v, m in zip(x, self.mw))
        lk = u[:self.m]
        return {'s': T if self.pt else 1 / (1 + math.exp(a)), 'f': None if self.pt else 1 / (1 + math.exp(-a)),
                'P': P / 1e5, 'rho_z': mz * P / (Zz * self.R * T) / 1e6, 'rho_x': mx * P / (Zx * self.R * T) / 1e6,
                'range': math.exp(min(lk) - max(lk)), 'mw_x': mx, 'x': x, 'z': z}

    def where(self, u):
        """The state of u as the program's lines print it."""
        p = self.properties(u)
        return state_text(self.pt, p['s'], p['P'], p['f'])

    # Solves.

    def newton(self, u, extra=None, fixed=None, iterations=30, tol=1e-11):
        """u solved from its start: with `fixed` the index of an unknown held, or with `extra` (t, u0)
        the arclength equation t . (u - u0) = 0."""
        u = list(u)
        for it in range(iterations):
            f = self.residual(u)
            if extra is not None:
                t, u0 = extra
                f = f + [sum(ti * (ui - vi) for ti, ui, vi in zip(t, u, u0))]
            if max(abs(v) for v in f) < tol:
                return u, it
            J = self.jacobian(u, f[:self.m + 1])
            if extra is not None:
                J.append(list(extra[0]))
            if fixed is not None:
                J = [[row[c] for c in range(len(u)) if c != fixed] for row in J]
            d = solve_linear(J, [-v for v in f])
            if d is None:
                raise SolveFailed('singular Jacobian')
            if fixed is not None:
                d.insert(fixed, 0.0)
            big = max(abs(v) for v in d)
            scale = min(1.0, 2.0 / big) if big > 0 else 1.0
            u = [ui + scale * di for ui, di in zip(u, d)]
            if not all(math.isfinite(v) for v in u):
                raise SolveFailed('diverged')
        raise SolveFailed('no convergence')

    def tangent(self, u, previous):
        J = self.jacobian(u, self.residual(u))
        t = solve_linear(J + [list(previous)], [0.0] * (self.m + 1) + [1.0])
        if t is None:
            raise SolveFailed('singular tangent')
        norm = math.sqrt(sum(v * v for v in t))
        return [v / norm for v in t]

    def start(self, deck, row):
        """The line's point at a row: its pressure (or its mixture or temperature) and the incipient
        phase solved from the stationary point of the feed's tangent-plane distance at the printed
        state nearest 0 (of those near 0, one denser than the feed on a row labelled 0, lighter on one
        labelled 1)."""
        pos = row_position(deck, row)
        a = self.a_of(pos)
        P = float(pos.P) * 1e5
        model = self.model(a)
        z = self.mixture(a)
        cands = []
        for x, _ in stationary_points(model, deck.comps, z, P):
            D = float_distance(model, z, x, P)
            u = [math.log(x[i] / z[i]) for i in self.idx] + [a, math.log(P)]
            cands.append((abs(D), u))
        cands.sort(key=lambda c: c[0])
        label = float(row['L'])
        solved = []
        for D, u in cands[:4]:
            if D > 1e-3:
                break
            # The row's mixture (temperature) held, or where the line is steep its pressure; the
            # solution must stay at the row.
            v = None
            for fixed in (self.m, self.m + 1):
                try:
                    v, _ = self.newton(u, fixed=fixed)
                except (SolveFailed, ValueError, ZeroDivisionError, OverflowError):
                    v = None
                    continue
                if abs(v[self.m] - a) < 1e-3 and abs(v[self.m + 1] - u[self.m + 1]) < 1e-2:
                    break
                v = None
            if v is None or max(abs(k) for k in v[:self.m]) < 1e-6:
                continue
            p = self.properties(v)
            solved.append(((p['rho_x'] > p['rho_z']) == (label == 0), v))
        if not solved:
            return None
        return max(solved, key=lambda s: s[0])[1]

    def unstable(self, u):
        """The lowest tangent-plane distance of the feed at u (the incipient phase itself left out)
        and that phase, or None when every distance is >= 0."""
        a, P = u[self.m], math.exp(u[self.m + 1])
        model = self.model(a)
        z, w = self.incipient(u)
        sw = sum(w)
        x0 = [v / sw for v in w]
        worst = None
        for x, _ in stationary_points(model, self.deck.comps, z, P):
            # Next to a critical point the search also stalls between the feed and the incipient
            # phase: only a phase apart from both counts.
            if any(max(abs(math.log(x[i] / y[i])) for i in self.idx if x[i] > 0 and y[i] > 0) < 0.1 for y in (x0, z)):
                continue
            D = float_distance(model, z, x, P)
            if D < -1e-7 and (worst is None or D < worst[0]):
                worst = (D, x)
        return worst

    # The continuation.

    def step(self, u, t, h):
        """The point at arclength h along the tangent t from u."""
        pred = [ui + h * ti for ui, ti in zip(u, t)]
        return self.newton(pred, extra=(t, pred), iterations=12, tol=1e-10)

    def follow(self, u0, sign_hint, target, max_steps=600, max_length=60.0):
        """Follows the line from u0 (its first step's direction: the tangent whose (a, ln P) part has
        a positive dot product with sign_hint) until it passes the target point (a u) or stops.
        Returns (events, end): events in the order met, each (kind, position u, text); end why it
        stopped ('reached', or what ended it)."""
        m = self.m
        t = self.tangent(u0, [0.0] * m + list(sign_hint))
        if t[m] * sign_hint[0] + t[m + 1] * sign_hint[1] < 0:
            t = [-v for v in t]
        u, h, length = list(u0), 0.02, 0.0
        props = self.properties(u)
        unstable = self.unstable(u)
        events = []
        recent = []
        for _ in range(max_steps):
            v = None
            for attempt in range(40):
                try:
                    v, its = self.step(u, t, h)
                    # The corrector may fall onto the trivial solution (K = 1 at every state),
                    # which the line meets only at a critical point.
                    if max(abs(k) for k in v[:m]) < 1e-4:
                        raise SolveFailed('trivial solution')
                    if (max(abs(a - b) for a, b in zip(u[m:], v[m:])) > 0.25 or
                            max(abs(a - b) for a, b in zip(u, v)) > 1.0):
                        raise SolveFailed('step too long')
                    break
                except SolveFailed:
                    v = None
                    h /= 2
                except (ValueError, ZeroDivisionError, OverflowError):
                    v = None
                    h /= 2
                if h < 1e-7:
                    break
            # The steps of a line that stalls (the last 50 together shorter than 0.01).
            recent = (recent + [h])[-50:]
            stalls = len(recent) == 50 and sum(recent) < 0.01
            if v is None or h < 1e-6 or stalls or max(abs(k) for k in v[:m]) < NEAR_CRITICAL:
                # Next to a critical point (the incipient phase within some per cent of the feed)
                # the line's tangent is lost between the line and the trivial solution, and the
                # steps shrink to nothing: the critical point is solved there instead, and the
                # line is followed no farther.
                if max(abs(k) for k in (v or u)[:m]) < 0.1:
                    events.append(self.critical_event(v or u))
                    return events, 'stops next to a critical point'
                if v is None:
                    return events, 'the line could not be followed beyond %s' % self.where(u)
                if stalls:
                    return events, 'the line stalls at %s' % self.where(v)
            tv = self.tangent(v, t)
            pv = self.properties(v)
            uv = self.unstable(v)
            before = [e for e in events if e[0] == 'critical']
            self.events_between(u, v, t, tv, h, props, pv, unstable, uv, events)
            after = [e for e in events if e[0] == 'critical']
            # A line that passes a critical point again next to where it passed the last one has
            # lost its way between the line and the trivial solution.
            if before and len(after) > len(before) and max(abs(before[-1][1][c] - after[-1][1][c])
                                                           for c in (m, m + 1)) < 1e-3:
                events.remove(after[-1])
                return events, 'stops next to a critical point'
            hit = self.passes(u, v, target)
            u, t, props, unstable = v, tv, pv, uv
            length += h
            if hit:
                return events, 'reached'
            if its <= 3:
                h = min(h * 1.6, 0.2)
            elif its >= 7:
                h *= 0.6
            if u[m + 1] > math.log(UPPER_BAR * 1e5) + 0.01:
                return events, 'rises through the upper bound (%s)' % self.where(u)
            if u[m + 1] < math.log(LOWER_BAR * 1e5) - 0.01:
                return events, 'falls through the lower bound (%s)' % self.where(u)
            if not self.pt and abs(u[m]) > 55:
                return events, 'reaches a pure end (%s)' % self.where(u)
            if length > max_length:
                return events, 'not reached within an arclength of %g (at %s)' % (max_length, self.where(u))
        return events, 'not reached within %d steps (at %s)' % (max_steps, self.where(u))

    def passes(self, u, v, target):
        """Whether the step from u to v passes the target point: (a, ln P) within 0.05 of the
        segment and the incipient phase's ln K within 0.2 of their size, confirmed by solving the line
        at the target's a from there (ln P within 1e-4, ln K within 1e-3 of their size)."""
        m = self.m
        ax, ay, bx, by = u[m], u[m + 1], v[m], v[m + 1]
        px, py = target[m], target[m + 1]
        dx, dy = bx - ax, by - ay
        L2 = dx * dx + dy * dy
        lam = 0.0 if L2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / L2))
        if math.hypot(ax + lam * dx - px, ay + lam * dy - py) > 0.05:
            return False
        # The incipient phase's ln K relative to their size (next to a critical point all are small,
        # and the line's points on either side of it differ in their signs).
        scale = max(1e-3, max(abs(x) for x in target[:m]))
        k = [a + lam * (b - a) for a, b in zip(u[:m], v[:m])]
        if max(abs(a - b) for a, b in zip(k, target[:m])) > 0.2 * scale:
            return False
        try:
            w, _ = self.newton(k + [px, ay + lam * dy], fixed=m)
        except (SolveFailed, ValueError, ZeroDivisionError, OverflowError):
            return False
        return abs(w[m + 1] - py) < 1e-4 and max(abs(a - b) for a, b in zip(w[:m], target[:m])) < 1e-3 * scale

    def locate(self, u, t, h, g, g0):
        """The arclength in (0, h) from u along t at which g (of a point) changes its sign from
        g0's, by bisection (30 halvings); the point there."""
        lo, hi, best = 0.0, h, None
        for _ in range(30):
            mid = (lo + hi) / 2
            try:
                v, _ = self.step(u, t, mid)
            except (SolveFailed, ValueError, ZeroDivisionError, OverflowError):
                break
            if (g(v) > 0) == (g0 > 0):
                lo = mid
            else:
                hi, best = mid, v
        if best is None:
            best, _ = self.step(u, t, hi)
        return best

    def critical_event(self, u):
        """('critical', u, text) of the critical point solved from the line's point u (the
        Helmholtz-energy criticality conditions at 60 digits), or of u itself when that fails."""
        text = 'a critical point near %s (not solved)' % self.where(u)
        try:
            p = self.properties(u)
            s0 = p['s'] if self.pt else mpf(p['s'])
            sol = solve_critical(self.deck, s0, mpf(p['P']) * 100000)
        except (ZeroDivisionError, ValueError, TypeError):
            sol = None
        if sol is not None:
            text = 'a critical point at %s' % state_text(self.pt, sol[0], sol[1] / 100000)
        return ('critical', u, text)

    def events_between(self, u, v, t, tv, h, pu, pv, su, sv, events):
        m = self.m
        # The densities of the feed and the incipient phase cross: a phase inversion unless the two
        # phases are one there (a critical point).
        du, dv = pu['rho_x'] - pu['rho_z'], pv['rho_x'] - pv['rho_z']
        if (du > 0) != (dv > 0):
            g = lambda w: (lambda p: p['rho_x'] - p['rho_z'])(self.properties(w))
            w = self.locate(u, t, h, g, du)
            p = self.properties(w)
            if p['range'] < DISTINCT:
                events.append(('inversion', w, 'the densities cross at %s (%.5g g/cm3, Kmin/Kmax %.3g)' %
                               (self.where(w), p['rho_z'], p['range'])))
            else:
                events.append(('near critical', w, 'the densities cross next to a critical point at %s (%.5g g/cm3, '
                               'Kmin/Kmax %.3g)' % (self.where(w), p['rho_z'], p['range'])))
        # The incipient phase passes through the feed: ln K changes its sign.
        if sum(a * b for a, b in zip(u[:m], v[:m])) < 0:
            events.append(self.critical_event(u if max(map(abs, u[:m])) < max(map(abs, v[:m])) else v))
        # The line turns in a (a nose in the mixture, or in temperature; not where the tangent is
        # lost next to a critical point, nor twice at one place).
        near_critical = max(max(map(abs, u[:m])), max(map(abs, v[:m]))) < 0.1
        if (t[m] > 0) != (tv[m] > 0) and not near_critical:
            w = self.locate(u, t, h, lambda x: self.tangent(x, t)[m], t[m])
            turns = [e[1] for e in events if e[0] == 'turn']
            if not turns or max(abs(turns[-1][k] - w[k]) for k in (m, m + 1)) > 1e-4:
                events.append(('turn', w, 'the line turns at %s' % self.where(w)))
        # Another phase below the tangent plane: the line has passed a corner where another
        # incipient phase takes over.
        if (su is None) != (sv is None):
            w = self.locate(u, t, h, lambda x: -1.0 if self.unstable(x) else 1.0, -1.0 if su else 1.0)
            if su is None:
                mw = sum(a * b for a, b in zip(sv[1], self.mw))
                events.append(('corner', w, 'another phase (MW %.1f) falls below the tangent plane at %s: a corner'
                               % (mw, self.where(w))))
            else:
                events.append(('stable', w, 'the feed becomes stable again at %s' % self.where(w)))


def explain_swap(deck, rows, i, j):
    """What lies between rows i and j by this script's own solve: each row's incipient phase solved
    at its state, then its line followed from row i toward row j (first onward from the row before
    i, then the other way) and, when that does not reach row j, from row j back toward row i.
    Returns lines of text."""
    line = BoundaryLine(deck)
    out = []
    try:
        ua, ub = line.start(deck, rows[i]), line.start(deck, rows[j])
    except (SolveFailed, ValueError, ZeroDivisionError, OverflowError) as e:
        return ['between: %s' % critical_between(deck, rows, i, j), 'no independent solution at the rows: %s' % e]
    if ua is None or ub is None:
        # Next to a critical point the incipient phase may be too near the feed for the search.
        return ['between: %s' % critical_between(deck, rows, i, j),
                'no saturation point solved at row %d' % ((i if ua is None else j) + 1)]
    m = line.m
    pa, pb = line.properties(ua), line.properties(ub)
    out.append('row %d: incipient MW %.1f, densities %.5g / %.5g g/cm3 (feed / incipient); row %d: incipient '
               'MW %.1f, %.5g / %.5g g/cm3' % (i + 1, pa['mw_x'], pa['rho_z'], pa['rho_x'], j + 1, pb['mw_x'],
                                              pb['rho_z'], pb['rho_x']))
    # A row at the crossing of the densities (to 1e-4 of them) of two distinct phases is where the
    # two rows of a phase inversion belong.
    at_rows = ['the densities are equal at row %d (%.6g and %.6g g/cm3, Kmin/Kmax %.3g): a phase inversion there'
               % (k + 1, p['rho_z'], p['rho_x'], p['range']) for k, p in ((i, pa), (j, pb))
               if abs(p['rho_x'] - p['rho_z']) <= 1e-4 * p['rho_z'] and p['range'] < DISTINCT]
    if same_state(row_position(deck, rows[i]), row_position(deck, rows[j])):
        # Two rows at one printed state: one incipient phase (its densities and the feed's equal) or
        # two (a corner).
        scale = max(1.0, max(map(abs, ua[:m])))
        if max(abs(a - b) for a, b in zip(ua[:m], ub[:m])) < 0.02 * scale:
            out.insert(0, 'between: both rows hold one incipient phase at one state: a phase inversion (densities '
                          '%.6g and %.6g g/cm3, Kmin/Kmax %.3g) with no line' % (pa['rho_z'], pa['rho_x'], pa['range']))
        else:
            out.insert(0, 'between: two incipient phases at one state (MW %.1f and %.1f): a corner with no line'
                       % (pa['mw_x'], pb['mw_x']))
        return out

    def hint(k, toward):
        # Away from the row before (k - 1 for row i, k + 1 for row j), else toward the other row.
        prev = k - 1 if toward > k else k + 1
        here = [line.a_of(row_position(deck, rows[k])), math.log(float(rows[k]['P']) * 1e5)]
        if 0 <= prev < len(rows):
            there = [line.a_of(row_position(deck, rows[prev])), math.log(float(rows[prev]['P']) * 1e5)]
            if here != there:
                return [here[0] - there[0], here[1] - there[1]]
        other = [line.a_of(row_position(deck, rows[toward])), math.log(float(rows[toward]['P']) * 1e5)]
        return [other[0] - here[0], other[1] - here[1]]

    # Each row's line onward (away from the row before it), then each one the other way; a line
    # that stops next to a critical point from both rows has that critical point between them.
    critical = []
    for start, target, k, other, sign in ((ua, ub, i, j, 1), (ub, ua, j, i, 1), (ua, ub, i, j, -1), (ub, ua, j, i, -1)):
        h = hint(k, other)
        try:
            events, end = line.follow(start, [sign * h[0], sign * h[1]], target)
        except (SolveFailed, ValueError, ZeroDivisionError, OverflowError) as e:
            events, end = [], 'the line could not be followed: %s' % e
        way = 'from row %d%s' % (k + 1, '' if sign > 0 else ' (the other way)')
        out.append('%s: %s' % (way, '; '.join(e[2] for e in events) if events else 'nothing on the way'))
        out.append('    %s' % ('reaches row %d' % (other + 1) if end == 'reached' else end))
        if end == 'reached':
            found = [e[2] + ''.join(' (at row %d)' % (r + 1) for r, u in ((i, ua), (j, ub))
                                    if e[0] == 'inversion' and max(abs(e[1][c] - u[c]) for c in (m, m + 1)) < 1e-5)
                     for e in events]
            found += [a for a in at_rows if not any(e[0] == 'inversion' for e in events)]
            out.insert(0, 'between: ' + ('; '.join(found) if found else 'nothing found'))
            return out
        if end == 'stops next to a critical point':
            crit = [e for e in events if e[0] == 'critical'][-1]
            critical.append(crit[2])
            if len(critical) == 2 and critical[0] == critical[1] and 'not solved' not in critical[0]:
                pc = line.properties(crit[1])
                inside = between(Position(mpf(pc['s']), 0, mpf(pc['P']), 0), row_position(deck, rows[i]),
                                 row_position(deck, rows[j]))
                out.insert(0, 'between: %s (reached from both rows%s)' % (critical[0], '' if inside else
                                                                          ', beyond their states: on a nose'))
                return out
    out.insert(0, 'between: not found (the rows are not joined by one line); %s' % critical_between(deck, rows, i, j))
    return out


def critical_between(deck, rows, i, j):
    """The critical point solved from row i, row j or the state between them, and whether it lies
    between the two rows (in the box of their states widened by their roundings)."""
    p, q = row_position(deck, rows[i]), row_position(deck, rows[j])
    for s0, P0 in ((p.s, p.P), (q.s, q.P), ((p.s + q.s) / 2, (p.P + q.P) / 2)):
        try:
            sol = solve_critical(deck, s0, mpf(P0) * 100000)
        except (ZeroDivisionError, ValueError, TypeError):
            # (a Newton step that leaves the real roots)
            sol = None
        if sol is None:
            continue
        s, P = sol
        inside = between(Position(s, 0, P / 100000, 0), p, q)
        return 'a critical point at %s%s' % (state_text(deck.kind == 'pt', s, P / 100000),
                                             ' between the rows' if inside else ', not between the rows')
    return 'no critical point solved next to them'


def swap_text(deck, rows, i, j):
    """A swap's two rows as printed (state and label; rows counted from 1)."""
    def one(r):
        if deck.kind == 'pt':
            return '%s K, %s bar, L %s' % (r['T'], r['P'], r['L'])
        return 'inj %s / feed %s, %s bar, L %s' % (r['x'], r['xf'], r['P'], r['L'])
    return 'rows %d-%d: %s -> %s' % (i + 1, j + 1, one(rows[i]), one(rows[j]))


def judge_safe(args):
    """judge, and a deck whose test raised, with what it raised."""
    try:
        return judge(args)
    except Exception as e:  # a deck the test could not handle is reported, not the whole run lost
        return args[0].name, 0, [], [], 0, ['the test failed: %r' % e], '', None, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('program')
    ap.add_argument('--family', default='all', choices=['pt', 'px', 'inj', 'all'])
    ap.add_argument('--only', default='')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--keep', default='')
    ap.add_argument('--keep-failed', default='', help='the decks and outputs of the gas-injection studies that fail')
    ap.add_argument('--timeout', type=float, default=600, help='seconds for one run of the program')
    ap.add_argument('--test-timeout', type=int, default=1800, help='seconds for the tests of one deck')
    ap.add_argument('--swaps-only', action='store_true',
                    help='only the label-swap check (no row tests, special points or injection checks)')
    ap.add_argument('--keep-swaps', default='',
                    help='a folder per deck with an unexplained label swap: deck.dat, deck.out, swaps.txt')
    ap.add_argument('-v', '--verbose', action='store_true')
    a = ap.parse_args()
    decks = ((pt_family() if a.family in ('pt', 'all') else []) + (px_family() if a.family in ('px', 'all') else []) +
             (inj_family() if a.family in ('inj', 'all') else []))
    decks = [d for d in decks if re.search(a.only, d.name)]
    program = os.path.abspath(a.program)
    opts = {'timeout': a.timeout, 'test_timeout': a.test_timeout, 'keep_failed': a.keep_failed,
            'swaps_only': a.swaps_only, 'keep_swaps': a.keep_swaps}
    swap_totals = {k: SwapCounts() for k in ('pt', 'px', 'inj')}
    totals = {'pt': [0, 0, 0, 0, 0, 0], 'px': [0, 0, 0, 0, 0, 0], 'inj': [0, 0, 0, 0, 0, 0]}
    inj = {'incomplete': 0, 'dup decks': 0, 'dups': 0, 'no bubble': 0, 'satp': 0, 'lower': 0, 'failing': 0,
           'unsolved': 0, 'time': 0.0}
    started = time.time()
    with Pool(a.jobs) as pool:
        for deck, res in zip(decks, pool.imap(judge_safe, [(d, program, a.keep, a.verbose, opts) for d in decks])):
            name, nrows, bad, wrong, checked, notes, verdict, extra, swaps = res
            swap_totals[deck.family].add(swaps)
            if a.swaps_only:
                print_swaps(deck, name, nrows, swaps, notes, verdict, True)
                continue
            t = totals[deck.family]
            t[0] += 1
            t[1] += nrows
            t[2] += len(bad)
            t[3] += 1 if bad else 0
            t[4] += checked
            t[5] += len(wrong)
            flag = 'METASTABLE' if bad else 'ok'
            if swaps and any(sw['kind'] is None for sw in swaps):
                flag = ('METASTABLE, ' if bad else '') + 'UNEXPLAINED SWAP'
            if deck.family == 'inj':
                fails = injection_failures(extra, bad, wrong, notes) if extra else ['test failed']
                flag = ('FAIL: ' + ', '.join(fails)) if fails else 'ok'
            print('%-42s %4d rows, %2d metastable, %d special points checked, %d wrong  %s' %
                  (name, nrows, len(bad), checked, len(wrong), flag))
            if deck.family == 'inj' and extra:
                print_injection_checks(extra, verdict, a.verbose)
                inj['incomplete'] += 0 if extra['complete'] else 1
                inj['dup decks'] += 1 if extra['duplicates'] else 0
                inj['dups'] += len(extra['duplicates'])
                inj['no bubble'] += 0 if extra['bubble'] else 1
                inj['satp'] += 0 if extra['satp_agrees'] else 1
                inj['lower'] += extra['lower']
                inj['failing'] += 1 if fails else 0
                inj['time'] += extra['time']
            elif deck.family == 'inj':
                inj['failing'] += 1
            if deck.family == 'inj':
                inj['unsolved'] += sum(1 for n in notes if 'incipient phases found' in n or 'no independent solution' in n)
            for line in bad if a.verbose or len(bad) <= 8 else bad[:8] + ['...']:
                print('    metastable row:', line)
            for line in wrong + notes:
                print('   ', line)
            if verdict:
                print('    verdict:', verdict[:240])
            print_swaps(deck, name, nrows, swaps, [], '', False)
            sys.stdout.flush()
    for k, t in totals.items() if not a.swaps_only else []:
        if t[0]:
            print('%s: %d decks, %d rows, %d metastable rows in %d decks; %d special points checked, %d wrong' %
                  (k.upper(), t[0], t[1], t[2], t[3], t[4], t[5]))
            if k == 'inj':
                print('INJ: %d decks fail: %d incomplete, %d with duplicate rows (%d), %d without the bubble point at '
                      'no injectant, %d whose SATP differs; %d lower-branch rows; %d special points not solved again; '
                      '%.0f s of tests (%.0f s wall for the run)' %
                      (inj['failing'], inj['incomplete'], inj['dup decks'], inj['dups'], inj['no bubble'], inj['satp'],
                       inj['lower'], inj['unsolved'], inj['time'], time.time() - started))
    for k, c in swap_totals.items():
        if c.decks:
            print(c.summary(k))
    print('%.0f s wall' % (time.time() - started))


class SwapCounts:
    """The label swaps of a family: by what explains them, and the unexplained ones."""

    def __init__(self):
        self.decks, self.checked, self.swaps, self.unexplained, self.failing = 0, 0, 0, 0, 0
        self.kinds = {k: 0 for k in SWAP_KINDS}

    def add(self, swaps):
        self.decks += 1
        if swaps is None:
            return
        self.checked += 1
        self.swaps += len(swaps)
        for sw in swaps:
            if sw['kind'] is None:
                self.unexplained += 1
            else:
                self.kinds[sw['kind']] += 1
        self.failing += 1 if any(sw['kind'] is None for sw in swaps) else 0

    def summary(self, family):
        return ('SWAPS %s: %d decks (%d checked), %d label swaps: %s; %d unexplained in %d decks' %
                (family.upper(), self.decks, self.checked, self.swaps,
                 ', '.join('%d %s' % (self.kinds[k], k) for k in SWAP_KINDS), self.unexplained, self.failing))


def print_swaps(deck, name, nrows, swaps, notes, verdict, head):
    """A deck's label swaps: with head, a line of its own (--swaps-only), and each unexplained swap
    with what lies between its rows."""
    if head:
        if swaps is None:
            print('%-42s %4d rows, label swaps not checked' % (name, nrows))
        else:
            bad = [sw for sw in swaps if sw['kind'] is None]
            print('%-42s %4d rows, %d label swaps (%s), %d unexplained%s' %
                  (name, nrows, len(swaps), ', '.join('%s' % sw['kind'] for sw in swaps if sw['kind']) or '-',
                   len(bad), '  UNEXPLAINED SWAP' if bad else ''))
        for line in notes:
            print('   ', line)
        if verdict:
            print('    verdict:', verdict[:240])
    elif swaps:
        print('    label swaps: %d (%s)' % (len(swaps), ', '.join(sw['kind'] or 'UNEXPLAINED' for sw in swaps)))
    for sw in swaps or []:
        if sw['kind'] is None:
            print('    unexplained swap,', sw['text'])
            for line in sw.get('between', []):
                print('       ', line)


def keep_swaps(folder, deck, text, rows, swaps):
    """A deck with an unexplained label swap: its deck, the program's output and a note of each swap
    and what this script finds between its rows."""
    d = os.path.join(folder, safe_name(deck))
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, 'deck.dat'), 'w').write(deck.text())
    open(os.path.join(d, 'deck.out'), 'w').write(text)
    with open(os.path.join(d, 'swaps.txt'), 'w') as f:
        f.write('%s (rows counted from the first row of the table)\n' % deck.name)
        for sw in swaps:
            if sw['kind'] is None:
                f.write('\nunexplained swap, %s\n' % sw['text'])
                f.write(''.join('    %s\n' % line for line in sw.get('between', [])))


def print_injection_checks(extra, verdict, verbose):
    print('    trace %s; %d duplicate rows; bubble point %s bar (SATP %s%s), rows at no injectant %s: %s; '
          '%d lower-branch rows; %.1f s (program %.2f s)' %
          ('complete' if extra['complete'] else 'INCOMPLETE', len(extra['duplicates']),
           mp.nstr(extra['psat'], 9) if extra['psat'] is not None else 'not found',
           extra['satp'], '' if extra['satp_agrees'] else ' DIFFERS' + (': ' + extra['satp_note'] if extra['satp_note'] else ''),
           ', '.join(extra['x0'][:4]) + (' ...' if len(extra['x0']) > 4 else '') if extra['x0'] else 'none',
           'printed' if extra['bubble'] else 'MISSING', extra['lower'], extra['time'], extra['program_time']))
    if not extra['complete'] and not verdict:
        print('    verdict: none printed, %s' % ('no rows' if not extra['tested'] else 'but the trace is marked incomplete'))
    for line in extra['duplicates'] if verbose or len(extra['duplicates']) <= 8 else extra['duplicates'][:8] + ['...']:
        print('    duplicate row:', line)


if __name__ == '__main__':
    main()
