// The original to the trash: once a command's result is complete, verified and in place, the file
// it was made from goes to the desktop's trash (platform/trash.hpp), never deleted. Anything less
// than a proven result leaves the original exactly where it was.
#pragma once

#include <string>

#include "commands/outcome.hpp"

namespace commands {

enum class Made {
    kCompressed,    // `original` is the source and outcome.output the gzip file made of it
    kDecompressed,  // `original` is the gzip file and outcome.output the file it held
    kPackedFolder,  // `original` is a folder and outcome.output the .tar.gz made of it
};

// Checks the result of the finished command that `outcome` describes and, when it holds, moves
// `original` to the trash. Compressing: the gzip file is read back whole through the program's
// gzip reader, and its data's length and CRC-32 must equal what was fed to the library
// (outcome.fed_*) and the source must still have that length. Decompressing: the command itself
// checked every member's CRC-32 and length, so its success is the proof. A packed folder: the
// archive is read back as a compressed file is, its tar stream's length and CRC-32 must equal
// what was fed, and a new walk of the folder must find as many entries and file bytes as went in. A failed, cancelled or
// damaged run (any reason but kDone) or an outcome without its sums never touches the original.
// Returns the fate and records it, with a note why, in outcome.original and
// outcome.original_note. Runs on the caller's thread; reading back takes about as long as
// decompressing, on at most `reader_workers` helper threads (0: the reader's own choice; see
// ReaderWorkers in choices.hpp).
OriginalFate MoveOriginalToTrash(const std::string& original, Made made, Outcome& outcome,
                                 unsigned reader_workers = 0);

}  // namespace commands
