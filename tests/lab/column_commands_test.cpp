/*
 * Runs keyword decks through an EOSLab and checks what the elevation and gas-oil contact commands
 * print and what state they leave in the lab. Where the result matters, a LabRun executes the deck
 * and the test searches its output or reads the cell; where the parsing matters, a DeckRun is
 * interpreted and the stored command is inspected. Depth counts downwards, so a positive height
 * reduces it and a descent is reported as a negative change. Commands in a deck act in sequence on
 * one fluid, so each starts from the pressure, composition and depth left by the one before unless
 * the deck sets them again.
 */
#include "lab/column_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "lab_fixture.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// The exact dynamic type of each key is compared through typeid, so a key of a derived class would
// not pass. The null check has to come first, because typeid of a dereferenced null pointer to a
// polymorphic type throws.
TEST(ColumnCommands, are_found_by_their_spellings)
{
    EOSLab lab;
    for (const char* spelling : {"ELEV", "ELEVATION", "ASCEN", "ASCEND", "DESCEN", "DESCEND"}) {
        CmdKey* key = lab.find_keyword(spelling);
        ASSERT_NE(key, nullptr) << spelling;
        EXPECT_EQ(typeid(*key), typeid(UserKey<EOSLab, Elevate_Data>)) << spelling;
    }
    CmdKey* goc = lab.find_keyword("GOC");
    ASSERT_NE(goc, nullptr);
    EXPECT_EQ(typeid(*goc), typeid(UserKey<EOSLab, GOC_Data>));
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// The six-component fluid at 400 K and 300 bar, 2500 m deep.
const std::string kColumn = std::string(kSixComponentDeck) + "TEMP 400 K\nPRES 300 BAR\nDEPTH 2500 M\n";

// Two moves share one deck. The first changes composition, depth and pressure, so the MIX, DEPTH
// and PRES lines between them restore the starting state. Without them the second would start at
// 2300 m instead of 2500 m and would not reach 3000 m.
TEST(ElevationCommand, reports_the_graded_fluid_at_its_new_depth)
{
    // Independent references: 29184281.467744198 Pa and 0.51311599 C1, 0.09221773 nC10 200 m
    // up; 32092221.10907855 Pa 500 m down without grading.
    LabRun run(kColumn + "ELEV 200 M\nMIX FEED 0.5 0.1 0.1 0.1 0.1 0.1\nDEPTH 2500 M\nPRES 300 BAR\nDESCEN 500 M DAMP 0\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("Elevation Change 1 (200 m, to depth of 2300 m)\n"
                       "==============================================\n\n"
                       "One Phase at Temperature = 400 K, Pressure = 291.843 bar:\n"),
              std::string::npos)
        << out;
    // Moving up makes the fluid lighter: C1 rises from 0.5 to 0.5131 while NC10 falls from 0.1 to
    // 0.0922.
    EXPECT_NE(out.find("C1               0.51311599   0.51311599   0.51311599   1.00000e+00\n"), std::string::npos);
    EXPECT_NE(out.find("NC10             0.09221773"), std::string::npos);
    // DESCEN 500 M appears as -500 m, and the damping is part of the title here because the deck
    // gives a factor other than 1.
    EXPECT_NE(out.find("Elevation Change 2 (-500 m, to depth of 3000 m, damping 0)\n"
                       "==========================================================\n\n"
                       "One Phase at Temperature = 400 K, Pressure = 320.922 bar:\n"),
              std::string::npos);
    // With damping 0 the composition keeps its feed value of 0.5, although the pressure still
    // grows from 300 to 320.922 bar.
    EXPECT_NE(out.find("C1               0.50000000   0.50000000   0.50000000"), std::string::npos);
    // The printed pressure has six digits, so the cell left by the last command is checked as a
    // ratio, which holds it to about 0.03 Pa.
    EXPECT_NEAR(run.lab.cell().pressure.value / 32092221.10907855, 1.0, 1e-9);
    EXPECT_EQ(run.counters.warnings + run.counters.errors, 0);
}

// Where a line moves the column from 2500 m: the distance moved and the depth reached.
struct ElevationCase {
    // May hold several deck lines, as the case that closes its options with END does.
    const char* line;
    // Given without the line end; the test appends it, so nothing may follow the title on its
    // line.
    const char* title;
};

