// Reading a gzip file: raw inflate over 4096-byte blocks of the file, the trailer of each member
// (CRC-32 and ISIZE, RFC 1952 section 2.3.1) checked against what was handed out, and the members
// that follow one another (concatenated files, block-compressed files) read in turn.
#include <algorithm>
#include <memory>

#include "gzip/gzip_internal.hpp"

namespace gzip {

namespace {

using detail::InflateIo;
using detail::ReadRec;

constexpr unsigned char kId1 = 0x1F;
constexpr unsigned char kId2 = 0x8B;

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

std::uint64_t consumed(const ReadRec& rec) {
    return static_cast<std::uint64_t>(rec.DataStart) + rec.inflater->used_in();
}

constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;
constexpr std::size_t kReplayBlock = 65536;  // output passed over at once when zlib replays

// Prepares the record for the member whose header has just been read.
std::int32_t begin_member(ReadRec& rec, InflateIo& io) {
    const std::int32_t status = rec.inflater->reset(nullptr, 0);
    if (status != Z_OK) return status;
    rec.DataStart = platform::seek(rec.FileHandle, 0, platform::Origin::Current);
    if (rec.DataStart < 0) return Z_STREAM_ERROR;
    rec.MemberStart = rec.BytesOut;
    io.next_in = rec.Buffer;
    io.avail_in = 0;
    rec.Position = consumed(rec);
    return Z_OK;
}

// After the end of a member's deflate data: checks its trailer and, when another member
// follows, reads that member's header. Z_OK: go on inflating; Z_STREAM_END: the file is done.
std::int32_t end_member(ReadRec& rec, InflateIo& io) {
    // The engine read ahead; the trailer starts right after the last byte it used.
    rec.Position = consumed(rec);
    if (platform::seek(rec.FileHandle, static_cast<std::int64_t>(rec.Position),
                       platform::Origin::Begin) < 0)
        return Z_STREAM_ERROR;
    io.avail_in = 0;

    std::uint32_t stored_crc = 0, stored_size = 0;
    const bool have_crc = detail::read_word(rec, stored_crc);
    if (have_crc) rec.Position += 4;
    const bool have_size = detail::read_word(rec, stored_size);
    if (have_size) rec.Position += 4;

    // ISIZE is the member's length modulo 2^32 (RFC 1952), so a member of 4 GiB or more is
    // checked on its low 32 bits, as every reader does; the CRC-32 covers all of it.
    const std::uint64_t member_out = rec.BytesOut - rec.MemberStart;
    if (!have_crc || !have_size || stored_crc != rec.Crc || (member_out & kLow32) != stored_size)
        return Z_DATA_ERROR;

    // Another member follows only where the magic bytes stand; anything else (zero padding,
    // unrelated trailing bytes) is not part of the gzip data and is left alone.
    unsigned char magic[2];
    const std::int64_t n = platform::read(rec.FileHandle, magic, 2);
    if (n < 0) return Z_STREAM_ERROR;
    if (n < 2 || magic[0] != kId1 || magic[1] != kId2) return Z_STREAM_END;
    if (platform::seek(rec.FileHandle, -2, platform::Origin::Current) < 0) return Z_STREAM_ERROR;
    if (!detail::check_header(rec, false) || rec.ErrorCode != Z_OK) return Z_DATA_ERROR;
    return begin_member(rec, io);
}

// The fast engine failed on this member (corrupt data, or the file ended inside it). Engines
// differ on damaged data in where they notice and how they name it, and the reader promises
// zlib's statuses, so zlib settles it: it inflates the member again from its start, passing over
// the bytes made so far, and takes over from there (for the rest of the file). Returns zlib's
// status where it failed before reaching that point, otherwise Z_OK with the reader going on.
std::int32_t settle_with_reference(ReadRec& rec, InflateIo& io, const Unfolded& pending) {
    auto reference = detail::InflateEngine::create_reference();
    if (!reference || reference->reset(nullptr, 0) != Z_OK) return Z_MEM_ERROR;
    if (platform::seek(rec.FileHandle, rec.DataStart, platform::Origin::Begin) < 0)
        return Z_STREAM_ERROR;
    const std::uint64_t made =
        rec.BytesOut - rec.MemberStart + static_cast<std::uint64_t>(io.next_out - pending.from);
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
        if (status != Z_OK && status != Z_STREAM_END) return status;
        ended = status == Z_STREAM_END;
    }
    // zlib ending the member before it made as much as the fast engine did: what was handed out
    // cannot be this member's data.
    if (ended && passed < made) return Z_DATA_ERROR;
    rec.inflater = std::move(reference);
    io.next_in = replay.next_in;
    io.avail_in = replay.avail_in;
    return ended ? Z_STREAM_END : Z_OK;
}

// Inflates into the output space until it is full, the file is done, or a failure. Leaves the
// outcome in ErrorCode.
void inflate_into_output(ReadRec& rec, InflateIo& io, Unfolded& pending) {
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
    }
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
    const auto wanted = static_cast<std::size_t>(count);
    auto* out = static_cast<unsigned char*>(buffer);
    InflateIo& io = reader.io;
    io.next_out = out;
    io.avail_out = wanted;
    Unfolded pending{out};
    inflate_into_output(reader, io, pending);

    if (rec.ErrorCode != Z_OK && rec.ErrorCode != Z_STREAM_END) return rec.ErrorCode;
    fold(rec, io, pending);
    return static_cast<std::int32_t>(wanted - io.avail_out);
}

}  // namespace gzip
