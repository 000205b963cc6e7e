#!/usr/bin/env python3
"""Independent check of the key numbers of the example decks.

Recomputes the numbers of lean_gas.out, oil_gamma_split.out, report.out,
separator_test.out, experiments.out and envelopes.out from published equations only (Peng-Robinson 1979 with van der Waals mixing,
the Twu 1984 critical-property relations, the Soreide specific-gravity
relation, a Gamma distribution of molecular weight, Wilson K-values) and
compares them with the blessed output files:

    python3 examples/check_examples.py

Tolerances follow the printed precision: 1.1 units of the last printed digit
(0.6 where a value must be the independent one rounded; relative 1e-5 for the six significant digits of a heading pressure or
temperature). Pure Python, no packages.
"""
import math
import os
import sys

R = 8314.46261815324  # J/(kmol K)
HERE = os.path.dirname(os.path.abspath(__file__))


def bisect(f, lo, hi, tol=1e-15, steps=400):
    flo = f(lo)
    for _ in range(steps):
        mid = 0.5 * (lo + hi)
        fm = f(mid)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
        if hi - lo <= tol * abs(hi):
            break
    return 0.5 * (lo + hi)


def solve_linear(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for k in range(c, n + 1):
                m[r][k] -= f * m[c][k]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][k] * x[k] for k in range(r + 1, n))) / m[r][r]
    return x


class PengRobinson:
    """Peng-Robinson (1979 m(w) above w = 0.49), volume translation c_i = vt_i b_i."""

    def __init__(self, tc, pc, af, kij=None, vt=None):
        self.n = len(tc)
        self.tc, self.pc, self.af = tc, pc, af
        self.kij = kij or [[0.0] * self.n for _ in range(self.n)]
        self.vt = vt or [0.0] * self.n

        # Critical Omegas from the triple root of the cubic in Z.
        def g(b):
            zc = (1 - b) / 3
            return zc ** 3 - ((3 * zc * zc + 3 * b * b + 2 * b) * b - b * b - b ** 3)
        self.ob = bisect(g, 0.01, 0.2)
        zc = (1 - self.ob) / 3
        self.oa = 3 * zc * zc + 3 * self.ob ** 2 + 2 * self.ob

    @staticmethod
    def m(w):
        if w > 0.49:
            return 0.379642 + 1.48503 * w - 0.164423 * w * w + 0.016666 * w ** 3
        return 0.37464 + 1.54226 * w - 0.26992 * w * w

    def params(self, t):
        a, b = [], []
        for i in range(self.n):
            alpha = max(1 + self.m(self.af[i]) * (1 - math.sqrt(t / self.tc[i])), 0.0) ** 2
            a.append(self.oa * (R * self.tc[i]) ** 2 / self.pc[i] * alpha)
            b.append(self.ob * R * self.tc[i] / self.pc[i])
        aij = [[(1 - self.kij[i][j]) * math.sqrt(a[i] * a[j]) for j in range(self.n)] for i in range(self.n)]
        return aij, b

    def phase(self, t, p, x, root=0):
        """ln phi, raw Z and translated Z; root 0 takes the root of lower Gibbs
        energy, -1 the smallest, +1 the largest."""
        aij, b = self.params(t)
        am = sum(x[i] * x[j] * aij[i][j] for i in range(self.n) for j in range(self.n))
        bm = sum(x[i] * b[i] for i in range(self.n))
        A, B = am * p / (R * t) ** 2, bm * p / (R * t)
        c = [B - 1, A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)]
        q = (3 * c[1] - c[0] ** 2) / 9
        r = (9 * c[0] * c[1] - 27 * c[2] - 2 * c[0] ** 3) / 54
        disc = q ** 3 + r * r
        if disc > 0:
            cbrt = lambda v: math.copysign(abs(v) ** (1 / 3), v)
            zs = [cbrt(r + math.sqrt(disc)) + cbrt(r - math.sqrt(disc)) - c[0] / 3]
        else:
            th = math.acos(r / math.sqrt(-q ** 3))
            zs = [2 * math.sqrt(-q) * math.cos((th + 2 * math.pi * k) / 3) - c[0] / 3 for k in range(3)]
        roots = []
        for z in zs:
            for _ in range(50):
                dz = (((z + c[0]) * z + c[1]) * z + c[2]) / ((3 * z + 2 * c[0]) * z + c[1])
                z -= dz
                if abs(dz) < 1e-16 * abs(z):
                    break
            if z > B:
                roots.append(z)
        roots.sort()
        cands = [roots[0], roots[-1]] if root == 0 else ([roots[0]] if root < 0 else [roots[-1]])
        best = None
        s2 = math.sqrt(2)
        for z in cands:
            log = math.log((z + (1 + s2) * B) / (z + (1 - s2) * B))
            lp = []
            for i in range(self.n):
                psi = sum(aij[i][j] * x[j] for j in range(self.n))
                bi = b[i] / bm
                lp.append(bi * (z - 1) - math.log(z - B) - A / (2 * s2 * B) * (2 * psi / am - bi) * log)
            g = sum(x[i] * lp[i] for i in range(self.n))
            if best is None or g < best[0]:
                best = (g, lp, z)
        shift = sum(x[i] * self.vt[i] * b[i] for i in range(self.n)) * p / (R * t)
        return best[1], best[2], best[2] - shift


