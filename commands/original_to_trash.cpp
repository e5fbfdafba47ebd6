/*
 * Decides whether an original may leave its place, and moves it only after every test has passed.
 * The tests run in order: the command's own reason, the presence of its result, then, for
 * compressed files and packed folders, a read-back compared with the sums in the outcome. The
 * helpers answer with a text that names the doubt, where an empty text means none, and that text
 * becomes the note stored beside the fate.
 */
#include "commands/original_to_trash.hpp"

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "commands/gzip_reader.hpp"
#include "commands/pack_folder.hpp"
#include "commands/progress_surface.hpp"
#include "platform/file.hpp"
#include "platform/trash.hpp"

namespace commands {

namespace {

// Every return of MoveOriginalToTrash passes through here, so the fate recorded and the fate
// returned cannot differ.
OriginalFate settle(Outcome& outcome, OriginalFate fate, std::string note) {
    outcome.original = fate;
    outcome.original_note = std::move(note);
    return fate;
}

// The gzip file read back whole: its every member verified by the reader, its data summed here.
bool read_back(const std::string& gz, unsigned workers, std::uint64_t& length, std::uint32_t& crc) {
    detail::GzipReader reader(gz, workers);
    if (!reader) return false;
    const auto block = std::make_unique<unsigned char[]>(kBlockSize);
    length = 0;
    crc = 0;
    std::int32_t n = 0;
    // Each block's CRC starts from the previous one, which yields a single CRC over all the data.
    // The loop ends on zero and on a negative result alike, so its end alone does not prove
    // success.
    while ((n = gzip::gzip_read(reader.get(), block.get(), static_cast<std::int32_t>(kBlockSize))) >
           0) {
        crc = static_cast<std::uint32_t>(crc32(crc, block.get(), static_cast<uInt>(n)));
        length += static_cast<std::uint64_t>(n);
    }
    // Taken before close(), while the handle still holds its status and record.
    const bool whole =
        gzip::gzip_GetErrorCode(reader.get()) == Z_STREAM_END && reader.record().TrailingBytes == 0;
    return reader.close() == 0 && whole;
}

// The source's length on disk now; -1 when it cannot be opened.
std::int64_t length_now(const std::string& path) {
    platform::File file = platform::open_existing(path, platform::kAccessRead);
    if (!file) return -1;
    return platform::seek(file, 0, platform::Origin::End);
}

// Why a compression's gzip file does not prove the source, or empty when it does.
std::string compression_doubt(const std::string& source, const Outcome& outcome, unsigned workers) {
    // Tested first, since without sums there is nothing to compare a read-back with.
    if (!outcome.fed_summed) return "the compression did not sum its source";
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    if (!read_back(outcome.output, workers, length, crc)) return "the gzip file does not read back";
    if (length != outcome.fed_length) return "the gzip file's length differs from the source's";
    if (crc != outcome.fed_crc) return "the gzip file's CRC-32 differs from the source's";
    // Measured after the long read-back, so a change of length in the meantime counts too. A
    // source that cannot be opened gives -1, which matches no real length.
    if (length_now(source) != static_cast<std::int64_t>(outcome.fed_length))
        return "the source changed after it was compressed";
    return {};
}

// Why a folder's archive does not prove the folder, or empty when it does.
std::string folder_doubt(const std::string& folder, const Outcome& outcome, unsigned workers) {
    if (!outcome.fed_summed) return "the packing did not sum its archive";
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    if (!read_back(outcome.output, workers, length, crc)) return "the archive does not read back";
    if (length != outcome.fed_length) return "the archive's length differs from what was packed";
    if (crc != outcome.fed_crc) return "the archive's CRC-32 differs from what was packed";
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
    // Both totals are needed: an added empty file changes the entries but not the bytes.
    if (!MeasureFolder(folder, bytes, entries) || bytes != outcome.folder_bytes ||
        entries != outcome.folder_entries)
        return "the folder changed after it was packed";
    return {};
}

}  // namespace

OriginalFate MoveOriginalToTrash(const std::string& original, Made made, Outcome& outcome,
                                 unsigned reader_workers) {
    if (outcome.reason != Reason::kDone)
        return settle(outcome, OriginalFate::kKept, "the command did not succeed");
    // Only a negative length fails here; an empty result has length 0 and passes.
    if (length_now(outcome.output) < 0)
        return settle(outcome, OriginalFate::kNotVerified, "the result is not in place");
    if (made == Made::kCompressed || made == Made::kPackedFolder) {
        std::string doubt = made == Made::kCompressed
                                ? compression_doubt(original, outcome, reader_workers)
                                : folder_doubt(original, outcome, reader_workers);
        if (!doubt.empty()) return settle(outcome, OriginalFate::kNotVerified, std::move(doubt));
    }
    const platform::TrashOutcome moved = made == Made::kPackedFolder
                                             ? platform::move_folder_to_trash(original)
                                             : platform::move_to_trash(original);
    switch (moved.result) {
        case platform::TrashResult::kTrashed:
            return settle(outcome, OriginalFate::kTrashed, moved.where);
        case platform::TrashResult::kNoTrash:
            return settle(outcome, OriginalFate::kNoTrash, moved.reason);
        case platform::TrashResult::kFailed:
            break;
    }
    // Reached by kFailed, and by a value no case names, so only an explicit kTrashed reports the
    // original as moved.
    return settle(outcome, OriginalFate::kTrashFailed, moved.reason);
}

}  // namespace commands
