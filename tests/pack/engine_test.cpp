// The engine behind vendrel: pieces compressed apart must join into one deflate stream that is
// the same whatever the number of threads, and failures must stop it cleanly.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "tests/support/test_support.hpp"
#include "vendrel/deflate_piece.hpp"
#include "vendrel/deflate_walk.hpp"
#include "vendrel/engine.hpp"

namespace pack_tests {
namespace {

using testing_support::Bytes;
using vendrel::detail::kPieceSize;

constexpr std::size_t kFeed = 65536;

class MemorySink : public vendrel::detail::ByteSink {
  public:
    explicit MemorySink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
    bool put(const void* data, std::size_t count) override {
        ++calls;
        if (bytes.size() + count > limit_) return false;
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    Bytes bytes;
    int calls = 0;

  private:
    std::size_t limit_;
};

// Raw inflate of a whole stream; false unless it ends exactly at the end of `deflated`.
bool inflate_all(const Bytes& deflated, Bytes& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = const_cast<unsigned char*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    std::vector<unsigned char> chunk(kFeed);
    int rc;
    do {
        stream.next_out = chunk.data();
        stream.avail_out = kFeed;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (kFeed - stream.avail_out));
    } while (rc == Z_OK);
    const bool whole = rc == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

struct Compressed {
    std::int32_t status;
    Bytes bytes;
    std::uint32_t crc;
};

Compressed compress(const Bytes& data, int threads, std::size_t feed = kFeed,
                    std::uint64_t expected = 0) {
    MemorySink sink;
    auto engine = vendrel::detail::make_engine(6, threads, sink, expected);
    if (!engine) return {-100, {}, 0};
    for (std::size_t at = 0; at < data.size(); at += feed)
        engine->write(data.data() + at, std::min(feed, data.size() - at));
    const std::int32_t status = engine->finish();
    return {status, sink.bytes, engine->crc()};
}

// The same through lend and take, as the compress command feeds it: up to `feed` bytes read into
// each room lent, the rest of the room scribbled over, since only what take is told of counts, and
// a last loan for the read that finds the end.
Compressed compress_lent(const Bytes& data, int threads, std::size_t feed = kFeed,
                         std::uint64_t expected = 0) {
    MemorySink sink;
    auto engine = vendrel::detail::make_engine(6, threads, sink, expected);
    if (!engine) return {-100, {}, 0};
    for (std::size_t at = 0; at < data.size();) {
        const vendrel::detail::Engine::Room room = engine->lend();
        if (room.size == 0) break;
        const std::size_t n = std::min({feed, room.size, data.size() - at});
        std::memcpy(room.data, data.data() + at, n);
        std::memset(room.data + n, 0xA5, room.size - n);
        engine->take(n);
        at += n;
    }
    // The command lends once more for the read that finds the end, and takes nothing.
    engine->lend();
    const std::int32_t status = engine->finish();
    return {status, sink.bytes, engine->crc()};
}

// Test data whose kind changes every 300,000 bytes, so pieces differ and blocks of every type
// (stored for the random stretches, Huffman for the text) turn up.
Bytes mixed_data(std::size_t size) {
    Bytes data;
    std::uint32_t seed = 7;
    while (data.size() < size) {
        const std::size_t n = std::min<std::size_t>(300'000, size - data.size());
        const Bytes part = testing_support::make_data(n, seed % 2 == 0, seed);
        data.insert(data.end(), part.begin(), part.end());
        ++seed;
    }
    return data;
}

struct SeamCase {
    const char* label;
    std::size_t size;
};

void PrintTo(const SeamCase& c, std::ostream* os) {
    *os << c.label;
}

const SeamCase kSeams[] = {
    {"Empty", 0},
    {"OneByte", 1},
    {"PieceMinusOne", kPieceSize - 1},
    {"OnePiece", kPieceSize},
    {"PiecePlusOne", kPieceSize + 1},
    {"TwoPieces", 2 * kPieceSize},
    {"ThreePiecesAndABit", 3 * kPieceSize + 5},
    {"NinePiecesAndABit", 9 * kPieceSize + 5},  // more pieces in flight than four threads
};

class EngineSeams : public testing::TestWithParam<SeamCase> {};

TEST_P(EngineSeams, OneStreamSameBytesForAnyThreadCount) {
    const Bytes data = mixed_data(GetParam().size);
    const Compressed one = compress(data, 1);
    ASSERT_EQ(one.status, 0);
    Bytes restored;
    EXPECT_TRUE(inflate_all(one.bytes, restored));
    EXPECT_TRUE(restored == data);
    EXPECT_EQ(one.crc, crc32(0, data.data(), static_cast<uInt>(data.size())));
    for (int threads : {2, 4, 7, 16}) {
        const Compressed many = compress(data, threads);
        EXPECT_EQ(many.status, 0);
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
        EXPECT_EQ(many.crc, one.crc);
    }
    // Read into lent room instead of written: the same stream, also where the data ends right
    // at the end of a piece (a full piece is handed over only once the next one gets a byte).
    for (int threads : {1, 4}) {
        const Compressed lent = compress_lent(data, threads);
        EXPECT_EQ(lent.status, 0);
        EXPECT_TRUE(lent.bytes == one.bytes) << threads << " threads, lent";
        EXPECT_EQ(lent.crc, one.crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EngineSeams, testing::ValuesIn(kSeams),
                         [](const auto& info) { return std::string(info.param.label); });

// Told the length, the engine cuts the end finer; the cuts follow the length told, never the
// threads: the same stream on 1, 2, 4 and 16 threads, written or lent, and another stream than
// the one cut evenly (so the finer end is there). Told a length the data does not have, the data
// is still compressed whole, the same on any thread count.
TEST(Engine, FinerEndSameBytesForAnyThreadCount) {
    using vendrel::detail::kTailBytes;
    using vendrel::detail::kTailPieceSize;
    using vendrel::detail::piece_size_at;
    const std::size_t size = kTailBytes + 3 * kPieceSize + 5;
    EXPECT_EQ(piece_size_at(0, size), kPieceSize);
    EXPECT_EQ(piece_size_at(2 * kPieceSize, size), kPieceSize);
    EXPECT_EQ(piece_size_at(3 * kPieceSize, size), kTailPieceSize);
    EXPECT_EQ(piece_size_at(0, kTailBytes), kTailPieceSize);  // a short file is all end
    EXPECT_EQ(piece_size_at(0, 0), kPieceSize);               // no length told

    const Bytes data = mixed_data(size);
    const Compressed one = compress(data, 1, kFeed, size);
    ASSERT_EQ(one.status, 0);
    Bytes restored;
    EXPECT_TRUE(inflate_all(one.bytes, restored));
    EXPECT_TRUE(restored == data);
    EXPECT_FALSE(one.bytes == compress(data, 1).bytes) << "the end is cut as evenly as the rest";
    for (int threads : {2, 4, 16}) {
        const Compressed many = compress(data, threads, kFeed, size);
        EXPECT_EQ(many.status, 0);
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
        EXPECT_EQ(many.crc, one.crc);
        EXPECT_TRUE(compress_lent(data, threads, kFeed, size).bytes == one.bytes)
            << threads << " threads, lent";
    }
    for (const std::uint64_t told : {std::uint64_t{kPieceSize}, std::uint64_t{2} * size}) {
        const Compressed wrong = compress(data, 1, kFeed, told);
        ASSERT_EQ(wrong.status, 0);
        restored.clear();
        EXPECT_TRUE(inflate_all(wrong.bytes, restored)) << told;
        EXPECT_TRUE(restored == data) << told;
        EXPECT_TRUE(compress(data, 16, kFeed, told).bytes == wrong.bytes) << told;
    }
}

TEST(Engine, ExtremesOfCompressibility) {
    const Bytes zeros(5 * kPieceSize, 0);
    const Bytes noise = testing_support::make_data(3 * kPieceSize + 17, false, 3);
    for (const Bytes* data : {&zeros, &noise}) {
        const Compressed c = compress(*data, 2, 1'000'003);  // writes that straddle pieces
        ASSERT_EQ(c.status, 0);
        Bytes restored;
        EXPECT_TRUE(inflate_all(c.bytes, restored));
        EXPECT_TRUE(restored == *data);
        EXPECT_TRUE(c.bytes == compress(*data, 1).bytes);
    }
    EXPECT_LT(compress(zeros, 2).bytes.size(), zeros.size() / 500);
    EXPECT_LT(compress(noise, 2).bytes.size(), noise.size() + noise.size() / 100);
}

// Writes and loans mixed, a loan left untaken, takes of 0 and of every byte lent: the bytes taken
// are the data, in order, and nothing else.
TEST(Engine, WritesAndLentRoomMixTakingOnlyWhatWasTaken) {
    const Bytes data = mixed_data(3 * kPieceSize + 9);
    MemorySink sink;
    auto engine = vendrel::detail::make_engine(6, 2, sink);
    ASSERT_TRUE(engine);
    std::size_t at = 0;
    for (int step = 0; at < data.size(); ++step) {
        const std::size_t left = data.size() - at;
        vendrel::detail::Engine::Room room = engine->lend();
        ASSERT_GT(room.size, 0u);
        ASSERT_LE(room.size, kPieceSize);
        std::memset(room.data, 0x5A, room.size);
        switch (step % 4) {
            case 0:  // the whole room, up to a piece at once
                room.size = std::min(room.size, left);
                std::memcpy(room.data, data.data() + at, room.size);
                ASSERT_EQ(engine->take(room.size), 0);
                at += room.size;
                break;
            case 1:  // nothing taken; a write fills the same space
                ASSERT_EQ(engine->take(0), 0);
                ASSERT_EQ(engine->write(data.data() + at, std::min<std::size_t>(1000, left)), 0);
                at += std::min<std::size_t>(1000, left);
                break;
            case 2:  // a loan given up for a write, then a small take
                ASSERT_EQ(engine->write(data.data() + at, std::min<std::size_t>(77, left)), 0);
                at += std::min<std::size_t>(77, left);
                if (at < data.size()) {
                    room = engine->lend();
                    ASSERT_GT(room.size, 0u);
                    room.data[0] = data[at];
                    ASSERT_EQ(engine->take(1), 0);
                    ++at;
                }
                break;
            default:  // a loan never taken
                break;
        }
    }
    ASSERT_EQ(engine->finish(), 0);
    Bytes restored;
    EXPECT_TRUE(inflate_all(sink.bytes, restored));
    EXPECT_TRUE(restored == data);
    EXPECT_TRUE(sink.bytes == compress(data, 1).bytes);
    EXPECT_EQ(engine->crc(), crc32(0, data.data(), static_cast<uInt>(data.size())));
}

TEST(Engine, SinkFailureStopsItAndIsReported) {
    const Bytes data = testing_support::make_data(8 * kPieceSize, false, 4);
    MemorySink sink(2 * kPieceSize);
    auto engine = vendrel::detail::make_engine(6, 2, sink);
    ASSERT_TRUE(engine);
    std::int32_t last = 0;
    std::size_t at = 0;
    for (; at < data.size() && last == 0; at += kFeed)
        last = engine->write(data.data() + at, kFeed);
    EXPECT_EQ(last, vendrel::detail::kEngineWriteFailed);
    EXPECT_LT(at, data.size()) << "writes go on being taken after the sink failed";
    EXPECT_EQ(engine->lend().size, 0u) << "room lent after the sink failed";
    EXPECT_EQ(engine->take(0), vendrel::detail::kEngineWriteFailed);
    const int calls = sink.calls;
    EXPECT_EQ(engine->finish(), vendrel::detail::kEngineWriteFailed);
    EXPECT_EQ(sink.calls, calls) << "the sink was used after it failed";
}

TEST(Engine, AbortStopsTheWorkersAndWritesNothingMore) {
    const Bytes data = testing_support::make_data(6 * kPieceSize, true, 5);
    MemorySink sink;
    auto engine = vendrel::detail::make_engine(6, 2, sink);
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->write(data.data(), data.size()), 0);
    engine->abort();
    const int calls = sink.calls;
    EXPECT_NE(engine->write(data.data(), kFeed), 0);
    EXPECT_EQ(sink.calls, calls);
}

#if defined(__linux__)
// Threads of this process now, from /proc.
std::size_t running_threads() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Workers follow the pieces handed over: allowed sixteen, a file of two pieces starts no more
// than two; when the pieces come faster than they are compressed, more than four start; none
// stays after finish. Allowed three (as in the background on six cores), a long file starts no
// more than three.
TEST(Engine, WorkersFollowTheFileUpToTheThreadsAllowed) {
    const Bytes data = testing_support::make_data(8 * kPieceSize, true, 6);
    // A sanitizer's own helper thread starts with the first thread the process makes.
    std::thread([] {}).join();
    const std::size_t before = running_threads();
    {
        MemorySink sink;
        auto engine = vendrel::detail::make_engine(6, 16, sink);
        ASSERT_TRUE(engine);
        // The second piece is handed over once a byte of the third arrives.
        ASSERT_EQ(engine->write(data.data(), 2 * kPieceSize + 1), 0);
        EXPECT_LE(running_threads() - before, 2u);
        EXPECT_EQ(engine->finish(), 0);
        EXPECT_EQ(running_threads(), before);
        EXPECT_TRUE(sink.bytes ==
                    compress(Bytes(data.begin(), data.begin() + 2 * kPieceSize + 1), 1).bytes);
    }
    {
        // The slowest level takes most of a second for a piece of text; handing six over takes
        // milliseconds, so every one finds the workers before it busy.
        MemorySink sink;
        auto engine = vendrel::detail::make_engine(12, 16, sink);
        ASSERT_TRUE(engine);
        ASSERT_EQ(engine->write(data.data(), 6 * kPieceSize + 1), 0);
        EXPECT_GT(running_threads() - before, 4u);
        engine->abort();
        EXPECT_EQ(running_threads(), before);
    }
    MemorySink sink;
    auto few = vendrel::detail::make_engine(6, 3, sink);
    ASSERT_TRUE(few);
    ASSERT_EQ(few->write(data.data(), data.size()), 0);
    EXPECT_LE(running_threads() - before, 3u);
    EXPECT_EQ(few->finish(), 0);
}
#endif

// The same bounds found by zlib's inflate, which stops after every end-of-block code when asked
// for Z_BLOCK and tells how many bits of the last byte it left unused.
bool zlib_last_block(const Bytes& data, vendrel::detail::BlockBounds& bounds) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    std::vector<unsigned char> sink(kFeed);
    std::uint64_t header = 0;
    bool found = false;
    while (!found) {
        stream.next_out = sink.data();
        stream.avail_out = kFeed;
        if (inflate(&stream, Z_BLOCK) != Z_OK) break;
        if (stream.data_type & 128) {
            const std::uint64_t bit = std::uint64_t{stream.total_in} * 8 - (stream.data_type & 7);
            if (stream.data_type & 64) {
                bounds = {header, bit};
                found = true;
            }
            header = bit;
        }
    }
    inflateEnd(&stream);
    return found;
}

Bytes zlib_deflate(const Bytes& data, int level, int strategy) {
    Bytes out(compressBound(static_cast<uLong>(data.size())) + 64);
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

Bytes libdeflate_deflate(const Bytes& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
    out.resize(
        libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Streams with every block type and code shape: stored, fixed and dynamic Huffman blocks from
// libdeflate at several levels and zlib with each strategy, over text, noise, zeros and mixtures.
TEST(DeflateWalk, AgreesWithZlibOnEveryKindOfStream) {
    const std::vector<Bytes> inputs = {
        Bytes{},
        Bytes{'x'},
        testing_support::make_data(100, true, 1),
        testing_support::make_data(70'000, true, 2),
        testing_support::make_data(70'000, false, 3),
        Bytes(300'000, 0),
        mixed_data(kPieceSize),
    };
    std::vector<Bytes> streams;
    for (const Bytes& input : inputs) {
        for (int level : {1, 6, 9, 12}) streams.push_back(libdeflate_deflate(input, level));
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED})
            streams.push_back(zlib_deflate(input, 6, strategy));
        streams.push_back(zlib_deflate(input, 0, Z_DEFAULT_STRATEGY));  // stored blocks only
    }
    auto walker = std::make_unique<vendrel::detail::DeflateWalker>();
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const Bytes& stream = streams[i];
        vendrel::detail::BlockBounds expected, found;
        ASSERT_TRUE(zlib_last_block(stream, expected)) << i;
        ASSERT_TRUE(walker->find_last_block(stream.data(), stream.size(), found)) << i;
        EXPECT_EQ(found.last_header_bit, expected.last_header_bit) << i;
        EXPECT_EQ(found.end_bit, expected.end_bit) << i;
        // Cut anywhere before its last byte, a stream has no end the walker could find.
        for (std::size_t cut : {std::size_t{0}, stream.size() / 3, stream.size() - 1})
            EXPECT_FALSE(walker->find_last_block(stream.data(), cut, found)) << i << " cut " << cut;
    }
}

// The walk runs cursors a few thousand bits apart through each block and lets the true one jump
// where it meets another: blocks shorter than that gap, as long, and far longer, one after the
// other (zlib ends a block wherever it is told to), must all be stepped over exactly.
TEST(DeflateWalk, BlocksShorterAndLongerThanTheGapBetweenCursors) {
    const std::size_t chunks[] = {1, 40, 300, 700, 1500, 5000, 20'000, 70'000, 3, 260'000};
    auto walker = std::make_unique<vendrel::detail::DeflateWalker>();
    for (std::uint32_t seed = 0; seed < 6; ++seed) {
        const Bytes data = testing_support::make_data(400'000, seed % 3 != 2, 40 + seed);
        Bytes stream(compressBound(static_cast<uLong>(data.size())) + 4096);
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 1 + seed % 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        z.next_in = const_cast<unsigned char*>(data.data());
        z.next_out = stream.data();
        z.avail_out = static_cast<uInt>(stream.size());
        std::size_t at = 0;
        for (std::size_t i = seed; at < data.size(); ++i) {
            const std::size_t n = std::min(chunks[i % std::size(chunks)], data.size() - at);
            z.avail_in = static_cast<uInt>(n);
            at += n;
            ASSERT_NE(deflate(&z, at == data.size() ? Z_FINISH : Z_BLOCK), Z_STREAM_ERROR);
        }
        stream.resize(stream.size() - z.avail_out);
        deflateEnd(&z);

        vendrel::detail::BlockBounds expected, found;
        ASSERT_TRUE(zlib_last_block(stream, expected)) << seed;
        ASSERT_TRUE(walker->find_last_block(stream.data(), stream.size(), found)) << seed;
        EXPECT_EQ(found.last_header_bit, expected.last_header_bit) << seed;
        EXPECT_EQ(found.end_bit, expected.end_bit) << seed;
    }
}

// Deflate bits, least significant first, with Huffman codes written from their top bit down.
class BitWriter {
  public:
    void bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void code(std::uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) put((code >> i) & 1);
    }
    Bytes done() const { return out_; }

  private:
    void put(unsigned bit) {
        if (used_ % 8 == 0) out_.push_back(0);
        out_.back() |= static_cast<unsigned char>(bit << (used_ % 8));
        ++used_;
    }
    Bytes out_;
    std::size_t used_ = 0;
};

// The canonical codes for these code lengths (RFC 1951, 3.2.2).
std::vector<std::uint32_t> canonical_codes(const std::vector<unsigned>& lengths) {
    std::vector<unsigned> per_length(16, 0);
    for (unsigned length : lengths) ++per_length[length];
    per_length[0] = 0;
    std::vector<std::uint32_t> next(16, 0);
    for (unsigned length = 1, code = 0; length < 16; ++length) {
        code = (code + per_length[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol]) codes[symbol] = next[lengths[symbol]]++;
    return codes;
}

// The widest steps a walk can take: a 15-bit length code with 5 extra bits, then a 15-bit
// distance code with 13 extra bits, 48 bits in one step; two of them back to back at the very end
// of the stream, where the bit buffer is filled a byte at a time, after runs of 1-bit literals
// that shift where in the buffer each step falls. zlib and the walker must agree where the block
// ends.
TEST(DeflateWalk, TheWidestStepsAgreeWithZlib) {
    constexpr unsigned kLiteral = 'a', kEnd = 256, kLongestLength = 284, kFarthest = 29;
    // Complete codes: one symbol of each length from 1 to 14, and two of length 15.
    std::vector<unsigned> litlen(286, 0), dist(30, 0);
    litlen[kLiteral] = 1;
    litlen[kEnd] = 2;
    for (unsigned i = 0; i < 12; ++i) litlen['b' + i] = 3 + i;
    litlen[kLongestLength] = litlen[285] = 15;
    for (unsigned i = 0; i < 14; ++i) dist[i] = 1 + i;
    dist[kFarthest] = dist[28] = 15;
    const auto litlen_codes = canonical_codes(litlen);
    const auto dist_codes = canonical_codes(dist);

    auto walker = std::make_unique<vendrel::detail::DeflateWalker>();
    for (unsigned run = 0; run < 32; ++run) {
        BitWriter out;
        out.bits(1, 1);  // final
        out.bits(2, 2);  // dynamic Huffman codes
        out.bits(286 - 257, 5);
        out.bits(30 - 1, 5);
        out.bits(19 - 4, 4);
        // The code-length code: every length from 0 to 15 in 4 bits, so code s is s itself.
        const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        for (unsigned symbol : order) out.bits(symbol < 16 ? 4 : 0, 3);
        for (unsigned length : litlen) out.code(length, 4);
        for (unsigned length : dist) out.code(length, 4);
        // 32768 bytes first, so that the farthest distance reaches back into the data.
        for (unsigned i = 0; i < 33'000 + run; ++i) out.code(litlen_codes[kLiteral], 1);
        for (int pair = 0; pair < 2; ++pair) {
            out.code(litlen_codes[kLongestLength], 15);
            out.bits(run, 5);
            out.code(dist_codes[kFarthest], 15);
            out.bits(run * 97 % 8192, 13);
        }
        out.code(litlen_codes[kEnd], 2);
        const Bytes stream = out.done();

        vendrel::detail::BlockBounds expected, found;
        ASSERT_TRUE(zlib_last_block(stream, expected)) << run;
        ASSERT_TRUE(walker->find_last_block(stream.data(), stream.size(), found)) << run;
        EXPECT_EQ(found.last_header_bit, expected.last_header_bit) << run;
        EXPECT_EQ(found.end_bit, expected.end_bit) << run;
    }
}

TEST(DeflateWalk, KnownBounds) {
    auto walker = std::make_unique<vendrel::detail::DeflateWalker>();
    vendrel::detail::BlockBounds bounds;
    // A final stored block of 3 bytes: header bits 1,00, padding, LEN, NLEN, the data.
    const unsigned char stored[] = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    ASSERT_TRUE(walker->find_last_block(stored, sizeof stored, bounds));
    EXPECT_EQ(bounds.last_header_bit, 0u);
    EXPECT_EQ(bounds.end_bit, 64u);
    // An empty stored block, then the empty final block with fixed codes (1,01 and a 7-bit end
    // code): ten bits after the 40 of the first.
    const unsigned char two[] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00};
    ASSERT_TRUE(walker->find_last_block(two, sizeof two, bounds));
    EXPECT_EQ(bounds.last_header_bit, 40u);
    EXPECT_EQ(bounds.end_bit, 50u);
}

TEST(DeflateWalk, GarbageIsRefusedOrStaysInBounds) {
    auto walker = std::make_unique<vendrel::detail::DeflateWalker>();
    vendrel::detail::BlockBounds bounds;
    const unsigned char reserved_type[] = {0x07, 0x00};
    EXPECT_FALSE(walker->find_last_block(reserved_type, sizeof reserved_type, bounds));
    const unsigned char bad_stored[] = {0x01, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'};
    EXPECT_FALSE(walker->find_last_block(bad_stored, sizeof bad_stored, bounds));
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        const Bytes noise = testing_support::make_data(1 + seed % 300, false, seed);
        if (walker->find_last_block(noise.data(), noise.size(), bounds)) {
            EXPECT_LE(bounds.end_bit, 8 * noise.size());
            EXPECT_LT(bounds.last_header_bit, bounds.end_bit);
        }
    }
}

TEST(DeflatePiece, JoinablePieceEndsWithAnEmptyStoredBlock) {
    auto piece = vendrel::detail::PieceCompressor::create(6, kPieceSize);
    ASSERT_TRUE(piece);
    const Bytes first = testing_support::make_data(200'000, true, 8);
    const Bytes second = testing_support::make_data(1000, false, 9);
    Bytes joined(piece->output_bound());
    const std::size_t a = piece->compress(first.data(), first.size(), joined.data(), false);
    ASSERT_GT(a, 4u);
    EXPECT_EQ(std::memcmp(joined.data() + a - 4, "\x00\x00\xFF\xFF", 4), 0);
    Bytes tail(piece->output_bound());
    const std::size_t b = piece->compress(second.data(), second.size(), tail.data(), true);
    ASSERT_GT(b, 0u);
    joined.resize(a);
    joined.insert(joined.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(b));
    Bytes restored;
    ASSERT_TRUE(inflate_all(joined, restored));
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(restored == expected);
}

}  // namespace
}  // namespace pack_tests
