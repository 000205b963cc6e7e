#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fluid/charzation.h"
#include "io/error_list.h"
#include "io/file.h"
#include "io/output_list.h"
#include "process/black_oil.h"
#include "process/process.h"
#include "units/unit_catalogue.h"

namespace torquinal {

namespace {

// a precedes b by the relative tolerance.
bool before(double a, double b) { return exceeds_relative(kBlackOilTolerance, a, b); }

// Sorted insertion without equivalent duplicates under `less`: the first of equivalent rows stays.
template <class Less>
void insert_row(std::vector<BO_Row>& rows, const BO_Row& row, Less less)
{
    const auto at = std::lower_bound(rows.begin(), rows.end(), row, less);
    if (at != rows.end() && !less(row, *at)) return;
    rows.insert(at, row);
}

bool oil_less(const BO_Row& a, const BO_Row& b)
{
    if (before(a.point->ratio, b.point->ratio)) return true;
    if (before(b.point->ratio, a.point->ratio)) return false;
    return before(a.point->psat, b.point->psat);
}

// Falling Rv.
bool richer(const BO_Row& a, const BO_Row& b) { return before(b.point->ratio, a.point->ratio); }

// The index of the table pressure nearest `p` among those within the tolerance of it (a dew
// point may lie within the tolerance of two table pressures that are not within it of each
// other); the number of pressures when none is.
std::size_t record_index(double p, const std::vector<double>& table_pressures)
{
    const auto at = std::lower_bound(table_pressures.begin(), table_pressures.end(), p);
    std::size_t nearest = table_pressures.size();
    double gap = HUGE_VAL;
    for (auto it = at == table_pressures.begin() ? at : at - 1; it != table_pressures.end() && it <= at; ++it) {
        if (before(p, *it) || before(*it, p) || std::fabs(*it - p) >= gap) continue;
        nearest = std::size_t(it - table_pressures.begin());
        gap = std::fabs(*it - p);
    }
    return nearest;
}

// A value of a written row (calculated_rows has checked that it can be shown).
std::string number(double si, const Units* unit, int width)
{
    char text[40];
    std::snprintf(text, sizeof text, "%*.4e", width, shown_in(si, unit));
    return text;
}

std::string general(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

const std::string& label_of(const Units* unit)
{
    static const std::string none;
    return unit != nullptr ? unit->label() : none;
}

// The columns of a PVTO or PVTG table (the record's key first), and how each must move as
// written for a simulator to read the table: the key rises from record to record; within a
// record each other column rises (+1), falls (-1) or is free (0) from row to row.
struct TableLayout {
    const char* name;  // "PVTO table"
    std::array<double BO_Props::*, 4> fields;
    std::array<const Units*, 4> units;
    std::array<const char*, 4> heads;
    std::array<int, 4> order;
};

// A row as the file holds it: the texts of its four values (the key only in the first row of
// a record) and the numbers a reader takes them for (of the key and the ordered columns).
struct WrittenRow {
    BO_Row row;
    std::array<std::string, 4> text;
    std::array<double, 4> value;
};
using Record = std::vector<WrittenRow>;

WrittenRow written_row(const BO_Row& row, const TableLayout& layout, bool first)
{
    WrittenRow w{row, {}, {}};
    for (std::size_t c = first ? 0 : 1; c < 4; ++c) {
        w.text[c] = number(row.point->*layout.fields[c], layout.units[c], c == 0 ? 15 : 14);
        if (c == 0 || layout.order[c] != 0) w.value[c] = std::strtod(w.text[c].c_str(), nullptr);
    }
    return w;
}

std::vector<Record> written_records(const std::vector<BO_Record>& records, const TableLayout& layout)
{
    std::vector<Record> written;
    written.reserve(records.size());
    for (const BO_Record& record : records) {
        written.emplace_back();
        written.back().reserve(record.size());
        for (std::size_t i = 0; i < record.size(); ++i) written.back().push_back(written_row(record[i], layout, i == 0));
    }
    return written;
}

bool moves(int order, double from, double to)
{
    return order > 0 ? to > from : to < from;
}

// What the file's reader would refuse in a table as written, and the rows left out of it.
struct TableCheck {
    struct Breach {
        int count = 0;
        BO_Row first;
    };
    // Rows of one state in one record left out because a column could not be told apart.
    struct LeftOut {
        std::size_t record;
        const BO_Entry* owner;
        std::size_t column;
        std::vector<double> pressures;
    };
    std::array<Breach, 4> breaches;  // by column: the key across records, the others within them
    std::vector<LeftOut> left_out;
    void breach(std::size_t column, const BO_Row& row)
    {
        if (breaches[column].count++ == 0) breaches[column].first = row;
    }
};

// Leaves out each row of a record whose value in a column that must move is, as written, the
// value of the row kept before it: the reader could not tell the two apart and would refuse
// the pair. A column that still moves the wrong way is a breach.
TableCheck keep_distinct_rows(std::vector<Record>& records, const TableLayout& layout)
{
    TableCheck check;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r > 0 && !moves(layout.order[0], records[r - 1].front().value[0], records[r].front().value[0]))
            check.breach(0, records[r].front().row);
        Record kept;
        kept.reserve(records[r].size());
        for (WrittenRow& w : records[r]) {
            std::size_t same = 0;
            for (std::size_t c = 1; c < 4 && !kept.empty() && same == 0; ++c)
                if (layout.order[c] != 0 && w.value[c] == kept.back().value[c]) same = c;
            if (same == 0) {
                for (std::size_t c = 1; c < 4 && !kept.empty(); ++c)
                    if (layout.order[c] != 0 && !moves(layout.order[c], kept.back().value[c], w.value[c]))
                        check.breach(c, w.row);
                kept.push_back(std::move(w));
                continue;
            }
            const BO_Entry* owner = w.row.entry;
            if (check.left_out.empty() || check.left_out.back().record != r || check.left_out.back().owner != owner ||
                check.left_out.back().column != same)
                check.left_out.push_back({r, owner, same, {}});
            check.left_out.back().pressures.push_back(w.row.point->psat);
        }
        records[r] = std::move(kept);
    }
    return check;
}

std::string state_name(const BO_Entry* entry)
{
    return entry != nullptr ? entry->name : std::string();
}

// "150, 725.189 and 1015.26 psia"
std::string pressure_list(const std::vector<double>& pressures, const Units* unit)
{
    std::vector<std::string> items;
    for (std::size_t i = 0; i < pressures.size(); ++i)
        items.push_back(i + 1 == pressures.size() ? pressure_text(pressures[i], unit)
                                                  : general(unit != nullptr ? unit->from_si(pressures[i]) : pressures[i]));
    return joined_list(items);
}

// The warnings of rows of one state left out of a table, grouped by state in turn: "The row of
// state "X" at P was left out of the PVTG table:\n<why>" or "Rows of state "X" were left out
// of the PVTG table: <why of each>; at P1 and P2".
void report_left_out(const std::string& state, const std::vector<double>& pressures, const std::string& table,
                     const std::string& why_one, const std::string& why_each, const Units* unit, ErrorList& errors)
{
    const std::string name = "\"" + state + "\"";
    if (pressures.size() == 1)
        errors.add_warning("The row of state " + name + " at " + pressure_list(pressures, unit) +
                           " was left out of the " + table + ":\n" + why_one);
    else
        errors.add_warning("Rows of state " + name + " were left out of the " + table + ": " + why_each + "; at " +
                           pressure_list(pressures, unit));
}

// The notes of the left-out rows, and an error for each kind of breach and for a last record
// without an undersaturated row, which the reader refuses as well.
void report_table_check(const TableCheck& check, const std::vector<Record>& records, const TableLayout& layout,
                        const Units* unit, ErrorList& errors)
{
    const std::string table = layout.name;
    for (const TableCheck::LeftOut& out : check.left_out) {
        const std::string head = layout.heads[out.column];
        report_left_out(state_name(out.owner), out.pressures, table,
                        "as written, its " + head + " equals that of the row before it",
                        "as written, the " + head + " of each\nequals that of the row before it", unit, errors);
    }
    const std::string refused = ";\na simulator will not read the " + table;
    for (std::size_t c = 0; c < 4; ++c) {
        const TableCheck::Breach& b = check.breaches[c];
        if (b.count == 0) continue;
        errors.add_error(std::string("As written, ") + layout.heads[c] + " does not " +
                         (layout.order[c] > 0 ? "rise" : "fall") +
                         (c == 0 ? " from record to record" : " from row to row of a record") + " of the " + table +
                         "\n(" + std::to_string(b.count) + (b.count > 1 ? " times" : " time") + ", first at " +
                         pressure_text(b.first.point->psat, unit) + ", state \"" + state_name(b.first.entry) +
                         "\")" + refused);
    }
    if (records.size() >= 2 && records.back().size() < 2)
        errors.add_error("The last record of the " + table + " (state \"" +
                         state_name(records.back().front().row.entry) + "\") holds no undersaturated row" + refused);
}

// The records: "    /" ends each and a blank line separates them; the key stands in the first
// row of each.
void write_records(const OutputList& list, const std::vector<Record>& records)
{
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r > 0) write_plain_line(list, "");
        for (std::size_t i = 0; i < records[r].size(); ++i) {
            const WrittenRow& w = records[r][i];
            std::string line = i == 0 ? w.text[0] : std::string(15, ' ');
            for (std::size_t c = 1; c < 4; ++c) line += w.text[c];
            if (i + 1 == records[r].size()) line += "    /";
            write_plain_line(list, line);
        }
    }
}

