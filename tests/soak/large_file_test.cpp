// Files past 4 GiB: a gzip file of 4 GiB + 64 MiB zeros (a few MB compressed) reads whole, and a
// sparse source of 4 GiB and a few MiB goes through both commands and comes back with the same
// length and CRC-32. Memory stays flat the whole way, in the reader and in both commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include "platform/cpus.hpp"
#include "tests/fault/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;

constexpr std::uint64_t kChunk = 1u << 20;
// Well past 4 GiB, so the length in the trailer has wrapped around.
constexpr std::uint64_t kZeros = (4ull << 30) + (64ull << 20);
constexpr std::int32_t kRequest = 65536;
constexpr std::int64_t kMiB = 1ll << 20;
// Memory may grow with the cores but never with the file. What the README states, with room: the
// reader holds at most one chunk of 12 MiB per worker and one more (one worker per core, none on a
// single one), the compressor at most 2 N + 3 pieces of 4 MiB and N deflate states of about 1 MiB.
// A reader or a command whose memory followed the 4 GiB would pass any of these by far.
std::int64_t cores() {
    return static_cast<std::int64_t>(std::max(platform::usable_cpus(), 1u));
}
std::int64_t reader_bound() {
    const std::int64_t workers = cores() < 2 ? 0 : cores();
    return 16 * kMiB + 12 * kMiB * (workers + 1);
}
std::int64_t pack_bound() {
    return 24 * kMiB + (2 * cores() + 3) * 4 * kMiB + cores() * kMiB;
}
std::int64_t unpack_bound() {
    return 8 * kMiB + reader_bound();
}
constexpr std::uint64_t kRssSampleEvery = 1024;  // requests
// The decompress command writes the whole large source back out.
constexpr std::uint64_t kSourceSize = (4ull << 30) + (5ull << 20) + 4321;
constexpr std::uint64_t kDiskNeeded = kSourceSize + (512ull << 20);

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

// Length and CRC-32 of a file, read in large pieces: 4 GiB is never held twice.
struct Digest {
    std::uint64_t length = 0;
    uLong crc = 0;
    bool operator==(const Digest&) const = default;
};

Digest digest_of(const std::string& path) {
    Digest digest;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return digest;
    Bytes block(4u << 20);
    ssize_t n;
    while ((n = ::read(fd, block.data(), block.size())) > 0) {
        digest.crc = crc32(digest.crc, block.data(), static_cast<uInt>(n));
        digest.length += static_cast<std::uint64_t>(n);
    }
    EXPECT_EQ(n, 0) << "reading " << path;
    ::close(fd);
    return digest;
}

// A sparse file of kSourceSize bytes: mostly holes, with random data at its start, across the
// 4 GiB mark and at its end, so that a mix-up of positions there changes the CRC-32.
void write_sparse_source(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSourceSize)), 0);
    const Bytes noise = testing_support::make_data(1u << 20, false, 7);
    const std::uint64_t places[] = {0, (4ull << 30) - (1ull << 19), kSourceSize - noise.size()};
    for (const std::uint64_t at : places) {
        ASSERT_EQ(::pwrite(fd, noise.data(), noise.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(noise.size()));
    }
    ASSERT_EQ(::close(fd), 0);
}

class LargeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("nullen.bin.gz");
        write_zeros_gzip(path_);
        ASSERT_LT(std::filesystem::file_size(path_), 8u << 20) << "the bomb should be small";
    }
    TempDir dir_;  // under /tmp; removed with all in it, the command's partial output included
    std::string path_;
};

TEST_F(LargeFile, TheReaderReadsPastFourGiBWithFlatMemory) {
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
    EXPECT_EQ(n, 0);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_STREAM_END);
    EXPECT_EQ(total, kZeros);
    EXPECT_EQ(gzip::gzip_progress(handle), std::filesystem::file_size(path_));
    EXPECT_TRUE(all_zero);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);

    std::printf("reader: resident memory grew by %lld KiB while reading %llu bytes\n",
                static_cast<long long>((peak - start) / 1024),
                static_cast<unsigned long long>(total));
    RecordProperty("reader_rss_growth_kib", std::to_string((peak - start) / 1024));
    EXPECT_LT(peak - start, reader_bound());
}

TEST_F(LargeFile, BothCommandsCarryASparseSourcePastFourGiBWithFlatMemory) {
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir_.path().c_str(), &fs), 0);
    if (static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < kDiskNeeded)
        GTEST_SKIP() << "not enough free space for 4 GiB of output under " << dir_.path();

    const std::string source = dir_.file("gross.img");
    write_sparse_source(source);
    const Digest original = digest_of(source);
    ASSERT_EQ(original.length, kSourceSize);

    fault_testing::ChildProcess pack({ZWBENCH_PATH, "pack", source});
    ASSERT_TRUE(pack.started());
    ASSERT_EQ(pack.wait(), 0) << "the compress command failed";
    std::printf("zwbench pack: peak resident memory %ld KiB\n", pack.peak_rss_kib());
    EXPECT_LT(pack.peak_rss_kib() * 1024, pack_bound());

    // Decompress in a folder of its own, so that the output does not meet the source.
    std::filesystem::create_directory(dir_.file("aus"));
    const std::string gz = dir_.file("aus/gross.img.gz");
    std::filesystem::rename(source + ".gz", gz);
    fault_testing::ChildProcess unpack({ZWBENCH_PATH, "unpack", gz});
    ASSERT_TRUE(unpack.started());
    ASSERT_EQ(unpack.wait(), 0) << "the decompress command failed";
    std::printf("zwbench unpack: peak resident memory %ld KiB\n", unpack.peak_rss_kib());
    EXPECT_LT(unpack.peak_rss_kib() * 1024, unpack_bound());

    EXPECT_EQ(digest_of(dir_.file("aus/gross.img")), original);
    EXPECT_EQ(std::filesystem::status(dir_.file("aus/gross.img")).permissions(),
              std::filesystem::perms(0640));
    std::filesystem::remove(dir_.file("aus/gross.img"));
}

}  // namespace
