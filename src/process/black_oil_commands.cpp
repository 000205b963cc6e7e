/*
 * Reads the input commands that describe a black-oil table and, in the final evaluation, generates
 * the table and writes it out. While the input is read, the nested options store their values in
 * the data of the command that owns them, and the owner checks the result once its block ends.
 * Execution saves the laboratory's state, generates the whole table, then writes the tab-separated
 * file and, where asked for, the plots and the Eclipse and Sensor sections, and finally puts the
 * state back. The side files sit in static slots shared by the tables of a run, so later tables
 * append to a file that an earlier one opened, until the run's finish closes them. Messages gather
 * in the laboratory's error list, which is reported and emptied after each stage so that they
 * stand under the right heading.
 */
#include "process/black_oil_commands.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/file.h"
#include "io/output_list.h"
#include "io/program_info.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "process/collector.h"
#include "process/process.h"
#include "report/report_files.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

// The first template argument is the command under which a keyword is looked up, so the keys form
// a tree: the table under the laboratory, its options under the table, and the three unit presets
// under the units option.
const RegisterKey<EOSLab, BlackOil_Data> black_oil_key{"BLACK&"};
const RegisterKey<BlackOil_Cmd, BO_ID_Data> id_key{"ID"};
const RegisterKey<BlackOil_Cmd, BO_Coll_Data> coll_key{"COLL&"};
const RegisterKey<BlackOil_Cmd, BO_Proc_Data> proc_key{"PROC&"};
const RegisterKey<BlackOil_Cmd, BO_Pres_Data> pres_key{"PRES&"};
const RegisterKey<BlackOil_Cmd, BO_Version_Data> version_key{"VER&"};
const RegisterKey<BlackOil_Cmd, BO_Plot_Data> plot_key{"PLOT&"};
const RegisterKey<BlackOil_Cmd, BO_Eclipse_Data> eclipse_key{"ECLIPSE"};
const RegisterKey<BlackOil_Cmd, BO_Sensor_Data> sensor_key{"SENSOR"};
const RegisterKey<BlackOil_Cmd, BO_Units_Data> units_key{"UNIT&"};
const RegisterKey<BO_Units_Cmd, Metric_Data> metric_key{"METRIC", "DEFAULT"};
const RegisterKey<BO_Units_Cmd, Field_Data> field_key{"FIELD"};
const RegisterKey<BO_Units_Cmd, Lab_Data> lab_key{"LAB&"};

// Tables read and executed in the current evaluation.
int table_count = 0;

// The run's black-oil side files, each opened by the first table that asks for it.
std::unique_ptr<OutFile>& bot_slot()
{
    // A function-local static is built on the first call, so the slot can be used whatever the
    // order in which the program's static objects are initialised.
    static std::unique_ptr<OutFile> file;
    return file;
}

std::unique_ptr<OutFile>& ecl_slot()
{
    static std::unique_ptr<OutFile> file;
    return file;
}

std::unique_ptr<OutFile>& ssr_slot()
{
    static std::unique_ptr<OutFile> file;
    return file;
}

// The side files end with the run, closed by its finish like the report's files.
void finish_black_oil_files(Writer&) { close_black_oil_files(); }
// The variable exists only for its initialiser: the comma expression registers the finish action
// during static initialisation and then yields true.
[[maybe_unused]] const bool finish_registered = (add_finish_action(&finish_black_oil_files), true);

// The side files that could not be opened and were reported: each is reported once a run,
// however many tables ask for it.
std::set<std::string>& unopened_side_files()
{
    static std::set<std::string> paths;
    return paths;
}

// Opens a black-oil side file beside the report's base file when it is not open yet. A name
// that is a file of the run (the output, an input, another open file) is refused: nothing
// truncated. A file that was asked for and not made is an error, and the run's exit code 1.
void open_black_oil_file(Writer& out, std::unique_ptr<OutFile>& slot, const std::string& what,
                         const std::string& extension)
{
    // An open file is kept as it is, which lets several tables of a run write to it one after
    // another.
    if (slot) return;
    const File* base_file = report_base_file();
    const File base = base_file != nullptr ? *base_file : File();
    File named;
    named.working_dir = base.working_dir;
    named.set_path(report_source_name(), base.directory);
    const std::string side_name = named.side_file_name(extension);
    const File side(side_name, base);
    // The name is tested before an OutFile is constructed, because opening a file for output would
    // already empty it.
    if (is_run_file(side.open_path())) {
        // insert(...).second is true only the first time a path is added, so a second table
        // meeting the same refusal stays silent. The slot stays empty, and callers must allow for
        // that.
        if (unopened_side_files().insert(side.full_path).second) out.unopened_file(what, side.full_path, 0);
        return;
    }
    auto file = std::make_unique<OutFile>(side_name, base);
    if (file->fail()) {
        if (unopened_side_files().insert(file->full_path).second)
            out.unopened_file(what, file->full_path, file->open_error());
        return;
    }
    write_note(out.messages(), "Now opening " + what + " file \"" + file->full_path + "\".");
    // The slot takes the file only after it opened without failure, so a filled slot means a
    // usable file. After a failure the next table that asks tries again.
    slot = std::move(file);
}

