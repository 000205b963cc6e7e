// The pieces of the miscibility tests: the sign test and the immiscibility of a flash, the
// contact test's mixing line and first step, the dilution of a last contact, the component
// rankings, the chain's classification and extrapolation, and the guards that put the cell
// back.

#include "expt/contact_test.h"
#include "expt/cv_test.h"
#include "miscibility_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

namespace torquinal {
namespace {

using namespace testing;
using namespace testing_fluids;

// The ternary oil with "INJ&" given, at 370 K and the given pressure.
std::string ternary(const std::string& injection, const std::string& pressure = "200 bar")
{
    return ternary_deck() + "MIX FEED 0.25 0.30 0.45\nMIX INJ " + injection + "\nTEMP 370 K\nPRES " + pressure + "\n";
}

Tank stream_of(const Charzation& charz, const std::vector<double>& moles)
{
    Tank t("s", &charz);
    t.set_moles(moles, 1.0);
    return t;
}

TEST(MechanismSignTest, TellsOnWhichSideOfTheChangeAPhaseLies)
{
    const auto charz = make_fluid({kC1, kNC4, kNC10}, make_model("PR79"));
    struct Case {
        std::vector<double> a, b, p, q;
        bool expected;
    };
    const Case cases[] = {
        // From heavy to light: q richer in the light component lies on b's side.
        {{0, 0, 1}, {1, 0, 0}, {0.1, 0.2, 0.7}, {0.8, 0.15, 0.05}, true},
        {{0, 0, 1}, {1, 0, 0}, {0.8, 0.15, 0.05}, {0.1, 0.2, 0.7}, false},
        // Equal phases weigh nothing: the test holds.
        {{0, 0, 1}, {1, 0, 0}, {0.3, 0.3, 0.4}, {0.3, 0.3, 0.4}, true},
        // A component absent from both phases is skipped (no 0/0).
        {{0, 0.5, 0.5}, {0, 1, 0}, {0, 0.2, 0.8}, {0, 0.9, 0.1}, true},
        {{0, 0.5, 0.5}, {0, 1, 0}, {0, 0.9, 0.1}, {0, 0.2, 0.8}, false},
    };
    for (const Case& c : cases) {
        const Tank p = stream_of(*charz, c.p), q = stream_of(*charz, c.q);
        EXPECT_EQ(mechanism_sign_test(c.a, c.b, p, q), c.expected);
    }
    // Without components there is nothing against the test.
    const Charzation empty(0);
    const Tank none("none", &empty);
    EXPECT_TRUE(mechanism_sign_test({}, {}, none, none));
}

TEST(Immiscibility, IsTheSquaredPhaseDifferenceWhileTheCarriedPhaseHasAPartner)
{
    MiscFixture<MCM_Expt> f(ternary("1 0 0"), 50);
    PVTCell& cell = f.cell();
    ASSERT_TRUE(cell.prepare());
    cell.nfl->set_moles(std::vector<double>{0.1, 0.3, 0.6}, 1.0);
    cell.nfv->set_moles(std::vector<double>{0.7, 0.2, 0.1}, 1.0);
    const double D = 0.6 + 0.1 + 0.5;
    EXPECT_DOUBLE_EQ(phase_difference_squared(cell), D * D);
    struct Case {
        double liquid, vapor;
        double carried_vapor, carried_liquid;
    };
    const Case cases[] = {
        {0.4, 0.6, D * D, D * D},
        {1.2, -0.2, D * D, 0.0},   // negative flash beyond the dew point: no vapour partner
        {-0.3, 1.3, 0.0, D * D},   // beyond the bubble point: no liquid partner
        {0.0, 1.0, 0.0, D * D},    // on the phase boundary the empty phase is no partner
    };
    for (const Case& c : cases) {
        cell.liquid.amount = c.liquid;
        cell.vapor.amount = c.vapor;
        EXPECT_DOUBLE_EQ(immiscibility(cell, true), c.carried_vapor);
        EXPECT_DOUBLE_EQ(immiscibility(cell, false), c.carried_liquid);
    }
}

TEST(ContactTest, APairSingleFlashedOnEveryMixtureIsFirstContactMiscibleWithoutTable)
{
    // A butane injectant dissolves in the oil at every proportion: 50 + 1 mixtures are flashed
    // also with 10 cells, and the test prints nothing.
    MiscFixture<MCM_Expt> f(ternary("0 1 0"), 10);
    ASSERT_TRUE(f.expt->prepare());
    ASSERT_TRUE(f.cell().clean_stream(f.expt->injection, "injection"));
    const std::size_t mark = f.run.output().size();
    for (int mode : {1, 2}) {
        ContactStats stats;
        EXPECT_EQ(contact_test(*f.expt, f.run.writer, mode, false, &stats), -1.0);
        EXPECT_EQ(stats.mixing_flashes, 51);
        EXPECT_EQ(stats.contacts, 0);
    }
    EXPECT_EQ(f.run.output().substr(mark), "");
}

TEST(ContactTest, StartsWithStepFiveOverFiftyFourAndPutsTheCellBack)
{
    MiscFixture<MCM_Expt> f(ternary("1 0 0"), 50);
    ASSERT_TRUE(f.expt->prepare());
    ASSERT_TRUE(f.cell().clean_stream(f.expt->injection, "injection"));
    PVTCell& cell = f.cell();
    const PtrTo<Tank> feed = cell.feed;
    const Tank feed_before(*feed);
    cell.init2 = Init2::previous;
    cell.test1 = TestLevel::never;
    ContactStats stats;
    const double vaporizing = contact_test(*f.expt, f.run.writer, 1, false, &stats);
    EXPECT_GT(vaporizing, 0.0);
    EXPECT_DOUBLE_EQ(stats.first_step, 5.0 / 54.0);
    EXPECT_GE(stats.rows, 1);
    EXPECT_LE(stats.rows, 50);
    EXPECT_TRUE(cell.feed == feed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed->moles(i), feed_before.moles(i));
    EXPECT_EQ(cell.init2, Init2::previous);
    EXPECT_EQ(cell.test1, TestLevel::never);

    // With 10 cells the contacts number at most 10, the table one row per contact.
    MiscFixture<MCM_Expt> g(ternary("1 0 0"), 10);
    ASSERT_TRUE(g.expt->prepare());
    ASSERT_TRUE(g.cell().clean_stream(g.expt->injection, "injection"));
    const std::size_t mark = g.run.output().size();
    ContactStats ten;
    EXPECT_GT(contact_test(*g.expt, g.run.writer, 2, true, &ten), 0.0);
    EXPECT_EQ(ten.rows, 10);
    EXPECT_DOUBLE_EQ(ten.first_step, 5.0 / 14.0);
    const std::string table = g.run.output().substr(mark);
    EXPECT_NE(table.find("CGD Miscibility Test:\n\n Contact      Immiscibility\n---------    ---------------\n"
                         "     1  "),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\n    10  "), std::string::npos) << table;
    EXPECT_EQ(table.find("\n    11  "), std::string::npos) << table;
}

TEST(DiluteToTwoPhases, EndsOnTheFeedAndKeepsTheCellsOptionsAndPressure)
{
    MiscFixture<MCM_Expt> f(ternary("1 0 0"), 50);
    ASSERT_TRUE(f.expt->prepare());
    PVTCell& cell = f.cell();
    const Charzation& charz = *cell.charzation();
    const Tank methane = stream_of(charz, {1, 0, 0});
    const Tank decane = stream_of(charz, {0, 0, 1});
    const Tank oil = stream_of(charz, {0.5, 0.6, 0.9});   // 2 moles, not normalised
    const double pressure = cell.pressure.value;
    cell.init2 = Init2::wilson;

    // Methane is more volatile than the oil: the oil is diluted with methane until it splits.
    dilute_to_two_phases(*f.expt, methane, oil);
    EXPECT_NE(cell.phase_count, 0);
    EXPECT_EQ(cell.init2, Init2::wilson);
    EXPECT_EQ(cell.pressure.value, pressure);
    EXPECT_NEAR(cell.feed->moles(2), 0.45, 1e-15);

    // Decane only makes the oil heavier: no split, and the feed becomes the oil as given.
    dilute_to_two_phases(*f.expt, decane, oil);
    EXPECT_EQ(cell.phase_count, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cell.feed->moles(i), oil.moles(i));
    EXPECT_EQ(cell.init2, Init2::wilson);

    const Tank empty("empty", &charz);
    EXPECT_THROW(dilute_to_two_phases(*f.expt, empty, oil), BadTank);
    EXPECT_THROW(dilute_to_two_phases(*f.expt, oil, empty), BadTank);
}

TEST(MiscExpt, TakesTheCellCountAsGiven)
{
    // 0 means 50; a negative count its absolute value without the condensing/vaporizing scan.
    struct Case {
        int input, cells;
        bool cv_allowed;
    };
    const Case cases[] = {{0, 50, true}, {7, 7, true}, {-20, 20, false}, {INT_MIN, INT_MAX, false}};
    for (const Case& c : cases) {
        MiscFixture<MCM_Expt> f(ternary("1 0 0"), c.input);
        EXPECT_EQ(f.expt->cells, c.cells);
        EXPECT_EQ(f.expt->cv_allowed, c.cv_allowed);
    }
}

TEST(MiscExpt, CountsPresentComponentsAndRanksThemByVapourPressure)
{
    // Two copies each of methane and decane, the copies in the injection gas: of equal vapour
    // pressures the lower index wins. Butane, nitrogen and a heavy cut at amount 0 in both are
    // no part of the calculation: nitrogen is no lightest, the heavy cut no heaviest.
    CompData c1b = kC1, nc10b = kNC10;
    c1b.name = "C1B";
    nc10b.name = "NC10B";
    const CompData heavy{"C30", 844.0, 800000.0, 1.3, 422.0};
    MiscFixture<MCM_Expt> f(charz_deck({kNC4, kC1, c1b, kNC10, nc10b, kN2, heavy}) +
                                "MIX FEED 0 0.5 0 0.5 0 0 0\nMIX INJ 0 0 0.5 0 0.5 0 0\nTEMP 300 K\nPRES 50 bar\n",
                            50);
    PVTCell& cell = f.cell();
    const UnitValue pressure = cell.pressure;
    ASSERT_TRUE(f.expt->prepare());
    EXPECT_EQ(f.expt->lightest, 1);
    EXPECT_EQ(f.expt->heaviest, 3);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f.expt->in_calculation(i), i >= 1 && i <= 4) << i;
    // The ranking leaves the feed and the pressure as they were, and no warning of the
    // methane above its critical temperature.
    EXPECT_EQ(cell.pressure.value, pressure.value);
    EXPECT_EQ(cell.pressure.unit, pressure.unit);
    EXPECT_DOUBLE_EQ(cell.feed->moles(1), 0.5);
    EXPECT_DOUBLE_EQ(cell.feed->moles(0), 0.0);
    EXPECT_TRUE(f.lab().calc_errors.empty());

    const Charzation& charz = *cell.charzation();
    const Tank butane = stream_of(charz, {1, 0, 0, 0, 0, 0, 0});
    const Tank mix = stream_of(charz, {0, 0, 1, 0, 1, 0, 0});
    EXPECT_EQ(f.expt->count_present_components(nullptr, nullptr), 2);
    EXPECT_EQ(f.expt->count_present_components(&butane, nullptr), 3);
    EXPECT_EQ(f.expt->count_present_components(&butane, &mix), 5);
}

TEST(ChainClassification, NamesEachStageByHowItsImmiscibilityBehaved)
{
    ChainWork w;
    const long long cells = 4;
    for (auto* v : {&w.k_cur, &w.k_min, &w.k_max, &w.k_rise, &w.k_drop, &w.k_final, &w.x, &w.y, &w.weight})
        v->assign(cells + 1, 4.0);
    w.code.assign(cells + 1, -1);
    // Stage 1 converged; stage 2 fell after its rise (vaporizing: Kdrop >= Krise); stage 3
    // rose after its fall (condensing); stage 4 never showed a positive immiscibility.
    w.k_final[1] = 0.02;
    w.k_min[2] = 0.05, w.k_max[2] = 0.2, w.k_rise[2] = 0.05, w.k_drop[2] = 0.08;
    w.k_min[3] = 0.03, w.k_max[3] = 0.2, w.k_rise[3] = 0.06, w.k_drop[3] = 0.04;
    w.k_min[4] = 0.0, w.k_max[4] = 0.0;
    classify_stages(w, cells);
    EXPECT_EQ(w.code[1], kCondensingVaporizing);
    EXPECT_EQ(w.weight[1], 1.0);
    EXPECT_DOUBLE_EQ(w.k_final[1], 0.02);
    EXPECT_EQ(w.code[2], kVaporizingDrive);
    EXPECT_DOUBLE_EQ(w.k_final[2], 0.05);
    EXPECT_EQ(w.code[3], kCondensingDrive);
    EXPECT_DOUBLE_EQ(w.k_final[3], 0.03);
    EXPECT_EQ(w.code[4], kFirstContact);
    EXPECT_DOUBLE_EQ(w.k_final[4], -1.0);
    for (long long s = 2; s <= cells; ++s) EXPECT_EQ(w.weight[s], 0.0);
    EXPECT_DOUBLE_EQ(w.x[4], 0.5);

    // The table: stage, short name, converged value and extrapolation (the running minimum
    // where a stage has no weight).
    std::vector<std::string> rows;
    const double last = extrapolate_stages(w, cells, 0.01, &rows);
    EXPECT_EQ(last, 0.01);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "    2         VGD         5.00000e-02       1.0000e-02");
    EXPECT_EQ(rows[3], "    4         FCM        -1.00000e+00       1.0000e-02");
}

TEST(ChainExtrapolation, CarriesTheConvergedValuesToInfinitelyManyCells)
{
    // y = 0.01 + 0.05 x exactly: the rational fit is a line, extrapolated to x = 0.
    std::vector<double> x, y, w;
    for (int s = 5; s <= 10; ++s) {
        x.push_back(1.0 / std::sqrt(double(s)));
        y.push_back(0.01 + 0.05 * x.back());
        w.push_back(1.0);
    }
    EXPECT_NEAR(extrapolate_stage(x.data(), y.data(), w.data(), 6, x.back(), y.back()), 0.01, 1e-12);
    // Values whose mean lies below 4 g^2 (g = 10 (4.5 x 2^-52)^0.2) count as miscible.
    const double g = 10.0 * std::pow(4.5 * 0x1p-52, 0.2);
    std::vector<double> small(6, 3.9 * g * g);
    EXPECT_EQ(extrapolate_stage(x.data(), small.data(), w.data(), 6, x.back(), small.back()), -1.0);
    // A line that falls below zero toward x = 0 by more than the last value: miscible.
    std::vector<double> falling;
    for (double xi : x) falling.push_back(-0.2 + 0.8 * xi);
    EXPECT_EQ(extrapolate_stage(x.data(), falling.data(), w.data(), 6, x.back(), falling.back()), -1.0);
}

TEST(ChainResult, DecidesTheMechanismFromTheRunningMinima)
{
    struct Case {
        int mechanism;
        double v, O, J, Kc;
        int expected_mechanism;
        double expected;
    };
    const Case cases[] = {
        {kFirstContact, 0.1, 4, 4, 4, kFirstContact, -1.0},          // no two-phase cell met
        {kImmiscible, 0.01, 0.05, 0.04, 0.02, kCondensingVaporizing, 0.01},
        {kImmiscible, 0.5, 0.05, 0.04, 0.03, kCondensingVaporizing, 0.03},
        {kImmiscible, 0.5, 0.02, 0.04, 0.5, kVaporizingDrive, 0.02},   // J >= O
        {kImmiscible, 0.5, 0.04, 0.02, 0.5, kCondensingDrive, 0.02},
        {kImmiscible, 0.5, 0.0, 0.04, 0.5, kVaporizingDrive, -1.0},    // a minimum of 0: miscible
    };
    for (const Case& c : cases) {
        int mechanism = c.mechanism;
        EXPECT_DOUBLE_EQ(chain_result(mechanism, c.v, c.O, c.J, c.Kc), c.expected);
        EXPECT_EQ(mechanism, c.expected_mechanism);
    }
}

TEST(CellGuard, PutsBackFeedHandleContentsAndOptionsOnAnException)
{
    MiscFixture<MCM_Expt> f(ternary("1 0 0"), 50);
    PVTCell& cell = f.cell();
    const PtrTo<Tank> feed = cell.feed;
    const Tank before(*feed);
    const auto init2 = cell.init2;
    const auto test1 = cell.test1;
    Tank copy;
    try {
        const CellGuard guard(cell, &copy);
        cell.feed->set_moles(std::vector<double>{1, 0, 0}, 1.0);
        cell.feed = make_dyn<Tank>("other", cell.charzation());
        start_from_stability_tests(cell);
        always_test_trivial_results(cell);
        throw BadTank{};
    } catch (const BadTank&) {
    }
    EXPECT_TRUE(cell.feed == feed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(feed->moles(i), before.moles(i));
    EXPECT_EQ(cell.init2, init2);
    EXPECT_EQ(cell.test1, test1);
}

TEST(RunMiscibility, ABadStreamEndsOnlyTheCalculationWithAnError)
{
    MiscFixture<MMP_Expt> f(ternary("1 0 0"), 50);
    const int errors = f.run.counters.errors;
    const std::size_t mark = f.run.output().size();
    EXPECT_NO_THROW(run_miscibility(f.command, f.lab(), f.run.writer, *f.section, [] { throw BadTank{}; }));
    EXPECT_NO_THROW(run_miscibility(f.command, f.lab(), f.run.writer, *f.section, [] { throw BadComponent(7); }));
    const std::string text = f.run.output().substr(mark);
    EXPECT_EQ(f.run.counters.errors, errors + 2);
    EXPECT_EQ(f.run.counters.fatal_errors, 0);
    EXPECT_NE(text.find("######  ERROR: Unable to perform MMP calculation 1  ######\n"
                        "Problem for keyword \"MMP\" (line 0, column 0, standard input).\n"
                        "A feed or injection stream held no moles.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Component 8 was not part of a stream.\n"), std::string::npos) << text;
    EXPECT_TRUE(f.lab().calc_errors.empty());
}

TEST(MME, AnEarlyStopPutsBackTheInjectionMixtureAndTheOptions)
{
    // The first flash at a negative pressure is fatal: the run stops and "INJ&" stays as it was.
    MiscFixture<MME_Expt> f(ternary("0.2 0.8 0"), 50);
    PVTCell& cell = f.cell();
    cell.pressure.value = -5e5;
    cell.init2 = Init2::wilson;
    cell.test1 = TestLevel::never;
    f.expt->lean_name = "C1";
    f.expt->rich_name = "NC4";
    f.expt->run();
    ASSERT_FALSE(f.lab().calc_errors.messages.empty());
    EXPECT_EQ(f.lab().calc_errors.messages.back()->text, "The pressure (-5 bar) was nonphysical");
    EXPECT_DOUBLE_EQ(f.lab().inj->moles(0), 0.2);
    EXPECT_DOUBLE_EQ(f.lab().inj->moles(1), 0.8);
    EXPECT_EQ(cell.init2, Init2::wilson);
    EXPECT_EQ(cell.test1, TestLevel::never);
    EXPECT_TRUE(is_missing(f.expt->enrichment));
}

}  // namespace
}  // namespace torquinal
