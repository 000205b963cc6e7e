"""Sweeps of P-X traces next to a near-critical injectant, judged against independent critical points.

Peng-Robinson with kij = 0: the six-component reference fluid (C1 0.5, C2 to NC5 and NC10 0.1
each) with a CO2 column that the feed does not hold, mixed with pure CO2 from 304.15 K to
306.15 K and with pure ethane from 305.45 K to 307.45 K, in steps of 0.05 K: every temperature
lies above the injectant's critical temperature (304.13 K, 305.4 K), where the envelope ends in
a nose next to the pure injectant with the mixture's critical point on it. Then methane into
that oil and into a heavier one of the same components (C1 0.2, C2 and C3 0.05, NC4 0.1, NC5
0.2, NC10 0.4) from 190.61 K to 190.76 K in steps of 0.005 K (0.055 K to 0.205 K above its
critical temperature, 190.555 K): there the methane-rich liquid splits from the gas up to a
critical point on a small nose, which the heavy liquid's dew line meets at a corner, and from
some temperature on the critical point lies inside the heavy liquid's two-phase region, no
point of the envelope. The critical points come from the criticality conditions of the
Helmholtz energy (px_nose_critical_points.py, Newton's method in 60-digit arithmetic, continued
from one temperature to the next); whether a methane one lies on the envelope, from the heavy
liquid's tangent-plane distance at it (pr_mp.tangent_plane_minimum, 30 digits); nothing of the
program is imported.

The program (given as the first argument) traces each temperature's `P-X`, and each trace is
judged:
- critical: it prints one "Critical Point:" line next to the pure injectant (feed fraction below
  1 %, or twice the independent one; none there for a methane one inside the two-phase region), its feed fraction and
  pressure equal to the independent values to half a unit of their last printed digit;
- pass: no two neighbouring rows next to the pure injectant (above 99 % of it, the pure
  injectant itself aside) go from a dew point straight to a bubble point or back, without
  the critical row between, but at a corner (both rows at one mixture and pressure as printed);
- incipient: no "Incipient Phase Change" next to the pure injectant (feed fraction below 1 %)
  for CO2 and ethane; for methane each one there lies on the two rows of its corner;
- cricondenbar: the printed cricondenbar is not below the highest pressure of the table
  (each as printed, to half a unit of the printed digit).

- complete: the trace ends without "Doubtful" (an incomplete trace);
- nose (methane): the rows on either side of the critical row next to the injectant are saturation
  points next to it (Kmin/Kmax at least 0.01), not a heavy liquid's dew point (where the trace went from the
  heavy liquid's dew line straight to the critical point, past the corner where that line meets the
  nose and the nose's dew points beyond it).

Then the families of the oils and gases of the near-critical injectant cases, each with CO2, ethane
and methane at 0.01, 0.05, 0.1, 0.2 and 0.5 K above the injectant's critical temperature
(FAMILIES): N2/C3/IC4/NC8/P18 0.02/0.20/0.18/0.35/0.25 (P18: MW 250, 745 K, 13.5 bar, omega 0.80),
C1/C2/C3/NC7 0.70/0.15/0.10/0.05, C1/C2/NC7/NC12 0.3/0.1/0.3/0.3, CO2/C1/BZ/NC12 0.1/0.3/0.3/0.3,
C1/C3/NC10 0.3/0.3/0.4 and C1/N-C10 0.3/0.7, and methane into C1/C3/NC10, C1/N-C10 and the
six-component oil from 190.62 K to 190.68 K in steps of 0.005 K. Peng-Robinson with the 1979
m(omega) above omega 0.49 (the program's PR), kij 0; C1, C2, C3, CO2, N2 and NC10 from the table
above, IC4, NC7, NC8, NC12 and BZ with the constants of the program's library (I-C4, N-C7, N-C8,
N-C12, Benzene), C1/N-C10 with the library's constants of both. The critical point of each from
pr_mp.critical_point_on_line (60 digits, from starts spread over the feed fraction), whether it lies
on the envelope from the tangent-plane distance toward a liquid of the heaviest component
(pr_mp.tangent_plane_minimum, 30 digits).

Every trace runs in two writings of its mixtures, judged alike: the deck as above, and the same
with one component's zero written otherwise (see sweep_decks and family_decks): the injectant's own
component, which the feed holds at 0 where the oil lacks it, at 1e-12 of the feed; the six-component
oil's CO2 column, at 0 in both mixtures with ethane or methane injected, left out; and where the oil
holds the injectant, a CO2 column (N2 where the oil holds CO2) appended at 0 in both. A trace without
an independent critical point (the gas with CO2) is judged but for it, out of the counts.

Run: python3 px_near_critical_sweep.py PROGRAM [--cache FILE] [--jobs N] [--results FILE]
[--against FILE] [--keep DIR]  (the critical points take a few minutes; with --cache they are kept
in FILE and read from it the next time; --jobs runs N decks at once). It prints one line per trace (the second
writing's faults where they differ) and, for CO2 and ethane and for methane, the counts of traces
that pass each judgement in each writing, the traces judged right in one writing only, and those
whose special points (critical points, incipient phase changes, cricondenbar, phase inversions) or
verdict differ between the writings. --results writes each trace's faults in both writings to FILE
(JSON); --against FILE, such a file of another program, lists the traces and writings judged right
there and not here. --keep DIR writes the two decks of every trace judged or printed otherwise in
its two writings, or lost against the other program, to a folder of DIR named for it.

--dense runs instead the dense sweep of the band next to the injectant's critical temperature
(DENSE_FLUIDS, dense_main): CO2 and ethane 0.01 K to 2 K above their critical temperatures in
0.01 K steps into seven fluids, in both writings, each trace judged complete, on critical points
printed twice, on the judgements above (its critical point at every --critical-step N-th
temperature, default 5: 0.05 K) and on its two writings' special lines; it prints the counts by
fluid, injectant and writing, and with --against FILE the other build's counts beside them and
every trace that completed (or was judged right, or whose writings agreed) there and not here.
--only REGEX picks traces by key ("dense COND CO2 304130").
  python3 px_near_critical_sweep.py PROGRAM --dense --jobs 3 --cache FILE --results FILE [--against FILE]
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time

from mpmath import mp, mpf

import pr_mp as pr
from px_nose_critical_points import critical_point

FLUID = """EOS PR
CHAR W
Comp   MW        Tc        Pc         AF
                 K         bar
