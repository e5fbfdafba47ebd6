// The compress command.
#pragma once

#include <string>

#include "commands/progress_surface.hpp"

namespace commands {

// Compresses the file at `path` into `path` + ".gz" through the compression library, with the
// file's own name (without folders) in the header. An existing gzip file at that path is replaced
// only when the new one is complete. True when the gzip file was written completely.
bool PackFile(const std::string& path, ProgressSurface& surface);

}  // namespace commands
