/*
 * Asks Windows for the needed size, then for the absolute path itself.
 */
#include "win32/full_path.hpp"

#include <windows.h>

namespace win32 {

std::wstring FullPath(const std::wstring& path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // Success excludes the NUL, so a length of needed or more means the buffer was too small.
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

}  // namespace win32
