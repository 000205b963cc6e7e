"""Peng-Robinson (and Redlich-Kwong) in mpmath, shared by the independent reference scripts beside it.

The textbook equations of state and phase equilibrium, written once for the scripts that check
the program (a script in another folder puts this one on sys.path); nothing here comes from the
program. Every function works at the precision in effect when it is called (the calling
script's mp.dps) and takes what differs between the scripts as arguments: the component table
[(Tc K, Pc Pa, acentric factor)], Omega_a and Omega_b, the interaction parameters, the steps of
finite differences.
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, polyroots, eigsy, matrix, lu_solve, diff, det

# Tc K, Pc bar, acentric factor of the components of the tests' reference fluids.
COMPONENTS = {
    'C1': ('190.555', '45.98837', '0.01131'),
    'C2': ('305.4', '48.839', '0.098'),
    'C3': ('369.8', '42.455', '0.152'),
    'NC4': ('425.2', '37.997', '0.193'),
    'NC5': ('469.6', '33.741', '0.251'),
    'NC10': ('617.6', '21.076', '0.49'),
    'CO2': ('304.13', '73.773', '0.225'),
    'N2': ('126.2', '33.98', '0.037'),
}

# Omega_a and Omega_b to 40 digits (omegas() at 40 digits).
OMEGAS_40 = ('0.4572355289213821893834601962251837888504', '0.0777960739038884559718447100373331839711')

_constants = {}


def _r_s2():
    """R (J/mol/K) and sqrt(2) at the working precision."""
    c = _constants.get(mp.prec)
    if c is None:
        c = _constants[mp.prec] = (mpf('8.31446261815324'), sqrt(2))
    return c


def gas_constant():
    return _r_s2()[0]


def table(names):
    """[(Tc K, Pc Pa, omega)] of the components named (separated by blanks)."""
    return [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (COMPONENTS[n] for n in names.split())]


def omegas():
    """Omega_a and Omega_b from P = Pc, dP/dv = d2P/dv2 = 0 at the critical point (R = Tc = Pc = 1)."""
    def eqs(a, b, v):
        d = v * v + 2 * b * v - b * b
        return [1 / (v - b) - a / d - 1,
                -1 / (v - b) ** 2 + a * (2 * v + 2 * b) / d ** 2,
                2 / (v - b) ** 3 + a * (2 / d ** 2 - 2 * (2 * v + 2 * b) ** 2 / d ** 3)]
    a, b, _ = findroot(eqs, (mpf('0.457'), mpf('0.0778'), mpf('0.307')))
    return a, b


def omegas_40():
    return mpf(OMEGAS_40[0]), mpf(OMEGAS_40[1])


def m_factor(w, m_1979=False):
    """m(omega) of 1977; with m_1979 the 1978/1979 form above omega = 0.49 (the same below)."""
    if m_1979 and w > mpf('0.49'):
        return mpf('0.379642') + mpf('1.48503') * w - mpf('0.164423') * w * w + mpf('0.016666') * w ** 3
    return mpf('0.37464') + mpf('1.54226') * w - mpf('0.26992') * w * w


def params(comps, T, omega_ab, m_1979=False):
    """a_i(T) and b_i (SI units)."""
    R = gas_constant()
    oa, ob = omega_ab
    a, b = [], []
    for tc, pc, w in comps:
        alpha = (1 + m_factor(w, m_1979) * (1 - sqrt(T / tc))) ** 2
        a.append(oa * (R * tc) ** 2 / pc * alpha)
        b.append(ob * R * tc / pc)
    return a, b


def cubic_coefficients(A, B):
    """Z^3 + c2 Z^2 + c1 Z + c0: [1, c2, c1, c0]."""
    return [1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)]


def z_roots(A, B, imag_tol):
    """The real roots of the cubic in Z above B, in increasing order."""
    roots = polyroots(cubic_coefficients(A, B), maxsteps=200, extraprec=60)
    return sorted(mp.re(z) for z in roots if abs(mp.im(z)) <= imag_tol and mp.re(z) > B)


def attraction(x, a, kij):
    """a_m = sum_i sum_j x_i x_j sqrt(a_i a_j) (1 - k_ij)."""
    n = range(len(x))
    return sum(x[i] * x[j] * sqrt(a[i] * a[j]) * (1 - kij[i][j]) for i in n for j in n)


def ln_phi_roots(x, T, P, a, b, roots=None, imag_tol='1e-20'):
    """[(Z, [ln phi_i])] of the composition x (kij = 0) on the roots Z of the cubic that
    roots(A, B) gives (by default all the real ones above B, in increasing order)."""
    R, S2 = _r_s2()
    sa = [sqrt(ai) for ai in a]
    am_half = sum(xi * si for xi, si in zip(x, sa))
    am = am_half ** 2
    bm = sum(xi * bi for xi, bi in zip(x, b))
    A = am * P / (R * T) ** 2
    B = bm * P / (R * T)
    zs = roots(A, B) if roots else z_roots(A, B, mpf(imag_tol))
    return [(z, [bi / bm * (z - 1) - log(z - B)
                 - A / (2 * S2 * B) * (2 * si / am_half - bi / bm) * log((z + (1 + S2) * B) / (z + (1 - S2) * B))
                 for si, bi in zip(sa, b)]) for z in zs]


def ln_phi(x, T, P, a, b, imag_tol='1e-20'):
    """ln phi of the root of lower Gibbs energy."""
    best = None
    for _, lp in ln_phi_roots(x, T, P, a, b, imag_tol=imag_tol):
        g = sum(xi * li for xi, li in zip(x, lp) if xi > 0)
        if best is None or g < best[0]:
            best = (g, lp)
    return best[1]


def pressure(x, T, V, a, b):
    """P of the composition x (kij = 0) at the molar volume V."""
    am = sum(xi * sqrt(ai) for xi, ai in zip(x, a)) ** 2
    bm = sum(xi * bi for xi, bi in zip(x, b))
    return gas_constant() * T / (V - bm) - am / (V * V + 2 * bm * V - bm * bm)


def newton(residual, v, tol, iterations, max_step=None):
    """Newton's method with a forward-difference Jacobian (steps 1e-12 (1 + |v_c|)), until every
    residual is below tol; with max_step each step is shortened so that no unknown moves more."""
    m = len(v)
    for _ in range(iterations):
        f = residual(v)
        if max(abs(fi) for fi in f) < tol:
            break
        J = matrix(m, m)
        for c in range(m):
            h = mpf('1e-12') * (1 + abs(v[c]))
            vh = list(v)
            vh[c] += h
            fh = residual(vh)
            for r in range(m):
                J[r, c] = (fh[r] - f[r]) / h
        d = lu_solve(J, matrix([-fi for fi in f]))
        if max_step is None:
            v = [v[i] + d[i] for i in range(m)]
        else:
            s = min(1, min(max_step / (abs(d[i]) + mpf('1e-40')) for i in range(m)))
            v = [v[i] + s * d[i] for i in range(m)]
    return v


def saturation(comps, omega_ab, z, T, P, lnk, m_1979=False):
    """A saturation point of z at T from a nearby solution (P, ln K): Newton's method on
    (ln K_i, ln P) for ln K_i + ln phi_i(w, P) - ln phi_i(z, P) = 0 and sum w_i = 1
    (w_i = z_i K_i over the components of z), each phase on its root of lower Gibbs energy.
    Returns P and ln K."""
    a, b = params(comps, T, omega_ab, m_1979)
    idx = [i for i in range(len(z)) if z[i] > 0]

    def residual(v):
        k = v[:-1]
        p = exp(v[-1])
        w = [z[i] * exp(k[j]) for j, i in enumerate(idx)]
        sw = sum(w)
        y = [mpf(0)] * len(z)
        for j, i in enumerate(idx):
            y[i] = w[j] / sw
        ly = ln_phi(y, T, p, a, b)
        lz = ln_phi(z, T, p, a, b)
        return [k[j] + ly[i] - lz[i] for j, i in enumerate(idx)] + [sw - 1]

    v = newton(residual, [lnk[i] for i in idx] + [log(P)], mpf('1e-25'), 60)
    lnk_out = [mpf(0)] * len(z)
    for j, i in enumerate(idx):
        lnk_out[i] = v[j]
    return exp(v[-1]), lnk_out


def split_phases(z, lnk):
    """The vapour fraction v of z split with K_i = exp(lnk_i) (the Rachford-Rice equation by
    bisection on [0, 1]), and the phases x_i = z_i / (1 + v (K_i - 1)) and y_i = x_i K_i."""
    K = [exp(l) for l in lnk]
    lo, hi = mpf(0), mpf(1)
    for _ in range(300):
        v = (lo + hi) / 2
        f = sum(zi * (Ki - 1) / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K))
        lo, hi = (v, hi) if f > 0 else (lo, v)
    x = [zi / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K)]
    return v, x, [xi * Ki for xi, Ki in zip(x, K)]


def stationary_distance(phase, z, T, P, w0, iterations=400):
    """The tangent-plane distance of z at its stationary point next to the trial w0, by
    successive substitution; phase(x, T, P, root) returns (Z, ln phi) on the root of lower Gibbs
    energy for root 0."""
    d = [log(zi) + li for zi, li in zip(z, phase(z, T, P, 0)[1])]
    w = list(w0)
    for _ in range(iterations):
        lw = phase(w, T, P, 0)[1]
        W = [exp(di - li) for di, li in zip(d, lw)]
        w = [v / sum(W) for v in W]
    lw = phase(w, T, P, 0)[1]
    return sum(wi * (log(wi) + li - di) for wi, li, di in zip(w, lw, d))


def wilson(comps, T, P):
    """Wilson's ln K."""
    return [log(pc / P) + mpf('5.373') * (1 + w) * (1 - tc / T) for tc, pc, w in comps]


