#include <array>
#include <utility>

#include "equil/pvt_cell.h"
#include "expt/pvtz_expa.h"
#include "lab/eos_lab.h"

namespace torquinal {

namespace {

// The saturation columns, in the order of the before- and after-removal members: four
// pressures, then four temperatures.

struct Condition {
    double ExptData::*before;
    double ExptData::*after;
    StageSearch search;
    bool temperature;
};

constexpr std::array<Condition, 8> kConditions{{
    {&ExptData::sat_pressure_1, &ExptData::sat_pressure_2, StageSearch::saturation, false},
    {&ExptData::dew_pressure_1, &ExptData::dew_pressure_2, StageSearch::dew_point, false},
    {&ExptData::vap_pressure_1, &ExptData::vap_pressure_2, StageSearch::vapor, false},
    {&ExptData::con_pressure_1, &ExptData::con_pressure_2, StageSearch::convergence, false},
    {&ExptData::sat_temperature_1, &ExptData::sat_temperature_2, StageSearch::saturation, true},
    {&ExptData::bub_temperature_1, &ExptData::bub_temperature_2, StageSearch::saturation, true},
    {&ExptData::vap_temperature_1, &ExptData::vap_temperature_2, StageSearch::vapor, true},
    {&ExptData::con_temperature_1, &ExptData::con_temperature_2, StageSearch::convergence, true},
}};

}  // namespace

// The pressure of the search at the cell's temperature; true when one was found.
bool stage_search_pressure(PVTCell& cell, StageSearch search, SatFrom from)
{
    switch (search) {
    case StageSearch::saturation:
        return cell.saturation_pressure(1, nullptr, from);
    case StageSearch::dew_point:
        return cell.dew_point_pressure(from);
    case StageSearch::vapor:
        cell.vapor_pressure();
        return cell.errors().successful() && cell.vapor.root_kind > 1 && cell.pressure.value > 0.0;
    case StageSearch::convergence:
        return cell.convergence_pressure() && cell.pressure.value > 0.0;
    }
    return false;
}

// The temperature at which the search gives the cell's pressure, from the cell's temperature.
// The cell's conditions are put back: the column reports the temperature, the stage stays.
double stage_search_temperature(PVTCell& cell, StageSearch search)
{
    const UnitValue temperature = cell.temperature;
    const UnitValue pressure = cell.pressure;
    static constexpr PVTCell::TemperatureSearch kinds[] = {
        PVTCell::TemperatureSearch::saturation, PVTCell::TemperatureSearch::dew_point,
        PVTCell::TemperatureSearch::vapor, PVTCell::TemperatureSearch::convergence};
    const bool found = cell.temperature_at_pressure(kinds[static_cast<int>(search)]);
    const double result = found ? cell.temperature.value : kFailed;
    cell.temperature = temperature;
    cell.pressure = pressure;
    return result;
}

// The start of a stage column's search. The dew-point column is the lower dew point, as the
// DEWP command gives it, wherever the stage sits: a search from the stage pressure can end on
// another branch (the liquid-liquid boundary far above a CO2-rich feed's dew point). The
// saturation column follows the experiment's own previous saturation point where the row
// leaves its pressure to the search (a swelling run at each swollen fluid's saturation
// pressure); from a pressure the row gives, or one an earlier command left as the reference,
// it starts at its estimate: a search from far above the saturation point can fail where the
// point exists.
SatFrom PVTzEXPA::stage_saturation_start(const ExptData& row) const
{
    return chained_pressure_ && is_missing(row.pressure) ? SatFrom::cell_pressure : SatFrom::estimate;
}

namespace {

SatFrom column_start(StageSearch search, SatFrom saturation)
{
    return search == StageSearch::dew_point ? SatFrom::estimate : saturation;
}

}  // namespace

bool PVTzEXPA::saturation_before(EOSLab& lab, ExptData& row, const ExptData& positions)
{
    PVTCell& cell = lab.cell();
    row_pressure_given_ = !is_missing(row.pressure);
    // The requested conditions in the order of their columns.
    std::array<const Condition*, kConditions.size()> order{};
    std::size_t count = 0;
    for (const Condition& c : kConditions)
        if (ExptData::requested(positions.*c.before)) order[count++] = &c;
    // At most eight: an insertion by column position.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && positions.*order[j]->before < positions.*order[j - 1]->before; --j)
            std::swap(order[j], order[j - 1]);

    bool at_stage = false;
    for (std::size_t k = 0; k < count; ++k) {
        const Condition& c = *order[k];
        if (c.temperature) {
            row.*c.before = stage_search_temperature(cell, c.search);
            at_stage = false;
            continue;
        }
        const UnitValue previous = cell.pressure;
        const bool found = stage_search_pressure(cell, c.search, column_start(c.search, stage_saturation_start(row)));
        row.*c.before = found ? cell.pressure.value : kFailed;
        if (!found) {
            // No saturation point: the stage keeps the pressure it had.
            cell.pressure = previous;
            at_stage = false;
        } else if (!is_missing(row.pressure)) {
            at_stage = cell.pressure.value == row.pressure;
            cell.pressure = previous;
            cell.pressure.value = row.pressure;
        } else {
            // The row left its pressure to the calculation: the stage is the saturation point.
            row.pressure = cell.pressure.value;
            at_stage = true;
        }
    }
    return at_stage;
}

void PVTzEXPA::saturation_after(EOSLab& lab, ExptData& row, const ExptData& positions)
{
    PVTCell& cell = lab.cell();
    for (const Condition& c : kConditions) {
        if (!ExptData::requested(positions.*c.after)) continue;
        if (c.temperature) {
            row.*c.after = stage_search_temperature(cell, c.search);
            continue;
        }
        const UnitValue previous = cell.pressure;
        const SatFrom from = chained_pressure_ && !row_pressure_given_ ? SatFrom::cell_pressure : SatFrom::estimate;
        row.*c.after =
            stage_search_pressure(cell, c.search, column_start(c.search, from)) ? cell.pressure.value : kFailed;
        cell.pressure = previous;
    }
}

}  // namespace torquinal