def wilson(eos, t, p):
    return [eos.pc[i] / p * math.exp(5.373 * (1 + eos.af[i]) * (1 - eos.tc[i] / t)) for i in range(eos.n)]


def rachford_rice(z, k):
    f = lambda v: -sum(z[i] * (k[i] - 1) / (1 + v * (k[i] - 1)) for i in range(len(z)))
    return bisect(f, 1 / (1 - max(k)) + 1e-15, 1 / (1 - min(k)) - 1e-15)


def flash(eos, t, p, z):
    """Successive substitution from Wilson K-values to |d ln K| < 1e-13."""
    k = wilson(eos, t, p)
    for _ in range(20000):
        v = rachford_rice(z, k)
        x = [z[i] / (1 + v * (k[i] - 1)) for i in range(eos.n)]
        y = [k[i] * x[i] for i in range(eos.n)]
        x = [e / sum(x) for e in x]
        y = [e / sum(y) for e in y]
        lx = eos.phase(t, p, x)[0]
        ly = eos.phase(t, p, y)[0]
        knew = [math.exp(lx[i] - ly[i]) for i in range(eos.n)]
        done = max(abs(math.log(knew[i] / k[i])) for i in range(eos.n)) < 1e-13
        k = knew
        if done:
            break
    v = rachford_rice(z, k)
    x = [z[i] / (1 + v * (k[i] - 1)) for i in range(eos.n)]
    y = [k[i] * x[i] for i in range(eos.n)]
    return v, x, y, k


def stationary_phase(eos, t, p, z, w):
    """Successive substitution of the trial phase w (mole numbers) of z: the
    tangent-plane distance 1 - sum(W) and the composition it reaches."""
    lz = eos.phase(t, p, z)[0]
    for _ in range(5000):
        lw = eos.phase(t, p, [e / sum(w) for e in w])[0]
        wnew = [z[i] * math.exp(lz[i] - lw[i]) for i in range(eos.n)]
        done = max(abs(math.log(wnew[i] / w[i])) for i in range(eos.n)) < 1e-12
        w = wnew
        if done:
            break
    return 1 - sum(w), [e / sum(w) for e in w]


def stability(eos, t, p, z):
    """Smallest non-trivial tangent-plane distance from Wilson vapour- and
    liquid-like starts, with its trial composition."""
    k = wilson(eos, t, p)
    best = (math.inf, None)
    for w in ([z[i] * k[i] for i in range(eos.n)], [z[i] / k[i] for i in range(eos.n)]):
        tpd, trial = stationary_phase(eos, t, p, z, w)
        if max(abs(trial[i] - z[i]) for i in range(eos.n)) > 1e-6 and tpd < best[0]:
            best = (tpd, trial)
    return best


