// How many helper threads a read handle may decode on: fewer than gzip_open's choice when the
// work is to stay in the background.
#include <algorithm>

#include "gzip/chunked_inflate.hpp"
#include "gzip/gzip.hpp"
#include "gzip/gzip_internal.hpp"

namespace gzip {

std::int32_t gzip_SetMaxWorkers(PGzipRec handle, unsigned max_workers) {
    if (!handle || handle->Mode != 0 || handle->BytesOut != 0) return -1;
    detail::ReadRec& rec = detail::read_record(*handle);
    if (rec.pipeline || rec.ahead) return -1;
    if (max_workers == 0) return 0;
    // One worker would only hand the caller's thread its own work; the reader then reads alone.
    rec.parallel.workers = max_workers < 2 ? 0 : std::min(rec.parallel.workers, max_workers);
    rec.parallel.stream_workers = std::min(rec.parallel.stream_workers, max_workers);
    return 0;
}

std::int32_t gzip_KeepStreamOnOneThread(PGzipRec handle) {
    if (!handle || handle->Mode != 0) return -1;
    detail::ReadRec& rec = detail::read_record(*handle);
    rec.parallel.stream_workers = 0;
    if (!rec.ahead) return 0;
    // A stream the first read started in chunks is held to its first one until the next read.
    auto* chunked = dynamic_cast<detail::ChunkedAhead*>(rec.ahead.get());
    if (!chunked || !chunked->keep_on_one_thread()) return -1;
    detail::count_forced_chunked_kept();
    return 0;
}

}  // namespace gzip
