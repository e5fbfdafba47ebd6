// Reading one member: data in any request size, the trailer checks, and the ways a file fails.
#include <gtest/gtest.h>

#include "gzip/parallel_inflate.hpp"
#include "platform/file.hpp"
#include "tests/gzip/reader_fixture.hpp"

using namespace gzip_fixtures;
using testing_support::make_data;

namespace {

struct RequestCase {
    std::size_t size;
    bool compressible;
    std::int32_t request;
};

class RequestSizes : public ReaderTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestSizes, GivesBackEveryByteAndEndsWithStatus1) {
    const auto [size, compressible, request] = GetParam();
    const Bytes data = make_data(size, compressible, 7);
    const Bytes file = member(data);
    ASSERT_NE(open(file), nullptr);
    std::int32_t last;
    EXPECT_EQ(read_all(request, last), data);
    EXPECT_GE(last, 0);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
    EXPECT_EQ(gzip::gzip_progress(handle_), file.size());
    EXPECT_EQ(handle_->BytesOut, size);
    unsigned char extra[8];
    EXPECT_EQ(gzip::gzip_read(handle_, extra, sizeof extra), 0) << "reads after the end give 0";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestSizes,
    ::testing::Values(RequestCase{300000, true, 1}, RequestCase{300000, false, 7},
                      RequestCase{300000, true, 4095}, RequestCase{300000, false, 4096},
                      RequestCase{300000, true, 4097}, RequestCase{300000, false, 65536},
                      RequestCase{65536, true, 65536}, RequestCase{131072, false, 65536},
                      RequestCase{1, false, 65536}, RequestCase{0, false, 65536}));

// With stored blocks the input and output move in step: after the 5-byte block header, the first
// 4096-byte input block holds 4091 data bytes. A request of that size fills the caller's buffer
// just as inflate empties the block; the bytes around that moment must still count in the CRC-32.
TEST_F(ReaderTest, BufferFullJustAsInputBlockEmptiesStillVerifies) {
    const Bytes data = make_data(20000, false, 3);
    for (std::int32_t request : {4089, 4090, 4091, 4092, 4093}) {
        SCOPED_TRACE(request);
        ASSERT_NE(open(member(data, {}, 0)), nullptr);
        std::int32_t last;
        EXPECT_EQ(read_all(request, last), data);
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
    }
}

TEST_F(ReaderTest, EmptyMemberGivesZeroAndStatus1OnFirstRead) {
    ASSERT_NE(open(member({})), nullptr);
    unsigned char buffer[16];
    EXPECT_EQ(gzip::gzip_read(handle_, buffer, sizeof buffer), 0);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
}

TEST_F(ReaderTest, CountZeroChangesNothing) {
    ASSERT_NE(open(member(make_data(1000, true))), nullptr);
    const auto position = gzip::gzip_progress(handle_);
    unsigned char buffer[1];
    EXPECT_EQ(gzip::gzip_read(handle_, buffer, 0), 0);
    EXPECT_EQ(gzip::gzip_progress(handle_), position);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_OK);
    EXPECT_EQ(handle_->BytesOut, 0u);
}

// The view answers as a read does where no byte is handed out, and never leaves *data set then.
TEST_F(ReaderTest, ViewWithoutBytesAnswersAsARead) {
    ASSERT_NE(open(member(make_data(1000, true))), nullptr);
    unsigned char dummy = 0;
    const unsigned char* view = &dummy;
    EXPECT_EQ(gzip::gzip_read_view(handle_, nullptr, 16), Z_STREAM_ERROR);
    EXPECT_EQ(gzip::gzip_read_view(handle_, &view, 0), 0);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(gzip::gzip_read_view(handle_, &view, -1), Z_STREAM_ERROR);
    EXPECT_EQ(handle_->BytesOut, 0u);
    EXPECT_EQ(gzip::gzip_read_view(handle_, &view, 4000), 1000);
    EXPECT_NE(view, nullptr);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
    EXPECT_EQ(gzip::gzip_read_view(handle_, &view, 4000), 0);
    EXPECT_EQ(view, nullptr);
}

struct DamageCase {
    const char* what;
    std::int32_t expected;
    void (*damage)(Bytes& file);  // file = 10-byte header, deflate data, 8-byte trailer
    gzip::TrailerCheck check = gzip::kCheckNone;  // which trailer check it names
};

// Bits in deflate's order: fields from their lowest bit, Huffman codes from their first bit.
class BitWriter {
  public:
    void field(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) bit((value >> i) & 1);
    }
    void code(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    Bytes bytes() const { return out_; }

  private:
    void bit(std::uint32_t b) {
        if (used_ == 0) out_.push_back(0);
        out_.back() |= static_cast<unsigned char>(b << used_);
        used_ = (used_ + 1) % 8;
    }
    Bytes out_;
    int used_ = 0;
};

