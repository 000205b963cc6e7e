#include <gtest/gtest.h>

#include <string>

#include "fluid/charzation.h"
#include "fluid/correlation_settings.h"
#include "io/reader.h"
#include "io/writer.h"
#include "lab/calc_section.h"
#include "lab/eos_lab.h"
#include "lab_fixture.h"
#include "support/regression_deck.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::LabRun;

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class Regression : public ::testing::Test {
protected:
    void TearDown() override { reset_viscosity_charz_temperature(); }
};

// The six-component fluid, defined through the input, with modifications in its block.
std::string six_with(const std::string& block_lines, const std::string& after = "")
{
    return std::string(kSixComponentCharBlock) + block_lines + "END\n" + kSixComponentFeed + after;
}

// Reference values of the six-component Peng-Robinson fluid computed apart (classic mixing,
// no volume translation): bubble points with k(C1, NC10) = 0.05, and with Tc(NC10) x 1.02,
// and two-phase splits.
TEST_F(Regression, interaction_parameter_from_a_fixed_variable)
{
    LabRun run(six_with("VAR KC1 0.05\nREP BIP OF C1 WITH NC10 KC1\n", "SATP 350 K\n"));
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    EXPECT_NEAR(run.lab.cell().pressure.value, 15975777.631510017, 15975777.631510017 * 1e-8);
    // A fixed variable: no regression, one evaluation with its plain table.
    EXPECT_EQ(run.output().find("Start of regression"), std::string::npos);
    EXPECT_NE(run.output().find("Variable Definitions\n====================\n"), std::string::npos);
    EXPECT_NE(run.output().find("******  UPDATE: Replacing BIP of C1 with NC10 by 0.05 (variable 1, KC1)  ******"),
              std::string::npos);
}

TEST_F(Regression, critical_temperature_multiplied)
{
    LabRun run(six_with("MUL TC OF NC10 1.02\n", "SATP 350 K\n"));
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    EXPECT_NEAR(run.lab.cell().pressure.value, 15584703.936330926, 15584703.936330926 * 1e-8);
    EXPECT_NE(run.output().find("629.952"), std::string::npos);
    EXPECT_NE(run.output().find("UPDATE: Multiplying Tc of NC10 by 1.02"), std::string::npos);
}

TEST_F(Regression, feed_moles_multiplied_before_a_flash)
{
    LabRun run(six_with("", "MUL MOLE OF C1 IN FEED 2\nFLASH 350 K 50 BAR\n"));
    // The feed of 1.5 kmol is normalised for the flash, which says so.
    EXPECT_EQ(run.counters.errors, 0);
    EXPECT_EQ(run.counters.warnings, 1);
    EXPECT_NE(run.output().find("The feed stream was altered by normalization."), std::string::npos);
    EXPECT_NEAR(run.lab.cell().vapor.amount, 0.8079730586225551, 1e-12);
}

TEST_F(Regression, temperature_increased_in_fahrenheit_keeps_its_unit)
{
    LabRun run(six_with("", "TEMP 350 K\nINCR TEMP 18 F\nFLASH 50 BAR\n"));
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    EXPECT_NEAR(run.lab.cell().vapor.amount, 0.6575444146090504, 1e-12);
    EXPECT_NE(run.output().find("Temperature = 360 K"), std::string::npos) << run.output();
}

TEST_F(Regression, chueh_prausnitz_with_a_zc_column)
{
    LabRun run(std::string(kSixComponentCharBlockWithZc) + "CHU C1 WITH NC10 1\nEND\n" + kSixComponentFeed);
    EXPECT_EQ(run.counters.errors + run.counters.warnings, 0) << run.output();
    EXPECT_NEAR(run.lab.current_charzation()->bip(0, 5), 0.043689590361351116, 1e-16);
    EXPECT_EQ(run.lab.current_charzation()->bip(5, 0), run.lab.current_charzation()->bip(0, 5));
}

// The measured bubble points of the fluid at k(C1, NC10) = 0.05 are regressed from k = 0.
TEST_F(Regression, recovers_the_interaction_parameter_from_three_bubble_points)
{
    LabRun run("MUL TVIS 2\n" + six_with("VAR KC1 0 0 0.1\nREP BIP OF C1 WITH NC10 KC1\n", kMeasuredBubblePoints));
    const std::string out = run.output();
    EXPECT_NEAR(run.lab.current_value(0), 0.05, 1e-6);

    const int n = run.lab.iterations();
    const int m = run.lab.evaluations() - 1;   // the final evaluation is not counted in the note
    const int titled = count_of(out, "Variable Definitions (for iteration ");   // steps and halvings
    const int halvings = titled - n;
    EXPECT_GE(halvings, 0);
    EXPECT_EQ(m, 1 + 2 * n + halvings);
    EXPECT_EQ(count_of(out, "======  NOTE: Start of regression  ======"), 1);
    EXPECT_NE(out.find("======  NOTE: Regression finished after " + std::to_string(n) + " iterations (" +
                       std::to_string(m) + " evaluations)  ======"),
              std::string::npos)
        << out;
    EXPECT_EQ(count_of(out, "Initial Variable Definitions\n============================\n"), 1);
    const std::size_t final_table = out.find("Final Variable Definitions\n==========================\n");
    ASSERT_NE(final_table, std::string::npos);
    EXPECT_NE(out.find("Initial", final_table + 10), std::string::npos);

    // The initial and the final evaluation write everything; the others only their tables
    // and RMS notes.
    EXPECT_EQ(count_of(out, "UPDATE: Replacing BIP of C1 with NC10 by "), 2);
    EXPECT_EQ(count_of(out, "\nExpt. Saturation Pressure =  "), 6);
    EXPECT_EQ(count_of(out, "\nCalc. Saturation Pressure =  "), 6);
    EXPECT_EQ(count_of(out, " % RMS average weighted error for 3 measurements  "), 2 + titled);

    // A warning raised in every evaluation is written twice and counted every time.
    EXPECT_EQ(count_of(out, "WARNING: Could not multiply TVIS by 2"), 2);
    EXPECT_EQ(count_of(run.console(), "WARNING: Could not multiply TVIS by 2"), 2);
    EXPECT_EQ(run.counters.warnings, m + 1);
    write_termination_summary(run.writer);
    EXPECT_NE(run.output().find("Total abnormalities: " + std::to_string(m + 1) + " warnings, 0 errors."),
              std::string::npos);
}

