/*
 * Connects the modification verbs with the quantities they change: correlation parameters, mixture
 * amounts, cell conditions and LBC coefficients. A verb command keeps the word it was typed with
 * and reads a target keyword; the target's parse then creates a Modifier and lets it read the
 * amount. Execute writes the update note and changes the quantity in place, starting from its
 * current value. The correlation targets therefore have a reset that restores their starting
 * values before the next evaluation, while mixtures and cell conditions count on being set afresh
 * elsewhere.
 */
#include "lab/modify_commands.h"

#include <algorithm>
#include <cmath>

#include "command/keyword.h"
#include "equil/lbc.h"
#include "fluid/charzation.h"
#include "fluid/correlation_settings.h"
#include "fluid/mw_sg_correlation.h"
#include "fluid/tank.h"
#include "fluid/twu_props.h"
#include "io/reader.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, RegVar_Data> var_key{"VAR&"};
// One data type serves all five verbs; the word kept by ModifyCmd::parse tells them apart later.
const RegisterKey<EOSLab, Modify_Data> modify_key{"REP&", "MUL&", "DIV&", "INCR&", "DECR&"};

// The targets of the verbs. Further targets (the Gamma parameters) register in the same
// table from their own files (see `ModTarget_Data`).
const RegisterKey<ModifyCmd, Mod_Sor_Data> mod_sor_key{"SOR&"};
const RegisterKey<ModifyCmd, Mod_MW_SG_Data> mod_mw_sg_key{"MW/SG"};
const RegisterKey<ModifyCmd, Mod_Jacoby_Data> mod_jacoby_key{"JACOBY"};
const RegisterKey<ModifyCmd, Mod_TwuMW_Data> mod_twum_key{"TWUM&"};
// All four spellings change the same temperature, and the typed one appears in the messages
// through keyword.
const RegisterKey<ModifyCmd, Mod_Orrick_Data> mod_tvis_key{"TVIS&", "VIST&", "VISCT&", "VTEMP&"};
// Moles and mass share one type as well; its parse looks at the typed word to tell them apart.
const RegisterKey<ModifyCmd, TankMod_Data> mod_tank_key{"MOLE&", "MASS&"};
const RegisterKey<ModifyCmd, TempMod_Data> mod_temp_key{"TEMP&"};
const RegisterKey<ModifyCmd, PresMod_Data> mod_pres_key{"PRES&"};
const RegisterKey<ModifyCmd, Mod_LBC_Data> mod_lbc_key{"LBC"};

// These words belong to the tables of ModSorCmd and ModMwSgCmd, so they are recognized after
// "SOR&" or "MW/SG" and not directly after a verb.
const RegisterKey<ModSorCmd, Mod_Sor_MW0_Data> mod_sor_mw0_key{"MW0"};
const RegisterKey<ModSorCmd, Mod_Sor_MW1_Data> mod_sor_mw1_key{"MW1", "EXP&"};
// Four names for one parameter: they all lead to the kSG1 entry.
const RegisterKey<ModSorCmd, Mod_Sor_SG1_Data> mod_sor_sg1_key{"SG1", "CF", "SLOPE", "FACTOR"};
const RegisterKey<ModSorCmd, Mod_Sor_SG0_Data> mod_sor_sg0_key{"SG0"};
const RegisterKey<ModMwSgCmd, Mod_MW_SG_C6_Data> mod_mw_sg_c6_key{"SG_C6", "SG_84"};
const RegisterKey<ModMwSgCmd, Mod_MW_SG_C36_Data> mod_mw_sg_c36_key{"SG_C36", "SG_500"};

// The order is significant: the position of a name here is the index Mod_LBC uses in
// lbc_coefficients().
const char* const kLbcNames[] = {"P0", "P1", "P2", "P3", "P4", "F0"};

