"""P-T traces of CO2 and n-decane rich in CO2, whose bubble points meet the line of a second liquid
at a corner, traced from several starts and in several units: every writing must find the
boundary, and all must print the same special points.

The fluid: CO2 (44.01, 304.12 K, 73.74 bar, omega 0.225) and n-decane (142.285, 617.7 K,
21.1 bar, omega 0.4923), kij 0.1, at CO2 mole fractions 0.80 to 0.97 in steps of 0.01, under
PR, PR77, SRK and RK. Below about 273 K a liquid heavier than the feed (MW near 56) splits from
it above its bubble point: the bubble points meet that liquid's line at a corner (a three-phase
point), and the boundary follows the liquid-liquid line up from there, past its critical point
(where there is one) to the top of the trace's range.

Each fluid's P-T runs in WRITINGS: the cell's temperature in K, C, F and R and its pressure in
bar and psia (the trace's grid steps in the temperature unit, 2.5 degrees in K and C, 5 in F and
R, and its range ends at a power of ten of the pressure unit), from other starting conditions
and with the components in reverse order. A run is counted as failed when
- incomplete: its verdict is "Doubtful" or it says the envelope is incomplete;
- lacking: it does not print a critical point, incipient phase change or phase inversion that
  another writing of the same fluid prints, a complete one (the same point: within 0.5 K and 5 %
  in pressure);
- differs: one of its special points differs from the same point of another writing by more than
  the sum of their half units of the last printed digit, after conversion to K and Pa; or, in a
  complete run, its cricondenbar or cricondentherm line differs from that of another complete
  writing in the same pressure unit (by its value to the printed digits, or by its qualifier).
  These two
  depend on the top of the trace's range, a power of ten of the pressure unit, where the
  boundary rises to it; the temperature that qualifies a cricondenbar ("for temperatures above
  ...", a row of the trace's grid) is left out. Special points above the smallest upper
  pressure of the writings (1e6 psia, 68947.6 bar) are left out.

Nothing of the program is imported: it runs the given program on each deck in a temporary
folder.

Run: python3 pt_second_liquid_starts.py PROGRAM [--jobs N] [--keep DIR] [--only REGEX] [-v]
It prints each failed run with its faults, then the counts: runs, failed runs and the runs with
each kind of fault, by equation of state and in total (a failed run may have several kinds).
Besides, and not counted as failed, the runs whose table prints a row twice ("repeated"; where
the boundary is traced twice, as a liquid-liquid line reached from the dew-point branch and again
from the corner, to the same row on the top of the range). --keep DIR writes the decks and outputs of
the fluids with a failed run to DIR.
"""
import argparse
import concurrent.futures
import decimal
import os
import re
import shutil
import subprocess
import sys
import tempfile

EOS_MODELS = ['PR', 'PR77', 'SRK', 'RK']
FRACTIONS = [round(0.80 + 0.01 * i, 2) for i in range(18)]

# name: (temperature, pressure, reversed order)
WRITINGS = {
    'K_bar': ('300 K', '50 bar', False),
    'C_bar': ('27 C', '50 bar', False),
    'F_bar': ('80.33 F', '50 bar', False),
    'R_bar': ('540 R', '50 bar', False),
    'K_psia': ('300 K', '725.19 psia', False),
    'F_psia': ('80.33 F', '725.19 psia', False),
    'K_start_250K_10bar': ('250 K', '10 bar', False),
    'K_reversed': ('300 K', '50 bar', True),
}

# Size of each unit in K (with offset) and Pa.
T_UNITS = {'K': (1.0, 0.0), 'C': (1.0, 273.15), 'F': (1.0 / 1.8, 459.67), 'R': (1.0 / 1.8, 0.0)}
P_UNITS = {'bar': 1e5, 'psia': 6894.757293, 'atm': 101325.0, 'MPa': 1e6, 'kPa': 1e3}
# The smallest upper pressure of the writings' ranges (1e6 psia), Pa.
COMMON_TOP = 1e6 * 6894.757293


def deck(eos, x, writing):
    t, p, rev = WRITINGS[writing]
    rows = [('CO2', '44.01', '304.12', '73.74', '0.225'), ('NC10', '142.285', '617.7', '21.1', '0.4923')]
    amounts = ['%.2f' % x, '%.2f' % (1.0 - x)]
    if rev:
        rows.reverse()
        amounts.reverse()
    lines = ['EOS %s' % eos, 'CHAR FL0', 'Comp          MW            TC            PC            AF            VT',
             '                            K             bar']
    lines += ['%-14s%-14s%-14s%-14s%-14s0' % r for r in rows]
    lines += ['BIPS          %s' % rows[0][0], '%-14s0.1' % rows[1][0], 'END',
              'MIX FEED %s %s' % tuple(amounts), 'TEMP %s' % t, 'PRES %s' % p, 'P-T', 'END', '']
    return '\n'.join(lines)


