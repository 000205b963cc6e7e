/*
 * Matches typed words against spellings that may be abbreviated, and keeps track of the keywords
 * that exist. Constructing a keyword from spellings enters its address in a process-wide registry,
 * and its destructor takes it out again. A table indexes spellings by upper-cased stem and refuses
 * those that overlap under keyword_compare, which lets lookup stop at the first hit. Refused
 * spellings go to the installed handler, or to a kept list while there is none.
 */
#include "command/keyword.h"

#include <algorithm>
#include <map>

#include "command/keyword_registry.h"

namespace torquinal {

namespace {

std::vector<std::string> from_list(const char* const* list)
{
    std::vector<std::string> out;
    if (list == nullptr) return out;
    for (; *list != nullptr; ++list) out.emplace_back(*list);
    return out;
}

// A null ends the array form above, but here it is skipped and later spellings still count; a
// std::string cannot be built from null.
std::vector<std::string> from_list(std::initializer_list<const char*> list)
{
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const char* s : list) {
        if (s != nullptr) out.emplace_back(s);
    }
    return out;
}

}  // namespace

int keyword_compare(const char* a, const char* b)
{
    if (a == b) return 0;
    if (a == nullptr) return -256;
    if (b == nullptr) return 256;
    return keyword_compare(std::string_view(a), std::string_view(b));
}