// Writes one table's records, left-out rows and breaches reported; the number of records.
int write_table(const OutputList& list, const std::vector<BO_Record>& records, const TableLayout& layout,
                const Units* unit, ErrorList& errors)
{
    std::vector<Record> written = written_records(records, layout);
    const TableCheck check = keep_distinct_rows(written, layout);
    write_records(list, written);
    report_table_check(check, written, layout, unit, errors);
    return int(written.size());
}

// A row whose values were all calculated and can be shown in their units.
bool shown(const BO_Row& row, const TableLayout& layout)
{
    for (std::size_t c = 0; c < 4; ++c)
        if (is_missing(shown_in(row.point->*layout.fields[c], layout.units[c]))) return false;
    return true;
}

// The rows that can be shown; each other row is left out with an error.
std::vector<BO_Row> calculated_rows(const std::vector<BO_Row>& rows, const TableLayout& layout, const Units* unit,
                                    ErrorList& errors)
{
    std::vector<BO_Row> kept;
    kept.reserve(rows.size());
    for (const BO_Row& row : rows) {
        if (shown(row, layout)) kept.push_back(row);
        else errors.add_error(missing_value_message(state_name(row.entry), row.point->psat, unit, layout.name));
    }
    return kept;
}

// The PVTO records: a row whose Rs clearly exceeds the current record's starts a record when
// it is an oil's saturated row; the points of a higher Rs without their oil are not written.
// `start` sees the first row of each record.
template <class Start>
std::vector<BO_Record> oil_records(const std::vector<BO_Row>& rows, Start start)
{
    std::vector<BO_Record> records;
    double current = -1.0;
    for (const BO_Row& row : rows) {
        if (before(current, row.point->ratio)) {
            if (row.point != row.entry) continue;
            current = row.point->ratio;
            records.emplace_back();
            start(row);
        }
        if (!records.empty()) records.back().push_back(row);
    }
    return records;
}

