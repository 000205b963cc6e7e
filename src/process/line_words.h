#pragma once

#include <string>

namespace torquinal {

class Reader;

/// The next word on the current line (a quoted word may hold blanks), read without touching
/// the next line; empty when the line holds no further word. Names of separators, processes
/// and stages are read so.
std::string name_on_line(Reader& in);

/// The next token on the current line as the reader's most recent word, so that it can be
/// pushed back; false (nothing read) when the line holds no further token.
bool token_on_line(Reader& in, std::string& token);

/// A number on the current line into `value` (unchanged when the line holds none); true when
/// one was read.
bool number_on_line(Reader& in, double& value);

}  // namespace torquinal
