#include "process/black_oil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/errors.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/file.h"
#include "io/output_list.h"
#include "io/program_info.h"
#include "process/black_oil_commands.h"
#include "process/collector.h"
#include "process/process.h"
#include "black_oil_files.h"
#include "process_decks.h"
#include "support/lab_run.h"
#include "support/regression_deck.h"
#include "support/run_binary.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using black_oil_files::expect_flow_runs_to_its_end;
using black_oil_files::have_opm;
using black_oil_files::keyword_records;
using black_oil_files::shell_in;
using process_decks::find_process;
using process_decks::kSixFluid;
using testing::LabRun;

// The six-component fluid at 350 K; one stock-tank stage; the liquid and vapour of flashes
// at 50, 100 and 150 bar collected.
const std::string kBlackOilDeck = kSixFluid + R"(TEMP 60 F
PRES 1 atm
SEP STO
END
PROC SURF
STAGE S1
  SEP STO
END
TEMP 350 K
PRES 50 bar
COLL BO
  EQL
  EQV
END
PRES 100 bar
COLL BO
  EQL
  EQV
END
PRES 150 bar
COLL BO
  EQL
  EQV
END
)";

constexpr double kBar = 1e5;

// The run's output file in a folder of its own, so that the black-oil side files land there;
// the side files are closed and the run's files put back afterwards.
struct SideFileScope {
    SideFileScope() : output(dir.file("Run1.out"), std::string()), saved(run_files())
    {
        run_files().output = &output;
    }
    ~SideFileScope()
    {
        close_black_oil_files();
        run_files() = saved;
    }
    testing::TempDir dir;
    OutFile output;
    RunFiles saved;
};

struct Generated {
    Generated() : run(kBlackOilDeck)
    {
        Collector* collector = run.lab.find_collector("BO");
        Process* process = find_process(run.lab, "SURF");
        if (collector == nullptr || process == nullptr) return;
        generate_black_oil_table(table, *collector, *process, run.lab.cell(), run.writer,
                                 {50 * kBar, 100 * kBar, 150 * kBar, 200 * kBar, 250 * kBar});
    }
    const BO_Entry& entry(int kind, int index) const
    {
        for (const DynPtr<BO_Entry>& e : table.entries.entries())
            if (e->kind == kind && e->index == index) return *e;
        throw std::runtime_error("no such entry");
    }
    LabRun run;
    BlackOilTable table;
};

const Generated& generated()
{
    static const Generated g;
    return g;
}

// Independent values: the same equations on the flashes of a separate Peng-Robinson
// implementation, V_std = 23.6904175 m3/kmol.
TEST(BlackOilTable, reproduces_the_independent_saturated_entries)
{
    const Generated& g = generated();
    ASSERT_EQ(g.run.counters.errors, 0) << g.run.output();
    ASSERT_EQ(g.table.entries.size(), 6u);
    const double rs[] = {159.393, 387.467, 803.336};
    const double bo[] = {1.68104, 2.50840, 4.04663};
    const double rv[] = {6.09089e-6, 2.51152e-5, 1.05034e-4};
    const double bg[] = {2.08666e-2, 9.40451e-3, 5.79899e-3};
    for (int i = 0; i < 3; ++i) {
        const BO_Entry& oil = g.entry(PSAT_BUBBLE, i + 1);
        EXPECT_NEAR(oil.psat, (50.0 + 50 * i) * kBar, 1e-6);
        EXPECT_NEAR(oil.ratio / rs[i], 1.0, 5e-6) << i;
        EXPECT_NEAR(oil.fvf / bo[i], 1.0, 5e-6) << i;
        const BO_Entry& gas = g.entry(PSAT_DEW, i + 1);
        EXPECT_NEAR(gas.ratio / rv[i], 1.0, 5e-6) << i;
        EXPECT_NEAR(gas.fvf / bg[i], 1.0, 5e-6) << i;
    }
    EXPECT_NEAR(g.table.oil_surface_density, 790.190, 5e-3);
    EXPECT_NEAR(g.table.gas_surface_density, 1.07873, 5e-5);
    // The 150-bar oil compressed.
    const BO_Entry& oil150 = g.entry(PSAT_BUBBLE, 3);
    ASSERT_EQ(oil150.undersat_points.size(), 5u);
    EXPECT_NEAR(oil150.undersat_points[3].fvf / 3.80658, 1.0, 5e-6);
    EXPECT_NEAR(oil150.undersat_points[4].fvf / 3.64347, 1.0, 5e-6);
    EXPECT_EQ(g.table.table_pressures.size(), 5u);
}

// Mass through the process: what the reservoir volume holds reappears at the surface.
TEST(BlackOilTable, entries_conserve_mass_and_points_reproduce_their_entry)
{
    const Generated& g = generated();
    const double v_std = unit_state().standard_molar_volume;
    for (const DynPtr<BO_Entry>& e : g.table.entries.entries()) {
        if (e->kind == PSAT_BUBBLE)
            EXPECT_NEAR(e->eos_density * e->fvf / (e->oil_density + e->ratio * e->gas_mw / v_std), 1.0, 1e-12);
        else
            EXPECT_NEAR(e->eos_density * e->fvf / (e->gas_mw / v_std + e->ratio * e->oil_density), 1.0, 1e-12);
        EXPECT_NEAR(e->fvf * e->inv_fvf, 1.0, 1e-14);
        int at_psat = 0;
        for (const BO_Props& p : e->undersat_points) {
            if (std::fabs(p.psat / e->psat - 1.0) > 1e-4) continue;
            ++at_psat;
            EXPECT_NEAR(p.fvf / e->fvf, 1.0, 1e-9) << e->name;
        }
        EXPECT_EQ(at_psat, 1) << e->name;
    }
    EXPECT_FALSE(g.table.checks.oil_changes());
    EXPECT_FALSE(g.table.checks.gas_conflict());
}

// What a laboratory shows: current characterisation, the cell's conditions, fluid, last flash
// (mixtures "EQL&" and "EQV&", K-values, phases) and options, a saved value, and the writer's
// report threshold and output level; numbers to the last bit.
std::vector<std::string> lab_picture(EOSLab& lab, const Writer& out)
{
    const PVTCell& cell = lab.cell();
    std::vector<std::string> picture{"characterisation " + lab.current_charzation()->name()};
    auto add = [&picture](const std::string& name, double value) {
        char text[40];
        std::snprintf(text, sizeof text, " %.17g", value);
        picture.push_back(name + text);
    };
    add("temperature", cell.temperature.value);
    add("pressure", cell.pressure.value);
    add("saved P1", lab.saved_pressures["P1"].value);
    auto add_tank = [&add](const std::string& name, const Tank& tank) {
        for (int i = 0; i < tank.size(); ++i) add(name + " " + std::to_string(i), tank.moles(i));
    };
    add_tank("feed", *cell.feed);
    add_tank("EQL", *cell.eql);
    add_tank("EQV", *cell.eqv);
    for (std::size_t i = 0; i < cell.ln_k.size(); ++i) add("ln K " + std::to_string(i), cell.ln_k[i]);
    add("liquid", cell.liquid.amount);
    add("liquid Z", cell.liquid.z);
    add("vapour Z", cell.vapor.z);
    add("phases", cell.phase_count);
    add("init2", double(cell.init2));
    add("test1", double(cell.test1));
    add("test2", double(cell.test2));
    add("report threshold", out.report_threshold);
    add("output level", out.output->output_level);
    return picture;
}

