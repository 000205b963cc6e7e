"""Dew point of methane and n-decane 50/50 at 1e-13 bar when the two do not mix at all.

An independent check of the first row of the "P-T" envelope of the two with an interaction
parameter of 5 (Peng-Robinson 1979; C1: Tc 190.555 K, Pc 45.98837 bar, omega 0.01131; NC10:
Tc 617.6 K, Pc 21.076 bar, omega 0.49). With k = 5 the pair's attraction is negative: methane's
fugacity coefficient in liquid decane is about e^75 at these conditions, so the incipient
liquid is decane alone to far below rounding, and the vapour at 1e-8 Pa is ideal. The dew
point is where pure liquid decane's fugacity equals its partial pressure in the vapour:
phi_L(T, P) = y = 0.5, phi_L from the liquid root of the cubic at P.

python3 immiscible_dew_point.py prints the temperature (K).
"""
import mpmath as mp

mp.mp.dps = 40
R = mp.mpf("8.31446261815324")
OMEGA_A = mp.mpf("0.4572355289213822")
OMEGA_B = mp.mpf("0.07779607390388844")
TC, PC, W = mp.mpf("617.6"), mp.mpf("2107600"), mp.mpf("0.49")
P = mp.mpf("1e-8")


def ln_phi_liquid(t):
    m = mp.mpf("0.37464") + mp.mpf("1.54226") * W - mp.mpf("0.26992") * W * W
    a = OMEGA_A * R * R * TC * TC / PC * (1 + m * (1 - mp.sqrt(t / TC))) ** 2
    b = OMEGA_B * R * TC / PC
    A = a * P / (R * t) ** 2
    B = b * P / (R * t)
    # The smallest real root above B: the liquid.
    roots = mp.polyroots([1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)], maxsteps=400,
                         extraprec=400)
    z = min(mp.re(r) for r in roots if abs(mp.im(r)) < mp.mpf("1e-30") and mp.re(r) > B)
    s2 = mp.sqrt(2)
    return z - 1 - mp.log(z - B) - A / (2 * s2 * B) * mp.log((z + (1 + s2) * B) / (z + (1 - s2) * B))


if __name__ == "__main__":
    t = mp.findroot(lambda t: ln_phi_liquid(t) - mp.log(mp.mpf("0.5")), mp.mpf("143"))
    print(mp.nstr(t, 15), "K")