// A final dynamic block whose distance code is incomplete (two codes of two bits), which zlib
// refuses at the block's header, followed by `literals` literals and no end: the file ends
// inside the block.
Bytes block_with_incomplete_distance_code(std::size_t literals) {
    BitWriter w;
    w.field(1, 1);   // BFINAL
    w.field(2, 2);   // dynamic Huffman codes
    w.field(0, 5);   // HLIT: 257 literal/length codes
    w.field(1, 5);   // HDIST: 2 distance codes
    w.field(12, 4);  // HCLEN: 16 code length codes
    // In the order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2: lengths 8 (code 0), 2 (code 10) and
    // 9 (code 11).
    for (const int length : {0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2}) w.field(length, 3);
    for (int i = 0; i < 255; ++i) w.code(0b0, 1);  // literals 0-254: 8 bits
    for (int i = 0; i < 2; ++i) w.code(0b11, 2);   // 255 and end of block: 9 bits
    for (int i = 0; i < 2; ++i) w.code(0b10, 2);   // both distance codes: 2 bits
    for (std::size_t i = 0; i < literals; ++i) w.code('a', 8);
    return w.bytes();
}

class Damaged : public ReaderTest, public ::testing::WithParamInterface<DamageCase> {};

// Read with the default threads and with none (as on one processor): small files are read on
// the caller's thread either way, unless their last four bytes promise much output.
TEST_P(Damaged, FailsWithItsStatusAndKeepsIt) {
    const Bytes data = make_data(50000, true, 11);
    Bytes file = member(data);
    GetParam().damage(file);
    for (const bool one_thread : {false, true}) {
        SCOPED_TRACE(one_thread ? "one thread" : "default threads");
        ASSERT_NE(open(file), nullptr);
        if (one_thread) {
            gzip::detail::ParallelParams params = gzip::detail::default_parallel_params();
            params.workers = 0;
            gzip::detail::set_parallel_params(handle_, params);
        }
        std::int32_t last;
        const Bytes got = read_all(65536, last);
        EXPECT_EQ(last, GetParam().expected);
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), GetParam().expected);
        EXPECT_EQ(handle_->FailedCheck, GetParam().check);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()))
            << "what was handed out is valid";
        unsigned char buffer[8];
        EXPECT_EQ(gzip::gzip_read(handle_, buffer, sizeof buffer), GetParam().expected)
            << "failure is final";
        EXPECT_EQ(gzip::gzip_close(handle_), Z_OK) << "closing a failed read handle still succeeds";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        DamageCase{"CrcFlipped", Z_DATA_ERROR, [](Bytes& f) { f[f.size() - 8] ^= 0x01; },
                   gzip::kCheckCrc},
        DamageCase{"IsizeFlipped", Z_DATA_ERROR, [](Bytes& f) { f[f.size() - 4] ^= 0x01; },
                   gzip::kCheckLength},
        // Both wrong: the CRC-32 is checked first and named.
        DamageCase{"CrcAndIsizeFlipped", Z_DATA_ERROR,
                   [](Bytes& f) {
                       f[f.size() - 8] ^= 0x01;
                       f[f.size() - 4] ^= 0x01;
                   },
                   gzip::kCheckCrc},
        DamageCase{"TrailerCutShort", Z_DATA_ERROR, [](Bytes& f) { f.erase(f.end() - 3, f.end()); },
                   gzip::kCheckTrailerCut},
        DamageCase{"TrailerMissing", Z_DATA_ERROR, [](Bytes& f) { f.erase(f.end() - 8, f.end()); },
                   gzip::kCheckTrailerCut},
        DamageCase{"DataCutShort", Z_BUF_ERROR,
                   [](Bytes& f) { f.erase(f.begin() + f.size() / 2, f.end()); }},
        DamageCase{"DataCorrupt", Z_DATA_ERROR,
                   [](Bytes& f) {
                       // An invalid block type (binary 11) as the first block header.
                       f[10] = 0x07;
                   }},
        DamageCase{"DynamicHeaderCutShort", Z_BUF_ERROR,
                   [](Bytes& f) {
                       // A dynamic block header whose code length code lengths the file ends
                       // in: ISA-L calls it corrupt at once, zlib waits for more input; the
                       // file is cut short, and that is what the reader reports on any engine.
                       const Bytes header(f.begin(), f.begin() + 10);
                       f = header;
                       f.insert(f.end(), {0x55, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x1B, 0x2E});
                   }},
        DamageCase{"DistanceCodeRefusedThenCutShort", Z_DATA_ERROR,
                   [](Bytes& f) {
                       // A fast engine may take the block and only run out of input; zlib
                       // refuses its header, and the damage comes before the end of the file.
                       f.resize(10);
                       append(f, block_with_incomplete_distance_code(3000));
                   }}),
    [](const auto& info) { return std::string(info.param.what); });

