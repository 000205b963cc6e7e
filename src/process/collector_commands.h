#pragma once

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "process/collector.h"

namespace torquinal {

/// "COLL& NAME": defines the collector NAME (the rest of the line; may be empty) or reopens
/// the one an earlier "COLL&" defined, then reads its block up to "END". The command that
/// made a collector owns it; a later "COLL&" of the same name shares it without owning it.
/// Every evaluation clears the collector (states and characterisation); executing enters it
/// in the laboratory's collector map and runs the block in input order.
struct Collect_Data {
    PtrTo<Collector> collector;
};

/// "EQL&", "NFL&", "EQV&", "NFV&" in a "COLL&" block: flash the laboratory's cell and store
/// the result (store kind by the spelling) as "<KIND>_Line_<line, 5 digits or more>".
struct Coll_Store_Data {
    int kind = kStoreNFV;
};

/// "RESET" in a "COLL&" block: empties the collector while the input is read and again
/// when executed.
struct Coll_Reset_Data {};

using Collect_Cmd = UserCmd<EOSLab, Collect_Data>;

template <> void UserCmd<EOSLab, Collect_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Collect_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Collect_Data>::execute(Writer& out);
template <> void UserCmd<Collect_Cmd, Coll_Store_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Collect_Cmd, Coll_Store_Data>::execute(Writer& out);
template <> void UserCmd<Collect_Cmd, Coll_Reset_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Collect_Cmd, Coll_Reset_Data>::execute(Writer& out);

/// The state name of a store sub-keyword read on `line`: EQV_Line_00037.
std::string collection_state_name(int kind, int line);

}  // namespace torquinal
