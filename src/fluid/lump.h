#pragma once

#include <string>
#include <vector>

namespace torquinal {

/// A named mixture of the components of the characterisation on which it was defined (one
/// weight per component), usable as one component by a characterisation based on it.
/// Immutable once stored; shared through PtrTo<const Lump>.
struct Lump {
    std::string name;
    std::vector<double> weights;
};

/// A lump's weights do not match the components of the stream it is applied to.
struct BadLump {};

}  // namespace torquinal