// The PVTG records whose rows can be shown. A record whose saturated gas cannot be shown is left
// out with it: without it the record would say that a leaner gas is saturated.
std::vector<BO_Record> shown_gas_records(const std::vector<BO_Record>& records, const TableLayout& layout,
                                         const Units* unit, ErrorList& errors)
{
    std::vector<BO_Record> kept;
    kept.reserve(records.size());
    for (const BO_Record& record : records) {
        const BO_Row& first = record.front();
        if (!shown(first, layout)) {
            errors.add_error(missing_value_message(state_name(first.entry), first.point->psat, unit, layout.name) +
                             ",\nand the record of the gas saturated there with it");
            continue;
        }
        kept.push_back(calculated_rows(record, layout, unit, errors));
    }
    return kept;
}

// "Psat is highly non-monotonic in Rs, changing direction 3 times\n(at the records of 90, 50 and 145 bar)"
std::string direction_warning(const std::string& what, const BO_Monotonicity::Counter& counter, bool highly,
                              const std::string& in, const Units* unit)
{
    const int n = counter.changes;
    return what + (highly ? "highly " : "") + "non-monotonic in " + in + ", changing direction " + std::to_string(n) +
           " time" + (n > 1 ? "s" : "") + "\n(at the record" + (n > 1 ? "s" : "") + " of " +
           pressure_list(counter.where, unit) + ")";
}