def flash_liquid_ln_k(comps, omega_ab, z, T, P):
    """ln(x_i / z_i) of the liquid of a two-phase flash by successive substitution from Wilson's
    K-values (the vapour fraction by bisection)."""
    a, b = params(comps, T, omega_ab)
    lnK = wilson(comps, T, P)
    for _ in range(300):
        K = [exp(l) for l in lnK]
        lo, hi = mpf(0), mpf(1)
        for _ in range(200):
            v = (lo + hi) / 2
            f = sum(zi * (Ki - 1) / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K) if zi > 0)
            lo, hi = (v, hi) if f > 0 else (lo, v)
        x = [zi / (1 + v * (Ki - 1)) for zi, Ki in zip(z, K)]
        y = [xi * Ki for xi, Ki in zip(x, K)]
        sx, sy = sum(x), sum(y)
        x = [xi / sx for xi in x]
        y = [yi / sy for yi in y]
        lx, ly = ln_phi(x, T, P, a, b), ln_phi(y, T, P, a, b)
        lnK = [p - q for p, q in zip(lx, ly)]
    return [log(xi / zi) if zi > 0 else mpf(0) for xi, zi in zip(x, z)]


def golden_section(f, lo, hi, tol=None, steps=None):
    """A golden-section search for the largest f between lo and hi, until the bracket is narrower
    than tol (or for a given number of steps). Returns the last bracket (a, b) and its inner
    points with their values (c, f(c), d, f(d))."""
    g = (sqrt(5) - 1) / 2
    a, b = min(lo, hi), max(lo, hi)
    c, d = b - g * (b - a), a + g * (b - a)
    fc, fd = f(c), f(d)
    done = 0
    while (b - a > tol) if steps is None else (done < steps):
        if fc > fd:
            b, d, fd = d, c, fc
            c = b - g * (b - a)
            fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + g * (b - a)
            fd = f(d)
        done += 1
    return a, b, c, fc, d, fd


