#include "lab/mix_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "lab_fixture.h"
#include "lab/mixture_report.h"
#include "support/deck.h"
#include "support/lab_run.h"

namespace torquinal {
namespace {

using testing::DeckRun;
using testing::LabRun;

// Component molecular weights of the fixture's N2, C1, C2, C3.
constexpr double kMW[] = {28.014, 16.0425, 30.07, 44.097};

struct MixCase {
    const char* name;
    const char* deck;            // after "TESTFLUID N2 C1 C2 C3"
    const char* mixture;         // checked after one evaluation
    std::vector<double> moles;   // expected moles of N2, C1, C2, C3
    const char* message;         // expected in an error box, or null
    bool reading_error;          // the message is an input error (stops the run)
};

const MixCase kMixCases[] = {
    {"bare_amounts_go_to_components_in_order", "MIX FEED 0.5 0.3 0.2\n", "FEED", {0.5, 0.3, 0.2, 0.0}, nullptr, false},
    {"amount_after_name", "MIX A C1 0.5 C3 0.5\n", "A", {0, 0.5, 0, 0.5}, nullptr, false},
    {"amount_before_name", "MIX A 0.5 C1 0.5 C3\n", "A", {0, 0.5, 0, 0.5}, nullptr, false},
    {"name_restarts_the_sequence", "MIX A C2 1 2\n", "A", {0, 0, 1, 2}, nullptr, false},
    {"composition_over_several_lines", "MIX A\n C2 1\n 2\n", "A", {0, 0, 1, 2}, nullptr, false},
    {"mixture_copied_as_tank", "MIX OIL 0 1 2 3\nMIX B OIL\n", "B", {0, 1, 2, 3}, nullptr, false},
    // 1 mole of OIL's composition (1/6, 2/6, 3/6 on C1..C3) and 2 moles of GAS's (N2:C1 1:1).
    {"mole_kind_scales_to_compositions", "MIX OIL 0 1 2 3\nMIX GAS 1 1\nMIX B MOLE 1 OIL 2 GAS\n", "B",
     {1.0, 1.0 / 6.0 + 1.0, 2.0 / 6.0, 3.0 / 6.0}, nullptr, false},
    {"tmole_tops_up_the_total", "MIX C TMOLE 10 N2 MOLE 1 C1\n", "C", {10, 1, 0, 0}, nullptr, false},
    {"kind_word_belongs_to_the_open_ingredient", "MIX A C1 0.5 MASS C2 0.3\n", "A",
     {0, 0.5 / kMW[1], 0.3 / kMW[2], 0}, nullptr, false},
    {"lone_kind_word_makes_an_ingredient", "MIX A 0.5 C1 MOLE MASS\n", "A", {0, 0.5, 1.0 / kMW[2], 0}, nullptr, false},
    {"tmass_tops_up_the_total_mass", "MIX A MASS 10 C1 TMASS 25 C2\n", "A", {0, 10 / kMW[1], 15 / kMW[2], 0},
     nullptr, false},
    {"no_ingredients_is_empty", "MIX A\n", "A", {0, 0, 0, 0}, nullptr, false},
    {"zero_surplus_dropped_silently", "MIX A 1 2 3 4 0\n", "A", {1, 2, 3, 4}, nullptr, false},
    // The largest repeat count: its zeros past C3 are not read one by one (that took minutes).
    {"huge_repeated_zero_surplus", "MIX A 1 2147483647*0 2 C2\n", "A", {1, 0, 2, 0}, nullptr, false},
    {"redefined_from_its_own_content", "MIX A 1 C1\nMIX A 2 A 1 C2\n", "A", {0, 2, 1, 0}, nullptr, false},
    {"word_after_the_composition_is_the_next_keyword", "MIX A 1 C1 TEMP 300 K\n", "A", {0, 1, 0, 0}, nullptr,
     false},
    {"surplus_amount_reported", "MIX A 1 2 3 4 5\n", "A", {1, 2, 3, 4},
     "Undefined component 5 cannot be added to the final mixture.", true},
    // TMOLE belongs to the open ingredient (4 on C3: 4 - 6 = -2), then stays in force for the
    // surplus 0, which as a total is reported.
    {"surplus_total_reported_even_when_zero", "MIX A 1 2 3 4 TMOLE 0\n", "A", {1, 2, 3, -2},
     "Undefined component 5 cannot be added to the final mixture.", true},
    {"numerical_name_refused", "MIX 12 0.1 0.2\n", nullptr, {}, "Mixture names cannot appear empty or numerical.",
     true},
    {"reserved_phase_name_refused", "MIX EQLX 1\n", nullptr, {},
     "Names beginning with \"EQL\" are not allowed for user-defined mixtures.", true},
    {"reserved_kind_word_refused", "MIX tmassive 1\n", nullptr, {},
     "Names beginning with \"tmass\" are not allowed for user-defined mixtures.", true},
    {"void_mixture_ingredient_reported", "MIX E\nMIX A 1 C1 MOLE 1 E\n", "A", {0, 1, 0, 0},
     "Ingredient \"E\" was void of total moles, total mass, or both.", false},
};

class MixCommand : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixCommand, builds_the_mixture_or_reports_the_problem)
{
    const MixCase& c = GetParam();
    DeckRun run(std::string("TESTFLUID N2 C1 C2 C3\n") + c.deck);
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_EQ(run.counters.errors, c.reading_error ? 1 : 0);
    run.counters.errors = 0;
    lab.evaluate(run.writer, lab.regression_errors, kFinalEvaluation);
    EXPECT_EQ(run.counters.errors, c.message != nullptr && !c.reading_error ? 1 : 0);

