#pragma once

#include <string>

namespace torquinal {

/// How the plots of a run are grouped into PDF files.
enum PlotGroup : int {
    kGroupAll = 0,         // every plot in one file, all_plots.pdf
    kGroupExperiment = 1,  // one file per plotted table
    kGroupIndividual = 2,  // one file per plot panel
};

/// The process-wide plot settings, read by the gnuplot script, every plot
/// writer and the batch script. The "PLOT&" command restores the defaults at
/// every evaluation and its sub-commands replay the changes in input order.
struct PlotSettings {
    /// Put before every figure file name: "Figures/" or empty, fixed when the
    /// gnuplot script is opened.
    std::string figure_prefix;
    std::string font = "Arial";
    int group_mode = kGroupAll;
    int x_scale = 0;             // 0 automatic, 1 physical (the heading's bounds)
    int y_scale = 0;
    double font_factor = 1.0;    // gnuplot fontscale, in [0, 2]
    bool plotting = false;       // plots are written only while on
    bool colour = true;          // false: black line types with dashes
    bool grid = true;
};

/// Paper sizes of the LaTeX report.
enum LaTeXPaper : int { kPaperA4 = 0, kPaperLetter = 1, kPaperLegal = 2 };

/// The process-wide LaTeX settings; changed only by executing "LATEX" and never
/// restored, so they carry over from one evaluation to the next.
struct LaTeXSettings {
    int paper = kPaperA4;
    bool on = false;
};

PlotSettings& plot_settings();
LaTeXSettings& latex_settings();

/// A copy of the current figure prefix.
std::string figure_prefix();

}  // namespace torquinal
