#pragma once

#include <string>

namespace torquinal {

class Reader;

/// The next token of a command's data, read by the current lexer and moving on
/// to the including file when an included file ends; it becomes the reader's
/// most recent word. 1 a token (empty for an empty comma field); 0 none on the
/// lines the line budget allows, or a '/' ended the data of the line; -1 end of
/// the primary input. Unlike `Reader::read_token`, a '/' is not read past.
int read_data_token(Reader& in, std::string& out);

}  // namespace torquinal
