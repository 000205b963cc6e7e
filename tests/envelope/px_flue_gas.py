"""Flue gas (N2/CO2 0.85/0.15) injected into a heavy oil at 345 K, independent of the program: the
points of the P-X envelope that the test of env_px_trace_test.cpp holds the trace to.

Peng-Robinson (the 1978/1979 m(omega) above omega = 0.49, as the program's PR) with the deck's
interaction parameters (pr_mp.params and pr_mp.ln_phi_kij, each phase on the root of lower Gibbs
energy), 30 digits:

- the oil's bubble point (the row at zero injectant): ln P and the incipient gas's ln K by
  Newton's method on  ln K_i + ln phi_i(w) - ln phi_i(z) = 0,  sum w = 1  (w_i = z_i K_i);
- where the boundary crosses the top of the trace's range, 1e5 bar: the same equations at that
  pressure with the feed's mole fraction f of the mixture free instead of ln P. Next to the pure
  flue gas the oil's heavy liquid (the incipient phase of the upper branch past the high-pressure
  nose in the mixture, at about 1e-3 of feed) reaches the top; on the oil's side the dew line
  comes down from it, its incipient phase poorer in the heavy ends than the feed.

- CO2 injected into the same oil at 335 K: on the dew points next to the CO2 the incipient heavy
  liquid and the feed trade names where their mass densities are equal (no volume translation),
  the phase inversion of the boundary followed there:  MW(w) / Z(w) = MW(z) / Z(z)  with the
  saturation conditions, for f, ln P and ln K.

Each solve starts from the stationary point of the tangent-plane distance (successive
substitution, from a trial rich in the heavy ends or in the gas) at a state just inside the
two-phase region, read off the map of stable and unstable states (no number of the program's).

Run: python3 px_flue_gas.py  (about 40 seconds). It prints
    oil bubble point 76.97714018 bar
    top crossing: feed 0.000927571787 (heavy liquid)
    top crossing: feed 0.1609357817 (dew line)
    CO2 at 335 K: phase inversion feed 0.0002922384007, 214.7273199 bar
"""
from mpmath import mp, mpf, log, exp, findroot

import pr_mp as pr
import px_label_swaps

mp.dps = 30
# Tc K, Pc bar, omega.
TABLE = [('126.2', '33.9439', '0.0377'), ('304.13', '73.773', '0.225'), ('190.555', '45.98837', '0.01131'),
         ('305.4', '48.839', '0.098'), ('369.8', '42.455', '0.152'), ('425.2', '37.997', '0.193'),
         ('590.0', '26.0', '0.38'), ('740.0', '16.5', '0.70'), ('960.0', '8.5', '1.25')]
NAMES = ['N2', 'CO2', 'C1', 'C2', 'C3', 'NC4', 'C7-12', 'C13-22', 'C23+']
# The lower triangle of the interaction parameters by name pairs (the rest 0).
BIPS = {('N2', 'CO2'): '-0.017', ('N2', 'C1'): '0.031', ('CO2', 'C1'): '0.105', ('N2', 'C2'): '0.052',
        ('CO2', 'C2'): '0.13', ('N2', 'C3'): '0.085', ('CO2', 'C3'): '0.125', ('N2', 'NC4'): '0.1',
        ('CO2', 'NC4'): '0.115', ('N2', 'C7-12'): '0.1', ('CO2', 'C7-12'): '0.115', ('C1', 'C7-12'): '0.035',
        ('N2', 'C13-22'): '0.1', ('CO2', 'C13-22'): '0.115', ('C1', 'C13-22'): '0.045', ('N2', 'C23+'): '0.1',
        ('CO2', 'C23+'): '0.115', ('C1', 'C23+'): '0.06'}
N = len(NAMES)
KIJ = [[mpf(0)] * N for _ in range(N)]
for (p, q), v in BIPS.items():
    i, j = NAMES.index(p), NAMES.index(q)
    KIJ[i][j] = KIJ[j][i] = mpf(v)