// The warnings of the PVTG table's own choices: table pressures without a record, and rows
// richer than the gas saturated at their pressure.
void report_gas_choices(const BO_GasRecords& gas, const std::string& collector, const Units* unit, ErrorList& errors)
{
    const std::size_t n = gas.without_record.size();
    const std::string pressures = pressure_list(gas.without_record, unit);
    if (n > 0)
        errors.add_warning("No gas collected in " + collector + " is saturated at" +
                           (pressures.size() > 40 ? "\n" : " ") + pressures + ",\nso the PVTG table has no record " +
                           (n > 1 ? "at these pressures (the .bot file keeps their rows;"
                                  : "at that pressure (the .bot file keeps its rows;") +
                           "\na simulator interpolates the saturated gas between the records either side).\n" +
                           (n > 1 ? "A stage at each of them" : "A stage at that pressure") +
                           " in the experiment that fills the collector gives one");
    std::vector<const BO_Entry*> owners;
    for (const BO_Row& row : gas.richer)
        if (std::find(owners.begin(), owners.end(), row.entry) == owners.end()) owners.push_back(row.entry);
    for (const BO_Entry* owner : owners) {
        std::vector<double> pressures;
        for (const BO_Row& row : gas.richer)
            if (row.entry == owner) pressures.push_back(row.point->psat);
        report_left_out(state_name(owner), pressures, "PVTG table",
                        "its Rv exceeds that of the gas saturated at that pressure",
                        "the Rv of each\nexceeds that of the gas saturated at its pressure", unit, errors);
    }
}

int eclipse_table_count = 0;

const char* unit_set_name(int kind)
{
    static const char* const names[] = {"UNDEF", "METRIC", "FIELD", "LAB"};
    return kind >= 0 && kind < 4 ? names[kind] : "UNDEF";
}

}  // namespace

std::string source_lines(const std::string& prefix, const BO_FileSource& source, const BlackOilTable& table)
{
    auto charz_name = [](const Charzation* charz) { return charz != nullptr ? charz->name() : std::string(); };
    return "\n" + prefix + "BOT File  : \"" + source.bot_name + "\"\n" + prefix + "Collector :  " + source.collector +
           "\n" + prefix + "Process   :  " + source.process + "\n" + prefix + "Reservoir Characterization   : \"" +
           charz_name(source.reservoir) + "\"\n" + prefix + "Surface Oil Characterization : \"" +
           charz_name(table.oil != nullptr ? table.oil->charzation() : nullptr) + "\"\n" + prefix +
           "Surface Gas Characterization : \"" + charz_name(table.gas != nullptr ? table.gas->charzation() : nullptr) +
           "\"";
}

std::string pressure_text(double pressure, const Units* unit)
{
    return general(unit != nullptr ? unit->from_si(pressure) : pressure) + " " +
           (unit != nullptr ? unit->label() : std::string("Pa"));
}

std::string joined_list(const std::vector<std::string>& items)
{
    std::string text;
    std::size_t line = 0;  // characters of the list on its current line
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string separator = i == 0 ? "" : i + 1 == items.size() ? " and " : ", ";
        if (i > 0 && i + 1 < items.size() && line + separator.size() + items[i].size() > 80) {
            text += ",\n";
            line = 0;
        } else {
            text += separator;
            line += separator.size();
        }
        text += items[i];
        line += items[i].size();
    }
    return text;
}

std::string missing_value_message(const std::string& state, double pressure, const Units* unit, const char* table)
{
    return "A value of state \"" + state + "\" at " + pressure_text(pressure, unit) + " could not be calculated;\nits row was left out of the " + table;
}

