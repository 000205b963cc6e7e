"""Peng-Robinson vapour pressure of one component from equal fugacities of its two roots.

An independent check of the vapour-pressure rows of a pressure-temperature envelope:
python3 pr_vapour_pressure.py prints helium's values (Tc 5.19 K, Pc 2.27 bar, omega -0.39).
"""
import math

R = 8.31446261815324
OMEGA_A = 0.4572355289213822
OMEGA_B = 0.07779607390388844


def real_roots(c, lo, hi=3.0, n=200000):
    f = lambda z: ((c[0] * z + c[1]) * z + c[2]) * z + c[3]
    xs = [lo + i * (hi - lo) / n for i in range(n + 1)]
    roots = []
    for x0, x1 in zip(xs, xs[1:]):
        if f(x0) * f(x1) < 0:
            for _ in range(200):
                mid = 0.5 * (x0 + x1)
                if f(x0) * f(mid) <= 0:
                    x1 = mid
                else:
                    x0 = mid
            roots.append(0.5 * (x0 + x1))
    return roots


def vapour_pressure(t, tc, pc, w):
    m = 0.37464 + 1.54226 * w - 0.26992 * w * w
    a = OMEGA_A * R * R * tc * tc / pc * (1 + m * (1 - math.sqrt(t / tc))) ** 2
    b = OMEGA_B * R * tc / pc
    s2 = math.sqrt(2.0)

    def ln_phi(p):
        A = a * p / (R * t) ** 2
        B = b * p / (R * t)
        roots = real_roots([1, -(1 - B), A - 3 * B * B - 2 * B, -(A * B - B * B - B ** 3)], B * (1 + 1e-12))
        return [z - 1 - math.log(z - B) - A / (2 * s2 * B) * math.log((z + (1 + s2) * B) / (z + (1 - s2) * B))
                for z in (min(roots), max(roots))]

    p = pc * math.exp(5.373 * (1 + w) * (1 - tc / t))
    for _ in range(200):
        liquid, vapour = ln_phi(p)
        p_new = p * math.exp(liquid - vapour)
        if abs(p_new / p - 1) < 1e-15:
            break
        p = p_new
    return p


if __name__ == "__main__":
    for t in (5.0, 2.5, 4.0):
        print(t, "K", "%.10g" % (vapour_pressure(t, 5.19, 227000.0, -0.39) / 1e5), "bar")
