// Windows implementation of the file layer (file.cpp holds what every system shares). Paths are
// UTF-8 inside the program and become UTF-16 in the `\\?\` form at every call, so names in any
// script and paths past 260 characters work.
//
// Sharing is the system's own: a file is opened with the share mode its OpenMode names, so while
// the program reads a source no other program can open it for writing, and a file that someone
// else holds open fails our open at once with a sharing violation ("in use").
//
// Permissions: Windows keeps an access list per file, mostly inherited from its folder, and a
// read-only attribute. In FileInfo the read-only attribute stands for the write bits, and a list
// of the file's own (not what its folder hands down) for "owner only": 0600 or 0400, else 0666 or
// 0444. New files are private until set_permissions says otherwise (access_list_win.hpp); an
// output sits in its source's folder, so inheriting from there makes it as open as a source that
// does the same.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/access_list_win.hpp"
#include "platform/file.hpp"
#include "platform/file_internal.hpp"
#include "platform/file_failure.hpp"
#include "platform/path.hpp"
#include "platform/wide_path_win.hpp"

namespace platform {

using detail::kAccessMask;
using detail::kShareMask;
using detail::kTempAttempts;
using detail::random_suffix;

namespace {

// Not in mingw-w64's winerror.h.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

Failure failure_from(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return Failure::kNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_NETWORK_ACCESS_DENIED:
            return Failure::kNoPermission;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return Failure::kInUse;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Failure::kExists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kErrorDiskQuotaExceeded:
        case ERROR_FILE_TOO_LARGE:
            return Failure::kDiskFull;
        default:
            return Failure::kOther;
    }
}

using detail::failed;

// Notes the failure that GetLastError describes and hands back `result` for the caller to return.
template <typename T>
T failed(T result) {
    return detail::failed(std::move(result), failure_from(::GetLastError()));
}

// One ReadFile or WriteFile moves at most this much; larger counts are done in turns.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;
// FILETIME counts 100 ns steps since 1601-01-01; these are the steps up to 1970-01-01.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr std::uint32_t kWriteBits = 0222;
constexpr std::uint32_t kOwnerBits = 0700;
constexpr std::uint32_t kOthersBits = 0077;
constexpr std::uint32_t kReadWritePermissions = 0666;
constexpr std::uint32_t kReadOnlyPermissions = 0444;

HANDLE as_handle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

NativeHandle as_native(HANDLE handle) {
    return reinterpret_cast<NativeHandle>(handle);
}

DWORD access_for(int mode) {
    switch (mode & kAccessMask) {
        case kAccessWrite:
            return GENERIC_WRITE;
        case kAccessReadWrite:
            return GENERIC_READ | GENERIC_WRITE;
        default:
            return GENERIC_READ;
    }
}

DWORD share_for(int mode) {
    switch (mode & kShareMask) {
        case kShareDenyWrite:
            return FILE_SHARE_READ;
        case kShareDenyRead:
            return FILE_SHARE_WRITE;
        case kShareDenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        default:
            return 0;  // exclusive and unknown values: keep others out
    }
}

// Why an open at `path` was refused. A folder refuses a file open with "access denied"; say
// what it really is.
Failure open_failure(const std::wstring& path) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Failure::kNotAFile;
    }
    return failure_from(error);
}

