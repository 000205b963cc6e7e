#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

/// "TEMP&", "PRES&" and "DEPTH"/"DPTH" [value unit] [sub-keywords], all on one line: set the
/// cell's temperature, pressure or depth (the unit when one was given, the value when one was
/// given), then run the sub-keywords in order:
///   "SAV&"/"STO&" NAME      saves the cell's value (with its unit) under NAME; also done
///                           while the input is read, so later restores can check the name;
///   "RES&" NAME [f] [LOG|LIN]  restores the saved value, or moves the fraction f of the way
///                           from the current value c to the saved value s:
///                           linear s f + (1 - f) c; logarithmic (temperature and pressure
///                           only) exp((1 - f) ln c + f ln s).
struct Temp_Data {
    UnitValue value;
};
struct Pres_Data {
    UnitValue value;
};
struct Depth_Data {
    UnitValue value;
};

struct TempSave_Data {
    std::string name;
};
struct PresSave_Data {
    std::string name;
};
struct DepthSave_Data {
    std::string name;
};

struct TempRest_Data {
    std::string name;
    double fraction = 1.0;
    bool logarithmic = false;
};
struct PresRest_Data {
    std::string name;
    double fraction = 1.0;
    bool logarithmic = false;
};
struct DepthRest_Data {
    std::string name;
    double fraction = 1.0;
};

using TempCmd = UserCmd<EOSLab, Temp_Data>;
using PresCmd = UserCmd<EOSLab, Pres_Data>;
using DepthCmd = UserCmd<EOSLab, Depth_Data>;

template <> void TempCmd::parse(Reader& in, const std::string& word);
template <> void TempCmd::execute(Writer& out);
template <> void PresCmd::parse(Reader& in, const std::string& word);
template <> void PresCmd::execute(Writer& out);
template <> void DepthCmd::parse(Reader& in, const std::string& word);
template <> void DepthCmd::execute(Writer& out);

template <> void UserCmd<TempCmd, TempSave_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<TempCmd, TempSave_Data>::execute(Writer& out);
template <> void UserCmd<PresCmd, PresSave_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PresCmd, PresSave_Data>::execute(Writer& out);
template <> void UserCmd<DepthCmd, DepthSave_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<DepthCmd, DepthSave_Data>::execute(Writer& out);

template <> void UserCmd<TempCmd, TempRest_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<TempCmd, TempRest_Data>::execute(Writer& out);
template <> void UserCmd<PresCmd, PresRest_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PresCmd, PresRest_Data>::execute(Writer& out);
template <> void UserCmd<DepthCmd, DepthRest_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<DepthCmd, DepthRest_Data>::execute(Writer& out);

/// The value restored by "RES&" from the current value c toward the saved value s by the
/// fraction f (both SI): s when f is 1 or s equals c; otherwise linear, or logarithmic
/// (0 when the result underflows or when f < 1 with c <= 0 or f > 1 with s <= 0). False when
/// the logarithmic path has no physical result.
bool restored_value(double c, double s, double f, bool logarithmic, double& result);

}  // namespace torquinal
