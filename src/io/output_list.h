#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace torquinal {

class OutFile;

/// Files that one write operation writes to at once, skipping every file that
/// is not active. The list does not own its files.
struct OutputList {
    std::vector<OutFile*> files;
};

OutputList make_output_list(OutFile* file);
/// Empties the list, then adds the file (when given).
void set_output_list(OutputList& list, OutFile* file);
/// Appends a, then b; a file is skipped when absent or when a file already in
/// the list writes to the same stream buffer.
void add_to_output_list(OutputList& list, OutFile* a, OutFile* b = nullptr);
bool output_list_active(const OutputList& list);
void flush_output_list(const OutputList& list);

/// The line and a line end to every active file, without spacing.
void write_plain_line(const OutputList& list, const std::string& line);
/// On every active file: the larger of `before` and the owed blank lines, the
/// lines, then at least `after` blank lines owed.
void write_lines(const OutputList& list, const std::vector<std::string>& lines, int before, int after);
void write_line(const OutputList& list, const std::string& line, int before, int after);
/// Six fill characters, two blanks, the text without one final '.', two
/// blanks, six fill characters; then the body lines. At least one blank line
/// before, at least one owed after.
void write_headed_line(const OutputList& list, const std::string& text,
                       const std::vector<std::string>& body, char fill);
/// A labelled message: the first line joins the label ("LABEL: first") when
/// label + 2 + first (without its final period) + 16 fits in `width` columns.
/// A negative width means no limit.
void write_boxed_message(const OutputList& list, const std::string& label,
                         const std::vector<std::string>& lines, int width, char fill);
/// A "NOTE" (width 80, '='); never counted, not affected by the report threshold.
void write_note(const OutputList& list, const std::vector<std::string>& lines);
void write_note(const OutputList& list, const std::string& line);

/// The starred box of the banner and the run title, centred in 80 columns: the
/// lines centred between a column of blanks and a star on either side, at least
/// `min_width` columns wide, with a blank line inside above and below. A
/// wider box starts in column one.
void write_banner_box(const OutputList& list, const std::vector<std::string>& lines, std::size_t min_width = 0);

/// Raises the owed blank lines of every active file of the list to at least `n`.
void owe_blank_lines(const OutputList& list, int n);
/// `OutFile::skip_lines(n)` on every file of the list.
void skip_lines(const OutputList& list, int n);

}  // namespace torquinal
