/*
 * Keeps the message in std::logic_error and stores the raising call's position.
 */
#include "base/errors.h"

namespace torquinal {

LogicError::LogicError(const std::string& text, std::source_location where)
    : std::logic_error(text), where_(where)
{
}

}  // namespace torquinal
