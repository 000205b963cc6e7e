#pragma once

#include <string>
#include <vector>

#include "envelope/env_col.h"
#include "io/output_list.h"
#include "table/table.h"
#include "units/units.h"

namespace torquinal {

class AnyColumn;
class Envelope;
class Writer;

/// The pieces that the pressure-temperature and pressure-composition envelope outputs share.
namespace env_output {

/// A special point of an envelope: kind 0 critical point, 1 phase inversion, 2 incipient
/// phase change; `where` is the temperature or the composition of the point.
struct SpecialPoint {
    UnitValue where;
    UnitValue pressure;
    int kind = 0;
};

/// "Critical Point: ", "Phase Inversion: " and "Incipient Phase Change: " by kind.
const char* special_text(int kind);

/// One line per special point: its kind's text, where it lies and its pressure.
void write_special_points(const OutputList& results, const std::vector<SpecialPoint>& special);

/// The displayed value with six significant digits, a blank and the unit's label.
std::string shown(const UnitValue& value);

/// A finite value, else the missing value (an empty cell).
double finite_or_missing(double x);

/// The top of a pressure axis as a round number in scientific notation: the displayed value
/// rounded up to 1, 1.2, a half-integer up to 5, or an integer, times a power of ten.
std::string nice_axis_top(double shown_value);

/// The longest display label of a column's heading.
std::string column_label(const AnyColumn& column);

/// " (unit)" when the unit has a label, else nothing.
std::string unit_part(const Units* unit);

/// The start of an envelope's figures in the gnuplot script: the script's output list, the
/// figures' file stem ("<prefix>Env_NNN") and whether LaTeX figure lines follow.
struct PlotStart {
    OutputList script;
    std::string base;
    bool latex = false;
};

/// Opens the gnuplot script (and the LaTeX files when LaTeX is on), writes the figure title
/// and, for one file per experiment without LaTeX, the output file; false when there is no
/// script to write to.
bool begin_plot(Writer& out, const std::string& title_text, int number, int group_mode, PlotStart& start);

/// A named data block of the script: the header line, the table's plot data, "END".
void write_data_block(const OutputList& script, const char* header, Table& data);

/// The phases' columns of point i of an envelope at pressure p and temperature t (both SI):
/// liquid fraction, Z-factors, molecular weights, densities, K-value ratio and phase code.
void set_phase_columns(EnvRow& row, const Envelope& env, std::size_t i, double p, double t);

/// The bubble-point or dew-point copy of an envelope table being filled: rows placed one
/// after the other, a gap row before a row that follows a point left out.
class PlotPart {
public:
    PlotPart(Table& table, const EnvRow& gap) : table_(&table), gap_(&gap) {}
    /// Places the row when `into`; otherwise remembers that the previous point was left out.
    void place(const EnvRow& row, bool into);
    /// The next row placed is preceded by a gap row.
    void break_line() { previous_ = false; }

private:
    Table* table_;
    const EnvRow* gap_;
    std::size_t next_ = 0;
    bool previous_ = false;
};

/// Places the row of a point with liquid fraction x in the bubble-point copy (x >= 0.45) and
/// in the dew-point copy (x <= 0.55); near the critical point it stands in both.
void place_by_liquid_fraction(PlotPart& bubble, PlotPart& dew, const EnvRow& row, double x);

}  // namespace env_output

}  // namespace torquinal