def half_unit(text):
    """Half a unit of the last printed digit of a number as printed."""
    return 0.5 * float(decimal.Decimal(1).scaleb(decimal.Decimal(text).as_tuple().exponent))


def temperature(value, unit):
    f, off = T_UNITS[unit]
    return (float(value) + off) * f, half_unit(value) * f


def pressure(value, unit):
    f = P_UNITS[unit]
    return float(value) * f, half_unit(value) * f


NUM = r'([-+0-9.eE]+)'
POINT_RE = re.compile(r'^(Critical Point|Incipient Phase Change|Phase Inversion): ' + NUM + r' (\S+), ' + NUM +
                      r' (\S+)$')
CBAR_RE = re.compile(r'^Cricondenbar: ' + NUM + r' (\S+)(?: \((.*)\))?$')
CTHERM_RE = re.compile(r'^Cricondentherm: ' + NUM + r' (\S+)(?: \((.*)\))?$')


def parse(out):
    """The special points of the envelope's section, and whether it is complete."""
    result = {'points': {'Critical Point': [], 'Incipient Phase Change': [], 'Phase Inversion': []},
              'cbar': None, 'ctherm': None, 'incomplete': False, 'table': False, 'repeated': 0}
    if 'Doubtful' in out or 'incomplete' in out or 'Unable to perform' in out:
        result['incomplete'] = True
    start = out.find('Pressure-Temperature Phase Envelope\n')
    if start < 0:
        result['incomplete'] = True
        return result
    lines = out[start:].splitlines()
    for k, line in enumerate(lines):
        if line.lstrip().startswith('Temp ('):
            result['table'] = True
            rows = []
            for row in lines[k + 2:]:
                if not row.strip():
                    break
                rows.append(row)
            result['repeated'] = len(rows) - len(set(rows))
            break
        m = POINT_RE.match(line)
        if m:
            t, ht = temperature(m.group(2), m.group(3))
            p, hp = pressure(m.group(4), m.group(5))
            result['points'][m.group(1)].append((t, ht, p, hp, line))
            continue
        m = CBAR_RE.match(line)
        if m:
            p, hp = pressure(m.group(1), m.group(2))
            q = m.group(3) or ''
            kind = 'top' if 'upper limit' in q else 'above' if q.startswith('for temperatures above') else ''
            result['cbar'] = (p, hp, kind, line)
            continue
        m = CTHERM_RE.match(line)
        if m:
            t, ht = temperature(m.group(1), m.group(2))
            kind = 'top' if 'upper limit' in (m.group(3) or '') else ''
            result['ctherm'] = (t, ht, kind, line)
    if not result['table']:
        result['incomplete'] = True
    return result