void write_property_heading(const OutputList& list, const std::string& rule, const std::string& title_start,
                            const std::string& title, const std::string& head_start, const std::string& unit_start,
                            const std::array<std::string, 4>& heads, const std::array<std::string, 4>& units)
{
    const int centres[] = {10, 24, 38, 52};
    std::string line = title_start;
    append_centered(title, line, 31);
    write_plain_line(list, line);
    write_plain_line(list, rule);
    for (const auto* texts : {&heads, &units}) {
        line = texts == &heads ? head_start : unit_start;
        for (std::size_t i = 0; i < 4; ++i) append_centered((*texts)[i], line, centres[i]);
        write_plain_line(list, line);
    }
    line = unit_start;
    for (int i = 0; i < 4; ++i) line += "  " + std::string(12, '-');
    write_plain_line(list, line);
}

void append_centered(const std::string& text, std::string& line, int centre)
{
    const long blanks = long(centre) - long(text.size() / 2) - long(line.size());
    line.append(std::size_t(std::max(blanks, 1L)), ' ');
    line += text;
}

std::vector<BO_Row> collect_oil_points(const BO_EntrySet& set)
{
    std::vector<BO_Row> rows;
    for (const DynPtr<BO_Entry>& handle : set.entries()) {
        const BO_Entry& e = *handle;
        if (e.kind != PSAT_BUBBLE) break;
        insert_row(rows, {&e, &e}, oil_less);
        for (const BO_Props& p : e.undersat_points)
            if (before(e.psat, p.psat)) insert_row(rows, {&p, &e}, oil_less);
    }
    return rows;
}

BO_GasRecords collect_gas_records(const BO_EntrySet& set, const std::vector<double>& table_pressures)
{
    const std::size_t n = table_pressures.size();
    // The entries of the gas side from the highest saturation pressure down: of rows of equal
    // Rv in a record, the first met stays.
    std::vector<const BO_Entry*> gas_side;
    const auto& entries = set.entries();
    for (auto it = entries.rbegin(); it != entries.rend() && (*it)->kind != PSAT_BUBBLE; ++it)
        if ((*it)->undersat_points.size() == n) gas_side.push_back(it->get());

    // The gas saturated at each table pressure: the one whose dew point is nearest it within
    // the tolerance, the richest of equally near ones; and the gas of the highest dew point,
    // which stands for the saturated gas above it.
    std::vector<const BO_Entry*> saturated(n, nullptr);
    const BO_Entry* top = nullptr;
    for (const BO_Entry* e : gas_side) {
        if (e->kind != PSAT_DEW) continue;
        if (top == nullptr || before(top->psat, e->psat) || (!before(e->psat, top->psat) && e->ratio > top->ratio))
            top = e;
        const std::size_t k = record_index(e->psat, table_pressures);
        if (k == n) continue;
        const BO_Entry*& s = saturated[k];
        const double gap = std::fabs(e->psat - table_pressures[k]);
        if (s == nullptr || gap < std::fabs(s->psat - table_pressures[k]) ||
            (gap == std::fabs(s->psat - table_pressures[k]) && e->ratio > s->ratio))
            s = e;
    }

    BO_GasRecords result;
    result.top = top;
    std::vector<BO_Row> rows;
    for (std::size_t k = 0; k < n; ++k) {
        const double p = table_pressures[k];
        if (p == 0.0) continue;
        const BO_Entry* first = saturated[k];
        const BO_Props* first_point = nullptr;
        if (first != nullptr) first_point = first->psat == p ? static_cast<const BO_Props*>(first) : &first->undersat_points[k];
        else if (top != nullptr && before(top->psat, p)) {
            first = top;
            first_point = &top->undersat_points[k];
            result.above_top.push_back(p);
        }

        // The other gases at this pressure: the points their sides select, and a second gas whose
        // dew point lies within the tolerance of it.
        rows.clear();
        for (const BO_Entry* e : gas_side) {
            if (e == first) continue;
            const BO_Props& point = e->undersat_points[k];
            const bool take = e->undersat_side == SIDE_BOTH ||
                              (e->undersat_side == SIDE_BELOW && before(point.psat, e->psat)) ||
                              (e->undersat_side == SIDE_ABOVE && before(e->psat, point.psat)) ||
                              (e->kind == PSAT_DEW && !before(point.psat, e->psat) && !before(e->psat, point.psat));
            if (take) insert_row(rows, {&point, e}, richer);
        }
        if (first == nullptr) {
            if (!rows.empty()) result.without_record.push_back(p);
            continue;
        }
        BO_Record record{{first_point, first}};
        for (const BO_Row& row : rows) {
            if (before(first_point->ratio, row.point->ratio)) result.richer.push_back(row);
            else if (before(row.point->ratio, first_point->ratio)) record.push_back(row);
        }
        result.records.push_back(std::move(record));
    }
    return result;
}

