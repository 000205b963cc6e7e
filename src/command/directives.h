#pragma once

#include <string>

#include "command/key_user.h"

namespace torquinal {

class Reader;
class Writer;

/// The general directives. They act while the input is read; their stored
/// commands do nothing when reset or executed.
struct End_Data {};   // "END": nothing; ends a block being read
struct EOF_Data {};   // "EOF": leaves the current file
struct Incl_Data {};  // "INCL&" file: reads another file here
struct CD_Data {};    // "CD" directory: changes the current file's directory
struct Echo_Data {};  // "ECHO" [on/off]: echo of input lines
struct Tabs_Data {};  // "TABS" [width]: tab width of the current file
struct Def_Data {};   // "DEF&" name [text]: name substituted between question marks

template <> void UserCmd<Key_User, End_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Key_User, EOF_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Key_User, Incl_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Key_User, CD_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Key_User, Echo_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Key_User, Tabs_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<Key_User, Def_Data>::parse(Reader& in, const std::string& word);

}  // namespace torquinal
