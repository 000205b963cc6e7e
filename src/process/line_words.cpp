/*
 * Reads a name, token or number without leaving the current line, by setting the lexer's line
 * budget to zero for the length of one read.
 */
#include "process/line_words.h"

#include "io/reader.h"

namespace torquinal {

namespace {

// Limits the reader to the rest of the current line while it lives.
class RestOfLine {
public:
    explicit RestOfLine(Reader& in) : lexer_(in.lexer()), saved_(lexer_.line_budget) { lexer_.line_budget = 0; }
    ~RestOfLine() { lexer_.line_budget = saved_; }
    RestOfLine(const RestOfLine&) = delete;
    RestOfLine& operator=(const RestOfLine&) = delete;

private:
    // Must stay declared before saved_, whose initialiser reads the old budget through this
    // reference.
    FileReader& lexer_;
    int saved_;
};

}  // namespace

std::string name_on_line(Reader& in)
{
    RestOfLine line(in);
    std::string word;
    if (in.read_word(word) <= 0) word.clear();
    return word;
}

bool token_on_line(Reader& in, std::string& token)
{
    RestOfLine line(in);
    return in.read_token(token) > 0;
}

bool number_on_line(Reader& in, double& value)
{
    RestOfLine line(in);
    return in.read_double(value) > 0;
}

}  // namespace torquinal