C1     16.0425   190.555   45.98837   0.01131
C2     30.07     305.4     48.839     0.098
C3     44.097    369.8     42.455     0.152
NC4    58.124    425.2     37.997     0.193
NC5    72.151    469.6     33.741     0.251
NC10   142.286   617.6     21.076     0.49
CO2    44.01     304.13    73.773     0.225
END
MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1 0
"""

# The sweeps: a name, the injectant, the feed's amounts (C1 C2 C3 NC4 NC5 NC10 CO2), the first and
# last temperature and the step (thousandths of a kelvin), and a start of the critical point's
# solve near the first: the feed fraction and the molar volume (m3/mol).
OIL = ['0.5', '0.1', '0.1', '0.1', '0.1', '0.1', '0']
HEAVIER_OIL = ['0.2', '0.05', '0.05', '0.1', '0.2', '0.4', '0']
SWEEPS = [('CO2', 'CO2', OIL, 304150, 306150, 50, '0.00003', '0.000094'),
          ('C2', 'C2', OIL, 305450, 307450, 50, '0.0001', '0.000145'),
          ('C1', 'C1', OIL, 190610, 190760, 5, '0.00006', '0.000103'),
          ('C1 heavier oil', 'C1', HEAVIER_OIL, 190610, 190760, 5, '0.00003', '0.000103')]


# The families: a name, the component rows (name, MW, Tc K, Pc bar, omega), the feed's amounts
# (the injectant's column appended when the oil lacks it), the injectants, and the temperatures
# (thousandths of a kelvin above each injectant's critical temperature, or absolute ones).
TABLE = {
    'N2': ('28.014', '126.2', '33.98', '0.037'), 'CO2': ('44.01', '304.13', '73.773', '0.225'),
    'C1': ('16.0425', '190.555', '45.98837', '0.01131'), 'C2': ('30.07', '305.4', '48.839', '0.098'),
    'C3': ('44.097', '369.8', '42.455', '0.152'), 'NC4': ('58.124', '425.2', '37.997', '0.193'),
    'NC5': ('72.151', '469.6', '33.741', '0.251'), 'NC10': ('142.286', '617.6', '21.076', '0.49'),
    'IC4': ('58.123', '407.85', '36.4', '0.186'), 'NC7': ('100.204', '540.2', '27.4', '0.35'),
    'NC8': ('114.231', '568.7', '24.9', '0.399'), 'NC12': ('170.338', '658', '18.2', '0.576'),
    'BZ': ('78.114', '562.05', '48.95', '0.21'), 'P18': ('250', '745', '13.5', '0.80'),
}
LIBRARY = {'C1': ('16.043', '190.56', '45.99', '0.011'), 'N-C10': ('142.285', '617.7', '21.1', '0.49')}
OFFSETS = [10, 50, 100, 200, 500]
ITEM_TEMPERATURES = list(range(190620, 190681, 5))
FAMILIES = [
    ('P18 oil', 'N2 C3 IC4 NC8 P18', '0.02 0.20 0.18 0.35 0.25', ['CO2', 'C2', 'C1'], OFFSETS, None),
    ('gas', 'C1 C2 C3 NC7', '0.70 0.15 0.10 0.05', ['CO2', 'C2', 'C1'], OFFSETS, None),
    ('C1/C2/NC7/NC12', 'C1 C2 NC7 NC12', '0.3 0.1 0.3 0.3', ['CO2', 'C2', 'C1'], OFFSETS, None),
    ('CO2/C1/BZ/NC12', 'CO2 C1 BZ NC12', '0.1 0.3 0.3 0.3', ['CO2', 'C2', 'C1'], OFFSETS, None),
    ('C1/C3/NC10', 'C1 C3 NC10', '0.3 0.3 0.4', ['CO2', 'C2', 'C1'], OFFSETS, ITEM_TEMPERATURES),
    ('C1/N-C10', 'C1 N-C10', '0.3 0.7', ['C1'], OFFSETS, ITEM_TEMPERATURES),
    ('six oil', 'C1 C2 C3 NC4 NC5 NC10', '0.5 0.1 0.1 0.1 0.1 0.1', ['C1'], [], ITEM_TEMPERATURES),
]


def family_cases():
    """(key, rows, amounts, injectant's index, temperature in mK) of every family trace."""
    cases = []
    for name, comps, amounts, injectants, offsets, item in FAMILIES:
        library = 'N-C10' in comps.split()
        for inj in injectants:
            names = comps.split()
            feed = amounts.split()
            if inj not in names:
                names.append(inj)
                feed.append('0')
            rows = [(n,) + (LIBRARY[n] if library else TABLE[n]) for n in names]
            tc = int(round(float(rows[names.index(inj)][2]) * 1000))
            temperatures = [tc + o for o in offsets] + (item if item and inj == 'C1' else [])
            for t in sorted(set(temperatures)):
                cases.append(('%s %s %d' % (name, inj, t), rows, feed, names.index(inj), t))
    return cases


def pair_kij(kij, a, b):
    """The interaction parameter of two components as written in `kij` ({(name, name): text},
    either order), '0' where it names none."""
    return kij.get((a, b), kij.get((b, a), '0')) if kij else '0'


def family_critical_point(rows, amounts, k, T, start, kij=None):
    """The critical point on the line from the feed to the pure injectant k at T (mK): (feed
    fraction, bar, on the boundary), from the feed fraction `start` or a spread of others. With
    interaction parameters (`kij`, as family_deck takes them) the point is taken to lie on the
    boundary: the heavy liquid's tangent-plane test below is written for kij = 0."""
    # The constants at 60 digits: from ones rounded to 30 the criticality Newton method can stop
    # on a point that is none.
    mp.dps = 60
    comps = [(mpf(r[2]), mpf(r[3]) * 100000, mpf(r[4])) for r in rows]
    names = [r[0] for r in rows]
    matrix_kij = [[mpf(pair_kij(kij, a, b)) if a != b else mpf(0) for b in names] for a in names] if kij else None
    feed = [mpf(x) for x in amounts]
    feed = [x / sum(feed) for x in feed]
    inj = [mpf(0)] * len(rows)
    inj[k] = mpf(1)
    temperature = mpf(T) / 1000
    volume = {'CO2': '0.000094', 'C2': '0.000145', 'C1': '0.000103'}[rows[k][0]]
    result = None
    for f0 in [start] + [mpf(x) * (temperature - mpf(rows[k][2])) for x in ('5e-4', '5e-5', '5e-3', '2e-2')]:
        if not f0 or not 0 < f0 < mpf('0.1'):
            continue
        mp.dps = 60
        try:
            y, p = pr.critical_point_on_line(comps, pr.omegas_40(), matrix_kij, feed, inj, temperature, 1 - f0,
                                             mpf(volume), True)
        except (RuntimeError, ZeroDivisionError, TypeError, ValueError):
            # No convergence, or a Newton step into the complex plane (a volume below the
            # covolume): this start finds nothing.
            continue
        if 0 < 1 - y < mpf('0.05'):
            result = (1 - y, p / 100000)
            break
    if result is None:
        return None
    if matrix_kij:
        return result[0], result[1], True
    # On the boundary when a liquid of the heaviest component does not split from the critical
    # mixture (its trial runs to the mixture itself, or its distance is positive).
    mp.dps = 30
    a, b = pr.params(comps, temperature, pr.omegas_40(), True)
    z = [result[0] * f + (1 - result[0]) * j for f, j in zip(feed, inj)]
    heavy = max(range(len(comps)), key=lambda i: comps[i][0])
    trial = [mpf('1e-10')] * len(z)
    trial[heavy] = mpf(1)
    tm, x = pr.tangent_plane_minimum(z, temperature, result[1] * 100000, a, b, trial)
    boundary = max(abs(xi - zi) for xi, zi in zip(x, z)) < mpf('1e-6') or tm > 0
    mp.dps = 60
    return result[0], result[1], boundary


def family_critical_points(cache, table):
    previous = {}
    for key, rows, amounts, k, t in family_cases():
        if key in table:
            previous[key.rsplit(' ', 1)[0]] = mpf(table[key][0]) if table[key] else None
            continue
        series = key.rsplit(' ', 1)[0]
        found = family_critical_point(rows, amounts, k, t, previous.get(series))
        table[key] = [mp.nstr(found[0], 15), mp.nstr(found[1], 15), found[2]] if found else None
        previous[series] = found[0] if found else None
        if cache:
            with open(cache, 'w') as f:
                json.dump(table, f, indent=0)
    return table


def family_deck(rows, amounts, k, t, kij=None):
    """The P-X deck of the trace from the feed `amounts` to the pure component k at t (mK); `kij`
    ({(name, name): value}) writes the interaction parameters of the pairs it names."""
    lines = ['EOS PR', 'CHAR F', '%-8s%-12s%-12s%-12s%-12s' % ('Comp', 'MW', 'Tc', 'Pc', 'AF'),
             '%-8s%-12s%-12s%-12s' % ('', '', 'K', 'bar')]
    lines += ['%-8s%-12s%-12s%-12s%-12s' % r for r in rows]
    names = [r[0] for r in rows]
    if kij and any(a in names and b in names for a, b in kij):
        lines.append('BIPS    ' + ''.join('%-8s' % n for n in names[:-1]))
        for i in range(1, len(names)):
            lines.append('%-8s' % names[i] + ''.join('%-8s' % pair_kij(kij, names[i], names[j]) for j in range(i)))
    inj = ['0'] * len(rows)
    inj[k] = '1'
    lines += ['END', 'MIX FEED ' + ' '.join(amounts), 'MIX INJ ' + ' '.join(inj), 'TEMP %g K' % (t / 1000), 'P-X',
              'END']
    return '\n'.join(lines) + '\n'


def on_boundary(inj, amounts, T, y, p):
    """Whether the feed at a critical point is stable toward a heavy liquid (its tangent-plane
    distance from a trial of NC10 positive, or that trial running to the feed itself)."""
    mp.dps = 30
    comps = pr.table('C1 C2 C3 NC4 NC5 NC10 CO2')
    a, b = pr.params(comps, mpf(T), pr.omegas())
    feed = [mpf(x) / sum(mpf(v) for v in amounts) for x in amounts]
    z = [(1 - y) * f + (y if name == inj else 0) for f, name in zip(feed, 'C1 C2 C3 NC4 NC5 NC10 CO2'.split())]
    trial = [mpf('1e-10')] * 7
    trial[5] = mpf(1)
    tm, x = pr.tangent_plane_minimum(z, mpf(T), p * 100000, a, b, trial)
    mp.dps = 60
    return max(abs(xi - zi) for xi, zi in zip(x, z)) < mpf('1e-6') or tm > 0


def critical_points(cache):
    table = {}
    if cache and os.path.exists(cache):
        with open(cache) as f:
            table = json.load(f)
    for name, inj, amounts, t0, t1, step, feed0, v0 in SWEEPS:
        feed = mpf(feed0)
        for t in range(t0, t1 + 1, step):
            key = '%s %d' % (name, t)
            if key not in table:
                y, p = critical_point(inj, mpf(t) / 1000, 1 - feed, v0, feed=amounts)
                table[key] = [mp.nstr(1 - y, 15), mp.nstr(p, 15),
                              inj != 'C1' or on_boundary(inj, amounts, mpf(t) / 1000, y, p)]
                if cache:
                    with open(cache, 'w') as f:
                        json.dump(table, f, indent=0)
            feed = mpf(table[key][0])
    return table


def half_unit(text):
    """Half a unit of the last printed digit of a number as printed."""
    mantissa = text.lower().split('e')
    digits = mantissa[0].split('.')
    scale = -len(digits[1]) if len(digits) > 1 else 0
    if len(mantissa) > 1:
        scale += int(mantissa[1])
    return 0.5 * 10.0 ** scale


def judge(out, feed_c, p_c, boundary=True, corners=False):
    """The faults of a trace; without an independent critical point (feed_c None) all but those of
    its critical point."""
    faults = []
    near = max(0.01, 2.0 * (feed_c or 0.0))
    crit = [c for c in re.findall(r'Critical Point: (\S+) mole fraction feed, (\S+) bar', out) if float(c[0]) < near]
    if feed_c is not None and len(crit) != (1 if boundary else 0):
        faults.append('critical (%d lines)' % len(crit))
    elif feed_c is not None and crit:
        f, p = crit[0]
        if abs(float(f) - feed_c) > half_unit(f) or abs(float(p) - p_c) > half_unit(p):
            faults.append('critical (%s %s)' % (f, p))
    head = out.find('Sat Pres (bar)')
    rows = []
    for line in out[out.find('\n---', head) + 1:].split('\n')[1:]:
        if not line.strip():
            break
        rows.append(line.split())
    for a, b in zip(rows, rows[1:]):
        la, lb = float(a[5]), float(b[5])
        if {la, lb} == {0.0, 1.0} and float(a[0]) > 0.99 and float(b[0]) > 0.99 and \
                float(a[1]) > 0.0 and float(b[1]) > 0.0:
            if corners and abs(float(a[1]) - float(b[1])) <= 2 * half_unit(a[1]) and a[4] == b[4]:
                continue
            faults.append('pass (%s %s -> %s %s)' % (a[0], a[4], b[0], b[4]))
    for f, p in re.findall(r'Incipient Phase Change: (\S+) mole fraction feed, (\S+) bar', out):
        if float(f) >= 0.01:
            continue
        on_rows = [r for r in rows if abs(float(r[1]) - float(f)) <= 2 * half_unit(f) and
                   abs(float(r[4]) - float(p)) <= half_unit(p) + half_unit(r[4])]
        if not corners or len(on_rows) < 2:
            faults.append('incipient (%s %s)' % (f, p))
    for i, r in enumerate(rows):
        if not corners or float(r[5]) != 0.5 or not 0.0 < float(r[1]) < near:
            continue
        for j in (i - 1, i + 1):
            if 0 <= j < len(rows) and float(rows[j][5]) != 0.5 and float(rows[j][12]) < 0.01:
                faults.append('nose (%s %s next to the critical row)' % (rows[j][1], rows[j][4]))
    if 'Doubtful' in out:
        faults.append('complete')
    top = re.search(r'Cricondenbar: (\S+) bar', out)
    highest = max(rows, key=lambda r: float(r[4]))[4] if rows else None
    if not top or highest is None or float(top.group(1)) < float(highest) - half_unit(top.group(1)) - half_unit(highest):
        faults.append('cricondenbar (%s, table %s)' % (top.group(1) if top else None, highest))
    return faults


SPECIAL = re.compile(r'^(Critical Point|Incipient Phase Change|Cricondenbar|Phase Inversion):.*$|Doubtful',
                     re.MULTILINE)


def run_and_judge(program, text, feed_c, p_c, boundary, corners):
    """(the faults of the trace of a deck, its special points and verdict as printed)."""
    with tempfile.TemporaryDirectory() as work:
        deck = os.path.join(work, 'deck.dat')
        with open(deck, 'w') as f:
            f.write(text)
        subprocess.run([program, deck, os.path.join(work, 'deck.out')], cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, 'deck.out')) as f:
            out = f.read()
    return judge(out, feed_c, p_c, boundary, corners), [m.group(0) for m in SPECIAL.finditer(out)]


