#pragma once

#include <string>

#include "command/key_user.h"
#include "expt/pvtz_expa.h"
#include "lab/eos_lab.h"

namespace torquinal {

/// The depletion experiments: the expansion's stage engine with a removal rule. The gas forms
/// take gas out of the cell first, the liquid forms liquid. Differential liberation takes out
/// all of that phase at every stage; the constant volume, molar and mass depletions take out
/// just enough to bring the cell back to its basis volume, moles or mass (the chosen phase
/// first, the other only when the chosen one alone is not enough). With R the basis amount
/// and L, G the stage's liquid and gas before removal, the gas forms keep
///   all the liquid and (R - L)/G of the gas when G > R - L >= 0,
///   R/L of the liquid and no gas when R < L,
///   everything otherwise (the liquid forms likewise with the phases exchanged).
class PVTzDepletion : public PVTzEXPA {
public:
    enum class Held { none, volume, moles, mass };

    PVTzDepletion(bool gas_first, Held held, const char* title);

    const std::string& title() const override;
    void removal_rule(const ExptData& row) override;

private:
    bool gas_first_;
    Held held_;
    std::string title_;
};

class PVTzDFLG : public PVTzDepletion {
public:
    PVTzDFLG() : PVTzDepletion(true, Held::none, "Differential Liberation of Gas") {}
};
class PVTzDFLL : public PVTzDepletion {
public:
    PVTzDFLL() : PVTzDepletion(false, Held::none, "Differential Liberation of Liquid") {}
};
class PVTzCVDG : public PVTzDepletion {
public:
    PVTzCVDG() : PVTzDepletion(true, Held::volume, "Constant Volume Depletion of Gas") {}
};
class PVTzCVDL : public PVTzDepletion {
public:
    PVTzCVDL() : PVTzDepletion(false, Held::volume, "Constant Volume Depletion of Liquid") {}
};
class PVTzCMDG : public PVTzDepletion {
public:
    PVTzCMDG() : PVTzDepletion(true, Held::moles, "Constant Molar Depletion of Gas") {}
};
class PVTzCMDL : public PVTzDepletion {
public:
    PVTzCMDL() : PVTzDepletion(false, Held::moles, "Constant Molar Depletion of Liquid") {}
};
class PVTzCWDG : public PVTzDepletion {
public:
    PVTzCWDG() : PVTzDepletion(true, Held::mass, "Constant Mass Depletion of Gas") {}
};
class PVTzCWDL : public PVTzDepletion {
public:
    PVTzCWDL() : PVTzDepletion(false, Held::mass, "Constant Mass Depletion of Liquid") {}
};

/// The command data of each depletion: the experiment its parse made.
struct DFLG_Data { PtrTo<PVTzEXPA> experiment; };
struct DFLL_Data { PtrTo<PVTzEXPA> experiment; };
struct CVDG_Data { PtrTo<PVTzEXPA> experiment; };
struct CVDL_Data { PtrTo<PVTzEXPA> experiment; };
struct CMDG_Data { PtrTo<PVTzEXPA> experiment; };
struct CMDL_Data { PtrTo<PVTzEXPA> experiment; };
struct CWDG_Data { PtrTo<PVTzEXPA> experiment; };
struct CWDL_Data { PtrTo<PVTzEXPA> experiment; };

template <> void UserCmd<EOSLab, DFLG_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, DFLG_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, DFLG_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, DFLL_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, DFLL_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, DFLL_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, CVDG_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, CVDG_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, CVDG_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, CVDL_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, CVDL_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, CVDL_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, CMDG_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, CMDG_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, CMDG_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, CMDL_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, CMDL_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, CMDL_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, CWDG_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, CWDG_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, CWDG_Data>::execute(Writer& out);
template <> void UserCmd<EOSLab, CWDL_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, CWDL_Data>::reset(Writer& out);
template <> void UserCmd<EOSLab, CWDL_Data>::execute(Writer& out);

}  // namespace torquinal
