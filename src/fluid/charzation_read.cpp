#include "fluid/charzation.h"

#include "command/keyword.h"
#include "io/reader.h"

#include <algorithm>
#include <string>
#include <vector>

namespace torquinal {

namespace {

// A line of the component table that begins with a word the block itself reads as a keyword
// ends the table, so that the word acts as it does before the table, together with whatever
// it reads from the rest of its line: this context's own keywords (basis, LaTeX switch,
// interaction parameters), the "EOS" keywords, the general directives, and the sub-keywords of
// the enclosing command (its modifications follow the definition). Each keyword is entered
// once; a spelling that overlaps one of another table is left out quietly, the first one
// already ending the table.
void fill_component_table_stops(KeywordTable& stops, const KeywordTable* block_keywords)
{
    std::vector<const Keyword*> entered;
    const KeywordTable* const tables[] = {&Charzation::keyword_table(), &EOS_User::keyword_table(),
                                          &Key_User::keyword_table(), block_keywords};
    for (const KeywordTable* table : tables) {
        if (table == nullptr) continue;
        for (const auto& [spelling, keyword] : table->entries()) {
            if (std::find(entered.begin(), entered.end(), keyword) != entered.end()) continue;
            entered.push_back(keyword);
            stops.insert(keyword, 0);
        }
    }
}

[[noreturn]] void illegal_block(Reader& in, const std::string& charz_name, const std::string& detail)
{
    std::vector<std::string> lines{charz_name.empty() ? std::string("Illegal fluid characterization.")
                                                      : "Illegal fluid characterization \"" + charz_name + "\"."};
    for (std::string& line : in.location(1, true)) lines.push_back(std::move(line));
    lines.push_back(detail);
    in.fatal_error(lines);
}

}  // namespace

void Charzation::read_component_table(Reader& in, std::string& word, const KeywordTable* block_keywords)
{
    KeywordTable stops;
    fill_component_table_stops(stops, block_keywords);
    // Every pass consumes at least one word, so the input bounds the loop.
    for (;;) {
        in.lexer().line_budget = -1;
        const int r = in.read_token(word);
        if (r < 0) return;
        if (r == 0) continue;
        if (CmdKey* key = find_keyword(word)) {
            key->create_command(in, word, *this);
            continue;
        }
        // "END" is also a general directive; here it closes the block and is left for the
        // command, whose own sub-keywords may still follow before it.
        if (keyword_compare("END", word) == 0) {
            in.push_back();
            return;
        }
        if (CmdKey* key = Key_User::keyword_table().find_as<CmdKey>(word)) {
            key->create_command(in, word, *this);
            continue;
        }
        in.push_back();
        if (component_table.read(in, &stops, EndWord::leave) <= 0) return;
        const std::size_t rows = component_table.row_count();
        if (rows == 0) return;

        reserve_components(static_cast<int>(rows));
        set_count(0);
        for (std::size_t row = 0; row < rows; ++row) {
            Compnent& c = components_[size_t(count_)];
            component_table.get_row(row, c);
            if (c.name.empty())
                illegal_block(in, name_, "Component " + std::to_string(count_ + 1) + " was not given a name.");
            for (int k = 0; k < count_; ++k)
                if (components_[size_t(k)].name.matches(c.name.name()))
                    illegal_block(in, name_,
                                  "Two or more components were given the same name (\"" + c.name.name() + "\").");
            ++count_;
        }
    }
}

}  // namespace torquinal
