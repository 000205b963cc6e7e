/*
 * Reads the commands that shift the cell's fluid along a gravity column or look for the gas-oil
 * contact, and carries them out in every evaluation. Parsing stores the distance, the direction
 * and the source of the damping factor in the command. Execution opens a numbered section, settles
 * the damping, lets the cell do the calculation, writes the resulting state and closes the
 * section. The section counters are shared by commands of the same kind, so their resets must run
 * before the first execution of an evaluation.
 */
#include "lab/column_commands.h"

#include <algorithm>

#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

// The three spellings share one command type, so parse() must look at the word itself to learn the
// direction.
const RegisterKey<EOSLab, Elevate_Data> elevate_key{"ELEV&", "ASCEN&", "DESCEN&"};
const RegisterKey<EOSLab, GOC_Data> goc_key{"GOC"};
const RegisterKey<ElevCmd, El_Damp_Data> elevate_damp_key{"DAMP&"};
const RegisterKey<ElevCmd, El_Stop_Data> elevate_stop_key{"STOP&"};
const RegisterKey<GOCCmd, GOC_Damp_Data> goc_damp_key{"DAMP&"};

// Section numbers of the current evaluation's elevation changes and contact searches.
int elevate_count = 0;
int goc_count = 0;

// A negative result from the reader means that no distance was found; the caller then tries
// another reading of the input.
bool read_distance(Reader& in, UnitValue& distance)
{
    const char* const names[] = {"distance"};
    const UnitFamily* const families[] = {&unit_family(Quantity::distance)};
    return read_unit_value(distance, in, names, families, 1, 0) >= 0;
}

// "DAMP&" factor-or-variable, into the parent command's damping fields.
template <class Parent>
void parse_damping(Parent& parent, Reader& in)
{
    read_damping(in, *parent.owner, parent.damping, parent.damping_variable);
}

// The number goes in as SI and comes out in the given unit: 30.48 m with a foot unit gives 100 and
// that unit's label.
std::string shown(double si, const Units* unit)
{
    UnitValue v;
    v.value = si;
    v.unit = unit;
    return format_general(v.display(), 6) + " " + v.unit_label();
}

std::string damping_suffix(double damping)
{
    return damping != 1.0 ? ", damping " + format_general(damping, 6) : std::string();
}

void write_state(EOSLab& lab, Writer& out, const std::string& title)
{
    // A calculation that failed fatally leaves only the defaults of its store-back, nothing
    // worth showing above the verdict.
    if (!lab.calc_errors.successful() || !output_list_active(out.results())) return;
    lab.cell().write_flash_table(out.results(), title, false, '=');
}

}  // namespace

void read_damping(Reader& in, const Fitter& fitter, double& damping, int& variable)
{
    // Both fields start afresh so that a repeated "DAMP&" replaces the earlier one. A number given
    // after a variable name must clear the index, or damping_now() would overwrite that number.
    damping = 1.0;
    variable = -1;
    if (in.read_double(damping, 0.0, 1.0) > 0) return;
    std::string word;
    if (read_data_token(in, word) <= 0) return;
    const int index = fitter.find_variable(word);
    if (index >= 0)
        variable = index;
    else
        in.push_back();
}

void damping_now(double& damping, int variable, EOSLab& lab)
{
    // The index is kept beside the fetched value, so the next evaluation fetches again and follows
    // the regression.
    if (variable >= 0) damping = lab.current_value(variable);
    if (damping >= 0.0 && damping <= 1.0) return;
    const bool low = damping < 0.0;
    lab.calc_errors.add_warning("The requested damping factor (" + format_general(damping, 6) +
                                ") was changed to the " + (low ? "lower limit of 0" : "upper limit of 1"));
    damping = low ? 0.0 : 1.0;
}

