// Finishing a write handle: the rest of the deflate stream, then the trailer, then a check that
// the file holds exactly what was counted.
#include "gzip/gzip_internal.hpp"

namespace gzip::detail {

namespace {

// Sends the low byte first whatever the host's byte order, as gzip's trailer requires: 0x12345678
// goes out as 78 56 34 12.
bool write_word(TGzipRec& rec, std::uint32_t word) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
        static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    if (platform::write(rec.FileHandle, bytes, 4) != 4) return false;
    rec.BytesOut += 4;
    return true;
}

}  // namespace

std::int32_t finish_write(TGzipRec& rec) {
    rec.Stream.avail_in = 0;
    do {
        // With Z_FINISH, deflate returns Z_OK while it still needs output space and Z_STREAM_END
        // once the last block is out, so the loop empties the buffer and calls again.
        rec.ErrorCode = deflate(&rec.Stream, Z_FINISH);
        if (rec.ErrorCode < 0) return rec.ErrorCode;
        // Counted from the buffer's start, so output left there by earlier calls goes out with the
        // first round.
        const std::int64_t pending = kBufferSize - rec.Stream.avail_out;
        if (platform::write(rec.FileHandle, rec.Buffer, pending) != pending) {
            rec.ErrorCode = Z_ERRNO;
            return Z_ERRNO;
        }
        rec.BytesOut += pending;
        rec.Stream.next_out = rec.Buffer;
        rec.Stream.avail_out = kBufferSize;
    } while (rec.ErrorCode == Z_OK);
    if (rec.ErrorCode != Z_STREAM_END) return rec.ErrorCode;

    // The length is kept modulo 2^32: 5 GiB of input is stored as 1 GiB.
    if (!write_word(rec, rec.Crc) ||
        !write_word(rec, static_cast<std::uint32_t>(rec.Stream.total_in))) {
        rec.ErrorCode = Z_ERRNO;
        return Z_ERRNO;
    }
    // The end offset equals BytesOut only if that count covers every byte from the file's start,
    // header and trailer included.
    const std::int64_t size = platform::seek(rec.FileHandle, 0, platform::Origin::End);
    if (static_cast<std::uint64_t>(rec.Stream.total_in) != rec.BytesIn || size < 0 ||
        static_cast<std::uint64_t>(size) != rec.BytesOut) {
        rec.ErrorCode = Z_ERRNO;
        return Z_ERRNO;
    }
    return Z_OK;
}

}  // namespace gzip::detail
