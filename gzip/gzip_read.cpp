// Reading a gzip file: raw inflate over 4096-byte blocks of the file, the trailer of each member
// (CRC-32 and ISIZE, RFC 1952 section 2.3.1) checked against what was handed out, and the members
// that follow one another (concatenated files, block-compressed files) read in turn. Where the
// file is made of independent pieces, they are decoded ahead on several threads
// (parallel_inflate.hpp) and handed out from there, with the same checks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "gzip/chunked_inflate.hpp"
#include "gzip/gzip_format.hpp"
#include "gzip/gzip_internal.hpp"

namespace gzip {

namespace {

using detail::Boundary;
using detail::ChunkView;
using detail::InflateIo;
using detail::kId1;
using detail::kId2;
using detail::ReadRec;

constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;
constexpr std::size_t kReplayBlock = 65536;  // output passed over at once when zlib replays
// Parallel runs that found no piece to decode before the reader stops trying for this file.
constexpr unsigned kMaxIdleRuns = 2;
// Output that is worth threads however little compressed data it takes.
constexpr std::uint64_t kMinOutputForThreads = std::uint64_t{8} << 20;
// One stream is decoded in chunks on many threads from this many of the reader's threads on: on
// 4 and 6 cores one ISA-L thread was as fast or faster (bench/one_stream.sh).
constexpr unsigned kMinStreamCores = 8;

// Bytes of the caller's buffer that are placed but not yet counted in Crc and BytesOut.
struct Unfolded {
    unsigned char* from;
};

void fold(TGzipRec& rec, const InflateIo& io, Unfolded& pending) {
    const auto count = static_cast<std::size_t>(io.next_out - pending.from);
    if (count == 0) return;
    rec.Crc = detail::crc32_update(rec.Crc, pending.from, count);
    rec.BytesOut += count;
    pending.from = io.next_out;
}

// Bytes placed from decoded output whose CRC-32 is already known: counted in BytesOut now, their
// CRC-32 joined into Crc (crc32_join) when the whole of that output is handed out. Earlier bytes
// are folded first, so that Crc grows in stream order.
void count_known(TGzipRec& rec, const InflateIo& io, Unfolded& pending) {
    rec.BytesOut += static_cast<std::size_t>(io.next_out - pending.from);
    pending.from = io.next_out;
}

std::uint64_t consumed(const ReadRec& rec) {
    return rec.engine_start + rec.inflater->used_in();
}

bool parallel_allowed(const ReadRec& rec) {
    return rec.parallel.workers >= 2 && rec.idle_runs < kMaxIdleRuns;
}

// Prepares the record for a member whose deflate data begins at `data_start`.
void start_member_at(ReadRec& rec, std::uint64_t data_start) {
    rec.DataStart = static_cast<std::int64_t>(data_start);
    rec.MemberStart = rec.BytesOut;
    rec.Crc = 0;
    rec.engine_start = data_start;
    rec.engine_out_start = rec.BytesOut;
    rec.history.clear();
}

// Prepares the record for the member whose header has just been read.
std::int32_t begin_member(ReadRec& rec, InflateIo& io) {
    const std::int32_t status = rec.inflater->reset(nullptr, 0);
    if (status != Z_OK) return status;
    const std::int64_t data_start = platform::seek(rec.FileHandle, 0, platform::Origin::Current);
    if (data_start < 0) return Z_STREAM_ERROR;
    start_member_at(rec, static_cast<std::uint64_t>(data_start));
    io.next_in = rec.Buffer;
    io.avail_in = 0;
    rec.fresh_member = true;
    rec.clean_start = true;
    rec.Position = std::max(rec.Position, consumed(rec));
    return Z_OK;
}

// The gzip data ended at `end`, where no member begins: the rest of the file is zero padding
// (as tape and block devices leave it), which passes, or bytes that could not be read, counted in
// TrailingBytes, since a member damaged in its magic bytes looks just like them.
std::int32_t end_of_data(ReadRec& rec, std::uint64_t end) {
    if (platform::seek(rec.FileHandle, static_cast<std::int64_t>(end), platform::Origin::Begin) < 0)
        return Z_STREAM_ERROR;
    const std::uint64_t rest = rec.BytesIn > end ? rec.BytesIn - end : 0;
    while (true) {
        const std::int64_t n = platform::read(rec.FileHandle, rec.Buffer, kBufferSize);
        if (n < 0) return Z_STREAM_ERROR;
        if (n == 0) break;
        if (!std::all_of(rec.Buffer, rec.Buffer + n,
                         [](unsigned char byte) { return byte == 0; })) {
            rec.TrailingBytes = std::max<std::uint64_t>(rest, 1);  // 1: the file grew since
            break;
        }
    }
    rec.Position = std::max(rec.Position, end + rest);
    return Z_STREAM_END;
}

// At a member's end, past its trailer: another member follows only where the magic bytes stand;
// anything else is not part of the gzip data (end_of_data). Z_OK: the next member's header is
// read; Z_STREAM_END: the file is done.
std::int32_t next_member(ReadRec& rec, InflateIo& io) {
    const std::int64_t end = platform::seek(rec.FileHandle, 0, platform::Origin::Current);
    if (end < 0) return Z_STREAM_ERROR;
    unsigned char magic[2];
    const std::int64_t n = platform::read(rec.FileHandle, magic, 2);
    if (n < 0) return Z_STREAM_ERROR;
    if (n < 2 || magic[0] != kId1 || magic[1] != kId2)
        return end_of_data(rec, static_cast<std::uint64_t>(end));
    if (platform::seek(rec.FileHandle, -2, platform::Origin::Current) < 0) return Z_STREAM_ERROR;
    if (!detail::check_header(rec, false) || rec.ErrorCode != Z_OK) {
        if (rec.ErrorCode == Z_STREAM_ERROR) return Z_STREAM_ERROR;  // unread, not refused
        rec.FailedCheck = kCheckNextHeader;
        return Z_DATA_ERROR;
    }
    return begin_member(rec, io);
}

// Which check of a member's trailer fails against what was handed out of it, if any. ISIZE is
// the member's length modulo 2^32 (RFC 1952), so a member of 4 GiB or more is checked on its low
// 32 bits, as every reader does; the CRC-32 covers all of it.
TrailerCheck check_trailer(const TGzipRec& rec, std::uint32_t stored_crc,
                           std::uint32_t stored_size) {
    const std::uint64_t member_out = rec.BytesOut - rec.MemberStart;
    if (stored_crc != rec.Crc) return kCheckCrc;
    if ((member_out & kLow32) != stored_size) return kCheckLength;
    return kCheckNone;
}

// After the end of a member's deflate data, whose trailer begins at `trailer`: checks it and,
// when another member follows, reads that member's header. Z_OK: go on inflating;
// Z_STREAM_END: the file is done.
std::int32_t end_member_at(ReadRec& rec, InflateIo& io, std::uint64_t trailer) {
    rec.Position = trailer;
    if (platform::seek(rec.FileHandle, static_cast<std::int64_t>(rec.Position),
                       platform::Origin::Begin) < 0)
        return Z_STREAM_ERROR;
    io.avail_in = 0;

    std::uint32_t stored_crc = 0, stored_size = 0;
    const std::int32_t got_crc = detail::read_word(rec, stored_crc);
    const bool have_crc = got_crc == Z_OK;
    if (have_crc) rec.Position += 4;
    // A trailer that could not be read is no trailer cut short: the file may well be whole.
    if (got_crc == Z_STREAM_ERROR) return Z_STREAM_ERROR;
    const std::int32_t got_size = detail::read_word(rec, stored_size);
    const bool have_size = got_size == Z_OK;
    if (have_size) rec.Position += 4;
    if (got_size == Z_STREAM_ERROR) return Z_STREAM_ERROR;
    rec.FailedCheck =
        !have_crc || !have_size ? kCheckTrailerCut : check_trailer(rec, stored_crc, stored_size);
    if (rec.FailedCheck != kCheckNone) return Z_DATA_ERROR;
    return next_member(rec, io);
}

// The same, for the engine of this thread: it read ahead, and the trailer starts right after the
// last byte it used.
std::int32_t end_member(ReadRec& rec, InflateIo& io) {
    return end_member_at(rec, io, consumed(rec));
}

// zlib stopped after `passed` of the `made` bytes the fast engine made since it started: the rest
// is no member data to the reference, so what of it is still in the caller's space and not yet
// counted in BytesOut is taken back. The kept part of a damaged file is then zlib's output,
// whichever engine ran.
void take_back_past(ReadRec& rec, InflateIo& io, const Unfolded& pending, std::uint64_t passed,
                    std::uint64_t made) {
    const std::uint64_t counted = rec.BytesOut - rec.engine_out_start;
    const std::uint64_t keep = passed > counted ? passed - counted : 0;
    const auto placed = static_cast<std::uint64_t>(io.next_out - pending.from);
    if (passed >= made || keep >= placed) return;
    const auto back = static_cast<std::size_t>(placed - keep);
    io.next_out -= back;
    io.avail_out += back;
}

// The fast engine failed on this member (corrupt data, or the file ended inside it). Engines
// differ on damaged data in where they notice and how they name it, and the reader promises
// zlib's statuses, so zlib settles it: it inflates again from where the engine started (with the
// same history), passing over the bytes made since, and takes over from there (for the rest of
// the file). Returns zlib's status where it failed before reaching that point (with the fast
// engine's bytes past it taken back), otherwise Z_OK (or Z_STREAM_END) with the reader going on.
std::int32_t settle_with_reference(ReadRec& rec, InflateIo& io, const Unfolded& pending) {
    auto reference = detail::InflateEngine::create_reference();
    if (!reference || reference->reset(rec.history.data(), rec.history.size()) != Z_OK)
        return Z_MEM_ERROR;
    if (platform::seek(rec.FileHandle, static_cast<std::int64_t>(rec.engine_start),
                       platform::Origin::Begin) < 0)
        return Z_STREAM_ERROR;
    const std::uint64_t made = rec.BytesOut - rec.engine_out_start +
                               static_cast<std::uint64_t>(io.next_out - pending.from);
    auto scratch = std::make_unique<unsigned char[]>(kReplayBlock);
    InflateIo replay;
    std::uint64_t passed = 0;
    bool ended = false;
    while (passed < made && !ended) {
        if (replay.avail_in == 0) {
            const std::int64_t n = platform::read(rec.FileHandle, rec.Buffer, kBufferSize);
            if (n < 0) return Z_STREAM_ERROR;
            replay.next_in = rec.Buffer;
            replay.avail_in = static_cast<std::size_t>(n);
        }
        replay.next_out = scratch.get();
        replay.avail_out =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReplayBlock, made - passed));
        const std::size_t room = replay.avail_out;
        const std::int32_t status = reference->inflate(replay);
        passed += room - replay.avail_out;
        if (status != Z_OK && status != Z_STREAM_END) {
            take_back_past(rec, io, pending, passed, made);
            return status;
        }
        ended = status == Z_STREAM_END;
    }
    // zlib ending the member before it made as much as the fast engine did: what was handed out
    // cannot be this member's data.
    if (ended && passed < made) {
        take_back_past(rec, io, pending, passed, made);
        return Z_DATA_ERROR;
    }
    rec.inflater = std::move(reference);
    io.next_in = replay.next_in;
    io.avail_in = replay.avail_in;
    return ended ? Z_STREAM_END : Z_OK;
}