class ElevationGrammar : public ::testing::TestWithParam<ElevationCase> {};

// D2 is saved at 2000 m and the depth is then put back to 2500 m before the tested line. A move to
// D2 therefore has a distance to cover: 2500 - 2000 = 500 m up.
TEST_P(ElevationGrammar, moves_by_a_height_or_to_a_depth)
{
    const ElevationCase& c = GetParam();
    LabRun run(kColumn + "DEPTH SAVE D1\nDEPTH 2000 M\nDEPTH SAVE D2\nDEPTH 2500 M\n" + c.line + "\n");
    EXPECT_NE(run.output().find(std::string(c.title) + "\n"), std::string::npos) << c.line << run.output();
}

// A bare ELEV moves by nothing. After TO the number is a depth, and it decides the direction
// whatever the keyword: DESCEN TO 2400 M from 2500 m goes 100 m up. The unit of a height is also
// used for the depth reached, so 1 KM ends at 1.5 km. A damping of 1 is left out of the title,
// while 0.5 is shown. Options may stand on the same line or on following lines up to END.
INSTANTIATE_TEST_SUITE_P(
    Lines, ElevationGrammar,
    ::testing::Values(ElevationCase{"ELEV", "Elevation Change 1 (0 m, to depth of 2500 m)"},
                      ElevationCase{"ASCEND 100 M", "Elevation Change 1 (100 m, to depth of 2400 m)"},
                      ElevationCase{"DESCEND 100 M", "Elevation Change 1 (-100 m, to depth of 2600 m)"},
                      ElevationCase{"ELEV TO 2400 M", "Elevation Change 1 (100 m, to depth of 2400 m)"},
                      ElevationCase{"DESCEN TO 2400 M", "Elevation Change 1 (100 m, to depth of 2400 m)"},
                      ElevationCase{"ELEV TO D2", "Elevation Change 1 (500 m, to depth of 2000 m)"},
                      ElevationCase{"ELEV 1 KM", "Elevation Change 1 (1 km, to depth of 1.5 km)"},
                      ElevationCase{"ELEV 100 M DAMP 0.5 STOP", "Elevation Change 1 (100 m, to depth of 2400 m, damping 0.5)"},
                      ElevationCase{"ELEV 100 M\nDAMP 1\nEND", "Elevation Change 1 (100 m, to depth of 2400 m)"}));

