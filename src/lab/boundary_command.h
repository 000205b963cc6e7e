#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "units/units.h"

namespace torquinal {

class PVTCell;
class TPzSet;

/// "BOUND&" [TO] limit [AND limit] ...: the first phase boundary on the straight path from the
/// cell's state to an end point. A limit is a run of values with unit words (a temperature
/// and/or a pressure, in either order, a later one replacing an earlier one) or one
/// sub-keyword followed by any values:
///   "TEMP&" value-or-saved-temperature, "PRES&" value-or-saved-pressure, "MIX&" mixture-or-
///   component (a component stands for one mole of it).
/// Between a value and a following sub-keyword "AND" is required. Each execution is one
/// numbered "Boundary Calculation" section reporting the last state before the boundary
/// ("-A (Near Boundary)") and the first state beyond it ("-B (Far Boundary)"); changes between
/// single-phase states of the same side, and between three-phase states on the way to an end
/// point with fewer phases, are passed over.
struct Bound_Data {
    UnitValue temperature;
    UnitValue pressure;
    std::string temperature_name;
    std::string pressure_name;
    std::string mixture_name;
    bool temperature_by_name = false;
    bool pressure_by_name = false;
    bool mixture_given = false;
};
struct Bound_T_Data {};
struct Bound_P_Data {};
struct Bound_M_Data {};

using BoundCmd = UserCmd<EOSLab, Bound_Data>;

/// The search of "BOUND&" on a cell: a flash at its state, then the bisections toward
/// `target` until a change of phase state that counts: the near side in the cell, the far side
/// in `target`. Changes between single-phase states (counts 0 and 1) count only from a liquid
/// to a vapour or back; changes between three-phase states only on the way to a three-phase end
/// point; the others are passed (at most 100). Without a boundary the cell returns to its start.
/// After a fatal message the cell shows its start. False when the start itself failed.
bool search_boundary(PVTCell& cell, TPzSet& target);

template <> void BoundCmd::parse(Reader& in, const std::string& word);
template <> void BoundCmd::reset(Writer& out);
template <> void BoundCmd::execute(Writer& out);
template <> void UserCmd<BoundCmd, Bound_T_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BoundCmd, Bound_P_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<BoundCmd, Bound_M_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