// Inflates into the output space until it is full, the file is done, a failure, or (when other
// threads may take over) a new member begins. Leaves the outcome in ErrorCode.
void inflate_into_output(ReadRec& rec, InflateIo& io, Unfolded& pending) {
    rec.fresh_member = false;
    rec.clean_start = false;
    while (io.avail_out > 0) {
        if (io.avail_in == 0) {
            const std::int64_t n = platform::read(rec.FileHandle, rec.Buffer, kBufferSize);
            if (n < 0) {
                rec.ErrorCode = Z_STREAM_ERROR;
                return;
            }
            io.next_in = rec.Buffer;
            io.avail_in = static_cast<std::size_t>(n);
        }
        std::int32_t status = rec.inflater->inflate(io);
        if ((status == Z_DATA_ERROR || status == Z_BUF_ERROR) && !rec.inflater->is_reference())
            status = settle_with_reference(rec, io, pending);
        rec.Position = std::max(rec.Position, consumed(rec));
        if (status == Z_STREAM_END) {
            fold(rec, io, pending);  // the trailer covers exactly this member's bytes
            status = end_member(rec, io);
        }
        rec.ErrorCode = status;
        if (status != Z_OK) return;
        // A new member: the parallel path or a decoding thread may take it.
        if (rec.clean_start && rec.parallel.workers >= 2) return;
    }
}

