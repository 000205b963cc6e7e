#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/ptr_to.h"
#include "command/keyword.h"

namespace torquinal {

class Command;
class Reader;
class Writer;

/// A command context: anything that owns keywords and stored commands (the
/// laboratory, the report context, a characterisation, every command that
/// reads sub-keywords). Virtual base of every such class.
class Key_User {
public:
    Key_User();
    Key_User(const Key_User&) = delete;
    Key_User& operator=(const Key_User&) = delete;
    /// Releases every stored command, in list order.
    virtual ~Key_User();

    /// The keyword of this context's own tables that accepts `word`, or null.
    /// The base searches only the general table (the directives).
    virtual CmdKey* find_keyword(const std::string& word);

    /// Reads the whole input: every word is looked up in this context, then in
    /// the general table; an unknown word is reported and the numbers after it
    /// are skipped. Returns at the end of the primary input.
    virtual void interpret(Reader& in);

    /// Reads sub-keywords of this context over any number of lines until "END"
    /// (consumed; returns 0). With `accept_general` the general directives act
    /// too. Any other word is pushed back and ends the block (returns 0).
    /// Returns the negative end-of-input result at the end of the primary input.
    virtual int read_block(Reader& in, std::string& word, bool accept_general);

    /// Reads one optional sub-keyword of this context on the current line:
    /// >0 when one was found and its command created, 0 when none (a word that
    /// is not one is pushed back), <0 at the end of the primary input.
    virtual int read_option(Reader& in, std::string& word);

    /// Reads one optional on/off word on the current line: "ON", "Y", "YES",
    /// "T", "TRUE" set `value`, "OFF", "N", "NO&", "F", "FALSE" clear it
    /// (returns >0). Any other word is pushed back, `value` kept, returns 0.
    virtual int read_switch(Reader& in, std::string& word, bool& value);
    /// read_switch for a switch that is on unless the word turns it off.
    bool read_on_off(Reader& in);

    /// The general table: the directives "END", "EOF", "INCL&", "CD", "ECHO",
    /// "TABS", "DEF&".
    static KeywordTable& keyword_table();
    static void register_keyword(CmdKey* key);

    /// The stored commands in creation order; the context owns them.
    std::vector<PtrTo<Command>> commands;
    /// While set, commands created in this context are parsed and then dropped.
    bool immediate = true;
};

/// The stored form of one keyword of the input with its input location.
class Command : public virtual Key_User {
public:
    Command();
    ~Command() override;

    /// Reads the command's arguments; every command class provides it.
    virtual void parse(Reader& in, const std::string& word) = 0;
    /// Prepares the command for the next evaluation; the base forwards to the sub-commands.
    virtual void reset(Writer& out);
    /// Runs the command; the base forwards to the sub-commands.
    virtual void execute(Writer& out);

    /// "Problem for keyword \"K\" (line L, column C, file \"F\")." or, for
    /// standard input, "... (line L, column C, standard input).".
    std::string location() const;

    /// Takes the keyword as typed and the reader's current file, line and column.
    void set_location(const Reader& in, const std::string& word);

    std::string keyword;  // as typed
    std::string file;     // full path; empty for standard input
    int line = 0;
    int column = 0;
};

[[noreturn]] void throw_wrong_owner(const std::string& word);

/// The parse of a command that is a block of sub-commands: reads them until "END", the general
/// directives acting inside. In an immediate context the command still keeps its sub-commands,
/// then resets and executes at once.
void parse_command_block(Command& command, Reader& in);

/// Stores a new command in `owner` (unless that context is immediate), gives it
/// the owner's immediate flag and lets it parse; the caller's handle is the
/// only one left when the command was not stored.
void adopt_command(Reader& in, const std::string& word, Key_User& owner, const PtrTo<Command>& handle);

/// The stored command of one keyword: a `Command` holding the fresh data record
/// `Data`, bound to its owner. `parse`, `reset` and `execute` are specialised
/// per command in its family file; the primary `parse` is left undefined so a
/// command without one fails at link time. Sub-commands nest: the owner of a
/// sub-keyword is the parent's `UserCmd`.
template <class Owner, class Data>
class UserCmd : public Command, public Data {
public:
    UserCmd() = default;

    void parse(Reader& in, const std::string& word) override;
    void reset(Writer& out) override;
    void execute(Writer& out) override;

    /// Searches only this command class's own sub-keyword table.
    CmdKey* find_keyword(const std::string& word) override
    {
        return keyword_table().template find_as<CmdKey>(word);
    }

    /// The class's own sub-keyword table (empty for commands without sub-keywords).
    static KeywordTable& keyword_table()
    {
        static KeywordTable table;
        return table;
    }
    static void register_keyword(CmdKey* key) { keyword_table().insert(key); }

    Owner* owner = nullptr;
};

template <class Owner, class Data>
void UserCmd<Owner, Data>::reset(Writer& out)
{
    Command::reset(out);
}

template <class Owner, class Data>
void UserCmd<Owner, Data>::execute(Writer& out)
{
    Command::execute(out);
}

/// The registration of one command keyword in the table of `Owner`. Its
/// `create_command` builds a `UserCmd<Owner, Data>`, stores it in the owner
/// context and lets it parse.
template <class Owner, class Data>
class UserKey : public CmdKey, public Data {
public:
    UserKey(std::initializer_list<const char*> spellings) : CmdKey(spellings) {}
    explicit UserKey(const char* const* spellings) : CmdKey(spellings) {}

    void create_command(Reader& in, const std::string& word, Key_User& owner) override
    {
        Owner* typed_owner = dynamic_cast<Owner*>(&owner);
        if (typed_owner == nullptr) throw_wrong_owner(word);
        auto* command = new UserCmd<Owner, Data>();
        const PtrTo<Command> handle = DynPtr<Command>(command);
        command->set_location(in, word);
        command->owner = typed_owner;
        adopt_command(in, word, owner, handle);
    }
};

/// Registers one command keyword at static initialisation:
///   const RegisterKey<EOSLab, Flash_Data> flash_key{"FLASH"};
/// The owner's table is a function-local static, so the order in which
/// translation units initialise does not matter.
template <class Owner, class Data>
struct RegisterKey {
    RegisterKey(std::initializer_list<const char*> spellings)
        : key(new UserKey<Owner, Data>(spellings))
    {
        Owner::register_keyword(key);
    }
    UserKey<Owner, Data>* key;
};

}  // namespace torquinal
