// The compress command: reads the source in blocks into the space vendrel lends, and lets
// vendrel's close decide whether the gzip file is complete.
#include "commands/pack.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/bar_scale.hpp"
#include "commands/command_support.hpp"
#include "commands/pack_handle.hpp"
#include "gzip/inflate_engine.hpp"
#include "platform/file.hpp"
#include "platform/path.hpp"
#include "vendrel/vendrel.h"

namespace commands {

namespace {

// Read access, sharing 0: no other open of the source succeeds while the command holds it.
constexpr int kReadNotShared = platform::kAccessRead;
constexpr const char* kExtension = ".gz";
constexpr int kDefaultThreads = 0;

using detail::library_reason;
using detail::PackHandle;

enum class FeedEnd { kWhole, kLibraryFailed, kReadFailed, kCancelled };

// Feeds the whole source to the library, reporting after every block, and sums what it fed into
// the outcome, so the gzip file can be checked against the source later. Each block is read
// straight into the space the library lends, which saves copying every byte once more.
FeedEnd feed(platform::File& source, PackHandle& gz, const BarScale& bar, ProgressSurface& surface,
             Outcome& outcome) {
    std::int64_t n;
    do {
        void* space = nullptr;
        const std::int32_t lent = vendrel::gzip_lend(gz.get(), &space);
        if (lent <= 0) return FeedEnd::kLibraryFailed;  // its close reports why
        auto* block = static_cast<unsigned char*>(space);
        n = platform::read(source, block, std::min<std::int64_t>(lent, kBlockSize));
        if (n > 0) {
            // The reader's CRC-32 (ISA-L's where the build has it): zlib's took twice the time
            // on the thread that feeds every core. It is taken here, of what was read, and not
            // from the library, so that it checks the gzip file independently of it.
            outcome.fed_crc =
                gzip::detail::crc32_update(outcome.fed_crc, block, static_cast<std::size_t>(n));
            outcome.fed_length += static_cast<std::uint64_t>(n);
        }
        if (n > 0 && vendrel::gzip_take(gz.get(), static_cast<std::int32_t>(n)) != n)
            return FeedEnd::kLibraryFailed;
        surface.SetBarPosition(bar.position(vendrel::gzip_progress(gz.get())));
        surface.ProcessEvents();
        // A failed read is not an end of file: the gzip file would be short of data yet whole.
        if (n < 0) return FeedEnd::kReadFailed;
        if (surface.CancelRequested()) return FeedEnd::kCancelled;
    } while (n > 0 && vendrel::gzip_GetErrorCode(gz.get()) == 0);
    return FeedEnd::kWhole;
}

}  // namespace

bool PackFile(const std::string& path, ProgressSurface& surface) {
    Outcome outcome;
    return PackFile(path, surface, outcome, kDefaultThreads);
}

bool PackFile(const std::string& path, ProgressSurface& surface, int threads) {
    Outcome outcome;
    return PackFile(path, surface, outcome, threads);
}

bool PackFile(const std::string& path, ProgressSurface& surface, Outcome& outcome, int threads,
              Preset preset) {
    using detail::failed;
    outcome = Outcome{};
    outcome.output = path + kExtension;
    platform::clear_failure();
    platform::File source = platform::open_existing(path, kReadNotShared);
    if (!source)
        return failed(outcome, detail::reason_for(platform::last_failure(), Reason::kReadError));

    surface.SetStatusText(FillIn(PackStatusTemplate(), path));
    const std::int64_t size = platform::seek(source, 0, platform::Origin::End);
    if (size < 0) return failed(outcome, Reason::kReadError);
    const BarScale bar(static_cast<std::uint64_t>(size));
    surface.SetBarMaximum(bar.maximum());
    platform::FileInfo info;
    if (platform::seek(source, 0, platform::Origin::Begin) != 0 || !platform::info(source, info))
        return failed(outcome, Reason::kReadError);
    // An older gzip file is replaced only once the new one is complete; the library does that.
    if (detail::plan_output(outcome.output, ExistingAnswer::kReplace, surface) ==
        detail::OutputPlan::kGiveUp)
        return failed(outcome, Reason::kOutputExists);

    PackHandle gz(vendrel::gzip_open(outcome.output.c_str(), VENDREL_MODE_WRITE));
    if (!gz.get()) return failed(outcome, library_reason());
    // The gzip file is as private as its source, and carries its time in the header and on disk.
    const std::string name = platform::last_component(path);
    if (!vendrel::gzip_SetFileInfo(gz.get(), info.permissions, info.modified.seconds,
                                   info.modified.nanoseconds) ||
        !vendrel::gzip_SetSize(gz.get(), static_cast<std::uint64_t>(size)) ||
        !vendrel::gzip_SetParams(gz.get(), name.c_str(), "", CompressionLevel(preset), threads)) {
        gz.close();
        return failed(outcome, library_reason());
    }
    switch (feed(source, gz, bar, surface, outcome)) {
        case FeedEnd::kReadFailed:
            gz.abort();
            return failed(outcome,
                          detail::reason_for(platform::last_failure(), Reason::kReadError));
        case FeedEnd::kCancelled:
            gz.abort();
            return failed(outcome, Reason::kCancelled);
        case FeedEnd::kWhole:
        case FeedEnd::kLibraryFailed:
            break;
    }
    if (!gz.close()) return failed(outcome, library_reason());
    outcome.fed_summed = true;
    return true;
}

}  // namespace commands
