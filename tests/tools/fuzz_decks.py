#!/usr/bin/env python3
"""Robustness fuzzing of the torquinal program with mutated and generated input decks.

Every case runs the program (best an AddressSanitizer build) on one deck in a fresh
folder, with a time limit, and is a failure when the run
  - ends by a signal or with an exit code other than 0 or 1,
  - does not end within the time limit (a hang),
  - prints a sanitizer report,
  - writes the box "Execution terminated because of an unexpected exception." or
    "Dynamic memory exhausted.",
  - writes nan or inf anywhere in the output file, the console or a side file
    (unless the deck itself holds that word).

Modes:
  mutate   decks of examples/ and tests/e2e/*/input.dat changed by random edits
           (lines and words deleted, duplicated, swapped; numbers made 0, negative,
           huge, tiny, empty, repeated; quotes, '/', unknown words, truncation, random
           bytes, line ends, extreme temperatures and pressures, zero compositions,
           absurd component properties, large interaction parameters, long lines and
           names, includes of missing or recursive files)
  stress   generated decks of calculations swept over wide temperature and pressure
           ranges on hard fluids (near-critical, heavy, lean gas, pure, binary, trace)
  smoke    a few seconds of both, for the test suite (fixed seed)
  replay   run the decks named on the command line and classify each

Failures are written to --out as folders <kind>-<signature hash>/ holding the deck,
its side files and log.txt; one folder per distinct signature.

  tests/tools/fuzz_decks.py --program build/asan/torquinal --cases 5000 --jobs 6
  tests/tools/fuzz_decks.py --program build/asan/torquinal --mode stress
  tests/tools/fuzz_decks.py --program build/asan/torquinal --mode replay deck.dat
"""

import argparse
import concurrent.futures
import hashlib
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
    def __init__(self, name, text, folder=None):
        self.name = name
        self.text = text  # latin-1 decoded, so every byte survives a round trip
        self.folder = folder  # files beside the deck (includes), copied with it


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
# Running and judging

NAN_WORD = re.compile(r"(?<![A-Za-z])[-+]?(nan|inf|infinity)(?![A-Za-z])", re.IGNORECASE)


class Result:
    def __init__(self, kind, signature, log):
        self.kind = kind  # None when the run was sound
        self.signature = signature
        self.log = log


def prepare(folder, seed, text):
    if seed is not None and seed.folder is not None and seed.folder.is_dir():
        for item in seed.folder.iterdir():
            # Only the files a deck may read: not the outputs of an earlier run of a kept failure.
            if (item.name.startswith("expected") or item.name in ("case.txt", "input.dat", "log.txt", "program")
                    or item.suffix.lower() == ".out" or item.name.endswith("Report")):
                continue
            if item.is_dir():
                shutil.copytree(item, folder / item.name)
            else:
                shutil.copy(item, folder / item.name)
    (folder / "input.dat").write_bytes(text.encode("latin-1", errors="replace"))
    (folder / "loop.dat").write_text("INCL& input.dat\n")
    (folder / "empty.dat").write_text("")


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


def judge(folder, rc, elapsed, console, deck_text, timed_out, slow_s):
    if timed_out:
        return "hang", "hang"
    signature = sanitizer_signature(console)
    if signature:
        return "sanitizer", signature
    if rc < 0:
        return "signal", "signal %d" % -rc
    if rc not in (0, 1):
        return "exit", "exit %d" % rc
    texts = {"console": console}
    for path in folder.rglob("*"):
        if path.is_file() and path.name not in ("input.dat", "loop.dat", "empty.dat"):
            try:
                texts[str(path.relative_to(folder))] = path.read_bytes().decode("latin-1")
            except OSError:
                pass
    for name, text in texts.items():
        for box in ("Execution terminated because of an unexpected exception.", "Dynamic memory exhausted."):
            if box in text:
                m = re.search(r"Internal error: .*", text)
                return "exception", box + (" " + m.group(0) if m else "")
    deck_words = {w.lower() for w in NAN_WORD.findall(deck_text)}
    for name, text in texts.items():
        # gnuplot data blocks mark a missing value with "NaN", which gnuplot skips.
        plot = name.lower().endswith(".plt")
        for line in text.splitlines():
            for m in NAN_WORD.finditer(line):
                if m.group(1).lower() in deck_words or (plot and m.group(0) == "NaN"):
                    continue
                masked = re.sub(r"[-+]?\d[\d.eE+-]*", "#", line.strip())
                return "nan", "nan " + name.split("/")[-1] + ": " + masked[:100]
    if elapsed > slow_s:
        return "slow", "slow"
    return None, None


