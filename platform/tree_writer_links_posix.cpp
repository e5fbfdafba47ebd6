// POSIX tree writer, reading the tree back: its top names and its symbolic links, walked a
// folder at a time through handles opened without following links (making the tree is in
// tree_writer_posix.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/tree_writer.hpp"
#include "platform/tree_writer_internal.hpp"

namespace platform {

using detail::open_folder_at;

namespace {

// A folder's names are read in pieces of this size, one piece per level of a walk.
constexpr std::size_t kListingBytes = 4096;
// A link's target as the system takes it at most (PATH_MAX with its terminating zero).
constexpr std::size_t kLinkTargetBytes = 4096;

// The entries of one open folder, read a piece at a time (never the whole listing at once).
class Listing {
  public:
    explicit Listing(int folder) : folder_(folder), buffer_(kListingBytes) {}
    // The next entry's name and type (DT_*), false at the end; `error` tells a failure.
    bool next(const char*& name, unsigned char& type, int& error) {
        for (;;) {
            while (at_ < filled_) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.data() + at_);
                at_ += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                name = entry->d_name;
                type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat st;
                    if (::fstatat(folder_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
                return true;
            }
            const ssize_t n = ::getdents64(folder_, buffer_.data(), buffer_.size());
            if (n <= 0) {
                error = n < 0 ? errno : 0;
                return false;
            }
            filled_ = static_cast<std::size_t>(n);
            at_ = 0;
        }
    }

  private:
    int folder_;
    std::vector<char> buffer_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};

bool read_link_at(int folder, const char* name, std::string& target) {
    std::vector<char> text(kLinkTargetBytes);
    const ssize_t n = ::readlinkat(folder, name, text.data(), text.size());
    if (n < 0) return false;
    target.assign(text.data(), static_cast<std::size_t>(n));
    return true;
}

}  // namespace

bool TreeWriter::top_names(std::size_t most, std::vector<std::string>& names) {
    names.clear();
    if (root_ < 0) return false;
    // A handle of its own: a listing moves its handle's position.
    File top(open_folder_at(root_, "."));
    if (!top) return fail(errno), false;
    Listing listing(top.native());
    const char* name = nullptr;
    unsigned char type = 0;
    int error = 0;
    while (names.size() < most && listing.next(name, type, error)) names.emplace_back(name);
    if (error != 0) return fail(error), false;
    return true;
}

bool TreeWriter::visit_folder(
    int folder, PathParts& path,
    const std::function<LinkFate(const PathParts&, const std::string&)>& visit,
    const std::string& new_target) {
    struct stat own;
    if (::fstat(folder, &own) != 0) return fail(errno), false;
    bool changed = false;
    bool ok = true;
    Listing listing(folder);
    const char* name = nullptr;
    unsigned char type = 0;
    int error = 0;
    while (ok && listing.next(name, type, error)) {
        if (type == DT_DIR) {
            File sub(open_folder_at(folder, name));
            if (!sub) {
                fail(errno);
                ok = false;
                break;
            }
            path.emplace_back(name);
            ok = visit_folder(sub.native(), path, visit, new_target);
            path.pop_back();
            continue;
        }
        if (type != DT_LNK) continue;
        std::string target;
        if (!read_link_at(folder, name, target)) continue;
        path.emplace_back(name);
        const LinkFate fate = visit(path, target);
        path.pop_back();
        if (fate == LinkFate::kKept) continue;
        changed = true;
        // Our own link in our own private folder: nobody else can put anything at the name in
        // between.
        if (::unlinkat(folder, name, 0) != 0 ||
            (fate == LinkFate::kRetargeted && ::symlinkat(new_target.c_str(), folder, name) != 0)) {
            fail(errno);
            ok = false;
        }
    }
    if (ok && error != 0) {
        fail(error);
        ok = false;
    }
    if (changed) {
        // A folder's time was set once its entries were complete; a link changed in it keeps it.
        const struct timespec times[2] = {{0, UTIME_OMIT}, own.st_mtim};
        if (::futimens(folder, times) != 0 && ok) {
            fail(errno);
            ok = false;
        }
    }
    return ok;
}

bool TreeWriter::visit_links(
    const std::function<LinkFate(const PathParts&, const std::string&)>& visit,
    const std::string& new_target) {
    if (root_ < 0) return false;
    File top(open_folder_at(root_, "."));
    if (!top) return fail(errno), false;
    PathParts path;
    return visit_folder(top.native(), path, visit, new_target);
}

bool TreeWriter::read_link(const PathParts& path, std::string& target) {
    if (root_ < 0 || path.empty()) return false;
    const std::size_t depth = path.size() - 1;
    std::size_t common = 0;
    while (common < link_walk_parts_.size() && common < depth &&
           link_walk_parts_[common] == path[common])
        ++common;
    while (link_walk_parts_.size() > common) {
        ::close(link_walk_.back());
        link_walk_.pop_back();
        link_walk_parts_.pop_back();
    }
    for (std::size_t i = common; i < depth; ++i) {
        const int at = link_walk_.empty() ? root_ : link_walk_.back();
        // Missing, a file or a link: nothing below it is a link of the tree.
        const int next = open_folder_at(at, path[i].c_str());
        if (next < 0) return false;
        link_walk_.push_back(next);
        link_walk_parts_.push_back(path[i]);
    }
    return read_link_at(link_walk_.empty() ? root_ : link_walk_.back(), path.back().c_str(),
                        target);
}

void TreeWriter::end_link_reads() {
    for (const int fd : link_walk_) ::close(fd);
    link_walk_.clear();
    link_walk_parts_.clear();
}

}  // namespace platform
