// The decompress command.
#pragma once

#include <string>

#include "commands/progress_surface.hpp"

namespace commands {

// Turns the gzip file at `path` into the file it holds, in the gzip file's own folder, named
// after the last component of the name stored in the header or, when there is none, after the
// gzip file's name without its last extension. Never writes through anything already at the
// output path. The output is private while it is written, then gets the gzip file's permissions
// and the stored time (or the gzip file's own). True only when every member ended with matching
// CRC-32 and length and every byte was written. Damaged data leaves the part written so far in
// place; a failed write to the output removes it.
bool UnpackFile(const std::string& path, ProgressSurface& surface);

}  // namespace commands