// The deck is interpreted but not run, because the point is how the words are divided: ELEV keeps
// TO without a name, and D9 is then reported as an unknown keyword.
TEST(ElevationCommand, a_name_after_to_that_is_not_a_saved_depth_is_left_for_the_next_command)
{
    DeckRun run(kColumn + "ELEV TO D9\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    ASSERT_GE(lab.commands.size(), 2u);
    // ELEV must still be the last command, so D9 has added none after it. The pointer form of the
    // cast gives null for another type, which the next check catches.
    const auto* elev = dynamic_cast<const ElevCmd*>(lab.commands[lab.commands.size() - 1].get());
    ASSERT_NE(elev, nullptr);
    EXPECT_TRUE(elev->to_depth);
    EXPECT_TRUE(elev->depth_name.empty());
    EXPECT_NE(run.output().find("Keyword \"D9\" not recognized in current context"), std::string::npos) << run.output();
}

// A number written in the deck is limited while it is read, so the stored command already holds
// 1.0 before anything runs. One warning is counted, and the output names both the given value and
// its replacement.
TEST(ElevationCommand, damping_from_the_input_is_kept_within_zero_and_one)
{
    DeckRun run(kColumn + "ELEV 100 M DAMP 1.5\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    const auto& elev = dynamic_cast<const ElevCmd&>(*lab.commands.back());
    EXPECT_EQ(elev.damping, 1.0);
    EXPECT_EQ(run.counters.warnings, 1);
    EXPECT_NE(run.output().find("WARNING: Input value too large  ######"), std::string::npos);
    EXPECT_NE(run.output().find("The input value 1.5 was replaced by 1."), std::string::npos);
}

// Passing false holds the run back, so that DV can be added before the deck that names it is
// processed. The limit applied to a variable has its own message, different from the one for a
// number typed in the deck.
TEST(ElevationCommand, damping_from_a_regression_variable_is_clamped_with_a_warning)
{
    LabRun run(kColumn + "ELEV 100 M DAMP DV\n", false);
    run.lab.add_variable("DV", -0.2, -0.2, -0.2);
    run.run();
    const std::string out = run.output();
    EXPECT_NE(out.find("The requested damping factor (-0.2) was changed to the lower limit of 0."), std::string::npos)
        << out;
    EXPECT_NE(out.find("Elevation Change 1 (100 m, to depth of 2400 m, damping 0)\n"), std::string::npos);
    // No grading: the feed as it was.
    EXPECT_EQ(run.lab.cell().feed->moles(0), 0.5);
}

// STOP cuts the requested 150 m short at the contact: 2000 - 84.7498 gives the depth of 1915.25 m.
// The start is the same as in the first contact test below, so both commands must find the same
// depth.
TEST(ElevationCommand, stopping_at_the_boundary_moves_to_the_contact)
{
    // Independent reference: the contact lies 84.74975918904724 m above 2000 m at 350 K and
    // 160 bar.
    LabRun run(std::string(kSixComponentDeck) + "TEMP 350 K\nPRES 160 BAR\nDEPTH 2000 M\nELEV 150 M STOP\n");
    EXPECT_NE(run.output().find("Elevation Change 1 (84.7498 m, to depth of 1915.25 m)\n"), std::string::npos)
        << run.output();
}

TEST(GasOilContactCommand, reports_the_contact_and_its_depth)
{
    // Independent reference: 84.74975918904724 m up, 15656318.39489347 Pa, 0.51813953 C1.
    LabRun run(std::string(kSixComponentDeck) + "TEMP 350 K\nPRES 160 BAR\nDEPTH 2000 M\nGOC\nEND\nGOC DAMP 0.5\n");
    const std::string out = run.output();
    // The underline is as long as the title, and 156.563 bar is the reference pressure in Pa
    // rounded to six digits.
    EXPECT_NE(out.find("Gas-Oil Contact Calculation 1 (Depth = 1915.25 m)\n"
                       "=================================================\n\n"
                       "One Phase at Temperature = 350 K, Pressure = 156.563 bar:\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("C1               0.51813953   0.51813953"), std::string::npos);
    // "END" closed the first command; the second starts from the contact, already saturated.
    EXPECT_NE(out.find("Gas-Oil Contact Calculation 2 (Depth = 1915.25 m, damping 0.5)\n"), std::string::npos);
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0);
}

// The title gives the depth where the search ended, 102000 m, which is 100000 m below the start at
// 2000 m. The warning repeats the number of the calculation, and the explanation quotes the
// damping factor from the deck.
TEST(GasOilContactCommand, a_failed_search_reports_the_depth_reached_with_its_warnings)
{
    LabRun run(std::string(kSixComponentDeck) + "TEMP 600 K\nPRES 100 BAR\nDEPTH 2000 M\nGOC DAMP 0.5\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("Gas-Oil Contact Calculation 1 (Depth = 102000 m, damping 0.5)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("######  WARNING: Uncertain results from gas-oil contact calculation 1  ######\n"),
              std::string::npos);
    EXPECT_NE(out.find("No gas-oil contact could be found from the given reference conditions.\n"
                       "The compositional damping factor (0.5) was probably too small\n"
                       "to predict a gas-oil contact for the given sample.\n"),
              std::string::npos);
}

// Near 0 K the equation of state forms no root, so no fugacity, density or pressure of a
// graded column can be calculated. Each walk leaves the fluid at its reference state with an
// error, as a flash there reports its Z-factor failure, and never prints a pressure that is
// not a number; a separator at that temperature leaves the same reference.
TEST(ColumnCommands, a_fluid_without_a_root_is_not_graded)
{
    const std::string one = "CHAR ONE\n"
                            "Comp   MW        Tc        Pc         AF\n"
                            "                 K         Pa\n"
                            "C3     44.097    369.8     4245500    0.152\n"
                            "END\n"
                            "MIX FEED 1\n";
    const std::string start = "TEMP 1e-300 K\nPRES 14.7 psia\nDEPTH 1000 m\n";
    struct Case {
        std::string commands;
        std::string title;
    };
    // The elevation cases ask for 10 m but must report 0 m and the unchanged 1000 m. In the last
    // one the separator is defined at 1e-300 K before TEMP 300 K, and the expected heading shows
    // that applying it brings the low temperature back.
    const Case cases[] = {
        {start + "GOC\n", "Gas-Oil Contact Calculation 1 (Depth = 1000 m)"},
        {start + "ELEV 10 m\n", "Elevation Change 1 (0 m, to depth of 1000 m)"},
        {start + "ASCEN 10 m\n", "Elevation Change 1 (0 m, to depth of 1000 m)"},
        {start + "DESCEN 10 m\n", "Elevation Change 1 (0 m, to depth of 1000 m)"},
        {start + "SEP S\nEND\nTEMP 300 K\nAPPLY SEP S\nASCEN 10 m\n", "Elevation Change 1 (0 m, to depth of 1000 m)"},
    };
    for (const Case& c : cases) {
        LabRun run(one + c.commands);
        const std::string out = run.output();
        const std::size_t at = out.find(c.title + "\n" + std::string(c.title.size(), '=') +
                                        "\n\nOne Phase at Temperature = 1e-300 K, Pressure = 14.7 psia:\n");
        // A missing title ends the whole test here, skipping the remaining cases. Going on would
        // be no use, since substr throws when given npos as its start.
        ASSERT_NE(at, std::string::npos) << c.commands << out;
        // The search begins at the title, so the message must come after the heading of this
        // calculation.
        EXPECT_NE(out.find("The fluid could not be graded from its reference state.\n", at), std::string::npos)
            << c.commands << out.substr(at);
        EXPECT_EQ(out.find("nan"), std::string::npos) << c.commands << out.substr(at);
    }
}

// At 1e-3 K and 1e-100 bar the reference is graded, but the pressure 1765.3 m further down
// starts beyond the range of the arithmetic, where the equation of state gives no numbers:
// the walk stays at the reference with the error (it did not move), and the dew point after
// it is that of the fluid, 1.00914543e-6 bar (tests/equil/water_gas_dew_point.py).
TEST(ColumnCommands, a_level_without_numbers_is_not_reached)
{
    const std::string water_gas = "CHAR WATER\n"
                                  "Comp    MW     TC     PC     AF\n"
                                  "               K      bar\n"
                                  "H2O\nCO2\nC1\n"
                                  "END\n"
                                  "MIX FEED 40 50 10\n"
                                  "TEMP 1e-3 K\nPRES 1e-100 bar\n";
    struct Case {
        std::string commands;
        std::string title;
    };
    // DESCEN by a height and ELEV by its negative are the same move. The deck sets no depth for
    // these two, so they stay at 0 m, while the contact search stays at the -1765.3 m it was
    // given.
    const Case cases[] = {
        {"DESCEN 1765.3 m\n", "Elevation Change 1 (0 m, to depth of 0 m)"},
        {"ELEV -1765.3 m\n", "Elevation Change 1 (0 m, to depth of 0 m)"},
        {"DEPTH -1765.3 m\nGOC\n", "Gas-Oil Contact Calculation 1 (Depth = -1765.3 m)"},
    };
    for (const Case& c : cases) {
        // The dew point is requested after the failed walk to show that the fluid is still usable
        // and unchanged; the same value is expected in each case.
        LabRun run(water_gas + c.commands + "DEWP 190.5 K\n");
        const std::string out = run.output();
        const std::size_t at = out.find(c.title + "\n" + std::string(c.title.size(), '=') +
                                        "\n\nOne Phase at Temperature = 0.001 K, Pressure = 1e-100 bar:\n");
        ASSERT_NE(at, std::string::npos) << c.commands << out;
        EXPECT_NE(out.find("The fluid could not be graded from its reference state.\n", at), std::string::npos)
            << c.commands << out.substr(at);
        EXPECT_NE(out.find("One Phase at Temperature = 190.5 K, Pressure = 1.00915e-06 bar:\n", at),
                  std::string::npos)
            << c.commands << out.substr(at);
        EXPECT_EQ(out.find("nan"), std::string::npos) << c.commands << out.substr(at);
    }
}

}  // namespace
}  // namespace torquinal