// 1.23500e+02; a missing value prints as the number it is.
std::string sci(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5e", value);
    return text;
}

// A value converted from SI; a value that could not be calculated is an empty cell.
std::string cell_in(double si, const Units* unit)
{
    // Each cell begins with its own tab, so an empty cell still takes up its column and the cells
    // after it stay under their headings.
    const double shown = shown_in(si, unit);
    if (is_missing(shown)) return "\t";
    return "\t" + sci(shown);
}

// A value without unit (amounts, molecular weights, fractions); empty when not finite.
std::string plain_cell(double value)
{
    return std::isfinite(value) ? "\t" + sci(value) : "\t";
}

// A value of a product's conditions: "-999999" when missing or not finite.
std::string condition_cell(const UnitValue& value)
{
    // The value is shown in the unit it carries itself, not in one from the table's unit set, as
    // the headings of these columns also take their units from the product's cell.
    const double shown = value.missing() ? kMissing : value.display();
    if (!is_calculated(shown)) return "\t-999999";
    return "\t" + sci(shown);
}

// A negative value is left blank as well as a missing one.
std::string optional_cell(double si, const Units* unit)
{
    if (is_missing(si) || si < 0.0) return "\t";
    return cell_in(si, unit);
}

// The six Rs ... 1/Bg cells: the oil three for kind 0, the gas three otherwise.
std::string ratio_cells(const BO_Props& p, const BO_UnitSet& u)
{
    // Both branches give exactly six tabs, whichever values are blank, so the columns that follow
    // do not shift. An entry without a saturation pressure uses the gas columns.
    if (p.kind == PSAT_BUBBLE)
        return optional_cell(p.ratio, u.rs) + optional_cell(p.fvf, u.bo) + optional_cell(p.inv_fvf, u.inv_bo) + "\t\t\t";
    return "\t\t\t" + optional_cell(p.ratio, u.rv) + optional_cell(p.fvf, u.bg) + optional_cell(p.inv_fvf, u.inv_bg);
}

std::string unit_text(const Units* unit) { return unit != nullptr ? unit->label() : std::string(); }

// Also called for a table that cannot be generated, which then leaves its title, input file and
// line in the table file and nothing more.
void write_bot_title(const OutputList& bot, const std::string& title, const std::string& file, int line)
{
    write_line(bot, title, 0, 0);
    write_line(bot, std::string(title.size(), '='), 0, 1);
    // The input's path is kept as it was named; the table file says where it is.
    File input;
    input.full_path = file;
    write_line(bot, "Input File:\t" + (file.empty() ? std::string("stdin") : input.open_path()), 1, 0);
    write_line(bot, "Input Line:\t" + std::to_string(line), 0, 0);
}

void write_bot_header(const OutputList& bot, const PVTCell& cell, const OutStage* oil, const OutStage* gas,
                      const BO_UnitSet& u, int version)
{
    // A process may lack an oil or a gas product; its component count is then 0 and it adds no
    // mole fraction columns.
    const Charzation* oil_charz = oil != nullptr ? oil->charzation() : nullptr;
    const Charzation* gas_charz = gas != nullptr ? gas->charzation() : nullptr;
    const int oil_n = oil_charz != nullptr ? oil_charz->count() : 0;
    const int gas_n = gas_charz != nullptr ? gas_charz->count() : 0;
    // Each group title stands over the first column of its group: the reservoir group has
    // nine columns in version 1 and ten in version 2, the modified black-oil group six.
    std::string row = "Reservoir Fluid Properties" + std::string(version == 2 ? 10 : 9, '\t');
    if (version == 2) row += "Modified Black Oil Properties\t\t\t\t\t\t";
    row += "Oil Properties\t\t\t\t\tGas Properties\t\t\t\t\tOil Mole Fractions" + std::string(std::size_t(oil_n), '\t') +
           "Gas Mole Fractions" + std::string(std::size_t(gas_n), '\t') + "Reservoir Fluid Mole Fractions";
    write_plain_line(bot, row);
    // The order of these headings is repeated by hand in write_entry_row and write_point_row. A
    // column added, removed or moved here needs the same change in both, and in the tab counts of
    // the group titles above.
    row = "Mixture\tPsat Type\tMW\tDepth (" + unit_text(u.depth) + ")\tTemperature (" + unit_text(u.temperature) +
          ")\tPressure (" + unit_text(u.pressure);
    // The parenthesis opened before the pressure unit is closed by whichever text comes next, and
    // the one opened before the density unit by the viscosity heading.
    if (version == 2) row += ")\tEOS Density (" + unit_text(u.density) + ")\tBO Density (" + unit_text(u.density);
    else row += ")\tDensity (" + unit_text(u.density);
    row += ")\tViscosity (" + unit_text(u.viscosity) + ")\tIFT (" + unit_text(u.ift) + ")";
    if (version == 2)
        row += "\tRs (" + unit_text(u.rs) + ")\tBo (" + unit_text(u.bo) + ")\t1/Bo (" + unit_text(u.inv_bo) + ")\tRv (" +
               unit_text(u.rv) + ")\tBg (" + unit_text(u.bg) + ")\t1/Bg (" + unit_text(u.inv_bg) + ")";
    // Both products get their five columns even when one is absent, with empty temperature and
    // pressure units, so the heading always matches the ten product cells of an entry row.
    for (const OutStage* product : {oil, gas}) {
        const PVTCell* pc = product != nullptr ? &product->pvt_cell() : nullptr;
        row += "\tMoles/Mole\tMW\tTemperature (" + (pc != nullptr ? pc->temperature.unit_label() : std::string()) +
               ")\tPressure (" + (pc != nullptr ? pc->pressure.unit_label() : std::string()) + ")\tDensity (" +
               unit_text(u.density) + ")";
    }
    // The cast gives the three elements one type, without which the braced list could not be
    // deduced. The order oil, gas, reservoir is that of the compositions in write_entry_row.
    for (const Charzation* charz : {oil_charz, gas_charz, static_cast<const Charzation*>(cell.charzation())})
        if (charz != nullptr)
            for (int i = 0; i < charz->count(); ++i) row += "\t" + charz->component(i).name.name();
    write_plain_line(bot, row);
}