def saturation(eos, t, z, p0, trial, feed_root, vary_temperature=False):
    """Newton on (ln K, ln P): ln K_i + ln phi_i(w) - ln phi_i(z) = 0 and
    sum(w) = 1 for the incipient phase w = z K. feed_root -1 for a bubble
    point (liquid feed), +1 for a dew point, 0 for the root of lower Gibbs
    energy in both phases. With vary_temperature the pressure p0 is held and
    Newton runs on (ln K, ln T) from t: returns the temperature instead."""
    n = eos.n
    u = [math.log(trial[i] / z[i]) for i in range(n)] + [math.log(t if vary_temperature else p0)]

    def residual(u):
        tu, p = (math.exp(u[n]), p0) if vary_temperature else (t, math.exp(u[n]))
        w = [z[i] * math.exp(u[i]) for i in range(n)]
        lz = eos.phase(tu, p, z, root=feed_root)[0]
        lw = eos.phase(tu, p, [e / sum(w) for e in w], root=-feed_root)[0]
        return [u[i] + lw[i] - lz[i] for i in range(n)] + [sum(w) - 1]

    for _ in range(100):
        r = residual(u)
        if max(abs(e) for e in r) < 1e-13:
            break
        jac = [[0.0] * (n + 1) for _ in range(n + 1)]
        for j in range(n + 1):
            up, dn = u[:], u[:]
            up[j] += 1e-7
            dn[j] -= 1e-7
            rp, rd = residual(up), residual(dn)
            for i in range(n + 1):
                jac[i][j] = (rp[i] - rd[i]) / 2e-7
        step = solve_linear(jac, [-e for e in r])
        scale = min(1.0, 0.5 / max(abs(s) for s in step))
        u = [u[i] + scale * step[i] for i in range(n + 1)]
    assert max(abs(e) for e in residual(u)) < 1e-10, "saturation point not converged"
    w = [z[i] * math.exp(u[i]) for i in range(n)]
    return math.exp(u[n]), [e / sum(w) for e in w]


def pure_vapour_pressure(eos, t):
    p = eos.pc[0] * math.exp(5.373 * (1 + eos.af[0]) * (1 - eos.tc[0] / t))
    for _ in range(1000):
        pn = p * math.exp(eos.phase(t, p, [1.0], -1)[0][0] - eos.phase(t, p, [1.0], 1)[0][0])
        if abs(pn / p - 1) < 1e-15:
            break
        p = pn
    return pn


def gamma_q(a, x):
    """Regularised upper incomplete Gamma function."""
    if x <= 0:
        return 1.0
    if x == math.inf:
        return 0.0
    front = math.exp(-x + a * math.log(x) - math.lgamma(a))
    if x < a + 1:
        term = total = 1 / a
        k = 0
        while abs(term) > 1e-17 * total:
            k += 1
            term *= x / (a + k)
            total += term
        return 1 - front * total
    b, c, d = x + 1 - a, 1e300, 1 / (x + 1 - a)
    h = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2
        d = 1 / (an * d + b)
        c = b + an / c
        h *= d * c
        if abs(d * c - 1) < 1e-16:
            break
    return front * h


def twu(mw, sg):
    """Twu (1984): Tb (K), Tc (K), Pc (Pa) of a petroleum fraction of given MW and SG."""
    def alkane(theta):
        tb = math.exp(5.71419 + 2.71579 * theta - 0.28659 * theta ** 2 - 39.8544 / theta
                      - 0.122488 / theta ** 2) - 24.7522 * theta + 35.3155 * theta ** 2
        tc0 = tb / (0.533272 + 0.191017e-3 * tb + 0.779681e-7 * tb ** 2 - 0.284376e-10 * tb ** 3
                    + 0.959468e28 / tb ** 13)
        a = 1 - tb / tc0
        sg0 = 0.843593 - 0.128624 * a - 3.36159 * a ** 3 - 13749.5 * a ** 12
        pc0 = (3.83354 + 1.19629 * a ** 0.5 + 34.8888 * a + 36.1952 * a ** 2 + 104.193 * a ** 4) ** 2
        vc0 = (1 - (0.419869 - 0.505839 * a - 1.56436 * a ** 3 - 9481.70 * a ** 14)) ** -8
        return tb, tc0, sg0, pc0, vc0

    ratio = lambda f: ((1 + 2 * f) / (1 - 2 * f)) ** 2

    def ln_mw(theta):
        tb, _, sg0, _, _ = alkane(theta)
        d = math.exp(5 * (sg0 - sg)) - 1
        return theta * ratio(d * (abs(0.012342 - 0.328086 / tb ** 0.5) + (-0.0175691 + 0.193168 / tb ** 0.5) * d))

    theta = bisect(lambda th: ln_mw(th) - math.log(mw), 2.0, 8.0, tol=1e-16)
    tb, tc0, sg0, pc0, vc0 = alkane(theta)
    rt = tb ** -0.5
    d = math.exp(5 * (sg0 - sg)) - 1
    tc = tc0 * ratio(d * (-0.362456 * rt + (0.0398285 - 0.948125 * rt) * d))
    d = math.exp(4 * (sg0 ** 2 - sg ** 2)) - 1
    vc = vc0 * ratio(d * (0.46659 * rt + (-0.182421 + 3.01721 * rt) * d))
    d = math.exp(0.5 * (sg0 - sg)) - 1
    pc = pc0 * (tc / tc0) * (vc0 / vc) * ratio(
        d * ((2.53262 - 46.1955 * rt - 0.00127885 * tb) + (-11.4277 + 252.14 * rt + 0.00230535 * tb) * d))
    return tb / 1.8, tc / 1.8, pc * 6894.757293168361  # degrees Rankine and psia to K and Pa


