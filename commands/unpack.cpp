// The decompress command: a gzip file in, the file it holds out, beside it.
//
// The order of events matters to the window: nothing is shown until the gzip file has been opened
// and its header accepted; then the status line and the bar's maximum are set; then, if the
// output's name is taken, the surface is asked what to do; only then is the output created, so
// every message still names the file the user chose.
#include "commands/unpack.hpp"

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "commands/bar_scale.hpp"
#include "commands/command_support.hpp"
#include "commands/gzip_reader.hpp"
#include "commands/tarball_unpack.hpp"
#if defined(ZWINGEL_TARBALLS)
#include "tar/tar_reader.hpp"
#endif
#include "commands/unpack_output.hpp"
#include "gzip/gzip.hpp"
#include "platform/file.hpp"
#include "platform/path.hpp"

namespace commands {

namespace {

#if defined(ZWINGEL_TARBALLS)
// Whether the file's name says tarball (".tar.gz", ".tgz", ".taz", ".tar.Z"; any case).
bool named_like_tarball(const std::string& path) {
    std::string name = platform::last_component(path);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string end : {".tgz", ".taz", ".tar.gz", ".tar.z"})
        if (name.size() > end.size() &&
            name.compare(name.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}
#endif

// Longest name a file system takes: 255 bytes (Linux), 255 UTF-16 units (Windows, never fewer
// than the UTF-8 bytes).
constexpr std::size_t kMaxNameBytes = gzip::kFullNameSize - 1;

// A name we may create beside the gzip file: "." and ".." would name folders, not files, and a
// name read as ISO-8859-1 may have grown past what a file system takes.
bool usable_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxNameBytes;
}

// The output's path, and whether its name is another than the one a user expects of the gzip
// file's own name; empty when no name is usable.
struct OutputName {
    std::string path;
    bool renamed = false;
};

// Where the output goes: always into the gzip file's own folder, whatever the current directory.
// The stored name only contributes its last component, so a hostile header ("../../x", "C:\x",
// "/etc/x") cannot steer the output elsewhere. A name that is not UTF-8 is ISO-8859-1; a
// bidirectional control, which would make the name look like another, becomes '_'; and on
// Windows a name the system would take as a device or change on its own is mended first. A
// stored name that is unusable or was cut gives way to the gzip file's own name as gzip strips
// it (".tgz" -> ".tar", else the gzip suffix or last extension goes), which goes through the same
// rules: "...gz" must not name the folder above, and a name without an extension would be the
// gzip file itself. The message names the output whenever it is not that stripped name: a
// renamed "Rechnung-Januar.gz" holding "zahlen.txt" says where its data went.
OutputName output_path(const std::string& gzip_path, const gzip::TGzipRec& record) {
    const std::string folder = platform::folder_part(gzip_path);
    const std::string stored = platform::last_component(platform::stored_name_text(
        platform::text_from_field(record.FullName, sizeof record.FullName)));
    const std::string name = platform::local_file_name(stored);
    // The gzip file's own name is a local one: only a separator ends its folder.
    const std::string own = platform::gzip_stripped_name(gzip_path).substr(folder.size());
    if (!record.NameCut && usable_name(name)) return {folder + name, name != own};
    const std::string fallback = platform::local_file_name(own);
    if (usable_name(fallback) && folder + fallback != gzip_path)
        return {folder + fallback, fallback != own};
    return {};
}

enum class CopyEnd { kStreamEnded, kWriteFailed, kCancelled };

// Moves the uncompressed data to `output` block by block, reporting progress after each block,
// until the gzip data ends (well or badly), a write fails or the user cancels. The first block was
// read already (`first`, its result `first_count`), to see whether it holds a tar archive. Whether
// the data was sound is left to the handle's status.
CopyEnd copy_blocks(gzip::PGzipRec handle, UnpackOutput& output, const BarScale& bar,
                    ProgressSurface& surface, const unsigned char* first,
                    std::int32_t first_count) {
    std::int32_t n = first_count;
    const unsigned char* data = first;
    for (;;) {
        if (n > 0 && output.write(data, n) != n) return CopyEnd::kWriteFailed;
        surface.SetBarPosition(bar.position(gzip::gzip_progress(handle)));
        surface.ProcessEvents();
        if (surface.CancelRequested()) return CopyEnd::kCancelled;
        if (n <= 0 || gzip::gzip_GetErrorCode(handle) != 0) break;
        // The reader's own bytes, written from where they were decoded: one copy less, and
        // fewer, larger writes. Nothing calls the handle while they are in use.
        n = gzip::gzip_read_view(handle, &data, kViewRequest);
    }
    return CopyEnd::kStreamEnded;
}

// The output gets the gzip file's permissions (it was private while being written) and, when it
// is whole, the time the header stores or else the gzip file's own. Best effort: a file system
// without permissions (FAT) leaves the output private, which is safe.
void carry_over(const gzip::TGzipRec& record, platform::File& output, bool whole) {
    platform::FileInfo gzip_info;
    if (!platform::info(record.FileHandle, gzip_info)) return;
    platform::set_permissions(output, gzip_info.permissions);
    if (!whole) return;
    const platform::FileTime stored{static_cast<std::int64_t>(record.ModTime), 0};
    platform::set_modified(output, record.ModTime != 0 ? stored : gzip_info.modified);
}

}  // namespace

bool UnpackFile(const std::string& path, ProgressSurface& surface) {
    Outcome outcome;
    return UnpackFile(path, surface, outcome);
}

bool UnpackFile(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                unsigned reader_workers, bool tarball_folder) {
    using detail::failed;
    outcome = Outcome{};
    detail::GzipReader gzip_file = detail::open_reader(path, reader_workers);
    if (!gzip_file) return failed(outcome, detail::open_reason());
#if defined(ZWINGEL_TARBALLS)
    // A tarball's stream stays on one thread (UnpackTarballFrom says why). A name that tells of
    // one keeps it there from the start; a tarball seen only in its first bytes is kept after its
    // first chunk. Only the speed rests on the name: the first block still decides.
    if (tarball_folder && named_like_tarball(path))
        gzip::gzip_KeepStreamOnOneThread(gzip_file.get());
#endif
    // The first block tells a tarball from any other data.
    const auto first = std::make_unique<unsigned char[]>(kBlockSize);
    const std::int32_t first_count =
        gzip::gzip_read(gzip_file.get(), first.get(), static_cast<std::int32_t>(kBlockSize));
#if defined(ZWINGEL_TARBALLS)
    if (tarball_folder && first_count > 0 &&
        tar::LooksLikeTar(first.get(), static_cast<std::size_t>(first_count)))
        return detail::UnpackTarballFrom(path, gzip_file, first.get(), first_count, surface,
                                         outcome);
#else
    (void)tarball_folder;
#endif

    const OutputName output_name = output_path(path, gzip_file.record());
    outcome.output = output_name.path.empty() ? path : output_name.path;
    outcome.renamed = output_name.renamed;
    surface.SetStatusText(FillIn(UnpackStatusTemplate(), path));
    const BarScale bar(gzip_file.record().BytesIn);
    surface.SetBarMaximum(bar.maximum());

    // Neither name gives one for a file beside it ("...gz" would name the folder above, a name
    // without an extension the gzip file itself).
    if (output_name.path.empty()) return failed(outcome, Reason::kNoUsableName);
    // The gzip file itself (a header naming it) is never offered for replacing: it is the data
    // being read.
    if (outcome.output == path ||
        platform::same_file(gzip_file.record().FileHandle, outcome.output))
        return failed(outcome, Reason::kOutputExists);
    const detail::OutputPlan plan =
        detail::plan_output(outcome.output, ExistingAnswer::kCancel, surface);
    if (plan == detail::OutputPlan::kGiveUp) return failed(outcome, Reason::kOutputExists);
    UnpackOutput output;
    if (!output.open(outcome.output, plan == detail::OutputPlan::kReplace))
        return failed(outcome, detail::reason_for(platform::last_failure(), Reason::kWriteError));

    switch (copy_blocks(gzip_file.get(), output, bar, surface, first.get(), first_count)) {
        case CopyEnd::kWriteFailed: {
            // Output that could not be written is no prefix anyone can use, and it holds the space
            // that the user needs (a full disk is the usual cause).
            const Reason reason = detail::reason_for(platform::last_failure(), Reason::kWriteError);
            output.discard();
            return failed(outcome, reason);
        }
        case CopyEnd::kCancelled:
            output.discard();
            return failed(outcome, Reason::kCancelled);
        case CopyEnd::kStreamEnded:
            break;
    }
    const bool verified = gzip::gzip_GetErrorCode(gzip_file.get()) == Z_STREAM_END;
    carry_over(gzip_file.record(), output.file(), verified);
    if (!verified) {
        // Damaged data: what was decoded is kept under a damaged name; the message says what it
        // holds.
        outcome.leftover = output.keep_part(outcome.output);
        return failed(outcome, detail::data_reason(gzip_file.record()));
    }
    // A close can be the first place a write error shows, so its result counts.
    if (!output.finish())
        return failed(outcome, detail::reason_for(platform::last_failure(), Reason::kWriteError));
    const std::uint64_t trailing = gzip_file.record().TrailingBytes;
    if (gzip_file.close() != 0) return failed(outcome, Reason::kReadError);
    // What was read is verified and stays, as gzip keeps it; but the bytes after it may have been
    // a member whose start was damaged, so this is no success.
    if (trailing > 0) {
        outcome.trailing_bytes = trailing;
        outcome.leftover = Leftover::kWhole;
        return failed(outcome, Reason::kTrailingBytes);
    }
    return true;
}

}  // namespace commands
