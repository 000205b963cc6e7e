#include "lab/calc_commands.h"

#include "io/reader.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Flash_Data> flash_key{"FLASH"};

// Section number of the current evaluation's flashes.
int flash_count = 0;

}  // namespace

template <>
void UserCmd<EOSLab, Flash_Data>::parse(Reader& in, const std::string&)
{
    const char* const names[] = {"temperature", "pressure"};
    const UnitFamily* const families[] = {&unit_family(Quantity::temperature), &unit_family(Quantity::pressure)};
    int preferred = 0;
    bool seen[2] = {false, false};
    // At most one pass per value on the line; a repeated quantity replaces the first.
    while (!(seen[0] && seen[1])) {
        UnitValue value;
        const int which = read_unit_value(value, in, names, families, 2, preferred);
        if (which < 0) break;
        (which == 0 ? temperature : pressure) = value;
        seen[which] = true;
        preferred = 1 - which;
    }
}

template <>
void UserCmd<EOSLab, Flash_Data>::reset(Writer&)
{
    flash_count = 0;
}

template <>
void UserCmd<EOSLab, Flash_Data>::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Flash Calculation", "flash calculation", ++flash_count, 1);
    PVTCell& cell = owner->cell();
    cell.set_temperature(temperature);
    cell.set_pressure(pressure);
    cell.flash();
    cell.write_flash_table(out.results(), section.title(), false, '=');
}

}  // namespace torquinal