# ---------------------------------------------------------------------------
# Reading the blessed output files

class Output:
    def __init__(self, name):
        with open(os.path.join(HERE, name)) as f:
            self.lines = f.read().split("\n")
        self.name = name
        self.failures = 0
        self.checked = 0

    def section(self, title):
        """The flash-type report under a section title: heading pressure,
        rows by component and the property lines."""
        i = self.lines.index(title)
        heading = next(l for l in self.lines[i:] if " at Temperature = " in l)
        pressure = float(heading.split("Pressure = ")[1].split()[0])
        temperature = float(heading.split("Temperature = ")[1].split()[0])
        rows, props = {}, {}
        j = self.lines.index(heading) + 4
        while self.lines[j].strip():
            w = self.lines[j].split()
            rows[w[0]] = [float(e) for e in w[1:]]
            j += 1
        for line in self.lines[j + 1:j + 5]:
            label, values = line.split(":")
            props[label] = [float(e) for e in values.split()]
        return temperature, pressure, rows, props

    def table_row(self, after, name):
        i = self.lines.index(after)
        row = next(l for l in self.lines[i:] if l.split()[:1] == [name])
        return [float(e) for e in row.split()[1:]]

    def check(self, what, printed, independent, tol, relative=False):
        self.checked += 1
        bound = tol * abs(independent) if relative else tol
        if abs(printed - independent) > bound:
            self.failures += 1
            print("  FAIL %s: printed %.10g, independent %.10g" % (what, printed, independent))

    def check_report(self, label, report, names, feed, incipient_or_phases, kvalues, phase_props):
        """Compositions to 8 decimals, K-values to 6 significant digits,
        Rel. Moles, Z and density to 5, MW to 3 decimals."""
        temperature, pressure, rows, props = report
        for i, name in enumerate(names):
            self.check("%s %s overall" % (label, name), rows[name][0], feed[i], 1.1e-8)
            self.check("%s %s liquid" % (label, name), rows[name][1], incipient_or_phases[0][i], 1.1e-8)
            self.check("%s %s vapour" % (label, name), rows[name][2], incipient_or_phases[1][i], 1.1e-8)
            self.check("%s %s K" % (label, name), rows[name][3], kvalues[i], 1.1e-5, True)
        for key, tol, rel in (("Rel. Moles", 1.1e-4, True), ("Mol. Weight", 1.1e-3, False),
                              ("Z-Factor", 1.1e-4, True), ("Density (g/cc)", 1.1e-4, True)):
            for col in (1, 2):
                self.check("%s %s %d" % (label, key, col), props[key][col], phase_props[key][col - 1], tol, rel)

    def summary(self):
        print("%s: %d numbers checked, %d outside the tolerance" % (self.name, self.checked, self.failures))
        return self.failures


def phase_properties(eos, t, p, phases, amounts, mw):
    props = {"Rel. Moles": amounts, "Mol. Weight": [], "Z-Factor": [], "Density (g/cc)": []}
    for x, root in phases:
        _, _, zt = eos.phase(t, p, x, root)
        m = sum(x[i] * mw[i] for i in range(eos.n))
        props["Mol. Weight"].append(m)
        props["Z-Factor"].append(zt)
        props["Density (g/cc)"].append(p * m / (zt * R * t) / 1000)
    return props


def kij_matrix(names, pairs):
    k = [[0.0] * len(names) for _ in names]
    for a, b, v in pairs:
        i, j = names.index(a), names.index(b)
        k[i][j] = k[j][i] = v
    return k


