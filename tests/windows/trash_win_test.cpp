// The Recycle Bin on Windows: a file goes there and is gone from its folder; a folder or a missing
// file is refused and left alone. Under Wine the bin is Wine's own trash folder, the desktop's
// freedesktop.org trash of the user running Wine: the file is found there with its info file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/trash.hpp"
#include "tests/support/test_support.hpp"

namespace windows_test {
namespace {

using platform::TrashResult;
using testing_support::TempDir;

TEST(WinTrash, FileGoesToTheRecycleBin) {
    const std::string wine = testing_support::wine_trash();
    TempDir dir;
    const std::string name =
        "Papierkorb-\xC3\xA4-" + std::to_string(::GetCurrentProcessId()) + ".txt";
    const std::string file = dir.file(name);
    testing_support::write_file(file, std::string("restore me"));
    const platform::TrashOutcome done = platform::move_to_trash(file);
    ASSERT_EQ(done.result, TrashResult::kTrashed) << done.reason << " (Wine trash: " << wine << ")";
    EXPECT_FALSE(testing_support::file_exists(file));
    // Under Wine the bin is the Unix desktop's trash: the file is there with its info file, so
    // the Unix file manager can restore it. Real Windows keeps it in C:\$Recycle.Bin instead.
    if (!wine.empty()) {
        EXPECT_TRUE(testing_support::file_exists(wine + "/files/" + name)) << wine;
        EXPECT_TRUE(testing_support::file_exists(wine + "/info/" + name + ".trashinfo"));
    }
}

TEST(WinTrash, FolderOrMissingFileIsRefusedAndLeftAlone) {
    TempDir dir;
    EXPECT_EQ(platform::move_to_trash(dir.file("none")).result, TrashResult::kFailed);
    EXPECT_EQ(platform::move_to_trash(dir.path()).result, TrashResult::kFailed);
    EXPECT_TRUE(testing_support::file_exists(dir.path()));
}

}  // namespace
}  // namespace windows_test
