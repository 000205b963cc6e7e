"""The dew line of CO2 injected into a heavy oil 0.2 K above CO2's critical temperature, which
turns back twice in the mixture next to the pure injectant, independent of the program
(env_px_nose_test.cpp, a_dew_line_that_turns_back_twice_is_followed_round_both_turns).

Peng-Robinson (the 1979 m(omega) above omega = 0.49, as the program's PR), kij = 0; the oil
C1/C2/C3/NC10/P30 0.35/0.10/0.10/0.35/0.10 with P30 a heavy pseudo-component (MW 420, 880 K,
9.5 bar, omega 1.10), CO2 (304.13 K, 73.773 bar, 0.225) at 304.33 K.

- The dew line as the feed fraction f at each pressure: Newton's method on (ln K_i, ln f) for
  ln K_i + ln phi_i(w) - ln phi_i(z(f)) = 0 and sum w_i = 1 at the pressure held, each phase on
  its root of lower Gibbs energy (30 digits), followed from a heavy liquid's dew point of the
  mixture with 8e-5 of feed (started from the tangent-plane distance's stationary point of a
  P30-rich trial). The incipient liquid changes smoothly along it (MW 44.30 at 73.87 bar, 44.06
  at 73.97 bar, 44.02 at 74.04 bar): one line, no second incipient phase, no corner.
- Its two turns: the largest feed fraction (the first turn, where the line going up in pressure
  starts back toward the injectant) and the smallest (the second, where it turns toward the feed
  again), each by a golden-section search in the pressure.
- The line's dew point at the first turn's mixture above it: the far side of that mixture.
- The critical point on the line from the feed to pure CO2: the criticality conditions of the
  Helmholtz energy (pr_mp.critical_point_on_line, 60 digits).
- The tangent-plane distance of the mixture of feed fraction 8.8e-5 (between the turns) at
  73.95, 74.02 and 74.045 bar: stable between the first two dew points, two phases between the
  second and third, stable above.

Run: python3 px_folded_dew_line.py  (about a minute and a half). It prints
  first turn: feed 8.952961754e-5 P 73.9746589 bar
  second turn: feed 8.579487133e-5 P 74.03267238 bar
  dew point of the first turn's mixture above it: 74.04335606 bar
  critical feed 0.0001031573895 P 74.04521775 bar
  feed 8.8e-5 at 73.95 bar: stable
  feed 8.8e-5 at 74.02 bar: two phases, distance -3.91e-7
  feed 8.8e-5 at 74.045 bar: stable
(the turns' pressures are found only to a few parts in 1e6: the feed fraction hardly changes with
the pressure there).
"""
from mpmath import exp, log, mp, mpf

import pr_mp as pr

NAMES = ['C1', 'C2', 'C3', 'NC10', 'P30', 'CO2']
TABLE = {'C1': ('190.555', '45.98837', '0.01131'), 'C2': ('305.4', '48.839', '0.098'),
         'C3': ('369.8', '42.455', '0.152'), 'NC10': ('617.6', '21.076', '0.49'), 'P30': ('880', '9.5', '1.10'),
         'CO2': ('304.13', '73.773', '0.225')}
FEED = ['0.35', '0.10', '0.10', '0.35', '0.10', '0']
T_K = '304.33'


def fluid():
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in (TABLE[n] for n in NAMES)]
    feed = [mpf(x) for x in FEED]
    inj = [mpf(0)] * 5 + [mpf(1)]
    return comps, feed, inj


