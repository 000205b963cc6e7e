// What a simulator user is told about a black-oil table: where the PVTG records above the
// highest dew point of the collected gases come from, where the tables end, which collected
// state has no saturation pressure of its own, which record breaks the order of the PVTO
// records, that field tables keep 60 F and 14.696 psia under other standard conditions, and
// no note about pressures that change no printed number. Each case runs the real program on a
// small deck.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "process_decks.h"
#include "support/deck.h"
#include "support/run_binary.h"

namespace torquinal {
namespace {

using testing::read_file;

// A one-stage stock-tank process and the collector BO.
const std::string kSurface = R"(TEMP 15 C
PRES 1.01325 bar
SEP STO
END
PROC SURF
STAGE S1
  SEP STO
END
COLL BO
END
)";

// The gas cap of examples/oil_model.inc (dew point 145.991352 bar at 100 C) and the gases of
// its CVD; `before` stands before the experiment, `black` is the table's block.
std::string gas_cap_deck(const std::string& before, const std::string& black)
{
    return read_file(std::string(TORQUINAL_EXAMPLES) + "/oil_model.inc") + kSurface +
           "QMIX FEED GASCAP\nTEMP 100 C\n" + before + R"(PRES 0 bar
CVD
  P      EQV  EQL
  bar
  130    BO   BO
  110    BO   BO
  90     BO   BO
END
)" + black;
}

struct NoteCase {
    const char* name;
    std::string deck;
    std::vector<std::string> expected;   // in the output file; ".ecl " or ".bot " starts a side file's text
    std::vector<std::string> absent;
    std::vector<std::pair<std::string, int>> counted = {};  // in the output file exactly so many times
};

// The gas cap's table in each of `unit_sets` (FIELD, METRIC, LAB), one BLACK block each.
std::string tables_in(const std::vector<std::string>& unit_sets)
{
    std::string blocks;
    for (const std::string& set : unit_sets)
        blocks += "BLACK\n  COLL BO  PROC SURF  PRES BAR 90 110 130 150 200  UNIT " + set + "  ECLIPSE\nEND\n";
    return blocks;
}

// The note of a field table under standard conditions other than 60 F and 1 atm, up to the
// file and line that locate it.
std::string field_stp_note(const std::string& stp)
{
    return "======  NOTE  ======\n"
           "The field units of this table (Mscf/stb, stb/Mscf and rb/Mscf) count standard gas volumes\n"
           "at 60 F and 14.696 psia, as they are defined, while the metric standard volumes (sm3 ...)\n"
           "of the experiments and reports follow STP: " +
           stp + ".\nProblem for keyword \"BLACK\"";
}

