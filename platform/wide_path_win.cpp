/*
 * Converts between UTF-8 and UTF-16 and builds absolute Windows paths in the long form. Each
 * conversion, like the path lookup, calls Windows twice: first for the size, then to fill a string
 * of that size. wide_path starts from to_wide, so a text that it refuses ends there with an empty
 * result.
 */
#include "platform/wide_path_win.hpp"

#include <windows.h>

namespace platform {

std::wstring to_wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    // With an explicit length no terminating NUL is expected or counted, so count is the exact
    // size of the result.
    const int count =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), count);
    return wide;
}

std::string to_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string narrow(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

std::wstring wide_path(const std::string& path) {
    const std::wstring wide = to_wide(path);
    if (wide.empty()) return {};
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // needed includes the terminating NUL, while a successful second call returns the length
    // without it. A length of needed or more means the path no longer fits, for instance because
    // the current folder changed between the calls.
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    // A device name ("NUL", "C:\x\CON") comes back as \\.\NUL: a device, not a file, and left so.
    if (full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace platform
