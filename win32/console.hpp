// Text for the console zwingel.exe was started from: a GUI program has none of its own, so it
// writes to the handles it inherited (a pipe or file when redirected) or attaches to its
// parent's console.
#pragma once

#include <string>

namespace win32 {

// Writes UTF-8 `text` to standard output (or standard error); false when it could not be written.
bool WriteConsoleText(const std::string& text, bool error);

// Attaches to the parent's console, when there is one, also with every handle redirected: only a
// process attached to a console gets its Ctrl+C and close. Once per process; later calls, and
// WriteConsoleText, use the same attachment.
void JoinConsole();

}  // namespace win32
