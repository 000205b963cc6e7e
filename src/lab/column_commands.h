#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

/// "ELEV&" | "ASCEN&" [height] [sub-keywords] ["END"], "DESCEN&" [height] ...: moves the
/// cell's fluid up (down for "DESCEN&") by the height with compositional grading in gravity;
/// "ELEV&" "TO" depth-or-saved-depth-name ...: to that depth, whichever spelling. Without a
/// height nothing moves. Sub-keywords, in any number and order, until "END" (consumed) or
/// another word:
///   "DAMP&" factor-or-variable  compositional damping in [0, 1] (0 keeps the composition, 1
///                               full grading), a constant or a regression variable;
///   "STOP&"                     stop at the first phase boundary on the way.
/// Each execution is one numbered "Elevation Change" section reporting the fluid at its new
/// depth under the title "(moved, to depth of D[, damping f])".
struct Elevate_Data {
    UnitValue distance;
    std::string depth_name;
    double damping = 1.0;
    int damping_variable = -1;
    int direction = 1;
    bool to_depth = false;
    bool stop_at_boundary = false;
};
/// "GOC" [sub-keywords] ["END"]: searches the gas-oil contact from the cell's temperature,
/// pressure and depth by grading the column, and reports the fluid there in a numbered
/// "Gas-Oil Contact Calculation" section titled "(Depth = D[, damping f])". Sub-keyword
/// "DAMP&" as for "ELEV&".
struct GOC_Data {
    double damping = 1.0;
    int damping_variable = -1;
};
struct El_Damp_Data {};
struct El_Stop_Data {};
struct GOC_Damp_Data {};

/// "DAMP&" factor-or-variable: a number within [0, 1] (brought into range by the reader with
/// its warning), else the name of one of the fitter's regression variables (its index into
/// `variable`), else nothing (the word is given back). Without a value the factor is 1.
void read_damping(Reader& in, const Fitter& fitter, double& damping, int& variable);
/// The damping factor of this evaluation: the regression variable's current value when one
/// is named, kept within [0, 1] with a warning in the calculation's message list.
void damping_now(double& damping, int variable, EOSLab& lab);

using ElevCmd = UserCmd<EOSLab, Elevate_Data>;
using GOCCmd = UserCmd<EOSLab, GOC_Data>;

template <> void ElevCmd::parse(Reader& in, const std::string& word);
template <> void ElevCmd::reset(Writer& out);
template <> void ElevCmd::execute(Writer& out);
template <> void GOCCmd::parse(Reader& in, const std::string& word);
template <> void GOCCmd::reset(Writer& out);
template <> void GOCCmd::execute(Writer& out);
template <> void UserCmd<ElevCmd, El_Damp_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ElevCmd, El_Stop_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<GOCCmd, GOC_Damp_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
