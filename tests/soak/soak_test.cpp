// Many files of every shape, each round-tripped through our two commands and through the system's
// gzip in both directions: PackFile -> gzip -dc, PackFile -> UnpackFile, gzip -c -> UnpackFile.
// The sequence is fixed by a seed, so a failure names a file that can be made again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "commands/pack.hpp"
#include "commands/unpack.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;

constexpr std::uint32_t kSeed = 20261215;
constexpr int kDefaultFiles = 300;
constexpr std::size_t kBlock = 65536;
constexpr std::size_t kLargest = 4u << 20;

using testing_support::SilentSurface;

// Mostly small files, some on the block boundaries the commands and the reader care about, a few
// of several MiB.
std::size_t pick_size(std::mt19937& rng) {
    static const std::size_t kEdges[] = {0,          1,      4095,       4096,      4097,
                                         kBlock - 1, kBlock, kBlock + 1, 2 * kBlock};
    switch (rng() % 10) {
        case 0:
            return kEdges[rng() % std::size(kEdges)];
        case 1:
            return rng() % 64;
        case 2:
        case 3:
        case 4:
            return rng() % kBlock;
        case 5:
        case 6:
        case 7:
            return rng() % (8 * kBlock);
        default:
            return rng() % kLargest;
    }
}

// Random bytes, text, long runs, or pieces of each in turn.
Bytes make_file(std::mt19937& rng, std::size_t size) {
    const std::uint32_t kind = rng() % 4;
    const std::uint32_t seed = rng();
    if (kind == 0) return testing_support::make_data(size, false, seed);
    if (kind == 1) return testing_support::make_data(size, true, seed);
    Bytes data;
    data.reserve(size);
    std::mt19937 local(seed);
    while (data.size() < size) {
        const std::size_t piece = std::min<std::size_t>(size - data.size(), 1 + local() % 20000);
        if (kind == 2) {
            data.insert(data.end(), piece, static_cast<unsigned char>(local()));
        } else {
            const Bytes part = testing_support::make_data(piece, local() % 2 == 0, local());
            data.insert(data.end(), part.begin(), part.end());
        }
    }
    return data;
}

int file_count() {
    const char* text = std::getenv("ZWINGEL_SOAK_FILES");
    return text && std::atoi(text) > 0 ? std::atoi(text) : kDefaultFiles;
}

Bytes system_gunzip(const std::string& path) {
    std::string out;
    EXPECT_EQ(testing_support::run("gzip -dc " + testing_support::shell_quote(path), &out), 0);
    return Bytes(out.begin(), out.end());
}

TEST(Soak, EveryFileSurvivesEveryRoundTrip) {
    std::mt19937 rng(kSeed);
    SilentSurface surface;
    TempDir ours;    // our commands both ways
    TempDir theirs;  // the system's gzip compresses, we decompress
    const int files = file_count();
    for (int i = 0; i < files && !HasFailure(); ++i) {
        const std::size_t size = pick_size(rng);
        const Bytes data = make_file(rng, size);
        const std::string name = "datei" + std::to_string(i) + ".bin";
        SCOPED_TRACE("file " + std::to_string(i) + " of " + std::to_string(size) + " bytes");

        const std::string path = ours.file(name);
        testing_support::write_file(path, data);
        ASSERT_TRUE(commands::PackFile(path, surface));
        EXPECT_EQ(system_gunzip(path + ".gz"), data) << "gzip -dc disagrees with what we wrote";
        std::filesystem::remove(path);
        ASSERT_TRUE(commands::UnpackFile(path + ".gz", surface));
        EXPECT_EQ(testing_support::read_file(path), data) << "our round trip changed the data";
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".gz");

        // gzip stores the file's name, which our command restores beside the gzip file.
        const int level = 1 + static_cast<int>(rng() % 9);
        testing_support::write_file(theirs.file(name), data);
        ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(theirs.path()) +
                                       " && gzip -" + std::to_string(level) + " " + name),
                  0);
        ASSERT_TRUE(commands::UnpackFile(theirs.file(name + ".gz"), surface));
        EXPECT_EQ(testing_support::read_file(theirs.file(name)), data)
            << "we misread gzip -" << level;
        std::filesystem::remove(theirs.file(name));
        std::filesystem::remove(theirs.file(name + ".gz"));
    }
}

}  // namespace
