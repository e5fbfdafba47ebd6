// One piece of a deflate stream, compressed on its own by libdeflate and shaped so that pieces
// can be laid end to end: every piece but the last ends on a byte boundary without a final block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vendrel/deflate_walk.hpp"

struct libdeflate_compressor;

namespace vendrel::detail {

class PieceCompressor {
  public:
    // nullptr when memory cannot be had. `level` is 1 to 9.
    static std::unique_ptr<PieceCompressor> create(int level, std::size_t max_input);
    ~PieceCompressor();
    PieceCompressor(const PieceCompressor&) = delete;
    PieceCompressor& operator=(const PieceCompressor&) = delete;

    // Room `compress` needs for any input of up to max_input bytes.
    std::size_t output_bound() const { return bound_; }

    // Compresses `count` bytes (at most max_input) into `out`, which holds output_bound() bytes.
    // A last piece ends with the stream's final block. Any other piece has the final bit of its
    // last block cleared and ends with an empty stored block, so it stops on a byte boundary and
    // the next piece's first block follows it directly. Returns the piece's length, or 0 when the
    // compressed data could not be walked (a fault of the deflate library, never of the input).
    std::size_t compress(const unsigned char* in, std::size_t count, unsigned char* out, bool last);

  private:
    PieceCompressor(libdeflate_compressor* compressor, std::size_t bound);

    libdeflate_compressor* compressor_;
    std::size_t bound_;
    DeflateWalker walker_;
};

}  // namespace vendrel::detail
