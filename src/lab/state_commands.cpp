/*
 * Temperature, pressure and depth are set, saved and restored here by one set of templates, with a
 * StateKind record telling them which cell field, saved-value map and wording to use. Parsing
 * reads an optional value with its unit, then the sub-keywords on the same line. Execution writes
 * the cell field first and runs the sub-keywords afterwards, so they work on the new value. Saves
 * and restores meet in the lab's map of named values, and restored_value does the interpolation
 * arithmetic for restores.
 */
#include "lab/state_commands.h"

#include <cfloat>
#include <cmath>

#include "io/reader.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Temp_Data> temp_key{"TEMP&"};
const RegisterKey<EOSLab, Pres_Data> pres_key{"PRES&"};
const RegisterKey<EOSLab, Depth_Data> depth_key{"DEPTH", "DPTH"};
// The sub-keywords are registered under the command type, not EOSLab, so the same word can serve
// all three commands and its owner is the enclosing command.
const RegisterKey<TempCmd, TempSave_Data> temp_save_key{"SAV&", "STO&"};
const RegisterKey<TempCmd, TempRest_Data> temp_rest_key{"RES&"};
const RegisterKey<PresCmd, PresSave_Data> pres_save_key{"SAV&", "STO&"};
const RegisterKey<PresCmd, PresRest_Data> pres_rest_key{"RES&"};
const RegisterKey<DepthCmd, DepthSave_Data> depth_save_key{"SAV&", "STO&"};
const RegisterKey<DepthCmd, DepthRest_Data> depth_rest_key{"RES&"};

// What the three commands differ in.
struct StateKind {
    const char* quantity_word;  // of the unit message
    const char* subject;        // of the restore messages
    Quantity quantity;
    // Member pointers are bound to a cell or lab only when used, so one constant record serves
    // whichever lab owns the command.
    UnitValue PVTCell::*field;
    NameMap<UnitValue> EOSLab::*saved;
    bool PVTCell::*given;  // the cell's record that a command set the field, if it keeps one
};

const StateKind kTemperature{"temperature", "temperature", Quantity::temperature, &PVTCell::temperature,
                             &EOSLab::saved_temperatures, &PVTCell::temperature_given};
const StateKind kPressure{"pressure", "pressure", Quantity::pressure, &PVTCell::pressure, &EOSLab::saved_pressures,
                          nullptr};
// The two words differ for depth: its unit is read as a distance, while restore messages call it a
// depth.
const StateKind kDepth{"distance", "depth", Quantity::distance, &PVTCell::depth, &EOSLab::saved_depths, nullptr};

// The field takes a value from a command.
void set_field(PVTCell& cell, const StateKind& kind, double value)
{
    (cell.*kind.field).value = value;
    // Only kTemperature supplies this pointer; for pressure and depth it is null and must not be
    // dereferenced.
    if (kind.given != nullptr) cell.*kind.given = true;
}

// ln(2^-1021) and ln(DBL_MAX / 2) - ln 2: the range in which exp stays a normal number.
const double kLnLow = -1021.0 * std::log(2.0);
// About 708.4, against about -707.7 for the lower bound.
const double kLnHigh = std::log(DBL_MAX / 2.0) - std::log(2.0);

template <class Cmd>
void parse_state(Cmd& command, Reader& in, const StateKind& kind)
{
    // It must stay in scope until the function returns, so that it also covers the sub-keywords
    // read by the loop.
    const LineAllowance this_line_only(in, 0);
    const char* const names[] = {kind.quantity_word};
    const UnitFamily* const families[] = {&unit_family(kind.quantity)};
    read_unit_value(command.value, in, names, families, 1, 0);
    std::string word;
    // Each sub-keyword consumes its word; the line budget ends the line.
    while (command.read_option(in, word) > 0) {
    }
}

template <class Cmd>
void execute_state(Cmd& command, Writer& out, const StateKind& kind)
{
    PVTCell& cell = command.owner->cell();
    // Unit and value are tested separately, so giving one leaves the other as it was in the cell.
    if (command.value.unit != nullptr) (cell.*kind.field).unit = command.value.unit;
    if (!command.value.missing()) set_field(cell, kind, command.value.value);
    // The qualified call selects the base class version; a plain execute would come back to this
    // function and recurse without end.
    command.Command::execute(out);
}

template <class Sub>
void parse_save(Sub& save, Reader& in)
{
    read_data_token(in, save.name);
    // At this point the enclosing command's value has not reached the cell, so the stored number
    // is provisional. What matters is that the name exists for parse_restore; execution stores the
    // field again.
    save.execute(in);
}

template <class Sub>
void execute_save(Sub& save, const StateKind& kind)
{
    // Two steps up: from the sub-keyword to its command, then to the lab.
    EOSLab& lab = *save.owner->owner;
    (lab.*kind.saved)[save.name] = lab.cell().*kind.field;
}

// A null `logarithmic` marks a quantity that has no choice of interpolation, and parsing then ends
// after the fraction.
template <class Sub>
void parse_restore(Sub& restore, Reader& in, const StateKind& kind, bool* logarithmic)
{
    read_data_token(in, restore.name);
    EOSLab& lab = *restore.owner->owner;
    if ((lab.*kind.saved).find(restore.name) == nullptr) {
        std::vector<std::string> lines{"Cannot restore undefined " + std::string(kind.subject) + " variable \"" +
                                       restore.name + "\"."};
        for (std::string& line : in.location(2, true)) lines.push_back(std::move(line));
        in.error(lines, 80);
    }
    restore.fraction = 1.0;
    if (logarithmic != nullptr) *logarithmic = false;
    // LOG or LIN is looked for only after a fraction has been read; without one the restore stays
    // linear.
    if (in.read_double(restore.fraction) <= 0 || logarithmic == nullptr) return;
    std::string word;
    if (read_data_token(in, word) <= 0) return;
    if (keyword_compare(word, "LOG&") == 0) {
        *logarithmic = true;
    } else if (keyword_compare(word, "LIN&") != 0) {
        // The word may be the next sub-keyword, so it goes back for the loop in parse_state to
        // read.
        in.push_back();
    }
}

