/*
 * Runs experiment blocks from text decks through the whole program and checks what comes out. An
 * ExptRun reads a deck and carries it out; the tests then look at the parsed request, the
 * calculated columns, the mixtures and collectors left in the lab, and the printed text. Decks
 * with input errors are built without running, so that the test itself can call run() and catch
 * the FatalError. The closing tests look words up in the keyword tables without any deck.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "expt_support.h"
#include "fluid/tank.h"
#include "process/collector.h"
#include "units/unit_catalogue.h"

namespace torquinal {
namespace {

using testing::ExptRun;
using testing::kCondensateFeed;
using testing::kOilFeed;
using testing::kSixCharz;

// The bubble point of 121.707 bar expected in several tests belongs to this feed at 300 K;
// changing the feed or the temperature changes those numbers and the printed texts.
const std::string kOil = kSixCharz + kOilFeed + "TEMP 300 K\nPRES 0 bar\n";

TEST(ExperimentBlock, sub_keywords_set_the_saturation_request_basis_and_identifier)
{
    ExptRun run(kOil + R"(CCE
  ID "oil at 300 K"
  SATP 250 bar WT 2 GUESS 300 bar
  BAS 5 kg
END
DL
  BUBP
  BAS 2 m3
END
CMD
  PDEW 10 psia
  DEWP
END
)");
    // experiment() counts from 0, whereas the printed headings count from 1.
    const PVTzEXPA& cce = run.experiment(0);
    EXPECT_EQ(cce.identifier, "oil at 300 K");
    EXPECT_EQ(cce.saturation_kind, kSaturation);
    // Values are held in SI while the unit typed in the deck is kept for printing: 250 bar becomes
    // 250e5 Pa, still labelled "bar".
    EXPECT_DOUBLE_EQ(cce.measured_saturation.value, 250e5);
    EXPECT_EQ(cce.measured_saturation.unit_label(), "bar");
    EXPECT_EQ(cce.saturation_weight, 2.0);
    EXPECT_DOUBLE_EQ(cce.guess.value, 300e5);
    // The kind follows from the unit of the amount: 1 for the kg here, 2 for the m3 of the second
    // block.
    EXPECT_EQ(cce.basis_kind, 1);
    EXPECT_DOUBLE_EQ(cce.basis_amount.value, 5.0);
    const PVTzEXPA& dl = run.experiment(1);
    EXPECT_EQ(dl.saturation_kind, kBubblePoint);
    EXPECT_TRUE(dl.measured_saturation.missing());
    EXPECT_EQ(dl.basis_kind, 2);
    // A later request replaces an earlier one; its value stays.
    const PVTzEXPA& cmd = run.experiment(2);
    EXPECT_EQ(cmd.saturation_kind, kDewPoint);
    // DEWP names no unit, so "psia" can only have come from the PDEW line before it.
    EXPECT_EQ(cmd.measured_saturation.unit_label(), "psia");
    // Headings use the identifier, or the title of the experiment kind.
    EXPECT_NE(run.output().find("Experiment 1: oil at 300 K\n=========================="), std::string::npos);
    EXPECT_NE(run.output().find("Experiment 2: Differential Liberation of Gas\n"), std::string::npos);
    EXPECT_NE(run.output().find("Experiment 3: Constant Molar Depletion of Gas\n"), std::string::npos);
    // A requested saturation point without a positive value is no measurement.
    EXPECT_NE(run.output().find("Calc. Bubble Point Pressure = 121.707 bar\n"), std::string::npos) << run.output();
    // This searches the output of all three blocks, so the 250 bar measured in the first one must
    // not be printed as a bubble point either.
    EXPECT_EQ(run.output().find("Expt. Bubble Point"), std::string::npos);
    // The basis is stated at the calculated saturation pressure, not at the measured 250 bar or
    // the guess of 300 bar.
    EXPECT_NE(run.output().find("Basis: 5 kg at 300 K and 121.707 bar"), std::string::npos);
    // 5 kg of a feed of molecular weight 42.69405 kg/kmol.
    EXPECT_NEAR(cce.basis_moles, 5.0 / 42.69405, 1e-12);
}

TEST(ExperimentBlock, a_block_without_a_table_runs_no_stage)
{
    ExptRun run(kOil + "CCE\n  SATP\nEND\nTEMP 310 K\n");
    const PVTzEXPA& e = run.experiment();
    // The deck gives no columns, so this single one is the stage column that the block adds by
    // itself.
    EXPECT_EQ(e.measured.column_count(), 1u);
    EXPECT_EQ(e.measured.column_at(0)->heading, &stage_head());
    // Even without stages there is a result table; the check must stop the test here because the
    // next line dereferences the pointer.
    ASSERT_NE(e.results(), nullptr);
    EXPECT_EQ(e.results()->stage_count(), 0u);
    EXPECT_NE(run.output().find("Basis: 1 mol at 300 K and 121.707 bar"), std::string::npos);
    EXPECT_EQ(run.output().find("Stg"), std::string::npos);
    // The command after the block is read as a command.
    EXPECT_DOUBLE_EQ(run.lab.cell().temperature.value, 310.0);
}

TEST(ExperimentBlock, tables_merge_by_position_and_a_stage_column_is_not_repeated)
{
    // The second table has one row, numbered 2. Its LRV must land in the second merged row and
    // leave the first one missing, so the stage number decides the row, not the place of the line
    // in its own table.
    ExptRun run(kOil + R"(CCE
  STG   P     RV
        bar
  1     200   0.95
  2     150
  STG   LRV
  2     0.5
END
)");
    const PVTzEXPA& e = run.experiment();
    ASSERT_EQ(e.measured.row_count(), 2u);
    int stage_columns = 0;
    for (std::size_t c = 0; c < e.measured.column_count(); ++c)
        stage_columns += e.measured.column_at(c)->heading == &stage_head() ? 1 : 0;
    EXPECT_EQ(stage_columns, 2);   // one of each table, none added
    const std::vector<double> lrv = testing::column_values(e, "LRV", false, true);
    EXPECT_TRUE(is_missing(lrv[0]));
    EXPECT_EQ(lrv[1], 0.5);
}

TEST(ExperimentBlock, lumps_have_heads_of_their_own)
{
    // The lump takes the last two of the six components, NC5 and NC10, with full weight.
    ExptRun run(kOil + R"(LUMP HEAVY 0 0 0 0 1 1
CCE
  P     Z-HEAVY  MW-HEAVY  X-HEAVY  Y-HEAVY  K-HEAVY  X-NC5  X-NC10  Y-NC5  Y-NC10
  bar
  100
END
)");
    const double z = run.calc("Z-HEAVY")[0];
    EXPECT_NEAR(z, 0.2, 1e-15);
    // The molecular weight is averaged by moles: (7.2151 + 14.2286) / 0.2 = 107.2185.
    EXPECT_NEAR(run.calc("MW-HEAVY")[0], (0.1 * 72.151 + 0.1 * 142.286) / 0.2, 1e-12);
    const double x = run.calc("X-NC5")[0] + run.calc("X-NC10")[0];
    const double y = run.calc("Y-NC5")[0] + run.calc("Y-NC10")[0];
    EXPECT_NEAR(run.calc("X-HEAVY")[0], x, 1e-15);
    EXPECT_NEAR(run.calc("Y-HEAVY")[0], y, 1e-15);
    // The K-value of a lump is the ratio of its summed fractions, which in general is not the mean
    // of its members' K-values.
    EXPECT_NEAR(run.calc("K-HEAVY")[0], y / x, 1e-12);
}

TEST(ExperimentBlock, stage_fluids_go_to_mixtures_and_collectors)
{
    // "Tables" is a collector, yet it also stands under FEED2 at the second stage, where it must
    // create a mixture. The NFV cell of that stage is blank and stores nothing.
    ExptRun run(kSixCharz + kCondensateFeed + R"(TEMP 380 K
PRES 0 bar
COLL Tables
END
CVD
  P     EQL      EQV      FEED2    NFV
  bar
  200   Tables   Gas200   Rest     Tables
  100   Tables   Gas100   Tables
END
CCE
  P     EQV
  bar
  150   Tables
END
)");
    const Collector* tables = run.lab.find_collector("Tables");
    ASSERT_NE(tables, nullptr);
    std::vector<std::string> names;
    for (const PtrTo<TPzSet>& state : tables->states) names.push_back(state->feed.name());
    // Stored in the recording's order: NFV, NFL, EQV, EQL of each stage.
    EXPECT_EQ(names, (std::vector<std::string>{"NFV_Expt_001_Stg_001", "EQL_Expt_001_Stg_001",
                                               "EQL_Expt_001_Stg_002", "EQV_Expt_002_Stg_001"}));
    // A collector's name in a feed column is a mixture's.
    ASSERT_TRUE(run.lab.find_mixture("Tables"));
    ASSERT_TRUE(run.lab.find_mixture("Rest"));
    ASSERT_TRUE(run.lab.find_mixture("Gas200"));
    EXPECT_NEAR(run.lab.find_mixture("Rest")->total_moles(), 1.0, 1e-14);
    // The stored gas must refer to the very characterization of the cell, not to an equal copy.
    EXPECT_EQ(run.lab.find_mixture("Gas100")->charzation(), run.lab.cell().charzation());
}

TEST(ExperimentBlock, a_saturation_temperature_is_searched_at_the_stage_pressure)
{
    ExptRun run(kOil + R"(DL
  P     BUBT  SATT2
  bar   K     K
  100
END
)");
    // The oil's bubble point at 300 K is 121.707 bar: at 100 bar it boils at a lower
    // temperature; the liquid left after the stage is at its bubble point at 300 K.
    const double bubt = run.calc("BUBT")[0];
    EXPECT_LT(bubt, 300.0);
    EXPECT_GT(bubt, 250.0);
    EXPECT_NEAR(run.calc("SATT2")[0], 300.0, 1e-4);
    // The search tries other temperatures, but the cell must have its own back afterwards.
    EXPECT_DOUBLE_EQ(run.lab.cell().temperature.value, 300.0);
    // The bubble temperature found reproduces the stage pressure as a bubble point.
    ExptRun check(kSixCharz + kOilFeed + "TEMP " + std::to_string(bubt) + " K\nPRES 0 bar\nCCE\n  BUBP\nEND\n");
    // std::to_string keeps six decimals, so the temperature fed back is off by at most about 5e-7
    // K, too little to alter the printed 100 bar.
    EXPECT_NE(check.output().find("Calc. Bubble Point Pressure = 100 bar"), std::string::npos) << check.output();
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

}  // namespace

/// Test-only "TESTLUMP": a lump named like the first component, which the lump command itself
/// refuses, so that two columns of one experiment would share their keywords.
struct TestLump_Data {};

// An explicit specialization may not stand in the unnamed namespace, hence the break in it here.
// It must also come before the key below, whose use of the command could otherwise instantiate the
// general template.
template <>
void UserCmd<EOSLab, TestLump_Data>::parse(Reader&, const std::string&)
{
    // The word needs a current characterization, so a deck must define one before TESTLUMP.
    Charzation* charz = owner->current_charzation();
    std::vector<double> weights(std::size_t(charz->count()), 0.0);
    // One weight for each component, all zero but the first: the lump is the first component
    // alone, under the same name.
    weights[0] = 1.0;
    charz->add_lump(DynPtr<const Lump>(new Lump{charz->component(0).name.name(), weights}));
}

namespace {

// Constructed during static initialization, so the word is known before a test reads a deck with
// it.
const RegisterKey<EOSLab, TestLump_Data> test_lump_key{"TESTLUMP"};

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. Each expected text is searched for separately, in no set order.
struct InputErrorCase {
    const char* name;
    std::string deck;
    std::vector<std::string> expected;
};

class ExperimentInputErrors : public ::testing::TestWithParam<InputErrorCase> {};

// Every such error is found while the input is read, so nothing is evaluated.
TEST_P(ExperimentInputErrors, are_reported_and_stop_the_run)
{
    const InputErrorCase& c = GetParam();
    // With false the constructor leaves the run to the explicit call below, where the exception
    // can be caught.
    ExptRun run(c.deck, false);
    EXPECT_THROW(run.run(), FatalError);
    for (const std::string& text : c.expected) EXPECT_NE(run.output().find(text), std::string::npos) << text << "\n" << run.output();
    EXPECT_EQ(run.output().find("Experiment 1:"), std::string::npos);
    // Several expected texts may belong to one message; the run still counts a single error.
    EXPECT_EQ(run.counters.errors, 1);
}

// Must stand above the case table, which is built from it during static initialization in the
// order of this file.
const std::string kOilDeck = testing::kSixCharz + testing::kOilFeed + "TEMP 300 K\nPRES 0 bar\n";

// The stage in a message is the row of the offending cell: "EQL" stands in the second row, after a
// blank, and is reported at stage 2. "A" and "a" in one row collide, so names are compared without
// regard to case.
const InputErrorCase kInputErrors[] = {
    {"zero_basis", kOilDeck + "CCE\n  BAS 0 mol\nEND\n",
     {"ERROR: Illegal experiment basis (0 mol)", "Problem detected at", "Basis amount must be positive."}},
    {"reserved_name", kOilDeck + "DL\n  P     EQL\n  bar\n  100\n  50    EQL\nEND\n",
     {"ERROR: Input not valid for experiment 1", "Problem for keyword \"DL\"",
      "Illegal mixture name \"EQL\" for storing a fluid at stage 2."}},
    {"feed_after_removal", kOilDeck + "CCE\n  P     FEED2\n  bar\n  100   Feed\nEND\n",
     {"Illegal mixture name \"Feed\" for storing a fluid at stage 1."}},
    {"duplicate_name", kOilDeck + "CCE\n  P     EQL   EQV\n  bar\n  100   A     a\nEND\n",
     {"Duplicate mixture name \"a\" for storing a fluid at stage 1."}},
    {"collector_without_characterization", "COLL A\nEND\nCCE\n  P     EQL\n  bar\n  100   A\nEND\n",
     {"Collectors cannot store fluids without a prior fluid characterization."}},
    {"collector_of_another_characterization",
     kOilDeck + "COLL A\n  EQL\nEND\nCHAR TWO\nComp   MW        Tc        Pc         AF        VT\n                 K         Pa\n"
                "C1     16.0425   190.555   4598837    0.01131   0\nEND\n"
                "CCE\n  P     EQV\n  bar\n  100   A\nEND\n",
     {"Illegal attempt to store a mixture of the \"TWO\" (as opposed to \"SIX\")"}},
    {"lump_named_like_a_component", kOilDeck + "TESTLUMP\nCCE\nEND\n",
     {"The column keyword \"K-C1\" (Equilibrium C1 K-Value) collides with \"K-C1\" (Equilibrium C1 K-Value)."}},
};

INSTANTIATE_TEST_SUITE_P(Decks, ExperimentInputErrors, ::testing::ValuesIn(kInputErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExperimentBlock, one_name_may_serve_several_rows)
{
    // Unlike two columns of one row, two rows may store under the same name. The test does not say
    // which stage's liquid remains, only that one complete mixture does.
    ExptRun run(kOilDeck + "CCE\n  P     EQL\n  bar\n  100   Liquid\n  50    Liquid\nEND\n");
    EXPECT_EQ(run.counters.errors, 0);
    ASSERT_TRUE(run.lab.find_mixture("Liquid"));
    EXPECT_NEAR(run.lab.find_mixture("Liquid")->total_moles(), 1.0, 1e-14);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

template <class Data>
bool names(const char* word)
{
    // An unknown word finds a null pointer, which dynamic_cast passes on, so the answer is false
    // both for unknown words and for words of another experiment kind.
    return dynamic_cast<UserKey<EOSLab, Data>*>(EOSLab::keyword_table().find(word)) != nullptr;
}

TEST(ExperimentCommands, words_name_the_experiment_kinds)
{
    // "swelling" here and "dflg" below show that lower case is accepted.
    for (const char* word : {"EXP", "EXPANSION", "CCE", "swelling"}) EXPECT_TRUE(names<EXPA_Data>(word)) << word;
    for (const char* word : {"DL", "DLE", "DLGAS", "DFL", "dflg"}) EXPECT_TRUE(names<DFLG_Data>(word)) << word;
    for (const char* word : {"DLEL", "DLOIL", "DFLO"}) EXPECT_TRUE(names<DFLL_Data>(word)) << word;
    for (const char* word : {"CVD", "CVDGAS"}) EXPECT_TRUE(names<CVDG_Data>(word)) << word;
    for (const char* word : {"CVDO", "CVDOIL", "CVDL"}) EXPECT_TRUE(names<CVDL_Data>(word)) << word;
    EXPECT_TRUE(names<CMDG_Data>("CMD"));
    EXPECT_TRUE(names<CMDL_Data>("CMDLIQUID"));
    EXPECT_TRUE(names<CWDG_Data>("CWDG"));
    EXPECT_TRUE(names<CWDL_Data>("CWDO"));
    // Neither a shortened word (CV) nor a lengthened one (DLEX) may match a known keyword.
    for (const char* word : {"DLX", "CV", "DLEX"}) EXPECT_EQ(EOSLab::keyword_table().find(word), nullptr) << word;
    // The identifier is looked up in the table of PVTzExpt, the saturation and basis words in that
    // of PVTzEXPA.
    EXPECT_NE(PVTzExpt::keyword_table().find("ID"), nullptr);
    EXPECT_EQ(PVTzExpt::keyword_table().find("IDENT"), nullptr);
    for (const char* word : {"SATP", "PSAT", "BUBPRES", "PBUB", "DEWP", "PDEW", "BASIS"})
        EXPECT_NE(PVTzEXPA::keyword_table().find(word), nullptr) << word;
}

}  // namespace
}  // namespace torquinal
