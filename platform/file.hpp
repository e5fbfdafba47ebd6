// The program's own file layer: every operating-system call on files goes through here, so the
// gzip module, the compression library and the commands never see POSIX or Win32.
//
// Sharing. The program opens the files it works on "not shared": while one handle holds a file,
// every other open of it through this layer fails at once, in this process or another. On POSIX
// this is an advisory lock (flock, exclusive, non-blocking): it keeps out every program that asks
// for it, this one included, but a program that opens the file without asking is not stopped.
//
// None of these functions throws. Failures are reported as an invalid File, -1, or false, and
// last_failure() tells the calling thread what kind of failure its last failing call met.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

#if defined(_WIN32)
using NativeHandle = std::intptr_t;
#else
using NativeHandle = int;
#endif

// What a failing call met, in the terms a user can act on.
enum class Failure {
    kNone,          // no call of this thread has failed yet (or clear_failure was called)
    kNotFound,      // the file or its folder does not exist
    kNotAFile,      // a folder, device or pipe where a regular file was wanted
    kNoPermission,  // the system refused access (permissions, a read-only file system)
    kInUse,         // another handle holds the file's lock
    kExists,        // something is already at the path
    kDiskFull,      // no space left, or the file may not grow (quota, size limit)
    kOther,         // any other failure (an I/O error, too many open files, ...)
};

// The kind of the calling thread's last failure in this layer; kNone when there was none since the
// last clear_failure().
Failure last_failure();
void clear_failure();

// A move-only owner of one open file. Destruction closes it; close() does the same and reports
// whether the system accepted the close (a close can be the first place a write error shows).
class File {
  public:
    File() = default;
    explicit File(NativeHandle handle) : handle_(handle) {}
    ~File();
    File(File&& other) noexcept : handle_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool valid() const { return handle_ != kInvalid; }
    explicit operator bool() const { return valid(); }
    NativeHandle native() const { return handle_; }
    NativeHandle release();

    // 0 when the file was closed cleanly or there was nothing to close, -1 when the close failed.
    int close();

    static constexpr NativeHandle kInvalid = -1;

  private:
    NativeHandle handle_ = kInvalid;
};

// The access and sharing bits of an open mode: bits 0-1 the access, bits 4-7 the sharing.
enum OpenMode : int {
    kAccessRead = 0x00,
    kAccessWrite = 0x01,
    kAccessReadWrite = 0x02,
    kShareExclusive = 0x10,  // 0x00 means the same: nobody else may open the file
    kShareDenyWrite = 0x20,  // others may read
    kShareDenyRead = 0x30,   // others may write
    kShareDenyNone = 0x40,   // others may read and write
};

enum class Origin { Begin, Current, End };

// Opens an existing regular file (never a folder, device or pipe) with the access and sharing of
// `mode`. With sharing 0x00/0x10/0x30 the open holds an exclusive lock, with 0x20 a shared one
// (others who also only read may open it too), with 0x40 none. A lock held elsewhere makes the open
// fail at once.
File open_existing(const std::string& path, int mode);

// Creates the file, or truncates an existing one, for reading and writing, not shared. The
// lock is taken before anything is truncated, so a file held by someone else is left alone.
File create(const std::string& path);

// Permission bits of a new file that only its owner may read and write. Files the program is still
// writing carry these, so data that came from a private file is never readable by others, not even
// for a moment; set_permissions gives the finished file its final bits.
constexpr std::uint32_t kPrivatePermissions = 0600;

// Creates a new file for reading and writing, not shared, with kPrivatePermissions. Fails when
// anything exists at the path: a file, a folder, or a symbolic link (never followed, dangling or
// not).
File create_new(const std::string& path);

