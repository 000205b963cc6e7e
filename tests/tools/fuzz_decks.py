#!/usr/bin/env python3
"""Robustness fuzzing of the torquinal program with mutated and generated input decks.

Every case runs the program (best an AddressSanitizer build) on one deck in a fresh folder,
with a limit on its processor time, and is a finding when the run
  - ends by a signal or with an exit code other than 0 or 1,
  - uses more than --timeout processor seconds (a hang) or more than --slow (slow); with
    --timing-program, only if the deck does so with that program too (a build without the
    sanitizers, which make a run several times slower),
  - prints a sanitizer report,
  - writes the box "Execution terminated because of an unexpected exception.",
    "... nothing handled the data fault" or "Dynamic memory exhausted.",
  - writes nan or inf anywhere in the output file, the console or a side file (echoed input
    lines and quoted input words excepted; gnuplot's "NaN" for a missing point allowed),
  - lies in its exit code (README: 0 after a normal end, also with warnings or errors below
    the limits; 1 after a fatal error, too many errors or warnings, or a requested file that
    could not be made or written): exit 1 with "Execution terminating normally", exit 0 with
    a fatal or excessive summary or after "Could not open ... file" / "Could not write to",
    or no termination summary at all,
  - changes a file it reads (the output file opened over the input, say), or includes the
    file it writes as its output,
  - stops a regression because one evaluation counted other measurements than the first
    (every measurement must count in every evaluation, with a penalty where it has no value).

Modes:
  generate decks from a grammar of the whole command language: every top-level command,
           experiment kinds with their column words, SEP/PROC/APPLY, COLL/BLACK with its
           files, SEG/GOC, BOUND/ELEV, P-T/P-X/P-W, MCM/MMP/MME, VAR with every modifier,
           GAMMA settings, FIT and MOD, correlations, reports and directives; most values
           sound, a few extreme; a few runs with the output file over an input, side files
           that cannot be opened, or a device as the primary input
  sample   the test suite's fixed sample (ctest "Fuzz:sample", under the sanitizers): the
           cheap repros of issue 31, generated decks that use every command family, three
           regressions whose measurements come and go and four failures at the edge of the
           arithmetic with the calculations after them; only hangs count, not slow runs
  fleeting regressions whose measured values can be calculated for some values of the
           variables and not for others (a saturation pressure on one side of a variable
           interaction parameter, temperature or amount; graded columns whose phase
           boundaries move across the rows); generate mode mixes in one deck in 20
  handoff  calculations that fail at the edge of the arithmetic followed by those that take
           their state: segregations from near 0 K, near 0 bar or absurd pressures, then
           saturation searches; regressions over measured values at the ends of the range of
           doubles (subnormal, near the largest); generate mode mixes in one deck in 40
  issue31  the repros of issue 31's faults, each reported open or mended
  history  FLASH, SATP, DEWP, CONP, P-T and P-X on twelve fluids, each alone and after each
           of fourteen earlier commands (flashes at awkward states, failing saturation
           searches, absurd pressures): the calculation's own section must be the same
           to its printed digits; every difference is printed as (fluid, calculation,
           earlier command, first differing line alone and after), with the counts by
           calculation, earlier command and fluid; --out keeps both decks and outputs
  history-sample  every calculation after every earlier command once, on fluids taken in
           turn (ctest "Fuzz:history" in the debug suite)
  same-mixture  FLASH, SATP, DEWP, CONP, P-T, P-X, CCE and CVD on 39 fluids (the
           characterisations of the examples and end-to-end cases, binaries, ternaries, a pure
           component), each deck as written and written otherwise in five classes: units
           (every temperature and pressure, Tc and Pc too), component order, amounts times a
           constant, one component as two copies, a component inserted at amount 0 (absent;
           at every place on the fluids with corners of two liquids); the calculation's
           section must be the same (temperatures and pressures converted, component rows by
           name, copies summed, the absent component's rows left out and the rest the same
           text, what the reference says depends on the units left out); besides, the heavy
           oil's P-T over random feeds under four equations of state (absent at every place),
           and P-X next to near-critical injectants whose own component the feed holds at 0,
           written at 1e-12 (class 1e-12: the same section to its printed digits, the rows
           between grid rows aside) and with a component at amount 0; MMP and MCM (15 cells)
           between the feed and INJ in class absent only;
           --variants N writes N decks of each class; every difference is printed
           with its class and kinds (special point, verdict, row, message), with the counts,
           and the known differences (SAME_KNOWN_DIFFERENCES) each open or mended; --out
           keeps both decks and outputs of each difference, --only REGEX picks cases
  same-mixture-sample  a fixed sample that meets every calculation with every class (ctest
           "Fuzz:same-mixture" in the debug suite), with a few decks of px-relations
  px-relations  P-X on --cases random decks (default 500, --seed 73): a feed of one to six
           components (N2, CO2, H2S, C1 to NC16, a C20-like pseudo-component; a pure component
           one deck in six), pure CO2, ethane, methane or nitrogen or a lean mix injected, random
           interaction parameters, PR, PR77, SRK or RK, within 2 K above a pure injectant's
           critical temperature or away from it where a cubic stability screen finds two phases;
           each deck against three writings of its mixtures: the gas's component that the feed
           lacks at 1e-12 of the feed instead of 0, the component order reversed, a component
           as two copies; special lines, verdicts and messages, the grid rows and the rows both
           print at one mixture, each to its printed digits; counts by class, kind and band of
           temperature; --out keeps each difference's decks, outputs and log.txt
  px-relations-sample  the decks of px-relations in PX_SAMPLE alone
  mutate   decks of examples/ and tests/e2e/*/input.dat changed by random edits
           (lines and words deleted, duplicated, swapped; numbers made 0, negative,
           huge, tiny, empty, repeated; quotes, '/', unknown words, truncation, random
           bytes, line ends, extreme temperatures and pressures, zero compositions,
           absurd component properties, large interaction parameters, long lines and
           names, includes of missing or recursive files)
  stress   generated decks of calculations swept over wide temperature and pressure
           ranges on hard fluids (near-critical, heavy, lean gas, pure, binary, trace)
  smoke    a few seconds of mutations and stress decks, for the test suite (fixed seed)
  replay   run the decks named on the command line and classify each (a kept finding's
           folder holds its arguments in "argv")
  coverage list the registered keywords (src/**/*.cpp) that the generator never writes

Every finding fails the run. One that looks like a fault of issue 31 (items 1 to 10, all
mended; see MENDED_FAULTS) is marked with the item, as a likely regression of its mend.
Findings are written to --out as folders <kind>-<signature hash>/ holding the deck as the
run found it, the run's files in run/, and log.txt; one folder per distinct signature.

  tests/tools/fuzz_decks.py --program build/asan/torquinal --mode generate --cases 5000 --jobs 4
  tests/tools/fuzz_decks.py --program build/asan/torquinal --mode mutate --cases 5000 --jobs 4
  tests/tools/fuzz_decks.py --program build/asan/torquinal --mode replay /tmp/fuzz/nan-0123456789/input.dat
  tests/tools/fuzz_decks.py --program build/release/torquinal --mode history --jobs 3 --out /tmp/history
  tests/tools/fuzz_decks.py --program build/release/torquinal --mode same-mixture --jobs 4 --out /tmp/same
  tests/tools/fuzz_decks.py --program build/release/torquinal --mode px-relations --jobs 3 --out /tmp/px
"""

import argparse
import bisect
import concurrent.futures
import hashlib
import itertools
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# ---------------------------------------------------------------------------
# Seeds


class Seed:
    def __init__(self, name, text, folder=None, files=None):
        self.name = name
        self.text = text  # latin-1 decoded, so every byte survives a round trip
        self.folder = folder  # files beside the deck (includes), copied with it
        self.files = files or {}  # further files beside the deck: name -> text


def read_latin1(path):
    return Path(path).read_bytes().decode("latin-1")


def load_seeds():
    seeds = []
    for deck in sorted((ROOT / "examples").glob("*.dat")):
        seeds.append(Seed("examples/" + deck.name, read_latin1(deck)))
    for deck in sorted((ROOT / "tests" / "e2e").glob("*/input.dat")):
        seeds.append(Seed("e2e/" + deck.parent.name, read_latin1(deck), deck.parent))
    for name, text in stress_fluids().items():
        seeds.append(Seed("fluid/" + name, text + "FLASH 350 K 50 bar\nSATP 300 K\nDEWP 400 K\n"))
    return seeds


# ---------------------------------------------------------------------------
# Hard fluids and sweeps

SIX = """CHAR SIX
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
C1     16.0425   190.555   4598837    0.01131   0
C2     30.07     305.4     4883900    0.098     0
C3     44.097    369.8     4245500    0.152     0
NC4    58.124    425.2     3799700    0.193     0
NC5    72.151    469.6     3374100    0.251     0
NC10   142.286   617.6     2107600    0.49      0
END
"""


def stress_fluids():
    """Decks defining a characterisation and a FEED, keyed by a short name."""
    return {
        "six": SIX + "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n",
        # Close to the mixture's critical point: bubble and dew branches meet near 343 K.
        "six_critical": SIX + "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n",
        "lean_gas": """EOS SRK
CHAR& GAS
COMP  MW  TC  PC   AF
          K   bar
N2
CO2
C1
C2
C3
BIPS  N2   CO2
C1    0.02 0.1
END
MIX FEED 0.01 0.02 0.94 0.02 0.01
""",
        "heavy": """CHAR HEAVY
Comp   MW      Tc       Pc       AF     VT
               K        bar
C1     16.04   190.56   45.99    0.011  0
F300   300     850      14       0.95   0
F700   700     1050     7        1.6    0
F1500  1500    1250     4        2.2    0
END
MIX FEED 0.3 0.3 0.3 0.1
""",
        "pure_c1": SIX + "MIX FEED 1 0 0 0 0 0\n",
        "pure_nc10": SIX + "MIX FEED 0 0 0 0 0 1\n",
        "binary_c1_nc10": """CHAR BIN
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
C1     16.0425   190.555   4598837    0.01131   0
NC10   142.286   617.6     2107600    0.49      0
END
MIX FEED 0.6 0.4
""",
        "binary_co2_c10_bip": """CHAR CO2C10
Comp   MW        Tc        Pc         AF        VT
                 K         bar
CO2    44.01     304.13    73.77      0.2239    0
NC10   142.286   617.6     21.076     0.49      0
BIPS CO2
NC10 0.1
END
MIX FEED 0.9 0.1
""",
        "trace": SIX + "MIX FEED 1 1e-12 0 1e-300 0 1e-9\n",
        "single": """CHAR ONE
Comp   MW        Tc        Pc         AF        VT
                 K         bar
C3     44.097    369.8     42.455     0.152     0
END
MIX FEED 1
""",
        "gamma_oil": """GAMMA
  SHAPE 1
  AVE 200
  BOUND 90
  ORIG 1
  SPLIT F1
END
CHAR& OIL
COMP   MW   LMW    TB  TC   PC   AF  VT  SG
                   K   K    bar
C1
C3
F1          90
F2          150
F3          250
END
MIX FEED 0.4 0.1 0.2 0.2 0.1
""",
        "identical": """CHAR TWINS
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
A      44.097    369.8     4245500    0.152     0
B      44.097    369.8     4245500    0.152     0
END
MIX FEED 0.5 0.5
""",
    }


TEMPERATURES_K = [0.5, 5, 30, 80, 120, 160, 190, 220, 260, 300, 330, 343, 360, 400, 450, 500, 600,
                  800, 1200, 2000, 5000, 1e5]
PRESSURES_BAR = [1e-9, 1e-4, 0.01, 1, 5, 20, 45, 60, 100, 150, 250, 400, 800, 2000, 1e4, 1e7]


def stress_decks():
    """Yields (name, text) decks: sweeps of every calculation over wide ranges, cut small
    enough that the error limit of an evaluation does not end them early."""
    for name, fluid in stress_fluids().items():
        temps = TEMPERATURES_K
        if name == "six_critical":
            temps = [340 + 0.25 * i for i in range(25)]
        for t in temps:
            lines = [fluid] + ["FLASH %g K %g bar\n" % (t, p) for p in PRESSURES_BAR]
            yield "%s_flash_%g" % (name, t), "".join(lines)
        for i in range(0, len(temps), 3):
            lines = [fluid]
            for t in temps[i:i + 3]:
                lines.append("SATP %g K\nDEWP %g K\nVAPP %g K\nCONP %g K\nFLASH 50 bar\n" % (t, t, t, t))
            yield "%s_sat_%d" % (name, i), "".join(lines)
        yield "%s_critical" % name, fluid + "TCRIT\nFLASH 100 bar\nTCAV\nFLASH 100 bar\nMIX INJ 1\nGIBBS 20\nTANGENT 20\n"
        # Near the critical temperature of the mixture: flashes on a fine pressure grid.
        for which in ("TCRIT", "TCAV"):
            lines = [fluid, which + "\n"] + ["FLASH %g bar\n" % (20 + 10 * k) for k in range(20)]
            yield "%s_critical_line_%s" % (name, which), "".join(lines)


# ---------------------------------------------------------------------------
# Mutations

NUMBER = re.compile(r"(?<![A-Za-z0-9_.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?(?![A-Za-z0-9_])")
UNIT_NUMBER = re.compile(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?)(\s+)"
                         r"(K|C|F|R|bar|bara|barg|psia|psig|psi|Pa|kPa|MPa|atm)\b", re.IGNORECASE)
SPECIAL_NUMBERS = ["0", "-0", "0.0", "-1", "-5", "1e300", "-1e300", "1e-300", "1e-320", "1e308", "1.8e308",
                   "1e999", "1D400", "99999999999999999999", "2147483648", "-2147483649", "1e-9", "1e9",
                   "3.4e38", "4.9e-324", "1.5D3", ".", "-", "+", "1e", "0x10", "nan", "inf", "1,5", "1/2",
                   "7", "100", "0.5", "1000000", "12345.6789e-3"]
EXTREME_T = ["0", "-273.15", "-1", "1e-6", "0.01", "1", "1e4", "1e6", "1e30", "1e300", "-1e300", "5e-324"]
EXTREME_P = ["0", "-1", "1e-12", "1e-6", "1e6", "1e9", "1e30", "1e300", "-1e300", "5e-324"]
UNKNOWN_WORDS = ["FOO", "BAR", "XYZZY", "Q", "&", "&&", "?", "??", "?X?", "**", "--", "==", "END", "EOF",
                 "!", ";", "'", '"', "/", ",", ",,,", "\t", "ÿ", "é", "K", "bar", "SAVE", "RES", "STO"]
COMMANDS = ["FLASH", "SATP", "BUBP", "DEWP", "VAPP", "CONP", "TCRIT", "TCAV", "GIBBS", "TANGENT", "MIX",
            "QMIX", "LMIX", "KVAL", "TEMP", "PRES", "DEPTH", "INIT2", "TEST1", "TEST2", "STAB", "NOTE",
            "TITLE", "SUBT", "TIME", "CHAR", "REST", "ALIAS", "LUMP", "SOR", "MW/SG", "JACOBY", "TWUM",
            "TVIS", "GAMMA", "EOS", "SRK", "PR", "PR77", "RK", "SW", "ZJ", "STP", "GAUGE", "PLOT", "LATEX",
            "CLEARTAB", "CLEARFIG", "CLEARPAG", "ECHO", "TABS", "DEF&", "CD", "INCL", "END", "EOF",
            "COMP", "BIPS", "SHAPE", "AVE", "BOUND", "ORIG", "SPLIT", "STO", "RES", "SAV", "BAS", "COLOR",
            "MONO", "GRID", "FONT", "FACT", "GROUP", "SCALE", "A4", "LETTER", "LEGAL", "ON", "OFF"]
ARGS = ["1", "0", "-1", "350 K", "50 bar", "0 K", "1e300 K", "1e-300 bar", "FEED", "INJ", "EQL", "EQV",
        "NFL", "NFV", "SIX", "C1", "NC10", "'a b'", "2*", "3*0.5", "100000*1", "1,,2", "/", "ON", "OFF",
        "SAV X", "RES X", "10000", "1e9", "-5 C", "60 F", "500 R", "14.7 psia", "1 atm"]


def pick(rng, items):
    return items[rng.randrange(len(items))]


def split_lines(text):
    return text.splitlines(keepends=True) or [""]


def m_line_delete(rng, text, ctx):
    lines = split_lines(text)
    del lines[rng.randrange(len(lines))]
    return "".join(lines)


def m_line_duplicate(rng, text, ctx):
    lines = split_lines(text)
    i = rng.randrange(len(lines))
    lines[i:i] = [lines[i]] * pick(rng, [1, 1, 2, 5, 60])
    return "".join(lines)


def m_line_swap(rng, text, ctx):
    lines = split_lines(text)
    i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
    lines[i], lines[j] = lines[j], lines[i]
    return "".join(lines)


def m_line_move(rng, text, ctx):
    lines = split_lines(text)
    line = lines.pop(rng.randrange(len(lines)))
    lines.insert(rng.randrange(len(lines) + 1), line)
    return "".join(lines)


def m_block_repeat(rng, text, ctx):
    lines = split_lines(text)
    i = rng.randrange(len(lines))
    j = min(len(lines), i + rng.randrange(1, 12))
    lines[j:j] = lines[i:j]
    return "".join(lines)


def word_spans(text):
    return [m.span() for m in re.finditer(r"[^\s,]+", text)]


def m_word_delete(rng, text, ctx):
    spans = word_spans(text)
    if not spans:
        return text
    a, b = pick(rng, spans)
    return text[:a] + text[b:]


def m_word_duplicate(rng, text, ctx):
    spans = word_spans(text)
    if not spans:
        return text
    a, b = pick(rng, spans)
    return text[:b] + " " + text[a:b] + text[b:]


def m_word_swap(rng, text, ctx):
    spans = word_spans(text)
    if len(spans) < 2:
        return text
    k = rng.randrange(len(spans) - 1)
    (a, b), (c, d) = spans[k], spans[k + 1]
    return text[:a] + text[c:d] + text[b:c] + text[a:b] + text[d:]


def replace_match(rng, text, pattern, make):
    found = list(pattern.finditer(text))
    if not found:
        return text
    m = pick(rng, found)
    return text[:m.start()] + make(m) + text[m.end():]


def m_number(rng, text, ctx):
    def make(m):
        value = m.group(0)
        choice = rng.randrange(6)
        if choice == 0:
            return pick(rng, SPECIAL_NUMBERS)
        if choice == 1:
            return value[1:] if value.startswith("-") else "-" + value
        if choice == 2:
            return value + "e" + str(pick(rng, [-400, -300, -30, -8, 8, 30, 300, 400]))
        if choice == 3:
            return ""
        if choice == 4:
            return pick(rng, ["", ",", ",,", " , "])
        return value + pick(rng, ["0000000000000", ".", "e", "*", "**", "&", "K", "%"])
    return replace_match(rng, text, NUMBER, make)


def m_repeat(rng, text, ctx):
    def make(m):
        count = pick(rng, ["0", "1", "2", "7", "1000", "100000", "99999999", "2147483647", "-3", "1.5", ""])
        return count + "*" + pick(rng, [m.group(0), "", "0", "-1", "1e300"])
    return replace_match(rng, text, NUMBER, make)


def m_all_numbers(rng, text, ctx):
    """Every number of one line changed alike (zero compositions, negative tables)."""
    lines = split_lines(text)
    candidates = [i for i, line in enumerate(lines) if NUMBER.search(line)]
    if not candidates:
        return text
    i = pick(rng, candidates)
    value = pick(rng, ["0", "-1", "1e-300", "1e300", "1", ""])
    lines[i] = NUMBER.sub(lambda m: value, lines[i])
    return "".join(lines)


def m_mix_zero(rng, text, ctx):
    lines = split_lines(text)
    candidates = [i for i, line in enumerate(lines) if re.match(r"\s*[QL]?MIX", line, re.IGNORECASE)]
    if not candidates:
        return text
    i = pick(rng, candidates)
    kind = rng.randrange(4)
    if kind == 0:
        lines[i] = NUMBER.sub("0", lines[i])
    elif kind == 1:
        lines[i] = NUMBER.sub(lambda m: pick(rng, ["0", m.group(0), "1e-200"]), lines[i])
    elif kind == 2:
        lines[i] = NUMBER.sub(lambda m: pick(rng, ["-1", m.group(0), "1e200"]), lines[i])
    else:
        lines[i] = lines[i].rstrip("\r\n") + " " + " ".join(pick(rng, ["0", "1", "-1"]) for _ in range(12)) + "\n"
    return "".join(lines)


def m_unit_extreme(rng, text, ctx):
    def make(m):
        unit = m.group(3).upper()
        values = EXTREME_T if unit in ("K", "C", "F", "R") else EXTREME_P
        return pick(rng, values) + m.group(2) + m.group(3)
    return replace_match(rng, text, UNIT_NUMBER, make)


def table_rows(text):
    """Indices of lines inside CHAR blocks after the heading."""
    lines = split_lines(text)
    rows, inside = [], False
    for i, line in enumerate(lines):
        word = line.strip().split(" ")[0].upper() if line.strip() else ""
        if word.startswith("CHAR") or word.startswith("PROP"):
            inside = True
        elif word == "END":
            inside = False
        elif inside:
            rows.append(i)
    return lines, rows


def m_component(rng, text, ctx):
    lines, rows = table_rows(text)
    if not rows:
        return text
    i = pick(rng, rows)
    fields = lines[i].rstrip("\r\n").split()
    if not fields:
        return text
    k = rng.randrange(len(fields))
    action = rng.randrange(4)
    if action == 0:
        del fields[k]
    elif action == 1:
        fields[k] = pick(rng, ["0", "-1", "1e-30", "1e30", "1e300", "-1e300", "5000", "1", "0.001", "*", "''"])
    elif action == 2:
        fields = fields[:k + 1]
    else:
        fields.insert(k, pick(rng, ["0", "1e30", "X", "C1", "NC10", "1*"]))
    lines[i] = " ".join(fields) + "\n"
    return "".join(lines)


def m_bips(rng, text, ctx):
    lines, rows = table_rows(text)
    if not rows:
        return text
    names = [lines[i].split()[0] for i in rows if lines[i].split() and not NUMBER.fullmatch(lines[i].split()[0])]
    names = [n for n in names if n.upper() not in ("COMP", "COMP&", "NAME")] or ["C1", "C2"]
    value = pick(rng, ["1", "1.0", "1.5", "2", "10", "1e10", "-1", "-10", "0.999999", "1e300"])
    first = pick(rng, names)
    other = pick(rng, names)
    block = "BIPS %s\n%s %s\n" % (first, other, value)
    if rng.randrange(2):
        block = "BIPS " + " ".join(names) + "\n" + "".join(
            "%s %s\n" % (n, " ".join([value] * (j + 1))) for j, n in enumerate(names))
    last = max(rows) + 1
    lines.insert(last, block)
    return "".join(lines)


def m_insert_text(rng, text, insertion):
    pos = rng.randrange(len(text) + 1)
    return text[:pos] + insertion + text[pos:]


def m_quote(rng, text, ctx):
    return m_insert_text(rng, text, pick(rng, ["'", '"', "'unterminated", '"abc', "''", '""', "'a''b'",
                                               "' '", "'x' ", "'?X?'"]))


def m_slash(rng, text, ctx):
    return m_insert_text(rng, text, pick(rng, ["/", " / ", "/\n", "//", "/ END"]))


def m_unknown(rng, text, ctx):
    return m_insert_text(rng, text, " " + pick(rng, UNKNOWN_WORDS) + " ")


def m_command_line(rng, text, ctx):
    args = " ".join(pick(rng, ARGS) for _ in range(rng.randrange(4)))
    line = pick(rng, COMMANDS) + (" " + args if args else "") + "\n"
    lines = split_lines(text)
    lines.insert(rng.randrange(len(lines) + 1), line)
    return "".join(lines)


def m_splice(rng, text, ctx):
    lines = split_lines(text)
    donor = split_lines(pick(rng, ctx["seeds"]).text)
    i = rng.randrange(len(donor))
    chunk = donor[i:i + rng.randrange(1, 15)]
    lines[rng.randrange(len(lines) + 1):0] = chunk
    return "".join(lines)


def m_truncate(rng, text, ctx):
    return text[:rng.randrange(len(text) + 1)]


def m_random_bytes(rng, text, ctx):
    n = pick(rng, [1, 1, 3, 16, 200])
    junk = "".join(chr(rng.randrange(256)) for _ in range(n))
    return m_insert_text(rng, text, junk)


def m_line_ends(rng, text, ctx):
    ends = ["\n", "\r", "\r\n", "\n\r", "\r\r\n", ""]
    return re.sub(r"\r\n|\n|\r", lambda m: pick(rng, ends) if rng.randrange(3) == 0 else m.group(0), text)