// "BLACK&" moves the cell through every collected state on the collector's characterisation
// and runs the process silently; afterwards the laboratory is as it was before the table, down
// to the last bit.
TEST(BlackOilTable, the_laboratory_is_left_as_found)
{
    const std::string deck = kBlackOilDeck + R"(CHAR TWO
Comp   MW        Tc        Pc         AF
                 K         bar
C1     16.0425   190.555   45.98837   0.01131
NC10   142.286   617.6     21.076     0.49
END
MIX FEED 0.6 0.4
PRES 80 bar SAVE P1
FLASH
)";
    SideFileScope scope;
    LabRun without(deck);
    LabRun with(deck + "BLACK\n  COLL BO\n  PROC SURF\n  ECLIPSE\n  SENSOR\nEND\n");
    ASSERT_NE(with.output().find("Black Oil Table 1"), std::string::npos) << with.output();
    const std::vector<std::string> expected = lab_picture(without.lab, without.writer);
    const std::vector<std::string> found = lab_picture(with.lab, with.writer);
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(expected.front(), "characterisation TWO");
    EXPECT_NEAR(without.lab.saved_pressures["P1"].value, 80 * kBar, 1e-6);
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], expected[i]);

    // The kernel leaves the restoring to its caller.
    LabRun run(kBlackOilDeck + "PRES 80 bar\nFLASH\n");
    BlackOilTable table;
    generate_black_oil_table(table, *run.lab.find_collector("BO"), *find_process(run.lab, "SURF"), run.lab.cell(),
                             run.writer, {});
    EXPECT_EQ(table.table_pressures.size(), 3u + 1u);   // 50, 100, 150 bar and 1.05 x 150 bar
    EXPECT_NEAR(table.table_pressures.back(), 1.05 * 150 * kBar, 1e-6);
}

TEST(PressureSet, keeps_the_first_of_close_values)
{
    PressureSet set;
    EXPECT_TRUE(set.insert(100.0).second);
    EXPECT_FALSE(set.insert(100.005).second);
    EXPECT_FALSE(set.insert(99.995).second);
    EXPECT_TRUE(set.insert(0.0).second);
    EXPECT_TRUE(set.insert(100.03).second);
    ASSERT_EQ(set.values().size(), 3u);
    EXPECT_EQ(set.values()[1], 100.0);
}

TEST(BlackOilUnits, presets_and_their_reciprocals)
{
    struct Case {
        void (BO_UnitSet::*preset)();
        const char* labels[10];
    };
    const Case cases[] = {
        {&BO_UnitSet::set_metric, {"bar", "sm3/stm3", "rm3/stm3", "stm3/rm3", "stm3/sm3", "rm3/sm3", "sm3/rm3", "kg/m3", "cp", "dyn/cm"}},
        {&BO_UnitSet::set_field, {"psia", "Mscf/stb", "rb/stb", "stb/rb", "stb/Mscf", "rb/Mscf", "Mscf/rb", "lbm/ft3", "cp", "dyn/cm"}},
    };
    for (const Case& c : cases) {
        BO_UnitSet u;
        (u.*c.preset)();
        u.complete();
        const Units* got[] = {u.table_pressure, u.rs, u.bo, u.inv_bo, u.rv, u.bg, u.inv_bg, u.density, u.viscosity, u.ift};
        for (int i = 0; i < 10; ++i) {
            ASSERT_NE(got[i], nullptr) << c.labels[i];
            EXPECT_EQ(got[i]->label(), c.labels[i]);
        }
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// A one-column deck that includes the generated Eclipse file; `units` is its unit keyword,
// `pressure` its pressure at the datum in those units.
std::string flow_deck(const std::string& units, const std::string& pressure = "120")
{
    return "RUNSPEC\nDIMENS\n1 1 3 /\nOIL\nWATER\nGAS\nDISGAS\nVAPOIL\n" + units +
           "\nTABDIMS\n1 1 20 30 1 30 /\nEQLDIMS\n1 /\nSTART\n1 'JAN' 2020 /\n"
           "GRID\nDX\n3*100 /\nDY\n3*100 /\nDZ\n3*10 /\nTOPS\n1*2000 /\nPORO\n3*0.2 /\n"
           "PERMX\n3*100 /\nPERMY\n3*100 /\nPERMZ\n3*10 /\n"
           "PROPS\nINCLUDE\n'Run1.ecl' /\nPVTW\n1 1.0 4e-5 0.5 0 /\nROCK\n1 4e-5 /\n"
           "SWOF\n0.2 0 1 0\n1.0 1 0 0 /\nSGOF\n0 0 1 0\n0.8 1 0 0 /\n"
           "SOLUTION\nEQUIL\n2015 " +
           pressure + " 2030 0 2015 0 0 0 0 /\nSUMMARY\nSCHEDULE\nTSTEP\n1 /\nEND\n";
}

// The numbers of each record of OPM's printed PVTO keyword.
std::vector<std::vector<double>> pvto_records(const std::string& text)
{
    std::vector<std::vector<double>> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<double> record;
        for (std::string word; words >> word && word != "/";) record.push_back(std::strtod(word.c_str(), nullptr));
        if (!record.empty() && line.find('/') != std::string::npos) records.push_back(record);
    }
    return records;
}

// The PVTO records the ".bot" file's oil rows make: Rs, then pressure, Bo and viscosity of the
// entry and of its undersaturated rows (columns Pressure 5, Viscosity 8, Rs 10, Bo 11).
std::vector<std::vector<double>> bot_pvto_records(const std::string& text)
{
    std::vector<std::vector<double>> records;
    std::istringstream lines(text);
    bool in_oils = false;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 12) continue;
        const bool entry = !cells[0].empty();
        if (entry) in_oils = cells[1] == "BP";
        if (!in_oils || cells[5].find_first_of("0123456789") == std::string::npos) continue;
        if (entry) records.push_back({std::strtod(cells[10].c_str(), nullptr)});
        for (int c : {5, 11, 8}) records.back().push_back(std::strtod(cells[std::size_t(c)].c_str(), nullptr));
    }
    return records;
}

TEST(BlackOilEclipse, opm_parses_and_flow_runs_the_generated_tables)
{
    if (!have_opm()) GTEST_SKIP() << "OPM (python3-opm-common, libopm-simulators-bin) not installed";
    testing::TempDir dir;
    dir.write("input.dat", kBlackOilDeck + "BLACK\n  COLL BO\n  PROC SURF\n  PRES BAR 50 100 150 200 250\n"
                                            "  UNIT METRIC\n  ECLIPSE\nEND\n");
    ASSERT_EQ(testing::run_binary({"input.dat", "Run1.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr")), 0)
        << testing::read_file(dir.file("Run1.out"));
    const std::string ecl = testing::read_file(dir.file("Run1.ecl"));
    ASSERT_NE(ecl.find("PVTO"), std::string::npos) << ecl;

    dir.write("deck.DATA", flow_deck("METRIC"));
    const std::string parse = "/usr/bin/python3 -c \"from opm.io.parser import Parser; from opm.io.ecl_state import "
                              "EclipseState; EclipseState(Parser().parse('deck.DATA'))\"";
    EXPECT_EQ(shell_in(dir, parse, "parse.log"), 0) << testing::read_file(dir.file("parse.log.err"));
    expect_flow_runs_to_its_end(dir);

    // What OPM reads back is what the ".bot" file holds (to OPM's five printed digits).
    const std::string read_back = "/usr/bin/python3 -c \"from opm.io.parser import Parser; "
                                  "print(str(Parser().parse('deck.DATA')['PVTO']))\"";
    ASSERT_EQ(shell_in(dir, read_back, "pvto.log"), 0) << testing::read_file(dir.file("pvto.log.err"));
    const std::vector<std::vector<double>> opm = pvto_records(testing::read_file(dir.file("pvto.log")));
    const std::vector<std::vector<double>> bot = bot_pvto_records(testing::read_file(dir.file("Run1.bot")));
    ASSERT_EQ(opm.size(), 3u);
    ASSERT_EQ(opm.size(), bot.size());
    for (std::size_t r = 0; r < opm.size(); ++r) {
        ASSERT_EQ(opm[r].size(), bot[r].size()) << r;
        for (std::size_t i = 0; i < opm[r].size(); ++i) EXPECT_NEAR(opm[r][i] / bot[r][i], 1.0, 5e-5) << r << " " << i;
    }

    // Tables in the other unit system are refused, never read in the wrong units.
    dir.write("deck.DATA", flow_deck("FIELD"));
    EXPECT_NE(shell_in(dir, parse, "parse2.log"), 0);
}