def golden_max(f, lo, hi, tol=None, steps=None):
    """The argument of the largest f between lo and hi (golden_section's last bracket's middle)."""
    a, b = golden_section(f, lo, hi, tol, steps)[:2]
    return (a + b) / 2


# -- criticality from the Helmholtz energy at fixed T and V (Heidemann and Khalil) -------------

def helmholtz(n, V, T, a, b, kij=None):
    """A / RT of the mole numbers n in the volume V, up to terms linear in n (which neither the
    composition derivatives nor the pressure see)."""
    R, S2 = _r_s2()
    nb = sum(ni * bi for ni, bi in zip(n, b))
    if kij is None:
        sa = sum(ni * sqrt(ai) for ni, ai in zip(n, a))
        d = sa * sa
    else:
        d = attraction(n, a, kij)
    ideal = sum(ni * log(ni / V) for ni in n if ni != 0)
    return ideal - sum(n) * log(1 - nb / V) - d / (R * T) / (2 * S2 * nb) * log((V + (1 + S2) * nb) / (V + (1 - S2) * nb))


def binary_criticality(helm, z, T, V):
    """The criticality conditions of a binary of composition z at (T, V): the determinant of the
    Helmholtz energy's Hessian in the mole numbers, and its third derivative along the Hessian's
    null vector, scaled by H00^3. helm(n, T, V) is the Helmholtz energy."""
    H = matrix(2, 2)
    for i in range(2):
        for j in range(2):
            order = [0, 0]
            order[i] += 1
            order[j] += 1
            H[i, j] = diff(lambda n0, n1: helm([n0, n1], T, V), (z[0], z[1]), tuple(order))
    dn = [-H[0, 1], H[0, 0]]
    c = diff(lambda s: helm([z[0] + s * dn[0], z[1] + s * dn[1]], T, V), 0, 3)
    scale = H[0, 0] ** 2
    return [det(H), c / scale ** 1.5 if scale else c]


