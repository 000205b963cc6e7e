#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "io/text_format.h"

namespace torquinal {

class Key_User;
class Reader;

/// The one comparison of keywords, units, name words and on/off words.
/// Letters are compared upper-cased, byte by byte; a final '&' on either side
/// ends the comparison as equal once everything before it matched, so the
/// spelling "TEMP&" equals TEMP, temperature and TEMPXYZ but not TEM.
/// A null text compares below everything (-256 / 256). Returns <0, 0, >0.
int keyword_compare(const char* a, const char* b);
int keyword_compare(std::string_view a, std::string_view b);

/// A word of the input language: a list of accepted spellings, each upper-case
/// with '&' after its shortest accepted abbreviation. Keywords are created once
/// and live for the whole process.
class Keyword {
public:
    Keyword(std::initializer_list<const char*> spellings);
    /// From a null-terminated list of spellings (a missing list gives none).
    explicit Keyword(const char* const* spellings);
    Keyword(const Keyword&) = default;
    Keyword& operator=(const Keyword&) = default;
    virtual ~Keyword();

    const std::vector<std::string>& spellings() const { return spellings_; }
    /// The first spelling, or an empty text when there is none.
    const std::string& name() const;
    /// True when `word` is accepted by one of the spellings.
    bool matches(std::string_view word) const;

protected:
    std::vector<std::string> spellings_;
};

class Command;

/// A keyword whose action creates a stored command and lets it parse its input.
/// Every command keyword is a `UserKey` (command/key_user.h).
class CmdKey : public Keyword {
public:
    using Keyword::Keyword;
    ~CmdKey() override;

    /// Creates the command for `word` (as typed) in the context `owner` and
    /// parses it. The base does nothing.
    virtual void create_command(Reader& in, const std::string& word, Key_User& owner);
};

/// A keyword with display titles, ordered from the longest to the shortest.
/// Base of `Units` and of every column heading.
class Heading : public Keyword {
public:
    Heading(std::initializer_list<const char*> spellings, std::initializer_list<const char*> labels);
    Heading(const char* const* spellings, const char* const* labels);
    ~Heading() override;

    const std::vector<std::string>& labels() const { return labels_; }
    /// The first label not longer than `width`, else the last (shortest) one;
    /// null when there are no labels.
    const std::string* label_for_width(int width) const;

protected:
    std::vector<std::string> labels_;
};

/// The keywords of one owner, found by spelling under `keyword_compare`.
///
/// Lookup is exact for every abbreviation: exact spellings are found by their
/// upper-cased text, an abbreviable spelling "STEM&" by every prefix of the word.
/// (An ordered map with `keyword_compare` as ordering is not a valid ordering,
/// since "TEMP&" equals both TEMPA and TEMPB, which differ.) The table does not
/// own its keywords.
class KeywordTable {
public:
    KeywordTable() = default;
    /// Inserts each keyword of the list in order.
    KeywordTable(std::initializer_list<Keyword*> keywords);
    /// From a null-terminated list of keywords.
    explicit KeywordTable(Keyword* const* keywords);
    virtual ~KeywordTable();

    /// The keyword whose spelling accepts `word` (any letter case), or null.
    Keyword* find(std::string_view word) const;
    /// `find` converted to a keyword kind; null when absent or of another kind.
    template <class K>
    K* find_as(std::string_view word) const
    {
        return dynamic_cast<K*>(find(word));
    }

    /// Enters every spelling of `keyword`. A spelling that compares equal to
    /// one already present (identical or overlapping) is reported through
    /// `report_duplicate_keyword(spelling, mode)` and not entered. Returns false
    /// when a spelling was refused. Nothing happens for a null keyword.
    bool insert(Keyword* keyword, int mode = 3);

    /// Creates a keyword of kind K from its spellings (process lifetime) and inserts it.
    template <class K>
    K* add(std::initializer_list<const char*> spellings)
    {
        K* keyword = new K(spellings);
        insert(keyword);
        return keyword;
    }

    /// The entry that compares equal to `spelling` under `keyword_compare`
    /// (both sides may carry the final '&'), or null.
    Keyword* find_conflict(std::string_view spelling) const;

    /// The first keyword inserted (a unit family's default unit).
    Keyword* first() const { return first_; }
    void set_first(Keyword* keyword) { first_ = keyword; }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    /// Every spelling with its keyword, in upper-case order.
    std::vector<std::pair<std::string, Keyword*>> entries() const;

private:
    struct Entry {
        std::string spelling;   // as registered
        Keyword* keyword = nullptr;
        bool abbreviable = false;  // the spelling ends with '&'
    };
    // Keyed by the upper-cased spelling without its final '&'.
    std::map<std::string, Entry, std::less<>> entries_;
    Keyword* first_ = nullptr;
};

/// Reports a spelling registered twice. Mode 0 does nothing; otherwise the text
/// "Duplicate keyword \"X\"." goes to the installed handler. While none is
/// installed (start-up registration, before the program shell runs), the text
/// is kept in `unhandled_duplicate_keywords`, which the shell reports as a fatal
/// error before it reads any input.
void report_duplicate_keyword(const std::string& word, int mode);

/// Receives the text of a refused spelling once a run is under way (the shell
/// reports it as an ordinary, counted input error and the run goes on).
using DuplicateKeywordHandler = void (*)(const std::string& text);
/// Installs the handler (null: keep the texts); returns the one installed before.
DuplicateKeywordHandler set_duplicate_keyword_handler(DuplicateKeywordHandler handler);
/// The texts of the spellings refused while no handler was installed, in order.
std::vector<std::string>& unhandled_duplicate_keywords();

/// A user-given name used as a matching pattern (a component name in a cell).
/// `name` keeps at most 9 characters; `pattern` equals `name` for texts of at
/// most 8 characters, else the first 9 followed by '&', so long names match
/// every word sharing their first 9 characters.
class UserWord {
public:
    UserWord() = default;
    explicit UserWord(std::string_view text) { assign(text); }

    void assign(std::string_view text);
    const std::string& name() const { return name_; }
    const std::string& pattern() const { return pattern_; }
    bool empty() const { return name_.empty(); }
    /// True when `word` matches the pattern under `keyword_compare`.
    bool matches(std::string_view word) const;

private:
    std::string name_;
    std::string pattern_;
};

}  // namespace torquinal
