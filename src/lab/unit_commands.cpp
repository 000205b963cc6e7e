/*
 * Carries the values of two input commands into the unit state that the whole program shares.
 * Parsing applies a value at once and keeps it in the command's data, a reset puts the default
 * back, and execution applies the kept value again. Since the state is shared, a setting stays in
 * force until a later command or a reset replaces it.
 */
#include "lab/unit_commands.h"

#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, STP_Data> stp_key{"STP"};
const RegisterKey<EOSLab, Gauge_Data> gauge_key{"GAUGE"};

// A writer on the run's counters with no files: the unit commands act silently
// while the input is read and when they are reset.
Writer silent_writer(const Writer& like) { return Writer(like.counters, nullptr, nullptr); }

std::string shown(const UnitValue& v) { return format_general(v.display(), 6) + " " + v.unit_label(); }

}  // namespace

template <>
void UserCmd<EOSLab, STP_Data>::parse(Reader& in, const std::string&)
{
    read_temperature_and_pressure(in, temperature, pressure);
    set_standard_conditions(temperature, pressure);
}

template <>
void UserCmd<EOSLab, STP_Data>::reset(Writer&)
{
    set_standard_conditions(UnitValue(), UnitValue());
}

template <>
void UserCmd<EOSLab, STP_Data>::execute(Writer& out)
{
    set_standard_conditions(temperature, pressure);
    // Read back after the change, so the note shows the conditions in force, not the typed ones.
    const UnitState& s = unit_state();
    write_note(out.results(), "Standard SI volumes now measured at " + shown(s.standard_temperature) +
                                  " and " + shown(s.standard_pressure) + ".");
}

template <>
void UserCmd<EOSLab, Gauge_Data>::parse(Reader& in, const std::string&)
{
    static const char* const names[] = {"absolute pressure"};
    static const UnitFamily* const families[] = {&unit_family(Quantity::absolute_pressure)};
    read_unit_value(zero, in, names, families, 1, 0);
    Writer quiet = silent_writer(in);
    set_zero_gauge(quiet, zero);
}

template <>
void UserCmd<EOSLab, Gauge_Data>::reset(Writer& out)
{
    Writer quiet = silent_writer(out);
    set_zero_gauge(quiet, UnitValue(1.0, find_unit(Quantity::absolute_pressure, "ATM")));
}

template <>
void UserCmd<EOSLab, Gauge_Data>::execute(Writer& out)
{
    // Parse and reset pass a writer without files; here the real one goes in, so whatever the
    // change writes can reach the report.
    set_zero_gauge(out, zero);
}

}  // namespace torquinal