template <class Sub>
void execute_restore(Sub& restore, Writer& out, const StateKind& kind, bool logarithmic)
{
    // A zero fraction keeps the current state whole, including its unit.
    if (restore.fraction == 0.0) return;
    EOSLab& lab = *restore.owner->owner;
    const UnitValue* saved = (lab.*kind.saved).find(restore.name);
    if (saved == nullptr) return;
    UnitValue& field = lab.cell().*kind.field;
    double result = saved->value;
    // The starting point is the field as it stands now, including a value just set by the same
    // command or changed by an earlier sub-keyword.
    if (!restored_value(field.value, saved->value, restore.fraction, logarithmic, result)) {
        out.fatal_error({"Could not restore " + std::string(kind.subject) + " \"" + restore.name +
                             "\" logarithmically.",
                         restore.location(),
                         "The current, stored, or resulting " + std::string(kind.subject) +
                             " was found to be nonphysical."});
    }
    // Even a partial restore takes over the saved unit.
    if (saved->unit != nullptr) field.unit = saved->unit;
    // A full restore of an entry saved without a value gives a missing result; the cell then keeps
    // its number and its given flag is not set.
    if (!is_missing(result)) set_field(lab.cell(), kind, result);
}

}  // namespace

bool restored_value(double c, double s, double f, bool logarithmic, double& result)
{
    result = s;
    // Returning s directly keeps a full restore exact and lets it succeed in logarithmic mode even
    // when s is not positive.
    if (f == 1.0 || s == c) return true;
    if (!logarithmic) {
        // With c = 300 and s = 400, f = 0.25 gives 325; f = 2 extrapolates to 500.
        result = s * f + (1.0 - f) * c;
        return true;
    }
    if (c > 0.0 && s > 0.0) {
        // With c = 100, s = 10000 and f = 0.5 this is ln 1000, the geometric mean.
        const double x = (1.0 - f) * std::log(c) + f * std::log(s);
        if (x < kLnLow) {
            result = 0.0;
            return true;
        }
        if (x < kLnHigh) {
            result = std::exp(x);
            return true;
        }
        // Reached when the result would be too large, and also when x is NaN, since both
        // comparisons are then false.
        return false;
    }
    // For c = 0, s = 100 and f = 0.5 the first test holds: ln c tends to minus infinity with a
    // positive weight, so the result is 0.
    if ((f < 1.0 && c <= 0.0) || (f > 1.0 && s <= 0.0)) {
        result = 0.0;
        return true;
    }
    return false;
}

template <> void TempCmd::parse(Reader& in, const std::string&) { parse_state(*this, in, kTemperature); }
template <> void TempCmd::execute(Writer& out) { execute_state(*this, out, kTemperature); }
template <> void PresCmd::parse(Reader& in, const std::string&) { parse_state(*this, in, kPressure); }
template <> void PresCmd::execute(Writer& out) { execute_state(*this, out, kPressure); }
template <> void DepthCmd::parse(Reader& in, const std::string&) { parse_state(*this, in, kDepth); }
template <> void DepthCmd::execute(Writer& out) { execute_state(*this, out, kDepth); }

template <> void UserCmd<TempCmd, TempSave_Data>::parse(Reader& in, const std::string&) { parse_save(*this, in); }
template <> void UserCmd<TempCmd, TempSave_Data>::execute(Writer&) { execute_save(*this, kTemperature); }
template <> void UserCmd<PresCmd, PresSave_Data>::parse(Reader& in, const std::string&) { parse_save(*this, in); }
template <> void UserCmd<PresCmd, PresSave_Data>::execute(Writer&) { execute_save(*this, kPressure); }
template <> void UserCmd<DepthCmd, DepthSave_Data>::parse(Reader& in, const std::string&) { parse_save(*this, in); }
template <> void UserCmd<DepthCmd, DepthSave_Data>::execute(Writer&) { execute_save(*this, kDepth); }

template <>
void UserCmd<TempCmd, TempRest_Data>::parse(Reader& in, const std::string&)
{
    // Parsing stores the choice in the sub-command's own field, where execute reads it later.
    parse_restore(*this, in, kTemperature, &logarithmic);
}
template <>
void UserCmd<TempCmd, TempRest_Data>::execute(Writer& out)
{
    execute_restore(*this, out, kTemperature, logarithmic);
}
template <>
void UserCmd<PresCmd, PresRest_Data>::parse(Reader& in, const std::string&)
{
    parse_restore(*this, in, kPressure, &logarithmic);
}
template <>
void UserCmd<PresCmd, PresRest_Data>::execute(Writer& out)
{
    execute_restore(*this, out, kPressure, logarithmic);
}
template <>
void UserCmd<DepthCmd, DepthRest_Data>::parse(Reader& in, const std::string&)
{
    // DepthRest_Data has no logarithmic field, hence the null here and the fixed false in execute.
    parse_restore(*this, in, kDepth, nullptr);
}
template <>
void UserCmd<DepthCmd, DepthRest_Data>::execute(Writer& out)
{
    execute_restore(*this, out, kDepth, false);
}

}  // namespace torquinal
