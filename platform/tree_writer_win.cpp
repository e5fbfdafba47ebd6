// Windows tree writer. Every name is made under the held temporary folder through `\\?\` paths
// (past 260 characters, each name exactly as given), and every folder on the way is checked to be
// a plain folder, never a reparse point (a junction or a link), before anything is made inside
// it. The tarball policy makes no links on Windows, so nothing inside the temporary folder can
// lead out of it; the check keeps out what another program might put there.
//
// Held: the temporary folder's handle is opened without FILE_SHARE_DELETE, so while it is open no
// other program can delete or rename the folder, and remove_stale_temp_folders, which asks for
// delete access, fails on it at once. A killed process's handles are closed by the system.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_failure.hpp"
#include "platform/path.hpp"
#include "platform/tree_writer.hpp"
#include "platform/wide_path_win.hpp"

namespace platform {

namespace {

HANDLE as_handle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string joined(const std::string& top, const PathParts& parts, std::size_t count) {
    std::string path = top;
    for (std::size_t i = 0; i < count; ++i) path += "\\" + parts[i];
    return path;
}

// A plain folder: no reparse point (a junction, a link or a mount point) counts.
bool plain_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes everything at `path`; a reparse point goes itself, never what it leads to.
void remove_tree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(path.c_str());
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            std::vector<std::wstring> names;
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") names.push_back(name);
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
            for (const std::wstring& name : names) remove_tree(path + L"\\" + name);
        }
    }
    ::RemoveDirectoryW(path.c_str());
}

HANDLE open_held(const std::wstring& path) {
    // No FILE_SHARE_DELETE: nobody may delete or rename the folder while we hold it.
    return ::CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

std::uint32_t creation_mask() {
    return 0;  // no umask: a file's read-only bit alone follows its owner's write bit
}

TreeWriter::~TreeWriter() {
    discard();
}

TreeWriter::Result TreeWriter::fail(int error) {
    failure_ = failure_from_error(static_cast<unsigned long>(error));
    switch (error) {
        case ERROR_FILENAME_EXCED_RANGE:
            return Result::kTooLong;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Result::kTaken;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            return Result::kBlocked;
        default:
            return Result::kFailed;
    }
}

bool TreeWriter::open(const std::string& archive) {
    remove_stale_temp_folders(archive);
    folder_ = folder_part(archive);
    const std::string start = temp_name_start(archive);
    for (int attempt = 0; attempt < detail::kTempAttempts; ++attempt) {
        const std::string name = start + detail::random_suffix() + ".tmp";
        const std::wstring path = wide_path(folder_ + name);
        if (!::CreateDirectoryW(path.c_str(), nullptr)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
            fail(static_cast<int>(::GetLastError()));
            return false;
        }
        const HANDLE held = open_held(path);
        if (held == INVALID_HANDLE_VALUE) continue;
        root_ = reinterpret_cast<NativeHandle>(held);
        temp_path_ = folder_ + name;
        case_blind_ = true;  // NTFS and FAT take names without regard to case
        return true;
    }
    failure_ = Failure::kExists;
    return false;
}

TreeWriter::Result TreeWriter::parent_of(const PathParts& path, bool make, int& parent) {
    parent = 0;
    if (path.empty() || root_ == File::kInvalid) {
        failure_ = Failure::kOther;
        return Result::kFailed;
    }
    const std::size_t depth = path.size() - 1;
    if (cached_parts_.size() == depth &&
        std::equal(cached_parts_.begin(), cached_parts_.end(), path.begin()))
        return Result::kDone;
    for (std::size_t i = 1; i <= depth; ++i) {
        const std::wstring folder = wide_path(joined(temp_path_, path, i));
        DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES && make) {
            if (!::CreateDirectoryW(folder.c_str(), nullptr) &&
                ::GetLastError() != ERROR_ALREADY_EXISTS)
                return fail(static_cast<int>(::GetLastError()));
            attributes = ::GetFileAttributesW(folder.c_str());
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) return fail(ERROR_PATH_NOT_FOUND);
        if (!plain_folder(attributes)) return fail(ERROR_DIRECTORY);
    }
    cached_parts_.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
    return Result::kDone;
}

