// The compress command: what it writes, what it shows, and what it leaves behind when it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "commands/bar_scale.hpp"
#include "commands/pack.hpp"
#include "platform/file.hpp"
#include "tests/pack/gzip_check.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"
#include "vendrel/engine.hpp"
#include "vendrel/vendrel.h"

namespace pack_tests {
namespace {

using testing_support::Bytes;
using testing_support::RecordingSurface;
using testing_support::TempDir;

// The size of one read of the compress command, as an unsigned type so it mixes with container
// sizes and std::min. The edge cases below are computed from it, but
// ShowsStatusBarAndEventsPerBlock spells out 65,536 and has to be changed by hand if the block
// size changes.
constexpr std::size_t kBlock = static_cast<std::size_t>(commands::kBlockSize);

// One input for PackRoundTrip. `label` becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores, or GoogleTest refuses it; the other two fields go to
// make_data.
struct RoundTripCase {
    const char* label;
    std::size_t size;
    bool compressible;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

// The sizes sit around the edges of the read loop: nothing, one byte, and one byte either side of
// a full block. With blocks of 65,536 bytes, 5 * kBlock + 123 is five full reads and a short one
// of 123, and 3,000,000 is 45 full reads and one of 50,880.
const RoundTripCase kRoundTrips[] = {
    {"Empty", 0, true},
    {"OneByte", 1, true},
    {"BlockMinusOne", kBlock - 1, false},
    {"OneBlock", kBlock, false},
    {"BlockPlusOne", kBlock + 1, false},
    {"Incompressible", 5 * kBlock + 123, false},
    {"HighlyCompressible", 3'000'000, true},
};

class PackRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Three separate readers have to agree on the file: zlib, the system's gzip and the project's own
// reader. An error that one of them tolerates can still show in another.
TEST_P(PackRoundTrip, GivesOneMemberThatEveryReaderRestores) {
    TempDir dir;
    // The space in the name and the folder in front of it both matter: the header must hold the
    // bare file name, whole and without its path.
    const std::string source = dir.file("Bericht 2024.doc");
    const Bytes data = testing_support::make_data(GetParam().size, GetParam().compressible);
    testing_support::write_file(source, data);

    RecordingSurface surface;
    // An ASSERT, since each check below reads the file this call makes.
    ASSERT_TRUE(commands::PackFile(source, surface));
    const std::string gz = source + ".gz";

    const ZlibView zlib = read_with_zlib(testing_support::read_file(gz));
    EXPECT_TRUE(zlib.complete);
    EXPECT_EQ(zlib.trailing, 0u) << "more than one member";
    EXPECT_TRUE(zlib.data == data);
    EXPECT_EQ(zlib.name, "Bericht 2024.doc");
    EXPECT_FALSE(zlib.has_comment);

    EXPECT_EQ(system_gzip_test(gz), 0);
    EXPECT_TRUE(system_gzip_decompress(gz) == data);

    const ReaderView own = read_with_reader(gz);
    ASSERT_TRUE(own.opened);
    EXPECT_EQ(own.status, 1);
    EXPECT_TRUE(own.data == data);
    EXPECT_EQ(own.orig_name, "Bericht 2024.doc");

    // The exact listing shows two things at once: the source is still there, and no temporary was
    // left beside the result.
    EXPECT_EQ(folder_entries(dir.path()),
              (std::vector<std::string>{"Bericht 2024.doc", "Bericht 2024.doc.gz"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PackRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.label); });

// The command reads straight into the library's pieces: its file is byte for byte the one
// gzip_write makes of the same bytes told the same size, on one thread or several, also for a
// source that ends right at the end of a piece; and its own sum covers exactly what it read.
TEST(PackFile, MakesTheFileTheLibraryMakesOfWritesAndSumsWhatItRead) {
    TempDir dir;
    const std::string source = dir.file("quelle.bin");
    // Taken from the engine itself, so the sizes below stay on the piece edges if the piece size
    // changes.
    const std::size_t piece = vendrel::detail::kPieceSize;
    // One compressible piece followed by one piece and a byte of noise gives 2 * piece + 1 bytes,
    // the longest case; each case packs a prefix of it.
    Bytes whole = testing_support::make_data(piece, true, 41);
    const Bytes noise = testing_support::make_data(piece + 1, false, 42);
    whole.insert(whole.end(), noise.begin(), noise.end());
    // In turn: data that ends exactly with the second piece, data that spills one byte into a
    // third, and data that stops one byte short of filling the first.
    for (const std::size_t size : {2 * piece, 2 * piece + 1, piece - 1}) {
        const Bytes data(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        testing_support::write_file(source, data);
        // The expected file must carry the source's own time, which goes into the gzip header, so
        // it is read back after the write; any other time would make the two files differ.
        struct stat st {};
        ASSERT_EQ(::stat(source.c_str(), &st), 0);
        vendrel::vendrel_handle handle =
            vendrel::gzip_open(dir.file("expected.gz").c_str(), VENDREL_MODE_WRITE);
        // File info and size have to come before gzip_SetParams, which writes the header and
        // closes the door to both.
        ASSERT_TRUE(vendrel::gzip_SetFileInfo(handle, st.st_mode & 0777, st.st_mtim.tv_sec,
                                              static_cast<std::int32_t>(st.st_mtim.tv_nsec)));
        ASSERT_TRUE(vendrel::gzip_SetSize(handle, size));
        ASSERT_TRUE(vendrel::gzip_SetParams(handle, "quelle.bin", "", 6, 1));
        for (std::size_t at = 0; at < data.size(); at += kBlock) {
            // The C interface counts in signed 32-bit numbers, hence the cast; the min makes the
            // last slice as short as what remains.
            const auto n = static_cast<std::int32_t>(std::min(kBlock, data.size() - at));
            ASSERT_EQ(vendrel::gzip_write(handle, data.data() + at, n), n);
        }
        ASSERT_EQ(vendrel::gzip_close(&handle), 0);
        const Bytes expected = testing_support::read_file(dir.file("expected.gz"));
        // Each run packs the same untouched source and replaces the .gz of the run before, so the
        // comparison is with the file just made.
        for (const int threads : {1, 3}) {
            RecordingSurface surface;
            commands::Outcome outcome;
            ASSERT_TRUE(commands::PackFile(source, surface, outcome, threads));
            EXPECT_TRUE(testing_support::read_file(source + ".gz") == expected)
                << size << " bytes, " << threads << " threads";
            EXPECT_TRUE(outcome.fed_summed);
            EXPECT_EQ(outcome.fed_length, size);
            // zlib's crc32 started from 0 over the whole buffer gives the value the command must
            // reach by summing block after block.
            EXPECT_EQ(outcome.fed_crc, crc32(0, data.data(), static_cast<uInt>(size)));
        }
    }
}

// Comparing the whole list pins the order as well as the values: status first, then the maximum,
// then a position followed by events for each read. "max" and "pos" are the words of the surface
// from tests/support; the one in tests/pack writes "maximum" and "position".
TEST(PackFile, ShowsStatusBarAndEventsPerBlock) {
    TempDir dir;
    const std::string source = dir.file("a.txt");
    testing_support::write_file(source, testing_support::make_data(100'000, true));
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(source, surface));
    // Two blocks (65,536 and 34,464 bytes), then the read of 0 bytes that ends the loop.
    EXPECT_EQ(surface.calls, (std::vector<std::string>{
                                 "status Datei " + source + " wird komprimiert.",
                                 "max 100000",
                                 "pos 65536",
                                 "events",
                                 "pos 100000",
                                 "events",
                                 "pos 100000",
                                 "events",
                             }));
}

// The first read already returns 0 bytes, and that read serves the bar and the events too, so a
// single "pos 0" and "events" pair is expected rather than none.
TEST(PackFile, EmptyFileStillServesBarAndEventsOnce) {
    TempDir dir;
    const std::string source = dir.file("leer");
    testing_support::write_file(source, Bytes{});
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(source, surface));
    EXPECT_EQ(surface.calls,
              (std::vector<std::string>{"status Datei " + source + " wird komprimiert.", "max 0",
                                        "pos 0", "events"}));
}

TEST(PackFile, ReplacesAnExistingGzipFileWhenDone) {
    TempDir dir;
    const std::string source = dir.file("x.bin");
    const Bytes data = testing_support::make_data(70'000, false);
    testing_support::write_file(source, data);
    testing_support::write_file(source + ".gz", std::string("old contents"));
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(source, surface));
    EXPECT_TRUE(read_with_zlib(testing_support::read_file(source + ".gz")).data == data);
    // The listing also rules out a second name such as "x.bin (1).gz": the old file was replaced,
    // not avoided.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"x.bin", "x.bin.gz"}));
}

TEST(PackFile, SourceHeldElsewhereFailsWithNothingShown) {
    TempDir dir;
    const std::string source = dir.file("held.txt");
    testing_support::write_file(source, std::string("busy"));
    // This handle must live until the end of the test, since it is what makes PackFile's own open
    // of the source fail.
    platform::File holder = platform::open_existing(source, 0);
    ASSERT_TRUE(holder);
    RecordingSurface surface;
    EXPECT_FALSE(commands::PackFile(source, surface));
    // No status text either: the command announces a file only once it has the source open.
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"held.txt"}));
}

TEST(PackFile, MissingSourceFailsWithNothingShown) {
    TempDir dir;
    RecordingSurface surface;
    EXPECT_FALSE(commands::PackFile(dir.file("fehlt"), surface));
    EXPECT_TRUE(surface.calls.empty());
    // No output or temporary may be created before the source is known to open.
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// Any size fits the bar's signed 32-bit range, and the bar still moves from 0 to its maximum.
TEST(BarScale, MapsEverySizeIntoTheBarsRange) {
    constexpr std::uint64_t kInt32Max = 0x7FFFFFFF;
    // `maximum` is the total halved until it fits a signed 32-bit number.
    struct Case {
        std::uint64_t total;
        std::int32_t maximum;
    };
    // 2^31 is one too many and is halved once, to 0x40000000. 2^32 + 5 MiB halved once is still
    // above the limit, so it is halved twice, to 2^30 + (5 << 18). The largest 64-bit total is
    // halved 33 times and ends at exactly 0x7FFFFFFF.
    for (const Case c :
         {Case{0, 0}, Case{100'000, 100'000}, Case{kInt32Max, 0x7FFFFFFF},
          Case{kInt32Max + 1, 0x40000000},
          Case{(1ull << 32) + (5ull << 20), 0x40000000 + (5 << 18)}, Case{~0ull, 0x7FFFFFFF}}) {
        const commands::BarScale bar(c.total);
        EXPECT_EQ(bar.maximum(), c.maximum) << c.total;
        EXPECT_EQ(bar.position(0), 0) << c.total;
        EXPECT_EQ(bar.position(c.total), c.maximum) << c.total;
        EXPECT_EQ(bar.position(c.total / 2), c.maximum / 2) << c.total;
        // Positions past the total are held at the maximum; for a total of 0 that means 0.
        EXPECT_EQ(bar.position(~0ull), c.maximum) << "a file that grew stays at the end";
    }
}

TEST(PackFile, DiskFullFailsAndKeepsTheOldGzipFile) {
    TempDir dir;
    const std::string source = dir.file("big.bin");
    testing_support::write_file(source, testing_support::make_data(1'000'000, false));
    testing_support::write_file(source + ".gz", std::string("the good old file"));
    RecordingSurface surface;
    bool packed;
    {
        // The limit covers just the pack, so the checks below run without it. A million bytes of
        // noise cannot be squeezed into 200,000, so the failure comes in the middle of writing.
        testing_support::FileSizeLimit limit(200'000);
        packed = commands::PackFile(source, surface);
    }
    EXPECT_FALSE(packed);
    // The old contents survive because the new file is built under another name and replaces the
    // old one only on success.
    EXPECT_EQ(read_text(source + ".gz"), "the good old file");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"big.bin", "big.bin.gz"}));
}

// A source whose reads fail: a link to a kernel file that opens and seeks but refuses reads.
TEST(PackFile, FailedSourceReadIsFailureAndLeavesNothing) {
    const std::string unreadable = "/proc/self/clear_refs";
    {
        // The probe has a scope of its own so that its hold on the file ends before PackFile opens
        // the same file; otherwise the open would fail and not the read.
        platform::File probe = platform::open_existing(unreadable, 0);
        char byte;
        if (!probe || platform::read(probe, &byte, 1) != -1)
            GTEST_SKIP() << "no file here whose reads fail";
    }
    TempDir dir;
    const std::string source = dir.file("link");
    // The link puts the source's name in the temporary folder, so the .gz belongs there and not in
    // /proc.
    std::filesystem::create_symlink(unreadable, source);
    testing_support::write_file(source + ".gz", std::string("keep me"));
    RecordingSurface surface;
    EXPECT_FALSE(commands::PackFile(source, surface));
    // The kernel file reports size 0, hence "max 0". The existing .gz causes the "ask" line,
    // before any reading, and the failed read still serves the bar and the events once.
    EXPECT_EQ(surface.calls,
              (std::vector<std::string>{"status Datei " + source + " wird komprimiert.", "max 0",
                                        "ask " + source + ".gz -> " + source + " (1).gz", "pos 0",
                                        "events"}));
    EXPECT_EQ(read_text(source + ".gz"), "keep me");
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"link", "link.gz"}));
}