void write_eclipse_file(const OutputList& list, const BO_FileSource& source, const BlackOilTable& table,
                        ErrorList& errors)
{
    if (!output_list_active(list)) return;
    const int number_of_table = ++eclipse_table_count;
    const BO_UnitSet& u = *source.units;
    const std::string rule80 = "--" + std::string(78, '-');
    const std::string rule62 = "--" + std::string(60, '-');
    // A simulator extrapolates the last two rows of a record above its highest pressure, without
    // a word: the header says where the tables end.
    std::string range;
    if (!table.table_pressures.empty())
        range = "\n-- Pressures :  " + general(u.table_pressure->from_si(table.table_pressures.front())) + " to " +
                pressure_text(table.table_pressures.back(), u.table_pressure) +
                "; a simulator extrapolates the tables above " + pressure_text(table.table_pressures.back(), u.table_pressure);
    write_line(list,
               rule80 + "\n-- Eclipse Black Oil PVT Table " + std::to_string(number_of_table) + "\n" + rule80 +
                   source_lines("-- ", source, table) + range + "\n" + rule80,
               0, 1);
    write_line(list, std::string(unit_set_name(source.unit_set)) + " -- units", 1, 1);
    const double water = unit_constants().water_density;
    // A density that could not be fitted takes the simulator's default.
    auto density = [&u](double si) {
        const double shown = shown_in(si, u.density);
        return is_missing(shown) ? std::string("1*") : general(shown);
    };
    write_line(list,
               "DENSITY of surface oil, water, and gas (" + label_of(u.density) + ")\n" +
                   density(table.oil_surface_density) + "  " + density(water) + "  " +
                   density(gas_surface_density_per(table, u.rs)) + "  /  optimized to fit reservoir densities",
               1, 1);

    // What a simulator demands of the tables: PVTO records by rising Rs, the pressure rising
    // and Bo falling within each; PVTG records by rising pressure, Rv falling within each.
    const TableLayout oil_layout{"PVTO table",
                                 {&BO_Props::ratio, &BO_Props::psat, &BO_Props::fvf, &BO_Props::viscosity},
                                 {u.rs, u.table_pressure, u.bo, u.viscosity},
                                 {"Rs", "the pressure", "Bo", "the viscosity"},
                                 {1, 1, -1, 0}};
    const TableLayout gas_layout{"PVTG table",
                                 {&BO_Props::psat, &BO_Props::ratio, &BO_Props::fvf, &BO_Props::viscosity},
                                 {u.table_pressure, u.rv, u.bg, u.viscosity},
                                 {"the pressure", "Rv", "Bg", "the viscosity"},
                                 {1, -1, 0, 0}};
    const std::vector<BO_Row> oils = calculated_rows(collect_oil_points(table.entries), oil_layout, u.pressure, errors);
    const BO_GasRecords gas = collect_gas_records(table.entries, table.table_pressures);
    const std::vector<BO_Record> gas_records = shown_gas_records(gas.records, gas_layout, u.pressure, errors);

    write_lines(list, {rule62}, 0, 0);
    write_property_heading(list, rule62, "PVTO    ", "Oil Phase Properties", "--", "--",
                           {"Rs", "Pressure", "Bo", "Viscosity"},
                           {label_of(u.rs), label_of(u.table_pressure), label_of(u.bo), label_of(u.viscosity)});
    BO_Monotonicity::Counter psat_dir{0.0, 1.0};
    BO_Monotonicity::Counter bo_dir{0.0, 1.0};
    const std::vector<BO_Record> oil_table = oil_records(oils, [&](const BO_Row& row) {
        psat_dir.feed(row.point->psat, row.point->psat);
        bo_dir.feed(row.point->fvf, row.point->psat);
    });
    int records = write_table(list, oil_table, oil_layout, u.pressure, errors);
    write_plain_line(list, "/");
    const std::string& coll = source.collector;
    const int p = psat_dir.changes, b = bo_dir.changes;
    if (records < 2) {
        errors.add_error("Not enough oils were collected in " + coll + " for a valid PVTO table.\nThe number (" +
                         std::to_string(records) + ") was less than the required minimum (2)");
    } else if (p > 2 || b > 2) {
        errors.add_error("Because of conflicting oils in collector " + coll +
                         (p > 2 ? ",\nor a non-monotonic Rs vs Psat relationship" : "") +
                         ",\nthe PVTO table is almost certainly not valid");
    } else if (p != 0 || b != 0) {
        errors.add_warning("The PVTO table from collector " + coll + " might not be valid");
    }
    if (p > 0) errors.add_warning(direction_warning("Psat is ", psat_dir, p > 2, "Rs", u.pressure));
    if (b > 0) errors.add_warning(direction_warning("Bo is ", bo_dir, b > 2, "Rs", u.pressure));

    write_lines(list, {rule62}, 0, 0);
    write_property_heading(list, rule62, "PVTG    ", "Gas Phase Properties", "--", "--",
                           {"Pressure", "Rv", "Bg", "Viscosity"},
                           {label_of(u.table_pressure), label_of(u.rv), label_of(u.bg), label_of(u.viscosity)});
    BO_Monotonicity::Counter rv_dir{9.480751908109176e153, -1.0};
    BO_Monotonicity::Counter inv_bg_dir{0.0, 1.0};
    for (const BO_Record& record : gas_records) {
        const BO_Props& saturated = *record.front().point;
        rv_dir.feed(saturated.ratio, saturated.psat);
        inv_bg_dir.feed(saturated.inv_fvf, saturated.psat);
    }
    records = write_table(list, gas_records, gas_layout, u.pressure, errors);
    write_plain_line(list, "/");
    report_gas_choices(gas, coll, u.pressure, errors);
    const int r = rv_dir.changes, g = inv_bg_dir.changes;
    if (records < 2) {
        errors.add_error("Not enough wet gases were collected in " + coll + " for a valid PVTG table.\nThe number (" +
                         std::to_string(records) + ") was less than the required minimum (2)");
    } else if (r > 3 || g > 2) {
        errors.add_error("Most likely because of conflicting gases in collector " + coll +
                         ",\nthe PVTG table is probably not valid");
    }
    if (r > 3) errors.add_warning(direction_warning("Rv is ", rv_dir, true, "Psat", u.pressure));
    if (g > 2) errors.add_warning(direction_warning("Bg is ", inv_bg_dir, true, "Psat", u.pressure));
    flush_output_list(list);
}

std::vector<std::string> records_above_dew_points_note(const BlackOilTable& table, const std::string& collector,
                                                       const Units* unit)
{
    // Above the highest dew point the records start with that dew point's gas: the reservoir
    // gas only when it was collected itself, which nothing else tells a simulator user.
    const BO_GasRecords gas = collect_gas_records(table.entries, table.table_pressures);
    if (gas.top == nullptr || gas.above_top.empty()) return {};
    return {"The PVTG records above " + pressure_text(gas.top->psat, unit) +
                ", the highest dew point of the gases collected in " + collector + ",",
            "at " + pressure_list(gas.above_top, unit) + ",",
            "start with the gas of that dew point flashed there: \"" + state_name(gas.top) + "\".",
            "Unless that is the reservoir gas, collect the reservoir gas at its dew point",
            "(SATP, then COLL " + collector + " EQV END) so that they start with it."};
}

}  // namespace torquinal