def m_long(rng, text, ctx):
    n = pick(rng, [81, 133, 256, 1000, 5000, 70000])
    kind = rng.randrange(4)
    if kind == 0:
        word = "X" * n
    elif kind == 1:
        word = "'" + "long name " * (n // 10) + "'"
    elif kind == 2:
        word = " ".join(["1"] * (n // 2))
    else:
        word = "MIX " + "N" * n + " 1 2 3"
    return m_insert_text(rng, text, word)


def m_long_name(rng, text, ctx):
    """A name in a command (component, mixture, characterisation) made long or odd."""
    lines = split_lines(text)
    i = rng.randrange(len(lines))
    fields = lines[i].split(" ")
    k = rng.randrange(len(fields))
    if fields[k].strip() and not NUMBER.fullmatch(fields[k].strip()):
        fields[k] = pick(rng, ["N" * 9, "N" * 10, "ABCDEFGHIJ", "ABCDEFGHIK", "A" * 300, "&", "?", "1X",
                               "'two words'", "É", fields[k].lower(), fields[k] + "&"])
    lines[i] = " ".join(fields)
    return "".join(lines)


def m_include(rng, text, ctx):
    line = pick(rng, ["INCL& missing.dat", "INCL& input.dat", "INCL& loop.dat", "INCL& .", "INCL& ''",
                      "INCL&", "INCL& sub", "INCL& /", "INCL& empty.dat", "CD nowhere\nINCL& input.dat",
                      "CD ..", "CD ''", "DEF& A ?A??A?\n?A?", "DEF& A ?B?\nDEF& B ?A?\n?A?",
                      "DEF& X\n?X?", "DEF& '' x\n??", "TABS 0", "TABS 1", "TABS 100000", "ECHO", "ECHO OFF",
                      "EOF", "INCL& '/dev/zero'", "INCL& /dev/zero", "INCL& 'sub'",
                      "".join("DEF& D%d ?D%d??D%d?\n" % (k, k + 1, k + 1) for k in range(24)) + "DEF& D24 1\n?D0?"])
    lines = split_lines(text)
    lines.insert(rng.randrange(len(lines) + 1), line + "\n")
    return "".join(lines)


def m_case(rng, text, ctx):
    lines = split_lines(text)
    i = rng.randrange(len(lines))
    lines[i] = pick(rng, [str.lower, str.upper, str.swapcase])(lines[i])
    return "".join(lines)


def m_abbreviate(rng, text, ctx):
    spans = [s for s in word_spans(text) if s[1] - s[0] > 2]
    if not spans:
        return text
    a, b = pick(rng, spans)
    return text[:a] + text[a:a + rng.randrange(1, b - a)] + text[b:]


def m_comment(rng, text, ctx):
    lines = split_lines(text)
    i = rng.randrange(len(lines))
    lines[i] = pick(rng, ["!", "#", "*", ":", ";", "--", "==", "-", "=", " ;", "\t"]) + lines[i]
    return "".join(lines)


MUTATIONS = [
    (m_line_delete, 6), (m_line_duplicate, 4), (m_line_swap, 4), (m_line_move, 3), (m_block_repeat, 2),
    (m_word_delete, 6), (m_word_duplicate, 3), (m_word_swap, 3), (m_number, 12), (m_repeat, 3),
    (m_all_numbers, 3), (m_mix_zero, 4), (m_unit_extreme, 6), (m_component, 6), (m_bips, 3), (m_quote, 2),
    (m_slash, 2), (m_unknown, 2), (m_command_line, 6), (m_splice, 4), (m_truncate, 2), (m_random_bytes, 2),
    (m_line_ends, 1), (m_long, 2), (m_long_name, 3), (m_include, 3), (m_case, 1), (m_abbreviate, 2),
    (m_comment, 1),
]


def mutate(rng, seed, ctx):
    text = seed.text
    names = []
    functions = [f for f, _ in MUTATIONS]
    weights = [w for _, w in MUTATIONS]
    for _ in range(pick(rng, [1, 1, 2, 2, 3, 4, 6, 10])):
        f = rng.choices(functions, weights)[0]
        text = f(rng, text, ctx)
        names.append(f.__name__[2:])
    return text, names


# ---------------------------------------------------------------------------
# Generated decks: a grammar of the whole command language
#
# Each deck defines a fluid and then runs a few commands drawn from every context of the
# language (top-level calculations, experiments with their column words, separators,
# processes, collectors and black-oil tables, columns, envelopes, miscibility, regression
# variables and modifiers, Gamma settings and fits, correlations, reports, directives).
# Most values are sound so that the calculations really run; a deck's "wildness" is the
# chance that a value is replaced by an extreme of its kind (tiny, huge, zero, negative,
# overflowing in SI), and a few decks get one structural mutation on top.


class GenFluid:
    def __init__(self, name, text, comps, feeds, prelude="", inj=None, lumpable=True):
        self.name = name
        self.text = text  # the CHAR block (with its END)
        self.comps = comps
        self.feeds = feeds  # lists of amounts for "MIX FEED"
        self.prelude = prelude  # commands the block needs before it (GAMMA settings)
        self.inj = inj or [1.0] + [0.0] * (len(comps) - 1)
        self.lumpable = lumpable


def fixed_table(headings, units, rows, width=11, marks=()):
    """A component or stage table with every value under the start of its heading; `marks` are
    the weight, plot and LaTeX rows under it."""
    width = max([width] + [len(str(c)) + 2 for c in headings])

    def line(cells):
        return "".join(str(c).ljust(width) for c in cells).rstrip() + "\n"
    text = line(headings)
    if units is not None and any(units):
        text += line(units)
    for row in list(rows) + list(marks):
        text += line(row)
    return text


SIX_ROWS = [["C1", 16.0425, 190.555, 45.98837, 0.01131, 0], ["C2", 30.07, 305.4, 48.839, 0.098, 0],
            ["C3", 44.097, 369.8, 42.455, 0.152, 0], ["NC4", 58.124, 425.2, 37.997, 0.193, 0],
            ["NC5", 72.151, 469.6, 33.741, 0.251, 0], ["NC10", 142.286, 617.6, 21.076, 0.49, 0]]


def six_fluid(name="SIX"):
    body = fixed_table(["Comp", "MW", "Tc", "Pc", "AF", "VT"], ["", "", "K", "bar", "", ""], SIX_ROWS)
    return body


def gen_fluids():
    six = six_fluid()
    oil = [0.5, 0.1, 0.1, 0.1, 0.1, 0.1]
    gas = [0.82, 0.05, 0.04, 0.03, 0.02, 0.04]
    lib = ["N2", "CO2", "H2S", "C1", "C2", "C3", "I-C4", "N-C4", "I-C5", "N-C5", "N-C6", "C7", "C8", "C10",
           "N-C12", "C15", "C20", "Benzene", "Toluene", "C-C6"]
    fluids = [
        GenFluid("SIX", "CHAR SIX\n" + six, [r[0] for r in SIX_ROWS], [oil, gas, [0.3, 0.14, 0.14, 0.14, 0.14, 0.14]],
                 inj=[0.8, 0.15, 0.05, 0, 0, 0]),
        GenFluid("SIXPA", "CHAR SIXPA\n" + fixed_table(
            ["Comp", "MW", "Tc", "Pc", "AF"], ["", "", "K", "Pa", ""],
            [[r[0], r[1], r[2], round(r[3] * 1e5), r[4]] for r in SIX_ROWS]), [r[0] for r in SIX_ROWS], [oil, gas]),
        GenFluid("TERN", "CHAR TERN\n" + fixed_table(
            ["Comp", "MW", "Tc", "Pc", "AF", "VT"], ["", "", "K", "Pa", "", ""],
            [["C1", 16.0425, 190.555, 4598837, 0.01131, 0], ["NC4", 58.124, 425.2, 3799700, 0.193, 0],
             ["NC10", 142.286, 617.6, 2107600, 0.49, 0]]), ["C1", "NC4", "NC10"], [[0.25, 0.30, 0.45]]),
        GenFluid("GAS", "EOS SRK\nCHAR& GAS\nCOMP  MW  TC  PC   AF\n          K   bar\nN2\nCO2\nC1\nC2\nC3\n"
                 "BIPS  N2   CO2\nC1    0.02 0.1\n", ["N2", "CO2", "C1", "C2", "C3"],
                 [[0.01, 0.02, 0.94, 0.02, 0.01]], inj=[0, 1, 0, 0, 0]),
        GenFluid("HEAVY", "CHAR HEAVY\n" + fixed_table(
            ["Comp", "MW", "Tc", "Pc", "AF", "VT"], ["", "", "K", "bar", "", ""],
            [["C1", 16.04, 190.56, 45.99, 0.011, 0], ["F300", 300, 850, 14, 0.95, 0],
             ["F700", 700, 1050, 7, 1.6, 0], ["F1500", 1500, 1250, 4, 2.2, 0]]),
            ["C1", "F300", "F700", "F1500"], [[0.3, 0.3, 0.3, 0.1]]),
        GenFluid("CO2C10", "CHAR CO2C10\n" + fixed_table(
            ["Comp", "MW", "Tc", "Pc", "AF", "VT"], ["", "", "K", "bar", "", ""],
            [["CO2", 44.01, 304.13, 73.77, 0.2239, 0], ["NC10", 142.286, 617.6, 21.076, 0.49, 0]])
            + "BIPS CO2\nNC10 0.1\n", ["CO2", "NC10"], [[0.9, 0.1], [0.3, 0.7]]),
        GenFluid("ONE", "CHAR ONE\n" + fixed_table(
            ["Comp", "MW", "Tc", "Pc", "AF", "VT"], ["", "", "K", "bar", "", ""],
            [["C3", 44.097, 369.8, 42.455, 0.152, 0]]), ["C3"], [[1.0]], lumpable=False),
        GenFluid("WATER", "CHAR WATER\nComp    MW     TC     PC     AF\n               K      bar\nH2O\nC1\nN-C10\n"
                 "BIPS  H2O\nC1    0.5\nN-C10 0.5\n", ["H2O", "C1", "N-C10"], [[0.4, 0.3, 0.3]]),
        GenFluid("OIL", "CHAR& OIL\nCOMP   MW   LMW    TB  TC   PC   AF  VT  SG\n"
                 "                   K   K    bar\nC1\nC3\nF1          90\nF2          150\nF3          250\n",
                 ["C1", "C3", "F1", "F2", "F3"], [[0.4, 0.1, 0.2, 0.2, 0.1]],
                 prelude="GAMMA\n  SHAPE 1\n  AVE 200\n  BOUND 90\n  ORIG 1\n  SPLIT F1\nEND\n"),
        GenFluid("TWINS", "CHAR TWINS\n" + fixed_table(
            ["Comp", "MW", "Tc", "Pc", "AF"], ["", "", "K", "Pa", ""],
            [["A", 44.097, 369.8, 4245500, 0.152], ["B", 44.097, 369.8, 4245500, 0.152]]), ["A", "B"],
            [[0.5, 0.5]]),
    ]
    return fluids, lib


CUTS = """CHAR CUTS
COMP    MW                LMW
C7      96.793713445865   90
C8      106.714601775208  100
C9      119.422258473281  112
C10     133.200625249772  126
C11     150.145921730777  140
C12     172.442844007639  160
C13     199.643865730747  185
C14P    305.371475991349  215
"""
CUTS_MIX = [0.006319443381, 0.025214516414, 0.048990304668, 0.063211794360, 0.102988813724, 0.132558311579,
            0.146074574435, 0.474642241440]

# Unit words by family, for experiment and segregation columns.
U_T = ["K", "C", "F", "R"]
U_P = ["bar", "psia", "MPa", "kPa", "atm"]
U_MOLE = ["mol", "kmol", "lbmol"]
U_MASS = ["g", "kg", "lbm"]
U_VOL = ["cc", "m3", "l", "bbl"]
U_DEN = ["g/cc", "kg/m3", "lbm/ft3"]
U_GASDEN = ["sm3/m3", "scf/bbl", "mol/cc"]
U_GASVOL = ["m3/sm3", "bbl/MMscf", "cc/mol"]
U_SV = ["cc/g", "m3/kg"]
U_MDEN = ["mol/cc", "kmol/m3"]
U_MV = ["cc/mol", "m3/kmol"]
U_VIS = ["cp", "mPa-s"]
U_IFT = ["dyn/cm", "mN/m"]
U_FRAC = ["", "", "", "%"]
U_DIST = ["m", "ft", "km"]

# Stage columns: word -> (unit words, kind of value for a measurement)
EXPT_COLUMNS = {
    "PSAT": (U_P, "p"), "SATP": (U_P, "p"), "DEWP": (U_P, "p"), "VAPP": (U_P, "p"), "CONP": (U_P, "p"),
    "PSAT2": (U_P, "p"), "DEWP2": (U_P, "p"),
    "SATT": (U_T, "t"), "DEWT": (U_T, "t"), "BUBT": (U_T, "t"), "VAPT": (U_T, "t"), "CONT": (U_T, "t"),
    "GOR": (U_GASDEN, "pos"), "OGR": (U_GASVOL, "pos"), "CGOR": (U_GASDEN, "pos"), "COGR": (U_GASVOL, "pos"),
    "M": (U_MOLE, "pos"), "GM": (U_MOLE, "pos"), "LM": (U_MOLE, "pos"), "M1": (U_MOLE, "pos"), "M2": (U_MOLE, "pos"),
    "W": (U_MASS, "pos"), "GW": (U_MASS, "pos"), "LW": (U_MASS, "pos"),
    "V": (U_VOL, "pos"), "GV": (U_VOL, "pos"), "LV": (U_VOL, "pos"), "V2": (U_VOL, "pos"),
    "RM": (U_FRAC, "frac"), "GRM": (U_FRAC, "frac"), "LRM": (U_FRAC, "frac"), "RW": (U_FRAC, "frac"),
    "GRW": (U_FRAC, "frac"), "LRW": (U_FRAC, "frac"), "RV": (U_FRAC, "ratio"), "GRV": (U_FRAC, "ratio"),
    "LRV": (U_FRAC, "frac"), "GMF": (U_FRAC, "frac"), "LMF": (U_FRAC, "frac"), "GWF": (U_FRAC, "frac"),
    "LWF": (U_FRAC, "frac"), "GVF": (U_FRAC, "frac"), "LVF": (U_FRAC, "frac"), "GS": (U_FRAC, "frac"),
    "LS": (U_FRAC, "frac"),
    "Z": ([""], "z"), "GZ": ([""], "z"), "LZ": ([""], "z"), "MW": ([""], "mw"), "GMW": ([""], "mw"),
    "LMW": ([""], "mw"), "DEN": (U_DEN, "den"), "GDEN": (U_DEN, "den"), "LDEN": (U_DEN, "den"),
    "GSG": ([""], "frac"), "LSG": ([""], "frac"), "API": ([""], "pos"),
    "SV": (U_SV, "pos"), "GSV": (U_SV, "pos"), "LSV": (U_SV, "pos"),
    "MDEN": (U_MDEN, "pos"), "GMDEN": (U_MDEN, "pos"), "LMDEN": (U_MDEN, "pos"),
    "MV": (U_MV, "pos"), "GMV": (U_MV, "pos"), "LMV": (U_MV, "pos"),
    "VIS": (U_VIS, "pos"), "GVIS": (U_VIS, "pos"), "LVIS": (U_VIS, "pos"), "IFT": (U_IFT, "pos"),
    "MR": (U_MOLE, "pos"), "MR/V": (U_GASDEN, "pos"), "RMR": (U_FRAC, "frac"), "WR": (U_MASS, "pos"),
    "WR/V": (U_DEN, "den"), "RWR": (U_FRAC, "frac"), "STG": ([""], "stage"), "WGT": ([""], "weight"),
}
INJECTION_COLUMNS = {"MI": (U_MOLE, "inj"), "MI/V": (U_GASDEN, "inj"), "RMI": (U_FRAC, "inj"),
                     "WI": (U_MASS, "inj"), "WI/V": (U_DEN, "inj"), "RWI": (U_FRAC, "inj"),
                     "MFI": (U_FRAC, "injf"), "WFI": (U_FRAC, "injf")}
COMPONENT_COLUMNS = ["K-", "Z-", "Z1-", "Z2-", "X-", "Y-", "ZWT-", "ZWT1-", "ZWT2-", "XWT-", "YWT-"]
LUMP_COLUMNS = ["MW-", "MW1-", "MW2-", "LMW-", "GMW-"]
STREAM_COLUMNS = ["FEED", "FEED1", "FEED2", "EQL", "EQV", "NFL", "NFV"]
EXPT_KINDS = ["CCE", "EXP", "SWEL", "DL", "DLG", "DLE", "DLEG", "DFL", "DFLG", "DLL", "DLO", "DLEL", "DLEO",
              "DFLL", "DFLO", "CVD", "CVDG", "CVDL", "CVDO", "CMD", "CMDG", "CMDL", "CMDO", "CWD", "CWDG", "CWDL",
              "CWDO"]

# Extreme values by kind, for the wild part of a deck.
WILD = {
    "t": ["1e-300 K", "0 K", "5e-324 K", "1e-6 K", "0.5 K", "1 K", "-300 C", "1e6 K", "1e30 K", "1e308 K",
          "1e308 F", "-1 K", "1e300 R"],
    "p": ["0 bar", "-1 bar", "1e-12 bar", "4.9e-324 bar", "1e-300 psia", "1e9 bar", "1e308 bar", "1e300 atm",
          "1e308 MPa", "-1e300 bar", "1e5 atm", "0 psig", "-20 psig"],
    "d": ["0 m", "-1e6 m", "1e308 km", "1e300 m", "1e-300 m", "1e7 ft", "-5000 m", "1e30 mi"],
    "count": ["0", "-1", "1", "2147483647", "100000", "-2147483647", "99999", "3"],
    "frac": ["0", "1", "-1", "1e-320", "1e300", "2", "1e-300", "-1e-300", "0.999999999999"],
    "pos": ["0", "-1", "1e300", "1e-320", "1e308", "4.9e-324", "1e-300", "-1e300"],
    "amount": ["0", "1e-320", "1e300", "-1", "1e-300", "1e100"],
    "weight": ["0", "-1", "1e300", "1e-300", "-1e300", "1e308"],
    "prop": ["0", "-1", "1e-300", "1e300", "1e100", "1e-30", "5000", "1e30", "-1e300"],
}


class DeckGen:
    """Builds one deck. `wild` is the chance that a value is an extreme of its kind."""

    def __init__(self, rng, wild, fluids, library):
        self.rng = rng
        self.wild = wild
        self.fluids = fluids
        self.library = library
        self.out = []
        self.files = {}
        self.fluid = None
        self.comps = []
        self.mixtures = ["FEED"]
        self.saved = {"T": [], "P": [], "D": []}
        self.seps = []
        self.procs = []
        self.colls = []
        self.vars = []
        self.lumps = []
        self.charz_names = []
        self.inj = False
        self.commands = []  # the command words used, for the label

    # -- values ------------------------------------------------------------
    def chance(self, p):
        return self.rng.random() < p

    def pick(self, items):
        return items[self.rng.randrange(len(items))]

    def is_wild(self):
        return self.chance(self.wild)

    def num(self, kind, normal):
        if self.is_wild():
            return self.pick(WILD[kind if kind in WILD else "pos"]).split()[0]
        return normal() if callable(normal) else str(normal)

    def g(self, x):
        return "%.6g" % x

    def temp(self, low=250.0, high=450.0):
        if self.is_wild():
            return self.pick(WILD["t"])
        kelvin = self.rng.uniform(low, high)
        unit = self.pick(["K", "K", "C", "F", "R"])
        value = {"K": kelvin, "C": kelvin - 273.15, "F": kelvin * 1.8 - 459.67, "R": kelvin * 1.8}[unit]
        return "%s %s" % (self.g(value), unit)

    def pres(self, low=1.0, high=400.0):
        if self.is_wild():
            return self.pick(WILD["p"])
        bar = math.exp(self.rng.uniform(math.log(low), math.log(high)))
        unit = self.pick(["bar", "bar", "psia", "MPa", "kPa", "atm", "barg", "psig"])
        value = {"bar": bar, "psia": bar * 14.5038, "MPa": bar / 10, "kPa": bar * 100, "atm": bar / 1.01325,
                 "barg": bar - 1.01325, "psig": bar * 14.5038 - 14.696}[unit]
        return "%s %s" % (self.g(value), unit)

    def dist(self, low=1.0, high=1000.0):
        if self.is_wild():
            return self.pick(WILD["d"])
        metres = self.rng.uniform(low, high)
        unit = self.pick(["m", "m", "ft", "km"])
        value = {"m": metres, "ft": metres / 0.3048, "km": metres / 1000}[unit]
        return "%s %s" % (self.g(value), unit)

    def count(self, normal):
        return self.num("count", normal)

    def weight(self):
        return self.num("weight", lambda: self.pick(["1", "2", "0.5", "0", "-1", "10"]))

    def comp(self):
        return self.pick(self.comps)

    def emit(self, text):
        self.out.append(text if text.endswith("\n") else text + "\n")

    # -- the deck ----------------------------------------------------------
    def build(self, n_commands):
        rng = self.rng
        if self.chance(0.15):
            self.header()
        self.fluid = self.pick(self.fluids)
        if self.chance(0.15):
            # A characterisation of library components in random choice and order.
            names = rng.sample(self.library, rng.randrange(2, 8))
            self.fluid = GenFluid("LIB", "CHAR LIB\n" + fixed_table(["COMP", "MW", "TC", "PC", "AF"],
                                                                   ["", "", "K", "bar", ""], [[n] for n in names], 16),
                                  names, [[round(rng.uniform(0.01, 1), 4) for _ in names]])
        self.charz_names.append(self.fluid.name)
        if self.chance(0.2):
            self.emit("EOS " + self.pick(["PR", "PR77", "SRK", "RK", "PR79", "PENG", "SOAVE", "RED"] +
                                         (["SW", "ZJ"] if self.chance(0.1) else [])))
        if self.chance(0.2):
            self.correlations()
        self.emit(self.fluid.prelude)
        self.characterisation(self.fluid)
        self.feed()
        if self.chance(0.5):
            self.injection()
        self.emit("TEMP " + self.temp() + self.saving("T"))
        self.emit("PRES " + self.pres() + self.saving("P"))
        if self.chance(0.3):
            self.emit("DEPTH " + self.dist(1000, 3000) + self.saving("D"))
        makers = [(m, w) for m, w in COMMAND_MAKERS]
        functions = [m for m, _ in makers]
        weights = [w for _, w in makers]
        for _ in range(n_commands):
            maker = rng.choices(functions, weights)[0]
            self.commands.append(maker.__name__[2:])
            maker(self)
        if self.chance(0.1):
            self.emit(self.pick(["EOF", "END", "TIME", "TIM"]))
        return "".join(self.out)

    def saving(self, kind):
        if self.chance(0.2):
            name = kind + str(len(self.saved[kind]) + 1)
            self.saved[kind].append(name)
            return " " + self.pick(["SAV", "SAVE", "STO"]) + " " + name
        return ""

    def header(self):
        pick = self.pick
        for _ in range(self.rng.randrange(1, 4)):
            kind = self.rng.randrange(8)
            if kind == 0:
                self.emit("TITLE '%s'\nSUBT '%s'" % (pick(["Run", "x" * 200, "", "a ''quoted'' title"]), "sub"))
            elif kind == 1:
                self.emit("NOTE 'A remark'\nCOMM 'second line'\nEND")
            elif kind == 2:
                self.emit("ECHO" + pick(["", " ON", " OFF"]))
            elif kind == 3:
                self.emit("TABS " + self.count(lambda: pick(["1", "8", "100"])))
            elif kind == 4:
                self.emit("STP %s %s" % (self.temp(280, 300), self.pres(1, 1.1)))
            elif kind == 5:
                self.emit("GAUGE %s %s" % (self.num("p", "%.4g" % self.rng.uniform(0.9, 1.2)), self.pick(["bar", "atm"])))
            elif kind == 6:
                self.emit("DEF& HOT 400\nDEF& SUB ?HOT?\nTEMP ?SUB? K")
            else:
                self.report_settings()

    def report_settings(self):
        pick = self.pick
        if self.chance(0.6):
            lines = ["PLOT" + pick(["", " ON", " OFF"])]
            for _ in range(self.rng.randrange(4)):
                lines.append("  " + pick(["COLOR", "MONO", "GRID", "GRID OFF", "FONT Helvetica",
                                          "FACT " + self.num("frac", "1.2"), "GROUP ALL", "GROUP EXP",
                                          "GROUP IND", "SCAL AUTO", "X-SCAL PHYS", "Y-SCAL AUTO"]))
            if self.chance(0.5):
                lines.append("END")
            self.emit("\n".join(lines))
        if self.chance(0.5):
            self.emit("LATEX" + pick(["", " ON", " OFF", " A4", " LETTER", " LEGAL", " ON LEGAL"]))

    def correlations(self):
        pick = self.pick
        kind = self.rng.randrange(7)
        if kind == 0:
            self.emit("SOR MW0 %s\n    SG1 %s\n    EXP %s\n    SG0 %s\nEND" % (
                self.num("prop", "70"), self.num("prop", "0.3"), self.num("prop", "0.13"), self.num("prop", "0.5")))
        elif kind == 1:
            self.emit("MW/SG SG_C6 %s SG_C36 %s END" % (self.num("prop", "0.7"), self.num("prop", "0.95")))
        elif kind == 2:
            self.emit("JACOBY " + self.num("prop", "0.5"))
        elif kind == 3:
            self.emit("TWUM " + self.num("prop", pick(["0.5", "2", "-1"])))
        elif kind == 4:
            self.emit("TVIS " + self.temp(280, 350))
        elif kind == 5:
            self.emit("SOR DEF\nEND\nMW/SG STD\nEND")
        else:
            self.emit("CONS " + pick(["MASS", "MOL"]))

    def characterisation(self, fluid):
        head, table = fluid.text.split("\n", 1)
        lines = [head]
        if self.chance(0.15):
            # Block keywords before the component table.
            lines.append("EOS " + self.pick(["PR", "SRK", "PR77", "RK"]))
        lines.append(table.rstrip("\n"))
        if fluid.name in ("SIX", "SIXPA", "TERN", "HEAVY", "ONE", "TWINS"):
            # Plot and LaTeX rows belong right under the component rows.
            if self.chance(0.1):
                lines.append("%-11s%-11s%-11s%-11s" % ("", self.pick(["X", "LOGX"]), "Y", self.pick(["Y", "LOGY"])))
            if self.chance(0.05):
                lines.append("LTX        LTX        LTX")
        if self.chance(0.1):
            lines.append(self.pick(["LATEX", "TEX"]))
        if self.chance(0.25):
            lines.append(self.char_modifier(fluid.comps))
        if self.chance(0.1):
            # A regression variable that a property of the block follows.
            self.emit("VAR KT %s %s %s" % (self.num("prop", "1"), self.num("prop", "0.9"), self.num("prop", "1.1")))
            self.vars.append("KT")
            lines.append("MUL %s OF %s KT" % (self.pick(["TC", "PC", "AF", "MW"]), fluid.comps[-1]))
        if self.chance(0.05):
            lines[0] = lines[0].replace("CHAR", "PROP", 1)
        if self.chance(0.1) and len(fluid.comps) > 1:
            lines.append("VAR KX %s %s %s" % (self.num("prop", "0.02"), self.num("prop", "0"), self.num("prop", "0.1")))
            lines.append("REP BIP OF %s WITH %s KX" % (fluid.comps[0], fluid.comps[-1]))
            self.vars.append("KX")
        if self.chance(0.1):
            lines.append("CORR")
        lines.append("END")
        self.emit("\n".join(lines))
        if self.chance(0.1):
            # The fluid from a file of its own, read through an include.
            self.files["fluid.dat"] = "".join(self.out)
            self.out = ["INCL fluid.dat\n"] if self.chance(0.5) else ["DEF& F fluid.dat\nINCL& ?F?\n"]

    def char_modifier(self, comps):
        pick = self.pick
        verb = pick(["REP", "MUL", "DIV", "INCR", "DECR"])
        kind = self.rng.randrange(4)
        if kind == 0 or len(comps) < 2:
            prop = pick(["TC", "PC", "AF", "MW", "VT", "ZC", "VC", "SG", "TB", "AMOD", "BMOD", "PARA"])
            target = pick(comps)
            if len(comps) > 1 and self.chance(0.5):
                target += " " + pick(["TO", "THRU", "-"]) + " " + comps[-1]
            amount = self.num("prop", pick(["1.02", "0.98", "1", "2"]))
            unit = ""
            if verb in ("REP", "INCR", "DECR") and prop in ("TC", "TB"):
                unit = " " + pick(["K", "F", "C"])
            elif verb in ("REP", "INCR", "DECR") and prop == "PC":
                unit = " bar"
            return "%s %s OF %s %s%s" % (verb, prop, target, amount, unit)
        if kind == 1:
            return "%s BIP OF %s WITH %s %s" % (verb, comps[0], " - ".join([comps[1], comps[-1]]),
                                               self.num("prop", pick(["0.05", "0.1", "-0.05"])))
        if kind == 2:
            return "CHU %s WITH %s THRU %s %s" % (comps[0], comps[1], comps[-1], self.num("prop", "1.2"))
        return "%s BIPS OF %s WITH %s %s" % (verb, comps[-1], comps[0], self.num("prop", "0.01"))

    def amounts(self, base):
        values = []
        for x in base:
            values.append(self.num("amount", self.g(x)))
        return " ".join(values)

    def feed(self):
        verb = self.pick(["MIX", "MIX", "QMIX", "LMIX"])
        base = self.pick(self.fluid.feeds)
        if self.chance(0.1):
            self.emit("%s FEED MASS %s" % (verb, self.amounts(base)))
        elif self.chance(0.1) and len(self.comps_of()) > 1:
            comps = self.comps_of()
            self.emit("%s FEED %s %s %s %s" % (verb, comps[-1], self.amounts(base[-1:]), comps[0],
                                               self.amounts(base[:1])))
        else:
            self.emit("%s FEED %s" % (verb, self.amounts(base)))
        self.comps = self.comps_of()
        if self.fluid.lumpable and self.chance(0.15) and len(self.comps) > 1:
            self.emit("LUMP LL 0.5 %s %s" % (self.comps[0], self.comps[1]))
            self.lumps.append("LL")
        if self.chance(0.1):
            self.emit("ALIAS ALT\nREST ALT")

    def comps_of(self):
        return self.fluid.comps

    def injection(self):
        base = self.fluid.inj
        if self.chance(0.3):
            self.emit("MIX INJ %s 1" % self.pick(self.comps_of()))
        else:
            self.emit("MIX INJ %s" % self.amounts(base))
        self.inj = True

    def need_injection(self):
        if not self.inj:
            self.injection()

    def t_and_p(self):
        parts = []
        if self.chance(0.6):
            parts.append(self.temp())
        if self.chance(0.6):
            parts.append(self.pres())
        if len(parts) == 2 and self.chance(0.3):
            parts.reverse()
        return (" " + " ".join(parts)) if parts else ""


# -- command makers ----------------------------------------------------------

def c_flash(g):
    g.emit("FLASH" + g.t_and_p())


def c_saturation(g):
    word = g.pick(["SATP", "PSAT", "BUBP", "PBUB", "DEWP", "PDEW", "VAPP", "VAPR", "CONP"])
    g.emit(word + ((" " + g.temp()) if g.chance(0.7) else ""))


def c_critical(g):
    g.emit(g.pick(["TCRIT", "TCAV"]))
    g.emit("FLASH" + ((" " + g.pres()) if g.chance(0.7) else ""))


def c_energy(g):
    g.need_injection()
    g.emit("%s %s" % (g.pick(["GIBBS", "GIBB", "TANGENT", "TAN"]), g.count(lambda: g.pick(["5", "10", "20", ""]))))


def c_options(g):
    pick = g.pick
    kind = g.rng.randrange(6)
    if kind == 0:
        g.emit("INIT2 " + pick(["STAB", "WILSON", "PREVIOUS", "NEWTON", "OFF"]))
    elif kind == 1:
        g.emit(pick(["TEST1 ", "TEST2 "]) + pick(["NO", "SUSPECTED", "TRIVIAL", "ALWAYS", "NEVER", "CRITICAL"]))
    elif kind == 2:
        g.emit("STAB" + pick(["", " ON", " OFF"]))
    elif kind == 3:
        g.emit("KVAL " + " ".join(g.num("pos", lambda: g.g(math.exp(g.rng.uniform(-6, 3)))) for _ in g.comps))
    elif kind == 4:
        g.emit("TIME")
    else:
        g.emit("STP %s %s" % (g.temp(285, 300), g.pres(1, 1.05)))
    c_flash(g)


def c_conditions(g):
    kind = g.rng.randrange(5)
    if kind == 0:
        g.emit("TEMP " + g.temp() + g.saving("T"))
    elif kind == 1:
        g.emit("PRES " + g.pres() + g.saving("P"))
    elif kind == 2:
        g.emit("DEPTH " + g.dist(500, 4000) + g.saving("D"))
    else:
        which, word = g.pick([("T", "TEMP"), ("P", "PRES"), ("D", "DEPTH")])
        if g.saved[which]:
            extra = ""
            if g.chance(0.4):
                extra = " " + g.num("frac", "0.5") + g.pick(["", " LOG", " LIN"])
            g.emit("%s RES %s%s" % (word, g.pick(g.saved[which]), extra))
        else:
            g.emit("%s %s%s" % (word, {"T": g.temp, "P": g.pres, "D": g.dist}[which](), g.saving(which)))


def c_mixture(g):
    pick = g.pick
    kind = g.rng.randrange(5)
    name = pick(["GAS", "OIL", "WELL", "RICH", "LEAN"])
    if kind == 0:
        g.emit("%s %s %s" % (pick(["MIX", "QMIX", "LMIX"]), name, g.amounts(pick(g.fluid.feeds))))
        g.mixtures.append(name)
    elif kind == 1 and len(g.mixtures) > 1:
        g.emit("MIX FEED %s %s %s" % (pick(g.mixtures[1:]), g.num("amount", "2"), pick(g.mixtures)))
    elif kind == 2:
        g.emit("MIX FEED %s" % g.amounts(pick(g.fluid.feeds)))
    elif kind == 3:
        g.emit("MIX %s TMOLE %s %s" % (name, g.num("amount", "1"), pick(g.mixtures)))
        g.mixtures.append(name)
    else:
        g.injection()
    c_flash(g)


def c_bound(g):
    pick = g.pick
    kind = g.rng.randrange(6)
    if kind == 0:
        g.emit("BOUND TO " + g.pres())
    elif kind == 1:
        g.emit("BOUND " + g.temp())
    elif kind == 2:
        g.emit("BOUND %s AND %s" % (g.temp(), g.pres()))
    elif kind == 3:
        g.emit("BOUND MIX " + pick(g.mixtures[1:] + g.comps if len(g.mixtures) > 1 else g.comps))
    elif kind == 4 and (g.saved["T"] or g.saved["P"]):
        parts = []
        if g.saved["T"]:
            parts.append("TEMP " + pick(g.saved["T"]))
        if g.saved["P"]:
            parts.append("PRES " + pick(g.saved["P"]))
        g.emit("BOUND " + " AND ".join(parts))
    else:
        g.emit("BOUND TO PRES " + g.pres())


def c_column(g):
    pick = g.pick
    if g.chance(0.4):
        g.emit("DEPTH " + g.dist(1000, 3000) + g.saving("D"))
    kind = g.rng.randrange(3)
    if kind == 0:
        line = pick(["ELEV", "ASCEN", "DESCEN"]) + " " + g.dist(10, 800)
        if g.chance(0.2):
            line = pick(["ELEV", "DESCEN"]) + " TO " + (pick(g.saved["D"]) if g.saved["D"] and g.chance(0.5)
                                                         else g.dist(1000, 3000))
        if g.chance(0.4):
            line += " DAMP " + (pick(g.vars) if g.vars and g.chance(0.3) else g.num("frac", pick(["0", "0.5", "1"])))
        if g.chance(0.3):
            line += " STOP"
        g.emit(line)
    elif kind == 1:
        g.emit("GOC" + ((" DAMP " + g.num("frac", pick(["0.8", "1", "0"]))) if g.chance(0.4) else "") + "\nEND")
    else:
        g.emit("LBC\n" + "\n".join("%s %s" % (pick(["P0", "P1", "P2", "P3", "P4", "F0"]), g.num("prop", "0.05"))
                                    for _ in range(g.rng.randrange(1, 3))) + "\nEND" +
               (("\nLBC\n" + pick(["DEF", "STAN", "STD"]) + "\nEND") if g.chance(0.3) else ""))
        c_flash(g)


def stage_pressures(g, n):
    """Falling stage pressures in bar."""
    top = g.rng.uniform(150, 350)
    return sorted((g.rng.uniform(5, top) for _ in range(n)), reverse=True)


def c_experiment(g):
    rng, pick = g.rng, g.pick
    kind = pick(EXPT_KINDS)
    swell = kind == "SWEL"
    if swell:
        g.need_injection()
    if g.chance(0.5):
        g.emit("PRES " + (pick(["0 bar", "0 psia"]) if g.chance(0.7) else g.pres(100, 400)))
    lines = [kind]
    if g.chance(0.4):
        lines.append("  ID " + pick(["'Expt 1'", "\"oil at 50% & 300 K\"", "X"]))
    if g.chance(0.15):
        lines.append("  BAS %s %s" % (g.num("pos", "1"), pick(["mol", "kmol", "g", "kg", "cc", "m3"])))
    if g.chance(0.5):
        sat = pick(["SATP", "BUBP", "DEWP", "PSAT", "PBUB", "PDEW"])
        if g.chance(0.6):
            sat += " " + g.pres(50, 300)
        if g.chance(0.4):
            sat += " WT " + g.weight()
        if g.chance(0.2):
            sat += " GUESS " + g.pres(50, 300)
        lines.append("  " + sat)
    columns = ["P"] if g.chance(0.85) else ["T", "P"]
    if swell:
        columns.append(pick(list(INJECTION_COLUMNS)))
        if g.chance(0.3):
            columns.remove("P")
    extra = rng.randrange(1, 6)
    pool = list(EXPT_COLUMNS)
    for _ in range(extra):
        r = rng.random()
        if r < 0.15 and g.comps:
            word = pick(COMPONENT_COLUMNS) + pick(g.comps)
        elif r < 0.2 and g.lumps:
            word = pick(LUMP_COLUMNS) + pick(g.lumps)
        elif r < 0.27:
            word = pick(STREAM_COLUMNS)
        else:
            word = pick(pool)
        if word not in columns:
            columns.append(word)
    if g.chance(0.2):
        columns.insert(0, "STG")
    lines.append(expt_table(g, columns, rng.randrange(1, 6)))
    lines.append("END")
    g.emit("\n".join(lines))
    if g.chance(0.3):
        c_flash(g)


def column_unit(g, word):
    if word in ("T", "TEMP"):
        return pick_unit(g, U_T)
    if word in ("P", "PRES"):
        return pick_unit(g, ["bar", "bar", "psia", "MPa"])
    if word in ("DEPTH",):
        return pick_unit(g, U_DIST)
    if word in EXPT_COLUMNS:
        return pick_unit(g, EXPT_COLUMNS[word][0])
    if word in INJECTION_COLUMNS:
        return pick_unit(g, INJECTION_COLUMNS[word][0])
    return ""


def pick_unit(g, units):
    return g.pick(units) if not g.is_wild() else g.pick(units + ["", "XYZ", "K"])


def column_value(g, word, row, pressure):
    """A measurement (sometimes) under a column: plausible, not accurate."""
    kind = EXPT_COLUMNS.get(word, INJECTION_COLUMNS.get(word, ([""], "frac")))[1]
    if word.startswith(("K-",)):
        return g.num("pos", g.g(math.exp(g.rng.uniform(-4, 2))))
    if "-" in word and word.split("-")[0] in ("MW", "MW1", "MW2", "LMW", "GMW"):
        return g.num("pos", g.g(g.rng.uniform(16, 200)))
    if "-" in word:
        return g.num("frac", g.g(g.rng.uniform(0, 1)))
    if word in STREAM_COLUMNS:
        return g.pick(["S%d" % row, "EQ%d" % row, "KEEP"])
    if kind == "p":
        return g.num("pos", g.g(pressure * g.rng.uniform(0.5, 1.5)))
    if kind == "t":
        return g.num("pos", g.g(g.rng.uniform(250, 450)))
    if kind == "frac":
        return g.num("frac", g.g(g.rng.uniform(0, 1)))
    if kind == "ratio":
        return g.num("pos", g.g(g.rng.uniform(0.8, 3)))
    if kind == "z":
        return g.num("pos", g.g(g.rng.uniform(0.2, 1.1)))
    if kind == "mw":
        return g.num("pos", g.g(g.rng.uniform(16, 150)))
    if kind == "den":
        return g.num("pos", g.g(g.rng.uniform(0.1, 0.9)))
    if kind == "stage":
        return str(row + 1)
    if kind == "weight":
        return g.weight()
    if kind == "inj":
        return g.num("pos", g.g(0.1 * (row + 1) * g.rng.uniform(0.5, 2)))
    if kind == "injf":
        return g.num("frac", g.g(min(0.95, 0.15 * (row + 1))))
    return g.num("pos", g.g(g.rng.uniform(0.01, 500)))


def expt_table(g, columns, n_rows):
    units = [column_unit(g, w) for w in columns]
    pressures = stage_pressures(g, n_rows)
    rows = []
    for i in range(n_rows):
        row = []
        for w in columns:
            if w == "P" or w == "PRES":
                row.append(g.num("pos", g.g(pressures[i])))
            elif w == "T" or w == "TEMP":
                row.append(g.num("pos", g.g(g.rng.uniform(280, 420))))
            elif w == "STG":
                row.append(str(i + 1))
            elif w in INJECTION_COLUMNS or g.chance(0.35):
                row.append(column_value(g, w, i, pressures[i]))
            else:
                row.append("")
        rows.append(row)
    extras = []
    numeric = [w not in STREAM_COLUMNS and w != "ZONE" for w in columns]
    if g.chance(0.25):
        extras.append(["WT"] + [g.weight() if g.chance(0.5) and numeric[k] else "" for k in range(1, len(columns))])
    if g.chance(0.2):
        extras.append([g.pick(["X", "LOGX"])] + [g.pick(["Y", "", "LOGY"]) if numeric[k] else ""
                                                 for k in range(1, len(columns))])
    if g.chance(0.15):
        extras.append(["LTX"] * len(columns))
    text = fixed_table(columns, units, rows, marks=extras)
    return "  " + text.rstrip("\n").replace("\n", "\n  ")


def c_segregation(g):
    pick = g.pick
    if g.chance(0.5):
        g.emit("DEPTH " + g.dist(1500, 2500))
    lines = [pick(["SEG", "SEGR", "GRA", "GSEG"])]
    if g.chance(0.3):
        lines.append("  ID column")
    if g.chance(0.5):
        lines.append("  GOC" + ((" " + g.dist(1500, 2500)) if g.chance(0.6) else "") +
                     ((" WT " + g.weight()) if g.chance(0.4) else ""))
    if g.chance(0.4):
        lines.append("  DAMP " + (pick(g.vars) if g.vars and g.chance(0.3) else g.num("frac", "1")))
    if g.chance(0.3):
        lines.append("  " + pick(["SATP", "BUBP", "DEWP"]) + ((" " + g.pres(100, 200)) if g.chance(0.5) else ""))
    columns = ["DEPTH"]
    for w in g.rng.sample(["PRES", "PSAT", "Z-" + g.comp(), "ZONE", "LDEN", "GOR", "TEMP", "DEWP", "MW"],
                          g.rng.randrange(1, 4)):
        if w not in columns:
            columns.append(w)
    units = [column_unit(g, w) for w in columns]
    rows = []
    depth_unit = units[0]
    for _ in range(g.rng.randrange(1, 6)):
        row = [g.num("pos", g.g(g.rng.uniform(1500, 2600) / (0.3048 if depth_unit == "ft" else 1) /
                                (1000 if depth_unit == "km" else 1)))]
        for w in columns[1:]:
            if w == "ZONE":
                row.append(g.pick(["", "Oil", "Gas"]))
            elif g.chance(0.3):
                row.append(column_value(g, w, 0, 150))
            else:
                row.append("")
        rows.append(row)
    marks = [["Y"] + ["" if w == "ZONE" else "X" for w in columns[1:]]] if g.chance(0.2) else []
    text = fixed_table(columns, units, rows, marks=marks)
    lines.append("  " + text.rstrip("\n").replace("\n", "\n  "))
    lines.append("END")
    g.emit("\n".join(lines))


def c_separator(g):
    pick = g.pick
    name = "S%d" % (len(g.seps) + 1)
    if g.chance(0.5):
        g.emit("TEMP %s\nPRES %s" % (g.temp(280, 330), g.pres(1, 50)))
    lines = ["SEP " + name]
    kind = g.rng.randrange(4)
    n = len(g.comps)
    if kind == 1:
        lines.append("  KVAL " + " ".join(g.num("pos", g.g(math.exp(g.rng.uniform(-5, 3)))) for _ in range(n)))
    elif kind == 2:
        lines.append("  " + pick(["OIL", "LIQ", "RECO"]) + " " +
                     " ".join(g.num("frac", g.g(g.rng.uniform(0, 1))) for _ in range(n)))
        if g.chance(0.4):
            lines.append("  " + pick(["GAS", "VAP", "REMO"]) + " " +
                         " ".join(g.num("frac", g.g(g.rng.uniform(0, 1))) for _ in range(n)))
    elif kind == 3:
        lines.append("  INTERP " + pick(["LIN", "INV", "LOG"]))
        var = pick(["MOL " + g.comp(), "MASS " + g.comp(), "MW", "MOL %s PER MASS" % g.comp(),
                    "MW %s PER MW" % g.comp()])
        for value in sorted(g.rng.uniform(0.05, 0.9) for _ in range(g.rng.randrange(1, 4))):
            lines.append("  %s %s" % (var, g.num("frac", g.g(value if not var.startswith("MW") else 20 + 100 * value))))
            lines.append("  KVAL " + " ".join(g.num("pos", g.g(math.exp(g.rng.uniform(-5, 3)))) for _ in range(n)))
    lines.append("END")
    g.emit("\n".join(lines))
    g.seps.append(name)
    if g.chance(0.4):
        g.emit("APPLY SEP " + name)


def c_process(g):
    pick = g.pick
    while len(g.seps) < 1 + g.rng.randrange(2):
        c_separator(g)
    name = "PR%d" % (len(g.procs) + 1)
    lines = ["PROC " + name]
    stages = []
    for i in range(g.rng.randrange(1, 4)):
        stage = "ST%d" % (i + 1)
        lines.append("STAGE " + stage)
        lines.append("  SEP " + pick(g.seps))
        if stages and g.chance(0.4):
            feed = "  FEED %s %s" % (pick(stages), pick(["LIQ", "VAP", "ALL", "OIL", "GAS"]))
            if g.chance(0.4):
                feed += " " + g.num("frac", "0.5")
            if g.chance(0.3):
                feed += " AND IN " + pick(["LIQ", "VAP", "ALL"])
            lines.append(feed)
        elif not stages and g.chance(0.2):
            lines.append("  FEED IN " + pick(["LIQ", "VAP", "ALL"]))
        stages.append(stage)
    if g.chance(0.3):
        lines.append("PROD OIL\n  FEED %s LIQ" % stages[-1])
    if g.chance(0.2):
        lines.append("PROD GAS\n  FEED %s" % " AND ".join("%s VAP" % s for s in stages))
    lines.append("END")
    g.emit("\n".join(lines))
    g.procs.append(name)
    if g.chance(0.5):
        g.emit("TEMP %s\nPRES %s" % (g.temp(300, 400), g.pres(50, 300)))
        g.emit("APPLY PROC " + name)
        if g.chance(0.5):
            c_flash(g)


def c_collector(g):
    pick = g.pick
    name = pick(["BO", "BO", "C2"])
    for _ in range(g.rng.randrange(1, 4)):
        g.emit("PRES " + g.pres(20, 300))
        if g.chance(0.2):
            g.emit("TEMP " + g.temp(300, 420))
        lines = ["COLL " + name]
        for _ in range(g.rng.randrange(1, 4)):
            lines.append("  " + pick(["EQL", "EQV", "NFL", "NFV", "EQL", "EQV"]))
        if g.chance(0.05):
            lines.append("  RESET")
        lines.append("END")
        g.emit("\n".join(lines))
    if name not in g.colls:
        g.colls.append(name)


def c_black(g):
    pick = g.pick
    if not g.colls:
        c_collector(g)
    if "SURF" not in g.procs and (not g.procs or g.chance(0.3)):
        g.emit("TEMP 60 F\nPRES 1 atm\nSEP STO\nEND\nPROC SURF\nSTAGE S1\n  SEP STO\nEND")
        g.seps.append("STO")
        g.procs.append("SURF")
    lines = ["BLACK"]
    if g.chance(0.4):
        lines.append("  ID 'table %d'" % g.rng.randrange(100))
    lines.append("  COLL " + pick(g.colls))
    lines.append("  PROC " + pick(g.procs))
    if g.chance(0.8):
        unit = pick(["BAR", "bar", "psia", "MPa", "atm", "barg"])
        values = sorted(g.rng.uniform(10, 400) for _ in range(g.rng.randrange(1, 7)))
        text = " ".join(g.num("pos", g.g(v)) for v in values)
        if g.chance(0.1):
            text += " %s*%s" % (g.count(lambda: pick(["2", "3"])), g.g(values[-1] + 10))
        lines.append("  PRES %s %s" % (unit, text))
    if g.chance(0.3):
        lines.append("  VER " + pick(["1", "2", "3", "0"]))
    if g.chance(0.5):
        lines.append("  UNIT" + pick(["", " METRIC", " FIELD", " LAB", " DEFAULT"]))
    for switch in ("ECLIPSE", "SENSOR", "PLOT"):
        if g.chance(0.5):
            lines.append("  " + switch)
    lines.append("END")
    g.emit("\n".join(lines))


def c_envelope(g):
    pick = g.pick
    kind = pick(["P-T", "P-T", "P-X", "P-W"])
    if kind != "P-T":
        g.need_injection()
        if g.chance(0.5):
            g.emit("TEMP " + g.temp(250, 450))
        kinds = ["P_VS_X", "P_VS_XI", "P_VS_W", "P_VS_WI", "P_VS_XF", "P_VS_WF", "LOGP_VS_X", "LOGP_VS_WF",
                 "P_VS_LOGX", "P_VS_LOGWF", "LOGP_VS_LOGX", "LOGP_VS_LOGWF", "LOGP_VS_LOGXF"]
    else:
        kinds = ["P_VS_T", "P_VS_1/T", "P_VS_TI", "LOGP_VS_T", "LOGP_VS_1/T", "LOGP_VS_TI"]
    line = kind
    if g.chance(0.3):
        line += " ID " + pick(["'Reservoir oil'", "Env", "'a \"quoted\" id'"])
    chosen = [pick(kinds) for _ in range(g.rng.randrange(3))]
    if chosen:
        line += " " + " ".join(chosen)
    g.emit(line + ("\nEND" if g.chance(0.5) else ""))


def c_miscibility(g):
    pick = g.pick
    g.need_injection()
    kind = g.rng.randrange(3)
    cells = lambda: g.count(lambda: pick(["5", "10", "20", "-5", "3"]))
    if kind == 0:
        lines = ["MCM" + ((" " + cells()) if g.chance(0.6) else "")]
    elif kind == 1:
        lines = ["MMP" + ((" " + cells()) if g.chance(0.6) else "")]
        if g.chance(0.4):
            lines.append("  DAT %s%s" % (g.pres(100, 400), (" WT " + g.weight()) if g.chance(0.5) else ""))
    else:
        lean = pick(g.comps[:2] + [m for m in g.mixtures if m != "FEED"])
        rich = pick(g.comps[1:] or g.comps)
        lines = ["MME %s %s%s" % (lean, rich, (" " + cells()) if g.chance(0.5) else "")]
        if g.chance(0.4):
            lines.append("  DAT %s %%%s" % (g.num("frac", "20"), (" WT " + g.weight()) if g.chance(0.5) else ""))
    if g.chance(0.3):
        lines.append("  ID 'slim tube'")
    if g.chance(0.2):
        lines.append("  CELLS " + cells())
    if g.chance(0.6):
        lines.append("END")
    g.emit("\n".join(lines))
    if g.chance(0.2):
        c_flash(g)


def c_regression(g):
    pick = g.pick
    name = "V%d" % (len(g.vars) + 1)
    kind = g.rng.randrange(10)
    # (initial, lower, upper) suited to what the variable changes
    span = {1: (350, 300, 400), 2: (150, 100, 200), 9: (2, 1, 4)}.get(kind, (1, 0.9, 1.1))
    if g.chance(0.7):
        g.emit("VAR %s %s %s %s" % (name, g.num("prop", span[0]), g.num("prop", span[1]), g.num("prop", span[2])))
    else:
        g.emit("VAR %s %s" % (name, g.num("prop", span[0])))
    g.vars.append(name)
    verb = pick(["REP", "MUL", "DIV", "INCR", "DECR"])
    if kind == 0:
        g.emit("MUL %s OF %s IN FEED %s" % (pick(["MOLE", "MASS"]), g.comp(), pick([name, g.num("prop", "2")])))
    elif kind == 1:
        g.emit(pick(["REP TEMP %s K" % name, "INCR TEMP %s F" % g.num("prop", "18"), "REP TEMP " + g.temp()]))
    elif kind == 2:
        g.emit(pick(["REP PRES %s bar" % name, "DECR PRES %s psia" % g.num("prop", "5"), "REP PRES " + g.pres()]))
    elif kind == 3:
        g.emit("%s SOR %s %s" % (verb, pick(["MW0", "EXP", "MW1", "SG0", "SG1", "CF"]), pick([name, g.num("prop", "1")])))
    elif kind == 4:
        g.emit("%s %s %s" % (verb, pick(["TWUM", "JACOBY"]), pick([name, g.num("prop", "0.5")])))
    elif kind == 5:
        g.emit("%s LBC %s %s" % (verb, pick(["P0", "P1", "P2", "P3", "P4", "F0"]), pick([name, g.num("prop", "1.01")])))
    elif kind == 6:
        g.emit("%s TVIS %s" % (verb, pick(["2", name]) if verb in ("MUL", "DIV") else "20 C"))
    elif kind == 7:
        g.emit("%s MW/SG %s %s" % (verb, pick(["SG_C6", "SG_C36", "SG_84", "SG_500"]), pick([name, g.num("prop", "1")])))
    elif kind == 8:
        g.emit("%s MOLE OF %s TO %s IN FEED BY %s" % (verb, g.comps[0], g.comps[-1], name))
    else:
        g.emit("%s GAMMA %s %s" % (verb, pick(["SHAPE", "AVE", "BOUND", "ORIG"]), pick([name, g.num("prop", "1.1")])))
    # A measurement to regress to.
    if g.chance(0.6):
        sat = "BUBP %s" % g.pres(50, 250)
        if g.chance(0.5):
            sat += " WT " + g.weight()
        g.emit("PRES 0 bar\nCCE\n  %s\n%s\nEND" % (sat, expt_table(g, ["P", "RV"], g.rng.randrange(1, 3))))
    elif g.chance(0.5):
        g.emit("FLASH")


def c_gamma(g):
    pick = g.pick
    kind = g.rng.randrange(3)
    if kind == 0:
        lines = ["GAMMA"]
        for word, normal in (("SHAPE", "1.1"), ("AVE", "215"), ("BOUND", "90"), ("ORIG", "1")):
            if g.chance(0.6):
                values = [g.num("prop", normal)]
                if g.chance(0.2):
                    values += [g.num("prop", "0.5"), g.num("prop", "4")]
                lines.append("  %s %s" % (word, " ".join(values)))
        if g.chance(0.3):
            lines.append("  STO G1\n  SHAPE 3\n  RES G1")
        if g.chance(0.3):
            lines.append("  SPLIT C7+ C7")
        lines.append("END")
        g.emit("\n".join(lines))
    else:
        if "CUTS" not in g.charz_names:
            g.emit(CUTS + "END")
            g.charz_names.append("CUTS")
            amounts = " ".join(g.num("amount", "%.12g" % x) for x in CUTS_MIX)
            g.emit("MIX CUTMIX " + amounts)
        if g.chance(0.3):
            g.emit("CONS " + pick(["MASS", "MOL"]))
        lines = ["GAMMA", "  %s CUTMIX C7 %s" % (pick(["FIT", "MOD"]), pick(["MW", "AM", "LOGAM", ""]))]
        if g.chance(0.3):
            lines.append("    IGN C13")
        if g.chance(0.3):
            lines.append("    REP C13")
        if g.chance(0.3):
            lines.append("    WT " + g.weight())
        if g.chance(0.3):
            lines.append("    WT %s %s" % (pick(["C8", "C12", "AVE", "TOT"]), g.weight()))
        if g.chance(0.4):
            lines.append("    PLOT " + pick(["MOLE", "MASS", "LOGMOLE", "LOGMASS", ""]))
        lines.append("  END\nEND")
        g.emit("\n".join(lines))
        if g.chance(0.3):
            name = "A%d" % (len(g.vars) + 1)
            g.vars.append(name)
            g.emit("VAR %s 2 1 4\nREP GAMMA SHAPE %s\nGAMMA\n  MOD CUTMIX C7\n  END\nEND" % (name, name))
        g.emit("REST " + g.fluid.name)


def c_report(g):
    pick = g.pick
    g.report_settings()
    if g.chance(0.3):
        g.emit(pick(["CLEARTAB", "CLEARFIG", "CLEARPAG"]))
    if g.chance(0.5):
        g.emit("LMIX FEED " + g.amounts(pick(g.fluid.feeds)))


def c_charz(g):
    pick = g.pick
    kind = g.rng.randrange(4)
    if kind == 0:
        # A second characterisation based on the first; back and forth between them.
        g.emit("CHAR BASED\nBAS %s\n%sEND" % (g.fluid.name, fixed_table(["COMP", "MW", "TC", "PC", "AF"],
                                                                          ["", "", "K", "bar", ""], [[g.comps[0]]])))
        g.emit("MIX FEED 1\nFLASH\nREST " + g.fluid.name)
        g.emit("MIX FEED " + g.amounts(pick(g.fluid.feeds)))
    elif kind == 1:
        g.emit("ALIAS A%d\nREST A%d" % (len(g.charz_names), len(g.charz_names)))
    elif kind == 2 and g.fluid.lumpable and len(g.comps) > 1:
        g.emit("LUMP L%d %s %s %s" % (len(g.lumps), g.num("frac", "0.5"), g.comps[0], g.comps[-1]))
        g.lumps.append("L%d" % len(g.lumps))
    else:
        g.correlations()
        c_flash(g)


def c_directive(g):
    pick = g.pick
    kind = g.rng.randrange(4)
    if kind == 0:
        g.files["part.dat"] = "FLASH %s\n" % g.pres()
        g.emit(pick(["INCL part.dat", "INCL& 'part.dat'", "CD .\nINCL part.dat", "CD sub\nINCL part.dat"]))
        if "sub" in g.out[-1]:
            g.files["sub/part.dat"] = "SATP\n"
    elif kind == 1:
        g.emit("DEF& PP '%s'\nFLASH ?PP?" % g.pres())
    elif kind == 2:
        g.emit("ECHO\nFLASH %s\nECHO OFF" % g.pres())
    else:
        g.emit("NOTE 'a note'\nEND\nTITLE 'title'\nSUBT 'sub'")


COMMAND_MAKERS = [
    (c_flash, 8), (c_saturation, 8), (c_critical, 3), (c_energy, 3), (c_options, 4), (c_conditions, 4),
    (c_mixture, 4), (c_bound, 5), (c_column, 5), (c_experiment, 12), (c_segregation, 4), (c_separator, 4),
    (c_process, 4), (c_collector, 2), (c_black, 5), (c_envelope, 4), (c_miscibility, 4), (c_regression, 4),
    (c_gamma, 4), (c_report, 2), (c_charz, 3), (c_directive, 2),
]

# How a run is set up beside its deck, for the rare decks that check the program's files.
SETUPS = [
    # (weight, name, argv, obstacles): obstacles are (path, "dir" | "dangling" | "file" | "hardlink"),
    # "hardlink NAME" or "symlink NAME" for a link to another file of the deck
    (200, "plain", None, []),
    (1, "bot-dir", None, [("out.bot", "dir")]),
    (1, "ecl-dangling", None, [("out.ecl", "dangling")]),
    (1, "ssr-dir", None, [("out.ssr", "dir")]),
    (1, "report-file", None, [("out Report", "file")]),
    (1, "same-output", ["input.dat", "input.dat"], []),
    (1, "same-output-dot", ["input.dat", "./input.dat"], []),
    (1, "hardlink-output", None, [("out.out", "hardlink")]),
    (1, "include-output", ["input.dat", "fluid.dat"], []),
    (0.2, "device-input", ["/dev/zero", "out.out"], []),
]
# The setups whose finding "clobber" is the output file opened over an input.
OUTPUT_OVER_INPUT = ("same-output", "same-output-dot", "hardlink-output", "include-output", "include-output-dotdot",
                     "include-output-symlink", "include-output-hardlink")


def generate_deck(rng, fluids, library, seeds, commands=(1, 6)):
    wild = rng.choice([0.0, 0.0, 0.01, 0.03, 0.08, 0.2])
    gen = DeckGen(rng, wild, fluids, library)
    text = gen.build(rng.randrange(*commands))
    label = "gen w%.2f %s" % (wild, "+".join(gen.commands))
    if rng.random() < 0.08:
        mutation = rng.choices([f for f, _ in MUTATIONS], [w for _, w in MUTATIONS])[0]
        text = mutation(rng, text, {"seeds": seeds})
        label += " ~" + mutation.__name__[2:]
    setup = rng.choices(SETUPS, [s[0] for s in SETUPS])[0]
    if setup[1] != "plain":
        label += " @" + setup[1]
    return label, text, gen.files, setup


# ---------------------------------------------------------------------------
# Measurements that come and go
#
# Regressions whose measured values can be calculated for some values of the variables and
# not for others: a saturation pressure that exists only on one side of a variable interaction
# parameter, temperature or amount, and the rows of a graded column that reach a phase boundary
# or pass it as the variables move. Every evaluation of a regression must count the same
# measurements (one without a value counts with its penalty); a deck whose regression stops
# because an evaluation counted others, or ends in an internal error, is a finding.

def fleeting_two_like(rng):
    """Two components of (nearly) equal properties with a variable interaction parameter between
    them, graded upward from a deep, compressed reference below their critical temperature:
    a parameter large enough splits the two liquids, the phase boundaries of the column move
    with it across the rows' depths, and the dew point of the reference exists for some values
    only."""
    base = rng.choice(SIX_ROWS[1:6])
    twin = list(base)
    twin[0] = "B"
    if rng.random() < 0.3:
        twin[2] = round(base[2] * rng.uniform(0.97, 1.03), 2)
    rows = [["A"] + base[1:5], twin[:5]]
    kij = rng.choice(["-1e-9", "0", "0.01", "-0.05"])
    verb = rng.choice(["INCR", "INCR", "REP"])
    lo, hi = round(rng.uniform(0.0, 0.3), 3), round(rng.uniform(0.5, 1.0), 3)
    init = round(rng.uniform(0.4, 0.6), 3)
    text = ["VAR KX %s %s %s" % (init, lo, hi), "CHAR TWO",
            fixed_table(["Comp", "MW", "Tc", "Pc", "AF"], ["", "", "K", "bar", ""], rows).rstrip("\n"),
            "BIPS A", "B          %s" % kij, "%s BIP OF A WITH B KX" % verb, "END",
            "MIX FEED %s %s" % (rng.choice(["0.5", "1", "0.3"]), rng.choice(["1", "0.5", "2"])),
            "TEMP %.0f K" % (base[2] * rng.uniform(0.6, 0.95)),
            "PRES %s bar" % rng.choice(["10000", "5000", "2000", "500"]),
            "DEPTH %s m" % rng.choice(["100000", "100000", "50000", "20000"]), "SEG"]
    if rng.random() < 0.6:
        text.append("  %s %s bar" % (rng.choice(["DEWP", "SATP", "BUBP"]), rng.choice(["30", "300", "3"])))
    if rng.random() < 0.3:
        text.append("  GOC" + (" %s m" % rng.randrange(1500, 2500) if rng.random() < 0.5 else ""))
    columns = ["DEPTH"] + rng.sample(["DEWP", "PSAT", "DEN", "PRES", "Z-A"], rng.randrange(1, 4))
    units = {"DEPTH": "m", "DEWP": "bar", "PSAT": "bar", "DEN": "g/cm3", "PRES": "bar", "Z-A": ""}
    values = {"DEWP": (3, 400), "PSAT": (3, 400), "DEN": (0.3, 2.5), "PRES": (100, 9000), "Z-A": (0.1, 0.6)}
    table = []
    for _ in range(rng.randrange(1, 4)):
        table.append(["%.1f" % rng.uniform(1500, 2600)] +
                     ["%.4g" % rng.uniform(*values[c]) for c in columns[1:]])
    text.append("  " + fixed_table(columns, [units[c] for c in columns], table).rstrip("\n").replace("\n", "\n  "))
    text.append("END")
    return "\n".join(text) + "\n"


def fleeting_saturation(rng):
    """A gas or an oil of the six-component fluid whose temperature or light-end amount is a
    variable spanning the range where its saturation pressure exists and where it does not:
    an expansion compares measured saturation pressures and a dew or bubble point."""
    gas = rng.random() < 0.6
    feed = [0.82, 0.05, 0.04, 0.03, 0.02, 0.04] if gas else [0.5, 0.1, 0.1, 0.1, 0.1, 0.1]
    text = [six_fluid().join(["CHAR SIX\n", "END"]), "MIX FEED " + " ".join(map(str, feed))]
    if rng.random() < 0.5:
        lo, hi = sorted((rng.choice([250, 300, 350]), rng.choice([400, 450, 550])))
        text = ["VAR T %d %d %d" % (rng.randrange(lo, hi), lo, hi)] + text + ["TEMP 350 K", "REP TEMP T K"]
    else:
        lo, hi = round(rng.uniform(0.05, 0.8), 2), round(rng.uniform(1.5, 20), 1)
        text = ["VAR F 1 %s %s" % (lo, hi)] + text + ["MUL MOLE OF %s IN FEED F" % rng.choice(["C1", "NC10", "C3"]),
                                                     "TEMP %s K" % rng.choice(["300", "350", "400"])]
    text.append("PRES %s bar" % rng.choice(["0", "100", "200"]))
    text.append(rng.choice(["CCE", "EXP", "DL"]))
    if rng.random() < 0.7:
        text.append("  %s %s bar" % (rng.choice(["SATP", "DEWP", "BUBP"]), rng.randrange(50, 300)))
    columns = ["P"] + rng.sample(["PSAT", "DEWP", "RV", "LDEN", "VAPP"], rng.randrange(1, 3))
    units = {"P": "bar", "PSAT": "bar", "DEWP": "bar", "RV": "", "LDEN": "g/cc", "VAPP": "bar"}
    values = {"PSAT": (50, 300), "DEWP": (50, 300), "RV": (0.8, 3), "LDEN": (0.3, 0.8), "VAPP": (1, 100)}
    table = []
    for p in sorted(rng.sample(range(20, 400, 10), rng.randrange(1, 4)), reverse=True):
        table.append([str(p)] + ["%.4g" % rng.uniform(*values[c]) for c in columns[1:]])
    text.append("  " + fixed_table(columns, [units[c] for c in columns], table).rstrip("\n").replace("\n", "\n  "))
    text.append("END")
    return "\n".join(text) + "\n"


FLEETING_KINDS = [fleeting_two_like, fleeting_saturation]


def fleeting_jobs(count, rng):
    """Decks of the class: a regression over measurements that come and go, then a FLASH that
    must still run."""
    for n in range(count):
        kind = rng.choice(FLEETING_KINDS)
        text = kind(rng) + "FLASH\n"
        yield "fleeting #%d %s" % (n, kind.__name__), Seed("fleeting", text), text, PLAIN


# ---------------------------------------------------------------------------
# States handed on
#
# A calculation that fails at the edge of the arithmetic must not hand a state that is no
# number to the next one, and no report may print one: a segregation from a state near 0 K or
# 0 bar (or with an absurd pressure) followed by saturation searches, and a regression whose
# measured values lie at the ends of the range of doubles (subnormal, near the largest).

WATER_GAS = ("CHAR WATER\nComp    MW     TC     PC     AF\n               K      bar\nH2O\nCO2\nC1\n%sEND\n"
             "MIX FEED 40 50 10\n")
EXTREME_MEASURED = ["4.9e-324", "5e-324", "1e-310", "2.2e-308", "1e-300", "1e300", "1e306", "1e308",
                    "1.7976931348623157e308", "-1e308", "0", "1"]


def handoff_segregation(rng):
    """A segregation of the water-CO2-methane gas (or the six-component fluid) from a reference
    near 0 K, near 0 bar or at an absurd pressure, to one or a few depths, then saturation
    searches that start from the state it leaves."""
    if rng.random() < 0.7:
        bips = rng.choice(["", "BIPS H2O\nCO2 0.2\nC1 0.5\n"])
        text = [WATER_GAS % bips]
        search_t = rng.choice(["190.5 K", "250 K", "300 K", "400 K"])
    else:
        text = [six_fluid().join(["CHAR SIX\n", "END\n"]) + "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n"]
        search_t = rng.choice(["250 K", "300 K", "350 K"])
    text.append("TEMP %s K" % rng.choice(["1e-3", "1e-3", "0.01", "1", "1e-300", "190.5", "350"]))
    text.append("PRES %s bar" % rng.choice(["1e-100", "1e-100", "1e-30", "1e-6", "1", "3.3e302", "1e300"]))
    if rng.random() < 0.5:
        text.append("DEPTH %s m" % rng.choice(["0", "1000", "2000"]))
    text.append(rng.choice(["SEG", "SEGR", "GSEG"]))
    if rng.random() < 0.3:
        text.append("  GOC")
    depths = sorted({"%.1f" % rng.uniform(0, 3000) for _ in range(rng.randrange(1, 4))})
    text.append("  DEPTH\n  m\n" + "\n".join("  " + d for d in depths))
    text.append("END")
    for _ in range(rng.randrange(1, 4)):
        text.append("%s %s" % (rng.choice(["DEWP", "DEWP", "SATP", "BUBP"]), search_t))
        if rng.random() < 0.3:
            text.append("PRES %s bar" % rng.choice(["3.3e302", "1e300", "1e-100"]))
    return "\n".join(text) + "\n"


def handoff_regression(rng):
    """A regression of Tc of one component over an expansion whose measured relative volumes
    (or saturation pressure) lie at the ends of the range of doubles."""
    if rng.random() < 0.5:
        text = ["VAR KX 1 0.99 1.01", "CHAR WATER\nComp    MW     TC     PC     AF\n               K      bar\nH2O",
                "MUL TC OF H2O KX\nEND\nMIX FEED 1", "TEMP 350 K"]
    else:
        text = ["VAR KX 1 0.95 1.05", six_fluid().join(["CHAR SIX\n", ""]) + "MUL TC OF %s KX\nEND" %
                rng.choice(["C1", "C3", "NC10"]), "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1", "TEMP 350 K"]
    text.append(rng.choice(["CCE", "EXP", "CCE"]))
    if rng.random() < 0.3:
        text.append("  SATP %s bar" % rng.choice(["1e308", "5e-324", "100"]))
    rows = []
    for p in sorted(rng.sample(range(20, 400, 10), rng.randrange(1, 4)), reverse=True):
        rows.append([str(p), rng.choice(EXTREME_MEASURED)])
    text.append("  " + fixed_table(["PRES", "RVOL"], ["bar", ""], rows).rstrip("\n").replace("\n", "\n  "))
    text.append("END")
    return "\n".join(text) + "\n"


HANDOFF_KINDS = [handoff_segregation, handoff_regression]


def handoff_jobs(count, rng):
    """Decks of the class: a failing calculation at the edge of the arithmetic, then the ones
    that take its state (and a FLASH that must still run)."""
    for n in range(count):
        kind = rng.choice(HANDOFF_KINDS)
        text = kind(rng) + "FLASH 300 K 50 bar\n"
        yield "handoff #%d %s" % (n, kind.__name__), Seed("handoff", text), text, PLAIN


# ---------------------------------------------------------------------------
# Running and judging

MEASUREMENTS_CHANGED = re.compile(r"The regression's measurements changed from \d+ to \d+[^\n]*")
NAN_WORD = re.compile(r"(?<![A-Za-z])[-+]?(nan|inf|infinity)(?![A-Za-z])", re.IGNORECASE)
SUMMARY = re.compile(r"Execution terminating (normally(?:, but with (?:errors|warnings))?|due to [a-z ]*[a-z])")
# A requested file that could not be made or written: the run must end with exit code 1.
FILE_FAILURE = re.compile(r"(ERROR|WARNING): (Could not write to[^\n]*|Could not open [A-Za-z ]+ file[^\n]*|"
                          r"The [A-Za-z ]+ file \"[^\"\n]*\" would overwrite[^\n]*)")


class Result:
    def __init__(self, kind, signature, log, like=None, cpu=0.0):
        self.kind = kind  # None when the run was sound
        self.signature = signature
        self.log = log
        self.like = like  # the item of MENDED_FAULTS it looks like, if any
        self.cpu = cpu  # processor seconds of the run


class Setup:
    """How one run is made: the program's arguments and what stands in the way of its files."""

    def __init__(self, name="plain", argv=None, obstacles=()):
        self.name = name
        self.argv = argv or ["input.dat", "out.out"]
        self.obstacles = list(obstacles)


PLAIN = Setup()
ASAN_OPTIONS = "detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:rss_limit_mb=3072"
UBSAN_OPTIONS = "halt_on_error=1:print_stacktrace=1"
def run_env():
    """The program's environment: the caller's sanitizer options first, so that these win: a report
    is read from the console rather than from an abort, and a run that grows without bound stops at a
    limit that a shared machine can afford."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), ASAN_OPTIONS]))
    env["UBSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("UBSAN_OPTIONS"), UBSAN_OPTIONS]))
    return env


# Files of a kept finding that are not part of its deck.
KEPT_FILES = ("case.txt", "input.dat", "log.txt", "program", "argv", "run", "loop.dat", "empty.dat")


def prepare(folder, seed, text, setup):
    if seed is not None and seed.folder is not None and seed.folder.is_dir():
        for item in seed.folder.iterdir():
            # Only the files a deck may read: not the outputs of an earlier run of a kept failure.
            if (item.name.startswith("expected") or item.name in KEPT_FILES
                    or item.suffix.lower() == ".out" or item.name.endswith("Report")):
                continue
            if item.is_symlink():
                os.symlink(os.readlink(item), folder / item.name)
            elif item.is_dir():
                shutil.copytree(item, folder / item.name)
            else:
                shutil.copy(item, folder / item.name)
    inputs = {"input.dat": text.encode("latin-1", errors="replace"), "loop.dat": b"INCL& input.dat\n",
              "empty.dat": b""}
    for name, body in (seed.files.items() if seed is not None else ()):
        inputs[name] = body.encode("latin-1", errors="replace")
    for name, body in inputs.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(body)
    for path, kind in setup.obstacles:
        target = folder / path
        if kind == "dir":
            target.mkdir(exist_ok=True)
        elif kind == "dangling":
            target.symlink_to(folder / "nowhere" / "gone")
        elif kind == "hardlink":
            os.link(folder / "input.dat", target)
        elif kind.startswith("hardlink "):
            os.link(folder / kind.split(" ", 1)[1], target)
        elif kind.startswith("symlink "):
            target.symlink_to(kind.split(" ", 1)[1])
        else:
            target.write_text("in the way\n")
    return inputs


def sanitizer_signature(text):
    m = re.search(r"^(\S+:\d+:\d+): runtime error: (.*)$", text, re.MULTILINE)
    if m:
        message = re.sub(r"0x[0-9a-f]+", "0x", m.group(2))
        return "ubsan " + re.sub(r".*/src/", "src/", m.group(1)) + " " + message[:80]
    m = re.search(r"ERROR: (AddressSanitizer|LeakSanitizer): (\S+)", text)
    if m:
        frames = re.findall(r"#\d+ 0x[0-9a-f]+ in (\S+) (\S*/src/\S+)", text)
        where = frames[0][1] if frames else ""
        return "asan %s %s %s" % (m.group(2), re.sub(r".*/src/", "src/", where), frames[0][0][:60] if frames else "")
    return None


def exit_code_lie(rc, console):
    """The README's exit-code rules: 0 after a normal end (also with warnings or errors below the
    limits), 1 after a fatal error, too many errors or warnings, or a file that could not be
    made or written. Returns the signature of a broken rule, or None."""
    summaries = SUMMARY.findall(console)
    failure = FILE_FAILURE.search(console)
    if not summaries:
        if rc == 1 and re.search(r"FATAL ERROR|Unexpected termination|Dynamic memory exhausted", console):
            return None
        return "exit %d without a termination summary" % rc
    summary = summaries[-1]
    if summary.startswith("normally"):
        if rc == 1 and failure is None:
            return "exit 1 with \"terminating %s\"" % summary
        if rc == 0 and failure is not None:
            return "exit 0 after %s: %s" % (failure.group(1), re.sub(r"\".*", "", failure.group(2)).strip())
        return None
    if rc == 0:
        return "exit 0 with \"terminating %s\"" % summary
    return None


def echoed(line, deck_text):
    """The line with every piece that repeats the input removed (echoed lines, after their line
    number, and quoted words)."""
    # ECHO writes each input line after its five-digit number, with its macros replaced.
    if re.match(r"\d{5}:", line):
        return ""
    # The program shows a zero byte of an echoed line as "<NUL>".
    stripped = re.sub(r"^\d+:", "", line).strip().replace("<NUL>", "\0")
    if stripped and stripped in deck_text:
        return ""
    # A line joined to the next by a lone line-end character is echoed without it.
    quoted_line = re.search(r"\"(.*)\"", stripped)
    if quoted_line and quoted_line.group(1) and quoted_line.group(1) in re.sub(r"[\r\n]", "", deck_text):
        stripped = stripped.replace(quoted_line.group(0), "")
    # A quoted input text the program prints without its quotes or escaped for LaTeX (an
    # experiment's ID in its heading or a figure caption) is the user's text too: its words
    # are taken out of a line that holds it, compared by letters and digits only.
    def letters(text):
        return re.sub(r"[^A-Za-z0-9]", "", text)
    plain = letters(stripped)
    for quoted in re.findall(r"\"([^\"\n]+)\"", deck_text):
        if NAN_WORD.search(quoted) and letters(quoted) and letters(quoted) in plain:
            for word in {m.group(0) for m in NAN_WORD.finditer(quoted)}:
                stripped = re.sub(r"(?<![A-Za-z])%s(?![A-Za-z])" % re.escape(word), "", stripped)
    return re.sub(r"\"(.*)\"", lambda m: "" if m.group(1) and m.group(1) in deck_text else m.group(0), stripped)


def judge(folder, rc, cpu, console, inputs, timed_out, slow_s, setup):
    if timed_out:
        return "hang", "hang"
    signature = sanitizer_signature(console)
    if signature:
        return "sanitizer", signature
    if rc < 0:
        return "signal", "signal %d" % -rc
    if rc not in (0, 1):
        return "exit", "exit %d" % rc
    # An output file named on the command line that is not the primary input is the run's to
    # write; reading it back is the fault. Once the run has refused to include it, it is an
    # input like the others: it must end the run as it began.
    output = setup.argv[1] if len(setup.argv) > 1 else None
    if output is not None and os.path.normpath(output) == os.path.normpath(setup.argv[0]):
        output = None
    if "is written by this run and is not included" in console:
        output = None
    for name, body in inputs.items():
        if name == output:
            continue
        path = folder / name
        if not path.is_file() or path.read_bytes() != body:
            return "clobber", "clobber %s (%s)" % (name, setup.name)
    if output is not None and re.search(r"Now including file \"(?:[^\"]*/)?%s\"" % re.escape(output), console):
        return "clobber", "clobber %s (%s): the output file included" % (output, setup.name)
    texts = {"console": console}
    for path in folder.rglob("*"):
        name = str(path.relative_to(folder))
        if path.is_file() and not path.is_symlink() and name not in inputs:
            try:
                texts[name] = path.read_bytes().decode("latin-1")
            except OSError:
                pass
    for name, text in texts.items():
        for box in ("Execution terminated because of an unexpected exception.", "Dynamic memory exhausted.",
                    "Execution terminated because nothing handled"):
            if box in text:
                m = re.search(r"Internal error: .*", text)
                return "exception", box + (" " + m.group(0) if m else "")
    # The regression stops safely, but a model that counts other measurements in one of its
    # evaluations has lost one: every measurement must count in every evaluation.
    m = MEASUREMENTS_CHANGED.search(console)
    if m:
        return "measurements", re.sub(r"\d+", "#", m.group(0))[:120]
    deck_text = "\n".join(body.decode("latin-1") for body in inputs.values())
    for name, text in texts.items():
        # gnuplot data blocks mark a missing value with "NaN", which gnuplot skips.
        plot = name.lower().endswith(".plt")
        # Lines end at a line feed only: an echoed input line may hold other control bytes.
        for line in text.split("\n"):
            if not NAN_WORD.search(line):
                continue
            # The run's own folder, which side files name ("Input File:" of a .bot file), is
            # a random name that may hold "nan" or "inf".
            line = line.replace(str(folder), "<WORK>").replace(os.path.realpath(folder), "<WORK>")
            for m in NAN_WORD.finditer(echoed(line, deck_text)):
                if plot and m.group(0) == "NaN":
                    continue
                masked = re.sub(r"[-+]?\d[\d.eE+-]*", "#", line.strip())
                return "nan", "nan " + name.split("/")[-1] + ": " + masked[:100]
    lie = exit_code_lie(rc, console)
    if lie:
        return "exit", lie
    if cpu > slow_s:
        return "slow", "slow"
    return None, None


def processor_seconds(pid):
    """The processor time a running process has used so far (0 where /proc cannot tell)."""
    try:
        fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def run_program(argv, folder, env, timeout_s):
    """Runs the program; returns (exit code or -signal, console, processor seconds, timed out).
    The processor time of the run itself, not the wall time, judges a slow run and a hang: the
    machine may be shared. A run that waits without working is stopped after ten times the
    limit in wall time."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(argv, cwd=folder, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
        deadline = time.monotonic() + 10 * timeout_s
        timed_out = False
        polls = 0
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid != 0:
                break
            polls += 1
            if time.monotonic() > deadline or (polls % 50 == 0 and processor_seconds(proc.pid) > timeout_s):
                timed_out = True
                proc.kill()
                pid, status, usage = os.wait4(proc.pid, 0)
                break
            time.sleep(0.01)
        proc.returncode = rc = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        console = (out.read() + err.read()).decode("latin-1")
    return rc, console, usage.ru_utime + usage.ru_stime, timed_out


# A program built without the sanitizers (--timing-program) that judges the time of a run: the
# sanitizers make a run several times slower, so a regression of many legitimate calculations
# can pass the limits under them while the program itself stays well inside them.
TIMING_PROGRAM = None


def timed_without_sanitizers(seed, text, setup, env, timeout_s, slow_s, kind, signature):
    """Runs the deck again with the timing program; a hang or slow run under the sanitizers stays
    one only if it is one there too. Returns (kind, signature, processor seconds)."""
    folder = Path(tempfile.mkdtemp(prefix="fuzz_timing_"))
    try:
        prepare(folder, seed, text, setup)
        _, _, cpu, timed_out = run_program([TIMING_PROGRAM] + setup.argv, folder, env, timeout_s)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if timed_out:
        return "hang", "hang", cpu
    if cpu > slow_s:
        return "slow", "slow", cpu
    return None, None, cpu


def run_case(program, seed, text, timeout_s, slow_s, keep_dir=None, setup=PLAIN):
    folder = Path(tempfile.mkdtemp(prefix="fuzz_"))
    try:
        inputs = prepare(folder, seed, text, setup)
        env = run_env()
        start = time.monotonic()
        rc, console, cpu, timed_out = run_program([program] + setup.argv, folder, env, timeout_s)
        elapsed = time.monotonic() - start
        kind, signature = judge(folder, rc, cpu, console, inputs, timed_out, slow_s, setup)
        if kind in ("hang", "slow") and TIMING_PROGRAM is not None:
            kind, signature, timing_cpu = timed_without_sanitizers(seed, text, setup, env, timeout_s, slow_s,
                                                                   kind, signature)
            console += "\n[timing program: %.2f s processor time]\n" % timing_cpu
        if kind in ("hang", "slow"):
            signature += " " + heavy_commands(text)
        deck = "\n".join([text] + list(seed.files.values() if seed is not None else ()))
        like = mended_fault_like(kind, signature, deck, setup, console) if kind else None
        repro = getattr(seed, "repro", None)
        if repro is not None:
            # A repro of the issue is open while the judgement finds anything or, for a fault it
            # cannot see, while the run does not show the mended behaviour.
            if kind is None and repro.mended is not None and not repro.mended(rc, console):
                kind, signature = "repro", "not mended"
            if kind is not None:
                signature = "issue 31 item %d, %s: %s" % (repro.item, repro.name, signature)
                like = repro.item
        log = "exit %s after %.2f s (processor %.2f s), arguments %s\n%s" % (
            rc, elapsed, cpu, " ".join(setup.argv), console[-20000:])
        if kind is not None and keep_dir is not None:
            # The folder as the run found it (replay it with --mode replay DIR/input.dat), the
            # run's files in run/, the console and verdict in log.txt, the arguments in argv.
            target = keep_dir / ("%s-%s" % (kind, hashlib.sha1(signature.encode()).hexdigest()[:10]))
            if not target.exists():
                target.mkdir(parents=True)
                prepare(target, seed, text, setup)
                shutil.copytree(folder, target / "run", symlinks=True)
                (target / "argv").write_text(" ".join(setup.argv) + "\n")
                (target / "log.txt").write_text("signature: %s\nlike issue 31 item: %s\nseed: %s\n%s" % (
                    signature, like or "-", seed.name if seed else "-", log), errors="replace")
        return Result(kind, signature, log, like, cpu)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------------------
# The repros of issue 31
#
# One deck (or run) per fault of the issue, so that a campaign can tell which items are
# mended: the generic judgement decides where it can see the fault (a finding is "still
# open"); `mended` decides where it cannot (a line silently lost, a directive silently
# ignored). The costly ones (unbounded work) run only in --mode issue31.

SIX_DECK = "CHAR SIX\n" + six_fluid() + "END\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n"
BLACK_OIL = ("TEMP 60 F\nPRES 1 atm\nSEP STO\nEND\nPROC SURF\nSTAGE S1\n  SEP STO\nEND\n"
             "TEMP 350 K\nPRES 50 bar\nCOLL BO\n  EQL\n  EQV\nEND\nPRES 100 bar\nCOLL BO\n  EQL\n  EQV\nEND\n"
             "BLACK\n  COLL BO\n  PROC SURF\n  PRES BAR %s\n  ECLIPSE\n  SENSOR\nEND\n")


def output_include_refused(rc, console):
    """An include of the output file is refused (the judgement then checks that the file kept
    what it held)."""
    return rc == 1 and "The file \"fluid.dat\" is written by this run and is not included." in console


def input_error_ends_run(rc, console):
    return rc == 1 and "terminating due to excessive errors" in console


class Repro:
    def __init__(self, item, name, text, setup=PLAIN, files=None, mended=None, costly=False):
        self.item = item
        self.name = name
        self.text = text
        self.setup = setup
        self.files = files or {}
        self.mended = mended  # (rc, console) -> True once the fault is mended; None: the judgement
        self.costly = costly


ISSUE31_REPROS = [
    Repro(1, "output file is the input", SIX_DECK + "FLASH 350 K 50 bar\n", Setup("same-output", ["input.dat", "input.dat"])),
    Repro(1, "output file is ./input", SIX_DECK + "FLASH 350 K 50 bar\n",
          Setup("same-output-dot", ["input.dat", "./input.dat"])),
    Repro(1, "output file is a hard link of the input", SIX_DECK + "FLASH 350 K 50 bar\n",
          Setup("hardlink-output", None, [("out.out", "hardlink")])),
    Repro(1, "output file is an included file", "INCL fluid.dat\nFLASH 350 K 50 bar\n",
          Setup("include-output", ["input.dat", "fluid.dat"]), {"fluid.dat": SIX_DECK},
          mended=output_include_refused),
    Repro(1, "output file is sub/../ an included file", "INCL fluid.dat\nFLASH 350 K 50 bar\n",
          Setup("include-output-dotdot", ["input.dat", "sub/../fluid.dat"], [("sub", "dir")]),
          {"fluid.dat": SIX_DECK}, mended=output_include_refused),
    Repro(1, "output file is a symbolic link to an included file", "INCL fluid.dat\nFLASH 350 K 50 bar\n",
          Setup("include-output-symlink", ["input.dat", "soft.dat"], [("soft.dat", "symlink fluid.dat")]),
          {"fluid.dat": SIX_DECK}, mended=output_include_refused),
    Repro(1, "output file is a hard link of an included file", "INCL fluid.dat\nFLASH 350 K 50 bar\n",
          Setup("include-output-hardlink", ["input.dat", "hard.dat"], [("hard.dat", "hardlink fluid.dat")]),
          {"fluid.dat": SIX_DECK}, mended=output_include_refused),
    Repro(2, "component MW 1e100 in the black-oil files",
          SIX_DECK.replace("142.286", "1e100  ") + BLACK_OIL % "50 100 150"),
    Repro(2, "table pressure 4.9e-324 bar", SIX_DECK + BLACK_OIL % "4.9e-324 100 150"),
    Repro(3, "pressure 1e308 bar", SIX_DECK + "FLASH 350 K 1e308 bar\n"),
    Repro(3, "depth 1e308 km", SIX_DECK + "TEMP 350 K\nPRES 160 bar\nDEPTH 2000 m\nELEV 1e308 km\n"),
    Repro(4, "gas-oil contact at 1e-300 K",
          "CHAR ONE\n" + fixed_table(["Comp", "MW", "Tc", "Pc", "AF"], ["", "", "K", "bar", ""],
                                     [["C3", 44.097, 369.8, 42.455, 0.152]])
          + "END\nMIX FEED 1\nTEMP 1e-300 K\nPRES 14.7 psia\nGOC\nEND\n"),
    Repro(5, "regression on a weight of 1e300",
          "VAR KT 1 0.9 1.1\n" + SIX_DECK.replace("END\nMIX", "MUL TC OF NC10 KT\nEND\nMIX")
          + "TEMP 300 K\nPRES 0 bar\nCCE\n  BUBP 120 bar WT 1e300\n  P          RV\n  bar\n  200        0.95\nEND\n"),
    Repro(6, "Gamma MOD on log amounts with a cut of 1e-320",
          CUTS + "END\nMIX OIL 1e-320 " + " ".join("%.12g" % x for x in CUTS_MIX[1:])
          + "\nGAMMA\n  MOD OIL C7 LOGAM\n  END\nEND\n"),
    Repro(7, "Eclipse file a folder", SIX_DECK + BLACK_OIL % "50 100 150", Setup("ecl-dir", None, [("out.ecl", "dir")])),
    Repro(7, "Sensor file a dangling link", SIX_DECK + BLACK_OIL % "50 100 150",
          Setup("ssr-dangling", None, [("out.ssr", "dangling")])),
    Repro(8, "MMP of 100000 cells", SIX_DECK + "MIX INJ 1 0 0 0 0 0\nTEMP 370 K\nPRES 200 bar\nMMP 100000\n",
          costly=True),
    Repro(8, "MCM of 2147483647 cells", SIX_DECK + "MIX INJ 1 0 0 0 0 0\nTEMP 370 K\nPRES 200 bar\nMCM 2147483647\n",
          costly=True),
    Repro(8, "primary input /dev/zero", "", Setup("device-input", ["/dev/zero", "out.out"]), costly=True),
    Repro(8, "repeat count in a black-oil pressure list", SIX_DECK + BLACK_OIL % "50 2147483647* 150", costly=True),
    Repro(8, "P-W envelope at 1 K", SIX_DECK + "MIX INJ 1 0 0 0 0 0\nTEMP 1 K\nP-W\n", costly=True),
    Repro(9, "CD /abs/dir unquoted", "CD /tmp\nINCL part.dat\n", files={"part.dat": SIX_DECK + "FLASH 350 K 50 bar\n"},
          mended=input_error_ends_run),
    Repro(10, "LF-only line in a CR LF file joins a comment to a command",
          (SIX_DECK + "! a comment\n").replace("\n", "\r\n").replace("! a comment\r\n", "! a comment\n")
          + "FLASH 350 K 50 bar\r\n",
          mended=lambda rc, console: "WARNING" in console and "line" in console),
    Repro(10, "NUL byte in a name", SIX_DECK + "TEMP 300 K\nPRES 1 atm\nSEP S\0TO\nEND\nAPPLY SEP S\n",
          mended=input_error_ends_run),
]


def repro_jobs(costly):
    for n, repro in enumerate(ISSUE31_REPROS):
        if repro.costly and not costly:
            continue
        seed = Seed("issue 31 item %d" % repro.item, repro.text, files=repro.files)
        seed.repro = repro
        yield "issue 31 item %d: %s" % (repro.item, repro.name), seed, repro.text, repro.setup


# ---------------------------------------------------------------------------
# Mended faults
#
# The faults of issue 31 ("Data safety and honest numbers under extreme input"), by item
# number, all mended: a finding that matches one is marked with the item, as a likely
# regression of its mend, to point at the code to look at first. It fails like any other.
# Each rule looks at the finding's kind and signature and, where the signature alone cannot
# tell, at the deck.

HEAVY_WORDS = ["P-T", "P-X", "P-W", "MMP", "MME", "MCM", "BLACK", "SEG", "GOC", "GAMMA", "VAR"]


def heavy_commands(text):
    """The costly commands of a deck, for the signature of a slow run."""
    words = {line.split()[0].upper() for line in text.splitlines() if line.split()}
    return "[" + " ".join(w for w in HEAVY_WORDS if any(x.startswith(w) for x in words)) + "]"


def deck_has(text, pattern):
    return re.search(pattern, text, re.IGNORECASE | re.MULTILINE) is not None


def mended_fault_like(kind, signature, text, setup, console):
    if kind in NEVER_KNOWN and not out_of_memory(kind, signature):
        return None
    for item, rule in MENDED_FAULTS:
        if rule(kind, signature, text, setup, console):
            return item
    return None


MENDED_FAULTS = []  # (item, rule) filled in below


def mended(item):
    def register(rule):
        MENDED_FAULTS.append((item, rule))
        return rule
    return register


# SI factors of the unit words the decks use (temperatures in kelvin per degree).
SI_FACTORS = {"BAR": 1e5, "BARA": 1e5, "BARG": 1e5, "PA": 1.0, "KPA": 1e3, "MPA": 1e6, "ATM": 101325.0,
              "PSIA": 6894.76, "PSI": 6894.76, "PSIG": 6894.76, "M": 1.0, "KM": 1e3, "FT": 0.3048, "MI": 1609.344,
              "K": 1.0, "R": 1 / 1.8, "C": 1.0, "F": 1 / 1.8}
VALUE_AND_UNIT = re.compile(r"(?<![\w.])([-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?)[ \t]+([A-Za-z]+)\b")


def unit_values(text):
    """(value, unit word) of every number followed by a unit word of SI_FACTORS, and of every
    number of a black-oil pressure list (whose unit word comes first)."""
    def number(word):
        try:
            return float(word.replace("D", "e").replace("d", "e").split("*")[-1])
        except ValueError:
            return None
    found = []
    for m in VALUE_AND_UNIT.finditer(text):
        unit = m.group(2).upper()
        if unit in SI_FACTORS and number(m.group(1)) is not None:
            found.append((number(m.group(1)), unit))
    for m in re.finditer(r"^\s*PRES\S*\s+([A-Za-z]+)\s+(.*)$", text, re.IGNORECASE | re.MULTILINE):
        unit = m.group(1).upper()
        if unit in SI_FACTORS:
            found.extend((number(w), unit) for w in m.group(2).split() if number(w) is not None)
    # Table rows under a units row: a value takes the unit that starts last at or before its end.
    units_row = None
    for line in text.splitlines():
        words = [(m.start(), m.group(0)) for m in re.finditer(r"\S+", line)]
        if (words and any(w.upper() in SI_FACTORS for _, w in words)
                and all(number(w) is None for _, w in words)):
            units_row = [(start, w.upper()) for start, w in words]
        elif units_row and any(number(w) is not None for _, w in words):
            for start, w in words:
                under = [u for column, u in units_row if column <= start + len(w) - 1]
                if under and under[-1] in SI_FACTORS and number(w) is not None:
                    found.append((number(w), under[-1]))
        elif words:
            units_row = None
    return found


def overflows_in_si(text):
    """A value that is a number as typed (or the largest one) but not finite in SI."""
    return any(not math.isfinite(min(abs(v), sys.float_info.max) * SI_FACTORS[u]) for v, u in unit_values(text))


def tiny_temperature(text):
    """A temperature below 1 K, where the column walks lose their pressure."""
    return any(u in ("K", "R") and 0 < abs(v) < 1 for v, u in unit_values(text))


def low_temperature(text):
    return any(u in ("K", "R") and 0 < v < 20 for v, u in unit_values(text))


# Findings that issue 31 does not cover whatever the deck: a crash, a sanitizer report, an
# unexpected exception or a fault of the driver is always new; running out of memory is
# unbounded work.
NEVER_KNOWN = ("sanitizer", "signal", "exception", "driver")
OUT_OF_MEMORY = re.compile(r"rss-limit-exceeded|allocation-size-too-big|out-of-memory|^asan allocator |"
                           r"Dynamic memory exhausted")


def out_of_memory(kind, signature):
    return kind in ("sanitizer", "exception") and OUT_OF_MEMORY.search(signature) is not None


@mended(1)
def output_destroys_input(kind, signature, text, setup, console):
    return kind == "clobber" and setup.name in OUTPUT_OVER_INPUT


@mended(3)
def overflow_in_unit_conversion(kind, signature, text, setup, console):
    # Such a deck is an input error once the overflow is refused: nothing after it runs.
    return overflows_in_si(text)


@mended(2)
def black_oil_non_finite(kind, signature, text, setup, console):
    return kind == "nan" and re.match(r"nan \S+\.(ecl|bot|ssr):", signature) is not None


@mended(4)
def column_walk_tiny_temperature(kind, signature, text, setup, console):
    return (kind == "nan" and tiny_temperature(text)
            and deck_has(text, r"^\s*(GOC|ELEV|ASCEN|DESCEN|APPLY)"))


@mended(5)
def regression_non_finite_objective(kind, signature, text, setup, console):
    return kind == "nan" and "RMS average weighted error" in signature


@mended(6)
def gamma_fit_non_finite(kind, signature, text, setup, console):
    return kind == "nan" and deck_has(text, r"^\s*(FIT|MOD)") and deck_has(text, r"^\s*GAMMA")


@mended(7)
def side_file_not_opened_exit_0(kind, signature, text, setup, console):
    return kind == "exit" and signature.startswith("exit 0 after WARNING: Could not open")


@mended(8)
def unbounded_work(kind, signature, text, setup, console):
    if kind not in ("hang", "slow") and not out_of_memory(kind, signature):
        return False
    huge_cells = re.search(r"^\s*(MMP|MCM|MME\s+\S+\s+\S+)\s+-?(\d{5,})", text, re.IGNORECASE | re.MULTILINE)
    huge_cells = huge_cells or re.search(r"^\s*(CELLS|STAGES)\s+-?\d{5,}", text, re.IGNORECASE | re.MULTILINE)
    black_repeat = re.search(r"^\s*PRES\S*\s+\S+\s+.*\d+\*", text, re.IGNORECASE | re.MULTILINE) and \
        deck_has(text, r"^\s*BLACK")
    device_input = any(a.startswith("/dev/") for a in setup.argv)
    long_line = any(len(line) > 1 << 20 for line in text.splitlines())
    cold_envelope = deck_has(text, r"^\s*P-[WXT]") and low_temperature(text)
    return bool(huge_cells or black_repeat or device_input or long_line or cold_envelope)


def like_note(item):
    return " [like issue 31 item %s: a regression of its mend?]" % item if item else ""


def campaign(program, jobs_iter, args, keep_dir):
    """Runs the jobs; returns {signature: (kind, label, item it looks like)} of the distinct findings."""
    failures = {}
    counts = {}
    done = 0
    cpu = 0.0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = set()
        jobs = iter(jobs_iter)

        def submit_next():
            try:
                label, seed, text, setup = next(jobs)
            except StopIteration:
                return False
            future = pool.submit(run_case, program, seed, text, args.timeout, args.slow, keep_dir, setup)
            future.label = label
            pending.add(future)
            return True

        for _ in range(args.jobs * 2):
            if not submit_next():
                break
        while pending:
            finished, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in finished:
                pending.discard(future)
                try:
                    result = future.result()
                except Exception as failure:  # a fault of the driver, not of the program
                    result = Result("driver", "driver %s: %s" % (type(failure).__name__, failure), "")
                done += 1
                cpu += result.cpu
                if result.kind is not None:
                    key = result.kind + (" (like item %s)" % result.like if result.like else "")
                    counts[key] = counts.get(key, 0) + 1
                    if result.signature not in failures:
                        failures[result.signature] = (result.kind, future.label, result.like)
                        print("[%d] %s%s: %s (%s)" % (done, result.kind, like_note(result.like),
                                                      result.signature, future.label), flush=True)
                if done % 500 == 0:
                    print("... %d cases, %.0f s, findings %s" % (done, time.monotonic() - started, counts), flush=True)
                submit_next()
    print("%d cases in %.0f s (program processor time %.0f s); findings by kind: %s; distinct: %d" % (
        done, time.monotonic() - started, cpu, counts or "none", len(failures)))
    return failures


def mutate_jobs(seeds, count, rng):
    ctx = {"seeds": seeds}
    for n in range(count):
        seed = pick(rng, seeds)
        text, names = mutate(rng, seed, ctx)
        yield "%s %s" % (seed.name, "+".join(names)), seed, text, PLAIN


def stress_jobs():
    for name, text in stress_decks():
        yield "stress " + name, None, text, PLAIN


def generate_jobs(seeds, count, rng, commands=(1, 6)):
    fluids, library = gen_fluids()
    for n in range(count):
        label, text, files, (_, name, argv, obstacles) = generate_deck(rng, fluids, library, seeds, commands)
        if name == "include-output" and "fluid.dat" not in files:
            name, argv = "same-output", ["input.dat", "input.dat"]
        yield "#%d %s" % (n, label), Seed("generated", text, files=files), text, Setup(name, argv, obstacles)


def registered_keywords():
    """(context, spellings) of every keyword registration in src/."""
    found = []
    pattern = re.compile(r"RegisterKey<\s*(\w+)\s*,\s*\w+\s*>\s*\w+\s*\{([^}]*)\}")
    for path in sorted((ROOT / "src").rglob("*.cpp")):
        for m in pattern.finditer(path.read_text(errors="replace")):
            found.append((m.group(1), re.findall(r"\"([^\"]+)\"", m.group(2))))
    return found


def grammar_coverage(count, seed_value):
    """Generates decks and lists the registered keywords that none of them uses."""
    rng = random.Random(seed_value)
    tokens = set()
    for _, _, text, _ in generate_jobs(load_seeds(), count, rng):
        tokens.update(w.upper() for w in re.split(r"[\s,']+", text) if w)
    missing = []
    registrations = registered_keywords()
    for context, spellings in registrations:
        stems = [w.split("&")[0].upper() for w in spellings]
        if not any(t.startswith(stem) for stem in stems for t in tokens):
            missing.append("%s %s" % (context, "/".join(spellings)))
    print("%d registrations, %d decks: %d keywords never generated%s" % (
        len(registrations), count, len(missing), "".join("\n  " + m for m in missing)))
    return 1 if missing else 0


# The test suite's sample of generated decks (ctest "Fuzz:sample" under the sanitizers). A run
# under AddressSanitizer costs about 0.4 processor seconds before the deck is read, so the
# sample's decks are long (4 to 8 commands) and few: about 90 processor seconds in all, with
# every command family several times.
SAMPLE_SEED = 31
SAMPLE_CASES = 90
SAMPLE_COMMANDS = (4, 9)
# Regressions whose measurements come and go, after the generated decks: small ones, about
# 0.6 processor seconds each under AddressSanitizer.
SAMPLE_FLEETING = 3
# The share of such decks in a generate campaign.
FLEETING_SHARE = 20
# Failures at the edge of the arithmetic and the calculations after them, in the sample
# (cheap: well under a second each) and their share of a generate campaign.
SAMPLE_HANDOFF = 4
HANDOFF_SHARE = 40


def families_missing(jobs):
    """The command families (COMMAND_MAKERS) that no generated deck of the jobs uses."""
    used = {word for label, _, _, _ in jobs for word in label.split()[3].split("+")}
    return [m.__name__[2:] for m, _ in COMMAND_MAKERS if m.__name__[2:] not in used]


# ---------------------------------------------------------------------------
# History independence
#
# A single calculation must give the same answer whatever an earlier command left in the cell
# (phases, K-values, conditions): each calculation is run on a fluid alone and after each of a
# list of earlier commands that leave the cell in extreme or awkward states, and its own section
# of the output file must be the same to its printed digits.


def library_fluid(name, comps, feed, bips=(), inj=None, eos=None):
    """A characterisation of library components with its FEED (and INJ): `bips` are (row, column,
    value) interaction parameters, the others 0."""
    text = "CHAR %s\n" % name + ("EOS %s\n" % eos if eos else "")
    text += "Comp    MW     TC     PC     AF\n               K      bar\n" + "".join(c + "\n" for c in comps)
    columns = [c for c in comps if any(col == c for _, col, _ in bips)]
    if columns:
        text += "BIPS " + " ".join(columns) + "\n"
        for row in comps:
            values = {col: v for r, col, v in bips if r == row}
            if values:
                cells = [str(values.get(col, 0)) for col in columns]
                while cells and cells[-1] == "0":
                    cells.pop()
                text += row + " " + " ".join(cells) + "\n"
    text += "END\nMIX FEED " + " ".join("%g" % x for x in feed) + "\n"
    if inj:
        text += "MIX INJ %s 1\n" % inj
    return text


class HistoryFluid:
    def __init__(self, name, deck, two_phase, one_phase, saturation_t, px_t):
        self.name = name
        self.deck = deck  # the characterisation, FEED and INJ
        self.two_phase = two_phase  # (K, bar) of a two-phase flash (of a pure fluid: its vapour)
        self.one_phase = one_phase  # (K, bar) of a one-phase flash
        self.saturation_t = saturation_t  # K of SATP, DEWP and CONP
        self.px_t = px_t  # K of P-X


SIX_PR = "CHAR SIX\n" + six_fluid() + "END\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\nMIX INJ 1 0 0 0 0 0\n"
CONDENSATE = ["N2", "CO2", "C1", "C2", "C3", "N-C4", "N-C5", "N-C6", "N-C10", "N-C16"]
HISTORY_FLUIDS = [
    HistoryFluid("six PR", SIX_PR, (350, 50), (350, 300), 350, 350),
    HistoryFluid("six RK", SIX_PR.replace("CHAR SIX\n", "CHAR SIX\nEOS RK\n"), (350, 50), (350, 300), 350, 350),
    # Its critical point is at 432.805 K and 152.181 bar.
    HistoryFluid("six PR near critical", SIX_PR, (432.5, 150), (432.5, 160), 432.5, 432.5),
    HistoryFluid("gas condensate", library_fluid("COND", CONDENSATE, [0.5, 2, 78, 7, 4, 2.5, 1.5, 1.5, 2, 1],
                                                 [("C1", "N2", 0.025), ("C1", "CO2", 0.105)], "CO2"),
                 (300, 100), (300, 500), 300, 300),
    HistoryFluid("lean gas", library_fluid("GAS", CONDENSATE[:8], [0.6, 1.8, 89.0, 5.0, 2.0, 0.9, 0.4, 0.3],
                                           [("C1", "N2", 0.025), ("C1", "CO2", 0.105)], "CO2"),
                 (253.15, 40), (253.15, 150), 253.15, 253.15),
    HistoryFluid("C1/N-C10 kij -10", library_fluid("C1C10", ["C1", "N-C10"], [0.999, 0.001],
                                                   [("N-C10", "C1", -10)], "C1"),
                 (400, 10), (400, 1500), 400, 400),
    HistoryFluid("CO2/N-C10 kij 0.1", library_fluid("CO2C10", ["CO2", "N-C10"], [0.6, 0.4],
                                                    [("N-C10", "CO2", 0.1)], "CO2"),
                 (344, 60), (344, 300), 344, 344),
    HistoryFluid("H2O/CO2/C1", library_fluid("H2OCO2", ["H2O", "CO2", "C1"], [40, 50, 10],
                                             [("CO2", "H2O", 0.2), ("C1", "H2O", 0.5), ("C1", "CO2", 0.1)], "CO2"),
                 (350, 100), (350, 1e-3), 350, 350),
    HistoryFluid("H2O/N-C10/C1", library_fluid("H2OC10", ["H2O", "N-C10", "C1"], [0.5, 0.3, 0.2], (), "C1"),
                 (400, 50), (700, 1), 400, 400),
    HistoryFluid("CO2", library_fluid("CO2", ["CO2"], [1], (), "CO2"), (280, 30), (280, 100), 280, 280),
    HistoryFluid("C1/C3", library_fluid("C1C3", ["C1", "C3"], [0.5, 0.5], (), "C1"), (300, 50), (300, 150), 300, 300),
    HistoryFluid("heavy oil", stress_fluids()["heavy"] + "MIX INJ 1 0 0 0\n", (400, 50), (400, 1000), 400, 400),
]

# The earlier commands: flashes at and far from ordinary states, saturation searches that fail,
# and bare conditions from near nothing to absurd.
HISTORY_PREVIOUS = ["FLASH 190.5 K 10 bar", "FLASH 150 K 1 bar", "FLASH 100 K 0.1 bar", "FLASH 300 K 1000 bar",
                    "FLASH 1e-3 K 1e-100 bar", "SATP 5000 K", "DEWP 1 K", "BUBP 150 K", "CONP 250 K",
                    "PRES 1e300 bar", "PRES 1e-6 bar", "PRES 1 bar", "PRES 50 bar", "PRES 1000 bar"]

# The calculations under test: name -> (lines before the earlier command, lines after it), as a
# user writes them on the fluid. P-T reports in the temperature unit typed last, so a temperature
# in K is typed before the earlier command (which types K too); it uses no condition of the cell.
HISTORY_CALCULATIONS = {
    "FLASH two-phase": lambda f: ("", "FLASH %g K %g bar\n" % f.two_phase),
    "FLASH one-phase": lambda f: ("", "FLASH %g K %g bar\n" % f.one_phase),
    "SATP": lambda f: ("", "SATP %g K\n" % f.saturation_t),
    "DEWP": lambda f: ("", "DEWP %g K\n" % f.saturation_t),
    "CONP": lambda f: ("", "CONP %g K\n" % f.saturation_t),
    "P-T": lambda f: ("TEMP %g K\n" % f.px_t, "P-T\n"),
    "P-X": lambda f: ("", "TEMP %g K\nP-X\n" % f.px_t),
}

# The fixed sample of the test suite: every calculation after every earlier command, on fluids
# taken in turn, and the cases that once gave another answer after an earlier command
# (fluid, calculation, earlier command).
HISTORY_SAMPLE_EXTRA = [
    ("C1/N-C10 kij -10", "SATP", "FLASH 190.5 K 10 bar"),
    ("C1/N-C10 kij -10", "DEWP", "FLASH 190.5 K 10 bar"),
    ("CO2/N-C10 kij 0.1", "DEWP", "PRES 1e300 bar"),
    ("H2O/CO2/C1", "SATP", "PRES 1e300 bar"),
    ("H2O/CO2/C1", "P-T", "FLASH 150 K 1 bar"),
    ("H2O/N-C10/C1", "P-T", "FLASH 100 K 0.1 bar"),
    ("six PR", "CONP", "FLASH 190.5 K 10 bar"),
    ("six PR", "SATP", "PRES 1e300 bar"),
    ("heavy oil", "FLASH one-phase", "FLASH 150 K 1 bar"),
]


def history_sample():
    triples = [(HISTORY_FLUIDS[(3 * i + j) % len(HISTORY_FLUIDS)].name, calc, previous)
               for i, calc in enumerate(HISTORY_CALCULATIONS) for j, previous in enumerate(HISTORY_PREVIOUS)]
    return triples + [t for t in HISTORY_SAMPLE_EXTRA if t not in triples]


HEADING_UNDERLINE = re.compile(r"^=+$")
SECTION_END = re.compile(r"^(======|######)  Execution terminating")
BOX_START = re.compile(r"^(######|======)  ")
NEGATIVE_ZERO = re.compile(r"(?<![\w.])-(0(?:\.0+)?(?:[eE][-+]?\d+)?)(?![\w.])")


def last_section(output):
    """The lines of the last section of an output file (from its heading, a line underlined with
    '=', to the termination summary), or None when it has none."""
    lines = output.split("\n")
    start = None
    for n in range(1, len(lines)):
        if HEADING_UNDERLINE.match(lines[n]) and len(lines[n]) == len(lines[n - 1].rstrip()) and lines[n - 1].strip():
            start = n - 1
    if start is None:
        return None
    section = []
    for line in lines[start:]:
        if SECTION_END.match(line):
            break
        section.append(line)
    while section and not section[-1].strip():
        section.pop()
    return section


def normalized(line):
    """A section line with what legitimately depends on the deck's other lines masked: the
    calculation's count, where in the deck it stands, the heading's underline, the time, the sign
    of a printed zero, and how often a message was raised (an iteration may start from what the
    cell holds, as a flash from the previous K-values: its path may differ, its answer not)."""
    if HEADING_UNDERLINE.match(line):
        return "="
    if "Execution time so far" in line:
        return ""
    line = re.sub(r" \(\d+ times\)\.$", ".", line.rstrip())
    line = re.sub(r"\b([Cc]alculation|[Ee]nvelope) \d+", r"\1 #", line)
    line = re.sub(r"\b(line|column) \d+", r"\1 #", line)
    return NEGATIVE_ZERO.sub(r"\1", line.rstrip())


def without_boxes(section):
    """The section's lines that are neither empty nor part of a message box (a box runs from its
    '######' or '======' line to the next empty line)."""
    kept, in_box = [], False
    for line in section:
        if BOX_START.match(line):
            in_box = True
        elif not line.strip():
            in_box = False
        elif not in_box:
            kept.append(line)
    return kept


def history_run(program, text, timeout_s):
    """Runs one deck; returns (fault or None, the calculation's normalized section or None, output)."""
    folder = Path(tempfile.mkdtemp(prefix="fuzz_history_"))
    try:
        inputs = prepare(folder, None, text, PLAIN)
        rc, console, cpu, timed_out = run_program([program] + PLAIN.argv, folder, run_env(), timeout_s)
        kind, signature = judge(folder, rc, cpu, console, inputs, timed_out, float("inf"), PLAIN)
        out = folder / "out.out"
        output = out.read_bytes().decode("latin-1") if out.is_file() else ""
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    section = last_section(output)
    fault = "%s: %s" % (kind, signature) if kind else None
    return fault, section and [normalized(line) for line in section], output, cpu


VERDICT = re.compile(r"(Uncertain results|Doubtful results|Unable to perform) from [^.#]*#?")


def verdicts(section):
    """The verdicts of the section's message boxes ("Uncertain results from ...", ...)."""
    return [m.group(0) for line in section for m in VERDICT.finditer(line)]


def first_difference(alone, after):
    """(line number, line alone, line after) of the first difference of two sections."""
    for n, (a, b) in enumerate(itertools.zip_longest(alone, after, fillvalue="<end of section>")):
        if a != b:
            return n + 1, a, b
    return None


def history_cases(sample):
    fluids = {f.name: f for f in HISTORY_FLUIDS}
    if sample:
        triples = history_sample()
    else:
        triples = [(f.name, c, p) for f in HISTORY_FLUIDS for c in HISTORY_CALCULATIONS for p in HISTORY_PREVIOUS]
    return [(fluids[f], c, p) for f, c, p in triples]


def history(program, args, keep_dir, sample):
    """Runs each calculation alone and after each earlier command; prints every difference and the
    counts by calculation and by earlier command. Returns the number of differing cases."""
    cases = history_cases(sample)
    decks = {}
    for fluid, calc, previous in cases:
        before, after = HISTORY_CALCULATIONS[calc](fluid)
        decks[(fluid.name, calc, None)] = fluid.deck + before + after
        decks[(fluid.name, calc, previous)] = fluid.deck + before + previous + "\n" + after
    keys = list(decks)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = dict(zip(keys, pool.map(lambda k: history_run(program, decks[k], args.timeout), keys)))
    cpu = sum(r[3] for r in results.values())
    differ = []  # (fluid, calc, previous, kind, detail)
    for fluid, calc, previous in cases:
        alone = results[(fluid.name, calc, None)]
        after = results[(fluid.name, calc, previous)]
        kind = detail = None
        if alone[0] or after[0]:
            kind, detail = "fault", ": alone %s; after %s" % (alone[0] or "sound", after[0] or "sound")
        elif alone[1] is None or after[1] is None:
            kind, detail = "no section", ": alone %s; after %s" % (
                "no section" if alone[1] is None else "a section", "no section" if after[1] is None else "a section")
        elif alone[1] != after[1]:
            # The results (the lines outside message boxes), else the verdict, else the first line of
            # the messages that differs.
            result_diff = first_difference(without_boxes(alone[1]), without_boxes(after[1]))
            if result_diff:
                kind, where = "result", "the section without empty lines and messages"
            else:
                kind = "verdict" if verdicts(alone[1]) != verdicts(after[1]) else "message"
                where = "the section without empty lines"
            n, a, b = result_diff or first_difference([x for x in alone[1] if x.strip()],
                                                      [x for x in after[1] if x.strip()])
            detail = " at line %d of %s" % (n, where)
            if kind == "verdict":
                detail = ""
                a, b = ("; ".join(verdicts(x[1])) or "none" for x in (alone, after))
            detail += "\n      alone: %s\n      after: %s" % (a.strip(), b.strip())
        if kind:
            differ.append((fluid.name, calc, previous, kind, detail))
            if keep_dir is not None:
                target = keep_dir / re.sub(r"[^A-Za-z0-9.-]+", "_", "%s %s after %s" % (fluid.name, calc, previous))
                target.mkdir(parents=True, exist_ok=True)
                for name, key in (("alone", None), ("after", previous)):
                    (target / (name + ".dat")).write_bytes(decks[(fluid.name, calc, key)].encode("latin-1"))
                    (target / (name + ".out")).write_bytes(results[(fluid.name, calc, key)][2].encode("latin-1"))
    for fluid, calc, previous, kind, detail in differ:
        print("%s | %s | after %s: %s%s" % (fluid, calc, previous, kind, detail))
    print("%d cases (fluid, calculation, earlier command), %d runs in %.0f s (program processor time %.1f s); "
          "%d differ (results %d, verdicts only %d, message texts only %d, faults or missing sections %d)" % (
              len(cases), len(keys), time.monotonic() - started, cpu, len(differ),
              sum(d[3] == "result" for d in differ), sum(d[3] == "verdict" for d in differ),
              sum(d[3] == "message" for d in differ),
              sum(d[3] in ("fault", "no section") for d in differ)))
    for title, index, names in (("calculation", 1, HISTORY_CALCULATIONS), ("earlier command", 2, HISTORY_PREVIOUS),
                                ("fluid", 0, [f.name for f in HISTORY_FLUIDS])):
        totals = {name: sum((f.name, c, p)[index] == name for f, c, p in cases) for name in names}
        print("by %s:" % title)
        for name in names:
            if totals[name]:
                print("  %-24s %3d of %3d differ" % (name, sum(d[index] == name for d in differ), totals[name]))
    return len(differ)


# ---------------------------------------------------------------------------
# The same mixture written in other ways
#
# A deck may write one mixture in ways that change nothing of its physics: every temperature and
# pressure in other units (the characterisation's Tc and Pc too), the components in another order
# (table rows, amounts and interaction parameters together), the amounts times a constant, or one
# component as two identical copies sharing its amount (each with its interaction parameters, 0
# between the two). A calculation must give the same answer however the mixture is written: its
# section, with temperatures and pressures converted to one unit, component rows matched by name
# and the copies' rows summed, must agree to the printed digits. Only what the reference says
# depends on the units is left out: a trace's pressure range runs between powers of ten of the
# cell's pressure unit, and the P-T trace's grid steps in the temperature unit, so that its rows
# (and the row temperature that qualifies a cricondenbar, and the state where a trace that left
# its boundary stopped) differ in another temperature unit; and
# the feed's warning that it was normalized. Of a trace's table the rows on its grid are compared,
# and the rows printed twice counted: the rows between are placed by the trace's steps, which
# rounding may move.

PSI = 4.4482216152605 / 0.0254 ** 2  # Pa
PRESSURE_UNITS = {"bar": 1e5, "Pa": 1.0, "kPa": 1e3, "MPa": 1e6, "atm": 101325.0, "psia": PSI}  # Pa per unit
TEMPERATURE_UNITS = {"K": (1.0, 0.0), "C": (1.0, -273.15), "F": (1.8, -459.67), "R": (1.8, 0.0)}  # a K + b
# The trace's pressure range: 1e-13 and 1e5 atm, each rounded down to a power of ten of the unit.
TRACE_RANGE_PA = (101325.0 * 1e-13, 101325.0 * 1e5)
# Two printed numbers agree when they differ by no more than their rounding (half a unit of the
# last digit printed, a temperature or pressure in the unit printed) and this share of their
# size: a saturation or critical point is solved far tighter, and a relative difference of 4e-5
# (as of a convergence pressure whose phases were followed from another start) must show.
SAME_RELATIVE = 1e-5


def shown_temperature(kelvin, unit):
    a, b = TEMPERATURE_UNITS[unit]
    return a * kelvin + b


def shown_pressure(bar, unit):
    return bar * 1e5 / PRESSURE_UNITS[unit]


def trace_range(unit):
    """The trace's pressure range in bar when the cell's pressure unit is `unit`."""
    size = PRESSURE_UNITS[unit]
    return tuple(10.0 ** math.floor(math.log10(pa / size)) * size / 1e5 for pa in TRACE_RANGE_PA)


class Charz:
    """An explicit characterisation: its equation of state, the words of its table's columns after
    the name, one row of values per component (Tc in K, Pc in bar) and the interaction parameters
    by pair of names."""

    def __init__(self, eos, columns, rows, bips):
        self.eos = eos
        self.columns = columns
        self.rows = rows  # [(name, [value of each column])]
        self.bips = bips  # {(name, name): k}, both orders

    def names(self):
        return [name for name, _ in self.rows]


# The columns of the printed characterisation that define the equation of state's components.
PRINTED_COLUMNS = {"Mol Wt": "MW", "Tc": "TC", "Pc": "PC", "AF": "AF", "Vol Tran": "VT", "A": "A", "B": "B",
                   "A-Mod": "AMOD", "B-Mod": "BMOD"}
EOS_WORDS = {"Peng-Robinson (1979)": "PR", "Peng-Robinson (1977)": "PR77", "Soave-Redlich-Kwong": "SRK",
             "Redlich-Kwong": "RK"}


def printed_charz(output, name):
    """The characterisation `name` as the program printed it (the last time), or None."""
    heading = 'Fluid Characterization "%s"' % name
    start = output.upper().rfind(heading.upper())
    if start < 0:
        return None
    lines = output[start:].split("\n")
    eos = next((EOS_WORDS.get(line[5:].strip()) for line in lines[:6] if line.startswith("EOS: ")), None)
    n = lines.index("Critical Properties:") + 2
    spans = [(m.start(), m.end()) for m in re.finditer(r"-+", lines[n + 1])]
    titles = [[] for _ in spans]
    for k, word in Table.place(lines[n], spans):
        titles[k].append(word)
    titles = [" ".join(t) for t in titles]
    units = [re.search(r"\((.*)\)", t) for t in titles[1:]]
    words = [PRINTED_COLUMNS.get(re.sub(r"\s*\(.*\)", "", t)) for t in titles[1:]]
    rows = []
    for line in lines[n + 2:]:
        if not line.strip():
            break
        cells = [None] * len(spans)
        for k, word in Table.place(line, spans):
            cells[k] = word
        values = []
        for word, unit, cell in zip(words, units, cells[1:]):
            if word is None:
                values.append(None)
                continue
            if cell is None:
                raise ValueError("characterisation %s has no %s for %s" % (name, word, cells[0]))
            v = float(cell)
            if word == "TC" and unit:
                a, b = TEMPERATURE_UNITS[unit.group(1)]
                v = (v - b) / a
            elif word == "PC" and unit:
                v = v * PRESSURE_UNITS[unit.group(1)] / 1e5
            values.append(v)
        rows.append((cells[0], values))
    columns = [w for w in words if w]
    rows = [(r, [v for w, v in zip(words, values) if w]) for r, values in rows]
    bips = {}
    if "Binary Interaction Parameters:" in lines:
        n = lines.index("Binary Interaction Parameters:") + 2
        heads = lines[n].split()
        for line in lines[n + 2:]:
            cells = line.split()
            if len(cells) != len(heads) + 1:
                break
            for col, cell in zip(heads, cells[1:]):
                if col != cells[0] and float(cell) != 0.0:
                    bips[(cells[0], col)] = float(cell)
    return Charz(eos, columns, rows, bips)


def printed_feed(output):
    """The mole fractions of the last "Mixture "FEED" Compositions" table."""
    lines = output[output.rfind('Mixture "FEED" Compositions'):].split("\n")
    amounts = []
    for line in lines[5:]:
        if line.startswith("-") or not line.strip():
            break
        amounts.append(float(line.split()[2]))
    return amounts


class SameFluid:
    """A fluid of the same-mixture cases: its characterisation (the deck text that defines it, or
    a deck of examples/ or tests/e2e/ read up to the end of the named characterisation), the
    amounts of FEED in its component order ("printed": the deck's first FEED after the
    characterisation, as the program prints it) and of INJ (or the name of the component that
    INJ is), and the conditions of its calculations: temperature t (K) of SATP, DEWP, CONP, the
    flash, P-T and the experiments, the flash's pressure p (bar), P-X at px_t (K), and the
    experiments' stage pressures and reference pressure (bar; 0: the saturation pressure).
    `calcs` and `classes` narrow the calculations and classes of writing run on it (None: all);
    `everywhere` puts the component of class absent at every place among the rows, one case each,
    and `absent` names that component: (name, values by column word, interaction parameters by
    name, 0 to the others), or None to draw one."""

    def __init__(self, name, source, feed, inj=None, t=300.0, p=50.0, px_t=None, stages=None, basis=0.0,
                 calcs=None, classes=None, everywhere=False, absent=None, strict=False, note="", band=None):
        self.name = name
        # Deck text, (path below the repository, characterisation name), or a Charz whose
        # constants the decks write as given (the printout rounds them).
        self.source = source
        self.feed = feed
        self.inj = inj
        self.t = t
        self.p = p
        self.px_t = px_t if px_t is not None else t
        self.stages = stages if stages is not None else [p * f for f in (2.0, 1.2, 0.8, 0.5, 0.25)]
        self.basis = basis  # the experiments' reference pressure (bar); 0: the saturation pressure
        self.calcs = calcs
        self.classes = classes
        self.everywhere = everywhere
        self.absent = absent
        # Every class compared to the printed digits, as class 1e-12 is (the P-X relations), with
        # the rows that both traces print at the same mixture off the grid too; `note` describes
        # the deck in the report.
        self.strict = strict
        self.note = note
        self.band = band  # the P-X relations' band of temperature, which the report counts by

    def extraction_deck(self):
        """(deck text, folder of the files it includes, characterisation name)."""
        if isinstance(self.source, str):
            name = re.search(r"^\s*CHAR&?\s+(\S+)", self.source, re.MULTILINE | re.IGNORECASE).group(1)
            return self.source, None, name
        path, name = self.source
        text = read_latin1(ROOT / path)
        m = re.search(r"^[ \t]*CHAR&?[ \t]+'?%s'?[ \t]*(?:[;!].*)?$" % re.escape(name), text,
                      re.MULTILINE | re.IGNORECASE)
        # The block ends at its END, or where a mixture is defined; a feed to be read from the
        # output is the deck's first after it.
        end = re.compile(r"^[ \t]*END\b.*$|^(?=[ \t]*[QL]?MIX)", re.MULTILINE | re.IGNORECASE).search(text, m.end())
        if self.feed == "printed":
            end = re.compile(r"^[ \t]*MIX&?[ \t]+FEED\b.*$", re.MULTILINE | re.IGNORECASE).search(text, end.end())
        return text[:end.end()] + "\n", (ROOT / path).parent, name


def library_charz(comps, bips=(), eos=None, table=None):
    """The deck text of a characterisation of library components (or of the rows of `table`, a
    list of [name, MW, Tc K, Pc bar, AF]) with interaction parameters (row, column, k)."""
    text = "CHAR FLUID\n" + ("EOS %s\n" % eos if eos else "")
    if table:
        text += fixed_table(["Comp", "MW", "TC", "PC", "AF"], ["", "", "K", "bar", ""], table)
    else:
        text += "Comp    MW     TC     PC     AF\n               K      bar\n" + "".join(c + "\n" for c in comps)
    columns = list(dict.fromkeys(column for _, column, _ in bips))
    rows = list(dict.fromkeys(row for row, _, _ in bips))
    if bips:
        values = {(row, column): k for row, column, k in bips}
        text += aligned_table([["BIPS"] + columns] + [[row] + [repr(values.get((row, c), 0.0)) for c in columns]
                                                       for row in rows])
    return text + "END\n"


class Writing:
    """How a deck writes the mixture: the units of temperature and pressure, the order of the
    components (indices into the characterisation's rows), the factor on every amount, and the
    component (index) written as two copies, the second next to the first or last, the component
    inserted at amount 0, and the component (index) at amount 0 in the feed written at TRACE_AMOUNT
    of the feed."""

    def __init__(self, cls="as written", t_unit="K", p_unit="bar", order=None, scale=1.0, split=None, last=False,
                 absent=None, trace=None):
        self.cls = cls
        self.t_unit = t_unit
        self.p_unit = p_unit
        self.order = order
        self.scale = scale
        self.split = split
        self.last = last  # the copy at the end of the table, not next to its component
        self.absent = absent  # an AbsentComponent inserted at amount 0
        self.trace = trace  # a component at amount 0 in the feed written at TRACE_AMOUNT

    def describe(self, charz):
        if self.cls == "units":
            return "units %s, %s" % (self.t_unit, self.p_unit)
        if self.cls == "order":
            return "order " + " ".join(charz.rows[i][0] for i in self.order)
        if self.cls == "scale":
            return "amounts times %g" % self.scale
        if self.cls == "split":
            return "%s as two copies%s" % (charz.rows[self.split][0], ", the second last" if self.last else "")
        if self.cls == "absent":
            return self.absent.describe()
        if self.cls == TRACE_CLASS:
            return "%s at %g in the feed" % (charz.rows[self.trace][0], TRACE_AMOUNT)
        return self.cls

    def t(self, kelvin):
        return "%r %s" % (shown_temperature(kelvin, self.t_unit), self.t_unit)

    def p(self, bar):
        return "%r %s" % (shown_pressure(bar, self.p_unit), self.p_unit)


class AbsentComponent:
    """A component inserted into the characterisation at amount 0 in every mixture: its name, its
    place among the rows (0 to n), its values in the characterisation's columns and its
    interaction parameters with the other components by name (0 to those not named)."""

    def __init__(self, name, at, values, bips):
        self.name = name
        self.at = at
        self.values = values
        self.bips = bips

    def describe(self):
        return "%s at amount 0 as row %d" % (self.name, self.at + 1)

    def row(self, charz):
        """Its values in the characterisation's columns: given by column word (MW, TC, PC, AF, VT;
        the model's constants of other columns those of the first row), or as a list."""
        if not isinstance(self.values, dict):
            return self.values
        return [self.values.get(column, 0.0 if column == "VT" else v) for column, v in zip(charz.columns, charz.rows[0][1])]


# What an absent component may be: light gases, the kinds of component a shared characterisation
# carries for other samples, and pseudo-components between methane and a heavy cut (MW, Tc K,
# Pc bar, AF).
ABSENT_KINDS = [("N2", 28.014, 126.2, 33.98, 0.037), ("H2S", 34.08, 373.2, 89.63, 0.09),
                ("CO2", 44.01, 304.12, 73.74, 0.225), ("C2", 30.07, 305.32, 48.72, 0.099),
                ("NC5", 72.15, 469.7, 33.7, 0.251)]


def absent_component(rng, charz):
    """An absent component for the characterisation, drawn with rng: a kind it does not hold, or a
    pseudo-component, with interaction parameters between 0 and 0.15 (0 to some components)."""
    names = {name.upper() for name in charz.names()}
    kinds = [k for k in ABSENT_KINDS if k[0] not in names]
    if kinds and rng.random() < 0.5:
        name, mw, tc, pc, af = rng.choice(kinds)
    else:
        f = rng.random()
        name = next("F%d" % k for k in itertools.count(1) if "F%d" % k not in names)
        mw, tc, pc, af = 16.0 + 400.0 * f, 190.0 + 700.0 * f, 46.0 - 36.0 * f, 0.011 + 1.2 * f
        mw, tc, pc, af = round(mw, 2), round(tc, 1), round(pc, 2), round(af, 4)
    given = {"MW": mw, "TC": tc, "PC": pc, "AF": af, "VT": round(rng.uniform(-0.1, 0.1), 4) if rng.random() < 0.3
             else 0.0}
    # Model constants that the characterisation lists per component are those of a random row.
    other = rng.choice(charz.rows)[1]
    values = [given.get(column, v) for column, v in zip(charz.columns, other)]
    bips = {n: (0.0 if rng.random() < 0.2 else round(rng.uniform(0.0, 0.15), 4)) for n in charz.names()}
    return AbsentComponent(name, rng.randrange(len(charz.rows) + 1), values, bips)


AS_WRITTEN = Writing()
SAME_CLASSES = ["units", "order", "scale", "split", "absent"]
# The relation of a trace amount: a component that the injection gas holds and the feed does not
# (the injectant's own column where one characterisation serves oil and gas), written at
# TRACE_AMOUNT of the feed instead of 0. The mixtures of a P-X trace differ by that share at most,
# which no printed digit shows: the section must be the same to its printed digits but for what
# mask_pure_feed_spread leaves out and the rows between the trace's grid rows (see same_mixture).
TRACE_CLASS = "1e-12"
TRACE_CLASSES = [TRACE_CLASS]
TRACE_AMOUNT = 1e-12
# Below this injectant fraction the trace amount makes a part in 1e3 or more of the injectant's
# component (see drop_trace_amount_tail).
TRACE_TAIL = 1e3 * TRACE_AMOUNT
TRACE_RELATIVE = 1e-7
SAME_UNITS = [("F", "psia"), ("C", "kPa"), ("R", "atm"), ("C", "MPa"), ("F", "Pa")]
SAME_SCALES = [1e-3, 0.37, 7.5, 1e4]


def copy_name(name):
    return name + "_2"


def aligned_table(rows):
    """Lines of cells, each left-aligned in a column as wide as its widest cell and two spaces."""
    widths = [max(len(row[k]) for row in rows if k < len(row)) + 2 for k in range(max(len(r) for r in rows))]
    return "".join("".join(c.ljust(w) for c, w in zip(row, widths)).rstrip() + "\n" for row in rows)


def written_deck(fluid, charz, calc, w):
    """The deck of calculation `calc` on the fluid, written as `w` says."""
    charz = shifted_charz(charz, w)
    order = list(w.order) if w.order else list(range(len(charz.rows)))
    rows = [charz.rows[i] for i in order]
    feed = [fluid.feed[i] * w.scale for i in order]
    inj = [fluid.inj[i] * w.scale for i in order] if fluid.inj else None
    original = {name: name for name, _ in rows}
    if w.split is not None:
        name, values = charz.rows[w.split]
        k = order.index(w.split)
        at = len(rows) if w.last else k + 1
        rows.insert(at, (copy_name(name), values))
        original[copy_name(name)] = name
        for amounts in (feed, inj):
            if amounts:
                amounts[k] /= 2.0
                amounts.insert(at, amounts[k])
    if w.trace is not None:
        feed[order.index(w.trace)] = TRACE_AMOUNT * sum(feed)
    if w.absent is not None:
        rows.insert(w.absent.at, (w.absent.name, w.absent.row(charz)))
        original[w.absent.name] = w.absent.name
        for amounts in (feed, inj):
            if amounts:
                amounts.insert(w.absent.at, 0.0)
    units = {"TC": w.t_unit, "PC": w.p_unit}
    table = [["Comp"] + charz.columns, [""] + [units.get(c, "") for c in charz.columns]]
    for name, values in rows:
        shown = []
        for column, v in zip(charz.columns, values):
            if column == "TC":
                v = shown_temperature(v, w.t_unit)
            elif column == "PC":
                v = shown_pressure(v, w.p_unit)
            shown.append(repr(v))
        table.append([name] + shown)
    text = "CHAR FLUID\nEOS %s\n" % (charz.eos or "PR") + aligned_table(table)
    names = [name for name, _ in rows]

    def kij(a, b):
        a, b = original[a], original[b]
        if w.absent is not None and w.absent.name in (a, b) and a != b:
            return w.absent.bips.get(b if a == w.absent.name else a, 0.0)
        return 0.0 if a == b else charz.bips.get((a, b), charz.bips.get((b, a), 0.0))
    if any(kij(a, b) for a in names for b in names):
        bips = [["BIPS"] + names[:-1]]
        for i in range(1, len(names)):
            bips.append([names[i]] + [repr(kij(names[i], names[j])) for j in range(i)])
        text += aligned_table(bips)
    text += "END\nMIX FEED %s\n" % " ".join(repr(x) for x in feed)
    if inj:
        text += "MIX INJ %s\n" % " ".join(repr(x) for x in inj)
    return text + SAME_CALCULATIONS[calc](fluid, w)


def experiment_block(kind, columns, units, fluid, w):
    table = aligned_table([columns, [w.p_unit if u == "P" else u for u in units]]
                          + [[repr(shown_pressure(p, w.p_unit))] for p in fluid.stages])
    return "TEMP %s\nPRES %s\n%s\n  SATP\n%sEND\n" % (w.t(fluid.t), w.p(fluid.basis), kind,
                                                  "".join("  " + line + "\n" for line in table.splitlines()))


# The calculations under test: the deck lines after the mixtures. A pressure is typed before each
# calculation that takes none, so that it reports pressures in the unit of the writing.
SAME_CALCULATIONS = {
    "FLASH": lambda f, w: "FLASH %s %s\n" % (w.t(f.t), w.p(f.p)),
    "SATP": lambda f, w: "PRES %s\nSATP %s\n" % (w.p(f.p), w.t(f.t)),
    "DEWP": lambda f, w: "PRES %s\nDEWP %s\n" % (w.p(f.p), w.t(f.t)),
    "CONP": lambda f, w: "PRES %s\nCONP %s\n" % (w.p(f.p), w.t(f.t)),
    "P-T": lambda f, w: "TEMP %s\nPRES %s\nP-T\n" % (w.t(f.t), w.p(f.p)),
    "P-X": lambda f, w: "TEMP %s\nPRES %s\nP-X\n" % (w.t(f.px_t), w.p(f.p)),
    "CCE": lambda f, w: experiment_block("CCE", ["P", "RV", "LRV", "Z", "GMF", "DEN"],
                                         ["P", "", "", "", "", "g/cc"], f, w),
    "CVD": lambda f, w: experiment_block("CVD", ["P", "LS", "RMR", "GZ", "GMW", "PSAT2"],
                                         ["P", "", "", "", "", "P"], f, w),
    # The miscibility commands between the feed and INJ: the pressure search, and the contact
    # tests with the condensing/vaporizing chain at the flash's pressure.
    "MMP": lambda f, w: "TEMP %s\nMMP %d\nEND\n" % (w.t(f.t), MISCIBILITY_CELLS),
    "MCM": lambda f, w: "TEMP %s\nPRES %s\nMCM %d\nEND\n" % (w.t(f.t), w.p(f.p), MISCIBILITY_CELLS),
}
# Calculations that run between the feed and INJ, on the fluids that have one.
INJECTION_CALCULATIONS = {"P-X", "MMP", "MCM"}
# Calculations run in some classes of writing only (the others: in every class). The miscibility
# commands, whose scans cost some ten flashes of a trace's step each, in the class of a component
# at amount 0, which the dilution of a single-phase last contact once added to the mixture (the
# lightest or the heaviest of all components by vapour pressure, absent ones included).
CALCULATION_CLASSES = {"MMP": ["absent"], "MCM": ["absent"]}
MISCIBILITY_CELLS = 15


def runs_in(calc, cls):
    """Whether calculation `calc` runs in class `cls` of writing."""
    return cls in CALCULATION_CLASSES.get(calc, [cls])


# ---- Reading a section: its text lines, tables and message boxes, numbers in one unit

T_OR_P_UNIT = r"(K|C|F|R|bar|Pa|kPa|MPa|atm|psia)"
VALUE_AND_SHOWN_UNIT = re.compile(r"(?<![A-Za-z0-9_.])([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"
                                  r"(?:[ \t]+%s(?![\w/]))?(?![A-Za-z0-9_])" % T_OR_P_UNIT)
DASHES = re.compile(r"^[ \t]*-{3,}(?:[ \t]+-{3,})*[ \t]*$")
NORMALIZED_STREAM = re.compile(r"The [\w ]+ stream was altered by normalization\.?$")


def rounding(token, significant=0):
    """Half a unit of the last digit of a printed number, or of its `significant`-th significant
    digit when that is finer (%g drops trailing zeros: "350" stands for 350.000)."""
    mantissa, _, exponent = token.lower().partition("e")
    decimals = len(mantissa.partition(".")[2])
    half = 0.5 * 10.0 ** (int(exponent or 0) - decimals)
    value = abs(float(token))
    if significant and value > 0:
        half = min(half, 0.5 * 10.0 ** (math.floor(math.log10(value)) - significant + 1))
    return half


class Number:
    """A printed number in kelvin or bar when it has a temperature or pressure unit, with its
    rounding there."""

    def __init__(self, value, half, quantity=None):
        self.value = value
        self.half = half
        self.quantity = quantity  # "T", "P" or None

    def agrees(self, other, relative=SAME_RELATIVE):
        """Whether two printed numbers agree: within their roundings and `relative` of their size
        (at least a hair, so that two neighbours one unit of the last digit apart do whatever the
        binary error of the values read)."""
        if self.quantity != other.quantity:
            return False
        if math.isinf(self.half) or math.isinf(other.half):
            return True
        return abs(self.value - other.value) <= (self.half + other.half
                                                 + max(relative, 1e-12) * max(abs(self.value), abs(other.value)))


def in_si(token, unit, significant=0):
    value, half = float(token), rounding(token, significant)
    if unit in TEMPERATURE_UNITS:
        a, b = TEMPERATURE_UNITS[unit]
        return Number((value - b) / a, half / a, "T")
    if unit in PRESSURE_UNITS:
        size = PRESSURE_UNITS[unit] / 1e5
        return Number(value * size, half * size, "P")
    return Number(value, half)


def text_numbers(line):
    """(the line with each number replaced by <#>, <T> or <P>, the numbers). A temperature or
    pressure in a line is printed by %g: six significant digits."""
    numbers = []

    def take(m):
        numbers.append(in_si(m.group(1), m.group(2), 6 if m.group(2) else 0))
        return {"T": "<T>", "P": "<P>"}.get(numbers[-1].quantity, "<#>")
    skeleton = VALUE_AND_SHOWN_UNIT.sub(take, line.strip())
    # A value not found is printed as its unit alone.
    skeleton = re.sub(r"= +%s$" % T_OR_P_UNIT, "= <none>", skeleton)
    # A mixture is shown by the fraction of the smaller part: the injectant's fraction throughout.
    for k, m in enumerate(re.finditer(r"<[#TP]>", skeleton)):
        if skeleton.startswith(" mole fraction feed", m.end()) or skeleton.startswith(" mass fraction feed", m.end()):
            numbers[k] = Number(1.0 - numbers[k].value, numbers[k].half)
    skeleton = re.sub(r" (mole|mass) fraction feed", r" \1 fraction injectant", skeleton)
    return skeleton, numbers


class TextLine:
    def __init__(self, line, names):
        self.raw = line.strip()
        self.skeleton, self.numbers = text_numbers(renamed(line, names))

    def agrees(self, other, relative=SAME_RELATIVE):
        return (self.skeleton == other.skeleton and len(self.numbers) == len(other.numbers)
                and all(a.agrees(b, relative) for a, b in zip(self.numbers, other.numbers)))


def renamed(line, names):
    """The line with each copy's name replaced by its component's."""
    for copy, original in names.items():
        line = re.sub(r"(?<![\w-])%s(?![\w+-])" % re.escape(copy), original, line)
    return line


class Table:
    """A table of a section: its column titles (from the heading lines over each run of dashes),
    the quantity of each column, and its rows, each a list of cells (tokens: Number or word)."""

    def __init__(self, heading, dashes, rows, names):
        spans = [(m.start(), m.end()) for m in re.finditer(r"-+", dashes)]
        titles = [[] for _ in spans]
        for line in heading:
            for k, word in self.place(line, spans):
                titles[k].append(word)
        self.titles = [" ".join(t) for t in titles]
        # The titles with their temperature and pressure units left out.
        self.key_titles = [re.sub(r"\(%s\)" % T_OR_P_UNIT, "()", t) for t in self.titles]
        self.quantities = []
        for title in self.titles:
            m = re.search(r"\(%s\)" % T_OR_P_UNIT, title)
            self.quantities.append(m.group(1) if m else None)
        self.components = bool(self.titles) and self.titles[0].startswith("Component")
        self.rows = []
        self.raw = []
        for line in rows:
            cells = [[] for _ in spans]
            for k, word in self.place(renamed(line, names), spans):
                unit = self.quantities[k]
                if NUMBER.fullmatch(word):
                    cells[k].append(in_si(word, unit))
                else:
                    cells[k].append(word)
            self.rows.append(cells)
            self.raw.append(renamed(line, names).strip())

    @staticmethod
    def place(line, spans):
        """(column, word) of each word of a line: the column whose dashes hold the word's middle,
        else the nearest."""
        for m in re.finditer(r"\S+", line):
            middle = (m.start() + m.end() - 1) / 2.0

            def distance(k):
                a, b = spans[k]
                return 0.0 if a <= middle < b else min(abs(middle - a), abs(middle - b + 1))
            yield min(range(len(spans)), key=distance), m.group(0)


def cells_agree(a, b, relative=SAME_RELATIVE):
    return len(a) == len(b) and all(
        (x.agrees(y, relative) if isinstance(x, Number) and isinstance(y, Number) else x == y) for x, y in zip(a, b))


class Section:
    """A calculation's section read for comparison: text lines (outside tables and boxes), tables,
    the verdicts of its message boxes and their messages. `names` maps a copy's name to its
    component's."""

    def __init__(self, lines, names):
        self.texts, self.tables, self.footers, self.verdicts, self.messages = [], [], [], [], []
        block = []
        for line in lines + [""]:
            if line.strip():
                block.append(line)
                continue
            if block:
                self.read_block(block, names)
            block = []

    def read_block(self, block, names):
        if BOX_START.match(block[0]):
            messages = [TextLine(line, names) for line in block[1:] if not VERDICT.search(line)
                        and not line.startswith("Problem for keyword") and not NORMALIZED_STREAM.search(line)]
            if not messages and any(NORMALIZED_STREAM.search(line) for line in block):
                return  # the box of a feed written in other amounts than fractions or percentages
            self.verdicts.extend(verdicts(block))
            self.messages.extend(messages)
            return
        dash_lines = [k for k, line in enumerate(block) if DASHES.match(line) and k > 0]
        # Lines before the first table state the result (a state, an envelope's special points,
        # an experiment's basis); lines after a table belong to it (phase totals, statistics).
        texts = self.footers if self.tables else self.texts
        if not dash_lines:
            texts.extend(TextLine(line, names) for line in block)
            return
        d = dash_lines[0]
        end = dash_lines[1] if len(dash_lines) > 1 else len(block)
        self.tables.append(Table(block[:d], block[d], block[d + 1:end], names))
        self.footers.extend(TextLine(line, names) for line in block[end + 1:])


def component_rows(table):
    """{name: cells} of a component table, the copies' rows merged into their component's: the
    amounts summed, a K-value kept when both copies show the same."""
    merged, disagree = {}, []
    for cells in table.rows:
        name = cells[0][0] if cells and cells[0] else ""
        if name not in merged:
            merged[name] = [list(c) for c in cells]
            continue
        mine = merged[name]
        for k, (ours, theirs) in enumerate(zip(mine, cells)):
            if k == 0 or not ours or not theirs:
                continue
            if "K-Value" in table.titles[k]:
                if not cells_agree(ours, theirs):
                    disagree.append(name)
            elif isinstance(ours[0], Number) and isinstance(theirs[0], Number):
                mine[k] = [Number(ours[0].value + theirs[0].value, ours[0].half + theirs[0].half, ours[0].quantity)]
    return merged, disagree


def same_mixture_masks(a, b, w, calc):
    """Leaves out of two sections (as written, rewritten) what the reference says depends on the
    units (see above)."""
    if w.cls != "units":
        return
    if calc == "P-T":
        # The grid steps in the temperature unit: the rows, and the row temperature that
        # qualifies the cricondenbar.
        for section in (a, b):
            for table in section.tables:
                table.rows, table.raw = [], []
            for line in section.texts:
                if line.skeleton.startswith("Cricondenbar:") and "for temperatures above <T>" in line.skeleton:
                    line.numbers[-1] = Number(0.0, float("inf"), "T")
            # A trace that stops where a step of its grid left the boundary (or where it reached
            # the top of its range) stops at a state of that grid.
            for line in section.messages:
                if (line.skeleton.startswith("The phase envelope is incomplete: its trace stopped at")
                        or line.skeleton.startswith("because the feed is two phases there")):
                    line.numbers = [Number(0.0, float("inf"), n.quantity) for n in line.numbers]
    ranges = (trace_range("bar"), trace_range(w.p_unit))
    if calc not in ("P-T", "P-X") or ranges[0] == ranges[1]:
        return
    # The pressure range: what lies outside the range the two have in common, and the extremes
    # when the boundary reaches beyond it in either.
    low, high = max(r[0] for r in ranges), min(r[1] for r in ranges)

    def outside(n):
        return isinstance(n, Number) and n.quantity == "P" and not (low * (1 + 1e-9) < n.value < high * (1 - 1e-9))

    def at_limit(line):
        return (any(outside(n) for n in line.numbers) or "Infinite" in line.skeleton
                or "limit of the trace's pressure range" in line.skeleton)
    extremes = ("Cricondenbar:", "Cricondentherm:")
    reached = any(at_limit(line) and line.skeleton.startswith(extremes) for section in (a, b) for line in section.texts)
    for section in (a, b):
        section.texts = [line for line in section.texts
                         if not at_limit(line) and not (reached and line.skeleton.startswith(extremes))]
        for table in section.tables:
            kept = [(cells, raw) for cells, raw in zip(table.rows, table.raw)
                    if not any(outside(x) for c in cells for x in c)]
            table.rows = [c for c, _ in kept]
            table.raw = [r for _, r in kept]


# The grids of the traces (in the classes other than units, where both decks write kelvin): P-T
# temperatures on multiples of 2.5 K; P-X fractions of 1, 2 and 5 times a power of ten up to 0.01
# next to either end and steps of 0.01 between.
PX_GRID = sorted({k / 100.0 for k in range(101)} | {m * 10.0 ** -e for m in (1, 2, 5) for e in range(3, 13)})


def on_grid(cells):
    """Whether a row of a trace's table lies on the trace's grid (its first cell is its temperature
    or fraction). The rows between are placed by the trace's steps, which may differ by rounding."""
    first = cells[0][0] if cells and cells[0] else None
    if not isinstance(first, Number):
        return False
    if first.quantity == "T":
        return abs(first.value - 2.5 * round(first.value / 2.5)) <= first.half + 1e-9
    # The smaller of the fractions of injectant and feed, which the table prints to its digits.
    x = min((c[0] for c in cells[:2] if c and isinstance(c[0], Number)), key=lambda n: n.value)
    k = bisect.bisect_left(PX_GRID, x.value)
    return any(abs(x.value - g) <= x.half + 1e-9 * g for g in PX_GRID[max(0, k - 1):k + 1])


def repeated_rows(table):
    return sum(a == b for a, b in zip(table.raw, table.raw[1:]))


class GridRows(tuple):
    """The detail of a difference in the grid mixtures that two P-X traces print (kind "grid row"),
    as told from one in the rows printed there."""


def table_difference(s, t, trace, relative=SAME_RELATIVE):
    """(row of s, row of t) of the first difference of two tables, or None. A component table is
    compared by component; a trace's table by its rows on the trace's grid and its rows printed
    twice; any other table row by row."""
    if s.key_titles != t.key_titles:
        return " | ".join(s.titles), " | ".join(t.titles)
    if s.components:
        mine, bad_a = component_rows(s)
        theirs, bad_b = component_rows(t)
        if bad_a or bad_b:
            return tuple("copies with other K-values: " + " ".join(bad) for bad in (bad_a, bad_b))
        if sorted(mine) != sorted(theirs):
            return "components " + " ".join(mine), "components " + " ".join(theirs)
        name = next((n for n in mine if not all(cells_agree(x, y, relative) for x, y in zip(mine[n], theirs[n]))),
                    None)
        if name is None:
            return None
        return tuple(" + ".join(r for r in table.raw if r.split()[0] == name) for table in (s, t))
    if trace and repeated_rows(s) != repeated_rows(t):
        return tuple("%d rows printed twice" % repeated_rows(table) for table in (s, t))
    rows = [[(cells, raw) for cells, raw in zip(table.rows, table.raw) if not trace or on_grid(cells)]
            for table in (s, t)]
    if trace and is_spread_table(s.titles):
        # A grid mixture that one P-X trace prints and the other does not (or not there).
        mixtures = [[printed_mixture(cells) for cells, _ in r] for r in rows]
        for n, (p, q) in enumerate(itertools.zip_longest(*mixtures)):
            if p != q:
                return GridRows("grid row %d of %d: %s" % (n + 1, len(r), r[n][1] if n < len(r) else "<end of table>")
                                for r in rows)
    for n, (p, q) in enumerate(itertools.zip_longest(*rows)):
        if p is None or q is None or not all(cells_agree(x, y, relative) for x, y in zip(p[0], q[0])):
            where = "grid row" if trace else "row"
            return tuple("%s %d of %d: %s" % (where, n + 1, len(r), r[n][1] if n < len(r) else "<end of table>")
                         for r in rows)
    return None


def printed_mixture(cells):
    """The mixture of a P-X trace's row as printed: its injectant's and feed's fractions (value and
    rounding, as the digits show them), or None."""
    if len(cells) < 2 or not all(c and isinstance(c[0], Number) for c in cells[:2]):
        return None
    return tuple((c[0].value, c[0].half) for c in cells[:2])


def mixture_slopes(table, k):
    """The largest change of each cell's number per unit of the feed's fraction between row k of a
    P-X table and its neighbours (those at another fraction), or None where it has none or is a
    nose of the boundary (both neighbours on one side of its fraction: there the numbers change
    without bound with the fraction)."""
    cells = table.rows[k]
    sides = {(table.rows[j][1][0].value > cells[1][0].value) for j in (k - 1, k + 1)
             if 0 <= j < len(table.rows) and printed_mixture(table.rows[j]) is not None
             and table.rows[j][1][0].value != cells[1][0].value}
    if len(sides) == 1 and 0 < k < len(table.rows) - 1:
        return None
    slopes = None
    for j in (k - 1, k + 1):
        if not 0 <= j < len(table.rows) or printed_mixture(table.rows[j]) is None:
            continue
        dx = abs(table.rows[j][1][0].value - cells[1][0].value)
        if dx == 0:
            continue
        step = [abs(y[0].value - x[0].value) / dx if x and y and isinstance(x[0], Number) and isinstance(y[0], Number)
                else 0.0 for x, y in zip(cells, table.rows[j])]
        slopes = step if slopes is None else [max(a, b) for a, b in zip(slopes, step)]
    return slopes


def mixture_rows_difference(s, t, relative=TRACE_RELATIVE):
    """(row of s, row of t) of the first row off the trace's grid that one P-X table prints at a
    mixture (its injectant's and feed's fractions as printed) where the other prints rows too and
    none of them agrees, or None. The rows on the grid are compared by table_difference; a row that
    only one table prints at its mixture is placed by the trace's steps, which rounding may move.
    Two such rows hold mixtures that agree to the digits printed, not beyond: each number may
    differ besides by its change over the fractions' rounding (the finer of the two fractions'
    half units, in each table) at twice the steepest slope to a neighbouring row of either table
    (a chord's slope; next to a critical point the curve bends between rows). A row is judged
    against the other table's rows of its own kind (dew or bubble point) at its mixture."""
    if not (is_spread_table(s.titles) and is_spread_table(t.titles)):
        return None
    at = []
    for table in (s, t):
        rows = {}
        for k, (cells, raw) in enumerate(zip(table.rows, table.raw)):
            mixture = printed_mixture(cells)
            if mixture is not None and not on_grid(cells):
                rows.setdefault(mixture, []).append((cells, raw, mixture_slopes(table, k)))
        at.append(rows)

    def agree(a, b):
        cells, _, slope_a = a
        other, _, slope_b = b
        if slope_a is None or slope_b is None:
            return True  # a row between two at its own mixture (a nose's or corner's): not judged
        dx = sum(min(c[0][0].half, c[1][0].half) for c in (cells, other))
        for x, y, u, v in zip(cells, other, slope_a, slope_b):
            if not (x and y and isinstance(x[0], Number) and isinstance(y[0], Number)):
                if x != y:
                    return False
                continue
            widened = 2.0 * max(u, v) * dx
            if not Number(x[0].value, x[0].half + widened, x[0].quantity).agrees(y[0], relative):
                return False
        return True
    def kind(row):
        # The liquid's mole fraction of a saturation row: 0 at a dew point, 1 at a bubble point.
        cells = row[0]
        return cells[5][0].value if len(cells) > 5 and cells[5] and isinstance(cells[5][0], Number) else None

    for mixture in [m for m in at[0] if m in at[1]]:
        for mine, theirs in ((at[0][mixture], at[1][mixture]), (at[1][mixture], at[0][mixture])):
            for row in mine:
                # A mixture next to a critical point has a dew and a bubble point close together:
                # a row is judged against the other table's rows of its own kind there.
                same_kind = [other for other in theirs if kind(other) == kind(row)]
                if same_kind and not any(agree(row, other) for other in same_kind):
                    other = " + ".join(r for _, r, _ in theirs)
                    return (row[1], other) if mine is at[0][mixture] else (other, row[1])
    return None


def first_disagreement(lines_a, lines_b, relative=SAME_RELATIVE):
    """(line of a, line of b) of the first pair of text lines that disagree, or None."""
    for x, y in itertools.zip_longest(lines_a, lines_b):
        if x is None or y is None or not x.agrees(y, relative):
            return x.raw if x else "<none>", y.raw if y else "<none>"
    return None


def sees_small_change(lines, trace):
    """Whether the comparison tells a section from itself with its first pressure (or, without
    one, its first number) larger by 4e-5 of itself, as a convergence pressure's phases differed
    between two orders: a check that the section was read and the tolerance is tight enough. The
    pressures of the lines after a table come after those of the tables (a minimum miscibility
    pressure below the scans' tables, whose pressures show five digits)."""
    changed = Section(lines, {})
    numbers = [n for line in changed.texts for n in line.numbers]
    numbers += [x for table in changed.tables for cells in table.rows for c in cells for x in c
                if isinstance(x, Number)]
    after = [n for line in changed.footers for n in line.numbers if n.quantity == "P"]
    numbers = [n for n in numbers if n.quantity == "P"] + after or [n for n in numbers if n.value]
    if not numbers:
        return False
    numbers[0].value *= 1 + 4e-5
    return bool(compare_sections(Section(lines, {}), changed, trace))


def compare_sections(a, b, trace, relative=SAME_RELATIVE):
    """The differences of two sections read the same way (`trace`: of P-T or P-X): [(kind,
    detail)], most telling first; numbers agree within their roundings and `relative`."""
    found = []
    difference = first_disagreement(a.texts, b.texts, relative)
    if difference:
        found.append(("special point", difference))
    if a.verdicts != b.verdicts:
        found.append(("verdict", ("; ".join(a.verdicts) or "none", "; ".join(b.verdicts) or "none")))
    rows = None
    if len(a.tables) != len(b.tables):
        rows = ("%d tables" % len(a.tables), "%d tables" % len(b.tables))
    for s, t in zip(a.tables, b.tables):
        rows = rows or table_difference(s, t, trace, relative)
    rows = rows or first_disagreement(a.footers, b.footers, relative)
    if rows:
        found.append(("grid row" if isinstance(rows, GridRows) else "row", rows))
    difference = first_disagreement(a.messages, b.messages, relative)
    if difference:
        found.append(("message", difference))
    return found


def is_spread_table(titles):
    """Whether a table's columns are those of a P-X trace: the injectant's fraction first, the
    spread of the K-values (Kmin/Kmax) last."""
    return bool(titles) and titles[0].startswith("Mole Frac Inj") and titles[-1] == "Kmin/Kmax"


def widen_trace_amount_rows(section, share):
    """Widens the roundings of the numbers after the mole fractions of a P-X trace's rows by the
    relative change that the trace amount makes to the mixture's content of its component there:
    TRACE_AMOUNT of the feed against the injectant fraction x times that component's share of the
    gas, twice over (a pressure next to the pure feed may follow that content in proportion, as a
    heavy liquid's bubble point follows the dissolved gas). It rounds away from x = 1e-5 on."""
    for table in section.tables:
        if not is_spread_table(table.titles):
            continue
        for cells in table.rows:
            first = cells[0][0] if cells and cells[0] else None
            if not isinstance(first, Number) or not 0.0 < first.value < 1.0:
                continue
            widened = 2.0 * TRACE_AMOUNT * (1.0 - first.value) / (first.value * share)
            for cell in cells[2:]:
                for k, x in enumerate(cell):
                    if isinstance(x, Number):
                        cell[k] = Number(x.value, x.half + widened * abs(x.value), x.quantity)


def widen_pure_feed_rows(a, b):
    """Widens the roundings of the numbers after the mole fractions of the rows at injectant
    fraction 0 of two P-X traces of class 1e-12 by the share that the trace amount makes of their
    incipient phase: TRACE_AMOUNT over the smaller Kmin/Kmax printed there (the component's K-value
    against the feed's, as the writing that holds it prints), twice over. Where the feed is a heavy
    liquid at a tiny bubble pressure, 1e-12 of a gas raises it by parts in 1e4."""
    spreads = [cells[-1][0].value for section in (a, b) for table in section.tables if is_spread_table(table.titles)
               for cells in table.rows if cells and cells[0] and isinstance(cells[0][0], Number)
               and cells[0][0].value == 0.0 and cells[-1] and isinstance(cells[-1][0], Number)
               and cells[-1][0].value > 0.0]
    if not spreads:
        return
    widened = 2.0 * TRACE_AMOUNT / min(spreads)
    for section in (a, b):
        for table in section.tables:
            if not is_spread_table(table.titles):
                continue
            for cells in table.rows:
                if cells and cells[0] and isinstance(cells[0][0], Number) and cells[0][0].value == 0.0:
                    for cell in cells[2:]:
                        for k, x in enumerate(cell):
                            if isinstance(x, Number):
                                cell[k] = Number(x.value, x.half + widened * abs(x.value), x.quantity)


def drop_trace_amount_tail(a, b):
    """Leaves out the grid rows of two P-X traces of class 1e-12 at injectant fractions below
    TRACE_TAIL where the two print different grid mixtures there. Next to the pure feed the trace
    amount is the whole of the injectant's component: a heavy liquid's bubble point there follows
    it (1e-12 of a gas holds it at 1e-10 bar where the pure liquid's vapour pressure is 1e-20), so
    that the trace may reach the pure feed in one writing and leave through the lower pressure
    bound before it in the other."""
    def tail(table):
        return [n for n, cells in enumerate(table.rows) if cells and cells[0] and isinstance(cells[0][0], Number)
                and cells[0][0].value < TRACE_TAIL and on_grid(cells)]
    for s, t in zip(a.tables, b.tables):
        if not (is_spread_table(s.titles) and is_spread_table(t.titles)):
            continue
        ends = [tail(s), tail(t)]
        if [printed_mixture(s.rows[n]) for n in ends[0]] == [printed_mixture(t.rows[n]) for n in ends[1]]:
            continue
        for table, drop in zip((s, t), ends):
            kept = [k for k in range(len(table.rows)) if k not in set(drop)]
            table.rows = [table.rows[k] for k in kept]
            table.raw = [table.raw[k] for k in kept]


def mask_pure_feed_spread(section):
    """Leaves out the Kmin/Kmax of a P-X trace's rows at injectant fraction 0: there the feed holds
    the injectant's own component in one writing of the trace-amount relation and not in the
    other, and its K-value (defined at any dilution) may bound the spread in the first. The row's
    composition differs by the trace amount, which rounds away."""
    for table in section.tables:
        if not is_spread_table(table.titles):
            continue
        for cells in table.rows:
            first = cells[0][0] if cells and cells[0] else None
            if isinstance(first, Number) and first.value == 0.0 and cells[-1]:
                cells[-1] = [Number(0.0, float("inf"))]


# A row of a P-X trace whose K-values lie within a factor NEAR_CRITICAL_SPREAD of one another is
# next to a critical point: there the saturation search settles the pressure to its digits but the
# phases only to a few parts in 1e5 (the K-values' spread, a part in 1e3 of them, is solved to a few
# per cent; with the mixture's last bits the search stops elsewhere within that), so its phase
# columns are compared to NEAR_CRITICAL_RELATIVE of themselves.
NEAR_CRITICAL_SPREAD = 0.95
NEAR_CRITICAL_RELATIVE = 1e-4


def widen_near_critical_phases(section):
    """Widens the roundings of the phase columns (after the pressure) of a P-X trace's rows next to
    a critical point (see NEAR_CRITICAL_SPREAD) to NEAR_CRITICAL_RELATIVE of their values; the
    fractions and the pressure keep their digits."""
    for table in section.tables:
        if not is_spread_table(table.titles):
            continue
        for cells in table.rows:
            spread = cells[-1][0] if cells and cells[-1] else None
            if not isinstance(spread, Number) or not (NEAR_CRITICAL_SPREAD <= spread.value <= 1.0):
                continue
            for cell in cells[5:]:
                for k, x in enumerate(cell):
                    if isinstance(x, Number):
                        cell[k] = Number(x.value, max(x.half, NEAR_CRITICAL_RELATIVE * abs(x.value)), x.quantity)


def extract_charz(program, fluid, timeout_s):
    """The fluid's characterisation as the program completes and prints it (or as given)."""
    if isinstance(fluid.source, Charz):
        charz, output = fluid.source, ""
    else:
        text, folder, name = fluid.extraction_deck()
        work = Path(tempfile.mkdtemp(prefix="fuzz_same_"))
        try:
            prepare(work, Seed(fluid.name, text, folder), text, PLAIN)
            run_program([program] + PLAIN.argv, work, run_env(), timeout_s)
            out = work / "out.out"
            output = out.read_bytes().decode("latin-1") if out.is_file() else ""
        finally:
            shutil.rmtree(work, ignore_errors=True)
        charz = printed_charz(output, name)
    if charz is not None and fluid.feed == "printed":
        fluid.feed = printed_feed(output)
    if charz is not None and isinstance(fluid.inj, str):
        fluid.inj = [float(name == fluid.inj) for name in charz.names()]
    if charz is None or len(charz.rows) != len(fluid.feed) or (fluid.inj and len(fluid.inj) != len(fluid.feed)):
        raise SystemExit("the characterisation of %s could not be read (%s components against %s amounts)\n%s"
                         % (fluid.name, len(charz.rows) if charz else "no", len(fluid.feed), output[-3000:]))
    return charz


def writing_of(cls, fluid, charz, calc, variant=0, place=None):
    """The writing of class `cls` that a case uses: chosen from the case's name, so that a rerun
    makes the same decks and the cases spread over units, orders, factors and components; `place`
    puts the absent component at that row (its kind drawn alike for every place)."""
    if cls in SHIFT_CLASSES:
        return shift_writing(cls, fluid, charz, calc, variant)
    rng = random.Random("%s|%s|%s|%d" % (fluid.name, calc, cls, variant))
    n = len(charz.rows)
    if cls == "units":
        t_unit, p_unit = rng.choice(SAME_UNITS)
        return Writing(cls, t_unit=t_unit, p_unit=p_unit)
    if cls == "order":
        if n < 2:
            return None
        order = list(range(n))
        while order == sorted(order):
            rng.shuffle(order)
        return Writing(cls, order=order)
    if cls == "scale":
        return Writing(cls, scale=rng.choice(SAME_SCALES))
    if cls == "absent":
        if fluid.absent:
            name, values, bips = fluid.absent
            absent = AbsentComponent(name, rng.randrange(n + 1), values, bips)
        else:
            absent = absent_component(rng, charz)
        if place is not None:
            absent.at = place
        return Writing(cls, absent=absent)
    if cls == TRACE_CLASS:
        zero = [i for i in range(n) if fluid.feed[i] == 0 and fluid.inj and fluid.inj[i] > 0]
        return Writing(cls, trace=rng.choice(zero)) if zero and calc == "P-X" else None
    present = [i for i in range(n) if fluid.feed[i] > 0] or list(range(n))
    return Writing(cls, split=rng.choice(present), last=rng.random() < 0.5)


class SameCase:
    def __init__(self, fluid, calc, cls, writing=None, variant=0, place=None):
        self.fluid = fluid
        self.calc = calc
        self.cls = cls
        self.writing = writing  # a Writing, or None: chosen by writing_of
        self.variant = variant
        self.place = place  # the absent component's row (0 to n), or None: drawn with the writing

    def key(self):
        if self.place is None:
            return (self.fluid.name, self.calc, self.cls, self.variant)
        return (self.fluid.name, self.calc, self.cls, "%s as row %d" % (self.variant, self.place + 1))


# ---- The volume-translation relation
#
# The volume translation c_i of a component shifts its ln fugacity coefficient by c_i P / RT in
# every phase: it cancels in every equilibrium, stability test and saturation point, so the deck
# rewritten with every VT 0, with the VT column removed, or with random VT values must give the
# same temperatures, pressures, compositions, amounts, K-values, verdicts and messages. What the
# reference says depends on the shift is left out: the translated volumes (Z-factors, densities,
# molar and relative volumes, volume fractions, and what is computed from the density: viscosities
# and interfacial tensions), which phase of a split is called the liquid (the denser one with the
# translation: its columns, K-values and amounts taken the other way round), the liquid mole
# fraction that labels an envelope's row a dew or a bubble point and the phase inversions where
# that label changes. An envelope's Kmin/Kmax is compared: the K-values do not depend on the
# translation, and naming the phases the other way round inverts each K, which leaves the ratio
# of the smallest to the largest as it is.

SHIFT_CLASSES = ["VT removed", "VT 0", "VT random"]
# The random shifts: c/b of each component, uniform in this range (liquid densities of the
# library's components need some -0.2 to 0.2).
SHIFT_RANGE = (-0.25, 0.25)


class ShiftWriting(Writing):
    """The characterisation with its VT column removed, with every VT 0, or with the given
    random values (one per component, in its order)."""

    def __init__(self, cls, values=None):
        Writing.__init__(self, cls)
        self.values = values

    def describe(self, charz):
        if self.values is None:
            return self.cls
        return "VT " + " ".join("%s %s" % (name, v) for (name, _), v in zip(charz.rows, self.values))


def shift_writing(cls, fluid, charz, calc, variant=0):
    rng = random.Random("%s|%s|%s|%d" % (fluid.name, calc, cls, variant if isinstance(variant, int) else 0))
    if cls == "VT random":
        return ShiftWriting(cls, [round(rng.uniform(*SHIFT_RANGE), 4) for _ in charz.rows])
    return ShiftWriting(cls)


def shifted_charz(charz, w):
    """The characterisation as a shift writing writes it (itself for any other writing)."""
    if not isinstance(w, ShiftWriting):
        return charz
    columns = [c for c in charz.columns if c != "VT"]
    rows = [(name, [v for c, v in zip(charz.columns, values) if c != "VT"]) for name, values in charz.rows]
    if w.cls == "VT 0":
        columns.append("VT")
        rows = [(name, values + [0.0]) for name, values in rows]
    elif w.cls == "VT random":
        columns.append("VT")
        rows = [(name, values + [v]) for (name, values), v in zip(rows, w.values)]
    return Charz(charz.eos, columns, rows, charz.bips)


# The columns of the tables that hold translated volumes or follow the phases' names: the
# envelopes' phase columns (liquid mole fraction, Z-factors, molecular weights and densities of
# the phases named liquid and gas); the experiments' volumes, Z-factors, densities and liquid
# saturation.
SHIFT_ENVELOPE_COLUMN = re.compile(r"^(Liq|Gas) ")
SHIFT_VOLUME_COLUMN = re.compile(r"Rel(ative)? Vol|Z-Factor|Dens|Liq(uid)? Sat")
# The split's amount in the message of a trace that stopped inside the two-phase region, given as
# the liquid's.
SHIFT_STOP_LINE = "because the feed is two phases there (liquid mole fraction <#>)"
# The lines below a component table that hold translated volumes.
SHIFT_VOLUME_LINE = re.compile(r"^(Z-Factor|Density \(g/cc\)):")
# The lines below a component table with the feed, liquid and vapour in that order.
SHIFT_PHASE_LINE = re.compile(r"^(Rel\. Moles|Mol\. Weight):")


def mask_columns(table, masked, first=0):
    """Empties the cells of the columns whose titles `masked` accepts, in the rows from `first`
    on; from the first row, the column's title too (its width follows the numbers)."""
    for k, title in enumerate(table.titles):
        if masked(title):
            for cells in table.rows[first:]:
                cells[k] = []
            if first == 0:
                table.key_titles[k] = "<masked>"


def phase_columns(table):
    """(liquid, vapour, K-value) columns of a component table, or None."""
    titles = [t.split()[0] if t else "" for t in table.titles]
    if "Liquid" in titles and "Vapor" in titles and "K-Value" in titles:
        return titles.index("Liquid"), titles.index("Vapor"), titles.index("K-Value")
    return None


def name_phases_as(a, b):
    """Names b's phases as a names them where b calls its liquid what a calls the vapour (the
    denser phase with the translation, which it may change): b's liquid and vapour columns and
    the lines below them swapped, its K-values inverted."""
    for s, t in zip(a.tables, b.tables):
        columns = phase_columns(s)
        if not t.components or columns is None or phase_columns(t) != columns:
            continue
        liquid, vapour, k = columns
        mine = {cells[0][0]: cells for cells in s.rows if cells and cells[0]}
        rows = [(mine.get(cells[0][0]), cells) for cells in t.rows if cells and cells[0]]
        if all(cells_agree(x[liquid], y[liquid]) for x, y in rows if x) or not all(
                cells_agree(x[liquid], y[vapour]) and cells_agree(x[vapour], y[liquid]) for x, y in rows if x):
            continue
        for cells in t.rows:
            cells[liquid], cells[vapour] = cells[vapour], cells[liquid]
            cells[k] = [Number(1.0 / n.value, n.half / n.value ** 2) if isinstance(n, Number) and n.value else n
                        for n in cells[k]]
        for line in b.footers:
            if SHIFT_PHASE_LINE.match(line.skeleton) and len(line.numbers) == 3:
                line.numbers[1], line.numbers[2] = line.numbers[2], line.numbers[1]


def shift_masks(a, b, w, calc):
    """Leaves out of two sections (as written, with the volume translation rewritten) what the
    reference says depends on the translation (see above)."""
    if not isinstance(w, ShiftWriting):
        return
    name_phases_as(a, b)
    for section in (a, b):
        section.texts = [line for line in section.texts if not line.skeleton.startswith("Phase Inversion:")]
        for line in section.messages:
            if line.skeleton.startswith(SHIFT_STOP_LINE) and line.numbers:
                n = line.numbers[0]
                line.numbers[0] = Number(min(n.value, 1.0 - n.value), n.half)
        section.footers = [line for line in section.footers if not SHIFT_VOLUME_LINE.match(line.skeleton)]
        for table in section.tables:
            if calc in ("P-T", "P-X"):
                mask_columns(table, SHIFT_ENVELOPE_COLUMN.search)
            mask_columns(table, SHIFT_VOLUME_COLUMN.search)
            if calc == "CCE":
                # The gas of a stage is the lighter phase: its share counted either way round.
                k = next((k for k, t in enumerate(table.titles) if t.startswith("Gas Mole Frac")), None)
                for cells in table.rows if k is not None else ():
                    cells[k] = [Number(min(n.value, 1.0 - n.value), n.half) if isinstance(n, Number) else n
                                for n in cells[k]]
            if calc == "CVD":
                # The gas removed at each stage restores the cell's volume: what remains, and so
                # every stage's fluid after the first split, depends on the translated volumes;
                # the first stage's gas does not.
                mask_columns(table, lambda title: not title.startswith(("Stg", "Pres", "Gas MW")))
                mask_columns(table, lambda title: title.startswith("Gas MW"), 1)


# The cases that give another answer with the translation rewritten (fluid, calculation), by the
# cause found; the full mode reports them open or mended. None is left: the last, the tuned oil's
# P-X without its translation, whose followed boundary stalled at a nose of the mixture next to a
# critical point it does not reach (0.7983 injectant, 700 bar) and whose walk then joined the
# next grid mixture's dew point at 9e-6 bar, is mended and in the sample.
SHIFT_KNOWN_DIFFERENCES = []


def shift_known(cases):
    """The cases as given, those of the known differences with the translation marked known."""
    for case in cases:
        if case.cls in SHIFT_CLASSES and (case.fluid.name, case.calc) in SHIFT_KNOWN_DIFFERENCES:
            case.variant = "known"
    return cases


# The test suite's sample of the translation's classes: each calculation once, the classes in
# turn, on fluids whose characterisations hold a translation (removed or set to 0 there) or none
# (given random values); and the tuned oil's P-X without its translation, whose walk once joined
# two pieces of its boundary there (about a second per run in debug).
SHIFT_SAMPLE = [("reservoir oil", "FLASH", "VT random"), ("detailed oil", "SATP", "VT removed"),
                ("lean gas", "DEWP", "VT random"), ("reservoir oil", "CONP", "VT 0"),
                ("C1/C3 retrograde", "P-T", "VT random"), ("six PR", "P-X", "VT random"),
                ("reservoir oil", "CCE", "VT removed"), ("condensate", "CVD", "VT random"),
                ("tuned oil", "P-X", "VT 0")]


def shift_sample():
    fluids = {f.name: f for f in SAME_FLUIDS}
    cases = [SameCase(fluids[name], calc, cls) for name, calc, cls in SHIFT_SAMPLE]
    missing = ((set(SHIFT_CLASSES) - {c.cls for c in cases})
               | ({calc for calc in SAME_CALCULATIONS if any(runs_in(calc, cls) for cls in SHIFT_CLASSES)}
                  - {c.calc for c in cases}))
    if missing:
        raise SystemExit("the sample never runs " + ", ".join(sorted(missing)))
    return cases


def same_mixture_cases(fluids, classes, variants):
    cases = []
    for fluid in fluids:
        for calc in SAME_CALCULATIONS:
            if (calc in INJECTION_CALCULATIONS and not fluid.inj) or (fluid.calcs and calc not in fluid.calcs):
                continue
            for cls in classes:
                if (fluid.classes and cls not in fluid.classes) or not runs_in(calc, cls):
                    continue
                # The component of class absent at every place where the fluid asks it: a fault
                # may need it at one place only (just before the last component, where a place
                # among the present components and one among all of them meet).
                places = range(len(fluid.feed) + 1) if cls == "absent" and fluid.everywhere else [None]
                # A writing that draws nothing is written once.
                fixed = cls == TRACE_CLASS or (cls == "absent" and fluid.absent)
                for variant in range(1 if fixed else variants):
                    cases.extend(SameCase(fluid, calc, cls, variant=variant, place=at) for at in places)
    return cases


def same_mixture(program, args, keep_dir, cases):
    """Runs each case's deck as written and rewritten; prints every difference with the counts by
    class and kind. Returns the number of differing cases."""
    started = time.monotonic()
    fluids = {c.fluid.name: c.fluid for c in cases}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        charzs = dict(zip(fluids, pool.map(lambda f: extract_charz(program, f, args.timeout), fluids.values())))
    decks, writings = {}, {}
    for case in cases:
        charz = charzs[case.fluid.name]
        w = case.writing or writing_of(case.cls, case.fluid, charz, case.calc, case.variant, case.place)
        if w is None:
            continue
        writings[case.key()] = w
        decks[(case.fluid.name, case.calc, None)] = written_deck(case.fluid, charz, case.calc, AS_WRITTEN)
        decks[case.key()] = written_deck(case.fluid, charz, case.calc, w)
    cases = [c for c in cases if c.key() in writings]
    keys = list(decks)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = dict(zip(keys, pool.map(lambda k: history_run(program, decks[k], args.timeout), keys)))
    cpu = sum(r[3] for r in results.values())
    differ = []  # (case, kinds, first detail)
    for case in cases:
        charz, w = charzs[case.fluid.name], writings[case.key()]
        written = results[(case.fluid.name, case.calc, None)]
        rewritten = results[case.key()]
        found = []
        if written[0] or rewritten[0]:
            found = [("fault", (written[0] or "sound", rewritten[0] or "sound"))]
        elif written[1] is None or rewritten[1] is None:
            found = [("no section", tuple("a section" if r[1] is not None else "no section"
                                          for r in (written, rewritten)))]
        else:
            names = {copy_name(charz.rows[w.split][0]): charz.rows[w.split][0]} if w.split is not None else {}
            a, b = Section(written[1], {}), Section(rewritten[1], names)
            strict = w.trace is not None or case.fluid.strict
            if w.trace is not None:
                widen_pure_feed_rows(a, b)
                drop_trace_amount_tail(a, b)
            for section in (a, b) if strict else ():
                if w.trace is not None:
                    mask_pure_feed_spread(section)
                    widen_trace_amount_rows(section, case.fluid.inj[w.trace] / sum(case.fluid.inj))
                widen_near_critical_phases(section)
            if w.absent is not None:
                # The absent component's own rows (its K-value, its fractions) are left out.
                for table in b.tables:
                    if table.components:
                        kept = [(c, r) for c, r in zip(table.rows, table.raw) if r.split()[:1] != [w.absent.name]]
                        table.rows, table.raw = [c for c, _ in kept], [r for _, r in kept]
            same_mixture_masks(a, b, w, case.calc)
            shift_masks(a, b, w, case.calc)
            found = compare_sections(a, b, case.calc in ("P-T", "P-X"))
            if w.absent is not None and not found:
                # The same characterisation without the component gives the same answer to the last
                # digit: the section is the same text but for the component's own rows.
                own = [line for line in rewritten[1] if line.split()[:1] != [w.absent.name]]
                difference = first_difference(written[1], own)
                if difference:
                    found = [("digits", difference[1:])]
            if strict and not found:
                # To the printed digits: a trace amount moves no solved value by anything they
                # show, though a solve stops within its tolerance (TRACE_RELATIVE: the eighth
                # digit of a Kmin/Kmax may move by a unit or two). The rows that the trace's steps
                # place between its grid rows may differ as in every other writing (a step decided
                # at the edge of a tolerance).
                tight = compare_sections(a, b, case.calc in ("P-T", "P-X"), relative=TRACE_RELATIVE)
                if tight:
                    found = [("digits", tight[0][1])]
            if case.fluid.strict and not found:
                # A row between the grid rows that both traces print at one mixture holds the
                # same state there.
                for s_table, t_table in zip(a.tables, b.tables):
                    difference = mixture_rows_difference(s_table, t_table)
                    if difference:
                        found = [("mixture row", difference)]
                        break
        if found:
            differ.append((case, [k for k, _ in found], found[0][1]))
            if keep_dir is not None:
                target = keep_dir / re.sub(r"[^A-Za-z0-9.-]+", "_", "%s %s %s %s" % case.key())
                target.mkdir(parents=True, exist_ok=True)
                for label, key in (("written", (case.fluid.name, case.calc, None)), ("rewritten", case.key())):
                    (target / (label + ".dat")).write_bytes(decks[key].encode("latin-1"))
                    (target / (label + ".out")).write_bytes(results[key][2].encode("latin-1"))
                log = ["%s | %s | %s (%s)%s" % (case.fluid.name, case.calc, case.cls, w.describe(charz),
                                                 " | " + case.fluid.note if case.fluid.note else "")]
                log += ["%s:\n  as written: %s\n  rewritten:  %s" % (kind, x, y) for kind, (x, y) in found]
                (target / "log.txt").write_text("\n".join(log) + "\n", encoding="latin-1")
    blind = [key for key in keys if key[2] is None and results[key][1] is not None
             and not sees_small_change(results[key][1], key[1] in ("P-T", "P-X"))]
    for key in blind:
        print("%s | %s: no result that the comparison could check (a pressure changed by 4e-5 of itself "
              "would pass unseen)" % key[:2])
    known = [d for d in differ if d[0].variant == "known"]
    for case, kinds, (x, y) in differ:
        print("%s | %s | %s (%s): %s%s%s\n      as written: %s\n      rewritten:  %s" % (
            case.fluid.name, case.calc, case.cls, writings[case.key()].describe(charzs[case.fluid.name]),
            ", ".join(kinds), " [known]" if case.variant == "known" else "",
            "\n      deck: " + case.fluid.note if case.fluid.note else "", x, y))
    kinds = ["fault", "no section", "special point", "verdict", "grid row", "row", "message", "digits",
             "mixture row"]
    print("%d cases (fluid, calculation, class of writing) on %d fluids, %d runs in %.0f s (program processor "
          "time %.1f s); %d differ, %d of them known" % (len(cases), len(fluids), len(keys),
                                                         time.monotonic() - started, cpu, len(differ), len(known)))
    for title, counted in (("first kind", lambda d, k: d[1][0] == k), ("each kind", lambda d, k: k in d[1])):
        print(("by class and %s:" % title).ljust(26) + "".join("%15s" % k for k in kinds) + "          cases")
        for cls in SAME_CLASSES + TRACE_CLASSES + SHIFT_CLASSES:
            total = sum(c.cls == cls for c in cases)
            if total:
                print("  %-24s" % cls + "".join("%15d" % sum(d[0].cls == cls and counted(d, k) for d in differ)
                                                for k in kinds) + "%15d" % total)
    print("by calculation:")
    for calc in SAME_CALCULATIONS:
        total = sum(c.calc == calc for c in cases)
        if total:
            print("  %-22s %3d of %4d differ" % (calc, sum(d[0].calc == calc for d in differ), total))
    bands = sorted({c.fluid.band for c in cases if c.fluid.band})
    if bands:
        print("P-X relations by band of temperature (differing cases of each class, of all):")
        for band in bands:
            print("  %-34s" % band + "".join(
                "%10s %d/%d" % (cls, sum(d[0].cls == cls and d[0].fluid.band == band for d in differ),
                                sum(c.cls == cls and c.fluid.band == band for c in cases))
                for cls in (TRACE_CLASS, "order", "split")))
    for case in cases:
        if case.variant == "known":
            print("%-8s known case %s | %s | %s" % ("open" if any(d[0] is case for d in differ) else "mended",
                                                   *case.key()[:3]))
    return len(differ) + (len(blind) if args.mode == "same-mixture-sample" else 0)


def six_charz(names, eos=None):
    """The deck text of a characterisation of components of the six-component fluid."""
    return library_charz(None, eos=eos, table=[row[:5] for name in names for row in SIX_ROWS if row[0] == name])


TWO_LIQUIDS = [["A", 58.124, 425.2, 37.997, 0.193], ["B", 58.124, 425.2, 37.997, 0.193]]


def heavy_charz(eos=None):
    """Methane and three very heavy pseudo-components: P-T envelopes with corners where a second
    liquid meets the boundary."""
    return ("CHAR HEAVY\n" + ("EOS %s\n" % eos if eos else "") + fixed_table(
        ["Comp", "MW", "Tc", "Pc", "AF", "VT"], ["", "", "K", "bar", "", ""],
        [["C1", 16.04, 190.56, 45.99, 0.011, 0], ["F300", 300, 850, 14, 0.95, 0], ["F700", 700, 1050, 7, 1.6, 0],
         ["F1500", 1500, 1250, 4, 2.2, 0]]) + "END\n")


HEAVY_TABLE = heavy_charz()
# A nitrogen-like component without interaction parameters: at amount 0 just before the last
# component of the heavy oil it lost a liquid-liquid corner of the P-T envelope.
N2_PLAIN = ("N2", {"MW": 28.014, "TC": 126.2, "PC": 33.98, "AF": 0.0377}, {})
HEAVY_EOS = ["PR", "SRK", "PR77", "RK"]
HEAVY_FEEDS = 10  # random feeds of the heavy oil under each equation of state


def heavy_random_fluids():
    """The heavy oil's P-T with feeds drawn at random (a fixed seed for each equation of state),
    the nitrogen-like component at amount 0 at every place: corners of two liquids at many
    temperatures and pressures."""
    fluids = []
    for eos in HEAVY_EOS:
        rng = random.Random("heavy feeds " + eos)
        for k in range(HEAVY_FEEDS):
            x = [rng.random() for _ in range(4)]
            feed = [float("%.6g" % (v / sum(x))) for v in x]
            fluids.append(SameFluid("heavy %s feed %d" % (eos, k + 1), heavy_charz(eos), feed, "C1", t=300.0, p=50.0,
                                    calcs=["P-T"], classes=["absent"], everywhere=True, absent=N2_PLAIN))
    return fluids


# P-X next to a near-critical injectant (0.01 to 0.2 K above its critical temperature), whose own
# component the feed holds at amount 0, listed first or last: the trace amount's relation, and a
# component at amount 0 in both mixtures. Peng-Robinson, no interaction parameters.
NEAR_CRITICAL_ROWS = {"CO2": ["CO2", 44.01, 304.13, 73.773, 0.225], "NC7": ["NC7", 100.204, 540.2, 27.4, 0.35],
                      "N2": ["N2", 28.014, 126.2, 33.98, 0.037], "IC4": ["IC4", 58.123, 407.85, 36.4, 0.186],
                      "NC8": ["NC8", 114.231, 568.7, 24.9, 0.399], "P18": ["P18", 250.0, 745.0, 13.5, 0.80]}
NEAR_CRITICAL_ROWS.update((row[0], row[:5]) for row in SIX_ROWS)
NEAR_CRITICAL_OILS = [("gas", ["C1", "C2", "C3", "NC7"], [0.70, 0.15, 0.10, 0.05]),
                      ("P18 oil", ["N2", "C3", "IC4", "NC8", "P18"], [0.02, 0.20, 0.18, 0.35, 0.25]),
                      ("six oil", ["C1", "C2", "C3", "NC4", "NC5", "NC10"], [0.5, 0.1, 0.1, 0.1, 0.1, 0.1])]
NEAR_CRITICAL_OFFSETS_MK = [10, 20, 30, 50, 70, 100, 150, 200]
# Methane into the six-component oil next to its critical temperature, where the methane-rich
# liquid's nose meets the heavy liquid's dew line at corners: carbon dioxide at amount 0 in both
# mixtures (one characterisation for many samples) at every place lost a corner.
METHANE_CORNER_TEMPERATURES = [190.635, 190.64, 190.645, 190.65]
CO2_PLAIN = ("CO2", {"MW": 44.01, "TC": 304.13, "PC": 73.773, "AF": 0.225}, {})


def exact_charz(rows):
    """A Peng-Robinson characterisation of rows [name, MW, Tc K, Pc bar, AF], without interaction
    parameters, written with its constants as given: next to a critical temperature a fault may
    show for the constants of a deck and not for the printout's rounding of them."""
    return Charz("PR", ["MW", "TC", "PC", "AF"], [(row[0], list(row[1:5])) for row in rows], {})


def near_critical_px_fluids():
    """The P-X fluids of near-critical injectants (above): each oil with CO2 listed first and last
    at each temperature, and the six-component oil with methane injected."""
    fluids = []
    for oil, names, amounts in NEAR_CRITICAL_OILS:
        for first in (True, False):
            rows = [NEAR_CRITICAL_ROWS[n] for n in (["CO2"] + names if first else names + ["CO2"])]
            feed = [0.0] + amounts if first else amounts + [0.0]
            for mk in NEAR_CRITICAL_OFFSETS_MK:
                t = (304130 + mk) / 1000.0
                fluids.append(SameFluid("%s, CO2 %s, %.2f K" % (oil, "first" if first else "last", t),
                                        exact_charz(rows), feed, "CO2", t=t, p=50.0,
                                        calcs=["P-X"], classes=[TRACE_CLASS, "absent"]))
    for t in METHANE_CORNER_TEMPERATURES:
        fluids.append(SameFluid("six oil, C1, %.3f K" % t, exact_charz(SIX_ROWS),
                                [0.5, 0.1, 0.1, 0.1, 0.1, 0.1], "C1", t=t, p=50.0, calcs=["P-X"], classes=["absent"],
                                everywhere=True, absent=CO2_PLAIN))
    return fluids


CO2_C10 = library_charz(None, [("N-C10", "CO2", 0.1)], table=[["CO2", 44.01, 304.12, 73.74, 0.225],
                                                              ["N-C10", 142.285, 617.7, 21.1, 0.4923]])



E2E = "tests/e2e/%s/input.dat"
SAME_FLUIDS = [
    # The characterisations of the examples and of the end-to-end cases.
    SameFluid("reservoir oil", ("examples/oil_model.inc", "OIL"), [36.35, 1.5, 7.5, 6.2, 9.2, 10.5, 15.0949, 13.6551],
              [81.7994, 2.39, 8.14, 4.06, 2.635, 0.82, 0.155, 0.0006], t=373.15, p=100.0),
    SameFluid("lean gas", ("examples/lean_gas.dat", "GAS"), [0.6, 1.8, 89.0, 5.0, 2.0, 0.4, 0.5, 0.2, 0.2, 0.3],
              "CO2", t=253.15, p=40.0),
    SameFluid("six PR", ("examples/first_run.dat", "SIX"), [0.5, 0.1, 0.1, 0.1, 0.1, 0.1], "C1", t=350.0, p=50.0),
    SameFluid("gamma-split oil", ("examples/oil_gamma_split.dat", "OIL"), "printed", "C1", t=368.15, p=100.0),
    SameFluid("tuned oil", ("examples/regression.dat", "TUNED"), [36.35, 1.5, 7.5, 6.2, 9.2, 10.5, 15.0949, 13.6551],
              "CO2", t=373.15, p=100.0),
    SameFluid("detailed oil", ("examples/characterisation.dat", "DETAIL"), "printed", "C1", t=373.15, p=100.0),
    SameFluid("condensate", (E2E % "envelope_pt_second_liquid_corner", "COND"),
              [0.5, 2, 78, 7, 4, 2.5, 1.5, 1.5, 2, 1], "CO2", t=300.0, p=100.0),
    SameFluid("water/CO2/C1 RK", (E2E % "envelope_pt_top_of_range", "W"), [0.4, 0.5, 0.1], "CO2", t=350.0, p=100.0,
              basis=300.0),
    SameFluid("C1-C4 near C1", (E2E % "envelope_px_nose_critical_point", "W"), [90, 5, 3, 2], "C1", t=191.0, p=50.0),
    SameFluid("oil with CO2", (E2E % "envelope_px_nose_tip", "W"), [0.3, 0.3, 0.4, 0], "CO2", t=304.2, p=50.0),
    SameFluid("water/C1/N-C10", (E2E % "flash_three_phase_warning", "WATER"), [0.4, 0.3, 0.3], "C1", t=350.0, p=20.0,
              basis=100.0),
    SameFluid("C1/NC4/NC10", (E2E % "miscibility", "TERN"), [0.25, 0.30, 0.45], "C1", t=370.0, p=100.0,
              everywhere=True),
    SameFluid("C2/C3 near critical", (E2E % "saturation_millikelvin_from_critical", "C2C3"), [0.5, 0.5], "C2",
              t=343.7235, p=50.0),
    SameFluid("CO2/C3 near critical", (E2E % "saturation_near_critical_window", "CO2C3"), [0.3, 0.7], "CO2",
              t=355.4625, p=50.0, px_t=330.0),
    SameFluid("C1/C3 retrograde", (E2E % "saturation_retrograde_binary", "BIN"), [0.5, 0.5], "C1", t=329.0, p=50.0,
              px_t=300.0),
    SameFluid("heavy", (E2E % "saturation_three_phase_at_limit", "HEAVY"), [0.3, 0.3, 0.3, 0.1], "C1", t=400.0,
              p=50.0, everywhere=True),
    SameFluid("gamma oil", (E2E % "charz_gamma_oil", "OIL"), [0.4, 0.1, 0.2, 0.2, 0.1], "C1", t=350.0, p=50.0),
    SameFluid("lean gas SRK", (E2E % "charz_lean_gas", "GAS"), [0.01, 0.02, 0.94, 0.02, 0.01], "CO2", t=190.0,
              p=30.0),
    SameFluid("lumped oil", (E2E % "conversion_changes_the_fluid", "LUMPED"), [0.5, 0.1, 0.2, 0.2], "C1",
              t=353.15, p=50.0),
    SameFluid("C1/C3/NC10", (E2E % "separator_tables", "THREE"), [0.6, 0.3, 0.1], "C1", t=300.0, p=20.0,
              everywhere=True),
    SameFluid("six modified kij", (E2E % "modifications", "KMOD"), [0.5, 0.1, 0.1, 0.1, 0.1, 0.1], "C1", t=350.0,
              p=50.0),
    SameFluid("water/CO2/C1", (E2E % "segregation_ungradable_level", "WATER"), [40, 50, 10], "CO2", t=300.0,
              p=50.0, basis=200.0),
    SameFluid("plus-fraction oil", (E2E % "split_sg_unlike_plus_fraction", "OIL"), [0.5, 0.1, 0.2, 0.1, 0.1], "C1",
              t=350.0, p=50.0, everywhere=True),
    SameFluid("oil with CO2 column", (E2E % "silent_defaults", "OIL"), [0.5, 0.2, 0.3, 0], "CO2", t=350.0, p=50.0),
    SameFluid("weighted lump", (E2E % "lump_without_feed", "WEIGHTED"), [0.5, 0.2, 0.3], "C1", t=350.0, p=50.0),
    SameFluid("CO2/N-C10 0.6 kij 0.1", (E2E % "saturation_from_any_state", "CD"), [0.6, 0.4], "CO2", t=344.0, p=60.0),
    # Binaries, ternaries and a pure component.
    SameFluid("CO2/N-C10 0.9 kij 0.1", CO2_C10, [0.9, 0.1], "CO2", t=300.0, p=60.0),
    SameFluid("C2/C3 PR", six_charz(["C2", "C3"]), [0.543745, 0.456255], "C2", t=330.0, p=40.0),
    SameFluid("C2/C3 RK", six_charz(["C2", "C3"], "RK"), [0.670405, 0.329595], "C2", t=320.0, p=40.0),
    SameFluid("C1/C3", six_charz(["C1", "C3"]), [0.0369909, 0.963009], "C1", t=360.0, p=40.0),
    SameFluid("CO2/C1/C20", library_charz(["CO2", "C1", "N-C20"], [("C1", "CO2", 0.1), ("N-C20", "CO2", 0.1)]),
              [0.3, 0.5, 0.2], [0.3, 1, 0], t=300.0, p=100.0, px_t=173.75),
    SameFluid("two liquids PR", library_charz(None, [("B", "A", 0.5)], table=TWO_LIQUIDS), [0.954317, 0.0456831],
              "A", t=300.0, p=10.0),
    SameFluid("two liquids RK", library_charz(None, [("B", "A", 0.5)], eos="RK", table=TWO_LIQUIDS),
              [0.973051, 0.0269489], "A", t=289.66, p=10.0),
    SameFluid("heavy 0.0539", HEAVY_TABLE, [0.0539, 0.3688, 0.0091, 0.5683], "C1", t=400.0, p=10.0, everywhere=True),
    SameFluid("heavy 0.0392", HEAVY_TABLE, [0.0391577, 0.0955236, 0.462657, 0.402662], "C1", t=300.0, p=50.0,
              everywhere=True),
    SameFluid("CO2/C3", library_charz(["CO2", "C3"]), [0.7, 0.3], "CO2", t=323.41, p=60.0),
    SameFluid("C1/N-C10 near C1", library_charz(["C1", "N-C10"]), [0.3, 0.7], "C1", t=350.0, p=50.0, px_t=190.7),
    SameFluid("N2/C1/C3", library_charz(["N2", "C1", "C3"], [("C1", "N2", 0.025)]), [0.05, 0.75, 0.2], "N2",
              t=250.0, p=50.0),
    SameFluid("C3", library_charz(["C3"]), [1.0], "C3", t=360.0, p=20.0),
]
# Fluids of a few calculations and classes: the heavy oil's corners over random feeds, P-X next to
# near-critical injectants.
SAME_FLUIDS += heavy_random_fluids() + near_critical_px_fluids()

# Fluids of the known differences only.
SAME_KNOWN_FLUIDS = [
    SameFluid("C2/C3 0.00232903 PR", six_charz(["C2", "C3"]), [0.00232903, 0.997671], "C2", t=300.0, p=40.0),
    SameFluid("lean gas SRK 220 K", (E2E % "charz_lean_gas", "GAS"), [0.01, 0.02, 0.94, 0.02, 0.01], t=220.0, p=30.0),
    # The cases of a component at amount 0 that changed the answer.
    SameFluid("C1/NC10 trace", six_charz(["C1", "NC10"]), [0.00172369, 0.99827631], t=312.88, p=8.955),
    SameFluid("oil at 230.41 K", (E2E % "silent_defaults", "OIL"), [0.0126288, 0.499563, 0.459535, 0.0282736],
              t=230.41, p=50.0),
    SameFluid("CO2/C1/C20 242.76 K", library_charz(["CO2", "C1", "N-C20"], [("C1", "CO2", 0.1), ("N-C20", "CO2", 0.1)]),
              [0.3, 0.5, 0.2], t=242.76, p=100.0, stages=[224.5, 216.9, 61.52, 12.0], basis=269.4),
    SameFluid("two liquids SRK kij 0.1", library_charz(None, [("B", "A", 0.1)], eos="SRK", table=TWO_LIQUIDS), [1.0, 2.0],
              t=300.0, p=10.0),
    SameFluid("two liquids PR kij 0.1", library_charz(None, [("B", "A", 0.1)], table=TWO_LIQUIDS), [1.0, 2.0],
              t=300.0, p=10.0),
    SameFluid("two liquids RK kij 0.1", library_charz(None, [("B", "A", 0.1)], eos="RK", table=TWO_LIQUIDS), [1.0, 2.0],
              t=300.0, p=10.0),
    SameFluid("water/CO2/C1 PR", library_charz(["H2O", "CO2", "C1"], [("CO2", "H2O", 0.2), ("C1", "H2O", 0.5),
                                                                     ("C1", "CO2", 0.1)]),
              [0.693905, 0.27978, 0.0263152], t=350.0, p=100.0),
]

N2_ABSENT = {"MW": 28.014, "TC": 126.2, "PC": 33.98, "AF": 0.037}
HEAVY_ABSENT = {"MW": 248.63, "TC": 597.1, "PC": 25.06, "AF": 0.7089}
PSEUDO_ABSENT = {"MW": 100.0, "TC": 500.0, "PC": 30.0, "AF": 0.3}

# The cases that gave another answer in another writing (fluid, calculation, class, writing), by
# the cause found. The full mode runs them with the others and reports each open or mended; a
# mended one belongs in SAME_SAMPLE_MENDED.
SAME_KNOWN_DIFFERENCES = [
    # A liquid-liquid critical point (279.436 K, 198.991 bar) found in one component order and
    # unit only.
    ("CO2/N-C10 0.9 kij 0.1", "P-T", "order", Writing("order", order=[1, 0])),
    ("CO2/N-C10 0.9 kij 0.1", "P-T", "units", Writing("units", t_unit="F", p_unit="psia")),
    # The critical point of a nearly pure fluid found in F and kPa only.
    ("C2/C3 0.00232903 PR", "P-T", "units", Writing("units", t_unit="F", p_unit="kPa")),
    # A cricondenbar below the envelope's own critical pressure in one writing.
    ("C2/C3 RK", "P-T", "units", Writing("units", t_unit="F", p_unit="bar")),
    ("C2/C3 RK", "P-T", "order", Writing("order", order=[1, 0])),
    # Corners and critical points of two liquids or a second liquid decided by the writing.
    ("two liquids PR", "P-T", "order", Writing("order", order=[1, 0])),
    ("two liquids PR", "P-T", "scale", Writing("scale", scale=0.37)),
    ("condensate", "P-T", "units", Writing("units", t_unit="C", p_unit="MPa")),
    ("two liquids RK", "P-X", "order", Writing("order", order=[1, 0])),
    ("two liquids PR", "P-X", "split", Writing("split", split=1)),
    # A saturation search on a feed that is two liquids.
    ("two liquids RK", "SATP", "split", Writing("split", split=0)),
    ("two liquids RK", "CCE", "split", Writing("split", split=0)),
    # A P-X trace complete in one writing, stopped in the other ("the walk came back to a state
    # from which it had gone on before").
    ("CO2/C3", "P-X", "split", Writing("split", split=0)),
    ("CO2/C3 near critical", "P-X", "order", Writing("order", order=[1, 0])),
    ("CO2/C1/C20", "P-X", "units", Writing("units", t_unit="F", p_unit="psia")),
    # A P-X row printed twice in one writing; rows on the grid of fractions in one writing only.
    ("CO2/C3", "P-X", "order", Writing("order", order=[1, 0])),
    ("CO2/C1/C20", "P-X", "split", Writing("split", split=0, last=True)),
    ("CO2/C1/C20", "P-X", "order", Writing("order", order=[0, 2, 1])),
    # The grid rows of the water-liquid line past a corner in one writing only (mended: a boundary
    # followed between two grid mixtures that runs out of steps ends as one that stalls, which
    # rounding decided between; in the sample).
    ("water/C1/N-C10", "P-X", "order", Writing("order", order=[1, 0, 2])),
    # A saturation row of the pure injectant where it has none (methane at 400 K), whose
    # pressure depends on the writing.
    ("heavy", "P-X", "order", Writing("order", order=[3, 0, 2, 1])),
    # Kmin/Kmax of the pure injectant written as two copies.
    ("CO2/N-C10 0.9 kij 0.1", "P-X", "split", Writing("split", split=0, last=True)),
    # The convergence pressure's phases, where the approach stopped short of identical phases
    # (mended: the state shown is solved for at a fixed span of ln K; in the sample).
    ("six PR", "CONP", "order", Writing("order", order=[3, 4, 1, 2, 5, 0])),
    # A trace in atm that does not see the top of its range, then stops.
    ("water/CO2/C1 RK", "P-T", "units", Writing("units", t_unit="R", p_unit="atm")),
    # A failed saturation search that shows the feed as the liquid in one order, as the vapour
    # in another.
    ("lean gas SRK 220 K", "SATP", "order", Writing("order", order=[1, 3, 4, 2, 0])),
    # A component at amount 0 that kept a Rachford-Rice pole open: the negative flash's vapour
    # 94 % nitrogen; the convergence pressure on nitrogen's pole (583 bar, both phases 78 % N2).
    ("C1/NC10 trace", "FLASH", "absent",
     Writing("absent", absent=AbsentComponent("N2", 2, N2_ABSENT, {"C1": 0.025, "NC10": 0.11}))),
    ("oil at 230.41 K", "CONP", "absent",
     Writing("absent", absent=AbsentComponent("N2", 4, N2_ABSENT, {"C1": 0.0, "C3": 0.0, "C7+": 0.0, "CO2": 0.0}))),
    # A heavy component at amount 0 that made every stage of an expansion one phase, and changed
    # a depletion.
    ("CO2/C1/C20 242.76 K", "CCE", "absent",
     Writing("absent", absent=AbsentComponent("F1", 0, HEAVY_ABSENT, {"CO2": 0.0106, "C1": 0.0521, "N-C20": 0.052}))),
    ("C1/NC4/NC10", "CVD", "absent",
     Writing("absent", absent=AbsentComponent("N2", 2, N2_ABSENT, {"C1": 0.0347, "NC4": 0.1228, "NC10": 0.0599}))),
    # Critical points and a branch found only with a component at amount 0 (the deck without it
    # now finds them too).
    ("two liquids SRK kij 0.1", "P-T", "absent",
     Writing("absent", absent=AbsentComponent("F1", 2, PSEUDO_ABSENT, {"A": 0.05, "B": 0.06}))),
    ("two liquids PR kij 0.1", "P-T", "absent",
     Writing("absent", absent=AbsentComponent("F1", 2, PSEUDO_ABSENT, {"A": 0.05, "B": 0.06}))),
    ("water/CO2/C1 PR", "P-T", "absent",
     Writing("absent", absent=AbsentComponent("N2", 3, N2_ABSENT, {"H2O": 0.3, "CO2": 0.1, "C1": 0.03}))),
    # A critical point reached by following the boundary from a dew and a bubble point beside it,
    # whose solves stalled in rounding above their tolerance, so that the last bit of the feed
    # decided it (mended: such a solve has converged; in the sample).
    ("two liquids RK kij 0.1", "P-T", "scale", Writing("scale", scale=100.0)),
    ("two liquids PR kij 0.1", "P-T", "split", Writing("split", split=1, scale=1e6)),
    ("two liquids SRK kij 0.1", "P-T", "split", Writing("split", split=0, scale=100.0)),
    # A liquid-liquid corner of the heavy oil's P-T envelope lost (the trace stops "Doubtful", or
    # ends short of its last grid rows, or qualifies its cricondenbar otherwise) with a component
    # at amount 0 just before the last one: the place among all components equal to the number
    # of present ones, where an index among the present components read the full list (mended: the
    # bubble points' check against a liquid lean in the largest component reads the solver's own
    # components; heavy 0.0392 in the sample). More feeds in HEAVY_CORNERS_LOST.
    ("heavy 0.0392", "P-T", "absent", Writing("absent", absent=AbsentComponent("N2", 3, *N2_PLAIN[1:]))),
    # The same just before the last of the plus-fraction oil's five components: the cricondenbar
    # no longer qualified by the temperature above which it holds (mended as above).
    ("plus-fraction oil", "P-T", "absent", Writing("absent", absent=AbsentComponent("N2", 4, *N2_PLAIN[1:]))),
    # Methane into the six-component oil: carbon dioxide at amount 0 in both mixtures, at any
    # place, lost the corner where the methane-rich liquid's nose meets the heavy liquid's dew
    # line (0.000124887 mole fraction feed, 46.0588 bar at 190.64 K) (mended: the K-values of a
    # state next to the nose are read by the curve's own components; 190.640 K in the sample).
    ("six oil, C1, 190.640 K", "P-X", "absent", Writing("absent", absent=AbsentComponent("CO2", 6, *CO2_PLAIN[1:]))),
    ("six oil, C1, 190.635 K", "P-X", "absent", Writing("absent", absent=AbsentComponent("CO2", 0, *CO2_PLAIN[1:]))),
    # CO2 into the six-component oil 0.05 K above its critical temperature: with hydrogen sulphide
    # at amount 0 the walk placed its rows next to the critical point otherwise (mended: next to
    # a critical point a followed boundary's step settles where its Newton steps stall).
    ("six oil, CO2 last, 304.18 K", "P-X", "absent",
     Writing("absent", absent=AbsentComponent("H2S", 2, {"MW": 34.08, "TC": 373.2, "PC": 89.63, "AF": 0.09},
                                              {"C1": 0.009, "C2": 0.0103, "C3": 0.007, "NC4": 0.0627, "NC5": 0.147,
                                               "NC10": 0.0643, "CO2": 0.1141}))),
    # A nitrogen-like component at amount 0 that the dilution of a single-phase last contact added
    # to the mixture as the lightest component by vapour pressure: the vaporizing scan of methane
    # into the ternary oil found the contacts at 254.85 bar immiscible (4.5e-6) and took one more
    # pressure (mended: the miscibility commands choose their components once, from the feed and
    # the injection gases; in the sample).
    ("C1/NC4/NC10", "MMP", "absent",
     Writing("absent", absent=AbsentComponent("N2", 2, N2_ABSENT, {"C1": 0.0347, "NC4": 0.1228, "NC10": 0.0599}))),
]
# The random feeds of the heavy oil (equation of state, feed) whose corner was lost as above.
HEAVY_CORNERS_LOST = [("PR", 2), ("PR", 7), ("PR", 8), ("SRK", 3), ("SRK", 4), ("SRK", 5), ("SRK", 8), ("SRK", 9),
                      ("RK", 1), ("RK", 4), ("RK", 5), ("RK", 6), ("RK", 8), ("RK", 10)]
SAME_KNOWN_DIFFERENCES += [("heavy %s feed %d" % feed, "P-T", "absent",
                            Writing("absent", absent=AbsentComponent("N2", 3, *N2_PLAIN[1:])))
                           for feed in HEAVY_CORNERS_LOST]
# P-X next to a near-critical injectant whose own component the feed holds at amount 0 (oil,
# listed first or last, temperature): with it at 1e-12 the P18 oil's trace lost its critical
# point next to the injectant (304.14 K) or found one that the feed with it at 0 lost (304.16 K)
# (mended: the stall's mirror image next to the critical point settles where its Newton steps
# stall), and rows of the gas's grid within 1 % of its critical point (Kmin/Kmax above 0.99)
# differed, beyond the 1e-5 of the other writings at 304.23 K, by 1e-6 to 1e-5 of themselves at
# the others: the phases of a saturation point that close to a critical point are solved no better
# (mended in the comparison: NEAR_CRITICAL_RELATIVE; 304.23 K, CO2 first, in the sample).
NEAR_CRITICAL_TRACE_AMOUNT = [("P18 oil", "first", "304.14"), ("P18 oil", "last", "304.14"),
                              ("P18 oil", "last", "304.16"), ("gas", "first", "304.15"), ("gas", "first", "304.20"),
                              ("gas", "first", "304.23"), ("gas", "last", "304.20"), ("gas", "last", "304.23")]
OIL_SIZES = {oil: len(names) for oil, names, _ in NEAR_CRITICAL_OILS}
SAME_KNOWN_DIFFERENCES += [("%s, CO2 %s, %s K" % (oil, place, t), "P-X", TRACE_CLASS,
                            Writing(TRACE_CLASS, trace=0 if place == "first" else OIL_SIZES[oil]))
                           for oil, place, t in NEAR_CRITICAL_TRACE_AMOUNT]


def same_known_cases():
    fluids = {f.name: f for f in SAME_FLUIDS + SAME_KNOWN_FLUIDS}
    return [SameCase(fluids[name], calc, cls, w, "known") for name, calc, cls, w in SAME_KNOWN_DIFFERENCES]



# The test suite's fixed sample: each calculation on three fluids, two classes of writing on each,
# so that every calculation meets every class (about 10 processor seconds in debug), the
# component at amount 0 where it once changed the answer (on a fourth fluid where none of the
# three was such a case), and the known differences named in SAME_SAMPLE_MENDED (fluid,
# calculation, class) once they are mended.
SAME_SAMPLE = {
    "FLASH": [("water/C1/N-C10", "units", "split", "absent"), ("reservoir oil", "order", "scale"),
              ("two liquids PR", "order", "split")],
    "SATP": [("CO2/N-C10 0.9 kij 0.1", "units", "order"), ("C2/C3 near critical", "scale", "split", "absent"),
             ("gamma-split oil", "units", "split")],
    "DEWP": [("lean gas", "units", "split"), ("condensate", "order", "scale"),
             ("CO2/C3 near critical", "units", "order", "absent")],
    "CONP": [("CO2/N-C10 0.9 kij 0.1", "units", "split", "absent"), ("water/CO2/C1", "units", "split"),
             ("C2/C3 near critical", "order", "scale")],
    "P-T": [("six PR", "units", "order"), ("CO2/C3 near critical", "scale", "split"),
            ("C1/C3 retrograde", "units", "split"), ("plus-fraction oil", "absent"), ("N2/C1/C3", "absent")],
    "P-X": [("six PR", "units", "split"), ("C1-C4 near C1", "order", "scale"), ("C1/C3/NC10", "units", "order"),
            ("oil with CO2", "absent")],
    "CCE": [("reservoir oil", "units", "scale"), ("condensate", "order", "split"),
            ("water/CO2/C1 RK", "units", "split"), ("C2/C3 near critical", "absent")],
    "CVD": [("condensate", "units", "order"), ("gamma oil", "scale", "split"),
            ("C1/C3 retrograde", "order", "split"), ("C2/C3 near critical", "absent")],
    "MCM": [("C1/NC4/NC10", "absent")],
}


# Every mended one but the CCE of the two liquids, whose every writing now finds no saturation
# pressure (compared by its messages; no pressure of it is left to compare), and the trace of
# water, carbon dioxide and methane, two seconds in the debug build (tests/envelope/
# env_pt_absent_test.cpp traces it with the component at amount 0); of the P-T envelopes changed
# by a component at amount 0 just before the last one the sample takes the heavy oil's first feed
# only, and of the near-critical P-X traces the gas with CO2 at a trace and the six-component oil
# with CO2 absent next to methane's critical temperature (the full mode runs the others).
SAME_SAMPLE_TAKEN = [("gas, CO2 first, 304.23 K", "P-X", TRACE_CLASS), ("six oil, C1, 190.640 K", "P-X", "absent")]
SAME_SAMPLE_LEFT_OUT = [("two liquids RK", "CCE", "split"), ("water/CO2/C1 PR", "P-T", "absent")] + [
    (name, calc, cls) for name, calc, cls, _ in SAME_KNOWN_DIFFERENCES
    if name.startswith(("heavy PR ", "heavy SRK ", "heavy RK ", "gas, CO2 ", "P18 oil, CO2 ", "six oil, ",
                        "plus-fraction oil")) and (name, calc, cls) not in SAME_SAMPLE_TAKEN]
SAME_SAMPLE_MENDED = [(name, calc, cls) for name, calc, cls, _ in SAME_KNOWN_DIFFERENCES
                      if (name, calc, cls) not in SAME_SAMPLE_LEFT_OUT]


# ---- P-X relations over random decks (--mode px-relations)
#
# Random P-X decks: a feed of one to six components of PX_TABLE (a pure component now and then), an
# injection gas (pure CO2, ethane, methane or nitrogen, or a lean mix), random interaction
# parameters (a third of them 0) under PR, PR77, SRK or RK, at a temperature within 2 K above a pure
# injectant's critical temperature or away from it (below the feed's heaviest critical temperature,
# so that the envelope exists). Each deck is compared with three writings of the same mixtures:
# class 1e-12 (a component that the gas holds and the feed does not, the pure injectant's own as a
# rule, at 1e-12 of the feed instead of 0), the component order reversed (table rows, amounts and
# interaction parameters together) and one component as two copies sharing its amount. Every class
# is held to the printed digits (see same_mixture): special lines, verdicts and messages; the rows on
# the trace's grid, and the rows between that both traces print at the same mixture (mixture_rows_
# difference); two printed numbers agree when they differ by no more than the sum of their two
# roundings (half a unit of the last digit each: both may be roundings of one value) and
# TRACE_RELATIVE of their size; the phase columns of rows next to a critical point to
# NEAR_CRITICAL_RELATIVE, and in class 1e-12 the Kmin/Kmax of the row at injectant fraction 0 left
# out (see mask_pure_feed_spread).

# Component constants (MW, Tc K, Pc bar, acentric factor): the library's light ends and normal
# paraffins, and a C20-like pseudo-component.
PX_TABLE = {"N2": (28.014, 126.2, 33.98, 0.037), "CO2": (44.01, 304.12, 73.74, 0.225),
            "H2S": (34.08, 373.2, 89.63, 0.09), "C1": (16.043, 190.56, 45.99, 0.011),
            "C2": (30.07, 305.32, 48.72, 0.099), "C3": (44.097, 369.83, 42.48, 0.152),
            "NC4": (58.123, 425.12, 37.96, 0.2), "NC5": (72.15, 469.7, 33.7, 0.252),
            "NC7": (100.204, 540.2, 27.4, 0.35), "NC10": (142.285, 617.7, 21.1, 0.49),
            "NC12": (170.338, 658.0, 18.2, 0.576), "NC16": (226.446, 723.0, 14.0, 0.718),
            "C20P": (275.0, 768.0, 11.6, 0.907)}
PX_EOS = ["PR", "PR77", "SRK", "RK"]
# Pure injectants (with their weights) and lean mixes: (name, {component: amount range}).
PX_PURE = [("CO2", 4), ("C2", 3), ("C1", 2), ("N2", 1)]
PX_MIXES = [("lean gas", {"C1": (0.80, 0.95), "C2": (0.03, 0.12), "C3": (0.0, 0.05)}),
            ("impure CO2", {"CO2": (0.85, 0.97), "N2": (0.0, 0.08), "C1": (0.0, 0.08)}),
            ("flue gas", {"N2": (0.80, 0.90), "CO2": (0.10, 0.20)})]
PX_NEAR = 2.0  # K above a pure injectant's critical temperature
PX_SEED = 73
PX_CASES = 500
PX_CLASSES = [TRACE_CLASS, "order", "split"]


def cubic_ln_phi(eos, rows, kij, t, p_bar, x):
    """(Z, ln phi) of the composition x on each real root of the cubic (PR, PR77, SRK or RK; rows
    of (Tc K, Pc bar, omega); kij a full matrix), in double precision: the screen of the random
    decks, independent of the program."""
    r = 8.31446261815324
    p = p_bar * 1e5
    if eos in ("PR", "PR77"):
        oa, ob, d1, d2 = 0.45723553, 0.07779607, 1 + math.sqrt(2), 1 - math.sqrt(2)
    else:
        oa, ob, d1, d2 = 0.42748023, 0.08664035, 1.0, 0.0
    a, b = [], []
    for tc, pc, w in rows:
        if eos == "RK":
            alpha = (t / tc) ** -0.5
        else:
            m = (0.48 + 1.574 * w - 0.176 * w * w if eos == "SRK" else
                 0.379642 + 1.48503 * w - 0.164423 * w * w + 0.016666 * w ** 3 if eos == "PR" and w > 0.49 else
                 0.37464 + 1.54226 * w - 0.26992 * w * w)
            alpha = (1 + m * (1 - math.sqrt(t / tc))) ** 2
        a.append(oa * (r * tc) ** 2 / (pc * 1e5) * alpha)
        b.append(ob * r * tc / (pc * 1e5))
    n = range(len(x))
    aij = [[math.sqrt(a[i] * a[j]) * (1 - kij[i][j]) for j in n] for i in n]
    sums = [sum(x[j] * aij[i][j] for j in n) for i in n]
    am, bm = sum(x[i] * sums[i] for i in n), sum(x[i] * b[i] for i in n)
    big_a, big_b = am * p / (r * t) ** 2, bm * p / (r * t)
    # Z^3 + c2 Z^2 + c1 Z + c0 = 0 for the generic two-parameter cubic.
    u, w_ = d1 + d2, d1 * d2
    c2 = (u - 1) * big_b - 1
    c1 = big_a + (w_ - u) * big_b * big_b - u * big_b
    c0 = -(big_a * big_b + w_ * big_b * big_b * (big_b + 1))
    q, rr = (3 * c1 - c2 * c2) / 9, (9 * c2 * c1 - 27 * c0 - 2 * c2 ** 3) / 54
    disc = q ** 3 + rr * rr
    if disc > 0:
        sq = math.sqrt(disc)
        roots = [math.copysign(abs(rr + sq) ** (1 / 3), rr + sq) + math.copysign(abs(rr - sq) ** (1 / 3), rr - sq)
                 - c2 / 3]
    else:
        theta = math.acos(max(-1.0, min(1.0, rr / math.sqrt(-q ** 3))))
        roots = [2 * math.sqrt(-q) * math.cos((theta + 2 * math.pi * k) / 3) - c2 / 3 for k in range(3)]
    found = []
    for z in sorted(v for v in roots if v > big_b):
        log_term = math.log((z + d1 * big_b) / (z + d2 * big_b)) / (big_b * (d1 - d2))
        found.append((z, [b[i] / bm * (z - 1) - math.log(z - big_b)
                          - big_a * (2 * sums[i] / am - b[i] / bm) * log_term for i in n]))
    return found


def cubic_unstable(eos, rows, kij, t, p_bar, z):
    """Whether the phase z splits at (t, p_bar): a negative tangent-plane distance from a vapour-
    or liquid-like Wilson trial, or a trial of its heaviest component (successive substitution)."""
    present = [i for i in range(len(z)) if z[i] > 0]
    roots = cubic_ln_phi(eos, rows, kij, t, p_bar, z)
    if not roots:
        return False
    # The root of least Gibbs energy.
    lz = min(roots, key=lambda root: sum(z[i] * root[1][i] for i in present))[1]
    d = [math.log(z[i]) + lz[i] if z[i] > 0 else 0.0 for i in range(len(z))]
    wilson = [pc / p_bar * math.exp(5.373 * (1 + w) * (1 - tc / t)) for tc, pc, w in rows]
    heaviest = max(present, key=lambda i: rows[i][0])
    trials = [[z[i] * wilson[i] for i in range(len(z))], [z[i] / wilson[i] for i in range(len(z))],
              [1.0 if i == heaviest else 1e-10 * z[i] for i in range(len(z))]]
    for trial in trials:
        w_ = [trial[i] if z[i] > 0 else 0.0 for i in range(len(z))]
        for _ in range(60):
            total = sum(w_)
            if not total > 0 or not math.isfinite(total):
                break
            x = [v / total for v in w_]
            roots = cubic_ln_phi(eos, rows, kij, t, p_bar, x)
            if not roots:
                break
            lx = min(roots, key=lambda root: sum(x[i] * root[1][i] for i in present))[1]
            tm = 1 + sum(w_[i] * (math.log(w_[i]) + lx[i] - d[i] - 1) for i in present if w_[i] > 0)
            if tm < -1e-8:
                return True
            w_ = [math.exp(min(d[i] - lx[i], 300.0)) if z[i] > 0 else 0.0 for i in range(len(z))]
    return False


def envelope_likely(charz, feed, inj, t):
    """Whether some mixture of the trace (the feed, and 10, 50 and 90 % of the gas) splits at some
    pressure from 1 to 1000 bar (cubic_unstable): the envelope exists at t."""
    rows = [(v[1], v[2], v[3]) for _, v in charz.rows]
    names = charz.names()
    kij = [[charz.bips.get((a, b), 0.0) for b in names] for a in names]
    total = sum(feed)
    for f in (1.0, 0.9, 0.5, 0.1):
        z = [f * a / total + (1 - f) * g for a, g in zip(feed, inj)]
        for k in range(25):
            if cubic_unstable(charz.eos, rows, kij, t, 10 ** (k / 8.0), z):
                return True
    return False


def px_random_deck(rng, index):
    """A random P-X deck as a SameFluid (see above), drawn with rng (again, up to 20 times, while
    no mixture of its trace splits: envelope_likely); its name holds `index`."""
    for _ in range(20):
        fluid = px_draw_deck(rng, index)
        if envelope_likely(fluid.source, fluid.feed, fluid.inj, fluid.px_t):
            break
    return fluid


def px_draw_deck(rng, index):
    """One draw of a random P-X deck (see px_random_deck)."""
    eos = rng.choice(PX_EOS)
    if rng.random() < 0.75:
        inj_name = rng.choices([n for n, _ in PX_PURE], [w for _, w in PX_PURE])[0]
        gas = {inj_name: 1.0}
    else:
        inj_name, ranges = rng.choice(PX_MIXES)
        gas = {c: rng.uniform(*r) for c, r in ranges.items()}
        gas = {c: round(v / sum(gas.values()), 4) for c, v in gas.items()}
        gas = {c: v for c, v in gas.items() if v > 0}
    pure = len(gas) == 1
    near = pure and rng.random() < 0.5
    tc = PX_TABLE[inj_name][1] if pure else None
    # The feed: a pure component one deck in six, else 2 to 6 components; it holds the gas's
    # components one deck in four (no 1e-12 writing then, unless the gas has one it lacks).
    others = [c for c in PX_TABLE if c not in gas]
    heavy = [c for c in others if PX_TABLE[c][1] > (tc + PX_NEAR if near else 300.0) + 20.0]
    size = 1 if rng.random() < 1.0 / 6 else rng.randint(2, 6)
    comps = [rng.choice(heavy)]
    pool = others + (list(gas) if rng.random() < 0.25 else [])
    comps += rng.sample([c for c in pool if c not in comps], min(size - 1, len(pool) - 1))
    amounts = {c: round(rng.uniform(0.02, 1.0), 4) for c in comps}
    if size > 2 and "C1" in amounts and rng.random() < 0.4:
        amounts["C1"] = round(rng.uniform(2.0, 8.0), 4)  # a gas or a volatile oil
    total = sum(amounts.values())
    amounts = {c: float("%.6g" % (v / total)) for c, v in amounts.items()}
    # The temperature: within PX_NEAR above the pure injectant's critical temperature, or away from
    # it below the feed's heaviest critical temperature.
    top = max(PX_TABLE[c][1] for c in comps)
    if near:
        t = round(tc + rng.uniform(0.01, PX_NEAR), 2)
    else:
        while True:
            t = round(rng.uniform(min(250.0, top - 40.0), min(450.0, top - 20.0)), 2)
            if tc is None or abs(t - tc) > PX_NEAR:
                break
    names = list(dict.fromkeys(comps + list(gas)))
    rng.shuffle(names)
    bips = {}
    for i, a in enumerate(names):
        for b in names[:i]:
            k = 0.0 if rng.random() < 1.0 / 3 else round(rng.uniform(0.0, 0.15), 4)
            if k:
                bips[(a, b)] = bips[(b, a)] = k
    charz = Charz(eos, ["MW", "TC", "PC", "AF"], [(n, list(PX_TABLE[n])) for n in names], bips)
    feed = [amounts.get(n, 0.0) for n in names]
    inj = [gas.get(n, 0.0) for n in names]
    band = ("within %g K above %s's Tc" % (PX_NEAR, inj_name)) if near else "away (%s)" % (
        "pure " + inj_name if pure else inj_name)
    note = "%s, %s into %s at %.2f K" % (eos, inj_name if pure else "%s %s" % (inj_name, " ".join(
        "%s %g" % kv for kv in gas.items())), " ".join("%s %g" % (c, amounts[c]) for c in comps), t)
    return SameFluid("px %d" % index, charz, feed, inj, t=t, p=50.0, calcs=["P-X"], classes=PX_CLASSES,
                     strict=True, note=note, band=band)


def px_writings(rng, fluid):
    """[(class, writing)] of a deck's relations: class 1e-12 where the gas holds a component the
    feed does not (the pure injectant's own, or one of a mix's drawn), the order reversed and a
    component (of the feed or the gas) as two copies, the copy next to it or last."""
    n = len(fluid.feed)
    found = []
    zero = [i for i in range(n) if fluid.feed[i] == 0 and fluid.inj[i] > 0]
    if zero:
        found.append((TRACE_CLASS, Writing(TRACE_CLASS, trace=rng.choice(zero))))
    found.append(("order", Writing("order", order=list(range(n))[::-1])))
    present = [i for i in range(n) if fluid.feed[i] > 0 or fluid.inj[i] > 0]
    found.append(("split", Writing("split", split=rng.choice(present), last=rng.random() < 0.5)))
    return found


def px_relation_cases(count, seed, picks=None):
    """The cases of `count` random decks drawn from `seed` (or of the decks numbered in picks),
    each deck from a generator of its own, so that one is drawn without those before it."""
    cases = []
    for index in (range(1, count + 1) if picks is None else sorted(picks)):
        fluid = px_random_deck(random.Random("px deck %d|%d" % (seed, index)), index)
        writings = px_writings(random.Random("px writing %d|%d" % (seed, index)), fluid)
        cases += [SameCase(fluid, "P-X", cls, w) for cls, w in writings if picks is None or cls in picks[index]]
    return cases


# The test suite's share (in same-mixture-sample): decks of the fixed seed that agree in every
# relation on the program of this writing and cost a few tenths of a second each in the debug
# build, with the relations taken: {deck number: classes}. Methane 0.45 K above its critical
# temperature into pure CO2 (class 1e-12 on a pure feed, and copies), CO2 1.05 K above its
# critical temperature into an oil that holds some (copies), impure CO2's nitrogen at 1e-12 of an
# oil's feed, and ethane into propane and hexadecane at 301.58 K (order).
PX_SAMPLE = {2: ("order",), 5: (TRACE_CLASS, "split"), 7: ("split",), 11: (TRACE_CLASS,)}


def same_mixture_sample():
    fluids = {f.name: f for f in SAME_FLUIDS}
    cases = [SameCase(fluids[name], calc, cls) for calc, picks in SAME_SAMPLE.items()
             for name, *classes in picks for cls in classes]
    cases += [c for c in same_known_cases() if c.key()[:3] in SAME_SAMPLE_MENDED]
    cases += shift_sample()
    cases += px_relation_cases(0, PX_SEED, PX_SAMPLE)
    missing = ({(calc, cls) for calc in SAME_CALCULATIONS for cls in SAME_CLASSES if runs_in(calc, cls)}
               - {(c.calc, c.cls) for c in cases})
    if missing:
        raise SystemExit("the sample never runs " + ", ".join("%s in %s" % pair for pair in sorted(missing)))
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=str(ROOT / "build" / "asan" / "torquinal"))
    parser.add_argument("--timing-program", default=None,
                        help="a build without the sanitizers (e.g. build/release/torquinal) that runs a deck "
                             "again when it is slow or hangs under --program; the run is a finding only if "
                             "it is slow or hangs there too")
    parser.add_argument("--mode", choices=["mutate", "generate", "sample", "issue31", "stress", "smoke", "replay",
                                           "coverage", "fleeting", "handoff", "history", "history-sample",
                                           "same-mixture", "same-mixture-sample", "px-relations",
                                           "px-relations-sample"],
                        default="mutate")
    parser.add_argument("--cases", type=int, default=None, help="decks to run (default 2000; sample: %d)" % SAMPLE_CASES)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=30.0,
                        help="processor seconds (or ten times as many in wall time) before a run counts as a hang")
    parser.add_argument("--slow", type=float, default=10.0,
                        help="processor seconds above which a run is reported slow")
    parser.add_argument("--out", default=None, help="folder for failing decks (default: a new temporary one)")
    parser.add_argument("--argv", default=None, help="replay: the program's arguments (default: input.dat out.out)")
    parser.add_argument("--variants", type=int, default=1,
                        help="same-mixture: writings of each class per fluid and calculation")
    parser.add_argument("--only", default=None,
                        help="same-mixture: only the cases whose \"fluid | calculation | class | variant\" matches "
                             "(the variant of a known difference is \"known\")")
    parser.add_argument("decks", nargs="*", help="decks to replay")
    args = parser.parse_args()
    global TIMING_PROGRAM
    if args.timing_program:
        TIMING_PROGRAM = str(Path(args.timing_program).resolve())
    if args.cases is None:
        args.cases = {"sample": SAMPLE_CASES, "px-relations": PX_CASES}.get(args.mode, 2000)

    if args.mode == "coverage":
        sys.exit(grammar_coverage(args.cases, args.seed if args.seed is not None else 1))

    program = str(Path(args.program).resolve())
    if not os.access(program, os.X_OK):
        sys.exit("no program at " + program)

    if args.mode == "replay":
        bad = 0
        for deck in args.decks:
            path = Path(deck).resolve()
            seed = Seed(deck, read_latin1(path), path.parent)
            argv = args.argv.split() if args.argv else None
            if argv is None and (path.parent / "argv").is_file():
                argv = (path.parent / "argv").read_text().split()
            setup = Setup("replay", argv)
            result = run_case(program, seed, seed.text, args.timeout, args.slow, setup=setup)
            print("%s: %s" % (deck, result.kind and "%s: %s%s" % (result.kind, result.signature,
                                                                     like_note(result.like)) or "sound"))
            if result.kind:
                bad += 1
                print(result.log)
        sys.exit(1 if bad else 0)

    if args.mode in ("history", "history-sample"):
        keep_dir = Path(args.out) if args.out else None
        sys.exit(1 if history(program, args, keep_dir, args.mode == "history-sample") else 0)

    if args.mode in ("same-mixture", "same-mixture-sample", "px-relations", "px-relations-sample"):
        keep_dir = Path(args.out) if args.out else None
        if args.mode == "same-mixture-sample":
            cases = same_mixture_sample()
        elif args.mode == "px-relations":
            seed_value = args.seed if args.seed is not None else PX_SEED
            print("P-X relations: %d random decks, seed %d" % (args.cases, seed_value), flush=True)
            cases = px_relation_cases(args.cases, seed_value)
        elif args.mode == "px-relations-sample":
            cases = px_relation_cases(0, PX_SEED, PX_SAMPLE)
        else:
            cases = (shift_known(same_mixture_cases(SAME_FLUIDS, SAME_CLASSES + TRACE_CLASSES + SHIFT_CLASSES,
                                                    args.variants))
                     + same_known_cases())
        if args.only:
            cases = [c for c in cases if re.search(args.only, "%s | %s | %s | %s" % c.key())]
        sys.exit(1 if same_mixture(program, args, keep_dir, cases) else 0)

    keep_dir = Path(args.out) if args.out else Path(tempfile.mkdtemp(prefix="fuzz_failures_"))
    keep_dir.mkdir(parents=True, exist_ok=True)
    if args.mode not in ("smoke", "sample"):
        # A private copy, so that a rebuild during a long campaign does not disturb it.
        copy = keep_dir / "program"
        shutil.copy2(program, copy)
        program = str(copy)
    fixed = {"smoke": 1, "sample": SAMPLE_SEED}
    seed_value = args.seed if args.seed is not None else fixed.get(args.mode, random.randrange(1 << 30))
    print("program %s, random seed %d, failures kept in %s" % (program, seed_value, keep_dir), flush=True)
    rng = random.Random(seed_value)
    seeds = load_seeds()

    if args.mode == "smoke":
        # A few seconds: one deck of each hard fluid and a handful of mutations. Only hangs
        # count, not slow runs: the test suite may run beside other tests on a loaded machine.
        args.slow = float("inf")
        jobs = list(mutate_jobs(seeds, min(args.cases, 24), rng))
        for name, text in list(stress_decks())[::40]:
            jobs.append(("stress " + name, None, text, PLAIN))
    elif args.mode == "stress":
        jobs = stress_jobs()
    elif args.mode == "sample":
        # The test suite's share: the cheap repros of issue 31, which must stay mended, and
        # generated decks; only hangs count, not slow runs, as for the smoke test.
        args.slow = float("inf")
        generated = list(generate_jobs(seeds, args.cases, rng, SAMPLE_COMMANDS))
        missing = families_missing(generated)
        if missing:
            sys.exit("the sample never uses the command families " + ", ".join(missing))
        jobs = itertools.chain(repro_jobs(costly=False), generated,
                               fleeting_jobs(SAMPLE_FLEETING, random.Random(seed_value + 1)),
                               handoff_jobs(SAMPLE_HANDOFF, random.Random(seed_value + 2)))
    elif args.mode == "issue31":
        jobs = repro_jobs(costly=True)
    elif args.mode == "generate":
        fleeting = args.cases // FLEETING_SHARE
        handoff = args.cases // HANDOFF_SHARE
        jobs = itertools.chain(generate_jobs(seeds, args.cases - fleeting - handoff, rng),
                               fleeting_jobs(fleeting, random.Random(seed_value + 1)),
                               handoff_jobs(handoff, random.Random(seed_value + 2)))
    elif args.mode == "fleeting":
        jobs = fleeting_jobs(args.cases, rng)
    elif args.mode == "handoff":
        jobs = handoff_jobs(args.cases, rng)
    else:
        jobs = mutate_jobs(seeds, args.cases, rng)
    failures = campaign(program, jobs, args, keep_dir)
    if args.mode in ("sample", "issue31"):
        open_labels = {label for _, label, _ in failures.values()}
        for label, _, _, _ in repro_jobs(costly=args.mode == "issue31"):
            print("%-8s %s" % ("open" if label in open_labels else "mended", label))
    if not failures and not args.out:
        shutil.rmtree(keep_dir, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
