/*
 * Runs small decks that apply separators and processes, then checks the report text, the error
 * counters and the laboratory cell. A deck is joined from text pieces in command order, the fluid
 * first and the APPLY lines after what they apply, because a command acts on the state left by
 * those before it. The later tests define the separator on another characterisation than the
 * cell's, once with a conversion that works and once with one that fails.
 */
#include "process/apply_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "fluid/charzation.h"
#include "fluid/gamma_settings.h"
#include "process_decks.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using process_decks::find_process;
using process_decks::kSixFluid;
using process_decks::kSurfProcess;
using testing::LabRun;

// The search resumes one character after a hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(Apply, sections_are_numbered_per_kind_and_evaluation)
{
    // The process stands between the two separations on purpose: STO must still be Separation 2,
    // so a process may not advance the count of separations.
    LabRun run(kSixFluid + kSurfProcess + "APPLY SEP HP\nAPPLY PROC SURF\nAPPLY SEP STO\nAPPLY FLASH 300 K 10 bar\n");
    EXPECT_EQ(run.counters.errors, 0) << run.output();
    std::string out = run.output();
    EXPECT_EQ(occurrences(out, "Separation 1 (Separator: \"HP\")\n"), 1u);
    EXPECT_EQ(occurrences(out, "Separation 2 (Separator: \"STO\")\n"), 1u);
    EXPECT_EQ(occurrences(out, "Process Calculation 1 (Process: \"SURF\")\n"), 1u);
    // A word after APPLY that is neither SEP nor PROC is the next command.
    EXPECT_EQ(occurrences(out, "Flash Calculation 1\n"), 1u);
    EXPECT_NE(run.console().find("NOTE: Separation 2"), std::string::npos);

    // The next evaluation numbers from 1 again.
    run.lab.evaluate_model(run.writer, run.lab.regression_errors, 4);
    // The output keeps the text of the first evaluation, so a heading whose number restarted now
    // occurs twice, while a count carried over would print Separation 3.
    out = run.output();
    EXPECT_EQ(occurrences(out, "Separation 1 (Separator: \"HP\")\n"), 2u);
    EXPECT_EQ(occurrences(out, "Separation 3"), 0u);
    EXPECT_EQ(occurrences(out, "Process Calculation 1 (Process: \"SURF\")\n"), 2u);
}

TEST(Apply, the_laboratory_cell_continues_from_the_last_stage)
{
    LabRun run(kSixFluid + kSurfProcess + "APPLY PROC SURF\nFLASH\n");
    const PVTCell& cell = run.lab.cell();
    const PVTCell& s2 = find_process(run.lab, "SURF")->find_stage("S2")->pvt_cell();
    EXPECT_EQ(cell.feed_scale, 1.0);
    EXPECT_EQ(cell.temperature.value, s2.temperature.value);
    EXPECT_EQ(cell.temperature.unit_label(), "F");
    // 101325 Pa is the 1 atm that the heading of the following flash shows; its 60 F likewise
    // relies on the label F checked above.
    EXPECT_EQ(cell.pressure.value, 101325.0);
    EXPECT_NEAR(cell.vapor.amount, s2.vapor.amount, 1e-12);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(cell.feed->moles(i), s2.feed->moles(i), 1e-15);
    // The flash that follows repeats the last stage with one mole.
    EXPECT_NE(run.output().find("Flash Calculation 1\n===================\n\n"
                                "Two Phases at Temperature = 60 F, Pressure = 1 atm:"),
              std::string::npos);
    // The two phase amounts add up to the one mole: 0.49234 + 0.50766 = 1.
    EXPECT_NE(run.output().find("Rel. Moles:      1.0000e+00   4.9234e-01   5.0766e-01\n"), std::string::npos);
}

TEST(Apply, the_laboratory_cell_takes_the_k_values_of_the_last_stage)
{
    LabRun run(kSixFluid + kSurfProcess + "APPLY PROC SURF\n");
    const PVTCell& cell = run.lab.cell();
    const PVTCell& s2 = find_process(run.lab, "SURF")->find_stage("S2")->pvt_cell();
    // Compared exactly, without a tolerance: the cell must hold the stage's own numbers, and a
    // split computed anew could differ in the last digits.
    EXPECT_EQ(cell.k, s2.k);
    EXPECT_EQ(cell.ln_k, s2.ln_k);
    EXPECT_EQ(cell.phase_count, s2.phase_count);
    EXPECT_EQ(cell.nfl->total_moles(), s2.nfl->total_moles());
}

TEST(Apply, a_separation_leaves_the_cell_at_the_separator_with_its_split)
{
    // TEMP and PRES are repeated after the process block, so the cell stands at 100 C and 100 bar
    // just before APPLY. The 313.15 K (40 C) and 30e5 Pa (30 bar) expected below can then come
    // only from the separator.
    LabRun run(kSixFluid + "TEMP 100 C\nPRES 100 bar\n" + kSurfProcess + "TEMP 100 C\nPRES 100 bar\nAPPLY SEP HP\n");
    const PVTCell& cell = run.lab.cell();
    EXPECT_NEAR(cell.temperature.value, 313.15, 1e-12);
    EXPECT_NEAR(cell.pressure.value, 30e5, 1e-9);
    EXPECT_NEAR(cell.vapor.amount, 0.6048259059069159, 1e-9);
    EXPECT_EQ(cell.init2, Init2::newton);
}

// A second characterisation of three of the six components.
const std::string kThreeFluid = R"(CHAR THREE
Comp   MW        Tc        Pc         AF        VT
                 K         bar
