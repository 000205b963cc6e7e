/*
 * Takes a snapshot of a cell, which fills it through save(), and copies one snapshot over another.
 */
#include "equil/tpz_set.h"

namespace torquinal {

TPzSet::TPzSet(const PVTCell& cell)
    : feed("FEED"), eql("EQL&"), eqv("EQV&"), nfl("NFL&"), nfv("NFV&")
{
    cell.save(*this);
}

// Fields are listed by hand, so a new member must be added here too; the defaulted copy
// constructor picks it up by itself.
TPzSet& TPzSet::assign(const TPzSet& other)
{
    if (&other == this) return *this;
    temperature = other.temperature;
    pressure = other.pressure;
    depth = other.depth;
    feed.assign(other.feed);
    eql.assign(other.eql);
    eqv.assign(other.eqv);
    nfl.assign(other.nfl);
    nfv.assign(other.nfv);
    ln_k = other.ln_k;
    feed_scale = other.feed_scale;
    feed_phase = other.feed_phase;
    liquid = other.liquid;
    vapor = other.vapor;
    heavy_key = other.heavy_key;
    light_key = other.light_key;
    phase_count = other.phase_count;
    third_phase_kind = other.third_phase_kind;
    return *this;
}

TPzSet::~TPzSet() = default;

}  // namespace torquinal