// A target with a parameter sub-keyword ("SOR&", "MW/SG"): the sub-keyword on the same line
// selects the parameter; without one the word is reported and no modifier is made.
template <class Data>
void parse_parameter_target(UserCmd<ModifyCmd, Data>& target, Reader& in)
{
    std::string sub;
    if (target.read_option(in, sub) <= 0) {
        in.unknown_keyword(in.word_on_line());
        return;
    }
    // The modifier is made only after a sub-keyword was accepted, so an empty pointer tells
    // execute that there is nothing to do. The null unit family in the next call makes the amount
    // a plain number.
    target.modifier = DynPtr<Modifier>(new_target_modifier(*target.owner));
    target.modifier->read_amount(in, target.keyword + " " + sub, nullptr);
}

// Execute of a parameter target: the sub-keyword points at the parameter, then it changes.
template <class Data>
void execute_parameter_target(UserCmd<ModifyCmd, Data>& target, Writer& out)
{
    // Must come first, since the sub-keyword's execute sets target.target, which is tested next.
    // The base class is named because a plain execute call would lead back into this function.
    target.Command::execute(out);
    if (!target.modifier || target.target == nullptr) return;
    target.modifier->apply(out);
    // A change that cannot be made is a warning (severity 1), and the parameter keeps its value.
    if (!target.modifier->operate(*target.target)) target.modifier->fail(out, target.owner->location(), 1);
}

// For targets without a sub-keyword. The modifier exists even when the amount was in error, in
// which case the error has been reported and the stored constant applies.
template <class Data>
void parse_plain_target(UserCmd<ModifyCmd, Data>& target, Reader& in, const std::string& description,
                        const UnitFamily* family)
{
    target.modifier = DynPtr<Modifier>(new_target_modifier(*target.owner));
    target.modifier->read_amount(in, description, family);
}

// "TEMP&" and "PRES&": the cell's condition changed in SI; its display unit stays.
UnitValue modified_condition(Modifier& modifier, const Command& verb, Writer& out, UnitValue condition)
{
    // The condition is a copy, so the cell changes only when the caller hands the result to its
    // setter. After a failure the copy still holds the old value.
    modifier.apply(out);
    if (!modifier.operate(condition.value)) modifier.fail(out, verb.location(), 1);
    return condition;
}

}  // namespace

// The caller takes ownership of the new object. The laboratory is passed as the Fitter, which lets
// an amount name a regression variable.
Modifier* new_target_modifier(const ModifyCmd& verb) { return new Modifier(verb.owner, verb.verb); }

// A variable has to be read before the modifier that uses it, because read_amount looks the name
// up while parsing.
template <>
void UserCmd<EOSLab, RegVar_Data>::parse(Reader& in, const std::string&)
{
    read_regression_variable(in, owner);
}

template <>
void ModifyCmd::parse(Reader& in, const std::string& word)
{
    // Stored before the target is read: the target's parse passes this word to its Modifier, which
    // takes its arithmetic from it.
    verb = word;
    std::string target;
    read_option(in, target);
}

// ---------------------------------------------------------------------------
// Correlation parameters

template <>
void ModSorCmd::parse(Reader& in, const std::string&)
{
    parse_parameter_target(*this, in);
}

// Without this step the changes would pile up: multiplying by 1.1 at two evaluations would leave
// 1.21 times the starting value.
template <>
void ModSorCmd::reset(Writer& out)
{
    reset_soreide_parameters();
    Command::reset(out);
}

template <>
void ModSorCmd::execute(Writer& out)
{
    execute_parameter_target(*this, out);
}

// Nothing to read here: the amount follows the sub-keyword and is read by parse_parameter_target.
template <>
void UserCmd<ModSorCmd, Mod_Sor_MW0_Data>::parse(Reader&, const std::string&)
{
}

// Only points the owner at the parameter; execute_parameter_target makes the change afterwards.
// The other sub-keywords work the same way.
template <>
void UserCmd<ModSorCmd, Mod_Sor_MW0_Data>::execute(Writer&)
{
    owner->target = &soreide_correlation.parms[Soreide::kMW0];
}

template <>
void UserCmd<ModSorCmd, Mod_Sor_MW1_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<ModSorCmd, Mod_Sor_MW1_Data>::execute(Writer&)
{
    owner->target = &soreide_correlation.parms[Soreide::kMW1];
}

template <>
void UserCmd<ModSorCmd, Mod_Sor_SG1_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<ModSorCmd, Mod_Sor_SG1_Data>::execute(Writer&)
{
    // The address of the live parameter is stored, not a copy, so the change reaches the
    // correlation directly.
    owner->target = &soreide_correlation.parms[Soreide::kSG1];
}

