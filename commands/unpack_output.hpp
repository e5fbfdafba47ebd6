// The file a decompression writes. It is always built in a private temporary beside the output
// and only takes its name once it is complete and on the disk, so the output's name never holds
// a short file, not even after a kill or a power loss: a new output is moved to a name that is
// still free (whatever came there in the meantime is never replaced or written through), a
// replacing one over the old file. Whatever is not finished or kept is removed when the object
// goes, on every path out.
#pragma once

#include <cstdint>
#include <string>

#include "commands/outcome.hpp"
#include "platform/file.hpp"

namespace commands {

class UnpackOutput {
  public:
    UnpackOutput() = default;
    ~UnpackOutput() { discard(); }
    UnpackOutput(const UnpackOutput&) = delete;
    UnpackOutput& operator=(const UnpackOutput&) = delete;

    // Creates the temporary for `path` (and first removes stale ones of earlier runs that were
    // killed). `replacing`: the finished file is to take the place of the one at `path`. False
    // when it cannot be created; platform::last_failure() says why.
    bool open(const std::string& path, bool replacing);

    platform::File& file() { return file_; }

    // Writes `count` bytes at the end of the output, as platform::write does. Now and then it asks
    // the system to start putting the data on the disk, so the sync in finish() waits for little
    // more than the last stretch, rather than for the whole file at once.
    std::int64_t write(const void* data, std::int64_t count);

    // The data is whole: pushes it to the disk, closes it and moves it to the output's path (over
    // the old file when replacing). True when the output is in place; otherwise the temporary is
    // removed, an old file is as it was, and platform::last_failure() says why: kExists when a
    // new output's name was taken while it was being written.
    bool finish();

    // The data broke off: what was written is pushed to the disk and moved to DamagedName of the
    // output's path (numbered when that is taken too), never to the output's own name, and never
    // over anything that is there. Gives kPartial and the kept file's path in `kept`; an empty
    // part, or one that cannot be closed or moved, is removed (kNothing).
    Leftover keep_part(std::string& kept);

    // Closes and removes what was written; an old file stays as it was.
    void discard();

  private:
    std::string path_;       // where the output belongs
    std::string temp_path_;  // the temporary beside it
    platform::File file_;
    bool replacing_ = false;
    std::int64_t unflushed_ = 0;  // bytes written since the last start_writeback
    bool open_ = false;           // the temporary exists and is ours to remove
};

}  // namespace commands
