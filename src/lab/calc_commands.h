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

/// "SATP&"/"PSAT&"/"BUBP&"/"PBUB&" [temperature]: the saturation pressure (bubble point, or
/// the upper dew point of a gas condensate) at the temperature given or the cell's, reported
/// as the feed with its incipient phase. "DEWP&"/"PDEW&": the dew-point pressure on the
/// lower branch. "VAPP&"/"VAPR&": the vapour pressure of a one-component feed. "CONP&": the
/// convergence pressure, where the two computed phases become identical.
struct SatP_Data {
    UnitValue temperature;
};
struct DewP_Data {
    UnitValue temperature;
};
struct VapP_Data {
    UnitValue temperature;
};
struct ConP_Data {
    UnitValue temperature;
};
/// "GIBB&" [steps] and "TAN&" [steps] (1 to 10000, default 100): the Gibbs-energy and
/// tangent-distance tables along the way from the feed to the injection mixture "INJ&".
struct Gibbs_Data {
    int steps = 100;
};
struct Tangent_Data {
    int steps = 100;
};
/// "TCRIT&" and "TCAV&": the cell's temperature becomes the feed's critical temperature by
/// the equation of state's criterion, or its average critical temperature.
struct TCrit_Data {};
struct TcAve_Data {};

template <> void UserCmd<EOSLab, SatP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, SatP_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, SatP_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, DewP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, DewP_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, DewP_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, VapP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, VapP_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, VapP_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, ConP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, ConP_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, ConP_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, Gibbs_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Gibbs_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Gibbs_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, Tangent_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Tangent_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Tangent_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, TCrit_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, TCrit_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, TcAve_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, TcAve_Data>::execute(Writer& out);

}  // namespace torquinal
