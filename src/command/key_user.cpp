#include "command/key_user.h"

namespace torquinal {

}  // namespace torquinal
