/*
 * Runs short decks through the input reader and compares what comes back: tokens, quoted words,
 * numbers, columns, and the messages given for bad input. A DeckRun supplies the deck as an input
 * stream and keeps the output and the counters. Tests call either its reader, whose read_token
 * goes on to the next line after a slash, or the lexer inside it, which reports the slash as 0.
 * Both work on the same position in the deck, so the order of calls within a test matters. The
 * replacement of names between question marks is compared with a plain in-place model on random
 * lines.
 */
#include "io/file_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "io/text_format.h"
#include "support/deck.h"

namespace torquinal {
namespace {

using testing::DeckRun;

// Every token of a deck as the reader sees it ("<>" for an empty field),
// with '/' ending only its line.
std::string tokens_of(DeckRun& run)
{
    std::string out;
    std::string token;
    // A result of 1 means a token was read, and any other result ends the loop. The guard stops at
    // 1000 tokens, so a reader that never reaches the end fails the comparison instead of hanging
    // the test.
    for (int guard = 0; guard < 1000 && run.reader->read_token(token) == 1; ++guard) {
        out += (token.empty() ? std::string("<>") : token) + "|";
    }
    return out;
}

std::string tokens(const std::string& deck)
{
    DeckRun run(deck);
    return tokens_of(run);
}

struct TokenCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    const char* deck;
    const char* expected;
};

// An empty field needs a comma with no value before it: ",1" starts with one, while "1," at a line
// end adds none. Comment marks count only at the very start of a line, so " -- y" with a leading
// blank gives the tokens "--" and "y".
const TokenCase kTokenCases[] = {
    {"plain", "FLASH 80 C\n", "FLASH|80|C|"},
    {"kept_punctuation", "MW/SG C7+ 1.5D3 3*0.25 a_b ~x ?y% -5\n", "MW/SG|C7+|1.5D3|3*0.25|a_b|~x|?y%|-5|"},
    {"empty_field", "1,,2\n", "1|<>|2|"},
    {"two_empty_fields", "1,,,2\n", "1|<>|<>|2|"},
    {"blanks_around_comma", "1 , 2\n1,2\n", "1|2|1|2|"},
    {"comma_at_line_start", ",1\n", "<>|1|"},
    {"comma_at_line_end", "1,\n2\n", "1|2|"},
    {"colon_then_comma", "A: ,B\nC=,D\n", "A|<>|B|C|<>|D|"},
    {"semicolon_comment", "X; remark\nY\n", "X|Y|"},
    {"slash_ends_line", "TEMP 100 / comment\nNEXT\n", "TEMP|100|NEXT|"},
    {"token_cannot_start_with", " #a *b (c) 'd'\n", "a|b|c|d|"},
    {"comment_lines", "! c\n# c\n* c\n: c\n; c\n-- c\n== c\nA\n", "A|"},
    {"not_comment_lines", "-5\n= x\n -- y\n", "-5|x|--|y|"},
    {"tab_is_blank_for_tokens", "A\tB\n", "A|B|"},
    {"eight_bit_bytes_are_ordinary", "\xC3\xA9t\xC3\xA9 x\n", "\xC3\xA9t\xC3\xA9|x|"},
    {"no_final_line_end", "A B", "A|B|"},
    {"empty_input", "", ""},
};

class TokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTest, tokens)
{
    EXPECT_EQ(tokens(GetParam().deck), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lexer, TokenTest, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lexer, line_ends_lf_cr_and_crlf_read_alike)
{
    const std::string lf = "A 1\n\nB 2\n! c\nC\n";
    std::string cr = lf;
    for (char& c : cr) {
        if (c == '\n') c = '\r';
    }
    std::string crlf;
    // CR LF has to be built character by character, since each line end grows from one character
    // to two.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& deck : {cr, crlf}) {
        EXPECT_EQ(tokens(deck), tokens(lf));
        DeckRun a(lf);
        DeckRun b(deck);
        std::string ta;
        std::string tb;
        // The two readers advance in step. The token lists were compared just above, so a reader
        // that ends early has already failed the test.
        while (a.reader->read_token(ta) == 1 && b.reader->read_token(tb) == 1) {
            // CR LF must count as one line end; counted as two, the line numbers would drift apart
            // from the second line on.
            EXPECT_EQ(a.reader->lexer().line_number, b.reader->lexer().line_number) << ta;
            EXPECT_EQ(b.reader->lexer().raw_line.find('\r'), std::string::npos);
        }
    }
}