// ---- handing out what the parallel path decoded -------------------------------------------

// Keeps the current member's last output (up to the deflate window) from a chunk handed out,
// for the sequential reader should it take over after it.
void keep_history(ReadRec& rec, const ChunkView& chunk) {
    std::size_t from = 0;
    if (!chunk.ends->empty()) {
        rec.history.clear();
        if (!chunk.ends->back().next_in_chunk) return;  // the chunk ends with a member
        from = chunk.ends->back().out_end;
    }
    const std::size_t window = detail::kDeflateWindow;
    if (chunk.out_size - from >= window) from = chunk.out_size - window;
    // Within the capacity reserved at open: the history never grows past the window.
    const std::size_t adding = chunk.out_size - from;
    if (rec.history.size() + adding > window)
        rec.history.erase(rec.history.begin(),
                          rec.history.begin() +
                              static_cast<std::ptrdiff_t>(rec.history.size() + adding - window));
    rec.history.insert(rec.history.end(), chunk.out + from, chunk.out + chunk.out_size);
}

// The parallel run ended: the sequential reader goes on from its last proven position.
std::int32_t resume_sequential(ReadRec& rec, InflateIo& io, Unfolded& pending) {
    const std::uint64_t offset = rec.pipeline->resume_offset();
    const Boundary kind = rec.pipeline->resume_kind();
    if (!rec.pipeline->produced()) ++rec.idle_runs;
    rec.pipeline.reset();
    fold(rec, io, pending);
    if (platform::seek(rec.FileHandle, static_cast<std::int64_t>(offset), platform::Origin::Begin) <
        0)
        return Z_STREAM_ERROR;
    io.avail_in = 0;
    rec.Position = std::max(rec.Position, offset);
    if (kind == Boundary::Header) return next_member(rec, io);
    const std::int32_t status = rec.inflater->reset(rec.history.data(), rec.history.size());
    if (status != Z_OK) return status;
    rec.engine_start = offset;
    rec.engine_out_start = rec.BytesOut;
    rec.clean_start = true;
    return Z_OK;
}

