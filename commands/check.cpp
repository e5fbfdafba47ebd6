#include "commands/check.hpp"

#include <cstdint>
#include <memory>

#include "commands/bar_scale.hpp"
#include "commands/command_support.hpp"
#include "commands/gzip_reader.hpp"
#include "commands/tarball_unpack.hpp"
#if defined(ZWINGEL_TARBALLS)
#include "tar/tar_reader.hpp"
#endif

namespace commands {

bool CheckFile(const std::string& path, ProgressSurface& surface, Outcome& outcome,
               unsigned reader_workers, bool tar_layer) {
    using detail::failed;
    outcome = Outcome{};
    outcome.output = path;
    detail::GzipReader gzip_file = detail::open_reader(path, reader_workers);
    if (!gzip_file) return failed(outcome, detail::open_reason());

    surface.SetStatusText(FillIn(CheckStatusTemplate(), path));
    const BarScale bar(gzip_file.record().BytesIn);
    surface.SetBarMaximum(bar.maximum());

    // The decoded bytes go nowhere: the reader checks them as it hands them out.
    const auto block = std::make_unique<unsigned char[]>(kBlockSize);
    const gzip::PGzipRec handle = gzip_file.get();
    std::int32_t n = gzip::gzip_read(handle, block.get(), static_cast<std::int32_t>(kBlockSize));
#if defined(ZWINGEL_TARBALLS)
    // A tarball is whole only when its tar layer is too.
    if (tar_layer && n > 0 && tar::LooksLikeTar(block.get(), static_cast<std::size_t>(n)))
        return detail::CheckTarballFrom(path, gzip_file, block.get(), n, surface, outcome);
#else
    (void)tar_layer;
#endif
    bool first = true;
    do {
        // Nothing is copied where the reader can hand its bytes out where they lie.
        const unsigned char* data = nullptr;
        if (!first) n = gzip::gzip_read_view(handle, &data, kViewRequest);
        first = false;
        surface.SetBarPosition(bar.position(gzip::gzip_progress(handle)));
        surface.ProcessEvents();
        if (surface.CancelRequested()) return failed(outcome, Reason::kCancelled);
    } while (n > 0 && gzip::gzip_GetErrorCode(handle) == 0);

    if (gzip::gzip_GetErrorCode(handle) != Z_STREAM_END)
        return failed(outcome, detail::data_reason(gzip_file.record()));
    const std::uint64_t trailing = gzip_file.record().TrailingBytes;
    if (gzip_file.close() != 0) return failed(outcome, Reason::kReadError);
    // Bytes after the gzip data that could not be read: a member may be missing.
    if (trailing > 0) {
        outcome.trailing_bytes = trailing;
        return failed(outcome, Reason::kTrailingBytes);
    }
    return true;
}

}  // namespace commands
