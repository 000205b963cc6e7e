#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "process/process.h"
#include "process/sep.h"

namespace torquinal {

/// "APPLY" "SEP&" name / "APPLY" "PROC&" name: a separator or a process, defined earlier in
/// the input, run on the laboratory's fluid in a numbered section.
///
/// "APPLY" "SEP&" ("Separation N"): the cell's FEED separated at the separator and reported;
/// the cell stays at the separator's conditions with the separated phases, on the current
/// characterisation (streams of a separator on another characterisation converted back).
///
/// "APPLY" "PROC&" ("Process Calculation N"): the feed flashed at the laboratory's conditions
/// and reported, the process run (every stage and product reports itself), and the
/// laboratory cell left in the state of the last separator stage with feed scale 1 (converted
/// to the current characterisation when that stage ran on another).
struct Apply_Data {};
struct Apply_Sep_Data {
    Sep* sep = nullptr;   ///< found when the command was read; null when undefined
};
struct Apply_Process_Data {
    Process* process = nullptr;
};

using Apply_Cmd = UserCmd<EOSLab, Apply_Data>;

template <> void UserCmd<EOSLab, Apply_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Apply_Cmd, Apply_Sep_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Apply_Cmd, Apply_Sep_Data>::reset(Writer& out);
template <> void UserCmd<Apply_Cmd, Apply_Sep_Data>::execute(Writer& out);
template <> void UserCmd<Apply_Cmd, Apply_Process_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Apply_Cmd, Apply_Process_Data>::reset(Writer& out);
template <> void UserCmd<Apply_Cmd, Apply_Process_Data>::execute(Writer& out);

/// The cell re-bound to its own characterisation (K-values and phase state reset) and every
/// stream on another characterisation converted to it as mixtures are; a stream that cannot
/// be is reported as an error on the cell's list and emptied.
void convert_cell_streams(PVTCell& cell);

}  // namespace torquinal
