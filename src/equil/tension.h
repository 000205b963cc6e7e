#pragma once

#include "base/ptr_to.h"
#include "units/units.h"

namespace torquinal {

class Tank;

/// The interfacial-tension model. One process-wide instance is current (a Sugden model,
/// replaced at every laboratory reset).
class Tension {
public:
    virtual ~Tension() = default;

    /// Interfacial tension in N/m (display unit dyn/cm) between the two phases at T (K) and
    /// P (Pa) with their Z-factors. Missing (-DBL_MAX) when a stream has no characterisation
    /// or no moles, T <= 0, P < 0 or a Z-factor <= 0.
    virtual UnitValue tension(const Tank& liquid, const Tank& vapor, double T_K, double P_Pa,
                              double z_liquid, double z_vapor) = 0;
};

/// The parachor method (Macleod-Sugden):
///   sigma [dyn/cm] = (sum(Pch_i x_i) rho_L - sum(Pch_i y_i) rho_V)^4, rho in mol/cm3,
/// with the phase molar densities P / (Z R T). The fourth power makes it symmetric.
class Sugden : public Tension {
public:
    UnitValue tension(const Tank& liquid, const Tank& vapor, double T_K, double P_Pa,
                      double z_liquid, double z_vapor) override;
};

/// The current model; null until one is installed.
Tension* current_tension();
/// Installs the current model; the previous one is released.
void set_current_tension(const PtrTo<Tension>& model);

}  // namespace torquinal
