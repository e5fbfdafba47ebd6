// The desktop's trash: where an original goes once its result is verified, so the user can still
// restore it from the file manager. A file is only ever moved there, never deleted: where no trash
// can take it, it stays where it is.
//
// Linux and other POSIX desktops: the freedesktop.org trash, done here. A file on the file system
// of the home trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) goes there; a file on
// another file system goes to the trash at that file system's top folder: $top/.Trash/$uid when
// $top/.Trash is a real folder (not a link) with the sticky bit set, else $top/.Trash-$uid (made
// with permissions 0700 when missing). First $trash/info/NAME.trashinfo is created exclusively
// (the original's absolute path, percent-encoded, and the time of deletion in local time), then the
// file is renamed to $trash/files/NAME; a NAME already taken in either gets a number.
//
// Windows: the Recycle Bin, through the shell's file operation with "allow undo".
//
// None of these functions throws. Call them from any thread; on Windows the calling thread's COM
// is set up for the call and put back afterwards.
#pragma once

#include <string>

namespace platform {

enum class TrashResult {
    kTrashed,  // the file is in the trash and gone from its place; `where` says where it went
    kNoTrash,  // no trash can take a file from there (a file system without one that we may
               // make, a network share): the file is where it was, untouched
    kFailed,   // the move failed (no such file, no permission, a system call failed): the file is
               // where it was, untouched
};

struct TrashOutcome {
    TrashResult result = TrashResult::kFailed;
    std::string where;   // kTrashed: the file's path inside the trash (empty where the system
                         // does not say)
    std::string reason;  // otherwise: a short English word on why, for logs and tests
};

// Moves the regular file at `path` (UTF-8) to the trash of its file system (see above).
TrashOutcome move_to_trash(const std::string& path);

// The same for a folder with everything in it (one rename; a link to a folder is refused), for a
// folder whose archive is proven.
TrashOutcome move_folder_to_trash(const std::string& path);

#if !defined(_WIN32)
// Where move_to_trash looks; the defaults come from the environment and the file's mount point.
// Other values serve tests.
struct TrashPlaces {
    std::string home_trash;  // empty: $XDG_DATA_HOME/Trash, or $HOME/.local/share/Trash
    std::string top_dir;     // empty: the top folder of the file's own file system
};

// move_to_trash with the places given.
TrashOutcome move_to_trash(const std::string& path, const TrashPlaces& places);

// The .trashinfo text for an original at the absolute `path` trashed at `seconds` since 1970
// (shown in local time).
std::string trash_info_text(const std::string& path, long long seconds);
#endif

}  // namespace platform
