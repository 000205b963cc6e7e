/*
 * Parses and runs a command that moves a cell from its present state toward an end point and
 * reports the phase change met on the way. Parsing stores limits for temperature, pressure and
 * mixture, either as values or as names; names of saved values and mixtures are resolved again
 * when the command executes. Execution builds the end point from the cell plus those limits and
 * passes it to search_boundary, which leaves the near side of the change in the cell and the far
 * side in the target. The near side is written first, because writing the far side means loading
 * it into the same cell.
 */
#include "lab/boundary_command.h"

#include <algorithm>

#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Bound_Data> bound_key{"BOUND&"};
const RegisterKey<BoundCmd, Bound_T_Data> bound_t_key{"TEMP&"};
const RegisterKey<BoundCmd, Bound_P_Data> bound_p_key{"PRES&"};
const RegisterKey<BoundCmd, Bound_M_Data> bound_m_key{"MIX&"};

// Section number of the current evaluation's boundary calculations.
int bound_count = 0;

// Changes of phase state passed over before the calculation gives up: each pass moves on
// toward the end point, so only a pathological path comes near it.
constexpr int kPassingLimit = 100;

const char* const kQuantities[] = {"temperature", "pressure"};

// The next word of the command's data; false when there is none.
bool next_word(Reader& in, std::string& word)
{
    return read_data_token(in, word) > 0;
}

void name_error(Reader& in, const std::string& text)
{
    std::vector<std::string> lines{text};
    for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
    in.error(lines, 80);
}

// A sub-keyword's value of one quantity, or the name of a value saved under it.
void parse_limit(Reader& in, int index, UnitValue& value, std::string& name, bool& by_name,
                 const NameMap<UnitValue>& saved, const char* subject)
{
    const Quantity quantity = index == 0 ? Quantity::temperature : Quantity::pressure;
    const UnitFamily* const families[] = {&unit_family(quantity)};
    const char* const names[] = {kQuantities[index]};
    UnitValue read;
    if (read_unit_value(read, in, names, families, 1, 0) >= 0) {
        value = read;
        by_name = false;
        return;
    }
    // No value could be read, so the next word is taken as a name. An unknown name leaves by_name
    // false, and end_value then does not look it up.
    std::string word;
    next_word(in, word);
    by_name = saved.find(word) != nullptr;
    if (by_name)
        name = word;
    else
        name_error(in, std::string(subject) + " variable \"" + word + "\" undefined.");
}

// The end point's value of one quantity: the one given, else the one saved under the name
// (looked up now, so a value saved later counts), else the cell's.
UnitValue end_value(const UnitValue& given, bool by_name, const std::string& name, const NameMap<UnitValue>& saved,
                    const UnitValue& cell_value)
{
    // A null unit marks a limit for which no value was given.
    if (given.unit != nullptr) return given;
    if (by_name) {
        // A name that is no longer found falls through to the cell's value.
        if (const UnitValue* value = saved.find(name)) return *value;
    }
    return cell_value;
}

void write_state(EOSLab& lab, Writer& out, const std::string& title)
{
    lab.cell().write_flash_table(out.results(), title, false, '=');
}

}  // namespace

// Flashes the cell, then steps from one phase change to the next until one counts, none is found
// or the passing limit is reached. The result tells only whether the first flash succeeded, not
// whether a boundary was found.
bool search_boundary(PVTCell& cell, TPzSet& target)
{
    cell.flash();
    ErrorList& errors = cell.errors();
    const bool start_flashed = errors.successful();
    // Taken after the flash, so going back to the start restores a calculated state.
    const TPzSet start(cell);
    TPzSet end(target);
    // The count copied from the target must not reach the end.phase_count test below.
    end.phase_count = 0;
    bool passed = false;
    for (int pass = 1;; ++pass) {
        if (!cell.find_boundary(end, target)) {
            // Without a passed change the cell was not moved on by this loop, so there is nothing
            // to take back.
            if (passed) cell.restore_and_check(start);
            break;
        }
        const int e = cell.phase_count;
        const int f = target.phase_count;
        // Decides whether the change is the one wanted. Counts 1 and 2 differ and add up to 3, so
        // they qualify; 1 and 1, or 0 and 1, are passed over. With 0 on both sides the liquid
        // amounts must add up to exactly 1, as 1.0 and 0.0 do. Counts 3 and 4 qualify only if the
        // end point has at least 3.
        bool counts = false;
        if (e == f || e + f <= 1)
            counts = e == 0 && f == 0 && std::clamp(cell.liquid.amount, 0.0, 1.0) + target.liquid.amount == 1.0;
        else
            counts = e <= 2 || f <= 2 || end.phase_count >= 3;
        if (counts) break;
        if (pass == kPassingLimit) {
            errors.add_warning("The boundary calculation stopped after passing " + std::to_string(kPassingLimit) +
                               " changes of phase state");
            cell.restore_and_check(start);
            break;
        }
        passed = true;
        // The far side of the change passed over becomes the near side from which the next pass
        // searches.
        cell.restore_and_check(target);
    }
    // A flash that failed fatally leaves only the defaults of its store-back; the cell then
    // shows the start, the last state calculated.
    if (!errors.successful()) cell.restore(start);
    return start_flashed;
}