    if (c.message != nullptr) {
        EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
    }
    if (c.mixture == nullptr) {
        EXPECT_EQ(run.output().find("Compositions"), std::string::npos);  // the command does nothing
        return;
    }
    const PtrTo<Tank> mixture = lab.find_mixture(c.mixture);
    ASSERT_TRUE(mixture);
    ASSERT_EQ(mixture->size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(mixture->moles(i), c.moles[i], 1e-14 * (1.0 + std::fabs(c.moles[i]))) << i;
        EXPECT_NEAR(mixture->mass(i), c.moles[i] * kMW[i], 1e-13 * (1.0 + std::fabs(c.moles[i] * kMW[i]))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixCommand, ::testing::ValuesIn(kMixCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PositionalCase {
    const char* deck;  // after "TESTFLUID N2 C1 C2 C3"
    const char* note;  // the note's first line, or null for none
};

// Amounts without a name stand for the components in order; a list of them that stops short
// of the characterisation leaves the rest at 0, which a note says with both counts.
const PositionalCase kPositionalCases[] = {
    {"MIX FEED 0.5 0.3 0.2\n", "Mixture \"FEED\" lists 3 amounts for 4 components; the rest are 0."},
    {"MIX A 1\n", "Mixture \"A\" lists 1 amount for 4 components; the rest are 0."},
    {"MIX A 1 2 3 4\n", nullptr},
    {"MIX A C2 1 2\n", nullptr},  // a name: the amounts are placed on purpose
    {"MIX A\n", nullptr},         // empty on purpose
    {"MIX OIL 0 1 2 3\nMIX B 0.5 OIL\n", nullptr},
};

TEST(MixCommand, a_list_of_amounts_shorter_than_the_characterisation_is_noted)
{
    for (const PositionalCase& c : kPositionalCases) {
        LabRun run(std::string("TESTFLUID N2 C1 C2 C3\n") + c.deck);
        const std::string out = run.output();
        if (c.note == nullptr) {
            EXPECT_EQ(out.find("======  NOTE  ======"), std::string::npos) << c.deck << out;
            continue;
        }
        EXPECT_NE(out.find(std::string("======  NOTE  ======\n") + c.note +
                           "\nProblem for keyword \"MIX\" (line 2, column 1, standard input).\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(run.counters.warnings, 0);
    }
}

struct NegativeCase {
    const char* deck;     // after "TESTFLUID C1 C2 C3"; the last MIX builds "M"
    const char* warning;  // the box's lines after the heading, or null for no warning
    std::vector<double> moles;
};

// A mixture that ends with a negative amount is kept as built (a later MIX may add it to
// another), with a warning at its MIX naming each such component.
const NegativeCase kNegativeCases[] = {
    // TMOLE binds to the amount still open, 0.1 on C2: 0.1 - 0.6 = -0.5; its total 1 then
    // falls on C3: 1 - 0.1 = 0.9.
    {"MIX M 0.6 0.1 TMOLE 1\n",
     "Mixture \"M\" holds negative component amounts  ######\n"
     "Problem for keyword \"MIX\" (line 2, column 1, standard input).\n"
     "Component \"C2\": -0.5 moles, mass -15.035.\n"
     "The mixture is kept as built; a calculation on it resets these amounts to zero.\n",
     {0.6, -0.5, 0.9}},
    // Named, the total goes where it was meant: 0.6, 0.1, 0.3.
    {"MIX M C1 0.6 C2 0.1 C3 TMOLE 1\n", nullptr, {0.6, 0.1, 0.3}},
    // One mixture less another that holds more of C1 and C3.
    {"MIX A 1 1 1\nMIX B 3 0 2\nMIX M 1 A -1 B\n",
     "Mixture \"M\" holds negative component amounts  ######\n"
     "Problem for keyword \"MIX\" (line 4, column 1, standard input).\n"
     "Component \"C1\": -2 moles, mass -32.085.\n"
     "Component \"C3\": -1 moles, mass -44.097.\n",
     {-2, 1, -1}},
    // A subtraction that ends at zero, and one that ends positive, are silent.
    {"MIX A 1 1 1\nMIX M 1 A -1 A\n", nullptr, {0, 0, 0}},
    {"MIX A 1 1 1\nMIX B 0.5 0 0.5\nMIX M 1 A -1 B\n", nullptr, {0.5, 1, 0.5}},
};

TEST(MixCommand, a_negative_amount_is_kept_with_a_warning_naming_it)
{
    constexpr double kMW3[] = {16.0425, 30.07, 44.097};
    for (const NegativeCase& c : kNegativeCases) {
        LabRun run(std::string("TESTFLUID C1 C2 C3\n") + c.deck);
        const std::string out = run.output();
        EXPECT_EQ(run.counters.errors, 0) << c.deck << out;
        EXPECT_EQ(run.counters.warnings, c.warning != nullptr ? 1 : 0) << c.deck << out;
        if (c.warning != nullptr) {
            EXPECT_NE(out.find(std::string("WARNING: ") + c.warning), std::string::npos) << out;
        }
        const PtrTo<Tank> m = run.lab.find_mixture("M");
        ASSERT_TRUE(m);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m->moles(i), c.moles[std::size_t(i)], 1e-15) << c.deck << i;
            EXPECT_NEAR(m->mass(i), c.moles[std::size_t(i)] * kMW3[i], 1e-13) << c.deck << i;
        }
    }
}

TEST(MixCommand, rounding_below_the_cells_tolerance_is_no_negative_amount)
{
    // 0.1 + 0.2 is 0.30000000000000004: TMOLE 0.3 leaves -5.6e-17 on C3, a rounding of the
    // zero that was meant, not an amount to warn of.
    LabRun run("TESTFLUID C1 C2 C3\nMIX M C1 0.1 C2 0.2 C3 TMOLE 0.3\n");
    EXPECT_EQ(run.counters.warnings, 0) << run.output();
    EXPECT_LT(run.lab.find_mixture("M")->moles(2), 0.0);  // the rounding is there
}

TEST(MixCommand, refused_name_box_names_the_mixture_and_the_location)
{
    DeckRun run("TESTFLUID C1\nMIX EQLX 1 C1\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    const std::string out = run.output();
    EXPECT_NE(out.find("ERROR: Mixture \"EQLX\" cannot be defined"), std::string::npos) << out;
    EXPECT_NE(out.find("Problem detected at column 5 of line 2 of the standard input."), std::string::npos) << out;
    // The composition was consumed: no unknown keyword.
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_EQ(lab.commands.size(), 2u);
}

TEST(MixCommand, surplus_box_has_the_command_location)
{
    DeckRun run("TESTFLUID C1 C2\nMIX A 1 2 3\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    EXPECT_NE(run.output().find("ERROR: Invalid ingredient for mixture \"A\"  ###"), std::string::npos);
    EXPECT_NE(run.output().find("Problem for keyword \"MIX\" (line 2, column 1, standard input)."),
              std::string::npos);
}

TEST(MixCommand, mass_of_a_weightless_component_is_reported_and_skipped)
{
    LabRun run("TESTFLUID C1 ZERO\nMIX A MOLE 1 C1 MASS 2 ZERO\n");
    EXPECT_NE(run.output().find("Component \"ZERO\" had a nonphysical molecular weight."), std::string::npos);
    EXPECT_NE(run.output().find("Could not add an ingredient to mixture \"A\""), std::string::npos);
    const PtrTo<Tank> a = run.lab.find_mixture("A");
    EXPECT_EQ(a->moles(0), 1.0);
    EXPECT_EQ(a->moles(1), 0.0);
}

TEST(MixCommand, redefining_the_feed_changes_the_cells_feed)
{
    LabRun run("TESTFLUID C1 C2 C3\nMIX FEED 1 2 3\n");
    EXPECT_EQ(run.lab.cell().feed.get(), run.lab.find_mixture("FEED").get());
    EXPECT_EQ(run.lab.cell().feed->moles(2), 3.0);
}

TEST(MixtureReport, text_table_is_exact)
{
    LabRun run("TESTFLUID N2 C1 C2 C3\nMIX FEED 0 0.5 0 0.00004\n");
    // Totals 0.50004 mol and 8.02301388 g both print with 6 decimals (8 characters); the
    // zero row between two non-zero ones is printed; 8.0e-05 is below 9.95e-05.
    const std::string expected =
        "\n\nMixture \"FEED\" Compositions\n"
        "===========================\n"
        "\n"
        "Component         Moles       Mole Fracs        Mass        Mass Fracs\n"
        "----------     ----------     ----------     ----------     ----------\n"
        "C1              0.500000       0.999920       8.021250       0.999780\n"
        "C2              0.000000       0.000000       0.000000       0.000000\n"
        "C3              0.000040       8.00e-05       0.001764       0.000220\n"
        "----------     ----------     ----------     ----------     ----------\n"
        "Totals:         0.500040       1.000000       8.023014       1.000000\n";
    EXPECT_NE(run.output().find(expected), std::string::npos) << run.output();
}

TEST(MixtureReport, total_decimals_keep_eight_characters)
{
    const Charzation charz = make_test_fluid({"C1"});
    struct Case {
        double moles;
        const char* total;
    };
    for (const Case& c : {Case{100.0, "   100.0000"}, Case{12345678.0, "12345678"}, Case{0.5, "0.500000"}}) {
        Tank t("T", &charz);
        t.add_component_moles(0, c.moles);
        std::ostringstream text;
        OutFile file(text);
        write_mixture_table(make_output_list(&file), "T", t);
        const std::string totals = text.str().substr(text.str().find("Totals:"));
        EXPECT_EQ(totals.substr(9, 15).find(c.total), 15 - std::string(c.total).size()) << totals;
    }
}

TEST(MixtureReport, amounts_that_cancel_leave_fractions_blank_not_infinite)
{
    // 1 - 1 + 1e-320 mol: a fraction of the subnormal total overflows and is left blank; the
    // share of the tiny amount, 1, is shown.
    const Charzation charz = make_test_fluid({"C1", "C2", "C3"});
    Tank t("T", &charz);
    t.add_component_moles(0, 1.0);
    t.add_component_moles(1, -1.0);
    t.add_component_moles(2, 1e-320);
    std::ostringstream text;
    OutFile file(text);
    write_mixture_table(make_output_list(&file), "T", t);
    const std::string out = text.str();
    EXPECT_EQ(out.find("inf"), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    const std::size_t c1 = out.find("C1 ");
    ASSERT_NE(c1, std::string::npos) << out;
    // Name, moles, then a blank mole fraction of 15 characters.
    EXPECT_EQ(out.substr(c1, 39), "C1              1.000000               ") << out;
}

TEST(MixtureReport, quiet_spelling_prints_nothing)
{
    LabRun run("TESTFLUID C1\nQMIX A 1\nQIX B 1\nLIX C 1\n");
    EXPECT_EQ(run.output().find("Mixture \"A\""), std::string::npos);
    EXPECT_EQ(run.output().find("Mixture \"B\""), std::string::npos);
    EXPECT_NE(run.output().find("Mixture \"C\" Compositions"), std::string::npos);
    EXPECT_TRUE(run.lab.find_mixture("A"));
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

int count_of(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(MixtureReport, latex_table_is_cut_into_even_parts_per_page)
{
    Charzation charz(50);
    for (int i = 0; i < 50; ++i) {
        Compnent& c = charz.edit_component(i);
        c.name.assign("P" + std::to_string(i + 1));
        c.mw = 100.0 + i;
    }
    charz.set_count(50);
    Tank t("M", &charz);
    for (int i = 0; i < 50; ++i) t.add_component_moles(i, 1.0);

    std::ostringstream text;
    OutFile file(text);
    write_mixture_latex(make_output_list(&file), "M_1", t, 0);
    const std::string out = text.str();
    // 50 rows on A4 (47 a page): two parts of 25 rows, only the first labelled.
    EXPECT_EQ(count_of(out, "\\starttable\n"), 2);
    EXPECT_EQ(count_of(out, "\\stoptable"), 2);
    EXPECT_EQ(count_of(out, "\\label{tab:MIX_M_1_"), 1);
    EXPECT_EQ(count_of(out, "\\caption[]{Mixture ``M\\_1'' Compositions (cont.)}"), 1);
    EXPECT_EQ(count_of(out, "\\textbf{MW}"), 1);
    const std::size_t second = out.find("\\ContinuedFloat\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(count_of(out.substr(0, second), "\\textbf{P"), 25);
    EXPECT_NE(out.find("\\textbf{P1}\t& ;0.020000;\t& ;0.016064;\t\\tabularnewline"), std::string::npos) << out;
    // MW = 124.5, the mean of 100 ... 149.
    EXPECT_NE(out.find("\\midrule\n\\textbf{MW}\t& \t& \\textbf{;124.50;}\t\\tabularnewline"), std::string::npos);

    // Letter paper (44 a page) also needs two parts; Legal (60) one.
    std::ostringstream legal_text;
    OutFile legal(legal_text);
    write_mixture_latex(make_output_list(&legal), "M", t, 2);
    EXPECT_EQ(count_of(legal_text.str(), "\\starttable\n"), 1);
}

}  // namespace
}  // namespace torquinal

namespace torquinal {
namespace {

TEST(MixCommandFaults, component_missing_at_execution_is_reported_for_that_ingredient)
{
    // Read against C1, C2, C3: 1 to C1, 0 to C2, 2 with C1, then 3 to the component after C1.
    // Executed with C1 alone: the zero adds nothing, component 2 is reported.
    LabRun run("TESTFLUID SHRINK C1 C2 C3\nMIX A 1 0 2 C1 3\n");
    EXPECT_EQ(run.counters.errors, 1);
    EXPECT_NE(run.output().find("Could not add an ingredient to mixture \"A\"  ######\n"
                                "Problem for keyword \"MIX\" (line 2, column 1, standard input).\n"
                                "Undefined component 2 cannot be added to the final mixture.\n"),
              std::string::npos)
        << run.output();
    const PtrTo<Tank> a = run.lab.find_mixture("A");
    ASSERT_EQ(a->size(), 1);
    EXPECT_EQ(a->moles(0), 3.0);  // the other ingredients are kept
}

TEST(MixCommandFaults, mixture_missing_at_execution_is_reported_not_used)
{
    DeckRun run("TESTFLUID C1\nMIX A 1\nMIX B 1 C1 MOLE 2 A\n");
    EOSLab lab;
    lab.interpret(*run.reader);
    lab.reset();  // "A" is gone; execute the fluid and B alone
    lab.commands[0]->execute(run.writer);
    lab.commands[2]->execute(run.writer);
    EXPECT_NE(run.output().find("Ingredient \"A\" is no longer a defined mixture."), std::string::npos)
        << run.output();
    EXPECT_EQ(lab.find_mixture("B")->moles(0), 1.0);
}

}  // namespace
}  // namespace torquinal