TreeWriter::Result TreeWriter::make_folder(const PathParts& path) {
    int parent = 0;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    const std::wstring wide = wide_path(joined(temp_path_, path, path.size()));
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return Result::kDone;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS && plain_folder(::GetFileAttributesW(wide.c_str())))
        return Result::kDone;
    return fail(static_cast<int>(error));
}

TreeWriter::Result TreeWriter::enter_folder(const PathParts& path, bool& made, FolderState& state) {
    made = false;
    int parent = 0;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    const std::wstring wide = wide_path(joined(temp_path_, path, path.size()));
    if (::CreateDirectoryW(wide.c_str(), nullptr)) {
        made = true;
        return Result::kDone;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return fail(static_cast<int>(error));
    if (!plain_folder(::GetFileAttributesW(wide.c_str()))) return fail(ERROR_ALREADY_EXISTS);
    File folder(reinterpret_cast<NativeHandle>(::CreateFileW(
        wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr)));
    FileInfo seen;
    if (folder.native() == reinterpret_cast<NativeHandle>(INVALID_HANDLE_VALUE)) {
        folder.release();
        return fail(static_cast<int>(::GetLastError()));
    }
    if (!info(folder, seen)) return fail(static_cast<int>(::GetLastError()));
    state.permissions = 0755;  // not kept here: only the time matters
    state.mtime = seen.modified;
    return Result::kDone;
}

TreeWriter::Kind TreeWriter::kind_of(const PathParts& path) {
    const Failure before = failure_;  // a missing name is an answer here, not a failure
    int parent = 0;
    const bool walked = parent_of(path, false, parent) == Result::kDone;
    failure_ = before;
    if (!walked) return Kind::kNothing;
    const DWORD attributes =
        ::GetFileAttributesW(wide_path(joined(temp_path_, path, path.size())).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::kNothing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::kFolder;
    return Kind::kFile;
}

TreeWriter::Result TreeWriter::create_file(const PathParts& path, File& file) {
    int parent = 0;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    const std::wstring wide = wide_path(joined(temp_path_, path, path.size()));
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(static_cast<int>(::GetLastError()));
    file = File(reinterpret_cast<NativeHandle>(handle));
    return Result::kDone;
}

TreeWriter::Result TreeWriter::make_hard_link(const PathParts& path, const PathParts& existing) {
    int parent = 0;
    Result walked = parent_of(existing, false, parent);
    if (walked != Result::kDone) return walked;
    walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    const std::wstring from = wide_path(joined(temp_path_, existing, existing.size()));
    const std::wstring to = wide_path(joined(temp_path_, path, path.size()));
    if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return Result::kDone;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return fail(static_cast<int>(error));
    // No hard links on this file system (FAT): a copy, which never replaces anything either.
    if (::CopyFileW(from.c_str(), to.c_str(), TRUE)) return Result::kDone;
    return fail(static_cast<int>(::GetLastError()));
}

TreeWriter::Result TreeWriter::make_symlink(const PathParts&, const std::string&, const FileTime*) {
    failure_ = Failure::kNoPermission;  // not made here: it needs a privilege most users lack
    return Result::kBlocked;
}

bool TreeWriter::remove(const PathParts& path) {
    return ::DeleteFileW(wide_path(joined(temp_path_, path, path.size())).c_str()) != 0;
}

bool TreeWriter::occupied(const PathParts& path) {
    return ::GetFileAttributesW(wide_path(joined(temp_path_, path, path.size())).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
}

bool TreeWriter::finish_folder(const PathParts& path, std::uint32_t, const FileTime* mtime) {
    if (mtime == nullptr) return true;
    const std::wstring wide = wide_path(joined(temp_path_, path, path.size()));
    File folder(reinterpret_cast<NativeHandle>(
        ::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                      nullptr)));
    if (folder.native() == reinterpret_cast<NativeHandle>(INVALID_HANDLE_VALUE)) {
        folder.release();
        fail(static_cast<int>(::GetLastError()));
        return false;
    }
    return set_modified(folder, *mtime);
}

bool TreeWriter::top_names(std::size_t most, std::vector<std::string>& names) {
    names.clear();
    if (root_ == File::kInvalid) return false;
    // Read through the held handle: a search by name would open the folder once more, which its
    // hold (no FILE_SHARE_DELETE) refuses.
    alignas(8) unsigned char buffer[4096];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (names.size() < most) {
        if (!::GetFileInformationByHandleEx(as_handle(root_), kind, buffer, sizeof buffer)) {
            if (::GetLastError() == ERROR_NO_MORE_FILES) break;
            fail(static_cast<int>(::GetLastError()));
            return false;
        }
        kind = FileIdBothDirectoryInfo;
        const unsigned char* at = buffer;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L".." && names.size() < most)
                names.push_back(to_utf8(name));
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return true;
}

bool TreeWriter::visit_links(const std::function<LinkFate(const PathParts&, const std::string&)>&,
                             const std::string&) {
    return true;  // no links are made here
}

bool TreeWriter::read_link(const PathParts&, std::string&) {
    return false;
}

void TreeWriter::end_link_reads() {}

bool TreeWriter::move_to(const PathParts& entry, const std::string& final_path, std::uint32_t) {
    if (root_ == File::kInvalid || entry.size() > 1) return false;
    cached_parts_.clear();
    const std::wstring to = wide_path(final_path);
    if (entry.empty()) {
        // Our hold ends for the move itself (the system refuses to move a folder we hold this
        // way); a move never replaces anything, so a name taken in the meantime fails it.
        ::CloseHandle(as_handle(root_));
        root_ = File::kInvalid;
        if (!::MoveFileExW(wide_path(temp_path_).c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            fail(static_cast<int>(::GetLastError()));
            const HANDLE held = open_held(wide_path(temp_path_));
            if (held != INVALID_HANDLE_VALUE) root_ = reinterpret_cast<NativeHandle>(held);
            return false;
        }
        temp_path_.clear();
        return true;
    }
    const std::wstring from = wide_path(joined(temp_path_, entry, 1));
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        fail(static_cast<int>(::GetLastError()));
        return false;
    }
    discard();
    return true;
}

void TreeWriter::discard() {
    cached_parts_.clear();
    if (root_ != File::kInvalid) {
        ::CloseHandle(as_handle(root_));
        root_ = File::kInvalid;
    }
    if (!temp_path_.empty()) remove_tree(wide_path(temp_path_));
    temp_path_.clear();
}

bool TreeWriter::write_at(File& file, const void* data, std::size_t size, std::int64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD written = 0;
        // As the file layer's write: the reason (a full disk) is the calling thread's to tell.
        if (!::WriteFile(as_handle(file.native()), bytes + done, chunk, &written, &where))
            return note_failure(failure_from_error(::GetLastError())), false;
        if (written == 0) return note_failure(Failure::kDiskFull), false;
        done += written;
    }
    return true;
}

bool TreeWriter::set_length(File& file, std::int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (::SetFileInformationByHandle(as_handle(file.native()), FileEndOfFileInfo, &end,
                                     sizeof end) != 0)
        return true;
    note_failure(failure_from_error(::GetLastError()));
    return false;
}

bool TreeWriter::flush_file(File& file) {
    // No one call flushes a whole tree here: each file is pushed to the disk as it is done.
    if (::FlushFileBuffers(as_handle(file.native())) != 0) return true;
    note_failure(failure_from_error(::GetLastError()));
    return false;
}

int remove_stale_temp_folders(const std::string& archive) {
    const std::string folder = folder_part(archive);
    const std::string start = temp_name_start(archive);
    // The folder without its closing separator: a `\\?\` path takes "\\" literally.
    std::wstring pattern = wide_path(folder.empty() ? "." : folder);
    while (!pattern.empty() && pattern.back() == L'\\') pattern.pop_back();
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((pattern + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> names;
    do {
        const std::string name = to_utf8(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_temp_name(name, start))
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    int removed = 0;
    for (const std::string& name : names) {
        const std::wstring path = wide_path(folder + name);
        // Delete access is refused at once while its writer holds it.
        const HANDLE probe = open_held(path);
        if (probe == INVALID_HANDLE_VALUE) continue;
        ::CloseHandle(probe);
        remove_tree(path);
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) ++removed;
    }
    return removed;
}

}  // namespace platform