# Library constants of the light components: MW, Tc (K), Pc (bar), AF, liquid
# molar volume (cm3/mol) at a temperature (K).
LIBRARY = {
    "N2": (28.014, 126.2, 33.98, 0.037, 34.84, 78), "CO2": (44.01, 304.12, 73.74, 0.225, 48.25, 273.15),
    "C1": (16.043, 190.56, 45.99, 0.011, 35.54, 90.68), "C2": (30.07, 305.32, 48.72, 0.099, 46.15, 90.36),
    "C3": (44.097, 369.83, 42.48, 0.152, 74.87, 233.15), "I-C4": (58.123, 407.85, 36.4, 0.186, 104.36, 298.15),
    "N-C4": (58.123, 425.12, 37.96, 0.2, 100.48, 298.15), "I-C5": (72.15, 460.39, 33.81, 0.229, 116.46, 298.15),
    "N-C5": (72.15, 469.7, 33.7, 0.252, 115.22, 298.15), "N-C6": (86.177, 507.6, 30.25, 0.3, 131.59, 298.15),
}
LIGHT = ["N2", "CO2", "C1", "C2", "C3", "I-C4", "N-C4", "I-C5", "N-C5", "N-C6"]


def check_lean_gas():
    out = Output("lean_gas.out")
    mw = [LIBRARY[c][0] for c in LIGHT]
    kij = kij_matrix(LIGHT, [("C1", "N2", 0.025), ("C1", "CO2", 0.105), ("C2", "N2", 0.010),
                             ("C2", "CO2", 0.130), ("C3", "N2", 0.090), ("C3", "CO2", 0.125)])
    eos = PengRobinson([LIBRARY[c][1] for c in LIGHT], [LIBRARY[c][2] * 1e5 for c in LIGHT],
                       [LIBRARY[c][3] for c in LIGHT], kij)
    z = [0.6, 1.8, 89.0, 5.0, 2.0, 0.4, 0.5, 0.2, 0.2, 0.3]
    z = [e / sum(z) for e in z]
    t = 253.15
    # Dew points: Newton from the incipient liquid of a stability test inside
    # the two-phase region, near each branch.
    for title, p0 in (("Saturation Pressure Calculation 1", 90e5), ("Dew-Point Pressure Calculation 1", 5.5e5)):
        tpd, trial = stability(eos, t, p0, z)
        assert tpd < 0
        p, x = saturation(eos, t, z, p0, trial, +1)
        report = out.section(title)
        out.check(title + " pressure", report[1] * 1e5, p, 1e-5, True)
        props = phase_properties(eos, t, p, [(x, -1), (z, 1)], [0.0, 1.0], mw)
        out.check_report(title, report, LIGHT, z, (x, z), [z[i] / x[i] for i in range(eos.n)], props)
    p = 40e5
    v, x, y, k = flash(eos, t, p, z)
    props = phase_properties(eos, t, p, [(x, -1), (y, 1)], [1 - v, v], mw)
    out.check_report("separator flash", out.section("Flash Calculation 1"), LIGHT, z, (x, y), k, props)
    report = Output("report.out")
    report.check_report("separator flash", report.section("Flash Calculation 1"), LIGHT, z, (x, y), k, props)
    failures = report.summary()
    # Pseudo-critical temperature: where a_mix / (b_mix R T) = Omega_a / Omega_b.
    def criterion(t):
        aij, b = eos.params(t)
        am = sum(z[i] * z[j] * aij[i][j] for i in range(eos.n) for j in range(eos.n))
        return am / (sum(z[i] * b[i] for i in range(eos.n)) * R * t) - eos.oa / eos.ob
    tcrit = bisect(criterion, 100.0, 400.0)
    out.check("pseudo-critical temperature", out.section("Flash Calculation 2")[0] + 273.15, tcrit, 1.1e-4)
    return out.summary() + failures


def check_bubble_point_and_flash(out, eos, names, mw, z, t, p0, label, flash_title):
    """The report "Saturation Pressure Calculation 1" of the oil z at t (the incipient gas
    found by a stability test at p0), then the flash report under flash_title at 40 C and
    30 bar."""
    tpd, trial = stability(eos, t, p0, z)
    assert tpd < 0
    p, y = saturation(eos, t, z, p0, trial, -1)
    report = out.section("Saturation Pressure Calculation 1")
    out.check("bubble point", report[1] * 1e5, p, 1e-5, True)
    props = phase_properties(eos, t, p, [(z, -1), (y, 1)], [1.0, 0.0], mw)
    out.check_report("bubble point", report, names, z, (z, y), [y[i] / z[i] for i in range(eos.n)], props)
    t, p = 313.15, 30e5
    v, x, y, k = flash(eos, t, p, z)
    props = phase_properties(eos, t, p, [(x, -1), (y, 1)], [1 - v, v], mw)
    out.check_report(label, out.section(flash_title), names, z, (x, y), k, props)


