#include "lab/unit_commands.h"

#include <gtest/gtest.h>

#include "io/reader.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::DeckRun;

// A deck for the laboratory, run when the test says so: read (parse-time effects), then the
// final evaluation (reset and execute of every stored command). The standard conditions and
// the gauge zero are back at their defaults afterwards.
struct UnitsRun : testing::LabRun {
    explicit UnitsRun(const std::string& deck) : LabRun(deck, false) {}
    ~UnitsRun()
    {
        set_standard_conditions(UnitValue(), UnitValue());
        Writer quiet(&counters, nullptr, nullptr);
        set_zero_gauge(quiet, UnitValue(1, find_unit(Quantity::pressure, "atm")));
    }
};

struct StpCase {
    const char* name;
    const char* deck;
    const char* note;
};

const StpCase kStpCases[] = {
    {"temperature_then_pressure", "STP 15 C 1 atm\n", "Standard SI volumes now measured at 15 C and 1 atm."},
    {"pressure_then_temperature", "STP 1 atm 15 C\n", "Standard SI volumes now measured at 15 C and 1 atm."},
    {"defaults_without_values", "STP\n", "Standard SI volumes now measured at 60 F and 1 atm."},
    {"zero_celsius_is_above_zero_kelvin", "STP 0 C 14.7 psia\n",
     "Standard SI volumes now measured at 0 C and 14.7 psia."},
    {"zero_kelvin_falls_back", "STP 0 K 2 bar\n", "Standard SI volumes now measured at 60 F and 2 bar."},
    {"repeated_kind_replaces", "STP 10 C 20 C 1 bar\n", "Standard SI volumes now measured at 20 C and 1 bar."},
};

class StpCommand : public ::testing::TestWithParam<StpCase> {};

TEST_P(StpCommand, notes_the_conditions_in_force)
{
    UnitsRun run(GetParam().deck);
    run.run();
    const std::string note = std::string("======  NOTE: ") + GetParam().note;
    EXPECT_NE(run.output().find(note.substr(0, note.size() - 1) + "  ======\n"), std::string::npos) << run.output();
    EXPECT_EQ(run.counters.errors, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StpCommand, ::testing::ValuesIn(kStpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StpCommand, acts_while_the_input_is_read_and_again_in_each_evaluation)
{
    UnitsRun run("STP 15 C 1 atm\n");
    std::string word;
    run.reader->read_token(word);
    run.lab.find_keyword(word)->create_command(*run.reader, word, run.lab);
    EXPECT_NEAR(unit_state().standard_molar_volume, 23.644830036228534, 4e-15);
    // The reset restores the defaults, the execution the command's conditions.
    run.lab.commands[0]->reset(run.writer);
    EXPECT_NEAR(unit_state().standard_molar_volume, 23.690417461829067, 4e-15);
    run.lab.commands[0]->execute(run.writer);
    EXPECT_NEAR(find_unit(Quantity::mole, "sm3")->factor, 23.644830036228534, 4e-15);
}

TEST(GaugeCommand, changes_the_zero_at_once_and_notes_it_in_the_evaluation)
{
    UnitsRun run("GAUGE 1 bar\nGAUGE 1 bar\n");
    std::string word;
    run.reader->read_token(word);
    run.lab.find_keyword(word)->create_command(*run.reader, word, run.lab);
    // Silent while the input is read; a later barg value is relative to 1 bar.
    EXPECT_EQ(run.output().find("Zero gauge"), std::string::npos);
    EXPECT_DOUBLE_EQ(find_unit(Quantity::pressure, "barg")->to_si(10), 11e5);
    run.run();
    const std::string out = run.output();
    const std::string note = "======  NOTE: Zero gauge pressure reset from 1.01325 to 1 bar  ======\n";
    ASSERT_NE(out.find(note), std::string::npos) << out;
    EXPECT_EQ(out.find(note, out.find(note) + 1), std::string::npos) << "the second, equal zero writes no note";
    EXPECT_EQ(run.lab.commands.size(), 2u);
}

TEST(GaugeCommand, accepts_absolute_units_only)
{
    UnitsRun run("GAUGE 1 barg\n");
    // "No absolute pressure units specified.", then barg is no keyword; an
    // error while reading stops the run before the evaluation.
    EXPECT_THROW(run.run(), FatalError);
    EXPECT_EQ(run.counters.errors, 2);
    EXPECT_NE(run.output().find("No absolute pressure units specified"), std::string::npos) << run.output();
}

}  // namespace
}  // namespace torquinal