void write_entry_row(const OutputList& bot, const BO_Entry& e, PVTCell& cell, const BO_UnitSet& u, int version)
{
    // The cell must take the entry's state before the row is built, since depth and temperature
    // are read from the cell and not from the entry. This overwrites what the cell held, so the
    // caller has to have saved it.
    cell.restore_and_check(e.state);
    std::string row = e.name + "\t" + psat_kind_label(e.kind) + plain_cell(e.state.feed.total_mass()) +
                      cell_in(cell.depth.value, u.depth) + cell_in(cell.temperature.value, u.temperature) +
                      cell_in(e.state.pressure.value, u.pressure) + cell_in(e.eos_density, u.density);
    if (version == 2) row += cell_in(e.bo_density, u.density);
    row += cell_in(e.viscosity, u.viscosity) + cell_in(e.ift.value, u.ift);
    if (version == 2) row += ratio_cells(e, u);
    row += plain_cell(e.oil_moles) + plain_cell(e.oil_mw) + condition_cell(e.oil_temperature) +
           condition_cell(e.oil_pressure) + cell_in(e.oil_density, u.density);
    row += plain_cell(e.gas_moles) + plain_cell(e.gas_mw) + condition_cell(e.gas_temperature) +
           condition_cell(e.gas_pressure) + cell_in(e.gas_density, u.density);
    for (double x : e.oil_composition) row += plain_cell(x);
    for (double x : e.gas_composition) row += plain_cell(x);
    for (int i = 0; i < e.state.feed.size(); ++i) row += plain_cell(e.state.feed.moles(i));
    write_plain_line(bot, row);
}

void write_point_row(const OutputList& bot, const BO_Props& p, const BO_UnitSet& u, int version)
{
    // Four tabs and the one that starts the next cell skip mixture, type, molecular weight, depth
    // and temperature, which puts the point's pressure in the sixth column. For a point, psat
    // holds the pressure it was computed at.
    std::string row = "\t\t\t\t" + std::string() + cell_in(p.psat, u.pressure) + cell_in(p.eos_density, u.density);
    // The lone tab is the empty interfacial tension cell: a point has none, but the ratio cells
    // after it must keep their place.
    if (version == 2) row += cell_in(p.bo_density, u.density) + cell_in(p.viscosity, u.viscosity) + "\t" + ratio_cells(p, u);
    else row += cell_in(p.viscosity, u.viscosity);
    write_plain_line(bot, row);
}

