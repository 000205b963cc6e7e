#include "fluid/charzation.h"

#include "command/keyword.h"
#include "io/reader.h"

#include <algorithm>
#include <string>
#include <vector>

namespace torquinal {

namespace {

// A line of the component table that begins with an interaction-parameter keyword ends the
// table, so that keyword is read by the block; so does one that begins with a sub-keyword of
// the enclosing command (its modifications follow the definition), each entered once.
void fill_component_table_stops(KeywordTable& stops, const KeywordTable* block_keywords)
{
    static Keyword bips_words({"BINAR&", "BIPS"});
    stops.insert(&bips_words);
    if (block_keywords == nullptr) return;
    std::vector<const Keyword*> entered;
    for (const auto& [spelling, keyword] : block_keywords->entries()) {
        if (std::find(entered.begin(), entered.end(), keyword) != entered.end()) continue;
        entered.push_back(keyword);
        stops.insert(keyword);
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
