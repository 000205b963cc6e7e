#pragma once

#include "base/ptr_to.h"

namespace torquinal {

class Tank;
struct UnitValue;

/// The abstract viscosity model. One process-wide instance is current (an LBC model by
/// default); it keeps per-component values of the last characterisation it was given.
class Viscometer {
public:
    virtual ~Viscometer() = default;

    /// Phase viscosity in Pa s (display unit cp) of the stream's composition at T (K), P (Pa)
    /// and compressibility factor Z. Missing (-DBL_MAX) when the stream has no
    /// characterisation, T <= 0, P < 0, Z <= 0 or the stream's totals are zero.
    virtual void viscosity(UnitValue& result, const Tank& stream, double T_K, double P_Pa, double Z) = 0;

    /// Drops the per-component values, so that the next viscosity call recomputes them.
    virtual void forget() = 0;
};

/// The current model; null until one is installed.
Viscometer* current_viscometer();
/// Installs the current model (the previous one is released).
void set_current_viscometer(const PtrTo<Viscometer>& model);

}  // namespace torquinal
