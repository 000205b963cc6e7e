"""Phase inversions on the P-T envelopes of water, carbon dioxide and methane 40/50/10 (kij
H2O-CO2 0.2, H2O-C1 0.5, CO2-C1 0.1) and of water, n-decane and methane 60/20/20 (kij 0),
independent of the program.

Along the boundary's high-pressure branch the incipient phase is rich in water and the feed
rich in the gases. Where the two have the same mass density, the incipient phase passes from
being the denser one (a dew point: the feed is the lighter phase) to being the lighter one (a
bubble point): a phase inversion, with the same two phases on either side. It solves, for T,
P and the incipient phase's mole fractions w,
    ln w_i + ln phi_i(w; T, P) = ln z_i + ln phi_i(z; T, P),   sum w = 1,
    MW(w) / Z(w) = MW(z) / Z(z)   (equal mass densities at the same T and P),
by Newton's method (mpmath findroot) in 40-digit arithmetic, each phase on the root of the
cubic with the lower Gibbs energy. The components are the program's library rows (MW, Tc K,
Pc bar, omega): H2O 18.015 647.14 220.64 0.344, CO2 44.01 304.12 73.74 0.225, C1 16.043
190.56 45.99 0.011, N-C10 142.285 617.7 21.1 0.49.
    - water and the gases with Peng-Robinson (1979), the cell in K;
    - the same with Redlich-Kwong, the cell in C (tests/e2e/envelope_pt_top_of_range);
    - water, n-decane and methane with Peng-Robinson: the water-rich incipient phase becomes
      the lighter one at 710.7 K and the denser one again at 816.1 K.

Run: python3 phase_inversion_points.py  (a few seconds). It prints
    PR: phase inversion 586.673874812 K, 1480.23420329 bar, density 0.6924702427 g/cm3,
        incipient ['0.88782566', '0.10216517', '0.010009168']
    RK: phase inversion 256.229542177 C, 1070.00564717 bar, density 0.6374160474 g/cm3,
        incipient ['0.87117627', '0.11891418', '0.0099095495']
    H2O/N-C10/C1 60/20/20 PR: phase inversion 710.726706659 K, 2828.49046396 bar,
        density 0.6040754937 g/cm3, incipient ['0.92619619', '0.001899732', '0.071904081']
    H2O/N-C10/C1 60/20/20 PR: phase inversion 816.068173632 K, 6624.19327011 bar,
        density 0.6682026047 g/cm3, incipient ['0.90413218', '0.0033708566', '0.092496963']
"""
from mpmath import mp, mpf, sqrt, log, exp, findroot, polyroots, cbrt

import pr_mp as pr

mp.dps = 40
R = mpf('8.31446261815324')
LIBRARY = {
    'H2O': ('18.015', '647.14', '220.64', '0.344'),
    'CO2': ('44.01', '304.12', '73.74', '0.225'),
    'C1': ('16.043', '190.56', '45.99', '0.011'),
    'N-C10': ('142.285', '617.7', '21.1', '0.49'),
}
# The fluid of the case being solved (set by use()).
NAMES, Z_FEED, KIJ = [], [], []


def use(names, z, pairs):
    NAMES[:] = names
    Z_FEED[:] = [mpf(x) for x in z]
    KIJ[:] = [[mpf(0)] * len(names) for _ in names]
    for (first, second), v in pairs.items():
        i, j = names.index(first), names.index(second)
        KIJ[i][j] = KIJ[j][i] = mpf(v)


