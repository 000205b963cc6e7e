/*
 * Getter and setter share one process-wide model slot.
 */
#include "equil/viscometer.h"

namespace torquinal {

namespace {
PtrTo<Viscometer>& current_model()
{
    // Built on first use, whatever the static initialisation order.
    static PtrTo<Viscometer> model;
    return model;
}
}  // namespace

Viscometer* current_viscometer() { return current_model().get(); }

void set_current_viscometer(const PtrTo<Viscometer>& model) { current_model() = model; }

}  // namespace torquinal
