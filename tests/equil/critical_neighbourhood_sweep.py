#!/usr/bin/env python3
# SATP of C2/C3 50/50 (critical temperature 343.72125 K as the decks write it) and CO2/C3 70/30
# (329.095656 K) at every 0.00025 K from 0.002 K to 0.01 K above and below the critical
# temperature, each binary in one deck, run by the program given. A point counts as printed
# when the section shows an incipient phase of its own (a K-value other than 1) and no warning.
# With a reference file (the output of critical_neighbourhood_saturation.py --scan) each printed
# point is also compared with it: the pressure to its six printed digits, the incipient phase's
# fraction of the light component to its eight printed decimals (the largest difference is
# reported in units of 1e-8) and the K-values to their six digits.
# Run: python3 critical_neighbourhood_sweep.py PROGRAM [REFERENCE] [-v]
import os
import re
import subprocess
import sys
import tempfile

SYSTEMS = {
    'C2/C3 50/50': ('C2     30.07     305.4     48.839     0.098     0\n'
                    'C3     44.097    369.8     42.455     0.152     0\n', '0.5 0.5', '343.72125'),
    'CO2/C3 70/30': ('CO2    44.01     304.13    73.773     0.225     0\n'
                     'C3     44.097    369.8     42.455     0.152     0\n', '0.7 0.3', '329.095656'),
}
DISTANCES = [sign * (0.002 + 0.00025 * k) for sign in (1, -1) for k in range(33)]


def read_reference(path):
    ref, name = {}, None
    for line in open(path):
        for s in SYSTEMS:
            if line.startswith(s):
                name = s
        m = re.match(r'\s+\S+ K \(Tc (\S+)\): \S+ Pa = (\S+) bar, x1 (\S+), K (\S+) (\S+);.*confirmed', line)
        if m and 'NOT CONFIRMED' not in line:
            ref[(name, round(float(m.group(1)), 5))] = tuple(float(m.group(i)) for i in range(2, 6))
    return ref


def main():
    program = os.path.abspath(sys.argv[1])
    files = [a for a in sys.argv[2:] if not a.startswith('-')]
    ref = read_reference(files[0]) if files else {}
    verbose = '-v' in sys.argv
    printed = failed = compared = p_digits = x_digits = k_digits = 0
    x_worst = 0.0
    for name, (rows, z, tc) in SYSTEMS.items():
        temps = ['%.6f' % (float(tc) + d) for d in DISTANCES]
        deck = ('CHAR X\nComp   MW        Tc        Pc         AF        VT\n                 K         bar\n' + rows +
                'END\nMIX FEED ' + z + '\n' + ''.join('SATP %s K\n' % t for t in temps))
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, 'in.dat'), 'w') as f:
                f.write(deck)
            subprocess.run([program, 'in.dat', 'out.out'], cwd=work, capture_output=True)
            out = open(os.path.join(work, 'out.out')).read()
        sections = out.split('Saturation Pressure Calculation ')[1:]
        for d, t, sec in zip(DISTANCES, temps, sections):
            table = sec.split('Rel. Moles')[0]
            rows_ = re.findall(r'^\S+\s+[0-9.]+\s+([0-9.]+)\s+([0-9.]+)\s+(\S+)$', table, re.M)
            p = re.search(r'Pressure = (\S+) bar', sec).group(1)
            ks = [r[2] for r in rows_]
            ok = 'WARNING' not in sec and any(float(k) != 1.0 for k in ks)
            notes = []
            if ok:
                printed += 1
            else:
                failed += 1
                notes.append('NOT PRINTED')
            r = ref.get((name, round(d, 5)))
            if ok and r:
                compared += 1
                x = float(rows_[0][0] if d > 0 else rows_[0][1])
                x_worst = max(x_worst, abs(x - r[1]))
                if '%.6g' % r[0] != '%.6g' % float(p):
                    p_digits += 1
                    notes.append('P %s bar, reference %.7g' % (p, r[0]))
                if '%.8f' % r[1] != '%.8f' % x:
                    x_digits += 1
                    notes.append('x %.8f, reference %.10f' % (x, r[1]))
                if ['%.5e' % r[2], '%.5e' % r[3]] != ks:
                    k_digits += 1
                    notes.append('K %s, reference %.8f %.8f' % (' '.join(ks), r[2], r[3]))
            if verbose or 'NOT PRINTED' in notes:
                print('%s %s K (Tc %+.5f): %s bar %s' % (name, t, d, p, '; '.join(notes)))
    print('%d of %d points printed, %d not' % (printed, printed + failed, failed))
    if ref:
        print('%d compared: pressure digits differ in %d, x in %d (largest difference %.1f e-8), K in %d' %
              (compared, p_digits, x_digits, x_worst * 1e8, k_digits))


if __name__ == '__main__':
    main()