KINDS = ['critical', 'pass', 'incipient', 'cricondenbar', 'complete', 'nose']


def count(counts, faults):
    counts['traces'] += 1
    for k in KINDS:
        if not any(x.startswith(k) for x in faults):
            counts[k] += 1


def report(counts):
    print('%(group)s: traces %(traces)d: right critical point %(critical)d, no bare dew-bubble pass '
          '%(pass)d, no incipient change next to the injectant but at a corner %(incipient)d, cricondenbar '
          'the traced maximum %(cricondenbar)d, complete %(complete)d, critical row between saturation '
          'points next to it %(nose)d' % counts)


# Each trace runs in two writings of one mixture, which must be judged alike: the deck as the sweep
# writes it, and the same with the zero of one component written otherwise. Where the feed holds
# the injectant's own component at 0 (one characterisation for oil and gas), it holds it at
# TRACE_AMOUNT in the second (the mixtures differ by that share at most, which no printed digit
# shows); where a component is at 0 in both mixtures (the six-component oil's CO2 column with
# ethane or methane injected), the second leaves it out; where the oil holds the injectant, the
# second appends a component at 0 in both (CO2, or N2 where the oil holds CO2).
TRACE_AMOUNT = '1e-12'


def sweep_decks(inj, amounts, t):
    """The two writings of a sweep's trace: (deck, deck, what the second changes)."""
    tail = 'MIX INJ %s 1\nTEMP %g K\nP-X\nEND\n' % (inj, t / 1000)
    feed_line = 'MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1 0'
    first = FLUID.replace(feed_line, 'MIX FEED ' + ' '.join(amounts)) + tail
    if inj == 'CO2':
        second = FLUID.replace(feed_line, 'MIX FEED ' + ' '.join(amounts[:6] + [TRACE_AMOUNT])) + tail
        return first, second, 'CO2 at %s in the feed' % TRACE_AMOUNT
    without = re.sub(r'(?m)^CO2 .*\n', '', FLUID).replace(feed_line, 'MIX FEED ' + ' '.join(amounts[:6]))
    return first, without + tail, 'without the CO2 column at 0'


