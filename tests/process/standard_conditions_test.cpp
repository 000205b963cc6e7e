// Standard volumes at the user's standard conditions: every printed standard gas volume is the
// ideal gas at the standard conditions of its own unit ("STP" for the metric units, 60 F and
// 1 atm always for the field ones), and the black-oil tables stay one consistent model.
//
// The deck below (an oil through a differential liberation, a condensate through a constant
// volume depletion, each made into black-oil tables in metric and in field units) runs without
// "STP" and under five "STP" settings. Against the run without "STP", a metric standard volume
// must change by V(STP) / V(60 F, 1 atm), the ratio of the ideal-gas molar volumes R T / P
// computed here from the typed conditions, and a field one not at all; every other number must
// not change. Every ".bot" row must satisfy the black-oil density identity with the surface
// densities the file prints.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "black_oil_files.h"
#include "process_decks.h"
#include "support/deck.h"
#include "support/run_binary.h"

namespace torquinal {
namespace {

using black_oil_files::have_opm;
using black_oil_files::shell_in;
using testing::read_file;

const std::string kData = TORQUINAL_TEST_DATA;

struct StpCase {
    const char* name;
    const char* line;   // the "STP" command, empty for none
    double t_kelvin;    // its conditions, as typed
    double p_pascal;
};

constexpr double kT60F = (60.0 + 459.67) / 1.8;
const StpCase kCases[] = {
    {"none", "", kT60F, 101325.0},
    {"0C", "STP 0 C 1.01325 bar", 273.15, 101325.0},
    {"15C", "STP 15 C 1.01325 bar", 288.15, 101325.0},
    {"20C", "STP 20 C 1.01325 bar", 293.15, 101325.0},
    {"60F_1bar", "STP 60 F 1 bar", kT60F, 1e5},
    {"60F_1atm", "STP 1 atm 60 F", kT60F, 101325.0},
};

// V(STP) / V(60 F, 1 atm): how many 60 F, 1 atm standard volumes one metric standard volume holds.
double metric_scale(const StpCase& c) { return (c.t_kelvin / c.p_pascal) / (kT60F / 101325.0); }

// The oil (examples/oil_model.inc) and the condensate of the Eclipse tests, each with the
// standard-volume columns of its experiment in metric and in field units, and each made into
// a black-oil table in both unit systems.
std::string deck(const StpCase& c)
{
    std::string d = std::string(c.line) + "\n" + read_file(std::string(TORQUINAL_EXAMPLES) + "/oil_model.inc") + R"(
TEMP 40 C
PRES 30 bar
SEP HP
END
TEMP 15 C
PRES 1.01325 bar
SEP STO
END
PROC SURF
STAGE S1
  SEP HP
STAGE S2
  SEP STO
END
COLL OILS
END
QMIX FEED RESOIL
TEMP 100 C
SATP
COLL OILS EQL END
PRES 0 bar
DL
  P     EQL   EQV   GOR      CGOR     MR/V
  bar                sm3/m3  scf/bbl  sm3/m3
  130   OILS  OILS
  100   OILS  OILS
  70    OILS  OILS
  40    OILS  OILS
  10    OILS  OILS
END
BLACK
  COLL OILS  PROC SURF  PRES BAR 10 50 100 150 200  UNIT METRIC  ECLIPSE
END
BLACK
  COLL OILS  PROC SURF  PRES BAR 10 50 100 150 200  UNIT FIELD  ECLIPSE  SENSOR
END
)" + process_decks::kCondensateComponents + R"(COLL GASES
END
MIX FEED 0.5 2 80.257 6 3 1.5 1 1 2.5 2 0.243
TEMP 245 F
SATP
COLL GASES EQV END
PRES 0 psia
CVD
  P      EQV     EQL     OGR       COGR       GOR      MR/V
  psia                   dm3/sm3   bbl/MMscf  sm3/m3   Mscf/bbl
  4000   GASES   GASES
  3000   GASES   GASES
  2000   GASES   GASES
  1000   GASES   GASES
END
BLACK
  COLL GASES  PROC SURF  PRES BAR 50 100 200 300 350  UNIT METRIC  ECLIPSE
END
BLACK
  COLL GASES  PROC SURF  PRES BAR 50 100 200 300 350  UNIT FIELD  ECLIPSE  SENSOR
END
)";
    return d;
}

struct StpRun {
    std::string out, bot, ecl, ssr;
};

// Every case's files, made once for the whole test program.
const std::map<std::string, StpRun>& runs()
{
    static const std::map<std::string, StpRun> all = [] {
        std::map<std::string, StpRun> made;
        testing::TempDir dir;
        for (const StpCase& c : kCases) {
            dir.write(std::string(c.name) + "/input.dat", deck(c));
            const int code = testing::run_binary({"input.dat", "Run1.out"}, dir.file(c.name), "", dir.file("stdout"),
                                                 dir.file("stderr"));
            StpRun& run = made[c.name];
            run.out = read_file(dir.file(std::string(c.name) + "/Run1.out"));
            EXPECT_EQ(code, 0) << c.name << "\n" << run.out;
            run.bot = read_file(dir.file(std::string(c.name) + "/Run1.bot"));
            run.ecl = read_file(dir.file(std::string(c.name) + "/Run1.ecl"));
            run.ssr = read_file(dir.file(std::string(c.name) + "/Run1.ssr"));
        }
        return made;
    }();
    return all;
}

std::vector<std::string> split(const std::string& line, char by)
{
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, by);) cells.push_back(cell);
    return cells;
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool is_number(const std::string& text)
{
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Half a unit of the last printed digit of `text` ("61.02" -> 0.005, "5.68687e+00" -> 5e-6).
double half_last_digit(const std::string& text)
{
    const std::size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const int decimals = dot == std::string::npos ? 0 : int(mantissa.size() - dot - 1);
    const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    return 0.5 * std::pow(10.0, exponent - decimals);
}

// `shown` equals `base` x `factor` to the digits both are printed with.
void expect_scaled(const std::string& shown, const std::string& base, double factor, const std::string& where)
{
    ASSERT_TRUE(is_number(shown) && is_number(base)) << where << ": " << shown << " / " << base;
    if (factor == 1.0) {
        EXPECT_EQ(shown, base) << where;
        return;
    }
    const double tolerance = half_last_digit(shown) + half_last_digit(base) * factor;
    EXPECT_NEAR(number(shown), number(base) * factor, 1.0001 * tolerance) << where << ": " << shown << " vs " << base;
}

// The result cells of each experiment's stage rows in the output file: per experiment, per
// row, the numbers after the stage's pressure and collector names.
std::vector<std::vector<std::vector<std::string>>> experiment_rows(const std::string& out)
{
    std::vector<std::vector<std::vector<std::string>>> experiments;
    std::istringstream lines(out);
    bool in_table = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Experiment ")) {
            experiments.emplace_back();
            in_table = true;
            continue;
        }
        if (!in_table) continue;
        const std::vector<std::string> w = words(line);
        if (line.starts_with("------") && !experiments.back().empty()) {
            in_table = false;
            continue;
        }
        if (w.size() < 3 || w[0].find_first_not_of("0123456789") != std::string::npos || !is_number(w[1])) continue;
        std::vector<std::string> results;
        for (std::size_t i = 2; i < w.size(); ++i)
            if (is_number(w[i])) results.push_back(w[i]);
        experiments.back().push_back(results);
    }
    return experiments;
}

