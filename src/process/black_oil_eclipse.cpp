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

// Sorted insertion without equivalent duplicates under `less`.
template <class Less>
void insert_row(std::vector<const BO_Props*>& rows, const BO_Props* row, Less less)
{
    const auto at = std::lower_bound(rows.begin(), rows.end(), row, less);
    if (at != rows.end() && !less(row, *at)) return;
    rows.insert(at, row);
}

bool oil_less(const BO_Props* a, const BO_Props* b)
{
    if (before(a->ratio, b->ratio)) return true;
    if (before(b->ratio, a->ratio)) return false;
    return before(a->psat, b->psat);
}

// The table pressure whose PVTG record holds a gas row: the one nearest the row's pressure
// among those within the tolerance of it (a dew point may lie within the tolerance of two
// table pressures that are not within it of each other), else the row's own pressure.
double record_pressure(double p, const std::vector<double>& table_pressures)
{
    const auto at = std::lower_bound(table_pressures.begin(), table_pressures.end(), p);
    double nearest = p;
    double gap = HUGE_VAL;
    for (auto it = at == table_pressures.begin() ? at : at - 1; it != table_pressures.end() && it <= at; ++it) {
        if (before(p, *it) || before(*it, p) || std::fabs(*it - p) >= gap) continue;
        nearest = *it;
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
    const BO_Props* row;
    std::array<std::string, 4> text;
    std::array<double, 4> value;
};
using Record = std::vector<WrittenRow>;

WrittenRow written_row(const BO_Props& row, const TableLayout& layout, bool first)
{
    WrittenRow w{&row, {}, {}};
    for (std::size_t c = first ? 0 : 1; c < 4; ++c) {
        w.text[c] = number(row.*layout.fields[c], layout.units[c], c == 0 ? 15 : 14);
        if (c == 0 || layout.order[c] != 0) w.value[c] = std::strtod(w.text[c].c_str(), nullptr);
    }
    return w;
}

// The records of a PVTO or PVTG table: a row whose record key clearly exceeds the current
// record's starts a record (when `starts` accepts it); the others continue the current one.
template <class Key, class Starts>
std::vector<Record> table_records(const std::vector<const BO_Props*>& rows, const TableLayout& layout, Key key,
                                  Starts starts)
{
    std::vector<Record> records;
    double current = -1.0;
    for (const BO_Props* row : rows) {
        const bool first = before(current, key(*row));
        if (first) {
            if (!starts(*row)) continue;
            current = key(*row);
            records.emplace_back();
        }
        if (!records.empty()) records.back().push_back(written_row(*row, layout, first));
    }
    return records;
}

bool moves(int order, double from, double to)
{
    return order > 0 ? to > from : to < from;
}

// What the file's reader would refuse in a table as written, and the rows left out of it.
struct TableCheck {
    struct Breach {
        int count = 0;
        const BO_Props* first = nullptr;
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
    void breach(std::size_t column, const BO_Props* row)
    {
        if (breaches[column].count++ == 0) breaches[column].first = row;
    }
};

// Leaves out each row of a record whose value in a column that must move is, as written, the
// value of the row kept before it: the reader could not tell the two apart and would refuse
// the pair. A column that still moves the wrong way is a breach.
TableCheck keep_distinct_rows(std::vector<Record>& records, const TableLayout& layout, const BO_EntrySet& entries)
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
            const BO_Entry* owner = entries.owner_of(w.row);
            if (check.left_out.empty() || check.left_out.back().record != r || check.left_out.back().owner != owner ||
                check.left_out.back().column != same)
                check.left_out.push_back({r, owner, same, {}});
            check.left_out.back().pressures.push_back(w.row->psat);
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
    std::string text;
    for (std::size_t i = 0; i < pressures.size(); ++i) {
        if (i > 0) text += i + 1 == pressures.size() ? " and " : ", ";
        text += i + 1 == pressures.size() ? pressure_text(pressures[i], unit)
                                          : general(unit != nullptr ? unit->from_si(pressures[i]) : pressures[i]);
    }
    return text;
}

// The notes of the left-out rows, and an error for each kind of breach and for a last record
// without an undersaturated row, which the reader refuses as well.
void report_table_check(const TableCheck& check, const std::vector<Record>& records, const TableLayout& layout,
                        const BO_EntrySet& entries, const Units* unit, ErrorList& errors)
{
    const std::string table = layout.name;
    for (const TableCheck::LeftOut& out : check.left_out) {
        const std::string state = "\"" + state_name(out.owner) + "\"";
        const std::string head = layout.heads[out.column];
        if (out.pressures.size() == 1)
            errors.add_warning("The row of state " + state + " at " + pressure_list(out.pressures, unit) +
                               " was left out of the " + table + ":\nas written, its " + head +
                               " equals that of the row before it");
        else
            errors.add_warning("Rows of state " + state + " were left out of the " + table + ": as written, the " +
                               head + " of each\nequals that of the row before it; at " +
                               pressure_list(out.pressures, unit));
    }
    const std::string refused = ";\na simulator will not read the " + table;
    for (std::size_t c = 0; c < 4; ++c) {
        const TableCheck::Breach& b = check.breaches[c];
        if (b.count == 0) continue;
        errors.add_error(std::string("As written, ") + layout.heads[c] + " does not " +
                         (layout.order[c] > 0 ? "rise" : "fall") +
                         (c == 0 ? " from record to record" : " from row to row of a record") + " of the " + table +
                         "\n(" + std::to_string(b.count) + (b.count > 1 ? " times" : " time") + ", first at " +
                         pressure_text(b.first->psat, unit) + ", state \"" + state_name(entries.owner_of(b.first)) +
                         "\")" + refused);
    }
    if (records.size() >= 2 && records.back().size() < 2)
        errors.add_error("The last record of the " + table + " (state \"" +
                         state_name(entries.owner_of(records.back().front().row)) + "\") holds no undersaturated row" +
                         refused);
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
template <class Key, class Starts>
int write_table(const OutputList& list, const std::vector<const BO_Props*>& rows, const TableLayout& layout,
                const BlackOilTable& table, const Units* unit, ErrorList& errors, Key key, Starts starts)
{
    std::vector<Record> records = table_records(rows, layout, key, starts);
    const TableCheck check = keep_distinct_rows(records, layout, table.entries);
    write_records(list, records);
    report_table_check(check, records, layout, table.entries, unit, errors);
    return int(records.size());
}

// The rows whose values were all calculated and can be shown in their units; each other row
// is left out with an error.
std::vector<const BO_Props*> calculated_rows(const std::vector<const BO_Props*>& rows, const BlackOilTable& table,
                                             const TableLayout& layout, const Units* unit, ErrorList& errors)
{
    std::vector<const BO_Props*> kept;
    kept.reserve(rows.size());
    for (const BO_Props* row : rows) {
        bool shown = true;
        for (std::size_t c = 0; c < 4; ++c)
            shown = shown && !is_missing(shown_in(row->*layout.fields[c], layout.units[c]));
        if (shown) {
            kept.push_back(row);
            continue;
        }
        const BO_Entry* owner = table.entries.owner_of(row);
        errors.add_error(missing_value_message(state_name(owner), row->psat, unit, layout.name));
    }
    return kept;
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

std::vector<const BO_Props*> collect_oil_points(const BO_EntrySet& set)
{
    std::vector<const BO_Props*> rows;
    for (const DynPtr<BO_Entry>& handle : set.entries()) {
        const BO_Entry& e = *handle;
        if (e.kind != PSAT_BUBBLE) break;
        insert_row(rows, &e, oil_less);
        for (const BO_Props& p : e.undersat_points)
            if (before(e.psat, p.psat)) insert_row(rows, &p, oil_less);
    }
    return rows;
}

std::vector<const BO_Props*> collect_gas_points(const BO_EntrySet& set, const std::vector<double>& table_pressures)
{
    // By record pressure exactly, which keeps the order a strict one, then by falling Rv.
    auto gas_less = [&table_pressures](const BO_Props* a, const BO_Props* b) {
        const double pa = record_pressure(a->psat, table_pressures);
        const double pb = record_pressure(b->psat, table_pressures);
        if (pa != pb) return pa < pb;
        return before(b->ratio, a->ratio);
    };
    std::vector<const BO_Props*> rows;
    const auto& entries = set.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const BO_Entry& e = **it;
        if (e.kind == PSAT_BUBBLE) break;
        if (e.kind == PSAT_DEW) insert_row(rows, &e, gas_less);
        for (const BO_Props& p : e.undersat_points) {
            const bool take = e.undersat_side == SIDE_BOTH || (e.undersat_side == SIDE_BELOW && before(p.psat, e.psat)) ||
                              (e.undersat_side == SIDE_ABOVE && before(e.psat, p.psat));
            if (take) insert_row(rows, &p, gas_less);
        }
    }
    return rows;
}

void write_eclipse_file(const OutputList& list, const BO_FileSource& source, const BlackOilTable& table,
                        ErrorList& errors)
{
    if (!output_list_active(list)) return;
    const int number_of_table = ++eclipse_table_count;
    const BO_UnitSet& u = *source.units;
    const std::string rule80 = "--" + std::string(78, '-');
    const std::string rule62 = "--" + std::string(60, '-');
    write_line(list,
               rule80 + "\n-- Eclipse Black Oil PVT Table " + std::to_string(number_of_table) + "\n" + rule80 +
                   source_lines("-- ", source, table) + "\n" + rule80,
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
                   density(table.gas_surface_density) + "  /  optimized to fit reservoir densities",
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
    const std::vector<const BO_Props*> oils =
        calculated_rows(collect_oil_points(table.entries), table, oil_layout, u.pressure, errors);
    const std::vector<const BO_Props*> gases = calculated_rows(collect_gas_points(table.entries, table.table_pressures),
                                                               table, gas_layout, u.pressure, errors);

    write_lines(list, {rule62}, 0, 0);
    write_property_heading(list, rule62, "PVTO    ", "Oil Phase Properties", "--", "--",
                           {"Rs", "Pressure", "Bo", "Viscosity"},
                           {label_of(u.rs), label_of(u.table_pressure), label_of(u.bo), label_of(u.viscosity)});
    BO_Monotonicity::Counter psat_dir{0.0, 1.0};
    BO_Monotonicity::Counter bo_dir{0.0, 1.0};
    // A record starts at an entry; rows of a higher Rs without their entry are not written.
    auto rs = [](const BO_Props& row) { return row.ratio; };
    int records = write_table(list, oils, oil_layout, table, u.pressure, errors, rs, [&](const BO_Props& row) {
        if (dynamic_cast<const BO_Entry*>(&row) == nullptr) return false;
        psat_dir.feed(row.psat);
        bo_dir.feed(row.fvf);
        return true;
    });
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
    auto direction_warning = [&errors](const char* what, int n) {
        if (n > 0)
            errors.add_warning(std::string(what) + (n > 2 ? "highly " : "") + "non-monotonic in Rs, changing direction " +
                               std::to_string(n) + " time" + (n > 1 ? "s" : ""));
    };
    direction_warning("Psat is ", p);
    direction_warning("Bo is ", b);

    write_lines(list, {rule62}, 0, 0);
    write_property_heading(list, rule62, "PVTG    ", "Gas Phase Properties", "--", "--",
                           {"Pressure", "Rv", "Bg", "Viscosity"},
                           {label_of(u.table_pressure), label_of(u.rv), label_of(u.bg), label_of(u.viscosity)});
    BO_Monotonicity::Counter rv_dir{9.480751908109176e153, -1.0};
    BO_Monotonicity::Counter inv_bg_dir{0.0, 1.0};
    std::vector<const BO_Props*> rows;
    for (const BO_Props* row : gases)
        if (row->psat != 0.0) rows.push_back(row);
    auto pressure = [&table](const BO_Props& row) { return record_pressure(row.psat, table.table_pressures); };
    records = write_table(list, rows, gas_layout, table, u.pressure, errors, pressure, [&](const BO_Props& row) {
        rv_dir.feed(row.ratio);
        inv_bg_dir.feed(row.inv_fvf);
        return true;
    });
    write_plain_line(list, "/");
    const int r = rv_dir.changes, g = inv_bg_dir.changes;
    if (records < 2) {
        errors.add_error("Not enough wet gases were collected in " + coll + " for a valid PVTG table.\nThe number (" +
                         std::to_string(records) + ") was less than the required minimum (2)");
    } else if (r > 3 || g > 2) {
        errors.add_error("Most likely because of conflicting gases in collector " + coll +
                         ",\nthe PVTG table is probably not valid");
    }
    if (r > 3) errors.add_warning("Rv is highly non-monotonic in Psat, changing direction " + std::to_string(r) + " times");
    if (g > 2) errors.add_warning("Bg is highly non-monotonic in Psat, changing direction " + std::to_string(g) + " times");
    flush_output_list(list);
}

}  // namespace torquinal
