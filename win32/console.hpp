// Text for the console zwingel.exe was started from: a GUI program has none of its own, so it
// writes to the handles it inherited (a pipe or file when redirected) or attaches to its
// parent's console.
#pragma once

#include <string>

namespace win32 {

// Writes UTF-8 `text` to standard output (or standard error); false when it could not be written.
bool WriteConsoleText(const std::string& text, bool error);

}  // namespace win32
