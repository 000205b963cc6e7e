#include "command/keyword.h"

namespace torquinal {

}  // namespace torquinal
