// The PVTG records of the Eclipse file as a simulator reads them: the first row of a record is
// the gas saturated at the record's pressure (its Rv is the saturated Rv between records), the
// others leaner gases at that pressure, and every row stands under the pressure it was computed
// at. Checked on the files the program writes, against its own ".bot" file.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "black_oil_files.h"
#include "support/deck.h"
#include "support/run_binary.h"

namespace torquinal {
namespace {

using black_oil_files::have_opm;
using black_oil_files::shell_in;
using testing::read_file;

const std::string kData = TORQUINAL_TEST_DATA;

// The gas condensate (dew point 4650.02 psia at 245 F) and the equilibrium gases and liquids
// of a CVD at 4000 to 500 psia; the oil (bubble point 2125.68 psia at 100 C) and the liquids
// and gases of a DL at 2100 to 300 psia. Both collect the reservoir fluid at its saturation
// point first.
std::string condensate_deck() { return read_file(kData + "/condensate_cvd.inc"); }
std::string oil_deck() { return read_file(std::string(TORQUINAL_EXAMPLES) + "/oil_model.inc") + read_file(kData + "/oil_dl.inc"); }

std::string black_block(const std::string& id, const std::vector<double>& psia, const std::string& unit_set)
{
    std::string text = "BLACK\n  ID '" + id + "'\n  COLL BO\n  PROC SURF\n  PRES PSIA";
    char value[40];
    for (double p : psia) {
        std::snprintf(value, sizeof value, " %.9g", p);
        text += value;
    }
    return text + "\n  UNIT " + unit_set + "\n  ECLIPSE\nEND\n";
}

// The part of a file from the line holding `heading` + number to the next such line.
std::string section(const std::string& text, const std::string& heading, int number)
{
    const std::string start = heading + std::to_string(number);
    std::size_t at = std::string::npos;
    for (std::size_t from = 0; (from = text.find(start, from)) != std::string::npos; from += start.size()) {
        const char next = from + start.size() < text.size() ? text[from + start.size()] : '\n';
        if (!std::isdigit(static_cast<unsigned char>(next))) {
            at = from;
            break;
        }
    }
    if (at == std::string::npos) return {};
    const std::size_t end = text.find(heading + std::to_string(number + 1), at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> cells_of(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    return cells;
}

// A row of the ".bot" file: an entry's own row or one of its points.
struct BotRow {
    std::string state;
    std::string kind;   // "BP", "N/A" or "DP", the entry's
    bool entry = false;
    double pressure = 0.0;  // psia, as typed
    double rv = NAN, bg = NAN, viscosity = NAN;
};

std::vector<BotRow> bot_rows(const std::string& text)
{
    std::vector<BotRow> rows;
    std::istringstream lines(text);
    BotRow current;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = cells_of(line);
        if (cells.size() < 15) continue;
        const bool entry = !cells[0].empty();
        if (entry) {
            if (cells[1] != "BP" && cells[1] != "DP" && cells[1] != "N/A") continue;
            current.state = cells[0];
            current.kind = cells[1];
        } else if (current.state.empty() || cells[5].empty()) {
            continue;
        }
        BotRow row = current;
        row.entry = entry;
        row.pressure = std::strtod(cells[5].c_str(), nullptr);
        row.viscosity = std::strtod(cells[8].c_str(), nullptr);
        if (!cells[13].empty()) row.rv = std::strtod(cells[13].c_str(), nullptr);
        if (!cells[14].empty()) row.bg = std::strtod(cells[14].c_str(), nullptr);
        rows.push_back(row);
    }
    return rows;
}

// A PVTG record as written: its pressure and its rows' Rv, Bg and viscosity.
struct GasRecord {
    double pressure = 0.0;
    std::vector<std::array<double, 3>> rows;
};

std::vector<GasRecord> pvtg_records(const std::string& ecl)
{
    std::vector<GasRecord> records;
    for (const std::vector<std::vector<double>>& written : black_oil_files::keyword_records(ecl, "PVTG")) {
        GasRecord record{written.front().front(), {}};
        for (const std::vector<double>& row : written) {
            const std::size_t first = row.size() == 4 ? 1 : 0;
            record.rows.push_back({row[first], row[first + 1], row[first + 2]});
        }
        records.push_back(std::move(record));
    }
    return records;
}

// A number of the Eclipse file (five significant digits) and a value of the ".bot" file (six) are
// the same number: both round it, so they differ by at most half a unit in the fifth digit
// and half in the sixth.
bool same_written(double ecl, double bot)
{
    if (ecl == 0.0 || bot == 0.0) return ecl == bot;
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(ecl))) - 4);
    return std::fabs(ecl - bot) <= 0.55 * unit + 1e-12 * std::fabs(ecl);
}

