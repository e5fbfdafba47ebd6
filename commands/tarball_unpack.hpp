// Tarballs: a gzip file whose data is a tar archive becomes the folder the archive holds, in one
// pass through the same parallel gzip reader and checks as any gzip file; no .tar is written.
//
// Recognised by content: the decompressed data begins with a valid tar header (tar::LooksLikeTar),
// whatever the file is called. What is kept and what is skipped is tarball_tree.hpp's policy;
// this is the command around it.
//
// Where it goes: the entries are written into a hidden temporary folder beside the archive
// (platform/tree_writer.hpp), and only once the whole archive was read and every gzip trailer
// matched is the result moved to its name, never replacing anything: when every entry lies under
// one top-level entry, that entry under its own name; otherwise the temporary folder itself,
// named after the archive ("proj.tar.gz" -> "proj"). A taken name asks the surface (AskExisting
// with kCancel as the fallback; kKeepBoth gives "proj (1)"; kReplace is taken as kKeepBoth: an
// existing folder is never merged into or replaced).
#pragma once

#include <cstdint>
#include <string>

#include "commands/gzip_reader.hpp"
#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"

namespace commands {

// True when the gzip file at `path` opens and its decompressed data begins with a tar header.
// Reads only the first block, on the caller's thread alone.
bool HoldsTarball(const std::string& path);

// Unpacks the tarball at `path` as described above. True only when the archive was whole, both
// layers checked and the result is in place; outcome.entries, .skipped and .moved_aside say what
// was made. Damaged data (a gzip check, corrupt deflate data, a cut, a tar header that does not
// check) leaves nothing under the final name: the entries complete before the damage are kept
// under DamagedFolderName (Leftover::kPartialFolder, outcome.output names it). A failed write, a
// cancel or a request to end leaves nothing at all. The reader decodes on at most
// `reader_workers` helper threads (0: its own choice).
bool UnpackTarball(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                   unsigned reader_workers = 0);

// The check of a tarball: both layers read (every gzip member's CRC-32 and length, every tar
// header and the data it announces), nothing written. outcome.entries counts the entries read;
// a damaged tar layer gives kTarDamaged.
bool CheckTarball(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                  unsigned reader_workers = 0);

namespace detail {

// The same two for a gzip file the caller opened and whose first block it read already (`first`,
// the result of that gzip_read: UnpackFile and CheckFile read it to tell a tarball), so that the
// gzip file is opened and read once. UnpackTarballFrom shows the status line and the bar's
// maximum itself; CheckTarballFrom leaves them as CheckFile set them.
bool UnpackTarballFrom(const std::string& path, GzipReader& gzip_file, const unsigned char* first,
                       std::int32_t first_count, ProgressSurface& surface, Outcome& outcome);
bool CheckTarballFrom(const std::string& path, GzipReader& gzip_file, const unsigned char* first,
                      std::int32_t first_count, ProgressSurface& surface, Outcome& outcome);

}  // namespace detail

}  // namespace commands
