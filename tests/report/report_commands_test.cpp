/*
 * Runs small decks of report commands and checks what they leave behind: the shared plot and LaTeX
 * settings, the notes written, and the text that reaches the side files. A deck is first read,
 * which stores its commands and reports input errors, and then evaluated, which applies the
 * settings and writes the notes; ReportDeck does both on construction and keeps the two outputs
 * apart. The settings and open files outlive a deck, so the fixtures clear them around each test,
 * and tests that need files open them before building the deck that is meant to affect them. The
 * last test looks up spellings in the keyword tables directly.
 */
#include "report/report_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"
#include "report/report_files.h"
#include "report_support.h"
#include "support/deck.h"

namespace torquinal {
namespace {

using testing::clear_report_state;
using testing::DeckRun;
using testing::read_file;
using testing::ReportScope;

// Reads `deck` into a report context, then runs one evaluation of it, keeping what each
// wrote; `evaluate` runs another.
struct ReportDeck : testing::StoredDeck<Reporter> {
    // The base class has already read the deck when this body runs, so the output is saved before
    // the first evaluation can add to it. A test therefore finds the settings as they stand after
    // one evaluation.
    explicit ReportDeck(const std::string& deck) : StoredDeck(deck)
    {
        read_text = run.output();
        evaluate();
    }
    std::string evaluate() { return evaluation_text = StoredDeck::evaluate(); }
    std::string read_text;        // what reading the deck wrote
    std::string evaluation_text;  // what the last evaluation wrote
};

// One deck and the settings expected after its evaluation. As the cases below show, group is 0 for
// all, 1 for experiment and 2 for individual, and a scale is 0 for automatic and 1 for physical.
struct SettingsCase {
    const char* name;
    const char* deck;
    bool plotting;
    bool colour;
    bool grid;
    const char* font;
    double factor;
    int group;
    int x_scale;
    int y_scale;
};

// Settings belong to the process, not to a deck, so they are cleared on both sides: before, to
// start from the defaults, and after, to leave nothing to the next test.
class ReportSettings : public ::testing::TestWithParam<SettingsCase> {
protected:
    void SetUp() override { clear_report_state(); }
    void TearDown() override { clear_report_state(); }
};

TEST_P(ReportSettings, commands_leave_the_plot_settings)
{
    const SettingsCase& c = GetParam();
    ReportDeck deck(c.deck);
    // This refers to the live settings, which the evaluation in the constructor above has already
    // changed.
    const PlotSettings& s = plot_settings();
    EXPECT_EQ(s.plotting, c.plotting);
    EXPECT_EQ(s.colour, c.colour);
    EXPECT_EQ(s.grid, c.grid);
    EXPECT_EQ(s.font, c.font);
    EXPECT_EQ(s.font_factor, c.factor);
    EXPECT_EQ(s.group_mode, c.group);
    EXPECT_EQ(s.x_scale, c.x_scale);
    EXPECT_EQ(s.y_scale, c.y_scale);
    EXPECT_EQ(deck.run.counters.errors, 0) << deck.run.output();
    EXPECT_EQ(deck.run.counters.warnings, 0) << deck.run.output();
}

// Within a block the last word on a setting wins: in "PLOT SCAL PHYS SCAL" the first SCAL sets
// both axes to 1 and the bare second one returns them to 0. A sub-keyword without its value gives
// the default, so a bare FONT after Courier means Arial and a bare FONTFACTOR after 0.5 means 1.
// Several decks have no END, so the end of the input must close the block without an error.
const SettingsCase kSettingsCases[] = {
    {"plot_alone_is_on_with_defaults", "PLOT\n", true, true, true, "Arial", 1.0, 0, 0, 0},
    {"plot_off_still_runs_its_block", "PLOT OFF\n  MONO\nEND\n", false, false, true, "Arial", 1.0, 0, 0, 0},
    {"mono_then_color_off_stays_mono", "PLOT\n MONO\nEND\nPLOTTING\n COLOR OFF\nEND\n", true, false, true,
     "Arial", 1.0, 0, 0, 0},
    {"color_after_mono_restores_colour", "PLOT MONO COLOR END\n", true, true, true, "Arial", 1.0, 0, 0, 0},
    {"grid_off", "PLOT GRID OFF\n", true, true, false, "Arial", 1.0, 0, 0, 0},
    {"x_scale_physical_sets_x_only", "PLOT\n X-SCALE PHYS\nEND\n", true, true, true, "Arial", 1.0, 0, 1, 0},
    {"y_scale_physical_sets_y_only", "PLOT Y-SCAL PHYSICAL\n", true, true, true, "Arial", 1.0, 0, 0, 1},
    {"scale_physical_sets_both", "PLOT SCALE PHYS\n", true, true, true, "Arial", 1.0, 0, 1, 1},
    {"scale_alone_is_automatic", "PLOT SCAL PHYS SCAL\n", true, true, true, "Arial", 1.0, 0, 0, 0},
    {"group_alone_is_all", "PLOT GROUP IND GROUP\nEND\n", true, true, true, "Arial", 1.0, 0, 0, 0},
    {"group_experiment", "PLOT GROUP EXPERIMENT\n", true, true, true, "Arial", 1.0, 1, 0, 0},
    {"group_no_is_individual", "PLOT GROUP NO\n", true, true, true, "Arial", 1.0, 2, 0, 0},
    {"group_off_is_individual", "PLOT GROUP OFF\n", true, true, true, "Arial", 1.0, 2, 0, 0},
    {"font_word", "PLOT FONT Helvetica\n", true, true, true, "Helvetica", 1.0, 0, 0, 0},
    {"font_quoted_with_blanks", "PLOT FONTS \"Times New Roman\"\n", true, true, true, "Times New Roman", 1.0, 0,
     0, 0},
    {"font_default_is_arial", "PLOT FONT Courier FONT default\n", true, true, true, "Arial", 1.0, 0, 0, 0},
    {"font_without_word_is_arial", "PLOT FONT Courier FONT\nEND\n", true, true, true, "Arial", 1.0, 0, 0, 0},
    {"factor", "PLOT FACT 1.25\n", true, true, true, "Arial", 1.25, 0, 0, 0},
    {"factor_without_number_is_one", "PLOT FONTSCALE 0.5 FONTFACTOR\nEND\n", true, true, true, "Arial", 1.0, 0, 0,
     0},
};

// GoogleTest builds the test names from these strings, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Decks, ReportSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ReportCommands : public ::testing::Test {
protected:
    void SetUp() override { clear_report_state(); }
    void TearDown() override { clear_report_state(); }
};

TEST_F(ReportCommands, plot_writes_the_seven_line_settings_note)
{
    // The whole evaluation output is compared, including the blank line before the note, so any
    // extra text fails the test. The factor 1.0 is printed as "1".
    ReportDeck deck("PLOT\n");
    EXPECT_EQ(deck.evaluation_text,
              "\n"
              "======  NOTE: Plotting On (Color)  ======\n"
              "        Font:    \"Arial\"\n"
              "        Factor:   1\n"
              "        Grid:     On\n"
              "        Group:    All\n"
              "        X-Scale:  Automatic\n"
              "        Y-Scale:  Automatic\n");
}

TEST_F(ReportCommands, settings_note_names_every_changed_setting)
{
    // X-SCAL touches one axis only, so the Y-Scale line must still say Automatic.
    ReportDeck deck("PLOT MONO FONT Courier FACTOR 1.5 GRID NO GROUP IND X-SCAL PHYS\n");
    EXPECT_EQ(deck.evaluation_text,
              "\n"
              "======  NOTE: Plotting On (Monochrome)  ======\n"
              "        Font:    \"Courier\"\n"
              "        Factor:   1.5\n"
              "        Grid:     Off\n"
              "        Group:    Individual\n"
              "        X-Scale:  Physical\n"
              "        Y-Scale:  Automatic\n");
}

TEST_F(ReportCommands, plot_off_writes_a_one_line_note)
{
    // With plotting off the note names none of the other settings.
    ReportDeck deck("PLOT OFF\n");
    EXPECT_EQ(deck.evaluation_text, "\n======  NOTE: Plotting Off  ======\n");
}

TEST_F(ReportCommands, every_evaluation_starts_from_the_default_settings)
{
    ReportDeck deck("PLOT MONO GROUP EXP FONT Courier\n");
    // These two lines upset the live settings behind the deck's back. The next evaluation must
    // bring back plotting from the defaults and monochrome from the stored MONO, without the deck
    // being read again.
    plot_settings().plotting = false;
    plot_settings().colour = true;
    deck.evaluate();
    EXPECT_TRUE(plot_settings().plotting);
    EXPECT_FALSE(plot_settings().colour);
    EXPECT_EQ(plot_settings().group_mode, kGroupExperiment);
    EXPECT_EQ(plot_settings().font, "Courier");
}

TEST_F(ReportCommands, factor_outside_its_range_is_clamped_with_a_warning)
{
    // The factor 3 lies above the upper limit and becomes 2.0. The warning is looked for in the
    // text from reading, since the value is checked there, and the count of 1 shows that
    // evaluating adds no second warning.
    ReportDeck deck("PLOT FACT 3\n");
    EXPECT_EQ(plot_settings().font_factor, 2.0);
    EXPECT_EQ(deck.run.counters.warnings, 1);
    EXPECT_NE(deck.read_text.find("WARNING: Input value too large"), std::string::npos) << deck.read_text;
}

TEST_F(ReportCommands, a_word_that_is_no_sub_keyword_ends_the_block)
{
    // The three errors are for BOGUS, GRID and OFF; the number 12 adds none.
    ReportDeck deck("PLOT\n MONO\n BOGUS 12\n GRID OFF\n");
    // The unknown word goes back to the enclosing context, which reports it;
    // "GRID" and "OFF" are no keywords there either.
    EXPECT_EQ(deck.run.counters.errors, 3);
    EXPECT_NE(deck.read_text.find("Keyword \"BOGUS\" not recognized in current context"), std::string::npos);
    EXPECT_NE(deck.read_text.find("Keyword \"GRID\" not recognized in current context"), std::string::npos);
    // MONO came before the unknown word and keeps its effect, while GRID OFF came after the block
    // had ended and must not touch the grid.
    EXPECT_FALSE(plot_settings().colour);
    EXPECT_TRUE(plot_settings().grid);
}

// One deck, the LaTeX settings expected after it, and the text of its last note without the frame
// of equals signs.
struct LaTeXCase {
    const char* name;
    const char* deck;
    bool on;
    int paper;
    const char* note;
};

class LaTeXCommand : public ::testing::TestWithParam<LaTeXCase> {
protected:
    void SetUp() override { clear_report_state(); }
    void TearDown() override { clear_report_state(); }
};

TEST_P(LaTeXCommand, sets_latex_and_paper_and_writes_its_note)
{
    const LaTeXCase& c = GetParam();
    ReportDeck deck(c.deck);
    EXPECT_EQ(latex_settings().on, c.on);
    EXPECT_EQ(latex_settings().paper, c.paper);
    // Only the end of the output is compared because a deck with two LATEX commands writes two
    // notes, and the last one tells the settings in force.
    EXPECT_TRUE(deck.evaluation_text.ends_with(std::string("\n======  NOTE: ") + c.note + "  ======\n"))
        << deck.evaluation_text;
    EXPECT_EQ(deck.run.counters.errors, 0) << deck.run.output();
}

// A paper given together with OFF is still stored, although the note then leaves it out. A later
// command does not inherit the paper of an earlier one: after "LATEX LEGAL" the command "LATEX NO"
// leaves A4, the default.
const LaTeXCase kLaTeXCases[] = {
    {"alone", "LATEX\n", true, kPaperA4, "LaTeX On (A4)"},
    {"legal", "LATEX LEG\n", true, kPaperLegal, "LaTeX On (Legal)"},
    {"on_and_letter", "LATEX ON LETTER\n", true, kPaperLetter, "LaTeX On (Letter)"},
    {"off_keeps_paper_choice", "LATEX OFF LET\n", false, kPaperLetter, "LaTeX Off"},
    {"later_command_wins", "LATEX LEGAL\nLATEX NO\n", false, kPaperA4, "LaTeX Off"},
};

INSTANTIATE_TEST_SUITE_P(Decks, LaTeXCommand, ::testing::ValuesIn(kLaTeXCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportCommands, paper_is_fixed_once_the_latex_files_are_started)
{
    ReportScope scope;
    DeckRun run("");
    latex_settings().on = true;
    // The files are started from a separate run before the deck exists. By then the preamble holds
    // the class and margins of A4, so a later change of paper would no longer agree with it.
    open_latex_files(run.writer);
    ASSERT_TRUE(latex_started());
    ReportDeck deck("LATEX LEG\n");
    EXPECT_EQ(latex_settings().paper, kPaperA4);
    // The note must report the paper really in use, not the one the deck asked for.
    EXPECT_EQ(deck.evaluation_text, "\n======  NOTE: LaTeX On (A4)  ======\n");
}

TEST_F(ReportCommands, clearing_commands_write_page_breaks_only_while_latex_is_on)
{
    ReportScope scope;
    DeckRun run("");
    latex_settings().on = true;
    open_latex_files(run.writer);
    // Building the deck evaluates it once with LaTeX on. CLEARTAB adds one break to the tables,
    // CLRFIG one to the figures and CLEARPAGE one to both, which makes two lines in each file.
    ReportDeck on("CLEARTAB\nCLRFIG\nCLEARPAGE\n");
    latex_settings().on = false;
    // The files are still open during this second evaluation, so only the switch can hold the page
    // breaks back.
    on.evaluate();
    // The files are closed before they are read, so that their text is on disk.
    close_latex_files();
    EXPECT_EQ(read_file(scope.report_file("tables.tex")), "\\newtabpage\n\\newtabpage\n");
    EXPECT_EQ(read_file(scope.report_file("figures.tex")), "\\newfigpage\n\\newfigpage\n");
}

TEST_F(ReportCommands, clearing_before_the_latex_files_exist_does_nothing)
{
    ReportScope scope;
    // LATEX turns the setting on but does not start the files, so CLEARPAG has nothing to write to
    // and must not create the report directory.
    ReportDeck deck("LATEX\nCLEARPAG\n");
    EXPECT_FALSE(latex_started());
    EXPECT_FALSE(scope.exists(report_directory_name()));
}

TEST_F(ReportCommands, setting_changes_reach_an_open_script_only_when_they_change_a_value)
{
    ReportScope scope;
    DeckRun run("");
    plot_settings().plotting = true;
    // A file gets its text when it is closed: the script's header alone (closed with the
    // blank line it owes), then the same header opened again and what the deck adds.
    open_gnuplot_script(run.writer);
    ASSERT_TRUE(gnuplot_script_open());
    report_files().gnuplot.reset();
    const std::string header = read_file(scope.report_file("gnuplot_file.plt"));
    open_gnuplot_script(run.writer);
    ASSERT_TRUE(gnuplot_script_open());
    // The reset restores colour, grid and font; the block then changes colour
    // only ("arial" is the font in force), so one line-type block is written.
    ReportDeck deck("PLOT MONO GRID ON FONT arial\n");
    // Dropping the script object closes the file and puts its text on disk.
    report_files().gnuplot.reset();
    const std::string text = read_file(scope.report_file("gnuplot_file.plt"));
    // Comparing the full text also proves that no grid or font command was written. Going from
    // colour to monochrome redefines the four line types, of which 1 and 4 are dashed.
    EXPECT_EQ(text, header + "set linetype 1 linewidth 2 pointtype 7 linecolor black dashtype (8,4)\n"
                             "set linetype 2 linewidth 2 pointtype 5 linecolor black\n"
                             "set linetype 3 linewidth 2 pointtype 6 linecolor black\n"
                             "set linetype 4 linewidth 2 pointtype 4 linecolor black dashtype (8,4)\n"
                             "\n");
}

TEST_F(ReportCommands, once_the_script_is_open_all_plots_in_one_file_cannot_be_chosen_again)
{
    ReportScope scope;
    DeckRun run("");
    plot_settings().plotting = true;
    // The grouping is chosen before the script is opened, so that the figures start out in a
    // folder of their own rather than in the single file.
    plot_settings().group_mode = kGroupIndividual;
    open_gnuplot_script(run.writer);
    ASSERT_EQ(figure_prefix(), "Figures/");
    // Neither "GROUP ALL" nor the reset of the next evaluation brings back
    // the single file, and the figures stay in their folder.
    ReportDeck deck("PLOT GROUP ALL\n");
    // A request for ALL falls back to one file per experiment instead of keeping the individual
    // mode that was in force.
    EXPECT_EQ(plot_settings().group_mode, kGroupExperiment);
    EXPECT_EQ(figure_prefix(), "Figures/");
    // A bare PLOT names no grouping, so the default ALL would apply here; with the script open it
    // becomes the experiment mode too.
    ReportDeck plain("PLOT\n");
    EXPECT_EQ(plot_settings().group_mode, kGroupExperiment);
    EXPECT_EQ(figure_prefix(), "Figures/");
}

// Each spelling resolves to its command in its owner's table.
TEST(ReportKeywords, every_spelling_is_found_in_its_owners_table)
{
    using Check = std::function<bool(const char*)>;
    // Builds a check for one table and one key type. The pointer passed as typed is null and
    // serves only to carry the type to the cast. The cast gives null both when the word is not
    // found and when it belongs to another command, so either case fails the check. The table is
    // held by address, so the stored check looks in the table itself and not in a copy.
    const auto in = [](KeywordTable& table, auto* typed) {
        return [t = &table, typed](const char* word) {
            return dynamic_cast<decltype(typed)>(t->find(word)) != nullptr;
        };
    };
    KeywordTable& top = Reporter::keyword_table();
    KeywordTable& plot = PlotCmd::keyword_table();
    // Each row lists spellings that must lead to the same key type. Mixed spellings such as
    // "PlotTing" and "clrfigures" show that case is ignored, and pairs such as "FONT" and "FONTS"
    // that several endings are accepted.
    const std::vector<std::pair<std::vector<const char*>, Check>> cases = {
        {{"PLOT", "plots", "PlotTing"}, in(top, static_cast<UserKey<Reporter, Plot_Data>*>(nullptr))},
        {{"LATEX", "latex"}, in(top, static_cast<UserKey<Reporter, LaTeX_Data>*>(nullptr))},
        {{"CLEARTAB", "CLRTABLES"}, in(top, static_cast<UserKey<Reporter, ClearTables_Data>*>(nullptr))},
        {{"CLEARFIG", "clrfigures"}, in(top, static_cast<UserKey<Reporter, ClearFigures_Data>*>(nullptr))},
        {{"CLEARPAGE", "CLRPAG"}, in(top, static_cast<UserKey<Reporter, ClearPage_Data>*>(nullptr))},
        {{"COLOR"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Color_Data>*>(nullptr))},
        {{"MONO", "monochrome"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Mono_Data>*>(nullptr))},
        {{"GRID", "GRIDLINES"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Grid_Data>*>(nullptr))},
        {{"FONT", "FONTS"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Font_Data>*>(nullptr))},
        {{"FONTSCALE", "FONTFACTOR", "FACT"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Factor_Data>*>(nullptr))},
        {{"GROUPING"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Group_Data>*>(nullptr))},
        {{"SCALE", "X-SCALE", "Y-SCAL"}, in(plot, static_cast<UserKey<PlotCmd, Plot_Scale_Data>*>(nullptr))},
        {{"ALL"}, in(PlotGroupCmd::keyword_table(), static_cast<UserKey<PlotGroupCmd, Plot_Group_All_Data>*>(nullptr))},
        {{"EXPERIMENT"}, in(PlotGroupCmd::keyword_table(), static_cast<UserKey<PlotGroupCmd, Plot_Group_Exp_Data>*>(nullptr))},
        {{"IND", "NONE", "OFF"},
         in(PlotGroupCmd::keyword_table(), static_cast<UserKey<PlotGroupCmd, Plot_Group_Ind_Data>*>(nullptr))},
        {{"AUTOMATIC"}, in(PlotScaleCmd::keyword_table(), static_cast<UserKey<PlotScaleCmd, Plot_Scale_Auto_Data>*>(nullptr))},
        {{"PHYSICAL"}, in(PlotScaleCmd::keyword_table(), static_cast<UserKey<PlotScaleCmd, Plot_Scale_Phys_Data>*>(nullptr))},
        {{"A4"}, in(LaTeXCmd::keyword_table(), static_cast<UserKey<LaTeXCmd, LaTeX_A4_Data>*>(nullptr))},
        {{"LETTER"}, in(LaTeXCmd::keyword_table(), static_cast<UserKey<LaTeXCmd, LaTeX_Letter_Data>*>(nullptr))},
        {{"LEGAL"}, in(LaTeXCmd::keyword_table(), static_cast<UserKey<LaTeXCmd, LaTeX_Legal_Data>*>(nullptr))},
    };
    for (const auto& [words, found] : cases) {
        for (const char* word : words) EXPECT_TRUE(found(word)) << word;
    }
    // Sub-keywords belong to their command only, and near misses are refused.
    for (const char* word : {"MONO", "COLOR", "ALL", "A4", "PLO", "CLEARTA", "COLOUR", "FONTX"}) {
        // The first four words do exist, but in the tables of sub-commands, so finding one here
        // would mean that it leaked to the top level. PLO and CLEARTA are one letter short of the
        // accepted PLOT and CLEARTAB.
        EXPECT_EQ(top.find(word), nullptr) << word;
    }
    // The same near misses are tried in the table that does hold COLOR and FONT, where too loose a
    // match on the beginning of a word would let them through.
    EXPECT_EQ(plot.find("COLOUR"), nullptr);
    EXPECT_EQ(plot.find("FONTX"), nullptr);
}

}  // namespace
}  // namespace torquinal
