/*
 * Sends the same text to several output files at once and keeps the spacing between messages
 * consistent. The functions that write text go through the borrowed file pointers in list order
 * and pass over files that are not active. Notes run through write_boxed_message, which picks the
 * shape of the heading and hands the writing to write_headed_line. Blank lines after a message are
 * only recorded as owed, so the next message can merge them with those it wants before itself.
 */
#include "io/output_list.h"

#include <algorithm>

#include "io/file.h"

namespace torquinal {

OutputList make_output_list(OutFile* file)
{
    OutputList list;
    list.files.reserve(5);
    if (file != nullptr) list.files.push_back(file);
    return list;
}

void set_output_list(OutputList& list, OutFile* file)
{
    list.files.clear();
    if (file != nullptr) list.files.push_back(file);
}

void add_to_output_list(OutputList& list, OutFile* a, OutFile* b)
{
    for (OutFile* file : {a, b}) {
        if (file == nullptr) continue;
        bool shared = false;
        // Compares stream buffers, since two different OutFile objects may write through the same
        // one and the text would then appear twice. When b is checked, a is already in the list,
        // so passing one file as both adds it once.
        for (const OutFile* held : list.files) shared = shared || held->rdbuf() == file->rdbuf();
        if (!shared) list.files.push_back(file);
    }
}

bool output_list_active(const OutputList& list)
{
    for (const OutFile* file : list.files) {
        if (file->is_active()) return true;
    }
    return false;
}

void flush_output_list(const OutputList& list)
{
    for (OutFile* file : list.files) {
        if (file->is_active()) file->flush();
    }
}

void write_plain_line(const OutputList& list, const std::string& line)
{
    for (OutFile* file : list.files) {
        if (file->is_active()) *file << line << '\n';
    }
}

void write_lines(const OutputList& list, const std::vector<std::string>& lines, int before, int after)
{
    for (OutFile* file : list.files) {
        if (!file->is_active()) continue;
        file->skip_lines(before);
        for (const std::string& line : lines) *file << line << '\n';
        // The state is asked again after the writes, so a file that has stopped being active
        // meanwhile is owed nothing.
        if (file->is_active()) file->owe_blank_lines(after);
    }
}

void write_line(const OutputList& list, const std::string& line, int before, int after)
{
    write_lines(list, {line}, before, after);
}

void write_headed_line(const OutputList& list, const std::string& text,
                       const std::vector<std::string>& body, char fill)
{
    if (!output_list_active(list)) return;
    std::string shown = text;
    // Only one period goes: "Done." becomes "Done", but "Wait..." keeps two.
    if (!shown.empty() && shown.back() == '.') shown.pop_back();
    const std::string rule(6, fill);
    const std::string heading = rule + "  " + shown + "  " + rule;
    for (OutFile* file : list.files) {
        if (!file->is_active()) continue;
        file->skip_lines(1);
        *file << heading << '\n';
        for (const std::string& line : body) *file << line << '\n';
        if (file->is_active()) file->owe_blank_lines(1);
    }
}

void write_boxed_message(const OutputList& list, const std::string& label,
                         const std::vector<std::string>& lines, int width, char fill)
{
    if (!output_list_active(list)) return;
    // An empty vector has no front() to read, so the label alone becomes the heading.
    if (lines.empty()) {
        write_headed_line(list, label, {}, fill);
        return;
    }
    const std::string& first = lines.front();
    const std::size_t f = first.size() - (!first.empty() && first.back() == '.' ? 1 : 0);
    // A negative width is taken as an unsigned count, i.e. no limit.
    const std::size_t limit = width < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(width);
    // The 16 is the frame that write_headed_line adds, six fill characters and two blanks on
    // either side. For "NOTE" and width 80 the first line may have 58 characters besides its final
    // period: 4 + 2 + 58 + 16 = 80.
    if (label.size() + 2 + f + 16 <= limit) {
        write_headed_line(list, label + ": " + first,
                          std::vector<std::string>(lines.begin() + 1, lines.end()), fill);
    } else {
        write_headed_line(list, label, lines, fill);
    }
}

void write_note(const OutputList& list, const std::vector<std::string>& lines)
{
    write_boxed_message(list, "NOTE", lines, 80, '=');
}

void write_note(const OutputList& list, const std::string& line)
{
    // The vector is spelled out to pick the overload for several lines; a bare {line} could also
    // match this one-string overload.
    write_note(list, std::vector<std::string>{line});
}

void write_banner_box(const OutputList& list, const std::vector<std::string>& lines, std::size_t min_width)
{
    if (!output_list_active(list)) return;
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    // The 8 leaves a star and at least three blanks on either side of the longest line.
    const std::size_t box = std::max(longest + 8, min_width);
    const std::size_t inner = box - 2;
    // The sizes are unsigned, so without the test a box wider than 80 would wrap round to a huge
    // indent. A box of 28 is indented by 26.
    const std::string indent(box < 80 ? (80 - box) / 2 : 0, ' ');
    const std::string rule = indent + std::string(box, '*');
    const std::string blank = indent + "*" + std::string(inner, ' ') + "*";
    for (OutFile* file : list.files) {
        if (!file->is_active()) continue;
        file->skip_lines(1);
        *file << rule << '\n' << blank << '\n';
        for (const std::string& line : lines) {
            // An odd blank goes to the right: with inner 26, a line of 17 gets 4 blanks before it
            // and 5 after.
            const std::size_t left = (inner - line.size()) / 2;
            *file << indent << '*' << std::string(left, ' ') << line
                  << std::string(inner - line.size() - left, ' ') << "*\n";
        }
        *file << blank << '\n' << rule << '\n';
        file->owe_blank_lines(1);
    }
}

void owe_blank_lines(const OutputList& list, int n)
{
    for (OutFile* file : list.files) {
        if (file->is_active()) file->owe_blank_lines(n);
    }
}

void skip_lines(const OutputList& list, int n)
{
    for (OutFile* file : list.files) file->skip_lines(n);
}

}  // namespace torquinal
