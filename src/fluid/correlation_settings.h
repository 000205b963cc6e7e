#pragma once

namespace torquinal {

/// The process-wide settings of the property correlations that are not held by the
/// correlation objects themselves (`soreide_correlation`, `mw_over_sg_correlation`,
/// `current_mw_sg_correlation` and `twu_mw_damping` are beside the correlations,
/// `viscosity_charz_temperature` beside the characterisation that reads it). Each
/// command or modification that changes one restores its default when it is reset, so every
/// evaluation starts from the defaults.

/// Aromaticity factor a of the Jacoby relation SG = 0.8468 + 0.2456 a - (15.8 + 1.77 a)/MW;
/// 0 at start.
extern double jacoby_factor;

/// The Soreide parameters MW0, MW1, SG1, SG0 back to 66, 0.13, 0.29, 0.2855.
void reset_soreide_parameters();
/// The MW/SG anchors back to SG 0.681 at MW 84 and 0.922 at MW 500.
void reset_mw_sg_anchors();
/// Writes the Jacoby relation of factor a into the Soreide parameters:
/// SG0 = 0.8468 + 0.2456 a, SG1 = -15.8 - 1.77 a, MW0 = 0, MW1 = -1.
void set_jacoby_parameters(double a);
/// `jacoby_factor` = 0 and the Soreide parameters at their defaults.
void reset_jacoby();
/// `twu_mw_damping` = 1.
void reset_twu_mw_damping();
/// `viscosity_charz_temperature` missing, without unit.
void reset_viscosity_charz_temperature();

}  // namespace torquinal
