/*
 * Ties eight depletion commands to the one removal rule they share. Each key object at the top
 * links a command's spellings to its data type, and that type selects the parse, reset and execute
 * specializations further down. Parse builds the matching experiment, and reset and execute then
 * forward to it, so parse has to come first. The commands differ only in the class named in parse;
 * the arithmetic that sets them apart is in removal_rule, driven by gas_first_ and held_.
 */
#include "expt/depletion.h"

#include <utility>

namespace torquinal {

namespace {

// The data types have identical fields but must stay separate types, because the type alone
// decides which specializations a key reaches. Merging two of them would make their commands run
// the same experiment.
const RegisterKey<EOSLab, DFLG_Data> dflg_key{"DL", "DLG&", "DLE", "DLEG&", "DFL", "DFLG&"};
const RegisterKey<EOSLab, DFLL_Data> dfll_key{"DLL&", "DLO&", "DLEL&", "DLEO&", "DFLL&", "DFLO&"};
const RegisterKey<EOSLab, CVDG_Data> cvdg_key{"CVD", "CVDG&"};
const RegisterKey<EOSLab, CVDL_Data> cvdl_key{"CVDL&", "CVDO&"};
const RegisterKey<EOSLab, CMDG_Data> cmdg_key{"CMD", "CMDG&"};
const RegisterKey<EOSLab, CMDL_Data> cmdl_key{"CMDL&", "CMDO&"};
const RegisterKey<EOSLab, CWDG_Data> cwdg_key{"CWD", "CWDG&"};
const RegisterKey<EOSLab, CWDL_Data> cwdl_key{"CWDL&", "CWDO&"};

}  // namespace

PVTzDepletion::PVTzDepletion(bool gas_first, Held held, const char* title)
    : gas_first_(gas_first), held_(held), title_(title)
{
}

const std::string& PVTzDepletion::title() const
{
    return title_;
}

void PVTzDepletion::removal_rule(const ExptData& row)
{
    // The phase taken out first (a) and the other one (b).
    double& kept_a = gas_first_ ? retained_gas : retained_liquid;
    // Both names are references to the inherited retained fractions, so each assignment below sets
    // the cell's state directly and one piece of arithmetic serves gas-first and liquid-first
    // forms.
    double& kept_b = gas_first_ ? retained_liquid : retained_gas;
    gas_removal = gas_first_ ? 1.0 : 0.0;
    liquid_removal = gas_first_ ? 0.0 : 1.0;
    kept_a = 0.0;
    kept_b = 1.0;
    // The values set so far, none of a and all of b, are already the complete answer for
    // differential liberation. The branches below change only what differs from them.
    if (held_ == Held::none) return;

    // Basis and phase amounts must be in the same quantity, so all three are switched together.
    double basis = basis_volume, liquid = row.liq_volume_1, gas = row.gas_volume_1;
    if (held_ == Held::moles) {
        basis = basis_moles;
        liquid = row.liq_moles_1;
        gas = row.gas_moles_1;
    } else if (held_ == Held::mass) {
        basis = basis_mass;
        liquid = row.liq_mass_1;
        gas = row.gas_mass_1;
    }
    const double a = gas_first_ ? gas : liquid;
    const double b = gas_first_ ? liquid : gas;
    // Phase b alone overfills the basis, so a stays at 0 and b is cut too. With basis 100 and b =
    // 120, 100/120 = 0.833 of b is kept. The divisor exceeds the basis, so it is not zero for a
    // non-negative basis.
    if (basis < b) {
        kept_b = basis / b;
    } else if (a > basis - b) {
        // With basis 100, b = 30 and a = 90, the fraction is 70/90 = 0.778, which leaves 30 + 70 =
        // 100. With a = 50 the total of 80 is below the basis, and the last branch removes
        // nothing.
        kept_a = (basis - b) / a;
    } else {
        kept_a = 1.0;
    }
}

template <>
void UserCmd<EOSLab, DFLG_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzDFLG>(*this, in);
}
template <>
void UserCmd<EOSLab, DFLG_Data>::reset(Writer&)
{
    // Uses the experiment that parse stored in this command's data, so it relies on parse having
    // run.
    experiment->reset();
}
template <>
void UserCmd<EOSLab, DFLG_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, DFLL_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzDFLL>(*this, in);
}
template <>
void UserCmd<EOSLab, DFLL_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, DFLL_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, CVDG_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzCVDG>(*this, in);
}
template <>
void UserCmd<EOSLab, CVDG_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, CVDG_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, CVDL_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzCVDL>(*this, in);
}
template <>
void UserCmd<EOSLab, CVDL_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, CVDL_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, CMDG_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzCMDG>(*this, in);
}
template <>
void UserCmd<EOSLab, CMDG_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, CMDG_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, CMDL_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzCMDL>(*this, in);
}
template <>
void UserCmd<EOSLab, CMDL_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, CMDL_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, CWDG_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzCWDG>(*this, in);
}
template <>
void UserCmd<EOSLab, CWDG_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, CWDG_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

template <>
void UserCmd<EOSLab, CWDL_Data>::parse(Reader& in, const std::string&)
{
    parse_experiment<PVTzCWDL>(*this, in);
}
template <>
void UserCmd<EOSLab, CWDL_Data>::reset(Writer&)
{
    experiment->reset();
}
template <>
void UserCmd<EOSLab, CWDL_Data>::execute(Writer& out)
{
    experiment->run(*this, *owner, out);
}

}  // namespace torquinal