def family_decks(rows, amounts, k, t):
    """The two writings of a family's trace: (deck, deck, what the second changes)."""
    first = family_deck(rows, amounts, k, t)
    if amounts[k] == '0':
        trace = list(amounts)
        trace[k] = TRACE_AMOUNT
        return first, family_deck(rows, trace, k, t), '%s at %s in the feed' % (rows[k][0], TRACE_AMOUNT)
    names = [r[0] for r in rows]
    extra = 'N2' if 'CO2' in names else 'CO2'
    return (first, family_deck(rows + [(extra,) + TABLE[extra]], amounts + ['0'], k, t),
            'a %s column at 0 in both mixtures' % extra)


def traces(table):
    """Every trace: (group, key, printed name, temperature in mK, critical feed fraction, bar, on the
    boundary, corners judged, deck, second deck, what the second changes)."""
    found = []
    for name, inj, amounts, t0, t1, step, _, _ in SWEEPS:
        group = 'CO2 and C2' if inj != 'C1' else 'C1 and C1 heavier oil'
        for t in range(t0, t1 + 1, step):
            key = '%s %d' % (name, t)
            feed_c, p_c, boundary = table[key]
            found.append((group, key, name, t, float(feed_c), float(p_c), boundary, inj == 'C1')
                         + sweep_decks(inj, amounts, t))
    for key, rows, amounts, k, t in family_cases():
        inj = rows[k][0]
        group = 'families with ' + ('CO2 and C2' if inj != 'C1' else 'C1')
        feed_c, p_c, boundary = table[key] or (None, None, True)
        found.append((group, key, key.rsplit(' ', 1)[0], t, feed_c and float(feed_c), p_c and float(p_c), boundary,
                      inj == 'C1') + family_decks(rows, amounts, k, t))
    return found



