// The decompress command's answers to the user: why a gzip file cannot be opened, what happens
// with each answer to "the output exists", and a cancel at any block.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <string>

#include "commands/unpack.hpp"
#include "platform/file.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/recording_surface.hpp"

namespace unpack_test {
namespace {

namespace fs = std::filesystem;
using commands::ExistingAnswer;
using commands::Leftover;
using commands::Outcome;
using commands::Reason;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// 3 MiB is 3,145,728 bytes, which over 48 blocks makes 65,536 bytes a block.
constexpr std::size_t kManyBlocks = 3u << 20;  // 48 blocks of the command
const Bytes kOlder = {'a', 'l', 't'};

// Looks at the top level only and lists links under their own names, so a stray temporary file or
// a dangling link in the folder would show up in the comparison.
std::set<std::string> names_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(UnpackOpenReasons, NameWhyTheGzipFileCannotBeRead) {
    TempDir dir;
    write_file(dir.file("text.gz"), std::string("just some text, no gzip at all"));
    // Nine bytes, one short of the fixed ten-byte header. Magic, method and flags are in order, so
    // the reason has to be a cut file and not a file of another kind.
    write_file(dir.file("kurz.gz"), Bytes{0x1F, 0x8B, 8, 0, 1, 2, 3, 4, 0});  // cut after MTIME
    fs::create_directory(dir.file("ordner.gz"));
    struct Case {
        const char* name;
        Reason reason;
    };
    for (const Case c :
         {Case{"text.gz", Reason::kNotGzip}, Case{"fehlt.gz", Reason::kNotFound},
          Case{"ordner.gz", Reason::kNotAFile}, Case{"kurz.gz", Reason::kCutShort}}) {
        RecordingSurface surface;
        Outcome outcome;
        EXPECT_FALSE(commands::UnpackFile(dir.file(c.name), surface, outcome)) << c.name;
        EXPECT_EQ(outcome.reason, c.reason) << c.name;
    }
    // A gzip file that ends inside its header leaves no empty output behind either.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"text.gz", "kurz.gz", "ordner.gz"}));
}

TEST(UnpackOpenReasons, AFileHeldByAnotherProgramIsInUse) {
    TempDir dir;
    write_file(dir.file("notes.gz"), gzip_member(make_data(1000, true), "notes.txt"));
    // This handle stays open across the call below and is what makes it fail. The empty call list
    // then shows that the command gave up before its status line.
    platform::File held = platform::open_existing(dir.file("notes.gz"), platform::kAccessRead);
    ASSERT_TRUE(held);
    RecordingSurface surface;
    Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(dir.file("notes.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kInUse);
    EXPECT_TRUE(surface.calls.empty());
}

// ---- The output's name is taken ---------------------------------------------------------------

class UnpackExisting : public ::testing::Test {
  protected:
    // Each test starts with the output's name already taken: the name stored in notes.gz leads to
    // notes.txt, which holds the three bytes of kOlder. Tests that need another gzip file
    // overwrite notes.gz afterwards.
    void SetUp() override {
        data_ = make_data(kManyBlocks, false, 5);
        write_file(dir_.file("notes.gz"), gzip_member(data_, "notes.txt"));
        write_file(dir_.file("notes.txt"), kOlder);
    }
    // The answer has to be set on the surface before the command runs, since the command asks in
    // the middle of its work.
    bool unpack(ExistingAnswer answer, Outcome& outcome) {
        surface_.answer = answer;
        return commands::UnpackFile(dir_.file("notes.gz"), surface_, outcome);
    }
    TempDir dir_;
    Bytes data_;
    RecordingSurface surface_;
};

TEST_F(UnpackExisting, ReplaceMovesTheNewFileIntoPlaceWhenWhole) {
    Outcome outcome;
    ASSERT_TRUE(unpack(ExistingAnswer::kReplace, outcome));
    EXPECT_EQ(read_file(dir_.file("notes.txt")), data_);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"notes.gz", "notes.txt"}));
    // The status line and the maximum come first, so the question is the third call. It names the
    // taken path and the first free numbered one.
    EXPECT_EQ(surface_.calls[2],
              "ask " + dir_.file("notes.txt") + " -> " + dir_.file("notes (1).txt"));
}

TEST_F(UnpackExisting, ReplaceThatMeetsDamagedDataKeepsTheOldFileAndTheDamagedPartBeside) {
    Bytes damaged = gzip_member(data_, "notes.txt");
    // The CRC can be judged only after all the data has been decoded. By then the new contents
    // have been written out, so an old file that is still whole proves they went somewhere else
    // first.
    damaged[damaged.size() - 8] ^= 0x01;  // CRC-32, found only at the very end
    write_file(dir_.file("notes.gz"), damaged);
    Outcome outcome;
    EXPECT_FALSE(unpack(ExistingAnswer::kReplace, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCrcMismatch);
    EXPECT_EQ(outcome.leftover, Leftover::kPartial);
    EXPECT_EQ(outcome.output, dir_.file("notes (beschädigt).txt"));
    EXPECT_EQ(read_file(dir_.file("notes.txt")), kOlder);
    EXPECT_EQ(names_in(dir_),
              (std::set<std::string>{"notes.gz", "notes.txt", "notes (beschädigt).txt"}));
}

TEST_F(UnpackExisting, ReplaceThatRunsOutOfSpaceHalfWayKeepsTheOldFile) {
    Outcome outcome;
    bool done;
    {
        // The limit is 1,572,864 bytes, 24 of the 48 blocks, so writing fails half way. It is set
        // only around the command: the gzip file from SetUp is already on disk, and the checks
        // below run without it. Unlike damaged data, a full disk leaves no partial file.
        testing_support::FileSizeLimit limit(kManyBlocks / 2);
        done = unpack(ExistingAnswer::kReplace, outcome);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(outcome.reason, Reason::kDiskFull);
    EXPECT_EQ(read_file(dir_.file("notes.txt")), kOlder);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"notes.gz", "notes.txt"}));
}

