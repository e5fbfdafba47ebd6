// Why a file command ended as it did: the reason a failure message gives, in terms a user can act
// on, and what was left on the disk. The commands fill it in; the window and zwbench show it.
// Also the commands' other texts, in German, the program's own language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/translate.hpp"

namespace commands {

enum class Reason {
    kDone,            // the command succeeded
    kNotFound,        // the chosen file (or its folder) does not exist
    kNotAFile,        // a folder, device or pipe was chosen
    kNotGzip,         // the file is no gzip file
    kCrcMismatch,     // damaged: the data does not match its stored CRC-32
    kLengthMismatch,  // damaged: the data does not match its stored length
    kDamagedData,     // damaged: the compressed data itself is corrupt
    kCutShort,        // the gzip file ends before its data does
    kOutputExists,    // a file of the output's name exists and was not to be replaced
    kNoUsableName,    // neither the stored name nor the gzip file's own gives a name to write
    kTrailingBytes,   // after the last whole member come bytes that are neither a member nor
                      // zero padding; the data before them is verified (and kept, kWhole)
    kNoPermission,    // the system refused access to the file or its folder
    kDiskFull,        // no space left for the output
    kInUse,           // another program holds the file
    kCancelled,       // the user stopped the command
    kReadError,       // reading failed for another reason
    kWriteError,      // writing failed for another reason
    kTarDamaged,      // a tarball: the tar data inside the gzip data is damaged or cut short
    kEntryReadError,  // packing a folder: `entry` in it could not be read
    kEntryChanged,    // packing a folder: `entry` changed while it was read
};

// What a failed command left where the output was to go.
enum class Leftover {
    kNothing,  // nothing: no output, no temporary file; an older file there is as it was
    kPartial,  // what was decoded of damaged data stays, under a name marked as damaged
    kPartialFolder,  // a tarball: its entries that were complete before the damage stay, in a
                     // folder (or the one file) under a name marked as damaged
    kWhole,    // the verified data stays under the output's own name (bytes after it unread)
};

// What became of the original (the source of a compression, the gzip file of a decompression)
// when it was to go to the trash (original_to_trash.hpp).
enum class OriginalFate {
    kKept,         // it stays: nobody asked for the trash, or the command did not succeed
    kTrashed,      // it is in the desktop's trash, from where the user can restore it
    kNoTrash,      // it stays: no trash can take a file from where it is
    kNotVerified,  // it stays: the result could not be read back or did not match it
    kTrashFailed,  // it stays: the trash refused it (permissions, a system call failed)
};

struct Outcome {
    Reason reason = Reason::kDone;
    Leftover leftover = Leftover::kNothing;
    std::string output;  // the output's path (written, kept in part, or the file in the way)
    // Decompressing only: the output's name is not the one the gzip file gives (a stored name
    // mended for this system, or the gzip file's own name standing in for an unusable one), so
    // a message has to name it.
    bool renamed = false;
    // Bytes after the gzip data that are neither another member nor zero padding (kTrailingBytes).
    std::uint64_t trailing_bytes = 0;
    // Compressing: the length and CRC-32 of the bytes fed to the library, taken as they were
    // read, to check the gzip file against; fed_summed tells they cover the whole source.
    std::uint64_t fed_length = 0;
    std::uint32_t fed_crc = 0;
    bool fed_summed = false;
    // Packing a folder: the entry (its path below the folder) a failure is about, and the
    // regular files' bytes and the count of entries that went in, to check the folder against
    // later.
    std::string entry;
    std::uint64_t folder_bytes = 0;
    std::uint64_t folder_entries = 0;
    OriginalFate original = OriginalFate::kKept;
    std::string original_note;  // why the original stayed, or where it went (English, for logs)
    // Tarballs (a gzip file that holds a tar archive): outcome.output is the folder (or the one
    // entry) made; `entries` counts the entries made (or, for a check, read); `moved_aside` the pairs (stored name, name given) of
    // entries whose name was taken by an earlier one.
    bool tarball = false;
    std::uint64_t entries = 0;
    // The entries left out: of a tarball, by their stored names; of a folder packed, the
    // devices, FIFOs and sockets (and links where they are not stored), by their path in it.
    std::vector<std::string> skipped;
    std::vector<std::pair<std::string, std::string>> moved_aside;
    // How many there were, where the lists above name only the first of many (a tarball's).
    std::uint64_t skipped_count = 0;
    std::uint64_t moved_aside_count = 0;
    std::string tar_error;  // what the tar reader said, in English, for logs
};

// The reason as one German sentence, and the sentence about what was left; "%1" in either stands
// for the output's path, "%2" for the entry of a folder the reason is about, the count of bytes
// after the gzip data, or the count of a tarball's entries kept. Plain text, never markup. The
// window translates them where the desktop does not speak German.
const char* ReasonTemplate(Reason reason);
// What a kept part holds depends on why the data broke off: after a CRC-32 or length mismatch it
// has its full length but is wrong from an unknown point on; after corrupt compressed data even
// the bytes before the failure may be wrong; only a cut-off file leaves a prefix that decoded
// cleanly (and is still unchecked).
const char* LeftoverTemplate(Leftover leftover, Reason reason);

// The name under which a damaged file's decoded part is kept beside `output`, so that nobody
// takes it for the good file: "kaputt.txt" -> "kaputt (beschädigt).txt", or in English
// "kaputt (damaged).txt". The mark's word is in the language SetNameLanguage set.
std::string DamagedName(const std::string& output);

// Sets the language of the words the commands put into file names (the damaged mark) to that of
// `translate`, so that they match the program's messages; an empty function gives the German
// originals, which is also what holds before the first call. A program calls it once, before any
// command runs (the window and the terminal with their own translation, zwbench not at all: its
// messages are German). Not to be called while a command runs on another thread.
void SetNameLanguage(Translate translate);

// The name a damaged tarball's complete entries are kept under: a folder "proj" -> "proj
// (beschädigt)" (the mark at the end, a folder has no extension), a single file as DamagedName.
std::string DamagedFolderName(const std::string& folder);

// The status line while a file is compressed, decompressed or checked; "%1" stands for its path.
const char* PackStatusTemplate();
const char* UnpackStatusTemplate();
const char* CheckStatusTemplate();
// While a folder is packed: "%1" its name, "%2" the path below it of the file being read.
const char* PackFolderStatusTemplate();
// Before the first file is read (while the folder is counted): "%1" its name.
const char* PackFolderStartTemplate();
// While a tarball becomes its folder: "%1" the archive's name, "%2" the entry being written; and
// before the first entry, with "%1" alone.
const char* UnpackTarballStatusTemplate();
const char* UnpackTarballStartTemplate();

// What a tarball's unpacking or a folder's packing left out or renamed, for the message: "3
// Einträge übersprungen: a, b, c." and "1 Eintrag umbenannt, weil sein Name schon vergeben war:
// x → x (1)." (at most a few names each, then how many more). Empty when nothing was left out or
// renamed.
std::string EntriesNote(const Outcome& outcome, const Translate& translate);

// The second line of a failure message, in German: the reason and, for a partial output, where it
// is. Empty for kDone.
std::string ReasonText(const Outcome& outcome);


// `text` with its "%1" replaced by `path` (and its "%2" by `second`).
std::string FillIn(const char* text, const std::string& path, const std::string& second = {});
// A reason's template with "%1" (the output) and "%2" (the folder's entry, or the count of bytes
// after the gzip data) filled in for `outcome`.
std::string FillReason(const std::string& text, const Outcome& outcome);
// A leftover's template with "%1" (the output) and "%2" (a tarball's entries kept) filled in.
std::string FillLeftover(const std::string& text, const Outcome& outcome);

}  // namespace commands
