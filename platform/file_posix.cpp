// POSIX implementation of the file layer (file.cpp holds what every system shares). A Windows
// build replaces this file, not its callers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "platform/file_internal.hpp"
#include "platform/file_failure.hpp"
#include "platform/path.hpp"

namespace platform {

using detail::kAccessMask;
using detail::kShareMask;
using detail::kTempAttempts;
using detail::random_suffix;

namespace {

Failure failure_from(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Failure::kNotFound;
        case EISDIR:
            return Failure::kNotAFile;
        case EACCES:
        case EPERM:
        case EROFS:
            return Failure::kNoPermission;
        case EWOULDBLOCK:
            return Failure::kInUse;
        case EEXIST:
            return Failure::kExists;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return Failure::kDiskFull;
        default:
            return Failure::kOther;
    }
}

using detail::failed;

// Notes the failure that errno describes and hands back `result` for the caller to return.
template <typename T>
T failed(T result) {
    return detail::failed(std::move(result), failure_from(errno));
}
// Only these bits are ever carried from one file to another: set-user-id, set-group-id and the
// sticky bit on a file made by this program would hand out rights nobody asked for.
constexpr mode_t kPermissionBits = 0777;

int access_flags(int mode) {
    switch (mode & kAccessMask) {
        case kAccessWrite:
            return O_WRONLY;
        case kAccessReadWrite:
            return O_RDWR;
        default:
            return O_RDONLY;
    }
}

// flock operation for a sharing mode, or 0 when the file is fully shared.
int lock_for(int mode) {
    switch (mode & kShareMask) {
        case kShareDenyNone:
            return 0;
        case kShareDenyWrite:
            return LOCK_SH;
        default:
            return LOCK_EX;  // exclusive, deny-read and unknown values: keep others out
    }
}

bool lock(int fd, int operation) {
    if (operation == 0) return true;
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

int open_retrying(const char* path, int flags, mode_t perms = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, perms);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens, insists on a regular file and takes the lock. O_NONBLOCK keeps a FIFO or device at the
// path from stalling the open; it is cleared again before the file is used. The File closes the
// descriptor on every failing path.
File open_locked(const std::string& path, int flags, int lock_operation, mode_t perms = 0666) {
    File file(open_retrying(path.c_str(), flags | O_NONBLOCK, perms));
    if (!file) return failed(File{});
    struct stat st;
    if (::fstat(file.native(), &st) != 0) return failed(File{});
    if (!S_ISREG(st.st_mode)) return failed(File{}, Failure::kNotAFile);
    const int status = ::fcntl(file.native(), F_GETFL);
    if (status < 0 || ::fcntl(file.native(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return failed(File{});
    if (!lock(file.native(), lock_operation)) return failed(File{}, Failure::kInUse);
    return file;
}

// True when `path` still names the very file that `file` has open (not a link, not another file
// put there since).
bool names_same_file(const std::string& path, const File& file) {
    struct stat held;
    struct stat named;
    return ::fstat(file.native(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the temporary at `path` when its writer is gone. A writer holds its temporary's lock
// from creation to close, so a lock we can take means nobody writes it any more. A writer that
// has just created its file but not yet locked it may lose it here; create_temp_beside notices
// that and takes another name. The name is checked again under our lock, so what is unlinked is
// the file we found stale, never one that a writer has put at the name since.
bool remove_if_stale(const std::string& path) {
    File file(open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!file) return false;
    struct stat st;
    if (::fstat(file.native(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (!lock(file.native(), LOCK_EX)) return false;
    return names_same_file(path, file) && ::unlink(path.c_str()) == 0;
}

// rename_new's last way, for a file system that knows neither a move that refuses to replace nor
// hard links (FAT): the name is claimed with an exclusive create, and the move replaces only that
// claim of ours.
bool rename_over_claim(const std::string& from, const std::string& to) {
    File claim = create_new(to);
    if (!claim) return false;
    claim.close();
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return failed(false);
}

}  // namespace

std::uint64_t detail::random_seed() {
    return std::random_device{}();
}

Failure failure_from_error(int error) {
    return failure_from(error);
}

int File::close() {
    if (!valid()) return 0;
    // The descriptor is gone after close() whatever it returns, even on EINTR, so never retry.
    const int rc = ::close(release());
    return rc == 0 ? 0 : failed(-1);
}

File open_existing(const std::string& path, int mode) {
    return open_locked(path, access_flags(mode), lock_for(mode));
}

File create(const std::string& path) {
    // Lock first, truncate second: a file held by another handle keeps its contents.
    File file = open_locked(path, O_RDWR | O_CREAT, LOCK_EX);
    if (!file) return {};
    if (::ftruncate(file.native(), 0) != 0) return failed(File{});
    return file;
}

File create_new(const std::string& path) {
    File file(open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                            static_cast<mode_t>(kPrivatePermissions)));
    // O_NOFOLLOW on a link reports ELOOP: something is at the path all the same.
    if (!file) return errno == ELOOP ? failed(File{}, Failure::kExists) : failed(File{});
    // O_EXCL made the file ours. Should someone lock it in the moment since, take it away again
    // rather than leave an empty file behind.
    if (!lock(file.native(), LOCK_EX)) {
        ::unlink(path.c_str());
        return failed(File{}, Failure::kInUse);
    }
    return file;
}

File create_temp_beside(const std::string& beside, std::string& temp_path) {
    remove_stale_temps(beside);
    const std::string stem = folder_part(beside) + temp_name_start(beside);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string candidate = stem + random_suffix() + ".tmp";
        File file = create_new(candidate);
        // Another run's clean-up may have taken the new file in the moment before our lock (then
        // the lock fails, or the name no longer names our file): another name is tried.
        if (file && names_same_file(candidate, file)) {
            temp_path = std::move(candidate);
            return file;
        }
        if (!file && last_failure() != Failure::kExists && last_failure() != Failure::kInUse)
            return {};
    }
    return failed(File{}, Failure::kExists);
}

int remove_stale_temps(const std::string& beside) {
    const std::string folder = folder_part(beside);
    const std::string start = temp_name_start(beside);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (is_temp_name(entry->d_name, start)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : names) removed += remove_if_stale(folder + name) ? 1 : 0;
    return removed;
}

bool keep_temp(File& file) {
    // A temporary here is never removed by the system: nothing to undo.
    return file.valid();
}

std::int64_t read(File& file, void* buffer, std::int64_t count) {
    if (!file || count < 0) return -1;
    ssize_t n;
    do {
        n = ::read(file.native(), buffer, static_cast<std::size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? failed(std::int64_t{-1}) : n;
}

std::int64_t write(File& file, const void* buffer, std::int64_t count) {
    if (!file || count < 0) return -1;
    const char* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::write(file.native(), bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed(0);
        if (n == 0) failed(0, Failure::kDiskFull);
        if (n <= 0) return done > 0 ? done : -1;
        done += n;
    }
    return done;
}

std::int64_t seek(File& file, std::int64_t offset, Origin origin) {
    if (!file) return -1;
    const int whence = origin == Origin::Begin     ? SEEK_SET
                       : origin == Origin::Current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t pos = ::lseek(file.native(), static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

std::int64_t size(File& file) {
    struct stat st;
    if (!file || ::fstat(file.native(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool info(const File& file, FileInfo& result) {
    struct stat st;
    if (!file || ::fstat(file.native(), &st) != 0) return false;
    result.permissions = static_cast<std::uint32_t>(st.st_mode & kPermissionBits);
    result.modified.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    result.modified.nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    return true;
}

bool set_permissions(File& file, std::uint32_t permissions) {
    if (!file) return false;
    return ::fchmod(file.native(), static_cast<mode_t>(permissions) & kPermissionBits) == 0;
}

bool set_modified(File& file, const FileTime& modified) {
    if (!file || modified.nanoseconds < 0 || modified.nanoseconds > 999'999'999) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(modified.seconds);
    times[1].tv_nsec = modified.nanoseconds;
    return ::futimens(file.native(), times) == 0;
}

int sync(File& file) {
    if (!file) return -1;
    int rc;
    do {
        rc = ::fsync(file.native());
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : failed(-1);
}

void start_writeback(File& file) {
    // Whole file (0, 0); pages already on their way are left alone.
    if (file) ::sync_file_range(file.native(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool occupied(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_file(const File& file, const std::string& path) {
    struct stat open_st, path_st;
    if (!file || ::fstat(file.native(), &open_st) != 0 || ::lstat(path.c_str(), &path_st) != 0)
        return false;
    return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

bool rename_over(const std::string& from, const std::string& to) {
    // A folder in the way reports EISDIR or ENOTEMPTY: something is at the path that a file
    // cannot replace.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    return errno == EISDIR || errno == ENOTEMPTY ? failed(false, Failure::kExists) : failed(false);
}

bool rename_new(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failed(false);
    // A file system without that kind of move (NFS, many FUSE ones): a hard link never replaces
    // anything either. Should the old name then refuse to go, it is only a second name of the
    // finished file, which the next clean-up removes.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return failed(false);
    return rename_over_claim(from, to);
}

bool remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace platform
