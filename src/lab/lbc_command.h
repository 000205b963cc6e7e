#pragma once

#include "command/key_user.h"
#include "fluid/charz_user.h"

#include <string>

namespace torquinal {

/// "LBC" ... "END": sets the coefficients of the Lohrenz-Bray-Clark viscosity correlation for
/// the calculations that follow, with sub-commands executed in input order:
///   "P0" to "P4", "F0" value   one coefficient (an empty field gives its standard value);
///   "DEF&", "STAN&", "STD"     all six back to their standard values.
/// Its reset restores the standard values, so every evaluation starts from them. Executing it
/// installs an LBC model when another viscosity model is current and writes a note saying
/// whether the standard or a modified correlation is now used, with the six values; a modified
/// correlation that is not monotonic in the reduced density gets a warning.
struct LBC_Data {};
/// One coefficient: its index 0 to 5 (P0 to P4, F0) and value.
struct LBC_Parm_Data {
    int index = 0;
    double value = 0.0;
};
struct LBC_Dflt_Data {};

using LBC_Cmd = UserCmd<Charz_User, LBC_Data>;

template <> void UserCmd<Charz_User, LBC_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, LBC_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, LBC_Data>::execute(Writer& out);
template <> void UserCmd<LBC_Cmd, LBC_Parm_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<LBC_Cmd, LBC_Parm_Data>::execute(Writer& out);
template <> void UserCmd<LBC_Cmd, LBC_Dflt_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<LBC_Cmd, LBC_Dflt_Data>::execute(Writer& out);

class LBC;

/// Writes the warning of `lbc.check()`, if any, to the messages (nothing while warnings
/// are not reported).
void warn_of_inconsistent_lbc(const LBC& lbc, Writer& out);

}  // namespace torquinal
