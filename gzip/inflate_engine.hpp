// The raw inflate engine under the gzip reader, and the CRC-32 that goes with it.
//
// The reader parses gzip headers and trailers itself and hands the engine only the deflate data
// of one member at a time. Two engines implement this interface, chosen when the library is
// built: ISA-L's inflate (inflate_isal.cpp, the fast one) and zlib's (inflate_zlib.cpp, the
// reference the tests compare against and the fallback where ISA-L is missing). On intact data
// they give the same bytes and the same stream length. On damaged data they may disagree on
// where the damage shows and on its kind (ISA-L refuses a dynamic block header that zlib still
// waits for input on), so the reader lets zlib settle every failure of the fast engine.
//
// Not part of the module's interface. An engine belongs to one thread at a time; separate
// engines are independent.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gzip::detail {

// A window of 32 KiB is the most a deflate stream may refer back.
constexpr std::size_t kDeflateWindow = 32768;

// The caller's input and output space; inflate moves the pointers and counts as it goes.
struct InflateIo {
    const unsigned char* next_in = nullptr;
    std::size_t avail_in = 0;
    unsigned char* next_out = nullptr;
    std::size_t avail_out = 0;
};

class InflateEngine {
  public:
    // The engine this build was made with; nullptr when memory cannot be had.
    static std::unique_ptr<InflateEngine> create();
    // zlib's inflate, in every build: it settles what a damaged stream's status is (see
    // gzip_read.cpp). nullptr when memory cannot be had.
    static std::unique_ptr<InflateEngine> create_reference();

    virtual ~InflateEngine() = default;

    // Starts a new raw deflate stream. `history` (at most kDeflateWindow bytes, may be nullptr
    // with size 0) is the output that came before the stream's first byte, for a stream that
    // continues another one; without it a reference before the stream's start is corrupt data.
    // Returns Z_OK, or Z_MEM_ERROR when the engine's state could not be set up.
    virtual std::int32_t reset(const unsigned char* history, std::size_t size) = 0;

    // Inflates from io's input into io's output space (avail_out > 0). Returns
    //   Z_OK          some input was used or some output made; call again
    //   Z_STREAM_END  the final block has ended: used_in() is the exact length of the stream
    //   Z_BUF_ERROR   nothing could be done with the input given: more is needed
    //   Z_DATA_ERROR  the deflate data is corrupt (a bad block, code, or a distance too far back)
    //   Z_MEM_ERROR   the engine ran out of memory
    // After Z_STREAM_END or an error, only reset may be called.
    virtual std::int32_t inflate(InflateIo& io) = 0;

    // Bytes of the stream's input used since reset. Input the engine took but has not decoded
    // yet is not counted, so the figure never goes back; after Z_STREAM_END it is exactly the
    // stream's length, and the bytes after it (taken or not) belong to whatever follows.
    virtual std::uint64_t used_in() const = 0;

    // True when the engine stands between two blocks of a stream that has not ended, with every
    // byte it took decoded and nothing left in its bit buffer: the next byte of input starts a
    // block. Only a stream that ended a block exactly on a byte boundary (a flush point) gets
    // here; the parallel reader uses it to prove that a piece ends where the next one begins.
    virtual bool at_byte_aligned_block_start() const = 0;

    // True for zlib's engine, whose verdict on damaged data is final.
    virtual bool is_reference() const = 0;
};

// CRC-32 (the gzip one) of `count` bytes, continuing `crc`; the fastest implementation in this
// build. Any thread may call it.
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t count);

// The CRC-32 of two stretches laid end to end, from the CRC-32 of each and the second's length.
inline std::uint32_t crc32_join(std::uint32_t first, std::uint32_t second, std::uint64_t length) {
#if defined(_WIN32)
    // zlib for Windows takes lengths as a 32-bit long even in its *64 functions. Moving the first
    // CRC past `length` zero bytes is linear, so it is done in steps that fit, and the second CRC
    // is added at the end.
    constexpr std::uint64_t kStep = std::uint64_t{1} << 30;
    uLong crc = first;
    for (; length > kStep; length -= kStep)
        crc = crc32_combine(crc, 0, static_cast<z_off_t>(kStep));
    return static_cast<std::uint32_t>(crc32_combine(crc, second, static_cast<z_off_t>(length)));
#else
    return static_cast<std::uint32_t>(
        crc32_combine64(first, second, static_cast<z_off64_t>(length)));
#endif
}

}  // namespace gzip::detail
