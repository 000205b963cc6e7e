/*
 * Drives the interpreter with a small context, TestOwner, whose commands are registered in tables
 * apart from the program's. Interpreting a deck looks each word up in the context, makes the
 * matching command, lets its parse take arguments from the reader, and stores it in commands
 * unless the context is immediate. ITEM is known only inside BLOCK, which allows nesting and the
 * return to the enclosing context to be tested. The data structs carry the parsed value and the
 * call counts that the tests inspect.
 */
#include "command/key_user.h"

#include <gtest/gtest.h>

#include "base/missing.h"
#include "support/deck.h"

namespace torquinal {

// A small context of its own, so the tests register nothing in the program's tables.
struct TestOwner : virtual Key_User {
    CmdKey* find_keyword(const std::string& word) override { return keyword_table().find_as<CmdKey>(word); }
    static KeywordTable& keyword_table()
    {
        // A local static is built at first use, so the keys registered during start-up find the
        // table ready whatever the order of initialisation.
        static KeywordTable table;
        return table;
    }
    static void register_keyword(CmdKey* key) { keyword_table().insert(key); }
};

struct Value_Data {
    double value = kMissing;
    int resets = 0;
    int executions = 0;
};
struct Block_Data {};
struct Item_Data {};

// These specialisations must stand before the registrations below, which may otherwise instantiate
// the general versions first.
template <>
void UserCmd<TestOwner, Value_Data>::parse(Reader& in, const std::string&)
{
    in.read_double(value);
}
template <>
void UserCmd<TestOwner, Value_Data>::reset(Writer& out)
{
    ++resets;
    Command::reset(out);
}
template <>
void UserCmd<TestOwner, Value_Data>::execute(Writer&)
{
    ++executions;
}
template <>
void UserCmd<TestOwner, Block_Data>::parse(Reader& in, const std::string& word)
{
    // The copy is needed because read_block may not be given the const argument.
    std::string w = word;
    // An immediate context keeps no commands; the tests count the ITEMs, so the block has to store
    // them.
    immediate = false;
    read_block(in, w, true);
}
template <>
void UserCmd<UserCmd<TestOwner, Block_Data>, Item_Data>::parse(Reader&, const std::string&)
{
}

namespace {

const RegisterKey<TestOwner, Value_Data> value_key{"VAL&"};
const RegisterKey<TestOwner, Block_Data> block_key{"BLOCK"};
// The owner type is the BLOCK command itself, which puts ITEM in that command's table and not in
// TestOwner's.
const RegisterKey<UserCmd<TestOwner, Block_Data>, Item_Data> item_key{"ITEM"};

using testing::DeckRun;
using ValueCmd = UserCmd<TestOwner, Value_Data>;

struct Interpreted {
    explicit Interpreted(const std::string& deck, bool immediate = false) : run(deck)
    {
        // Must be set before interpret, which decides by it whether commands are kept.
        owner.immediate = immediate;
        owner.interpret(*run.reader);
    }
    DeckRun run;
    TestOwner owner;
};

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(Interpreter, stores_commands_in_input_order_with_their_location)
{
    Interpreted x("VAL 1\n  value 2\n");
    ASSERT_EQ(x.owner.commands.size(), 2u);
    auto* second = dynamic_cast<ValueCmd*>(x.owner.commands[1].get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, 2.0);
    EXPECT_EQ(second->owner, &x.owner);
    EXPECT_EQ(second->line, 2);
    // Columns count from 1, so two leading blanks put the word at 3. The location text quotes the
    // word as typed, not the registered "VAL&".
    EXPECT_EQ(second->column, 3);
    EXPECT_EQ(second->location(), "Problem for keyword \"value\" (line 2, column 3, standard input).");
    second->file = "/data/in.dat";
    EXPECT_EQ(second->location(), "Problem for keyword \"value\" (line 2, column 3, file \"/data/in.dat\").");
}

TEST(Interpreter, immediate_context_keeps_no_commands)
{
    Interpreted x("VAL 1 VAL 2\n", true);
    EXPECT_TRUE(x.owner.commands.empty());
}

TEST(Interpreter, unknown_word_is_one_error_and_its_numbers_are_skipped)
{
    Interpreted x("FOO 1 2\n3, ,4*5 / x\n 6\nVAL 7\n");
    // One error stands for FOO and all that follows it up to VAL: numbers, empty fields, the
    // repeat form 4*5 and even the x behind the slash, over three lines.
    EXPECT_EQ(x.run.counters.errors, 1);
    EXPECT_EQ(count(x.run.output(), "not recognized"), 1);
    EXPECT_NE(x.run.output().find("######  ERROR: Keyword \"FOO\" not recognized in current context  ######\n"
                                  "Problem detected at column 1 of line 1 of the standard input.\n"
                                  "Most recent line: \"FOO 1 2\".\n"),
              std::string::npos)
        << x.run.output();
    ASSERT_EQ(x.owner.commands.size(), 1u);
    EXPECT_EQ(dynamic_cast<ValueCmd&>(*x.owner.commands[0]).value, 7.0);
}

TEST(Interpreter, unknown_word_followed_by_a_word_and_empty_tokens)
{
    Interpreted x("FOO VAL 3\n,,\n");
    EXPECT_EQ(x.owner.commands.size(), 1u);
    // FOO is one error and the line of bare commas is the other, reported with an empty name. VAL
    // is not skipped with FOO, because it is a word and no number.
    EXPECT_EQ(x.run.counters.errors, 2);
    EXPECT_NE(x.run.output().find("Keyword \"\" not recognized"), std::string::npos);
}

TEST(Interpreter, top_level_end_is_silent_and_general_directives_are_stored)
{
    Interpreted x("END\nVAL 1\nEND\n");
    EXPECT_EQ(x.run.counters.errors, 0);
    // END does not stop reading at the top level: VAL behind it is stored, and so are both ENDs.
    EXPECT_EQ(x.owner.commands.size(), 3u);
}

TEST(Interpreter, reset_and_execute_forward_to_sub_commands)
{
    Interpreted x("BLOCK ITEM ITEM END VAL 1\n");
    ASSERT_EQ(x.owner.commands.size(), 2u);
    // The END that closes the block is not stored among its commands, and VAL after it belongs to
    // the owner again.
    EXPECT_EQ(x.owner.commands[0]->commands.size(), 2u);
    for (auto& c : x.owner.commands) c->reset(x.run.writer);
    for (auto& c : x.owner.commands) c->execute(x.run.writer);
    auto& value = dynamic_cast<ValueCmd&>(*x.owner.commands[1]);
    EXPECT_EQ(value.resets, 1);
    EXPECT_EQ(value.executions, 1);
}

TEST(Interpreter, unknown_word_ends_a_block_and_is_read_by_the_enclosing_context)
{
    Interpreted x("BLOCK ITEM VAL 2\n");
    ASSERT_EQ(x.owner.commands.size(), 2u);
    // BLOCK does not know VAL, so the block closes without an END and the word is handed to the
    // owner, with no error from either.
    EXPECT_EQ(x.owner.commands[0]->commands.size(), 1u);
    EXPECT_EQ(x.run.counters.errors, 0);
}

TEST(ReadSwitch, on_off_words_and_others)
{
    struct Case {
        const char* deck;
        bool start;
        bool expected;
        int result;
    };
    // A result of 0 means no switch was found, and the value must then keep its start. The last
    // two cases show that the next line and text behind a slash are not looked at.
    const Case cases[] = {
        {"ON", false, true, 1},  {"yes", false, true, 1}, {"T", false, true, 1},   {"true", false, true, 1},
        {"OFF", true, false, 1}, {"NONE", true, false, 1}, {"n", true, false, 1}, {"False", true, false, 1},
        {"MAYBE", true, true, 0}, {"", true, true, 0},     {"\nON", false, false, 0}, {"/ ON", false, false, 0},
    };
    for (const Case& c : cases) {
        // The switch follows its keyword on the keyword's line.
        DeckRun run(std::string("ECHO ") + c.deck);
        Key_User context;
        bool value = c.start;
        std::string word;
        ASSERT_EQ(run.reader->read_token(word), 1);
        // Zero and negative results are folded together, as both mean that no switch was read.
        EXPECT_EQ(context.read_switch(*run.reader, word, value) > 0 ? 1 : 0, c.result) << c.deck;
        EXPECT_EQ(value, c.expected) << c.deck;
    }
}

TEST(ReadOption, only_the_current_line)
{
    DeckRun run("BLOCK VAL 1 ITEM\nVAL 2\n");
    TestOwner owner;
    owner.immediate = false;
    std::string word;
    ASSERT_EQ(run.reader->read_token(word), 1);
    EXPECT_EQ(owner.read_option(*run.reader, word), 1);
    // A word that is refused must stay unread, which the read_token call below proves by getting
    // ITEM.
    EXPECT_EQ(owner.read_option(*run.reader, word), 0);  // ITEM is not this context's
    std::string token;
    EXPECT_EQ(run.reader->read_token(token), 1);
    EXPECT_EQ(token, "ITEM");
    EXPECT_EQ(owner.read_option(*run.reader, word), 0);  // VAL 2 stands on the next line
    // Only VAL 1 was stored; VAL 2 is left for whoever reads the next line.
    EXPECT_EQ(owner.commands.size(), 1u);
}

}  // namespace
}  // namespace torquinal