int keyword_compare(std::string_view a, std::string_view b)
{
    if (a.data() == b.data() && a.size() == b.size()) return 0;
    std::size_t i = 0;
    // Each step consumes one character of both texts, so the loop ends after
    // at most min(length) + 1 steps.
    for (;;) {
        const unsigned char ca = ascii_upper(char_at(a, i));
        const unsigned char cb = ascii_upper(char_at(b, i));
        if (ca == cb) {
            if (ca == 0) return 0;
            ++i;
            // A final '&' that meets an '&' in the other text still accepts whatever follows: "A&"
            // equals "A&B", where a further step would compare the end with 'B' and differ.
            if (ca == '&' && (i >= a.size() || i >= b.size())) return 0;
            continue;
        }
        // "TEMP&" against TEMPXYZ stops here at i = 4, where '&' faces 'X'. Against TEM the texts
        // already differ at i = 3, where 'P' faces the end, and the result is positive.
        if (ca == '&' && i + 1 == a.size()) return 0;
        if (cb == '&' && i + 1 == b.size()) return 0;
        return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// ---------------------------------------------------------------------------

namespace {

// The keywords alive, each with its serial number. Never destroyed: keywords of static
// objects unregister while the process exits.
struct KeywordRegistry {
    std::map<const Keyword*, unsigned long long> serials;
    unsigned long long next = 0;
};

KeywordRegistry& registry()
{
    // Built on the first call, so static keywords of other source files can register in whatever
    // order they are initialised.
    static KeywordRegistry* r = new KeywordRegistry;
    return *r;
}

void enter(const Keyword* keyword)
{
    KeywordRegistry& r = registry();
    r.serials[keyword] = r.next++;
}

}  // namespace

std::vector<const Keyword*> live_keywords()
{
    std::vector<std::pair<unsigned long long, const Keyword*>> by_serial;
    for (const auto& [keyword, serial] : registry().serials) by_serial.emplace_back(serial, keyword);
    // The map is ordered by address, which says nothing about the order of creation; serials are
    // unique, so they alone settle the order.
    std::sort(by_serial.begin(), by_serial.end());
    std::vector<const Keyword*> keywords;
    for (const auto& entry : by_serial) keywords.push_back(entry.second);
    return keywords;
}

Keyword::Keyword(std::initializer_list<const char*> spellings) : spellings_(from_list(spellings)) { enter(this); }

Keyword::Keyword(const char* const* spellings) : spellings_(from_list(spellings)) { enter(this); }

Keyword::~Keyword() { registry().serials.erase(this); }

const std::string& Keyword::name() const
{
    static const std::string none;
    return spellings_.empty() ? none : spellings_.front();
}

bool Keyword::matches(std::string_view word) const
{
    for (const std::string& s : spellings_) {
        if (keyword_compare(s, word) == 0) return true;
    }
    return false;
}

CmdKey::~CmdKey() = default;

void CmdKey::create_command(Reader&, const std::string&, Key_User&) {}

Heading::Heading(std::initializer_list<const char*> spellings, std::initializer_list<const char*> labels)
    : Keyword(spellings), labels_(from_list(labels))
{
}

Heading::Heading(const char* const* spellings, const char* const* labels)
    : Keyword(spellings), labels_(from_list(labels))
{
}

Heading::~Heading() = default;

// Relies on the labels running from longest to shortest: with "Temperature" and "Temp", width 8
// gives "Temp", and so does width 3, where nothing fits. The result points into labels_, so it
// must not outlive the heading.
const std::string* Heading::label_for_width(int width) const
{
    if (labels_.empty()) return nullptr;
    for (const std::string& label : labels_) {
        // Compared as signed numbers, so that a negative width fits no label instead of turning
        // into a huge unsigned one.
        if (static_cast<long long>(label.size()) <= width) return &label;
    }
    return &labels_.back();
}

// ---------------------------------------------------------------------------

KeywordTable::KeywordTable(std::initializer_list<Keyword*> keywords)
{
    for (Keyword* k : keywords) insert(k);
}

KeywordTable::KeywordTable(Keyword* const* keywords)
{
    if (keywords == nullptr) return;
    for (; *keywords != nullptr; ++keywords) insert(*keywords);
}

KeywordTable::~KeywordTable() = default;

Keyword* KeywordTable::find(std::string_view word) const
{
    if (word.find('&') != std::string_view::npos) {
        // A typed word carrying '&' is itself an abbreviation and may match
        // several entries; take the first in table order, as a search of the
        // ordered spellings would.
        for (const auto& [key, entry] : entries_) {
            if (keyword_compare(entry.spelling, word) == 0) return entry.keyword;
        }
        return nullptr;
    }
    const std::string w = upper_case(word);
    // An exact spelling, or an abbreviable one whose stem is the whole word.
    if (auto it = entries_.find(std::string_view(w)); it != entries_.end()) return it->second.keyword;
    // An abbreviable spelling whose stem is a shorter prefix of the word. No
    // two entries of a table can both match (they would overlap), so the first
    // hit is the only one.
    for (std::size_t k = w.size(); k-- > 0;) {
        // k runs from w.size() - 1 down to 0, so TEMPXYZ tries TEMPXY, TEMPX and then TEMP, the
        // key of "TEMP&". An entry without '&' is passed over here, since it accepts only its full
        // text.
        auto it = entries_.find(std::string_view(w).substr(0, k));
        if (it != entries_.end() && it->second.abbreviable) return it->second.keyword;
    }
    return nullptr;
}

// Scans the entries because a key lookup would miss overlaps of different length: a new "TE&"
// conflicts with an existing "TEMP", though their keys are TE and TEMP.
Keyword* KeywordTable::find_conflict(std::string_view spelling) const
{
    for (const auto& [key, entry] : entries_) {
        if (keyword_compare(entry.spelling, spelling) == 0) return entry.keyword;
    }
    return nullptr;
}

bool KeywordTable::insert(Keyword* keyword, int mode)
{
    if (keyword == nullptr) return true;
    // Set before the spellings are checked, so this keyword stays first() even when all its
    // spellings are refused.
    if (first_ == nullptr) first_ = keyword;
    bool all_entered = true;
    for (const std::string& spelling : keyword->spellings()) {
        if (find_conflict(spelling) != nullptr) {
            all_entered = false;
            report_duplicate_keyword(spelling, mode);
            continue;
        }
        Entry entry;
        entry.spelling = spelling;
        entry.keyword = keyword;
        entry.abbreviable = !spelling.empty() && spelling.back() == '&';
        std::string key = upper_case(spelling);
        // Dropping the '&' cannot produce a key already in use: "TEMP" and "TEMP&" conflict in the
        // check above, so emplace finds the key free.
        if (entry.abbreviable) key.pop_back();
        entries_.emplace(std::move(key), std::move(entry));
    }
    return all_entered;
}

std::vector<std::pair<std::string, Keyword*>> KeywordTable::entries() const
{
    std::vector<std::pair<std::string, Keyword*>> out;
    out.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) out.emplace_back(entry.spelling, entry.keyword);
    return out;
}

// ---------------------------------------------------------------------------

namespace {

// Constant-initialised, so that it is null before any keyword registers itself.
constinit DuplicateKeywordHandler duplicate_handler = nullptr;

}  // namespace

void report_duplicate_keyword(const std::string& word, int mode)
{
    if (mode == 0) return;
    const std::string text = "Duplicate keyword \"" + word + "\".";
    if (duplicate_handler != nullptr) {
        duplicate_handler(text);
        return;
    }
    unhandled_duplicate_keywords().push_back(text);
}

DuplicateKeywordHandler set_duplicate_keyword_handler(DuplicateKeywordHandler handler)
{
    const DuplicateKeywordHandler before = duplicate_handler;
    duplicate_handler = handler;
    return before;
}

std::vector<std::string>& unhandled_duplicate_keywords()
{
    // Function-local, so the list exists when a static table reports a duplicate during start-up.
    static std::vector<std::string> texts;
    return texts;
}

// ---------------------------------------------------------------------------

void UserWord::assign(std::string_view text)
{
    name_.clear();
    pattern_.clear();
    if (text.empty()) return;
    const std::size_t n = std::min<std::size_t>(text.size(), 9);
    name_.assign(text.substr(0, n));
    pattern_ = name_;
    // A text of 8 characters must match in full, while one of 9 already becomes an abbreviation:
    // "SEPARATOR" gives the pattern "SEPARATOR&", which also accepts SEPARATOR2.
    if (text.size() > 8) pattern_ += '&';
}

bool UserWord::matches(std::string_view word) const
{
    return keyword_compare(pattern_, word) == 0;
}

}  // namespace torquinal
