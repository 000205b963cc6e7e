/*
 * Exercises the envelope commands at three depths: decks that are only read, tracer helpers and
 * setup called directly, and whole decks run to their printed output. ReadDeck interprets a deck
 * and stops there, so the parsing tests see the command list and tracer settings before anything
 * is evaluated. LabRun based tests look at the live cell or at the output text. A keyword that
 * exists only here, TESTREG, forces a regression so that the last test can tell intermediate
 * evaluations from the final one.
 */
#include "envelope/envelope_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "envelope_test_decks.h"
#include "equil/pvt_cell.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "support/deck.h"
#include "support/lab_run.h"
#include "support/test_fluids.h"
#include "units/unit_catalogue.h"

namespace torquinal {

/// Test-only "TESTREG": one regression variable X (start 5 in [0, 10]) whose residual X - 2 is
/// added at every execution, so that the input runs a regression.
struct TestReg_Data {
    // Stays -1 until parse stores the variable's position; execute reads the current value through
    // it, so parsing has to come first.
    int index = -1;
};

template <>
void UserCmd<EOSLab, TestReg_Data>::parse(Reader&, const std::string&)
{
    // The variable must be added before it can be looked up by name for its index.
    owner->add_variable("X", 5.0, 0.0, 10.0);
    index = owner->find_variable("X");
}

template <>
void UserCmd<EOSLab, TestReg_Data>::execute(Writer&)
{
    // The residual starts at 5 - 2 = 3 and vanishes at X = 2, inside the bounds, so the regression
    // has a solution to reach.
    owner->add_residual(owner->current_value(index) - 2.0, 1.0);
}

namespace envelope_testing {

// Searches in command order and returns null when the lab has no pressure-temperature command. The
// tracer still belongs to its command, so the pointer must not outlive the lab.
EnvPT* first_pt_tracer(EOSLab& lab)
{
    for (const auto& command : lab.commands) {
        if (auto* pt = dynamic_cast<UserCmd<EOSLab, PT_Data>*>(command.get())) return pt->tracer.get();
    }
    return nullptr;
}

}  // namespace envelope_testing

namespace {

const RegisterKey<EOSLab, TestReg_Data> test_reg_key{"TESTREG"};

using envelope_testing::first_pt_tracer;
using envelope_testing::kSixFluid;
using envelope_testing::solver_modes;
using testing::DeckRun;
using testing::LabRun;

// A command that only lends its location to a setup.
struct NoCommand : Command {
    void parse(Reader&, const std::string&) override {}
};

// The envelope commands of a deck as read (nothing evaluated).
struct ReadDeck {
    explicit ReadDeck(const std::string& deck) : run(deck) { lab.interpret(*run.reader); }
    // Filters by dynamic type and keeps deck order. The returned pointers are non-owning and stay
    // valid only as long as this ReadDeck.
    template <class Data>
    std::vector<UserCmd<EOSLab, Data>*> commands()
    {
        std::vector<UserCmd<EOSLab, Data>*> found;
        for (const auto& command : lab.commands)
            if (auto* c = dynamic_cast<UserCmd<EOSLab, Data>*>(command.get())) found.push_back(c);
        return found;
    }
    // Shows where an envelope block ended: a following keyword swallowed by the block would be
    // missing from this list.
    std::vector<std::string> keywords() const
    {
        std::vector<std::string> words;
        for (const auto& command : lab.commands) words.push_back(command->keyword);
        return words;
    }
    DeckRun run;
    EOSLab lab;
};

TEST(EnvelopeCommands, read_identifier_plot_kinds_and_end_their_block)
{
    struct Case {
        const char* deck;
        const char* identifier;
        std::vector<int> kinds;
        std::vector<std::string> keywords;   // the laboratory's commands after reading
    };
    // A later ID replaces an earlier one, and an ID at the end of its line leaves the identifier
    // empty instead of taking the next line's word. Plot kinds keep their order and duplicates,
    // ignore case, and accept TI for 1/T. A block closes at END, which is consumed, or at a
    // foreign keyword such as FLASH, which becomes its own command.
    const Case cases[] = {
        {"P-T\nFLASH\n", "", {}, {"P-T", "FLASH"}},
        {"P-T ID First\nID Second P_VS_T\n", "Second", {0}, {"P-T"}},
        {"P-T ID\nLOGP_VS_TI END FLASH", "", {3}, {"P-T", "FLASH"}},
        {"P-T ID \"Two words\" P_VS_1/T p_vs_ti LOGP_VS_T LOGP_VS_1/T P_VS_T P_VS_T\nEND\n", "Two words",
         {1, 1, 2, 3, 0, 0}, {"P-T"}},
    };
    for (const Case& c : cases) {
        ReadDeck deck(c.deck);
        EXPECT_EQ(deck.run.counters.errors + deck.run.counters.warnings, 0) << c.deck << deck.run.output();
        const auto pt = deck.commands<PT_Data>();
        // Must stop the test on failure, since pt[0] is dereferenced next.
        ASSERT_EQ(pt.size(), 1u) << c.deck;
        EXPECT_EQ(pt[0]->tracer->identifier, c.identifier) << c.deck;
        EXPECT_EQ(pt[0]->tracer->plot_kinds, c.kinds) << c.deck;
        EXPECT_EQ(deck.keywords(), c.keywords) << c.deck;
    }
}

TEST(EnvelopeCommands, composition_envelopes_take_their_basis_and_sixteen_kinds)
{
    ReadDeck deck("P-X P_VS_X P_VS_XI LOGP_VS_LOGWF ID Inj\nP-W LOGP_VS_LOGW P_VS_WF END\n");
    // P-X and P-W share one data type and differ only in the basis. The first block has no END, so
    // the P-W keyword itself closes it.
    const auto both = deck.commands<PX_Data>();
    ASSERT_EQ(both.size(), 2u);
    const auto px = std::vector{both[0]};
    const auto pw = std::vector{both[1]};
    EXPECT_TRUE(px[0]->tracer->is_mole_basis());
    EXPECT_FALSE(pw[0]->tracer->is_mole_basis());
    // P_VS_X and P_VS_XI are the same kind, 0. The doubly logarithmic form of a composition lies
    // twelve higher: WF is 3 and 15, XI is 0 and 12.
    EXPECT_EQ(px[0]->tracer->plot_kinds, (std::vector<int>{0, 0, 15}));
    EXPECT_EQ(pw[0]->tracer->plot_kinds, (std::vector<int>{13, 3}));
    EXPECT_EQ(px[0]->tracer->identifier, "Inj");
    EXPECT_EQ(px[0]->tracer->plot_names[0], "P_vs_Xi");
    EXPECT_EQ(px[0]->tracer->plot_names[15], "LogP_vs_LogWf");
    // The title stays generic even though this envelope has the identifier Inj.
    EXPECT_EQ(px[0]->tracer->title(), "Pressure-Composition Phase Envelope");
    // A pressure-temperature plot kind is no sub-keyword of a composition envelope.
    EXPECT_EQ(px_plot_kind("P_VS_T"), -1);
    EXPECT_EQ(pt_plot_kind("P_VS_X"), -1);
    EXPECT_EQ(px_plot_kind("LOGP_VS_LOGXI"), 12);
    EXPECT_EQ(pt_plot_kind("LOGP_VS_1/T"), 3);
}

TEST(EnvelopeCommands, sub_step_counts_of_a_boundary_step)
{
    struct Case {
        double p0_bar, p1_bar;
        int steps;
    };
    // The count does not depend on direction and is zero for no change. It is not set by the
    // pressure difference alone: 50 bar takes one step from 1000 bar but six from 50 bar. 1050 bar
    // is still one step from 1000, 1051 already needs two.
    const Case cases[] = {{1000, 1050, 1}, {1050, 1000, 1}, {1000, 1051, 2}, {50, 100, 6},
                          {100, 50, 6},    {1, 100, 25},    {10, 10, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(EnvPT::boundary_sub_steps(std::log(c.p0_bar * 1e5), std::log(c.p1_bar * 1e5)), c.steps)
            << c.p0_bar << " -> " << c.p1_bar;
    }
    // Converting NaN to int is undefined in C++, so a NaN pressure must be caught before it can
    // turn into a huge number of sub-steps.
    EXPECT_LE(EnvPT::boundary_sub_steps(0.0, std::nan("")), 1);
}

// The maximum of a smooth function from a point inside its bracket: located to the tolerance
// with few evaluations, and nothing changed when an evaluation fails or they run out.
TEST(EnvelopeMaximum, is_located_to_the_tolerance_or_left_unchanged)
{
    struct Case {
        const char* what;
        double (*f)(double);
        double lo, hi, x0;
        double x_max;   // NaN: no maximum is located
        int budget;
        double x_tol = 1e-6;
    };
    // The quartic gets a looser tolerance because its top is so flat: 1e-4 away from the maximum,
    // f has dropped by only 1e-16. The failing function is finite only at the start x = 1, so the
    // start value is valid and every other point fails.
    const Case cases[] = {
        {"parabola", [](double x) { return 5.0 - (x - 1.3) * (x - 1.3); }, 0.0, 2.0, 1.0, 1.3, 40},
        {"skewed", [](double x) { return x * std::exp(-x); }, 0.2, 3.0, 0.5, 1.0, 40},
        {"flat quartic", [](double x) { return -std::pow(x - 0.7, 4); }, 0.0, 1.0, 0.5, 0.7, 60, 1e-4},
        {"a failing evaluation", [](double x) { return x != 1.0 ? std::nan("") : 5.0 - (x - 1.3) * (x - 1.3); },
         0.0, 2.0, 1.0, std::nan(""), 40},
        {"too few evaluations", [](double x) { return 5.0 - (x - 1.3) * (x - 1.3); }, 0.0, 2.0, 1.0, std::nan(""), 2},
    };
    for (const Case& c : cases) {
        int evaluations = 0;
        // Reports failure through its return value. The start value is computed outside it, so the
        // counter covers only the evaluations made by the search.
        auto value = [&](double x, double& f) {
            ++evaluations;
            f = c.f(x);
            return !std::isnan(f);
        };
        double x = c.x0, f = c.f(c.x0);
        const double f0 = f;
        const bool located = locate_maximum(value, c.lo, c.hi, x, f, 1e-7, c.budget);
        EXPECT_EQ(located, !std::isnan(c.x_max)) << c.what;
        if (located) {
            EXPECT_NEAR(x, c.x_max, c.x_tol) << c.what;
            // Exact equality: f must be the value evaluated at the returned x, not an interpolated
            // estimate.
            EXPECT_EQ(f, c.f(x)) << c.what;
            EXPECT_LE(evaluations, c.budget) << c.what;
        } else {
            EXPECT_EQ(x, c.x0) << c.what;
            EXPECT_EQ(f, f0) << c.what;
        }
    }
}

TEST(EnvelopeCommands, grid_step_is_five_degrees_in_F_and_R_and_two_and_a_half_in_C_and_K)
{
    // Five degrees F are about 2.8 K, so both steps are of similar size while staying round in
    // their own unit.
    for (const char* unit : {"F", "R"}) EXPECT_EQ(EnvPT::grid_step(find_unit(Quantity::temperature, unit)), 5.0);
    for (const char* unit : {"C", "K"}) EXPECT_EQ(EnvPT::grid_step(find_unit(Quantity::temperature, unit)), 2.5);
}

TEST(EnvelopeCommands, pressure_bounds_of_a_trace_by_unit)
{
    struct Case {
        const char* unit;
        const char* traced_unit;
        double lower, upper;   // in the traced unit
    };
    // Gauge units are traced in their absolute counterpart, because a gauge reading near zero
    // still means about one atmosphere. The bounds are powers of ten in the traced unit, so they
    // differ somewhat in Pa: 1e5 bar and 1e4 MPa are both 1e10 Pa, but 1e7 torr is about 1.3e9 Pa.
    const Case cases[] = {{"bar", "bar", 1e-13, 1e5},   {"Pa", "Pa", 1e-8, 1e10},       {"kPa", "kPa", 1e-11, 1e7},
                          {"MPa", "MPa", 1e-14, 1e4},   {"psia", "psia", 1e-12, 1e6},   {"psig", "psia", 1e-12, 1e6},
                          {"barg", "bar", 1e-13, 1e5},  {"torr", "torr", 1e-11, 1e7}, {"kgf/cm2", "kgf/cm2", 1e-13, 1e5}};
    for (const Case& c : cases) {
        LabRun run(kSixFluid + "PRES 100 " + c.unit + "\n");
        PVTCell& cell = run.lab.cell();
        // Kept as a pointer so that the check after the restore proves the very same unit object
        // is back, also where setup replaced a gauge unit.
        const Units* before = cell.pressure.unit;
        ASSERT_NE(before, nullptr) << c.unit;
        EnvPT pt;
        ASSERT_TRUE(pt.setup(cell, NoCommand(), run.writer)) << c.unit;
        EXPECT_EQ(cell.pressure.unit->label(), c.traced_unit) << c.unit;
        EXPECT_DOUBLE_EQ(pt.lower_pressure.display(), c.lower) << c.unit;
        EXPECT_DOUBLE_EQ(pt.upper_pressure.display(), c.upper) << c.unit;
        EXPECT_EQ(solver_modes(cell), 423) << c.unit;
        pt.restore_solver_modes(cell);
        EXPECT_EQ(cell.pressure.unit, before) << c.unit;
        EXPECT_EQ(solver_modes(cell), 411) << c.unit;
    }
    // In atm the upper bound 1e5 atm is the searches' own limit: just below it.
    LabRun run(kSixFluid + "PRES 1 ATM\n");
    EnvPT pt;
    ASSERT_TRUE(pt.setup(run.lab.cell(), NoCommand(), run.writer));
    // Compared exactly on purpose: the reduction is only about two representable steps at this
    // size, and EXPECT_DOUBLE_EQ accepts four, so it would also pass the unreduced bound.
    EXPECT_EQ(pt.upper_pressure.value, 100000.0 * 101325.0 * 0.9999999999999996);
    EXPECT_DOUBLE_EQ(pt.lower_pressure.display(), 1e-13);
}

TEST(EnvelopeCommands, counts_distinct_components)
{
    using namespace testing_fluids;
    struct Case {
        std::vector<CompData> comps;
        std::vector<double> feed;
        double kij01;
        int count;
    };
    CompData c1_copy = kC1;
    c1_copy.name = "C1B";
    CompData c1_other_mw = c1_copy;
    c1_other_mw.mw = 20.0;   // the molecular weight does not make a component distinct
    // A different name or molecular weight alone leaves two components identical, but an
    // interaction coefficient of 0.01 between them makes them two. Components with no feed do not
    // count, nor does a trace of 1e-160, and an all-zero feed gives zero.
    const Case cases[] = {
        {{kC1, kC2, kC3}, {0.5, 0.3, 0.2}, 0.0, 3},
        {{kC1, kC2, kC3}, {0.0, 1.0, 0.0}, 0.0, 1},
        {{kC1, c1_copy}, {0.5, 0.5}, 0.0, 1},
        {{kC1, c1_other_mw}, {0.5, 0.5}, 0.0, 1},
        {{kC1, c1_copy}, {0.5, 0.5}, 0.01, 2},
        {{kC1, kC2}, {0.0, 0.0}, 0.0, 0},
        {{kC1, kC2}, {1e-160, 1.0}, 0.0, 1},
    };
    for (const Case& c : cases) {
        // The tank is given a raw pointer to this object, so it is declared first and destroyed
        // last.
        const std::unique_ptr<Charzation> charz = make_fluid(c.comps, make_model("PR79"));
        charz->set_bip(c.kij01, 0, 1);
        Tank stream("S", charz.get());
        stream.set_moles(c.feed, 1.0);
        EXPECT_EQ(Envelope::count_distinct_components(stream), c.count) << c.comps.size() << " " << c.kij01;
    }
}

TEST(EnvelopeRun, heading_numbering_and_the_final_evaluation_only)
{
    LabRun run(kSixFluid + "P-T ID First\nP-T\n", false);
    run.run();
    const std::string out = run.output();
    EXPECT_NE(out.find("Phase Envelope 1: First\n=======================\n"), std::string::npos) << out;
    const std::string second = "Phase Envelope 2: Pressure-Temperature Phase Envelope";
    // "Phase Envelope 2: " has 18 characters and the default title 35, which gives the 53 used for
    // the underline.
    EXPECT_EQ(second.size(), 53u);
    EXPECT_NE(out.find(second + "\n" + std::string(53, '=') + "\n"), std::string::npos);
    EXPECT_EQ(run.counters.errors, 0) << out;
}

TEST(EnvelopeRun, inside_a_regression_only_the_final_evaluation_traces)
{
    LabRun run(kSixFluid + "TESTREG\nP-T\n");
    const std::string out = run.output();
    ASSERT_NE(out.find("Start of regression"), std::string::npos) << out;
    const std::size_t first = out.find("Phase Envelope 1: Pressure-Temperature Phase Envelope");
    ASSERT_NE(first, std::string::npos) << out;
    // The search resumes after the 53 characters of the first heading, because that heading itself
    // contains "Phase Envelope" twice.
    EXPECT_EQ(out.find("Phase Envelope", first + 53), std::string::npos) << out;
    // If the closing message were absent, find would return npos and this comparison would fail as
    // well.
    EXPECT_GT(out.find("Phase Envelope 1: "), out.find("Regression finished")) << out;
    EnvPT* pt = first_pt_tracer(run.lab);
    ASSERT_NE(pt, nullptr);
    EXPECT_GT(pt->point_count(), 100u);
}

}  // namespace
}  // namespace torquinal