# ---- The dense sweep (--dense)
#
# CO2 and ethane injected 0.01 K to 2 K above their critical temperatures in 0.01 K steps into
# seven fluids (DENSE_FLUIDS), each trace in both writings (dense_decks): the band next to the
# injectant's critical temperature, where failing temperatures come and go between changes of the
# program. Every trace is judged on what needs no independent value at every temperature: it ends
# complete (no "Doubtful", "incomplete" or "the walk came back"), prints no critical point twice (two
# "Critical Point:" lines for one point, or its point as more than one row of the table), no bare
# dew-bubble pass, incipient change or cricondenbar below the table next to the injectant (judge);
# its critical point against the independent one at every DENSE_CRITICAL_STEP-th temperature (0.05 K
# by default: 60-digit critical points of ten components take seconds each); and its two writings
# print the same special lines and verdict (numbers within half a unit of the last digit of each).

# The gas condensate of tests/e2e/envelope_pt_second_liquid_corner, its library constants written as
# the program prints them, with its CO2 at 0 in the feed (one characterisation for gas and injectant).
COND_TABLE = {
    'N2': ('28.014', '126.2', '33.98', '0.037'), 'CO2': ('44.01', '304.12', '73.74', '0.225'),
    'C1': ('16.043', '190.56', '45.99', '0.011'), 'C2': ('30.07', '305.32', '48.72', '0.099'),
    'C3': ('44.097', '369.83', '42.48', '0.152'), 'N-C4': ('58.123', '425.12', '37.96', '0.2'),
    'N-C5': ('72.15', '469.7', '33.7', '0.252'), 'N-C6': ('86.177', '507.6', '30.25', '0.3'),
    'N-C10': ('142.285', '617.7', '21.1', '0.49'), 'N-C16': ('226.446', '723', '14', '0.718'),
}
COND_KIJ = {('N2', 'C1'): '0.025', ('CO2', 'C1'): '0.105'}
# A name, the components and the feed's amounts (the injectant's column appended at 0 where the
# fluid lacks it), the table of their constants and the interaction parameters (None: kij 0).
DENSE_FLUIDS = [
    ('six oil', 'C1 C2 C3 NC4 NC5 NC10', '0.5 0.1 0.1 0.1 0.1 0.1', TABLE, None),
    ('P18 oil', 'N2 C3 IC4 NC8 P18', '0.02 0.20 0.18 0.35 0.25', TABLE, None),
    ('gas', 'C1 C2 C3 NC7', '0.70 0.15 0.10 0.05', TABLE, None),
    ('C1/C2/NC7/NC12', 'C1 C2 NC7 NC12', '0.3 0.1 0.3 0.3', TABLE, None),
    ('CO2/C1/BZ/NC12', 'CO2 C1 BZ NC12', '0.1 0.3 0.3 0.3', TABLE, None),
    ('C1/C3/NC10', 'C1 C3 NC10', '0.3 0.3 0.4', TABLE, None),
    ('COND', 'N2 CO2 C1 C2 C3 N-C4 N-C5 N-C6 N-C10 N-C16', '0.5 0 78 7 4 2.5 1.5 1.5 2 1', COND_TABLE, COND_KIJ),
]
DENSE_INJECTANTS = ['CO2', 'C2']
DENSE_OFFSETS = list(range(10, 2001, 10))  # mK above the injectant's critical temperature
DENSE_CRITICAL_STEP = 5  # independent critical points at every 5th temperature: 0.05 K apart
# Components appended at 0 in both mixtures where the fluid holds the injectant and no component is
# at 0 in both already: the first the fluid lacks.
DENSE_EXTRA = ['CO2', 'N2', 'H2S']
EXTRA_ROWS = {'CO2': ('44.01', '304.13', '73.773', '0.225'), 'N2': ('28.014', '126.2', '33.98', '0.037'),
              'H2S': ('34.08', '373.2', '89.63', '0.09')}


def dense_cases(only=None):
    """(key, fluid, injectant, rows, amounts, injectant's index, kij, temperature in mK, offset in
    mK) of every trace of the dense sweep (whose key the regular expression `only` finds)."""
    cases = []
    for fluid, comps, amounts, constants, kij in DENSE_FLUIDS:
        for inj in DENSE_INJECTANTS:
            names, feed = comps.split(), amounts.split()
            if inj not in names:
                names.append(inj)
                feed.append('0')
            rows = [(n,) + constants[n] for n in names]
            k = names.index(inj)
            tc = int(round(float(rows[k][2]) * 1000))
            for offset in DENSE_OFFSETS:
                key = 'dense %s %s %d' % (fluid, inj, tc + offset)
                if not only or re.search(only, key):
                    cases.append((key, fluid, inj, rows, feed, k, kij, tc + offset, offset))
    return cases


