// Members of 4 GiB and more: ISIZE holds the length modulo 2^32, and that is what is checked.
#include <gtest/gtest.h>

#include "gzip/gzip.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

using namespace gzip_fixtures;

namespace {

constexpr std::uint64_t kChunk = 1 << 20;

// Raw deflate of `size` zero bytes, ended by a full flush so that copies of it join.
Bytes zero_chunk(std::uint64_t size) {
    Bytes zeros(size, 0);
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, static_cast<uLong>(size)) + 64);
    s.next_in = zeros.data();
    s.avail_in = static_cast<uInt>(size);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // A full flush ends on a byte boundary and forgets the history, so a copy decodes the same
    // wherever it stands. No final block is written, hence Z_OK and not Z_STREAM_END.
    EXPECT_EQ(deflate(&s, Z_FULL_FLUSH), Z_OK);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// A gzip file of `total` zero bytes, built from copies of one compressed chunk in a few MB, whose
// trailer stores `isize`.
Bytes zeros_member(std::uint64_t total, std::uint32_t isize) {
    Bytes file = header_bytes({});
    const Bytes chunk = zero_chunk(kChunk);
    const Bytes zeros(kChunk, 0);
    const uLong chunk_crc = crc32(0, zeros.data(), static_cast<uInt>(kChunk));
    uLong crc = 0;
    std::uint64_t left = total;
    for (; left >= kChunk; left -= kChunk) {
        append(file, chunk);
        // Gives the CRC of the joined data from the two CRCs and the second length, so gigabytes
        // of zeros never have to be run through crc32.
        crc = crc32_combine(crc, chunk_crc, static_cast<z_off_t>(kChunk));
    }
    // Less than kChunk is left, so the zeros buffer is long enough for the CRC. For kLarge this is
    // 12345 bytes, for kFourGiB nothing.
    if (left) {
        append(file, zero_chunk(left));
        crc = crc32_combine(crc, crc32(0, zeros.data(), static_cast<uInt>(left)),
                            static_cast<z_off_t>(left));
    }
    // The flushed chunks leave the stream open. Without this block a decoder would take the
    // trailer for more deflate data.
    append(file, {0x03, 0x00});  // empty final block
    append_word(file, static_cast<std::uint32_t>(crc));
    append_word(file, isize);
    return file;
}

// Returns the reader's status rather than the last count, and leaves in total the bytes handed
// out. The 64-bit sum matters, as these members pass what 32 bits hold.
std::int32_t read_through(const std::string& path, std::uint64_t& total) {
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    EXPECT_NE(handle, nullptr);
    Bytes block(65536);
    std::int32_t n;
    total = 0;
    while ((n = gzip::gzip_read(handle, block.data(), 65536)) > 0) {
        total += static_cast<std::uint64_t>(n);
        // A read can hand out data and set a final status at once, so its bytes are counted before
        // the loop stops.
        if (gzip::gzip_GetErrorCode(handle) != Z_OK) break;
    }
    const std::int32_t status = gzip::gzip_GetErrorCode(handle);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
    return status;
}

constexpr std::uint64_t kFourGiB = 1ull << 32;
// 4298125369 bytes, which ISIZE stores as 3158073, the part above 4 GiB.
constexpr std::uint64_t kLarge = kFourGiB + 3 * kChunk + 12345;

TEST(GzipLargeMember, LengthModulo4GiBVerifies) {
    testing_support::TempDir dir;
    testing_support::write_file(dir.file("gross.gz"),
                                zeros_member(kLarge, static_cast<std::uint32_t>(kLarge)));
    std::uint64_t total;
    EXPECT_EQ(read_through(dir.file("gross.gz"), total), Z_STREAM_END);
    EXPECT_EQ(total, kLarge);
}

TEST(GzipLargeMember, LengthOffBy4GiBMinusOneIsRefused) {
    testing_support::TempDir dir;
    // Modulo 2^32 this is 3158072, one less than the right value. An error of exactly 4 GiB could
    // not be seen in ISIZE.
    const auto off = static_cast<std::uint32_t>(kLarge + kFourGiB - 1);
    testing_support::write_file(dir.file("falsch.gz"), zeros_member(kLarge, off));
    std::uint64_t total;
    EXPECT_EQ(read_through(dir.file("falsch.gz"), total), Z_DATA_ERROR);
    // Up to one request's worth of data may be missing from the count when the trailer fails.
    EXPECT_GE(total, kLarge - 65536) << "the data before the trailer was handed out";
}

TEST(GzipLargeMember, ExactlyFourGiBStoresZeroAndVerifies) {
    testing_support::TempDir dir;
    // The length is a multiple of 2^32, so a stored 0 is correct here and must not be taken for an
    // empty member.
    testing_support::write_file(dir.file("vier.gz"), zeros_member(kFourGiB, 0));
    std::uint64_t total;
    EXPECT_EQ(read_through(dir.file("vier.gz"), total), Z_STREAM_END);
    EXPECT_EQ(total, kFourGiB);
}

}  // namespace