// One table of a ".bot" file: its surface densities and rows of cells under the column heads.
struct BotTable {
    std::string oil_density, gas_density;
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> rows;   // the kind ("BP", "DP", ...) carried into point rows
    std::size_t column(const std::string& start) const
    {
        for (std::size_t i = 0; i < heads.size(); ++i)
            if (heads[i].starts_with(start)) return i;
        ADD_FAILURE() << "no column " << start;
        return 0;
    }
};

std::vector<BotTable> bot_tables(const std::string& bot)
{
    std::vector<BotTable> tables;
    std::istringstream lines(bot);
    std::string kind;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Black Oil Table ")) {
            tables.emplace_back();
            continue;
        }
        if (tables.empty()) continue;
        BotTable& t = tables.back();
        const std::vector<std::string> cells = split(line, '\t');
        if (line.starts_with("Surface Oil Density")) t.oil_density = cells.at(1);
        else if (line.starts_with("Surface Gas Density")) t.gas_density = cells.at(1);
        else if (line.starts_with("Mixture\t")) t.heads = cells;
        else if (!t.heads.empty() && cells.size() > 6) {
            std::vector<std::string> row = cells;
            row.resize(t.heads.size());
            if (!row[0].empty()) kind = row[1];
            row[1] = kind;
            t.rows.push_back(row);
        }
    }
    return tables;
}

