// The zlib deflate engine: pieces in the library's joinable format, and one deflate stream whose
// bytes do not depend on the number of threads. Where libdeflate is also built, both engines'
// pieces must decode to the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "tests/support/test_support.hpp"
#include "vendrel/deflate_piece.hpp"
#include "vendrel/engine.hpp"

namespace pack_tests {
namespace {

using testing_support::Bytes;
using vendrel::detail::kPieceSize;

constexpr std::size_t kFeed = 100'000;

class MemorySink : public vendrel::detail::ByteSink {
  public:
    bool put(const void* data, std::size_t count) override {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    Bytes bytes;
};

// Raw inflate of a whole stream; false unless it ends exactly at the end of `deflated`. With
// `allow_open_end` a stream that stops after a sync marker without a final block is whole too.
bool inflate_all(const Bytes& deflated, Bytes& out, bool allow_open_end = false) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = const_cast<unsigned char*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::vector<unsigned char> chunk(1 << 16);
    int rc;
    do {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (rc == Z_OK);
    // An open end shows as "no progress possible" once every byte is in.
    const bool whole =
        stream.avail_in == 0 && (rc == Z_STREAM_END || (allow_open_end && rc == Z_BUF_ERROR));
    inflateEnd(&stream);
    return whole;
}

// Text, noise and zeros, past two piece boundaries.
Bytes mixed_data() {
    Bytes data = testing_support::make_data(kPieceSize + 300'000, true, 3);
    const Bytes noise = testing_support::make_data(kPieceSize / 2, false, 4);
    data.insert(data.end(), noise.begin(), noise.end());
    data.resize(data.size() + kPieceSize, 0);
    return data;
}

Bytes run_engine(const Bytes& data, int threads, std::uint32_t& crc) {
    MemorySink sink;
    auto engine = vendrel::detail::make_engine(6, threads, sink);
    EXPECT_TRUE(engine);
    if (!engine) return {};
    for (std::size_t at = 0; at < data.size(); at += kFeed)
        EXPECT_EQ(engine->write(data.data() + at, std::min(kFeed, data.size() - at)),
                  vendrel::detail::kEngineOk);
    EXPECT_EQ(engine->finish(), vendrel::detail::kEngineOk);
    crc = engine->crc();
    return sink.bytes;
}

TEST(DeflateEngine, SameBytesForAnyThreadCount) {
    const Bytes data = mixed_data();
    std::uint32_t one_crc = 0;
    const Bytes one = run_engine(data, 1, one_crc);
    Bytes restored;
    ASSERT_TRUE(inflate_all(one, restored));
    EXPECT_TRUE(restored == data);
    EXPECT_EQ(one_crc, crc32(0, data.data(), static_cast<uInt>(data.size())));
    for (int threads : {2, 4}) {
        std::uint32_t crc = 0;
        EXPECT_TRUE(run_engine(data, threads, crc) == one) << threads << " threads";
        EXPECT_EQ(crc, one_crc);
    }
}

// A piece that is not the last ends with the empty stored block and refers to nothing before
// it: the second piece inflates on its own.
TEST(ZlibPiece, PiecesJoinAndStandAlone) {
    auto piece = vendrel::detail::make_zlib_piece(6, kPieceSize);
    ASSERT_TRUE(piece);
    const Bytes first = testing_support::make_data(200'000, true, 8);
    const Bytes second = first;  // the same text again: history would be worth referring to
    Bytes a(piece->output_bound());
    a.resize(piece->compress(first.data(), first.size(), a.data(), false));
    ASSERT_GT(a.size(), 4u);
    EXPECT_EQ(std::memcmp(a.data() + a.size() - 4, "\x00\x00\xFF\xFF", 4), 0);
    Bytes b(piece->output_bound());
    b.resize(piece->compress(second.data(), second.size(), b.data(), true));
    ASSERT_GT(b.size(), 0u);

    Bytes alone;
    ASSERT_TRUE(inflate_all(b, alone));
    EXPECT_TRUE(alone == second);
    Bytes open_first;
    ASSERT_TRUE(inflate_all(a, open_first, true));
    EXPECT_TRUE(open_first == first);
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    Bytes restored;
    ASSERT_TRUE(inflate_all(joined, restored));
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(restored == expected);
}

TEST(ZlibPiece, EmptyLastPieceIsAFinalBlock) {
    auto piece = vendrel::detail::make_zlib_piece(6, kPieceSize);
    ASSERT_TRUE(piece);
    Bytes out(piece->output_bound());
    out.resize(piece->compress(nullptr, 0, out.data(), true));
    Bytes restored;
    ASSERT_TRUE(inflate_all(out, restored));
    EXPECT_TRUE(restored.empty());
}

#if defined(VENDREL_HAS_LIBDEFLATE)
TEST(ZlibPiece, DecodesLikeTheLibdeflateEngine) {
    const Bytes data = mixed_data();
    for (int level : {1, 6, 9}) {
        auto zlib_piece = vendrel::detail::make_zlib_piece(level, kPieceSize);
        auto libdeflate_piece = vendrel::detail::make_libdeflate_piece(level, kPieceSize);
        ASSERT_TRUE(zlib_piece && libdeflate_piece);
        Bytes streams[2];
        int i = 0;
        for (auto* piece : {zlib_piece.get(), libdeflate_piece.get()}) {
            for (std::size_t at = 0; at < data.size(); at += kPieceSize) {
                const std::size_t n = std::min(kPieceSize, data.size() - at);
                Bytes out(piece->output_bound());
                out.resize(piece->compress(data.data() + at, n, out.data(), at + n == data.size()));
                ASSERT_FALSE(out.empty());
                streams[i].insert(streams[i].end(), out.begin(), out.end());
            }
            ++i;
        }
        Bytes from_zlib, from_libdeflate;
        ASSERT_TRUE(inflate_all(streams[0], from_zlib)) << level;
        ASSERT_TRUE(inflate_all(streams[1], from_libdeflate)) << level;
        EXPECT_TRUE(from_zlib == from_libdeflate) << level;
        EXPECT_TRUE(from_zlib == data) << level;
    }
}
#endif

}  // namespace
}  // namespace pack_tests
