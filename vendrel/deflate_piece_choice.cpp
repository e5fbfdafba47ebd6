// Which engine the library compresses with: chosen when it is built (VENDREL_DEFLATE_ZLIB for
// zlib, else libdeflate).
#include <zlib.h>

#include "vendrel/deflate_piece.hpp"

#if defined(VENDREL_HAS_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace vendrel::detail {

std::unique_ptr<PieceCompressor> PieceCompressor::create(int level, std::size_t max_input) {
#if defined(VENDREL_DEFLATE_ZLIB)
    return make_zlib_piece(level, max_input);
#else
    return make_libdeflate_piece(level, max_input);
#endif
}

std::uint32_t piece_crc32(const unsigned char* data, std::size_t count) {
#if defined(VENDREL_HAS_LIBDEFLATE)
    return libdeflate_crc32(0, data, count);
#else
    // zlib takes lengths in uInt; pieces are far below that, but stay correct for any count.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (count > 0) {
        const uInt n = count > 0x40000000u ? 0x40000000u : static_cast<uInt>(count);
        crc = crc32(crc, data, n);
        data += n;
        count -= n;
    }
    return static_cast<std::uint32_t>(crc);
#endif
}

}  // namespace vendrel::detail
