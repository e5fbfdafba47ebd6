// The tree writer on Windows: entries made under the held temporary folder (also past 260
// characters), names compared without regard to case, nothing made through a file, the move to a
// free name only, the held folder kept from other runs, stale ones removed, everything removed on
// discard (read-only files too).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/path.hpp"
#include "platform/tree_writer.hpp"
#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TreeWriter;
using Result = platform::TreeWriter::Result;

std::size_t count_in(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::fs_path(folder))) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(TreeWriterWin, MakesTheTreeInsideAndRemovesIt) {
    testing_support::TempDir dir;
    const std::string archive = dir.file("a.tar.gz");
    testing_support::write_file(archive, std::string("x"));
    TreeWriter writer;
    ASSERT_TRUE(writer.open(archive));
    EXPECT_TRUE(writer.case_blind());
    // A path far past 260 characters.
    platform::PathParts deep;
    for (int i = 0; i < 6; ++i) deep.push_back(std::string(60, static_cast<char>('a' + i)));
    deep.push_back("file.txt");
    platform::File file;
    ASSERT_EQ(writer.create_file(deep, file), Result::kDone);
    ASSERT_TRUE(TreeWriter::write_at(file, "data", 4, 1000));
    ASSERT_TRUE(TreeWriter::set_length(file, 5000));
    ASSERT_TRUE(platform::set_permissions(file, 0444));  // read-only: the owner may not write
    ASSERT_TRUE(TreeWriter::flush_file(file));
    file.close();
    EXPECT_EQ(writer.create_file({"F.txt"}, file), Result::kDone);
    file.close();
    EXPECT_EQ(writer.create_file({"f.TXT"}, file), Result::kTaken);
    EXPECT_EQ(writer.make_folder({"F.txt", "below"}), Result::kBlocked);
    EXPECT_EQ(writer.make_hard_link({"again.txt"}, {"F.txt"}), Result::kDone);
    EXPECT_EQ(writer.make_symlink({"link"}, "F.txt", nullptr), Result::kBlocked);
    const platform::FileTime time{1'000'000'000, 0};
    EXPECT_TRUE(writer.finish_folder({deep[0]}, 0755, &time));
    writer.discard();
    EXPECT_EQ(count_in(dir.path()), 1u);
}

TEST(TreeWriterWin, MovesOnlyToAFreeNameAndHoldsItsFolder) {
    testing_support::TempDir dir;
    const std::string archive = dir.file("a.tar.gz");
    testing_support::write_file(archive, std::string("x"));
    fs::create_directories(testing_support::fs_path(dir.file("taken")));
    const std::string stale = dir.file(platform::temp_name_start(archive) + "abcdefgh.tmp");
    fs::create_directories(testing_support::fs_path(stale + "/inner"));
    TreeWriter writer;
    ASSERT_TRUE(writer.open(archive));
    EXPECT_FALSE(fs::exists(testing_support::fs_path(stale)));  // left by a killed run: removed
    platform::File file;
    ASSERT_EQ(writer.create_file({"f.txt"}, file), Result::kDone);
    file.close();
    // Another run leaves the folder of one at work alone, and everything in it.
    EXPECT_EQ(platform::remove_stale_temp_folders(archive), 0);
    EXPECT_TRUE(writer.occupied({"f.txt"}));
    EXPECT_FALSE(writer.move_to({}, dir.file("taken"), 0755));
    EXPECT_EQ(writer.failure(), platform::Failure::kExists);
    EXPECT_EQ(count_in(dir.file("taken")), 0u);
    ASSERT_TRUE(writer.move_to({}, dir.file("new"), 0755));
    EXPECT_TRUE(fs::exists(testing_support::fs_path(dir.file("new/f.txt"))));
    EXPECT_EQ(count_in(dir.path()), 3u);  // the archive, taken, new
}

}  // namespace
