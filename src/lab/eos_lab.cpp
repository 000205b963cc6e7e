#include "lab/eos_lab.h"

namespace torquinal {

}  // namespace torquinal