// Two pressures that show alike with six significant digits, as the messages and the ".bot"
// file show them.
bool same_shown(double a, double b)
{
    return std::fabs(a - b) <= 0.51 * std::pow(10.0, std::floor(std::log10(std::fabs(b))) - 5);
}

// The numbers of a list in a message, "300.5, 601 and 899.5 psia" (lines joined).
std::vector<double> numbers_in(const std::string& list)
{
    std::vector<double> numbers;
    for (std::size_t i = 0; i < list.size();) {
        if (!std::isdigit(static_cast<unsigned char>(list[i]))) {
            ++i;
            continue;
        }
        char* end = nullptr;
        numbers.push_back(std::strtod(list.c_str() + i, &end));
        i = std::size_t(end - list.c_str());
    }
    return numbers;
}

// The text between the first `before` in `text` and the next `after` ("" without them).
std::string text_between(const std::string& text, const std::string& before, const std::string& after)
{
    const std::size_t a = text.find(before);
    if (a == std::string::npos) return "";
    const std::size_t b = text.find(after, a + before.size());
    return b == std::string::npos ? "" : text.substr(a + before.size(), b - a - before.size());
}

// The number that ends just before `at` in `text` and the one that starts just after `at` +
// `gap` ("1200.24 onto 1200 psia": the pair 1200.24, 1200 with gap " onto ").
std::pair<double, double> numbers_beside(const std::string& text, std::size_t at, std::size_t gap)
{
    std::size_t start = at;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.' ||
                         text[start - 1] == 'e' || text[start - 1] == '+'))
        --start;
    return {std::strtod(text.c_str() + start, nullptr), std::strtod(text.c_str() + at + gap, nullptr)};
}

// Whether every "The row of state" message names its pressure ("The row of state "X" at 1200
// psia was left out") and every "Rows of state" message its pressures ("Rows of state "X" were
// left out of the PVTG table: ...; at 300.5 and 601 psia.").
bool left_out_messages_name_their_pressures(const std::string& messages)
{
    for (std::size_t at = messages.find("The row of state"); at != std::string::npos;
         at = messages.find("The row of state", at + 1)) {
        if (messages.compare(at + 16, 2, " \"") != 0) return false;
        const std::size_t quote = messages.find('"', messages.find('"', at) + 1);
        const std::string rest = messages.substr(quote + 1, 64);
        if (rest.rfind(" at ", 0) != 0 || numbers_in(text_between(rest, " at ", " psia was left out")).size() != 1)
            return false;
    }
    for (std::size_t at = messages.find("Rows of state"); at != std::string::npos;
         at = messages.find("Rows of state", at + 1)) {
        if (messages.compare(at + 13, 2, " \"") != 0) return false;
        const std::size_t quote = messages.find('"', messages.find('"', at) + 1);
        const std::size_t end = messages.find(" psia.", quote);
        if (end == std::string::npos) return false;
        const std::string rest = messages.substr(quote + 1, end - quote - 1);
        const std::size_t semicolon = rest.find("; at ");
        if (rest.rfind(" were left out of the ", 0) != 0 || semicolon == std::string::npos ||
            numbers_in(rest.substr(semicolon)).empty())
            return false;
    }
    return true;
}

