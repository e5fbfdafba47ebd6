// Decoding one deflate stream ahead of the reader on a thread of its own, for data that has no
// independent pieces: the inflate engine runs on one core while the reader's thread checks the
// CRC-32 and the caller writes the bytes out on the other. The design is described at the top of
// stream_ahead.cpp.
//
// Not part of the module's interface: the reader (gzip_read.cpp) drives it from the thread that
// owns the read handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gzip/gzip.hpp"

namespace gzip::detail {

// Output decoded ahead, in stream order.
struct AheadBlock {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t used_in = 0;  // the engine's used_in() after this block
    bool has_crc = false;       // the decoding thread had time to take the block's CRC-32:
    std::uint32_t crc = 0;      // this one, of its bytes alone
    bool failed = false;        // the fast engine failed inside this block: its bytes are not
                                // to be handed out (the reader lets zlib settle from before it)
};

class StreamAhead {
  public:
    // Starts decoding the raw deflate stream at `offset` of `file`, which the decoding thread
    // alone reads from now until this object is destroyed; `history` (up to 32 KiB, copied) is
    // the output before it. Returns nullptr when the thread, the engine or memory cannot be had.
    static std::unique_ptr<StreamAhead> start(platform::File& file, std::uint64_t offset,
                                              const unsigned char* history, std::size_t size);
    virtual ~StreamAhead() = default;

    // The next block, waiting for it; valid until release(). nullptr when the decoding stopped
    // and every block was handed out: then status() says why.
    virtual const AheadBlock* next() = 0;
    virtual void release() = 0;

    // After next() gave nullptr: Z_STREAM_END (the stream ended; used_in() is its exact length),
    // the engine's failure (Z_DATA_ERROR, Z_BUF_ERROR for a file that ends inside the stream,
    // Z_MEM_ERROR), or Z_STREAM_ERROR when reading the file failed.
    virtual std::int32_t status() const = 0;
    virtual std::uint64_t used_in() const = 0;
    // Whether the engine was zlib's, whose verdict on damaged data is final.
    virtual bool reference_engine() const = 0;
};

}  // namespace gzip::detail
