// Windows only: the program's UTF-8 texts and the UTF-16 that every Windows call takes.
#pragma once

#include <string>

namespace platform {

// UTF-16 of a UTF-8 text; empty when the text is not valid UTF-8 (or is empty).
std::wstring to_wide(const std::string& text);

// UTF-8 of a UTF-16 text; unpaired surrogates become U+FFFD.
std::string to_utf8(const std::wstring& text);

// The full path in the `\\?\` form that takes paths past 260 characters and leaves each name as
// it is (no trailing dots or spaces cut off): relative paths are made absolute, slashes become
// backslashes and "." and ".." are resolved first. "\\server\share\x" becomes
// "\\?\UNC\server\share\x"; a path already in the `\\?\` or `\\.\` form is kept. Empty when the
// path is empty or not valid UTF-8.
std::wstring wide_path(const std::string& path);

}  // namespace platform
