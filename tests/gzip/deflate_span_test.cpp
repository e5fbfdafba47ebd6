// The hand-over to the fast engine (gzip/deflate_span.hpp): from a block start at any bit, with
// the window before it, to exactly a given bit. A stream made here with zlib mixes stored, fixed
// and dynamic blocks whose boundaries fall on every bit offset (zlib's own decoding says where
// they are); every stretch between boundaries gives zlib's bytes, a stop one to nine bits off a
// boundary is refused, and a stop after the final block ends the stream exactly there, also
// with a gzip trailer and another member after it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "gzip/deflate_span.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

using gzip::detail::SpanDecoder;
using gzip::detail::SpanOutcome;
using gzip_fixtures::Bytes;

namespace {

struct Boundary {
    std::uint64_t bit = 0;  // where a block begins (or the stream ends)
    std::size_t out = 0;    // output before it
    unsigned type = 0;      // the block's type there (0 stored, 1 fixed, 2 dynamic)
};

struct Stream {
    Bytes plain;
    Bytes deflate;
    std::vector<Boundary> blocks;  // every block start, in order
    std::uint64_t end_bit = 0;     // the final block's end
};

// Text and noise in stretches, each compressed with another level and strategy (0: stored,
// Z_FIXED: fixed codes), ended by a Z_BLOCK (boundary at any bit) or Z_PARTIAL_FLUSH.
Stream make_stream() {
    Stream s;
    std::mt19937 engine(5);
    s.plain.resize(600000);
    for (std::size_t i = 0; i < s.plain.size(); ++i)
        s.plain[i] = (i / 3000) % 3 == 0
                         ? static_cast<unsigned char>(engine())
                         : static_cast<unsigned char>("abcdefgh ijk"[engine() % 12]);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    s.deflate.resize(s.plain.size() * 2);
    z.next_out = s.deflate.data();
    z.avail_out = static_cast<uInt>(s.deflate.size());
    std::size_t at = 0;
    for (unsigned step = 0; at < s.plain.size(); ++step) {
        const std::size_t n = std::min<std::size_t>(500 + engine() % 9000, s.plain.size() - at);
        const unsigned kind = step % 3;
        EXPECT_EQ(deflateParams(&z, kind == 0 ? 0 : 6, kind == 1 ? Z_FIXED : Z_DEFAULT_STRATEGY),
                  Z_OK);
        z.next_in = s.plain.data() + at;
        z.avail_in = static_cast<uInt>(n);
        at += n;
        const int flush = at == s.plain.size() ? Z_FINISH
                          : engine() % 2       ? Z_BLOCK
                                               : Z_PARTIAL_FLUSH;
        deflate(&z, flush);
    }
    s.deflate.resize(z.total_out);
    deflateEnd(&z);

    z_stream in{};
    EXPECT_EQ(inflateInit2(&in, -15), Z_OK);
    Bytes out(s.plain.size());
    in.next_in = s.deflate.data();
    in.avail_in = static_cast<uInt>(s.deflate.size());
    in.next_out = out.data();
    in.avail_out = static_cast<uInt>(out.size());
    const auto bit_now = [&] {
        return static_cast<std::uint64_t>(in.next_in - s.deflate.data()) * 8 -
               static_cast<unsigned>(in.data_type & 63);
    };
    const auto type_at = [&](std::uint64_t bit) {
        const unsigned word =
            s.deflate[bit / 8] | (bit / 8 + 1 < s.deflate.size() ? s.deflate[bit / 8 + 1] << 8 : 0);
        return (word >> (bit % 8 + 1)) & 3;
    };
    s.blocks.push_back({0, 0, type_at(0)});
    while (true) {
        const int ret = inflate(&in, Z_BLOCK);
        if (ret == Z_STREAM_END) break;
        EXPECT_EQ(ret, Z_OK);
        if (ret != Z_OK) break;
        // Between blocks, and not after the final block's header (bit 64).
        if ((in.data_type & 128) && !(in.data_type & 64) && bit_now() != s.blocks.back().bit)
            s.blocks.push_back(
                {bit_now(), static_cast<std::size_t>(in.total_out), type_at(bit_now())});
    }
    // zlib stops in the last byte: the final block ends there, at a bit it does not say.
    s.end_bit = s.deflate.size() * 8;
    inflateEnd(&in);
    return s;
}

class DeflateSpan : public testing::Test {
  protected:
    void SetUp() override {
        span_ = SpanDecoder::create();
        if (!span_) GTEST_SKIP() << "no fast engine in this build";
        out_.resize(stream_.plain.size() + 1024);
    }
    gzip::detail::SpanResult decode(std::size_t from, std::uint64_t stop_bit, const Bytes& input) {
        const Boundary& b = stream_.blocks[from];
        const std::size_t window = std::min<std::size_t>(b.out, 32768);
        return span_->decode(input.data(), input.size(), b.bit, stop_bit,
                             stream_.plain.data() + b.out - window, window, out_.data(),
                             out_.size());
    }
    static const Stream stream_;
    std::unique_ptr<SpanDecoder> span_;
    Bytes out_;
};

const Stream DeflateSpan::stream_ = make_stream();

TEST_F(DeflateSpan, FromEveryBoundaryToTheNextOnesAtEveryBitOffset) {
    const auto& blocks = stream_.blocks;
    std::set<unsigned> starts[3], stops[3];  // bit offsets seen, by the type of block there
    std::set<std::uint64_t> boundary_bits;
    for (const Boundary& b : blocks) boundary_bits.insert(b.bit);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t j = i + 1; j < blocks.size() && j <= i + 3; ++j) {
            SCOPED_TRACE(testing::Message() << "from block " << i << " to " << j);
            const auto r = decode(i, blocks[j].bit, stream_.deflate);
            ASSERT_EQ(r.outcome, SpanOutcome::Reached);
            EXPECT_EQ(r.end_bit, blocks[j].bit);
            const std::size_t want = blocks[j].out - blocks[i].out;
            ASSERT_EQ(r.made, want);
            EXPECT_EQ(std::memcmp(out_.data(), stream_.plain.data() + blocks[i].out, want), 0);
            starts[blocks[i].type].insert(blocks[i].bit % 8);
            stops[blocks[j].type].insert(blocks[j].bit % 8);
            // A stop near a boundary but not on one: inside a block, or in a header.
            for (int off = -9; off <= 9; ++off) {
                const std::uint64_t stop = blocks[j].bit + off;
                if (off == 0 || stop <= blocks[i].bit || boundary_bits.count(stop)) continue;
                EXPECT_EQ(decode(i, stop, stream_.deflate).outcome, SpanOutcome::Refused)
                    << "stop " << off << " bits off";
            }
        }
    }
    for (unsigned type = 0; type < 3; ++type) {
        EXPECT_EQ(starts[type].size(), 8u) << "block type " << type;
        EXPECT_EQ(stops[type].size(), 8u) << "block type " << type;
    }
}

