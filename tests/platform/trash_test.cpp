// The freedesktop.org trash as Zwingel does it: the home trash with its info file, a number for a
// name already taken, a top folder's trash (only a real, sticky .Trash, else .Trash-$uid), and a
// file that stays where it is when no trash can take it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "platform/trash.hpp"
#include "tests/support/test_support.hpp"

namespace {

using platform::move_to_trash;
using platform::TrashPlaces;
using platform::TrashResult;
using testing_support::TempDir;

// A home trash on another file system than the test's folder; never made, since no file of the
// test lives on that file system.
const std::string kHomeElsewhere = "/proc/zwingel-test/Trash";

std::string absolute(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    std::free(resolved);
    return result;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string uid() {
    return std::to_string(getuid());
}

TEST(Trash, HomeTrashTakesTheFileAfterItsInfo) {
    TempDir dir;
    const std::string file = dir.file("Brief an Jörg 100%.txt");
    testing_support::write_file(file, std::string("keep me"));
    const std::string path_before = absolute(file);
    const std::string home = dir.file("data/Trash");

    const platform::TrashOutcome done = move_to_trash(file, TrashPlaces{home, {}});
    ASSERT_EQ(done.result, TrashResult::kTrashed) << done.reason;
    EXPECT_EQ(done.where, home + "/files/Brief an Jörg 100%.txt");
    EXPECT_FALSE(testing_support::file_exists(file));
    const testing_support::Bytes moved = testing_support::read_file(done.where);
    EXPECT_EQ(std::string(moved.begin(), moved.end()), "keep me");
    const testing_support::Bytes info =
        testing_support::read_file(home + "/info/Brief an Jörg 100%.txt.trashinfo");
    const std::string text(info.begin(), info.end());
    const std::string encoded_name = "/Brief%20an%20J%C3%B6rg%20100%25.txt";
    EXPECT_TRUE(std::regex_match(
        text, std::regex("\\[Trash Info\\]\nPath=.*\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:"
                         "\\d\\d:\\d\\d\n")))
        << text;
    EXPECT_NE(text.find("Path=" + path_before.substr(0, path_before.rfind('/'))),
              std::string::npos);
    EXPECT_NE(text.find(encoded_name + "\n"), std::string::npos) << text;
    EXPECT_EQ(mode_of(home) & 0777, 0700u);
    EXPECT_EQ(mode_of(home + "/files") & 0777, 0700u);
}

TEST(Trash, NameAlreadyInTheTrashGetsANumber) {
    TempDir dir;
    const std::string home = dir.file("Trash");
    const std::string file = dir.file("a.txt");
    std::string places[3];
    for (int round = 0; round < 3; ++round) {
        testing_support::write_file(file, std::string(1, static_cast<char>('0' + round)));
        const platform::TrashOutcome done = move_to_trash(file, TrashPlaces{home, {}});
        ASSERT_EQ(done.result, TrashResult::kTrashed) << done.reason;
        places[round] = done.where;
    }
    EXPECT_EQ(places[0], home + "/files/a.txt");
    EXPECT_EQ(places[1], home + "/files/a.txt.2");
    EXPECT_EQ(places[2], home + "/files/a.txt.3");
    EXPECT_EQ(testing_support::read_file(places[2]).at(0), '2');
    EXPECT_TRUE(testing_support::file_exists(home + "/info/a.txt.2.trashinfo"));
}

// A file in files/ without its info file (left by another program, or a crash) keeps its name:
// the new one takes the next number with an info file of its own, and the info file that was
// made for the taken name does not stay behind.
TEST(Trash, AFileInTheTrashWithoutItsInfoKeepsItsName) {
    TempDir dir;
    const std::string home = dir.file("Trash");
    for (const std::string& folder : {home, home + "/files", home + "/info"})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    testing_support::write_file(home + "/files/a.txt", std::string("old"));
    const std::string file = dir.file("a.txt");
    testing_support::write_file(file, std::string("new"));
    const platform::TrashOutcome done = move_to_trash(file, TrashPlaces{home, {}});
    ASSERT_EQ(done.result, TrashResult::kTrashed) << done.reason;
    EXPECT_EQ(done.where, home + "/files/a.txt.2");
    EXPECT_EQ(testing_support::read_file(home + "/files/a.txt"),
              testing_support::Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(testing_support::read_file(done.where), testing_support::Bytes({'n', 'e', 'w'}));
    EXPECT_TRUE(testing_support::file_exists(home + "/info/a.txt.2.trashinfo"));
    EXPECT_FALSE(testing_support::file_exists(home + "/info/a.txt.trashinfo"));
}

TEST(Trash, StickyDotTrashOfTheTopFolderIsUsed) {
    TempDir dir;
    const std::string shared = dir.file(".Trash");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string file = dir.file("x.bin");
    testing_support::write_file(file, std::string("x"));
    const platform::TrashOutcome done =
        move_to_trash(file, TrashPlaces{kHomeElsewhere, dir.path()});
    ASSERT_EQ(done.result, TrashResult::kTrashed) << done.reason;
    EXPECT_EQ(done.where, shared + "/" + uid() + "/files/x.bin");
    EXPECT_TRUE(testing_support::file_exists(shared + "/" + uid() + "/info/x.bin.trashinfo"));
}

// A .Trash without the sticky bit, or a link to a folder that has it, is passed over for the
// user's own .Trash-$uid, which is made private.
TEST(Trash, UnsafeDotTrashIsPassedOverForTheOwnOne) {
    for (const bool as_link : {false, true}) {
        TempDir dir;
        const std::string shared = dir.file(".Trash");
        if (as_link) {
            const std::string elsewhere = dir.file("elsewhere");
            ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
            ASSERT_EQ(chmod(elsewhere.c_str(), 01777), 0);
            ASSERT_EQ(symlink(elsewhere.c_str(), shared.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        }
        const std::string file = dir.file("x.bin");
        testing_support::write_file(file, std::string("x"));
        const platform::TrashOutcome done =
            move_to_trash(file, TrashPlaces{kHomeElsewhere, dir.path()});
        ASSERT_EQ(done.result, TrashResult::kTrashed) << done.reason;
        const std::string own = dir.file(".Trash-" + uid());
        EXPECT_EQ(done.where, own + "/files/x.bin") << as_link;
        EXPECT_EQ(mode_of(own) & 0777, 0700u);
        EXPECT_FALSE(testing_support::file_exists(shared + "/" + uid())) << as_link;
    }
}

TEST(Trash, NoUsableTrashLeavesTheFileAlone) {
    TempDir dir;
    // Something that is not a folder where the own trash would go: no trash here.
    testing_support::write_file(dir.file(".Trash-" + uid()), std::string("in the way"));
    const std::string file = dir.file("keep.txt");
    testing_support::write_file(file, std::string("still here"));
    const platform::TrashOutcome done =
        move_to_trash(file, TrashPlaces{kHomeElsewhere, dir.path()});
    EXPECT_EQ(done.result, TrashResult::kNoTrash);
    EXPECT_EQ(testing_support::read_file(file).size(), 10u);
}

TEST(Trash, MissingFileOrAFolderFails) {
    TempDir dir;
    const std::string home = dir.file("Trash");
    EXPECT_EQ(move_to_trash(dir.file("none"), TrashPlaces{home, {}}).result, TrashResult::kFailed);
    const std::string folder = dir.file("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(move_to_trash(folder, TrashPlaces{home, {}}).result, TrashResult::kFailed);
    EXPECT_TRUE(testing_support::file_exists(folder));
}

TEST(Trash, InfoTextEncodesThePathAndGivesTheLocalTime) {
    const char* old_tz = std::getenv("TZ");
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(platform::trash_info_text("/a b/%ä~-_.x", 86399),
              "[Trash Info]\nPath=/a%20b/%25%C3%A4~-_.x\nDeletionDate=1970-01-01T23:59:59\n");
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
