/*
 * Runs small input decks whose verbs (REP, MUL, INCR, DECR) change correlation parameters, cell
 * conditions or mixture amounts, and checks the resulting values and messages. The first test
 * covers keyword lookup alone. Many targets are process-wide variables, so the ModifyTargets
 * fixture restores them around each of its tests, and several tests also call the commands' own
 * reset and expect the defaults back. Constructing a LabRun reads and executes the deck at once
 * unless its second argument is false. The parameterised part rebuilds one mixture per case and
 * compares moles, masses and totals.
 */
#include "lab/modify_commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "equil/lbc.h"
#include "fluid/charzation.h"
#include "fluid/correlation_settings.h"
#include "fluid/mw_sg_correlation.h"
#include "fluid/twu_props.h"
#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// Shortens the tables below: a target word is identified by the type of its key, whose command
// class is ModifyCmd for all of them.
template <class Data>
const std::type_info& target() { return typeid(UserKey<ModifyCmd, Data>); }

TEST(ModificationKeywords, every_spelling_resolves_in_its_own_table)
{
    EOSLab lab;
    for (const char* verb : {"VAR", "VARIABLE", "REP", "REPLACE", "MUL", "MULTIPLY", "DIV", "INCR", "DECREASE"}) {
        // The laboratory's table holds the verbs, while target words are looked up in ModifyCmd's
        // own table further down.
        CmdKey* key = lab.find_keyword(verb);
        ASSERT_NE(key, nullptr) << verb;
        // typeid of the dereferenced pointer gives the dynamic type, so the null check has to stop
        // the test first. Two key types are accepted because the verbs are divided between two
        // commands.
        EXPECT_TRUE(typeid(*key) == typeid(UserKey<EOSLab, Modify_Data>) ||
                    typeid(*key) == typeid(UserKey<EOSLab, RegVar_Data>))
            << verb;
    }
    const SpellingCase targets[] = {
        {"SOR", target<Mod_Sor_Data>()},      {"SOREIDE", target<Mod_Sor_Data>()},
        {"MW/SG", target<Mod_MW_SG_Data>()},  {"JACOBY", target<Mod_Jacoby_Data>()},
        {"TWUM", target<Mod_TwuMW_Data>()},   {"TWUMW", target<Mod_TwuMW_Data>()},
        {"TVIS", target<Mod_Orrick_Data>()},  {"VIST", target<Mod_Orrick_Data>()},
        {"VISCT", target<Mod_Orrick_Data>()}, {"VTEMP", target<Mod_Orrick_Data>()},
        {"MOLE", target<TankMod_Data>()},     {"MOLES", target<TankMod_Data>()},
        {"MASS", target<TankMod_Data>()},     {"TEMPERATURE", target<TempMod_Data>()},
        {"PRES", target<PresMod_Data>()},     {"LBC", target<Mod_LBC_Data>()},
    };
    expect_spellings([](const std::string& word) { return ModifyCmd::keyword_table().find_as<CmdKey>(word); }, targets);
    // Near misses on both sides: JACOBYX and LBCS run past a full name, while MW, MOL and TEM stop
    // short of one. None of them may match.
    for (const char* whole : {"JACOBYX", "LBCS", "MW", "MOL", "TEM"})
        EXPECT_EQ(ModifyCmd::keyword_table().find(whole), nullptr) << whole;

    // Several words lead to one parameter: EXPONENT means the same as MW1, and CF, SLOPE and
    // FACTOR the same as SG1.
    const SpellingCase sub_keywords[] = {
        {"MW0", typeid(UserKey<ModSorCmd, Mod_Sor_MW0_Data>)},     {"MW1", typeid(UserKey<ModSorCmd, Mod_Sor_MW1_Data>)},
        {"EXPONENT", typeid(UserKey<ModSorCmd, Mod_Sor_MW1_Data>)}, {"SG1", typeid(UserKey<ModSorCmd, Mod_Sor_SG1_Data>)},
        {"CF", typeid(UserKey<ModSorCmd, Mod_Sor_SG1_Data>)},       {"SLOPE", typeid(UserKey<ModSorCmd, Mod_Sor_SG1_Data>)},
        {"FACTOR", typeid(UserKey<ModSorCmd, Mod_Sor_SG1_Data>)},   {"SG0", typeid(UserKey<ModSorCmd, Mod_Sor_SG0_Data>)},
    };
    expect_spellings([](const std::string& word) { return ModSorCmd::keyword_table().find_as<CmdKey>(word); },
                     sub_keywords);
    for (const char* anchor : {"SG_C6", "SG_84", "SG_C36", "SG_500"})
        EXPECT_NE(ModMwSgCmd::keyword_table().find(anchor), nullptr) << anchor;
    for (const char* sub : {"VAR", "REP", "MUL", "DIV", "INCR", "DECR", "CHU", "CHUEH", "CORR"})
        EXPECT_NE(Char_Cmd::keyword_table().find(sub), nullptr) << sub;
}

