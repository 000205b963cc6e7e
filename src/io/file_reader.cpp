#include "io/file_reader.h"

namespace torquinal {

}  // namespace torquinal
