#pragma once

#include <string>
#include <vector>

#include "command/key_user.h"
#include "lab/eos_lab.h"

namespace torquinal {

/// One ingredient of a mixture: `amount` of a component of the characterisation that was
/// current when the command was read, or of an existing mixture, applied by `kind`:
/// 1 "TANK&" (a mixture's stored amounts times `amount`; moles of a component),
/// 2 "MOLE&" (moles), 3 "MASS&" (mass units), 4 "TMOLE&" / 5 "TMASS&" (what brings the total
/// moles / mass gathered so far up to `amount`).
struct Ingredient {
    double amount = 1.0;
    std::string mixture;  // as typed; empty for a component
    int component = -1;   // 0-based; -1 for a mixture
    int kind = 1;
};

/// "MIX&" (also "QMIX&", "QIX&", "LMIX&", "LIX&") name, then amounts, kind words and names of
/// components or existing mixtures in any order, over any number of lines. The mixture is
/// created empty while the input is read and rebuilt from its ingredients at every execution;
/// the Q forms print nothing, the L forms also write a LaTeX table.
struct Mix_Data {
    std::string name;
    std::vector<Ingredient> ingredients;
    /// Cleared when the name was refused: the command then does nothing.
    bool valid = true;
    /// The number of amounts when the list names nothing (every amount stands for the
    /// component at its position), else 0.
    int positional_amounts = 0;
};

template <> void UserCmd<EOSLab, Mix_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Mix_Data>::execute(Writer& out);

}  // namespace torquinal
