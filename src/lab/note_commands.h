#pragma once

#include <string>
#include <vector>

#include "command/key_user.h"
#include "lab/eos_lab.h"

namespace torquinal {

struct OutputList;

/// "TITL&" text ["TITL&"|"SUBT&" text] ... ["END"]: the run's title lines, one word each
/// (quote a title with blanks). While the input is read the lines become the laboratory's
/// title lines; each execution makes them the title lines again and writes them as a
/// centred banner of asterisks on the console and in the standard output file.
struct Title_Data {
    std::vector<std::string> lines;
};
/// A further title line inside a title block; appends to its title command.
struct SubTitle_Data {};

/// "NOTE&"/"COMM&" text ["NOTE&"|"COMM&" text] ... ["END"]: the user's remark, one word per
/// line, as a box framed by asterisks written at its place among the calculations.
struct Note_Data {
    std::vector<std::string> lines;   ///< the finished box, border lines included
};
/// One text line inside a note block; appends to its note command.
struct SubNote_Data {};

/// "TIM&": the time elapsed since the run started, "Execution time so far: t seconds".
struct Timing_Data {};

using TitleCmd = UserCmd<EOSLab, Title_Data>;
using NoteCmd = UserCmd<EOSLab, Note_Data>;

template <> void TitleCmd::parse(Reader& in, const std::string& word);
template <> void TitleCmd::reset(Writer& out);
template <> void TitleCmd::execute(Writer& out);
template <> void UserCmd<TitleCmd, SubTitle_Data>::parse(Reader& in, const std::string& word);
template <> void NoteCmd::parse(Reader& in, const std::string& word);
template <> void NoteCmd::execute(Writer& out);
template <> void UserCmd<NoteCmd, SubNote_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Timing_Data>::parse(Reader& in, const std::string& word);
template <> void UserCmd<EOSLab, Timing_Data>::execute(Writer& out);

/// The title banner on every active file of the list: a box of asterisks of width
/// W = max(longest line + 8, 40), indented by (80 - W)/2 when W < 80, each line centred
/// (an odd surplus blank on the right), with an empty framed line above and below.
void write_title_banner(const OutputList& list, const std::vector<std::string>& lines);

/// The lines of a note box around the given text lines: a border of w + 4 asterisks (w the
/// longest text), each text padded to w between "* " and " *", and the border again.
std::vector<std::string> note_box(const std::vector<std::string>& text);

}  // namespace torquinal
