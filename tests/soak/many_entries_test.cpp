// A tarball of 200,000 entries unpacks in the memory of one of 2,000: what the unpacking keeps
// is bounded by the tree's depth, not by its number of entries (slow: it makes 200,000 files).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fault/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

constexpr long kKiB = 1024;
// Before the bound, each entry cost some 110 bytes: 22 MB more for the large archive.
constexpr long kGrowthBoundKiB = 4 * kKiB;
constexpr std::size_t kNoise = 48u << 20;

void octal(char* field, std::size_t width, unsigned long long value) {
    std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

void fill_header(char* header, const char* name, unsigned long long size) {
    std::snprintf(header, 100, "%s", name);
    octal(header + 100, 8, 0644);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    octal(header + 124, 12, size);
    octal(header + 136, 12, 1'000'000'000);
    header[156] = '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(header[i]);
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
}

// A gzip'd ustar archive of `count` files of a few bytes, in 1,000 folders made for them (no
// folder entries), like bench/tarball.sh's many entries, after one file of `noise` random bytes:
// the gzip reader's own memory grows with the compressed size up to a bound, so both archives
// compared are made large enough to reach it.
bool write_many(const std::string& path, int count, std::size_t noise) {
    gzFile out = gzopen(path.c_str(), "wb1");
    if (out == nullptr) return false;
    char header[512] = {};
    fill_header(header, "many/noise.bin", noise);
    bool ok = gzwrite(out, header, sizeof header) == sizeof header;
    std::uint64_t state = 88172645463325252ull;
    std::vector<char> block(1 << 16);
    for (std::size_t done = 0; done < noise && ok; done += block.size()) {
        for (char& c : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            c = static_cast<char>(state);
        }
        const std::size_t n = std::min(block.size(), noise - done);
        ok = gzwrite(out, block.data(), static_cast<unsigned>(n)) == static_cast<int>(n);
    }
    const char padding[512] = {};
    if (noise % 512 != 0) ok = ok && gzwrite(out, padding, 512 - noise % 512) > 0;
    for (int i = 0; i < count && ok; ++i) {
        char data[512] = {};
        const int size = std::snprintf(data, sizeof data, "entry %d\n", i);
        char name[100];
        std::snprintf(name, sizeof name, "many/d%04d/f%06d.txt", i % 1000, i);
        std::memset(header, 0, sizeof header);
        fill_header(header, name, static_cast<unsigned long long>(size));
        ok = gzwrite(out, header, sizeof header) == sizeof header &&
             gzwrite(out, data, sizeof data) == sizeof data;
    }
    const char end[1024] = {};
    ok = ok && gzwrite(out, end, sizeof end) == sizeof end;
    return gzclose(out) == Z_OK && ok;
}

long unpack_peak_kib(const testing_support::TempDir& dir, const std::string& name, int count) {
    const std::string folder = dir.file(name);
    std::filesystem::create_directory(folder);
    const std::string archive = folder + "/many.tar.gz";
    EXPECT_TRUE(write_many(archive, count, kNoise));
    fault_testing::ChildProcess unpack({ZWBENCH_PATH, "unpack", archive});
    EXPECT_TRUE(unpack.started());
    EXPECT_EQ(unpack.wait(), 0) << "unpacking " << count << " entries failed";
    EXPECT_TRUE(std::filesystem::exists(folder + "/many/d0999/f000999.txt"));
    std::printf("zwbench unpack of %d entries: peak resident memory %ld KiB\n", count,
                unpack.peak_rss_kib());
    return unpack.peak_rss_kib();
}

TEST(ManyEntries, UnpackingMemoryDoesNotGrowWithTheEntries) {
    testing_support::TempDir dir;
    const long few = unpack_peak_kib(dir, "few", 2'000);
    const long many = unpack_peak_kib(dir, "many", 200'000);
    EXPECT_LT(many - few, kGrowthBoundKiB)
        << "2,000 entries: " << few << " KiB, 200,000: " << many << " KiB";
}

}  // namespace