// The hidden temporary is ours alone: bytes that another program puts into it while the pack
// runs (here more than the pack will write, so that they outlast its own writes) make the pack
// fail, and nothing is left, neither the temporary nor a gzip file.
TEST(PackFile, BytesFromElsewhereInTheTemporaryFailThePack) {
    TempDir dir;
    const Bytes data = testing_support::make_data(std::size_t{2} << 20, false, 21);
    testing_support::write_file(dir.file("quelle"), data);
    RecordingSurface surface;
    bool spoiled = false;
    // The hook runs inside the pack, between two blocks, when the temporary exists and is still
    // being written.
    surface.on_events = [&] {
        if (spoiled) return;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 tests for a prefix. If the naming of temporaries changes, this
            // has to follow; until then `spoiled` stays false and the test fails instead of
            // passing for nothing.
            if (name.rfind(".quelle.gz.", 0) != 0) continue;
            // Growing the file to 8 MiB adds zeros far beyond what 2 MiB of input can fill, so the
            // foreign tail is still there when the pack ends.
            std::filesystem::resize_file(entry.path(), std::size_t{8} << 20);
            spoiled = true;
        }
    };
    commands::Outcome outcome;
    EXPECT_FALSE(commands::PackFile(dir.file("quelle"), surface, outcome));
    EXPECT_TRUE(spoiled) << "no temporary was seen";
    EXPECT_EQ(outcome.reason, commands::Reason::kWriteError);
    // Listed directly, so that names beginning with a dot, like the temporary's, are certain to be
    // seen.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"quelle"});
    EXPECT_TRUE(testing_support::read_file(dir.file("quelle")) == data);
}

