#!/usr/bin/env python3
"""Decks for whole-program timings of the phase envelope against the flash.

  envelope_decks.py N DIR   writes DIR/ptN.dat (one P-T envelope), DIR/pxN.dat (one P-X
                            envelope with the injection gas C1 0.8, C2 0.15, C3 0.05 of
                            bench/envelope_bench at 350 K), DIR/flashN.dat (FLASH
                            commands cycling over a grid of 1000 conditions,
                            300-328.5 K and 5-250 bar, two-phase and single-phase
                            alike), DIR/satpN.dat (SATP commands at a range of
                            temperatures) and DIR/emptyN.dat (the fluid alone, for the
                            fixed cost) of an N-component fluid.

N = 6 is the six-component reference fluid of the tests; N >= 20 the synthetic oil of the
flash benchmark (N2, CO2, C1-C6 and ten pseudo-components) with its pseudo-components spread
over N - 10 cuts of the same property range, amounts falling linearly with the cut
(for N = 20 the amounts of the flash benchmark).
Time each with `perf stat` or `/usr/bin/time` and divide the envelope's CPU time, less the
fixed cost, by that of one flash.
"""
import sys

LIGHT = [  # name, Tc K, Pc bar, acentric factor, MW
    ("N2", 126.2, 33.944, 0.0372, 28.014), ("CO2", 304.12, 73.74, 0.225, 44.01),
    ("C1", 190.555, 45.98837, 0.01131, 16.0425), ("C2", 305.4, 48.839, 0.098, 30.07),
    ("C3", 369.8, 42.455, 0.152, 44.097), ("IC4", 408.14, 36.48, 0.177, 58.124),
    ("NC4", 425.2, 37.997, 0.193, 58.124), ("IC5", 460.43, 33.81, 0.2275, 72.151),
    ("NC5", 469.6, 33.741, 0.251, 72.151), ("NC6", 507.6, 30.25, 0.301, 86.178)]
LIGHT_Z = [0.005, 0.02, 0.35, 0.07, 0.05, 0.01, 0.025, 0.01, 0.015, 0.02]
SIX = [LIGHT[2], LIGHT[3], LIGHT[4], LIGHT[6], LIGHT[8], ("NC10", 617.6, 21.076, 0.49, 142.286)]
SIX_Z = [0.5, 0.1, 0.1, 0.1, 0.1, 0.1]
FLASHES = 5000
SATPS = 20


def fluid(n):
    if n == 6:
        return SIX, SIX_Z
    m = n - 10
    comps, z = list(LIGHT), list(LIGHT_Z)
    # Twenty components: the benchmark's own amounts.
    weights = [0.07, 0.06, 0.055, 0.05, 0.045, 0.04, 0.035, 0.03, 0.025, 0.015] if m == 10 else [m - i for i in range(m)]
    for i in range(m):
        t = i / (m - 1)
        comps.append((f"P{i + 1}", 545.0 + 355.0 * t, 30.0 - 20.0 * t, 0.30 + 0.95 * t, 96.0 + 404.0 * t))
        z.append(0.425 * weights[i] / sum(weights))
    return comps, z


def head(n):
    comps, z = fluid(n)
    # The unit line's names stand under the columns they apply to.
    lines = ["CHAR FLUID", f"{'Comp':<8}{'MW':<20}{'Tc':<20}{'Pc':<20}AF", f"{'':<28}{'K':<20}bar"]
    lines += [f"{c[0]:<8}{c[4]:<20.14g}{c[1]:<20.14g}{c[2]:<20.14g}{c[3]:.14g}" for c in comps]
    lines += ["END", "MIX FEED " + " ".join(f"{v:.10g}" for v in z)]
    return "\n".join(lines) + "\n"


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    with open(f"{out}/empty{n}.dat", "w") as f:
        f.write(head(n) + "TEMP 350 K\nPRES 100 bar\n")
    with open(f"{out}/pt{n}.dat", "w") as f:
        f.write(head(n) + "TEMP 350 K\nPRES 100 bar\nP-T\n")
    with open(f"{out}/px{n}.dat", "w") as f:
        f.write(head(n) + "MIX INJ C1 0.8 0.15 0.05\nTEMP 350 K\nPRES 100 bar\nP-X\n")
    with open(f"{out}/flash{n}.dat", "w") as f:
        f.write(head(n))
        for k in range(FLASHES):
            f.write(f"FLASH {300.0 + 1.5 * (k % 20)} K {5.0 + 5.0 * (k // 20 % 50)} bar\n")
    with open(f"{out}/satp{n}.dat", "w") as f:
        f.write(head(n))
        for k in range(SATPS):
            f.write(f"SATP {300.0 + 5.0 * k} K\n")


main()