// Creates a new, uniquely named file in the folder of `beside`, not shared, private like
// create_new, and returns its path in `temp_path` (named as path.hpp's temp_name_start says).
// Used to build a file that later takes `beside`'s place in one step. The file is held from the
// moment it exists until it is closed, which is how remove_stale_temps tells it from one whose
// writer is gone. Stale temporaries of `beside` are removed first. On Windows the system removes
// the file itself when its handle is closed, also when the process is ended at any moment (a
// logoff, the task manager), unless keep_temp was called; elsewhere a killed writer leaves it to
// the next run's clean-up.
File create_temp_beside(const std::string& beside, std::string& temp_path);

// The temporary `file` (from create_temp_beside) is to be kept: closing it no longer removes it,
// so it can be moved to its name. Call it once the data is complete, before the final sync and
// close. false when the system refused (the file is then still removed when closed).
bool keep_temp(File& file);

// Removes what a killed or crashed writer left beside `beside`: the files in its folder whose
// name is exactly a temporary's name for `beside` and that no handle holds. Nothing else is ever
// removed: not another name, not a folder or link, not a file of another user (POSIX), not one
// that its writer still holds, whether in this process or another. Best effort; gives how many
// were removed.
int remove_stale_temps(const std::string& beside);

// Bytes delivered (fewer than count only at the end of the file), 0 at the end, -1 on failure.
std::int64_t read(File& file, void* buffer, std::int64_t count);

// Bytes written; all of them unless the system refused part way (then fewer, or -1 when nothing
// at all could be written). Interrupted and partial writes are retried.
std::int64_t write(File& file, const void* buffer, std::int64_t count);

// Moves the position; gives the new position from the start, or -1 on failure.
std::int64_t seek(File& file, std::int64_t offset, Origin origin);

// Size of an open file, or -1 when it cannot be learned. Does not move the position.
std::int64_t size(File& file);

// A moment in time as the file system keeps it: whole seconds since 1970-01-01 UTC (negative
// before) and the nanoseconds within that second.
struct FileTime {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
};

// What the program carries over from one file to the one made from it.
struct FileInfo {
    std::uint32_t permissions = 0;  // read, write and execute bits of owner, group and others
    FileTime modified;              // last change of the contents
};

// Learns the permissions and modification time of an open file. false when they cannot be read.
bool info(const File& file, FileInfo& result);

// Sets the read, write and execute bits of owner, group and others; set-id and sticky bits are
// never set, whatever `permissions` holds. false on failure.
bool set_permissions(File& file, std::uint32_t permissions);

// Sets the file's modification time (its access time becomes now). false on failure.
bool set_modified(File& file, const FileTime& modified);

// Pushes the file's data to the storage device. 0 on success, -1 on failure.
int sync(File& file);

// Asks the system to start writing what the file holds so far to the storage device, and returns
// without waiting for it, so that a later sync has less left to wait for. Best effort: nothing
// is reported, and where the system has no such request (Windows) it does nothing.
void start_writeback(File& file);

// True when a file (of any kind but a folder) exists at the path. A symbolic link counts by
// what it points to; a dangling one does not count.
bool exists(const std::string& path);

// True when anything at all is at the path: file, folder or link (dangling links included).
bool occupied(const std::string& path);

// True when a folder is at the path itself: a link to a folder does not count (it is not followed;
// on Windows no reparse point counts).
bool is_folder(const std::string& path);

// True when `path` names the very file `file` holds open: the same name, another case of it on a
// file system that ignores case, or another hard link. A symbolic link at the path is not
// followed (it is a file of its own). False when nothing is at the path or it cannot be learned.
bool same_file(const File& file, const std::string& path);

// Renames `from` to `to` in one step, replacing whatever file `to` names. false on failure.
bool rename_over(const std::string& from, const std::string& to);

// Moves `from` to `to` in one step, but only while nothing at all is at `to`: a file, folder or
// link (dangling or not) that is there, or comes in the meantime, is left as it is and the move
// fails with kExists. false on failure; `from` is then where it was.
bool rename_new(const std::string& from, const std::string& to);

// Removes a file. false when it could not be removed.
bool remove_file(const std::string& path);

}  // namespace platform
