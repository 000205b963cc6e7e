#pragma once

#include "base/ptr_to.h"
#include "command/key_user.h"
#include "fluid/eos.h"
#include "fluid/eos_user.h"

namespace torquinal {

/// "EOS"/"EQUA&": selects the equation of state of its owner while the input is read. One
/// optional sub-keyword on the same line names the model; without one the owner is left
/// without a model and makes the default when next asked.
struct EOS_Data {
    PtrTo<EOS> model;   ///< the model the sub-keyword made; empty when none
};

/// Sub-keywords of "EOS": each makes its model and stores it in the EOS command.
struct RK_Data {};
struct SRK_Data {};
struct ZJRK_Data {};
struct PR77_Data {};
struct PR79_Data {};
struct SW_Data {};

using EOS_Cmd = UserCmd<EOS_User, EOS_Data>;

template <> void UserCmd<EOS_User, EOS_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOS_Cmd, RK_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOS_Cmd, SRK_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOS_Cmd, ZJRK_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOS_Cmd, PR77_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOS_Cmd, PR79_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOS_Cmd, SW_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
