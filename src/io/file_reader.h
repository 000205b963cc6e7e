#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "io/writer.h"

namespace torquinal {

class InFile;

/// A set of byte values (bytes 128-255 belong to no class).
struct CharClass {
    std::array<bool, 256> member{};
    bool has(char c) const { return member[static_cast<unsigned char>(c)]; }
};

/// The lexer's character classes, built once from the classic-locale
/// classification.
struct CharClasses {
    CharClass blank;            // isspace or iscntrl (TAB and DEL included)
    CharClass separator;        // blanks and punctuation except % + - . ? _ ~
    CharClass word_separator;   // separator without TAB, '"' and '\''
    CharClass token_end;        // separator without '#', '*' and '/'
    CharClass number_end;       // blanks and punctuation except * + - .
    CharClass field_separator;  // & , : = | @
    CharClass comment_start;    // ! # * : ;
};
const CharClasses& char_classes();

/// The "DEF&" names: upper-case name to replacement text.
using NameTable = std::map<std::string, std::string>;

/// The longest line that "DEF&" names may make by substitution (a line read
/// longer than that may keep its length, but not grow).
inline constexpr std::size_t kMaxSubstitutedLine = 65536;

/// " standard input" or " file \"F\"", F the file's full path: how messages
/// name an input file.
std::string input_description(const InFile& file);

/// The lexer of one input file: reads lines (LF, CR or CR LF), skips comment
/// lines, substitutes "DEF&" names, echoes, prompts at a terminal, and cuts the
/// line into tokens, words and numbers with comma fields, ';' comments, '/'
/// ends, repeat counts and quoted words. It keeps the display columns of every
/// character for messages and can push the last item back.
class FileReader : public Writer {
public:
    /// Bits of `flags`, cleared at every new line and item.
    enum : int {
        kEndOfFile = 1,     // end of file reached
        kNoMoreLines = 2,   // the line budget allows no further line
        kSlashEnded = 4,    // a '/' ended the data
        kNotNumber = 8,     // a number was expected and something else found
    };

    FileReader(InFile& input, const Writer& writer, NameTable* names);
    ~FileReader() override;

    /// 1 a line was read, 0 no further line allowed, -1 end of file.
    int next_line();
    /// 1 an item starts here, 0 none (budget exhausted or '/'), -1 end of file.
    /// The last item's text (a number's text after `read_number`) is in `token`.
    int skip_separators(const CharClass& set);
    /// A token (an empty one for an empty comma field); results as above.
    int read_token(std::string& out);
    /// A word: quoted, tab-delimited field, or up to the next blank.
    int read_word(std::string& out);
    /// 1 a number or an empty field is available in `value`/`pending`, 0 the
    /// next item is not a number (pushed back) or there is none, -1 end of file.
    int read_number();
    /// Returns to the point saved at the start of the last read.
    void push_back();
    void echo_line();
    /// 1 the stream can be read on, 0 not (end, or damaged: reported).
    int check_stream();
    /// Drops the rest of the current line.
    void skip_rest_of_line();
    /// Marks the file as ended: the next read finds its end.
    void end_input();

    int flags = 0;
    InFile* input;
    double value = 0.0;
    int line_number = 0;
    int line_budget = -1;   // -1 unlimited, 0 none, k > 0 at most k more lines
    int echo = 0;
    int echoed_line = 0;
    int pending = 0;        // k > 0: k copies of value; -k: k empty fields
    int separator_state = 0;
    int token_start_column = 0;
    int token_end_column = 0;
    int tab_width = 100;
    std::string raw_line;
    std::string working_line;
    char current = 0;
    std::size_t position = 0;
    std::vector<int> start_columns;
    std::vector<int> end_columns;
    NameTable* names;
    std::string token;

private:
    struct SavedPoint {
        int pending = 0;
        int separator_state = 0;
        int token_start_column = 0;
        int token_end_column = 0;
        std::size_t position = 0;
    };
    int skip_separators_impl(const CharClass& set, bool tab_is_item);
    void save_point();
    void read_line();
    void substitute_names();
    void advance();
    void record_item_columns();
    int read_field(std::string& out);
    int read_quoted(std::string& out);
    /// The input error for a substitution of `name` that would make the line
    /// longer than `limit`; the line is then read as empty.
    void refuse_substitution(const std::string& name, int column, std::size_t limit);
    /// The line is read as empty.
    void drop_line();
    /// "Problem detected at [column C of ]line L of the file \"F\"." for the
    /// current line; without the column when `column` is 0.
    std::string location_line(int column) const;
    bool ended_ = false;  // "EOF" in the primary input
    bool join_reported_ = false;  // the warning about mixed line ends was written
    SavedPoint saved_;
    // Room for substituting names, kept between lines.
    std::string scratch_line_;
    std::string scratch_name_;
    std::vector<int> scratch_starts_;
    std::vector<int> scratch_ends_;
};

}  // namespace torquinal
