#pragma once

#include <string>

namespace torquinal {

class InFile;
class OutFile;

/// The terminal form of the Open dialog: asks on the console for a file name
/// under `title`; an empty answer or the end of input cancels (false). A name
/// that cannot be opened gives the error and the question again.
bool open_input_dialog(InFile& file, const std::string& title);
/// The terminal form of the Save dialog: proposes the side-file name with
/// `extension`; "@" (or "@.ext") sends the output to the console; an empty
/// answer or the end of input cancels (false).
bool open_output_dialog(OutFile& file, const std::string& title, const std::string& extension);

}  // namespace torquinal