// Copies decoded chunks into the output space, checking each member's trailer where it ends,
// until the space is full, a trailer does not match, or the parallel run ends. Like the
// sequential reader, which meets a member's end in the same call that makes its last byte, a
// member that ends just where the space is full has its trailer checked and the next member's
// header read before the call returns.
//
// With `slice` (gzip_read_view), nothing is copied: the output is handed out where it lies in the
// chunk, up to io.avail_out bytes of one chunk, and io.next_out stays where it is. Member ends
// inside it are taken as they come, so a trailer that fails ends the slice with its member's
// last byte; a chunk whose last byte went out is kept by the pipeline (chunk_held) until the
// next call on the handle, so its buffer stays untouched while the caller uses the slice.
struct Slice {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

void parallel_into_output(ReadRec& rec, InflateIo& io, Unfolded& pending, Slice* slice = nullptr) {
    bool header_next = false;  // a member ended with the chunk handed out last
    while (true) {
        if (!rec.chunk) {
            if (io.avail_out == 0 && !header_next) return;
            header_next = false;
            rec.chunk = rec.pipeline->next();
            if (!rec.chunk) {
                rec.ErrorCode = resume_sequential(rec, io, pending);
                return;
            }
            rec.chunk_pos = 0;
            rec.chunk_ends = 0;
            ++rec.chunks_handed_out;
            // The chunk's CRC-32s are known: bytes before it are folded in first.
            fold(rec, io, pending);
            if (rec.chunk->start_kind == Boundary::Header) {
                start_member_at(rec, rec.chunk->data_start);
                if (io.avail_out == 0) return;
            }
        }
        const ChunkView& chunk = *rec.chunk;
        const auto& ends = *chunk.ends;
        const std::size_t stop =
            rec.chunk_ends < ends.size() ? ends[rec.chunk_ends].out_end : chunk.out_size;
        if (rec.chunk_pos < stop) {
            if (io.avail_out == 0) return;
            const std::size_t n = std::min(stop - rec.chunk_pos, io.avail_out);
            if (slice) {
                // One run of the chunk's output a call: the stretches of members that follow one
                // another in it (a bgzip file's 64 KiB members) go out together, each member's
                // trailer checked before the next one's bytes join.
                const unsigned char* at = chunk.out + rec.chunk_pos;
                if (slice->data && slice->data + slice->size != at) return;
                if (!slice->data) slice->data = at;
                slice->size += n;
                io.avail_out -= n;
                rec.chunk_pos += n;
                rec.BytesOut += n;
                continue;
            }
            std::memcpy(io.next_out, chunk.out + rec.chunk_pos, n);
            io.next_out += n;
            io.avail_out -= n;
            rec.chunk_pos += n;
            count_known(rec, io, pending);
            continue;
        }
        // A stretch of the chunk is handed out whole: its CRC-32 joins the member's.
        const std::size_t stretch_start =
            rec.chunk_ends == 0 ? 0 : ends[rec.chunk_ends - 1].out_end;
        rec.Crc = detail::crc32_join(rec.Crc, (*chunk.crcs)[rec.chunk_ends], stop - stretch_start);
        if (rec.chunk_ends < ends.size()) {
            const detail::MemberEnd& end = ends[rec.chunk_ends++];
            rec.Position = std::max(rec.Position, end.after_trailer);
            rec.FailedCheck = check_trailer(rec, end.crc, end.isize);
            if (rec.FailedCheck != kCheckNone) {
                rec.ErrorCode = Z_DATA_ERROR;
                return;
            }
            if (end.next_in_chunk) {
                start_member_at(rec, end.next_data);
                if (io.avail_out == 0) return;
            }
            continue;
        }
        keep_history(rec, chunk);
        rec.Position = std::max(rec.Position, chunk.end);
        header_next = chunk.end_kind == Boundary::Header;
        rec.chunk = nullptr;
        if (slice && slice->data) {
            // The next member's header, if one follows, is read on the next call.
            rec.chunk_held = true;
            return;
        }
        rec.pipeline->release();
    }
}

// A chunk kept for the slice handed out last goes back to the pipeline.
void release_held(ReadRec& rec) {
    if (!rec.chunk_held) return;
    rec.chunk_held = false;
    if (rec.pipeline) rec.pipeline->release();
}

// ---- handing out what the stream decoded ahead ------------------------------------------

// The stream decoded ahead has stopped and every block of it is handed out: the reader goes on
// as if its own engine had stopped there.
void finish_ahead(ReadRec& rec, InflateIo& io, Unfolded& pending) {
    const std::int32_t status = rec.ahead->status();
    const std::uint64_t used = rec.ahead->used_in();
    const bool reference = rec.ahead->reference_engine();
    if (const auto* chunked = dynamic_cast<const detail::ChunkedAhead*>(rec.ahead.get()))
        rec.stream_chunks_used += chunked->stats().used;
    rec.ahead.reset();
    if (status == Z_STREAM_END) {
        fold(rec, io, pending);
        rec.ErrorCode = end_member_at(rec, io, rec.engine_start + used);
        return;
    }
    // Where the engine stopped, as the reader's own engine would have shown it.
    rec.Position = std::max(rec.Position, rec.engine_start + used);
    if (reference || status == Z_STREAM_ERROR || status == Z_MEM_ERROR) {
        rec.ErrorCode = status;
        return;
    }
    std::int32_t settled = settle_with_reference(rec, io, pending);
    rec.Position = std::max(rec.Position, consumed(rec));
    if (settled == Z_STREAM_END) {
        fold(rec, io, pending);
        settled = end_member(rec, io);
    }
    rec.ErrorCode = settled;
}

// Copies blocks decoded ahead into the output space until it is full or the stream stops. Like
// the sequential reader, which meets the stream's end in the same call that makes its last byte,
// the end is taken (trailer, next header) before returning when the last block is used up.
void ahead_into_output(ReadRec& rec, InflateIo& io, Unfolded& pending) {
    while (true) {
        if (!rec.block) {
            rec.block = rec.ahead->next();
            if (!rec.block || rec.block->failed) {
                rec.block = nullptr;
                finish_ahead(rec, io, pending);
                return;
            }
            rec.block_pos = 0;
        }
        if (io.avail_out == 0) return;
        const bool known = rec.block->has_crc;
        if (known) fold(rec, io, pending);
        const std::size_t n = std::min(rec.block->size - rec.block_pos, io.avail_out);
        std::memcpy(io.next_out, rec.block->data + rec.block_pos, n);
        io.next_out += n;
        io.avail_out -= n;
        rec.block_pos += n;
        if (known) count_known(rec, io, pending);
        if (rec.block_pos == rec.block->size) {
            if (known) rec.Crc = detail::crc32_join(rec.Crc, rec.block->crc, rec.block->size);
            rec.Position = std::max(rec.Position, rec.engine_start + rec.block->used_in);
            rec.block = nullptr;
            rec.ahead->release();
        }
    }
}

// Whether what is left of the file is worth threads: enough compressed bytes, or a file that
// says it holds much more than it takes (zeros shrink a thousandfold). The size is only a hint,
// never checked against: threads or not, the bytes and the checks are the same.
bool worth_threads(const ReadRec& rec) {
    return rec.BytesIn >= rec.engine_start + rec.parallel.min_remaining ||
           rec.size_hint >= kMinOutputForThreads;
}

// Starts decoding the stream on many threads (chunked_inflate.hpp), where they are to be had and
// enough compressed data is left.
bool start_chunked(ReadRec& rec) {
    const detail::ParallelParams& params = rec.parallel;
    detail::ChunkedParams chunked;
    chunked.workers = params.stream_workers;
    chunked.span = params.stream_span;
    unsigned forced_workers = 0;
    std::size_t forced_span = 0;
    const bool forced = detail::chunked_forced_for_tests(forced_workers, forced_span);
    if (forced) {
        chunked.workers = forced_workers;
        chunked.span = forced_span;
    } else {
        // The reader's threads are the usable cores (half in the background); two of them are
        // left to the reader's own thread and the coordinator, and to whatever else the machine
        // runs: a chunk whose worker waits for a core holds up every later one.
        if (params.workers < kMinStreamCores) return false;
        chunked.workers = std::min(params.stream_workers, params.workers - 2);
        if (chunked.workers < 2 || rec.BytesIn < rec.engine_start + params.stream_min_input)
            return false;
        const auto left = static_cast<double>(rec.BytesIn - rec.engine_start);
        if (params.stream_max_ratio > 0 &&
            static_cast<double>(rec.size_hint) > params.stream_max_ratio * left)
            return false;
    }
    // Held to its first chunk until the next read: the caller may yet keep the stream on one
    // thread (a tarball is seen as one only in the first bytes read).
    chunked.held = true;
    rec.ahead = detail::ChunkedAhead::start(rec.FileHandle, rec.engine_start, rec.history.data(),
                                            rec.history.size(), chunked);
    if (forced && rec.ahead) detail::count_forced_chunked_start();
    return rec.ahead != nullptr;
}

// Starts decoding the stream ahead on a thread of its own, where the engine was just reset and
// enough of the file is left to be worth a thread.
bool start_ahead(ReadRec& rec) {
    if (!rec.clean_start || rec.parallel.workers < 2) return false;
    rec.clean_start = false;
    if (!worth_threads(rec)) return false;
    if (start_chunked(rec)) return true;
    rec.ahead = detail::StreamAhead::start(rec.FileHandle, rec.engine_start, rec.history.data(),
                                           rec.history.size());
    return rec.ahead != nullptr;
}

// Starts the parallel path on a member's first deflate byte, when enough of the file is left.
bool start_parallel(ReadRec& rec) {
    if (!rec.fresh_member || !parallel_allowed(rec)) return false;
    rec.fresh_member = false;
    if (!worth_threads(rec)) return false;
    // The first chunk is cut before any ratio is known; where the size hint tells of a high one,
    // it is cut smaller, so that it does not hold many pieces and pass the output cap.
    detail::ParallelParams params = rec.parallel;
    if (rec.size_hint > rec.BytesIn) {
        const double ratio = static_cast<double>(rec.size_hint) / static_cast<double>(rec.BytesIn);
        const auto least =
            static_cast<std::size_t>(static_cast<double>(params.chunk_output) / ratio);
        params.first_chunk_input = std::clamp<std::size_t>(least, 1, params.first_chunk_input);
    }
    rec.pipeline = detail::ParallelInflater::start(params, rec.FileHandle, rec.engine_start);
    return rec.pipeline != nullptr;
}

}  // namespace

