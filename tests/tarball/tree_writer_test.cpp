// The tree writer on its own: nothing it is asked to make leaves its temporary folder, whatever
// stands in the way; the folder is removed on every path out; and the next run removes the folders
// killed writers left, but never one in use, another name, or a file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "platform/path.hpp"
#include "platform/tree_writer.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TreeWriter;
using Result = platform::TreeWriter::Result;

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TreeWriter, NeverWritesThroughWhatStandsInItsWay) {
    testing_support::TempDir dir;
    fs::create_directories(dir.file("outside"));
    const std::string archive = dir.file("a.tar.gz");
    testing_support::write_file(archive, std::string("x"));
    TreeWriter writer;
    ASSERT_TRUE(writer.open(archive));
    // Links the policy would refuse, made here on purpose: the writer still never follows them.
    ASSERT_EQ(writer.make_symlink({"out"}, dir.file("outside"), nullptr), Result::kDone);
    ASSERT_EQ(writer.make_symlink({"dangling"}, dir.file("outside/new"), nullptr), Result::kDone);
    platform::File file;
    EXPECT_EQ(writer.create_file({"out", "x.txt"}, file), Result::kBlocked);
    EXPECT_EQ(writer.make_folder({"out", "d"}), Result::kBlocked);
    EXPECT_EQ(writer.create_file({"dangling"}, file), Result::kTaken);
    EXPECT_EQ(writer.make_folder({"dangling"}), Result::kTaken);
    ASSERT_EQ(writer.create_file({"f.txt"}, file), Result::kDone);
    file.close();
    EXPECT_EQ(writer.create_file({"f.txt"}, file), Result::kTaken);
    EXPECT_EQ(writer.create_file({"f.txt", "below"}, file), Result::kBlocked);
    EXPECT_EQ(writer.make_hard_link({"h"}, {"out"}), Result::kDone);  // the link itself, not /..
    EXPECT_EQ(writer.create_file({std::string(300, 'n')}, file), Result::kTooLong);
    EXPECT_TRUE(names_in(dir.file("outside")).empty());
    // A folder whose bits were set already still goes with the rest.
    ASSERT_EQ(writer.make_folder({"locked", "inner"}), Result::kDone);
    ASSERT_TRUE(writer.finish_folder({"locked", "inner"}, 0700, nullptr));
    ASSERT_TRUE(writer.finish_folder({"locked"}, 0700, nullptr));
    writer.discard();
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.tar.gz", "outside"}));
}

TEST(TreeWriter, MovesOnlyToAFreeName) {
    testing_support::TempDir dir;
    const std::string archive = dir.file("a.tar.gz");
    testing_support::write_file(archive, std::string("x"));
    fs::create_directories(dir.file("taken"));
    testing_support::write_file(dir.file("taken/mine.txt"), std::string("mine"));
    TreeWriter writer;
    ASSERT_TRUE(writer.open(archive));
    platform::File file;
    ASSERT_EQ(writer.create_file({"f.txt"}, file), Result::kDone);
    file.close();
    EXPECT_FALSE(writer.move_to({}, dir.file("taken"), 0755));
    EXPECT_EQ(writer.failure(), platform::Failure::kExists);
    EXPECT_FALSE(writer.move_to({"f.txt"}, dir.file("taken"), 0755));
    EXPECT_EQ(names_in(dir.file("taken")), (std::vector<std::string>{"mine.txt"}));
    ASSERT_TRUE(writer.move_to({}, dir.file("new"), 0750));
    EXPECT_EQ(names_in(dir.file("new")), (std::vector<std::string>{"f.txt"}));
    EXPECT_EQ(fs::status(dir.file("new")).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.tar.gz", "new", "taken"}));
}

TEST(TreeWriter, StaleFoldersGoButNotOnesInUse) {
    testing_support::TempDir dir;
    const std::string archive = dir.file("a.tar.gz");
    testing_support::write_file(archive, std::string("x"));
    const std::string start = platform::temp_name_start(archive);
    // Left by a killed writer: of our pattern, nobody holds it, with a folder inside it.
    const std::string stale = dir.file(start + "abcdefgh.tmp");
    fs::create_directories(stale + "/inner");
    testing_support::write_file(stale + "/inner/x", std::string("x"));
    // Held by a writer at work (its lock on the folder).
    const std::string held = dir.file(start + "held1234.tmp");
    fs::create_directories(held);
    const int lock = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Not ours to touch: another name, and a file of the pattern (a temporary file's business).
    fs::create_directories(dir.file(start + "toolong99.tmp"));
    testing_support::write_file(dir.file(start + "filefile.tmp"), std::string("f"));

    TreeWriter writer;
    ASSERT_TRUE(writer.open(archive));  // removes stale ones first
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(dir.file(start + "toolong99.tmp")));
    EXPECT_TRUE(fs::exists(dir.file(start + "filefile.tmp")));
    // Our own folder is held too: another run leaves it alone.
    EXPECT_EQ(platform::remove_stale_temp_folders(archive), 0);
    EXPECT_EQ(names_in(dir.path()).size(), 5u);
    ::close(lock);
    EXPECT_EQ(platform::remove_stale_temp_folders(archive), 1);
    writer.discard();
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
}

}  // namespace
