// What of a tarball's entries is made, and how: the policy between the tar reader and the tree
// writer. Not part of the commands' interface.
//
// Kept: regular files (bytes, holes of sparse files, time, permission bits without set-id and
// sticky, the umask applied, at least u+rw; on Windows read-only where the owner may not write),
// folders (also empty ones; bits with at least u+rwx, time set after their contents), hard links
// to a file made earlier from the same archive, symbolic links whose target stays inside the tree
// that is moved into place (made last, once every entry is known; not on Windows). The owner is
// never applied.
// Skipped and listed: ".." anywhere, absolute names and drive letters, names through an earlier
// symbolic link or a file, links leading outside or to nothing made before, devices, FIFOs,
// sockets, names the file system refuses. A name taken by an earlier entry (in any case where
// the file system ignores case) gets the next free number and is listed; nothing is overwritten.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/tarball_paths.hpp"
#include "platform/file.hpp"
#include "platform/tree_writer.hpp"
#include "tar/tar_reader.hpp"

namespace commands::tarball {

class Tree {
  public:
    explicit Tree(platform::TreeWriter& writer);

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
    // The current file's data is complete: its length, bits and time are set and it is closed.
    bool end_file();
    // The current file's data broke off: it is removed, it is no entry.
    void abandon_file();

    // After the last entry: makes the symbolic links that stay inside, sets every folder's bits
    // and time (deepest first), and names what is to be moved: an empty `top` for the whole
    // temporary folder, else the one top-level entry. false when the writer failed.
    bool finish(platform::PathParts& top, bool& top_is_folder);

    std::uint64_t entries() const { return entries_; }
    const std::vector<std::string>& skipped() const { return skipped_; }
    const std::vector<std::pair<std::string, std::string>>& moved_aside() const {
        return moved_aside_;
    }

  private:
    struct Folder {
        Parts parts;
        std::uint32_t permissions;
        bool has_time = false;
        platform::FileTime time;
    };
    struct Link {
        std::string stored;
        Parts parts;
        std::string target;
        bool has_time = false;
        platform::FileTime time;
    };

    std::string key(const Parts& parts) const;
    // Where the entry goes: its parents mapped (made as needed), its own name given; kSkipped
    // when a parent is a link or not a folder.
    bool place(const std::string& stored, const Parts& stored_parts, tar::Kind kind, Parts& final,
               bool& seen_folder);
    Step skip(const std::string& stored);
    Step written(platform::TreeWriter::Result result, const std::string& stored);
    // Reserves the name an entry takes.
    void note(const Parts& final, tar::Kind kind);

    platform::TreeWriter& writer_;
    std::uint32_t mask_;
    // Every name made or reserved in the tree (by its key), and what it is.
    std::unordered_map<std::string, tar::Kind> made_;
    std::map<std::string, Folder> folders_;  // by key
    std::vector<Link> links_;
    std::vector<std::string> tops_;  // top-level names, in order of their first entry
    std::uint64_t entries_ = 0;
    std::vector<std::string> skipped_;
    std::vector<std::pair<std::string, std::string>> moved_aside_;
    // The file being written.
    platform::File file_;
    Parts file_parts_;
    std::int64_t file_size_ = 0;
    std::uint32_t file_permissions_ = 0;
    bool file_has_time_ = false;
    platform::FileTime file_time_;
};

}  // namespace commands::tarball
