"""P-X traces of two builds of the program compared deck by deck, in every writing of each deck.

The decks: the dense near-critical sweep of px_near_critical_sweep.py (CO2 and ethane 0.01 K to
2 K above their critical temperatures in 0.01 K steps into seven fluids) and the random decks of the
fuzzer's P-X relations (tests/tools/fuzz_decks.py --mode px-relations, its seed), each as written
and in the writings of the fuzzer's relations: the injection gas's component that the feed lacks
at 1e-12 of the feed instead of 0 (where there is one), the component order reversed, and one
component as two copies (fuzz_decks.px_writings, which draws the copied component from the deck's
name). Every deck runs with both programs, and the script reports:
- the decks whose trace is complete (no "Doubtful" verdict) with the other program and incomplete
  with this one, and those mended the other way;
- the special lines (Critical Point, Incipient Phase Change, Phase Inversion, Cricondenbar) that
  one program prints and the other does not, to their printed digits (two numbers agree within the
  sum of their half units of the last digit and 1e-6 of themselves; a line that only moves within
  that is the same line), each with its deck, so that an independent value can say which is right.

Run: python3 px_writings_against.py OTHER_PROGRAM PROGRAM [--jobs N] [--keep DIR] [--only REGEX]
[--no-dense] [--no-random]. --keep writes both outputs of each deck reported to a folder of DIR.
12,179 decks of 3,300 traces, each run by both programs: about seven minutes with --jobs 8 (45
processor-minutes).
"""
import concurrent.futures
import os
import random
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / 'tools'))

import fuzz_decks as fz  # noqa: E402
import px_near_critical_sweep as sweep  # noqa: E402

SPECIAL = re.compile(r'^(Critical Point|Incipient Phase Change|Phase Inversion|Cricondenbar): (.*)$', re.MULTILINE)
NUMBER = re.compile(r'[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?')
TIMEOUT = 300


def dense_fluids(only):
    """The dense sweep's traces as the fuzzer's fluids (constants written as given)."""
    fluids = []
    for key, _, _, rows, amounts, k, kij, t, _ in sweep.dense_cases(only):
        bips = {}
        for (a, b), v in (kij or {}).items():
            bips[(a, b)] = bips[(b, a)] = float(v)
        charz = fz.Charz('PR', ['MW', 'TC', 'PC', 'AF'], [(r[0], [float(v) for v in r[1:]]) for r in rows], bips)
        inj = [float(i == k) for i in range(len(rows))]
        fluids.append(fz.SameFluid(key, charz, [float(x) for x in amounts], inj, t=t / 1000, p=50.0,
                                   calcs=['P-X'], classes=fz.PX_CLASSES, strict=True))
    return fluids


def decks_of(fluid):
    """[(label, deck text)]: the deck as written and in each writing of its relations."""
    charz = fluid.source
    found = [('as written', fz.written_deck(fluid, charz, 'P-X', fz.AS_WRITTEN))]
    for cls, w in fz.px_writings(random.Random('px writing %s' % fluid.name), fluid):
        found.append((cls, fz.written_deck(fluid, charz, 'P-X', w)))
    return found


def verdict_and_lines(output):
    """(complete, [(kind, text, numbers)]) of a trace's output."""
    complete = 'Doubtful results' not in output and 'trace is incomplete' not in output
    lines = [(m.group(1), m.group(0), [float(x) for x in NUMBER.findall(m.group(2))]) for m in SPECIAL.finditer(output)]
    return complete, lines


def same_line(a, b):
    if a[0] != b[0] or len(a[2]) != len(b[2]):
        return False
    ta, tb = NUMBER.findall(a[1].split(': ', 1)[1]), NUMBER.findall(b[1].split(': ', 1)[1])
    return all(abs(x - y) <= sweep.half_unit(s) + sweep.half_unit(u) + 1e-6 * max(abs(x), abs(y))
               for x, y, s, u in zip(a[2], b[2], ta, tb))


def unmatched(lines, others):
    return [line for line in lines if not any(same_line(line, o) for o in others)]


def run_both(job):
    other, program, text = job
    a = fz.history_run(other, text, TIMEOUT)
    b = fz.history_run(program, text, TIMEOUT)
    return a[2], b[2], a[0], b[0]


def main():
    args = sys.argv[1:]

    def option(word, default=None):
        if word not in args:
            return default
        i = args.index(word)
        value = args[i + 1]
        del args[i:i + 2]
        return value

    def flag(word):
        if word in args:
            args.remove(word)
            return True
        return False

    jobs = int(option('--jobs', '3'))
    keep = option('--keep')
    only = option('--only')
    dense, randoms = not flag('--no-dense'), not flag('--no-random')
    other, program = (os.path.abspath(a) for a in args[:2])
    fluids = (dense_fluids(only) if dense else []) + \
        ([c.fluid for c in fz.px_relation_cases(500, fz.PX_SEED) if c.cls == 'order' and
          (not only or re.search(only, c.fluid.name))] if randoms else [])
    runs = [(f.name, label, text) for f in fluids for label, text in decks_of(f)]
    print('%d decks of %d traces, each with both programs' % (len(runs), len(fluids)), flush=True)

    # Processes, not threads: judging each run's output costs more than the GIL lets threads share.
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(run_both, [(other, program, r[2]) for r in runs], chunksize=8))
    lost, mended, appeared, vanished, faults = [], [], [], [], []
    for (name, label, text), (out_a, out_b, fault_a, fault_b) in zip(runs, results):
        if fault_b and not fault_a:
            faults.append((name, label, fault_b))
        complete_a, lines_a = verdict_and_lines(out_a)
        complete_b, lines_b = verdict_and_lines(out_b)
        reported = False
        if complete_a and not complete_b:
            lost.append((name, label))
            reported = True
        elif complete_b and not complete_a:
            mended.append((name, label))
        for line in unmatched(lines_b, lines_a):
            appeared.append((name, label, line[1], complete_a, complete_b))
            reported = True
        for line in unmatched(lines_a, lines_b):
            vanished.append((name, label, line[1], complete_a, complete_b))
            reported = True
        if keep and reported:
            folder = Path(keep) / re.sub(r'[^A-Za-z0-9.-]+', '_', '%s %s' % (name, label))
            folder.mkdir(parents=True, exist_ok=True)
            (folder / 'deck.dat').write_text(text, encoding='latin-1')
            (folder / 'other.out').write_text(out_a, encoding='latin-1')
            (folder / 'this.out').write_text(out_b, encoding='latin-1')
    print('faults here and not there: %d' % len(faults))
    for name, label, f in faults:
        print('  %s (%s): %s' % (name, label, f))
    print('complete there, incomplete here: %d' % len(lost))
    for name, label in lost:
        print('  %s (%s)' % (name, label))
    print('incomplete there, complete here: %d' % len(mended))
    for title, entries in (('special lines printed here only', appeared), ('special lines printed there only',
                                                                           vanished)):
        print('%s: %d' % (title, len(entries)))
        for name, label, line, ca, cb in entries:
            print('  %s (%s)%s: %s' % (name, label, '' if ca and cb else ' [%s there, %s here]' % (
                'complete' if ca else 'incomplete', 'complete' if cb else 'incomplete'), line))


if __name__ == '__main__':
    main()
