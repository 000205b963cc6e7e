#pragma once

#include <string>
#include <vector>

#include "base/ptr_to.h"

namespace torquinal {

class Charzation;
class PVTCell;
class TPzSet;

/// What a store keeps of the cell's equilibrium state, in the order of the store spellings
/// "EQL&", "NFL&", "EQV&", "NFV&":
///   EQL  the liquid phase when the cell holds two or more phases, else the whole feed;
///   NFL  the liquid phase whenever the result is not trivial (also of a negative flash);
///   EQV  the vapour phase when the cell holds two or more phases, else the whole feed;
///   NFV  the vapour phase whenever the result is not trivial.
enum StoreKind : int { kStoreEQL = 0, kStoreNFL = 1, kStoreEQV = 2, kStoreNFV = 3 };

/// "EQL", "NFL", "EQV" or "NFV" (used in state names and headings); empty outside 0..3.
const char* store_kind_name(int kind);

/// A named list of stored equilibrium states of one characterisation. The black-oil tables
/// turn each state into one saturated entry: a state is a snapshot of the cell whose "FEED"
/// stream was reduced to the phase the store kind keeps and renamed to the state's name
/// (for example "EQV_Line_00037" or "EQL_Expt_001_Stg_004").
class Collector {
public:
    explicit Collector(std::string name = {});
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;
    ~Collector();

    /// True when the cell's characterisation may be stored here: an empty collector takes
    /// it. Another characterisation than the collector's is the error "Illegal attempt to
    /// store a mixture of the ..." on the cell's list, and false. `LogicError` for a cell
    /// without a characterisation (callers report that as an input error first).
    bool check_charzation(PVTCell& cell);

    /// Appends a reduced snapshot of the cell under `state_name`: a non-trivial result keeps
    /// the liquid ("NFL&" stream, liquid fraction 1, vapour 0, phase count 2) for kind NFL,
    /// or EQL on two or more phases; the vapour likewise for NFV and EQV; otherwise the
    /// snapshot stays whole. False, with nothing stored, for a kind outside 0..3 or a
    /// characterisation the collector does not accept.
    bool store(PVTCell& cell, int kind, const std::string& state_name);

    /// Releases every state and forgets the characterisation.
    void clear();

    /// The stored states in the order they were stored.
    std::vector<PtrTo<TPzSet>> states;
    /// As read (letter case kept).
    std::string name;
    /// The characterisation of every stored state; null until the first accepted check.
    const Charzation* charzation = nullptr;
};

}  // namespace torquinal
