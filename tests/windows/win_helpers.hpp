// What the Windows tests need of the system directly: handles held the way another program
// would hold them, and a file's attributes.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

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

// True when the file's access list is its own (protected from its folder's); `entries` gets the
// number of entries in it.
inline bool own_access_list(const std::string& path, DWORD* entries = nullptr) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = wide(path);
    if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    if (entries) *entries = list ? list->AceCount : 0;
    ::LocalFree(descriptor);
    return (control & SE_DACL_PROTECTED) != 0;
}

inline bool protect_read_only_for_everyone(const std::string& path);

// Whether the file system under `folder` keeps access lists as given: Wine hands back a list made
// up from the Unix permissions instead, so there the tests of lists are skipped.
inline bool access_lists_kept(const std::string& folder) {
    const std::string probe = folder + "/access-list-probe";
    testing_support::write_file(probe, std::string("x"));
    const bool kept = protect_read_only_for_everyone(probe) && own_access_list(probe);
    ::SetFileAttributesW(wide(probe).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(wide(probe).c_str());
    return kept;
}

// Gives the file a list of its own that lets everyone read it and nothing else.
inline bool protect_read_only_for_everyone(const std::string& path) {
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = GENERIC_READ;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t everyone[] = L"EVERYONE";
    entry.Trustee.ptstrName = everyone;
    PACL list = nullptr;
    if (::SetEntriesInAclW(1, &entry, nullptr, &list) != ERROR_SUCCESS) return false;
    std::wstring name = wide(path);
    const bool done =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
    ::LocalFree(list);
    return done;
}

}  // namespace windows_test