def check_oil():
    out = Output("oil_gamma_split.out")
    # Gamma split of C7+ (shape 1.1, mean 215, bound and origin 90): the
    # distribution above the bound has mean origin + alpha beta.
    alpha, mean, origin = 1.1, 215.0, 90.0
    beta = (mean - origin) / alpha
    lmw = [90.0, 130.0, 200.0, 280.0]
    c = [(m - origin) / beta for m in lmw] + [math.inf]
    frac = [gamma_q(alpha, c[k]) - gamma_q(alpha, c[k + 1]) for k in range(4)]
    cut_mw = [origin + beta * alpha * (gamma_q(alpha + 1, c[k]) - gamma_q(alpha + 1, c[k + 1])) / frac[k]
              for k in range(4)]
    cut_sg = [0.2855 + 0.29 * (m - 66) ** 0.13 for m in cut_mw]  # Soreide
    cuts = ["C7", "C10", "C15", "C20"]
    cut_tc, cut_pc, cut_af = [], [], []
    for m, s in zip(cut_mw, cut_sg):
        tb, tc, pc = twu(m, s)
        # The acentric factor that puts the normal boiling point on the EOS vapour pressure curve.
        af = bisect(lambda w: math.log(pure_vapour_pressure(PengRobinson([tc], [pc], [w]), tb) / 101325), 0, 2, 1e-13)
        cut_tc.append(tc)
        cut_pc.append(pc)
        cut_af.append(af)
    names = LIGHT + cuts
    mw = [LIBRARY[n][0] for n in LIGHT] + cut_mw
    tc = [LIBRARY[n][1] for n in LIGHT] + cut_tc
    pc = [LIBRARY[n][2] * 1e5 for n in LIGHT] + cut_pc
    af = [LIBRARY[n][3] for n in LIGHT] + cut_af
    # Volume translations fitted to the liquid density: the library's liquid
    # volume on the saturated liquid at its temperature, the SG at 60 F and 1 atm.
    vt = []
    for i, name in enumerate(names):
        pure = PengRobinson([tc[i]], [pc[i]], [af[i]])
        if name in LIBRARY:
            t = LIBRARY[name][5]
            p = pure_vapour_pressure(pure, t)
            ztarget = p * LIBRARY[name][4] * 1e-3 / (R * t)
        else:
            t, p = 288.7055555555556, 101325.0
            ztarget = p * mw[i] / (cut_sg[i - len(LIGHT)] * 999.024 * R * t)
        vt.append((pure.phase(t, p, [1.0], -1)[1] - ztarget) / (pure.ob * tc[i] / pc[i] * p / t))
    for i, name in enumerate(cuts):
        row = out.table_row('Fluid Characterization "OIL"', name)  # LMW MW SG Tc Pc AF VT
        j = len(LIGHT) + i
        for col, value, tol in ((1, mw[j], 1.1e-3), (2, cut_sg[i], 1.1e-5), (3, tc[j], 1.1e-3),
                                (4, pc[j] / 1e5, 1.1e-4), (5, af[j], 1.1e-5), (6, vt[j], 1.1e-5)):
            out.check("%s column %d" % (name, col), row[col], value, tol)
        out.check(name + " moles", out.table_row('Mixture "FEED" Compositions', name)[0], 34 * frac[i], 1.1e-4)
    for i, name in enumerate(LIGHT):
        out.check(name + " volume translation", out.table_row('Fluid Characterization "OIL"', name)[5], vt[i], 1.1e-5)
    eos = PengRobinson(tc, pc, af, kij_matrix(names, [("C1", "N2", 0.025), ("C1", "CO2", 0.105)]), vt)
    z = [0.5, 2.0, 40.0, 8.0, 6.0, 1.5, 3.0, 1.5, 1.5, 2.0] + [34 * f for f in frac]
    z = [e / sum(z) for e in z]
    check_bubble_point_and_flash(out, eos, names, mw, z, 368.15, 160e5, "separator flash", "Flash Calculation 1")
    return out.summary()


