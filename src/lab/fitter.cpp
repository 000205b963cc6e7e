#include "lab/fitter.h"

namespace torquinal {

}  // namespace torquinal
