/*
 * Runs a separator or a process, named in the input, on the laboratory's fluid. Parsing looks the
 * name up and keeps a pointer, so execution does nothing when the name was unknown. Otherwise
 * execution opens a numbered section, lets the separator or process work, puts the laboratory's
 * current characterisation back and brings the cell's streams onto the cell's own one. The section
 * counters are shared at file level and return to 0 at reset.
 */
#include "process/apply_commands.h"

#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/calc_section.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Apply_Data> apply_key{"APPLY"};
const RegisterKey<Apply_Cmd, Apply_Sep_Data> apply_sep_key{"SEP&"};
const RegisterKey<Apply_Cmd, Apply_Process_Data> apply_process_key{"PROC&"};

// Section numbers of the current evaluation's separations and process calculations.
int separation_count = 0;
int process_count = 0;

// The separator or process named on the line, defined earlier in the input; null, with the
// error, when there is none.
template <class T>
T* find_applied(Reader& in, EOSLab& lab, T* (EOSLab::*find)(const std::string&) const, const char* kind)
{
    const std::string name = in.word_on_line();
    T* found = (lab.*find)(name);
    if (found != nullptr) return found;
    std::vector<std::string> lines{"Cannot apply undefined " + std::string(kind) + " \"" + name + "\"."};
    for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
    in.error(lines, 80);
    return nullptr;
}

}  // namespace

void convert_cell_streams(PVTCell& cell)
{
    const Charzation* charz = cell.charzation();
    const PtrTo<Tank>* streams[] = {&cell.feed, &cell.eql, &cell.eqv, &cell.nfl, &cell.nfv};
    bool foreign = false;
    // An empty handle does not count as foreign. When all streams already match, the function
    // returns early and the cell keeps its K-values and phase state.
    for (const PtrTo<Tank>* stream : streams) foreign = foreign || (*stream && (*stream)->charzation() != charz);
    if (!foreign) return;
    // K-values and phase records of another characterisation mean nothing on this one.
    const PtrTo<Charzation> handle = cell.charzation_handle();
    cell.set_charzation(handle);
    for (const PtrTo<Tank>* stream : streams) {
        Tank& tank = **stream;
        if (tank.charzation() == charz) continue;
        std::string reason;
        try {
            tank.convert(charz);
            // Success skips the error report and the emptying below; only the two caught failures
            // reach them.
            continue;
        } catch (const UnconvertedTank& failure) {
            reason = failure.reason;
        } catch (const BadMW&) {
            reason = "a component without molecular weight";
        }
        cell.errors().add_error(tank.conversion_message("", charz, reason));
        // Emptied onto the cell's characterisation, so that no stream stays behind on another one
        // even when its contents are lost.
        tank.reset(charz);
    }
}

template <>
void UserCmd<EOSLab, Apply_Data>::parse(Reader& in, const std::string&)
{
    std::string word;
    read_option(in, word);
}

template <>
void UserCmd<Apply_Cmd, Apply_Sep_Data>::parse(Reader& in, const std::string&)
{
    // The owner of this subcommand is the "APPLY" command, whose own owner is the laboratory.
    sep = find_applied(in, *owner->owner, &EOSLab::find_separator, "separator");
}

template <>
void UserCmd<Apply_Cmd, Apply_Sep_Data>::reset(Writer&)
{
    separation_count = 0;
}

template <>
void UserCmd<Apply_Cmd, Apply_Sep_Data>::execute(Writer& out)
{
    if (sep == nullptr) return;
    EOSLab& lab = *owner->owner;
    CalcSection section(*this, lab, out, "Separation", "separation", ++separation_count, 1);
    // Remembered because a separator may work on another characterisation; it is put back before
    // the streams are converted.
    Charzation* current = lab.current_charzation();
    PVTCell& cell = lab.cell();
    if (sep->separate(cell) && lab.calc_errors.successful())
        cell.write_flash_table(out.results(), section.title() + " (Separator: \"" + sep->name() + "\")", false, '=');
    lab.current_charzation(current);
    convert_cell_streams(cell);
    section.close();
}

template <>
void UserCmd<Apply_Cmd, Apply_Process_Data>::parse(Reader& in, const std::string&)
{
    process = find_applied(in, *owner->owner, &EOSLab::find_process, "process");
}

template <>
void UserCmd<Apply_Cmd, Apply_Process_Data>::reset(Writer&)
{
    process_count = 0;
}

template <>
void UserCmd<Apply_Cmd, Apply_Process_Data>::execute(Writer& out)
{
    if (process == nullptr) return;
    EOSLab& lab = *owner->owner;
    CalcSection section(*this, lab, out, "Process Calculation", "process calculation", ++process_count, 1);
    Charzation* current = lab.current_charzation();
    PVTCell& cell = lab.cell();
    ErrorList& errors = lab.calc_errors;

    // The process input: the feed and its phases at the laboratory's conditions. A failed
    // flash leaves nothing to run the process on.
    cell.feed_scale = 1.0;
    cell.flash();
    if (errors.successful()) {
        cell.write_flash_table(out.results(), section.title() + " (Process: \"" + process->name() + "\")", true,
                               '=');
        if (!errors.empty() && errors.highest_severity >= out.report_threshold)
            errors.flush(out, section.lower_title(), location(), verdict_heading);
        // The messages of the flash are dealt with and dropped here, so that they are not mixed
        // with those of the process that runs next.
        errors.clear();

        process->run(out);

        lab.current_charzation(current);
        if (!process->stages().empty()) {
            const PVTCell& last = process->stages().back()->pvt_cell();
            cell.restore(TPzSet(last));
            // K-values belong to the components of one characterisation, so they are copied only
            // when the stage and the cell share it.
            if (last.charzation() == cell.charzation()) cell.k = last.k;
            convert_cell_streams(cell);
            // Set again after the restore, so the scale is 1 whatever the restored state brought.
            cell.feed_scale = 1.0;
        }
    }
    section.close();
}

}  // namespace torquinal
