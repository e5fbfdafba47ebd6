// The compression library's two deflate engines on the same input: the input is cut into pieces
// where it says, each engine compresses the pieces in the library's joinable format, and zlib's
// inflate must give back the input from either stream. Without libdeflate in the build, the zlib
// engine alone is held to the input.
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"
#include "vendrel/deflate_piece.hpp"

namespace zwfuzz {

namespace {

// Input layout (missing bytes read as 0): level, number of cuts, then two bytes per cut (where
// it falls, as a share of the payload in 1/65536), then the payload.
constexpr int kLevels = 9;
constexpr unsigned kMaxCuts = 8;
constexpr std::size_t kCap = 1u << 22;

Bytes inflate_raw(const Bytes& deflated, bool& whole) {
    Bytes out;
    z_stream stream{};
    whole = false;
    if (inflateInit2(&stream, -15) != Z_OK) return out;
    stream.next_in = const_cast<unsigned char*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::vector<unsigned char> chunk(1 << 16);
    int rc;
    do {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (rc == Z_OK && out.size() < kCap);
    whole = rc == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return out;
}

// The pieces laid end to end, as the library's engine lays them.
Bytes compress_pieces(vendrel::detail::PieceCompressor& piece, const Bytes& payload,
                      const std::vector<std::size_t>& ends) {
    Bytes stream;
    std::size_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        Bytes out(piece.output_bound());
        const std::size_t n = piece.compress(payload.data() + start, ends[i] - start, out.data(),
                                             i + 1 == ends.size());
        FUZZ_CHECK(n > 0);
        stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
        start = ends[i];
    }
    return stream;
}

}  // namespace

int FuzzDeflateEngines(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    auto byte = [&] { return pos < size ? data[pos++] : 0u; };
    const int level = 1 + static_cast<int>(byte() % kLevels);
    const unsigned cuts = byte() % (kMaxCuts + 1);
    std::vector<unsigned> shares;
    for (unsigned i = 0; i < cuts; ++i) shares.push_back(byte() | (byte() << 8));
    const Bytes payload(data + std::min(pos, size), data + size);

    std::vector<std::size_t> ends;
    for (unsigned share : shares) ends.push_back(payload.size() * share / 65536);
    ends.push_back(payload.size());
    std::sort(ends.begin(), ends.end());

    auto zlib_piece =
        vendrel::detail::make_zlib_piece(level, std::max<std::size_t>(payload.size(), 1));
    FUZZ_CHECK(zlib_piece != nullptr);
    bool whole = false;
    const Bytes from_zlib = inflate_raw(compress_pieces(*zlib_piece, payload, ends), whole);
    FUZZ_CHECK(whole);
    FUZZ_CHECK(from_zlib == payload);
#if defined(VENDREL_HAS_LIBDEFLATE)
    auto libdeflate_piece =
        vendrel::detail::make_libdeflate_piece(level, std::max<std::size_t>(payload.size(), 1));
    FUZZ_CHECK(libdeflate_piece != nullptr);
    const Bytes from_libdeflate =
        inflate_raw(compress_pieces(*libdeflate_piece, payload, ends), whole);
    FUZZ_CHECK(whole);
    FUZZ_CHECK(from_libdeflate == from_zlib);
#endif
    return 0;
}

}  // namespace zwfuzz
