#pragma once

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/ptr_to.h"
#include "equil/tpz_set.h"
#include "table/row.h"
#include "units/units.h"

namespace torquinal {

class Charzation;
class Collector;
struct OutputList;
class OutStage;
class Process;
class PVTCell;
class Writer;
class ErrorList;

/// Saturation kinds of a black-oil point, in table order.
enum PsatKind : int { PSAT_BUBBLE = 0, PSAT_NONE = 1, PSAT_DEW = 2 };
/// Which side of a gas entry's saturation pressure its undersaturated points lie on.
enum UndersatSide : int { SIDE_ABOVE = 0, SIDE_BOTH = 1, SIDE_BELOW = 2 };
/// "BP", "N/A", "DP".
const char* psat_kind_label(int kind);

/// A value that was calculated: finite, neither the missing nor the failed marker.
inline bool is_calculated(double v) { return std::isfinite(v) && !is_missing(v) && !is_failed(v); }
/// `v` when it was calculated, else the missing value: a table never holds inf or NaN.
inline double calculated_or_missing(double v) { return is_calculated(v) ? v : kMissing; }
/// A value (SI) in `unit` (unconverted without one); missing when the value is missing or not
/// finite, or when it is beyond the range of the arithmetic in that unit.
double shown_in(double si, const Units* unit);

/// x clearly exceeds y under the relative tolerance t: (1 - t) x > (1 + t) y.
inline bool exceeds_relative(double t, double y, double x) { return (1.0 - t) * x > (1.0 + t) * y; }
inline constexpr double kBlackOilTolerance = 1e-4;

/// The unit slots of a black-oil table; empty slots are completed from the families'
/// current units when the table is generated.
struct BO_UnitSet {
    Units* depth = nullptr;
    Units* temperature = nullptr;
    Units* pressure = nullptr;
    Units* table_pressure = nullptr;
    Units* rs = nullptr;
    Units* bo = nullptr;
    Units* inv_bo = nullptr;
    Units* rv = nullptr;
    Units* bg = nullptr;
    Units* inv_bg = nullptr;
    Units* density = nullptr;
    Units* viscosity = nullptr;
    Units* ift = nullptr;

    void set_metric();
    void set_field();
    void set_lab();
    void complete();
};

enum UnitSetKind : int { UNITS_UNDEF = 0, UNITS_METRIC = 1, UNITS_FIELD = 2, UNITS_LAB = 3 };

/// Two standard conditions whose molar volumes lie within this relative difference count as
/// the same: 14.696 psia, the customary standard pressure of the field units, is 1 atm within
/// it (3.5e-6).
inline constexpr double kStandardVolumeTolerance = 1e-5;

/// The note for a table whose standard gas volumes are not counted at the standard conditions
/// set by "STP": those of its field units (Mscf/stb, stb/Mscf, rb/Mscf) stay at 60 F and 1 atm
/// (14.696 psia), while the metric ones, which the experiments show, follow "STP". None when
/// the table's Rs, Rv and Bg units all follow "STP" (the metric ones), or when "STP" is 60 F
/// and 1 atm within kStandardVolumeTolerance.
std::vector<std::string> field_standard_conditions_note(const BO_UnitSet& units);

/// An ordered set of pressures (Pa or a display unit) in which values within the relative
/// tolerance of a present one are not added: the first of several close values stays.
class PressureSet {
public:
    explicit PressureSet(double tolerance = kBlackOilTolerance) : tolerance_(tolerance) {}
    /// Position of the value (or of the nearest close one present) and whether it was added.
    std::pair<std::size_t, bool> insert(double value);
    const std::vector<double>& values() const { return values_; }
    bool empty() const { return values_.empty(); }
    void clear() { values_.clear(); }

private:
    double tolerance_;
    std::vector<double> values_;   // ascending
};

/// One black-oil point (SI units); every double missing until set. A row of the plots' tables.
struct BO_Props : Row {
    virtual ~BO_Props() = default;
    double psat = kMissing;
    double eos_density = kMissing;
    double bo_density = kMissing;
    double ratio = kMissing;     ///< Rs (oil) or Rv (gas)
    double fvf = kMissing;       ///< Bo or Bg
    double inv_fvf = kMissing;   ///< 1/Bo or 1/Bg
    double viscosity = kMissing;
    int index = 0;
    int kind = PSAT_NONE;
    int undersat_side = SIDE_ABOVE;
};

/// One saturated entry: a collected state at its saturation pressure with the products of
/// the surface process run on it, and its points at the table pressures.
struct BO_Entry : BO_Props {
    /// Builds the entry from the cell as it stands and the products of the run just made.
    BO_Entry(const std::string& state_name, PVTCell& cell, const OutStage* oil, const OutStage* gas);
    ~BO_Entry() override = default;

