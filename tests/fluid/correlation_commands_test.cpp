#include "fluid/correlation_commands.h"

#include "fluid/charzation.h"

#include "fluid/correlation_settings.h"
#include "fluid/mw_sg_correlation.h"
#include "fluid/twu_props.h"

#include <gtest/gtest.h>

#include "fluid/charz_deck.h"

namespace torquinal {
namespace {

using testing::CharzDeck;
using testing::lines_of;

class CorrelationCommands : public testing::DefaultSettings {};

// The notes, character for character. Soreide defaults and the MW/SG defaults are the printed
// forms of the correlations; the MW/SG slope and intercept follow from its anchors by hand:
// A = (500/0.922 - 84/0.681)/416 = 1.007095, B = 84 (1/0.681 - A) = 38.75210. The Jacoby
// line for a = 0.5: SG0 = 0.8468 + 0.2456/2 = 0.9696, SG1 = -15.8 - 1.77/2 = -16.685.
TEST_F(CorrelationCommands, notes_are_written_exactly)
{
    CharzDeck deck("SOR\nMW/SG\nJACOBY 0.5\nTWUM 0.25\n");
    ASSERT_EQ(deck.errors(), 0) << deck.run.output();
    const std::vector<std::string> expected{
        "",
        "======  NOTE: Soreide/Jacoby correlation update  ======",
        "",
        "    SG  =  0.2855 + 0.29*(MW - 66)^(0.13)",
        "",
        "======  NOTE: MW/SG correlation update  ======",
        "",
        "    MW/SG  =  38.7521 + 1.00709*MW",
        "",
        "    SG( 84)  =  0.681",
        "    SG(500)  =  0.922",
        "",
        "======  NOTE: Soreide/Jacoby correlation update  ======",
        "",
        "    SG  =  0.9696 - 16.685*(MW)^(-1)",
        "        =  0.8468 - 15.8/MW + 0.5*(0.2456 - 1.77/MW)",
        "",
        "======  NOTE: Twu MW damping factor is now 0.25  ======",
    };
    EXPECT_EQ(lines_of(deck.evaluate()), expected);
}

TEST_F(CorrelationCommands, viscosity_temperature_notes)
{
    struct Case {
        const char* deck;
        const char* last_line;
        int errors;
    };
    // 300 K shown in F: 300 x 1.8 - 459.67 = 80.33. A unit word alone changes only the unit;
    // a value of 0 K or below is kept but reported as the current temperature; a number
    // without unit is taken in C with the unit reader's error.
    const Case cases[] = {
        {"TVIS& 20 C\n", "correlations and calculations will now be 20 C", 0},
        {"VISCT& 300 K\n", "correlations and calculations will now be 300 K", 0},
        {"TVIS& 300 K\nVTEMP& F\n", "correlations and calculations will now be 80.33 F", 0},
        {"TVIS&\n", "correlations and calculations will now be the current temperature", 0},
        {"TVIS& 0 K\n", "correlations and calculations will now be the current temperature", 0},
        {"TVIS&\n25 C\n", "correlations and calculations will now be the current temperature", 2},
        {"TVIS& 25\n", "correlations and calculations will now be 25 C", 1},
    };
    for (const Case& c : cases) {
        DefaultSettings::restore();
        CharzDeck deck(c.deck);
        const std::vector<std::string> lines = lines_of(deck.evaluate());
        ASSERT_GE(lines.size(), 3u) << c.deck;
        EXPECT_EQ(lines[lines.size() - 3], "======  NOTE  ======") << c.deck;
        EXPECT_EQ(lines[lines.size() - 2], "The characterization temperature for atmospheric liquid viscosity")
            << c.deck;
        EXPECT_EQ(lines.back(), c.last_line) << c.deck;
        EXPECT_EQ(deck.errors(), c.errors) << c.deck << deck.run.output();
    }
}

TEST_F(CorrelationCommands, zero_kelvin_is_stored_unchanged)
{
    CharzDeck deck("TVIS& 0 K\n");
    deck.evaluate();
    EXPECT_EQ(viscosity_charz_temperature.value, 0.0);
    EXPECT_EQ(viscosity_charz_temperature.unit_label(), "K");
}

// Values read by the sub-keywords and the commands, with the reader's clamping.
TEST_F(CorrelationCommands, parameters_read_and_set)
{
    CharzDeck deck("SOR& MW0 70 EXP 0.2 SG0 0.3 FACTOR 0.25 END\n"
                   "MW/SG SG_84 0.5 SG_500\n0.95\nEND\n"
                   "TWUM& 2\n");
    EXPECT_EQ(deck.errors(), 0);
    EXPECT_EQ(deck.warnings(), 2) << deck.run.output();   // SG_84 0.5 and TWUM 2 clamped
    deck.evaluate();
    EXPECT_EQ(soreide_correlation.parms, (std::array<double, 4>{70.0, 0.2, 0.25, 0.3}));
    EXPECT_EQ(mw_over_sg_correlation.anchors, (std::array<double, 2>{0.6, 0.95}));
    EXPECT_EQ(current_mw_sg_correlation, &mw_over_sg_correlation);
    EXPECT_EQ(twu_mw_damping, 1.0);
}

TEST_F(CorrelationCommands, a_sub_keyword_alone_restores_the_built_in_default)
{
    CharzDeck deck("SOR& MW0 70 SG1 0.5 END\nSOR& MW0\nMW/SG SG_C6 0.7 SG_C36 1.1 END\nMW/SG DEF\n");
    deck.evaluate();
    EXPECT_EQ(soreide_correlation.parms, (std::array<double, 4>{66.0, 0.13, 0.5, 0.2855}));
    EXPECT_EQ(mw_over_sg_correlation.anchors, MW_over_SG::kDefaults);
}

// JACOBY without a number repeats the last factor of this evaluation; SOR& after it keeps
// the Jacoby parameters.
TEST_F(CorrelationCommands, jacoby_without_number_and_sor_after_jacoby)
{
    CharzDeck deck("JACOBY 1\nSOR&\nJACOBY\n");
    const std::string out = deck.evaluate();
    EXPECT_EQ(jacoby_factor, 1.0);
    // a = 1: SG0 = 0.8468 + 0.2456 = 1.0924, SG1 = -15.8 - 1.77 = -17.57.
    EXPECT_NEAR(soreide_correlation.parms[Soreide::kSG0], 1.0924, 1e-15);
    EXPECT_NEAR(soreide_correlation.parms[Soreide::kSG1], -17.57, 1e-14);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW0], 0.0);
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW1], -1.0);
    std::size_t count = 0;
    for (std::size_t at = out.find("    SG  =  1.0924 - 17.57*(MW)^(-1)"); at != std::string::npos;
         at = out.find("    SG  =  1.0924 - 17.57*(MW)^(-1)", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << out;
}

// Every setting replays from its default: a command without value that comes first shows
// the default in every evaluation, and resetting the stored commands restores everything.
TEST_F(CorrelationCommands, every_evaluation_starts_from_the_defaults)
{
    CharzDeck deck("JACOBY\nJACOBY 0.5\nTWUM&\nTWUM& 0.5\nTVIS&\nTVIS& 20 C\n"
                   "SOR& MW0 70 END\nMW/SG SG_C6 0.7 END\n");
    const std::string first = deck.evaluate();
    EXPECT_EQ(current_mw_sg_correlation, &mw_over_sg_correlation);
    const std::string second = deck.evaluate();
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("0.8468 - 15.8*(MW)^(-1)"), std::string::npos) << first;
    EXPECT_NE(first.find("Twu MW damping factor is now 1  "), std::string::npos) << first;

    deck.reset_commands();
    EXPECT_EQ(soreide_correlation.parms, Soreide::kDefaults);
    EXPECT_EQ(mw_over_sg_correlation.anchors, MW_over_SG::kDefaults);
    EXPECT_EQ(current_mw_sg_correlation, &soreide_correlation);
    EXPECT_EQ(jacoby_factor, 0.0);
    EXPECT_EQ(twu_mw_damping, 1.0);
    EXPECT_TRUE(viscosity_charz_temperature.missing());
    EXPECT_EQ(viscosity_charz_temperature.unit, nullptr);
}

