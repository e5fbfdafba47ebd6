// What both commands carry from a file to the one made from it: permissions (private while the new
// file is being written), modification time (in the header and on the file) and the whole name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "commands/pack.hpp"
#include "commands/unpack.hpp"
#include "tests/pack/gzip_check.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"

namespace pack_tests {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::RecordingSurface;
using testing_support::TempDir;

constexpr std::size_t kDataSize = 200'000;  // a few blocks, so the commands report in between

std::uint32_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

struct timespec mtime_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Modes of every file in `folder` except `skip`, gathered while a command runs.
void note_modes(const std::string& folder, const std::string& skip, std::set<std::uint32_t>& seen) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != skip) seen.insert(mode_of(entry.path().string()));
}

// umask 0 for the test: a file made with the usual 0666 would then be open to everybody, so
// nothing can hide behind the test machine's own umask.
class Metadata : public ::testing::Test {
  protected:
    void SetUp() override { old_umask_ = ::umask(0); }
    void TearDown() override { ::umask(old_umask_); }
    mode_t old_umask_ = 0;
};

class Permissions : public Metadata, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(Permissions, TravelBothWaysAndAreNeverMoreOpenMeanwhile) {
    const std::uint32_t mode = GetParam();
    TempDir dir;
    const std::string source = dir.file("daten.bin");
    const Bytes data = testing_support::make_data(kDataSize, false);
    testing_support::write_file(source, data);
    ASSERT_EQ(::chmod(source.c_str(), mode), 0);

    std::set<std::uint32_t> while_packing;
    RecordingSurface pack_surface;
    pack_surface.on_events = [&] { note_modes(dir.path(), "daten.bin", while_packing); };
    ASSERT_TRUE(commands::PackFile(source, pack_surface));
    EXPECT_EQ(while_packing, std::set<std::uint32_t>{0600});
    EXPECT_EQ(mode_of(source + ".gz"), mode);

    fs::create_directory(dir.file("aus"));
    const std::string gz = dir.file("aus/daten.bin.gz");
    fs::rename(source + ".gz", gz);
    std::set<std::uint32_t> while_unpacking;
    RecordingSurface unpack_surface;
    // The output is written under a temporary name: every file beside the gzip file counts.
    unpack_surface.on_events = [&] {
        note_modes(dir.file("aus"), "daten.bin.gz", while_unpacking);
    };
    ASSERT_TRUE(commands::UnpackFile(gz, unpack_surface));
    EXPECT_EQ(while_unpacking, std::set<std::uint32_t>{0600});
    EXPECT_EQ(mode_of(dir.file("aus/daten.bin")), mode);
    EXPECT_EQ(testing_support::read_file(dir.file("aus/daten.bin")), data);
}

INSTANTIATE_TEST_SUITE_P(Modes, Permissions, ::testing::Values(0600, 0640, 0644, 0750, 0755),
                         [](const auto& info) {
                             return "Mode0" + std::to_string(info.param / 64) +
                                    std::to_string(info.param / 8 % 8) +
                                    std::to_string(info.param % 8);
                         });

struct TimeCase {
    const char* label;
    std::int64_t seconds;
    long nanoseconds;
    std::uint32_t mtime;  // what the header must hold
};

const TimeCase kTimeCases[] = {
    {"In2020", 1'588'723'200, 250'000'000, 1'588'723'200u},
    {"LastSecondThatFits", 0xFFFFFFFFLL, 0, 0xFFFFFFFFu},
    {"Before1970", -1'000'000, 0, 0},
    {"After2106", 0x100000000LL + 10, 0, 0},
};

class Times : public Metadata, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(Times, GoIntoTheHeaderAndComeBack) {
    const TimeCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("alt.txt");
    testing_support::write_file(source, testing_support::make_data(kDataSize, true));
    set_mtime(source, c.seconds, c.nanoseconds);

    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(source, surface));
    EXPECT_EQ(read_with_zlib(testing_support::read_file(source + ".gz")).mtime, c.mtime);
    EXPECT_EQ(mtime_of(source + ".gz").tv_sec, c.seconds);
    EXPECT_EQ(mtime_of(source + ".gz").tv_nsec, c.nanoseconds);

    fs::create_directory(dir.file("aus"));
    fs::rename(source + ".gz", dir.file("aus/alt.txt.gz"));
    ASSERT_TRUE(commands::UnpackFile(dir.file("aus/alt.txt.gz"), surface));
    // From the header where it holds a time (whole seconds), else the gzip file's own time.
    EXPECT_EQ(mtime_of(dir.file("aus/alt.txt")).tv_sec, c.seconds);
    EXPECT_EQ(mtime_of(dir.file("aus/alt.txt")).tv_nsec, c.mtime != 0 ? 0 : c.nanoseconds);
}