// The size of a column's unit as a volume ratio (m3/m3), from its heading's unit label: the
// field units count standard gas in Mscf (1000 ft3) and oil in barrels (5.614583 ft3).
double volume_ratio_of(const std::string& head)
{
    const double mscf_per_bbl = 1000.0 * 0.028316846592 / 0.158987294928;
    if (head.find("(Mscf/stb)") != std::string::npos) return mscf_per_bbl;
    if (head.find("(stb/Mscf)") != std::string::npos || head.find("(rb/Mscf)") != std::string::npos)
        return 1.0 / mscf_per_bbl;
    return 1.0;
}

TEST(StandardConditions, every_bot_row_keeps_the_black_oil_density_identity)
{
    for (const StpCase& c : kCases) {
        const std::vector<BotTable> tables = bot_tables(runs().at(c.name).bot);
        ASSERT_EQ(tables.size(), 4u) << c.name;
        for (std::size_t k = 0; k < tables.size(); ++k) {
            const BotTable& t = tables[k];
            const double rho_os = number(t.oil_density);
            const double rho_gs = number(t.gas_density);
            const std::size_t den = t.column("BO Density"), rs = t.column("Rs ("), bo = t.column("Bo ("),
                              rv = t.column("Rv ("), bg = t.column("Bg (");
            // Rs, Rv and Bg as volume ratios; Bo is one in either unit system, and both
            // densities share the table's density unit.
            const double rs_size = volume_ratio_of(t.heads[rs]), rv_size = volume_ratio_of(t.heads[rv]),
                         bg_size = volume_ratio_of(t.heads[bg]);
            int checked = 0;
            for (const std::vector<std::string>& row : t.rows) {
                const std::string where = std::string(c.name) + " table " + std::to_string(k + 1) + " " + row[0];
                if (row[1] == "BP" && is_number(row[rs]) && is_number(row[bo])) {
                    EXPECT_NEAR((rho_os + number(row[rs]) * rs_size * rho_gs) / number(row[bo]) / number(row[den]), 1.0,
                                2e-5)
                        << where;
                    ++checked;
                } else if (row[1] == "DP" && is_number(row[rv]) && is_number(row[bg])) {
                    EXPECT_NEAR((rho_gs + number(row[rv]) * rv_size * rho_os) / (number(row[bg]) * bg_size) /
                                    number(row[den]),
                                1.0, 2e-5)
                        << where;
                    ++checked;
                }
            }
            EXPECT_GT(checked, 20) << c.name << " table " << k + 1;
        }
    }
}

