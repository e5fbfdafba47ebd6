// Windows folder walker: FindFirstFileExW under \\?\ paths (names in any script, paths past 260
// characters). A reparse point that stands for another name (a symbolic link, a junction, a mount
// point) is reported as a link with an empty target and never entered: restoring one needs a
// privilege most users lack, and its target is a Windows path that means nothing elsewhere.
// Other reparse points (files kept in the cloud, deduplicated files) are the user's files and
// read as such. Windows gives no inode here, so hard links are not told apart (each is a file).
// A folder that is one of the folders it lies in (by volume and file index) is a loop, which a
// system that shows links as plain folders (Wine shows Unix links so) would otherwise walk
// without end: it is reported as a link, and so left out.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_failure.hpp"
#include "platform/folder_walk.hpp"
#include "platform/wide_path_win.hpp"

namespace platform {

struct WalkFolder {
    std::wstring path;                                      // \\?\ form, no trailing backslash
    std::vector<std::pair<DWORD, std::uint64_t>> ancestry;  // its own and its parents' file ids
};

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr std::uint32_t kFolderPermissions = 0755;
constexpr std::uint32_t kFilePermissions = 0644;
constexpr std::uint32_t kWriteBits = 0222;

class FindHandle {
  public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

FileTime time_from(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    return FileTime{seconds - kSecondsFrom1601To1970, static_cast<std::int32_t>(rest * 100)};
}

bool is_link(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

void fill(WalkEntry& entry, DWORD attributes, DWORD tag, const FILETIME& written,
          std::uint64_t size) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (is_link(attributes, tag))
        entry.kind = WalkKind::kSymlink;
    else if (folder)
        entry.kind = WalkKind::kFolder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        entry.kind = WalkKind::kSpecial;
    else
        entry.kind = WalkKind::kFile;
    entry.size = entry.kind == WalkKind::kFile ? size : 0;
    std::uint32_t permissions = folder ? kFolderPermissions : kFilePermissions;
    if (attributes & FILE_ATTRIBUTE_READONLY) permissions &= ~kWriteBits;
    entry.permissions = permissions;
    entry.modified = time_from(written);
}

// The folder's volume serial and file index; false when they cannot be learned.
bool folder_id(const std::wstring& path, std::pair<DWORD, std::uint64_t>& id) {
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known) return false;
    id = {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool stop(WalkFailure& failure, const std::string& path) {
    failure.kind = failure_from_error(::GetLastError());
    failure.path = path;
    return false;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool walk_contents(const WalkFolder& folder, const std::string& path, const WalkVisitor& visit,
                   WalkFailure& failure) {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = folder.path + L"\\*";
    FindHandle find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return true;  // an empty drive root
        return stop(failure, path);
    }
    struct Found {
        std::string name;  // UTF-8, what the entries are sorted by
        std::wstring wide;
        WIN32_FIND_DATAW data;
    };
    std::vector<Found> found;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        found.push_back(Found{to_utf8(name), name, data});
    } while (::FindNextFileW(find.get(), &data));
    if (::GetLastError() != ERROR_NO_MORE_FILES) return stop(failure, path);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });

    for (const Found& item : found) {
        WalkEntry entry;
        entry.path = joined(path, item.name);
        entry.name = item.name;
        entry.folder = &folder;
        const std::uint64_t size =
            (static_cast<std::uint64_t>(item.data.nFileSizeHigh) << 32) | item.data.nFileSizeLow;
        fill(entry, item.data.dwFileAttributes, item.data.dwReserved0, item.data.ftLastWriteTime,
             size);
        WalkFolder child{folder.path + L"\\" + item.wide, folder.ancestry};
        if (entry.kind == WalkKind::kFolder) {
            std::pair<DWORD, std::uint64_t> id;
            if (folder_id(child.path, id)) {
                if (std::find(child.ancestry.begin(), child.ancestry.end(), id) !=
                    child.ancestry.end())
                    entry.kind = WalkKind::kSymlink;  // a loop: not entered
                child.ancestry.push_back(id);
            }
        }
        if (!visit(entry)) return false;
        if (entry.kind == WalkKind::kFolder && !walk_contents(child, entry.path, visit, failure))
            return false;
    }
    return true;
}

}  // namespace

bool walk_folder(const std::string& root, const WalkVisitor& visit, WalkFailure& failure) {
    failure = WalkFailure{};
    WalkFolder folder{wide_path(root), {}};
    while (folder.path.size() > 1 && folder.path.back() == L'\\') folder.path.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (folder.path.empty() ||
        !::GetFileAttributesExW(folder.path.c_str(), GetFileExInfoStandard, &data)) {
        failure.kind = failure_from_error(::GetLastError());
        return false;
    }
    DWORD tag = 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WIN32_FIND_DATAW found;
        FindHandle find(::FindFirstFileExW(folder.path.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0));
        tag = find.get() == INVALID_HANDLE_VALUE ? IO_REPARSE_TAG_SYMLINK : found.dwReserved0;
    }
    WalkEntry entry;
    fill(entry, data.dwFileAttributes, tag, data.ftLastWriteTime, 0);
    if (entry.kind != WalkKind::kFolder) {
        failure.kind = Failure::kNotAFile;
        return false;
    }
    std::pair<DWORD, std::uint64_t> id;
    if (folder_id(folder.path, id)) folder.ancestry.push_back(id);
    if (!visit(entry)) return false;
    return walk_contents(folder, "", visit, failure);
}

File open_walked_file(const WalkEntry& entry) {
    if (!entry.folder || entry.kind != WalkKind::kFile) {
        note_failure(Failure::kNotAFile);
        return File();
    }
    const std::wstring path = entry.folder->path + L"\\" + to_wide(entry.name);
    // Others may read it while it is packed, nobody may change it. Opened as the reparse point
    // itself first, so a link put in its place is seen and not followed.
    const DWORD share = FILE_SHARE_READ;
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        note_failure(failure_from_error(::GetLastError()));
        return File();
    }
    File file(reinterpret_cast<NativeHandle>(handle));
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        note_failure(failure_from_error(::GetLastError()));
        return File();
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        is_link(tag.FileAttributes, tag.ReparseTag) || ::GetFileType(handle) != FILE_TYPE_DISK) {
        note_failure(Failure::kNotAFile);
        return File();
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A file kept elsewhere (the cloud, deduplication): its data comes through a normal open.
        file.close();
        handle = ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags,
                               nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            note_failure(failure_from_error(::GetLastError()));
            return File();
        }
        file = File(reinterpret_cast<NativeHandle>(handle));
    }
    return file;
}

}  // namespace platform
