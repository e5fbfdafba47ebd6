#include "commands/tarball_tree.hpp"

#include <algorithm>
#include <cctype>

#include "platform/path.hpp"

namespace commands::tarball {

namespace {

constexpr int kMaxNumber = 9999;
constexpr std::uint32_t kOwnerFolder = 0700;
constexpr std::uint32_t kPermissionBits = 0777;

#if defined(_WIN32)
constexpr bool kSymlinksMade = false;  // creating one needs a privilege most users lack
// Windows has one read-only bit for everybody: it follows the owner's write bit alone.
std::uint32_t file_bits(std::uint32_t mode) {
    return (mode & 0200) != 0 ? mode | 0600 : (mode & ~0222u) | 0400;
}
#else
constexpr bool kSymlinksMade = true;
std::uint32_t file_bits(std::uint32_t mode) {
    return mode | 0600;
}
#endif

std::string joined(const Parts& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "/") + part;
    return text;
}

Parts with(const Parts& parts, const std::string& last) {
    Parts result = parts;
    result.push_back(last);
    return result;
}

platform::FileTime time_of(const tar::Entry& entry) {
    return {entry.mtime, entry.mtime_nsec};
}

}  // namespace

Tree::Tree(platform::TreeWriter& writer) : writer_(writer), mask_(platform::creation_mask()) {}

std::string Tree::key(const Parts& parts) const {
    std::string text = joined(parts);
    // Only ASCII folds here; a file system that also folds other letters refuses the second
    // name when it is created (kTaken), which skips and lists it.
    if (writer_.case_blind())
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Tree::Step Tree::skip(const std::string& stored) {
    skipped_.push_back(stored);
    return Step::kSkipped;
}

Tree::Step Tree::written(platform::TreeWriter::Result result, const std::string& stored) {
    switch (result) {
        case platform::TreeWriter::Result::kDone:
            ++entries_;
            return Step::kMade;
        case platform::TreeWriter::Result::kFailed:
            return Step::kFailed;
        default:
            return skip(stored);
    }
}

void Tree::note(const Parts& final, tar::Kind kind) {
    made_[key(final)] = kind;
    if (final.size() == 1) tops_.push_back(final[0]);
}

bool Tree::place(const std::string& stored, const Parts& stored_parts, tar::Kind kind,
                 Parts& final, bool& seen_folder) {
    seen_folder = false;
    final.clear();
    for (std::size_t i = 0; i + 1 < stored_parts.size(); ++i) {
        Parts candidate = with(final, platform::local_file_name(stored_parts[i]));
        const auto there = made_.find(key(candidate));
        if (there != made_.end()) {
            // Through a link, or a file where a folder should be: never followed, never made.
            if (there->second != tar::Kind::kFolder) return false;
        } else {
            made_[key(candidate)] = tar::Kind::kFolder;
            folders_[key(candidate)] = {candidate, (kPermissionBits & ~mask_) | kOwnerFolder,
                                        false, {}};
            if (candidate.size() == 1) tops_.push_back(candidate[0]);
        }
        final = std::move(candidate);
    }
    const std::string name = platform::local_file_name(stored_parts.back());
    Parts candidate = with(final, name);
    const auto there = made_.find(key(candidate));
    if (there == made_.end()) {
        final = std::move(candidate);
        return true;
    }
    if (kind == tar::Kind::kFolder && there->second == tar::Kind::kFolder) {
        // A folder named again (often after entries inside it): the same folder.
        seen_folder = true;
        final = std::move(candidate);
        return true;
    }
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string other = kind == tar::Kind::kFolder ? NumberedFolder(name, n)
                                                             : platform::numbered(name, n);
        Parts numbered = with(final, other);
        if (made_.count(key(numbered)) == 0) {
            moved_aside_.emplace_back(stored, joined(numbered));
            final = std::move(numbered);
            return true;
        }
    }
    return false;
}

