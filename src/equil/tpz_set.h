#pragma once

#include "equil/pvt_cell.h"
#include "fluid/tank.h"
#include "units/units.h"

#include <vector>

namespace torquinal {

/// A snapshot of the state of a cell: conditions, the five streams, ln K, feed scale, the
/// three phase records and the phase integers. Callers take one before a calculation that
/// moves the cell and restore it afterwards, or keep it as the end point of a search.
class TPzSet {
public:
    /// Five empty streams named "FEED", "EQL&", "EQV&", "NFL&", "NFV&", then the cell's state.
    explicit TPzSet(const PVTCell& cell);
    TPzSet(const TPzSet& other) = default;
    /// Copies every field; the streams keep their names.
    TPzSet& operator=(const TPzSet& other) { return assign(other); }
    TPzSet& assign(const TPzSet& other);
    virtual ~TPzSet();

    UnitValue temperature;
    UnitValue pressure;
    UnitValue depth;
    Tank feed;
    Tank eql;
    Tank eqv;
    Tank nfl;
    Tank nfv;
    std::vector<double> ln_k;
    double feed_scale = 1.0;
    PhaseState feed_phase;
    PhaseState liquid;
    PhaseState vapor;
    int heavy_key = 0;
    int light_key = 0;
    int phase_count = 0;
    ThirdPhase third_phase_kind = ThirdPhase::none;
};

}  // namespace torquinal
