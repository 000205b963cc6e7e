#include "table/table.h"

namespace torquinal {

// The gnuplot script and the LaTeX report files are the report side files'
// business; a table only says here where it hands its requests over.

void Table::plot(const std::string&, std::uint32_t, Writer&) {}

void Table::write_plot_data(const std::vector<AnyColumn*>&, const OutputList&) {}

void Table::write_latex_tables(const std::vector<LaTeXLine>&, const std::string&, const std::string&, int,
                               Reader&)
{
}

}  // namespace torquinal
