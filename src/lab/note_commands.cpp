/*
 * Gathers title and note text while the input is read, and writes it, or the elapsed run time, to
 * the message outputs on execution. Titles and notes are blocks: the opening command runs
 * `read_block`, and a line command registered under the same keyword appends one word per line to
 * its owner. Title lines are also copied to the laboratory, whereas a note swaps its raw lines for
 * a finished box while it is parsed.
 */
#include "lab/note_commands.h"

#include "io/file.h"
#include "io/reader.h"
#include "io/run_clock.h"
#include "io/writer.h"

#include <algorithm>
#include <cstdio>

namespace torquinal {

namespace {

const RegisterKey<EOSLab, Title_Data> title_key{"TITL&"};
const RegisterKey<TitleCmd, SubTitle_Data> subtitle_key{"TITL&", "SUBT&"};
const RegisterKey<EOSLab, Note_Data> note_key{"NOTE&", "COMM&"};
const RegisterKey<NoteCmd, SubNote_Data> note_line_key{"NOTE&", "COMM&"};
const RegisterKey<EOSLab, Timing_Data> timing_key{"TIM&"};

}  // namespace

void write_title_banner(const OutputList& list, const std::vector<std::string>& lines)
{
    write_banner_box(list, lines, 40);
}

std::vector<std::string> note_box(const std::vector<std::string>& text)
{
    // `w` is the longest text. For "ab" and "abcd" it is 4, so the border has 8 asterisks and "ab"
    // gets two blanks of padding; with no text the box is two borders of 4.
    std::size_t w = 0;
    for (const std::string& line : text) w = std::max(w, line.size());
    const std::string border(w + 4, '*');
    std::vector<std::string> box;
    box.reserve(text.size() + 2);
    box.push_back(border);
    for (const std::string& line : text) box.push_back("* " + line + std::string(w - line.size(), ' ') + " *");
    box.push_back(border);
    return box;
}

template <>
void TitleCmd::parse(Reader& in, const std::string&)
{
    // The first title follows the keyword directly. The line commands append the others during
    // `read_block`, so the copy to the laboratory must come after it.
    lines.push_back(in.word_on_line());
    std::string word;
    read_block(in, word, false);
    owner->title_lines = lines;
}

template <>
void UserCmd<TitleCmd, SubTitle_Data>::parse(Reader& in, const std::string&)
{
    owner->lines.push_back(in.word_on_line());
}

template <>
void TitleCmd::reset(Writer&)
{
    owner->title_lines.clear();
}

template <>
void TitleCmd::execute(Writer& out)
{
    // `reset` empties the laboratory's titles, so they are set again here, before the output
    // check, and hold even when nothing is written.
    owner->title_lines = lines;
    if (owner->title_lines.empty() || !output_list_active(out.messages())) return;
    owe_blank_lines(out.messages(), 2);
    write_title_banner(out.messages(), owner->title_lines);
    owe_blank_lines(out.messages(), 2);
}

template <>
void NoteCmd::parse(Reader& in, const std::string&)
{
    // The keyword is read again as the first line of its own block, so every line of the box
    // comes through the same line command.
    std::vector<std::string> text;
    in.push_back();
    lines.clear();
    std::string word;
    read_block(in, word, true);
    // The line commands append to `lines`, so the raw text is moved out before that field takes
    // the box.
    text.swap(lines);
    lines = note_box(text);
    if (immediate) execute(in);
}

template <>
void UserCmd<NoteCmd, SubNote_Data>::parse(Reader& in, const std::string&)
{
    owner->lines.push_back(in.word_on_line());
}

template <>
void NoteCmd::execute(Writer& out)
{
    write_lines(out.messages(), lines, 2, 2);
}

template <>
void UserCmd<EOSLab, Timing_Data>::parse(Reader& in, const std::string&)
{
    if (immediate) execute(in);
}

template <>
void UserCmd<EOSLab, Timing_Data>::execute(Writer& out)
{
    if (!output_list_active(out.messages())) return;
    const double seconds = (RunClock::clock() - RunClock::start) / 1000.0;
    char text[64];
    std::snprintf(text, sizeof text, "Execution time so far: %.2f seconds.", seconds);
    write_headed_line(out.messages(), text, {}, '=');
}

}  // namespace torquinal
