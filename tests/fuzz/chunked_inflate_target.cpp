// The decoder of one stream in chunks (gzip/deflate_chunk.hpp, gzip/chunked_inflate.hpp) against
// zlib's inflate. The input is two control bytes and a raw deflate stream, or anything:
//   - decoded from its first bit without history, the chunk decoder must end the stream exactly
//     where zlib does with the same bytes, fail wherever zlib fails, and never make a byte zlib
//     does not;
//   - decoded from a bit the control bytes choose, with a window of made-up bytes, the decoder's
//     markers replaced by that window must give what zlib gives from the same bit with the same
//     window as its dictionary;
//   - the fast engine's stretch decoder (where the build has one), from that bit with that window
//     to a stop bit the control bytes choose, must give a beginning of zlib's bytes when it says
//     a block ends there, and zlib's end and bytes when it says the stream ended;
//   - the whole chunked reader (small chunks, 1-3 workers, reading a file) must hand out zlib's
//     bytes and end where it ends, or, where zlib fails, hand out a beginning of zlib's bytes and
//     fail too.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gzip/chunked_inflate.hpp"
#include "gzip/deflate_chunk.hpp"
#include "gzip/deflate_span.hpp"
#include "platform/file.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"

namespace zwfuzz {

namespace {

constexpr std::size_t kMaxInput = 4096;
// A deflate stream makes at most 1032 bytes of output per input byte (a 258-byte match in two
// bits), so these caps are never what stops a decode of kMaxInput bytes.
constexpr std::size_t kCap = 1040 * kMaxInput + 65536;

struct Zlib {
    int status = Z_OK;
    Bytes out;
    std::size_t used = 0;  // input bytes inflate took (exact at the stream's end)
};

Zlib zlib_inflate(const Bytes& input, std::uint64_t bit, const Bytes& window) {
    Zlib result;
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) {
        result.status = Z_MEM_ERROR;
        return result;
    }
    if (!window.empty()) inflateSetDictionary(&s, window.data(), static_cast<uInt>(window.size()));
    std::size_t byte = static_cast<std::size_t>(bit / 8);
    if (bit % 8 != 0 && byte < input.size()) {
        const unsigned skip = static_cast<unsigned>(bit % 8);
        inflatePrime(&s, static_cast<int>(8 - skip), input[byte] >> skip);
        ++byte;
    }
    s.next_in = const_cast<unsigned char*>(input.data() + std::min(byte, input.size()));
    s.avail_in = static_cast<uInt>(input.size() - std::min(byte, input.size()));
    std::vector<unsigned char> chunk(1 << 16);
    do {
        s.next_out = chunk.data();
        s.avail_out = static_cast<uInt>(chunk.size());
        result.status = inflate(&s, Z_NO_FLUSH);
        result.out.insert(result.out.end(), chunk.data(),
                          chunk.data() + (chunk.size() - s.avail_out));
    } while (result.status == Z_OK);
    result.used =
        std::min(byte, input.size()) + (s.next_in - (input.data() + std::min(byte, input.size())));
    inflateEnd(&s);
    return result;
}

bool starts_with(const Bytes& whole, const Bytes& part) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

struct Buffers {
    std::vector<std::uint16_t> wide;
    std::vector<unsigned char> narrow;
    gzip::detail::ChunkBuffers view;
    Buffers()
        : wide(gzip::detail::kMarkerWindow + kCap + gzip::detail::kOutputSlack),
          narrow(gzip::detail::kMarkerWindow + kCap + gzip::detail::kOutputSlack) {
        view = {wide.data(), kCap, narrow.data(), kCap};
    }
};

// The decoder from `bit`, its markers resolved with `window`, held to zlib from the same bit.
void check_decoder(const Bytes& input, std::uint64_t bit, const Bytes& window) {
    static Buffers buffers;
    static gzip::detail::DeflateChunkDecoder decoder;
    Bytes padded = input;
    padded.resize(input.size() + gzip::detail::kInputPadding, 0);
    const gzip::detail::ChunkResult r =
        decoder.decode(padded.data(), input.size(), bit, ~std::uint64_t{0}, buffers.view);
    const Zlib z = zlib_inflate(input, bit, window);
    using gzip::detail::ChunkOutcome;
    FUZZ_CHECK(r.outcome != ChunkOutcome::Reached);
    if (z.status == Z_STREAM_END) FUZZ_CHECK(r.outcome == ChunkOutcome::Final);
    if (r.outcome == ChunkOutcome::Failed) return;
    Bytes out(r.wide_size + r.narrow_size);
    const bool resolved =
        gzip::detail::resolve_markers(buffers.wide.data() + gzip::detail::kMarkerWindow,
                                      r.wide_size, window.data(), window.size(), out.data());
    const auto narrow = buffers.narrow.begin() + gzip::detail::kMarkerWindow;
    std::copy(narrow, narrow + static_cast<std::ptrdiff_t>(r.narrow_size),
              out.begin() + static_cast<std::ptrdiff_t>(r.wide_size));
    if (!resolved) {
        // A reference before the window: zlib refuses it too ("too far back").
        FUZZ_CHECK(z.status != Z_STREAM_END);
        return;
    }
    if (r.outcome == ChunkOutcome::Final) {
        FUZZ_CHECK(z.status == Z_STREAM_END);
        FUZZ_CHECK(out == z.out);
        FUZZ_CHECK((r.end_bit + 7) / 8 == z.used);
    } else {
        // Short: the input ran out after a whole block; zlib cannot have ended, and what was
        // decoded up to that block's end is what zlib made there.
        FUZZ_CHECK(z.status != Z_STREAM_END);
        FUZZ_CHECK(starts_with(z.out, out));
    }
}

void check_span(const Bytes& input, std::uint64_t bit, std::uint64_t stop, const Bytes& window) {
    static const std::unique_ptr<gzip::detail::SpanDecoder> span =
        gzip::detail::SpanDecoder::create();
    if (!span || stop <= bit || stop > input.size() * 8) return;
    static Bytes out(kCap);
    const gzip::detail::SpanResult r =
        span->decode(input.data(), input.size(), bit, stop, window.data(), window.size(),
                     out.data(), out.size());
    if (r.outcome == gzip::detail::SpanOutcome::Refused) return;
    const Zlib z = zlib_inflate(input, bit, window);
    const Bytes made(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.made));
    // ISA-L accepts some block headers zlib refuses (code lengths that do not form a complete
    // code), as the reader's one-thread path on ISA-L does; the member's CRC-32 catches what it
    // makes of them. Where zlib fails, only what comes before its failure is held to it.
    if (z.status != Z_STREAM_END) {
        const std::size_t common = std::min(made.size(), z.out.size());
        FUZZ_CHECK(std::equal(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(common),
                              z.out.begin()));
        return;
    }
    FUZZ_CHECK(starts_with(z.out, made));
    if (r.outcome == gzip::detail::SpanOutcome::Final) {
        FUZZ_CHECK(z.status == Z_STREAM_END);
        FUZZ_CHECK(made == z.out);
        FUZZ_CHECK((r.end_bit + 7) / 8 == z.used);
    } else {
        FUZZ_CHECK(r.end_bit == stop);
    }
}

