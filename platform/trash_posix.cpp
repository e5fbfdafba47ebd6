// The freedesktop.org trash, done by hand: the home trash for files on its file system, a top
// folder's trash for the others. Nothing here ever removes the file: every path out of
// move_to_trash either renamed it into files/ or left it where it was.
#include "platform/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace platform {

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
// A trash holding this many files of one name is not worth searching further.
constexpr int kMostNumbers = 100000;
constexpr const char* kInfoSuffix = ".trashinfo";

TrashOutcome no_trash(const char* why) {
    return TrashOutcome{TrashResult::kNoTrash, {}, why};
}

TrashOutcome failed(const char* why) {
    return TrashOutcome{TrashResult::kFailed, {}, why};
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device of `path` or, while it does not exist yet, of its nearest existing folder above.
std::optional<dev_t> device_of(std::string path) {
    struct stat st {};
    while (stat(path.c_str(), &st) != 0) {
        if (path == "/" || path == "." || path.empty()) return std::nullopt;
        path = parent_of(path);
    }
    return st.st_dev;
}

std::string default_home_trash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/share/Trash";
}

// The highest folder above `path` on the same device: the file system's top folder.
std::string top_dir_of(const std::string& path, dev_t device) {
    std::string dir = parent_of(path);
    while (dir != "/") {
        const std::string up = parent_of(dir);
        struct stat st {};
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        dir = up;
    }
    return dir;
}

// A real folder (not a link) owned by us, made private when missing. False when it cannot be had.
bool own_folder(const std::string& path) {
    if (mkdir(path.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// Makes the folders above the home trash that are missing ($XDG_DATA_HOME may not exist yet),
// private as the desktop would make them.
void make_parents(const std::string& path) {
    const std::string up = parent_of(path);
    struct stat st {};
    if (up == "/" || up == "." || stat(up.c_str(), &st) == 0) return;
    make_parents(up);
    mkdir(up.c_str(), kPrivateFolder);
}

bool trash_folders(const std::string& trash) {
    return own_folder(trash) && own_folder(trash + "/files") && own_folder(trash + "/info");
}

// The trash for a file on a file system other than the home trash's, or empty when it has none we
// may use. $top/.Trash counts only as a real, sticky folder: a link there could send our files
// anywhere, and without the sticky bit other users could take them out.
std::string top_trash(const std::string& top, dev_t device) {
    const std::string uid = std::to_string(getuid());
    const std::string shared = top + "/.Trash";
    struct stat st {};
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        trash_folders(shared + "/" + uid) && device_of(shared + "/" + uid) == device)
        return shared + "/" + uid;
    const std::string own = top + "/.Trash-" + uid;
    if (trash_folders(own) && device_of(own) == device) return own;
    return {};
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Moves `from` to `to` unless something is there already; never replaces.
int rename_no_replace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // A file system without the flag: a link made to the new name fails when it is taken.
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    if (unlink(from.c_str()) != 0) {
        const int saved = errno;
        unlink(to.c_str());  // the original is still in place; drop the second name only
        errno = saved;
        return -1;
    }
    return 0;
}

std::string numbered(const std::string& name, int number) {
    return number < 2 ? name : name + "." + std::to_string(number);
}

}  // namespace

std::string trash_info_text(const std::string& path, long long seconds) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                           (u >= '0' && u <= '9') || u == '/' || u == '-' || u == '_' || u == '.' ||
                           u == '~';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[u >> 4];
            encoded += kHex[u & 0xF];
        }
    }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

namespace {
// A regular file, or with `folder` a folder (never a link to one), to the trash.
TrashOutcome move_entry_to_trash(const std::string& path, const TrashPlaces& places, bool folder);
}  // namespace

TrashOutcome move_to_trash(const std::string& path) {
    return move_to_trash(path, TrashPlaces{});
}

TrashOutcome move_to_trash(const std::string& path, const TrashPlaces& places) {
    return move_entry_to_trash(path, places, false);
}

TrashOutcome move_folder_to_trash(const std::string& path) {
    return move_entry_to_trash(path, TrashPlaces{}, true);
}

namespace {

TrashOutcome move_entry_to_trash(const std::string& path, const TrashPlaces& places, bool folder) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return failed("no such file");
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return failed(folder ? "not a folder" : "not a regular file");
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return failed("no absolute path");
    const std::string absolute = resolved;
    std::free(resolved);

    const std::string home = places.home_trash.empty() ? default_home_trash() : places.home_trash;
    std::string trash;
    if (!home.empty() && device_of(home) == st.st_dev) {
        make_parents(home);
        // A home trash that cannot be made (something else stands where it belongs) is no trash
        // here, not a trash that refused the file.
        if (!trash_folders(home)) return no_trash("home trash cannot be made");
        trash = home;
    } else {
        const std::string top =
            places.top_dir.empty() ? top_dir_of(absolute, st.st_dev) : places.top_dir;
        trash = top_trash(top, st.st_dev);
        if (trash.empty()) return no_trash("no trash on this file system");
    }

    const std::string info = trash_info_text(absolute, static_cast<long long>(std::time(nullptr)));
    const std::string name = last_part(absolute);
    for (int number = 1; number <= kMostNumbers; ++number) {
        const std::string candidate = numbered(name, number);
        const std::string info_path = trash + "/info/" + candidate + kInfoSuffix;
        const std::string target = trash + "/files/" + candidate;
        // The info file first, made exclusively: it reserves the name, and a file in files/ is
        // never left without the record that says where it came from.
        const int fd =
            open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return failed("info file cannot be made");
        const bool written = write_all(fd, info);
        if (close(fd) != 0 || !written) {
            unlink(info_path.c_str());
            return failed("info file cannot be written");
        }
        if (rename_no_replace(absolute, target) == 0)
            return TrashOutcome{TrashResult::kTrashed, target, {}};
        const int why = errno;
        unlink(info_path.c_str());
        if (why == EEXIST) continue;
        if (why == EXDEV) return no_trash("trash on another file system");
        return failed("file cannot be moved");
    }
    return failed("no free name in the trash");
}

}  // namespace

}  // namespace platform