TEST(StandardConditions, metric_standard_volumes_follow_stp_and_field_ones_never)
{
    const StpRun& base = runs().at("none");
    const std::vector<BotTable> base_tables = bot_tables(base.bot);
    const auto base_experiments = experiment_rows(base.out);
    ASSERT_EQ(base_experiments.size(), 2u);
    for (const StpCase& c : kCases) {
        const double s = metric_scale(c);
        const StpRun& run = runs().at(c.name);

        // The experiments: DL GOR (sm3/m3), CGOR (scf/bbl), MR/V (sm3/m3); CVD OGR (dm3/sm3),
        // COGR (bbl/MMscf), GOR (sm3/m3), MR/V (Mscf/bbl).
        const double factors[2][4] = {{s, 1.0, s}, {1.0 / s, 1.0, s, 1.0}};
        const auto experiments = experiment_rows(run.out);
        ASSERT_EQ(experiments.size(), 2u) << c.name;
        for (std::size_t e = 0; e < 2; ++e) {
            ASSERT_EQ(experiments[e].size(), base_experiments[e].size()) << c.name;
            for (std::size_t r = 0; r < experiments[e].size(); ++r) {
                ASSERT_EQ(experiments[e][r].size(), e == 0 ? 3u : 4u) << c.name;
                for (std::size_t i = 0; i < experiments[e][r].size(); ++i)
                    expect_scaled(experiments[e][r][i], base_experiments[e][r][i], factors[e][i],
                                  std::string(c.name) + " experiment " + std::to_string(e + 1) + " row " +
                                      std::to_string(r + 1) + " column " + std::to_string(i + 1));
            }
        }

        // The ".bot" tables: metric ones (1 and 3) scale Rs and 1/Bg by s, Rv and Bg and the
        // surface gas density by 1/s; field ones (2 and 4) and every other cell stay as they are.
        const std::vector<BotTable> tables = bot_tables(run.bot);
        ASSERT_EQ(tables.size(), base_tables.size()) << c.name;
        for (std::size_t k = 0; k < tables.size(); ++k) {
            const bool metric = k % 2 == 0;
            const BotTable& t = tables[k];
            const BotTable& b = base_tables[k];
            const std::string where = std::string(c.name) + " table " + std::to_string(k + 1);
            EXPECT_EQ(t.oil_density, b.oil_density) << where;
            expect_scaled(t.gas_density, b.gas_density, metric ? 1.0 / s : 1.0, where + " gas density");
            ASSERT_EQ(t.heads, b.heads) << where;
            ASSERT_EQ(t.rows.size(), b.rows.size()) << where;
            std::map<std::size_t, double> factor;
            if (metric) {
                factor[t.column("Rs (")] = s;
                factor[t.column("1/Bg (")] = s;
                factor[t.column("Rv (")] = 1.0 / s;
                factor[t.column("Bg (")] = 1.0 / s;
            }
            for (std::size_t r = 0; r < t.rows.size(); ++r)
                for (std::size_t i = 0; i < t.heads.size(); ++i) {
                    const auto f = factor.find(i);
                    if (f == factor.end() || !is_number(b.rows[r][i])) {
                        EXPECT_EQ(t.rows[r][i], b.rows[r][i]) << where << " row " << r << " " << t.heads[i];
                        continue;
                    }
                    expect_scaled(t.rows[r][i], b.rows[r][i], f->second, where + " row " + std::to_string(r) + " " +
                                                                             t.heads[i]);
                }
        }

        // The Eclipse sections: METRIC ones scale the gas density, Rs, Rv and Bg; FIELD ones not.
        std::istringstream lines(run.ecl), base_lines(base.ecl);
        std::string line, base_line, keyword;
        bool metric = false;
        int scaled = 0;
        while (std::getline(lines, line)) {
            ASSERT_TRUE(std::getline(base_lines, base_line)) << c.name;
            const std::vector<std::string> w = words(line), bw = words(base_line);
            if (line.starts_with("METRIC") || line.starts_with("FIELD")) metric = line.starts_with("METRIC");
            if (line.starts_with("DENSITY") || line.starts_with("PVTO") || line.starts_with("PVTG")) keyword = w[0];
            if (line.starts_with("--") || w.empty() || !is_number(w[0])) {
                EXPECT_EQ(line, base_line) << c.name;
                continue;
            }
            ASSERT_EQ(w.size(), bw.size()) << c.name << ": " << line;
            for (std::size_t i = 0; i < w.size(); ++i) {
                if (!is_number(w[i])) continue;
                const bool first_row = w.size() >= 4 && w[3] != "/";
                const bool gas_density = keyword == "DENSITY" && i == 2;
                const bool rs = keyword == "PVTO" && first_row && i == 0;
                const bool rv_bg = keyword == "PVTG" && (first_row ? (i == 1 || i == 2) : i < 2);
                const bool follows = metric && (gas_density || rs || rv_bg);
                scaled += follows;
                const double f = !follows ? 1.0 : rs ? s : 1.0 / s;
                expect_scaled(w[i], bw[i], f, std::string(c.name) + " ecl " + keyword + ": " + line);
            }
        }
        EXPECT_GT(scaled, 30) << c.name;

        // The Sensor tables are always in field units: nothing changes.
        EXPECT_EQ(run.ssr, base.ssr) << c.name;
    }
}

// An oil reservoir of 5 x 5 x 2 cells at 250 bar, above the bubble point of 146.56 bar, produced
// for a year at a falling bottom-hole pressure down to 60 bar, so that gas comes out of the oil.
// Includes Run1.ecl; its initial Rs is the one its own table gives the reservoir oil.
std::string oil_flow_deck(const std::string& rs)
{
    return "RUNSPEC\nDIMENS\n5 5 2 /\nOIL\nWATER\nGAS\nDISGAS\nVAPOIL\nMETRIC\nTABDIMS\n1 1 30 60 1 60 /\n"
           "EQLDIMS\n1 /\nWELLDIMS\n1 2 1 1 /\nSTART\n1 'JAN' 2020 /\nGRID\nDX\n50*100 /\nDY\n50*100 /\n"
           "DZ\n50*10 /\nTOPS\n25*2000 /\nPORO\n50*0.2 /\nPERMX\n50*100 /\nPERMY\n50*100 /\nPERMZ\n50*10 /\n"
           "PROPS\nINCLUDE\n'Run1.ecl' /\nPVTW\n250 1.0 4e-5 0.5 0 /\nROCK\n250 5e-5 /\n"
           "SWOF\n0.2 0 1 0\n1.0 1 0 0 /\nSGOF\n0 0 1 0\n0.1 0 0.7 0\n0.8 0.9 0 0 /\n"
           "SOLUTION\nEQUIL\n2010 250 2100 0 1900 0 1 1 0 /\nRSVD\n1900 " + rs + "\n2100 " + rs +
           " /\nRVVD\n1900 0\n2100 0 /\nSUMMARY\nFOPT\nFGPT\nSCHEDULE\n"
           "WELSPECS\n'PROD' 'G' 1 1 2010 'OIL' /\n/\nCOMPDAT\n'PROD' 1 1 1 2 'OPEN' 1* 1* 0.2 /\n/\n"
           "WCONPROD\n'PROD' 'OPEN' 'BHP' 5* 200 /\n/\nTSTEP\n2*30 /\n"
           "WCONPROD\n'PROD' 'OPEN' 'BHP' 5* 120 /\n/\nTSTEP\n4*30 /\n"
           "WCONPROD\n'PROD' 'OPEN' 'BHP' 5* 60 /\n/\nTSTEP\n6*30 /\nEND\n";
}