def run_one(program, eos, x, writing, timeout):
    d = deck(eos, x, writing)
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'deck.dat'), 'w') as f:
            f.write(d)
        try:
            subprocess.run([program, 'deck.dat', 'deck.out'], cwd=tmp, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
            with open(os.path.join(tmp, 'deck.out'), errors='replace') as f:
                out = f.read()
        except (subprocess.TimeoutExpired, OSError) as e:
            out = 'Doubtful: the run failed (%s)' % e
    return (eos, x, writing), d, out


def close(a, ha, b, hb):
    return abs(a - b) <= ha + hb + 1e-12 * max(abs(a), abs(b))


def same_point(q, o):
    """Two special points that stand for one point of the boundary (to be compared digit by
    digit): within 0.5 K and 5 % in pressure."""
    return abs(q[0] - o[0]) <= 0.5 and abs(q[2] - o[2]) <= 0.05 * max(q[2], o[2])


def clusters(items, same):
    """Groups the (writing, item) pairs into clusters of items that `same` joins."""
    groups = []
    for w, q in items:
        for g in groups:
            if any(same(q, o) for _, o in g):
                g.append((w, q))
                break
        else:
            groups.append([(w, q)])
    return groups


def judge(runs):
    """runs: writing -> parsed result. Returns writing -> list of faults. A special point that a
    complete writing prints is lacking in the writings that do not; within a point's cluster, a
    point that differs from another beyond their printed digits differs in both writings."""
    faults = {w: [] for w in runs}
    n = len(runs)
    for w, r in runs.items():
        if r['incomplete']:
            faults[w].append('incomplete')
    for kind in ('Critical Point', 'Incipient Phase Change', 'Phase Inversion'):
        # Points within the pressure range all writings share.
        items = [(w, q) for w, r in runs.items() for q in r['points'][kind] if q[2] < COMMON_TOP]
        for g in clusters(items, same_point):
            holders = {w for w, _ in g}
            if all(runs[w]['incomplete'] for w in holders):
                continue
            for w in runs:
                if w not in holders:
                    faults[w].append('lacking %s (%s in %s)' % (kind, g[0][1][4], g[0][0]))
            for w, q in g:
                for w2, o in g:
                    if w2 != w and not (close(q[0], q[1], o[0], o[1]) and close(q[2], q[3], o[2], o[3])):
                        faults[w].append('differs: %s (%s in %s)' % (q[4], o[4], w2))
                        break
    # The cricondenbar and cricondentherm depend on the top of the range (where the boundary
    # rises to it): compared among the complete writings of one pressure unit.
    for key in ('cbar', 'ctherm'):
        for w, r in runs.items():
            q = r[key]
            if q is None or r['incomplete']:
                continue
            for w2, r2 in runs.items():
                o = r2[key]
                if w2 == w or o is None or r2['incomplete'] or WRITINGS[w][1].split()[1] != WRITINGS[w2][1].split()[1]:
                    continue
                if q[2] != o[2] or (q[2] != 'top' and not close(q[0], q[1], o[0], o[1])):
                    faults[w].append('differs: %s (%s in %s)' % (q[3], o[3], w2))
                    break
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('program')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--keep', default='')
    ap.add_argument('--only', default='', help='a regular expression on "EOS x writing"')
    ap.add_argument('--timeout', type=float, default=120.0)
    ap.add_argument('-v', '--verbose', action='store_true')
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    jobs = [(e, x, w) for e in EOS_MODELS for x in FRACTIONS for w in WRITINGS
            if not args.only or re.search(args.only, '%s %.2f %s' % (e, x, w))]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for key, d, out in pool.map(lambda j: run_one(program, *j, args.timeout), jobs):
            results[key] = (d, out, parse(out))
    fluids = sorted({(e, x) for e, x, _ in results})
    counts = {e: {'runs': 0, 'failed': 0, 'incomplete': 0, 'lacking': 0, 'differs': 0, 'repeated': 0}
              for e in EOS_MODELS}
    failed_fluids = []
    for e, x in fluids:
        runs = {w: results[(e, x, w)][2] for w in WRITINGS if (e, x, w) in results}
        faults = judge(runs)
        any_failed = False
        for w in runs:
            c = counts[e]
            c['runs'] += 1
            f = faults[w]
            if runs[w]['repeated']:
                c['repeated'] += 1
                print('%-5s %.2f %-20s (not counted) %d rows printed twice' % (e, x, w, runs[w]['repeated']))
            if f:
                any_failed = True
                c['failed'] += 1
                for kind in ('incomplete', 'lacking', 'differs'):
                    if any(s.startswith(kind) for s in f):
                        c[kind] += 1
                print('%-5s %.2f %-20s %s' % (e, x, w, '; '.join(f)))
            elif args.verbose:
                print('%-5s %.2f %-20s ok' % (e, x, w))
        if any_failed:
            failed_fluids.append((e, x))
            if args.keep:
                for w in runs:
                    folder = os.path.join(args.keep, '%s_%.2f' % (e, x))
                    os.makedirs(folder, exist_ok=True)
                    d, out, _ = results[(e, x, w)]
                    with open(os.path.join(folder, w + '.dat'), 'w') as f:
                        f.write(d)
                    with open(os.path.join(folder, w + '.out'), 'w') as f:
                        f.write(out)
    print()
    keys = ('runs', 'failed', 'incomplete', 'lacking', 'differs', 'repeated')
    print('%-6s %6s %7s %11s %8s %8s %9s' % (('EOS',) + keys))
    total = {k: 0 for k in keys}
    for e in EOS_MODELS:
        c = counts[e]
        if not c['runs']:
            continue
        print('%-6s %6d %7d %11d %8d %8d %9d' % ((e,) + tuple(c[k] for k in keys)))
        for k in total:
            total[k] += c[k]
    print('%-6s %6d %7d %11d %8d %8d %9d' % (('total',) + tuple(total[k] for k in keys)))
    print('fluids with a failed run: %d of %d' % (len(failed_fluids), len(fluids)))
    return 1 if total['failed'] else 0


if __name__ == '__main__':
    sys.exit(main())
