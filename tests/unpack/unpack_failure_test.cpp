// How the decompress command fails: what it refuses to touch, what it leaves behind, and that
// it lets go of every file on the way out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "commands/unpack.hpp"
#include "platform/file.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/recording_surface.hpp"
#include "tests/unpack/scratch.hpp"

namespace unpack_test {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::make_data;
using testing_support::open_descriptor_count;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Larger than three blocks, not a multiple of one, and barely compressible, so the gzip file is
// about as large as the data and cutting it in half cuts the data in half.
constexpr std::size_t kMultiBlockSize = 200000;

std::vector<std::string> shown_before_output(const std::string& gzip_path) {
    const auto size = fs::file_size(gzip_path);
    return {status_line(gzip_path), "max " + std::to_string(size)};
}

// The same, followed by the question about an output that is already there.
std::vector<std::string> shown_and_asked(const std::string& gzip_path, const std::string& output,
                                         const std::string& free_name) {
    std::vector<std::string> calls = shown_before_output(gzip_path);
    calls.push_back("ask " + output + " -> " + free_name);
    return calls;
}

// ---- Something is already at the output path -------------------------------------------------

enum class Obstacle { kFile, kFolder, kLinkToFile, kDanglingLink };

struct ObstacleCase {
    const char* label;
    Obstacle obstacle;
};

class UnpackObstacle : public ::testing::TestWithParam<ObstacleCase> {};

TEST_P(UnpackObstacle, NothingIsWrittenAtOrThroughIt) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.gz");
    const std::string output = dir.file("notes.txt");
    const std::string target = dir.file("target.txt");
    write_file(gzip_path, gzip_member(make_data(70000, true), "notes.txt"));
    const std::string precious = "schon da";
    switch (GetParam().obstacle) {
        case Obstacle::kFile:
            write_file(output, precious);
            break;
        case Obstacle::kFolder:
            fs::create_directory(output);
            break;
        case Obstacle::kLinkToFile:
            write_file(target, precious);
            fs::create_symlink(target, output);
            break;
        case Obstacle::kDanglingLink:
            fs::create_symlink(target, output);
            break;
    }
    const auto before = tree(dir.path());
    const int descriptors = open_descriptor_count();

    RecordingSurface surface;
    EXPECT_FALSE(commands::UnpackFile(gzip_path, surface));

    // Asked, and without an answer the command's own rule keeps whatever is there.
    EXPECT_EQ(surface.calls, shown_and_asked(gzip_path, output, dir.file("notes (1).txt")));
    EXPECT_EQ(tree(dir.path()), before);
    EXPECT_EQ(open_descriptor_count(), descriptors);
    switch (GetParam().obstacle) {
        case Obstacle::kFile:
            EXPECT_EQ(read_file(output), Bytes(precious.begin(), precious.end()));
            break;
        case Obstacle::kFolder:
            EXPECT_TRUE(fs::is_empty(output));
            break;
        case Obstacle::kLinkToFile:
            EXPECT_EQ(read_file(target), Bytes(precious.begin(), precious.end()));
            [[fallthrough]];
        case Obstacle::kDanglingLink:
            EXPECT_EQ(fs::read_symlink(output), target);
            break;
    }
}

const ObstacleCase kObstacleCases[] = {
    {"File", Obstacle::kFile},
    {"Folder", Obstacle::kFolder},
    {"LinkToFile", Obstacle::kLinkToFile},
    {"DanglingLink", Obstacle::kDanglingLink},
};

