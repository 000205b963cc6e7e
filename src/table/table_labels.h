#pragma once

#include <string>

#include "command/keyword.h"

namespace torquinal {

/// The first (longest) label of a heading or unit; empty without labels.
inline std::string first_label(const Heading* heading)
{
    if (heading == nullptr || heading->labels().empty()) return std::string();
    return heading->labels().front();
}

/// The labels taken in order up to the end or up to the first empty one: the
/// label where that stops, so the shortest label, or empty when an empty label
/// comes first. The unit text of printed tables is this text of the unit.
inline std::string last_label(const Heading* heading)
{
    std::string text;
    if (heading == nullptr) return text;
    for (const std::string& label : heading->labels()) {
        if (label.empty()) return std::string();
        text = label;
    }
    return text;
}

}  // namespace torquinal
