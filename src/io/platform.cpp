#include "io/platform.h"

namespace torquinal {

}  // namespace torquinal
