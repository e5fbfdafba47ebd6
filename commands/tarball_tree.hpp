// What of a tarball's entries is made, and how: the policy between the tar reader and the tree
// writer. Not part of the commands' interface.
//
// Kept: regular files (bytes, holes of sparse files, time, permission bits without set-id and
// sticky, the umask applied, at least u+rw; on Windows read-only where the owner may not write),
// folders (also empty ones; bits with at least u+rwx, time set after their contents), hard links
// to a file made earlier from the same archive, symbolic links whose target stays inside the tree
// that is moved into place (judged last, once every entry is known; not on Windows). The owner is
// never applied.
// Skipped and listed: ".." anywhere, absolute names and drive letters, names through an earlier
// symbolic link or a file, links leading outside or to nothing made before, devices, FIFOs,
// sockets, names the file system refuses. A name taken by an earlier entry (in any case where
// the file system ignores case) gets the next free number and is listed; nothing is overwritten.
//
// Memory is bounded by the tree's depth, not by its number of entries: what the tree already
// holds is asked of the temporary folder itself (exclusive creation tells a taken name, a look
// without following links what stands there), and only the folders on the current entry's path
// wait for their time. Links are made as they come (the writer never goes through one) and judged
// at the end by a walk over the tree.
//
// A small file's data is gathered here and, once complete, handed with its handle to the writer
// threads (tarball_file_pool.hpp); they are waited for before a hard link is made (its file may
// have to be copied) and before the folders get their times, the links are judged and the tree is
// moved.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/tarball_file_pool.hpp"
#include "commands/tarball_paths.hpp"
#include "platform/file.hpp"
#include "platform/tree_writer.hpp"
#include "tar/tar_reader.hpp"

namespace commands::tarball {

// How many skipped or renamed entries are named in the lists (the message shows fewer); the rest
// are only counted.
constexpr std::size_t kNamesKept = 32;

class Tree {
  public:
    // `writer_threads`: how many threads write the small files' data (none: this thread does).
    Tree(platform::TreeWriter& writer, unsigned writer_threads);

    enum class Step {
        kFile,     // a file was opened: its data follows through write(), then end_file()
        kMade,     // the entry is made (or, a folder seen again, noted)
        kSkipped,  // left out and listed
        kFailed,   // the writer failed (a full disk, ...): the whole tree is given up
    };
    Step begin(const tar::Entry& entry);

    // True when a stretch of `size` bytes at `offset` lies within the current file's size (a
    // tar header whose sparse map says otherwise is damaged).
    bool in_range(std::size_t size, std::int64_t offset) const;
    // The current file's data, at its offset (holes between stretches stay holes).
    bool write(const void* data, std::size_t size, std::int64_t offset);
    // The current file's data is complete: its length, bits and time are set and it is closed,
    // here or, for a small file, on a writer thread (false then tells a writer's earlier failure).
    bool end_file();
    // The current file's data broke off: it is removed, it is no entry.
    void abandon_file();

    // After the last entry (or the damage): waits for the writer threads, sets the bits and times
    // of the folders still waiting, removes the symbolic links that lead outside, and names what is
    // to be moved: an empty `top` for the whole temporary folder, else the one top-level entry.
    // false when the writer failed.
    bool finish(platform::PathParts& top, bool& top_is_folder);

    // After a failure: why, in the file layer's terms. A failing write of a file's data (on a
    // writer thread too) tells its own reason (a full disk); anything else the tree writer's.
    platform::Failure failure() const { return write_failed_ ? write_failure_ : writer_.failure(); }

    std::uint64_t entries() const { return entries_; }
    // The first kNamesKept stored names of the entries left out, and how many there were.
    const std::vector<std::string>& skipped() const { return skipped_; }
    std::uint64_t skipped_count() const { return skipped_count_; }
    // The first kNamesKept pairs (stored name, name given) of entries whose name was taken, and
    // how many there were.
    const std::vector<std::pair<std::string, std::string>>& moved_aside() const {
        return moved_aside_;
    }
    std::uint64_t moved_aside_count() const { return moved_aside_count_; }

  private:
    // A folder on the current entry's path: the bits and time it gets when the entries leave it.
    struct Open {
        std::uint32_t permissions;
        bool has_time;
        platform::FileTime time;
    };

    Step skip(const std::string& stored);
    // Notes a failing write of a file's data and its reason; gives false.
    bool write_failed(platform::Failure why);
    Step written(platform::TreeWriter::Result result, const std::string& stored);
    void note_moved(const std::string& stored, const std::string& given);
    // Sets the bits and times of the open folders deeper than `depth`, deepest first.
    bool leave(std::size_t depth);
    // Makes (or finds) the folders of `parts` up to `depth` on the open path; kSkipped when one
    // of them is not a folder.
    Step enter(const Parts& parts, std::size_t depth, const std::string& stored);
    // Makes the entry at `path` (a folder also opens there). kTaken when the name is taken; a
    // folder found at the entry's own name (`first_name`) is the same folder (`same_folder`).
    platform::TreeWriter::Result make_one(const tar::Entry& entry, const Parts& path,
                                          const Parts& existing, const std::string& link_target,
                                          bool first_name, bool& same_folder);
    // Removes the links that lead outside `root`, judged with every link of the tree in place.
    bool judge_links(const Parts& root);

    platform::TreeWriter& writer_;
    std::uint32_t mask_;
    // The folders on the current entry's path (path_ their names from the top), whose bits and
    // time wait until the entries leave them: at most as many as the tree is deep.
    Parts path_;
    std::vector<Open> open_;
    // The last entry that had to take a number: its folder, its name and the number.
    Parts numbered_at_;
    std::string numbered_name_;
    bool numbered_folder_ = false;
    int numbered_last_ = 0;
    std::uint64_t links_made_ = 0;
    std::uint64_t entries_ = 0;
    std::vector<std::string> skipped_;
    std::uint64_t skipped_count_ = 0;
    std::vector<std::pair<std::string, std::string>> moved_aside_;
    std::uint64_t moved_aside_count_ = 0;
    // The file being written; a small one's data is gathered in data_ (pooled_) for the writers.
    platform::File file_;
    FileData data_;
    bool pooled_ = false;
    Parts file_parts_;
    std::int64_t file_size_ = 0;
    std::uint32_t file_permissions_ = 0;
    bool file_has_time_ = false;
    platform::FileTime file_time_;
    // A file's data could not be written (here or on a writer thread), for this reason.
    bool write_failed_ = false;
    platform::Failure write_failure_ = platform::Failure::kNone;
    // Last of all: the writers are joined before anything else here goes.
    FilePool pool_;
};

}  // namespace commands::tarball
