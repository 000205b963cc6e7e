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

}  // namespace torquinal
