#include "command/directives.h"

#include "io/file.h"
#include "io/reader.h"

namespace torquinal {

namespace {

const RegisterKey<Key_User, End_Data> end_key{"END"};
const RegisterKey<Key_User, EOF_Data> eof_key{"EOF"};
const RegisterKey<Key_User, Incl_Data> incl_key{"INCL&"};
const RegisterKey<Key_User, CD_Data> cd_key{"CD"};
const RegisterKey<Key_User, Echo_Data> echo_key{"ECHO"};
const RegisterKey<Key_User, Tabs_Data> tabs_key{"TABS"};
const RegisterKey<Key_User, Def_Data> def_key{"DEF&"};

}  // namespace

template <>
void UserCmd<Key_User, End_Data>::parse(Reader&, const std::string&)
{
}

template <>
void UserCmd<Key_User, EOF_Data>::parse(Reader& in, const std::string&)
{
    if (!in.at_primary()) {
        in.pop_include();
        return;
    }
    in.lexer().end_input();
}

template <>
void UserCmd<Key_User, Incl_Data>::parse(Reader& in, const std::string&)
{
    std::string name;
    const int r = in.read_word_on_line(name);
    in.lexer().skip_rest_of_line();
    // Without a name (none on the line, or a '/' that ends the data, as an
    // unquoted absolute path does) nothing would be read, silently.
    if (r != 1 || name.empty()) {
        in.input_error("A file name was expected after \"INCL\".");
        return;
    }
    in.include_file(name);
}

template <>
void UserCmd<Key_User, CD_Data>::parse(Reader& in, const std::string&)
{
    std::string dir;
    // As for "INCL": an unquoted absolute path ends at its '/', and a silently
    // ignored "CD" would make later includes read files of the wrong folder.
    if (in.read_word_on_line(dir) != 1 || dir.empty()) {
        in.input_error("A directory name was expected after \"CD\".");
        return;
    }
    // Later includes of this file are looked up in the new directory; the
    // file keeps its own path and the process's directory is not changed.
    InFile& file = in.current_input();
    File resolved;
    resolved.working_dir = file.working_dir;
    resolved.set_path(dir, file.directory);
    std::string directory = resolved.full_path;
    const char sep = directory.find('\\') != std::string::npos ? '\\' : '/';
    if (!directory.empty() && directory.back() != sep) directory += sep;
    file.directory = directory;
}

template <>
void UserCmd<Key_User, Echo_Data>::parse(Reader& in, const std::string&)
{
    const bool on = read_on_off(in);
    FileReader& lexer = in.lexer();
    lexer.echo = on ? 1 : 0;
    if (on) lexer.echo_line();
}

template <>
void UserCmd<Key_User, Tabs_Data>::parse(Reader& in, const std::string&)
{
    int width = in.lexer().tab_width;
    in.read_int(width, 1, 100);
    in.lexer().tab_width = width > 0 ? width : 1;
}

template <>
void UserCmd<Key_User, Def_Data>::parse(Reader& in, const std::string&)
{
    std::string name;
    if (in.read_word_on_line(name) != 1) return;
    std::string text;
    if (in.read_word_on_line(text) != 1) text.clear();
    in.define_name(name, text);
}

}  // namespace torquinal
