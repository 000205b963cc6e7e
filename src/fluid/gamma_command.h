#pragma once

#include "command/key_user.h"
#include "fluid/charz_user.h"

#include <string>

namespace torquinal {

struct OutputList;

/// "GAMMA" ... "END": sets the process-wide Gamma settings (fluid/gamma_settings.h) with its
/// sub-commands, executed in input order. Its reset returns every setting to the default;
/// its execution first returns the fitting's start values and bounds to their defaults and
/// then writes, once split names are set, the "Gamma Parameters" report.
///
/// The Gamma fitting ("FIT&"/"MOD&") registers its keyword in this command's table through
/// `Gamma_Cmd::register_keyword` and is parsed, reset and executed among the sub-commands.
struct Gamma_Data {};

/// "SHAPE", "AVE&", "BOUND&", "ORIG&" (one keyword; the spelling gives the parameter index
/// 0 to 3) followed by value [bound [bound]], by "RES&" NAME, or by "FIX&".
struct Gam_Parm_Data {
    double value = 0.0;
    double lower = 0.0;
    double upper = 0.0;
    std::string name;     ///< the set named after "RES&"
    int index = 0;
    bool given = false;   ///< numbers were read
    bool restore = false;
    bool fix = false;
};

/// "STO&"/"SAV&" NAME: stores the current four values under NAME.
struct Gam_Store_Data {
    std::string name;
};

/// "RES&" NAME: makes a stored set the current four values.
struct Gam_Restore_Data {
    std::string name;
};

/// "SPLIT&" FROM [INTO]: names of the first plus-fraction component of a split's source and
/// of the first split component of its target (INTO = FROM when omitted).
struct Gam_Split_Data {
    std::string from;
    std::string into;
};

using Gamma_Cmd = UserCmd<Charz_User, Gamma_Data>;

template <> void UserCmd<Charz_User, Gamma_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Gamma_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, Gamma_Data>::execute(Writer& out);
template <> void UserCmd<Gamma_Cmd, Gam_Parm_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Gamma_Cmd, Gam_Parm_Data>::execute(Writer& out);
template <> void UserCmd<Gamma_Cmd, Gam_Store_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Gamma_Cmd, Gam_Store_Data>::execute(Writer& out);
template <> void UserCmd<Gamma_Cmd, Gam_Restore_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Gamma_Cmd, Gam_Restore_Data>::execute(Writer& out);
template <> void UserCmd<Gamma_Cmd, Gam_Split_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Gamma_Cmd, Gam_Split_Data>::execute(Writer& out);

/// The parameter keyword's spellings in index order: "SHAPE", "AVE&", "BOUND&", "ORIG&".
const Keyword& gamma_parameter_keyword();
/// Index 0 to 3 of the spelling that accepts `word` (keyword comparison), -1 for none.
int gamma_parameter_index(const std::string& word);
/// Reading and applying range of parameter 0 to 3: shape [0.001, 1000], average [0, 1e12],
/// bound [0, 1e6], origin [0, 1].
double gamma_parameter_min(int index);
double gamma_parameter_max(int index);

/// The "Gamma Parameters" report of the current settings: heading with the split names, its
/// rule of '=' and the line of the four values.
void write_gamma_report(const OutputList& list);

}  // namespace torquinal
