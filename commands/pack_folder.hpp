// The folder command: a folder becomes FOLDER.tar.gz beside it.
#pragma once

#include <string>

#include "commands/choices.hpp"
#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

namespace commands {

// Packs the folder at `path` into `path` + ".tar.gz": one tar stream (tar/tar_writer.hpp) of the
// folder under its own name ("Fotos/", "Fotos/2024/a.jpg", ...), in name order, fed once through
// the compression library with `preset`'s level on `threads` threads (0: one per core). Regular
// files, folders (empty ones too), symbolic links as links and hard links as links go in, with
// their permission bits and modification times; no link is ever followed. Devices, FIFOs and
// sockets (and, on Windows, links) are left out and listed in outcome.skipped.
//
// A quick walk first counts the regular files' bytes, which the bar then counts; the status line
// names the file being read. A file that cannot be read, or whose size or time differs from what
// the walk saw by the time it has been read, fails the whole folder with kEntryReadError or
// kEntryChanged and that file in outcome.entry: an archive that silently misses a file would be
// lost data. Whatever fails or is cancelled, no archive is left (it is built in a temporary
// beside its name, as every output is); an existing FOLDER.tar.gz is handled as PackFile
// handles an existing gzip file (the surface is asked; its default replaces it once the new one
// is complete). True when the archive is complete and in place.
bool PackFolder(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                int threads = 0, Preset preset = Preset::kNormal);

// The archive's path for the folder at `path` (a closing separator ignored): "Fotos/" ->
// "Fotos.tar.gz".
std::string FolderArchivePath(const std::string& path);

// The bytes of the regular files in the folder at `path` and the number of its entries (the
// folder itself included), as the quick walk counts them; false when the folder cannot be walked.
bool MeasureFolder(const std::string& path, std::uint64_t& bytes, std::uint64_t& entries);

}  // namespace commands