    /// One point per pressure (SI, ascending), the state re-flashed at each.
    void add_undersaturated_points(PVTCell& cell, const std::vector<double>& pressures, double oil_surface_density,
                                   double gas_surface_density);

    std::string name;
    TPzSet state;
    UnitValue ift;
    UnitValue oil_temperature;
    UnitValue oil_pressure;
    UnitValue gas_temperature;
    UnitValue gas_pressure;
    double oil_moles = 0.0;
    double oil_mw = 0.0;
    double oil_density = 0.0;
    double gas_moles = 0.0;
    double gas_mw = 0.0;
    double gas_density = 0.0;
    std::vector<double> oil_composition;
    std::vector<double> gas_composition;
    std::vector<BO_Props> undersat_points;
};

/// Oils first (ascending Psat, then Rs), then entries without a saturation pressure, then
/// gases (ascending Psat, then descending Rv).
bool entry_order(const BO_Entry& a, const BO_Entry& b);

/// The saturated entries in `entry_order`; an entry equivalent to a present one is dropped.
class BO_EntrySet {
public:
    /// True when added.
    bool insert(const DynPtr<BO_Entry>& entry);
    const std::vector<DynPtr<BO_Entry>>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<DynPtr<BO_Entry>> entries_;
};

/// The least-squares surface oil and gas densities (kg/m3); sets every entry's bo_density.
std::pair<double, double> fit_surface_densities(const BO_EntrySet& entries);
/// Sides of the gas entries (acceptance order) around their Rv turning points; the number
/// of turning points.
int classify_gas_entries(const std::vector<BO_Entry*>& gases);

/// Direction changes of the entries' properties and the flags they raise.
struct BO_Monotonicity {
    struct Counter {
        Counter(double start, double initial_direction) : previous(start), direction(initial_direction) {}
        double previous;
        double direction;
        int changes = 0;
        /// The pressures (Pa) of the records at which the direction turns (the value fed
        /// before each change, the one out of line with the records either side of it).
        std::vector<double> where;
        double previous_pressure = 0.0;
        void feed(double value);
        void feed(double value, double pressure);
    };
    Counter rs{0.0, 1.0};
    Counter bo{0.0, 1.0};
    Counter rv{0.0, -1.0};
    Counter inv_bg{0.0, 1.0};
    int turning_points = 0;