template <>
void UserCmd<ModSorCmd, Mod_Sor_SG0_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<ModSorCmd, Mod_Sor_SG0_Data>::execute(Writer&)
{
    owner->target = &soreide_correlation.parms[Soreide::kSG0];
}

template <>
void ModMwSgCmd::parse(Reader& in, const std::string&)
{
    parse_parameter_target(*this, in);
}

// Restores the anchors for both sub-keywords, whichever of them the command changes.
template <>
void ModMwSgCmd::reset(Writer& out)
{
    reset_mw_sg_anchors();
    Command::reset(out);
}

template <>
void ModMwSgCmd::execute(Writer& out)
{
    execute_parameter_target(*this, out);
}

template <>
void UserCmd<ModMwSgCmd, Mod_MW_SG_C6_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<ModMwSgCmd, Mod_MW_SG_C6_Data>::execute(Writer&)
{
    // Anchor 0 belongs to SG_C6 and SG_84, anchor 1 to SG_C36 and SG_500.
    owner->target = &mw_over_sg_correlation.anchors[0];
}

template <>
void UserCmd<ModMwSgCmd, Mod_MW_SG_C36_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<ModMwSgCmd, Mod_MW_SG_C36_Data>::execute(Writer&)
{
    owner->target = &mw_over_sg_correlation.anchors[1];
}

template <>
void UserCmd<ModifyCmd, Mod_Jacoby_Data>::parse(Reader& in, const std::string&)
{
    parse_plain_target(*this, in, keyword, nullptr);
}

// The factor is changed in place by execute, so it has to go back to its starting value before it
// is modified again.
template <>
void UserCmd<ModifyCmd, Mod_Jacoby_Data>::reset(Writer&)
{
    reset_jacoby();
}

template <>
void UserCmd<ModifyCmd, Mod_Jacoby_Data>::execute(Writer& out)
{
    if (!modifier) return;
    modifier->apply(out);
    // Works directly on the shared factor; a failed operate leaves it as it was.
    if (!modifier->operate(jacoby_factor)) modifier->fail(out, owner->location(), 1);
    // Rewritten from the factor whether or not it changed.
    set_jacoby_parameters(jacoby_factor);
}

template <>
void UserCmd<ModifyCmd, Mod_TwuMW_Data>::parse(Reader& in, const std::string&)
{
    parse_plain_target(*this, in, keyword, nullptr);
}

template <>
void UserCmd<ModifyCmd, Mod_TwuMW_Data>::reset(Writer&)
{
    reset_twu_mw_damping();
}

template <>
void UserCmd<ModifyCmd, Mod_TwuMW_Data>::execute(Writer& out)
{
    if (!modifier) return;
    modifier->apply(out);
    // The change is made on a copy so that the shared value is never outside the limits applied
    // below.
    double damping = twu_mw_damping;
    if (!modifier->operate(damping)) modifier->fail(out, owner->location(), 1);
    // Results beyond the range are cut to it without a message: 0.8 multiplied by 2 gives 1.6 and
    // is stored as 1.0.
    twu_mw_damping = std::clamp(damping, -1.0, 1.0);
}

template <>
void UserCmd<ModifyCmd, Mod_Orrick_Data>::parse(Reader& in, const std::string&)
{
    parse_plain_target(*this, in, keyword, &unit_family(Quantity::temperature));
}

template <>
void UserCmd<ModifyCmd, Mod_Orrick_Data>::reset(Writer&)
{
    reset_viscosity_charz_temperature();
}

template <>
void UserCmd<ModifyCmd, Mod_Orrick_Data>::execute(Writer& out)
{
    if (!modifier) return;
    modifier->apply(out);
    UnitValue temperature = viscosity_charz_temperature;
    if (modifier->operate(temperature.value)) {
        // A temperature that had no unit so far takes the one given with the amount; an existing
        // unit is kept.
        if (temperature.unit == nullptr) temperature.unit = modifier->unit();
    } else {
        modifier->fail(out, owner->location(), 1);
    }
    viscosity_charz_temperature = temperature;
}

