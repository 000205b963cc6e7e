#pragma once

#include "base/missing.h"
#include "command/key_user.h"
#include "fluid/charz_user.h"
#include "units/units.h"

namespace torquinal {

/// The commands that set the process-wide correlations used to complete missing component
/// properties. Each changes its setting when executed and restores the default when reset,
/// so every evaluation starts from the defaults and replays them in input order.

/// "SOR&" [MW0 x] [MW1 x] [SG0 x] [SG1 x] [DEF] ... [END]: Soreide parameters; executing it
/// makes the Soreide correlation current and writes its note.
struct Soreide_Data {};
/// Sub-keywords of "SOR&": alone, each restores that parameter's default.
struct Sor_MW0_Data {
    double value = 66.0;
};
struct Sor_MW1_Data {
    double value = 0.13;
};
struct Sor_SG0_Data {
    double value = 0.2855;
};
struct Sor_SG1_Data {
    double value = 0.29;
};
/// "DEF&"/"STAN&"/"STD" of "SOR&": all four parameters to their defaults.
struct Sor_Dflt_Data {};

/// "MW/SG" [SG_C6 x] [SG_C36 x] [DEF] ... [END]: anchors of the MW/SG correlation;
/// executing it makes that correlation current and writes its note.
struct MW_SG_Data {};
/// "SG_C6"/"SG_84": the SG at MW 84, in [0.6, 0.75].
struct MW_SG_C6_Data {
    double value = 0.681;
};
/// "SG_C36"/"SG_500": the SG at MW 500, in [0.76, 1.5].
struct MW_SG_C36_Data {
    double value = 0.922;
};
struct MW_SG_Dflt_Data {};

/// "JACOBY" [a]: the Jacoby relation of aromaticity factor a (without a, the last factor
/// given in this evaluation, else 0) in the Soreide form.
struct Jacoby_Data {
    double value = kMissing;
};

/// "TWUM&" [D]: damping factor of the Twu molecular-weight relation, in [-1, 1].
struct TwuMW_Data {
    double value = kMissing;
};

/// "TVIS&" [T unit]: temperature of the atmospheric liquid viscosity correlations.
struct Orrick_Data {
    UnitValue temperature;
};

using Soreide_Cmd = UserCmd<Charz_User, Soreide_Data>;
using MW_SG_Cmd = UserCmd<Charz_User, MW_SG_Data>;

template <> void UserCmd<Charz_User, Soreide_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Soreide_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, Soreide_Data>::execute(Writer& out);
template <> void UserCmd<Soreide_Cmd, Sor_MW0_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Soreide_Cmd, Sor_MW0_Data>::execute(Writer& out);
template <> void UserCmd<Soreide_Cmd, Sor_MW1_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Soreide_Cmd, Sor_MW1_Data>::execute(Writer& out);
template <> void UserCmd<Soreide_Cmd, Sor_SG0_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Soreide_Cmd, Sor_SG0_Data>::execute(Writer& out);
template <> void UserCmd<Soreide_Cmd, Sor_SG1_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Soreide_Cmd, Sor_SG1_Data>::execute(Writer& out);
template <> void UserCmd<Soreide_Cmd, Sor_Dflt_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Soreide_Cmd, Sor_Dflt_Data>::execute(Writer& out);

template <> void UserCmd<Charz_User, MW_SG_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, MW_SG_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, MW_SG_Data>::execute(Writer& out);
template <> void UserCmd<MW_SG_Cmd, MW_SG_C6_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MW_SG_Cmd, MW_SG_C6_Data>::execute(Writer& out);
template <> void UserCmd<MW_SG_Cmd, MW_SG_C36_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MW_SG_Cmd, MW_SG_C36_Data>::execute(Writer& out);
template <> void UserCmd<MW_SG_Cmd, MW_SG_Dflt_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<MW_SG_Cmd, MW_SG_Dflt_Data>::execute(Writer& out);

template <> void UserCmd<Charz_User, Jacoby_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Jacoby_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, Jacoby_Data>::execute(Writer& out);

template <> void UserCmd<Charz_User, TwuMW_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, TwuMW_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, TwuMW_Data>::execute(Writer& out);

template <> void UserCmd<Charz_User, Orrick_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Orrick_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, Orrick_Data>::execute(Writer& out);

}  // namespace torquinal