std::string joined_lines(std::string text)
{
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

struct Grid {
    const char* name;
    std::vector<double> psia;     // typed table pressures
    std::vector<double> offsets;  // and every saturation pressure times 1 + offset
};

struct FluidCase {
    const char* name;
    std::string (*deck)();
    std::vector<Grid> grids;
};

const std::vector<double> kPercentOffsets = {-5e-3, -1e-3, -1e-4, 1e-4, 1e-3, 5e-3};
const std::vector<double> kToleranceOffsets = {-3e-4, -2e-4, -1e-4, 1e-4, 2e-4, 3e-4};

std::vector<double> dense(double from, double step, int count)
{
    std::vector<double> p;
    for (int i = 0; i < count; ++i) p.push_back(from + step * i);
    return p;
}

const FluidCase kFluids[] = {
    {"condensate",
     condensate_deck,
     {{"stages", {500, 1200, 1900, 2600, 3300, 4000, 5000, 6000}, {}},
      {"between_stages", {500, 1200, 1900, 2600, 3300, 4000, 4600, 4650, 5000, 6000}, {}},
      {"dense", dense(500, 100, 56), {}},
      {"percent_off", {6000}, kPercentOffsets},
      {"tolerance_off", {6000}, kToleranceOffsets}}},
    {"oil",
     oil_deck,
     {{"stages", {300, 600, 900, 1200, 1500, 1800, 2100, 3000}, {}},
      {"between_stages", {300, 300.5, 600, 601, 899.5, 900, 1200, 1500, 1501, 1650, 1800, 2100, 3000}, {}},
      {"dense", dense(300, 50, 56), {}},
      {"percent_off", {3000}, kPercentOffsets},
      {"tolerance_off", {3000}, kToleranceOffsets}}},
};

struct UnitSet {
    const char* name;
    double per_psia;  // the Eclipse file's pressure unit per psia
};
const UnitSet kUnitSets[] = {{"FIELD", 1.0}, {"METRIC", 0.06894757293168}, {"LAB", 6894.757293168 / 101325.0}};

class BlackOilGasRecords : public ::testing::TestWithParam<FluidCase> {};

// Every grid in every unit set is a table of one run. For every PVTG record: the first row is
// a collected gas saturated at the record's pressure (or, above the highest dew point, the gas
// of that dew point); every row equals, to the written digits, the ".bot" row of the same gas at
// the record's pressure; a record stands at every pressure with such a gas, and every other
// pressure with gas rows in the ".bot" file is named by the warning. Typed pressures close to a
// saturation pressure are named by the notes and have no row of their own.
TEST_P(BlackOilGasRecords, start_with_the_saturated_gas_at_the_pressure_they_state)
{
    const FluidCase& fluid = GetParam();
    testing::TempDir dir;
    auto run = [&dir](const std::string& deck) {
        dir.write("input.dat", deck);
        EXPECT_EQ(testing::run_binary({"input.dat", "Run1.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr")), 0)
            << read_file(dir.file("Run1.out"));
    };

    // The saturation pressures of the collected states.
    run(fluid.deck() + black_block("saturation", {1000}, "FIELD"));
    std::vector<double> saturation;
    for (const BotRow& row : bot_rows(read_file(dir.file("Run1.bot"))))
        if (row.entry && std::find(saturation.begin(), saturation.end(), row.pressure) == saturation.end())
            saturation.push_back(row.pressure);
    ASSERT_GE(saturation.size(), 7u);

    std::string deck = fluid.deck();
    std::vector<std::vector<double>> typed;
    for (const Grid& grid : fluid.grids) {
        std::vector<double> psia = grid.psia;
        for (double s : saturation)
            for (double offset : grid.offsets) psia.push_back(s * (1.0 + offset));
        for (const UnitSet& units : kUnitSets) {
            deck += black_block(std::string(grid.name) + " " + units.name, psia, units.name);
            typed.push_back(psia);
        }
    }
    run(deck);
    const std::string out = read_file(dir.file("Run1.out"));
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    const std::string bot = read_file(dir.file("Run1.bot"));
    const std::string ecl = read_file(dir.file("Run1.ecl"));

    int table = 0;
    for (const Grid& grid : fluid.grids) {
        for (const UnitSet& units : kUnitSets) {
            const std::vector<double>& psia = typed[std::size_t(table)];
            ++table;
            const std::string name = std::string(fluid.name) + " " + grid.name + " " + units.name;
            const std::vector<BotRow> rows = bot_rows(section(bot, "Black Oil Table ", table));
            const std::vector<GasRecord> records = pvtg_records(section(ecl, "Eclipse Black Oil PVT Table ", table));
            const std::string messages = joined_lines(section(out, "Black Oil Table ", table));
            ASSERT_FALSE(rows.empty()) << name;
            ASSERT_GE(records.size(), 2u) << name;

            const BotRow* top = nullptr;
            for (const BotRow& row : rows)
                if (row.entry && row.kind == "DP" && (top == nullptr || row.pressure > top->pressure)) top = &row;
            ASSERT_NE(top, nullptr) << name;

            std::vector<double> recorded;
            for (std::size_t r = 0; r < records.size(); ++r) {
                const GasRecord& record = records[r];
                const double p = record.pressure / units.per_psia;
                recorded.push_back(p);
                if (r > 0) {
                    EXPECT_GT(record.pressure, records[r - 1].pressure) << name;
                }
                // The gas saturated at the record's pressure, or the highest one above it.
                const BotRow* saturated = nullptr;
                for (const BotRow& row : rows)
                    if (row.entry && row.kind == "DP" && same_written(record.pressure, row.pressure * units.per_psia))
                        saturated = &row;
                if (saturated == nullptr) {
                    EXPECT_GT(p, top->pressure * 1.0002) << name << ": no gas is saturated at " << p << " psia";
                    saturated = top;
                }
                EXPECT_TRUE(same_written(record.rows.front()[0], saturated->rv))
                    << name << " at " << p << " psia: Rv " << record.rows.front()[0] << ", saturated "
                    << saturated->state << " " << saturated->rv;
                for (std::size_t i = 0; i < record.rows.size(); ++i) {
                    const std::array<double, 3>& w = record.rows[i];
                    if (i > 0) {
                        EXPECT_LT(w[0], record.rows[i - 1][0]) << name << " at " << p << " psia";
                    }
                    bool found = false;
                    for (const BotRow& row : rows)
                        found = found || (row.kind != "BP" && (i > 0 || row.state == saturated->state) &&
                                          same_written(record.pressure, row.pressure * units.per_psia) &&
                                          same_written(w[0], row.rv) && same_written(w[1], row.bg) &&
                                          same_written(w[2], row.viscosity));
                    EXPECT_TRUE(found) << name << ": the row " << i << " of the record at " << p
                                       << " psia is no row of the .bot file at that pressure (Rv " << w[0] << ", Bg "
                                       << w[1] << ")";
                }
            }

            // The pressures of gas rows without a record are the ones the warning names.
            std::vector<double> without;
            for (const BotRow& row : rows) {
                if (row.kind == "BP" || row.entry) continue;
                bool has_record = false;
                for (double p : recorded) has_record = has_record || same_written(p * units.per_psia, row.pressure * units.per_psia);
                bool listed = false;
                for (double p : without) listed = listed || p == row.pressure;
                if (!has_record && !listed) without.push_back(row.pressure);
            }
            std::sort(without.begin(), without.end());
            const std::vector<double> named =
                numbers_in(text_between(messages, "No gas collected in BO is saturated at ", " psia,"));
            EXPECT_EQ(named, without) << name << "\n" << messages;

            // A typed pressure close to a saturation pressure is named with it by the notes (or
            // dropped beside a typed one), and no row stands at the typed pressure.
            std::vector<double> dropped = numbers_in(text_between(messages, "were dropped: ", " psia."));
            if (dropped.empty())
                dropped = numbers_in(text_between(messages, "The table pressure ", " psia was dropped"));
            // The pairs "1200.24 onto 1200 psia" (or "1200.24 psia onto 1200") and "The table
            // pressure 1200.24 psia lies within 2e-4 relative of the saturation pressure 1200".
            std::vector<std::pair<double, double>> moved;
            for (const std::string gap : {" onto ", " psia onto "})
                for (std::size_t at = messages.find(gap); at != std::string::npos; at = messages.find(gap, at + 1))
                    if (at > 0 && std::isdigit(static_cast<unsigned char>(messages[at - 1])))
                        moved.push_back(numbers_beside(messages, at, gap.size()));
            const std::string lies = " psia lies within 2e-4 relative of the saturation pressure ";
            for (std::size_t at = messages.find(lies); at != std::string::npos; at = messages.find(lies, at + 1))
                moved.push_back(numbers_beside(messages, at, lies.size()));
            for (double t : psia) {
                for (double s : saturation) {
                    if (same_shown(t, s) || (1 - 1e-4) * std::max(t, s) > (1 + 1e-4) * std::min(t, s)) continue;
                    bool named = false;
                    for (const auto& [typed_p, kept] : moved) named = named || (same_shown(typed_p, t) && same_shown(kept, s));
                    for (double d : dropped) named = named || same_shown(d, t);
                    EXPECT_TRUE(named) << name << ": " << t << " psia beside " << s << "\n" << messages;
                    for (const BotRow& row : rows)
                        if (!row.entry) {
                            EXPECT_FALSE(same_shown(row.pressure, t)) << name << ": a row at " << t << " psia";
                        }
                }
            }

            // Every message that leaves rows out names their pressures.
            EXPECT_TRUE(left_out_messages_name_their_pressures(messages)) << name << "\n" << messages;
        }
    }
}

// The field's condensate rate at the end of two years of Flow on the condensate reservoir of
// tests/process/data, with the tables of the condensate deck whose CVD has the stages
// `stages` (psia) and the table pressures `pressures`.
struct FlowRun {
    const char* name;
    const char* stages;
    const char* pressures;
};

// A table pressure between two stages (4600 psia, between the 4000-psia stage and the dew point
// 4650.02 psia) gets no PVTG record: Flow gives the condensate rate of the table without that
// pressure, and within 2 % of the rate of the table whose CVD collects the gas of 4600 psia.
// (A record at 4600 psia that started with the 4000-psia gas gave a rate 7 % lower.)
TEST(BlackOilEclipse, flow_condensate_rate_does_not_depend_on_a_table_pressure_between_stages)
{
    if (!have_opm()) GTEST_SKIP() << "OPM (python3-opm-common, libopm-simulators-bin) not installed";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "Flow's own runs take seconds; the tables it reads are checked under the sanitizers above";
#endif
    const std::string stages = "  4000   BO   BO\n";
    const FlowRun runs[] = {
        {"without", "", "500 1200 1900 2600 3300 4000 4650 5000 6000"},
        {"between", "", "500 1200 1900 2600 3300 4000 4600 4650 5000 6000"},
        {"collected", "  4600   BO   BO\n", "500 1200 1900 2600 3300 4000 4600 4650 5000 6000"},
    };
    testing::TempDir dir;
    std::string flows;
    for (const FlowRun& run : runs) {
        std::string deck = condensate_deck();
        deck.insert(deck.find(stages), run.stages);
        deck += std::string("BLACK\n  COLL BO\n  PROC SURF\n  PRES PSIA ") + run.pressures +
                "\n  UNIT FIELD\n  ECLIPSE\nEND\n";
        dir.write(std::string(run.name) + "/input.dat", deck);
        ASSERT_EQ(testing::run_binary({"input.dat", "Run1.out"}, dir.file(run.name), "", dir.file("stdout"),
                                      dir.file("stderr")),
                  0);
        dir.write(std::string(run.name) + "/deck.DATA", read_file(kData + "/condensate_flow.DATA"));
        flows += std::string("(cd ") + run.name + " && flow deck.DATA --output-dir=out >flow.log 2>&1 && " +
                 "/usr/bin/python3 -c \"from opm.io.ecl import ESmry; s = ESmry('out/DECK.SMSPEC'); print(s['TIME'][-1], s['FOPR'][-1])\"" +
                 " >rate.txt) & ";
    }
    ASSERT_EQ(shell_in(dir, flows + "wait", "flows.log"), 0);
    double rate[3];
    for (int i = 0; i < 3; ++i) {
        const std::string text = read_file(dir.file(std::string(runs[i].name) + "/rate.txt"));
        ASSERT_FALSE(text.empty()) << runs[i].name << "\n" << read_file(dir.file(std::string(runs[i].name) + "/flow.log"));
        char* end = nullptr;
        EXPECT_EQ(std::strtod(text.c_str(), &end), 720.0) << runs[i].name << ": the run did not reach its end";
        rate[i] = std::strtod(end, nullptr);
        EXPECT_GT(rate[i], 100.0) << runs[i].name;  // stb/d
    }
    EXPECT_NEAR(rate[1] / rate[0], 1.0, 0.01);
    EXPECT_NEAR(rate[1] / rate[2], 1.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Fluids, BlackOilGasRecords, ::testing::ValuesIn(kFluids),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