Tree::Step Tree::begin(const tar::Entry& entry) {
    Parts stored_parts;
    const NameVerdict verdict = SplitStoredName(entry.path, stored_parts);
    if (verdict == NameVerdict::kRoot && entry.kind == tar::Kind::kFolder) return Step::kMade;
    if (verdict != NameVerdict::kUsable) return skip(entry.path);
    for (const std::string& part : stored_parts)
        if (platform::local_file_name(part).empty()) return skip(entry.path);

    switch (entry.kind) {
        case tar::Kind::kFile:
        case tar::Kind::kFolder:
        case tar::Kind::kHardLink:
            break;
        case tar::Kind::kSymlink:
            if (kSymlinksMade) break;
            return skip(entry.path);
        default:
            return skip(entry.path);  // devices, FIFOs, sockets and what nobody knows
    }

    // A hard link's earlier entry, found before anything of this one is placed.
    Parts existing;
    if (entry.kind == tar::Kind::kHardLink) {
        Parts link_parts;
        if (SplitStoredName(entry.link, link_parts) != NameVerdict::kUsable)
            return skip(entry.path);
        // Where that name's first entry went: names map to the tree one component at a time, and
        // an entry that had to take another name is never reached by its stored one.
        for (const std::string& part : link_parts)
            existing.push_back(platform::local_file_name(part));
        const auto kind = made_.find(key(existing));
        if (kind == made_.end() || kind->second != tar::Kind::kFile) return skip(entry.path);
    }

    Parts final;
    bool seen_folder = false;
    const tar::Kind made_kind =
        entry.kind == tar::Kind::kHardLink ? tar::Kind::kFile : entry.kind;
    if (!place(entry.path, stored_parts, made_kind, final, seen_folder)) return skip(entry.path);

    switch (entry.kind) {
        case tar::Kind::kFolder: {
            Folder& folder = folders_[key(final)];
            folder.parts = final;
            folder.permissions = ((entry.mode & kPermissionBits) & ~mask_) | kOwnerFolder;
            folder.has_time = entry.has_mtime;
            folder.time = time_of(entry);
            if (seen_folder) return Step::kMade;
            note(final, tar::Kind::kFolder);
            return written(writer_.make_folder(final), entry.path);
        }
        case tar::Kind::kSymlink:
            // Made last, once every entry is known and where the tree goes is settled.
            note(final, tar::Kind::kSymlink);
            links_.push_back({entry.path, final, entry.link, entry.has_mtime, time_of(entry)});
            return Step::kMade;
        case tar::Kind::kHardLink: {
            note(final, tar::Kind::kFile);
            return written(writer_.make_hard_link(final, existing), entry.path);
        }
        default:
            break;
    }
    const platform::TreeWriter::Result created = writer_.create_file(final, file_);
    if (created != platform::TreeWriter::Result::kDone) return written(created, entry.path);
    note(final, tar::Kind::kFile);
    file_parts_ = final;
    file_size_ = entry.size;
    file_permissions_ = file_bits((entry.mode & kPermissionBits) & ~mask_);
    file_has_time_ = entry.has_mtime;
    file_time_ = time_of(entry);
    return Step::kFile;
}

bool Tree::in_range(std::size_t size, std::int64_t offset) const {
    return offset >= 0 && offset <= file_size_ &&
           static_cast<std::int64_t>(size) <= file_size_ - offset;
}

bool Tree::write(const void* data, std::size_t size, std::int64_t offset) {
    return platform::TreeWriter::write_at(file_, data, size, offset);
}

bool Tree::end_file() {
    bool ok = platform::size(file_) == file_size_ ||
              platform::TreeWriter::set_length(file_, file_size_);
    ok = ok && platform::set_permissions(file_, file_permissions_);
    if (file_has_time_) ok = ok && platform::set_modified(file_, file_time_);
    ok = ok && platform::TreeWriter::flush_file(file_);
    ok = file_.close() == 0 && ok;
    if (ok) ++entries_;
    return ok;
}

void Tree::abandon_file() {
    file_.close();
    writer_.remove(file_parts_);
    made_.erase(key(file_parts_));
    if (file_parts_.size() == 1) std::erase(tops_, file_parts_[0]);
}

bool Tree::finish(platform::PathParts& top, bool& top_is_folder) {
    Parts root;
    if (tops_.size() == 1) root = {tops_[0]};

    std::unordered_map<std::string, std::size_t> link_index;
    for (std::size_t i = 0; i < links_.size(); ++i) link_index[key(links_[i].parts)] = i;
    // Every link is judged with all the others in place. A link that is then refused is not made,
    // and a route through its name stops there in the system's walk: a link judged inside this way
    // can only lead inside, or nowhere. One pass, however many links.
    const auto link_at = [&](const Parts& parts) -> const std::string* {
        const auto it = link_index.find(key(parts));
        return it != link_index.end() ? &links_[it->second].target : nullptr;
    };
    std::vector<bool> alive(links_.size());
    for (std::size_t i = 0; i < links_.size(); ++i)
        alive[i] = LinkStaysInside(links_[i].parts, links_[i].target, root, link_at);
    for (std::size_t i = 0; i < links_.size(); ++i) {
        const Link& link = links_[i];
        if (!alive[i]) {
            skip(link.stored);
            made_.erase(key(link.parts));
            if (link.parts.size() == 1) std::erase(tops_, link.parts[0]);
            continue;
        }
        if (written(writer_.make_symlink(link.parts, link.target,
                                         link.has_time ? &link.time : nullptr),
                    link.stored) == Step::kFailed)
            return false;
    }

    std::vector<const Folder*> order;
    for (const auto& [name, folder] : folders_) order.push_back(&folder);
    std::stable_sort(order.begin(), order.end(), [](const Folder* a, const Folder* b) {
        return a->parts.size() > b->parts.size();
    });
    for (const Folder* folder : order)
        if (!writer_.finish_folder(folder->parts, folder->permissions,
                                   folder->has_time ? &folder->time : nullptr))
            return false;

    top.clear();
    top_is_folder = false;
    if (tops_.size() == 1) {
        top = {tops_[0]};
        top_is_folder = made_[key(top)] == tar::Kind::kFolder;
    }
    return true;
}

}  // namespace commands::tarball