// The collector, process and characterisation lines, the fitted surface densities (version
// 2) and the two heading rows.
void write_bot_table(const OutputList& bot, const BlackOilTable& table, const PVTCell& cell, const BO_UnitSet& u,
                     int version, const Collector& collector, const Process& process)
{
    auto charz_lines = [&bot](const char* what, const Charzation* charz) {
        write_line(bot, std::string(what) + " Characterization:\t" + (charz != nullptr ? charz->name() : std::string()), 0, 0);
        write_line(bot, std::string(what) + " Components:\t" + std::to_string(charz != nullptr ? charz->count() : 0), 0, 0);
    };
    write_line(bot, "Collector:\t" + collector.name, 0, 0);
    write_line(bot, "Process:\t" + process.name(), 0, 0);
    charz_lines("Res", collector.charzation);
    charz_lines("Oil", table.oil != nullptr ? table.oil->charzation() : nullptr);
    charz_lines("Gas", table.gas != nullptr ? table.gas->charzation() : nullptr);
    owe_blank_lines(bot, 1);
    if (version == 2) {
        // Needs a completed unit set, because the density unit is dereferenced without a test. A
        // density that is missing leaves an empty field between the two tabs, so the unit label
        // stays in its column.
        auto density_line = [&](const char* what, double si) {
            const double shown = shown_in(si, u.density);
            char text[128];
            if (is_missing(shown))
                std::snprintf(text, sizeof text, "Surface %s Density, Optimized:\t\t%s", what, u.density->label().c_str());
            else
                std::snprintf(text, sizeof text, "Surface %s Density, Optimized:\t%g\t%s", what, shown,
                              u.density->label().c_str());
            return std::string(text);
        };
        write_line(bot, density_line("Oil", table.oil_surface_density), 0, 0);
        // The gas density is first recounted per standard volume in the unit of Rs, to agree with
        // the ratios printed in the rows; the oil density is shown as it was fitted.
        write_line(bot, density_line("Gas", gas_surface_density_per(table, u.rs)), 0, 1);
    }
    write_bot_header(bot, cell, table.oil, table.gas, u, version);
}

// The messages collected so far, under a heading for `subject`, when they reach the report
// threshold; the list is emptied either way.
// "1200.24 psia", with more digits where six do not tell it from `other`.
std::string distinct_pressure(double si, double other, const Units* unit, bool with_unit)
{
    // Both numbers are printed with the same count of digits, from six up to 15, until the texts
    // differ. For 330 beside 330.0004 six digits give "330" twice, while seven give "330" and
    // "330.0004". Calls with the two pressures swapped stop at the same count, so a pair reads
    // consistently within one message. Two values still alike at 15 digits are printed alike.
    const double value = unit->from_si(si);
    const double beside = unit->from_si(other);
    char text[40];
    char other_text[40];
    for (int digits = 6; digits <= 15; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        std::snprintf(other_text, sizeof other_text, "%.*g", digits, beside);
        if (std::string(text) != other_text) break;
    }
    return std::string(text) + (with_unit ? " " + unit->label() : std::string());
}

// The changes whose two pressures differ in six significant digits: the others change no
// printed number (a typed 330 bar onto a dew point of 330.000000001 bar), and a note about
// them would be noise.
std::vector<BO_PressureChange> visible_changes(const std::vector<BO_PressureChange>& changes, const Units* unit)
{
    std::vector<BO_PressureChange> visible;
    for (const BO_PressureChange& change : changes) {
        char typed[32];
        char kept[32];
        // The comparison is made on the printed text in the display unit, not on the Pa values.
        // 330.04 typed beside 330 is kept, as the texts differ; 330.0004 beside 330 is not, as
        // both print as "330".
        std::snprintf(typed, sizeof typed, "%.6g", unit->from_si(change.typed));
        std::snprintf(kept, sizeof kept, "%.6g", unit->from_si(change.kept));
        if (std::string(typed) != kept) visible.push_back(change);
    }
    return visible;
}

// The notes of the typed pressures that are not table pressures of their own: those dropped
// beside one typed before them, and those moved onto a saturation pressure.
void note_pressure_changes(Writer& out, const std::vector<BO_PressureChange>& all_dropped,
                           const std::vector<BO_PressureChange>& all_moved, const Units* unit,
                           const std::string& where)
{
    const std::vector<BO_PressureChange> dropped = visible_changes(all_dropped, unit);
    const std::vector<BO_PressureChange> moved = visible_changes(all_moved, unit);
    // exceeds_relative shrinks one value and enlarges the other by 1e-4, so two values are told
    // apart only when their ratio is above 1.0001/0.9999, about 1.0002. This text has to follow
    // kBlackOilTolerance if that changes.
    const std::string tolerance = "2e-4 relative";
    if (dropped.size() == 1) {
        write_note(out.messages(), {"The table pressure " + distinct_pressure(dropped[0].typed, dropped[0].kept, unit, true) +
                                        " was dropped: it lies within " + tolerance + " of " +
                                        distinct_pressure(dropped[0].kept, dropped[0].typed, unit, true) +
                                        ", given before it.",
                                    where});
    } else if (!dropped.empty()) {
        std::vector<std::string> items;
        // Only the last item carries the unit, so the list reads like "100, 200 and 300 bar".
        for (std::size_t i = 0; i < dropped.size(); ++i)
            items.push_back(distinct_pressure(dropped[i].typed, dropped[i].kept, unit, i + 1 == dropped.size()));
        write_note(out.messages(), {"Table pressures within " + tolerance + " of one given before them were dropped:",
                                    joined_list(items) + ".", where});
    }
    if (moved.size() == 1) {
        const std::string kept = distinct_pressure(moved[0].kept, moved[0].typed, unit, true);
        write_note(out.messages(), {"The table pressure " + distinct_pressure(moved[0].typed, moved[0].kept, unit, true) +
                                        " lies within " + tolerance + " of the saturation pressure " + kept + ":",
                                    "its rows were computed at " + kept + ".", where});
    } else if (!moved.empty()) {
        std::vector<std::string> items;
        // Here each item is a pair, with the unit after its second pressure.
        for (const BO_PressureChange& change : moved)
            items.push_back(distinct_pressure(change.typed, change.kept, unit, false) + " onto " +
                            distinct_pressure(change.kept, change.typed, unit, true));
        write_note(out.messages(), {"Table pressures moved onto a saturation pressure within " + tolerance +
                                        " of them:",
                                    joined_list(items) + ".", where});
    }
}