// The Rs of the reservoir oil's entry (the oil at its bubble point of 146.56 bar) in the first
// table of a ".bot" file, as printed.
std::string reservoir_oil_rs(const std::string& bot)
{
    const BotTable t = bot_tables(bot).at(0);
    const std::size_t p = t.column("Pressure ("), rs = t.column("Rs (");
    for (const std::vector<std::string>& row : t.rows)
        if (!row[0].empty() && row[1] == "BP" && row[p] == "1.46560e+02") return row[rs];
    ADD_FAILURE() << "no entry at 146.56 bar";
    return "0";
}

// Flow on the same oil's tables made at 60 F and 1 atm and under "STP 0 C": the reservoir
// does the same (the same stock-tank oil), and the gas is the same gas counted at 0 C.
TEST(StandardConditions, flow_produces_the_same_oil_and_gas_from_tables_at_other_standard_conditions)
{
    if (!have_opm()) GTEST_SKIP() << "OPM (python3-opm-common, libopm-simulators-bin) not installed";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "Flow's own runs take seconds; the tables it reads are checked under the sanitizers above";
#endif
    const StpCase* cases[] = {&kCases[0], &kCases[1]};   // none, STP 0 C 1.01325 bar
    testing::TempDir dir;
    std::string flows;
    for (const StpCase* c : cases) {
        std::string d = deck(*c);
        d = d.substr(0, d.find("BLACK\n  COLL OILS  PROC SURF  PRES BAR 10 50 100 150 200  UNIT FIELD"));
        d.replace(d.find("PRES BAR 10 50 100 150 200  UNIT METRIC"), 39,
                  "PRES BAR 10 30 50 70 90 110 130 150 200 250 300  UNIT METRIC");
        dir.write(std::string(c->name) + "/input.dat", d);
        ASSERT_EQ(testing::run_binary({"input.dat", "Run1.out"}, dir.file(c->name), "", dir.file("stdout"),
                                      dir.file("stderr")),
                  0)
            << read_file(dir.file(std::string(c->name) + "/Run1.out"));
        const std::string rs = reservoir_oil_rs(read_file(dir.file(std::string(c->name) + "/Run1.bot")));
        dir.write(std::string(c->name) + "/deck.DATA", oil_flow_deck(rs));
        flows += std::string("(cd ") + c->name + " && flow deck.DATA --output-dir=out >flow.log 2>&1 && " +
                 "/usr/bin/python3 -c \"from opm.io.ecl import ESmry; s = ESmry('out/DECK.SMSPEC'); "
                 "print(s['TIME'][-1], s['FOPT'][-1], s['FGPT'][-1])\" >totals.txt) & ";
    }
    ASSERT_EQ(shell_in(dir, flows + "wait", "flows.log"), 0);
    double oil[2], gas[2];
    for (int i = 0; i < 2; ++i) {
        const std::string text = read_file(dir.file(std::string(cases[i]->name) + "/totals.txt"));
        ASSERT_FALSE(text.empty()) << read_file(dir.file(std::string(cases[i]->name) + "/flow.log"));
        std::istringstream in(text);
        double time = 0.0;
        in >> time >> oil[i] >> gas[i];
        EXPECT_EQ(time, 360.0) << cases[i]->name << ": the run did not reach its end";
        EXPECT_GT(oil[i], 1000.0) << cases[i]->name;   // sm3
    }
    EXPECT_NEAR(oil[1] / oil[0], 1.0, 1e-3);
    EXPECT_NEAR(gas[1] / gas[0], 273.15 / kT60F, 1e-3 * 273.15 / kT60F);
}

}  // namespace
}  // namespace torquinal
