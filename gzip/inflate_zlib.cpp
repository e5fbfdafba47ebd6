// The inflate engine on zlib: the reference the tests and fuzz targets compare the fast engine
// against, and the engine of builds without ISA-L.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "gzip/deflate_span.hpp"
#include "gzip/inflate_engine.hpp"

namespace gzip::detail {

namespace {

constexpr int kRawWindowBits = -15;  // raw deflate, 32 KiB window: the reader handles the wrapper
// zlib counts in uInt; larger spaces are offered in parts of this size.
constexpr std::size_t kMaxStep = std::size_t{1} << 30;
// inflate's data_type: the low bits count the bits waiting in its bit buffer (at most 32), 64
// says the last block is being decoded, 128 that it stands between two blocks.
constexpr int kDataTypeBits = 63;
constexpr int kDataTypeLastBlock = 64;
constexpr int kDataTypeBetweenBlocks = 128;

// Zero-filled memory keeps inflate's behaviour independent of what the allocator had there.
voidpf zero_filled_alloc(voidpf, uInt items, uInt size) {
    return std::calloc(items, size);
}
void release_alloc(voidpf, voidpf address) {
    std::free(address);
}

class ZlibInflate final : public InflateEngine {
  public:
    ZlibInflate() {
        stream_.zalloc = zero_filled_alloc;
        stream_.zfree = release_alloc;
        stream_.opaque = Z_NULL;
    }
    ~ZlibInflate() override {
        if (ready_) inflateEnd(&stream_);
    }
    ZlibInflate(const ZlibInflate&) = delete;
    ZlibInflate& operator=(const ZlibInflate&) = delete;

    bool init() {
        ready_ = inflateInit2(&stream_, kRawWindowBits) == Z_OK;
        return ready_;
    }

    std::int32_t reset(const unsigned char* history, std::size_t size) override {
        used_ = 0;
        data_type_ = kDataTypeBetweenBlocks;  // a fresh stream stands before its first block
        if (inflateReset(&stream_) != Z_OK) return Z_MEM_ERROR;
        if (size > 0) {
            size = std::min(size, kDeflateWindow);
            if (inflateSetDictionary(&stream_, history, static_cast<uInt>(size)) != Z_OK)
                return Z_MEM_ERROR;
        }
        return Z_OK;
    }

    std::int32_t inflate(InflateIo& io) override {
        const auto in_step = static_cast<uInt>(std::min(io.avail_in, kMaxStep));
        const auto out_step = static_cast<uInt>(std::min(io.avail_out, kMaxStep));
        // zlib does not write through next_in; without ZLIB_CONST its type just lacks the const.
        stream_.next_in = const_cast<unsigned char*>(io.next_in);
        stream_.avail_in = in_step;
        stream_.next_out = io.next_out;
        stream_.avail_out = out_step;
        std::int32_t status = ::inflate(&stream_, Z_NO_FLUSH);
        const std::size_t took = in_step - stream_.avail_in;
        const std::size_t made = out_step - stream_.avail_out;
        io.next_in += took;
        io.avail_in -= took;
        io.next_out += made;
        io.avail_out -= made;
        // zlib hands back the whole bytes it did not need at the stream's end, so what it took
        // is what it used.
        used_ += took;
        // A call that could do nothing reports no position; the last one that moved did.
        if (took > 0 || made > 0) data_type_ = stream_.data_type;
        if (status == Z_NEED_DICT || status == Z_STREAM_ERROR) status = Z_DATA_ERROR;
        return status;
    }

    std::uint64_t used_in() const override { return used_; }

    bool at_byte_aligned_block_start() const override {
        const int type = data_type_;
        return (type & kDataTypeBetweenBlocks) && !(type & kDataTypeLastBlock) &&
               (type & kDataTypeBits) == 0;
    }

    bool is_reference() const override { return true; }

  private:
    z_stream stream_{};
    std::uint64_t used_ = 0;
    int data_type_ = kDataTypeBetweenBlocks;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<InflateEngine> InflateEngine::create_reference() {
    std::unique_ptr<ZlibInflate> engine(new (std::nothrow) ZlibInflate());
    if (!engine || !engine->init()) return nullptr;
    return engine;
}

}  // namespace gzip::detail

// Builds without ISA-L: zlib is the engine, and its CRC-32 the checksum.
#ifndef ZWINGEL_INFLATE_ISAL
namespace gzip::detail {

std::unique_ptr<InflateEngine> InflateEngine::create() {
    return create_reference();
}

std::unique_ptr<SpanDecoder> SpanDecoder::create() {
    return nullptr;  // the chunks are decoded by deflate_chunk.hpp alone
}

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t count) {
    while (count > 0) {
        const std::size_t step = std::min(count, kMaxStep);
        crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(step)));
        data += step;
        count -= step;
    }
    return crc;
}

}  // namespace gzip::detail
#endif  // ZWINGEL_INFLATE_ISAL
