/*
 * Runs the platform file layer against the real file system: reading and seeking, locks between
 * opens, creation, temporaries, renames and metadata. Each test builds its paths inside a TempDir
 * of its own, so names such as "ziel" and "datei" recur without clashing. A File tests true while
 * it holds an open file and closes it when destroyed, which the tests lean on: an open written
 * inside an EXPECT is closed again by the end of that statement, and a block gives up its lock at
 * the brace.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file.hpp"
#include "tests/support/test_support.hpp"

namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(FileLayer, ReadWriteSeekAndEnd) {
    TempDir dir;
    const std::string path = dir.file("a.bin");
    platform::File file = platform::create(path);
    ASSERT_TRUE(file);
    // Offset 6 is the 'w'. The read asks for 16 bytes and gets the 4 that are left; the zeroed
    // buffer ends the text for the comparison.
    EXPECT_EQ(platform::write(file, "hallo welt", 10), 10);
    EXPECT_EQ(platform::seek(file, 6, platform::Origin::Begin), 6);
    char buffer[16] = {};
    EXPECT_EQ(platform::read(file, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "welt");
    EXPECT_EQ(platform::read(file, buffer, sizeof buffer), 0) << "end of file";
    EXPECT_EQ(platform::seek(file, -4, platform::Origin::Current), 6);
    EXPECT_EQ(platform::seek(file, 0, platform::Origin::End), 10);
    EXPECT_EQ(platform::size(file), 10);
    EXPECT_EQ(file.close(), 0);
    EXPECT_FALSE(file);
    EXPECT_EQ(platform::read(file, buffer, 1), -1) << "closed handle";
}

TEST(FileLayer, SeeksPast4GiB) {
    TempDir dir;
    platform::File file = platform::create(dir.file("sparse.bin"));
    // This is 4294967313, which cut to 32 bits would be 17: the byte would land near the start and
    // the end would be at 18.
    const std::int64_t far = (std::int64_t{1} << 32) + 17;
    ASSERT_EQ(platform::seek(file, far, platform::Origin::Begin), far);
    ASSERT_EQ(platform::write(file, "x", 1), 1);
    EXPECT_EQ(platform::seek(file, 0, platform::Origin::End), far + 1);
}

TEST(FileLayer, CreateTruncatesButNotAFileHeldElsewhere) {
    TempDir dir;
    const std::string path = dir.file("b.txt");
    write_file(path, std::string("inhalt"));
    {
        platform::File held = platform::open_existing(path, platform::kAccessRead);
        ASSERT_TRUE(held);
        // The open above names no sharing, so it excludes others although it only reads. create
        // has to meet that lock before it cuts the file, or the six bytes would be lost.
        EXPECT_FALSE(platform::create(path));
        EXPECT_EQ(read_file(path).size(), 6u) << "nothing truncated while held";
    }
    EXPECT_TRUE(platform::create(path));
    EXPECT_EQ(read_file(path).size(), 0u);
}

TEST(FileLayer, UnsharedOpenKeepsOutEveryOtherOpen) {
    TempDir dir;
    const std::string path = dir.file("c.txt");
    write_file(path, std::string("x"));
    platform::File first = platform::open_existing(path, platform::kAccessRead);
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::open_existing(path, platform::kAccessRead));
    EXPECT_FALSE(platform::open_existing(path, platform::kAccessRead | platform::kShareDenyWrite));
    EXPECT_TRUE(platform::open_existing(path, platform::kAccessRead | platform::kShareDenyNone))
        << "an open that asks for no lock is not stopped: the lock is advisory";

    // Another process is kept out just the same.
    const pid_t child = ::fork();
    // _exit leaves the child without running destructors, so its copy of the TempDir cannot delete
    // the folder the parent is still using. Status 0 stands for a refused open.
    if (child == 0) _exit(platform::open_existing(path, platform::kAccessRead) ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.close();
    EXPECT_TRUE(platform::open_existing(path, platform::kAccessRead));
}

TEST(FileLayer, ReadersThatLetOthersReadShareTheFile) {
    TempDir dir;
    const std::string path = dir.file("d.txt");
    write_file(path, std::string("x"));
    const int shared_read = platform::kAccessRead | platform::kShareDenyWrite;
    platform::File a = platform::open_existing(path, shared_read);
    platform::File b = platform::open_existing(path, shared_read);
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(platform::open_existing(path, platform::kAccessReadWrite));
}

TEST(FileLayer, OpenExistingTakesOnlyRegularFiles) {
    TempDir dir;
    EXPECT_FALSE(platform::open_existing(dir.file("fehlt"), 0));
    EXPECT_FALSE(platform::open_existing(dir.path(), 0)) << "a folder";
    const std::string fifo = dir.file("rohr");
    // A plain read-only open of a pipe with no writer waits for one, so a layer that did not guard
    // against it would hang this test, not merely fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::open_existing(fifo, 0)) << "a pipe, without blocking";
}

TEST(FileLayer, CreateNewRefusesAnythingAtThePath) {
    TempDir dir;
    write_file(dir.file("datei"), std::string("alt"));
    ::mkdir(dir.file("ordner").c_str(), 0700);
    ::symlink(dir.file("ziel-fehlt").c_str(), dir.file("haengt").c_str());
    ::symlink(dir.file("datei").c_str(), dir.file("zeigt").c_str());
    // A file, a folder, a dangling link and a link to a file: a name counts as taken whatever it
    // leads to. Following "haengt" would create its missing target.
    for (const char* name : {"datei", "ordner", "haengt", "zeigt"}) {
        EXPECT_FALSE(platform::create_new(dir.file(name))) << name;
    }
    EXPECT_FALSE(testing_support::file_exists(dir.file("ziel-fehlt")))
        << "nothing made through a link";
    EXPECT_EQ(read_file(dir.file("datei")).size(), 3u);
    EXPECT_TRUE(platform::create_new(dir.file("neu")));
}

TEST(FileLayer, ExistsCountsFilesNotFolders) {
    TempDir dir;
    write_file(dir.file("datei"), std::string("x"));
    ::symlink(dir.file("fehlt").c_str(), dir.file("haengt").c_str());
    EXPECT_TRUE(platform::exists(dir.file("datei")));
    EXPECT_FALSE(platform::exists(dir.path()));
    EXPECT_FALSE(platform::exists(dir.file("fehlt")));
    EXPECT_FALSE(platform::exists(dir.file("haengt")));
    // exists follows the link and finds no file, while occupied asks whether the name itself is
    // taken, so a dangling link and a folder count here.
    EXPECT_TRUE(platform::occupied(dir.file("haengt")));
    EXPECT_TRUE(platform::occupied(dir.path()));
}

TEST(FileLayer, TemporaryBesideThenRenameOver) {
    TempDir dir;
    const std::string target = dir.file("ziel.gz");
    write_file(target, std::string("alt"));
    std::string temp;
    platform::File file = platform::create_temp_beside(target, temp);
    ASSERT_TRUE(file);
    // The folder matters because a rename cannot cross file systems.
    EXPECT_EQ(temp.rfind(dir.path() + "/", 0), 0u) << "in the same folder: " << temp;
    EXPECT_NE(temp, target);
    ASSERT_EQ(platform::write(file, "neu", 3), 3);
    // Syncing before the rename puts the contents on disk before the target's name leads to them;
    // otherwise a crash could leave that name with missing data.
    EXPECT_EQ(platform::sync(file), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_TRUE(platform::rename_over(temp, target));
    EXPECT_EQ(read_file(target), (testing_support::Bytes{'n', 'e', 'u'}));
    EXPECT_FALSE(testing_support::file_exists(temp));
    EXPECT_TRUE(platform::remove_file(target));
    EXPECT_FALSE(platform::remove_file(target));
}

// New files are private whatever the umask; the final permissions and time come on request, and
// set-id or sticky bits never do.
TEST(FileLayer, NewFilesArePrivateAndTakePermissionsAndTimeLater) {
    TempDir dir;
    // With an umask of 0 nothing is masked away, so the 0600 seen below must come from the calls
    // themselves. The umask belongs to the whole process, so it is put back before an ASSERT can
    // leave the test early.
    const mode_t old_umask = ::umask(0);
    platform::File made = platform::create_new(dir.file("neu"));
    std::string temp;
    // 255 bytes is the usual limit for one name, so the extra characters of a temporary name
    // cannot simply be added to it; the name has to be shortened.
    platform::File beside = platform::create_temp_beside(dir.file(std::string(255, 'x')), temp);
    ::umask(old_umask);
    ASSERT_TRUE(made);
    ASSERT_TRUE(beside) << "a temporary beside the longest name still fits";
    EXPECT_LE(temp.size() - dir.path().size() - 1, 255u);

    platform::FileInfo info;
    ASSERT_TRUE(platform::info(made, info));
    EXPECT_EQ(info.permissions, 0600u);
    ASSERT_TRUE(platform::info(beside, info));
    EXPECT_EQ(info.permissions, 0600u);

    // 06755 is 04000 (set-user-id) and 02000 (set-group-id) on top of 0755; the call succeeds and
    // drops the upper two.
    EXPECT_TRUE(platform::set_permissions(made, 06755));
    // Negative seconds are a time before 1970. Nanoseconds end at 999,999,999, so the next call is
    // refused, and the checks further down show it left this time in place.
    EXPECT_TRUE(platform::set_modified(made, {-12'345, 678}));
    EXPECT_FALSE(platform::set_modified(made, {0, 1'000'000'000}));
    ASSERT_TRUE(platform::info(made, info));
    EXPECT_EQ(info.permissions, 0755u);
    EXPECT_EQ(info.modified.seconds, -12'345);
    EXPECT_EQ(info.modified.nanoseconds, 678);
    // Asks the system directly, because info could hide the upper bits from what it reports; the
    // mask 07777 keeps them in view.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("neu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "no set-id or sticky bits";

    platform::File none;
    EXPECT_FALSE(platform::info(none, info));
    EXPECT_FALSE(platform::set_permissions(none, 0600));
}

TEST(FileLayer, WriteThatPassesTheSizeLimitFallsShort) {
    TempDir dir;
    platform::File file = platform::create(dir.file("voll.bin"));
    const std::string data(10000, 'z');
    testing_support::FileSizeLimit limit(4096);
    // The write crosses the limit part way and reports the bytes that went in. The next one starts
    // at the limit, has no room for a single byte and fails.
    EXPECT_EQ(platform::write(file, data.data(), 10000), 4096) << "what fitted";
    EXPECT_EQ(platform::write(file, data.data(), 10), -1) << "nothing fits any more";
}

TEST(FileLayer, MovedHandleClosesOnce) {
    TempDir dir;
    const int before = testing_support::open_descriptor_count();
    {
        platform::File a = platform::create(dir.file("m"));
        // Moving must empty the source, or both destructors would close the same descriptor
        // number, which may by then belong to another file.
        platform::File b = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        a = std::move(b);
        EXPECT_TRUE(a);
    }
    EXPECT_EQ(testing_support::open_descriptor_count(), before);
}

// A move to a new name never replaces: not a file, a folder, a link or a dangling link, and the
// file moved stays where it was.
TEST(FileLayer, RenameNewNeverReplacesAnything) {
    TempDir dir;
    write_file(dir.file("datei"), std::string("alt"));
    write_file(dir.file("ziel"), std::string("ziel"));
    ::mkdir(dir.file("ordner").c_str(), 0700);
    ::symlink(dir.file("ziel-fehlt").c_str(), dir.file("haengt").c_str());
    ::symlink(dir.file("ziel").c_str(), dir.file("zeigt").c_str());
    write_file(dir.file("neu"), std::string("neu"));
    for (const char* name : {"datei", "ordner", "haengt", "zeigt"}) {
        // Without this, a kExists left by the previous name would satisfy the check even if this
        // rename failed for another reason.
        platform::clear_failure();
        EXPECT_FALSE(platform::rename_new(dir.file("neu"), dir.file(name))) << name;
        EXPECT_EQ(platform::last_failure(), platform::Failure::kExists) << name;
    }
    EXPECT_EQ(read_file(dir.file("datei")), (testing_support::Bytes{'a', 'l', 't'}));
    EXPECT_EQ(read_file(dir.file("ziel")).size(), 4u);
    EXPECT_FALSE(testing_support::file_exists(dir.file("ziel-fehlt")));
    EXPECT_EQ(read_file(dir.file("neu")), (testing_support::Bytes{'n', 'e', 'u'}));

    EXPECT_TRUE(platform::rename_new(dir.file("neu"), dir.file("frei")));
    EXPECT_EQ(read_file(dir.file("frei")), (testing_support::Bytes{'n', 'e', 'u'}));
    EXPECT_FALSE(testing_support::file_exists(dir.file("neu")));
}

// Only unheld files of exactly the temporary pattern of that one name go; a temporary still held
// (here by another open of this process, which a lock tells apart just as it does another
// process) stays, and so does everything that merely looks alike.
TEST(FileLayer, StaleTemporariesOfThatNameAloneAreRemoved) {
    TempDir dir;
    const std::string target = dir.file("daten.txt");
    std::string held_path;
    platform::File held = platform::create_temp_beside(target, held_path);
    ASSERT_TRUE(held);
    std::string stale_path;
    ASSERT_TRUE(platform::create_temp_beside(target, stale_path));  // closed at once: stale
    // The real pattern is a dot, the target's name, a dot, eight characters and ".tmp". These miss
    // it by length (seven, nine), by capitals or a hyphen, by the missing dot in front, by an
    // added "~", or by belonging to another name.
    const char* lookalikes[] = {
        ".daten.txt.abcdefg.tmp",   ".daten.txt.abcdefghi.tmp", ".daten.txt.ABCDEFGH.tmp",
        ".daten.txt.abcd-fgh.tmp",  "daten.txt.abcdefgh.tmp",   ".daten.txt.abcdefgh.tmp~",
        ".daten.txtx.abcdefgh.tmp", ".andere.txt.abcdefgh.tmp", ".daten.txt.gz.abcdefgh.tmp",
    };
    for (const char* name : lookalikes) write_file(dir.file(name), std::string("x"));
    ::mkdir(dir.file(".daten.txt.ordner00.tmp").c_str(), 0700);
    write_file(dir.file("ziel"), std::string("ziel"));
    ::symlink(dir.file("ziel").c_str(), dir.file(".daten.txt.link0000.tmp").c_str());

    // The one removed is the closed temporary. The folder and the link have names of the right
    // length and shape but are not regular files, and the link's target must survive too.
    EXPECT_EQ(platform::remove_stale_temps(target), 1);
    EXPECT_FALSE(testing_support::file_exists(stale_path));
    EXPECT_TRUE(testing_support::file_exists(held_path));
    for (const char* name : lookalikes) EXPECT_TRUE(testing_support::file_exists(dir.file(name)));
    EXPECT_TRUE(testing_support::file_exists(dir.file(".daten.txt.ordner00.tmp")));
    EXPECT_TRUE(testing_support::file_exists(dir.file(".daten.txt.link0000.tmp")));
    EXPECT_EQ(read_file(dir.file("ziel")).size(), 4u);

    // Once its writer lets go, the held one is stale too; a new temporary clears it away.
    held.close();
    std::string next;
    ASSERT_TRUE(platform::create_temp_beside(target, next));
    EXPECT_FALSE(testing_support::file_exists(held_path));
}

}  // namespace
