#include "io/text_format.h"

namespace torquinal {

}  // namespace torquinal
