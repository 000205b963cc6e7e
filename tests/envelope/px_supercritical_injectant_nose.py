"""The P-X envelope of the heavy test fluid with pure methane injected 210 K above methane's
critical temperature, independent of the program.

Peng-Robinson (the 1979 m(omega) above omega = 0.49), kij = 0, the table of the heavy fluid (C1
190.56 K 45.99 bar 0.011, F300 850 K 14 bar 0.95, F700 1050 K 7 bar 1.6, F1500 1250 K 4 bar 2.2),
feed 0.3/0.3/0.3/0.1, pure C1 injected at 400 K. Pure methane has no saturation point there (one
root at every pressure above its critical temperature), so the envelope does not reach the pure
injectant: next to it the heavy liquid's dew line closes at a nose. Computed here in mpmath:

- the dew line of the mixtures rich in methane as the feed fraction f(P) at a pressure: Newton's
  method on (ln x_i of the incipient liquid, ln f) for equal fugacities of each component and
  sum x_i = 1, each phase on its root of lower Gibbs energy, continued in P from a start at 1 Pa
  (the liquid nearly pure F1500 there); its smallest f (a golden-section search in ln P) is the
  nose: no mixture holding less feed splits at any pressure;
- the lower and upper dew points of the grid mixture f = 1e-12 (the same equations with f held
  and ln P free);
- the critical point on the line (pr_mp.critical_point_on_line, 60 digits);
- the cricondenbar: the largest saturation pressure over the mixtures, on the dew points between
  f = 0.022 and 0.028 (a golden-section search on f, each point continued from the last);
- a few rows that the walk prints next to the nose as written and with the components in the
  order F1500 C1 F700 F300 (their feed fraction at their pressure).

Run: python3 px_supercritical_injectant_nose.py  (about half a minute). It prints
  nose: feed 9.0348248543e-24 at 5.402369 bar
  f = 1e-12: lower dew point 1.7851134507e-11 bar, upper dew point 218.219823 bar
  critical point: feed 0.031507627011 at 1175.4810459 bar
  cricondenbar: feed 0.02502477614 at 1180.14064105 bar
  row at 5.40213 bar: feed 9.034824863e-24
  row at 2.71607 bar: feed 1.091393037e-23
  row at 11.0542 bar: feed 1.248820867e-23
  row at 188.209 bar: feed 6.461933723e-14
(the last a part in 4e4 from the printed 6.46211e-14: on the upper branch the fraction moves 17
times as fast as the pressure, whose printed digits hold it to 3e-6).
"""
from mpmath import mp, mpf, exp, log

import pr_mp as pr

mp.dps = 30
T = mpf(400)
COMPS = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in
         [('190.56', '45.99', '0.011'), ('850', '14', '0.95'), ('1050', '7', '1.6'), ('1250', '4', '2.2')]]
FEED = [mpf('0.3'), mpf('0.3'), mpf('0.3'), mpf('0.1')]
INJ = [mpf(1), mpf(0), mpf(0), mpf(0)]
N = len(COMPS)


def params():
    return pr.params(COMPS, T, pr.omegas_40(), m_1979=True)


def mix(f):
    return [f * p + (1 - f) * q for p, q in zip(FEED, INJ)]


def fugacity_residual(lx, z, P, a, b):
    x = [exp(v) for v in lx]
    lpl = pr.ln_phi(x, T, P, a, b)
    lpv = pr.ln_phi(z, T, P, a, b)
    return [lx[i] + lpl[i] - log(z[i]) - lpv[i] for i in range(N)] + [sum(x) - 1]


def dew_fraction(P, start):
    """(ln x_i, ln f) of the dew point at P from a nearby solution."""
    a, b = params()
    res = lambda v: fugacity_residual(v[:N], mix(exp(v[N])), P, a, b)
    return pr.newton(res, start, mpf('1e-24'), 80)


def dew_pressure(f, P, lx):
    """(P, ln x_i) of the dew point of the mixture f from a nearby solution."""
    a, b = params()
    z = mix(f)
    res = lambda v: fugacity_residual(v[:N], z, exp(v[N]), a, b)
    v = pr.newton(res, list(lx) + [log(P)], mpf('1e-24'), 80)
    return exp(v[N]), v[:N]


