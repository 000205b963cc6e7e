/*
 * Connects the input keywords MCM, MMP and MME to their experiments. Reading a command stores its
 * cell count, names and datum in the command object, partly through sub-keyword handlers that
 * write to their `owner`; executing it later opens a section, builds the experiment from those
 * fields and runs it inside run_miscibility, which turns stream exceptions into messages. Each
 * kind has one counter that both parse and execute advance, so section numbers start at 1 only if
 * reset is called between reading and execution.
 */
#include "expt/miscibility_commands.h"

#include "expt/mcm_mme.h"
#include "expt/mmp.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, MCM_Data> mcm_key{"MCM"};
const RegisterKey<EOSLab, MMP_Data> mmp_key{"MMP"};
const RegisterKey<EOSLab, MME_Data> mme_key{"MME"};
// Sub-keywords are registered per command class, so "ID" and "CELLS" can recur under each command
// with a handler of its own.
const RegisterKey<MCMCmd, MCM_ID_Data> mcm_id_key{"ID"};
const RegisterKey<MCMCmd, MCM_Cells_Data> mcm_cells_key{"CELLS", "STAGES"};
const RegisterKey<MMPCmd, MMP_ID_Data> mmp_id_key{"ID"};
const RegisterKey<MMPCmd, MMP_Cells_Data> mmp_cells_key{"CELLS", "STAGES"};
const RegisterKey<MMPCmd, MMP_Datum_Data> mmp_datum_key{"DAT&", "MEAS&"};
const RegisterKey<MMECmd, MME_ID_Data> mme_id_key{"ID"};
const RegisterKey<MMECmd, MME_Cells_Data> mme_cells_key{"CELLS", "STAGES"};
const RegisterKey<MMECmd, MME_Datum_Data> mme_datum_key{"DAT&", "MEAS&"};

// Section numbers of the current evaluation's calculations, per kind; while the input is read
// they number the commands in their input messages.
int mcm_count = 0;
int mmp_count = 0;
int mme_count = 0;

// Passed to ErrorList::flush as a callback; the number it receives is not used in the heading.
std::string unable_heading(const std::string& subject, int)
{
    return "Unable to perform " + subject + ".";
}

// A cell count, when one follows: a count beyond the limit is an input error and leaves
// `cells` as it was.
void read_cells(Reader& in, int& cells)
{
    // Read into a copy so that a rejected count never reaches `cells`. The limit applies to the
    // magnitude, so negative counts within it are accepted.
    int count = cells;
    if (in.read_int(count) <= 0) return;
    if (count < -kMaxMiscibilityCells || count > kMaxMiscibilityCells) {
        in.input_error("The number of cells may not exceed " + std::to_string(kMaxMiscibilityCells) + ".");
        return;
    }
    cells = count;
}

// The optional cell count after the keyword, then the block of sub-keywords.
void parse_tail(Key_User& command, Reader& in, int& cells)
{
    // Cleared first, so a command without a count ends up with 0 rather than an earlier value.
    cells = 0;
    read_cells(in, cells);
    std::string word;
    command.read_block(in, word, false);
}

// "ID" word: one word on the line of "ID".
void parse_id(Reader& in, std::string& id)
{
    std::string text;
    if (in.read_word_on_line(text) > 0) id = text;
}

// "DAT&" value [unit] ["WT" weight], the weight on the same line.
void parse_datum(Reader& in, UnitValue& measured, double& weight, Quantity quantity, const char* name)
{
    const char* const names[] = {name};
    const UnitFamily* const families[] = {&unit_family(quantity)};
    read_unit_value(measured, in, names, families, 1, 0);
    // Set up only after the value is read, and in force until the function returns, so a weight on
    // a later line is not picked up.
    const LineAllowance this_line_only(in, 0);
    std::string token;
    if (in.read_token(token) <= 0) return;
    for (const char* spelling : {"WT", "WGT", "WGH&", "WEIG&"}) {
        if (keyword_compare(token, spelling) == 0) {
            in.read_double(weight);
            return;
        }
    }
    // The token was no weight keyword, so it goes back for the block reader, which may find the
    // next sub-keyword in it.
    in.push_back();
}

}  // namespace

// Only the two stream exceptions are caught; others pass through to the caller. After either one
// the function returns normally, so the caller still closes its section. The experiment's local
// guards have already unwound by the time the message is written.
void run_miscibility(const Command& command, EOSLab& lab, Writer& out, const CalcSection& section,
                     const std::function<void()>& run)
{
    std::string reason;
    try {
        run();
        return;
    } catch (const BadTank&) {
        reason = "A feed or injection stream held no moles";
    } catch (const BadComponent& e) {
        // The index counts from 0 and the message from 1, so index 0 is reported as component 1.
        reason = "Component " + std::to_string(e.index + 1) + " was not part of a stream";
    }
    ErrorList& list = lab.calc_errors;
    list.add(reason, Severity::error);
    list.flush(out, section.lower_title(), command.location(), unable_heading);
}

// MCM -------------------------------------------------------------------------------------

