#include "io/error_list.h"

namespace torquinal {

}  // namespace torquinal