TEST_F(Regression, final_comparison_lines)
{
    // At the measured parameter every bubble point is met: the final lines show 0 % errors.
    LabRun run(six_with("VAR KC1 0.05\nREP BIP OF C1 WITH NC10 KC1\n", kMeasuredBubblePoints));
    const std::string out = run.output();
    const std::size_t expt = out.find("\nExpt. Saturation Pressure =  130.236 bar,  Weight Factor =  ");
    ASSERT_NE(expt, std::string::npos) << out;
    EXPECT_NE(out.find("\nCalc. Saturation Pressure =  130.236 bar,  Percent Error =  ", expt), std::string::npos);
    EXPECT_NEAR(run.lab.weighted_rms(), 0.0, 1e-7);
}

// A weight of 1e300 makes the sum of squares overflow in the first evaluation, whatever the
// measurement: the regression does not start, names the measurement, and applies nothing; no
// RMS note reads "nan".
TEST_F(Regression, an_overflowing_weight_stops_it_before_any_change)
{
    const std::string six = six_with("MUL TC OF NC10 KT\n");
    const std::string tern = "CHAR TERN\n"
                             "Comp   MW        Tc        Pc         AF\n"
                             "                 K         Pa\n"
                             "C1     16.0425   190.555   4598837    0.01131\n"
                             "NC4    58.124    425.2     3799700    0.193\n"
                             "NC10   142.286   617.6     2107600    0.49\n"
                             "MUL TC OF NC10 KT\n"
                             "END\n"
                             "MIX FEED 0.25 0.30 0.45\n";
    struct Case {
        std::string deck;
        const char* measurement;
    };
    const Case cases[] = {
        {six + "TEMP 300 K\nPRES 0 bar\nCCE\n  BUBP 120 bar WT 1e300\n  STG P\n      bar\n  1   200\nEND\n",
         "Bubble Point Pressure"},
        {six + "TEMP 350 K\nPRES 160 bar\nDEPTH 2000 m\nSEG\n  GOC 1900 m WT 1e300\n  DEPTH\n  m\n  2000\nEND\n",
         "Gas-Oil Contact Depth"},
        {tern + "TEMP 370 K\nPRES 200 bar\nMME C1 NC4\nDAT 20 % WT 1e300\nEND\n", "Minimum Miscibility Enrichment"},
    };
    for (const Case& c : cases) {
        LabRun run("VAR KT 1 0.9 1.1\n" + c.deck);
        const std::string out = run.output();
        EXPECT_NE(out.find(std::string("######  ERROR: Doubtful results from regression  ######\n"
                                       "The sum of the squared weighted errors was not finite at measurement \"") +
                           c.measurement + "\" (weight 1e+300);\nthe regression did not start.\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Regression finished after 0 iterations (1 evaluation)"), std::string::npos) << out;
        EXPECT_EQ(run.lab.current_value(0), 1.0) << c.measurement;
        EXPECT_EQ(count_of(out, "% RMS average weighted error for 1 measurement"), 2) << out;
        EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    }
}

// A Gamma fit of cut amounts that overflow gives an error that cannot be averaged: the note
// after the measurements says the average could not be calculated, never "inf %".
TEST(LabNotes, an_average_error_that_overflows_is_said_to_be_incalculable)
{
    LabRun run("CHAR LIB\n"
               "COMP   MW   TC   PC   AF\n"
               "            K    bar\n"
               "C1\nC20\nH2S\n"
               "END\n"
               "MIX FEED 0.5859 1e100 0.3205\n"
               "CHAR CUTS\n"
               "COMP    MW                LMW\n"
               "C7      96.793713445865   90\n"
               "C8      106.714601775208  100\n"
               "C9      119.422258473281  112\n"
               "C10     133.200625249772  126\n"
               "C11     150.145921730777  140\n"
               "C12     172.442844007639  160\n"
               "C13     199.643865730747  185\n"
               "C14P    305.371475991349  215\n"
               "END\n"
               "MIX CUTMIX -1 1e300 0.048990304668 1e-300 0.102988813724 0 0.146074574435 0.47464224144\n"
               "GAMMA\n  MOD CUTMIX C7 LOGAM\nGAMMA\nEND\n"
               "REST LIB\n"
               "DL\n"
               "  STG        P          LMW        FEED2      LWF        GM\n"
               "             bar                                         lbmol\n");
    const std::string out = run.output();
    EXPECT_NE(out.find("======  NOTE  ======\nThe RMS average weighted error for 8 measurements could not be calculated.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("inf %"), std::string::npos) << out;
    EXPECT_EQ(out.find("nan %"), std::string::npos) << out;
}

}  // namespace
}  // namespace torquinal