TEST_F(DeflateSpan, TheFinalBlockEndsTheStreamExactlyWithATrailerAndMemberAfterIt) {
    // The gzip trailer and the next member's header after the stream, as a reader sees them.
    Bytes input = stream_.deflate;
    const Bytes after = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x1f, 0x8b, 0x08, 0};
    input.insert(input.end(), after.begin(), after.end());
    const auto& blocks = stream_.blocks;
    for (std::size_t i = blocks.size() >= 6 ? blocks.size() - 6 : 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "from block " << i);
        for (const std::uint64_t stop :
             {stream_.end_bit, stream_.end_bit + 3, std::uint64_t{input.size()} * 8}) {
            const auto r = decode(i, stop, input);
            ASSERT_EQ(r.outcome, SpanOutcome::Final)
                << "stop " << stop << " of " << input.size() * 8 << ", made " << r.made;
            EXPECT_EQ((r.end_bit + 7) / 8, stream_.deflate.size());
            ASSERT_EQ(r.made, stream_.plain.size() - blocks[i].out);
            EXPECT_EQ(std::memcmp(out_.data(), stream_.plain.data() + blocks[i].out, r.made), 0);
        }
        // Stopping before the final block's end: it has not ended.
        EXPECT_EQ(decode(i, stream_.end_bit - 9, input).outcome, SpanOutcome::Refused);
    }
}

TEST_F(DeflateSpan, TooLittleOutputSpaceOrAWrongWindowIsNoBoundary) {
    const auto& blocks = stream_.blocks;
    const std::size_t i = blocks.size() / 2;
    const Boundary& b = blocks[i];
    const Boundary& next = blocks[i + 1];
    const std::size_t window = std::min<std::size_t>(b.out, 32768);
    const auto r = span_->decode(stream_.deflate.data(), stream_.deflate.size(), b.bit, next.bit,
                                 stream_.plain.data() + b.out - window, window, out_.data(),
                                 next.out - b.out - 1);
    EXPECT_EQ(r.outcome, SpanOutcome::Refused);
    // Without the window, a block that refers back before its start is damage: text blocks
    // here all do; what is decoded without it must still be the stream's.
    unsigned refused = 0;
    for (std::size_t k = 1; k + 1 < blocks.size(); ++k) {
        if (blocks[k].type == 0 || blocks[k].out < 40000) continue;
        const auto without =
            span_->decode(stream_.deflate.data(), stream_.deflate.size(), blocks[k].bit,
                          blocks[k + 1].bit, nullptr, 0, out_.data(), out_.size());
        if (without.outcome == SpanOutcome::Refused) {
            ++refused;
            continue;
        }
        EXPECT_EQ(std::memcmp(out_.data(), stream_.plain.data() + blocks[k].out, without.made), 0);
    }
    EXPECT_GT(refused, 0u);
}

}  // namespace