// Every process-wide setting the targets change at its default before and after each test.
class ModifyTargets : public ::testing::Test {
protected:
    // Restoring before the test shields it from settings left behind by other suites in the same
    // process. Restoring afterwards also covers a test that stops early at an ASSERT.
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        reset_jacoby();
        reset_mw_sg_anchors();
        reset_twu_mw_damping();
        reset_viscosity_charz_temperature();
        lbc_coefficients() = lbc_standard;
    }
    // Ends an evaluation by hand. Each command gets its reset call in deck order, and the tests
    // then check that the changed settings are back at their defaults.
    static void reset_commands(LabRun& run)
    {
        for (auto& command : run.lab.commands) command->reset(run.writer);
    }
};

TEST_F(ModifyTargets, soreide_parameter_changes_for_this_evaluation_only)
{
    LabRun run("REP SOR EXP 0.2\nREP SOR MW0 90\nMUL SOREIDE FACTOR 2\n");
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW1], 0.2);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW0], 90.0);
    // FACTOR is another word for SG1. The doubled value 0.58 means the multiplication started from
    // 0.29, and doubling is exact in binary, so an exact comparison is sound.
    EXPECT_EQ(soreide_correlation.parms[Soreide::kSG1], 0.58);
    EXPECT_NE(run.output().find("******  UPDATE: Replacing SOR EXP by 0.2  ******"), std::string::npos);
    EXPECT_NE(run.output().find("******  UPDATE: Replacing SOR MW0 by 90  ******"), std::string::npos);
    // The message repeats the words as typed, SOREIDE FACTOR here and SOR EXP above, not one
    // canonical name.
    EXPECT_NE(run.output().find("******  UPDATE: Multiplying SOREIDE FACTOR by 2  ******"), std::string::npos);
    reset_commands(run);
    // Compares the whole parameter set, so a parameter that no command named would also show up if
    // it had moved.
    EXPECT_EQ(soreide_correlation.parms, Soreide::kDefaults);
}

TEST_F(ModifyTargets, twu_damping_is_clamped_to_plus_minus_one)
{
    LabRun up("INCR TWUM 0.5\n");
    EXPECT_EQ(twu_mw_damping, 1.0);
    // The first run has not been reset, so this one starts from 1.0: 1 - 3 = -2, which is held at
    // the lower bound -1.
    LabRun down("DECR TWUM 3\n");
    EXPECT_EQ(twu_mw_damping, -1.0);
    reset_commands(down);
    EXPECT_EQ(twu_mw_damping, 1.0);
}

TEST_F(ModifyTargets, jacoby_factor_rewrites_the_soreide_parameters)
{
    // Twice a factor of 0 is still 0, yet executing the command switches the Soreide parameters to
    // the Jacoby set. The next four values are that set at factor 0.
    LabRun zero("MUL JACOBY 2\n");
    EXPECT_EQ(jacoby_factor, 0.0);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kSG0], 0.8468);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kSG1], -15.8);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW0], 0.0);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW1], -1.0);
    LabRun set("REP JACOBY 0.5\n");
    // Both SG parameters are linear in the factor. At 0.5 they become 0.8468 + 0.1228 = 0.9696 and
    // -15.8 - 0.885 = -16.685.
    EXPECT_DOUBLE_EQ(soreide_correlation.parms[Soreide::kSG0], 0.8468 + 0.2456 * 0.5);
    EXPECT_DOUBLE_EQ(soreide_correlation.parms[Soreide::kSG1], -15.8 - 1.77 * 0.5);
    // Only the second run is reset, although the first had already rewritten the parameters. The
    // result must still be the Soreide defaults and not the set for factor 0.
    reset_commands(set);
    EXPECT_EQ(jacoby_factor, 0.0);
    EXPECT_EQ(soreide_correlation.parms, Soreide::kDefaults);
}

