// The full path of a file named on a command line or dropped on the window.
#pragma once

#include <string>

namespace win32 {

// `path` made absolute against this process's current folder (a second launch does not share
// the running window's); `path` itself where Windows cannot make it full.
std::wstring FullPath(const std::wstring& path);

}  // namespace win32