def dense_decks(rows, amounts, k, t, kij):
    """The two writings of a dense trace: (deck, deck, what the second changes). The injectant's
    component at 0 in the feed is written at TRACE_AMOUNT there; else a component at 0 in both
    mixtures is left out; else one is appended at 0 in both (DENSE_EXTRA)."""
    first = family_deck(rows, amounts, k, t, kij)
    if amounts[k] == '0':
        trace = list(amounts)
        trace[k] = TRACE_AMOUNT
        return first, family_deck(rows, trace, k, t, kij), '%s at %s in the feed' % (rows[k][0], TRACE_AMOUNT)
    zero = [j for j in range(len(rows)) if j != k and amounts[j] == '0']
    if zero:
        j = zero[0]
        kept = [i for i in range(len(rows)) if i != j]
        return (first, family_deck([rows[i] for i in kept], [amounts[i] for i in kept], kept.index(k), t, kij),
                'without the %s column at 0' % rows[j][0])
    names = [r[0] for r in rows]
    extra = next(n for n in DENSE_EXTRA if n not in names)
    return (first, family_deck(rows + [(extra,) + EXTRA_ROWS[extra]], amounts + ['0'], k, t, kij),
            'a %s column at 0 in both mixtures' % extra)


DENSE_GIVE_UP = 3  # solves that fail in a row before a series leaves the rest of its temperatures


def dense_series_points(series):
    """The critical points of one fluid and injectant at the given temperatures, continued from one to
    the next: {key: [feed fraction, bar, on the boundary] or None}; after DENSE_GIVE_UP failures in
    a row (the critical point has left the line next to the injectant, as of CO2 into the gas) the
    rest are None without a solve. Runs in a worker process."""
    found, previous, failed = {}, None, 0
    for key, rows, amounts, k, t, kij in series:
        point = family_critical_point(rows, amounts, k, t, previous, kij) if failed < DENSE_GIVE_UP else None
        found[key] = [mp.nstr(point[0], 15), mp.nstr(point[1], 15), point[2]] if point else None
        previous = point[0] if point else None
        failed = 0 if point else failed + 1
    return found


def dense_critical_points(cache, table, step, jobs, only):
    """The independent critical points of the dense traces at every `step`-th temperature (those not
    in the table already), one worker process per fluid and injectant."""
    series = {}
    for key, fluid, inj, rows, amounts, k, kij, t, offset in dense_cases(only):
        if offset % (10 * step) == 0:
            series.setdefault((fluid, inj), []).append((key, rows, amounts, k, t, kij))
    # The series of the most components first: their solves take longest.
    todo = sorted((s for s in series.values() if any(key not in table for key, *_ in s)), key=lambda s: -len(s[0][1]))
    if not todo:
        return table
    print('computing %d independent critical points in %d series' % (sum(len(s) for s in todo), len(todo)),
          flush=True)
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        for found in concurrent.futures.as_completed([pool.submit(dense_series_points, s) for s in todo]):
            table.update(found.result())
            if cache:
                with open(cache, 'w') as f:
                    json.dump(table, f, indent=0)
    return table


def table_rows(out):
    """The split rows of a P-X trace's table."""
    head = out.find('Sat Pres (bar)')
    rows = []
    for line in out[out.find('\n---', head) + 1:].split('\n')[1:]:
        if not line.strip():
            break
        rows.append(line.split())
    return rows


def agree_printed(u, v):
    """Whether two numbers as printed agree to their digits: within the sum of the two half units of
    their last digits (both may be roundings of one value; a part in 1e9 for the binary error of
    the values read, so that neighbours one unit apart agree)."""
    return abs(float(u) - float(v)) <= half_unit(u) + half_unit(v) + 1e-9 * max(abs(float(u)), abs(float(v)))


def same_printed(f, p, g, q):
    """Whether two points (feed fraction, pressure as printed) agree to their printed digits."""
    return agree_printed(f, g) and agree_printed(p, q)


def printed_twice(out):
    """The faults of critical points printed twice: two "Critical Point:" lines for one point, or a
    point shown by more than one row of the table (as the critical row twice, or with a saturation
    row at the same mixture and pressure)."""
    lines = re.findall(r'Critical Point: (\S+) mole fraction feed, (\S+) bar', out)
    rows = table_rows(out)
    faults = []
    for i, (f, p) in enumerate(lines):
        if any(same_printed(f, p, g, q) for g, q in lines[:i]):
            faults.append('twice (%s %s: two lines)' % (f, p))
            continue
        shown = sum(same_printed(f, p, r[1], r[4]) for r in rows if len(r) > 4)
        if shown > 1:
            faults.append('twice (%s %s: %d rows)' % (f, p, shown))
    return faults


INCOMPLETE = re.compile(r'Doubtful|incomplete|the walk came back')
SPECIAL_NUMBER = re.compile(r'[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?')


def specials_differ(a, b):
    """The first pair of special lines (or verdicts) of two writings that differ, or None: the
    same words, and numbers within the sum of the two half units of their last digits."""
    for x, y in zip(a + ['<none>'] * (len(b) - len(a)), b + ['<none>'] * (len(a) - len(b))):
        nx, ny = SPECIAL_NUMBER.findall(x), SPECIAL_NUMBER.findall(y)
        if (SPECIAL_NUMBER.sub('#', x) != SPECIAL_NUMBER.sub('#', y) or len(nx) != len(ny)
                or not all(agree_printed(u, v) for u, v in zip(nx, ny))):
            return x, y
    return None