std::int32_t gzip_read(PGzipRec handle, void* buffer, std::int32_t count) {
    if (!handle) return Z_ERRNO;
    TGzipRec& rec = *handle;
    if (rec.Mode != 0) {
        rec.ErrorCode = Z_ERRNO;
        return Z_ERRNO;
    }
    if (rec.ErrorCode == Z_STREAM_END) return 0;
    if (rec.ErrorCode != Z_OK) return rec.ErrorCode;
    if (count == 0) return 0;
    if (count < 0 || !buffer) return Z_STREAM_ERROR;

    ReadRec& reader = detail::read_record(rec);
    release_held(reader);
    if (auto* chunked = dynamic_cast<detail::ChunkedAhead*>(reader.ahead.get())) chunked->go();
    const auto wanted = static_cast<std::size_t>(count);
    auto* out = static_cast<unsigned char*>(buffer);
    InflateIo& io = reader.io;
    io.next_out = out;
    io.avail_out = wanted;
    Unfolded pending{out};
    while (io.avail_out > 0 && rec.ErrorCode == Z_OK) {
        if (reader.pipeline)
            parallel_into_output(reader, io, pending);
        else if (reader.ahead)
            ahead_into_output(reader, io, pending);
        else if (!start_parallel(reader) && !start_ahead(reader))
            inflate_into_output(reader, io, pending);
    }

    // Bytes placed before a failure are decoded data like any other: they are handed out with
    // it (the kept part of a damaged file ends where decoding stopped, not a call earlier), and
    // the failure alone is the answer from the next call on.
    fold(rec, io, pending);
    const auto placed = static_cast<std::int32_t>(wanted - io.avail_out);
    if (placed == 0 && rec.ErrorCode != Z_OK && rec.ErrorCode != Z_STREAM_END) return rec.ErrorCode;
    return placed;
}

