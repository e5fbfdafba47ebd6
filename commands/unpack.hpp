// The decompress command.
#pragma once

#include <string>

#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

namespace commands {

// Turns the gzip file at `path` into the file it holds, in the gzip file's own folder, named
// after the last component of the name stored in the header or, when there is none, after the
// gzip file's name without its last extension. Never writes through anything already at the
// output path: when something is there, the surface is asked (AskExisting; its default keeps what
// is there and fails). Replacing builds the output beside the old file and moves it into place
// only once it is whole and verified. The output is private while it is written, then gets the
// gzip file's permissions and the stored time (or the gzip file's own). True only when every
// member ended with matching CRC-32 and length and every byte was written. Damaged data keeps what
// was decoded under DamagedName of the output (outcome.output names it; a file it was to replace
// stays as it was); a failed write, or a stop asked for through CancelRequested after any block,
// removes it.
bool UnpackFile(const std::string& path, ProgressSurface& surface);

// The same, telling in `outcome` why it failed and what was left where; the reader decodes on at
// most `reader_workers` helper threads (0: its own choice; see ReaderWorkers in choices.hpp).
// With `tarball_folder` (Choices::tarball_folder), a gzip file that holds a tar archive becomes
// its folder instead (UnpackTarball, tarball_unpack.hpp). Otherwise ".tgz" and ".taz" files
// without a stored name give "NAME.tar", as gzip names them.
bool UnpackFile(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                unsigned reader_workers = 0, bool tarball_folder = true);

}  // namespace commands