def read_model():
    """The OIL characterisation and the RESOIL and GASCAP mixtures of oil_model.inc."""
    with open(os.path.join(HERE, "oil_model.inc")) as f:
        lines = [l.split(";")[0].split() for l in f if l.strip() and not l.startswith("!")]
    table = lines[lines.index(["CHAR", "OIL"]) + 3:lines.index(["BIPS", "N2-C1", "CO2"])]
    names = [row[0] for row in table]
    mw, tc, pc, af, vt = ([float(row[c]) for row in table] for c in (1, 2, 3, 4, 5))
    pairs = []
    for row in lines[lines.index(["BIPS", "N2-C1", "CO2"]) + 1:lines.index(["END"])]:
        pairs += [(row[0], col, float(v)) for col, v in zip(("N2-C1", "CO2"), row[1:])]
    eos = PengRobinson(tc, [e * 1e5 for e in pc], af, kij_matrix(names, pairs), vt)
    mixtures = {row[1]: [float(e) for e in row[2:]] for row in lines if row[0] == "QMIX"}
    return names, mw, eos, mixtures


def check_model_oil():
    """The eight-component model of oil_model.inc: the oil's bubble point at 100 C with its
    incipient gas, the first separator stage of separator_test.dat, and the gas cap's dew
    point that experiments.dat prints."""
    names, mw, eos, mixtures = read_model()
    out = Output("separator_test.out")
    z = [e / 100 for e in mixtures["RESOIL"]]
    check_bubble_point_and_flash(out, eos, names, mw, z, 373.15, 140e5, "first stage",
                                 'Process Stage "S1" (Separator: "HP")')
    failures = out.summary()
    out = Output("experiments.out")
    z = [e / 100 for e in mixtures["GASCAP"]]
    tpd, trial = stability(eos, 373.15, 140e5, z)
    assert tpd < 0
    p, x = saturation(eos, 373.15, z, 140e5, trial, +1)
    line = next(l for l in out.lines if l.startswith("Calc. Dew Point Pressure ="))
    out.check("gas-cap dew point", float(line.split("=")[1].split()[0]) * 1e5, p, 1e-5, True)
    return out.summary() + failures



def golden_maximum(f, lo, hi, tol):
    """The argument of the maximum of f on [lo, hi] by golden-section search."""
    g = (math.sqrt(5) - 1) / 2
    c, d = hi - g * (hi - lo), lo + g * (hi - lo)
    fc, fd = f(c), f(d)
    while hi - lo > tol:
        if fc > fd:
            hi, d, fd = d, c, fc
            c = hi - g * (hi - lo)
            fc = f(c)
        else:
            lo, c, fc = c, d, fd
            d = lo + g * (hi - lo)
            fd = f(d)
    return (lo + hi) / 2


def last_digit(text):
    """One unit of the last printed digit of a number in e-format or fixed-point."""
    mantissa, _, exponent = text.partition("e")
    return 10.0 ** (int(exponent or 0) - len(mantissa.partition(".")[2]))


