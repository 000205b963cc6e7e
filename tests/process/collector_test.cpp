/*
 * Checks which cell states a Collector keeps, how it ties itself to one characterisation, and how
 * COLL blocks in a deck drive it. The first tests flash a cell directly, store it and compare the
 * stored state with the cell stream by stream. The command tests put whole decks through LabRun,
 * then look the collectors up by name or search the output for messages. Most decks start with
 * kBinary, whose nine lines shift the line numbers that end up in the state names.
 */
#include "process/collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/writer.h"
#include "lab/fitter.h"
#include "process/collector_commands.h"
#include "support/lab_run.h"
#include "support/test_fluids.h"

namespace torquinal {
namespace {

using namespace testing_fluids;
using testing::LabRun;

// A cell of its own on the six-component fluid (or another characterisation).
struct CellFixture {
    // The characterisation is set on the cell before its feed is reset to it and filled, and z
    // holds one fraction for each entry of comps. The name starts as "SIX" whatever the
    // components, so a second fixture has to be renamed before messages can tell the two apart.
    explicit CellFixture(const std::vector<CompData>& comps = kSixComponents,
                         const std::vector<double>& z = kSixFeed)
        : charz(make_charz(comps)), cell(errors)
    {
        charz->set_name("SIX");
        cell.set_charzation(charz);
        cell.feed->reset(charz.get());
        cell.feed->set_moles(z, 1.0);
    }
    // Takes bar and stores Pa, so 50 bar becomes 5e6. The ASSERT returns from this helper only:
    // after a failed flash the calling test is marked as failed but runs on.
    void flash(double t_K, double p_bar)
    {
        cell.temperature.value = t_K;
        cell.pressure.value = p_bar * 1e5;
        cell.flash();
        ASSERT_TRUE(errors.successful());
    }
    // The order of the members matters: errors must exist before the cell that is constructed with
    // it, and destruction in reverse order lets both the characterisation and the error list
    // outlive the cell.
    PtrTo<Charzation> charz;
    ErrorList errors;
    PVTCell cell;
};

void expect_same_stream(const Tank& actual, const Tank& expected)
{
    // Unequal sizes end the comparison here, before the loop indexes both streams. The moles are
    // compared without a tolerance, since a stored stream must carry the very same values.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(actual.moles(i), expected.moles(i)) << i;
}

struct StoreCase {
    const char* name;
    double t_K, p_bar;
    // The split expected of the flash, checked against phase_count before anything is stored.
    bool two_phase;
};

class CollectorStore : public ::testing::TestWithParam<StoreCase> {};

// EQL and EQV keep a phase only of a split; NFL and NFV whenever the result is not trivial;
// what is not reduced is the whole state.
TEST_P(CollectorStore, reduces_the_state_to_the_phase_the_kind_keeps)
{
    const StoreCase& c = GetParam();
    CellFixture f;
    f.flash(c.t_K, c.p_bar);
    ASSERT_EQ(f.cell.phase_count >= 2, c.two_phase);
    const bool trivial = f.cell.is_trivial_result();
    Collector collector("BO");
    // One collector takes the four kinds in turn, so the newest state is the last one and four
    // have piled up at the end.
    for (int kind : {kStoreEQL, kStoreNFL, kStoreEQV, kStoreNFV}) {
        ASSERT_TRUE(collector.store(f.cell, kind, std::string("S") + store_kind_name(kind)));
        const TPzSet& state = *collector.states.back();
        EXPECT_EQ(state.feed.name(), std::string("S") + store_kind_name(kind));
        // At 300 K and 300 bar, for example, two_phase is false: EQL and EQV must keep the whole
        // feed, while NFL and NFV still reduce to their own stream unless the result is trivial.
        const bool reduced = !trivial && (kind == kStoreNFL || kind == kStoreNFV || c.two_phase);
        const bool liquid = kind == kStoreEQL || kind == kStoreNFL;
        if (reduced) {
            expect_same_stream(state.feed, liquid ? *f.cell.nfl : *f.cell.nfv);
            // The kept phase makes up the entire reduced state, hence amounts of 1 and 0. The
            // phase count is 2 even when the cell itself found a single phase.
            EXPECT_EQ(state.liquid.amount, liquid ? 1.0 : 0.0);
            EXPECT_EQ(state.vapor.amount, liquid ? 0.0 : 1.0);
            EXPECT_EQ(state.phase_count, 2);
        } else {
            expect_same_stream(state.feed, *f.cell.feed);
            EXPECT_EQ(state.phase_count, f.cell.phase_count);
            EXPECT_EQ(state.liquid.amount, f.cell.liquid.amount);
        }
        // The rest of the state is the cell's.
        EXPECT_EQ(state.pressure.value, f.cell.pressure.value);
        expect_same_stream(state.eql, *f.cell.eql);
        expect_same_stream(state.nfv, *f.cell.nfv);
    }
    EXPECT_EQ(collector.states.size(), 4u);
    EXPECT_EQ(collector.charzation, f.charz.get());
    // A kind outside the four is refused with false and leaves the states as they were.
    EXPECT_FALSE(collector.store(f.cell, 4, "X"));
    EXPECT_FALSE(collector.store(f.cell, -1, "X"));
    EXPECT_EQ(collector.states.size(), 4u);
    collector.clear();
    EXPECT_TRUE(collector.states.empty());
    EXPECT_EQ(collector.charzation, nullptr);
}

const StoreCase kStoreCases[] = {
    {"two_phase", 300.0, 50.0, true},
    {"one_liquid_phase", 300.0, 300.0, false},
    {"one_gas_phase", 600.0, 10.0, false},
};

INSTANTIATE_TEST_SUITE_P(States, CollectorStore, ::testing::ValuesIn(kStoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Collector, keeps_one_characterisation_until_cleared)
{
    CellFixture six;
    six.flash(300.0, 50.0);
    CellFixture two({kC1, kNC10}, {0.5, 0.5});
    two.charz->set_name("TWO");
    two.flash(300.0, 50.0);

    Collector collector("Tables");
    ASSERT_TRUE(collector.store(six.cell, kStoreEQL, "A"));
    // The direct check and the refused store report the same text, which the error list holds as
    // one message with a count of 2.
    EXPECT_FALSE(collector.check_charzation(two.cell));
    EXPECT_FALSE(collector.store(two.cell, kStoreEQV, "B"));
    EXPECT_EQ(collector.states.size(), 1u);
    EXPECT_EQ(collector.charzation, six.charz.get());
    ASSERT_EQ(two.errors.messages.size(), 1u);
    EXPECT_EQ(two.errors.messages[0]->text,
              "Illegal attempt to store a mixture of the \"TWO\" (as opposed to \"SIX\")\n"
              "fluid characterization in collector \"Tables\"");
    EXPECT_EQ(two.errors.messages[0]->count, 2);
    EXPECT_EQ(two.errors.highest_severity, 2);

    // Clearing also drops the tie to "SIX", so the next store binds the collector to the
    // characterisation of its own cell.
    collector.clear();
    EXPECT_TRUE(collector.store(two.cell, kStoreEQV, "B"));
    EXPECT_EQ(collector.charzation, two.charz.get());

    // A cell without any characterisation raises an exception instead of adding a message to the
    // list.
    ErrorList errors;
    PVTCell unbound(errors);
    EXPECT_THROW(collector.check_charzation(unbound), LogicError);
}

// The fluid of the commands' decks: a methane - decane mixture that splits at 300 K, 50 bar.
const std::string kBinary = R"(CHAR TWO
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
C1     16.0425   190.555   4598837    0.01131   0
NC10   142.286   617.6     2107600    0.49      0
END
MIX FEED 0.5 0.5
TEMP 300 K
PRES 50 bar
)";

std::vector<std::string> state_names(const Collector& collector)
{
    std::vector<std::string> names;
    for (const PtrTo<TPzSet>& state : collector.states) names.push_back(state->feed.name());
    return names;
}

TEST(CollectCommand, stores_named_states_in_execution_order_and_afresh_in_every_evaluation)
{
    // The store sub-keywords' line numbers name the states.
    LabRun run(kBinary + R"(COLL Tables
  EQL
  NFV
END
PRES 80 bar
COLL tables
  EQV
END
COLL Other
  NFL
  RESET
  EQL
END
)");
    // Names match regardless of case: "COLL tables" adds to the collector opened as "Tables",
    // which keeps its first spelling.
    const Collector* tables = run.lab.find_collector("TABLES");
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->name, "Tables");
    EXPECT_EQ(state_names(*tables), (std::vector<std::string>{"EQL_Line_00011", "NFV_Line_00012", "EQV_Line_00016"}));
    EXPECT_DOUBLE_EQ(tables->states[2]->pressure.value, 80e5);
    const Collector* other = run.lab.find_collector("Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(state_names(*other), (std::vector<std::string>{"EQL_Line_00021"}));

    // A second evaluation clears every collector first.
    run.lab.evaluate_model(run.writer, run.lab.regression_errors, kFinalEvaluation);
    // Without the clearing there would be six states.
    EXPECT_EQ(run.lab.find_collector("Tables")->states.size(), 3u);
    // The line number is padded to five digits, and a longer one is kept whole.
    EXPECT_EQ(collection_state_name(kStoreEQV, 37), "EQV_Line_00037");
    EXPECT_EQ(collection_state_name(kStoreNFL, 123456), "NFL_Line_123456");
}

TEST(CollectCommand, a_name_missing_from_its_line_is_an_empty_name)
{
    LabRun run(kBinary + "COLL\n  EQL\nEND\n");
    const Collector* unnamed = run.lab.find_collector("");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->states.size(), 1u);
}

struct InputErrorCase {
    const char* name;
    std::string deck;
    const char* expected;
};

class CollectInputErrors : public ::testing::TestWithParam<InputErrorCase> {};

TEST_P(CollectInputErrors, stop_the_run_before_any_evaluation)
{
    const InputErrorCase& c = GetParam();
    // Passing false leaves the deck unrun, so that run() can be called inside EXPECT_THROW.
    LabRun run(c.deck, false);
    EXPECT_THROW(run.run(), FatalError);
    EXPECT_NE(run.output().find(c.expected), std::string::npos) << run.output();
    EXPECT_EQ(run.counters.errors, 1) << run.output();
}

// Another characterisation of the same components, to which the feed converts.
const std::string kOther = R"(CHAR OTHER
Comp   MW        Tc        Pc         AF        VT
                 K         Pa
C1     16.0425   190.555   4598837    0.01131   0
NC10   142.286   617.6     2107600    0.49      0
END
)";

