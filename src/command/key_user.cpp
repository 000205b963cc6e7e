/*
 * Turns the words of the input into commands and runs the stored ones. A reading loop looks each
 * word up in a context's keyword table; the key found builds a command, and adopt_command stores
 * it, passes on the immediate flag and lets it parse. That parse may read further words through
 * the same loops, with the command as the new context, so blocks nest. Reset and execute later
 * walk the resulting tree. A word that a block or option does not know is pushed back for the
 * caller.
 */
#include "command/key_user.h"

#include "io/file.h"
#include "io/reader.h"
#include "io/writer.h"

namespace torquinal {

Key_User::Key_User() = default;

Key_User::~Key_User()
{
    // Released one by one because the order in which a vector destroys its elements is not
    // specified.
    for (PtrTo<Command>& command : commands) command.release();
    commands.clear();
}

KeywordTable& Key_User::keyword_table()
{
    // Built on first use, so keys registered during static initialisation of other source files
    // find a live table.
    static KeywordTable table;
    return table;
}

void Key_User::register_keyword(CmdKey* key)
{
    keyword_table().insert(key);
}

CmdKey* Key_User::find_keyword(const std::string& word)
{
    return keyword_table().find_as<CmdKey>(word);
}

void Key_User::interpret(Reader& in)
{
    std::string token;
    // Every pass consumes input; the loop ends at the end of the primary input.
    for (;;) {
        in.lexer().line_budget = -1;
        const int r = in.read_token(token);
        if (r < 0) return;
        if (r == 0) continue;
        in.recent_word = token;
        if (CmdKey* key = find_keyword(token)) {
            key->create_command(in, token, *this);
            continue;
        }
        // The context's own table was searched first, so its keyword hides a general one of the
        // same spelling.
        if (CmdKey* key = keyword_table().find_as<CmdKey>(token)) {
            key->create_command(in, token, *this);
            continue;
        }
        in.unknown_keyword(token);
        // Skip the numbers that belonged to the unknown word, across lines,
        // '/' and included-file ends; the next non-number is a keyword again.
        for (;;) {
            FileReader& lexer = in.lexer();
            lexer.line_budget = -1;
            const int n = lexer.read_number();
            if (n > 0) {
                lexer.pending = 0;  // a repeat count is one field
                continue;
            }
            if (n < 0) {
                // At the end of the primary input nothing is left to pop; the outer loop's next
                // read then returns.
                if (in.pop_include()) continue;
                break;
            }
            if ((lexer.flags & FileReader::kSlashEnded) != 0) continue;
            break;
        }
    }
}

int Key_User::read_block(Reader& in, std::string& word, bool accept_general)
{
    for (;;) {
        in.lexer().line_budget = -1;
        const int r = in.read_token(word);
        if (r < 0) return r;
        if (r == 0) continue;
        if (CmdKey* key = find_keyword(word)) {
            key->create_command(in, word, *this);
            continue;
        }
        // Tested before the general table, where "END" is a directive that does nothing and would
        // not end the block.
        if (compare_no_case(word, "END") == 0) return 0;
        if (accept_general) {
            if (CmdKey* key = keyword_table().find_as<CmdKey>(word)) {
                key->create_command(in, word, *this);
                continue;
            }
        }
        in.push_back();
        return 0;
    }
}

void parse_command_block(Command& command, Reader& in)
{
    const bool was_immediate = command.immediate;
    // With the flag clear, adopt_command stores the sub-commands; otherwise they would be dropped
    // and the execute below would find none. Nested blocks inherit the cleared flag, so they wait
    // for the outermost one to run them.
    command.immediate = false;
    std::string word;
    command.read_block(in, word, true);
    if (was_immediate) {
        command.reset(in);
        command.execute(in);
    }
}

int Key_User::read_option(Reader& in, std::string& word)
{
    const LineAllowance this_line_only(in, 0);
    int result = 0;
    const int r = in.read_token(word);
    if (r > 0) {
        if (CmdKey* key = find_keyword(word)) {
            key->create_command(in, word, *this);
            result = 1;
        } else {
            in.push_back();
        }
    } else if (r < 0) {
        result = r;
    }
    return result;
}

bool Key_User::read_on_off(Reader& in)
{
    // Stays true when the line has no word or a word that is no switch.
    bool on = true;
    std::string word;
    read_switch(in, word, on);
    return on;
}

int Key_User::read_switch(Reader& in, std::string& word, bool& value)
{
    static const char* const on_words[] = {"ON", "Y", "YES", "T", "TRUE"};
    static const char* const off_words[] = {"OFF", "N", "NO&", "F", "FALSE"};
    const LineAllowance this_line_only(in, 0);
    int result = 0;
    const int r = in.read_token(word);
    if (r > 0) {
        bool found = false;
        for (const char* on : on_words) {
            if (!found && keyword_compare(on, word.c_str()) == 0) {
                value = true;
                found = true;
            }
        }
        for (const char* off : off_words) {
            if (!found && keyword_compare(off, word.c_str()) == 0) {
                value = false;
                found = true;
            }
        }
        if (found) result = 1;
        else in.push_back();
    } else if (r < 0) {
        result = r;
    }
    return result;
}

// ---------------------------------------------------------------------------

Command::Command() = default;

Command::~Command() = default;

void Command::reset(Writer& out)
{
    // The index and the size read on each pass stay valid if the list grows meanwhile.
    for (std::size_t i = 0; i < commands.size(); ++i) commands[i]->reset(out);
}

void Command::execute(Writer& out)
{
    for (std::size_t i = 0; i < commands.size(); ++i) commands[i]->execute(out);
}

std::string Command::location() const
{
    std::string text = "Problem for keyword \"" + keyword + "\" (line " + std::to_string(line) + ", column " +
                       std::to_string(column);
    text += file.empty() ? std::string(", standard input).") : ", file \"" + file + "\").";
    return text;
}

void Command::set_location(const Reader& in, const std::string& word)
{
    // Must run before the command parses, because reading its arguments moves the reader's
    // position on.
    keyword = word;
    file = in.current_input().full_path;
    line = in.lexer().line_number;
    column = in.lexer().token_start_column;
}

void throw_wrong_owner(const std::string& word)
{
    throw LogicError("keyword \"" + word + "\" used in a context of another kind");
}

void adopt_command(Reader& in, const std::string& word, Key_User& owner, const PtrTo<Command>& handle)
{
    if (!owner.immediate) owner.commands.push_back(handle);
    // Set before parse, since parse_command_block decides by this flag whether to execute at once.
    handle->immediate = owner.immediate;
    handle->parse(in, word);
}

}  // namespace torquinal
