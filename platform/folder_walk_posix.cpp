// POSIX folder walker: each folder opened with O_NOFOLLOW relative to its parent's handle, each
// entry looked at with fstatat(AT_SYMLINK_NOFOLLOW) relative to its folder's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_failure.hpp"
#include "platform/folder_walk.hpp"

namespace platform {

struct WalkFolder {
    int fd = -1;
};

namespace {

constexpr mode_t kPermissionBits = 0777;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a folder handle on every way out.
class FolderHandle {
  public:
    explicit FolderHandle(int fd) : folder_{fd} {}
    ~FolderHandle() {
        if (folder_.fd >= 0) ::close(folder_.fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    bool valid() const { return folder_.fd >= 0; }
    const WalkFolder& folder() const { return folder_; }

  private:
    WalkFolder folder_;
};

bool stop(WalkFailure& failure, const std::string& path, int error) {
    failure.kind = failure_from_error(error);
    failure.path = path;
    return false;
}

void fill(WalkEntry& entry, const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        entry.kind = WalkKind::kFolder;
    else if (S_ISREG(st.st_mode))
        entry.kind = WalkKind::kFile;
    else if (S_ISLNK(st.st_mode))
        entry.kind = WalkKind::kSymlink;
    else
        entry.kind = WalkKind::kSpecial;
    entry.size = entry.kind == WalkKind::kFile ? static_cast<std::uint64_t>(st.st_size) : 0;
    entry.permissions = static_cast<std::uint32_t>(st.st_mode & kPermissionBits);
    entry.modified.seconds = st.st_mtim.tv_sec;
    entry.modified.nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    entry.device = static_cast<std::uint64_t>(st.st_dev);
    entry.inode = static_cast<std::uint64_t>(st.st_ino);
    entry.links = static_cast<std::uint64_t>(st.st_nlink);
}

// The names in the folder, "." and ".." left out, sorted by their bytes. false with errno set
// when the folder cannot be read.
bool sorted_names(int fd, std::vector<std::string>& names) {
    // fdopendir takes the descriptor it is given; it reads a duplicate so ours stays open.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return false;
    }
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        errno = error;
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool read_link(int fd, const std::string& name, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(fd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Visits the contents of the folder open at `folder` (whose path is `path`), depth first.
bool walk_contents(const FolderHandle& folder, const std::string& path, const WalkVisitor& visit,
                   WalkFailure& failure) {
    std::vector<std::string> names;
    if (!sorted_names(folder.folder().fd, names)) return stop(failure, path, errno);
    for (const std::string& name : names) {
        WalkEntry entry;
        entry.path = joined(path, name);
        entry.name = name;
        entry.folder = &folder.folder();
        struct stat st;
        if (::fstatat(folder.folder().fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since the folder was read: nothing to pack
            return stop(failure, entry.path, errno);
        }
        fill(entry, st);
        if (entry.kind == WalkKind::kSymlink &&
            !read_link(folder.folder().fd, name, entry.link_target))
            return stop(failure, entry.path, errno);
        if (entry.kind != WalkKind::kFolder) {
            if (!visit(entry)) return false;
            continue;
        }
        FolderHandle child(::openat(folder.folder().fd, name.c_str(), kFolderFlags));
        if (!child.valid()) return stop(failure, entry.path, errno);
        // The folder opened must be the one looked at, not one renamed into its place.
        struct stat opened;
        if (::fstat(child.folder().fd, &opened) != 0) return stop(failure, entry.path, errno);
        if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
            return stop(failure, entry.path, ENOENT);
        fill(entry, opened);
        if (!visit(entry)) return false;
        if (!walk_contents(child, entry.path, visit, failure)) return false;
    }
    return true;
}

}  // namespace

bool walk_folder(const std::string& root, const WalkVisitor& visit, WalkFailure& failure) {
    failure = WalkFailure{};
    FolderHandle folder(::open(root.c_str(), kFolderFlags));
    if (!folder.valid()) {
        // A link to a folder gives ELOOP (O_NOFOLLOW) and a file ENOTDIR: neither is a folder.
        const int error = errno;
        failure.kind =
            error == ELOOP || error == ENOTDIR ? Failure::kNotAFile : failure_from_error(error);
        return false;
    }
    struct stat st;
    if (::fstat(folder.folder().fd, &st) != 0) return stop(failure, "", errno);
    WalkEntry entry;
    fill(entry, st);
    if (!visit(entry)) return false;
    return walk_contents(folder, "", visit, failure);
}

File open_walked_file(const WalkEntry& entry) {
    if (!entry.folder || entry.kind != WalkKind::kFile) {
        note_failure(Failure::kNotAFile);
        return File();
    }
    // O_NONBLOCK: a FIFO swapped in for the file must not hang the open; O_NOCTTY: nor may a
    // terminal become ours.
    File file(::openat(entry.folder->fd, entry.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) {
        note_failure(errno == ELOOP ? Failure::kNotAFile : failure_from_error(errno));
        return File();
    }
    struct stat st;
    if (::fstat(file.native(), &st) != 0) {
        note_failure(failure_from_error(errno));
        return File();
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != entry.device ||
        static_cast<std::uint64_t>(st.st_ino) != entry.inode) {
        note_failure(Failure::kNotAFile);
        return File();
    }
    // Reads of a regular file never block; the flag only guarded the open.
    const int flags = ::fcntl(file.native(), F_GETFL);
    if (flags >= 0) ::fcntl(file.native(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

}  // namespace platform
