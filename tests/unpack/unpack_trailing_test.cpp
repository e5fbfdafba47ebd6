// Bytes after the last member that begin no member and are not zeros are never passed over
// without a word: the verified data stays under its name (as gzip keeps it), the decompression
// and the check say how many bytes could not be read, and zwbench exits with 1. Zero padding
// passes as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/check.hpp"
#include "commands/outcome.hpp"
#include "commands/pack.hpp"
#include "commands/unpack.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/scratch.hpp"

namespace unpack_test {
namespace {

namespace fs = std::filesystem;
using commands::Leftover;
using commands::Outcome;
using commands::Reason;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::RecordingSurface;
using testing_support::TempDir;
using testing_support::write_file;

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TailCase {
    const char* label;
    Bytes tail;
    std::uint64_t trailing;  // 0: the file is in order
};

TEST(UnpackTrailing, BytesAfterTheGzipDataAreReportedAndTheVerifiedDataKept) {
    const Bytes data = make_data(300000, true, 5);
    Bytes second = gzip_member(make_data(5000, true, 6), std::nullopt);
    second[0] ^= 0x01;  // one bit of the second member's magic byte
    const TailCase cases[] = {
        {"Zeros", Bytes(4096, 0), 0},
        {"1F000000", Bytes{0x1F, 0, 0, 0}, 4},
        {"Random4KiB", make_data(4096, false, 9), 4096},
        {"SecondMemberMagicDamaged", second, second.size()},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string gz = dir.file("a.txt.gz");
        write_file(gz, joined(gzip_member(data, "a.txt"), c.tail));
        const Bytes before = read_file(gz);

        RecordingSurface surface;
        Outcome checked;
        const bool intact = commands::CheckFile(gz, surface, checked);
        Outcome outcome;
        const bool done = commands::UnpackFile(gz, surface, outcome);
        EXPECT_EQ(read_file(dir.file("a.txt")), data);
        EXPECT_EQ(read_file(gz), before);
        if (c.trailing == 0) {
            EXPECT_TRUE(intact);
            EXPECT_TRUE(done);
            continue;
        }
        EXPECT_FALSE(intact);
        EXPECT_EQ(checked.reason, Reason::kTrailingBytes);
        EXPECT_EQ(checked.trailing_bytes, c.trailing);
        EXPECT_EQ(commands::ReasonText(checked),
                  "Nach den GZIP-Daten stehen " + std::to_string(c.trailing) +
                      " Bytes, die sich nicht lesen ließen; es kann ein Teil fehlen.");
        EXPECT_FALSE(done);
        EXPECT_EQ(outcome.reason, Reason::kTrailingBytes);
        EXPECT_EQ(outcome.leftover, Leftover::kWhole);
        EXPECT_EQ(outcome.output, dir.file("a.txt"));
        EXPECT_EQ(commands::ReasonText(outcome),
                  "Nach den GZIP-Daten stehen " + std::to_string(c.trailing) +
                      " Bytes, die sich nicht lesen ließen; es kann ein Teil fehlen. Was davor "
                      "stand, ist geprüft und liegt in " +
                      dir.file("a.txt") + ".");
        EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"a.txt.gz", "a.txt"}));
    }
}

// A file of many pieces, decoded on several threads, ends the same way.
TEST(UnpackTrailing, AFileDecodedOnThreadsCountsTheSameBytes) {
    TempDir dir;
    const Bytes data = make_data(24u << 20, true, 3);
    write_file(dir.file("big"), data);
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(dir.file("big"), surface));
    fs::remove(testing_support::fs_path(dir.file("big")));
    const std::string gz = dir.file("big.gz");
    write_file(gz, joined(read_file(gz), make_data(4096, false, 4)));
    Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(gz, surface, outcome, 4));
    EXPECT_EQ(outcome.reason, Reason::kTrailingBytes);
    EXPECT_EQ(outcome.trailing_bytes, 4096u);
    EXPECT_TRUE(read_file(dir.file("big")) == data);
}

#if !defined(_WIN32)
// zwbench: 1 (a failure, with the reason on standard error) for unpack and test alike; the
// unpacked data stays.
TEST(UnpackTrailing, ZwbenchExitsWithOneAndSaysWhy) {
    TempDir dir;
    const Bytes data = make_data(5000, true, 8);
    const std::string gz = dir.file("z.gz");
    write_file(gz, joined(gzip_member(data, "z.txt"), Bytes{'x', 'y'}));
    for (const char* verb : {"test", "unpack"}) {
        std::string output;
        EXPECT_EQ(testing_support::run(testing_support::shell_quote(ZWBENCH_PATH) + " " + verb +
                                           " " + testing_support::shell_quote(gz) + " 2>&1",
                                       &output),
                  1)
            << verb;
        EXPECT_NE(output.find("stehen 2 Bytes, die sich nicht lesen ließen"), std::string::npos)
            << output;
    }
    EXPECT_EQ(read_file(dir.file("z.txt")), data);
}
#endif

}  // namespace
}  // namespace unpack_test
