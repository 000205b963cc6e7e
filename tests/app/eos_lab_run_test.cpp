/*
 * Runs decks through EOSLab with a probe command that counts its resets and executions and notes
 * the second output level. Keywords are looked up, commands are read and stored, and evaluation
 * then resets and executes them, so the probe's counters tell how far a run got. Most tests call
 * run for the whole path; one calls interpret and then evaluate, which works on the commands
 * interpret stored.
 */
#include "lab/eos_lab.h"

#include <gtest/gtest.h>

#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {

struct Probe_Data {
    int resets = 0;
    int executions = 0;
    // Starts at -1 so that a probe that never executed differs from one that ran silently at level
    // 0.
    int levels_seen = -1;
};

// The specialisations stand ahead of the registration, because a member must be specialised before
// a use would instantiate the general one.
template <>
void UserCmd<EOSLab, Probe_Data>::parse(Reader&, const std::string&)
{
}
template <>
void UserCmd<EOSLab, Probe_Data>::reset(Writer&)
{
    ++resets;
}
template <>
void UserCmd<EOSLab, Probe_Data>::execute(Writer& out)
{
    ++executions;
    levels_seen = out.output_levels().second;
}

namespace {

// The trailing & accepts longer words: probes and PROBEXYZ match, PROB does not.
const RegisterKey<EOSLab, Probe_Data> probe_key{"PROBE&"};

using testing::DeckRun;
using testing::LabRun;
using ProbeCmd = UserCmd<EOSLab, Probe_Data>;

TEST(EOSLabRun, stores_top_level_commands_and_runs_one_final_evaluation)
{
    LabRun run("PROBE\nECHO OFF\nprobes\n");
    ASSERT_EQ(run.lab.commands.size(), 3u);
    auto& first = dynamic_cast<ProbeCmd&>(*run.lab.commands[0]);
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(first.executions, 1);
    EXPECT_EQ(first.levels_seen, 3);
    EXPECT_EQ(run.lab.kind(), kFinalEvaluation);
    EXPECT_EQ(run.counters.error_limit, 20);  // errors so far + 20
    EXPECT_EQ(run.output_file.threshold, 3);
    EXPECT_EQ(run.console_file.threshold, 1);
}

TEST(EOSLabRun, an_error_while_reading_stops_before_the_evaluation)
{
    DeckRun run("FOO\nPROBE\n", INT_MAX, INT_MAX);
    EOSLab lab;
    EXPECT_THROW(lab.run(*run.reader, run.writer), FatalError);
    // FOO is counted but not stored, so the probe read after it is command 0.
    auto& probe = dynamic_cast<ProbeCmd&>(*lab.commands.at(0));
    EXPECT_EQ(probe.executions, 0);
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_EQ(run.counters.error_limit, 1);
}

TEST(EOSLabRun, reading_stops_at_twenty_errors_or_fifty_warnings)
{
    std::string errors;
    for (int i = 0; i < 30; ++i) errors += "FOO\n";
    DeckRun e(errors, INT_MAX, INT_MAX);
    EOSLab lab_e;
    EXPECT_THROW(lab_e.run(*e.reader, e.writer), FatalError);
    EXPECT_EQ(e.counters.errors, 20);

    std::string warnings;
    for (int i = 0; i < 60; ++i) warnings += "TABS 0\n";
    DeckRun w(warnings, INT_MAX, INT_MAX);
    EOSLab lab_w;
    EXPECT_THROW(lab_w.run(*w.reader, w.writer), FatalError);
    EXPECT_EQ(w.counters.warnings, 50);

    DeckRun earlier("PROBE\n", INT_MAX, INT_MAX);
    earlier.counters.errors = 1;  // an error before the input is read
    EOSLab lab_earlier;
    EXPECT_THROW(lab_earlier.run(*earlier.reader, earlier.writer), FatalError);
    // One error counted beforehand is enough to stop the run before PROBE is stored.
    EXPECT_TRUE(lab_earlier.commands.empty());
}

TEST(EOSLabRun, silent_evaluations_set_levels_and_every_evaluation_resets)
{
    DeckRun run("PROBE\n", INT_MAX, INT_MAX);
    EOSLab lab;
    lab.interpret(*run.reader);
    lab.evaluate(run.writer, lab.regression_errors, kStepEvaluation);
    // The deck is interpreted once; the three evaluations reuse this same probe, so its counters
    // add up to 3.
    auto& probe = dynamic_cast<ProbeCmd&>(*lab.commands[0]);
    EXPECT_EQ(probe.levels_seen, 0);
    lab.evaluate(run.writer, lab.regression_errors, kDerivativeEvaluation);
    EXPECT_EQ(run.output_file.output_level, 0);
    lab.evaluate(run.writer, lab.regression_errors, kInitialEvaluation);
    EXPECT_EQ(probe.levels_seen, 3);
    EXPECT_EQ(probe.resets, 3);
    EXPECT_EQ(probe.executions, 3);
    EXPECT_FALSE(lab.evaluating());
}

TEST(EOSLabKeywords, own_table_then_the_directives)
{
    EOSLab lab;
    ASSERT_NE(lab.find_keyword("probe"), nullptr);
    EXPECT_EQ(lab.find_keyword("PROBEXYZ"), lab.find_keyword("PROBE"));
    EXPECT_EQ(lab.find_keyword("PROB"), nullptr);
    EXPECT_EQ(lab.find_keyword("INCLUDE"), nullptr);  // the interpreter falls back to the directives itself
}

}  // namespace
}  // namespace torquinal