class Line:
    """The dew line followed in pressure, each point from the one before."""

    def __init__(self):
        mp.dps = 30
        self.comps, self.feed, self.inj = fluid()
        self.T = mpf(T_K)
        self.a, self.b = pr.params(self.comps, self.T, pr.omegas(), True)
        f0 = mpf('8e-5')
        z = self.mix(f0)
        p = mpf('73.9') * 100000
        trial = [mpf('1e-10')] * 4 + [mpf(1), mpf('1e-10')]
        _, w = pr.tangent_plane_minimum(z, self.T, p, self.a, self.b, trial, 2000)
        p, lnk = pr.saturation(self.comps, pr.omegas(), z, self.T, p, [log(wi / zi) for wi, zi in zip(w, z)], True)
        self.v = list(lnk) + [log(f0)]
        self.at = p

    def mix(self, f):
        return [f * p + (1 - f) * q for p, q in zip(self.feed, self.inj)]

    def feed_at(self, bar, steps=1):
        """The line's feed fraction at the pressure, reached from the latest point in steps."""
        target = mpf(bar) * 100000
        start = self.at
        for k in range(1, steps + 1):
            P = start + (target - start) * k / steps

            def residual(v):
                z = self.mix(exp(v[-1]))
                w = [zi * exp(x) for zi, x in zip(z, v[:-1])]
                s = sum(w)
                ly = pr.ln_phi([wi / s for wi in w], self.T, P, self.a, self.b)
                lz = pr.ln_phi(z, self.T, P, self.a, self.b)
                return [v[i] + ly[i] - lz[i] for i in range(len(z))] + [s - 1]

            self.v = pr.newton(residual, self.v, mpf('1e-22'), 60)
            assert max(abs(x) for x in self.v[:-1]) > mpf('0.1'), 'a trivial point'
        self.at = target
        return exp(self.v[-1])


def turn(line, lo, hi, largest):
    """The turn between lo and hi bar: the largest (or smallest) feed fraction, by golden section."""
    line.feed_at(lo, 20)
    sign = 1 if largest else -1
    saved = (list(line.v), line.at)

    def value(bar):
        line.v, line.at = list(saved[0]), saved[1]
        return sign * line.feed_at(bar, 4)

    bar = pr.golden_max(value, mpf(lo), mpf(hi), mpf('1e-9'))
    return sign * value(bar), bar


def smallest_distance(f, bar):
    comps, feed, inj = fluid()
    T = mpf(T_K)
    a, b = pr.params(comps, T, pr.omegas(), True)
    z = [mpf(f) * p + (1 - mpf(f)) * q for p, q in zip(feed, inj)]
    P = mpf(bar) * 100000
    trials = [[mpf('1e-10')] * 4 + [mpf(1), mpf('1e-10')], [z[0]] + [zi * 3 for zi in z[1:5]] + [z[5]]]
    return min(pr.tangent_plane_minimum(z, T, P, a, b, t, 2000)[0] for t in trials)


if __name__ == '__main__':
    mp.dps = 30
    f1, p1 = turn(Line(), '73.96', '73.99', True)
    print('first turn: feed %s P %s bar' % (mp.nstr(f1, 10), mp.nstr(p1, 10)))
    line = Line()
    line.feed_at('74.03', 40)
    f2, p2 = turn(line, '74.03', '74.036', False)
    print('second turn: feed %s P %s bar' % (mp.nstr(f2, 10), mp.nstr(p2, 10)))
    # Above the second turn the line comes back to the first turn's mixture.
    comps, feed, inj = fluid()
    mp.dps = 30
    T = mpf(T_K)
    z = [f1 * p + (1 - f1) * q for p, q in zip(feed, inj)]
    a, b = pr.params(comps, T, pr.omegas(), True)
    trial = [z[0]] + [zi * 3 for zi in z[1:5]] + [z[5]]
    _, w = pr.tangent_plane_minimum(z, T, mpf('74.043') * 100000, a, b, trial, 2000)
    p_far, _ = pr.saturation(comps, pr.omegas(), z, T, mpf('74.043') * 100000, [log(wi / zi) for wi, zi in zip(w, z)],
                             True)
    print('dew point of the first turn\'s mixture above it: %s bar' % mp.nstr(p_far / 100000, 10))
    mp.dps = 60
    comps, feed, inj = fluid()
    y, p = pr.critical_point_on_line(comps, pr.omegas(), None, feed, inj, mpf(T_K), 1 - mpf('1.03e-4'),
                                     mpf('0.000094'), True)
    mp.dps = 30
    print('critical feed %s P %s bar' % (mp.nstr(1 - y, 10), mp.nstr(p / 100000, 10)))
    for bar in ('73.95', '74.02', '74.045'):
        d = smallest_distance('8.8e-5', bar)
        print('feed 8.8e-5 at %s bar: %s' % (bar, 'two phases, distance %s' % mp.nstr(d, 3) if d < mpf('-1e-25') else
                                             'stable'))