def run_case(program, seed, text, timeout_s, slow_s, keep_dir=None):
    folder = Path(tempfile.mkdtemp(prefix="fuzz_"))
    try:
        prepare(folder, seed, text)
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:allocator_may_return_null=1")
        env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
        start = time.monotonic()
        timed_out = False
        try:
            proc = subprocess.run([program, "input.dat", "out.out"], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout_s, env=env)
            rc = proc.returncode
            console = (proc.stdout + proc.stderr).decode("latin-1")
        except subprocess.TimeoutExpired as expired:
            rc, timed_out = -999, True
            console = ((expired.stdout or b"") + (expired.stderr or b"")).decode("latin-1")
        elapsed = time.monotonic() - start
        kind, signature = judge(folder, rc, elapsed, console, text, timed_out, slow_s)
        log = "exit %s after %.2f s\n%s" % (rc, elapsed, console[-20000:])
        if kind is not None and keep_dir is not None:
            target = keep_dir / ("%s-%s" % (kind, hashlib.sha1(signature.encode()).hexdigest()[:10]))
            if not target.exists():
                shutil.copytree(folder, target)
                (target / "log.txt").write_text("signature: %s\nseed: %s\n%s" % (
                    signature, seed.name if seed else "-", log), errors="replace")
        return Result(kind, signature, log)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def campaign(program, jobs_iter, args, keep_dir):
    failures = {}
    counts = {}
    done = 0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = set()
        jobs = iter(jobs_iter)

        def submit_next():
            try:
                label, seed, text = next(jobs)
            except StopIteration:
                return False
            future = pool.submit(run_case, program, seed, text, args.timeout, args.slow, keep_dir)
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
                if result.kind is not None:
                    counts[result.kind] = counts.get(result.kind, 0) + 1
                    if result.signature not in failures:
                        failures[result.signature] = future.label
                        print("[%d] %s: %s (%s)" % (done, result.kind, result.signature, future.label), flush=True)
                if done % 500 == 0:
                    print("... %d cases, %.0f s, failures %s" % (done, time.monotonic() - started, counts), flush=True)
                submit_next()
    print("%d cases in %.0f s; failures by kind: %s; distinct: %d" % (
        done, time.monotonic() - started, counts or "none", len(failures)))
    return failures


def mutate_jobs(seeds, count, rng):
    ctx = {"seeds": seeds}
    for n in range(count):
        seed = pick(rng, seeds)
        text, names = mutate(rng, seed, ctx)
        yield "%s %s" % (seed.name, "+".join(names)), seed, text


def stress_jobs():
    for name, text in stress_decks():
        yield "stress " + name, None, text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=str(ROOT / "build" / "asan" / "torquinal"))
    parser.add_argument("--mode", choices=["mutate", "stress", "smoke", "replay"], default="mutate")
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds before a run counts as a hang")
    parser.add_argument("--slow", type=float, default=10.0, help="seconds above which a run is reported slow")
    parser.add_argument("--out", default=None, help="folder for failing decks (default: a new temporary one)")
    parser.add_argument("decks", nargs="*", help="decks to replay")
    args = parser.parse_args()

    program = str(Path(args.program).resolve())
    if not os.access(program, os.X_OK):
        sys.exit("no program at " + program)

    if args.mode == "replay":
        bad = 0
        for deck in args.decks:
            path = Path(deck).resolve()
            seed = Seed(deck, read_latin1(path), path.parent)
            result = run_case(program, seed, seed.text, args.timeout, args.slow)
            print("%s: %s" % (deck, result.kind and "%s: %s" % (result.kind, result.signature) or "sound"))
            if result.kind:
                bad += 1
                print(result.log)
        sys.exit(1 if bad else 0)

    keep_dir = Path(args.out) if args.out else Path(tempfile.mkdtemp(prefix="fuzz_failures_"))
    keep_dir.mkdir(parents=True, exist_ok=True)
    if args.mode != "smoke":
        # A private copy, so that a rebuild during a long campaign does not disturb it.
        copy = keep_dir / "program"
        shutil.copy2(program, copy)
        program = str(copy)
    seed_value = args.seed if args.seed is not None else 1 if args.mode == "smoke" else random.randrange(1 << 30)
    print("program %s, random seed %d, failures kept in %s" % (program, seed_value, keep_dir), flush=True)
    rng = random.Random(seed_value)
    seeds = load_seeds()

    if args.mode == "smoke":
        # A few seconds: one deck of each hard fluid and a handful of mutations. Only hangs
        # count, not slow runs: the test suite may run beside other tests on a loaded machine.
        args.slow = float("inf")
        jobs = list(mutate_jobs(seeds, min(args.cases, 24), rng))
        for name, text in list(stress_decks())[::40]:
            jobs.append(("stress " + name, None, text))
    elif args.mode == "stress":
        jobs = stress_jobs()
    else:
        jobs = mutate_jobs(seeds, args.cases, rng)
    failures = campaign(program, jobs, args, keep_dir)
    if not failures and not args.out:
        shutil.rmtree(keep_dir, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