template <>
void BoundCmd::parse(Reader& in, const std::string& word)
{
    temperature_by_name = false;
    pressure_by_name = false;
    mixture_given = false;
    const UnitFamily* const families[] = {&unit_family(Quantity::temperature), &unit_family(Quantity::pressure)};
    // Index into kQuantities, switched after each value: a temperature (0) makes pressure (1) the
    // preferred quantity for the next one, and the reverse.
    int preferred = 0;
    bool first = true;
    bool got = false;
    std::string token;
    // Every pass reads a value, a connecting word or a sub-keyword, or ends the parse.
    for (;;) {
        UnitValue value;
        const int which = read_unit_value(value, in, kQuantities, families, 2, preferred);
        if (which >= 0) {
            (which == 0 ? temperature : pressure) = value;
            preferred = 1 - which;
            got = true;
            first = false;
            continue;
        }
        if (first) {
            first = false;
            if (next_word(in, token)) {
                // "TO" is accepted only once and only ahead of the first limit; another word is
                // pushed back for the steps below.
                if (keyword_compare(token, "TO") == 0) continue;
                in.push_back();
            }
        }
        if (got) {
            if (next_word(in, token)) {
                if (keyword_compare(token, "AND") == 0) {
                    // After "AND" a further limit is required. With got false, a pass that finds
                    // neither a value nor a sub-keyword ends in the "Incomplete" error instead of
                    // a quiet return.
                    got = false;
                    continue;
                }
                // The word belongs to whatever follows this command, so it goes back to the
                // reader.
                in.push_back();
            }
            return;
        }
        if (read_option(in, token) > 0) {
            got = true;
            continue;
        }
        std::vector<std::string> lines{"Incomplete \"" + word + "\" command."};
        for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
        lines.push_back("A limit was expected but not found.");
        in.error(lines, 80);
        return;
    }
}

template <>
void UserCmd<BoundCmd, Bound_T_Data>::parse(Reader& in, const std::string&)
{
    BoundCmd& bound = *owner;
    parse_limit(in, 0, bound.temperature, bound.temperature_name, bound.temperature_by_name,
                bound.owner->saved_temperatures, "Temperature");
}

template <>
void UserCmd<BoundCmd, Bound_P_Data>::parse(Reader& in, const std::string&)
{
    BoundCmd& bound = *owner;
    parse_limit(in, 1, bound.pressure, bound.pressure_name, bound.pressure_by_name, bound.owner->saved_pressures,
                "Pressure");
}

template <>
void UserCmd<BoundCmd, Bound_M_Data>::parse(Reader& in, const std::string&)
{
    BoundCmd& bound = *owner;
    EOSLab& lab = *bound.owner;
    next_word(in, bound.mixture_name);
    const Charzation* charz = lab.current_charzation();
    // The name may be a mixture or a component of the current charzation. Only the name is kept,
    // and execute looks it up again.
    bound.mixture_given = lab.find_mixture(bound.mixture_name) ||
                          (charz != nullptr && charz->find_component(bound.mixture_name) >= 0);
    if (!bound.mixture_given) name_error(in, "Mixture \"" + bound.mixture_name + "\" undefined.");
}

template <>
void BoundCmd::reset(Writer&)
{
    // Restarts the section numbers; execute raises the count before use, so the next section is
    // number 1.
    bound_count = 0;
}

template <>
void BoundCmd::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Boundary Calculation", "boundary calculation", ++bound_count, 2);
    EOSLab& lab = *owner;
    PVTCell& cell = lab.cell();
    lab.check_default_temperature();
    const int kept_level = cell.three_phase_level;
    // Zeroed so that the level found after the search does not carry over the earlier one. The
    // earlier level is put back below if the two differ.
    cell.three_phase_level = 0;
    const double lowest = unit_constants().lowest_pressure;
    // Written as a negated test so that a NaN is replaced as well as zero and negative pressures.
    // It comes before the target is copied from the cell, which therefore starts with a usable
    // pressure.
    if (!(cell.pressure.value > 0.0)) cell.pressure.value = lowest;

    TPzSet target(cell);
    target.temperature =
        end_value(temperature, temperature_by_name, temperature_name, lab.saved_temperatures, cell.temperature);
    target.pressure = end_value(pressure, pressure_by_name, pressure_name, lab.saved_pressures, cell.pressure);
    if (!(target.pressure.value > 0.0)) target.pressure = UnitValue(lowest, nullptr);
    if (mixture_given) {
        const Charzation* charz = lab.current_charzation();
        const int component = charz != nullptr ? charz->find_component(mixture_name) : -1;
        // A mixture takes precedence over a component of the same name. A component becomes a feed
        // of 1.0 mole of it alone; if neither is found now, the target keeps the cell's feed.
        if (const PtrTo<Tank> mixture = lab.find_mixture(mixture_name)) {
            target.feed.assign(*mixture);
        } else if (component >= 0) {
            Tank pure(mixture_name, charz);
            pure.add_component_moles(component, 1.0);
            target.feed.assign(pure);
        }
    }

    const bool start_flashed = search_boundary(cell, target);
    if (kept_level != cell.three_phase_level) {
        cell.three_phase_level = kept_level;
        cell.warn_three_phase(cell.vapor.amount * cell.liquid.amount, cell.third_phase_kind);
    }
    // Must come before the target is restored below, while the cell still holds the near side. It
    // is skipped when the first flash failed.
    if (start_flashed) write_state(lab, out, section.title() + "-A (Near Boundary)");
    if (lab.calc_errors.successful()) {
        // The near side's messages are reported now; the section's verdict covers the far side.
        section.report_errors();
        lab.calc_errors.clear();
        // The cell stays at the far side after the command, so a later calculation on it starts
        // from there.
        cell.restore_and_check(target);
        write_state(lab, out, section.title() + "-B (Far Boundary)");
    }
    section.close();
}

}  // namespace torquinal
