/*
 * Computes a phase's viscosity from composition, temperature, pressure and Z-factor as a
 * dilute-gas part plus a fourth-power polynomial in reduced density. The per-component constants
 * are cached for one characterisation and the dilute-gas terms for one temperature, and the stream
 * is then summed over both. The coefficients sit in one process-wide array handed out by reference
 * and are read afresh on each call, so a change to them needs no forget(). check() tests that same
 * array for a polynomial that can fall as density rises.
 */
#include "equil/lbc.h"

#include <cmath>

#include "base/num_constants.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

// Converts the SI critical pressures of the correlation's parameters to atmospheres:
// (a^4 / t)^(1/6) with a = 1 Pa in atm and t = 1 K in K. Set on the first viscosity.
double lbc_unit_factor = 0.0;

double unit_factor()
{
    // Zero marks the factor as not yet computed; the real factor is positive, so the units are
    // looked up once.
    if (lbc_unit_factor == 0.0) {
        const double a = find_unit(Quantity::pressure, "ATM")->from_si(1.0);
        const double t = find_unit(Quantity::temperature, "K")->from_si(1.0);
        lbc_unit_factor = std::pow(a * a * a * a / t, 1.0 / 6.0);
    }
    return lbc_unit_factor;
}

}  // namespace

LBCCoefficients& lbc_coefficients()
{
    static LBCCoefficients coefficients = lbc_standard;
    return coefficients;
}

bool lbc_not_monotonic(const LBCCoefficients& c)
{
    const double p1 = c[1], p2 = c[2], p3 = c[3], p4 = c[4];
    auto slope = [&](double rho) { return p1 + rho * (2.0 * p2 + rho * (3.0 * p3 + rho * 4.0 * p4)); };
    if (p1 < 0.0) return true;
    if (p4 < 0.0) return true;
    if (p4 > 0.0) {
        if (!(p2 < 0.0 || p3 < 0.0)) return false;
        // The slope is smallest where its derivative 12 P4 rho^2 + 6 P3 rho + 2 P2 vanishes;
        // the root is taken in the form that does not cancel.
        const double b = 6.0 * p3;
        const double discriminant = b * b - (4.0 * p2) * (24.0 * p4);
        if (discriminant < 0.0) return false;
        const double root = std::sqrt(discriminant);
        // With the standard coefficients b = -0.2445 and root = 0.0858, so rho = 1.475 and the
        // slope there is about 0.050: positive, hence monotonic.
        const double rho = b < 0.0 ? (-b + root) / (24.0 * p4) : -4.0 * p2 / (root + b);
        return slope(rho) < 0.0;
    }
    if (p3 > 0.0 && p2 < 0.0) return slope(-p2 / (3.0 * p3)) < 0.0;
    if (p3 < 0.0) return true;
    return p3 == 0.0 && p2 < 0.0;
}

void LBC::viscosity(UnitValue& result, const Tank& stream, double T_K, double P_Pa, double Z)
{
    result = UnitValue();
    const Charzation* charz = stream.charzation();
    const double moles = stream.total_moles();
    const double mass = stream.total_mass();
    // Zero pressure is accepted and gives rho = 0. The negated comparisons also turn away NaN;
    // result then stays the default UnitValue.
    if (charz == nullptr || !(T_K > 0.0) || P_Pa < 0.0 || !(Z > 0.0) || moles == 0.0 || mass == 0.0) return;

    const int n = stream.size();
    // The characterisation is recognised by address and size alone, so properties edited in place
    // take effect only after forget(). Clearing temperature_ makes the next block refill dilute_.
    if (charz != charz_ || static_cast<int>(sqrt_mw_.size()) != n) {
        charz_ = charz;
        temperature_ = kMissing;
        sqrt_mw_.assign(n, 0.0);
        xi_factor_.assign(n, 0.0);
        dilute_.assign(n, 0.0);
        for (int i = 0; i < n; ++i) {
            const Compnent& c = charz->component(i);
            sqrt_mw_[i] = std::sqrt(c.mw);
            xi_factor_[i] = c.mw * std::pow(c.pc * c.pc * c.pc * c.pc / c.tc, 1.0 / 6.0);
        }
    }
    const double k = unit_factor();
    if (T_K != temperature_) {
        temperature_ = T_K;
        for (int i = 0; i < n; ++i) {
            const double tr = T_K / charz->component(i).tc;
            // The two branches nearly meet at Tr = 1.5: 4.977e-4 against 4.982e-4.
            const double mu = tr <= 1.5 ? 3.4e-4 * std::pow(tr, 0.94) : 1.778e-4 * std::pow(4.58 * tr - 1.67, 0.625);
            dilute_[i] = mu * xi_factor_[i];
        }
    }

    double d = 0.0, q = 0.0, ts = 0.0, ps = 0.0, vs = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = stream.moles(i);
        const Compnent& c = charz->component(i);
        d += x * dilute_[i];
        q += x * sqrt_mw_[i];
        ts += x * c.tc;
        ps += x * c.pc;
        vs += x * c.vc_vis;
    }
    const double rho = vs * P_Pa / (Z * kGasConstant * T_K * moles);
    const LBCCoefficients& p = lbc_coefficients();
    const double poly = p[0] + rho * (p[1] + rho * (p[2] + rho * (p[3] + rho * p[4])));
    const double mp = mass * ps;
    // Doubling every amount multiplies mp^4 by 256 and mass * ts by 4; the sixth root of 64 is 2,
    // which the division by moles cancels, so only composition matters.
    const double x_mix = std::pow(mp * mp * mp * mp / (mass * ts), 1.0 / 6.0) / moles;
    const double poly2 = poly * poly;
    const double f2 = p[5] * p[5];
    const double mu_cp = k * (x_mix * (poly2 * poly2 - f2 * f2) + d / q);

    const Units* cp = find_unit(Quantity::viscosity, "CP");
    result.value = cp->to_si(mu_cp);
    result.unit = unit_family(Quantity::viscosity).default_unit();
}

void LBC::forget()
{
    charz_ = nullptr;
    temperature_ = kMissing;
}

std::vector<std::string> LBC::check() const
{
    if (!lbc_not_monotonic(lbc_coefficients())) return {};
    return {"Physically inconsistent viscosities may be predicted.",
            "With its current parameters, the modified LBC viscosity correlation is not a\n"
            "monotonically increasing function of reduced density."};
}

}  // namespace torquinal
