#pragma once

#include <string>

namespace torquinal {

class Tank;
class Writer;
struct OutputList;

/// The composition report of a mixture command: the text table to the results list unless
/// the keyword as typed matches "Q&"; for a keyword matching "L&" also the LaTeX table, in the
/// final evaluation while LaTeX output is on.
void write_mixture_report(Writer& out, const std::string& keyword, const std::string& name, const Tank& mixture,
                          bool final_evaluation);

/// The text table "Mixture \"NAME\" Compositions" with moles, mole fractions, masses, mass
/// fractions and totals, over the components from the first to the last with an amount.
void write_mixture_table(const OutputList& list, const std::string& name, const Tank& mixture);

/// The LaTeX table of mole and mass fractions with the mixture's molecular weight, cut into
/// parts of at most 47 (A4), 44 (Letter) or 60 (Legal) rows.
void write_mixture_latex(const OutputList& list, const std::string& name, const Tank& mixture, int paper);

}  // namespace torquinal
