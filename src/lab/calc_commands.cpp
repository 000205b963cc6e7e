#include "lab/calc_commands.h"

#include "fluid/tank.h"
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

const RegisterKey<EOSLab, SatP_Data> satp_key{"SATP&", "PSAT&", "BUBP&", "PBUB&"};
const RegisterKey<EOSLab, DewP_Data> dewp_key{"DEWP&", "PDEW&"};
const RegisterKey<EOSLab, VapP_Data> vapp_key{"VAPP&", "VAPR&"};
const RegisterKey<EOSLab, ConP_Data> conp_key{"CONP&"};
const RegisterKey<EOSLab, Gibbs_Data> gibbs_key{"GIBB&"};
const RegisterKey<EOSLab, Tangent_Data> tangent_key{"TAN&"};
const RegisterKey<EOSLab, TCrit_Data> tcrit_key{"TCRIT&"};
const RegisterKey<EOSLab, TcAve_Data> tcave_key{"TCAV&"};

// Section numbers of the current evaluation's calculations, per kind.
int satp_count = 0;
int dewp_count = 0;
int vapp_count = 0;
int conp_count = 0;
int gibbs_count = 0;
int tangent_count = 0;

// One optional temperature with its unit word.
void parse_temperature(Reader& in, UnitValue& temperature)
{
    const char* const names[] = {"temperature"};
    const UnitFamily* const families[] = {&unit_family(Quantity::temperature)};
    read_unit_value(temperature, in, names, families, 1, 0);
}

// A calculation that failed has no state worth showing: its phase records hold
// defaults, which would print as a two-phase report of zeros above the verdict.
void write_report(EOSLab& lab, Writer& out, const CalcSection& section)
{
    if (!lab.calc_errors.successful()) return;
    lab.cell().write_flash_table(out.results(), section.title(), false, '=');
}

// The pressure searches share one form: a section, the temperature given, one cell
// operation, and the flash report of the state it found. The saturation and dew-point
// searches begin at their own estimate: the pressure an earlier command left in the cell
// would otherwise decide which boundary they meet, or whether they meet one at all.
template <class Operation>
void pressure_search(const Command& command, EOSLab& lab, Writer& out, const char* title,
                     const char* lower_title, int number, const UnitValue& temperature, Operation operation)
{
    CalcSection section(command, lab, out, title, lower_title, number, 1);
    PVTCell& cell = lab.cell();
    cell.set_temperature(temperature);
    lab.check_default_temperature();
    operation(cell);
    write_report(lab, out, section);
    section.close();
}

void parse_steps(Reader& in, int& steps)
{
    steps = 100;
    in.read_int(steps, 1, 10000);
}

}  // namespace

template <>
void UserCmd<EOSLab, Flash_Data>::parse(Reader& in, const std::string&)
{
    read_temperature_and_pressure(in, temperature, pressure);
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
    owner->check_default_temperature();
    // The K-values and phase records that an earlier calculation left belong to another state
    // (or feed): a flash starts from its own estimates, and so reports what it reports as a
    // deck's first calculation, unless the user asked for the cell's K-values (INIT2 PREVIOUS)
    // or gave some (KVAL&).
    if (cell.init2 != Init2::previous && !cell.k_values_given) cell.forget_previous_results();
    cell.k_values_given = false;
    cell.flash();
    write_report(*owner, out, section);
    section.close();
}

template <>
void UserCmd<EOSLab, SatP_Data>::parse(Reader& in, const std::string&)
{
    parse_temperature(in, temperature);
}

template <>
void UserCmd<EOSLab, SatP_Data>::reset(Writer&)
{
    satp_count = 0;
}

template <>
void UserCmd<EOSLab, SatP_Data>::execute(Writer& out)
{
    pressure_search(*this, *owner, out, "Saturation Pressure Calculation", "saturation pressure calculation",
                    ++satp_count, temperature,
                    [](PVTCell& cell) { cell.saturation_pressure(1, nullptr, SatFrom::estimate); });
}

template <>
void UserCmd<EOSLab, DewP_Data>::parse(Reader& in, const std::string&)
{
    parse_temperature(in, temperature);
}

template <>
void UserCmd<EOSLab, DewP_Data>::reset(Writer&)
{
    dewp_count = 0;
}

template <>
void UserCmd<EOSLab, DewP_Data>::execute(Writer& out)
{
    pressure_search(*this, *owner, out, "Dew-Point Pressure Calculation", "dew-point pressure calculation",
                    ++dewp_count, temperature, [](PVTCell& cell) { cell.dew_point_pressure(SatFrom::estimate); });
}

template <>
void UserCmd<EOSLab, VapP_Data>::parse(Reader& in, const std::string&)
{
    parse_temperature(in, temperature);
}

template <>
void UserCmd<EOSLab, VapP_Data>::reset(Writer&)
{
    vapp_count = 0;
}

template <>
void UserCmd<EOSLab, VapP_Data>::execute(Writer& out)
{
    pressure_search(*this, *owner, out, "Vapor Pressure Calculation", "vapor pressure calculation", ++vapp_count,
                    temperature, [](PVTCell& cell) { cell.vapor_pressure(); });
}

template <>
void UserCmd<EOSLab, ConP_Data>::parse(Reader& in, const std::string&)
{
    parse_temperature(in, temperature);
}

template <>
void UserCmd<EOSLab, ConP_Data>::reset(Writer&)
{
    conp_count = 0;
}

template <>
void UserCmd<EOSLab, ConP_Data>::execute(Writer& out)
{
    pressure_search(*this, *owner, out, "Convergence Pressure Calculation", "convergence pressure calculation",
                    ++conp_count, temperature, [](PVTCell& cell) { cell.convergence_pressure(); });
}

template <>
void UserCmd<EOSLab, Gibbs_Data>::parse(Reader& in, const std::string&)
{
    parse_steps(in, steps);
}

template <>
void UserCmd<EOSLab, Gibbs_Data>::reset(Writer&)
{
    gibbs_count = 0;
}

template <>
void UserCmd<EOSLab, Gibbs_Data>::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Gibbs Energy Calculation", "Gibbs energy calculation", ++gibbs_count, 2);
    owner->check_default_temperature();
    const PtrTo<Tank> injection = owner->inj;
    if (injection) owner->cell().gibbs_table(out.results(), section.title(), *injection, steps);
    section.close();
}

template <>
void UserCmd<EOSLab, Tangent_Data>::parse(Reader& in, const std::string&)
{
    parse_steps(in, steps);
}

template <>
void UserCmd<EOSLab, Tangent_Data>::reset(Writer&)
{
    tangent_count = 0;
}

template <>
void UserCmd<EOSLab, Tangent_Data>::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Tangent Distance Calculation", "tangent distance calculation",
                        ++tangent_count, 2);
    owner->check_default_temperature();
    const PtrTo<Tank> injection = owner->inj;
    if (injection) owner->cell().tangent_table(out.results(), section.title(), *injection, steps);
    section.close();
}

template <>
void UserCmd<EOSLab, TCrit_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<EOSLab, TCrit_Data>::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Pseudo-Critical Temperature Calculation",
                        "pseudo-critical temperature calculation", 0, 1);
    owner->cell().critical_temperature();
    section.close();
}

template <>
void UserCmd<EOSLab, TcAve_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<EOSLab, TcAve_Data>::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Average Critical Temperature Calculation",
                        "average critical temperature calculation", 0, 1);
    owner->cell().average_critical_temperature();
    section.close();
}

}  // namespace torquinal