// Blocks without "END" read across lines and end at the first word that is not one of their
// sub-keywords, which is then read as a top-level command.
TEST_F(CorrelationCommands, a_block_without_end_ends_at_the_next_command)
{
    struct Case {
        const char* deck;
        std::size_t top_level;
        std::size_t first_block;
    };
    const Case cases[] = {
        {"SOR& MW0 70\nJACOBY 0.5\n", 2, 1},
        {"SOR&\nMW0 70\nSG0 0.3\nTWUM& 0.5\n", 2, 2},
        {"SOR& MW0 70 END\nTWUM& 0.5\n", 2, 1},
        {"MW/SG SG_C6 0.7\nSTD\nSOR& DEF\n", 2, 2},
        {"MW/SG\nTVIS& 20 C\n", 2, 0},
    };
    for (const Case& c : cases) {
        CharzDeck deck(c.deck);
        EXPECT_EQ(deck.errors(), 0) << c.deck << deck.run.output();
        ASSERT_EQ(deck.owner.commands.size(), c.top_level) << c.deck;
        EXPECT_EQ(deck.owner.commands[0]->commands.size(), c.first_block) << c.deck;
    }
}

// In an immediate context the commands act while they are read and nothing is stored.
TEST_F(CorrelationCommands, immediate_context_acts_at_once)
{
    testing::DeckRun run("SOR& MW0 70 END\nTWUM& -0.5\n");
    Charz_User owner;
    owner.interpret(*run.reader);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(soreide_correlation.parms[Soreide::kMW0], 70.0);
    EXPECT_EQ(twu_mw_damping, -0.5);
    EXPECT_NE(run.output().find("    SG  =  0.2855 + 0.29*(MW - 70)^(0.13)"), std::string::npos);
}

}  // namespace
}  // namespace torquinal