def smallest_mode(helm, n, h):
    """The smallest eigenvalue of the composition Hessian of helm(n) (central second differences
    of step h) scaled by sqrt(n_i n_j), over the components present, and its eigenvector as a
    change of the mole numbers (0 for the components absent)."""
    idx = [i for i in range(len(n)) if n[i] > 0]
    q = matrix(len(idx), len(idx))
    for r, i in enumerate(idx):
        for c in range(r, len(idx)):
            j = idx[c]

            def f(si, sj):
                m = list(n)
                m[i] += si
                m[j] += sj
                return helm(m)
            q[r, c] = q[c, r] = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4 * h * h) * sqrt(n[i] * n[j])
    e, u = eigsy(q)
    k = min(range(len(idx)), key=lambda t: e[t])
    mode = [mpf(0)] * len(n)
    for r, i in enumerate(idx):
        mode[i] = u[r, k] * sqrt(n[i])
    return e[k], mode


def cubic_form(helm, n, u, h):
    """The third derivative of helm along u at n (central differences of step h)."""
    f = lambda s: helm([ni + s * ui for ni, ui in zip(n, u)])
    return (f(2 * h) - 2 * f(h) + 2 * f(-h) - f(-2 * h)) / (2 * h ** 3)


def pressure_fd(helm_of_v, V, T, rel):
    """P = -RT d(A/RT)/dV by a central difference of step rel V."""
    h = rel * V
    return -(helm_of_v(V + h) - helm_of_v(V - h)) / (2 * h) * gas_constant() * T


# -- Redlich-Kwong, and either model with interaction parameters ------------------------------

def rk_omegas():
    """Omega_a and Omega_b of Redlich-Kwong: 1/(9(2^(1/3) - 1)) and (2^(1/3) - 1)/3."""
    c = mp.cbrt(2) - 1
    return 1 / (9 * c), c / 3


def rk_params(comps, T):
    """a_i(T) = Omega_a R^2 Tc^2 / Pc / sqrt(T/Tc) and b_i = Omega_b R Tc / Pc of Redlich-Kwong
    (SI units; the acentric factor of the table is not used)."""
    R = gas_constant()
    oa, ob = rk_omegas()
    return ([oa * (R * tc) ** 2 / pc / sqrt(T / tc) for tc, pc, _ in comps],
            [ob * R * tc / pc for tc, pc, _ in comps])


def srk_params(comps, T):
    """a_i(T) = Omega_a R^2 Tc^2 / Pc alpha and b_i = Omega_b R Tc / Pc of Soave-Redlich-Kwong:
    the omegas of Redlich-Kwong, alpha = (1 + m (1 - sqrt(T/Tc)))^2 with m = 0.48 + 1.574 omega
    - 0.176 omega^2 (SI units)."""
    R = gas_constant()
    oa, ob = rk_omegas()
    a, b = [], []
    for tc, pc, w in comps:
        m = mpf('0.48') + mpf('1.574') * w - mpf('0.176') * w * w
        a.append(oa * (R * tc) ** 2 / pc * (1 + m * (1 - sqrt(T / tc))) ** 2)
        b.append(ob * R * tc / pc)
    return a, b


