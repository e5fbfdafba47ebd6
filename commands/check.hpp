// The check: reads a gzip file through the reader as decompressing would, with every member's
// CRC-32 and length checked, and writes nothing anywhere.
#pragma once

#include <string>

#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

namespace commands {

// True when the file at `path` is a gzip file whose every member decodes and matches its CRC-32
// and length. Shows the status line and the bar as decompressing does, processes events after
// every block and stops when CancelRequested (reason kCancelled). On failure `outcome.reason`
// says why (not found, no gzip file, which check failed, cut short, in use, a read error);
// `outcome.output` is the checked file's path and nothing is ever left anywhere. The reader decodes
// on at most `reader_workers` helper threads (0: its own choice). A tarball is read through both
// layers (CheckTarball, tarball_unpack.hpp), unless `tar_layer` is false: then only its gzip
// layer is checked, as for any other file.
bool CheckFile(const std::string& path, ProgressSurface& surface, Outcome& outcome,
               unsigned reader_workers = 0, bool tar_layer = true);

}  // namespace commands
