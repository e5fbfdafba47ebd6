// The compress command's answers to the user: each answer to "the gzip file exists", a cancel at
// any block, and the reason when the source is held elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/pack.hpp"
#include "platform/file.hpp"
#include "tests/pack/gzip_check.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"

namespace pack_tests {
namespace {

using commands::ExistingAnswer;
using commands::Outcome;
using commands::Reason;
using testing_support::Bytes;
using testing_support::RecordingSurface;
using testing_support::TempDir;

// Checks how PackFile ends when the user's answer, a cancel or a blocked path decides the result.
// The PackExisting fixture puts a source and an older gzip file into a fresh temporary folder, and
// pack() sets the surface's answer before it runs the command. PackCancel reuses that fixture and
// takes the moment of the cancel as its parameter. Between them the tests compare the outcome, the
// recorded calls and the folder listing, so a leftover partial file would fail them as well.
constexpr std::size_t kManyBlocks = 3u << 20;  // 48 blocks of the command
const std::string kOlder = "the good old gzip file";

class PackExisting : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = testing_support::make_data(kManyBlocks, true, 8);
        testing_support::write_file(source_, data_);
        testing_support::write_file(source_ + ".gz", kOlder);
    }
    bool pack(ExistingAnswer answer, Outcome& outcome) {
        surface_.answer = answer;
        return commands::PackFile(source_, surface_, outcome);
    }
    TempDir dir_;
    // Must stay below dir_: members are initialised in declaration order, and this initialiser
    // already calls dir_.file().
    std::string source_ = dir_.file("report.doc");
    Bytes data_;
    RecordingSurface surface_;
};

TEST_F(PackExisting, IsAskedWithTheNameKeepBothWouldUse) {
    Outcome outcome;
    ASSERT_TRUE(pack(ExistingAnswer::kReplace, outcome));
    // The question is the third call, after the status text and the bar maximum. With " (1)" still
    // free, that is the name offered.
    EXPECT_EQ(surface_.calls[2], "ask " + source_ + ".gz -> " + dir_.file("report.doc (1).gz"));
    EXPECT_TRUE(read_with_zlib(testing_support::read_file(source_ + ".gz")).data == data_);
    EXPECT_EQ(folder_entries(dir_.path()),
              (std::vector<std::string>{"report.doc", "report.doc.gz"}));
}

// Both report.doc.gz and number 1 are taken, so the search has to go on to 2 and leave the two
// older files untouched.
TEST_F(PackExisting, KeepBothTakesTheFirstFreeNumber) {
    testing_support::write_file(dir_.file("report.doc (1).gz"), kOlder);
    Outcome outcome;
    ASSERT_TRUE(pack(ExistingAnswer::kKeepBoth, outcome));
    EXPECT_EQ(outcome.output, dir_.file("report.doc (2).gz"));
    const ZlibView made = read_with_zlib(testing_support::read_file(outcome.output));
    EXPECT_TRUE(made.data == data_);
    EXPECT_EQ(made.name, "report.doc") << "the header names the source, not the numbered file";
    EXPECT_EQ(read_text(source_ + ".gz"), kOlder);
    EXPECT_EQ(read_text(dir_.file("report.doc (1).gz")), kOlder);
}

TEST_F(PackExisting, CancelLeavesTheOldGzipFile) {
    Outcome outcome;
    EXPECT_FALSE(pack(ExistingAnswer::kCancel, outcome));
    // Declining the question gives kOutputExists; kCancelled is the reason for a cancel during the
    // run.
    EXPECT_EQ(outcome.reason, Reason::kOutputExists);
    EXPECT_EQ(read_text(source_ + ".gz"), kOlder);
    EXPECT_EQ(folder_entries(dir_.path()),
              (std::vector<std::string>{"report.doc", "report.doc.gz"}));
}

class PackCancel : public PackExisting, public ::testing::WithParamInterface<long> {};

TEST_P(PackCancel, LeavesNoGzipFileAndKeepsTheOldOne) {
    // Counted in a separate folder so that the measuring run leaves no gzip file beside source_.
    // 48 full blocks plus the closing read of 0 bytes should give 49 events calls, and the check
    // for more than 40 keeps parameter 24 well inside the run.
    long blocks;  // events calls of a whole run
    {
        TempDir elsewhere;
        testing_support::write_file(elsewhere.file("report.doc"), data_);
        RecordingSurface whole;
        ASSERT_TRUE(commands::PackFile(elsewhere.file("report.doc"), whole));
        blocks = std::count(whole.calls.begin(), whole.calls.end(), "events");
        ASSERT_GT(blocks, 40);
    }
    surface_.cancel_after = GetParam() > 0 ? GetParam() : blocks;
    Outcome outcome;
    EXPECT_FALSE(pack(ExistingAnswer::kReplace, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCancelled);
    // The counts match only if the command stops at the cancelled call and serves no further
    // events.
    EXPECT_EQ(std::count(surface_.calls.begin(), surface_.calls.end(), "events"),
              surface_.cancel_after);
    EXPECT_EQ(read_text(source_ + ".gz"), kOlder);
    EXPECT_TRUE(testing_support::read_file(source_) == data_);
    EXPECT_EQ(folder_entries(dir_.path()),
              (std::vector<std::string>{"report.doc", "report.doc.gz"}));
}

// 0 stands for the last block's events.
INSTANTIATE_TEST_SUITE_P(Moments, PackCancel, ::testing::Values(1, 24, 0), [](const auto& info) {
    // Test names must be unique within the suite. Values other than 0 and 1 become "MiddleBlock",
    // so a fourth value needs a name of its own here.
    return info.param == 1   ? std::string("FirstBlock")
           : info.param == 0 ? std::string("LastBlock")
                             : std::string("MiddleBlock");
});

// The holder is in this same process, so a second open has to conflict there too. The failure
// comes before the status text, hence the empty call list.
TEST(PackReasons, ASourceHeldByAnotherProgramIsInUse) {
    TempDir dir;
    testing_support::write_file(dir.file("a.txt"), std::string("x"));
    platform::File held = platform::open_existing(dir.file("a.txt"), platform::kAccessRead);
    ASSERT_TRUE(held);
    RecordingSurface surface;
    Outcome outcome;
    EXPECT_FALSE(commands::PackFile(dir.file("a.txt"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kInUse);
    EXPECT_TRUE(surface.calls.empty());
}

// Even with kReplace as the prepared answer, a folder at the output path ends in kOutputExists,
// and the folder stays in place.
TEST(PackReasons, AFolderWhereTheGzipFileGoesCannotBeReplaced) {
    TempDir dir;
    testing_support::write_file(dir.file("a.txt"), std::string("x"));
    std::filesystem::create_directory(dir.file("a.txt.gz"));
    RecordingSurface surface;
    surface.answer = ExistingAnswer::kReplace;
    Outcome outcome;
    EXPECT_FALSE(commands::PackFile(dir.file("a.txt"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kOutputExists);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a.txt.gz")));
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.gz"}));
}

}  // namespace
}  // namespace pack_tests