// Opens with CreateFileW and insists on a file on a disk: a console, pipe or device (CON, NUL,
// COM1) is refused.
File open_file(const std::string& path, DWORD access, DWORD share, DWORD disposition,
               SECURITY_ATTRIBUTES* security = nullptr) {
    const std::wstring wide = wide_path(path);
    if (wide.empty()) return failed(File{}, Failure::kNotFound);
    // A device (CON, NUL, COM1 in any folder) is never opened: a serial port could block, and
    // what is written to NUL is gone.
    if (wide.rfind(L"\\\\.\\", 0) == 0) return failed(File{}, Failure::kNotAFile);
    File file(as_native(::CreateFileW(wide.c_str(), access, share, security, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file) return failed(File{}, open_failure(wide));
    if (::GetFileType(as_handle(file.native())) != FILE_TYPE_DISK)
        return failed(File{}, Failure::kNotAFile);
    return file;
}

bool basic_info(const File& file, FILE_BASIC_INFO& basic) {
    return file && ::GetFileInformationByHandleEx(as_handle(file.native()), FileBasicInfo, &basic,
                                                  sizeof basic) != 0;
}

// Opens `wide` unshared (which fails while anybody else has it open, as a live writer does),
// without following a link, and only when it is a plain file on a disk.
HANDLE open_plain_unshared(const std::wstring& wide, DWORD access) {
    const HANDLE handle = ::CreateFileW(wide.c_str(), access | FILE_READ_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    FILE_BASIC_INFO basic;
    if (::GetFileType(handle) == FILE_TYPE_DISK &&
        ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return handle;
    ::CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
}

// Clears the read-only attribute that a temporary takes from its source before it is done (a
// read-only file cannot be deleted), through a handle that proves nobody else has the file open.
bool clear_read_only(const std::wstring& wide) {
    const HANDLE handle = open_plain_unshared(wide, GENERIC_READ | FILE_WRITE_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO basic;
    bool ok = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
    if (ok && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO change{};  // zero times: left as they are
        const DWORD attributes =
            basic.FileAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
        change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        ok = ::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change) != 0;
    }
    ::CloseHandle(handle);
    return ok;
}

bool mark_for_deletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Removes the temporary at `path` when its writer is gone. A writer holds its temporary unshared
// from the moment CREATE_NEW made it until it closes it, so an unshared open can only succeed on
// a file nobody writes. The file is marked for deletion through that very handle, and only after
// it proved a plain file: no folder or link is ever removed. A read-only one (Windows refuses the
// deletion, Wine already the open) first loses that attribute, under the same proof.
bool remove_if_stale(const std::string& path) {
    const std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    HANDLE handle = open_plain_unshared(wide, DELETE);
    if (handle != INVALID_HANDLE_VALUE && mark_for_deletion(handle)) {
        ::CloseHandle(handle);
        return true;
    }
    const DWORD error = ::GetLastError();
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (error != ERROR_ACCESS_DENIED || !clear_read_only(wide)) return false;
    handle = open_plain_unshared(wide, DELETE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool removed = mark_for_deletion(handle);
    ::CloseHandle(handle);
    return removed;
}

}  // namespace

std::uint64_t detail::random_seed() {
    // The tick count and thread id make up for a random_device that is not random everywhere.
    return std::random_device{}() ^ ::GetTickCount64() ^
           (std::uint64_t{::GetCurrentThreadId()} << 32);
}

Failure failure_from_error(unsigned long error) {
    return failure_from(error);
}

int File::close() {
    if (!valid()) return 0;
    return ::CloseHandle(as_handle(release())) ? 0 : failed(-1);
}

File open_existing(const std::string& path, int mode) {
    return open_file(path, access_for(mode), share_for(mode), OPEN_EXISTING);
}

File create(const std::string& path) {
    // Opened not shared first, emptied second: a file held by another handle keeps its contents.
    File file = open_file(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
    if (!file) return {};
    if (!::SetEndOfFile(as_handle(file.native()))) return failed(File{});
    return file;
}

File create_new(const std::string& path) {
    // CREATE_NEW fails on any name already in the folder: a file, a folder, a symbolic link or a
    // junction, dangling or not; nothing is ever written through one.
    // Private from the first byte (access_list_win.hpp); WRITE_DAC lets set_permissions open it
    // up to the folder's rules once the file is done.
    return open_file(path, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, CREATE_NEW,
                     private_file_security());
}

namespace {

bool set_delete_on_close(File& file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return file && ::SetFileInformationByHandle(as_handle(file.native()), FileDispositionInfo,
                                                &disposition, sizeof disposition) != 0;
}

}  // namespace

bool keep_temp(File& file) {
    return set_delete_on_close(file, false) || failed(false);
}

File create_temp_beside(const std::string& beside, std::string& temp_path) {
    remove_stale_temps(beside);
    // CREATE_NEW opens the new file unshared in the same step, so a clean-up in another process
    // can never take it from us.
    const std::string stem = folder_part(beside) + temp_name_start(beside);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string candidate = stem + random_suffix() + ".tmp";
        File file = create_new(candidate);
        if (file) {
            // Removed by the system when the handle closes, however the process ends, until
            // keep_temp says otherwise. Best effort: without it the next run's clean-up takes it.
            set_delete_on_close(file, true);
            temp_path = std::move(candidate);
            return file;
        }
        if (last_failure() != Failure::kExists) return {};
    }
    return {};
}

int remove_stale_temps(const std::string& beside) {
    const std::string folder = folder_part(beside);
    const std::string start = temp_name_start(beside);
    std::wstring pattern = wide_path(folder.empty() ? "." : folder);
    if (pattern.empty()) return 0;
    if (pattern.back() != L'\\') pattern += L'\\';
    // The system picks the candidates, so a folder of many files is not read whole for each
    // output (a name cut inside a character has no UTF-16 form: then every name is looked at).
    const std::wstring wide_start = to_wide(start);
    pattern += wide_start.empty() ? std::wstring(L"*") : wide_start + L"*.tmp";
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> names;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        std::string name = to_utf8(found.cFileName);
        if (is_temp_name(name, start)) names.push_back(std::move(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    int removed = 0;
    for (const std::string& name : names) removed += remove_if_stale(folder + name) ? 1 : 0;
    return removed;
}

std::int64_t read(File& file, void* buffer, std::int64_t count) {
    if (!file || count < 0) return -1;
    char* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    // A count past one call's limit takes several; only the end of the file stops short.
    while (done < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::int64_t>(count - done, kMaxTransfer));
        DWORD got = 0;
        if (!::ReadFile(as_handle(file.native()), bytes + done, wanted, &got, nullptr))
            return done > 0 ? done : failed(std::int64_t{-1});
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::int64_t write(File& file, const void* buffer, std::int64_t count) {
    if (!file || count < 0) return -1;
    const char* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::int64_t>(count - done, kMaxTransfer));
        DWORD n = 0;
        if (!::WriteFile(as_handle(file.native()), bytes + done, wanted, &n, nullptr))
            failed(0);
        else if (n == 0)
            failed(0, Failure::kDiskFull);
        if (n == 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

std::int64_t seek(File& file, std::int64_t offset, Origin origin) {
    if (!file) return -1;
    const DWORD method = origin == Origin::Begin     ? FILE_BEGIN
                         : origin == Origin::Current ? FILE_CURRENT
                                                     : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(as_handle(file.native()), distance, &position, method)) return -1;
    return position.QuadPart;
}

std::int64_t size(File& file) {
    LARGE_INTEGER result;
    if (!file || !::GetFileSizeEx(as_handle(file.native()), &result)) return -1;
    return result.QuadPart;
}

bool info(const File& file, FileInfo& result) {
    FILE_BASIC_INFO basic;
    if (!basic_info(file, basic)) return false;
    result.permissions = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) ? kReadOnlyPermissions
                                                                          : kReadWritePermissions;
    // A list of its own: nobody but the owner is known to be let in, as with 0600.
    if (has_own_access_list(as_handle(file.native()))) result.permissions &= kOwnerBits;
    // Floor division, so times before 1970 keep nanoseconds in 0..999,999,999.
    const std::int64_t ticks = basic.LastWriteTime.QuadPart;
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    result.modified.seconds = seconds - kSecondsFrom1601To1970;
    result.modified.nanoseconds = static_cast<std::int32_t>(rest * 100);
    return true;
}

bool set_permissions(File& file, std::uint32_t permissions) {
    FILE_BASIC_INFO basic;
    if (!basic_info(file, basic)) return false;
    DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL;
    if (permissions & kWriteBits)
        attributes &= ~FILE_ATTRIBUTE_READONLY;
    else
        attributes |= FILE_ATTRIBUTE_READONLY;
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(as_handle(file.native()), FileBasicInfo, &change,
                                      sizeof change))
        return false;
    // Others may get in where the source let them in through its folder; a private file then
    // takes the folder's rules, as its source does.
    const HANDLE handle = as_handle(file.native());
    if ((permissions & kOthersBits) && has_own_access_list(handle))
        return inherit_access_list(handle);
    return true;
}

bool set_modified(File& file, const FileTime& modified) {
    if (!file || modified.nanoseconds < 0 || modified.nanoseconds > 999'999'999) return false;
    const std::int64_t ticks =
        (modified.seconds + kSecondsFrom1601To1970) * kTicksPerSecond + modified.nanoseconds / 100;
    if (ticks < 0) return false;
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return ::SetFileTime(as_handle(file.native()), nullptr, &now, &written) != 0;
}

int sync(File& file) {
    if (!file) return -1;
    return ::FlushFileBuffers(as_handle(file.native())) ? 0 : failed(-1);
}

void start_writeback(File&) {
    // Windows writes a file's cached data out on its own within seconds; there is no request to
    // hurry that along short of FlushFileBuffers, which waits.
}

bool same_file(const File& file, const std::string& path) {
    const std::wstring wide = wide_path(path);
    if (!file || wide.empty()) return false;
    // No access asked, which no share mode refuses: the file is held unshared while it is read.
    HANDLE handle = ::CreateFileW(
        wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION at_path;
    BY_HANDLE_FILE_INFORMATION held;
    const bool known = ::GetFileInformationByHandle(handle, &at_path) &&
                       ::GetFileInformationByHandle(as_handle(file.native()), &held);
    ::CloseHandle(handle);
    return known && at_path.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
           at_path.nFileIndexHigh == held.nFileIndexHigh &&
           at_path.nFileIndexLow == held.nFileIndexLow;
}

bool exists(const std::string& path) {
    // Opened for no access at all, which no share mode refuses, and followed through links: a
    // dangling link does not count.
    const std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Someone holds it with a share mode that refuses even this: it is there.
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool is_file = ::GetFileInformationByHandle(handle, &information) &&
                         !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(handle);
    return is_file;
}

bool is_folder(const std::string& path) {
    const std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // A junction or a link to a folder is not one; a folder kept in the cloud is.
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return !IsReparseTagNameSurrogate(found.dwReserved0);
}

bool occupied(const std::string& path) {
    const std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    // Links are not followed here: the link itself is something at the path.
    if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
           error != ERROR_INVALID_NAME && error != ERROR_BAD_NETPATH;
}

bool rename_over(const std::string& from, const std::string& to) {
    const std::wstring wide_from = wide_path(from);
    const std::wstring wide_to = wide_path(to);
    if (wide_from.empty() || wide_to.empty()) return failed(false, Failure::kNotFound);
    // A read-only file is not replaced: Windows refuses it, and so does this layer before asking
    // (Wine would replace it).
    const DWORD old_attributes = ::GetFileAttributesW(wide_to.c_str());
    if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY) &&
        !(old_attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(false, Failure::kNoPermission);
    // Write-through: the call returns once the move is on the disk, like the data before it.
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // A folder in the way is something a file cannot replace.
    const DWORD attributes = ::GetFileAttributesW(wide_to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(false, Failure::kExists);
    return failed(false);
}

bool rename_new(const std::string& from, const std::string& to) {
    const std::wstring wide_from = wide_path(from);
    const std::wstring wide_to = wide_path(to);
    if (wide_from.empty() || wide_to.empty()) return failed(false, Failure::kNotFound);
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any name already there (file, folder,
    // link or junction) and the check and the move are one step. Write-through: the call returns
    // once the move is on the disk.
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    return failed(false);
}

bool remove_file(const std::string& path) {
    const std::wstring wide = wide_path(path);
    if (wide.empty()) return false;
    if (::DeleteFileW(wide.c_str())) return true;
    if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
    // A file of ours that already took its source's read-only attribute refuses deletion until
    // the attribute is gone again.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return ::DeleteFileW(wide.c_str()) != 0;
    return false;
}

}  // namespace platform