std::int32_t gzip_read_view(PGzipRec handle, const unsigned char** data, std::int32_t count) {
    if (!handle) return Z_ERRNO;
    if (!data) return Z_STREAM_ERROR;
    *data = nullptr;
    TGzipRec& rec = *handle;
    if (rec.Mode != 0 || rec.ErrorCode != Z_OK || count <= 0)
        return gzip_read(handle, nullptr, count);  // its status for each of these

    ReadRec& reader = detail::read_record(rec);
    release_held(reader);
    if (!reader.pipeline && !reader.ahead) start_parallel(reader);
    if (reader.pipeline) {
        InflateIo& io = reader.io;
        io.next_out = nullptr;
        io.avail_out = static_cast<std::size_t>(count);
        Unfolded pending{nullptr};
        Slice slice;
        while (!slice.data && reader.pipeline && rec.ErrorCode == Z_OK)
            parallel_into_output(reader, io, pending, &slice);
        if (slice.data) {
            *data = slice.data;
            return static_cast<std::int32_t>(slice.size);
        }
        if (rec.ErrorCode != Z_OK) return rec.ErrorCode == Z_STREAM_END ? 0 : rec.ErrorCode;
    }
    // Decoded on this thread or by the stream's own: copied once, into the handle's block.
    if (!reader.view_block) {
        reader.view_block.reset(new (std::nothrow) unsigned char[detail::kViewBlock]);
        if (!reader.view_block) return Z_MEM_ERROR;
    }
    const std::int32_t n =
        gzip_read(handle, reader.view_block.get(),
                  std::min(count, static_cast<std::int32_t>(detail::kViewBlock)));
    if (n > 0) *data = reader.view_block.get();
    return n;
}

}  // namespace gzip