template <>
void ElevCmd::parse(Reader& in, const std::string& word)
{
    damping = 1.0;
    damping_variable = -1;
    to_depth = false;
    stop_at_boundary = false;
    direction = keyword_compare(word, "DE&") == 0 ? -1 : 1;
    // A plain distance is tried first, then "TO" with a distance, then "TO" with a saved depth's
    // name. A word that fits none of these is given back before read_block() looks for
    // sub-keywords.
    if (!read_distance(in, distance)) {
        std::string token;
        if (read_data_token(in, token) > 0) {
            to_depth = keyword_compare(token, "TO") == 0;
            if (!to_depth) {
                in.push_back();
            } else if (!read_distance(in, distance) && read_data_token(in, token) > 0) {
                // Only the name is stored. The laboratory's reset empties the saved depths, so
                // execute() looks up the value that holds at that point of the evaluation.
                if (owner->saved_depths.find(token) != nullptr)
                    depth_name = token;
                else
                    in.push_back();
            }
        }
    }
    std::string sub;
    read_block(in, sub, false);
}

template <>
void UserCmd<ElevCmd, El_Damp_Data>::parse(Reader& in, const std::string&)
{
    parse_damping(*owner, in);
}

template <>
void UserCmd<ElevCmd, El_Stop_Data>::parse(Reader&, const std::string&)
{
    owner->stop_at_boundary = true;
}

// The counter is common to these commands, so two of them are numbered 1 and 2 again in each
// evaluation.
template <>
void ElevCmd::reset(Writer&)
{
    elevate_count = 0;
}

template <>
void ElevCmd::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Elevation Change", "elevation change", ++elevate_count, 1);
    EOSLab& lab = *owner;
    PVTCell& cell = lab.cell();

    // A positive h means upwards, towards smaller depth. From 3000 m to a target of 2900 m, h is
    // 100; "DESCEN&" with 100 m gives -100. Without a usable height h stays 0 and has no unit.
    UnitValue h(0.0, nullptr);
    if (!depth_name.empty()) {
        if (const UnitValue* saved = lab.saved_depths.find(depth_name)) {
            h.value = cell.depth.value - saved->value;
            h.unit = saved->unit;
        }
    } else if (!distance.missing()) {
        h.unit = distance.unit;
        h.value = to_depth ? cell.depth.value - distance.value : distance.value * direction;
    }
    // The values are SI, so exchanging units changes what is displayed and not the depth itself.
    if (h.unit == nullptr)
        h.unit = cell.depth.unit;
    else
        cell.depth.unit = h.unit;
    damping_now(damping, damping_variable, lab);

    lab.check_default_temperature();
    // These test levels apply to this move alone; later commands work on the same cell and need
    // its own levels back.
    const TestLevel kept_test1 = cell.test1, kept_test2 = cell.test2;
    cell.test1 = TestLevel::trivial;
    cell.test2 = TestLevel::always;
    double moved = h.value;
    cell.elevate(moved, damping, stop_at_boundary, cell.init2);
    cell.test1 = kept_test1;
    cell.test2 = kept_test2;

    write_state(lab, out,
                section.title() + " (" + shown(moved, h.unit) + ", to depth of " +
                    shown(cell.depth.value, cell.depth.unit) + damping_suffix(damping) + ")");
    section.close();
}

template <>
void GOCCmd::parse(Reader& in, const std::string&)
{
    damping = 1.0;
    damping_variable = -1;
    std::string sub;
    read_block(in, sub, false);
}

template <>
void UserCmd<GOCCmd, GOC_Damp_Data>::parse(Reader& in, const std::string&)
{
    parse_damping(*owner, in);
}

template <>
void GOCCmd::reset(Writer&)
{
    goc_count = 0;
}

template <>
void GOCCmd::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Gas-Oil Contact Calculation", "gas-oil contact calculation",
                        ++goc_count, 1);
    EOSLab& lab = *owner;
    PVTCell& cell = lab.cell();
    damping_now(damping, damping_variable, lab);
    lab.check_default_temperature();
    cell.gas_oil_contact(damping);
    // The title is put together after the search because it reads the depth at which the cell was
    // left.
    write_state(lab, out,
                section.title() + " (Depth = " + shown(cell.depth.value, cell.depth.unit) + damping_suffix(damping) +
                    ")");
    section.close();
}

}  // namespace torquinal
