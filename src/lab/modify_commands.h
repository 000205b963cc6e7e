#pragma once

#include <string>

#include "command/key_user.h"
#include "base/ptr_to.h"
#include "lab/charz_modifiers.h"
#include "lab/eos_lab.h"
#include "lab/modifier.h"

namespace torquinal {

/// "VAR&" NAME [V1 [V2 [V3]]]: defines a regression variable while the input is read (see
/// `read_regression_variable`); it does nothing in the evaluations.
struct RegVar_Data {};

/// "REP&", "MUL&", "DIV&", "INCR&", "DECR&" TARGET ... AMOUNT [UNIT]: a modification of a model
/// quantity, applied at every evaluation at its place in the input. The word after the verb
/// is looked up in the target registry of this command (on the same line); a word that is no
/// target is left for the laboratory, and the verb then modifies nothing. The verb's reset
/// and execute are those of its target.
struct Modify_Data {
    std::string verb;   ///< as typed
};
using ModifyCmd = UserCmd<EOSLab, Modify_Data>;

/// What every target of the verbs holds: the modifier it made while it was read, built with
/// the laboratory's `Fitter` and the verb word (`new_target_modifier`). A target registers
/// in the verbs' registry like any sub-keyword:
///   const RegisterKey<ModifyCmd, X_Data> x_key{"X&"};
/// with `struct X_Data : ModTarget_Data`; its parse builds the modifier and reads the amount,
/// its reset restores the quantity's default when the quantity outlives evaluations, and its
/// execute applies the modifier (`apply_target`). The failure warnings name the verb command.
struct ModTarget_Data {
    DynPtr<Modifier> modifier;
};

/// A plain modifier of the verb command's verb, on the laboratory's fitter.
Modifier* new_target_modifier(const ModifyCmd& verb);

/// "SOR&" SUB AMOUNT: one Soreide parameter, chosen by SUB ("MW0"; "MW1"/"EXP&"; "SG1"/"CF"/
/// "SLOPE"/"FACTOR"; "SG0"). "MW/SG" SUB AMOUNT: one anchor of the MW/SG correlation
/// ("SG_C6"/"SG_84", "SG_C36"/"SG_500"). Their resets restore the default parameters.
struct Mod_Sor_Data : ModTarget_Data {
    double* target = nullptr;   ///< set by the sub-keyword at every execution
};
struct Mod_MW_SG_Data : ModTarget_Data {
    double* target = nullptr;
};
using ModSorCmd = UserCmd<ModifyCmd, Mod_Sor_Data>;
using ModMwSgCmd = UserCmd<ModifyCmd, Mod_MW_SG_Data>;
struct Mod_Sor_MW0_Data {};
struct Mod_Sor_MW1_Data {};
struct Mod_Sor_SG1_Data {};
struct Mod_Sor_SG0_Data {};
struct Mod_MW_SG_C6_Data {};
struct Mod_MW_SG_C36_Data {};

/// "JACOBY" AMOUNT: the Jacoby aromaticity factor; the Soreide parameters are then rewritten
/// in Jacoby's form from it. "TWUM&" AMOUNT: the Twu molecular-weight damping factor, kept in
/// [-1, 1]. "TVIS&" AMOUNT [UNIT]: the temperature at which the components' liquid viscosities
/// are characterised. Their resets restore the defaults.
struct Mod_Jacoby_Data : ModTarget_Data {};
struct Mod_TwuMW_Data : ModTarget_Data {};
struct Mod_Orrick_Data : ModTarget_Data {};

/// "MOLE&"|"MASS&" [OF] RANGE [IN] MIXTURE AMOUNT: the moles (kmol) or masses (kg) of a range
/// of components of a named mixture. "TEMP&" and "PRES&" AMOUNT [UNIT]: the cell's
/// temperature and pressure (their display units stay). "LBC" NAME AMOUNT: one coefficient of
/// the LBC viscosity correlation ("P0" to "P4", "F0"); its reset restores the published ones.
struct TankMod_Data : ModTarget_Data {};
struct TempMod_Data : ModTarget_Data {};
struct PresMod_Data : ModTarget_Data {};
struct Mod_LBC_Data : ModTarget_Data {};

/// The amounts of a range of components of a named mixture, in moles or in masses. The
/// mixture is converted to the current characterisation first and stays converted; the
/// other amount and both totals follow from the molecular weights.
class TankMod : public Modifier {
public:
    TankMod(EOSLab& lab, const std::string& verb, const Command& command, bool by_mass);
    /// The range, [IN] and the mixture's name (an input error when no such mixture is
    /// defined yet), then the amount.
    void read(Reader& in);
    void apply(Writer& out) override;

private:
    EOSLab* lab_;
    const Command* command_;
    std::string mixture_;
    ComponentRange range_;
    bool by_mass_;
    std::vector<double> amounts_;   // sized once
    std::vector<double> before_;
};

/// One of the six process-wide LBC coefficients P0, P1, P2, P3, P4, F0.
class Mod_LBC : public Modifier {
public:
    Mod_LBC(EOSLab& lab, const std::string& verb, const Command& command);
    /// The coefficient's name (an input error when it is none of the six), then the amount.
    void read(Reader& in);
    void apply(Writer& out) override;

private:
    const Command* command_;
    int coefficient_ = -1;
};

template <> void UserCmd<EOSLab, RegVar_Data>::parse(Reader& in, const std::string& word);
template <> void ModifyCmd::parse(Reader& in, const std::string& word);

template <> void ModSorCmd::parse(Reader& in, const std::string& word);
template <> void ModSorCmd::reset(Writer& out);
template <> void ModSorCmd::execute(Writer& out);
template <> void UserCmd<ModSorCmd, Mod_Sor_MW0_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModSorCmd, Mod_Sor_MW0_Data>::execute(Writer& out);
template <> void UserCmd<ModSorCmd, Mod_Sor_MW1_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModSorCmd, Mod_Sor_MW1_Data>::execute(Writer& out);
template <> void UserCmd<ModSorCmd, Mod_Sor_SG1_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModSorCmd, Mod_Sor_SG1_Data>::execute(Writer& out);
template <> void UserCmd<ModSorCmd, Mod_Sor_SG0_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModSorCmd, Mod_Sor_SG0_Data>::execute(Writer& out);
template <> void ModMwSgCmd::parse(Reader& in, const std::string& word);
template <> void ModMwSgCmd::reset(Writer& out);
template <> void ModMwSgCmd::execute(Writer& out);
template <> void UserCmd<ModMwSgCmd, Mod_MW_SG_C6_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModMwSgCmd, Mod_MW_SG_C6_Data>::execute(Writer& out);
template <> void UserCmd<ModMwSgCmd, Mod_MW_SG_C36_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModMwSgCmd, Mod_MW_SG_C36_Data>::execute(Writer& out);

template <> void UserCmd<ModifyCmd, Mod_Jacoby_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, Mod_Jacoby_Data>::reset(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_Jacoby_Data>::execute(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_TwuMW_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, Mod_TwuMW_Data>::reset(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_TwuMW_Data>::execute(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_Orrick_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, Mod_Orrick_Data>::reset(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_Orrick_Data>::execute(Writer& out);

template <> void UserCmd<ModifyCmd, TankMod_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, TankMod_Data>::execute(Writer& out);
template <> void UserCmd<ModifyCmd, TempMod_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, TempMod_Data>::execute(Writer& out);
template <> void UserCmd<ModifyCmd, PresMod_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, PresMod_Data>::execute(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_LBC_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, Mod_LBC_Data>::reset(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_LBC_Data>::execute(Writer& out);

/// The execute shared by the targets whose modifier changes its quantity itself.
template <class Data>
void apply_target(UserCmd<ModifyCmd, Data>& target, Writer& out)
{
    if (target.modifier) target.modifier->apply(out);
}

}  // namespace torquinal
