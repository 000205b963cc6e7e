/*
 * Holds the Jacoby factor and writes default or Jacoby-derived values into the correlation objects
 * and settings shared across the process.
 */
#include "fluid/correlation_settings.h"

#include "fluid/charzation.h"
#include "fluid/mw_sg_correlation.h"
#include "fluid/twu_props.h"

namespace torquinal {

double jacoby_factor = 0.0;

void reset_soreide_parameters() { soreide_correlation.parms = Soreide::kDefaults; }

void reset_mw_sg_anchors() { mw_over_sg_correlation.anchors = MW_over_SG::kDefaults; }

void set_jacoby_parameters(double a)
{
    soreide_correlation.parms[Soreide::kSG0] = 0.8468 + 0.2456 * a;
    soreide_correlation.parms[Soreide::kSG1] = -15.8 - 1.77 * a;
    // With offset 0 and exponent -1 the Soreide power term becomes SG1/MW; a = 0.5 gives SG =
    // 0.9696 - 16.685/MW.
    soreide_correlation.parms[Soreide::kMW0] = 0.0;
    soreide_correlation.parms[Soreide::kMW1] = -1.0;
}

void reset_jacoby()
{
    jacoby_factor = 0.0;
    reset_soreide_parameters();
}

void reset_twu_mw_damping() { twu_mw_damping = 1.0; }

void reset_viscosity_charz_temperature() { viscosity_charz_temperature = UnitValue(); }

}  // namespace torquinal
