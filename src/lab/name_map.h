#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command/keyword.h"

namespace torquinal {

/// A map from user-given names to values under `keyword_compare`: letter case is ignored and
/// a final '&' on a key or on the word ends the comparison as equal. Keys are kept as given
/// and in keyword order. A lookup takes the first key not below the word, which must compare
/// equal (a '&' key such as "EQL&" answers EQL, eql and EQLX, but not EQ).
template <class T>
class NameMap {
public:
    using Entry = std::pair<std::string, T>;

    T* find(std::string_view word)
    {
        for (Entry& e : entries_) {
            const int order = keyword_compare(std::string_view(e.first), word);
            if (order >= 0) return order == 0 ? &e.second : nullptr;
        }
        return nullptr;
    }
    const T* find(std::string_view word) const { return const_cast<NameMap*>(this)->find(word); }

    /// The value of the entry matching `name`, created (keyed by `name`) when there is none.
    T& operator[](const std::string& name)
    {
        auto it = entries_.begin();
        for (; it != entries_.end(); ++it) {
            const int order = keyword_compare(std::string_view(it->first), name);
            if (order == 0) return it->second;
            if (order > 0) break;
        }
        return entries_.insert(it, Entry(name, T()))->second;
    }

    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace torquinal
