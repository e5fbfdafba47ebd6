// The zlib engine: each piece is one zlib deflate run from a fresh state (deflateReset, so no
// history reaches back into the piece before). A piece that is not the last ends with
// Z_SYNC_FLUSH, which is exactly the joint the pieces need: no final bit, then an empty stored
// block that ends on a byte boundary. The last piece ends with Z_FINISH.
//
// zlib's level 6 on 4 MiB pieces without a dictionary comes out within a few hundredths of a
// percent of pigz -6 (which primes each 128 KiB block with the 32 KiB before it but pays a flush
// marker for every block); it costs about one and a half times libdeflate's time per byte.
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "vendrel/deflate_piece.hpp"

namespace vendrel::detail {

namespace {

constexpr int kRawWindowBits = -15;  // raw deflate, 32 KiB window: the gzip member adds the rest
constexpr int kMemoryLevel = 8;
constexpr int kZlibMaxLevel = 9;  // the library's levels 10-12 are libdeflate's; zlib stops here
// Z_SYNC_FLUSH's marker (at most 5 bytes with the bits before it) and the final block's end.
constexpr std::size_t kFlushRoom = 16;

class ZlibPiece final : public PieceCompressor {
  public:
    ZlibPiece() = default;
    ~ZlibPiece() override {
        if (ready_) deflateEnd(&stream_);
    }
    ZlibPiece(const ZlibPiece&) = delete;
    ZlibPiece& operator=(const ZlibPiece&) = delete;

    bool start(int level, std::size_t max_input) {
        if (max_input > std::numeric_limits<uInt>::max() - kFlushRoom) return false;
        if (deflateInit2(&stream_, std::min(level, kZlibMaxLevel), Z_DEFLATED, kRawWindowBits,
                         kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        ready_ = true;
        bound_ = deflateBound(&stream_, static_cast<uLong>(max_input)) + kFlushRoom;
        return true;
    }

    std::size_t output_bound() const override { return bound_; }

    std::size_t compress(const unsigned char* in, std::size_t count, unsigned char* out,
                         bool last) override {
        if (deflateReset(&stream_) != Z_OK) return 0;
        stream_.next_in = const_cast<unsigned char*>(in);
        stream_.avail_in = static_cast<uInt>(count);
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(bound_);
        const int rc = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
        // With room for the whole bound one call does it all; anything else is zlib's fault.
        const bool whole = last ? rc == Z_STREAM_END : rc == Z_OK && stream_.avail_out > 0;
        if (!whole || stream_.avail_in != 0) return 0;
        return bound_ - stream_.avail_out;
    }

  private:
    z_stream stream_{};
    bool ready_ = false;
    std::size_t bound_ = 0;
};

}  // namespace

std::unique_ptr<PieceCompressor> make_zlib_piece(int level, std::size_t max_input) {
    std::unique_ptr<ZlibPiece> piece(new (std::nothrow) ZlibPiece);
    if (!piece || !piece->start(level, max_input)) return nullptr;
    return piece;
}

}  // namespace vendrel::detail
