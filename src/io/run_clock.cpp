#include "io/run_clock.h"

namespace torquinal {

}  // namespace torquinal
