#pragma once

#include <array>
#include <string>
#include <vector>

#include "equil/viscometer.h"
#include "units/units.h"

namespace torquinal {

class Charzation;

/// Coefficients of the reduced-density polynomial of the Lohrenz-Bray-Clark correlation, in
/// the order P0, P1, P2, P3, P4, F0.
using LBCCoefficients = std::array<double, 6>;

/// The published values (Lohrenz, Bray and Clark, J. Pet. Tech. 1964): with them the
/// correlation works in atmospheres, kelvin and centipoise.
inline constexpr LBCCoefficients lbc_standard = {0.1023, 0.023364, 0.058533, -0.040758, 0.0093324, 0.1};

/// The coefficients in force for the whole process; changed only by the "LBC" command, its
/// reset and the LBC modifier. They are not part of a model object.
LBCCoefficients& lbc_coefficients();

/// True when poly(rho) = P0 + P1 rho + ... + P4 rho^4 may decrease with the reduced density:
/// P1 < 0; P4 > 0 with P2 or P3 negative and a negative slope at the larger inflection point;
/// P4 = 0 with P3 > 0, P2 < 0 and a negative slope at rho = -P2 / (3 P3); P4 = 0 with P3 < 0;
/// P4 = P3 = 0 with P2 < 0; or P4 < 0.
bool lbc_not_monotonic(const LBCCoefficients& c);

/// The Lohrenz-Bray-Clark viscosity of a phase:
///   mu [cp] = K (X (poly(rho_r)^4 - F0^4) + D / Q),
/// with rho_r = sum(n Vc_vis) P / (Z R T N), X = ((M sum(n Pc))^4 / (M sum(n Tc)))^(1/6) / N,
/// D = sum(n sqrt(MW) mu*_i xi_i^-1), Q = sum(n sqrt(MW)), K = (atm per Pa)^(2/3) and the
/// dilute-gas term mu*_i xi_i = 3.4e-4 Tr^0.94 (Tr <= 1.5) or 1.778e-4 (4.58 Tr - 1.67)^0.625,
/// xi_i^-1 = MW (Pc^4 / Tc)^(1/6) in SI units. Per-component values are cached for the last
/// characterisation and temperature.
class LBC : public Viscometer {
public:
    LBC() = default;

    void viscosity(UnitValue& result, const Tank& stream, double T_K, double P_Pa, double Z) override;
    void forget() override;

    /// The lines of the warning "Physically inconsistent viscosities may be predicted." when
    /// the current coefficients make the correlation non-monotonic, else none. The command
    /// that changed the coefficients reports them (`warn_of_inconsistent_lbc`).
    std::vector<std::string> check() const;

private:
    const Charzation* charz_ = nullptr;
    double temperature_ = kMissing;
    std::vector<double> sqrt_mw_;
    std::vector<double> xi_factor_;
    std::vector<double> dilute_;
};

}  // namespace torquinal