// Whatever holds the first number (a file, a folder, a link to nowhere) takes it: the new file
// never goes into, through or over it.
TEST_F(UnpackExisting, KeepBothTakesTheFirstFreeNumber) {
    enum class Taker { kFile, kFolder, kDanglingLink };
    for (const Taker taker : {Taker::kFile, Taker::kFolder, Taker::kDanglingLink}) {
        SCOPED_TRACE(static_cast<int>(taker));
        const std::string first = dir_.file("notes (1).txt");
        const std::string second = dir_.file("notes (2).txt");
        // Clears what the previous round left. If the second name stayed taken, the next round
        // would have to move on to a third.
        std::filesystem::remove_all(first);
        std::filesystem::remove(second);
        switch (taker) {
            case Taker::kFile:
                write_file(first, kOlder);
                break;
            case Taker::kFolder:
                std::filesystem::create_directory(first);
                break;
            case Taker::kDanglingLink:
                // An existence test that follows links reports this name as free, and creating a
                // file through it would make nowhere.txt. The check further down that nowhere.txt
                // is absent catches that.
                std::filesystem::create_symlink(dir_.file("nowhere.txt"), first);
                break;
        }
        Outcome outcome;
        ASSERT_TRUE(unpack(ExistingAnswer::kKeepBoth, outcome));
        EXPECT_EQ(outcome.output, second);
        EXPECT_EQ(read_file(second), data_);
        EXPECT_EQ(read_file(dir_.file("notes.txt")), kOlder);
        EXPECT_FALSE(std::filesystem::exists(dir_.file("nowhere.txt")));
        if (taker == Taker::kFile) {
            EXPECT_EQ(read_file(first), kOlder);
        }
    }
}

TEST_F(UnpackExisting, CancelLeavesEverythingAsItWas) {
    Outcome outcome;
    EXPECT_FALSE(unpack(ExistingAnswer::kCancel, outcome));
    // Declining the question counts as "the output exists", not as a cancelled run, and the
    // outcome names the file that was in the way.
    EXPECT_EQ(outcome.reason, Reason::kOutputExists);
    EXPECT_EQ(outcome.output, dir_.file("notes.txt"));
    EXPECT_EQ(read_file(dir_.file("notes.txt")), kOlder);
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"notes.gz", "notes.txt"}));
}

// ---- Cancel ------------------------------------------------------------------------------------

struct CancelCase {
    const char* label;
    long after_events;  // 0: the last block's
    bool replacing;
};

class UnpackCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(UnpackCancel, StopsThereAndLeavesNothing) {
    const CancelCase& c = GetParam();
    TempDir dir;
    const Bytes data = make_data(kManyBlocks, true, 6);
    const Bytes gz = gzip_member(data, "notes.txt");
    write_file(dir.file("notes.gz"), gz);
    if (c.replacing) write_file(dir.file("notes.txt"), kOlder);
    long blocks;  // events calls of a whole run
    {
        // A complete run counts the events calls, because the number of the last block isn't known
        // beforehand. It uses a folder of its own so that its output doesn't take the name
        // notes.txt in the folder under test.
        TempDir elsewhere;
        write_file(elsewhere.file("notes.gz"), gz);
        RecordingSurface whole;
        ASSERT_TRUE(commands::UnpackFile(elsewhere.file("notes.gz"), whole));
        blocks = std::count(whole.calls.begin(), whole.calls.end(), "events");
        // Makes sure that 24, the middle case, really falls well inside the run and that the first
        // and last blocks are far apart.
        ASSERT_GT(blocks, 40);
    }

    RecordingSurface surface;
    // Matters only in the replacing cases; in the others the name is free and there is nothing to
    // ask.
    surface.answer = ExistingAnswer::kReplace;
    // Zero stands for the last block: if the whole run made 48 events calls, the cancel comes at
    // the 48th. Even then, with the data already handled, the command must report a cancel and
    // leave no output.
    surface.cancel_after = c.after_events > 0 ? c.after_events : blocks;
    Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(dir.file("notes.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCancelled);
    EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "events"),
              surface.cancel_after)
        << "stopped right after the block it was asked at";
    EXPECT_EQ(read_file(dir.file("notes.gz")), gz);
    if (c.replacing) {
        EXPECT_EQ(read_file(dir.file("notes.txt")), kOlder);
        // Comparing the full list of names also catches a half-written replacement left beside the
        // old file.
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"notes.gz", "notes.txt"}));
    } else {
        EXPECT_EQ(names_in(dir), std::set<std::string>{"notes.gz"});
    }
}

const CancelCase kCancelCases[] = {
    {"FirstBlock", 1, false},         {"MiddleBlock", 24, false},      {"LastBlock", 0, false},
    {"FirstBlockReplacing", 1, true}, {"LastBlockReplacing", 0, true},
};

// The label becomes the end of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Moments, UnpackCancel, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace unpack_test
