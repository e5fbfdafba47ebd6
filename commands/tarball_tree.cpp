#include "commands/tarball_tree.hpp"

#include "platform/path.hpp"

namespace commands::tarball {

namespace {

using Result = platform::TreeWriter::Result;

constexpr int kMaxNumber = 9999;
constexpr std::uint32_t kOwnerFolder = 0700;
constexpr std::uint32_t kPermissionBits = 0777;
// A name kept in the lists is cut after this many bytes (at a character's start): a pax name
// may be far longer than any path, and the message shows only its start.
constexpr std::size_t kNameKept = 4096;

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

std::string kept_name(const std::string& name) {
    if (name.size() <= kNameKept) return name;
    std::size_t cut = kNameKept;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

platform::FileTime time_of(const tar::Entry& entry) {
    return {entry.mtime, entry.mtime_nsec};
}

}  // namespace

Tree::Tree(platform::TreeWriter& writer, unsigned writer_threads)
    : writer_(writer), mask_(platform::creation_mask()), pool_(writer_threads) {}

Tree::Step Tree::skip(const std::string& stored) {
    if (skipped_.size() < kNamesKept) skipped_.push_back(kept_name(stored));
    ++skipped_count_;
    return Step::kSkipped;
}

void Tree::note_moved(const std::string& stored, const std::string& given) {
    if (moved_aside_.size() < kNamesKept)
        moved_aside_.emplace_back(kept_name(stored), kept_name(given));
    ++moved_aside_count_;
}

Tree::Step Tree::written(Result result, const std::string& stored) {
    switch (result) {
        case Result::kDone:
            ++entries_;
            return Step::kMade;
        case Result::kFailed:
            return Step::kFailed;
        default:
            return skip(stored);
    }
}

bool Tree::leave(std::size_t depth) {
    while (path_.size() > depth) {
        const Open& open = open_.back();
        if (!writer_.finish_folder(path_, open.permissions, open.has_time ? &open.time : nullptr))
            return false;
        path_.pop_back();
        open_.pop_back();
    }
    return true;
}

Tree::Step Tree::enter(const Parts& parts, std::size_t depth, const std::string& stored) {
    while (path_.size() < depth) {
        path_.push_back(parts[path_.size()]);
        bool made = false;
        platform::TreeWriter::FolderState state;
        const Result result = writer_.enter_folder(path_, made, state);
        if (result != Result::kDone) {
            path_.pop_back();
            // Through a link, or a file where a folder should be: never followed, never made.
            return result == Result::kFailed ? Step::kFailed : skip(stored);
        }
        // A folder made for its entries gets the usual bits; one made earlier and left already
        // (an archive out of order) gets back the time it had once these entries leave it.
        if (made)
            open_.push_back({(kPermissionBits & ~mask_) | kOwnerFolder, false, {}});
        else
            open_.push_back({state.permissions, true, state.mtime});
    }
    return Step::kMade;
}

Result Tree::make_one(const tar::Entry& entry, const Parts& path, const Parts& existing,
                      const std::string& link_target, bool first_name, bool& same_folder) {
    switch (entry.kind) {
        case tar::Kind::kFolder: {
            bool made = false;
            platform::TreeWriter::FolderState state;
            const Result result = writer_.enter_folder(path, made, state);
            if (result != Result::kDone) return result;
            if (!made) {
                // A folder named again (often after entries inside it) is the same folder; a
                // numbered name that is a folder already is taken like any other.
                if (!first_name) return Result::kTaken;
                same_folder = true;
                open_.push_back({state.permissions, true, state.mtime});
                return Result::kDone;
            }
            open_.push_back({(kPermissionBits & ~mask_) | kOwnerFolder, false, {}});
            return Result::kDone;
        }
        case tar::Kind::kSymlink:
            return writer_.make_symlink(path, link_target, entry.has_mtime ? &file_time_ : nullptr);
        case tar::Kind::kHardLink:
            return writer_.make_hard_link(path, existing);
        default:
            return writer_.create_file(path, file_);
    }
}

Tree::Step Tree::begin(const tar::Entry& entry) {
    Parts stored_parts;
    const NameVerdict verdict = SplitStoredName(entry.path, stored_parts);
    if (verdict == NameVerdict::kRoot && entry.kind == tar::Kind::kFolder) return Step::kMade;
    if (verdict != NameVerdict::kUsable) return skip(entry.path);
    Parts parts;
    for (const std::string& part : stored_parts) {
        parts.push_back(platform::local_file_name(part));
        if (parts.back().empty()) return skip(entry.path);
    }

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

    // A hard link's earlier entry: a regular file in the tree, reached without following a link.
    // Names map to the tree one component at a time, so an entry that had to take another name
    // is never reached by its stored one.
    Parts existing;
    if (entry.kind == tar::Kind::kHardLink) {
        Parts link_parts;
        if (SplitStoredName(entry.link, link_parts) != NameVerdict::kUsable)
            return skip(entry.path);
        for (const std::string& part : link_parts)
            existing.push_back(platform::local_file_name(part));
        if (writer_.kind_of(existing) != platform::TreeWriter::Kind::kFile) return skip(entry.path);
    }
    // A target no system takes still holds its name (a later entry of that name is numbered) and
    // refuses every route through it; it is refused at the end like any link that leads outside.
    std::string link_target = entry.link;
    if (entry.kind == tar::Kind::kSymlink &&
        (link_target.empty() || link_target.size() >= kMaxLinkText))
        link_target = std::string(kRefusedTarget);

    // The folders on the way: those of the last entry that this one shares stay open, the others
    // get their bits and time now.
    const bool folder = entry.kind == tar::Kind::kFolder;
    const std::size_t parents = parts.size() - 1;
    const std::size_t shared_most = folder ? parts.size() : parents;
    std::size_t shared = 0;
    while (shared < path_.size() && shared < shared_most && path_[shared] == parts[shared])
        ++shared;
    if (!leave(shared)) return Step::kFailed;
    const Step entered = enter(parts, parents, entry.path);
    if (entered != Step::kMade) return entered;
    if (folder && path_.size() == parts.size()) {
        // The folder itself is open (its entries came first): it takes this entry's bits and
        // time when they leave it.
        Open& open = open_.back();
        open.permissions = ((entry.mode & kPermissionBits) & ~mask_) | kOwnerFolder;
        if (entry.has_mtime) {
            open.has_time = true;
            open.time = time_of(entry);
        }
        return Step::kMade;
    }

    file_time_ = time_of(entry);
    const std::string& name = parts.back();
    // After its own name, the numbers from 1; in a run of entries of one name (a hostile
    // archive's thousands) from the one after the number the last of them got: those below were
    // all taken, and nothing in the tree goes away while entries come.
    const bool same_run =
        numbered_folder_ == folder && numbered_name_ == name && numbered_at_ == path_;
    const int first_number = same_run ? numbered_last_ + 1 : 1;
    // A hard link's file is finished first: where the file system has no hard links it is copied.
    if (entry.kind == tar::Kind::kHardLink && !pool_.drain()) {
        write_failed(pool_.failure());
        return Step::kFailed;
    }
    bool same_folder = false;
    Result result = Result::kTaken;
    int n = 0;
    while (result == Result::kTaken && n <= kMaxNumber) {
        path_.push_back(n == 0   ? name
                        : folder ? NumberedFolder(name, n)
                                 : platform::numbered(name, n));
        result = make_one(entry, path_, existing, link_target, n == 0, same_folder);
        if (result == Result::kDone && n > 0) note_moved(entry.path, joined(path_));
        if (result != Result::kDone || !folder) {
            if (result == Result::kDone) file_parts_ = path_;
            path_.pop_back();
        }
        if (result == Result::kTaken) n = n == 0 ? first_number : n + 1;
    }
    if (result != Result::kDone) return written(result, entry.path);
    if (n > 0) {
        numbered_at_.assign(path_.begin(), path_.end() - (folder ? 1 : 0));
        numbered_name_ = name;
        numbered_folder_ = folder;
        numbered_last_ = n;
    }

    switch (entry.kind) {
        case tar::Kind::kFolder: {
            Open& open = open_.back();
            open.permissions = ((entry.mode & kPermissionBits) & ~mask_) | kOwnerFolder;
            if (entry.has_mtime) {
                open.has_time = true;
                open.time = time_of(entry);
            }
            if (!same_folder) ++entries_;  // a folder seen again is no new entry
            return Step::kMade;
        }
        case tar::Kind::kSymlink:
            ++links_made_;
            ++entries_;
            return Step::kMade;
        case tar::Kind::kHardLink:
            ++entries_;
            return Step::kMade;
        default:
            break;
    }
    file_size_ = entry.size;
    file_permissions_ = file_bits((entry.mode & kPermissionBits) & ~mask_);
    file_has_time_ = entry.has_mtime;
    pooled_ = pool_.running() && entry.size >= 0 && entry.size <= FilePool::kLargestFile;
    if (pooled_) {
        data_ = pool_.take_data();
        data_.bytes.reserve(static_cast<std::size_t>(entry.size));
    }
    return Step::kFile;
}

bool Tree::in_range(std::size_t size, std::int64_t offset) const {
    return offset >= 0 && offset <= file_size_ &&
           static_cast<std::int64_t>(size) <= file_size_ - offset;
}

bool Tree::write(const void* data, std::size_t size, std::int64_t offset) {
    if (pooled_ && data_.bytes.size() + size > static_cast<std::size_t>(FilePool::kLargestFile)) {
        // A sparse map that names more data than the file holds: written here, as a large file.
        pooled_ = false;
        for (const FileData::Stretch& stretch : data_.stretches)
            if (!platform::TreeWriter::write_at(file_, data_.bytes.data() + stretch.at,
                                                stretch.size, stretch.offset))
                return write_failed(platform::last_failure());
        data_.bytes.clear();
        data_.stretches.clear();
    }
    if (!pooled_) {
        if (platform::TreeWriter::write_at(file_, data, size, offset)) return true;
        return write_failed(platform::last_failure());
    }
    const char* bytes = static_cast<const char*>(data);
    if (!data_.stretches.empty() &&
        data_.stretches.back().offset + static_cast<std::int64_t>(data_.stretches.back().size) ==
            offset)
        data_.stretches.back().size += size;
    else
        data_.stretches.push_back({data_.bytes.size(), size, offset});
    data_.bytes.insert(data_.bytes.end(), bytes, bytes + size);
    return true;
}

bool Tree::end_file() {
    const platform::FileTime* time = file_has_time_ ? &file_time_ : nullptr;
    if (!pooled_) {
        if (!FinishFile(file_, file_size_, file_permissions_, time))
            return write_failed(platform::last_failure());
        ++entries_;
        return true;
    }
    FileJob job;
    job.file = std::move(file_);
    job.data = std::move(data_);
    job.size = file_size_;
    job.permissions = file_permissions_;
    job.has_time = file_has_time_;
    job.time = file_time_;
    pooled_ = false;
    const bool handed = pool_.hand_over(std::move(job));
    if (!handed) return write_failed(pool_.failure());
    // Counted now: should its writer fail, the whole tree is given up anyway.
    ++entries_;
    return true;
}

bool Tree::write_failed(platform::Failure why) {
    if (!write_failed_) write_failure_ = why;
    write_failed_ = true;
    return false;
}

void Tree::abandon_file() {
    // Never handed to a writer: its data is dropped with it.
    pooled_ = false;
    data_ = FileData{};
    file_.close();
    writer_.remove(file_parts_);
}

bool Tree::judge_links(const Parts& root) {
    using Fate = platform::TreeWriter::LinkFate;
    std::string seen;
    const auto link_at = [&](const Parts& at) -> const std::string* {
        return writer_.read_link(at, seen) ? &seen : nullptr;
    };
    // Every link is judged with all the others in place. One that is refused first gets an
    // absolute target: a route through it is refused just as through its own target (a route
    // that steps onto a link refused for leaving is refused at the same step), so the verdicts
    // do not depend on the order of the walk. A link judged inside this way can only lead
    // inside, or nowhere once the refused ones are gone.
    bool ok = writer_.visit_links(
        [&](const Parts& link, const std::string& target) {
            if (target.empty() || target[0] == '/') return Fate::kKept;  // refused below
            return LinkStaysInside(link, target, root, link_at) ? Fate::kKept : Fate::kRetargeted;
        },
        kRefusedTarget);
    writer_.end_link_reads();
    ok = ok && writer_.visit_links(
                   [&](const Parts& link, const std::string& target) {
                       if (!target.empty() && target[0] != '/') return Fate::kKept;
                       skip(joined(link));
                       --entries_;
                       --links_made_;
                       return Fate::kRemoved;
                   },
                   kRefusedTarget);
    return ok;
}

bool Tree::finish(platform::PathParts& top, bool& top_is_folder) {
    top.clear();
    top_is_folder = false;
    // Every file is complete before the folders get their times, the links are judged and the
    // tree is flushed and moved.
    if (!pool_.drain()) return write_failed(pool_.failure());
    if (!leave(0)) return false;
    // What is moved: the one top-level entry, when there is only one, else the whole folder.
    std::vector<std::string> tops;
    if (!writer_.top_names(2, tops)) return false;
    if (links_made_ > 0) {
        const Parts root = tops.size() == 1 ? Parts{tops[0]} : Parts{};
        if (!judge_links(root) || !writer_.top_names(2, tops)) return false;
        // Of several top-level entries only one is left: it alone is moved, so its links must
        // stay inside it, not just inside the whole folder.
        if (root.empty() && tops.size() == 1 &&
            (!judge_links({tops[0]}) || !writer_.top_names(2, tops)))
            return false;
    }
    if (tops.size() == 1) {
        top = {tops[0]};
        top_is_folder = writer_.kind_of(top) == platform::TreeWriter::Kind::kFolder;
    }
    return true;
}

}  // namespace commands::tarball
