/*
 * Implements the input commands that steer plotting and the LaTeX report. Parsing a command stores
 * its values in the command object, and executing it copies them into the process-wide settings
 * that the script and report writers read. Option keywords such as the group modes have no execute
 * step here: their parse writes straight into the owning command. PLOT holds its sub-commands and
 * replays them at each evaluation after its reset has restored the defaults. The page-break
 * commands change no setting and only write a macro to the open LaTeX files.
 */
#include "report/report_commands.h"

#include <vector>

#include "command/keyword.h"
#include "io/reader.h"
#include "io/text_format.h"
#include "io/writer.h"
#include "report/gnuplot_script.h"
#include "report/latex_files.h"
#include "report/plot_settings.h"

namespace torquinal {

namespace {

// Registered in this order; one table per owner.
const RegisterKey<Reporter, Plot_Data> plot_key{"PLOT&"};
// The first template argument names the owner in whose table a keyword is entered, so the same
// word can mean different things under different owners.
const RegisterKey<PlotCmd, Plot_Color_Data> color_key{"COLOR"};
const RegisterKey<PlotCmd, Plot_Mono_Data> mono_key{"MONO&"};
const RegisterKey<PlotCmd, Plot_Grid_Data> grid_key{"GRID&"};
const RegisterKey<PlotCmd, Plot_Font_Data> font_key{"FONT", "FONTS"};
const RegisterKey<PlotCmd, Plot_Factor_Data> factor_key{"FONTSCAL&", "FONTFACT&", "FACT&"};
const RegisterKey<PlotCmd, Plot_Group_Data> group_key{"GROUP&"};
// One class serves all three keywords; its execute tells them apart by the first letter, so a new
// spelling must begin with X or Y only if it means that one axis.
const RegisterKey<PlotCmd, Plot_Scale_Data> scale_key{"SCAL&", "X-SCAL&", "Y-SCAL&"};
const RegisterKey<PlotGroupCmd, Plot_Group_All_Data> group_all_key{"ALL&"};
const RegisterKey<PlotGroupCmd, Plot_Group_Exp_Data> group_exp_key{"EXP&"};
const RegisterKey<PlotGroupCmd, Plot_Group_Ind_Data> group_ind_key{"IND&", "NO&", "OFF"};
const RegisterKey<PlotScaleCmd, Plot_Scale_Auto_Data> scale_auto_key{"AUTO&"};
const RegisterKey<PlotScaleCmd, Plot_Scale_Phys_Data> scale_phys_key{"PHYS&"};
const RegisterKey<Reporter, LaTeX_Data> latex_key{"LATEX"};
const RegisterKey<LaTeXCmd, LaTeX_A4_Data> latex_a4_key{"A4&"};
const RegisterKey<LaTeXCmd, LaTeX_Letter_Data> latex_letter_key{"LET&"};
const RegisterKey<LaTeXCmd, LaTeX_Legal_Data> latex_legal_key{"LEG&"};
const RegisterKey<Reporter, ClearTables_Data> clear_tables_key{"CLEARTAB&", "CLRTAB&"};
const RegisterKey<Reporter, ClearFigures_Data> clear_figures_key{"CLEARFIG&", "CLRFIG&"};
const RegisterKey<Reporter, ClearPage_Data> clear_page_key{"CLEARPAG&", "CLRPAG&"};

// The names are indexed by the setting's value, so their order must follow PlotGroup, the scale
// values 0 and 1, and LaTeXPaper.
const char* const kGroupNames[] = {"All", "Experiment", "Individual"};
const char* const kScaleNames[] = {"Automatic", "Physical"};
const char* const kPaperNames[] = {"A4", "Letter", "Legal"};

// An index outside the table yields the first name, which keeps the read within bounds.
const char* name_of(const char* const* names, int count, int index)
{
    return names[index >= 0 && index < count ? index : 0];
}

// Reads one number on the current line only.
void read_number_on_line(Reader& in, double& value, double min, double max)
{
    // The allowance must stay in scope until the read is done, so it needs a name; an unnamed
    // temporary would end before the next statement.
    const LineAllowance this_line_only(in, 0);
    in.read_double(value, min, max);
}

// The list is empty until the LaTeX files have been started, so a page break ahead of the first
// table or figure writes nothing.
void write_page_break(const OutputList& list, const char* macro)
{
    if (!latex_settings().on || !output_list_active(list)) return;
    write_plain_line(list, macro);
}

}  // namespace

// ---------------------------------------------------------------------------
// PLOT and its block

template <>
void UserCmd<Reporter, Plot_Data>::parse(Reader& in, const std::string&)
{
    // A bare PLOT means on; read_switch can change that. The same word variable is handed on to
    // the block reader.
    on = true;
    std::string word;
    read_switch(in, word, on);
    // The block's settings are stored in this command and replayed by it.
    const bool was_immediate = immediate;
    // The flag is put back after the block, so that only the sub-commands are read with it off and
    // this command keeps its own mode.
    immediate = false;
    read_block(in, word, false);
    immediate = was_immediate;
}

template <>
void UserCmd<Reporter, Plot_Data>::reset(Writer& out)
{
    // Every evaluation starts from the defaults. Only what the open script
    // already fixed survives: its figure directory, and that plots can no
    // longer be gathered in one file once the script has started without it.
    PlotSettings& settings = plot_settings();
    // Both values are taken before the assignment below, which overwrites the whole structure,
    // prefix included. That assignment also turns plotting off until execute sets it again.
    const bool script_open = gnuplot_script_open();
    const std::string prefix = settings.figure_prefix;
    settings = PlotSettings{};
    if (script_open) {
        settings.figure_prefix = prefix;
        settings.group_mode = kGroupExperiment;
    }
    Command::reset(out);
}

template <>
void UserCmd<Reporter, Plot_Data>::execute(Writer& out)
{
    PlotSettings& settings = plot_settings();
    settings.plotting = on;
    // Runs the stored sub-commands, which change the same settings object. The note is written
    // afterwards, so it reports the values they leave. With PLOT off they still run, but their
    // values are not listed.
    Command::execute(out);
    if (!settings.plotting) {
        write_note(out.results(), "Plotting Off.");
        return;
    }
    const std::string pad(8, ' ');
    write_note(out.results(),
               {settings.colour ? "Plotting On (Color)." : "Plotting On (Monochrome).",
                pad + "Font:    \"" + settings.font + "\"",
                pad + "Factor:   " + format_general(settings.font_factor, 6),
                pad + "Grid:     " + (settings.grid ? "On" : "Off"),
                pad + "Group:    " + name_of(kGroupNames, 3, settings.group_mode),
                pad + "X-Scale:  " + name_of(kScaleNames, 2, settings.x_scale),
                pad + "Y-Scale:  " + name_of(kScaleNames, 2, settings.y_scale)});
}

// COLOR and MONO set the same flag in opposite senses, so the later one in the input wins: COLOR
// ON followed by MONO ON leaves colour false.
template <>
void UserCmd<PlotCmd, Plot_Color_Data>::parse(Reader& in, const std::string&)
{
    on = read_on_off(in);
}

template <>
void UserCmd<PlotCmd, Plot_Color_Data>::execute(Writer&)
{
    bool& colour = plot_settings().colour;
    // An unchanged value adds no repeated paragraph to the script. While the script is closed
    // write_line_types writes nothing, and the header takes up the stored value when the script is
    // opened.
    if (colour == on) return;
    colour = on;
    write_line_types();
}

template <>
void UserCmd<PlotCmd, Plot_Mono_Data>::parse(Reader& in, const std::string&)
{
    on = read_on_off(in);
}

template <>
void UserCmd<PlotCmd, Plot_Mono_Data>::execute(Writer&)
{
    bool& colour = plot_settings().colour;
    // The flag is inverted on the way in: MONO OFF gives colour true.
    if (colour == !on) return;
    colour = !on;
    write_line_types();
}

template <>
void UserCmd<PlotCmd, Plot_Grid_Data>::parse(Reader& in, const std::string&)
{
    on = read_on_off(in);
}

template <>
void UserCmd<PlotCmd, Plot_Grid_Data>::execute(Writer&)
{
    bool& grid = plot_settings().grid;
    // As with the colour, only a real change reaches an open script, and a closed one picks up the
    // value in its header.
    if (grid == on) return;
    grid = on;
    write_grid_line();
}

template <>
void UserCmd<PlotCmd, Plot_Font_Data>::parse(Reader& in, const std::string&)
{
    // Set first, so that a FONT without a name, or with DEFAULT, goes back to Arial instead of
    // keeping a name from an earlier parse.
    font = "Arial";
    const std::string word = in.word_on_line();
    if (!word.empty() && keyword_compare(word, "DEFAULT") != 0) font = word;
}

template <>
void UserCmd<PlotCmd, Plot_Font_Data>::execute(Writer&)
{
    std::string& current = plot_settings().font;
    if (keyword_compare(font, current) == 0) return;
    current = font;
    // Changes the title, label, tic and key fonts of the plots that follow. The font in the
    // script's terminal line stays as it was when the script was opened.
    write_font_block();
}

template <>
void UserCmd<PlotCmd, Plot_Factor_Data>::parse(Reader& in, const std::string&)
{
    factor = 1.0;
    read_number_on_line(in, factor, 0.0, 2.0);
}

template <>
void UserCmd<PlotCmd, Plot_Factor_Data>::execute(Writer&)
{
    // Only stored: the scale goes into the terminal line when the script is opened, and no line is
    // written here for a script already open.
    plot_settings().font_factor = factor;
}

template <>
void UserCmd<PlotCmd, Plot_Group_Data>::parse(Reader& in, const std::string&)
{
    // Must come before read_option, because the chosen option writes its value into this field
    // through its owner pointer. Without an option the mode stays at all.
    mode = kGroupAll;
    std::string word;
    read_option(in, word);
}

template <>
void UserCmd<PlotCmd, Plot_Group_Data>::execute(Writer&)
{
    // The header of an open script has already chosen per-file output.
    int& group = plot_settings().group_mode;
    // GROUP ALL with an open script therefore gives one file per table. With a closed script it is
    // kept here, and open_gnuplot_script still turns it into one file per table when LaTeX is on.
    if (mode != kGroupAll) group = mode;
    else group = gnuplot_script_open() ? kGroupExperiment : kGroupAll;
}

// The option has no state of its own; its whole effect is on the GROUP command that is reading it.
template <>
void UserCmd<PlotGroupCmd, Plot_Group_All_Data>::parse(Reader&, const std::string&)
{
    owner->mode = kGroupAll;
}

template <>
void UserCmd<PlotGroupCmd, Plot_Group_Exp_Data>::parse(Reader&, const std::string&)
{
    owner->mode = kGroupExperiment;
}

template <>
void UserCmd<PlotGroupCmd, Plot_Group_Ind_Data>::parse(Reader&, const std::string&)
{
    owner->mode = kGroupIndividual;
}

template <>
void UserCmd<PlotCmd, Plot_Scale_Data>::parse(Reader& in, const std::string&)
{
    // Automatic is the default when no option follows; as with GROUP, it has to be set before the
    // option can overwrite it.
    mode = 0;
    std::string word;
    read_option(in, word);
}

template <>
void UserCmd<PlotCmd, Plot_Scale_Data>::execute(Writer&)
{
    // "X-SCAL&" and "Y-SCAL&" set one axis, "SCAL&" both.
    const char axis = keyword.empty() ? ' ' : upper_case(keyword.substr(0, 1))[0];
    PlotSettings& settings = plot_settings();
    if (axis != 'Y') settings.x_scale = mode;
    if (axis != 'X') settings.y_scale = mode;
}

template <>
void UserCmd<PlotScaleCmd, Plot_Scale_Auto_Data>::parse(Reader&, const std::string&)
{
    owner->mode = 0;
}

template <>
void UserCmd<PlotScaleCmd, Plot_Scale_Phys_Data>::parse(Reader&, const std::string&)
{
    owner->mode = 1;
}

// ---------------------------------------------------------------------------
// LATEX

template <>
void UserCmd<Reporter, LaTeX_Data>::parse(Reader& in, const std::string&)
{
    // Starts from the paper in force when the command is read, so a LATEX without a size keeps it.
    // It must precede read_option, whose keywords overwrite this field.
    paper = latex_settings().paper;
    on = true;
    std::string word;
    read_switch(in, word, on);
    read_option(in, word);
}

template <>
void UserCmd<Reporter, LaTeX_Data>::execute(Writer& out)
{
    LaTeXSettings& settings = latex_settings();
    settings.on = on;
    // "format.tex" already holds the paper of started files.
    if (!latex_started()) settings.paper = paper;
    // Names the paper in force, not the one asked for: LATEX LETTER after A4 files were started
    // reports "LaTeX On (A4)".
    write_note(out.results(), settings.on ? std::string("LaTeX On (") + name_of(kPaperNames, 3, settings.paper) + ")"
                                          : std::string("LaTeX Off"));
}

template <>
void UserCmd<LaTeXCmd, LaTeX_A4_Data>::parse(Reader&, const std::string&)
{
    owner->paper = kPaperA4;
}

template <>
void UserCmd<LaTeXCmd, LaTeX_Letter_Data>::parse(Reader&, const std::string&)
{
    owner->paper = kPaperLetter;
}

template <>
void UserCmd<LaTeXCmd, LaTeX_Legal_Data>::parse(Reader&, const std::string&)
{
    owner->paper = kPaperLegal;
}

// ---------------------------------------------------------------------------
// Page breaks of the LaTeX report

template <>
void UserCmd<Reporter, ClearTables_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<Reporter, ClearTables_Data>::execute(Writer&)
{
    // The macro clears the page in the typeset report and affects the placement of the next table
    // only.
    write_page_break(latex_tables_list(), "\\newtabpage");
}

template <>
void UserCmd<Reporter, ClearFigures_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<Reporter, ClearFigures_Data>::execute(Writer&)
{
    write_page_break(latex_figures_list(), "\\newfigpage");
}

template <>
void UserCmd<Reporter, ClearPage_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<Reporter, ClearPage_Data>::execute(Writer&)
{
    // Each list is tested separately, so one that is not active does not keep the break from the
    // other.
    write_page_break(latex_tables_list(), "\\newtabpage");
    write_page_break(latex_figures_list(), "\\newfigpage");
}

}  // namespace torquinal
