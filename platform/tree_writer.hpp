// The disk side of unpacking a tarball: a folder tree built inside a hidden temporary folder and
// moved to its name only when complete.
//
// Everything is created relative to the temporary folder's handle, one path component at a time,
// each opened by handle without following links, with exclusive creation: whatever earlier
// entries made (a link, a file where a folder was expected), no name can reach outside the
// temporary folder or write into anything that was there before. The caller still decides what is
// allowed (tarball policy in commands/); this layer only makes sure it cannot be escaped.
//
// The temporary folder is ".NAME.XXXXXXXX.tmp" beside the archive (NAME the archive's name, as
// temp_name_start says) and is held, from its creation until it is moved or removed, by a lock on
// its own handle (POSIX: an exclusive flock on the folder; Windows: its handle, opened without
// FILE_SHARE_DELETE, so nobody can delete or rename it). That is how the next run tells a
// folder left by a killed writer from one in use: remove_stale_temp_folders removes only folders
// of exactly that name, of this user, whose lock it can take.
//
// Paths given to the writer are lists of components, each already a name this system can take
// (local_file_name), never empty, "." or "..". None of these functions throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.hpp"

namespace platform {

using PathParts = std::vector<std::string>;

// The process's file-creation mask (read without changing it). 022 when it cannot be learned.
std::uint32_t creation_mask();

class TreeWriter {
  public:
    enum class Result {
        kDone,
        kTaken,    // something is already at the name (never replaced, never written through)
        kBlocked,  // a parent component is not a folder (a file or a link stands there)
        kTooLong,  // the file system refuses the name's length
        kFailed,   // anything else; failure() says what
    };

    TreeWriter() = default;
    ~TreeWriter();
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;

    // Creates and holds the temporary folder beside `archive`, after removing stale ones of
    // earlier runs. false when it cannot be created; failure() says why.
    bool open(const std::string& archive);

    // True when the file system of the temporary folder takes names without regard to case.
    bool case_blind() const { return case_blind_; }

    // The kind of the last failure, in the file layer's terms.
    Failure failure() const { return failure_; }

    // What stands at a name in the tree, found without following a link.
    enum class Kind { kNothing, kFolder, kFile, kLink, kOther };

    // A folder as it is in the tree: its permission bits and time.
    struct FolderState {
        std::uint32_t permissions = 0;
        FileTime mtime;
    };

    // A folder (parents are made as needed, private until finish_folders).
    Result make_folder(const PathParts& path);
    // The folder at `path` made now (private until finish_folder; `made` true), or found there
    // already (`made` false, `state` says how it is); kTaken when anything else stands there.
    Result enter_folder(const PathParts& path, bool& made, FolderState& state);
    // What is at `path` (kNothing also when a parent is missing or not a folder).
    Kind kind_of(const PathParts& path);
    // A new, private file opened for writing (parents made as needed).
    Result create_file(const PathParts& path, File& file);
    // Another name of the regular file at `existing`; where the file system has no hard links, a
    // copy of it (with its permissions and time).
    Result make_hard_link(const PathParts& path, const PathParts& existing);
    // A symbolic link holding `target`, created as it is (nothing here ever goes through it; the
    // caller judges where it leads once the tree is complete, visit_links), with its own time
    // when `mtime` is given.
    Result make_symlink(const PathParts& path, const std::string& target, const FileTime* mtime);
    // Removes the file (never a folder) at `path`: an entry whose data broke off.
    bool remove(const PathParts& path);
    // True when anything (of any kind) is at `path` inside the tree.
    bool occupied(const PathParts& path);

    // A folder's final permission bits and time, applied now: call it for the deepest folders
    // first, after everything inside them is made.
    bool finish_folder(const PathParts& path, std::uint32_t permissions, const FileTime* mtime);

    // The names at the top of the tree, at most `most` of them, in no order. false when the
    // temporary folder cannot be read.
    bool top_names(std::size_t most, std::vector<std::string>& names);

    // What becomes of a symbolic link visit_links shows.
    enum class LinkFate { kKept, kRetargeted, kRemoved };
    // Shows every symbolic link in the tree, never following one, with its path and target, and
    // does what the answer says (kRetargeted: its target becomes `new_target`). The folders keep
    // their times. Memory and handles are bounded by the tree's depth, not by its entries (one
    // listing and one handle per level). false when the tree could not be read or changed. Where
    // no links are made (Windows), there is none to show.
    bool visit_links(const std::function<LinkFate(const PathParts&, const std::string&)>& visit,
                     const std::string& new_target);
    // The target of the symbolic link at `path`, reached without following any link on the way;
    // false when no link stands there. Calls along one route are cheap: the folders on it stay
    // open until end_link_reads.
    bool read_link(const PathParts& path, std::string& target);
    void end_link_reads();

    // Pushes everything written to the disk and moves the tree to `final_path` without replacing
    // anything: with an empty `entry` the temporary folder itself becomes the folder (with
    // `root_permissions`), else the one entry at `entry` (a top-level name) is moved and the
    // temporary folder is removed. false leaves the tree where it was; failure() is kExists when
    // the name is taken.
    bool move_to(const PathParts& entry, const std::string& final_path,
                 std::uint32_t root_permissions);

    // Removes the temporary folder and everything in it (never following a link). Also done by
    // the destructor when the tree was not moved.
    void discard();

    // Regular-file helpers for the data of an entry. They touch nothing of a TreeWriter: any
    // thread may call them, for different files at once (the rest of this class is for one).
    // When one fails, last_failure() on the calling thread says why, as for the file layer's
    // calls (a full disk: kDiskFull).
    static bool write_at(File& file, const void* data, std::size_t size, std::int64_t offset);
    // Sets the file's length (a sparse file's trailing hole).
    static bool set_length(File& file, std::int64_t length);
    // A finished file, before it is closed: where the system has no flush of a whole tree
    // (Windows), its data is pushed to the disk now; elsewhere move_to flushes everything at once.
    static bool flush_file(File& file);

  private:
    Result parent_of(const PathParts& path, bool make, int& parent);
    Result fail(int error);
    bool visit_folder(int folder, PathParts& path,
                      const std::function<LinkFate(const PathParts&, const std::string&)>& visit,
                      const std::string& new_target);

    std::string temp_path_;
    std::string folder_;  // the folder the archive is in ("" for the current one)
    NativeHandle root_ = File::kInvalid;
    NativeHandle folder_handle_ = File::kInvalid;
    bool case_blind_ = false;
    Failure failure_ = Failure::kNone;
    // The parent folder last walked to, kept open: entries come folder by folder.
    PathParts cached_parts_;
    NativeHandle cached_ = File::kInvalid;
    // read_link's open folders: link_walk_[i] holds link_walk_parts_[0..i].
    PathParts link_walk_parts_;
    std::vector<NativeHandle> link_walk_;
};

// Removes what killed writers left beside `archive`: folders named exactly as a temporary folder
// of `archive`, of this user, that nobody holds. Nothing else. Gives how many were removed.
int remove_stale_temp_folders(const std::string& archive);

}  // namespace platform
