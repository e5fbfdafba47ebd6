// The original goes to the trash only after its result is proven: a compression's gzip file read
// back and matched against the source, a decompression that checked every member. A failure, a
// cancel, damaged data or a result that does not match leaves the original where it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "commands/original_to_trash.hpp"
#include "commands/pack.hpp"
#include "commands/unpack.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"

namespace pack_tests {
namespace {

using commands::Made;
using commands::MoveOriginalToTrash;
using commands::OriginalFate;
using commands::Outcome;
using testing_support::Bytes;
using testing_support::TempDir;

// Shared by the source and by the foreign data in the spoiled cases, so those two differ in
// content and not in length.
constexpr std::size_t kSize = 300000;

// Gives each test a fresh folder with a source file in it and, outside Windows, a trash inside
// that folder, so a test can look at what was trashed and nothing lands in the user's own trash.
class OriginalToTrash : public ::testing::Test {
  protected:
    void SetUp() override {
#if !defined(_WIN32)
        // The home trash of this test: its own folder, on the same file system as the files.
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied into a string because the pointer from getenv may no longer be valid after the
        // setenv that follows. The optional keeps a variable that was unset apart from one that
        // was set but empty.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
#else
        testing_support::wine_trash();  // Wine recycles only into a trash that exists
#endif
        testing_support::write_file(source_, data_);
    }
    void TearDown() override {
#if !defined(_WIN32)
        // The environment belongs to the whole process, so later tests would otherwise inherit a
        // path into a deleted folder.
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
#endif
    }
    // Follows the freedesktop trash layout, where files/ holds the content and info/ a matching
    // .trashinfo: "report.txt" gives data/Trash/files/report.txt below the test folder.
    std::string trashed(const std::string& name) const {
        return dir_.file("data/Trash/files/" + name);
    }
    // Must stay declared before source_, whose initializer calls dir_.file(); members are
    // initialized in declaration order.
    TempDir dir_;
    std::string source_ = dir_.file("report.txt");
    Bytes data_ = testing_support::make_data(kSize, true, 3);
    testing_support::RecordingSurface surface_;
    std::optional<std::string> saved_;
};

TEST_F(OriginalToTrash, CompressedSourceGoesOnceTheGzipFileReadsBack) {
    Outcome outcome;
    ASSERT_TRUE(commands::PackFile(source_, surface_, outcome));
    // Takes the same Outcome that PackFile filled, so the command has to run first. The fate is
    // both returned and stored in the outcome.
    EXPECT_EQ(MoveOriginalToTrash(source_, Made::kCompressed, outcome), OriginalFate::kTrashed)
        << outcome.original_note;
    EXPECT_EQ(outcome.original, OriginalFate::kTrashed);
    EXPECT_FALSE(testing_support::file_exists(source_));
    EXPECT_TRUE(testing_support::file_exists(source_ + ".gz"));
#if !defined(_WIN32)
    // After a successful move the note holds the path inside the trash; in the cases where the
    // original stays it must still say something.
    EXPECT_EQ(outcome.original_note, trashed("report.txt"));
    EXPECT_TRUE(testing_support::read_file(trashed("report.txt")) == data_);
    EXPECT_TRUE(testing_support::file_exists(dir_.file("data/Trash/info/report.txt.trashinfo")));
#endif
}

TEST_F(OriginalToTrash, DecompressedGzipFileGoesOnceEveryMemberChecked) {
    Outcome packed;
    ASSERT_TRUE(commands::PackFile(source_, surface_, packed));
    // With the source gone, the file read at the end can only be the one UnpackFile wrote.
    std::filesystem::remove(testing_support::fs_path(source_));
    Outcome outcome;
    ASSERT_TRUE(commands::UnpackFile(source_ + ".gz", surface_, outcome));
    EXPECT_EQ(MoveOriginalToTrash(source_ + ".gz", Made::kDecompressed, outcome),
              OriginalFate::kTrashed)
        << outcome.original_note;
    EXPECT_FALSE(testing_support::file_exists(source_ + ".gz"));
    EXPECT_TRUE(testing_support::read_file(source_) == data_);
}

// Each case spoils the run or its result in its own way; the original must stay, byte for byte.
struct Spoiled {
    // Shown in failure messages, but the loop also compares it with "source grew afterwards", so
    // that name has to change in both places.
    const char* name;
    // kKept where the command itself failed, kNotVerified where it succeeded but its result can't
    // be matched to the source.
    OriginalFate fate;
    // Runs PackFile itself and fills the outcome. An ASSERT failing in here leaves only this
    // function, so the loop still goes on to its own checks.
    std::function<void(const std::string& source, Outcome&)> spoil;
};

TEST_F(OriginalToTrash, AnythingLessThanAProvenResultLeavesTheSource) {
    const Spoiled cases[] = {
        {"cancelled", OriginalFate::kKept,
         [](const std::string& source, Outcome& outcome) {
             // A surface of its own, so the cancel setting can't reach the cases after it.
             testing_support::RecordingSurface cancelling;
             cancelling.cancel_after = 1;
             EXPECT_FALSE(commands::PackFile(source, cancelling, outcome));
         }},
        {"gzip file of other data", OriginalFate::kNotVerified,
         [](const std::string& source, Outcome& outcome) {
             testing_support::RecordingSurface surface;
             const std::string other = source + ".other";
             testing_support::write_file(other, testing_support::make_data(kSize, true, 4));
             ASSERT_TRUE(commands::PackFile(other, surface));
             ASSERT_TRUE(commands::PackFile(source, surface, outcome));
             // The swapped-in gzip file is sound in itself and holds as many bytes; only comparing
             // its content with the source's gives it away.
             std::filesystem::rename(testing_support::fs_path(other + ".gz"),
                                     testing_support::fs_path(source + ".gz"));
         }},
        {"gzip file cut short", OriginalFate::kNotVerified,
         [](const std::string& source, Outcome& outcome) {
             testing_support::RecordingSurface surface;
             ASSERT_TRUE(commands::PackFile(source, surface, outcome));
             // Cuts only while the gzip file is longer than 1000 bytes; resize_file would pad a
             // shorter one with zeros, so a much smaller kSize would change what this case tests.
             std::filesystem::resize_file(testing_support::fs_path(source + ".gz"), 1000);
         }},
        {"source grew afterwards", OriginalFate::kNotVerified,
         [](const std::string& source, Outcome& outcome) {
             testing_support::RecordingSurface surface;
             ASSERT_TRUE(commands::PackFile(source, surface, outcome));
             Bytes more = testing_support::read_file(source);
             // One byte more than was packed: the gzip file is intact, but it no longer stands for
             // the whole source.
             more.push_back('!');
             testing_support::write_file(source, more);
         }},
        // Its data is whole and sums as the source did; only the reader's end status tells.
        {"gzip file's trailer CRC flipped", OriginalFate::kNotVerified,
         [](const std::string& source, Outcome& outcome) {
             testing_support::RecordingSurface surface;
             ASSERT_TRUE(commands::PackFile(source, surface, outcome));
             Bytes gz = testing_support::read_file(source + ".gz");
             // A gzip member ends in four bytes of CRC-32 and four of length, both little-endian.
             // In a file of 5000 bytes this is byte 4992, the lowest of the CRC.
             gz[gz.size() - 8] ^= 0x01;
             testing_support::write_file(source + ".gz", gz);
         }},
        {"gzip file gone", OriginalFate::kNotVerified,
         [](const std::string& source, Outcome& outcome) {
             testing_support::RecordingSurface surface;
             ASSERT_TRUE(commands::PackFile(source, surface, outcome));
             std::filesystem::remove(testing_support::fs_path(source + ".gz"));
         }},
        {"no sums", OriginalFate::kNotVerified,
         [](const std::string& source, Outcome& outcome) {
             testing_support::RecordingSurface surface;
             ASSERT_TRUE(commands::PackFile(source, surface, outcome));
             // The gzip file stays good here; clearing this flag alone must be enough to keep the
             // source.
             outcome.fed_summed = false;
         }},
    };
    for (const Spoiled& c : cases) {
        // Written anew for each case, since one of them changes the source, and read back before
        // spoiling as the state to compare with.
        testing_support::write_file(source_, data_);
        const Bytes before = testing_support::read_file(source_);
        Outcome outcome;
        c.spoil(source_, outcome);
        EXPECT_EQ(MoveOriginalToTrash(source_, Made::kCompressed, outcome), c.fate) << c.name;
        EXPECT_FALSE(outcome.original_note.empty()) << c.name;
        // Stops the test here because the next check reads the file.
        ASSERT_TRUE(testing_support::file_exists(source_)) << c.name;
        EXPECT_TRUE(testing_support::read_file(source_) == before ||
                    std::string(c.name) == "source grew afterwards")
            << c.name;
    }
}

TEST_F(OriginalToTrash, DamagedGzipFileStays) {
    Outcome packed;
    ASSERT_TRUE(commands::PackFile(source_, surface_, packed));
    std::filesystem::remove(testing_support::fs_path(source_));
    const std::string gz = source_ + ".gz";
    Bytes damaged = testing_support::read_file(gz);
    // The third of the four CRC bytes. The compressed data is untouched, so the mismatch can only
    // show once the member has been decoded to its end.
    damaged[damaged.size() - 6] ^= 0x55;  // the stored CRC-32
    testing_support::write_file(gz, damaged);
    Outcome outcome;
    ASSERT_FALSE(commands::UnpackFile(gz, surface_, outcome));
    // Not kNotVerified: the decompression itself reported failure, so there is no result to
    // verify.
    EXPECT_EQ(MoveOriginalToTrash(gz, Made::kDecompressed, outcome), OriginalFate::kKept);
    EXPECT_TRUE(testing_support::read_file(gz) == damaged);
}

}  // namespace
}  // namespace pack_tests