// Round psia beside bubble points of round bar: the rows whose Bo as written cannot tell the
// two pressures apart are left out, and Flow reads the field-unit tables and runs to its end.
TEST(BlackOilEclipse, flow_runs_field_tables_of_round_psia)
{
    if (!have_opm()) GTEST_SKIP() << "OPM (python3-opm-common, libopm-simulators-bin) not installed";
    testing::TempDir dir;
    dir.write("input.dat", kBlackOilDeck + "BLACK\n  COLL BO\n  PROC SURF\n  PRES PSIA 725 1450 2175 2900 3625\n"
                                           "  UNIT FIELD\n  ECLIPSE\nEND\n");
    ASSERT_EQ(testing::run_binary({"input.dat", "Run1.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr")), 0)
        << testing::read_file(dir.file("Run1.out"));
    const std::string out = testing::read_file(dir.file("Run1.out"));
    EXPECT_NE(out.find("at 1450.38 and 2175.57 psia"), std::string::npos) << out;
    dir.write("deck.DATA", flow_deck("FIELD", "1740"));
    expect_flow_runs_to_its_end(dir);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

struct BlackOilInputCase {
    const char* name;
    const char* block;      // the sub-keywords of "BLACK&"
    const char* expected;   // a text of the output
};

const BlackOilInputCase kInputCases[] = {
    {"bad_collector", "COLL NONE\nPROC SURF\n", "ERROR: Bad collector name \"NONE\""},
    {"bad_process", "COLL BO\nPROC NONE\n", "ERROR: Bad process name \"NONE\""},
    {"no_collector", "PROC SURF\n", "No collector was specified"},
    {"no_process", "COLL BO\n", "No surface process was specified"},
    {"version_clamped", "COLL BO\nPROC SURF\nVER 3\n", "Input value too"},
    {"no_pressure_unit", "COLL BO\nPROC SURF\nPRES 50 100\n", "ERROR: No pressure units specified"},
};

class BlackOilInput : public ::testing::TestWithParam<BlackOilInputCase> {};

TEST_P(BlackOilInput, reports_its_problem)
{
    const BlackOilInputCase& c = GetParam();
    SideFileScope scope;   // a table that is written lands in a folder of its own
    LabRun run(kBlackOilDeck + "BLACK\n" + c.block + "END\n", false);
    try {
        run.run();
    } catch (const std::exception&) {
    }
    EXPECT_NE(run.output().find(c.expected), std::string::npos) << run.output();
}

INSTANTIATE_TEST_SUITE_P(Decks, BlackOilInput, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

constexpr double kBarOf = 1e5;

// A table of copies of the generated entries that `change` may alter or drop (null).
template <class Change>
BlackOilTable changed_table(Change change)
{
    const BlackOilTable& source = generated().table;
    BlackOilTable table;
    table.table_pressures = source.table_pressures;
    table.oil_surface_density = source.oil_surface_density;
    table.gas_surface_density = source.gas_surface_density;
    table.oil = source.oil;
    table.gas = source.gas;
    for (const DynPtr<BO_Entry>& entry : source.entries.entries()) {
        const DynPtr<BO_Entry> copy(new BO_Entry(*entry));
        if (change(*copy)) table.entries.insert(copy);
    }
    return table;
}

struct SideText {
    std::string text;
    std::vector<std::string> messages;
    bool has_message(const std::string& start) const
    {
        for (const std::string& m : messages)
            if (m.starts_with(start)) return true;
        return false;
    }
};

// The units of a preset, with the typed pressures in `pressure_unit`.
BO_UnitSet preset_units(int unit_set, const char* pressure_unit)
{
    BO_UnitSet units;
    if (unit_set == UNITS_FIELD)
        units.set_field();
    else if (unit_set == UNITS_LAB)
        units.set_lab();
    else units.set_metric();
    units.pressure = find_unit(Quantity::pressure, pressure_unit);
    units.complete();
    return units;
}

// One file of the table written by `writer` in the units of a preset.
SideText side_text_in(const BlackOilTable& table,
                      void (*writer)(const OutputList&, const BO_FileSource&, const BlackOilTable&, ErrorList&),
                      int unit_set, const char* pressure_unit)
{
    const BO_UnitSet units = preset_units(unit_set, pressure_unit);
    BO_FileSource source;
    source.units = &units;
    source.unit_set = unit_set;
    source.bot_name = "Run1.bot";
    source.collector = "BO";
    source.process = "SURF";
    std::ostringstream stream;
    ErrorList errors;
    {
        OutFile file(stream);
        writer(make_output_list(&file), source, table, errors);
        file.flush();
    }
    SideText result{stream.str(), {}};
    for (const DynPtr<ErrorMsg>& m : errors.messages) result.messages.push_back(m->text);
    return result;
}

// One file of the table written by `writer` in METRIC (or FIELD) units with pressures in bar.
SideText side_text(const BlackOilTable& table,
                   void (*writer)(const OutputList&, const BO_FileSource&, const BlackOilTable&, ErrorList&),
                   bool field = false)
{
    return side_text_in(table, writer, field ? UNITS_FIELD : UNITS_METRIC, "bar");
}

std::string sci4(double value, int width = 14)
{
    char text[40];
    std::snprintf(text, sizeof text, "%*.4e", width, value);
    return text;
}

// Field units from their definitions: 1 bbl = 0.158987294928 m3, 1 ft3 = 0.028316846592 m3,
// 1 psi = 6894.757293168 Pa.
constexpr double kBbl = 0.158987294928, kFt3 = 0.028316846592, kPsi = 6894.757293168;

TEST(BlackOilSensor, pairs_the_acceptance_entries_in_field_units)
{
    const SideText out = side_text(generated().table, write_sensor_file);
    EXPECT_TRUE(out.messages.empty()) << out.messages.front();
    EXPECT_NE(out.text.find("c  Sensor Black Oil PVT Table "), std::string::npos);
    const std::string pressures = "PRESSURES 3 5 ! (psia)\n" + sci4(50 * kBarOf / kPsi, 15) + "\n" +
                                  sci4(100 * kBarOf / kPsi, 15) + "\n" + sci4(150 * kBarOf / kPsi, 15) + "\n" +
                                  sci4(200 * kBarOf / kPsi, 15) + "\n" + sci4(250 * kBarOf / kPsi, 15) + "\n";
    EXPECT_NE(out.text.find(pressures), std::string::npos) << out.text;
    // Saturated rows from the independent Rs (sm3/stm3) and Rv (stm3/sm3); no parachors: IFT 0.
    const double rs[] = {159.393, 387.467, 803.336};
    const double rv[] = {6.09089e-6, 2.51152e-5, 1.05034e-4};
    for (int i = 0; i < 3; ++i) {
        const std::string row = sci4((50.0 + 50 * i) * kBarOf / kPsi, 15) + sci4(rs[i] * kBbl / kFt3) +
                                sci4(rv[i] * 1e6 * kFt3 / kBbl) + sci4(0.0);
        EXPECT_NE(out.text.find(row + "\n"), std::string::npos) << row << "\n" << out.text;
    }
    // The 150-bar oil compressed to 200 and 250 bar (Bo 3.80658, 3.64347 rb/stb).
    EXPECT_NE(out.text.find(std::string(15, ' ') + sci4(200 * kBarOf / kPsi) + sci4(3.80658)), std::string::npos);
    EXPECT_NE(out.text.find(std::string(15, ' ') + sci4(250 * kBarOf / kPsi) + sci4(3.64347)), std::string::npos);
    EXPECT_NE(out.text.find("DENSITY 49.3299 0.067343 0 0 ! optimized to fit reservoir densities"),
              std::string::npos);
}

TEST(BlackOilEclipse, field_units_head_the_tables)
{
    const SideText out = side_text(generated().table, write_eclipse_file, true);
    EXPECT_TRUE(out.messages.empty()) << out.messages.front();
    for (const char* line : {"FIELD -- units\n", "DENSITY of surface oil, water, and gas (lbm/ft3)\n",
                             "PVTO                 Oil Phase Properties\n",
                             "--       Rs         Pressure         Bo         Viscosity\n",
                             "--    Mscf/stb        psia         rb/stb          cp\n",
                             "--  ------------  ------------  ------------  ------------\n",
                             "PVTG                 Gas Phase Properties\n",
                             "--    Pressure         Rv            Bg         Viscosity\n",
                             "--      psia        stb/Mscf       rb/Mscf         cp\n"})
        EXPECT_NE(out.text.find(line), std::string::npos) << line << out.text;
    // The first PVTO row: Rs 159.393 sm3/stm3 in Mscf/stb at 50 bar in psia, Bo 1.68104.
    EXPECT_NE(out.text.find(sci4(159.393 * kBbl / kFt3 / 1000.0, 15) + sci4(50 * kBarOf / kPsi) + sci4(1.68104)),
              std::string::npos)
        << out.text;
}

struct PairingCase {
    const char* name;
    double gas_shift[3];   // relative change of each gas's saturation pressure; -1 drops it
    const char* record;    // the pressure record's first line
    const char* message;   // a message that must be among the writer's (empty: none at all)
};

const PairingCase kPairingCases[] = {
    {"within_tolerance", {5e-5, 0, 0}, "PRESSURES 3 5", ""},
    {"beyond_tolerance", {3e-4, 0, 0}, "PRESSURES 2 4", "A collected oil was ignored because of no corresponding gas at 50 bar"},
    {"gas_missing", {0, 0, -1}, "PRESSURES 2 5", "A collected oil was ignored because of no corresponding gas at 150 bar"},
    {"no_pair", {0.2, 0.2, 0.2}, "PRESSURES 0 5", "There were no pressures at which both an oil and a gas were collected"},
};

class BlackOilSensorPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(BlackOilSensorPairing, pairs_by_saturation_pressure)
{
    const PairingCase& c = GetParam();
    const BlackOilTable table = changed_table([&c](BO_Entry& e) {
        if (e.kind != PSAT_DEW) return true;
        const double shift = c.gas_shift[e.index - 1];
        e.psat *= 1.0 + shift;
        return shift >= 0.0;
    });
    const SideText out = side_text(table, write_sensor_file);
    EXPECT_NE(out.text.find(c.record), std::string::npos) << out.text;
    if (*c.message == 0) {
        EXPECT_TRUE(out.messages.empty()) << out.messages.front();
    } else {
        EXPECT_TRUE(out.has_message(c.message)) << out.text;
        if (std::string(c.record) == "PRESSURES 0 5") {
            EXPECT_TRUE(out.has_message("Sensor black oil tables could not be generated"));
            EXPECT_EQ(out.text.find("Saturated Phase Properties"), std::string::npos);
        } else {
            EXPECT_TRUE(out.has_message("The oil property tables might not be as intended"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackOilSensorPairing, ::testing::ValuesIn(kPairingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A value that could not be calculated never reaches a simulator's file: the row is left out
// and an error names the state and the pressure.
TEST(BlackOilSideFiles, leave_out_a_row_whose_value_is_missing)
{
    std::string name;
    const BlackOilTable table = changed_table([&name](BO_Entry& e) {
        if (e.kind == PSAT_BUBBLE && e.index == 3) {
            e.undersat_points[3].fvf = kMissing;   // the 150-bar oil at 200 bar
            name = e.name;
        }
        return true;
    });
    const std::string message = "A value of state \"" + name + "\" at 200 bar could not be calculated;\nits row was left out of the ";
    struct Case {
        void (*writer)(const OutputList&, const BO_FileSource&, const BlackOilTable&, ErrorList&);
        const char* table;
        std::string row;   // the row that is left out
    };
    const Case cases[] = {
        {write_eclipse_file, "PVTO table", sci4(200.0) + sci4(3.80658)},
        {write_sensor_file, "Sensor oil table", sci4(200 * kBarOf / kPsi) + sci4(3.80658)},
    };
    for (const Case& c : cases) {
        const SideText out = side_text(table, c.writer);
        EXPECT_TRUE(out.has_message(message + c.table)) << c.table;
        EXPECT_EQ(out.text.find("-1.7977e+308"), std::string::npos) << out.text;
        EXPECT_EQ(out.text.find(c.row), std::string::npos) << out.text;
        EXPECT_NE(out.text.find(sci4(3.64347)), std::string::npos) << out.text;   // the 250-bar row stays
    }
}

struct WrittenBoCase {
    const char* name;
    int oil;                                         // the oil changed (50, 100, 150 bar)
    std::vector<std::pair<std::size_t, double>> bo;  // Bo of its points, per its saturated Bo
    std::vector<double> pressures;                   // bar, of its written record
    std::vector<std::string> messages;               // "@" stands for the oil's name
};

// A Bo that as written equals the row's below it is left out with a warning naming the state
// and the pressure. A Bo that still rises, or a last record left without an undersaturated
// row, is an error: OPM Flow refuses either table, and the file is not silently wrong.
TEST(BlackOilEclipse, written_bo_that_cannot_fall_is_left_out_or_an_error)
{
    const WrittenBoCase cases[] = {
        {"equal_to_the_saturated_row",
         1,
         {{1, 1.0 - 1e-7}},
         {50, 150, 200, 250},
         {"The row of state \"@\" at 100 bar was left out of the PVTO table:\n"
          "as written, its Bo equals that of the row before it"}},
        {"rising",
         1,
         {{2, 1.0 + 1e-3}},
         {50, 100, 150, 200, 250},
         {"As written, Bo does not fall from row to row of a record of the PVTO table\n"
          "(1 time, first at 150 bar, state \"@\");\na simulator will not read the PVTO table"}},
        {"last_record_left_saturated_only",
         3,
         {{3, 1.0 - 1e-7}, {4, 1.0 - 2e-7}},
         {150},
         {"Rows of state \"@\" were left out of the PVTO table: as written, the Bo of each\n"
          "equals that of the row before it; at 200 and 250 bar",
          "The last record of the PVTO table (state \"@\") holds no undersaturated row;\n"
          "a simulator will not read the PVTO table"}},
    };
    for (const WrittenBoCase& c : cases) {
        std::string name;
        const BlackOilTable table = changed_table([&](BO_Entry& e) {
            if (e.kind == PSAT_BUBBLE && e.index == c.oil) {
                for (const auto& [point, factor] : c.bo) e.undersat_points[point].fvf = e.fvf * factor;
                name = e.name;
            }
            return true;
        });
        const SideText out = side_text(table, write_eclipse_file);
        std::vector<std::string> expected;
        for (std::string m : c.messages) expected.push_back(m.replace(m.find('@'), 1, name));
        EXPECT_EQ(out.messages, expected) << c.name;
        const auto pvto = keyword_records(out.text, "PVTO");
        ASSERT_EQ(pvto.size(), 3u) << c.name << "\n" << out.text;
        std::vector<double> pressures;
        for (const std::vector<double>& row : pvto[std::size_t(c.oil - 1)]) pressures.push_back(row[row.size() - 3]);
        EXPECT_EQ(pressures, c.pressures) << c.name << "\n" << out.text;
    }
}

// A value that is not finite, or that overflows in the file's unit, is not calculated either:
// the row is left out with the same error, and no "inf" or "nan" reaches the file.
TEST(BlackOilSideFiles, leave_out_a_row_whose_value_is_not_finite)
{
    struct Case {
        const char* name;
        double BO_Props::*field;
        double value;
    };
    const Case cases[] = {
        {"infinite_bo", &BO_Props::fvf, HUGE_VAL},
        {"undefined_viscosity", &BO_Props::viscosity, std::nan("")},
        {"viscosity_beyond_cp", &BO_Props::viscosity, 1e306},   // 1e309 cp
    };
    for (const Case& c : cases) {
        std::string name;
        const BlackOilTable table = changed_table([&](BO_Entry& e) {
            if (e.kind == PSAT_BUBBLE && e.index == 3) {
                e.undersat_points[3].*c.field = c.value;   // the 150-bar oil at 200 bar
                name = e.name;
            }
            return true;
        });
        const std::string message =
            "A value of state \"" + name + "\" at 200 bar could not be calculated;\nits row was left out of the ";
        for (auto writer : {write_eclipse_file, write_sensor_file}) {
            const SideText out = side_text(table, writer);
            const char* which = writer == write_eclipse_file ? "PVTO table" : "Sensor oil table";
            EXPECT_TRUE(out.has_message(message + which)) << c.name << " " << which;
            for (const char* word : {"inf", "nan", "INF", "NAN"})
                EXPECT_EQ(out.text.find(word), std::string::npos) << c.name << " " << which << "\n" << out.text;
            EXPECT_NE(out.text.find(sci4(3.64347)), std::string::npos) << out.text;   // the 250-bar row stays
        }
    }
}

// Every number of a generated table is calculated or missing, never inf or NaN: a component
// MW of 1e100 overflows the viscosities, a table pressure of 4.94e-324 bar makes the gases'
// Bg overflow.
TEST(BlackOilTable, holds_no_value_that_is_not_finite)
{
    struct Case {
        const char* name;
        std::string deck;
        double pressure;                   // Pa, the table pressure besides 50 bar
        double BO_Props::*missing_field;   // a field that must come out missing somewhere
    };
    std::string heavy = kBlackOilDeck;
    heavy.replace(heavy.find("C2     30.07 "), 13, "C2     1e100 ");
    const Case cases[] = {
        {"mw_1e100", heavy, 100 * kBarOf, &BO_Props::viscosity},
        {"denormal_pressure", kBlackOilDeck, 4.94065645841247e-319, &BO_Props::fvf},
    };
    for (const Case& c : cases) {
        LabRun run(c.deck);
        Collector* collector = run.lab.find_collector("BO");
        Process* process = find_process(run.lab, "SURF");
        ASSERT_TRUE(collector != nullptr && process != nullptr) << c.name;
        BlackOilTable table;
        generate_black_oil_table(table, *collector, *process, run.lab.cell(), run.writer, {50 * kBarOf, c.pressure});
        ASSERT_GT(table.entries.size(), 0u) << c.name;
        int missing = 0;
        auto check = [&](const BO_Props& p) {
            for (double BO_Props::*f : {&BO_Props::psat, &BO_Props::eos_density, &BO_Props::bo_density,
                                        &BO_Props::ratio, &BO_Props::fvf, &BO_Props::inv_fvf, &BO_Props::viscosity})
                EXPECT_TRUE(std::isfinite(p.*f)) << c.name << " at " << p.psat << " Pa";
            if (is_missing(p.*c.missing_field)) ++missing;
        };
        for (const DynPtr<BO_Entry>& e : table.entries.entries()) {
            check(*e);
            EXPECT_TRUE(e->ift.missing() || std::isfinite(e->ift.value)) << c.name;
            for (const BO_Props& p : e->undersat_points) check(p);
        }
        EXPECT_GT(missing, 0) << c.name;
        EXPECT_TRUE(std::isfinite(table.oil_surface_density) && std::isfinite(table.gas_surface_density)) << c.name;
    }
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// The keeper of "BLACK&" puts the laboratory back when a fatal message ends the run half-way
// through a table (the kernel moved the cell and another characterisation was current).
TEST(BlackOilTable, a_fatal_message_half_way_leaves_the_laboratory_as_found)
{
    LabRun run(kBlackOilDeck + R"(CHAR TWO
Comp   MW        Tc        Pc         AF
                 K         bar
C1     16.0425   190.555   45.98837   0.01131
NC10   142.286   617.6     21.076     0.49
END
MIX FEED 0.6 0.4
PRES 80 bar
FLASH
)");
    EOSLab& lab = run.lab;
    Charzation* two = lab.current_charzation();
    ASSERT_EQ(two->name(), "TWO");
    try {
        BO_LabKeeper keeper(lab);
        lab.current_charzation(const_cast<Charzation*>(lab.find_collector("BO")->charzation));
        BlackOilTable table;
        generate_black_oil_table(table, *lab.find_collector("BO"), *find_process(lab, "SURF"), lab.cell(), run.writer,
                                 {200 * kBar});
        throw FatalError();
    } catch (const FatalError&) {
    }
    EXPECT_EQ(lab.current_charzation(), two);
    const PVTCell& cell = lab.cell();
    EXPECT_EQ(cell.charzation(), two);
    EXPECT_NEAR(cell.pressure.value, 80 * kBar, 1e-6);
    ASSERT_EQ(cell.feed->size(), 2);
    EXPECT_NEAR(cell.feed->moles(0) / cell.feed->total_moles(), 0.6, 1e-12);
    EXPECT_EQ(cell.phase_count, 2);
}

// A regression evaluates the input many times; the table is made once, in the final evaluation.
TEST(BlackOilTable, a_regression_makes_the_table_once)
{
    SideFileScope scope;
    LabRun run(regression_deck() + R"(TEMP 60 F
PRES 1 atm
SEP STO
END
PROC SURF
STAGE S1
  SEP STO
END
TEMP 350 K
PRES 100 bar
COLL BO
  EQL
  EQV
END
BLACK
  COLL BO
  PROC SURF
END
)");
    EXPECT_NE(run.output().find("Regression finished after"), std::string::npos) << run.output();
    close_black_oil_files();
    const std::string bot = testing::read_file(scope.dir.file("Run1.bot"));
    EXPECT_EQ(bot.find("Black Oil Table 1"), 0u) << bot;
    EXPECT_EQ(bot.find("Black Oil Table", 1), std::string::npos) << bot;
    EXPECT_NE(bot.find("EQL_Line_"), std::string::npos) << bot;
}

// Heading row 1 of the table file puts each group title over the first column of its group
// (row 2), in both versions.
TEST(BlackOilTable, group_titles_stand_over_their_first_columns)
{
    SideFileScope scope;
    LabRun run(kBlackOilDeck + "BLACK\n  COLL BO\n  PROC SURF\nEND\nBLACK\n  COLL BO\n  PROC SURF\n  VER 1\nEND\n");
    close_black_oil_files();
    std::istringstream lines(testing::read_file(scope.dir.file("Run1.bot")));
    auto cells = [](const std::string& line) {
        std::vector<std::string> result;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) result.push_back(cell);
        return result;
    };
    const std::vector<std::vector<std::string>> expected = {
        {"Mixture", "Rs (", "Moles/Mole", "Moles/Mole", "C1", "C1", "C1"},
        {"Mixture", "Moles/Mole", "Moles/Mole", "C1", "C1", "C1"},
    };
    std::size_t table = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Reservoir Fluid Properties")) continue;
        std::string second;
        std::getline(lines, second);
        const std::vector<std::string> titles = cells(line), heads = cells(second);
        ASSERT_LT(table, expected.size());
        std::size_t group = 0;
        for (std::size_t c = 0; c < titles.size(); ++c) {
            if (titles[c].empty()) continue;
            ASSERT_LT(group, expected[table].size()) << titles[c];
            ASSERT_LT(c, heads.size());
            EXPECT_TRUE(heads[c].starts_with(expected[table][group])) << titles[c] << " over " << heads[c];
            ++group;
        }
        EXPECT_EQ(group, expected[table].size());
        ++table;
    }
    EXPECT_EQ(table, 2u);
}

struct ClashCase {
    const char* name;
    const char* input;    // the deck's file name
    const char* output;   // the output file's name
    const char* kept;     // the file that a side file would have overwritten
    const char* include;  // the fluid comes from this file, read before the table (null: none)
};

const ClashCase kClashCases[] = {
    {"output_named_like_the_table", "input.dat", "Run1.bot", "Run1.bot", nullptr},
    {"input_named_like_the_eclipse_file", "Run1.ecl", "Run1.out", "Run1.ecl", nullptr},
    {"include_named_like_the_eclipse_file", "input.dat", "Run1.out", "Run1.ecl", "Run1.ecl"},
};

class BlackOilSideFileClash : public ::testing::TestWithParam<ClashCase> {};

// A side file whose name is the output or the input file is refused with an error, and the
// run's exit code says that a file it was asked for is missing.
TEST_P(BlackOilSideFileClash, is_refused_and_nothing_is_overwritten)
{
    const ClashCase& c = GetParam();
    testing::TempDir dir;
    const std::string table = "BLACK\n  COLL BO\n  PROC SURF\n  ECLIPSE\nEND\n";
    const std::string deck = c.include != nullptr ? kBlackOilDeck : kBlackOilDeck + table;
    dir.write(c.include != nullptr ? c.include : c.input, deck);
    if (c.include != nullptr) dir.write(c.input, "INCL " + std::string(c.include) + "\n" + table);
    const int code = testing::run_binary({c.input, c.output}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
    EXPECT_EQ(code, 1);
    const std::string output = testing::read_file(dir.file(c.output));
    EXPECT_NE(output.find("######  ERROR  ######\nThe "), std::string::npos) << output;
    EXPECT_NE(output.find("would overwrite a file of the run.\nIt was not opened.\n"), std::string::npos) << output;
    const std::string kept = testing::read_file(dir.file(c.kept));
    EXPECT_TRUE(kept == deck || kept == output) << kept;
    EXPECT_NE(output.find("Execution terminating"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackOilSideFileClash, ::testing::ValuesIn(kClashCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

struct GasSideCase {
    const char* name;
    std::vector<double> rv;   // Rv of gases collected at 50, 100, 150 ... bar
    std::vector<int> sides;
    int turning_points;
};

const GasSideCase kGasSideCases[] = {
    // Rv rising with the dew point: the leanest gas takes points on both sides.
    {"rising", {1.0, 2.0, 3.0}, {SIDE_BOTH, SIDE_ABOVE, SIDE_ABOVE}, 1},
    // One minimum: the gases before it look downwards, the minimum both ways.
    {"one_minimum", {4.0, 2.0, 3.0, 5.0}, {SIDE_BELOW, SIDE_BOTH, SIDE_ABOVE, SIDE_ABOVE}, 1},
    // Two minima: two turning points, a conflicting collection.
    {"two_minima", {4.0, 2.0, 3.0, 1.5, 2.5}, {SIDE_BELOW, SIDE_BOTH, SIDE_BELOW, SIDE_BOTH, SIDE_ABOVE}, 2},
};

class BlackOilGasSides : public ::testing::TestWithParam<GasSideCase> {};

TEST_P(BlackOilGasSides, follow_the_rv_turning_points)
{
    const GasSideCase& c = GetParam();
    const BO_Entry& model = generated().entry(PSAT_DEW, 1);
    std::vector<BO_Entry> gases(c.rv.size(), model);
    std::vector<BO_Entry*> order;
    for (std::size_t i = 0; i < gases.size(); ++i) {
        gases[i].psat = (50.0 + 50.0 * double(i)) * kBar;
        gases[i].ratio = c.rv[i];
        gases[i].undersat_side = SIDE_ABOVE;
        order.push_back(&gases[i]);
    }
    EXPECT_EQ(classify_gas_entries(order), c.turning_points);
    for (std::size_t i = 0; i < gases.size(); ++i) EXPECT_EQ(gases[i].undersat_side, c.sides[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackOilGasSides, ::testing::ValuesIn(kGasSideCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

struct PressureInputCase {
    const char* name;
    const char* lines;             // "PRES&" lines of the block
    const char* unit;              // the display unit after them
    std::vector<double> values;    // the table pressures in that unit
};

// 50 and 100 bar in psia: 1e5 / 6894.757293168 psi per bar.
const PressureInputCase kPressureInputCases[] = {
    {"close_values_dropped", "PRES PSIG 0 100 100.005\n", "psig", {0.0, 100.0}},
    {"earlier_values_keep_their_unit",
     "PRES BAR 50 100\nPRES PSIA 3000\n",
     "psia",
     {50e5 / 6894.757293168, 100e5 / 6894.757293168, 3000.0}},
    // A repeat count is one field: the largest count costs no more than 2*.
    {"repeat_counts_are_one_field", "PRES bar 50 2147483647* 150 2147483647*75\n", "bar", {50.0, 75.0, 150.0}},
};

class BlackOilPressureInput : public ::testing::TestWithParam<PressureInputCase> {};

TEST_P(BlackOilPressureInput, keeps_the_typed_pressures)
{
    const PressureInputCase& c = GetParam();
    SideFileScope scope;
    // Reading a few pressures is instant (a few ms in a debug build); walking a repeat count
    // of 2147483647 one copy at a time takes tens of seconds.
    const auto start = std::chrono::steady_clock::now();
    LabRun run(kBlackOilDeck + "BLACK\n  COLL BO\n  PROC SURF\n" + c.lines + "END\n");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    const BlackOil_Data* data = nullptr;
    for (const auto& command : run.lab.commands)
        if (auto* black = dynamic_cast<UserCmd<EOSLab, BlackOil_Data>*>(command.get())) data = black;
    ASSERT_NE(data, nullptr) << run.output();
    ASSERT_NE(data->units.pressure, nullptr);
    EXPECT_EQ(data->units.pressure->label(), c.unit);
    ASSERT_EQ(data->pressures.values().size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i)
        EXPECT_NEAR(data->pressures.values()[i], c.values[i], 1e-9 * (1.0 + c.values[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackOilPressureInput, ::testing::ValuesIn(kPressureInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// The oils and gases of two feeds collected in turn (conflicting collections: their Rs, Rv
// and Psat change direction).
const std::string kTwoFeedDeck = kSixFluid + R"(TEMP 60 F
PRES 1 atm
SEP STO
END
PROC SURF
STAGE S1
  SEP STO
END
TEMP 350 K
)";

// What OPM Flow demands of the tables (it rejects a file that breaks it): PVTO records by
// rising Rs, pressure rising and Bo falling within a record, an undersaturated row in the
// last record; PVTG records by rising pressure, Rv falling within a record.
TEST(BlackOilEclipse, written_pvto_and_pvtg_records_keep_the_simulator_order)
{
    std::string deck = kTwoFeedDeck;
    for (int k = 0; k < 8; ++k) {
        deck += k % 2 == 0 ? "MIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\n" : "MIX FEED 0.3 0.1 0.1 0.1 0.1 0.3\n";
        deck += "PRES " + std::to_string(50 + 10 * k) + " bar\nCOLL MIXED\n  EQL\n  EQV\nEND\n";
    }
    LabRun run(deck);
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    BlackOilTable mixed;
    generate_black_oil_table(mixed, *run.lab.find_collector("MIXED"), *find_process(run.lab, "SURF"), run.lab.cell(),
                             run.writer, {50 * kBar, 100 * kBar, 150 * kBar, 200 * kBar, 250 * kBar});
    ASSERT_TRUE(mixed.checks.oil_changes());   // the collections are bad ones, and still written
    ASSERT_TRUE(mixed.checks.gas_conflict());

    struct Case {
        const char* name;
        const BlackOilTable* table;
        std::size_t oils, gases;   // records
    };
    const Case cases[] = {{"acceptance", &generated().table, 3, 5}, {"two feeds", &mixed, 7, 10}};
    for (const Case& c : cases) {
        const std::string text = side_text(*c.table, write_eclipse_file).text;
        const auto pvto = keyword_records(text, "PVTO");
        const auto pvtg = keyword_records(text, "PVTG");
        EXPECT_EQ(pvto.size(), c.oils) << c.name << "\n" << text;
        EXPECT_EQ(pvtg.size(), c.gases) << c.name << "\n" << text;
        for (std::size_t r = 0; r < pvto.size(); ++r) {
            ASSERT_EQ(pvto[r].front().size(), 4u) << c.name;
            if (r > 0) {
                EXPECT_GT(pvto[r][0][0], pvto[r - 1][0][0]) << c.name << " record " << r;
            }
            for (std::size_t i = 1; i < pvto[r].size(); ++i) {
                const std::vector<double>& prev = pvto[r][i - 1];
                const std::vector<double>& row = pvto[r][i];
                ASSERT_EQ(row.size(), 3u) << c.name;
                EXPECT_GT(row[0], prev[prev.size() - 3]) << c.name << " record " << r << " row " << i;
                EXPECT_LT(row[1], prev[prev.size() - 2]) << c.name << " record " << r << " row " << i;
            }
        }
        ASSERT_FALSE(pvto.empty()) << c.name;
        EXPECT_GE(pvto.back().size(), 2u) << c.name;
        for (std::size_t r = 0; r < pvtg.size(); ++r) {
            ASSERT_EQ(pvtg[r].front().size(), 4u) << c.name;
            if (r > 0) {
                EXPECT_GT(pvtg[r][0][0], pvtg[r - 1][0][0]) << c.name << " record " << r;
            }
            for (std::size_t i = 1; i < pvtg[r].size(); ++i) {
                const std::vector<double>& prev = pvtg[r][i - 1];
                ASSERT_EQ(pvtg[r][i].size(), 3u) << c.name;
                EXPECT_LT(pvtg[r][i][0], prev[prev.size() - 3]) << c.name << " record " << r << " row " << i;
            }
        }
    }
}

// The collections of examples/black_oil.dat (its deck up to the table, its include in place).
std::string example_collections()
{
    const std::string folder = TORQUINAL_EXAMPLES;
    std::string deck = testing::read_file(folder + "/black_oil.dat");
    deck.resize(deck.find("\nBLACK\n") + 1);
    const std::string include = "INCL 'oil_model.inc'\n";
    deck.replace(deck.find(include), include.size(), testing::read_file(folder + "/oil_model.inc"));
    return deck;
}

// The pressures (as typed, without their unit) of the rows that the warnings name as left out
// of a state's record: "... at 150 psia was left out ..." or "...; at 150, 725.189 and 1015.26 psia".
std::vector<std::string> left_out_pressures(const std::vector<std::string>& messages, const std::string& state)
{
    std::vector<std::string> pressures;
    for (const std::string& m : messages) {
        std::string list;
        if (m.starts_with("The row of state \"" + state + "\" at "))
            list = m.substr(m.find(" at ") + 4, m.find(" was left out") - m.find(" at ") - 4);
        else if (m.starts_with("Rows of state \"" + state + "\" were left out"))
            list = m.substr(m.rfind("; at ") + 5);
        else
            continue;
        list.resize(list.rfind(' '));  // the unit
        for (std::size_t at; (at = list.find(" and ")) != std::string::npos;) list.replace(at, 5, ", ");
        std::istringstream items(list);
        for (std::string item; std::getline(items, item, ',');)
            pressures.push_back(item.substr(item.find_first_not_of(" \n")));
    }
    return pressures;
}

struct WrittenOrderCase {
    const char* name;
    int unit_set;
    const char* pressure_unit;
    std::vector<double> pressures;  // typed, in the pressure unit
    std::vector<double> offsets;    // and each saturation pressure times 1 + offset
    int left_out;                   // the pairs of equal Bo in the file as written before rows were left out
};

// Table pressures close to saturation pressures: round psia beside the bubble points of
// round bar, pressures a few tenths of a percent off them, and 1e-4 to 1e-2 relative either
// side. Bo as written (five digits) then often cannot tell a pressure from its neighbour.
const WrittenOrderCase kWrittenOrderCases[] = {
    {"field_round_psia", UNITS_FIELD, "psia", {150, 450, 725, 1015, 1305, 1595, 1885, 2175, 2900, 3625, 4350}, {}, 21},
    {"metric_tenths_of_a_percent_off", UNITS_METRIC, "bar", {200, 250, 300}, {-0.003, 0.002}, 27},
    {"lab_either_side", UNITS_LAB, "atm", {}, {-1e-2, -1e-3, -3e-4, -1e-4, 1e-4, 3e-4, 1e-3, 1e-2}, 117},
};

void PrintTo(const WrittenOrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class BlackOilWrittenOrder : public ::testing::TestWithParam<WrittenOrderCase> {};

// Every record OPM Flow reads is strictly ordered as written: PVTO records by rising Rs,
// within each the pressure rising and Bo falling; PVTG records by rising pressure, within
// each Rv falling; the last record of each with an undersaturated row. A row whose Bo as
// written equals the row's before it is left out with a warning naming it; no other is.
TEST_P(BlackOilWrittenOrder, every_record_is_strictly_ordered_as_written)
{
    const WrittenOrderCase& c = GetParam();
    LabRun run(example_collections());
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    const Collector& collector = *run.lab.find_collector("BO");
    Process& process = *find_process(run.lab, "SURF");
    const Units& unit = *find_unit(Quantity::pressure, c.pressure_unit);
    std::vector<double> pressures;
    for (double p : c.pressures) pressures.push_back(unit.to_si(p));
    if (!c.offsets.empty()) {
        BlackOilTable saturated;
        generate_black_oil_table(saturated, collector, process, run.lab.cell(), run.writer, {});
        for (const DynPtr<BO_Entry>& e : saturated.entries.entries())
            for (double offset : c.offsets) pressures.push_back(e->psat * (1.0 + offset));
    }
    BlackOilTable table;
    generate_black_oil_table(table, collector, process, run.lab.cell(), run.writer, pressures);
    const SideText out = side_text_in(table, write_eclipse_file, c.unit_set, c.pressure_unit);
    for (const std::string& m : out.messages)
        EXPECT_TRUE(m.find("left out") != std::string::npos || m.starts_with("No gas collected in BO")) << m;

    // A PVTG record at each table pressure at which a gas is saturated and at each above the
    // highest dew point.
    double highest = 0.0;
    for (const DynPtr<BO_Entry>& e : table.entries.entries())
        if (e->kind == PSAT_DEW) highest = std::max(highest, e->psat);
    std::size_t gas_records = 0;
    for (double p : table.table_pressures) {
        bool saturated = exceeds_relative(kBlackOilTolerance, highest, p);
        for (const DynPtr<BO_Entry>& e : table.entries.entries())
            saturated = saturated || (e->kind == PSAT_DEW && !exceeds_relative(kBlackOilTolerance, e->psat, p) &&
                                      !exceeds_relative(kBlackOilTolerance, p, e->psat));
        gas_records += saturated;
    }
    const auto pvto = keyword_records(out.text, "PVTO");
    const auto pvtg = keyword_records(out.text, "PVTG");
    ASSERT_EQ(pvto.size(), 8u) << out.text;
    ASSERT_EQ(pvtg.size(), gas_records) << out.text;
    for (const auto* records : {&pvto, &pvtg}) {
        const bool oil = records == &pvto;
        for (std::size_t r = 0; r < records->size(); ++r) {
            const auto& record = (*records)[r];
            if (r > 0) {
                EXPECT_GT(record[0][0], (*records)[r - 1][0][0]) << c.name << (oil ? " PVTO " : " PVTG ") << r;
            }
            for (std::size_t i = 1; i < record.size(); ++i) {
                const std::vector<double>& prev = record[i - 1];
                const std::size_t at = prev.size() == 4 ? 1 : 0;  // the key stands in the first row
                if (oil) {
                    EXPECT_GT(record[i][0], prev[at]) << c.name << " PVTO " << r << " row " << i;
                    EXPECT_LT(record[i][1], prev[at + 1]) << c.name << " PVTO " << r << " row " << i;
                } else {
                    EXPECT_LT(record[i][0], prev[at]) << c.name << " PVTG " << r << " row " << i;
                }
            }
        }
        EXPECT_GE(records->back().size(), 2u) << c.name << (oil ? " PVTO" : " PVTG");
    }

    // Each oil's points above its bubble point stand in its record, or the warnings name them
    // and their Bo as written is that of the written row below them.
    const BO_UnitSet units = preset_units(c.unit_set, c.pressure_unit);
    auto written = [](double si, const Units* u) { return std::strtod(sci4(u->from_si(si)).c_str(), nullptr); };
    int left_out = 0;
    std::size_t r = 0;
    for (const DynPtr<BO_Entry>& e : table.entries.entries()) {
        if (e->kind != PSAT_BUBBLE) continue;
        ASSERT_LT(r, pvto.size());
        const auto& record = pvto[r++];
        EXPECT_EQ(record[0][0], written(e->ratio, units.rs)) << c.name << " " << e->name;
        const std::vector<std::string> named = left_out_pressures(out.messages, e->name);
        int named_here = 0;
        for (const BO_Props& p : e->undersat_points) {
            if (!exceeds_relative(kBlackOilTolerance, e->psat, p.psat)) continue;
            const double pressure = written(p.psat, units.table_pressure);
            double below_bo = 0.0;
            bool stands = false;
            for (const std::vector<double>& row : record) {
                const std::size_t at = row.size() == 4 ? 1 : 0;
                if (row[at] < pressure) below_bo = row[at + 1];
                stands = stands || row[at] == pressure;
            }
            if (stands) continue;
            ++left_out;
            ++named_here;
            EXPECT_EQ(written(p.fvf, units.bo), below_bo) << c.name << " " << e->name << " at " << pressure;
            char typed[40];
            std::snprintf(typed, sizeof typed, "%g", unit.from_si(p.psat));
            EXPECT_NE(std::find(named.begin(), named.end(), typed), named.end())
                << c.name << " " << e->name << " at " << typed;
        }
        EXPECT_EQ(int(named.size()), named_here) << c.name << " " << e->name;
    }
    EXPECT_EQ(left_out, c.left_out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Decks, BlackOilWrittenOrder, ::testing::ValuesIn(kWrittenOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

// A product that faults on one run of its process (counted from 1; 0: never) and does
// nothing otherwise.
class FaultingProduct : public OutStage {
public:
    FaultingProduct(Process* process, int fault_on, void (*fault)())
        : OutStage("FAULT", process), fault_on_(fault_on), fault_(fault)
    {
    }
    void run(Writer&) override
    {
        if (++runs_ == fault_on_) fault_();
    }

private:
    int fault_on_;
    void (*fault_)();
    int runs_ = 0;
};

// The acceptance laboratory with a product that faults on the `fault_on`th process run.
struct FaultingRun {
    FaultingRun(int fault_on, void (*fault)()) : run(kBlackOilDeck)
    {
        process = find_process(run.lab, "SURF");
        collector = run.lab.find_collector("BO");
        if (process != nullptr)
            process->add_product(*run.reader, DynPtr<OutStage>(new FaultingProduct(process, fault_on, fault)));
        run.lab.cell().errors().clear();
    }
    // The table generated; true when a fatal message ended it.
    bool generate(BlackOilTable& table)
    {
        try {
            generate_black_oil_table(table, *collector, *process, run.lab.cell(), run.writer,
                                     {50 * kBar, 100 * kBar, 150 * kBar, 200 * kBar, 250 * kBar});
        } catch (const FatalError&) {
            return true;
        }
        return false;
    }
    LabRun run;
    Process* process = nullptr;
    const Collector* collector = nullptr;
};

struct ProcessFault {
    const char* name;
    void (*fault)();
};

const ProcessFault kProcessFaults[] = {
    {"bad_tank", [] { throw BadTank(); }},
    {"unconverted_tank", [] { throw UnconvertedTank("no common components"); }},
    {"bad_mw", [] { throw BadMW(0); }},
};

// A fault in the data of a process run never escapes the table: the state gives no entry and
// an error names it; the other states give theirs.
TEST(BlackOilTable, a_process_fault_gives_no_entry_and_an_error_naming_the_state)
{
    for (const ProcessFault& c : kProcessFaults) {
        FaultingRun faulting(1, c.fault);
        ASSERT_NE(faulting.process, nullptr);
        ASSERT_NE(faulting.collector, nullptr);
        const std::string state = faulting.collector->states.front()->feed.name();
        BlackOilTable table;
        ASSERT_FALSE(faulting.generate(table)) << c.name;
        EXPECT_EQ(table.entries.size(), 5u) << c.name;
        for (const DynPtr<BO_Entry>& entry : table.entries.entries()) EXPECT_NE(entry->name, state) << c.name;
        const ErrorList& errors = faulting.run.lab.cell().errors();
        EXPECT_EQ(errors.highest_severity, 2) << c.name;
        bool named = false;
        for (const DynPtr<ErrorMsg>& m : errors.messages)
            named = named || m->text == "The surface process failed for the state \"" + state +
                                            "\"; it gives no black oil entry";
        EXPECT_TRUE(named) << c.name << " " << state;
    }
}

struct QuietCase {
    const char* name;
    int fault_on;
    void (*fault)();
    bool fatal;
};

const QuietCase kQuietCases[] = {
    {"clean", 0, nullptr, false},
    {"process_fault", 2, [] { throw BadTank(); }, false},
    {"fatal_message", 3, [] { throw FatalError(); }, true},
};

// The process runs silently; afterwards the writer's report threshold and output level are
// the values they had (here neither the silent 3 and 0 nor the defaults), also when a fault or
// a fatal message ends a run. The fatal message ends the table.
TEST(BlackOilTable, silent_process_runs_put_back_the_report_threshold_and_output_level)
{
    for (const QuietCase& c : kQuietCases) {
        FaultingRun faulting(c.fault_on, c.fault);
        ASSERT_NE(faulting.process, nullptr);
        Writer& out = faulting.run.writer;
        out.report_threshold = 2;
        out.output->output_level = 2;
        const std::string before = faulting.run.output();
        BlackOilTable table;
        EXPECT_EQ(faulting.generate(table), c.fatal) << c.name;
        EXPECT_EQ(out.report_threshold, 2) << c.name;
        EXPECT_EQ(out.output->output_level, 2) << c.name;
        EXPECT_EQ(faulting.run.output(), before) << c.name;   // nothing of the process runs written
    }
}

// A side file that could not be opened (a folder stands where it would be) is an error with
// the system's reason, counted with the files that lost output (the run's exit code is 1);
// a later table opens it and writes into it.
TEST(BlackOilSideFiles, a_file_that_failed_to_open_is_opened_by_a_later_table)
{
    SideFileScope scope;
    const char* const names[] = {"Run1.bot", "Run1.ecl", "Run1.ssr"};
    const char* const kinds[] = {"black oil table", "Eclipse", "Sensor"};
    for (const char* name : names) ASSERT_TRUE(std::filesystem::create_directory(scope.dir.file(name)));
    const int lost_before = output_failure_count();
    LabRun run(kBlackOilDeck + "BLACK\n  COLL BO\n  PROC SURF\n  ECLIPSE\n  SENSOR\nEND\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(run.output().find(std::string("######  ERROR  ######\nCould not open ") + kinds[i] + " file \"" +
                                    scope.dir.file(names[i]) + "\".\nIs a directory.\n"),
                  std::string::npos)
            << names[i] << run.output();
    }
    EXPECT_EQ(output_failure_count(), lost_before + 3);
    EXPECT_EQ(black_oil_table_file(), nullptr);

    for (const char* name : names) std::filesystem::remove(scope.dir.file(name));
    run.lab.evaluate(run.writer, run.lab.regression_errors, kFinalEvaluation);   // the later table
    close_black_oil_files();
    struct Written {
        const char* name;
        const char* table;   // a text each table writes once
    };
    for (const Written& w : {Written{"Run1.bot", "Black Oil Table 1"}, Written{"Run1.ecl", "\nPVTO "},
                             Written{"Run1.ssr", "PVTBO"}}) {
        const std::string text = testing::read_file(scope.dir.file(w.name));
        const std::size_t at = text.find(w.table);
        EXPECT_NE(at, std::string::npos) << w.name << "\n" << text;
        EXPECT_EQ(text.find(w.table, at + 1), std::string::npos) << w.name << "\n" << text;
    }
}

struct LinkCase {
    const char* name;
    const char* link;     // the side file's name, made a link beforehand
    const char* target;   // the side file of the run it points to
    const char* what;     // the refused file in the warning
};

const LinkCase kLinkCases[] = {
    {"sensor_file_is_the_eclipse_file", "Run1.ssr", "Run1.ecl", "Sensor"},
    {"eclipse_file_is_the_table_file", "Run1.ecl", "Run1.bot", "Eclipse"},
};

class BlackOilSideFileLink : public ::testing::TestWithParam<LinkCase> {};

// A side file whose name is another open side file of the run (through a link) is refused
// with a warning: the file it names keeps what its own table wrote.
TEST_P(BlackOilSideFileLink, is_refused_and_the_other_file_kept)
{
    const LinkCase& c = GetParam();
    testing::TempDir dir;
    dir.write("input.dat", kBlackOilDeck + "BLACK\n  COLL BO\n  PROC SURF\n  ECLIPSE\n  SENSOR\nEND\n");
    auto run = [&dir] {
        return testing::run_binary({"input.dat", "Run1.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
    };
    ASSERT_EQ(run(), 0) << testing::read_file(dir.file("Run1.out"));
    const std::string unlinked = testing::read_file(dir.file(c.target));
    ASSERT_FALSE(unlinked.empty());
    for (const char* name : {"Run1.bot", "Run1.ecl", "Run1.ssr"}) std::filesystem::remove(dir.file(name));

    std::filesystem::create_symlink(c.target, dir.file(c.link));
    run();
    const std::string output = testing::read_file(dir.file("Run1.out"));
    EXPECT_NE(output.find("The " + std::string(c.what) + " file \""), std::string::npos) << output;
    EXPECT_NE(output.find("\" would overwrite a file of the run."), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link)));
    EXPECT_EQ(testing::read_file(dir.file(c.target)), unlinked);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackOilSideFileLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
