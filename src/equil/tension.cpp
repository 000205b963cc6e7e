/*
 * Computes interfacial tension from the parachor-weighted density difference of two phases, and
 * holds the one model the process shares, which callers reach through a raw pointer.
 */
#include "equil/tension.h"

#include "base/num_constants.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

PtrTo<Tension>& current_model()
{
    // Built on the first call, so it is ready whichever static initialiser asks first.
    static PtrTo<Tension> model;
    return model;
}

// Weighted by moles, not mole fractions; the caller divides by the stream's total moles.
double parachor_sum(const Tank& stream)
{
    const Charzation& charz = *stream.charzation();
    double sum = 0.0;
    for (int i = 0; i < stream.size(); ++i) sum += charz.component(i).parachor * stream.moles(i);
    return sum;
}

}  // namespace

UnitValue Sugden::tension(const Tank& liquid, const Tank& vapor, double T_K, double P_Pa,
                          double z_liquid, double z_vapor)
{
    // The negated comparisons also turn away NaN; zero pressure passes and gives zero tension.
    if (liquid.charzation() == nullptr || vapor.charzation() == nullptr || !(T_K > 0.0) || P_Pa < 0.0 ||
        !(z_liquid > 0.0) || !(z_vapor > 0.0) || liquid.total_moles() == 0.0 || vapor.total_moles() == 0.0) {
        return UnitValue();
    }
    const double s_l = parachor_sum(liquid);
    const double s_v = parachor_sum(vapor);
    // Parachor-weighted difference of the molar densities P / (Z R T), in kmol/m3.
    const double g_si = (s_l / (liquid.total_moles() * z_liquid) - s_v / (vapor.total_moles() * z_vapor)) *
                        P_Pa / (T_K * kGasConstant);
    const double g = find_unit(Quantity::molar_density, "MOL/CM3")->from_si(g_si);
    // Squaring twice drops the sign: g = 2 or -2 gives 16 dyn/cm, which is 0.016 N/m.
    const double g2 = g * g;
    UnitValue result;
    result.value = find_unit(Quantity::interfacial_tension, "DYN/CM")->to_si(g2 * g2);
    result.unit = unit_family(Quantity::interfacial_tension).default_unit();
    return result;
}

Tension* current_tension() { return current_model().get(); }

void set_current_tension(const PtrTo<Tension>& model) { current_model() = model; }

}  // namespace torquinal
