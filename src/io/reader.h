#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/file.h"
#include "io/file_reader.h"
#include "io/writer.h"

namespace torquinal {

class InFile;

/// Where an item of the input stands (file, line, column and the line as read), kept so
/// that a message found only after reading on past its line, or past the end of its file,
/// can still name the item.
struct InputPlace {
    std::string description;  // " standard input" or " file \"F\""
    int line = 0;
    int column = 0;
    std::string raw_line;
};

/// The input side of a run: the stack of open input files (the primary input at
/// the bottom, included files above) with their lexers, the "DEF&" names and
/// the most recent word. Every parse operation receives it.
class Reader : public Writer {
public:
    /// Copies the run writer; opens the lexer on the primary input (not owned)
    /// and, when it is open, writes the note "Now reading ...".
    Reader(const Writer& run_writer, InFile& primary);
    ~Reader() override;

    /// 1 a token (empty for an empty comma field), 0 no further line allowed,
    /// -1 end of the primary input. Included files are left at their end; a '/'
    /// only ends its line at this level. The token becomes `recent_word`.
    int read_token(std::string& out);
    /// A word (quoted, tab field, or plain) through the ends of included files;
    /// 1, 0 or -1 as the lexer's. Does not change `recent_word`.
    int read_word(std::string& out);
    /// `read_word` on the current line only; the line allowance is left as it
    /// was. 1 a word, 0 none on this line, -1 end of the primary input; `word`
    /// is empty unless a word was read.
    int read_word_on_line(std::string& word);
    /// The next word on the current line (a quoted word may hold blanks),
    /// empty when the line holds none.
    std::string word_on_line();
    void push_back();

    /// Reads one number (or one empty field / repeated value) into `value`,
    /// clamped to [min, max] with the "Input value too ..." warning when it
    /// changed. 1 read, 0 the next item is not a number (nothing consumed),
    /// -1 end of the primary input.
    int read_double(double& value, double min = -DBL_MAX, double max = DBL_MAX);
    /// As `read_double`; a fractional number is truncated toward zero with a
    /// warning, then clamped to [min, max] with a warning.
    int read_int(int& value, int min = INT_MIN, int max = INT_MAX);
    /// When more than one copy of a repeated number (k*value) equal to `value` is
    /// still to be read, drops all but the last and returns true. For lists whose
    /// further entries would all be ignored alike, so that a huge repeat count costs
    /// no time; the last copy still pairs with what follows it.
    bool skip_copies_of(double value);

    /// The location lines of an input message: "Problem detected at [column C
    /// of ]line L of the file \"F\"." (or "... of the standard input."),
    /// "Most recent line: \"X\".", "Most recent word: \"X\".", the first `n`.
    std::vector<std::string> location(int n, bool with_column) const;
    /// The same lines for a place saved before; the most recent word is the current one.
    std::vector<std::string> location(const InputPlace& at, int n, bool with_column) const;
    /// The place of the item read last (its first column).
    InputPlace place() const;
    /// " standard input" or " file \"F\"" for the current file.
    std::string input_description() const;

    /// The error "Keyword \"K\" not recognized in current context." with two
    /// location lines.
    void unknown_keyword(const std::string& word);
    /// An input error: the text, then three location lines with the column.
    void input_error(const std::string& text);
    /// The same for an item read before, at a saved place.
    void input_error(const std::string& text, const InputPlace& at);

    /// Opens `path` relative to the current file and reads on there (note "Now
    /// including ..."). Fatal errors with the location lines: a file that cannot
    /// be opened, or is no regular file (a device or a pipe may never end),
    /// "Could not open file \"P\"."; a file that is already being read (it
    /// would include itself without end), "Recursive include of file \"P\".";
    /// an include deeper than `kMaxIncludeDepth` below the primary input. A file
    /// that the run writes (the output file, a side file) is not read: an input
    /// error, and false. Costs the same at any depth.
    bool include_file(const std::string& path);
    /// At the end of an included file: closes it and returns to the including
    /// file (note "Now returning to ..."); false at the primary input.
    bool pop_include();
    /// Stores `name` upper-cased with `text` (replacing an earlier definition).
    void define_name(const std::string& name, const std::string& text);

    FileReader& lexer() { return *lexer_; }
    const FileReader& lexer() const { return *lexer_; }
    InFile& current_input() { return *includes_->input; }
    const InFile& current_input() const { return *includes_->input; }
    /// True while reading the primary input (no include open).
    bool at_primary() const { return includes_->below == nullptr; }
    /// The number of included files open (0 in the primary input).
    int include_depth() const { return depth_; }

    /// The deepest include below the primary input.
    static constexpr int kMaxIncludeDepth = 100;

    /// The "DEF&" name table, shared by every lexer of the run.
    NameTable names;
    std::string recent_word;

private:
    using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
    struct Include {
        InFile* input = nullptr;
        std::unique_ptr<InFile> owned_input;  // null for the primary input
        std::unique_ptr<FileReader> lexer;
        std::unique_ptr<Include> below;
        bool known = false;  // `key` identifies the file
        FileKey key;
    };
    [[noreturn]] void include_error(const std::string& text, int budget);

    std::unique_ptr<Include> includes_;
    FileReader* lexer_ = nullptr;
    int depth_ = 0;
    std::set<FileKey> reading_;  // the files of the include stack that have an identity
    InputRecord inputs_read_;    // every file read, for the side files to keep off
};

/// Sets the current lexer's line allowance (`FileReader::line_budget`: -1 any
/// number of lines, 0 the current line only, n that many further lines) for
/// the guard's lifetime, and gives the lexer current at its end the allowance
/// there was before, also when an exception leaves the scope:
///   const LineAllowance this_line_only(in, 0);
class LineAllowance {
public:
    /// Only saves the allowance, to be restored at the end.
    explicit LineAllowance(Reader& in);
    LineAllowance(Reader& in, int lines);
    LineAllowance(const LineAllowance&) = delete;
    LineAllowance& operator=(const LineAllowance&) = delete;
    ~LineAllowance();

private:
    Reader& in_;
    int saved_;
};

}  // namespace torquinal