// Emptying the list even when nothing is printed keeps messages below the threshold from turning
// up later under another subject, where a more severe message could carry them along.
void report_messages(Writer& out, ErrorList& errors, const std::string& subject, const std::string& where)
{
    if (!errors.empty() && errors.highest_severity >= out.report_threshold)
        errors.flush(out, subject, where, verdict_heading);
    errors.clear();
}

// A name defined earlier in the input; "Bad <what> name" when none is.
template <class T>
void read_named(Reader& in, const EOSLab& lab, T*& slot, T* (EOSLab::*find)(const std::string&) const,
                const char* what)
{
    // The lookup is passed as a member pointer, so collectors and processes share this code. A bad
    // name leaves the slot as it was: still null if no earlier name was accepted, in which case
    // the check at the end of the block reports it too.
    std::string name;
    read_data_token(in, name);
    if (T* found = (lab.*find)(name)) slot = found;
    else in.error({"Bad " + std::string(what) + " name \"" + name + "\"."});
}

// Pressures near the saturation pressure are neither above nor below it. With psat at 330 bar, a
// point is clearly above from about 330.066 bar and clearly below under about 329.934 bar.
bool clearly_above(double p, double psat) { return exceeds_relative(kBlackOilTolerance, psat, p); }
bool clearly_below(double p, double psat) { return exceeds_relative(kBlackOilTolerance, p, psat); }

// The undersaturated rows an entry shows, by kind and side.
void write_point_rows(const OutputList& bot, const BO_Entry& e, const BO_UnitSet& u, int version)
{
    // The points must be in ascending order of pressure: the first loop stops at the first point
    // that is not below, and the second goes on from there through the shared index.
    const std::vector<BO_Props>& points = e.undersat_points;
    std::size_t from = 0;
    // Without a saturation pressure there is nothing to compare with, so every point is shown.
    if (e.kind == PSAT_NONE) {
        for (const BO_Props& p : points) write_point_row(bot, p, u, version);
        return;
    }
    if (e.kind == PSAT_DEW && e.undersat_side != SIDE_ABOVE) {
        for (; from < points.size(); ++from) {
            // Version 1 ends the lower group before points close to the saturation pressure, which
            // the loop further down then skips as well. Version 2 counts those close points in the
            // lower group and shows them.
            const bool below = version == 1 ? clearly_below(points[from].psat, e.psat)
                                            : !clearly_above(points[from].psat, e.psat);
            if (!below) break;
            write_point_row(bot, points[from], u, version);
        }
        if (e.undersat_side == SIDE_BELOW) return;
    }
    // For an oil, or a gas with its points above only, this starts at the first point and passes
    // over those at or below the saturation pressure.
    for (; from < points.size(); ++from)
        if (clearly_above(points[from].psat, e.psat)) write_point_row(bot, points[from], u, version);
}

}  // namespace

// Has to be constructed before the current characterisation or the cell is changed, since it
// records them as they stand. The three flash settings are kept beside the snapshot because
// restore() changes them for its own flash.
BO_LabKeeper::BO_LabKeeper(EOSLab& lab)
    : lab_(lab), cell_(lab.cell()), current_(lab.current_charzation()), snapshot_(cell_), init2_(cell_.init2),
      test1_(cell_.test1), test2_(cell_.test2)
{
}

// Covers the ways out that skip restore(), such as an exception during generation. Nothing may
// escape from here: an exception leaving a destructor ends the program.
BO_LabKeeper::~BO_LabKeeper()
{
    if (restored_) return;
    try {
        put_back();
    } catch (...) {
        // Only on the way out of a run that has already failed.
    }
}

void BO_LabKeeper::restore()
{
    // The kept state is put back first so that the flash starts from it. It is put back again
    // after the flash, so that the recorded values and settings stand, not those the flash left.
    put_back();
    cell_.init2 = cell_.phase_count == 0 ? Init2::off : Init2::previous;
    cell_.test1 = TestLevel::never;
    cell_.test2 = TestLevel::never;
    cell_.flash();
    put_back();
    // The product of the vapour and liquid amounts is nonzero only when both phases are present in
    // the kept state.
    cell_.warn_three_phase(snapshot_.vapor.amount * snapshot_.liquid.amount, snapshot_.third_phase_kind);
    // Set last, so that an exception in any step above still leaves the destructor to put the
    // state back.
    restored_ = true;
}

