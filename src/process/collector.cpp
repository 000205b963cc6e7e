/*
 * Gathers copies of flashed cell states that all belong to one fluid characterisation. Each store
 * first passes the characterisation check, which binds a still unbound collector to the cell's
 * characterisation; the copy is then cut down to one phase if the kind asks for it, named and
 * appended. Clearing drops both the list and the binding, so the next fluid may bring another
 * characterisation.
 */
#include "process/collector.h"

#include <utility>

#include "equil/pvt_cell.h"
#include "equil/tpz_set.h"
#include "fluid/charzation.h"
#include "fluid/tank.h"
#include "io/error_list.h"
#include "io/writer.h"

namespace torquinal {

const char* store_kind_name(int kind)
{
    static const char* const names[] = {"EQL", "NFL", "EQV", "NFV"};
    return kind >= 0 && kind <= 3 ? names[kind] : "";
}

Collector::Collector(std::string name) : name(std::move(name)) {}

Collector::~Collector() = default;

bool Collector::check_charzation(PVTCell& cell)
{
    const Charzation* charz = cell.charzation();
    if (charz == nullptr) throw LogicError("A collector was asked to store a fluid without characterization");
    if (charzation == nullptr) charzation = charz;
    // Compared by address, so two characterisation objects with equal contents still count as
    // different.
    if (charzation == charz) return true;
    if (cell.error_list) {
        cell.errors().add_error("Illegal attempt to store a mixture of the \"" + charz->name() +
                                "\" (as opposed to \"" + charzation->name() +
                                "\")\nfluid characterization in collector \"" + name + "\"");
    }
    return false;
}

bool Collector::store(PVTCell& cell, int kind, const std::string& state_name)
{
    if (kind < kStoreEQL || kind > kStoreNFV) return false;
    if (!check_charzation(cell)) return false;

    const DynPtr<TPzSet> state(new TPzSet(cell));
    if (!cell.is_trivial_result()) {
        const bool split = cell.phase_count >= 2;
        // With kind EQV and phase_count 1, split is false and neither flag is set, so the copy
        // keeps the whole feed.
        const bool liquid = kind == kStoreNFL || (kind == kStoreEQL && split);
        const bool vapor = kind == kStoreNFV || (kind == kStoreEQV && split);
        // The chosen phase alone, at saturation with an incipient amount of the other.
        if (liquid || vapor) {
            state->feed.assign(liquid ? *cell.nfl : *cell.nfv);
            state->liquid.amount = liquid ? 1.0 : 0.0;
            state->vapor.amount = liquid ? 0.0 : 1.0;
            state->phase_count = 2;
        }
    }
    state->feed.set_name(state_name);
    states.push_back(state);
    return true;
}

void Collector::clear()
{
    charzation = nullptr;
    states.clear();
}

}  // namespace torquinal
