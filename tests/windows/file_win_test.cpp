// The Windows file layer on its own: UTF-8 paths in any script and past 260 characters, sharing
// against other handles, exclusive creation, the failure kinds, times and the read-only
// attribute.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/cpus.hpp"
#include "platform/file.hpp"
#include "tests/support/test_support.hpp"
#include "tests/windows/win_helpers.hpp"

namespace windows_test {
namespace {

using platform::Failure;
using testing_support::Bytes;
using testing_support::fs_path;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Takes one file through its whole life by name: create, write, seek, read, close, move over
// another file, delete. Each step has to cope with the long non-ASCII path. The folders are made
// first, since creating the file needs its parent to be there.
TEST(WinFile, UnicodeNamesAndPathsPastTheOldLimit) {
    TempDir dir;
    std::string folder = dir.path();
    // size() counts UTF-8 bytes. One round adds 45 bytes but only 40 UTF-16 units, so a 40-byte
    // ASCII start takes six rounds to 310 bytes, which is 280 units and still past 260.
    while (folder.size() < 300)
        folder += "/\xC3\x84rger-\xE4\xB8\xAD\xE6\x96\x87-" + std::string(30, 'z');
    std::filesystem::create_directories(fs_path(folder));
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; joined up, \x9Fe would be read as a single escape.
    const std::string path = folder +
                             "/Gr\xC3\xBC\xC3\x9F"
                             "e \xCE\xB1\xCE\xB2.txt";

    platform::File file = platform::create_new(path);
    ASSERT_TRUE(file) << static_cast<int>(platform::last_failure());
    const Bytes data = testing_support::make_data(100000, true);
    EXPECT_EQ(platform::write(file, data.data(), static_cast<std::int64_t>(data.size())),
              static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(platform::size(file), static_cast<std::int64_t>(data.size()));
    // The write left the position at the end of the data, so without going back the read would
    // find nothing. Reading through the same handle also shows that create_new opens for both
    // directions.
    EXPECT_EQ(platform::seek(file, 0, platform::Origin::Begin), 0);
    Bytes back(data.size());
    EXPECT_EQ(platform::read(file, back.data(), static_cast<std::int64_t>(back.size())),
              static_cast<std::int64_t>(back.size()));
    EXPECT_EQ(back, data);
    // Closed before the path is opened again and renamed, so that those steps do not depend on how
    // this handle shares the file.
    EXPECT_EQ(file.close(), 0);
    EXPECT_TRUE(platform::exists(path));
    EXPECT_TRUE(platform::occupied(path));
    EXPECT_EQ(read_file(path), data);

    // The target already exists with other content, so the move has to replace it; afterwards the
    // old name must be free and the new one hold the data.
    const std::string moved = folder + "/\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt";
    write_file(moved, "old");
    EXPECT_TRUE(platform::rename_over(path, moved));
    EXPECT_EQ(read_file(moved), data);
    EXPECT_FALSE(platform::occupied(path));
    EXPECT_TRUE(platform::remove_file(moved));
    EXPECT_FALSE(platform::occupied(moved));
}

// Another program holds the file open for writing: our open is refused with "in use", and while
// we hold a source nobody else may open it for writing.
TEST(WinFile, SharingWithOtherHandles) {
    TempDir dir;
    const std::string path = dir.file("held.txt");
    write_file(path, "data");
    {
        // This handle shares both reading and writing, so the refusal below can only come from our
        // own open not putting up with a writer.
        Handle writer = open_other(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer.valid());
        // Clears what an earlier call may have left, so that the kind read below belongs to this
        // open.
        platform::clear_failure();
        EXPECT_FALSE(platform::open_existing(path, platform::kAccessRead));
        EXPECT_EQ(platform::last_failure(), Failure::kInUse);
    }
    // The writer was closed at the end of the block above; the same open that failed there now
    // succeeds.
    platform::File ours = platform::open_existing(path, platform::kAccessRead);
    ASSERT_TRUE(ours);
    // Now the roles are swapped: the other side again shares everything, so it is our handle that
    // keeps it out.
    Handle other = open_other(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_FALSE(other.valid());
    EXPECT_EQ(other.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Read sharing is allowed only where the mode says so.
    ours.close();
    platform::File shared = platform::open_existing(path, platform::kShareDenyWrite);
    ASSERT_TRUE(shared);
    // The temporary handle closes at the end of this statement and cannot affect the next one. It
    // shares reading only, so its success also shows that our handle holds no write access.
    EXPECT_TRUE(open_other(path, GENERIC_READ, FILE_SHARE_READ).valid());
    EXPECT_FALSE(open_other(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).valid());
}

TEST(WinFile, CreateNewNeverUsesAnExistingName) {
    TempDir dir;
    write_file(dir.file("file"), "keep");
    std::filesystem::create_directory(fs_path(dir.file("folder")));
    // A folder in the way must give the same kind as a file, so callers need not tell the two
    // apart.
    for (const char* name : {"file", "folder"}) {
        platform::clear_failure();
        EXPECT_FALSE(platform::create_new(dir.file(name))) << name;
        EXPECT_EQ(platform::last_failure(), Failure::kExists) << name;
    }
    // The content is compared too: a create that truncated the file before failing would show up
    // here.
    EXPECT_EQ(read_file(dir.file("file")), (Bytes{'k', 'e', 'e', 'p'}));
}

// One row of the table below: a name to open and the failure kind it must give.
struct FailureCase {
    const char* label;
    const char* name;  // under the scratch folder; "\\\\.\\..." names a device as it is
    Failure expected;
};

// A missing file and a missing folder are different Windows errors but must give one kind. The
// device names go through dir.file() like the others, so they are the last part of a path.
const FailureCase kOpenFailures[] = {
    {"Missing", "missing.txt", Failure::kNotFound},
    {"MissingFolder", "nowhere/missing.txt", Failure::kNotFound},
    {"Folder", "folder", Failure::kNotAFile},
    {"ConsoleDevice", "CON", Failure::kNotAFile},
    {"NullDevice", "NUL", Failure::kNotAFile},
};

class WinOpenFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WinOpenFailure, ReportsTheKind) {
    TempDir dir;
    // Only the "Folder" row opens this; the others run with it beside them.
    std::filesystem::create_directory(fs_path(dir.file("folder")));
    platform::clear_failure();
    EXPECT_FALSE(platform::open_existing(dir.file(GetParam().name), platform::kAccessRead));
    EXPECT_EQ(platform::last_failure(), GetParam().expected);
}

// The label ends the test's name, as in Kinds/WinOpenFailure.ReportsTheKind/Missing. GoogleTest
// wants these unique and without dots or slashes, so the file name itself would not do.
INSTANTIATE_TEST_SUITE_P(Kinds, WinOpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WinFile, TimesAndReadOnlyAttributeRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("t.txt");
    platform::File file = platform::create_new(path);
    ASSERT_TRUE(file);
    // 100 ns is what Windows keeps: the nanoseconds below that are cut, the rest is exact.
    const platform::FileTime when{1'234'567'890, 123'456'789};
    // Time and permissions are both set through the open handle, and read back through it.
    ASSERT_TRUE(platform::set_modified(file, when));
    ASSERT_TRUE(platform::set_permissions(file, 0444));
    platform::FileInfo info;
    ASSERT_TRUE(platform::info(file, info));
    EXPECT_EQ(info.modified.seconds, when.seconds);
    // 123'456'789 ns is 1'234'567 whole steps of 100 ns, which gives 123'456'700.
    EXPECT_EQ(info.modified.nanoseconds, 123'456'700);
    EXPECT_EQ(info.permissions, 0444u);
    // Asked of Windows by path as well, so that set_permissions and info cannot merely agree with
    // each other.
    EXPECT_TRUE(attributes(path) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(platform::set_permissions(file, 0644));
    EXPECT_FALSE(attributes(path) & FILE_ATTRIBUTE_READONLY);
    // Before 1970 too.
    ASSERT_TRUE(platform::set_modified(file, {-86'400, 500'000'000}));
    ASSERT_TRUE(platform::info(file, info));
    // The nanoseconds count forward from the second, also before 1970: this is 86'399.5 s before
    // the epoch. Rounding towards zero would give -86'399 and a negative remainder instead.
    EXPECT_EQ(info.modified.seconds, -86'400);
    EXPECT_EQ(info.modified.nanoseconds, 500'000'000);
}

TEST(WinFile, ReadOnlyFileCanStillBeRemovedByUs) {
    TempDir dir;
    const std::string path = dir.file("ro.txt");
    write_file(path, "x");
    // DeleteFileW by itself refuses a file with this attribute, so remove_file has to get past it.
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(platform::remove_file(path));
    EXPECT_FALSE(platform::occupied(path));
}

// A file being written lets in its owner alone; once done it takes its folder's rules where the
// permissions say others may get in, and stays private where they do not.
TEST(WinFile, NewFilesArePrivateUntilOpenedUp) {
    TempDir dir;
    if (!access_lists_kept(dir.path())) GTEST_SKIP() << "access lists are not kept here (Wine)";
    for (std::uint32_t permissions : {0644u, 0600u}) {
        // The number is written in decimal, so 0644 gives "p420" and 0600 gives "p384": two files,
        // each created afresh.
        const std::string path = dir.file("p" + std::to_string(permissions));
        platform::File file = platform::create_new(path);
        ASSERT_TRUE(file);
        DWORD entries = 0;
        EXPECT_TRUE(own_access_list(path, &entries));
        EXPECT_EQ(entries, 1u);
        platform::FileInfo info;
        ASSERT_TRUE(platform::info(file, info));
        EXPECT_EQ(info.permissions, 0600u);
        ASSERT_TRUE(platform::set_permissions(file, permissions));
        ASSERT_TRUE(platform::info(file, info));
        // With the folder's rules in force 0644 reads back as 0666, not as the value that was set;
        // 0600 reads back unchanged.
        EXPECT_EQ(info.permissions, permissions == 0644u ? 0666u : 0600u);
        EXPECT_EQ(own_access_list(path), permissions == 0600u);
    }
}

// The real count depends on the machine, so only the lower bound can be checked.
TEST(WinFile, UsableCpusIsAtLeastOne) {
    EXPECT_GE(platform::usable_cpus(), 1u);
}

// A move to a new name fails on any name already there, and leaves both as they were.
TEST(WinFile, RenameNewNeverReplacesAnything) {
    TempDir dir;
    write_file(dir.file("datei"), "alt");
    std::filesystem::create_directory(fs_path(dir.file("ordner")));
    write_file(dir.file("neu"), "neu");
    for (const char* name : {"datei", "ordner"}) {
        platform::clear_failure();
        EXPECT_FALSE(platform::rename_new(dir.file("neu"), dir.file(name))) << name;
        EXPECT_EQ(platform::last_failure(), Failure::kExists) << name;
    }
    EXPECT_EQ(read_file(dir.file("datei")), (Bytes{'a', 'l', 't'}));
    EXPECT_TRUE(platform::rename_new(dir.file("neu"), dir.file("frei")));
    EXPECT_EQ(read_file(dir.file("frei")), (Bytes{'n', 'e', 'u'}));
    EXPECT_FALSE(platform::occupied(dir.file("neu")));
}

// A temporary that its writer still holds (unshared) stays, one nobody holds goes, and nothing
// that only looks alike is touched.
TEST(WinFile, StaleTemporariesOfThatNameAloneAreRemoved) {
    TempDir dir;
    const std::string target = dir.file("daten.txt");
    std::string held_path;
    platform::File held = platform::create_temp_beside(target, held_path);
    ASSERT_TRUE(held);
    // Left by a run the system could not clean up after (a power loss): nobody holds it.
    const std::string stale_path = dir.file(".daten.txt.k1lled00.tmp");
    write_file(stale_path, "x");
    // Killed after it took a read-only source's attribute.
    const std::string read_only = dir.file(".daten.txt.readonly.tmp");
    write_file(read_only, "x");
    ASSERT_TRUE(::SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    // The same, but still held by its writer: neither removed nor changed.
    const std::string held_read_only = dir.file(".daten.txt.heldrdon.tmp");
    write_file(held_read_only, "x");
    ASSERT_TRUE(::SetFileAttributesW(wide(held_read_only).c_str(), FILE_ATTRIBUTE_READONLY));
    Handle holder = open_other(held_read_only, GENERIC_READ, 0);
    ASSERT_TRUE(holder.valid());
    const char* lookalikes[] = {".daten.txt.abcdefg.tmp",   ".daten.txt.abcdefghi.tmp",
                                ".daten.txt.abcd-fgh.tmp",  "daten.txt.abcdefgh.tmp",
                                ".andere.txt.abcdefgh.tmp", ".daten.txt.gz.abcdefgh.tmp"};
    for (const char* name : lookalikes) write_file(dir.file(name), "x");
    std::filesystem::create_directory(fs_path(dir.file(".daten.txt.ordner00.tmp")));

    EXPECT_EQ(platform::remove_stale_temps(target), 2);
    EXPECT_FALSE(platform::occupied(stale_path));
    EXPECT_FALSE(platform::occupied(read_only));
    EXPECT_TRUE(attributes(held_read_only) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(platform::occupied(held_path));
    for (const char* name : lookalikes) EXPECT_TRUE(platform::occupied(dir.file(name))) << name;
    EXPECT_TRUE(platform::occupied(dir.file(".daten.txt.ordner00.tmp")));

    // A temporary its writer lets go of without keeping it is gone with its handle: however the
    // writer's process ends, nothing is left for the next run.
    held.close();
    EXPECT_FALSE(platform::occupied(held_path));
    EXPECT_EQ(platform::remove_stale_temps(target), 0);
}

// One that is kept stays when its handle closes, to be moved to its name.
TEST(WinFile, AKeptTemporaryOutlivesItsHandle) {
    TempDir dir;
    std::string temp_path;
    platform::File temp = platform::create_temp_beside(dir.file("daten.txt"), temp_path);
    ASSERT_TRUE(temp);
    ASSERT_EQ(platform::write(temp, "abc", 3), 3);
    ASSERT_TRUE(platform::keep_temp(temp));
    ASSERT_EQ(temp.close(), 0);
    EXPECT_EQ(read_file(temp_path), (Bytes{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace windows_test
