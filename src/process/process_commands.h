#pragma once

#include <string>

#include "command/key_user.h"
#include "lab/eos_lab.h"
#include "process/process.h"

namespace torquinal {

/// "PROC&" name, then the process block up to "END" or the first other word: a named process
/// of separator stages ("STAGE" name [FEED ...] SEP separator [END]) and products ("PROD&"
/// name [FEED ...] [END]); "Oil" and "Gas" are added unless products of those names exist.
/// Each execution binds the stages' cells to the laboratory's and prints the "Process \"X\""
/// description.
struct Process_Data {
    DynPtr<Process> process;
};

/// Keywords of a process block and of its stages.
struct Stage_Data {};     ///< "STAGE" name: a separator stage
struct Product_Data {};   ///< "PROD&" name: a product
struct StgFeed_Data {};   ///< "FEED": the list of feed links ("FEED"/"AND" entries)
/// "AND"/"FEED" source [qualifier]: one feed link, the source's total unless a qualifier
/// ("LIQ&"/"OIL", "VAP&"/"GAS", "ALL"/"TOT&", each with an optional fraction, 1 when none)
/// follows on the same line. Fractions cannot be negative; above 1 they are taken as given.
struct StgAnd_Data {
    double liquid = 1.0;
    double vapor = 1.0;
};
struct FeedLiq_Data {};
struct FeedVap_Data {};
struct FeedAll_Data {};
struct StgSep_Data {};    ///< "SEP"/"SEPA&" name: the stage's separator, defined earlier

using StgFeed_Cmd = UserCmd<Stage, StgFeed_Data>;
using StgAnd_Cmd = UserCmd<StgFeed_Cmd, StgAnd_Data>;

template <> void UserCmd<EOSLab, Process_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Process_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, Process_Data>::execute(Writer& out);
template <> void UserCmd<Process, Stage_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Process, Product_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Stage, StgFeed_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<StgFeed_Cmd, StgAnd_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<StgAnd_Cmd, FeedLiq_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<StgAnd_Cmd, FeedVap_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<StgAnd_Cmd, FeedAll_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<SepStage, StgSep_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
