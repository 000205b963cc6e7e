"""The K-values behind the Kmin/Kmax column at the feed end of a P-X envelope whose feed lacks a
component of its characterisation, independent of the program.

Peng-Robinson (the 1979 m(omega) above omega = 0.49), kij = 0: C3 (369.83 K, 42.48 bar, 0.152)
and N-C10 (617.7 K, 21.1 bar, 0.4923) 0.4/0.6 at 350 K, the feed of the envelope with pure C1
injected (C1 in the characterisation, not in the feed). Its lower dew point (the P-X trace's first
row) by pr_mp.saturation (Newton's method on ln K and ln P, 30 digits), started beside it; the
column spans the K-values of the two components the mixture holds, K(N-C10) / K(C3).

Run: python3 k_range_points.py  (a second). It prints
  C3/N-C10 350 K: lower dew point 0.05977999942 bar, K C3 358.940209, K N-C10 0.600669381, Kmin/Kmax 0.00167345247
"""
from mpmath import mp, mpf, exp, log

import pr_mp as pr

mp.dps = 30


def main():
    comps = [(mpf(tc), mpf(pc) * 100000, mpf(w)) for tc, pc, w in [('369.83', '42.48', '0.152'),
                                                                   ('617.7', '21.1', '0.4923')]]
    z = [mpf('0.4'), mpf('0.6')]
    # The incipient liquid's ln(x_i / z_i) start: the dew point's 1 / K beside it.
    P, lnk = pr.saturation(comps, pr.omegas_40(), z, mpf(350), mpf('6000'), [-log(mpf(360)), -log(mpf('0.6'))],
                           m_1979=True)
    k = [exp(-v) for v in lnk]
    print('C3/N-C10 350 K: lower dew point %s bar, K C3 %s, K N-C10 %s, Kmin/Kmax %s'
          % (mp.nstr(P / 100000, 10), mp.nstr(k[0], 9), mp.nstr(k[1], 9), mp.nstr(k[1] / k[0], 9)))


if __name__ == '__main__':
    main()