// How the run is held to its first chunk: not at all, until the first block is taken, or kept on
// one thread after that block (the rest decoded in order).
enum class Hold { kNone, kGo, kKeep };

void check_chunked(const Bytes& input, unsigned workers, Hold hold) {
    const Zlib z = zlib_inflate(input, 0, {});
    Scratch& scratch = Scratch::get();
    const std::string path = scratch.file("stream.deflate");
    write_whole(path, input.data(), input.size());
    {
        platform::File file = platform::open_existing(path, 0);
        FUZZ_CHECK(file.valid());
        gzip::detail::ChunkedParams params;
        params.workers = workers;
        params.span = 1024;
        params.tail = 1024;
        params.wide_cap = 1 << 16;
        params.narrow_cap = 1 << 18;
        params.held = hold != Hold::kNone;
        auto chunked = gzip::detail::ChunkedAhead::start(file, 0, nullptr, 0, params);
        FUZZ_CHECK(chunked != nullptr);
        Bytes out;
        bool failed_block = false;
        while (const gzip::detail::AheadBlock* block = chunked->next()) {
            failed_block = failed_block || block->failed;
            if (!block->failed) out.insert(out.end(), block->data, block->data + block->size);
            chunked->release();
            if (hold == Hold::kGo) chunked->go();
            if (hold == Hold::kKeep) chunked->keep_on_one_thread();
            hold = Hold::kNone;
        }
        const std::int32_t status = chunked->status();
        if (z.status == Z_STREAM_END) {
            FUZZ_CHECK(status == Z_STREAM_END);
            FUZZ_CHECK(out == z.out);
            FUZZ_CHECK(chunked->used_in() == z.used);
        } else if (!gzip::detail::SpanDecoder::create()) {
            FUZZ_CHECK(status != Z_STREAM_END);
            FUZZ_CHECK(starts_with(z.out, out));
        } else {
            // The fast engine may decode on through damage zlib refuses (see check_span): the
            // bytes before zlib's failure must still be zlib's.
            const std::size_t common = std::min(out.size(), z.out.size());
            FUZZ_CHECK(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(common),
                                  z.out.begin()));
        }
    }
    scratch.clear();
}

}  // namespace

int FuzzChunkedInflate(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    auto byte = [&] { return pos < size ? data[pos++] : 0u; };
    const unsigned c0 = byte();
    const unsigned c1 = byte();
    const Bytes input(data + std::min(pos, size), data + std::min(size, pos + kMaxInput));
    check_decoder(input, 0, {});
    // A start inside the input, with a window of up to 32 KiB of made-up bytes.
    if (!input.empty()) {
        const std::uint64_t bit = (c0 * 131u + c1) % (input.size() * 8);
        Rng rng(c0 * 256u + c1);
        Bytes window((c1 * 129u) % (gzip::detail::kMarkerWindow + 1));
        for (auto& b : window) b = static_cast<unsigned char>(rng.next());
        check_decoder(input, bit, window);
        const std::uint64_t stop = bit + 1 + (c0 * 977u + c1 * 31u) % (input.size() * 8);
        check_span(input, bit, std::min<std::uint64_t>(stop, input.size() * 8), window);
        check_span(input, 0, input.size() * 8, {});
    }
    check_chunked(input, 1 + c0 % 3, static_cast<Hold>(c1 % 3));
    return 0;
}

}  // namespace zwfuzz
