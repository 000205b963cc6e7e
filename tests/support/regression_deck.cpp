/*
 * Carries out the TESTSATP command, which turns a measured saturation pressure into a residual:
 * parse stores temperature and pressure with their units, and execute solves the laboratory's cell
 * at that temperature and hands both pressures over for comparison. The section number comes from
 * a counter that the command's executions share and that reset clears.
 */
#include "support/regression_deck.h"

#include "io/reader.h"
#include "lab/calc_section.h"
#include "units/unit_catalogue.h"
#include "units/unit_reading.h"

namespace torquinal {

namespace {

const RegisterKey<EOSLab, TestSatP_Data> test_satp_key{"TESTSATP"};

int test_satp_count = 0;

UnitValue read_value(Reader& in, Quantity quantity)
{
    double number = 0.0;
    in.read_double(number);
    return UnitValue(number, read_unit(in, &unit_family(quantity)));
}

}  // namespace

template <>
void UserCmd<EOSLab, TestSatP_Data>::parse(Reader& in, const std::string&)
{
    temperature = read_value(in, Quantity::temperature);
    measured = read_value(in, Quantity::pressure);
}

template <>
void UserCmd<EOSLab, TestSatP_Data>::reset(Writer&)
{
    // execute increments before use, so the next section is number 1 again.
    test_satp_count = 0;
}

template <>
void UserCmd<EOSLab, TestSatP_Data>::execute(Writer& out)
{
    CalcSection section(*this, *owner, out, "Saturation Pressure Calculation", "saturation pressure calculation",
                        ++test_satp_count, 1);
    PVTCell& cell = owner->cell();
    cell.set_temperature(temperature);
    cell.saturation_pressure(1);
    UnitValue calculated = cell.pressure;
    owner->compare_measurement(out.results(), "Saturation Pressure", "Saturation Pressure", measured, calculated,
                               measured.value, 1.0);
    section.close();
}

}  // namespace torquinal
