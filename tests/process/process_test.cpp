#include "process/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "io/text_format.h"
#include "process/sep.h"
#include "process_decks.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "units/units.h"

namespace torquinal {
namespace {

using process_decks::find_process;
using process_decks::kSixFeedMW;
using process_decks::kSixFluid;
using process_decks::kSixMW;
using process_decks::kSurfProcess;
using testing::AllocationCount;
using testing::LabRun;

// "SOURCE:liquid/vapor" per link, "IN" for the process input; links separated by blanks.
std::string links_text(const Stage& stage)
{
    std::string text;
    for (const StgAmts& link : stage.links()) {
        if (!text.empty()) text += " ";
        text += (link.source != nullptr ? link.source->name() : std::string("IN")) + ":" +
                format_general(link.liquid, 6) + "/" + format_general(link.vapor, 6);
    }
    return text;
}

// Every stage and product: "NAME[links]" separated by "; ".
std::string process_text(const Process& process)
{
    std::string text;
    for (const auto& stage : process.stages()) text += stage->name() + "[" + links_text(*stage) + "]; ";
    for (const auto& product : process.products()) text += product->name() + "[" + links_text(*product) + "]; ";
    return text;
}

const std::string kSeparators = "SEP A\nEND\nSEP B\nEND\nSEP C\nEND\n";

struct GrammarCase {
    const char* name;
    const char* block;   // the process block after "PROC P"
    const char* expected;
};

const GrammarCase kGrammarCases[] = {
    // Stage 1 takes the whole input, stage 2 the liquid of stage 1; "Oil" the liquid of the
    // last stage, "Gas" the vapour of every stage whose vapour nothing takes.
    {"defaults_of_two_stages", "STAGE S1\nSEP A\nSTAGE S2\nSEP B\n",
     "S1[IN:1/1]; S2[S1:1/0]; Oil[S2:1/0]; Gas[S1:0/1 S2:0/1]; "},
    {"liquid_and_part_of_a_vapour", "STAGE S1\nSEP A\nSTAGE S2\nSEP B\nFEED IN\nSTAGE S3\nSEP C\nFEED S1 LIQ AND S2 VAP 0.5\n",
     "S1[IN:1/1]; S2[IN:1/1]; S3[S1:1/0 S2:0/0.5]; Oil[S3:1/0]; Gas[S1:0/1 S3:0/1]; "},
    // A link of no fluid is dropped, and the stage left without links gets the default.
    {"a_link_of_nothing_is_replaced_by_the_default", "STAGE S1\nSEP A\nSTAGE S2\nSEP B\nFEED S1 LIQ 0\n",
     "S1[IN:1/1]; S2[S1:1/0]; Oil[S2:1/0]; Gas[S1:0/1 S2:0/1]; "},
    {"input_links", "STAGE S1\nSEP A\nFEED IN LIQ\nSTAGE S2\nSEP B\nFEED INPUT VAP 2\nAND s1 ALL 0.25\n",
     "S1[IN:1/0]; S2[IN:0/2 S1:0.25/0.25]; Oil[S2:1/0]; Gas[S2:0/1]; "},
    // A product named oil in any letter case replaces the default; OILS does not.
    {"a_user_product_oil", "STAGE S1\nSEP A\nPROD oil\nFEED S1 LIQ\n", "S1[IN:1/1]; oil[S1:1/0]; Gas[S1:0/1]; "},
    {"a_user_product_oils", "STAGE S1\nSEP A\nPROD OILS\nFEED S1 LIQ\n",
     "S1[IN:1/1]; OILS[S1:1/0]; Oil[IN:1/0]; Gas[S1:0/1]; "},
    // No stage: the products take the input's phases.
    {"no_stage", "PROD LPG\n", "LPG[IN:1/1]; Oil[IN:1/0]; Gas[IN:0/1]; "},
    // A stage that takes no liquid cannot give the oil; the one before it does.
    {"oil_from_the_last_stage_with_liquid_feed", "STAGE S1\nSEP A\nSTAGE S2\nSEP B\nFEED S1 GAS\n",
     "S1[IN:1/1]; S2[S1:0/1]; Oil[S1:1/0]; Gas[S2:0/1]; "},
    // An "END" right after the link list ends the list; the stage's block goes on.
    {"end_after_the_links", "STAGE S1\nFEED IN\nEND\nSEP A\nEND\n", "S1[IN:1/1]; Oil[S1:1/0]; Gas[S1:0/1]; "},
};

class ProcessGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(ProcessGrammar, links_and_default_products)
{
    const GrammarCase& c = GetParam();
    LabRun run(kSixFluid + kSeparators + "PROC P\n" + c.block + "END\n", false);
    run.lab.interpret(*run.reader);
    ASSERT_EQ(run.counters.errors, 0) << run.output();
    const Process* process = run.lab.find_process("P");
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process_text(*process), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ProcessGrammar, ::testing::ValuesIn(kGrammarCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessGrammar, used_marks_follow_the_links)
{
    LabRun run(kSixFluid + kSeparators + "PROC P\nSTAGE S1\nSEP A\nSTAGE S2\nSEP B\nFEED IN\n"
                                         "STAGE S3\nSEP C\nFEED S1 LIQ AND S2 VAP 0.5\nEND\n",
               false);
    run.lab.interpret(*run.reader);
    const Process* p = run.lab.find_process("P");
    ASSERT_NE(p, nullptr);
    // S1's liquid and S2's vapour feed S3; the defaults take S3's liquid and the vapours of
    // S1 and S3.
    const SepStage& s1 = *p->find_stage("s1");
    const SepStage& s2 = *p->find_stage("S2");
    const SepStage& s3 = *p->find_stage("S3");
    EXPECT_TRUE(s1.liquid_used());
    EXPECT_FALSE(s2.liquid_used());
    EXPECT_TRUE(s2.vapor_used());
    EXPECT_TRUE(s3.liquid_used());
    EXPECT_TRUE(s3.has_liquid_feed());
    EXPECT_TRUE(s2.has_liquid_feed());
    EXPECT_TRUE(p->find_product("OIL")->single_source());
    EXPECT_FALSE(p->find_product("gas")->single_source());
}

TEST(ProcessDescription, lists_stages_products_links_and_characterisations)
{
    LabRun run(kSixFluid + kSurfProcess);
    const std::string expected = "Process \"SURF\"\n"
                                 "==============\n"
                                 "\n"
                                 "Stage S1:  Separator HP         ; Characterization \"SIX\"\n"
                                 "           Feed Incoming Total  ; Characterization  *   \n"
                                 "\n"
                                 "Stage S2:  Separator STO        ; Characterization \"SIX\"\n"
                                 "           Feed S1 Liquid       ; Characterization \"SIX\"\n"
                                 "\n"
                                 "Product:   Oil                  ; Characterization \"SIX\"\n"
                                 "           Feed S2 Liquid       ; Characterization \"SIX\"\n"
                                 "\n"
                                 "Product:   Gas                  ; Characterization \"SIX\"\n"
                                 "           Feed S1 Vapor        ; Characterization \"SIX\"\n"
                                 "           Feed S2 Vapor        ; Characterization \"SIX\"\n";
    EXPECT_NE(run.output().find(expected), std::string::npos) << run.output();

    LabRun fractions(kSixFluid + kSeparators + "PROC P\nSTAGE S1\nSEP A\nFEED IN LIQ 0.5 AND IN VAP\nEND\n");
    EXPECT_NE(fractions.output().find("           Feed Incoming Liquid 0.5  ; Characterization  *   \n"
                                      "           Feed Incoming Vapor       ; Characterization  *   \n"),
              std::string::npos)
        << fractions.output();
}

// ---------------------------------------------------------------------------------------------
// Running the two-stage train

// Independently computed (flashes of a separate cubic-equation implementation, Peng-Robinson,
// kij = 0): 40 C and 30 bar, then 60 F and 1 atm.
constexpr double kS1Vapour = 0.6048259059069159;
constexpr double kS2Vapour = 0.507664543381485;
constexpr double kOilMoles = 0.19455821805912657;
constexpr double kOilMW = 104.85175393627779;
constexpr double kOilZ = 0.006665428968100642;
constexpr double kOilDensity = 664.0103996673594;   // kg/m3
constexpr double kGasMoles = 0.8054417819408735;
constexpr double kGasMW = 27.679566783909873;
constexpr double kGasZ = 0.992711094786881;
constexpr double kGasDensity = 1.176965409277561;   // kg/m3

struct SurfRun {
    explicit SurfRun(const char* command = "APPLY PROC SURF\n")
        : run(kSixFluid + kSurfProcess + command), process(*find_process(run.lab, "SURF"))
    {
    }
    /// From now on nothing is written.
    void silence()
    {
        run.output_file.output_level = 0;
        run.console_file.output_level = 0;
    }
    LabRun run;
    Process& process;
};

TEST(ProcessRun, two_stage_train_agrees_with_independent_flashes)
{
    SurfRun surf;
    EXPECT_EQ(surf.run.counters.errors + surf.run.counters.warnings, 0) << surf.run.output();
    const Process& p = surf.process;
    const PVTCell& s1 = p.find_stage("S1")->pvt_cell();
    const PVTCell& s2 = p.find_stage("S2")->pvt_cell();
    EXPECT_NEAR(s1.vapor.amount, kS1Vapour, 1e-9);
    EXPECT_NEAR(s2.feed_scale, 1.0 - kS1Vapour, 1e-9);
    EXPECT_NEAR(s2.vapor.amount, kS2Vapour, 1e-9);

    const ProductFluid& oil = p.find_product("OIL")->fluid();
    const ProductFluid& gas = p.find_product("GAS")->fluid();
    EXPECT_NEAR(oil.moles, kOilMoles, 1e-9);
    EXPECT_NEAR(oil.mw, kOilMW, 1e-9 * kOilMW);
    EXPECT_NEAR(p.find_product("OIL")->pvt_cell().overall_z(), kOilZ, 1e-9 * kOilZ);
    EXPECT_NEAR(oil.density, kOilDensity, 1e-9 * kOilDensity);
    EXPECT_NEAR(gas.moles, kGasMoles, 1e-9);
    EXPECT_NEAR(gas.mw, kGasMW, 1e-9 * kGasMW);
    EXPECT_NEAR(p.find_product("GAS")->pvt_cell().overall_z(), kGasZ, 1e-9);
    EXPECT_NEAR(gas.density, kGasDensity, 1e-9 * kGasDensity);
    // Both products at the stock-tank conditions of their last source.
    EXPECT_NEAR(oil.temperature.value, 288.7055555555556, 1e-12);
    EXPECT_EQ(oil.pressure.value, 101325.0);
    EXPECT_EQ(oil.temperature.unit_label(), "F");

    // Stock-tank gas-oil ratio from the products: 621.093 sm3/stm3.
    const double v_std = unit_state().standard_molar_volume;
    EXPECT_NEAR(v_std, 23.6904175, 1e-7);
    const double gor = gas.moles * v_std / (oil.moles * oil.mw / oil.density);
    EXPECT_NEAR(gor, 621.0927648276298, 1e-6);

    // The printed titles and numbers.
    const std::string out = surf.run.output();
    for (const char* text : {"Process Calculation 1 (Process: \"SURF\")\n=======================================\n",
                             "Process Stage \"S1\" (Separator: \"HP\")\n------------------------------------\n",
                             "Process Stage \"S2\" (Separator: \"STO\")\n-------------------------------------\n",
                             "Process Product \"Oil\"\n---------------------\n",
                             "Process Product \"Gas\"\n---------------------\n",
                             "Rel. Moles:      1.0000e+00   3.9517e-01   6.0483e-01\n",
                             "Rel. Moles:      3.9517e-01   4.9234e-01   5.0766e-01\n",
                             "Rel. Moles:      1.9456e-01   1.0000e+00   0.0000e+00\n",
                             "Mol. Weight:        104.852      104.852",
                             "Z-Factor:        6.6654e-03",
                             "Density (g/cc):  6.6401e-01",
                             "Mol. Weight:         27.680",
                             "Z-Factor:        9.9271e-01",
                             "Density (g/cc):  1.1770e-03"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

TEST(ProcessRun, products_balance_the_feed_and_stage_scales_multiply_along_the_links)
{
    SurfRun surf;
    const Process& p = surf.process;
    const PVTCell& s1 = p.find_stage("S1")->pvt_cell();
    const PVTCell& s2 = p.find_stage("S2")->pvt_cell();
    EXPECT_NEAR(s1.feed_scale, 1.0, 1e-15);
    EXPECT_NEAR(s2.feed_scale, s1.feed_scale * s1.liquid.amount, 1e-15);

    double mass = 0.0;
    double moles = 0.0;
    for (const auto& product : p.products()) {
        mass += product->fluid().moles * product->fluid().mw;
        moles += product->fluid().moles;
        double sum = 0.0;
        for (double x : product->fluid().composition) sum += x;
        EXPECT_NEAR(sum, 1.0, 1e-15);
    }
    EXPECT_NEAR(mass, kSixFeedMW, 1e-12 * kSixFeedMW);
    EXPECT_NEAR(moles, 1.0, 1e-14);
    // Component by component too.
    const ProductFluid& oil = p.find_product("Oil")->fluid();
    const ProductFluid& gas = p.find_product("Gas")->fluid();
    const double z[] = {0.5, 0.1, 0.1, 0.1, 0.1, 0.1};
    double mw = 0.0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(oil.moles * oil.composition[i] + gas.moles * gas.composition[i], z[i], 1e-14) << i;
        mw += z[i] * kSixMW[i];
    }
    EXPECT_NEAR(mw, kSixFeedMW, 1e-12);
}

TEST(ProcessRun, a_silent_run_writes_nothing_and_repeats_its_results)
{
    // As the black-oil tables run it: on the laboratory cell as it stands, output off.
    SurfRun surf("FLASH\n");
    Process& p = surf.process;
    Writer& out = surf.run.writer;
    const std::string before = surf.run.output();
    const std::string console_before = surf.run.console();
    surf.silence();
    p.run(out);
    const ProductFluid first_oil = p.find_product("Oil")->fluid();
    EXPECT_NEAR(first_oil.moles, kOilMoles, 1e-9);
    EXPECT_NEAR(first_oil.density, kOilDensity, 1e-9 * kOilDensity);
    EXPECT_NEAR(p.find_product("Gas")->fluid().moles, kGasMoles, 1e-9);
    for (int i = 0; i < 3; ++i) p.run(out);
    EXPECT_EQ(surf.run.output(), before);
    EXPECT_EQ(surf.run.console(), console_before);
    EXPECT_EQ(surf.run.lab.calc_errors.messages.size(), 0u);
    // Later runs start from the K-values of the one before: the same results to the
    // convergence of the flashes.
    const ProductFluid& oil = p.find_product("Oil")->fluid();
    EXPECT_NEAR(oil.moles, first_oil.moles, 1e-13);
    EXPECT_NEAR(oil.mw, first_oil.mw, 1e-12);
    EXPECT_NEAR(oil.density, first_oil.density, 1e-10);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(oil.composition[i], first_oil.composition[i], 1e-14);

    // What the black-oil tables do after a run: build the product again; the same fluid.
    ProductFluid again;
    p.find_product("OIL")->build_fluid(again);
    EXPECT_EQ(again.moles, oil.moles);
    EXPECT_EQ(again.density, oil.density);
    EXPECT_EQ(again.composition, oil.composition);
}

TEST(ProcessRun, feed_building_allocates_nothing_after_the_first_run)
{
    SurfRun surf("FLASH\n");
    Process& p = surf.process;
    Writer& out = surf.run.writer;
    surf.silence();
    p.run(out);
    {
        AllocationCount count;
        for (const auto& stage : p.stages()) EXPECT_TRUE(stage->build_feed());
        EXPECT_EQ(count.count(), 0u);
    }
    // Whole runs: the same allocations each time, all of them the flashes' work areas.
    std::size_t runs[3];
    for (std::size_t& allocations : runs) {
        AllocationCount count;
        p.run(out);
        allocations = count.count();
    }
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
    RecordProperty("allocations_per_run", int(runs[0]));
}

TEST(ProcessRun, a_stage_fed_only_by_an_absent_phase_gets_a_trace_of_the_incipient_phase)
{
    // At 600 K and 1 bar the feed is all vapour: the second stage's liquid feed is empty,
    // so it takes 2^-104 of the first stage's incipient liquid, and its feed scale stays 0.
    LabRun run(kSixFluid + "TEMP 600 K\nPRES 1 bar\nSEP HOT\nEND\nTEMP 300 K\nPRES 1 bar\nSEP COLD\nEND\n"
                           "PROC P\nSTAGE S1\nSEP HOT\nSTAGE S2\nSEP COLD\nEND\nAPPLY PROC P\n");
    Process& p = *find_process(run.lab, "P");
    const PVTCell& s1 = p.find_stage("S1")->pvt_cell();
    const PVTCell& s2 = p.find_stage("S2")->pvt_cell();
    ASSERT_EQ(s1.liquid.amount, 0.0);
    EXPECT_EQ(s2.feed_scale, 0.0);
    const double nfl_total = s1.nfl->total_moles();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(s2.feed->moles(i), s1.nfl->moles(i) / nfl_total, 1e-15) << i;
    // The oil of no moles still has the composition of the stage's liquid.
    const ProductFluid& oil = p.find_product("Oil")->fluid();
    EXPECT_EQ(oil.moles, 0.0);
    EXPECT_NEAR(p.find_product("Gas")->fluid().moles, 1.0, 1e-15);

    // A source amount smaller than the trace, negative: the trace amount, negative.
    SepStage& stage2 = *p.find_stage("S2");
    PVTCell& source = p.find_stage("S1")->pvt_cell();
    source.feed_scale = -1e-40;
    ASSERT_TRUE(stage2.build_feed());
    EXPECT_EQ(stage2.pvt_cell().feed->total_moles(), -0x1p-104 * (0x1p-104 * nfl_total));
    EXPECT_EQ(stage2.pvt_cell().feed_scale, 0.0);
}

TEST(ProcessRun, products_of_two_sources_take_the_conditions_of_the_last)
{
    LabRun run(kSixFluid + kSurfProcess + "PROC MIXED\nSTAGE S1\nSEP STO\nSTAGE S2\nSEP HP\nFEED S1 LIQ\n"
                                          "PROD BOTH\nFEED S1 VAP AND S2 LIQ\nEND\nAPPLY PROC MIXED\n");
    const Process& p = *find_process(run.lab, "MIXED");
    const ProductFluid& both = p.find_product("BOTH")->fluid();
    EXPECT_NEAR(both.temperature.value, 313.15, 1e-12);
    EXPECT_NEAR(both.pressure.value, 30e5, 1e-9);
    const PVTCell& s1 = p.find_stage("S1")->pvt_cell();
    const PVTCell& s2 = p.find_stage("S2")->pvt_cell();
    EXPECT_NEAR(both.moles, s1.clamped_vapor_fraction() + s2.feed_scale * s2.clamped_liquid_fraction(), 1e-14);
}

TEST(ProcessRun, a_product_of_no_moles_from_a_liquid_takes_the_incipient_vapour)
{
    // 300 bar at 300 K: one liquid phase. "Gas" takes its vapour: none, so the product is the
    // incipient vapour's composition.
    LabRun run(kSixFluid + "TEMP 300 K\nPRES 300 bar\nSEP LIQ\nEND\nPROC P\nSTAGE S1\nSEP LIQ\nEND\n"
                           "APPLY PROC P\n");
    const Process& p = *find_process(run.lab, "P");
    const PVTCell& s1 = p.find_stage("S1")->pvt_cell();
    ASSERT_EQ(s1.vapor.amount, 0.0);
    const ProductFluid& gas = p.find_product("Gas")->fluid();
    EXPECT_EQ(gas.moles, 0.0);
    const double total = s1.nfv->total_moles();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(gas.composition[std::size_t(i)], s1.nfv->moles(i) / total, 1e-15);
}

}  // namespace
}  // namespace torquinal
