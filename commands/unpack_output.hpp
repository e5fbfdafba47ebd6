// The file a decompression writes: either a new file at its path, created exclusively so that
// nothing already there is ever written through, or, when it is to replace an existing file, a
// private temporary beside that file, moved over it only once it is complete. Whatever is not
// finished or kept is removed when the object goes, on every path out.
#pragma once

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

    // Creates the file for `path` (new, or a temporary beside it when `replacing`). False when it
    // cannot be created; platform::last_failure() says why.
    bool open(const std::string& path, bool replacing);

    platform::File& file() { return file_; }

    // The data is whole: closes the file and, when replacing, pushes it to the disk and moves it
    // over the old file. True when the output is in place; otherwise it is removed (and an old
    // file is as it was), and platform::last_failure() says why.
    bool finish();

    // The data broke off: what was written (new file or temporary) is kept under DamagedName of
    // the output's path (numbered when that is taken too), never under the output's own name,
    // and an old file there stays as it was. Gives kPartial and the kept file's path in
    // `kept`; an empty part, or one that cannot be closed or moved, is removed (kNothing).
    Leftover keep_part(std::string& kept);

    // Closes and removes what was written; an old file stays as it was.
    void discard();

  private:
    std::string path_;       // where the output belongs
    std::string temp_path_;  // the temporary beside it, when replacing
    platform::File file_;
    bool open_ = false;  // the file (new or temporary) exists and is ours to remove
};

}  // namespace commands
