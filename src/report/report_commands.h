#pragma once

#include <string>

#include "command/key_user.h"
#include "report/reporter.h"

namespace torquinal {

/// "PLOT&" [on/off] and a block of settings: plotting on or off, then the
/// block's settings in input order, then the settings note. Its reset restores
/// every plot setting to its default.
struct Plot_Data {
    bool on = true;
};
/// "COLOR" [on/off] and "MONO&" [on/off]: colour or black dashed line types.
struct Plot_Color_Data {
    bool on = true;
};
struct Plot_Mono_Data {
    bool on = true;
};
/// "GRID&" [on/off].
struct Plot_Grid_Data {
    bool on = true;
};
/// "FONT" word: the font family ("DEFAULT" or nothing: "Arial").
struct Plot_Font_Data {
    std::string font = "Arial";
};
/// "FACT&" number in [0, 2]: the font scale.
struct Plot_Factor_Data {
    double factor = 1.0;
};
/// "GROUP&" ["ALL&" | "EXP&" | "IND&"]: plots in one file, one per table or one per panel.
struct Plot_Group_Data {
    int mode = 0;
};
/// "SCAL&", "X-SCAL&", "Y-SCAL&" ["AUTO&" | "PHYS&"]: automatic or physical axis ranges.
struct Plot_Scale_Data {
    int mode = 0;
};
struct Plot_Group_All_Data {};
struct Plot_Group_Exp_Data {};
struct Plot_Group_Ind_Data {};
struct Plot_Scale_Auto_Data {};
struct Plot_Scale_Phys_Data {};
/// "LATEX" [on/off] ["A4&" | "LET&" | "LEG&"]: LaTeX tables and figures on or
/// off, and the paper size until the LaTeX files are started.
struct LaTeX_Data {
    int paper = 0;
    bool on = true;
};
struct LaTeX_A4_Data {};
struct LaTeX_Letter_Data {};
struct LaTeX_Legal_Data {};
/// "CLEARTAB&", "CLEARFIG&", "CLEARPAG&": the next table or figure (or both)
/// starts a new page of the LaTeX report.
struct ClearTables_Data {};
struct ClearFigures_Data {};
struct ClearPage_Data {};

using PlotCmd = UserCmd<Reporter, Plot_Data>;
using PlotGroupCmd = UserCmd<PlotCmd, Plot_Group_Data>;
using PlotScaleCmd = UserCmd<PlotCmd, Plot_Scale_Data>;
using LaTeXCmd = UserCmd<Reporter, LaTeX_Data>;

template <> void UserCmd<Reporter, Plot_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, Plot_Data>::reset(Writer& out);
template <> void UserCmd<Reporter, Plot_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Color_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Color_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Mono_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Mono_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Grid_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Grid_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Font_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Font_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Factor_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Factor_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Group_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Group_Data>::execute(Writer& out);
template <> void UserCmd<PlotCmd, Plot_Scale_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotCmd, Plot_Scale_Data>::execute(Writer& out);
template <> void UserCmd<PlotGroupCmd, Plot_Group_All_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotGroupCmd, Plot_Group_Exp_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotGroupCmd, Plot_Group_Ind_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotScaleCmd, Plot_Scale_Auto_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<PlotScaleCmd, Plot_Scale_Phys_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, LaTeX_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, LaTeX_Data>::execute(Writer& out);
template <> void UserCmd<LaTeXCmd, LaTeX_A4_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<LaTeXCmd, LaTeX_Letter_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<LaTeXCmd, LaTeX_Legal_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, ClearTables_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, ClearTables_Data>::execute(Writer& out);
template <> void UserCmd<Reporter, ClearFigures_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, ClearFigures_Data>::execute(Writer& out);
template <> void UserCmd<Reporter, ClearPage_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Reporter, ClearPage_Data>::execute(Writer& out);

}  // namespace torquinal
