#pragma once

#include <vector>

namespace torquinal {

class Keyword;

/// Every keyword alive, in the order it was made: once static initialisation is over, the
/// program's whole vocabulary (command keywords, unit words, column headings) comes first,
/// each family in the order it was listed. The user documentation is checked and generated
/// from it, so that no command word goes undocumented.
std::vector<const Keyword*> live_keywords();

}  // namespace torquinal
