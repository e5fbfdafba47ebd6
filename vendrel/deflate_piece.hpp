// One piece of a deflate stream, compressed on its own and shaped so that pieces can be laid end
// to end: every piece but the last ends on a byte boundary without a final block.
//
// Two engines make pieces of this one format: libdeflate (the faster one, where it is available)
// and zlib (everywhere, Windows included). The build chooses which one the library uses; both are
// compiled where both libraries are present, so the tests can hold one against the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vendrel::detail {

class PieceCompressor {
  public:
    // The build's engine; nullptr when memory cannot be had. `level` is 1 to 12 (zlib: 10-12 as 9).
    static std::unique_ptr<PieceCompressor> create(int level, std::size_t max_input);
    virtual ~PieceCompressor() = default;

    // Room `compress` needs for any input of up to max_input bytes.
    virtual std::size_t output_bound() const = 0;

    // Compresses `count` bytes (at most max_input) into `out`, which holds output_bound() bytes.
    // A last piece ends with the stream's final block. Any other piece has no final block and
    // ends with an empty stored block, so it stops on a byte boundary and the next piece's first
    // block follows it directly. No piece refers back into another. Returns the piece's length,
    // or 0 when the deflate library failed (never a fault of the input).
    virtual std::size_t compress(const unsigned char* in, std::size_t count, unsigned char* out,
                                 bool last) = 0;
};

// Each engine by name. The libdeflate one exists only in builds that have libdeflate
// (VENDREL_HAS_LIBDEFLATE).
std::unique_ptr<PieceCompressor> make_libdeflate_piece(int level, std::size_t max_input);
std::unique_ptr<PieceCompressor> make_zlib_piece(int level, std::size_t max_input);

// CRC-32 of a piece's input, by the fastest code the build has.
std::uint32_t piece_crc32(const unsigned char* data, std::size_t count);

}  // namespace vendrel::detail
