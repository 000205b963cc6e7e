#pragma once

#include <stdexcept>
#include <string>

namespace torquinal {

/// A component index outside [0, count) of a characterisation or stream.
class BadComponent : public std::out_of_range {
public:
    explicit BadComponent(int index)
        : std::out_of_range("component index " + std::to_string(index) + " out of range"),
          index(index)
    {
    }
    int index;
};

}  // namespace torquinal
