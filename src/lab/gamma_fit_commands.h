#pragma once

#include <string>
#include <vector>

#include "command/key_user.h"
#include "fluid/gamma_command.h"
#include "lab/modifier.h"
#include "lab/modify_commands.h"

namespace torquinal {

class Charzation;
class EOSLab;

/// "FIT&"|"MOD&" MIXTURE FIRST ["MW&"|"AM&"|"LOGAM&"|"LNAM&"] ... "END", inside "GAMMA": fits
/// (FIT) or evaluates (MOD) the Gamma distribution against the heavy fractions of MIXTURE from
/// FIRST on (`Gamma_Fitter`), with the sub-keywords "IGN&" COMPONENT, "REP&" COMPONENT, "WT"
/// (factor, or COMPONENT|"AVE&"|"TOT&" [weight]) and "PLOT" [kind]. The component indices and
/// weights belong to the mixture's characterisation as it stood when the command was read.
struct Gam_Fit_Data {
    std::string charz_name;       ///< the mixture's characterisation at parse time
    int charz_count = -1;         ///< its component count (-1: none known)
    std::string mixture_name;
    double weight_factor = 1.0;
    std::vector<double> weights;  ///< one per component (missing: unset) plus the average MW's
    int first = -1;
    int ignore = -1;
    int replace = -1;
    int residual_count = -1;      ///< residuals given to the laboratory at the first execution
    int kind = 0;                 ///< 0 MWs, 1 amounts, 2 logarithms of amounts
    std::vector<int> plot_kinds;  ///< 0 moles, 1 mass, 2 log moles, 3 log mass
    bool fitting = false;         ///< FIT, not MOD
};
using GamFitCmd = UserCmd<Gamma_Cmd, Gam_Fit_Data>;

struct Gam_Fit_Ign_Data {};
struct Gam_Fit_Rep_Data {};
struct Gam_Fit_Wgt_Data {};
struct Gam_Fit_Plot_Data {};

/// "CONS&" "MOL&"|"MASS&": Gamma fits, splits and conversions conserve moles or mass from here
/// on in every evaluation (each evaluation starts with moles).
struct Conserve_Data {
    int mode = 0;   ///< 0 moles, 1 mass
};

/// The number the last executed (or parsed) FIT or MOD command took in this evaluation.
extern int gamma_fit_counter;

/// "GAMMA" PARAMETER AMOUNT as the target of a modification verb: one current Gamma parameter
/// ("SHAPE", "AVE&", "BOUND&", "ORIG&") changed at every evaluation and kept within its limits.
class Mod_Gamma : public Modifier {
public:
    Mod_Gamma(EOSLab& lab, const std::string& verb, const Command& command);
    /// The parameter word (not recognised: an input error), then the amount.
    void read(Reader& in);
    void apply(Writer& out) override;
    int parameter() const { return parameter_; }

private:
    const Command* command_;
    int parameter_ = -1;
};
struct Mod_Gamma_Data : ModTarget_Data {};

template <> void GamFitCmd::parse(Reader& in, const std::string& word);
template <> void GamFitCmd::reset(Writer& out);
template <> void GamFitCmd::execute(Writer& out);
template <> void UserCmd<GamFitCmd, Gam_Fit_Ign_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<GamFitCmd, Gam_Fit_Rep_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<GamFitCmd, Gam_Fit_Wgt_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<GamFitCmd, Gam_Fit_Plot_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Conserve_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Charz_User, Conserve_Data>::reset(Writer& out);
template <> void UserCmd<Charz_User, Conserve_Data>::execute(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_Gamma_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<ModifyCmd, Mod_Gamma_Data>::reset(Writer& out);
template <> void UserCmd<ModifyCmd, Mod_Gamma_Data>::execute(Writer& out);

}  // namespace torquinal