INSTANTIATE_TEST_SUITE_P(Moments, Times, ::testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Metadata, WithoutAStoredTimeTheGzipFilesOwnTimeIsUsed) {
    TempDir dir;
    const std::string plain = dir.file("ohne.txt");
    testing_support::write_file(plain, std::string("kein Zeitstempel im Kopf"));
    ASSERT_EQ(testing_support::run("gzip -n " + testing_support::shell_quote(plain)), 0);
    ASSERT_EQ(read_with_zlib(testing_support::read_file(plain + ".gz")).mtime, 0u);
    set_mtime(plain + ".gz", 1'234'567'890, 42);
    RecordingSurface surface;
    ASSERT_TRUE(commands::UnpackFile(plain + ".gz", surface));
    EXPECT_EQ(mtime_of(plain).tv_sec, 1'234'567'890);
    EXPECT_EQ(mtime_of(plain).tv_nsec, 42);
}

TEST_F(Metadata, DamagedDataKeepsThePartWrittenWithTheGzipFilesPermissions) {
    TempDir dir;
    const std::string source = dir.file("kaputt.bin");
    testing_support::write_file(source, testing_support::make_data(kDataSize, false));
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(source, surface));
    Bytes gz = testing_support::read_file(source + ".gz");
    gz[gz.size() - 6] ^= 0xFF;  // the stored CRC-32
    fs::create_directory(dir.file("aus"));
    testing_support::write_file(dir.file("aus/kaputt.bin.gz"), gz);
    ASSERT_EQ(::chmod(dir.file("aus/kaputt.bin.gz").c_str(), 0640), 0);
    EXPECT_FALSE(commands::UnpackFile(dir.file("aus/kaputt.bin.gz"), surface));
    // Kept under a name marked as damaged, never as the good file.
    EXPECT_FALSE(fs::exists(dir.file("aus/kaputt.bin")));
    EXPECT_GT(fs::file_size(dir.file("aus/kaputt (beschädigt).bin")), 0u);
    EXPECT_EQ(mode_of(dir.file("aus/kaputt (beschädigt).bin")), 0640u);
}

class Names : public Metadata, public ::testing::WithParamInterface<std::size_t> {
  protected:
    std::string name() const { return std::string(GetParam() - 4, 'n') + ".txt"; }
};

TEST_P(Names, RoundTripWholeThroughZwingel) {
    TempDir dir;
    const Bytes data = testing_support::make_data(1000, true);
    testing_support::write_file(dir.file(name()), data);
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(dir.file(name()), surface));
    EXPECT_EQ(read_with_zlib(testing_support::read_file(dir.file(name() + ".gz"))).name, name());
    fs::create_directory(dir.file("aus"));
    fs::rename(dir.file(name() + ".gz"), dir.file("aus/x.gz"));
    ASSERT_TRUE(commands::UnpackFile(dir.file("aus/x.gz"), surface));
    EXPECT_EQ(testing_support::read_file(dir.file("aus/" + name())), data);
}

TEST_P(Names, RoundTripWholeThroughTheSystemsGzip) {
    TempDir dir;
    const Bytes data = testing_support::make_data(1000, true);
    testing_support::write_file(dir.file(name()), data);

    // Zwingel packs, gzip -dN restores the stored name.
    RecordingSurface surface;
    ASSERT_TRUE(commands::PackFile(dir.file(name()), surface));
    fs::create_directory(dir.file("von_zwingel"));
    fs::rename(dir.file(name() + ".gz"), dir.file("von_zwingel/x.gz"));
    ASSERT_EQ(testing_support::run("gzip -dN " +
                                   testing_support::shell_quote(dir.file("von_zwingel/x.gz"))),
              0);
    EXPECT_EQ(testing_support::read_file(dir.file("von_zwingel/" + name())), data);

    // gzip -N packs, Zwingel restores the stored name.
    ASSERT_EQ(testing_support::run("gzip -N " + testing_support::shell_quote(dir.file(name()))), 0);
    fs::create_directory(dir.file("von_gzip"));
    fs::rename(dir.file(name() + ".gz"), dir.file("von_gzip/y.gz"));
    ASSERT_TRUE(commands::UnpackFile(dir.file("von_gzip/y.gz"), surface));
    EXPECT_EQ(testing_support::read_file(dir.file("von_gzip/" + name())), data);
}

// 252 bytes is the longest name whose gzip file (NAME.gz) a file system still takes; a stored name
// of 255 bytes comes from elsewhere and is restored whole by the decompress naming tests.
INSTANTIATE_TEST_SUITE_P(Lengths, Names, ::testing::Values(79, 80, 101, 252),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
}  // namespace pack_tests