std::vector<NoteCase> note_cases()
{
    const std::string black = "BLACK\n  COLL BO  PROC SURF  PRES BAR 90 110 130 150 200  ECLIPSE\nEND\n";
    return {
        // Without the reservoir gas the records above the first stage start with that stage's gas.
        {"records_above_the_stage_gases",
         gas_cap_deck("", black),
         {"======  NOTE  ======\nThe PVTG records above 130 bar, the highest dew point of the gases collected in BO,\n"
          "at 150 and 200 bar,\nstart with the gas of that dew point flashed there: \"EQV_Expt_001_Stg_001\".\n"
          "Unless that is the reservoir gas, collect the reservoir gas at its dew point\n"
          "(SATP, then COLL BO EQV END) so that they start with it.\n"
          "Problem for keyword \"BLACK\"",
          ".ecl      1.5000e+02    1.9526e-05    7.5857e-03"},
         {".ecl 1.4599e+02"}},
        // With it, a record stands at its dew point and the records above start with it.
        {"records_above_the_reservoir_gas",
         gas_cap_deck("SATP\nCOLL BO EQV END\n", black),
         {"The PVTG records above 145.991 bar, the highest dew point of the gases collected in BO,\n"
          "at 150 and 200 bar,\nstart with the gas of that dew point flashed there: \"EQV_Line_00042\".",
          ".ecl      1.4599e+02    1.9713e-05    7.7950e-03", ".ecl      1.5000e+02    1.9713e-05    7.5854e-03",
          ".bot EQV_Line_00042\tDP\t2.14707e+01\t0.00000e+00\t1.00000e+02\t1.45991e+02\t",
          // Where the tables end, for the simulator deck's initial and highest pressures.
          ".ecl -- Pressures :  90 to 200 bar; a simulator extrapolates the tables above 200 bar\n"},
         {}},
        // A typed pressure that six digits cannot tell from the dew point changes nothing
        // printed: no note. One that they can is moved with a note.
        {"pressure_on_a_dew_point",
         gas_cap_deck("SATP\nCOLL BO EQV END\n",
                      "BLACK\n  COLL BO  PROC SURF  PRES BAR 90 110 130 145.991 150.0000001 150 200  ECLIPSE\nEND\n"),
         {".bot \t\t1.45991e+02\t"},
         {"lies within 2e-4 relative", "was dropped", "145.991352"}},
        {"pressure_beside_a_dew_point",
         gas_cap_deck("SATP\nCOLL BO EQV END\n",
                      "BLACK\n  COLL BO  PROC SURF  PRES BAR 90 110 130 145.99 150 200  ECLIPSE\nEND\n"),
         {"The table pressure 145.99 bar lies within 2e-4 relative of the saturation pressure 145.991 bar:\n"
          "its rows were computed at 145.991 bar."},
         {".bot \t\t1.45990e+02\t"}},
        // A gas without a dew point at 125 C (its failed search leaves it at 144.177 bar), below
        // the 145.263-bar dew point of a richer gas: it has no saturation pressure, so its
        // pressure is no table pressure, and no warning asks for a stage at it.
        {"state_without_saturation_pressure",
         R"(CHAR GAS
Comp   MW  TC  PC  AF
           K   bar
C1
C3
N-C4
N-C5
N-C6
END
)" + kSurface + R"(MIX FEED 0.70 0.08 0.08 0.08 0.06
TEMP 125 C
PRES 100 bar
SATP
COLL BO EQV END
MIX FEED 0.65 0.05 0.05 0.05 0.20
SATP
COLL BO EQV END
PRES 0 bar
CVD
  P    EQV  EQL
  bar
  120  BO   BO
  90   BO   BO
  60   BO   BO
END
BLACK
  COLL BO  PROC SURF  PRES BAR 60 90 120 150  ECLIPSE
END
)",
         {"A saturation pressure (if one exists) could not be found", "One Phase at Temperature = 125 C, Pressure = 144.177 bar",
          ".bot \tN/A\t", ".bot \t1.45263e+02\t"},
         {"No gas collected", ".bot 1.44177e+02"}},
        // A nitrogen-rich oil (bubble point 192.874 bar) among the oils of a DL: by rising Rs its
        // record stands between those of 150 and 175 bar, and the warnings name it where the
        // order turns.
        {"record_out_of_line",
         process_decks::kCondensateComponents + kSurface + R"(MIX FEED 8 1 40 6 5 4 3 3 15 10 5
TEMP 100 C
SATP
COLL BO EQL END
MIX FEED 0.2 1 58 6 5 4 3 3 10 6 3.8
SATP
COLL BO EQL END
PRES 0 bar
DL
  P    EQL  EQV
  bar
  200  BO   BO
  175  BO   BO
  150  BO   BO
  125  BO   BO
  100  BO   BO
END
BLACK
  COLL BO  PROC SURF  PRES BAR 100 150 200 250 300 350  ECLIPSE
END
)",
         {"Psat is non-monotonic in Rs, changing direction 2 times\n(at the records of 192.874 and 175 bar).",
          "Bo is non-monotonic in Rs, changing direction 2 times\n(at the records of 150 and 192.874 bar).",
          ".ecl      1.4540e+02    1.9287e+02", ".ecl      1.7074e+02    1.7500e+02"},
         {}},
        // The field units count their standard gas volumes at 60 F and 1 atm whatever STP says,
        // the metric ones at STP: a field table under another STP says so once, in a note of
        // its own, and a metric or laboratory table (all sm3) has nothing to say.
        {"field_table_under_other_standard_conditions",
         gas_cap_deck("STP 60 F 14.65 psia\nSATP\nCOLL BO EQV END\n", tables_in({"FIELD", "METRIC", "LAB"})),
         {".ecl \nFIELD ", ".ecl \nMETRIC ", ".ecl \nLAB "},
         {},
         {{field_stp_note("60 F and 14.65 psia"), 1}, {"count standard gas volumes", 1}}},
        {"field_tables_under_metric_standard_conditions",
         gas_cap_deck("STP 15 C 1 atm\nSATP\nCOLL BO EQV END\n", tables_in({"METRIC", "FIELD", "FIELD"})),
         {},
         {},
         {{field_stp_note("15 C and 1 atm"), 2}, {"count standard gas volumes", 2}}},
        {"field_table_under_default_standard_conditions",
         gas_cap_deck("SATP\nCOLL BO EQV END\n", tables_in({"FIELD"})),
         {".ecl \nFIELD "},
         {"count standard gas volumes"}},
        // 14.696 psia, the field units' customary standard pressure, is 1 atm within 3.5e-6.
        {"field_table_under_1_atm_in_psia",
         gas_cap_deck("STP 60 F 14.696 psia\nSATP\nCOLL BO EQV END\n", tables_in({"FIELD"})),
         {".ecl \nFIELD "},
         {"count standard gas volumes"}},
        {"metric_tables_under_other_standard_conditions",
         gas_cap_deck("STP 15 C 1 atm\nSATP\nCOLL BO EQV END\n", tables_in({"METRIC", "LAB"})),
         {".ecl \nMETRIC ", ".ecl \nLAB "},
         {"count standard gas volumes"}},
    };
}

class BlackOilNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(BlackOilNotes, tell_the_user)
{
    const NoteCase& c = GetParam();
    testing::TempDir dir;
    dir.write("input.dat", c.deck);
    const int code =
        testing::run_binary({"input.dat", "Run1.out"}, dir.path, "", dir.file("stdout"), dir.file("stderr"));
    const std::string out = read_file(dir.file("Run1.out"));
    EXPECT_EQ(code, 0) << out;
    auto text_of = [&](const std::string& check, std::string& what) {
        for (const char* side : {".ecl ", ".bot "})
            if (check.starts_with(side)) {
                what = check.substr(5);
                return read_file(dir.file("Run1" + check.substr(0, 4)));
            }
        what = check;
        return out;
    };
    for (const std::string& check : c.expected) {
        std::string what;
        EXPECT_NE(text_of(check, what).find(what), std::string::npos) << "missing: " << check;
    }
    for (const std::string& check : c.absent) {
        std::string what;
        EXPECT_EQ(text_of(check, what).find(what), std::string::npos) << "present: " << check;
    }
    for (const auto& [check, times] : c.counted) {
        int found = 0;
        for (std::size_t at = out.find(check); at != std::string::npos; at = out.find(check, at + 1)) ++found;
        EXPECT_EQ(found, times) << check;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackOilNotes, ::testing::ValuesIn(note_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torquinal
