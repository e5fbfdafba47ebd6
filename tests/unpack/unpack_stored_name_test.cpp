// Stored names from other systems: a name that is not UTF-8 is ISO-8859-1, and on Windows a name
// the system would take as a device, a stream or another name is mended. The output must be the
// file the outcome names, beside the gzip file, and nothing else may appear.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "commands/unpack.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/recording_surface.hpp"

namespace unpack_test {
namespace {

using testing_support::fs_path;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct StoredNameCase {
    const char* label;
    std::string stored;   // FNAME as it is in the header
    std::string posix;    // the output's name on Linux
    std::string windows;  // and on Windows
};

const std::string kUmlauts =
    "Gr\xC3\xBC\xC3\x9F"
    "e.txt";
const std::string kName255 = std::string(251, 'n') + ".txt";

const StoredNameCase kStoredNameCases[] = {
    {"Utf8", kUmlauts, kUmlauts, kUmlauts},
    {"Iso88591",
     "Gr\xFC\xDF"
     "e.txt",
     kUmlauts, kUmlauts},
    {"Cyrillic", "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt",
     "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt",
     "\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.txt"},
    {"Name255", kName255, kName255, kName255},
    {"HostileClimb", "..\\..\\x", "x", "x"},
    {"Device", "CON", "CON", "_CON"},
    {"DeviceWithExtension", "nul.txt", "nul.txt", "_nul.txt"},
    {"NumberedDevice", "com3.log", "com3.log", "_com3.log"},
    {"StreamPrefix", "notes.txt:secret", "secret", "secret"},
    {"Forbidden", "a<b>?.txt", "a<b>?.txt", "a_b__.txt"},
    {"ControlCharacter", "tab\there.txt", "tab\there.txt", "tab_here.txt"},
    {"TrailingDotAndSpace", "name. ", "name. ", "name"},
    // Nothing usable is left on Windows: the gzip file's own name without its extension.
    {"OnlySpaces", "   ", "   ", "mail"},
    // 204 bytes as stored, 404 as UTF-8: longer than any file system takes.
    {"Iso88591GrowsTooLong", std::string(200, '\xE9') + ".txt", "mail", "mail"},
};

// Every entry of a folder, by its UTF-8 name.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.insert(std::string(name.begin(), name.end()));
    }
    return names;
}

class UnpackStoredName : public ::testing::TestWithParam<StoredNameCase> {};

TEST_P(UnpackStoredName, WritesTheNamedFileBesideTheGzipFile) {
    const StoredNameCase& c = GetParam();
#if defined(_WIN32)
    const std::string& expected = c.windows;
#else
    const std::string& expected = c.posix;
#endif
    TempDir dir;
    const auto data = make_data(20000, true);
    const std::string gzip_path = dir.file("mail.gz");
    write_file(gzip_path, gzip_member(data, c.stored));

    RecordingSurface surface;
    commands::Outcome outcome;
    ASSERT_TRUE(commands::UnpackFile(gzip_path, surface, outcome));
    EXPECT_EQ(outcome.output, dir.file(expected));
    EXPECT_EQ(read_file(dir.file(expected)), data);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"mail.gz", expected}));
}

INSTANTIATE_TEST_SUITE_P(Names, UnpackStoredName, ::testing::ValuesIn(kStoredNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A folder path past 260 characters, with names in several scripts on the way.
TEST(UnpackLongPath, WorksPastTheOldPathLimit) {
    TempDir dir;
    std::string folder = dir.path();
    const std::string part =
        "Ordner-\xC3\xA4\xC3\xB6\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC-" + std::string(40, 'x');
    for (int i = 0; i < 6; ++i) folder += "/" + part;
    std::filesystem::create_directories(fs_path(folder));
    ASSERT_GT(folder.size(), 300u);
    const auto data = make_data(50000, true);
    write_file(folder + "/mail.gz", gzip_member(data, kUmlauts));

    RecordingSurface surface;
    commands::Outcome outcome;
    ASSERT_TRUE(commands::UnpackFile(folder + "/mail.gz", surface, outcome));
    EXPECT_EQ(read_file(folder + "/" + kUmlauts), data);
}

}  // namespace
}  // namespace unpack_test
