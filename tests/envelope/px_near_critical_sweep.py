"""Sweeps of P-X traces next to a near-critical injectant, judged against independent critical points.

Peng-Robinson with kij = 0: the six-component reference fluid (C1 0.5, C2 to NC5 and NC10 0.1
each) with a CO2 column that the feed does not hold, mixed with pure CO2 from 304.15 K to
306.15 K and with pure ethane from 305.45 K to 307.45 K, in steps of 0.05 K: every temperature
lies above the injectant's critical temperature (304.13 K, 305.4 K), where the envelope ends in
a nose next to the pure injectant with the mixture's critical point on it. The critical points
come from the criticality conditions of the Helmholtz energy (px_nose_critical_points.py,
Newton's method in 60-digit arithmetic, continued from one temperature to the next); nothing of
the program is imported.

The program (given as the first argument) traces each temperature's `P-X`, and each trace is
judged:
- critical: it prints one "Critical Point:" line, its feed fraction and pressure equal to the
  independent values to half a unit of their last printed digit;
- pass: no two neighbouring rows next to the pure injectant (above 99 % of it, the pure
  injectant itself aside) go from a dew point straight to a bubble point or back, without
  the critical row between;
- incipient: no "Incipient Phase Change" next to the pure injectant (feed fraction below 1 %);
- cricondenbar: the printed cricondenbar is not below the highest pressure of the table
  (each as printed, to half a unit of the printed digit).

Run: python3 px_near_critical_sweep.py PROGRAM [--cache FILE]  (the critical points take a few
minutes; with --cache they are kept in FILE and read from it the next time). It prints one line
per trace and the counts of traces that pass each judgement.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

from mpmath import mp, mpf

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

# Injectant, first and last temperature (hundredths of a kelvin), and a start of the critical
# point's solve near the first: the feed fraction and the molar volume (m3/mol).
SWEEPS = [('CO2', 30415, 30615, '0.00003', '0.000094'), ('C2', 30545, 30745, '0.0001', '0.000145')]


def critical_points(cache):
    table = {}
    if cache and os.path.exists(cache):
        with open(cache) as f:
            table = json.load(f)
    for inj, t0, t1, feed0, v0 in SWEEPS:
        feed = mpf(feed0)
        for t in range(t0, t1 + 1, 5):
            key = '%s %d' % (inj, t)
            if key not in table:
                y, p = critical_point(inj, mpf(t) / 100, 1 - feed, v0)
                table[key] = [mp.nstr(1 - y, 15), mp.nstr(p, 15)]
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


def judge(out, feed_c, p_c):
    faults = []
    crit = re.findall(r'Critical Point: (\S+) mole fraction feed, (\S+) bar', out)
    if len(crit) != 1:
        faults.append('critical (%d lines)' % len(crit))
    else:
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
            faults.append('pass (%s %s -> %s %s)' % (a[0], a[4], b[0], b[4]))
    for f, p in re.findall(r'Incipient Phase Change: (\S+) mole fraction feed, (\S+) bar', out):
        if float(f) < 0.01:
            faults.append('incipient (%s %s)' % (f, p))
    top = re.search(r'Cricondenbar: (\S+) bar', out)
    highest = max(rows, key=lambda r: float(r[4]))[4] if rows else None
    if not top or highest is None or float(top.group(1)) < float(highest) - half_unit(top.group(1)) - half_unit(highest):
        faults.append('cricondenbar (%s, table %s)' % (top.group(1) if top else None, highest))
    return faults


def main():
    program = os.path.abspath(sys.argv[1])
    cache = sys.argv[sys.argv.index('--cache') + 1] if '--cache' in sys.argv else None
    table = critical_points(cache)
    counts = {k: 0 for k in ['traces', 'critical', 'pass', 'incipient', 'cricondenbar']}
    with tempfile.TemporaryDirectory() as work:
        for inj, t0, t1, _, _ in SWEEPS:
            for t in range(t0, t1 + 1, 5):
                feed_c, p_c = (float(x) for x in table['%s %d' % (inj, t)])
                deck = os.path.join(work, 'deck.dat')
                with open(deck, 'w') as f:
                    f.write(FLUID + 'MIX INJ %s 1\nTEMP %.2f K\nP-X\nEND\n' % (inj, t / 100))
                subprocess.run([program, deck, os.path.join(work, 'deck.out')], cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                with open(os.path.join(work, 'deck.out')) as f:
                    faults = judge(f.read(), feed_c, p_c)
                counts['traces'] += 1
                for k in ['critical', 'pass', 'incipient', 'cricondenbar']:
                    if not any(x.startswith(k) for x in faults):
                        counts[k] += 1
                print('%-3s %.2f K  critical %.10g %.10g bar  %s' % (inj, t / 100, feed_c, p_c,
                                                                  '; '.join(faults) or 'ok'))
    print('traces %(traces)d: right critical point %(critical)d, no bare dew-bubble pass %(pass)d, '
          'no incipient change next to the injectant %(incipient)d, cricondenbar the traced maximum '
          '%(cricondenbar)d' % counts)


if __name__ == '__main__':
    main()