template <>
void MCMCmd::parse(Reader& in, const std::string&)
{
    ++mcm_count;
    parse_tail(*this, in, cells);
}

template <>
void MCMCmd::reset(Writer&)
{
    mcm_count = 0;
}

template <>
void MCMCmd::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "MCM Calculation", "MCM calculation", ++mcm_count, 2);
    owner->check_default_temperature();
    MCM_Expt expt(section, *this, *owner, out, id, cells);
    // The lambda borrows `expt`, which is fine because run_miscibility calls it before returning.
    run_miscibility(*this, *owner, out, section, [&] { expt.run(); });
    section.close();
}

template <>
void UserCmd<MCMCmd, MCM_ID_Data>::parse(Reader& in, const std::string&)
{
    parse_id(in, owner->id);
}

template <>
void UserCmd<MCMCmd, MCM_Cells_Data>::parse(Reader& in, const std::string&)
{
    // The block is read after the count on the command line, so "MCM 5" followed by "CELLS 8" ends
    // with 8.
    read_cells(in, owner->cells);
}

// MMP -------------------------------------------------------------------------------------

template <>
void MMPCmd::parse(Reader& in, const std::string&)
{
    ++mmp_count;
    // The default has to be set before parse_tail, because a datum in the block may replace it
    // with its own weight.
    weight = 1.0;
    parse_tail(*this, in, cells);
}

template <>
void MMPCmd::reset(Writer&)
{
    mmp_count = 0;
}

template <>
void MMPCmd::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "MMP Calculation", "MMP calculation", ++mmp_count, 2);
    owner->check_default_temperature();
    MMP_Expt expt(section, *this, *owner, out, id, cells);
    run_miscibility(*this, *owner, out, section, [&] { expt.run_with_datum(measured, weight); });
    section.close();
}

template <>
void UserCmd<MMPCmd, MMP_ID_Data>::parse(Reader& in, const std::string&)
{
    parse_id(in, owner->id);
}

template <>
void UserCmd<MMPCmd, MMP_Cells_Data>::parse(Reader& in, const std::string&)
{
    read_cells(in, owner->cells);
}

template <>
void UserCmd<MMPCmd, MMP_Datum_Data>::parse(Reader& in, const std::string&)
{
    parse_datum(in, owner->measured, owner->weight, Quantity::pressure, "pressure");
}

// MME -------------------------------------------------------------------------------------

template <>
void MMECmd::parse(Reader& in, const std::string& word)
{
    const int number = ++mme_count;
    weight = 1.0;
    // Repeated here because the early return below skips parse_tail, which would otherwise clear
    // the count.
    cells = 0;
    std::string* names[] = {&lean, &rich};
    for (int k = 0; k < 2; ++k) {
        std::string name;
        if (read_data_token(in, name) <= 0) {
            in.error({"Not enough input for \"" + word + "\" command " + std::to_string(number), location(),
                      "The \"" + word + "\" command requires the names of two injectants (one lean, one rich).",
                      std::string("These can be mixture or component names. ") +
                          (k == 1 ? "Only one such name was supplied." : "No such names were supplied.")});
            // Without a name there is nothing to line up the rest of the input with, so neither
            // the second name nor the block is read.
            return;
        }
        *names[k] = name;
        // Checked against what is defined while the input is read; MME_Expt::make_injectant looks
        // the name up again at run time. An unknown name is reported but does not stop the loop,
        // so both names are checked and the rest of the command is still consumed.
        const Charzation* charz = owner->current_charzation();
        if (!owner->find_mixture(name) && (charz == nullptr || charz->find_component(name) < 0)) {
            std::vector<std::string> lines{"Invalid input for \"" + word + "\" command " + std::to_string(number)};
            for (std::string& line : in.location(3, true)) lines.push_back(std::move(line));
            lines.push_back("Injectant \"" + name + "\" is not a properly defined mixture or component.");
            in.error(lines);
        }
    }
    parse_tail(*this, in, cells);
}

template <>
void MMECmd::reset(Writer&)
{
    mme_count = 0;
}

template <>
void MMECmd::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "MME Calculation", "MME calculation", ++mme_count, 2);
    owner->check_default_temperature();
    MME_Expt expt(section, *this, *owner, out, id, cells);
    // Both names must be in place before the run, since run_with_datum creates the injectants from
    // them.
    expt.lean_name = lean;
    expt.rich_name = rich;
    run_miscibility(*this, *owner, out, section, [&] { expt.run_with_datum(measured, weight); });
    section.close();
}

template <>
void UserCmd<MMECmd, MME_ID_Data>::parse(Reader& in, const std::string&)
{
    parse_id(in, owner->id);
}

template <>
void UserCmd<MMECmd, MME_Cells_Data>::parse(Reader& in, const std::string&)
{
    read_cells(in, owner->cells);
}

template <>
void UserCmd<MMECmd, MME_Datum_Data>::parse(Reader& in, const std::string&)
{
    // Read as a fraction because the run compares it with x directly and uses it only between 0
    // and 1.
    parse_datum(in, owner->measured, owner->weight, Quantity::fraction, "enrichment");
}

}  // namespace torquinal