INSTANTIATE_TEST_SUITE_P(Obstacles, UnpackObstacle, ::testing::ValuesIn(kObstacleCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The names in `folder`, links as themselves (tree() resolves them to their targets' names).
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// ---- Something comes to the output's name while the data is being written ----------------------

// The name was free when asked, and the output takes it only at the very end: whatever has come
// there in the meantime (a file of the user's, a link planted to have us write through it) is
// left exactly as it is, and the command fails as if it had been there from the start.
class UnpackArrival : public ::testing::TestWithParam<ObstacleCase> {};

TEST_P(UnpackArrival, FailsAsExistsAndLeavesWhatCame) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.gz");
    const std::string output = dir.file("notes.txt");
    const std::string target = dir.file("target.txt");
    write_file(gzip_path, gzip_member(make_data(kMultiBlockSize, false), "notes.txt"));
    const std::string precious = "schon da";
    write_file(target, precious);
    const int descriptors = open_descriptor_count();

    RecordingSurface surface;
    bool placed = false;
    surface.on_events = [&] {
        if (placed) return;
        placed = true;
        switch (GetParam().obstacle) {
            case Obstacle::kFile:
                write_file(output, precious);
                break;
            case Obstacle::kFolder:
                fs::create_directory(output);
                break;
            case Obstacle::kLinkToFile:
                fs::create_symlink(target, output);
                break;
            case Obstacle::kDanglingLink:
                fs::create_symlink(dir.file("missing.txt"), output);
                break;
        }
    };
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(gzip_path, surface, outcome));
    ASSERT_TRUE(placed);
    EXPECT_EQ(outcome.reason, commands::Reason::kOutputExists);
    EXPECT_EQ(outcome.leftover, commands::Leftover::kNothing);
    EXPECT_EQ(open_descriptor_count(), descriptors);
    // Nothing of ours is left, no temporary either.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"notes.gz", "notes.txt", "target.txt"}));
    EXPECT_EQ(read_file(target), Bytes(precious.begin(), precious.end()));
    switch (GetParam().obstacle) {
        case Obstacle::kFile:
            EXPECT_EQ(read_file(output), Bytes(precious.begin(), precious.end()));
            break;
        case Obstacle::kFolder:
            EXPECT_TRUE(fs::is_empty(output));
            break;
        case Obstacle::kLinkToFile:
            EXPECT_EQ(fs::read_symlink(output), target);
            break;
        case Obstacle::kDanglingLink:
            EXPECT_EQ(fs::read_symlink(output), dir.file("missing.txt"));
            EXPECT_FALSE(testing_support::file_exists(dir.file("missing.txt")));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Obstacles, UnpackArrival, ::testing::ValuesIn(kObstacleCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UnpackTwice, SecondCallFailsAndLeavesTheFirstOutput) {
    TempDir dir;
    const auto data = make_data(kMultiBlockSize, false);
    write_file(dir.file("notes.gz"), gzip_member(data, "notes.txt"));
    RecordingSurface first;
    ASSERT_TRUE(commands::UnpackFile(dir.file("notes.gz"), first));
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("notes.txt").c_str(), &before), 0);

    RecordingSurface second;
    EXPECT_FALSE(commands::UnpackFile(dir.file("notes.gz"), second));
    EXPECT_EQ(second.calls, shown_and_asked(dir.file("notes.gz"), dir.file("notes.txt"),
                                            dir.file("notes (1).txt")));
    EXPECT_EQ(read_file(dir.file("notes.txt")), data);
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("notes.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// ---- Refused before anything is shown --------------------------------------------------------

struct RefusedCase {
    const char* label;
    std::function<void(const std::string& path)> make;  // puts something (or nothing) at path
};

const RefusedCase kRefusedCases[] = {
    {"Missing", [](const std::string&) {}},
    {"NotGzip", [](const std::string& p) { write_file(p, std::string(100, 'x')); }},
    {"MethodNot8",
     [](const std::string& p) {
         auto bytes = gzip_member(make_data(1000, true), "notes.txt");
         bytes[2] = 7;
         write_file(p, bytes);
     }},
    {"ReservedFlag",
     [](const std::string& p) {
         auto bytes = gzip_member(make_data(1000, true), "notes.txt");
         bytes[3] |= 0x80;
         write_file(p, bytes);
     }},
    {"Folder", [](const std::string& p) { fs::create_directory(p); }},
    {"Empty", [](const std::string& p) { write_file(p, Bytes{}); }},
};

class UnpackRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(UnpackRefused, FailsWithNothingShownAndNothingCreated) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.txt.gz");
    GetParam().make(gzip_path);
    const auto before = tree(dir.path());
    const int descriptors = open_descriptor_count();

    RecordingSurface surface;
    EXPECT_FALSE(commands::UnpackFile(gzip_path, surface));
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_EQ(tree(dir.path()), before);
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Refused, UnpackRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UnpackHeldElsewhere, GzipFileHeldUnsharedFailsWithNothingShown) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.gz");
    write_file(gzip_path, gzip_member(make_data(1000, true), "notes.txt"));
    platform::File holder = platform::open_existing(gzip_path, platform::kAccessRead);
    ASSERT_TRUE(holder);

    RecordingSurface surface;
    EXPECT_FALSE(commands::UnpackFile(gzip_path, surface));
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_FALSE(fs::exists(dir.file("notes.txt")));

    // Once let go, the same file decompresses: the failure was the lock, not the file.
    holder.close();
    EXPECT_TRUE(commands::UnpackFile(gzip_path, surface));
}

// ---- Damaged data: failure, and the bytes handed out before it stay --------------------------

// How much of the data the kept part holds.
enum class Kept {
    kNothing,  // the damage comes before the first byte
    kPart,     // a beginning, cut where the damage is
    kAll,      // every byte: the damage is after the data (a trailer, a refused next header)
};

struct DamageCase {
    const char* label;
    std::function<Bytes(const Bytes& data)> make;  // builds the damaged gzip file
    Bytes (*expected_whole)(const Bytes& data);    // the data the output is a beginning of
    Kept kept;
    commands::Reason reason;  // what the message says
};

Bytes same(const Bytes& data) {
    return data;
}
Bytes doubled(const Bytes& data) {
    Bytes both = data;
    both.insert(both.end(), data.begin(), data.end());
    return both;
}

Bytes flip(Bytes bytes, std::size_t from_end) {
    bytes[bytes.size() - from_end] ^= 0x01;
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

const DamageCase kDamageCases[] = {
    {"CutInsideDeflateData",
     [](const Bytes& d) {
         const auto whole = gzip_member(d, "notes.txt");
         return cut(whole, whole.size() / 2);
     },
     same, Kept::kPart, commands::Reason::kCutShort},
    {"CutInsideTrailer",
     [](const Bytes& d) {
         const auto whole = gzip_member(d, "notes.txt");
         return cut(whole, whole.size() - 3);
     },
     same, Kept::kAll, commands::Reason::kCutShort},
    {"CrcFlipped", [](const Bytes& d) { return flip(gzip_member(d, "notes.txt"), 8); }, same,
     Kept::kAll, commands::Reason::kCrcMismatch},
    {"LengthFlipped", [](const Bytes& d) { return flip(gzip_member(d, "notes.txt"), 4); }, same,
     Kept::kAll, commands::Reason::kLengthMismatch},
    {"DeflateGarbage",
     [](const Bytes& d) {
         auto bytes = gzip_member(d, "notes.txt");
         const std::size_t header = 10 + std::string("notes.txt").size() + 1;
         std::fill(bytes.begin() + header, bytes.begin() + header + 64, 0xFF);
         return bytes;
     },
     same, Kept::kNothing, commands::Reason::kDamagedData},
    {"SecondMemberCut",
     [](const Bytes& d) {
         auto bytes = gzip_member(d, "notes.txt");
         const auto second = gzip_member(d, std::nullopt);
         bytes.insert(bytes.end(), second.begin(), second.begin() + second.size() / 2);
         return bytes;
     },
     doubled, Kept::kPart, commands::Reason::kCutShort},
    {"SecondMemberHeaderRefused",
     [](const Bytes& d) {
         auto bytes = gzip_member(d, "notes.txt");
         const Bytes bad_method = {0x1F, 0x8B, 0x07, 0, 0, 0, 0, 0, 0, 3};
         bytes.insert(bytes.end(), bad_method.begin(), bad_method.end());
         return bytes;
     },
     same, Kept::kAll, commands::Reason::kDamagedData},
};

class UnpackDamaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(UnpackDamaged, FailsWithItsReasonAndKeepsThePartialOutput) {
    TempDir dir;
    const auto data = make_data(kMultiBlockSize, false);
    Bytes file = GetParam().make(data);
    // A stored time: a whole output would carry it, a partial one must not look as old and
    // finished as the original.
    constexpr std::uint32_t kStoredTime = 1234567890;
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<unsigned char>(kStoredTime >> (8 * i));
    write_file(dir.file("notes.gz"), file);
    const int descriptors = open_descriptor_count();

    RecordingSurface surface;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(dir.file("notes.gz"), surface, outcome));
    EXPECT_EQ(open_descriptor_count(), descriptors);
    EXPECT_EQ(outcome.reason, GetParam().reason);
    ASSERT_FALSE(surface.calls.empty());
    EXPECT_EQ(surface.calls.back(), "events");
    // Never under the good file's name, which a user would trust.
    EXPECT_FALSE(fs::exists(dir.file("notes.txt")));
    if (GetParam().kept == Kept::kNothing) {
        // Nothing came out before the damage: no empty file is left to puzzle over.
        EXPECT_EQ(outcome.output, dir.file("notes.txt"));
        EXPECT_EQ(outcome.leftover, commands::Leftover::kNothing);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
        return;
    }
    EXPECT_EQ(outcome.leftover, commands::Leftover::kPartial);
    EXPECT_EQ(outcome.output, dir.file("notes (beschädigt).txt"));

    ASSERT_TRUE(fs::exists(outcome.output));
    const auto output = read_file(outcome.output);
    const auto whole = GetParam().expected_whole(data);
    EXPECT_TRUE(is_prefix(output, whole));
    // Every byte decoded before the damage is kept, the last read's too.
    if (GetParam().kept == Kept::kAll) {
        EXPECT_EQ(output.size(), whole.size());
    } else {
        EXPECT_LT(output.size(), whole.size());
    }
    EXPECT_FALSE(output.empty());
    struct stat info {};
    ASSERT_EQ(stat(outcome.output.c_str(), &info), 0);
    EXPECT_NE(info.st_mtime, static_cast<time_t>(kStoredTime));
}

INSTANTIATE_TEST_SUITE_P(Damage, UnpackDamaged, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The damaged name is taken (by a file, or a link to one): the part goes to the next number and
// what is there stays as it was.
class UnpackDamagedNameTaken : public ::testing::TestWithParam<ObstacleCase> {};

TEST_P(UnpackDamagedNameTaken, PartGoesToTheNextNumber) {
    TempDir dir;
    const auto data = make_data(kMultiBlockSize, false);
    const auto whole = gzip_member(data, "notes.txt");
    write_file(dir.file("notes.gz"), cut(whole, whole.size() / 2));
    const std::string taken = dir.file("notes (beschädigt).txt");
    const std::string target = dir.file("target.txt");
    const std::string precious = "schon da";
    if (GetParam().obstacle == Obstacle::kLinkToFile) {
        write_file(target, precious);
        fs::create_symlink(target, taken);
    } else {
        write_file(taken, precious);
    }

    RecordingSurface surface;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(dir.file("notes.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, commands::Reason::kCutShort);
    EXPECT_EQ(outcome.leftover, commands::Leftover::kPartial);
    EXPECT_EQ(outcome.output, dir.file("notes (beschädigt) (1).txt"));
    const auto part = read_file(outcome.output);
    EXPECT_FALSE(part.empty());
    EXPECT_TRUE(is_prefix(part, data));
    const Bytes kept(precious.begin(), precious.end());
    if (GetParam().obstacle == Obstacle::kLinkToFile) {
        EXPECT_EQ(fs::read_symlink(taken), target);
        EXPECT_EQ(read_file(target), kept);
    } else {
        EXPECT_EQ(read_file(taken), kept);
    }
    std::set<std::string> expected = {"notes.gz", "notes (beschädigt).txt",
                                      "notes (beschädigt) (1).txt"};
    if (GetParam().obstacle == Obstacle::kLinkToFile) expected.insert("target.txt");
    EXPECT_EQ(names_in(dir.path()), expected);
}

const ObstacleCase kTakenCases[] = {{"File", Obstacle::kFile},
                                    {"LinkToFile", Obstacle::kLinkToFile}};

INSTANTIATE_TEST_SUITE_P(Taken, UnpackDamagedNameTaken, ::testing::ValuesIn(kTakenCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Writing fails part-way ------------------------------------------------------------------

struct ShortWriteCase {
    const char* label;
    std::size_t data_size;
    std::uint64_t limit;         // largest file the output may grow to
    long blocks_before_failure;  // blocks written in full, each followed by events
};

const ShortWriteCase kShortWriteCases[] = {
    {"InsideSecondBlock", kMultiBlockSize, 100000, 1},
    // The only block is also the one that ends the stream with a matching trailer: the short
    // write alone has to make it a failure.
    {"LastByteOfTheLastBlock", 1000, 999, 0},
};

class UnpackWriteFails : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(UnpackWriteFails, ShortWriteReportsFailureAndLeavesNoPartialOutput) {
    const ShortWriteCase& c = GetParam();
    TempDir dir;
    const auto data = make_data(c.data_size, false);
    write_file(dir.file("notes.gz"), gzip_member(data, "notes.txt"));
    const int descriptors = open_descriptor_count();

    RecordingSurface surface;
    bool done;
    {
        testing_support::FileSizeLimit limit(c.limit);
        done = commands::UnpackFile(dir.file("notes.gz"), surface);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(open_descriptor_count(), descriptors);
    // The part written is of no use and holds the space a full disk lacks: it is gone.
    EXPECT_FALSE(testing_support::file_exists(dir.file("notes.txt")));
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"notes.gz"})) << "no temporary either";
    // The failing block is neither reported nor followed by events.
    EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "events"),
              c.blocks_before_failure);
}

INSTANTIATE_TEST_SUITE_P(ShortWrite, UnpackWriteFails, ::testing::ValuesIn(kShortWriteCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Edge cases that succeed -----------------------------------------------------------------

TEST(UnpackEdge, EmptyMemberGivesEmptyOutput) {
    TempDir dir;
    TempDir source;
    write_file(source.file("leer.txt"), Bytes{});
    system_gzip(source.file("leer.txt"), dir.file("leer.txt.gz"), true);

    RecordingSurface surface;
    EXPECT_TRUE(commands::UnpackFile(dir.file("leer.txt.gz"), surface));
    ASSERT_TRUE(fs::is_regular_file(dir.file("leer.txt")));
    EXPECT_EQ(fs::file_size(dir.file("leer.txt")), 0u);
}

TEST(UnpackEdge, MultiMemberRestoresEveryMember) {
    TempDir dir;
    TempDir source;
    const auto first = make_data(kMultiBlockSize, true, 1);
    const auto second = make_data(kMultiBlockSize, false, 2);
    write_file(source.file("teil1"), first);
    write_file(source.file("teil2"), second);
    system_gzip(source.file("teil1"), dir.file("beide.gz"), true);
    system_gzip(source.file("teil2"), dir.file("beide.gz"), true, true);

    RecordingSurface surface;
    EXPECT_TRUE(commands::UnpackFile(dir.file("beide.gz"), surface));
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    // The first member's name names the output.
    EXPECT_EQ(read_file(dir.file("teil1")), both);
    EXPECT_EQ(surface.calls.back(), "events");
    EXPECT_EQ(surface.calls[surface.calls.size() - 2],
              "pos " + std::to_string(fs::file_size(dir.file("beide.gz"))));
}

}  // namespace
}  // namespace unpack_test
