#pragma once

#include <string>

namespace torquinal {

/// The small operating-system layer: directories and terminal detection.

/// The process's current directory (empty when it cannot be read).
std::string current_directory();
/// Creates one directory; true when it exists afterwards.
bool make_directory(const std::string& path);
bool stdin_is_terminal();
bool stdout_is_terminal();

/// What a primary input is. `ends`: a regular file. `fed`: a pipe, a socket or a
/// terminal, which someone feeds and ends. `endless`: anything else that exists (a
/// directory, a device such as /dev/zero that would be read without end). `absent`:
/// nothing is there.
enum class InputKind { absent, ends, fed, endless };
InputKind input_kind(const std::string& path);
InputKind standard_input_kind();

}  // namespace torquinal
