// The compress command.
#pragma once

#include <string>

#include "commands/choices.hpp"
#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

namespace commands {

// Compresses the file at `path` into `path` + ".gz" through the compression library, with the
// file's own name (without folders) and modification time in the header; the gzip file gets the
// source's permissions and time. An existing gzip file at that path is replaced only when the new
// one is complete; when something is at that path, the surface is asked first (AskExisting: its
// default replaces). The surface can stop the command after any block (CancelRequested): then no
// gzip file is left and an older one is as it was. True when the gzip file was written
// completely.
bool PackFile(const std::string& path, ProgressSurface& surface);

// The same with the number of compression threads chosen by the caller (0: one per core), for
// measuring how compression scales. The output does not depend on it.
bool PackFile(const std::string& path, ProgressSurface& surface, int threads);

// The same, telling in `outcome` why it failed and where the gzip file went (also when "keep both"
// chose another name), compressed as `preset` says (its level and XFL; see choices.hpp).
bool PackFile(const std::string& path, ProgressSurface& surface, Outcome& outcome, int threads = 0,
              Preset preset = Preset::kNormal);

}  // namespace commands
