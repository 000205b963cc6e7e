#pragma once

#include "expt/miscibility_expt.h"

namespace torquinal {

class Tank;
class Writer;

/// The multi-contact test of the experiment's feed and injection fluid at the cell's
/// temperature and pressure in one drive (mode clamped to 1 vaporizing, 2 condensing).
///
/// First the mixing line from the moving fluid to the receiving one is flashed at
/// max(cells, 50) + 1 mixtures until one splits into two phases; with none, the pair is
/// miscible at first contact and the result is -1. From that split the carried phase moves
/// contact by contact into fresh receiving fluid (step 5/(cells - G + 5) at contact G, halved
/// while the contact is single-phase; a line search on the step when the immiscibility stops
/// falling), and the immiscibility (squared phase difference of a two-phase contact, 0 for a
/// miscible one) of each contact is kept. Returns the smallest immiscibility met; the table of
/// contacts goes to the writer's results list. The cell's FEED handle, INIT2 and TEST1 are put
/// back on every exit. With `full_run` the test only stops at miscibility or after the last
/// contact, otherwise also when the best contact stops improving.
double contact_test(MiscExpt& expt, Writer& out, int mode, bool full_run, ContactStats* stats = nullptr);

/// After a single-phase last contact: moves the cell's feed from Y toward the component of X's
/// volatility side (the lightest when X's vapour pressure is not below Y's, else the
/// heaviest) in max(cells, 50) steps until it splits, and flashes Y with a trace of that
/// component from there; without a split the feed becomes Y. BadTank when X or Y holds no moles.
void dilute_to_two_phases(MiscExpt& expt, const Tank& x, const Tank& y);

}  // namespace torquinal
