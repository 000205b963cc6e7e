#include "io/writer.h"

namespace torquinal {

}  // namespace torquinal