// Must stay below kBinary and kOther, because its decks are joined from them during static
// initialisation, which follows the order of definition.
const InputErrorCase kInputErrors[] = {
    {"store_without_characterization", "COLL A\n  EQV\nEND\n",
     "Collectors cannot store fluids without a prior fluid characterization."},
    {"characterization_mismatch", kBinary + "COLL A\n  EQL\nEND\n" + kOther + "COLL A\n  EQV\nEND\n",
     "ERROR: Input not valid for EQV collection"},
    {"characterization_mismatch_text", kBinary + "COLL A\n  EQL\nEND\n" + kOther + "COLL A\n  NFV\nEND\n",
     "Illegal attempt to store a mixture of the \"OTHER\" (as opposed to \"TWO\")"},
};

INSTANTIATE_TEST_SUITE_P(Decks, CollectInputErrors, ::testing::ValuesIn(kInputErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CollectCommand, reset_before_a_new_characterization_accepts_it)
{
    // The deck of characterization_mismatch with a RESET added: it releases the collector from
    // "TWO" before EQV stores under "OTHER".
    LabRun run(kBinary + "COLL A\n  EQL\nEND\n" + kOther + "COLL A\n  RESET\n  EQV\nEND\n", false);
    EXPECT_NO_THROW(run.run()) << run.output();
    EXPECT_EQ(run.counters.errors, 0) << run.output();
}

}  // namespace
}  // namespace torquinal