void BO_LabKeeper::put_back()
{
    // The settings are assigned after the characterisation and the snapshot, so the kept values
    // stand whatever those two calls do to them.
    lab_.current_charzation(current_);
    cell_.restore(snapshot_);
    cell_.init2 = init2_;
    cell_.test1 = test1_;
    cell_.test2 = test2_;
}

// Null before the first table opens the file, when it could not be opened, and after the files are
// closed. The slot keeps ownership, so a caller must not delete the file or hold the pointer
// beyond the run.
OutFile* black_oil_table_file() { return bot_slot().get(); }

void close_black_oil_files()
{
    for (std::unique_ptr<OutFile>* slot : {&bot_slot(), &ecl_slot(), &ssr_slot()}) slot->reset();
    // Forgetting the reported paths lets the next run report the same file again.
    unopened_side_files().clear();
}

void BlackOil_Data::apply_metric_units()
{
    // The preset is recorded beside the units it fills in, because the writers of the Eclipse and
    // Sensor sections are given both, and execution tests it to see whether a preset was chosen.
    unit_set = UNITS_METRIC;
    units.set_metric();
}

void BlackOil_Data::apply_field_units()
{
    unit_set = UNITS_FIELD;
    units.set_field();
}

void BlackOil_Data::apply_lab_units()
{
    unit_set = UNITS_LAB;
    units.set_lab();
}

template <>
void UserCmd<EOSLab, BlackOil_Data>::parse(Reader& in, const std::string&)
{
    ++table_count;
    std::string word;
    // The nested commands run inside this call and fill in the collector and the process, so the
    // two can be checked only after it. Both checks go into one list, so a block lacking both is
    // told so at once.
    read_block(in, word, true);
    ErrorList errors;
    if (collector == nullptr) errors.add_error("No collector was specified");
    if (process == nullptr) errors.add_error("No surface process was specified");
    if (!errors.empty())
        errors.flush(in, "black oil table " + std::to_string(table_count), location(), validity_heading);
}

template <>
void UserCmd<EOSLab, BlackOil_Data>::reset(Writer&)
{
    // The same counter numbers the tables while they are read and again while they are executed;
    // it has to go back to 0 in between for a table to get the same number both times.
    table_count = 0;
}

