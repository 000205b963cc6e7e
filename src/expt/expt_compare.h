#pragma once

#include <string>

#include "units/units.h"

namespace torquinal {

class EOSLab;
struct OutputList;

/// The comparison of one measured with one calculated value: the calculated value takes the
/// measured unit; with a measurement, the percent error 100 (calc - expt) / reference,
/// clamped to [-9999, 9999], goes to the regression with the weight, and the "Expt." and
/// "Calc." lines are written; without one only the "Calc." line.
void compare_measurement(EOSLab& lab, const OutputList& list, const std::string& expt_label,
                         const std::string& calc_label, const UnitValue& measured, UnitValue& calculated,
                         double reference, double weight);

}  // namespace torquinal
