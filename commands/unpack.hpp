// The decompress command.
#pragma once

#include <string>

#include "commands/progress_surface.hpp"

namespace commands {

// Turns the gzip file at `path` into the file it holds, in the gzip file's own folder, named
// after the last component of the name stored in the header or, when there is none, after the
// gzip file's name without its last extension. Never writes through anything already at the
// output path. True only when every member ended with matching CRC-32 and length and every byte
// was written. A failure after the output was created leaves the partial output in place.
bool UnpackFile(const std::string& path, ProgressSurface& surface);

}  // namespace commands