// The surface's event hook stands for a user who starts another command while one is running: the
// inner one must finish completely, and the outer one must then go on unharmed.
TEST(PackFile, NestedCommandRunsToItsEndInsideTheOuterOne) {
    TempDir dir;
    const std::string outer = dir.file("outer.bin");
    const std::string inner = dir.file("inner.bin");
    const Bytes outer_data = testing_support::make_data(3 * kBlock, false, 1);
    const Bytes inner_data = testing_support::make_data(2 * kBlock, false, 2);
    testing_support::write_file(outer, outer_data);
    testing_support::write_file(inner, inner_data);

    RecordingSurface inner_surface;
    bool inner_packed = false;
    // Starts as true, and `inner_packed` as false, so that a hook that is not run fails the test.
    bool same_file_packed = true;
    RecordingSurface surface;
    bool clicked = false;
    surface.on_events = [&] {
        // Events are served after each read, so without this guard the later blocks would start
        // the nested commands again.
        if (clicked) return;  // one click only
        clicked = true;
        inner_packed = commands::PackFile(inner, inner_surface);
        // A surface of its own keeps these calls away from the outer surface and its hook.
        RecordingSurface busy_surface;
        same_file_packed = commands::PackFile(outer, busy_surface);  // held by the outer command
    };
    ASSERT_TRUE(commands::PackFile(outer, surface));
    EXPECT_TRUE(inner_packed);
    EXPECT_FALSE(same_file_packed);
    EXPECT_TRUE(read_with_zlib(testing_support::read_file(outer + ".gz")).data == outer_data);
    EXPECT_TRUE(read_with_zlib(testing_support::read_file(inner + ".gz")).data == inner_data);
}

}  // namespace
}  // namespace pack_tests