def dense_run(program, text, feed_c, p_c, boundary):
    """(faults, special lines and verdict) of one dense trace: judge's faults, its incompleteness as
    the dense sweep reads it, and the critical points printed twice."""
    with tempfile.TemporaryDirectory() as work:
        deck = os.path.join(work, 'deck.dat')
        with open(deck, 'w') as f:
            f.write(text)
        subprocess.run([program, deck, os.path.join(work, 'deck.out')], cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        path = os.path.join(work, 'deck.out')
        out = open(path, encoding='latin-1').read() if os.path.exists(path) else ''
    section = out[out.find('Pressure-Composition Phase Envelope'):]
    faults = judge(section, feed_c, p_c, boundary) if 'Sat Pres (bar)' in section else ['complete (no table)']
    if INCOMPLETE.search(section) and not any(x.startswith('complete') for x in faults):
        faults.append('complete')
    faults += printed_twice(section)
    return faults, [m.group(0) for m in SPECIAL.finditer(section)]


DENSE_KINDS = [('incomplete', 'complete'), ('twice', 'twice'), ('critical', 'critical'), ('pass', 'pass'),
               ('incipient', 'incipient'), ('cricondenbar', 'cricondenbar')]


def dense_counts(entries):
    """{column: count} of a list of results [faults, faults2, difference] for one writing n given as
    (faults, difference)."""
    counts = {'traces': len(entries), 'faulty': sum(bool(f) for f, _ in entries),
              'differ': sum(bool(d) for _, d in entries)}
    for title, prefix in DENSE_KINDS:
        counts[title] = sum(any(x.startswith(prefix) for x in f) for f, _ in entries)
    return counts


def dense_temperatures(results, keys, n, prefix):
    """The temperatures (K) of the keys whose writing n has a fault of the kind."""
    return ['%.2f' % (int(key.rsplit(' ', 1)[1]) / 1000) for key in keys
            if any(x.startswith(prefix) for x in results[key][n])]


def dense_table(results, title):
    """Prints the counts of the dense results by fluid, injectant and writing."""
    print(title)
    print('  %-16s %-4s %-8s %7s %10s %6s %9s %5s %10s %13s %7s %7s' % (
        'fluid', 'inj', 'writing', 'traces', 'incomplete', 'twice', 'critical', 'pass', 'incipient',
        'cricondenbar', 'faulty', 'differ'))
    total = [[], []]
    for fluid, *_ in DENSE_FLUIDS:
        for inj in DENSE_INJECTANTS:
            keys = [k for k in results if k.startswith('dense %s %s ' % (fluid, inj))]
            for n, writing in ((0, 'first'), (1, 'second')) if keys else ():
                entries = [(results[k][n], results[k][2] if len(results[k]) > 2 else None) for k in keys]
                total[n] += entries
                c = dense_counts(entries)
                print('  %-16s %-4s %-8s %7d %10d %6d %9d %5d %10d %13d %7d %7s' % (
                    fluid, inj, writing, c['traces'], c['incomplete'], c['twice'], c['critical'], c['pass'],
                    c['incipient'], c['cricondenbar'], c['faulty'], c['differ'] if n == 0 else '"'))
    for n, writing in ((0, 'first'), (1, 'second')):
        c = dense_counts(total[n])
        print('  %-16s %-4s %-8s %7d %10d %6d %9d %5d %10d %13d %7d %7s' % (
            'all', '', writing, c['traces'], c['incomplete'], c['twice'], c['critical'], c['pass'],
            c['incipient'], c['cricondenbar'], c['faulty'], c['differ'] if n == 0 else '"'))


def dense_main(program, cache, results_file, against, jobs, keep, step, only):
    table = {}
    if cache and os.path.exists(cache):
        with open(cache) as f:
            table = json.load(f)
    table = dense_critical_points(cache, table, step, jobs, only)
    cases = dense_cases(only)
    runs = []
    for key, fluid, inj, rows, amounts, k, kij, t, offset in cases:
        point = table.get(key) if offset % (10 * step) == 0 else None
        feed_c, p_c, boundary = (float(point[0]), float(point[1]), point[2]) if point else (None, None, True)
        decks = dense_decks(rows, amounts, k, t, kij)
        runs += [(key, n, decks[n], feed_c, p_c, boundary) for n in range(2)]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        done = dict(zip([(key, n) for key, n, *_ in runs], pool.map(lambda r: dense_run(program, *r[2:]), runs)))
    print('%d traces in %.0f s' % (len(runs), time.monotonic() - started))
    results, kept = {}, set()
    for key, fluid, inj, rows, amounts, k, kij, t, offset in cases:
        (faults, special), (faults2, special2) = done[(key, 0)], done[(key, 1)]
        differ = specials_differ(special, special2)
        results[key] = [faults, faults2, list(differ) if differ else None]
        if faults or faults2 or differ:
            kept.add(key)
            change = dense_decks(rows, amounts, k, t, kij)[2]
            print('%-16s %-3s %.2f K  %s  | %s: %s%s' % (
                fluid, inj, t / 1000, '; '.join(faults) or 'ok', change, '; '.join(faults2) or 'ok',
                '  | writings differ: %s / %s' % differ if differ else ''))
    for fluid, *_ in DENSE_FLUIDS:
        for inj in DENSE_INJECTANTS:
            keys = [k for k in results if k.startswith('dense %s %s ' % (fluid, inj))]
            for n, writing in ((0, 'first'), (1, 'second')):
                for title, prefix in (('incomplete', 'complete'), ('twice', 'twice')):
                    temps = dense_temperatures(results, keys, n, prefix)
                    if temps:
                        print('%s %s, %s writing, %s at %d temperatures: %s K' % (
                            fluid, inj, writing, title, len(temps), ' '.join(temps)))
            temps = ['%.2f' % (int(k.rsplit(' ', 1)[1]) / 1000) for k in keys if results[k][2]]
            if temps:
                print('%s %s, writings differ at %d temperatures: %s K' % (fluid, inj, len(temps), ' '.join(temps)))
    dense_table(results, 'dense sweep: traces with a fault of each kind (critical judged at every %s K)'
                % ('%.2f' % (step / 100)))
    if results_file:
        with open(results_file, 'w') as f:
            json.dump(results, f, indent=0)
    if against:
        with open(against) as f:
            other = {k: v for k, v in json.load(f).items() if k in results}
        dense_table(other, 'the same in %s' % against)
        lost, mended = [], []
        for key in other:
            for n in range(2):
                was, now = other[key][n], results[key][n]
                completed = not any(x.startswith('complete') for x in was)
                if completed and any(x.startswith('complete') for x in now):
                    lost.append('%s (%s writing): completed there, here %s' % (key, ('first', 'second')[n],
                                                                                '; '.join(now)))
                elif not was and now:
                    lost.append('%s (%s writing): right there, here %s' % (key, ('first', 'second')[n],
                                                                           '; '.join(now)))
                elif was and not now:
                    mended.append('%s (%s writing): there %s' % (key, ('first', 'second')[n], '; '.join(was)))
            if not (other[key][2] if len(other[key]) > 2 else None) and results[key][2]:
                lost.append('%s: the writings agreed there, here %s / %s' % ((key,) + tuple(results[key][2])))
        completed_lost = sum('completed there' in x for x in lost)
        print('traces of %s judged right here and not there: %d' % (against, len(mended)))
        for x in mended:
            print('  ' + x)
        print('traces judged right (or complete, or agreeing) in %s and not here: %d, of them %d complete there '
              'and incomplete here' % (against, len(lost), completed_lost))
        for x in lost:
            print('  ' + x)
            kept.add(x.split(' (')[0].split(':')[0])
    if keep:
        for key, fluid, inj, rows, amounts, k, kij, t, offset in cases:
            if key in kept:
                folder = os.path.join(keep, re.sub(r'[^A-Za-z0-9.-]+', '_', key))
                os.makedirs(folder, exist_ok=True)
                decks = dense_decks(rows, amounts, k, t, kij)
                for name, text in (('first.dat', decks[0]), ('second.dat', decks[1])):
                    with open(os.path.join(folder, name), 'w') as f:
                        f.write(text)


def main():
    args = sys.argv[1:]

    def option(word):
        if word not in args:
            return None
        value = args[args.index(word) + 1]
        del args[args.index(word):args.index(word) + 2]
        return value
    cache, results_file, against, jobs = option('--cache'), option('--results'), option('--against'), option('--jobs')
    keep = option('--keep')
    step, only = option('--critical-step'), option('--only')
    dense = '--dense' in args
    if dense:
        args.remove('--dense')
    program = os.path.abspath(args[0])
    if dense:
        dense_main(program, cache, results_file, against, int(jobs or 1), keep,
                   int(step or DENSE_CRITICAL_STEP), only)
        return
    table = critical_points(cache)
    table = family_critical_points(cache, table)
    cases = traces(table)
    runs = [(c[1], n, deck, c[4], c[5], c[6], c[7]) for c in cases for n, deck in ((0, c[8]), (1, c[9]))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs or 1)) as pool:
        done = dict(zip([(key, n) for key, n, *_ in runs],
                        pool.map(lambda r: run_and_judge(program, *r[2:]), runs)))
    results, kept = {}, set()
    for group in ['CO2 and C2', 'C1 and C1 heavier oil', 'families with CO2 and C2', 'families with C1']:
        counts = [{k: 0 for k in ['traces'] + KINDS} for _ in range(2)]
        unsolved, lost, moved = 0, [], []
        for g, key, name, t, feed_c, p_c, boundary, corners, first, second, change in cases:
            if g != group:
                continue
            (faults, special), (faults2, special2) = done[(key, 0)], done[(key, 1)]
            results[key] = [faults, faults2]
            if feed_c is None:
                # Judged but for its critical point, and left out of the counts.
                unsolved += 1
                line = '%-24s %.3f K  no independent critical point  %s' % (name, t / 1000, '; '.join(faults) or 'ok')
            else:
                count(counts[0], faults)
                count(counts[1], faults2)
                line = '%-24s %.3f K  critical %.10g %.10g bar%s  %s' % (
                    name, t / 1000, feed_c, p_c, '' if boundary else ' (inside)', '; '.join(faults) or 'ok')
            if faults2 != faults:
                line += '  | %s: %s' % (change, '; '.join(faults2) or 'ok')
            if bool(faults) != bool(faults2) or special != special2:
                kept.add(key)
            if bool(faults) != bool(faults2):
                lost.append('%s %.3f K (%s in the writing %s: %s)' % (
                    name, t / 1000, 'lost' if faults2 else 'right', change, '; '.join(faults2 or faults)))
            if special != special2:
                moved.append((name, t, change, [x for x in special if x not in special2],
                              [x for x in special2 if x not in special]))
            print(line)
        for n, title in ((0, ''), (1, ' (second writing)')):
            counts[n]['group'] = group + title
            report(counts[n])
        if unsolved:
            print('  (%d traces without an independent critical point left out of the counts, judged but for it '
                  'below)' % unsolved)
        print('  traces judged right in one writing only: %d' % len(lost))
        for x in lost:
            print('    ' + x)
        print('  traces whose special points or verdict differ between the writings: %d' % len(moved))
        for name, t, change, only_first, only_second in moved:
            print('    %s %.3f K (%s): %s | %s' % (name, t / 1000, change, '; '.join(only_first) or '-',
                                                  '; '.join(only_second) or '-'))
    if results_file:
        with open(results_file, 'w') as f:
            json.dump(results, f, indent=0)
    if against:
        with open(against) as f:
            other = json.load(f)
        worse = [(key, n) for key in other for n in range(2)
                 if key in results and not other[key][n] and results[key][n]]
        print('traces judged right in %s and not here: %d' % (against, len(worse)))
        for key, n in worse:
            print('  %s (%s writing): %s' % (key, 'first' if n == 0 else 'second', '; '.join(results[key][n])))
            kept.add(key)
    if keep:
        # The two decks of each trace judged or printed otherwise in its two writings, or lost
        # against the other program's results.
        for c in cases:
            if c[1] in kept:
                folder = os.path.join(keep, re.sub(r'[^A-Za-z0-9.-]+', '_', c[1]))
                os.makedirs(folder, exist_ok=True)
                for name, text in (('first.dat', c[8]), ('second.dat', c[9])):
                    with open(os.path.join(folder, name), 'w') as f:
                        f.write(text)


if __name__ == '__main__':
    main()