def ln_phi_kij_roots(x, T, P, a, b, kij, model='PR', imag_tol='1e-25'):
    """[(Z, [ln phi_i])] of the composition x on every real root above B, in increasing order,
    with the interaction parameters kij (a matrix) and the cubic of `model`: 'PR' (v^2 + 2bv - b^2)
    or 'RK' (v^2 + bv)."""
    R = gas_constant()
    n = range(len(x))
    aij = [[sqrt(a[i] * a[j]) * (1 - kij[i][j]) for j in n] for i in n]
    am = sum(x[i] * x[j] * aij[i][j] for i in n for j in n)
    bm = sum(x[i] * b[i] for i in n)
    A, B = am * P / (R * T) ** 2, bm * P / (R * T)
    if model == 'RK':
        coeffs = [1, -1, A - B - B * B, -A * B]
    else:
        coeffs = cubic_coefficients(A, B)
    zs = sorted(mp.re(z) for z in polyroots(coeffs, maxsteps=200, extraprec=100)
                if abs(mp.im(z)) <= mpf(imag_tol) and mp.re(z) > B)
    out = []
    for z in zs:
        if model == 'RK':
            term = A / B * log((z + B) / z)
        else:
            s2 = sqrt(2)
            term = A / (2 * s2 * B) * log((z + (1 + s2) * B) / (z + (1 - s2) * B))
        out.append((z, [b[i] / bm * (z - 1) - log(z - B) - term * (2 * sum(x[j] * aij[i][j] for j in n) / am - b[i] / bm)
                        for i in n]))
    return out


def ln_phi_kij(x, T, P, a, b, kij, model='PR', root=0):
    """ln phi of x on the root of lower Gibbs energy (root 0), the smallest (-1) or the largest (+1)."""
    roots = ln_phi_kij_roots(x, T, P, a, b, kij, model)
    if root < 0:
        return roots[0][1]
    if root > 0:
        return roots[-1][1]
    return min(roots, key=lambda r: sum(xi * li for xi, li in zip(x, r[1])))[1]


def critical_point_on_line(comps, omega_ab, kij, feed, inj, T, y0, V0, m_1979=False, steps=60, helm=None):
    """The critical point of the mixture (1 - y) feed + y inj at T (kij a full matrix or None)
    from the start (y0, V0): Newton's method on (y, V) for the smallest eigenvalue of the
    Helmholtz energy's scaled composition Hessian and the cubic form along its mode (oriented
    with the heaviest component positive), with finite differences; the caller's mp.dps should be
    60 or so. The Helmholtz energy is PR's with omega_ab, or helm(n, V) where given (another
    cubic). Returns (y, P in Pa)."""
    if helm is None:
        a, b = params(comps, T, omega_ab, m_1979)
        helm = lambda n, V: helmholtz(n, V, T, a, b, kij)
    heavy = max(range(len(comps)), key=lambda i: comps[i][0])

    def mixture(y):
        return [(1 - y) * f + y * j for f, j in zip(feed, inj)]

    def conditions(y, V):
        n = mixture(y)
        at_v = lambda m: helm(m, V)
        lam, mode = smallest_mode(at_v, n, mpf('1e-20'))
        if mode[heavy] < 0:
            mode = [-u for u in mode]
        return [lam, cubic_form(at_v, n, mode, mpf('1e-12'))]

    y, V = mpf(y0), mpf(V0)
    for _ in range(steps):
        c0 = conditions(y, V)
        dy, dV = (1 - y) * mpf('1e-10'), V * mpf('1e-10')
        cy, cV = conditions(y + dy, V), conditions(y, V + dV)
        jac = matrix([[(cy[0] - c0[0]) / dy, (cV[0] - c0[0]) / dV], [(cy[1] - c0[1]) / dy, (cV[1] - c0[1]) / dV]])
        step = lu_solve(jac, matrix([-c0[0], -c0[1]]))
        t = 1
        while not (0 < y + t * step[0] < 1 and V + t * step[1] > V / 2):
            t /= 2
        y, V = y + t * step[0], V + t * step[1]
        if abs(step[0]) < mpf('1e-15') * (1 - y) and abs(step[1]) < mpf('1e-15') * V:
            n = mixture(y)
            return y, pressure_fd(lambda v: helm(n, v), V, T, mpf('1e-15'))
    raise RuntimeError('no convergence')