// ---------------------------------------------------------------------------
// Mixture amounts

TankMod::TankMod(EOSLab& lab, const std::string& verb, const Command& command, bool by_mass)
    : Modifier(&lab, verb), lab_(&lab), command_(&command), by_mass_(by_mass)
{
}

// Reads the component range, the mixture's name with an optional IN before it, and then the
// amount. An unknown mixture is reported, but the amount is still read, so the rest of the command
// is not left in the input.
void TankMod::read(Reader& in)
{
    std::string description = by_mass_ ? "mass" : "moles";
    read_component_range(in, lab_->current_charzation(), "OF", range_, &description);
    if (read_data_token(in, mixture_) <= 0) mixture_.clear();
    if (keyword_compare("IN", mixture_) == 0 && read_data_token(in, mixture_) <= 0) mixture_.clear();
    if (!lab_->find_mixture(mixture_)) {
        std::vector<std::string> lines{"\"" + mixture_ + "\" not recognized as a mixture name."};
        for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
        in.error(lines, 80);
    }
    read_amount(in, description + " in " + mixture_, nullptr);
}

// Makes the whole change itself, unlike the plain targets, where execute calls operate. The
// amounts are edited in a copy and written back together, and a single problem text collects the
// reason if the mixture as a whole cannot take them.
void TankMod::apply(Writer& out)
{
    Modifier::apply(out);
    // Looked up by name at each execution, since the mixture known when the command was read may
    // have been replaced or removed.
    const PtrTo<Tank> mixture = lab_->find_mixture(mixture_);
    if (!mixture) {
        out.error({"Could not modify mixture \"" + mixture_ + "\".", command_->location(),
                   "The mixture is no longer defined."});
        return;
    }
    Charzation* charz = lab_->current_charzation();
    // The range was read against the characterisation current at that time, so it is checked again
    // against the present one.
    if (!range_in_charzation(*this, out, *command_, charz, range_)) return;
    try {
        // Has to precede any use of the amounts: range_ and the component names count in the
        // current characterisation, and the mixture must use the same indices.
        mixture->convert(charz);
    } catch (const UnconvertedTank& failure) {
        out.fatal_error({"Could not modify mixture \"" + mixture_ + "\".", command_->location(),
                         mixture->conversion_message("The mixture", charz, failure.reason)});
    } catch (const BadMW& bad) {
        out.fatal_error({"Could not modify mixture \"" + mixture_ + "\".", command_->location(),
                         "Component \"" + charz->component(bad.index).name.name() +
                             "\" had a nonphysical molecular weight."});
    }

    const int n = mixture->size();
    const std::span<const double> held = by_mass_ ? mixture->masses() : mixture->moles();
    // held only views the mixture's own storage, so the values are copied before they are edited.
    amounts_.assign(held.begin(), held.end());
    // Kept in moles even for a change by mass, so that one call can undo either kind.
    before_.assign(mixture->moles().begin(), mixture->moles().end());
    const char* what = by_mass_ ? "mass of " : "moles of ";
    // The verb acts on each component by itself: increasing a range of three by 5 adds 15 in
    // total. One that fails is reported and keeps its amount while the others go on.
    for (int i = range_.first; i <= range_.last && i < n; ++i) {
        if (!operate(amounts_[std::size_t(i)]))
            check_failure(out, command_->location(), what + charz->component(i).name.name() + " in " + mixture->name(),
                          1);
    }

    std::string problem;
    if (by_mass_) {
        // Masses need a molecular weight to become moles. The whole list is set at once, so a zero
        // weight refuses the change even when that component is outside the range.
        for (int i = 0; i < n && problem.empty(); ++i) {
            if (charz->component(i).mw == 0.0)
                problem = "Component \"" + charz->component(i).name.name() + "\" had a nonphysical molecular weight.";
        }
        if (problem.empty()) mixture->set_masses(amounts_, 1.0);
    } else {
        mixture->set_moles(amounts_, 1.0);
    }
    // Amounts near the largest double overflow the totals, and every fraction formed from
    // them would be lost: such a change is refused like the ones that cannot be made.
    if (problem.empty() && !(std::isfinite(mixture->total_moles()) && std::isfinite(mixture->total_mass()))) {
        // Puts the earlier amounts back before the refusal is reported.
        mixture->set_moles(before_, 1.0);
        problem = "The change would overflow the mixture's total moles or total mass.";
    }
    if (!problem.empty()) out.error({"Could not modify mixture \"" + mixture_ + "\".", command_->location(), problem});
}

