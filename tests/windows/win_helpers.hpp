// What the Windows tests need of the system directly: handles held the way another program
// would hold them, and a file's attributes.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/test_support.hpp"

namespace windows_test {

// An open handle of "another program", closed on destruction; `error` is GetLastError of a
// failed open.
class Handle {
  public:
    Handle(HANDLE handle, DWORD error) : handle_(handle), error(error) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;

  public:
    DWORD error;
};

inline std::wstring wide(const std::string& path) {
    return testing_support::fs_path(path).make_preferred().wstring();
}

inline Handle open_other(const std::string& path, DWORD access, DWORD share) {
    HANDLE handle = ::CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    return Handle(handle, handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0);
}

inline DWORD attributes(const std::string& path) {
    return ::GetFileAttributesW(wide(path).c_str());
}

// The file's last-write time in 100 ns steps since 1601.
inline long long write_time(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace windows_test
