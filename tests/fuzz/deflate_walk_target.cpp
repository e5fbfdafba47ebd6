// The compression library's deflate block walker against any bytes at all: it must never read
// outside them, and on every stream that zlib inflates to its end it must find the same last
// block and the same end. (The library walks only its own deflate output, so a valid stream that
// is walked wrongly would corrupt gzip files; a hostile one must at least never crash it.)
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"
#include "vendrel/deflate_walk.hpp"

namespace zwfuzz {

namespace {

constexpr std::size_t kOutputCap = 32u << 20;
constexpr std::size_t kChunk = 1u << 16;

// What zlib sees: whether the stream ends, where (in whole bytes), and where its final block began
// (in bits), taken from the block boundaries inflate stops at with Z_BLOCK.
struct ZlibWalk {
    bool ended = false;
    bool capped = false;
    std::uint64_t end_byte = 0;
    std::uint64_t last_header_bit = 0;
};

ZlibWalk zlib_walk(const unsigned char* data, std::size_t size) {
    ZlibWalk walk;
    z_stream stream{};
    FUZZ_CHECK(inflateInit2(&stream, -15) == Z_OK);
    std::vector<unsigned char> out(kChunk);
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    constexpr int kUnusedBitsMask = 63;
    constexpr int kInFinalBlock = 64;
    constexpr int kAtBlockEnd = 128;
    while (true) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&stream, Z_BLOCK);
        if (status == Z_STREAM_END) {
            walk.ended = true;
            walk.end_byte = stream.total_in;
            break;
        }
        if (status != Z_OK) break;
        // The end of a block that was not the final one is where the next block's header begins.
        if ((stream.data_type & kAtBlockEnd) && !(stream.data_type & kInFinalBlock))
            walk.last_header_bit = stream.total_in * 8 - (stream.data_type & kUnusedBitsMask);
        if (stream.total_out > kOutputCap) {
            walk.capped = true;
            break;
        }
        // Cut short shows as Z_BUF_ERROR (no progress possible). Stopping as soon as the input is
        // used up would miss the end of a stream that ends exactly with the data: inflate stops at
        // the final block's end first and says Z_STREAM_END only on the next call.
    }
    inflateEnd(&stream);
    return walk;
}

}  // namespace

int FuzzDeflateWalk(const std::uint8_t* data, std::size_t size) {
    static auto* walker = new vendrel::detail::DeflateWalker();
    // An exact copy on the heap, so that reading one byte past the end is caught.
    const std::unique_ptr<unsigned char[]> copy(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);

    vendrel::detail::BlockBounds bounds;
    const bool found = walker->find_last_block(copy.get(), size, bounds);
    if (found) {
        FUZZ_CHECK(bounds.last_header_bit < bounds.end_bit);
        FUZZ_CHECK(bounds.end_bit <= static_cast<std::uint64_t>(size) * 8);
    }
    const ZlibWalk zlib = zlib_walk(copy.get(), size);
    if (zlib.ended) {
        FUZZ_CHECK(found);
        FUZZ_CHECK((bounds.end_bit + 7) / 8 == zlib.end_byte);
        FUZZ_CHECK(bounds.last_header_bit == zlib.last_header_bit);
    }
    return 0;
}

}  // namespace zwfuzz