template <>
void UserCmd<EOSLab, BlackOil_Data>::execute(Writer& out)
{
    // Returns before the counter is raised and before a file is opened, so earlier evaluations
    // leave no trace.
    if (!owner->final_evaluation_running()) return;
    open_black_oil_file(out, bot_slot(), "black oil table", "bot");
    const int number = ++table_count;
    CalcSection section(*this, *owner, out, "Black Oil Table", "black oil table", number, 2);
    const OutputList bot = make_output_list(bot_slot().get());
    const std::string title = section.title() + (id.empty() ? std::string() : ": " + id);
    write_line(out.results(), title, 2, 0);
    write_line(out.results(), std::string(title.size(), '='), 0, 1);
    // The null tests come first because the later terms dereference the collector. A table failing
    // one of them gets its title in the results and in the table file, and no laboratory state is
    // touched.
    const bool generate = collector != nullptr && process != nullptr && !collector->states.empty() &&
                          collector->charzation != nullptr;
    if (!generate) {
        write_bot_title(bot, title, file, line);
        flush_output_list(bot);
        section.close();
        return;
    }

    EOSLab& lab = *owner;
    PVTCell& cell = lab.cell();
    // The keeper has to come before the next line, which replaces the current characterisation it
    // is to record.
    BO_LabKeeper keeper(lab);
    lab.current_charzation(const_cast<Charzation*>(collector->charzation));
    write_line(out.results(), "Collector :  " + collector->name, 1, 0);
    write_line(out.results(), "Process   :  " + process->name(), 0, 1);
    const OutStage* oil = process->find_product("OIL");
    if (oil != nullptr && !oil->single_source() && out.report_threshold <= 1) {
        lab.calc_errors.add_warning("The oil product comes from multiple stages of process \"" + process->name() + "\"");
        lab.calc_errors.add_warning("The assumption of additive volumes may not be entirely appropriate");
    }
    // The interfacial tension weighs the phases' densities by the components' parachors.
    const Charzation& reservoir = *collector->charzation;
    bool parachors = false;
    // One component with a positive parachor is enough to end the search and suppress the warning.
    for (int i = 0; i < reservoir.count() && !parachors; ++i) parachors = reservoir.component(i).parachor > 0.0;
    if (!parachors && out.report_threshold <= 1)
        lab.calc_errors.add_warning((reservoir.name().empty() ? std::string("The characterization")
                                                              : "Characterization \"" + reservoir.name() + "\"") +
                                    " has no parachors:\nthe interfacial tension is 0 in every row of the table");
    // Depth and temperature follow the cell's units whatever preset was chosen, while the cell's
    // pressure unit is used only if none was set.
    units.depth = const_cast<Units*>(cell.depth.unit);
    units.temperature = const_cast<Units*>(cell.temperature.unit);
    if (units.pressure == nullptr) units.pressure = const_cast<Units*>(cell.pressure.unit);
    // Has to precede complete(), which fills only the slots that are still empty. An Eclipse
    // section without a chosen preset gets the metric one.
    if (eclipse && unit_set == UNITS_UNDEF) apply_metric_units();
    units.complete();
    std::vector<double> si_pressures;
    for (double p : pressures.values()) {
        const double si = units.pressure->to_si(p);
        // The conversion can overflow: 1e308 bar would be 1e313 Pa, which a double cannot hold.
        // Such a pressure is reported and left out, and the table is made with the others.
        if (is_calculated(si)) {
            si_pressures.push_back(si);
        } else {
            char typed[32];
            std::snprintf(typed, sizeof typed, "%g", p);
            lab.calc_errors.add_error(std::string("The table pressure ") + typed + " " + units.pressure->label() +
                                      " is beyond the range of the arithmetic;\nit was left out of the table");
        }
    }

    // The whole table is generated before any of it is written, so that a fatal message
    // half-way leaves no half-written table in the side files.
    BlackOilTable table;
    generate_black_oil_table(table, *collector, *process, cell, out, si_pressures);
    // Pressures dropped while the input was read and those dropped during generation are joined,
    // so that one note covers both.
    std::vector<BO_PressureChange> dropped = dropped_pressures;
    dropped.insert(dropped.end(), table.dropped_pressures.begin(), table.dropped_pressures.end());
    note_pressure_changes(out, dropped, table.moved_pressures, units.pressure, location());
    std::vector<std::string> stp_note = field_standard_conditions_note(units);
    if (!stp_note.empty()) {
        stp_note.push_back(location());
        write_note(out.messages(), stp_note);
    }

    write_bot_title(bot, title, file, line);
    write_bot_table(bot, table, cell, units, version, *collector, *process);
    // The findings on the table as a whole are reported before the rows are written, which leaves
    // the list empty for the messages of the single entries.
    table.checks.diagnose(lab.calc_errors, collector->name, bot_slot() ? bot_slot()->full_path : std::string());
    report_messages(out, lab.calc_errors, section.lower_title(), location());
    for (const DynPtr<BO_Entry>& entry : table.entries.entries()) {
        write_entry_row(bot, *entry, cell, units, version);
        write_point_rows(bot, *entry, units, version);
        // Called once per entry, so that whatever writing its rows adds to the list stands under
        // that entry's name.
        report_messages(out, lab.calc_errors, "black oil table entry \"" + entry->name + "\"", "");
    }
    owe_blank_lines(bot, 1);
    flush_output_list(bot);

    if (plot) {
        write_black_oil_plots(out, table, units, id, number);
        report_messages(out, lab.calc_errors, section.lower_title(), location());
    }
    BO_FileSource source;
    // The source only points to this command's units and to the characterisation; it is used
    // within this call, while both exist.
    source.units = &units;
    source.unit_set = unit_set;
    source.bot_name = bot_slot() ? bot_slot()->name : std::string();
    source.collector = collector->name;
    source.process = process->name();
    source.reservoir = collector->charzation;
    if (eclipse) {
        open_black_oil_file(out, ecl_slot(), "Eclipse", "ecl");
        // The slot may be empty if the file could not be opened. The call is still made, as the
        // writer does nothing with an inactive list.
        write_eclipse_file(make_output_list(ecl_slot().get()), source, table, lab.calc_errors);
        report_messages(out, lab.calc_errors, "Eclipse black oil tables", location());
        std::vector<std::string> note = records_above_dew_points_note(table, collector->name, units.pressure);
        if (!note.empty()) {
            note.push_back(location());
            write_note(out.messages(), note);
        }
    }
    if (sensor) {
        open_black_oil_file(out, ssr_slot(), "Sensor", "ssr");
        write_sensor_file(make_output_list(ssr_slot().get()), source, table, lab.calc_errors);
        report_messages(out, lab.calc_errors, "Sensor black oil tables", location());
    }
    // Called openly and not left to the destructor, because only restore() repeats the flash and
    // its three-phase warning. It must follow everything that still uses the cell, such as the
    // entry rows above.
    keeper.restore();
    section.close();
}

template <>
void UserCmd<BlackOil_Cmd, BO_ID_Data>::parse(Reader& in, const std::string&)
{
    owner->id = in.word_on_line();
}

template <>
void UserCmd<BlackOil_Cmd, BO_Coll_Data>::parse(Reader& in, const std::string&)
{
    // The option's owner is the table and the table's owner is the laboratory, where the names are
    // looked up. Only collectors defined earlier in the input can be found.
    read_named(in, *owner->owner, owner->collector, &EOSLab::find_collector, "collector");
}

