/*
 * Reads tokens, words and numbers across a stack of nested input files as if they were one stream.
 * Each stack entry pairs a file with its own lexer, and lexer_ points to the top one. When that
 * lexer reports its end, the read methods call pop_include and try again in the including file, so
 * -1 reaches the caller only at the end of the primary input. The line allowance moves with the
 * reading position from file to file. Numbers are range-checked here, and messages take their
 * location from the current lexer.
 */
#include "io/reader.h"

#include <cmath>

#include "io/file.h"
#include "io/text_format.h"

namespace torquinal {

namespace {

// A number as typed, with as many significant digits as its text had characters.
std::string typed_number(double value, std::size_t characters)
{
    // Sign, point and exponent count as characters too, so "12.5" gets 4 digits where 3 would do.
    // The upper limit of 17 is enough to tell any two doubles apart, and the lower limit covers an
    // empty text.
    const int digits = characters < 1 ? 1 : (characters > 17 ? 17 : static_cast<int>(characters));
    return format_general(value, digits);
}

std::string integer_text(double value)
{
    // Formatting the double directly also works beyond the int range, as for 3000000000.
    return format_fixed(value, 0);
}

}  // namespace

Reader::Reader(const Writer& run_writer, InFile& primary) : Writer(run_writer)
{
    includes_ = std::make_unique<Include>();
    includes_->input = &primary;
    // The lexers share this table by pointer, so a name defined in an included file still holds
    // after the return to the including one.
    includes_->lexer = std::make_unique<FileReader>(primary, run_writer, &names);
    lexer_ = includes_->lexer.get();
    const FileIdentity id = primary.identity();
    if (id.exists) {
        includes_->known = true;
        includes_->key = FileKey(id.device, id.inode);
        reading_.insert(includes_->key);
        inputs_read_.add(id);
    }
    if (primary.is_open()) write_note(message_list, "Now reading" + input_description() + ".");
}

Reader::~Reader()
{
    // Unwind the include stack iteratively rather than through nested destructors.
    while (includes_ && includes_->below) {
        std::unique_ptr<Include> below = std::move(includes_->below);
        includes_ = std::move(below);
    }
}

std::string Reader::input_description() const
{
    return torquinal::input_description(*includes_->input);
}

int Reader::read_token(std::string& out)
{
    // Each retry either leaves an included file or consumes a line ended by '/'.
    for (;;) {
        const int r = lexer_->read_token(out);
        if (r < 0) {
            if (pop_include()) continue;
            return -1;
        }
        if (r == 0) {
            // A 0 without kNoMoreLines means that a '/' ended the line's data, so reading goes on;
            // with the flag the allowance is used up and the caller must be told.
            if ((lexer_->flags & FileReader::kNoMoreLines) == 0) continue;
            return 0;
        }
        recent_word = out;
        return 1;
    }
}

int Reader::read_word(std::string& out)
{
    for (;;) {
        const int r = lexer_->read_word(out);
        // Only the end of a file is retried here; unlike in read_token, a 0 caused by '/' goes to
        // the caller.
        if (r < 0 && pop_include()) continue;
        return r;
    }
}

int Reader::read_word_on_line(std::string& word)
{
    // Allowance 0 forbids a new line but not leaving an ended include: pop_include takes the 0
    // along, and the guard then restores the old allowance on the lexer that is current by that
    // time.
    const LineAllowance this_line_only(*this, 0);
    const int r = read_word(word);
    if (r != 1) word.clear();
    return r;
}

std::string Reader::word_on_line()
{
    std::string word;
    read_word_on_line(word);
    return word;
}

void Reader::push_back()
{
    lexer_->push_back();
}

int Reader::read_double(double& value, double min, double max)
{
    const double old = value;
    for (;;) {
        const int r = lexer_->read_number();
        if (r == 0) {
            // With no flag set, neither the end, the allowance nor a '/' explains the 0, so the
            // item itself was no number.
            if (lexer_->flags == 0) lexer_->flags |= FileReader::kNotNumber;
            return 0;
        }
        if (r < 0) {
            if (pop_include()) continue;
            return -1;
        }
        break;
    }
    // Fetched only after the loop, because pop_include may have destroyed the lexer that was
    // current on entry.
    FileReader& lx = *lexer_;
    // One call uses up one copy or one empty field. For 3*2.5, pending goes 3, 2, 1, 0 over three
    // calls; two empty fields go from -2 to 0 and leave the value alone.
    if (lx.pending < 0) {
        ++lx.pending;  // an empty field keeps the value
    } else {
        value = lx.value;
        --lx.pending;
    }
    // Only a changed value is checked against the range.
    if (value != old || std::isnan(value) || std::isnan(old)) {
        const double typed = value;
        // With max 10 and a typed 12.5, value becomes 10 and the warning says "too large", since
        // typed is above the result.
        if (value < min) value = min;
        else if (value > max) value = max;
        if (value != typed) {
            std::vector<std::string> lines;
            lines.push_back(std::string("Input value too ") + (typed > value ? "large." : "small."));
            for (std::string& line : location(3, true)) lines.push_back(std::move(line));
            lines.push_back("The input value " + typed_number(typed, lx.token.size()) + " was replaced by " +
                            format_general(value, 16) + ".");
            warning(lines);
        }
    }
    return 1;
}

bool Reader::skip_copies_of(double value)
{
    // The lexer keeps the number as typed, not as clamped by read_double, so the caller's value
    // must equal the typed one. With 999999 copies left, pending drops to 1. The test for at most
    // 1 also turns away empty fields, which are counted below zero.
    FileReader& lx = *lexer_;
    if (lx.pending <= 1 || lx.value != value) return false;
    lx.pending = 1;
    return true;
}

int Reader::read_int(int& value, int min, int max)
{
    double d = value;
    // Reads without limits, so that truncation comes first and the range is applied to the whole
    // number below. With max 5, an input of 7.9 gives two warnings: truncated to 7, then replaced
    // by 5.
    const int r = read_double(d, -DBL_MAX, DBL_MAX);
    if (r != 1) return r;
    // An empty field or an unchanged number ends here, so a preset value outside the range stays
    // without a warning.
    if (d == static_cast<double>(value)) return 1;

    const double truncated = std::trunc(d);
    if (truncated != d) {
        std::vector<std::string> lines{"Integer expected, but floating-point number found."};
        for (std::string& line : location(3, true)) lines.push_back(std::move(line));
        lines.push_back("The value " + typed_number(d, lexer_->token.size()) + " was truncated to " +
                        integer_text(truncated) + ".");
        warning(lines);
    }
    // Clamp as a double, so a value beyond the int range never reaches the
    // conversion.
    int result = 0;
    if (truncated < static_cast<double>(min)) result = min;
    else if (truncated > static_cast<double>(max)) result = max;
    else result = static_cast<int>(truncated);
    if (static_cast<double>(result) != truncated) {
        std::vector<std::string> lines;
        lines.push_back(std::string("Input value too ") + (truncated > result ? "large." : "small."));
        for (std::string& line : location(3, true)) lines.push_back(std::move(line));
        lines.push_back("The input value " + integer_text(truncated) + " was replaced by " +
                        std::to_string(result) + ".");
        value = result;
        warning(lines);
        return 1;
    }
    value = result;
    return 1;
}

std::vector<std::string> Reader::location(int n, bool with_column) const
{
    return location(place(), n, with_column);
}

std::vector<std::string> Reader::location(const InputPlace& at, int n, bool with_column) const
{
    std::vector<std::string> lines;
    std::string first = "Problem detected at";
    if (with_column) first += " column " + std::to_string(at.column) + " of";
    // The description starts with its own blank, so none follows "the".
    first += " line " + std::to_string(at.line) + " of the" + at.description + ".";
    lines.push_back(std::move(first));
    if (n >= 2) lines.push_back("Most recent line: \"" + at.raw_line + "\".");
    if (n >= 3) lines.push_back("Most recent word: \"" + recent_word + "\".");
    return lines;
}

InputPlace Reader::place() const
{
    return InputPlace{input_description(), lexer_->line_number, lexer_->token_start_column, lexer_->raw_line};
}

void Reader::unknown_keyword(const std::string& word)
{
    std::vector<std::string> lines{"Keyword \"" + word + "\" not recognized in current context."};
    for (std::string& line : location(2, true)) lines.push_back(std::move(line));
    error(lines, 80);
}

void Reader::input_error(const std::string& text)
{
    input_error(text, place());
}

void Reader::input_error(const std::string& text, const InputPlace& at)
{
    std::vector<std::string> lines{text};
    for (std::string& line : location(at, 3, true)) lines.push_back(std::move(line));
    error(lines, 80);
}

void Reader::include_error(const std::string& text, int budget)
{
    // include_file has lifted the allowance by now; it is put back before the fatal error leaves
    // this method.
    lexer_->line_budget = budget;
    std::vector<std::string> lines{text};
    for (std::string& line : location(3, true)) lines.push_back(std::move(line));
    fatal_error(lines);
}

bool Reader::include_file(const std::string& path)
{
    FileReader& including = *lexer_;
    const int budget = including.line_budget;
    // The allowance is taken from the including lexer and given to the included one further down;
    // pop_include brings back what is left of it.
    including.line_budget = -1;
    const int tabs = including.tab_width;
    const int echo = including.echo;
    if (echo != 0) including.echo_line();

    // Only a regular file is opened: a device such as /dev/zero would be read
    // without end, and opening a pipe waits for a writer that may never come.
    const File named(path, static_cast<const File&>(*includes_->input));
    // The identity is taken from the path resolved against the current file, so a link or another
    // spelling of the same file is recognized in the checks below.
    const FileIdentity id = identify_file(named.open_path());
    if (!id.exists || !id.regular) include_error("Could not open file \"" + path + "\".", budget);
    // Tested before the new entry is counted: at depth 99 one more include is accepted, at 100 it
    // is refused.
    if (depth_ >= kMaxIncludeDepth) {
        include_error("Include of file \"" + path + "\" nested deeper than " + std::to_string(kMaxIncludeDepth) +
                          " levels.",
                      budget);
    }
    // A file that includes itself, directly or through others, would be read
    // without end until no file could be opened any more.
    const FileKey key(id.device, id.inode);
    if (reading_.count(key) != 0) include_error("Recursive include of file \"" + path + "\".", budget);
    // A file that the run writes is not read: what it held is kept as it was (the
    // output meant for it is dropped), and reading it would read a file that the
    // run replaces when it ends.
    if (keep_if_open_for_output(id)) {
        // Reading goes on in the same file after this error, so its allowance must be restored
        // first.
        including.line_budget = budget;
        input_error("The file \"" + path + "\" is written by this run and is not included.");
        return false;
    }

    auto entry = std::make_unique<Include>();
    entry->owned_input = std::make_unique<InFile>(path, static_cast<const File&>(*includes_->input));
    if (!entry->owned_input->is_open()) include_error("Could not open file \"" + path + "\".", budget);
    entry->known = true;
    entry->key = key;
    reading_.insert(key);
    inputs_read_.add(id);
    entry->input = entry->owned_input.get();
    entry->lexer = std::make_unique<FileReader>(*entry->input, static_cast<const Writer&>(*this), &names);
    // From here until the next statement includes_ is null, so whatever needs the including file,
    // such as resolving the path, has to come before.
    entry->below = std::move(includes_);
    includes_ = std::move(entry);
    lexer_ = includes_->lexer.get();
    ++depth_;
    write_note(message_list, "Now including" + input_description() + ".");

    lexer_->line_budget = budget;
    lexer_->tab_width = tabs < 1 ? 1 : tabs;
    lexer_->echo = echo;
    if (echo != 0) lexer_->echo_line();
    return true;
}

bool Reader::pop_include()
{
    const int budget = lexer_->line_budget;
    lexer_->line_budget = -1;
    bool left = false;
    if (includes_->below) {
        // Once left, the file may be included again; only a file still on the stack counts as
        // recursive.
        if (includes_->known) reading_.erase(includes_->key);
        std::unique_ptr<Include> below = std::move(includes_->below);
        // Destroys the entry just left together with its lexer, so references obtained earlier
        // from lexer() or current_input() no longer hold.
        includes_ = std::move(below);
        lexer_ = includes_->lexer.get();
        --depth_;
        write_note(message_list, "Now returning to" + input_description() + ".");
        left = true;
    }
    lexer_->line_budget = budget;
    return left;
}

void Reader::define_name(const std::string& name, const std::string& text)
{
    // Definitions of "abc" and "ABC" share one entry, and the later text wins; the text keeps its
    // case.
    names[upper_case(name)] = text;
}

// ---------------------------------------------------------------------------

LineAllowance::LineAllowance(Reader& in) : in_(in), saved_(in.lexer().line_budget) {}

// Delegating saves the old allowance before the body overwrites it.
LineAllowance::LineAllowance(Reader& in, int lines) : LineAllowance(in)
{
    in.lexer().line_budget = lines;
}

LineAllowance::~LineAllowance()
{
    // The lexer is asked for anew, because an include may have been opened or left during the
    // guard's lifetime.
    in_.lexer().line_budget = saved_;
}

}  // namespace torquinal
