#include "io/reader.h"

namespace torquinal {

}  // namespace torquinal