C1     16.0425   190.555   45.98837   0.01131   0
C3     44.097    369.8     42.455     0.152     0
NC10   142.286   617.6     21.076     0.49      0
END
MIX FEED 0.6 0.3 0.1
)";

// Checks the cell, its K-value vectors and its five tanks one by one, so that a cell brought back
// only in part from six components to three is caught, with the tank's name in the message.
void expect_on(const PVTCell& cell, const Charzation* charz)
{
    EXPECT_EQ(cell.charzation(), charz);
    EXPECT_EQ(cell.n, 3);
    EXPECT_EQ(cell.ln_k.size(), 3u);
    EXPECT_EQ(cell.k.size(), 3u);
    for (const PtrTo<Tank>* s : {&cell.feed, &cell.eql, &cell.eqv, &cell.nfl, &cell.nfv}) {
        EXPECT_EQ((*s)->charzation(), charz) << (*s)->name();
        EXPECT_EQ((*s)->size(), 3) << (*s)->name();
    }
}

TEST(Apply, separators_and_processes_of_another_characterisation_leave_the_cell_on_the_current_one)
{
    // The order matters: separators and process are defined while the six components are current,
    // and THREE follows them, so it is the current characterisation when APPLY runs.
    const std::string deck = kSixFluid + "TEMP 40 C\nPRES 30 bar\nSEP T\nKVAL 3 1.2 0.5 0.2 0.05 0.01\nEND\n" +
                             kSurfProcess + kThreeFluid + "TEMP 300 K\nPRES 20 bar\n";
    // A fresh run for each command keeps one from inheriting the cell that another left behind.
    for (const char* apply : {"APPLY SEP T\n", "APPLY SEP HP\n", "APPLY PROC SURF\n"}) {
        LabRun run(deck + apply + "FLASH 300 K 20 bar\n");
        EXPECT_EQ(run.counters.errors, 0) << apply << run.output();
        const Charzation* three = run.lab.current_charzation();
        ASSERT_NE(three, nullptr);
        EXPECT_EQ(three->name(), "THREE");
        expect_on(run.lab.cell(), three);
        EXPECT_NE(run.output().find("Flash Calculation 1\n"), std::string::npos);
        // The separated fluid was reported on the separator's six components.
        EXPECT_NE(run.output().find("NC5   "), std::string::npos) << apply;
    }
    // The feed made the trip to six components and back unchanged.
    LabRun run(deck + "APPLY SEP T\n");
    const Tank& feed = *run.lab.cell().feed;
    // The feed 0.6, 0.3, 0.1 already sums to 1, so the amounts can be compared directly with the
    // numbers typed in the deck.
    EXPECT_NEAR(feed.moles(0), 0.6, 1e-15);
    EXPECT_NEAR(feed.moles(1), 0.3, 1e-15);
    EXPECT_NEAR(feed.moles(2), 0.1, 1e-15);
}

// Two characterisations between which a conversion fails: the heavy end of "LUMPED" is split
// over "SPLIT" by a Gamma distribution whose bound equals its average.
const std::string kUnconvertible = R"(CHAR SPLIT
Comp   MW        Tc        Pc         AF        VT
                 K         bar
C1     16.0425   190.555   45.98837   0.01131   0
F1     140       617.6     21.076     0.49      0
F2     260       760       15         0.8       0
END
TEMP 40 C
PRES 30 bar
SEP X
END
CHAR LUMPED
Comp   MW        Tc        Pc         AF        VT
                 K         bar
C1     16.0425   190.555   45.98837   0.01131   0
C7+    200       700       17         0.65      0
END
MIX FEED 0.6 0.4
PROC P
STAGE S1
SEP X
END
GAMMA
SPLIT C7+ F1
AVE 200
BOUND 200
END
APPLY PROC P
MIX FEED 0.5 0.5
FLASH 300 K 10 bar
)";

TEST(Apply, a_failed_conversion_in_a_process_is_an_error_and_later_commands_run)
{
    // The deck's GAMMA block works on settings that outlive the run. They are copied before it and
    // put back right after it, ahead of the checks, so that later tests in this binary don't start
    // with a bound of 200.
    const Gamma_Settings saved = gamma_settings;
    LabRun run(kUnconvertible);
    gamma_settings = saved;
    const std::string out = run.output();
    EXPECT_NE(out.find("ERROR: Doubtful results from stage \"S1\" of process \"P\"  ######\n"
                       "A source fluid of stage \"S1\" of process \"P\" could not be converted from its \"LUMPED\" "
                       "characterization\nto the \"SPLIT\" characterization because of invalid Gamma parameters\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ERROR: Doubtful results from product \"Oil\" of process \"P\"  ######\n"
                       "Product \"Oil\" of process \"P\" received no fluid.\n"),
              std::string::npos);
    EXPECT_NE(out.find("Product \"Gas\" of process \"P\" received no fluid.\n"), std::string::npos);
    // No table for a stage or product that could not be calculated.
    EXPECT_EQ(out.find("Process Stage \"S1\""), std::string::npos);
    EXPECT_EQ(out.find("Process Product"), std::string::npos);
    // One error for stage S1 and one each for the products Oil and Gas, which receive nothing once
    // the only stage has failed.
    EXPECT_EQ(run.counters.errors, 3);
    EXPECT_EQ(run.counters.fatal_errors, 0);
    EXPECT_NE(out.find("Flash Calculation 1\n"), std::string::npos);
    // The cell stays on the characterisation of the last MIX FEED, not on the separator's SPLIT,
    // which is what lets the closing FLASH run.
    EXPECT_EQ(run.lab.cell().charzation()->name(), "LUMPED");
}

}  // namespace
}  // namespace torquinal