// A read that places bytes and then meets a failure hands the bytes out, with ErrorCode already
// telling of the failure, which is then the answer of every further read. A trailer that does not
// match comes after all of its member's data, so all of it is handed out; a file cut inside the
// deflate data gives every byte up to the cut.
TEST_F(ReaderTest, BytesBeforeAFailureAreHandedOutThenTheStatus) {
    const Bytes data = make_data(50000, true, 12);
    const Bytes whole = member(data);
    const Bytes crc_flipped = [&] {
        Bytes bytes = whole;
        bytes[bytes.size() - 8] ^= 0x01;
        return bytes;
    }();
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    for (const bool one_thread : {false, true}) {
        SCOPED_TRACE(one_thread ? "one thread" : "default threads");
        for (const Bytes* file : {&crc_flipped, &cut}) {
            const bool is_cut = file == &cut;
            SCOPED_TRACE(is_cut ? "cut" : "CRC-32");
            ASSERT_NE(open(*file), nullptr);
            if (one_thread) {
                gzip::detail::ParallelParams params = gzip::detail::default_parallel_params();
                params.workers = 0;
                gzip::detail::set_parallel_params(handle_, params);
            }
            Bytes got(data.size() + 100);
            const std::int32_t n =
                gzip::gzip_read(handle_, got.data(), static_cast<std::int32_t>(got.size()));
            EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), is_cut ? Z_BUF_ERROR : Z_DATA_ERROR);
            ASSERT_GT(n, 0);
            EXPECT_EQ(handle_->BytesOut, static_cast<std::uint64_t>(n));
            if (is_cut) {
                // Everything zlib makes of the bytes before the cut.
                z_stream s{};
                ASSERT_EQ(inflateInit2(&s, 16 + MAX_WBITS), Z_OK);
                Bytes expected(data.size());
                s.next_in = const_cast<unsigned char*>(cut.data());
                s.avail_in = static_cast<uInt>(cut.size());
                s.next_out = expected.data();
                s.avail_out = static_cast<uInt>(expected.size());
                EXPECT_EQ(inflate(&s, Z_NO_FLUSH), Z_OK);
                expected.resize(s.total_out);
                inflateEnd(&s);
                EXPECT_EQ(static_cast<std::size_t>(n), expected.size());
            } else {
                EXPECT_EQ(static_cast<std::size_t>(n), data.size());
            }
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin()));
            EXPECT_EQ(gzip::gzip_read(handle_, got.data(), 100), gzip::gzip_GetErrorCode(handle_));
        }
    }
}

TEST(GzipNilHandle, EveryOperationAnswers) {
    gzip::PGzipRec nil = nullptr;
    unsigned char buffer[4];
    EXPECT_EQ(gzip::gzip_read(nil, buffer, sizeof buffer), Z_ERRNO);
    const unsigned char* view = buffer;
    EXPECT_EQ(gzip::gzip_read_view(nil, &view, 4), Z_ERRNO);
    EXPECT_EQ(gzip::gzip_progress(nil), 0u);
    EXPECT_EQ(gzip::gzip_GetErrorCode(nil), Z_OK);
    EXPECT_EQ(gzip::gzip_close(nil), Z_STREAM_ERROR);
    EXPECT_EQ(gzip::gzip_open(nullptr, 0), nullptr);
}

TEST_F(ReaderTest, MissingFileOrFolderGivesNil) {
    EXPECT_EQ(gzip::gzip_open(dir_.file("fehlt.gz").c_str(), 0), nullptr);
    EXPECT_EQ(gzip::gzip_open(dir_.path().c_str(), 0), nullptr);
}

TEST_F(ReaderTest, FileHeldUnsharedCannotBeOpenedAndIsHeldWhileOpen) {
    testing_support::write_file(path_, member(make_data(100, true)));
    {
        platform::File other = platform::open_existing(path_, platform::kAccessRead);
        ASSERT_TRUE(other);
        EXPECT_EQ(gzip::gzip_open(path_.c_str(), 0), nullptr);
    }
    ASSERT_NE(open(member(make_data(100, true))), nullptr);
    EXPECT_FALSE(platform::open_existing(path_, platform::kAccessRead));
    close();
    EXPECT_TRUE(platform::open_existing(path_, platform::kAccessRead)) << "released by gzip_close";
}

}  // namespace
