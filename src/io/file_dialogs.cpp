#include "io/file.h"

namespace torquinal {

}  // namespace torquinal
