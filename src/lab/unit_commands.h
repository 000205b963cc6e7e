#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

/// "STP" [value unit] [value unit]: the standard temperature and pressure of
/// the metric standard-volume units, in either order. Acts when read and again
/// in every evaluation after its reset has restored 60 F and 1 atm.
struct STP_Data {
    UnitValue temperature;
    UnitValue pressure;
};

/// "GAUGE" [value unit]: the absolute pressure that the gauge units show as 0.
/// Acts silently when read; in every evaluation its reset restores 1 atm and
/// its execution applies the zero again, noting the change.
struct Gauge_Data {
    UnitValue zero;
};

template <> void UserCmd<EOSLab, STP_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, STP_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, STP_Data>::execute(Writer& out);

template <> void UserCmd<EOSLab, Gauge_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Gauge_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Gauge_Data>::execute(Writer& out);

}  // namespace torquinal