// In a CR LF file a comment line ended by LF alone takes the next line with it: the
// rule stands, but the first such join of a file is a warning that names its line.
TEST(Lexer, mixed_line_ends_warn_once_at_the_first_join)
{
    DeckRun run("A\r\n! c\nB\r\nC 1\n2\r\nD\r\n");
    // With CR LF after the first line, a lone LF is dropped without leaving a blank: B vanishes
    // into the comment, and "C 1" with "2" becomes "C 12". That makes two joins but one warning.
    EXPECT_EQ(tokens_of(run), "A|C|12|D|");
    EXPECT_EQ(run.counters.warnings, 1);
    EXPECT_NE(run.output().find("######  WARNING  ######\n"
                                "Mixed line ends: a line ended by LF alone was read together with the next one.\n"
                                "Lines of this file end with CR or CR LF.\n"
                                "Problem detected at line 2 of the standard input.\n"
                                "Most recent line: \"! cB\".\n"),
              std::string::npos)
        << run.output();

    DeckRun lf("A\nB\rC\n");
    EXPECT_EQ(tokens_of(lf), "A|BC|");
    EXPECT_NE(lf.output().find("a line ended by CR alone was read together with the next one.\n"
                               "Lines of this file end with LF or CR LF.\n"
                               "Problem detected at line 2 of"),
              std::string::npos)
        << lf.output();
}

// A NUL byte would end the line for the lexer, silently; a line beyond the length limit
// is not read into memory. Each is an input error naming the line, which is not read.
TEST(Lexer, a_nul_byte_and_an_overlong_line_are_input_errors)
{
    // The NUL is appended as a single character, because a string built from one literal would end
    // at the NUL. Five characters come before it, hence column 6 in the message.
    DeckRun nul(std::string("SEP S") + '\0' + "TO 1\nNEXT\n");
    EXPECT_EQ(tokens_of(nul), "NEXT|");
    EXPECT_EQ(nul.counters.errors, 1);
    EXPECT_NE(nul.output().find("######  ERROR  ######\n"
                                "The line holds a NUL character (a zero byte) and is not read.\n"
                                "Problem detected at column 6 of line 1 of the standard input.\n"
                                "Most recent line: \"SEP S<NUL>TO 1\".\n"),
              std::string::npos)
        << nul.output();
    // The message shows the byte as <NUL>, so the output itself stays free of zero bytes.
    EXPECT_EQ(nul.output().find('\0'), std::string::npos);

    // One character over the limit, the shortest line that is refused.
    DeckRun overlong("A\n" + std::string(kMaxInputLine + 1, 'x') + "\nNEXT\n");
    EXPECT_EQ(tokens_of(overlong), "A|NEXT|");
    EXPECT_EQ(overlong.counters.errors, 1);
    EXPECT_NE(overlong.output().find("######  ERROR  ######\n"
                                     "The line is longer than 1048576 characters and is not read.\n"
                                     "Problem detected at line 2 of the standard input.\n"),
              std::string::npos);
    // The message must not quote the line, which alone has more than a million characters.
    EXPECT_LT(overlong.output().size(), 2000u);
}

TEST(Lexer, slash_returns_zero_from_the_lexer)
{
    DeckRun run("TEMP 100 / rest\nNEXT\n");
    FileReader& lexer = run.reader->lexer();
    std::string token;
    EXPECT_EQ(lexer.read_token(token), 1);
    EXPECT_EQ(lexer.read_token(token), 1);
    // The slash itself gives 0 and sets the flag. The rest of its line is skipped, so the next
    // call already returns NEXT.
    EXPECT_EQ(lexer.read_token(token), 0);
    EXPECT_NE(lexer.flags & FileReader::kSlashEnded, 0);
    EXPECT_EQ(lexer.read_token(token), 1);
    EXPECT_EQ(token, "NEXT");
    EXPECT_EQ(lexer.read_token(token), -1);
}

