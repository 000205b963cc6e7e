#pragma once

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/keyword.h"
#include "io/text_format.h"

namespace torquinal {

/// A map from user-given names to values under `keyword_compare`: letter case is ignored and
/// a final '&' on a key or on the word ends the comparison as equal. Keys are kept as given
/// and in keyword order. A lookup takes the first key not below the word, which must compare
/// equal (a '&' key such as "EQL&" answers EQL, eql and EQLX, but not EQ).
///
/// Lookups and insertions take logarithmic time. Under `keyword_compare` a name without '&'
/// stands for one word and a name "STEM&" for every word that begins with STEM. The map never
/// holds two names that share a word (the second would have found the first), so its names
/// stand in keyword order as their upper-case stems stand in byte order, and the first name
/// not below a word is found by a search among the stems. A name or word with a '&' before
/// its end, or with a zero byte, does not fit that picture: the first one turns the map into
/// a list searched from its start, as the comparison defines it, until the map is cleared.
/// Names read as tokens hold neither. Values keep their addresses while they are in the map.
template <class T>
class NameMap {
public:
    struct Entry {
        std::string name;  // as given
        T value{};
    };

    T* find(std::string_view word)
    {
        if (listed_ || !ordinary(word)) return find_in_order(word);
        const std::string stem = stem_of(word);
        Entry* e = first_match(by_stem_.lower_bound(stem), stem, is_range(word));
        return e != nullptr ? &e->value : nullptr;
    }
    const T* find(std::string_view word) const { return const_cast<NameMap*>(this)->find(word); }

    /// The value of the entry matching `name`, created (keyed by `name`) when there is none.
    T& operator[](const std::string& name)
    {
        if (!listed_ && !ordinary(name)) to_list();
        if (listed_) return insert_in_list(name);
        const std::string stem = stem_of(name);
        const auto next = by_stem_.lower_bound(stem);
        if (Entry* e = first_match(next, stem, is_range(name))) return e->value;
        return by_stem_.emplace_hint(next, stem, std::make_unique<Entry>(Entry{name, T()}))->second->value;
    }

    void clear()
    {
        by_stem_.clear();
        list_.clear();
        listed_ = false;
    }
    bool empty() const { return size() == 0; }
    std::size_t size() const { return by_stem_.size() + list_.size(); }

    /// Calls `visit(entry)` for every entry, in keyword order.
    template <class Visit>
    void for_each(Visit visit) const
    {
        for (const auto& held : by_stem_) visit(static_cast<const Entry&>(*held.second));
        for (const std::unique_ptr<Entry>& e : list_) visit(static_cast<const Entry&>(*e));
    }

private:
    using Stems = std::map<std::string, std::unique_ptr<Entry>>;

    // A text that `keyword_compare` takes as one word (no '&') or as the words that begin
    // with its stem (one final '&'): no '&' before its end and no zero byte.
    static bool ordinary(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\0' || (text[i] == '&' && i + 1 < text.size())) return false;
        }
        return true;
    }

    static bool is_range(std::string_view text) { return !text.empty() && text.back() == '&'; }

    static std::string stem_of(std::string_view text)
    {
        if (is_range(text)) text.remove_suffix(1);
        return upper_case(text);
    }

    static bool begins_with(const std::string& text, const std::string& prefix)
    {
        return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size();
    }

    // The first entry not below a word with this stem, when it compares equal. Of the
    // entries before `next` (smaller stems) only the last can hold the word: a range whose
    // stem begins the word's stem. `next` holds it when its stem is the word's stem or,
    // for a word that is a range itself, begins with it.
    Entry* first_match(typename Stems::const_iterator next, const std::string& stem, bool range) const
    {
        if (next != by_stem_.begin()) {
            const auto& before = *std::prev(next);
            if (is_range(before.second->name) && begins_with(stem, before.first)) return before.second.get();
        }
        if (next == by_stem_.end()) return nullptr;
        if (next->first == stem || (range && begins_with(next->first, stem))) return next->second.get();
        return nullptr;
    }

    // The comparison's own search: the first name not below the word.
    T* find_in_order(std::string_view word)
    {
        auto answer = [&](Entry& e, int order) { return order == 0 ? &e.value : nullptr; };
        for (auto& held : by_stem_) {
            const int order = keyword_compare(std::string_view(held.second->name), word);
            if (order >= 0) return answer(*held.second, order);
        }
        for (std::unique_ptr<Entry>& e : list_) {
            const int order = keyword_compare(std::string_view(e->name), word);
            if (order >= 0) return answer(*e, order);
        }
        return nullptr;
    }

    T& insert_in_list(const std::string& name)
    {
        auto it = list_.begin();
        for (; it != list_.end(); ++it) {
            const int order = keyword_compare(std::string_view((*it)->name), name);
            if (order == 0) return (*it)->value;
            if (order > 0) break;
        }
        return (*list_.insert(it, std::make_unique<Entry>(Entry{name, T()})))->value;
    }

    void to_list()
    {
        for (auto& held : by_stem_) list_.push_back(std::move(held.second));
        by_stem_.clear();
        listed_ = true;
    }

    Stems by_stem_;
    std::vector<std::unique_ptr<Entry>> list_;  // the entries in keyword order once `listed_`
    bool listed_ = false;
};

}  // namespace torquinal