def check_envelopes():
    """envelopes.out: the cricondenbars of the oil's P-T envelope and of its P-X diagram with
    the gas-cap gas at 100 C, as maxima of independent saturation pressures (golden-section
    search, each point Newton from the previous one), and the dew points of the oil on its
    branch of CO2-rich incipient liquid below -150 C (temperature at the printed pressure and
    Kmin/Kmax), and the critical points of both. Tolerance 0.6 units of the last printed digit
    for the cricondenbars and the temperatures (the printed value is the independent value
    rounded; the highest grid point alone misses it by more), 1.1 units for Kmin/Kmax (a ratio
    of 1e-39 to 1e-40 converged to a few 1e-6 relative)."""
    names, mw, eos, mixtures = read_model()
    out = Output("envelopes.out")
    feed = [e / 100 for e in mixtures["RESOIL"]]
    gas = [e / 100 for e in mixtures["GASCAP"]]

    def printed(title, label):
        i = out.lines.index(title)
        line = next(l for l in out.lines[i:] if l.startswith(label + ": "))
        return line.split(": ")[1].split()[0]

    # P-T: bubble points of the oil around 252.5 C, the highest grid point.
    t0 = 252.5 + 273.15
    # The last point solved (pressure, incipient phase) starts the next search.
    last = [180e5, stability(eos, t0, 180e5, feed)[1]]

    def bubble(t):
        last[:] = saturation(eos, t, feed, last[0], last[1], -1)
        return last[0]

    t = golden_maximum(bubble, t0 - 2.5, t0 + 2.5, 1e-3)
    out.check("P-T cricondenbar", float(printed("Phase Envelope 1: Reservoir oil", "Cricondenbar")),
              bubble(t) / 1e5, 0.6e-3)

    # P-X at 100 C: dew points of the mixtures around 0.89 mole fraction of gas.
    def mixture(y):
        return [(1 - y) * feed[i] + y * gas[i] for i in range(eos.n)]

    last[:] = [430e5, stability(eos, 373.15, 430e5, mixture(0.89))[1]]

    def dew(y):
        last[:] = saturation(eos, 373.15, mixture(y), last[0], last[1], +1)
        return last[0]

    y = golden_maximum(dew, 0.88, 0.90, 1e-6)
    out.check("P-X cricondenbar", float(printed("Phase Envelope 2: Reservoir oil with gas-cap gas", "Cricondenbar")),
              dew(y) / 1e5, 0.6e-3)

    # Dew points on the CO2-rich branch, both phases on their roots of lower Gibbs energy: the
    # first from a nearly pure CO2 trial phase just inside the two-phase side, each next one
    # from the incipient liquid of the row before.
    i = out.lines.index("Phase Envelope 1: Reservoir oil") + 10
    rows = 0
    trial = None
    while out.lines[i].strip():
        text = out.lines[i].split()
        i += 1
        tc, p = float(text[0]), float(text[1]) * 1e5
        if tc > -150 or float(text[2]) != 0.0:
            continue
        if trial is None:
            co2 = [1e-6] * eos.n
            co2[names.index("CO2")] = 1.0
            trial = stationary_phase(eos, tc + 273.15 - 0.01, p, feed, co2)[1]
        t, trial = saturation(eos, tc + 273.15, feed, p, trial, 0, vary_temperature=True)
        k = [trial[c] / feed[c] for c in range(eos.n)]
        out.check("dew point at %s bar" % text[1], tc, t - 273.15, 0.6e-4)
        out.check("Kmin/Kmax at %s bar" % text[1], float(text[9]), min(k) / max(k), 1.1 * last_digit(text[9]))
        rows += 1
    assert rows > 20, "the CO2-rich dew-point branch of envelopes.out is missing"

    # The critical points, from the criticality conditions of the Helmholtz energy in 40-digit
    # arithmetic (tests/envelope/oil_critical_points.py; it takes two minutes, so its results
    # are quoted): the oil alone at 727.968960 K, 115.845511 bar, translated Z 0.79234053; its
    # mixture with 0.849045 mole fraction of gas at 100 C, 434.074406 bar, translated Z
    # 1.1516463. The printed values are these rounded, within half a unit of the last digit:
    # the "Critical Point" line and the pressure and liquid Z-factor of the table's critical
    # row (liquid mole fraction 0.5 in either table; in the P-X table also the gas fraction of
    # the critical point, 0.849044947754).
    def critical(title, row_of, pressure_column, z_column, pressure, z, more=()):
        line = next(l for l in out.lines[out.lines.index(title):] if l.startswith("Critical Point: "))
        text = line.split(",")[-1].split()[0]
        out.check(title + ": critical pressure", float(text), pressure, 0.5 * last_digit(text))
        i = out.lines.index(title)
        row = next(l.split() for l in out.lines[i:] if row_of(l.split()))
        for column, value, what in ((pressure_column, pressure, "pressure"), (z_column, z, "liquid Z")) + more:
            out.check(title + ": critical row's " + what, float(row[column]), value, 0.5 * last_digit(row[column]))

    critical("Phase Envelope 1: Reservoir oil", lambda r: len(r) == 10 and r[2] == "0.5000", 1, 3,
             115.845511026, 0.7923405319)
    critical("Phase Envelope 2: Reservoir oil with gas-cap gas",
             lambda r: len(r) == 13 and r[0][:1].isdigit() and r[5] == "0.5000", 4, 6,
             434.074406022, 1.151646291, ((0, 0.849044947754, "gas fraction"), (1, 0.150955052246, "oil fraction")))
    return out.summary()


if __name__ == "__main__":
    sys.exit(1 if check_lean_gas() + check_oil() + check_model_oil() + check_envelopes() else 0)
