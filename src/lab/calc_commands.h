#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

/// "FLASH" [value unit] [value unit]: a temperature and a pressure in either order (a number
/// without unit word is the quantity expected next). Each execution is one numbered "Flash
/// Calculation" section: the conditions given are set on the cell, the cell flashes and the
/// flash report goes to the standard output file.
struct Flash_Data {
    UnitValue temperature;
    UnitValue pressure;
};

template <> void UserCmd<EOSLab, Flash_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Flash_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Flash_Data>::execute(Writer& out);

}  // namespace torquinal
