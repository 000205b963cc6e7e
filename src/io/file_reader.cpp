/*
 * Splits the lines of an input stream into tokens, words and numbers, and records the screen
 * columns they came from. `next_line` fetches a line, and `read_line` maps its columns and
 * replaces `?name?` text. `skip_separators_impl` asks for lines as needed and stops at the next
 * item or empty field, and `read_token`, `read_word` and `read_number` then take the item. They
 * share the cursor (`position`, `current`), where a zero `current` means the line is used up, as
 * well as `separator_state` and `pending`. They set a save point before they move, so that
 * `push_back` can undo the latest read.
 */
#include "io/file_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "io/file.h"

namespace torquinal {

namespace {

// The sets differ on purpose. '#', '*' and '/' are separators in front of a token but do not end
// one, so "a/b" stays whole. A number ends at '/' or '#' but keeps '*', which `read_number` needs
// for repeats such as "3*2.5". Letters end neither, so "12abc" is taken as one piece and then
// fails conversion as a whole.
CharClasses build_char_classes()
{
    CharClasses k;
    // Only the 7-bit range is classified; bytes 128-255 are ordinary characters.
    for (int c = 0; c < 128; ++c) {
        const bool blank = std::isspace(c) != 0 || std::iscntrl(c) != 0;
        const bool punct = std::ispunct(c) != 0;
        const auto is = [c](const char* set) {
            for (const char* p = set; *p != 0; ++p) {
                if (*p == c) return true;
            }
            return false;
        };
        k.blank.member[c] = blank;
        k.separator.member[c] = blank || (punct && !is("%+-.?_~"));
        // TAB and the quotes are left out so that the skipping stops on them: `read_word` has to
        // see them to choose between a quoted text, a TAB field and a plain word.
        k.word_separator.member[c] = k.separator.member[c] && !is("\t\"'");
        k.token_end.member[c] = k.separator.member[c] && !is("#*/");
        k.number_end.member[c] = blank || (punct && !is("*+-."));
        k.field_separator.member[c] = is("&,:=|@");
        k.comment_start.member[c] = is("!#*:;");
    }
    return k;
}

// A plain decimal number: [sign] digits [. digits] or [sign] . digits, with an
// optional exponent. strtod would also take "inf", "nan" and hexadecimal
// forms, which are not numbers in an input file.
bool is_decimal_number(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // At least one digit is needed before the exponent: "1." and ".5" pass, while "." and "+e3"
    // fail. An exponent mark without digits, as in "1e", fails below.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == n;
}

// Converts a plain decimal number; false for other text and for magnitudes
// beyond the double range.
bool convert_number(const std::string& s, double& out)
{
    if (!is_decimal_number(s)) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // `strtod` follows the decimal point of the C locale; if it stops early, the text is refused
    // instead of being cut short.
    if (end != s.c_str() + s.size()) return false;
    // Overflow gives infinity and is refused, so "1e999" fails. A value too small for a double is
    // accepted as `strtod` returns it. `out` is written on success alone, so a failed call keeps
    // the caller's earlier value.
    if (std::isinf(v)) return false;
    out = v;
    return true;
}

}  // namespace

// The function-local static is built at the first call, so code that runs during static
// initialisation elsewhere can use the table whatever the order of the files.
const CharClasses& char_classes()
{
    static const CharClasses classes = build_char_classes();
    return classes;
}

// Built at start-up with the other static tables.
[[maybe_unused]] static const CharClasses& startup_classes = char_classes();

// Keeps the address of `in`, which therefore has to outlive the reader. `name_table` may be null,
// which turns substitution off.
FileReader::FileReader(InFile& in, const Writer& writer, NameTable* name_table)
    : Writer(writer), input(&in), names(name_table)
{
    start_columns.reserve(256);
    end_columns.reserve(256);
}

FileReader::~FileReader() = default;

// Callers check that `current` is not 0 before they step, which keeps `position` at or below the
// line's length. The column tables have one entry more than the line, so they can be indexed at
// that end position too.
void FileReader::advance()
{
    ++position;
    current = position < working_line.size() ? working_line[position] : 0;
}

// There is one save point, and a new one overwrites it. The line's text is not part of it, so the
// saved position is valid only for the line now in `working_line`; this is why
// `skip_separators_impl` saves again after it has fetched a line.
void FileReader::save_point()
{
    saved_.pending = pending;
    saved_.separator_state = separator_state;
    saved_.token_start_column = token_start_column;
    saved_.token_end_column = token_end_column;
    saved_.position = position;
}

// Goes back to the state before the last read, or to the start of the line if that read had to
// fetch one. Lines already consumed, `flags`, `value` and the line budget are not restored.
void FileReader::push_back()
{
    pending = saved_.pending;
    separator_state = saved_.separator_state;
    token_start_column = saved_.token_start_column;
    token_end_column = saved_.token_end_column;
    position = saved_.position;
    current = position < working_line.size() ? working_line[position] : 0;
}

void FileReader::skip_rest_of_line()
{
    position = working_line.size();
    current = 0;
}

// `ended_` makes the end permanent: `check_stream` tests it first, so clearing the stream's state
// later does not start the reading again.
void FileReader::end_input()
{
    skip_rest_of_line();
    ended_ = true;
    input->setstate(std::ios::eofbit);
}

// The tables count columns from 0, the token columns from 1.
void FileReader::record_item_columns()
{
    token_start_column = start_columns[position] + 1;
    token_end_column = end_columns[position] + 1;
}

// Returns 1 when a line can be read and 0 at the end, with `kEndOfFile` set. A fail state without
// end of file or a bad stream is cleared, so reading goes on. A bad stream is reported as an error
// unless the end was reached as well, which counts as an ordinary end.
int FileReader::check_stream()
{
    if (ended_) {
        flags |= kEndOfFile;
        return 0;
    }
    if (input->good()) return 1;
    if (!input->eof() && !input->bad()) {
        input->clear();
        return 1;
    }
    if (input->bad() && !input->eof()) {
        flags |= kEndOfFile;
        error({input->full_path.empty() ? std::string("Standard input stream corrupted.")
                                        : "Input file \"" + input->full_path + "\" corrupted."},
              80);
        return 0;
    }
    flags |= kEndOfFile;
    return 0;
}

// Fills `raw_line` (the text for messages), `working_line` (the text that is parsed) and the
// column tables. A refused line leaves `working_line` empty, and it is dropped before the error is
// reported, so the cursor and the tables already agree when `error` is called.
void FileReader::read_line()
{
    LineNotes notes;
    torquinal::read_line(*input, raw_line, input->line_terminator, &notes);
    if (notes.too_long) {
        // Not a line of an input file: nothing of it is read, nor shown.
        raw_line.clear();
        drop_line();
        error({"The line is longer than " + std::to_string(kMaxInputLine) + " characters and is not read.",
               location_line(0)},
              80);
        return;
    }
    working_line = raw_line;

    start_columns.clear();
    int column = 0;
    const int width = tab_width > 0 ? tab_width : 1;
    for (char c : raw_line) {
        start_columns.push_back(column);
        // A TAB moves to the next multiple of the width: with width 8, a TAB at column 3 adds 8 -
        // 3 % 8 = 5 and the next character stands at column 8.
        column += c == '\t' ? width - column % width : 1;
    }
    // The extra entry is the column after the last character; the readers look it up when an item
    // runs to the end of the line.
    start_columns.push_back(column);
    end_columns = start_columns;

    position = 0;
    current = 0;
    if (notes.joined && !join_reported_) {
        join_reported_ = true;
        const bool cr_file = input->line_terminator == '\r';
        warning({std::string("Mixed line ends: a line ended by ") + (cr_file ? "LF" : "CR") +
                     " alone was read together with the next one.",
                 std::string("Lines of this file end with ") + (cr_file ? "CR or CR LF." : "LF or CR LF."),
                 location_line(0), "Most recent line: \"" + raw_line + "\"."});
    }
    const std::size_t nul = raw_line.find('\0');
    if (nul != std::string::npos) {
        // A zero byte would end the line for the lexer and hide the rest of it.
        const int nul_column = start_columns[nul] + 1;
        std::string shown;
        for (char c : raw_line) {
            if (c == '\0')
                shown += "<NUL>";
            else
                shown.push_back(c);
        }
        raw_line = shown;
        drop_line();
        error({"The line holds a NUL character (a zero byte) and is not read.", location_line(nul_column),
               "Most recent line: \"" + raw_line + "\"."},
              80);
        return;
    }

    substitute_names();
    current = working_line.empty() ? 0 : working_line[0];
}

// The tables keep one entry because the cursor at position 0 of an empty line still has to have a
// column.
void FileReader::drop_line()
{
    working_line.clear();
    start_columns.assign(1, 0);
    end_columns.assign(1, 0);
    position = 0;
    current = 0;
}

// Column 0 means that no column is named. The description starts with its own space, so none
// follows "the".
std::string FileReader::location_line(int column) const
{
    std::string line = "Problem detected at";
    if (column > 0) line += " column " + std::to_string(column) + " of";
    return line + " line " + std::to_string(line_number) + " of the" + input_description(*input) + ".";
}

std::string input_description(const InFile& file)
{
    return file.full_path.empty() ? std::string(" standard input") : " file \"" + file.full_path + "\"";
}

// Replaces `?name?` by the name's text, pass by pass, so that texts may hold names themselves.
// With A = "?B?" and B = "7", "x=?A?" becomes "x=?B?" and then "x=7". Names that do not refer back
// to themselves nest no deeper than their number, so the pass limit is enough for them; a circular
// definition stops there with a `?name?` left in the line.
void FileReader::substitute_names()
{
    if (names == nullptr || names->empty()) return;
    // A line may grow to this length through substitution, or stay as long as
    // it was read. Names that double at every level would otherwise fill the
    // memory, and cost time in proportion to that.
    const std::size_t limit = raw_line.size() > kMaxSubstitutedLine ? raw_line.size() : kMaxSubstitutedLine;
    // At most as many passes as names, so names defined in terms of each
    // other cannot substitute forever. Each pass copies the line once, with the
    // replacements, into the scratch line: it costs the length it produces.
    const std::size_t passes = names->size();
    bool replaced = true;
    for (std::size_t pass = 0; replaced && pass < passes; ++pass) {
        replaced = false;
        std::string& line = scratch_line_;
        std::vector<int>& starts = scratch_starts_;
        std::vector<int>& ends = scratch_ends_;
        line.clear();
        starts.clear();
        ends.clear();
        std::size_t copied = 0;  // working_line before this was copied
        const auto copy_to = [&](std::size_t stop) {
            line.append(working_line, copied, stop - copied);
            starts.insert(starts.end(), start_columns.begin() + static_cast<std::ptrdiff_t>(copied),
                          start_columns.begin() + static_cast<std::ptrdiff_t>(stop));
            ends.insert(ends.end(), end_columns.begin() + static_cast<std::ptrdiff_t>(copied),
                        end_columns.begin() + static_cast<std::ptrdiff_t>(stop));
            copied = stop;
        };
        std::size_t open = working_line.find('?');
        while (open != std::string::npos) {
            const std::size_t close = working_line.find('?', open + 1);
            if (close == std::string::npos) break;
            std::string& candidate = scratch_name_;
            candidate.assign(working_line, open + 1, close - open - 1);
            // ASCII letters are raised to upper case before the lookup, so `?abc?` and `?ABC?`
            // find the same entry.
            for (char& c : candidate) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            const auto it = names->find(candidate);
            if (it == names->end()) {
                open = close;  // the closing '?' may open the next candidate
                continue;
            }
            const std::string& text = it->second;
            // This is the length the line would have if nothing after this name were replaced: the
            // text built so far, the uncopied part before the name, the replacement and the rest.
            // Testing it before the copy keeps the scratch line within `limit`.
            if (line.size() + (open - copied) + text.size() + (working_line.size() - close - 1) > limit) {
                refuse_substitution(it->first, start_columns[open], limit);
                return;
            }
            // Every character of the replacement shows the columns of the
            // opening and the closing question mark.
            const int start_column = start_columns[open];
            const int end_column = end_columns[close];
            copy_to(open);
            line += text;
            starts.insert(starts.end(), text.size(), start_column);
            ends.insert(ends.end(), text.size(), end_column);
            copied = close + 1;
            replaced = true;
            // Scanning goes on after the replacement: its text is looked at in the next pass.
            open = working_line.find('?', close + 1);
        }
        // Without a replacement the scratch line is incomplete and must not be swapped in;
        // `working_line` is already final.
        if (!replaced) break;
        copy_to(working_line.size());
        starts.push_back(start_columns.back());  // the entry for the position after the line
        ends.push_back(end_columns.back());
        // Text and column tables have to be swapped together, since one index serves all three.
        // Swapping also keeps their storage for the next pass.
        working_line.swap(line);
        start_columns.swap(starts);
        end_columns.swap(ends);
    }
}

void FileReader::refuse_substitution(const std::string& name, int column, std::size_t limit)
{
    std::vector<std::string> lines{"The name \"" + name + "\" defined with \"DEF&\" makes the line longer than " +
                                       std::to_string(limit) + " characters.",
                                   location_line(column + 1), "Most recent line: \"" + raw_line + "\"."};
    // Nothing of the line is read.
    drop_line();
    error(lines, 80);
}

void FileReader::echo_line()
{
    if (output == nullptr || echo == 0 || line_number <= echoed_line) return;
    if (!output->is_active()) return;
    output->skip_lines(0);
    char number[16];
    std::snprintf(number, sizeof number, "%05d", line_number);
    *output << number << ":  " << working_line << '\n';
    echoed_line = line_number;
}

// Returns 1 with a line ready, 0 when the budget is used up and -1 at the end of the input. A
// negative `line_budget` sets no limit, and comment lines do not count against it.
int FileReader::next_line()
{
    if (line_budget == 0) {
        flags |= kNoMoreLines;
        return 0;
    }
    // Each pass reads one line of the file, so the loop ends with the file.
    for (;;) {
        flags = 0;
        skip_rest_of_line();
        if (check_stream() == 0) return -1;
        if (input->prompt != 0 && console != nullptr && console->is_active()) {
            console->skip_lines(0);
            *console << "Enter the next line:\n";
            console->flush();
        }
        // Counted before it is read, so that a message about its substitution names it.
        ++line_number;
        read_line();
        // An empty text is either a blank line or a read that met the end, and the stream's state
        // tells which. A last line without a line end is not empty, so it is still processed; the
        // end is then found at the next call.
        if (raw_line.empty() && check_stream() == 0) return -1;
        echo_line();
        if (!working_line.empty()) {
            const char first = working_line[0];
            // "--" and "==" open a comment line, while a single '-' may be the sign of a number,
            // as in "-5".
            const bool doubled = (first == '-' || first == '=') && raw_line.size() >= 2 && raw_line[1] == first;
            if (char_classes().comment_start.has(first) || doubled) continue;
        }
        if (line_budget > 0) --line_budget;
        return 1;
    }
}

int FileReader::skip_separators(const CharClass& set)
{
    return skip_separators_impl(set, false);
}

// Moves to the next item and returns 1, or 0 at a '/' or a used-up budget, or -1 at the end of
// input. `separator_state` is 0 just after an item, 1 once a separator has been passed and 2 for
// an empty field, which is returned as 1 with `pending` = -1. In "1,,2", after the 1, the first
// comma gives state 1, the second gives the empty field and stays unread, and the next call passes
// it and finds the 2.
int FileReader::skip_separators_impl(const CharClass& set, bool tab_is_item)
{
    const CharClasses& k = char_classes();
    flags = 0;
    // Copies still owed from a repeat such as "3*2.5" are discarded here.
    pending = 0;
    // Each pass of the outer loop consumes a line or returns.
    for (;;) {
        while (current == 0) {
            const int r = next_line();
            if (r <= 0) return r;
            if (separator_state == 0) separator_state = 1;  // a line start separates
            save_point();
        }
        bool item = false;
        while (separator_state <= 1 && current != 0) {
            while (current != 0 && k.blank.has(current) && !(tab_is_item && current == '\t')) advance();
            if (current == 0) break;
            // ';' and '/' are tested before `set`, as they have meanings of their own: ';' drops
            // the rest of the line and reading goes on with the next one, while '/' also ends the
            // read.
            if (current == ';') {
                skip_rest_of_line();
                break;
            }
            if (current == '/') {
                skip_rest_of_line();
                flags |= kSlashEnded;
                return 0;
            }
            if (!set.has(current)) {
                item = true;
                break;
            }
            // A line start counts as a separator, so a comma that opens a line, as in ",5", stands
            // for an empty field before the 5.
            if (current == ',' && separator_state >= 1) {
                separator_state = 2;  // an empty field; the comma is consumed by the next read
                break;
            }
            if (k.field_separator.has(current) && separator_state == 0) separator_state = 1;
            advance();
        }
        if (item && separator_state <= 1) {
            separator_state = 0;
            record_item_columns();
            return 1;
        }
        if (separator_state <= 1) continue;  // end of line: read on as the budget allows
        pending = -1;
        separator_state = 0;
        record_item_columns();
        return 1;
    }
}

// An empty field returns 1 with `out` empty. A token found has at least one character, because the
// characters that end a token are all separators and the skipping did not stop on one.
int FileReader::read_token(std::string& out)
{
    save_point();
    out.clear();
    const int r = skip_separators_impl(char_classes().separator, false);
    if (r <= 0) return r;
    if (pending == 0) {
        const CharClass& end = char_classes().token_end;
        const std::size_t begin = position;
        while (current != 0 && !end.has(current)) advance();
        // The 0-based column of the character after the token equals the 1-based column of the
        // token's last one: "ab" at the line start ends at position 2, column 2.
        token_end_column = start_columns[position];
        out.assign(working_line, begin, position - begin);
    }
    pending = 0;
    return 1;
}

// Expects the cursor on the opening quote. A doubled quote stands for one, so 'it''s' gives it's.
// A text without a closing quote runs to the end of the line.
int FileReader::read_quoted(std::string& out)
{
    const char quote = current;
    advance();
    while (current != 0) {
        if (current == quote) {
            if (position + 1 < working_line.size() && working_line[position + 1] == quote) {
                out.push_back(quote);
                advance();
                advance();
                continue;
            }
            advance();  // the closing quote
            break;
        }
        out.push_back(current);
        advance();
    }
    return 1;
}

// Reads up to the next TAB and leaves that one unread, since it opens the next field; two TABs in
// a row thus give an empty field. A TAB inside double quotes belongs to the text. A field may open
// with a double quote, a single one, or a double followed by a single one. Once a kind of quote is
// closed, later ones of that kind are plain characters.
int FileReader::read_field(std::string& out)
{
    advance();  // the TAB that opens the field
    token_start_column = start_columns[position] + 1;
    bool double_open = false;
    bool single_open = false;
    if (current == '"') {
        double_open = true;
        advance();
        if (current == '\'') {
            single_open = true;
            advance();
        }
    } else if (current == '\'') {
        single_open = true;
        advance();
    }
    while (current != 0 && (current != '\t' || double_open)) {
        const bool opened_quote = (current == '"' && double_open) || (current == '\'' && single_open);
        if (opened_quote) {
            const char quote = current;
            if (position + 1 < working_line.size() && working_line[position + 1] == quote) {
                out.push_back(quote);
                advance();
                advance();
            } else {
                (quote == '"' ? double_open : single_open) = false;
                advance();
            }
            continue;
        }
        out.push_back(current);
        advance();
    }
    token_end_column = end_columns[position];
    return 1;
}

int FileReader::read_word(std::string& out)
{
    save_point();
    out.clear();
    const int r = skip_separators_impl(char_classes().word_separator, true);
    if (r <= 0) return r;
    if (pending == 0) {
        if (current == '"' || current == '\'') {
            read_quoted(out);
            token_end_column = start_columns[position];
        } else if (current == '\t') {
            read_field(out);
        } else {
            // A plain word ends at a blank and nothing else, so "a,b" is one word here although
            // `read_token` would split it.
            const CharClass& blank = char_classes().blank;
            const std::size_t begin = position;
            while (current != 0 && !blank.has(current)) advance();
            out.assign(working_line, begin, position - begin);
            token_end_column = start_columns[position];
        }
    }
    pending = 0;
    return 1;
}

// Leaves a number in `value` and its copies in `pending`: "2.5" gives 1, "3*2.5" gives 3, and "4*"
// gives -4, four empty fields with `value` unchanged. Text that is no number returns 0 with
// `flags` clear, unlike a '/' or a used-up budget, which set a flag.
int FileReader::read_number()
{
    save_point();
    // Copies or empty fields are still owed, so nothing is read. `pending` is not counted down
    // here; the caller has to bring it to 0 to reach the next item.
    if (pending != 0) return 1;
    const int r = skip_separators_impl(char_classes().separator, false);
    if (r <= 0) return r;
    if (pending != 0) return 1;  // an empty field

    const CharClass& end = char_classes().number_end;
    const std::size_t begin = position;
    int stars = 0;
    while (current != 0 && !end.has(current)) {
        if (current == '*') ++stars;
        advance();
    }
    token_end_column = start_columns[position];
    token.assign(working_line, begin, position - begin);

    std::string text = token;
    // Fortran exponents are accepted: "1.5D3" is converted as "1.5e3". `token` keeps the spelling
    // of the input.
    for (char& c : text) {
        if (c == 'd' || c == 'D') c = 'e';
    }
    bool number = false;
    if (stars == 0) {
        number = convert_number(text, value);
        if (number) pending = 1;
    } else if (stars == 1) {
        // n*v: n copies of v; n*: n empty fields; n a positive decimal integer.
        const std::size_t star = text.find('*');
        const std::string count_text = text.substr(0, star);
        const std::string value_text = text.substr(star + 1);
        bool count_ok = !count_text.empty();
        long long n = 0;
        for (std::size_t i = 0; count_ok && i < count_text.size(); ++i) {
            const char c = count_text[i];
            if (i == 0 && c == '+' && count_text.size() > 1) continue;
            if (c < '0' || c > '9') {
                count_ok = false;
                break;
            }
            n = n * 10 + (c - '0');
            // Stops at the first digit that takes the count past `INT_MAX`, before `n` itself
            // could overflow, so the casts to `int` below keep the value.
            if (n > INT_MAX) count_ok = false;
        }
        if (count_ok && n > 0) {
            if (value_text.empty()) {
                pending = -static_cast<int>(n);
                number = true;
            } else if (convert_number(value_text, value)) {
                pending = static_cast<int>(n);
                number = true;
            }
        }
    }
    // The cursor goes back in front of the item, so the caller can read the same text again with
    // `read_word` or `read_token`; `token` still holds the refused text.
    if (!number) {
        pending = 0;
        push_back();
        return 0;
    }
    return 1;
}

}  // namespace torquinal