TEST(Lexer, line_budget_limits_reading)
{
    DeckRun run("A B\nC\nD\n");
    FileReader& lexer = run.reader->lexer();
    std::string token;
    ASSERT_EQ(lexer.read_token(token), 1);
    // The budget counts lines still to be fetched, not the current one: with 0 left, B can be read
    // but C cannot. A budget of 1 then lets C in and stops before D.
    lexer.line_budget = 0;
    EXPECT_EQ(lexer.read_token(token), 1);
    EXPECT_EQ(token, "B");
    EXPECT_EQ(lexer.read_token(token), 0);
    EXPECT_NE(lexer.flags & FileReader::kNoMoreLines, 0);
    lexer.line_budget = 1;
    EXPECT_EQ(lexer.read_token(token), 1);
    EXPECT_EQ(token, "C");
    EXPECT_EQ(lexer.read_token(token), 0);
}

TEST(Lexer, push_back_returns_one_item_and_never_into_an_earlier_line)
{
    DeckRun run("A B\nC\n");
    FileReader& lexer = run.reader->lexer();
    std::string token;
    lexer.read_token(token);
    lexer.read_token(token);
    lexer.push_back();
    lexer.read_token(token);
    EXPECT_EQ(token, "B");
    lexer.read_token(token);
    EXPECT_EQ(token, "C");
    // C is the first item of its line, so pushing back must stop there: the next read gives C
    // again, not B, and the line number stays 2.
    lexer.push_back();
    lexer.read_token(token);
    EXPECT_EQ(token, "C");
    EXPECT_EQ(lexer.line_number, 2);
}

struct WordCase {
    const char* name;
    const char* deck;
    const char* expected;
};

// Words differ from tokens: a comma does not separate them, and quotes keep blanks together, with
// a doubled quote standing for one. A line that starts with a tab is read as tab-separated fields,
// where two tabs in a row enclose an empty field and a tab inside quotes belongs to the field.
// Only the outer quotes are taken off, so "'both'" keeps the inner pair.
const WordCase kWordCases[] = {
    {"quoted", "'a b' \"c\"\"d\" plain,word\n", "a b|c\"d|plain,word|"},
    {"unclosed_quote_ends_with_line", "'open quote\nnext\n", "open quote|next|"},
    {"tab_fields", "\tA\t\tB\n", "A|<>|B|"},
    {"tab_field_quotes", "\t\"x\ty\"\t'it''s'\t\"'both'\"\n", "x\ty|it's|both|"},
    {"leading_separators_skipped", "(x *y\n", "x|y|"},
};

class WordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordTest, words)
{
    DeckRun run(GetParam().deck);
    std::string out;
    std::string word;
    for (int guard = 0; guard < 100 && run.reader->read_word(word) == 1; ++guard) {
        out += (word.empty() ? std::string("<>") : word) + "|";
    }
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lexer, WordTest, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Numbers as read_double sees them, one field per call, starting from 7;
// "n" marks an item that is not a number (reading stops there).
std::string numbers(const std::string& deck)
{
    DeckRun run(deck);
    std::string out;
    for (int guard = 0; guard < 100; ++guard) {
        // Set anew for every call, so an empty field, which leaves the value alone, shows up as 7.
        double value = 7.0;
        const int r = run.reader->read_double(value);
        if (r < 0) break;
        // A slash also gives 0 here, which is why "1 / 2" yields "1|n|" and the 3 on the next line
        // is not reached.
        if (r == 0) {
            out += "n|";
            break;
        }
        out += format_general(value, 6) + "|";
    }
    return out;
}

struct NumberCase {
    const char* name;
    const char* deck;
    const char* expected;
};

// A repeat count is spread over calls: "3*0.5" answers three of them, and "2*" stands for two
// empty fields. The words nan, inf and the hexadecimal forms are listed because the C library's
// strtod accepts them while a deck must not. 1e999 lies beyond the range of a double, about
// 1.8e308.
const NumberCase kNumberCases[] = {
    {"repeat", "3*0.5\n", "0.5|0.5|0.5|"},
    {"repeat_of_empty_fields", "2* 1\n", "7|7|1|"},
    {"empty_comma_field_keeps_value", "1,,2\n", "1|7|2|"},
    {"two_stars", "3*0.5*2\n", "n|"},
    {"zero_count", "0*4\n", "n|"},
    {"negative_count", "-2*4\n", "n|"},
    {"fortran_exponent", "1d3 1D3 1e3 -2.5D-1\n", "1000|1000|1000|-0.25|"},
    {"trailing_letters", "12abc\n", "n|"},
    {"nan", "nan\n", "n|"},
    {"inf", "inf\n", "n|"},
    {"infinity", "-Infinity\n", "n|"},
    {"hexadecimal", "0x1A\n", "n|"},
    {"hex_float", "0x1p3\n", "n|"},
    {"overflow", "1e999\n", "n|"},
    {"forms", "+.5 5. -0 1E+2\n", "0.5|5|-0|100|"},
    {"dot_alone", ".\n", "n|"},
    {"slash_ends_the_numbers", "1 / 2\n3\n", "1|n|"},
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, numbers)
{
    EXPECT_EQ(numbers(GetParam().deck), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lexer, NumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lexer, a_word_that_is_not_a_number_is_left_for_the_token_reader)
{
    DeckRun run("12abc\n");
    double value = 0;
    EXPECT_EQ(run.reader->read_double(value), 0);
    EXPECT_NE(run.reader->lexer().flags & FileReader::kNotNumber, 0);
    std::string token;
    // The failed read_double has not used up the word, so a caller can try a number first and then
    // take the same text as a keyword.
    EXPECT_EQ(run.reader->read_token(token), 1);
    EXPECT_EQ(token, "12abc");
}

TEST(Lexer, display_columns_with_tabs)
{
    DeckRun run("A\tB\n");
    std::string token;
    run.reader->read_token(token);
    run.reader->read_token(token);
    // A tab leads to the column after the next multiple of the tab width. With width 8, B would
    // stand in column 9; the width in force at the start puts it in column 101.
    EXPECT_EQ(run.reader->lexer().token_start_column, 101);
    run.reader->lexer().tab_width = 8;
    DeckRun eight("X\nA\tB\n");
    eight.reader->read_token(token);
    eight.reader->lexer().tab_width = 8;  // applies to the lines read afterwards
    eight.reader->read_token(token);
    eight.reader->read_token(token);
    EXPECT_EQ(eight.reader->lexer().token_start_column, 9);
    EXPECT_EQ(eight.reader->lexer().token_end_column, 9);
}

TEST(Lexer, substitution_columns_point_at_the_question_marks)
{
    DeckRun run("X ?N? Y\n");
    // Defined in lower case and used as ?N?, so the case of a name does not matter.
    run.reader->define_name("n", "LONGER TEXT");
    std::string token;
    run.reader->read_token(token);
    run.reader->read_token(token);
    EXPECT_EQ(token, "LONGER");
    // Both words of the replacement point back at ?N?, which fills columns 3 to 5 of the line as
    // typed, so a message marks what the user wrote. Y keeps its own column 7 although the line
    // has grown.
    EXPECT_EQ(run.reader->lexer().token_start_column, 3);
    run.reader->read_token(token);
    EXPECT_EQ(token, "TEXT");
    EXPECT_EQ(run.reader->lexer().token_end_column, 5);
    run.reader->read_token(token);
    EXPECT_EQ(token, "Y");
    EXPECT_EQ(run.reader->lexer().token_start_column, 7);
}

TEST(Lexer, prompt_asks_for_every_line_on_the_console)
{
    DeckRun run("A\n! c\nB\n");
    run.in.prompt = 1;
    std::string token;
    // Only two tokens come back, but the comment line has to be asked for as well.
    while (run.reader->read_token(token) == 1) {
    }
    std::string console = run.console();
    int prompts = 0;
    for (std::size_t p = console.find("Enter the next line:\n"); p != std::string::npos;
         p = console.find("Enter the next line:\n", p + 1)) {
        ++prompts;
    }
    EXPECT_EQ(prompts, 4);  // three lines and the end of input
}

TEST(Lexer, damaged_stream_is_reported_and_ends_the_file)
{
    DeckRun run("A\nB\n");
    std::string token;
    run.reader->read_token(token);
    run.in.setstate(std::ios::badbit);
    EXPECT_EQ(run.reader->read_token(token), -1);
    EXPECT_NE(run.output().find("ERROR: Standard input stream corrupted"), std::string::npos);
    EXPECT_EQ(run.counters.errors, 1);
}

// The substitution as a sequence of in-place replacements, pass after pass:
// the definition the lexer's copying passes must agree with, columns included.
struct Substituted {
    std::string line;
    // Zero-based positions in the raw line, one for each character of line and one more for its
    // end. An unreplaced character has the same value in starts and ends; replaced text has its
    // opening question mark in starts and its closing one in ends.
    std::vector<int> starts;
    std::vector<int> ends;
};

Substituted substitute_in_place(const std::string& raw, const NameTable& names)
{
    // The name table is keyed in upper case, so the text between the question marks is folded
    // before the lookup. Only the letters a to z change.
    const auto upper = [](std::string t) {
        for (char& c : t) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return t;
    };
    Substituted s{raw, {}, {}};
    for (std::size_t i = 0; i <= raw.size(); ++i) s.starts.push_back(static_cast<int>(i));
    s.ends = s.starts;
    bool replaced = true;
    // Each pass resolves one level of names: with A = "?B?" and B = "x", the first pass turns ?A?
    // into ?B? and the second gives x. A chain of n different names needs at most n passes, and
    // the same bound ends a name that refers to itself.
    for (std::size_t pass = 0; replaced && pass < names.size(); ++pass) {
        replaced = false;
        std::size_t open = s.line.find('?');
        while (open != std::string::npos) {
            const std::size_t close = s.line.find('?', open + 1);
            if (close == std::string::npos) break;
            const auto it = names.find(upper(s.line.substr(open + 1, close - open - 1)));
            if (it == names.end()) {
                // The closing mark of an unknown name may open the next one: in "?x?A?" with x
                // undefined, the second mark pairs with the third and A is still replaced.
                open = close;
                continue;
            }
            const std::string& text = it->second;
            // Both positions must be taken before the erase below removes their entries.
            const int start = s.starts[open];
            const int end = s.ends[close];
            s.line.replace(open, close - open + 1, text);
            const auto first = static_cast<std::ptrdiff_t>(open);
            const auto last = static_cast<std::ptrdiff_t>(close + 1);
            s.starts.erase(s.starts.begin() + first, s.starts.begin() + last);
            // One entry per inserted character keeps starts and ends one longer than the line. An
            // empty text just removes the entries of the name.
            s.starts.insert(s.starts.begin() + first, text.size(), start);
            s.ends.erase(s.ends.begin() + first, s.ends.begin() + last);
            s.ends.insert(s.ends.begin() + first, text.size(), end);
            replaced = true;
            // The search goes on behind the inserted text, so question marks brought in by it wait
            // for the next pass. One of them may then pair with a mark further along the line.
            open = s.line.find('?', open + text.size());
        }
    }
    return s;
}

TEST(Substitution, agrees_with_replacing_in_place_on_random_lines)
{
    // Few characters, so that question marks pair across replacements, names
    // refer to each other (and to themselves), and the empty name "??" occurs.
    std::mt19937 random(26);
    // The question mark is listed twice, so about a quarter of the characters are one.
    const std::string alphabet = "??aAbB x";
    const auto text = [&](std::size_t longest) {
        std::string t(random() % (longest + 1), ' ');
        for (char& c : t) c = alphabet[random() % alphabet.size()];
        return t;
    };
    const std::vector<std::string> candidates = {"A", "b", "AB", "", "x"};
    for (int round = 0; round < 3000; ++round) {
        const std::string raw = text(24);
        DeckRun run(raw + "\n");
        // One to five definitions; the same name can be drawn again, so the table may end up
        // smaller than count.
        const std::size_t count = 1 + random() % candidates.size();
        for (std::size_t k = 0; k < count; ++k) {
            run.reader->define_name(candidates[random() % candidates.size()], text(6));
        }
        // The model works from the table the reader holds, so both sides see the same names after
        // folding and repeated definitions.
        const Substituted expected = substitute_in_place(raw, run.reader->names);
        FileReader& lexer = run.reader->lexer();
        ASSERT_EQ(lexer.next_line(), 1);
        // Stops the test at the first wrong line, since comparing columns of different lines would
        // say nothing.
        ASSERT_EQ(lexer.working_line, expected.line) << '"' << raw << '"';
        EXPECT_EQ(lexer.start_columns, expected.starts) << '"' << raw << '"';
        EXPECT_EQ(lexer.end_columns, expected.ends) << '"' << raw << '"';
        // Names that refer to themselves simply run out of passes and are not reported as errors.
        EXPECT_EQ(run.counters.errors, 0);
    }
}

TEST(Substitution, a_line_that_would_grow_beyond_the_limit_is_an_input_error)
{
    // "?A?" doubles at every level: 26 levels would make 2^25 characters.
    // The names are appended piecewise: g++ 12 at -O3 takes "N" + std::to_string(k) here for
    // a copy beyond the largest object size (-Wstringop-overflow, a false report).
    const auto name_of = [](int k) {
        std::string name = "N";
        name += std::to_string(k);
        return name;
    };
    const auto doubling = [&](DeckRun& run, int levels) {
        for (int i = 0; i < levels; ++i) {
            const std::string next = name_of(i + 1);
            std::string value = "1";
            // Each name stands for the next one twice and the last is "1", so n levels give
            // 2^(n-1) characters.
            if (i + 1 < levels) value = "?" + next + "??" + next + "?";
            run.reader->define_name(name_of(i), value);
        }
    };
    DeckRun refused("X ?N0? Y\nNEXT\n");
    doubling(refused, 26);
    std::string token;
    ASSERT_EQ(refused.reader->read_token(token), 1);
    // Even X, which stands before the name, is dropped.
    EXPECT_EQ(token, "NEXT");  // nothing of the refused line is read
    EXPECT_EQ(refused.counters.errors, 1);
    EXPECT_NE(refused.output().find("defined with \"DEF&\" makes the line longer than 65536 characters.\n"
                                    "Problem detected at column 3 of line 1 of the standard input.\n"
                                    "Most recent line: \"X ?N0? Y\".\n"),
              std::string::npos)
        << refused.output();

    DeckRun accepted("?N0?\n");
    doubling(accepted, 14);
    ASSERT_EQ(accepted.reader->read_token(token), 1);
    // 14 levels double 13 times: 2^13 = 8192, below the limit of 65536.
    EXPECT_EQ(token.size(), 8192u);
    EXPECT_EQ(token.find_first_not_of('1'), std::string::npos);
    EXPECT_EQ(accepted.counters.errors, 0);

    // A line read longer than the limit keeps its length, but may not grow.
    const std::string long_line(kMaxSubstitutedLine + 10, 'z');
    // Both lines start above the limit. Replacing ?E? by nothing shortens the first, which is
    // accepted; ?G? becomes GROWN, five characters for three, so the second is refused and the
    // input ends there with -1.
    DeckRun same(long_line + " ?E?\n" + long_line + " ?G?\n");
    same.reader->define_name("E", "");
    same.reader->define_name("G", "GROWN");
    ASSERT_EQ(same.reader->read_token(token), 1);
    EXPECT_TRUE(token == long_line);
    EXPECT_EQ(same.reader->read_token(token), -1);
    EXPECT_EQ(same.counters.errors, 1);
}

}  // namespace
}  // namespace torquinal