def tangent_plane_minimum(z, T, P, a, b, trial, iterations=400):
    """A stationary point of the tangent-plane distance of the phase z at (T, P) (kij = 0), by
    successive substitution from the trial mole numbers: (tm, x) with tm the modified distance
    1 + sum W_i (ln W_i + ln phi_i(x) - ln z_i - ln phi_i(z) - 1) of the converged W (x = W / sum
    W). Negative tm: z is unstable. A trial that runs to z itself ends with x = z and tm 0."""
    lz = ln_phi(z, T, P, a, b)
    d = [log(zi) + l if zi > 0 else mpf(0) for zi, l in zip(z, lz)]
    idx = [i for i in range(len(z)) if z[i] > 0]
    W = [trial[i] if z[i] > 0 else mpf(0) for i in range(len(z))]
    for _ in range(iterations):
        s = sum(W)
        lx = ln_phi([w / s for w in W], T, P, a, b)
        Wn = [exp(d[i] - lx[i]) if z[i] > 0 else mpf(0) for i in range(len(z))]
        done = max(abs(Wn[i] / W[i] - 1) for i in idx) < mpf('1e-14')
        W = Wn
        if done:
            break
    s = sum(W)
    x = [w / s for w in W]
    lx = ln_phi(x, T, P, a, b)
    return 1 + sum(W[i] * (log(W[i]) + lx[i] - d[i] - 1) for i in idx), x


def three_phase_point_on_line(comps, omega_ab, feed, inj, T, f0, P0, lnk_a, lnk_b, m_1979=False):
    """The mixture f feed + (1 - f) inj at T (kij = 0) whose saturation point has two incipient
    phases at once (a corner of the boundary): Newton's method on (ln f, ln P, ln K of either
    incipient phase) from a start near it, each phase on its root of lower Gibbs energy.
    Returns (f, P in Pa, ln K of a, ln K of b)."""
    a, b = params(comps, T, omega_ab, m_1979)
    n = len(comps)

    def residual(v):
        f, P = exp(v[0]), exp(v[1])
        z = [f * p + (1 - f) * q for p, q in zip(feed, inj)]
        lz = ln_phi(z, T, P, a, b)
        out = []
        for off in (2, 2 + n):
            k = v[off:off + n]
            w = [z[i] * exp(k[i]) for i in range(n)]
            sw = sum(w)
            lx = ln_phi([wi / sw for wi in w], T, P, a, b)
            out += [k[i] + lx[i] - lz[i] for i in range(n)] + [sw - 1]
        return out

    v = newton(residual, [log(mpf(f0)), log(mpf(P0))] + list(lnk_a) + list(lnk_b), mpf('1e-22'), 60)
    return exp(v[0]), exp(v[1]), v[2:2 + n], v[2 + n:]


class BinaryBoundary:
    """The saturation points of a binary of composition z along s = w_1 - z_1 (w the incipient
    phase), each continued from the last, from the start (T K, ln P) (a critical point) when s
    changes side: gap(w, T, P) gives the two equal-fugacity residuals; each point by findroot in
    (T, ln P) to `tol`."""

    def __init__(self, gap, z, t, ln_p, tol):
        self.gap, self.z, self.tol = gap, z, tol
        self.t0, self.lp0 = mpf(t), ln_p
        self.t, self.lp, self.s = self.t0, self.lp0, mpf(0)

    def at(self, s):
        """(T K, P Pa) of the saturation point whose incipient phase has w_1 = z_1 + s."""
        s = mpf(s)
        if s * self.s < 0:
            self.t, self.lp, self.s = self.t0, self.lp0, mpf(0)
        steps = int(abs(s - self.s) / (abs(s) / 8 + mpf('2e-6'))) + 1
        s0 = self.s
        for k in range(1, steps + 1):
            sk = s0 + (s - s0) * k / steps
            w = [self.z[0] + sk, self.z[1] - sk]
            self.t, self.lp = findroot(lambda t, lp: self.gap(w, t, exp(lp)), (self.t, self.lp), tol=self.tol,
                                       maxsteps=100)
            self.s = sk
        return self.t, exp(self.lp)


def binary_extreme(curve, which, reach):
    """(T K, P Pa, s) of the largest T (which 0) or P (which 1) along s on a binary's boundary, on
    the side of s where it is larger (each side unimodal within `reach` of the critical point);
    curve() makes a BinaryBoundary from the critical point."""
    best = None
    for side in (-1, 1):
        c = curve()
        s = golden_max(lambda s: c.at(s)[which], side * mpf('1e-7'), side * mpf(reach), mpf('1e-12'))
        T, P = c.at(s)
        if best is None or (T, P)[which] > best[which]:
            best = (T, P, s)
    return best
