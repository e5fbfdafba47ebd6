// The libdeflate engine: making libdeflate's whole-buffer output joinable.
//
// libdeflate compresses a buffer into a complete raw deflate stream: blocks whose last one carries
// the final bit (BFINAL), ended by zero bits up to the next byte. To let another piece follow, the
// final bit is cleared and an empty stored block is put at the exact bit where the last block
// ends: three zero header bits (not final, type stored), zero bits up to the byte boundary, then
// LEN 0000 and NLEN FFFF. That is the same marker zlib's Z_SYNC_FLUSH writes, so the joined
// stream is what any inflater expects.
//
// Neither position is known without walking the blocks (deflate_walk.hpp): a Huffman block ends
// where its end-of-block code ends.
#include "vendrel/deflate_piece.hpp"

#include <libdeflate.h>

#include <cstring>
#include <new>

#include "vendrel/deflate_walk.hpp"

namespace vendrel::detail {

namespace {

// The empty stored block after its three header bits and the padding: LEN 0, NLEN 0xFFFF.
constexpr unsigned char kStoredEmpty[] = {0x00, 0x00, 0xFF, 0xFF};
constexpr unsigned kHeaderBits = 3;

class LibdeflatePiece final : public PieceCompressor {
  public:
    LibdeflatePiece(libdeflate_compressor* compressor, std::size_t bound)
        : compressor_(compressor), bound_(bound) {}
    ~LibdeflatePiece() override { libdeflate_free_compressor(compressor_); }
    LibdeflatePiece(const LibdeflatePiece&) = delete;
    LibdeflatePiece& operator=(const LibdeflatePiece&) = delete;

    std::size_t output_bound() const override { return bound_; }
    std::size_t compress(const unsigned char* in, std::size_t count, unsigned char* out,
                         bool last) override;

  private:
    libdeflate_compressor* compressor_;
    std::size_t bound_;
    DeflateWalker walker_;
};

std::size_t LibdeflatePiece::compress(const unsigned char* in, std::size_t count,
                                      unsigned char* out, bool last) {
    const std::size_t size = libdeflate_deflate_compress(compressor_, in, count, out, bound_);
    if (size == 0) return 0;
    if (last) return size;

    BlockBounds bounds;
    if (!walker_.find_last_block(out, size, bounds)) return 0;
    out[bounds.last_header_bit / 8] &=
        static_cast<unsigned char>(~(1u << (bounds.last_header_bit % 8)));
    // The stored block's header bits and padding are zero; libdeflate's padding already is, but
    // clear it anyway rather than rely on it.
    const std::size_t end_byte = bounds.end_bit / 8;
    out[end_byte] &= static_cast<unsigned char>((1u << (bounds.end_bit % 8)) - 1);
    const std::size_t padded = (bounds.end_bit + kHeaderBits + 7) / 8;
    for (std::size_t i = end_byte + 1; i < padded; ++i) out[i] = 0;
    std::memcpy(out + padded, kStoredEmpty, sizeof kStoredEmpty);
    return padded + sizeof kStoredEmpty;
}

}  // namespace

std::unique_ptr<PieceCompressor> make_libdeflate_piece(int level, std::size_t max_input) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor) return nullptr;
    const std::size_t bound =
        libdeflate_deflate_compress_bound(compressor, max_input) + 1 + sizeof kStoredEmpty;
    std::unique_ptr<PieceCompressor> piece(new (std::nothrow) LibdeflatePiece(compressor, bound));
    if (!piece) libdeflate_free_compressor(compressor);
    return piece;
}

}  // namespace vendrel::detail
