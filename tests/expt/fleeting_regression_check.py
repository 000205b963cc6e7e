"""Independent values for the end-to-end case regression_fleeting_measurement.

Peng-Robinson (1979) with two components of identical properties (MW 58.124, Tc 425.2 K,
Pc 37.997 bar, omega 0.193) and the interaction parameter the regression ends at (KX as printed,
0.16371), solved with mpmath apart from the program:
  - the bubble point of the reference fluid (1/3, 2/3) at 300 K, from equal fugacities of the
    liquid and of an incipient vapour found by successive substitution started off the trivial
    solution (the liquid's fugacity coefficients of the two components differ);
  - the Z-factor and density of the one-phase fluid the closing FLASH prints (300 K,
    2647.68 bar, 0.39910430 / 0.60089570);
  - the stability of the reference fluid at 300 K and 10000 bar with KX 0.5: the smallest
    tangent-plane distance that successive substitution reaches from an A-rich trial phase
    (negative: two liquids).
python3 fleeting_regression_check.py prints all three.
"""
import mpmath as mp

mp.mp.dps = 40
R = mp.mpf("8.31446261815324")
TC, PC, W, MW = mp.mpf("425.2"), mp.mpf("37.997e5"), mp.mpf("0.193"), mp.mpf("58.124")
S2 = mp.sqrt(2)
OMEGA_A = mp.mpf("0.4572355289213822")
OMEGA_B = mp.mpf("0.07779607390388844")


def pure(t):
    m = 0.37464 + 1.54226 * W - 0.26992 * W * W
    a = OMEGA_A * R ** 2 * TC ** 2 / PC * (1 + m * (1 - mp.sqrt(t / TC))) ** 2
    b = OMEGA_B * R * TC / PC
    return a, b


def roots(t, p, x, kij):
    a, b = pure(t)
    aij = [[a * (1 - (kij if i != j else 0)) for j in range(2)] for i in range(2)]
    am = sum(x[i] * x[j] * aij[i][j] for i in range(2) for j in range(2))
    A = am * p / (R * t) ** 2
    B = b * p / (R * t)
    zs = mp.polyroots([1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)], maxsteps=200, extraprec=100)
    real = sorted(mp.re(z) for z in zs if abs(mp.im(z)) < mp.mpf("1e-25") and mp.re(z) > B)
    return real, A, B, aij, am


def ln_phi(t, p, x, kij, vapour):
    real, A, B, aij, am = roots(t, p, x, kij)
    z = real[-1] if vapour else real[0]
    out = []
    for i in range(2):
        s = sum(x[j] * aij[i][j] for j in range(2))
        # b_i / b = 1: the two components have the same covolume.
        out.append(z - 1 - mp.log(z - B) - A / (2 * S2 * B) * (2 * s / am - 1) *
                   mp.log((z + (1 + S2) * B) / (z + (1 - S2) * B)))
    return out, z


def bubble_point(t, x, kij, p):
    lnl, _ = ln_phi(t, p, x, kij, False)
    y = [x[i] * mp.exp(lnl[i]) for i in range(2)]
    y = [v / sum(y) for v in y]
    for _ in range(2000):
        lnl, _ = ln_phi(t, p, x, kij, False)
        lnv, _ = ln_phi(t, p, y, kij, True)
        k = [mp.exp(lnl[i] - lnv[i]) for i in range(2)]
        s = sum(k[i] * x[i] for i in range(2))
        y_new = [k[i] * x[i] / s for i in range(2)]
        p_new = p * s
        if abs(p_new / p - 1) < mp.mpf("1e-30") and max(abs(y_new[i] - y[i]) for i in range(2)) < mp.mpf("1e-30"):
            return p_new, y_new
        p, y = p_new, y_new
    raise RuntimeError("no convergence")


def smallest_distance(t, p, x, kij, w):
    """The tangent-plane distance of the liquid-like trial phase that successive substitution
    reaches from w, and that phase."""
    lz, _ = ln_phi(t, p, x, kij, False)
    d = [mp.log(x[i]) + lz[i] for i in range(2)]
    for _ in range(300):
        lw, _ = ln_phi(t, p, w, kij, False)
        big_w = [mp.exp(d[i] - lw[i]) for i in range(2)]
        w = [v / sum(big_w) for v in big_w]
    lw, _ = ln_phi(t, p, w, kij, False)
    return sum(w[i] * (mp.log(w[i]) + lw[i] - d[i]) for i in range(2)), w


if __name__ == "__main__":
    kij = mp.mpf("0.16371")
    t = mp.mpf(300)
    p, y = bubble_point(t, [mp.mpf(1) / 3, mp.mpf(2) / 3], kij, mp.mpf("3e5"))
    print("bubble point %s bar, incipient vapour %s" % (mp.nstr(p / 1e5, 10), [mp.nstr(v, 8) for v in y]))
    x = [mp.mpf("0.39910430"), mp.mpf("0.60089570")]
    p = mp.mpf("2647.68e5")
    real, *_ = roots(t, p, x, kij)
    z = real[0]
    print("flash: real roots above B %s; Z %s, density %s g/cc" % (
        len(real), mp.nstr(z, 8), mp.nstr(p * MW / (z * R * t) / 1e6, 8)))
    tpd, w = smallest_distance(t, mp.mpf("1e9"), [mp.mpf(1) / 3, mp.mpf(2) / 3], mp.mpf("0.5"),
                               [mp.mpf("0.999"), mp.mpf("0.001")])
    print("reference at KX 0.5, 10000 bar: trial phase %s A, tangent-plane distance %s" % (
        mp.nstr(w[0], 8), mp.nstr(tpd, 6)))
