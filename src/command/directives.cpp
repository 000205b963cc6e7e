#include "command/directives.h"

namespace torquinal {

}  // namespace torquinal
