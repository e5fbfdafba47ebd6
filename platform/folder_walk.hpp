// Walking a folder tree for packing: every entry below a folder, in name order, without ever
// following a link. A symbolic link (a reparse point on Windows: a link, a junction, a mount
// point) is reported as what it is and never entered, so nothing outside the tree is read and a
// link loop cannot make the walk go round.
//
// Each folder is read through a handle of its own and each entry is looked at relative to it
// (POSIX: openat/fstatat, no link followed; Windows: FindFirstFileExW under a \\?\ path), so the
// walk stays inside the folders it saw even when someone renames a parent meanwhile. A file is
// opened the same way (open_walked_file) and checked to be the very file the walk saw.
//
// Memory grows with the depth of the tree and the largest folder's count of names, never with the
// number of entries in the whole tree: a folder's names are read and sorted when the walk reaches
// it and forgotten once it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file.hpp"

namespace platform {

enum class WalkKind {
    kFolder,
    kFile,     // a regular file
    kSymlink,  // a symbolic link, or on Windows any reparse point; never followed
    kSpecial,  // a device, FIFO or socket: nothing a packer can read
};

struct WalkEntry {
    // The path below the walked folder, components joined by '/', in UTF-8 (on POSIX the name's
    // bytes as the file system holds them); "" for the walked folder itself.
    std::string path;
    WalkKind kind = WalkKind::kFile;
    std::uint64_t size = 0;         // bytes of a regular file, 0 for the rest
    std::uint32_t permissions = 0;  // rwx bits of owner, group and others
    FileTime modified;
    // What tells hard links apart: the same nonzero (device, inode) is the same file. Windows:
    // the volume serial and the file index where the walk learned them, 0 where not.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 1;  // hard links to the file
    std::string link_target;  // a symlink's target as stored in it (UTF-8 on Windows)

    // The folder the entry was found in, for open_walked_file. Valid only while the visitor runs.
    const struct WalkFolder* folder = nullptr;
    std::string name;  // the entry's own last component
};

// Why a walk stopped before its end. `path` names the entry (as WalkEntry::path) at which it did.
struct WalkFailure {
    Failure kind = Failure::kNone;
    std::string path;
};

// Called for every entry, a folder before its contents, the names of one folder in the order of
// their bytes (a folder's own contents follow it directly). Returning false stops the walk.
using WalkVisitor = std::function<bool(const WalkEntry&)>;

// Walks the folder at `root` (itself first, as path ""). false when the walk could not finish:
// `root` is not a folder (a link to one included: it is not followed), a folder cannot be read,
// or the visitor said stop (then failure.kind stays kNone).
bool walk_folder(const std::string& root, const WalkVisitor& visit, WalkFailure& failure);

// Opens the regular file `entry` (inside the visitor) for reading, relative to the folder it was
// found in, without following a link, and only when it is still the file the walk saw (the same
// device and inode where known, still a regular file). An invalid File otherwise, with
// last_failure() telling why (kNotAFile when something else has taken its place).
File open_walked_file(const WalkEntry& entry);

}  // namespace platform