TEST_F(ModifyTargets, mw_sg_anchor)
{
    LabRun run("MUL MW/SG SG_84 2\nDECR MW/SG SG_500 0.1\n");
    // Doubling 0.681 gives 1.362, and 0.922 less 0.1 gives 0.822. SG_84 is the first anchor in the
    // array and SG_500 the second.
    EXPECT_DOUBLE_EQ(mw_over_sg_correlation.anchors[0], 1.362);
    EXPECT_DOUBLE_EQ(mw_over_sg_correlation.anchors[1], 0.822);
    reset_commands(run);
    EXPECT_EQ(mw_over_sg_correlation.anchors, MW_over_SG::kDefaults);
}

TEST_F(ModifyTargets, viscosity_temperature_undefined_then_replaced)
{
    LabRun increase("INCR TVIS 10 C\n");
    // kMissing marks an undefined temperature. There is nothing to add 10 C to, so the command
    // warns and leaves the marker in place instead of calculating with it.
    EXPECT_EQ(viscosity_charz_temperature.value, kMissing);
    EXPECT_EQ(increase.counters.warnings, 1);
    EXPECT_NE(increase.output().find("WARNING: Could not increase TVIS by 10 C  ######\n"
                                     "Problem for keyword \"INCR\" (line 1, column 1, standard input).\n"
                                     "The initial value was undefined.\n"),
              std::string::npos)
        << increase.output();
    // Replacing needs no earlier value, so it works where the increase could not. The value is
    // held in kelvin, 15 + 273.15 = 288.15, and the unit as entered is kept beside it.
    LabRun replace("REP VTEMP 15 C\n");
    EXPECT_DOUBLE_EQ(viscosity_charz_temperature.value, 288.15);
    ASSERT_NE(viscosity_charz_temperature.unit, nullptr);
    EXPECT_EQ(viscosity_charz_temperature.unit->label(), "C");
}

TEST_F(ModifyTargets, lbc_coefficient_for_one_evaluation)
{
    LabRun run("REP LBC P2 0.06\n");
    // P2 is the third entry, as the coefficients count from P0. The other five must keep their
    // standard values.
    const LBCCoefficients changed = {0.1023, 0.023364, 0.06, -0.040758, 0.0093324, 0.1};
    EXPECT_EQ(lbc_coefficients(), changed);
    reset_commands(run);
    EXPECT_EQ(lbc_coefficients(), lbc_standard);
}

TEST_F(ModifyTargets, wrong_sub_keywords_mixtures_and_coefficients_are_input_errors)
{
    // Pairs of a deck and a text its output must contain. The sub-keyword may be wrong or absent
    // (reported as an empty keyword), and mixture and component names are checked against what the
    // deck defines. The last case names bar as the assumed unit, yet it still counts as an error
    // and ends the run.
    const char* const cases[][2] = {
        {"REP SOR XYZ\n", "ERROR: Keyword \"XYZ\" not recognized in current context  "},
        {"REP MW/SG\n", "ERROR: Keyword \"\" not recognized in current context  "},
        {"REP LBC P9 1\n", "ERROR: Keyword \"P9\" not recognized in current context  "},
        {"TESTFLUID C1 C2\nMUL MOLE OF C1 IN XYZ 2\n", "ERROR: \"XYZ\" not recognized as a mixture name  "},
        {"TESTFLUID C1 C2\nMUL MOLE OF C3 IN FEED 2\n", "ERROR: \"C3\" not recognized as a component  "},
        {"REP PRES 10\n", "ERROR: Cannot replace pressure by 10 without valid units  ######\n"
                           "Problem detected at line 1 of the standard input.\n"
                           "Most recent line: \"REP PRES 10\".\n"
                           "Most recent word: \"PRES\".\n"
                           "To allow further input, units of \"bar\" will be assumed.\n"},
    };
    for (const auto& c : cases) {
        // With false the constructor does not run the deck, so the exception comes from run()
        // inside EXPECT_THROW, and the object survives for its counters and output to be examined.
        LabRun run(c[0], false);
        EXPECT_THROW(run.run(), FatalError) << c[0];
        // Exactly one error is allowed, so a bad word must not set off further messages.
        EXPECT_EQ(run.counters.errors, 1) << c[0] << run.output();
        EXPECT_NE(run.output().find(c[1]), std::string::npos) << c[0] << run.output();
    }
}