template <>
void UserCmd<BlackOil_Cmd, BO_Proc_Data>::parse(Reader& in, const std::string&)
{
    read_named(in, *owner->owner, owner->process, &EOSLab::find_process, "process");
}

template <>
void UserCmd<BlackOil_Cmd, BO_Pres_Data>::parse(Reader& in, const std::string&)
{
    const UnitFamily& family = unit_family(Quantity::pressure);
    Units* unit = read_unit(in, &family);
    if (unit == nullptr) {
        // After the error the default unit is used, so that the numbers that follow are still read
        // as pressures and their own mistakes are reported in the same pass.
        unit = family.default_unit();
        std::vector<std::string> lines{"No pressure units specified."};
        for (std::string& l : in.location(2, true)) lines.push_back(std::move(l));
        lines.push_back("To allow further input, units of \"" + unit->label() + "\" will be assumed.");
        in.error(lines);
    }
    // Values already read keep the unit they were typed in: convert them to the new one.
    BlackOil_Data& data = *owner;
    if (data.units.pressure != nullptr && data.units.pressure != unit) {
        PressureSet converted;
        for (double p : data.pressures.values()) {
            // Inserting again can merge values that were distinct before, because a relative
            // tolerance depends on where a unit has its zero. 0.0100 and 0.0101 differ by 1 % in a
            // unit counted from 1.01325 bar, but as 1.02325 and 1.02335 bar by only about 1e-4, so
            // the second is dropped and recorded in Pa.
            const auto [at, added] = converted.insert(unit->from_si(data.units.pressure->to_si(p)));
            if (!added) data.dropped_pressures.push_back({data.units.pressure->to_si(p), unit->to_si(converted.values()[at])});
        }
        data.pressures = converted;
    }
    data.units.pressure = unit;
    const double zero = unit->from_si(0.0);
    // The lowest pressure accepted is absolute zero, which is a negative number in a unit counted
    // from atmospheric pressure. Without an offset the limit is exactly 0, free of any rounding in
    // the conversion. The second test on the offset matters when the zero tolerance is itself 0.
    const double lower = std::fabs(unit->offset) >= unit->zero_tolerance && unit->offset != 0.0 ? zero : 0.0;
    double value = 0.0;
    while (in.read_double(value, lower) > 0) {
        // A field marked as missing is read past without ending the list or adding a pressure.
        if (!is_missing(value)) {
            const auto [at, added] = data.pressures.insert(value);
            if (!added) data.dropped_pressures.push_back({unit->to_si(value), unit->to_si(data.pressures.values()[at])});
        }
        // A repeat count is one field, as in every list: its further copies would only
        // insert the same pressure again, one at a time.
        in.lexer().pending = 0;
    }
}

template <>
void UserCmd<BlackOil_Cmd, BO_Version_Data>::parse(Reader& in, const std::string&)
{
    // The number is optional, so reading is confined to the current line; otherwise the search for
    // it could run on into the next command. Without a valid number the version is 2.
    const LineAllowance this_line_only(in, 0);
    int value = 2;
    if (in.read_int(value, 1, 2) <= 0) value = 2;
    owner->version = value;
}

template <>
void UserCmd<BlackOil_Cmd, BO_Plot_Data>::parse(Reader& in, const std::string&)
{
    owner->plot = read_on_off(in);
}

template <>
void UserCmd<BlackOil_Cmd, BO_Eclipse_Data>::parse(Reader& in, const std::string&)
{
    owner->eclipse = read_on_off(in);
}

template <>
void UserCmd<BlackOil_Cmd, BO_Sensor_Data>::parse(Reader& in, const std::string&)
{
    owner->sensor = read_on_off(in);
}

template <>
void UserCmd<BlackOil_Cmd, BO_Units_Data>::parse(Reader& in, const std::string&)
{
    std::string word;
    // The nested keyword runs within this call and sets the preset, which is applied only
    // afterwards. A preset other than field or laboratory ends up as metric.
    read_option(in, word);
    switch (preset) {
    case UNITS_FIELD: owner->apply_field_units(); break;
    case UNITS_LAB: owner->apply_lab_units(); break;
    default: owner->apply_metric_units(); break;
    }
}

template <>
void UserCmd<BO_Units_Cmd, Metric_Data>::parse(Reader&, const std::string&)
{
    // Only records the choice; the owning units command applies it to the table once the option
    // has been read.
    owner->preset = UNITS_METRIC;
}

template <>
void UserCmd<BO_Units_Cmd, Field_Data>::parse(Reader&, const std::string&)
{
    owner->preset = UNITS_FIELD;
}

template <>
void UserCmd<BO_Units_Cmd, Lab_Data>::parse(Reader&, const std::string&)
{
    owner->preset = UNITS_LAB;
}

}  // namespace torquinal