def saturation(f, P, lnk):
    """(P, ln K_i) of the saturation point of the mixture f from a nearby solution (incipient
    phase w_i = z_i K_i)."""
    a, b = params()
    z = mix(f)

    def res(v):
        w = [z[i] * exp(v[i]) for i in range(N)]
        s = sum(w)
        p = exp(v[N])
        lw = pr.ln_phi([wi / s for wi in w], T, p, a, b)
        lz = pr.ln_phi(z, T, p, a, b)
        return [v[i] + lw[i] - lz[i] for i in range(N)] + [s - 1]

    v = pr.newton(res, list(lnk) + [log(P)], mpf('1e-24'), 80)
    return exp(v[N]), v[:N]


def main():
    # The dew line from 1 Pa, where the liquid is nearly pure F1500 and f follows Psat / P.
    v = dew_fraction(mpf(1), [log(mpf('4e-8')), log(mpf('2e-19')), log(mpf('1e-11')), log(mpf('0.99999996')),
                              log(mpf('1.8e-18'))])
    for e in range(1, 6):
        v = dew_fraction(mpf(10) ** e, v)
    at_1e5 = list(v)

    def ln_f(ln_p):
        nonlocal v
        v = dew_fraction(exp(ln_p), v)
        return -v[N]
    ln_p = pr.golden_max(ln_f, log(mpf('2e5')), log(mpf('2e6')), mpf('1e-10'))
    v = dew_fraction(exp(ln_p), v)
    print('nose: feed %s at %s bar' % (mp.nstr(exp(v[N]), 11), mp.nstr(exp(ln_p) / 100000, 7)))
    nose = list(v)

    # The grid mixture f = 1e-12: its lower dew point from the line at 1.8e-6 Pa, its upper one
    # from the line at 218 bar.
    v = list(at_1e5)
    for P in ['1e4', '1e2', '1', '1e-2', '1e-4', '1.8e-6']:
        v = dew_fraction(mpf(P), v)
    lower, _ = dew_pressure(mpf('1e-12'), mpf('1.8e-6'), v[:N])
    v = list(nose)
    for P in ['1e6', '3e6', '1e7', '2e7', '2.18e7']:
        v = dew_fraction(mpf(P), v)
    upper, _ = dew_pressure(mpf('1e-12'), mpf('2.18e7'), v[:N])
    print('f = 1e-12: lower dew point %s bar, upper dew point %s bar'
          % (mp.nstr(lower / 100000, 11), mp.nstr(upper / 100000, 9)))

    mp.dps = 60
    y, P = pr.critical_point_on_line(COMPS, pr.omegas_40(), None, FEED, INJ, T, mpf('0.9684924'), mpf('6.46e-5'),
                                     m_1979=True)
    mp.dps = 30
    print('critical point: feed %s at %s bar' % (mp.nstr(1 - y, 11), mp.nstr(P / 100000, 11)))

    # The dew points from f = 0.01 (started from the K-values of its incipient liquid beside the
    # program's 1126.41 bar) up to the maximum.
    P, k = saturation(mpf('0.01'), mpf('1126.41e5'),
                      [-log(mpf(s)) for s in ('1.03752', '0.333091', '0.147811', '0.0735017')])
    f = mpf('0.01')
    while f < mpf('0.0235'):
        f += mpf('0.0005')
        P, k = saturation(f, P, k)
    last = [f, P, k]

    def pressure_at(x):
        f0, p0, k0 = last
        for i in (1, 2):
            p0, k0 = saturation(f0 + (x - f0) * i / 2, p0, k0)
        last[:] = [x, p0, k0]
        return p0
    f_max = pr.golden_max(pressure_at, mpf('0.0235'), mpf('0.0265'), mpf('1e-9'))
    print('cricondenbar: feed %s at %s bar' % (mp.nstr(f_max, 10), mp.nstr(pressure_at(f_max) / 100000, 12)))

    v = list(nose)
    for bar in ['5.40213', '2.71607']:
        v = dew_fraction(mpf(bar) * 100000, v)
        print('row at %s bar: feed %s' % (bar, mp.nstr(exp(v[N]), 10)))
    # Up the upper branch from the nose in steps of equal ratio.
    for bar in ['11.0542', '188.209']:
        v = list(nose)
        ln_a, ln_b = log(mpf('5.4e5')), log(mpf(bar) * 100000)
        for step in range(1, 9):
            v = dew_fraction(exp(ln_a + (ln_b - ln_a) * step / 8), v)
        print('row at %s bar: feed %s' % (bar, mp.nstr(exp(v[N]), 10)))

if __name__ == '__main__':
    main()
