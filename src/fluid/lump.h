#pragma once

#include <string>
#include <vector>

#include "base/errors.h"

namespace torquinal {

/// A named mixture of the components of the characterisation on which it was defined (one
/// weight per component), usable as one component by a characterisation based on it.
/// Immutable once stored; shared through PtrTo<const Lump>.
struct Lump {
    std::string name;
    std::vector<double> weights;
};

/// A lump's weights do not match the components of the stream it is applied to.
struct BadLump : DataFault {
    BadLump() : DataFault("BadLump") {}
    std::string meaning() const override { return "A lump's weights did not match the components of a stream."; }
};

}  // namespace torquinal
