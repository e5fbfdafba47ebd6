// A gzip file that would give more than 4 GiB (zeros, a few MB compressed): reading it ends with
// the size limit, and memory stays flat the whole way, in the reader and in the decompress command.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gzip/gzip.hpp"
#include "tests/fault/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;

constexpr std::uint64_t kChunk = 1u << 20;
// Well past the limit, so the data would go on for a while after it.
constexpr std::uint64_t kZeros = (4ull << 30) + (64ull << 20);
constexpr std::int32_t kRequest = 65536;
// Generous: the reader needs its record and zlib's window, the command one block more.
constexpr std::int64_t kMemoryBound = 64ll << 20;
constexpr std::uint64_t kRssSampleEvery = 1024;  // requests
// The command writes almost 4 GiB before it meets the limit.
constexpr std::uint64_t kDiskNeeded = (4ull << 30) + (512ull << 20);

// Raw deflate of kChunk zeros, ended with a full flush: copies of it join into one stream.
Bytes zero_chunk() {
    const Bytes zeros(kChunk, 0);
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&stream, kChunk) + 64);
    stream.next_in = const_cast<unsigned char*>(zeros.data());
    stream.avail_in = static_cast<uInt>(kChunk);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A well-formed gzip file (no stored name) of kZeros zero bytes.
void write_zeros_gzip(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const Bytes chunk = zero_chunk();
    const Bytes zeros(kChunk, 0);
    const uLong chunk_crc = crc32(0, zeros.data(), static_cast<uInt>(kChunk));
    uLong crc = 0;
    for (std::uint64_t done = 0; done < kZeros; done += kChunk) {
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size()));
        crc = crc32_combine(crc, chunk_crc, static_cast<z_off_t>(kChunk));
    }
    const unsigned char last_block_and_trailer[10] = {0x03,
                                                      0x00,  // an empty final block
                                                      static_cast<unsigned char>(crc),
                                                      static_cast<unsigned char>(crc >> 8),
                                                      static_cast<unsigned char>(crc >> 16),
                                                      static_cast<unsigned char>(crc >> 24),
                                                      static_cast<unsigned char>(kZeros),
                                                      static_cast<unsigned char>(kZeros >> 8),
                                                      static_cast<unsigned char>(kZeros >> 16),
                                                      static_cast<unsigned char>(kZeros >> 24)};
    out.write(reinterpret_cast<const char*>(last_block_and_trailer), sizeof last_block_and_trailer);
    out.close();
    ASSERT_TRUE(out.good());
}

std::int64_t resident_bytes() {
    long pages_total = 0, pages_resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    const int fields = std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident);
    std::fclose(statm);
    return fields == 2 ? pages_resident * ::sysconf(_SC_PAGESIZE) : -1;
}

class OutputLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("nullen.bin.gz");
        write_zeros_gzip(path_);
        ASSERT_LT(std::filesystem::file_size(path_), 8u << 20) << "the bomb should be small";
    }
    TempDir dir_;  // under /tmp; removed with all in it, the command's partial output included
    std::string path_;
};

TEST_F(OutputLimit, TheReaderStopsAtTheLimitWithFlatMemory) {
    gzip::PGzipRec handle = gzip::gzip_open(path_.c_str(), 0);
    ASSERT_NE(handle, nullptr);
    Bytes block(kRequest);
    const Bytes zeros(kRequest, 0);
    const std::int64_t start = resident_bytes();
    std::int64_t peak = start;
    std::uint64_t total = 0;
    std::int32_t n;
    bool all_zero = true;
    for (std::uint64_t request = 1; (n = gzip::gzip_read(handle, block.data(), kRequest)) > 0;
         ++request) {
        all_zero =
            all_zero && std::memcmp(block.data(), zeros.data(), static_cast<std::size_t>(n)) == 0;
        total += static_cast<std::uint64_t>(n);
        if (request % kRssSampleEvery == 0) peak = std::max(peak, resident_bytes());
    }
    EXPECT_EQ(n, gzip::kErrorTooLarge);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), gzip::kErrorTooLarge);
    EXPECT_LE(total, gzip::kMaxOutput) << "bytes past the limit were handed out";
    EXPECT_GT(total, gzip::kMaxOutput - static_cast<std::uint64_t>(kRequest))
        << "stopped too early";
    EXPECT_TRUE(all_zero);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);

    std::printf("reader: resident memory grew by %lld KiB while reading %llu bytes\n",
                static_cast<long long>((peak - start) / 1024),
                static_cast<unsigned long long>(total));
    RecordProperty("reader_rss_growth_kib", std::to_string((peak - start) / 1024));
    EXPECT_LT(peak - start, kMemoryBound);
}

TEST_F(OutputLimit, TheDecompressCommandFailsWithFlatMemory) {
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir_.path().c_str(), &fs), 0);
    if (static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < kDiskNeeded)
        GTEST_SKIP() << "not enough free space for almost 4 GiB of output under " << dir_.path();

    fault_testing::ChildProcess command({ZWBENCH_PATH, "unpack", path_});
    ASSERT_TRUE(command.started());
    EXPECT_EQ(command.wait(), 1) << "the command did not fail";
    const std::string output = dir_.file("nullen.bin");
    EXPECT_LE(std::filesystem::file_size(output), gzip::kMaxOutput) << "written past the limit";
    std::filesystem::remove(output);

    std::printf("zwbench unpack: peak resident memory %ld KiB\n", command.peak_rss_kib());
    RecordProperty("zwbench_peak_rss_kib", std::to_string(command.peak_rss_kib()));
    EXPECT_GT(command.peak_rss_kib(), 0);
    EXPECT_LT(command.peak_rss_kib() * 1024, kMemoryBound);
}

}  // namespace