TEST_F(ModifyTargets, pressure_changes_keep_the_cell_unit)
{
    // (50 + 5) x 2 = 110 bar, held as 110e5 Pa. The factor 2 carries no unit, and the cell goes on
    // showing bar.
    LabRun run("PRES 50 BAR\nINCR PRES 5 BAR\nMUL PRES 2\n");
    EXPECT_DOUBLE_EQ(run.lab.cell().pressure.value, 110e5);
    EXPECT_EQ(run.lab.cell().pressure.unit->label(), "bar");
}

// One modification of the mixture OIL, with the kmol of C1, C2 and C3 expected afterwards. The
// name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
struct MixtureCase {
    const char* name;
    const char* modification;
    std::vector<double> moles;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const MixtureCase& c, std::ostream* out) { *out << c.name; }

// OIL holds 1 kmol C1, 2 kmol C2 and no C3 (molecular weights 16.0425, 30.07, 44.097).
const std::vector<MixtureCase> kMixtures = {
    {"replace_a_range", "REP MOLES OF C2 TO C3 IN OIL 0.5", {1.0, 0.5, 0.5}},
    {"replace_reversed_range_without_words", "REP MOLE C3 - C2 OIL 0.5", {1.0, 0.5, 0.5}},
    {"multiply_an_absent_component", "MUL MOLE OF C3 IN OIL 5", {1.0, 2.0, 0.0}},
    {"mass_scales_the_moles", "MUL MASS OF C1 IN OIL 2", {2.0, 2.0, 0.0}},
    {"increase_mass_in_kg", "INCR MASS OF C2 IN OIL 30.07", {1.0, 3.0, 0.0}},
};

class MixtureModification : public ::testing::TestWithParam<MixtureCase> {};

// A range gives the new amount to each component in it and does not share it out: C2 and C3 both
// become 0.5. Mass changes act through the molecular weight, so adding 30.07 kg of C2 adds 30.07 /
// 30.07 = 1 kmol and turns 2 into 3.
TEST_P(MixtureModification, amounts_masses_and_totals)
{
    const MixtureCase& c = GetParam();
    LabRun run("TESTFLUID C1 C2 C3\nMIX OIL 1 2 0\n" + std::string(c.modification) + "\n");
    // Multiplying the absent C3 must pass silently too: 0 x 5 stays 0 and is neither an error nor
    // a warning.
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    const PtrTo<Tank> oil = run.lab.find_mixture("OIL");
    const double mw[] = {16.0425, 30.07, 44.097};
    double total_moles = 0.0, total_mass = 0.0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(oil->moles(i), c.moles[size_t(i)]) << i;
        EXPECT_DOUBLE_EQ(oil->mass(i), c.moles[size_t(i)] * mw[i]) << i;
        total_moles += c.moles[size_t(i)];
        total_mass += c.moles[size_t(i)] * mw[i];
    }
    // The totals are summed here from the expected amounts, so a mixture that changed a component
    // without updating its totals would fail.
    EXPECT_DOUBLE_EQ(oil->total_moles(), total_moles);
    EXPECT_DOUBLE_EQ(oil->total_mass(), total_mass);
}

INSTANTIATE_TEST_SUITE_P(Cases, MixtureModification, ::testing::ValuesIn(kMixtures),
                         [](const ::testing::TestParamInfo<MixtureCase>& info) { return info.param.name; });

TEST_F(ModifyTargets, a_mixture_gone_at_execution_is_reported_and_nothing_changes)
{
    DeckRun run("TESTFLUID C1 C2\nMIX OIL 1 2\nMUL MOLE OF C1 IN OIL 2\n");
    EOSLab lab;
    // Reads the deck without executing it. OIL is known while the MUL line is read, so the line is
    // accepted and the problem can arise only at execution.
    lab.interpret(*run.reader);
    lab.reset();   // a fresh laboratory: OIL is not defined in it
    lab.commands[0]->execute(run.writer);
    // Index 0 is TESTFLUID and index 2 is MUL. The MIX command between them is deliberately not
    // executed, so OIL stays undefined.
    lab.commands[2]->execute(run.writer);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("ERROR: Could not modify mixture \"OIL\"  ######\n"
                                "Problem for keyword \"MUL\" (line 3, column 1, standard input).\n"
                                "The mixture is no longer defined.\n"),
              std::string::npos)
        << run.output();
}

}  // namespace
}  // namespace torquinal