class Cubic:
    """Z^3 + ... of the two-parameter cubic with (V + d1 b)(V + d2 b) in its attraction term."""

    def __init__(self, kind):
        self.kind = kind
        if kind == 'PR':
            self.d1, self.d2 = 1 + sqrt(2), 1 - sqrt(2)
            self.oa, self.ob = pr.omegas()
        else:
            self.d1, self.d2 = mpf(1), mpf(0)
            c = cbrt(2) - 1
            self.oa, self.ob = 1 / (9 * c), c / 3

    def params(self, T):
        a, b = [], []
        for name in NAMES:
            _, tc, pc, w = (mpf(x) for x in LIBRARY[name])
            pc *= 100000
            tr = T / tc
            if self.kind == 'PR':
                m = mpf('0.37464') + mpf('1.54226') * w - mpf('0.26992') * w * w
                alpha = (1 + m * (1 - sqrt(tr))) ** 2
            else:
                alpha = 1 / sqrt(tr)
            a.append(self.oa * (R * tc) ** 2 / pc * alpha)
            b.append(self.ob * R * tc / pc)
        return a, b

    def phase(self, x, T, P):
        """(Z, [ln phi_i]) of the root with the lower Gibbs energy."""
        a, b = self.params(T)
        n = range(len(x))
        aij = [[sqrt(a[i] * a[j]) * (1 - KIJ[i][j]) for j in n] for i in n]
        am = sum(x[i] * x[j] * aij[i][j] for i in n for j in n)
        bm = sum(x[i] * b[i] for i in n)
        A, B = am * P / (R * T) ** 2, bm * P / (R * T)
        s, p = self.d1 + self.d2, self.d1 * self.d2
        coeffs = [1, (s - 1) * B - 1, A + (p - s) * B * B - s * B, -(A * B + p * B * B * (B + 1))]
        best = None
        for z in polyroots(coeffs, maxsteps=200, extraprec=80):
            if abs(mp.im(z)) > mpf('1e-25') or mp.re(z) <= B:
                continue
            z = mp.re(z)
            lg = log((z + self.d1 * B) / (z + self.d2 * B)) / (self.d1 - self.d2)
            lp = [b[i] / bm * (z - 1) - log(z - B) - A / B * (2 * sum(x[j] * aij[i][j] for j in n) / am - b[i] / bm) * lg
                  for i in n]
            g = sum(x[i] * lp[i] for i in n) + sum(x[i] * log(x[i]) for i in n if x[i] > 0)
            if best is None or g < best[0]:
                best = (g, z, lp)
        return best[1], best[2]


def molecular_weight(x):
    return sum(xi * mpf(LIBRARY[name][0]) for xi, name in zip(x, NAMES))


def inversion(kind, t_start, p_start_bar, w_start):
    eos = Cubic(kind)

    def residual(t, lp, *lw):
        P = exp(lp) * 100000
        w = [exp(v) for v in lw]
        zz, fz = eos.phase(Z_FEED, t, P)
        zw, fw = eos.phase(w, t, P)
        eqs = [log(w[i]) + fw[i] - log(Z_FEED[i]) - fz[i] for i in range(len(w))]
        eqs.append(sum(w) - 1)
        eqs.append(log(molecular_weight(w) / zw) - log(molecular_weight(Z_FEED) / zz))
        return eqs

    start = [mpf(t_start), log(mpf(p_start_bar))] + [log(mpf(x)) for x in w_start]
    t, lp, *lw = findroot(residual, start)
    P = exp(lp) * 100000
    zz, _ = eos.phase(Z_FEED, t, P)
    rho = molecular_weight(Z_FEED) * P / (zz * R * t) / 1000000   # g/cm3
    return t, P / 100000, rho, [exp(v) for v in lw]


GASES = {('H2O', 'CO2'): '0.2', ('H2O', 'C1'): '0.5', ('CO2', 'C1'): '0.1'}


def main():
    use(['H2O', 'CO2', 'C1'], ['0.4', '0.5', '0.1'], GASES)
    t, p, rho, w = inversion('PR', 586.7, 1480, ['0.89', '0.1', '0.01'])
    print('PR: phase inversion %s K, %s bar, density %s g/cm3, incipient %s' % (
        mp.nstr(t, 12), mp.nstr(p, 12), mp.nstr(rho, 10), [mp.nstr(x, 8) for x in w]))
    t, p, rho, w = inversion('RK', 529.4, 1070, ['0.87', '0.12', '0.01'])
    print('RK: phase inversion %s C, %s bar, density %s g/cm3, incipient %s' % (
        mp.nstr(t - mpf('273.15'), 12), mp.nstr(p, 12), mp.nstr(rho, 10), [mp.nstr(x, 8) for x in w]))
    use(['H2O', 'N-C10', 'C1'], ['0.6', '0.2', '0.2'], {})
    for start in ((710.7, 2828, ['0.95', '0.0005', '0.0495']), (816.07, 6624.2, ['0.9', '0.003', '0.097'])):
        t, p, rho, w = inversion('PR', *start)
        print('H2O/N-C10/C1 60/20/20 PR: phase inversion %s K, %s bar, density %s g/cm3, incipient %s' % (
            mp.nstr(t, 12), mp.nstr(p, 12), mp.nstr(rho, 10), [mp.nstr(x, 8) for x in w]))


if __name__ == '__main__':
    main()
