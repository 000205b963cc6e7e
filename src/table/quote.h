#pragma once

#include <string>

namespace torquinal {

/// A text cell read as one input word (a quoted text allowed) and printed
/// between double quotes. Empty when missing.
struct Quote {
    std::string text;

    Quote() = default;
    explicit Quote(std::string t) : text(std::move(t)) {}
    bool empty() const { return text.empty(); }
    friend bool operator==(const Quote&, const Quote&) = default;
};

}  // namespace torquinal