template <>
void UserCmd<ModifyCmd, TankMod_Data>::parse(Reader& in, const std::string& word)
{
    // Every word the registry accepts for "MOLE&" begins with MOL.
    const bool by_mass = keyword_compare("MOL&", word) != 0;
    auto* made = new TankMod(*owner->owner, owner->verb, *owner, by_mass);
    // The DynPtr owns the object; the typed pointer remains because read belongs to TankMod and
    // not to Modifier.
    modifier = DynPtr<Modifier>(made);
    made->read(in);
}

template <>
void UserCmd<ModifyCmd, TankMod_Data>::execute(Writer& out)
{
    apply_target(*this, out);
}

// ---------------------------------------------------------------------------
// Cell conditions

template <>
void UserCmd<ModifyCmd, TempMod_Data>::parse(Reader& in, const std::string&)
{
    parse_plain_target(*this, in, "temperature", &unit_family(Quantity::temperature));
}

template <>
void UserCmd<ModifyCmd, TempMod_Data>::execute(Writer& out)
{
    if (!modifier) return;
    PVTCell& cell = owner->owner->cell();
    // The setter is called after a failed change too, then with the temperature the cell already
    // had.
    cell.set_temperature(modified_condition(*modifier, *owner, out, cell.temperature));
}

template <>
void UserCmd<ModifyCmd, PresMod_Data>::parse(Reader& in, const std::string&)
{
    parse_plain_target(*this, in, "pressure", &unit_family(Quantity::pressure));
}

// Follows the same path as the temperature, with the cell fetched from the laboratory at each
// execution.
template <>
void UserCmd<ModifyCmd, PresMod_Data>::execute(Writer& out)
{
    if (!modifier) return;
    PVTCell& cell = owner->owner->cell();
    cell.set_pressure(modified_condition(*modifier, *owner, out, cell.pressure));
}

// ---------------------------------------------------------------------------
// LBC coefficients

Mod_LBC::Mod_LBC(EOSLab& lab, const std::string& verb, const Command& command)
    : Modifier(&lab, verb), command_(&command)
{
}

// Finds the coefficient by comparing the word with kLbcNames: P2 gives index 2 and F0 gives 5. An
// unknown word leaves the index negative, but its amount is still read.
void Mod_LBC::read(Reader& in)
{
    std::string name;
    if (read_data_token(in, name) <= 0) name.clear();
    for (int i = 0; i < 6 && coefficient_ < 0; ++i) {
        if (keyword_compare(kLbcNames[i], name) == 0) coefficient_ = i;
    }
    if (coefficient_ < 0) in.unknown_keyword(name);
    read_amount(in, "LBC " + name, nullptr);
}

void Mod_LBC::apply(Writer& out)
{
    Modifier::apply(out);
    // No coefficient was recognized while reading, so the note above is all this command writes.
    if (coefficient_ < 0) return;
    // Edits the shared coefficient in place; on failure it keeps its value and a warning follows.
    if (!operate(lbc_coefficients()[std::size_t(coefficient_)])) fail(out, command_->location(), 1);
}

template <>
void UserCmd<ModifyCmd, Mod_LBC_Data>::parse(Reader& in, const std::string&)
{
    auto* made = new Mod_LBC(*owner->owner, owner->verb, *owner);
    modifier = DynPtr<Modifier>(made);
    made->read(in);
}

template <>
void UserCmd<ModifyCmd, Mod_LBC_Data>::reset(Writer&)
{
    // Copies the whole standard set back, not just the coefficient this command changes.
    lbc_coefficients() = lbc_standard;
}

template <>
void UserCmd<ModifyCmd, Mod_LBC_Data>::execute(Writer& out)
{
    apply_target(*this, out);
}

}  // namespace torquinal
