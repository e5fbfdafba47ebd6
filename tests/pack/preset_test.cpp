// The compression presets through the compress command: each gives its own size and XFL byte,
// the same bytes for any thread count, and a file the system's gzip restores.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/choices.hpp"
#include "commands/pack.hpp"
#include "commands/progress_surface.hpp"
#include "tests/pack/gzip_check.hpp"
#include "tests/support/test_support.hpp"
#include "vendrel/engine.hpp"

namespace pack_tests {
namespace {

using commands::Preset;
using testing_support::Bytes;
using testing_support::TempDir;

constexpr std::size_t kXflOffset = 8;
// Three pieces of the engine, so the joints between them are in every file.
constexpr std::size_t kThreePieces = 2 * vendrel::detail::kPieceSize + 123457;
constexpr int kMostThreads = 4;

struct PresetCase {
    Preset preset;
    int xfl;
    const char* name;
};

constexpr PresetCase kPresets[] = {
    {Preset::kFaster, 4, "Faster"},
    {Preset::kNormal, 0, "Normal"},
    {Preset::kSmaller, 2, "Smaller"},
};

class PresetPack : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        data_ = new Bytes(testing_support::make_data(kThreePieces, true, 30));
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    // Written once, so its time (which goes into the header) stays the same for every run.
    void SetUp() override { testing_support::write_file(source_, *data_); }
    // The gzip file `preset` makes of the data on `threads` threads.
    Bytes pack(Preset preset, int threads) {
        const std::string& source = source_;
        commands::SilentSurface surface;
        commands::Outcome outcome;
        EXPECT_TRUE(commands::PackFile(source, surface, outcome, threads, preset));
        return testing_support::read_file(source + ".gz");
    }
    TempDir dir_;
    std::string source_ = dir_.file("notes.txt");
    static Bytes* data_;
};

Bytes* PresetPack::data_ = nullptr;

TEST_F(PresetPack, EachPresetHasItsXflAndTheSameBytesOnAnyThreadCount) {
    for (const PresetCase& c : kPresets) {
        const Bytes one = pack(c.preset, 1);
        ASSERT_GT(one.size(), kXflOffset) << c.name;
        EXPECT_EQ(one[kXflOffset], c.xfl) << c.name;
        for (int threads = 2; threads <= kMostThreads; ++threads)
            EXPECT_TRUE(pack(c.preset, threads) == one) << c.name << " on " << threads;
        const std::string gz = dir_.file("notes.txt.gz");
        EXPECT_EQ(system_gzip_test(gz), 0) << c.name;
        EXPECT_TRUE(system_gzip_decompress(gz) == *data_) << c.name;
    }
}

TEST_F(PresetPack, SmallerIsSmallerThanNormalWhichIsSmallerThanFaster) {
    const std::size_t faster = pack(Preset::kFaster, 0).size();
    const std::size_t normal = pack(Preset::kNormal, 0).size();
    const std::size_t smaller = pack(Preset::kSmaller, 0).size();
    EXPECT_LT(normal, faster);
    EXPECT_LT(smaller, normal);
}

TEST(PresetLevels, MapToTheMeasuredLibraryLevels) {
    EXPECT_EQ(commands::CompressionLevel(Preset::kFaster), 1);
    EXPECT_EQ(commands::CompressionLevel(Preset::kNormal), 6);
    EXPECT_EQ(commands::CompressionLevel(Preset::kSmaller), 10);
}

}  // namespace
}  // namespace pack_tests