    BO_Monotonicity();
    void feed(const BO_Entry& entry);
    bool oil_changes() const { return rs.changes > 0 || bo.changes > 0; }
    bool oil_conflict() const { return rs.changes > 2 || bo.changes > 2; }
    bool gas_conflict() const { return turning_points > 1 || rv.changes > 3 || inv_bg.changes > 2; }
    /// The warnings and errors of a questionable or conflicting collection; `bot_path` names
    /// the table file when one is open.
    void diagnose(ErrorList& errors, const std::string& collector, const std::string& bot_path) const;
};

/// A table pressure (Pa) typed for the table that is not one of its own: `kept` stands for it.
struct BO_PressureChange {
    double typed;
    double kept;
};

/// The result of one table's generation.
struct BlackOilTable {
    BO_EntrySet entries;
    std::vector<double> table_pressures;   ///< Pa, ascending
    /// Typed pressures within the tolerance of a saturation pressure: the points were computed
    /// at the saturation pressure, so that every row of a record stands at its own pressure.
    std::vector<BO_PressureChange> moved_pressures;
    /// Typed pressures within the tolerance of another table pressure (not a saturation pressure).
    std::vector<BO_PressureChange> dropped_pressures;
    double oil_surface_density = 0.0;
    /// kg per m3 of gas at 60 F and 1 atm, the standard volume the ratios are held in.
    double gas_surface_density = 0.0;
    BO_Monotonicity checks;
    const OutStage* oil = nullptr;
    const OutStage* gas = nullptr;
};

/// The surface gas density (SI) per standard volume of `gas_ratio`, the unit of the table's
/// Rs: with Rs, Rv and Bg in that unit system the density identities of the black-oil model
/// hold as printed (rho_o = (rho_os + Rs rho_gs) / Bo), whatever "STP" says.
double gas_surface_density_per(const BlackOilTable& table, const Units* gas_ratio);

/// The heading block of an Eclipse or Sensor property table after its first rule: the title
/// line (`title` centred on column 31 after `title_start`), the rule again, the headings and their
/// units centred on columns 10, 24, 38, 52 after their starts, and the dashes under them.
/// Comment lines start with `unit_start` ("--" or "c ").
void write_property_heading(const OutputList& list, const std::string& rule, const std::string& title_start,
                            const std::string& title, const std::string& head_start, const std::string& unit_start,
                            const std::array<std::string, 4>& heads, const std::array<std::string, 4>& units);
/// Appends `text` to `line` centred on column `centre` (columns from 0), or after one blank
/// when the line is already too long for that.
void append_centered(const std::string& text, std::string& line, int centre);
/// A row of a PVTO or PVTG table: a point and the entry whose state it was computed from.
struct BO_Row {
    const BO_Props* point = nullptr;
    const BO_Entry* entry = nullptr;
};
/// A record of a PVTO or PVTG table: its saturated row first.
using BO_Record = std::vector<BO_Row>;

/// The PVTO rows: oil entries and their points above their bubble point, by ascending Rs,
/// then pressure; equivalent rows once.
std::vector<BO_Row> collect_oil_points(const BO_EntrySet& entries);

/// The PVTG records as a simulator reads them: the first row of a record is the gas saturated
/// at the record's pressure, which gives the saturated Rv between records; the others are
/// leaner gases at that pressure.
struct BO_GasRecords {
    std::vector<BO_Record> records;
    /// Table pressures (Pa) below the highest dew point at which no collected gas is
    /// saturated: their rows have no record to stand in.
    std::vector<double> without_record;
    /// Rows left out because their Rv clearly exceeds that of the record's saturated gas.
    std::vector<BO_Row> richer;
    /// The gas of the highest dew point, and the table pressures (Pa) above it whose records
    /// it heads, flashed there.
    const BO_Entry* top = nullptr;
    std::vector<double> above_top;
};
/// A record at every table pressure at which a collected gas is saturated (within the
/// tolerance; that gas first) and at every table pressure above the highest dew point (the gas
/// of that dew point first); then, by falling Rv, the points at the record's pressure that
/// the sides of the gas entries select and those of entries without a saturation pressure.
/// Every row but a saturated gas's own stands at the record's pressure: `table_pressures`
/// are those the entries' points were computed at.
BO_GasRecords collect_gas_records(const BO_EntrySet& entries, const std::vector<double>& table_pressures);

/// What the Eclipse and Sensor sections name besides the table.
struct BO_FileSource {
    const BO_UnitSet* units = nullptr;
    int unit_set = UNITS_UNDEF;
    std::string bot_name;     ///< the tab-separated file's name, without folder
    std::string collector;
    std::string process;
    const Charzation* reservoir = nullptr;
};
/// The lines naming the table's origin (".bot" file, collector, process, the three
/// characterisations), each after a line break and `prefix`.
std::string source_lines(const std::string& prefix, const BO_FileSource& source, const BlackOilTable& table);
/// "150 bar": a pressure (Pa) in `unit` with six significant digits, and the unit's label.
std::string pressure_text(double pressure, const Units* unit);
/// "a, b and c"; a long list goes on over lines of about 80 characters, each broken after a comma.
std::string joined_list(const std::vector<std::string>& items);
/// The error of a row left out of `table` because a value of the state could not be
/// calculated at `pressure` (Pa; shown in `unit`).
std::string missing_value_message(const std::string& state, double pressure, const Units* unit, const char* table);

/// Appends one section (header, units line, DENSITY, PVTO, PVTG) to the Eclipse list; the
/// checks of the two tables go to `errors`. Nothing when the list is inactive.
void write_eclipse_file(const OutputList& list, const BO_FileSource& source, const BlackOilTable& table,
                        ErrorList& errors);
/// The lines of the note on the PVTG records above the highest dew point of the collected
/// gases (where they stand and which gas heads them); none when there are none. Pressures in
/// `unit`.
std::vector<std::string> records_above_dew_points_note(const BlackOilTable& table, const std::string& collector,
                                                       const Units* unit);
/// Appends one "PVTBO" table (fixed field units) to the Sensor list: the oils and gases
/// paired by saturation pressure, the pressure list, the saturated, oil and gas tables. The
/// pairing's and the trends' messages go to `errors`. Nothing when the list is inactive.
void write_sensor_file(const OutputList& list, const BO_FileSource& source, const BlackOilTable& table,
                       ErrorList& errors);

/// The two data blocks and seven gnuplot figures of a table (Rs, Bo, Rv, 1/Bg, viscosities,
/// densities, Rs with 1/Rv), with LaTeX figure lines when LaTeX is on; nothing unless plotting
/// is on. `number` numbers the figures' base name, `id` titles them.
void write_black_oil_plots(Writer& out, const BlackOilTable& table, const BO_UnitSet& units, const std::string& id,
                           int number);

/// The generation kernel: every state of the collector brought to its saturation point on
/// the laboratory's cell, the process run silently on it, entries, table pressures (the
/// user's `pressures`, SI), fits and undersaturated points. Messages go to the cell's error
/// list. The caller keeps and restores the laboratory's state.
void generate_black_oil_table(BlackOilTable& table, const Collector& collector, Process& process, PVTCell& cell,
                              Writer& out, const std::vector<double>& pressures);

}  // namespace torquinal