COMPS = [(mpf(t), mpf(p) * 100000, mpf(w)) for t, p, w in TABLE]
FEED = [mpf(x) for x in '0.002 0.01 0.22 0.03 0.03 0.03 0.18 0.25 0.248'.split()]
FEED = [x / sum(FEED) for x in FEED]
GAS = [mpf('0.85'), mpf('0.15')] + [mpf(0)] * (N - 2)
T = mpf(345)
A, B = pr.params(COMPS, T, pr.omegas_40(), True)


def ln_phi(x, P):
    return pr.ln_phi_kij(x, T, P, A, B, KIJ)


def mixture(f):
    return [f * p + (1 - f) * q for p, q in zip(FEED, GAS)]


def stationary(z, P, trial, iterations=3000):
    """The incipient phase's ln K at a state just inside the two-phase region, by successive
    substitution on the tangent-plane distance from the trial."""
    lz = ln_phi(z, P)
    w = [t / sum(trial) for t in trial]
    for _ in range(iterations):
        lw = ln_phi(w, P)
        W = [exp(log(z[i]) + lz[i] - lw[i]) for i in range(N)]
        w = [x / sum(W) for x in W]
    return [log(w[i] / z[i]) for i in range(N)]


def bubble_point(p0_bar, trial):
    z = FEED

    def residual(lp, *lk):
        P = exp(lp) * 100000
        w = [z[i] * exp(lk[i]) for i in range(N)]
        lz, lw = ln_phi(z, P), ln_phi(w, P)
        return [lk[i] + lw[i] - lz[i] for i in range(N)] + [sum(w) - 1]

    lk = stationary(z, mpf(p0_bar) * 100000, trial(z))
    sol = findroot(residual, [log(mpf(p0_bar))] + lk, tol=mpf('1e-25'), maxsteps=60)
    return exp(sol[0])


def top_crossing(f0, trial):
    P = mpf(100000) * 100000

    def residual(f, *lk):
        z = mixture(f)
        w = [z[i] * exp(lk[i]) for i in range(N)]
        lz, lw = ln_phi(z, P), ln_phi(w, P)
        return [lk[i] + lw[i] - lz[i] for i in range(N)] + [sum(w) - 1]

    lk = stationary(mixture(mpf(f0)), P, trial(mixture(mpf(f0))))
    sol = findroot(residual, [mpf(f0)] + lk, tol=mpf('1e-25'), maxsteps=60)
    return sol[0]


def phase_inversion(T, f0, p0_bar, start_bar):
    """The mixture f of the oil with CO2 and the pressure where the saturation point's incipient
    phase and the feed have one mass density (px_label_swaps.phase_inversion, from a heavy
    liquid's trial)."""
    return px_label_swaps.phase_inversion(NAMES, [str(x) for x in FEED], ['0', '1'] + ['0'] * (N - 2), T, f0, p0_bar,
                                          start_bar)


def heavy_trial(z):
    return [z[i] * (mpf('0.01') if i < 6 else mpf(100)) for i in range(N)]


def gas_trial(z):
    return [z[i] * (mpf(10) if i < 3 else mpf('0.001')) for i in range(N)]


if __name__ == '__main__':
    # Just below the bubble point (76 bar, map: two phases) from a gas-rich trial.
    print('oil bubble point %s bar' % mp.nstr(bubble_point('76', gas_trial), 10))
    # Next to the flue gas at the top: two phases at 9.30e-4 of feed (map), a heavy liquid.
    print('top crossing: feed %s (heavy liquid)' % mp.nstr(top_crossing('9.30e-4', heavy_trial), 10))
    # On the oil's side: two phases at 0.158 of feed (map), the incipient phase poorer in the heavy
    # ends than the feed (its densities there name it the liquid all the same).
    print('top crossing: feed %s (dew line)' % mp.nstr(top_crossing('0.158', gas_trial), 10))
    # CO2 at 335 K: the dew points of 2.92e-4 of feed lie near 214.7 bar (map: two phases at 205
    # bar), the incipient phase a heavy liquid.
    f, p = phase_inversion(335, '2.92e-4', '214.7', '205')
    print('CO2 at 335 K: phase inversion feed %s, %s bar' % (mp.nstr(f, 10), mp.nstr(p, 10)))
