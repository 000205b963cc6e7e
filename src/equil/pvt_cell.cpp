#include "equil/pvt_cell.h"

#include "fluid/charzation.h"

#include <algorithm>
#include <cmath>

namespace torquinal {

PVTCell::PVTCell(ErrorList& errors) : errors_(&errors) {}

void PVTCell::set_charzation(const PtrTo<Charzation>& charz) { charz_ = charz; }

bool PVTCell::prepare()
{
    ErrorList& errors = *errors_;
    Charzation* charz = charz_.get();
    if (charz == nullptr) {
        errors.add_fatal("No fluid characterization was ever defined");
        return false;
    }
    if (charz->prepared) return errors.highest_severity < 3;
    if (charz->count() == 0) {
        errors.add_fatal("The fluid characterization contains no components");
        return false;
    }
    const EOS& eos = *charz->eos();
    if (!eos.can_calculate()) {
        errors.add_fatal("The \"" + eos.name() + "\" equation of state is not available for calculations");
        return false;
    }
    const int before = errors.highest_severity;
    errors.highest_severity = 0;
    for (int i = 0; i < charz->count(); ++i) {
        eos.check_component(charz->component(i), errors);
        Compnent& c = charz->edit_component(i);
        eos.complete_defaults(c);
        if (c.pc > 0.0) c.ln_pc = std::log(c.pc);
    }
    const bool legal = errors.highest_severity < 3;
    errors.highest_severity = std::max(before, errors.highest_severity);
    // Marking a characterisation with illegal components prepared would let the next
    // calculation run on them; it is checked again instead.
    if (legal) charz->prepared = true;
    return errors.highest_severity < 3;
}

}  // namespace torquinal
