/*
 * Holds the two settings objects, each built with its defaults on first use and then shared by
 * reference.
 */
#include "report/plot_settings.h"

namespace torquinal {

PlotSettings& plot_settings()
{
    static PlotSettings settings;
    return settings;
}

LaTeXSettings& latex_settings()
{
    static LaTeXSettings settings;
    return settings;
}

std::string figure_prefix()
{
    return plot_settings().figure_prefix;
}

}  // namespace torquinal
