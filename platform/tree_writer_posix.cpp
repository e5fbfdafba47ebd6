// POSIX tree writer: every name is created with an *at call relative to a folder handle that was
// itself opened without following links, so nothing an archive made earlier can redirect it.
// Reading the tree back (its top names, its links) is in tree_writer_links_posix.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/file_failure.hpp"
#include "platform/file_internal.hpp"
#include "platform/path.hpp"
#include "platform/tree_writer.hpp"
#include "platform/tree_writer_internal.hpp"

namespace platform {

using detail::kTempAttempts;
using detail::open_folder_at;
using detail::random_suffix;

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr std::uint32_t kDefaultMask = 022;

// The file layer's reading of an error number but for three: a folder that is not empty is in
// the way like anything else at a name, and EISDIR and EWOULDBLOCK (to the file layer a folder
// where a file was meant, a file someone else holds) stay plain failures for a tree's entries.
Failure failure_from(int error) {
    switch (error) {
        case ENOTEMPTY:
            return Failure::kExists;
        case EISDIR:
        case EWOULDBLOCK:
            return Failure::kOther;
        default:
            return failure_from_error(error);
    }
}

bool same_inode(int fd, int at, const char* name) {
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes everything inside the folder held by `fd`, never following a link. The names of one
// folder are read before going deeper, so only one handle per level is open.
void remove_contents(int fd) {
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = open_folder_at(fd, name.c_str());
            if (sub < 0) {
                // A folder we may not enter (its bits were set already): ours, so open it up.
                ::fchmodat(fd, name.c_str(), kPrivateFolder, 0);
                const int again = open_folder_at(fd, name.c_str());
                if (again < 0) continue;
                remove_contents(again);
                ::close(again);
            } else {
                ::fchmod(sub, kPrivateFolder);
                remove_contents(sub);
                ::close(sub);
            }
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

bool lock_held(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Moves a folder to a name that must still be free: renameat2 refuses to replace; where the file
// system lacks it, an empty folder claimed with mkdir is the only thing rename may replace (a
// folder that gained anything in the meantime makes rename fail, never lose it).
bool move_folder_new(int from_at, const char* from, int to_at, const char* to) {
    if (::renameat2(from_at, from, to_at, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (::mkdirat(to_at, to, kPrivateFolder) != 0) return false;
    if (::renameat(from_at, from, to_at, to) == 0) return true;
    const int error = errno;
    ::unlinkat(to_at, to, AT_REMOVEDIR);
    errno = error;
    return false;
}

bool copy_file(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

// Allocated bytes of finished files since the last early flush, and whether one is running.
std::atomic<std::int64_t> g_unflushed{0};
std::atomic<bool> g_flushing{false};
// Measured on ext4 (bench/tarball.sh): smaller steps slowed the extraction beside them more than
// they took off the last flush.
constexpr std::int64_t kEarlyFlushBytes = std::int64_t{64} << 20;

void early_flush_done() {
    g_flushing = false;
    g_flushing.notify_all();
}

// A flush of the whole file system on a thread of its own, through our own handle of a file on
// it. Its result is not needed: the final syncfs, asked through the tree's handle opened before
// any of its files, reports every write error since (Linux 5.8 on keeps them for each handle).
void start_early_flush(int at) {
    const int fd = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return early_flush_done();
    try {
        std::thread([fd] {
            ::syncfs(fd);
            ::close(fd);
            early_flush_done();
        }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
        early_flush_done();
    }
}

void wait_for_early_flush() {
    g_flushing.wait(true);
}

}  // namespace

std::uint32_t creation_mask() {
    // /proc tells it without the umask() call, which would change it for every thread a moment.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            unsigned mask = 0;
            if (std::sscanf(line.c_str() + 6, "%o", &mask) == 1) return mask & 0777;
        }
    }
    return kDefaultMask;
}

TreeWriter::~TreeWriter() {
    discard();
}

TreeWriter::Result TreeWriter::fail(int error) {
    failure_ = failure_from(error);
    if (error == ENAMETOOLONG) return Result::kTooLong;
    if (error == EEXIST) return Result::kTaken;
    if (error == ELOOP || error == ENOTDIR) return Result::kBlocked;
    return Result::kFailed;
}

bool TreeWriter::open(const std::string& archive) {
    remove_stale_temp_folders(archive);
    folder_ = folder_part(archive);
    folder_handle_ = open_folder_at(AT_FDCWD, folder_.empty() ? "." : folder_.c_str());
    if (folder_handle_ < 0) {
        fail(errno);
        return false;
    }
    const std::string start = temp_name_start(archive);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        const std::string name = start + random_suffix() + ".tmp";
        if (::mkdirat(folder_handle_, name.c_str(), kPrivateFolder) != 0) {
            if (errno == EEXIST) continue;
            fail(errno);
            return false;
        }
        const int fd = open_folder_at(folder_handle_, name.c_str());
        if (fd < 0) continue;
        // Another run's clean-up may have taken the new folder in the moment before our lock.
        if (!lock_held(fd) || !same_inode(fd, folder_handle_, name.c_str())) {
            ::close(fd);
            continue;
        }
        root_ = fd;
        temp_path_ = name;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        case_blind_ = upper != name && same_inode(fd, folder_handle_, upper.c_str());
        return true;
    }
    failure_ = Failure::kExists;
    return false;
}

TreeWriter::Result TreeWriter::parent_of(const PathParts& path, bool make, int& parent) {
    if (path.empty() || root_ < 0) {
        failure_ = Failure::kOther;
        return Result::kFailed;
    }
    const std::size_t depth = path.size() - 1;
    if (depth == 0) {
        parent = root_;
        return Result::kDone;
    }
    if (cached_ >= 0 && cached_parts_.size() == depth &&
        std::equal(cached_parts_.begin(), cached_parts_.end(), path.begin())) {
        parent = cached_;
        return Result::kDone;
    }
    // A folder below the cached one (the next level of a tree made in order) is walked to from
    // there, not from the top.
    int at = root_;
    std::size_t start = 0;
    if (cached_ >= 0 && cached_parts_.size() < depth &&
        std::equal(cached_parts_.begin(), cached_parts_.end(), path.begin())) {
        at = cached_;
        start = cached_parts_.size();
        cached_ = -1;
        cached_parts_.clear();
    }
    for (std::size_t i = start; i < depth; ++i) {
        const char* name = path[i].c_str();
        int next = open_folder_at(at, name);
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(at, name, kPrivateFolder) != 0 && errno != EEXIST) {
                const int error = errno;
                if (at != root_) ::close(at);
                return fail(error);
            }
            next = open_folder_at(at, name);
        }
        if (next < 0) {
            const int error = errno;
            if (at != root_) ::close(at);
            return fail(error);
        }
        if (at != root_) ::close(at);
        at = next;
    }
    if (cached_ >= 0) ::close(cached_);
    cached_ = at;
    cached_parts_.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
    parent = at;
    return Result::kDone;
}

TreeWriter::Result TreeWriter::make_folder(const PathParts& path) {
    int parent = -1;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    if (::mkdirat(parent, path.back().c_str(), kPrivateFolder) == 0) return Result::kDone;
    const int error = errno;
    struct stat st;
    if (error == EEXIST && ::fstatat(parent, path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
        return Result::kDone;
    return fail(error);
}

TreeWriter::Result TreeWriter::enter_folder(const PathParts& path, bool& made, FolderState& state) {
    made = false;
    int parent = -1;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    if (::mkdirat(parent, path.back().c_str(), kPrivateFolder) == 0) {
        made = true;
        return Result::kDone;
    }
    const int error = errno;
    struct stat st;
    if (error != EEXIST) return fail(error);
    if (::fstatat(parent, path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
    if (!S_ISDIR(st.st_mode)) return fail(EEXIST);
    state.permissions = static_cast<std::uint32_t>(st.st_mode & 0777);
    state.mtime = {static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
    return Result::kDone;
}

TreeWriter::Kind TreeWriter::kind_of(const PathParts& path) {
    const Failure before = failure_;  // a missing name is an answer here, not a failure
    int parent = -1;
    struct stat st;
    const bool found = parent_of(path, false, parent) == Result::kDone &&
                       ::fstatat(parent, path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    failure_ = before;
    if (!found) return Kind::kNothing;
    if (S_ISDIR(st.st_mode)) return Kind::kFolder;
    if (S_ISREG(st.st_mode)) return Kind::kFile;
    if (S_ISLNK(st.st_mode)) return Kind::kLink;
    return Kind::kOther;
}

TreeWriter::Result TreeWriter::create_file(const PathParts& path, File& file) {
    int parent = -1;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    int fd;
    do {
        fd = ::openat(parent, path.back().c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(kPrivatePermissions));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno == ELOOP ? EEXIST : errno);
    file = File(fd);
    return Result::kDone;
}

TreeWriter::Result TreeWriter::make_hard_link(const PathParts& path, const PathParts& existing) {
    int existing_parent = -1;
    Result walked = parent_of(existing, false, existing_parent);
    if (walked != Result::kDone) return walked;
    // Our own copy of the handle: walking to the new name's parent may replace the cached one.
    File from_parent(::fcntl(existing_parent, F_DUPFD_CLOEXEC, 0));
    if (!from_parent) return fail(errno);
    int parent = -1;
    walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    // No AT_SYMLINK_FOLLOW: a link at the old name would itself get the new name, never its
    // target (the caller only links to files it made).
    if (::linkat(from_parent.native(), existing.back().c_str(), parent, path.back().c_str(), 0) ==
        0)
        return Result::kDone;
    if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != EMLINK &&
        errno != ENOSYS)
        return fail(errno);
    // No hard links here (FAT, some network file systems): a copy with the same bits and time.
    File source(::openat(from_parent.native(), existing.back().c_str(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!source || ::fstat(source.native(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(EPERM);
    File copy;
    const Result made = create_file(path, copy);
    if (made != Result::kDone) return made;
    const struct timespec times[2] = {{0, UTIME_NOW}, st.st_mtim};
    if (!copy_file(source.native(), copy.native()) ||
        ::fchmod(copy.native(), st.st_mode & 0777) != 0 || ::futimens(copy.native(), times) != 0 ||
        copy.close() != 0)
        return fail(errno);
    return Result::kDone;
}

TreeWriter::Result TreeWriter::make_symlink(const PathParts& path, const std::string& target,
                                            const FileTime* mtime) {
    int parent = -1;
    const Result walked = parent_of(path, true, parent);
    if (walked != Result::kDone) return walked;
    if (::symlinkat(target.c_str(), parent, path.back().c_str()) != 0) return fail(errno);
    if (mtime != nullptr) {
        const struct timespec times[2] = {
            {0, UTIME_NOW}, {static_cast<time_t>(mtime->seconds), mtime->nanoseconds}};
        ::utimensat(parent, path.back().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    return Result::kDone;
}

bool TreeWriter::remove(const PathParts& path) {
    int parent = -1;
    if (parent_of(path, false, parent) != Result::kDone) return false;
    return ::unlinkat(parent, path.back().c_str(), 0) == 0;
}

bool TreeWriter::occupied(const PathParts& path) {
    int parent = -1;
    if (parent_of(path, false, parent) != Result::kDone) return false;
    struct stat st;
    return ::fstatat(parent, path.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TreeWriter::finish_folder(const PathParts& path, std::uint32_t permissions,
                               const FileTime* mtime) {
    int parent = -1;
    if (parent_of(path, false, parent) != Result::kDone) return false;
    File folder(open_folder_at(parent, path.back().c_str()));
    if (!folder) return fail(errno), false;
    bool ok = true;
    if (mtime != nullptr) {
        const struct timespec times[2] = {
            {0, UTIME_NOW}, {static_cast<time_t>(mtime->seconds), mtime->nanoseconds}};
        ok = ::futimens(folder.native(), times) == 0;
    }
    return ::fchmod(folder.native(), static_cast<mode_t>(permissions & 0777)) == 0 && ok;
}

bool TreeWriter::move_to(const PathParts& entry, const std::string& final_path,
                         std::uint32_t root_permissions) {
    if (root_ < 0 || entry.size() > 1) return false;
    if (cached_ >= 0) ::close(cached_);
    cached_ = -1;
    cached_parts_.clear();
    // One call puts every file of the tree on the disk (an fsync of each file and folder takes
    // ten times as long and more); only then may the tree get its name. An early flush
    // (flush_file) still running is waited for first: what it wrote the last one need not.
    wait_for_early_flush();
    if (::syncfs(root_) != 0) return fail(errno), false;
    const std::string name = last_component(final_path);
    bool moved = false;
    if (entry.empty()) {
        if (::fchmod(root_, static_cast<mode_t>(root_permissions & 0777)) != 0)
            return fail(errno), false;
        moved = move_folder_new(folder_handle_, temp_path_.c_str(), folder_handle_, name.c_str());
    } else {
        struct stat st;
        if (::fstatat(root_, entry[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(errno), false;
        if (S_ISDIR(st.st_mode)) {
            moved = move_folder_new(root_, entry[0].c_str(), folder_handle_, name.c_str());
        } else {
            moved = ::renameat2(root_, entry[0].c_str(), folder_handle_, name.c_str(),
                                RENAME_NOREPLACE) == 0;
            // Without that kind of move a hard link never replaces anything either.
            if (!moved && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
                ::linkat(root_, entry[0].c_str(), folder_handle_, name.c_str(), 0) == 0) {
                ::unlinkat(root_, entry[0].c_str(), 0);
                moved = true;
            }
        }
    }
    if (!moved) return fail(errno), false;
    ::fsync(folder_handle_);
    if (entry.empty()) {
        // The folder has its name now: nothing of ours is left to remove.
        ::close(root_);
        root_ = -1;
        temp_path_.clear();
    } else {
        discard();
    }
    return true;
}

void TreeWriter::discard() {
    end_link_reads();
    if (cached_ >= 0) ::close(cached_);
    cached_ = -1;
    cached_parts_.clear();
    if (root_ >= 0) {
        remove_contents(root_);
        // Only the folder we made and hold: checked against the name before it goes.
        if (same_inode(root_, folder_handle_, temp_path_.c_str()))
            ::unlinkat(folder_handle_, temp_path_.c_str(), AT_REMOVEDIR);
        ::close(root_);
        root_ = -1;
    }
    if (folder_handle_ >= 0) ::close(folder_handle_);
    folder_handle_ = -1;
}

bool TreeWriter::write_at(File& file, const void* data, std::size_t size, std::int64_t offset) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(file.native(), bytes + done, size - done,
                                   static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        // As the file layer's write: the reason (a full disk) is the calling thread's to tell.
        if (n < 0) return note_failure(failure_from_error(errno)), false;
        if (n == 0) return note_failure(Failure::kDiskFull), false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool TreeWriter::flush_file(File& file) {
    // The data goes to the disk in move_to's one syncfs; whenever enough has been written since
    // the last, a flush of the file system on another thread starts it early, so that the last
    // one waits only for what is left. A flush of each file (sync_file_range or fsync, here or on
    // a helper thread) made a tree of small files slower, not faster: written one by one, they
    // cost the kernel about twice the work of one batch.
    struct stat st;
    if (::fstat(file.native(), &st) != 0) return true;
    const std::int64_t bytes = static_cast<std::int64_t>(st.st_blocks) * 512;
    const std::int64_t unflushed = g_unflushed.fetch_add(bytes) + bytes;
    if (unflushed < kEarlyFlushBytes || g_flushing.exchange(true)) return true;
    // Files finished on other threads in the meantime stay counted for the next flush.
    g_unflushed.fetch_sub(unflushed);
    start_early_flush(file.native());
    return true;
}

bool TreeWriter::set_length(File& file, std::int64_t length) {
    if (::ftruncate(file.native(), static_cast<off_t>(length)) == 0) return true;
    note_failure(failure_from_error(errno));
    return false;
}

int remove_stale_temp_folders(const std::string& archive) {
    const std::string folder = folder_part(archive);
    const std::string start = temp_name_start(archive);
    File at(open_folder_at(AT_FDCWD, folder.empty() ? "." : folder.c_str()));
    if (!at) return 0;
    const int listing = ::fcntl(at.native(), F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (is_temp_name(entry->d_name, start)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : names) {
        File held(open_folder_at(at.native(), name.c_str()));
        struct stat st;
        if (!held || ::fstat(held.native(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        // A writer holds its folder's lock until the folder is moved or removed.
        if (!lock_held(held.native()) || !same_inode(held.native(), at.native(), name.c_str()))
            continue;
        remove_contents(held.native());
        if (::unlinkat(at.native(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    return removed;
}

}  // namespace platform
