// Stored names from other systems: a name that is not UTF-8 is ISO-8859-1, and on Windows a name
// the system would take as a device, a stream or another name is mended. The output must be the
// file the outcome names, beside the gzip file, and nothing else may appear.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>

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
    std::string stored;      // FNAME as it is in the header
    std::string posix;       // the output's name on Linux
    std::string windows;     // and on Windows
    std::string given = {};  // the name as the header gives it, where that is not `posix`
};

const std::string kUmlauts =
    "Gr\xC3\xBC\xC3\x9F"
    "e.txt";
const std::string kName255 = std::string(251, 'n') + ".txt";

std::string LongE9Utf8() {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "\xC3\xA9";
    return name + ".txt";
}
const std::string kLongE9Utf8 = LongE9Utf8();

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
    // A colon is part of the name; only a drive prefix goes.
    {"ColonInName", "notes.txt:secret", "notes.txt:secret", "notes.txt_secret"},
    {"DrivePrefix", "C:notes.txt", "notes.txt", "notes.txt"},
    // Shown right to left from the override on, this would look like "xexe.jpg".
    {"RightToLeftOverride", "x\xE2\x80\xAEgpj.exe", "x_gpj.exe", "x_gpj.exe",
     "x\xE2\x80\xAEgpj.exe"},
    {"IsolatesAndMarks",
     "a\xE2\x81\xA6"
     "b\xE2\x81\xA9\xE2\x80\x8F.txt",
     "a_b__.txt", "a_b__.txt",
     "a\xE2\x81\xA6"
     "b\xE2\x81\xA9\xE2\x80\x8F.txt"},
    {"Forbidden", "a<b>?.txt", "a<b>?.txt", "a_b__.txt"},
    {"ControlCharacter", "tab\there.txt", "tab\there.txt", "tab_here.txt"},
    {"TrailingDotAndSpace", "name. ", "name. ", "name"},
    // Nothing usable is left on Windows: the gzip file's own name without its extension.
    {"OnlySpaces", "   ", "   ", "mail"},
    // 204 bytes as stored, 404 as UTF-8: longer than any file system takes.
    {"Iso88591GrowsTooLong", std::string(200, '\xE9') + ".txt", "mail", "mail", kLongE9Utf8},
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
    // A name other than the gzip file's own without its extension is named in the message.
    EXPECT_EQ(outcome.renamed, expected != "mail");
    EXPECT_EQ(read_file(dir.file(expected)), data);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"mail.gz", expected}));
}

INSTANTIATE_TEST_SUITE_P(Names, UnpackStoredName, ::testing::ValuesIn(kStoredNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Without a stored name the gzip file's own name without its extension stands in, under the same
// rules as a stored name: never "." or ".." (the folder itself, or the one above), and mended on
// Windows. Whatever the answer to the existing-output question, nothing outside the gzip file's
// folder is touched, and a name that is no file is refused without a question.
struct FallbackCase {
    const char* label;
    std::string gzip_name;
    std::string posix;         // the output's name; empty: refused
    std::string windows;       // the same on Windows
    std::string posix_second;  // the name "keep both" gives
    std::string windows_second;
};

const FallbackCase kFallbackCases[] = {
    {"ThreeDots", "...gz", "", "", "", ""},
    {"TwoDots", "..gz", "", "", "", ""},
    {"TrailingDotAndSpace", "file. .gz", "file. ", "file", "file (1). ", "file (1)"},
};

const commands::ExistingAnswer kAnswers[] = {commands::ExistingAnswer::kReplace,
                                             commands::ExistingAnswer::kKeepBoth,
                                             commands::ExistingAnswer::kCancel};

class UnpackFallbackName
    : public ::testing::TestWithParam<std::tuple<FallbackCase, commands::ExistingAnswer>> {};

TEST_P(UnpackFallbackName, FollowsTheStoredNamesRules) {
    const auto& [c, answer] = GetParam();
#if defined(_WIN32)
    const std::string& expected = c.windows;
    const std::string& second = c.windows_second;
#else
    const std::string& expected = c.posix;
    const std::string& second = c.posix_second;
#endif
    TempDir dir;
    std::filesystem::create_directories(fs_path(dir.file("box")));
    const std::string gzip_path = dir.file("box/" + c.gzip_name);
    const auto data = make_data(20000, true);
    write_file(gzip_path, gzip_member(data, std::nullopt));
    write_file(dir.file("above.txt"), "above");
    if (!expected.empty()) write_file(dir.file("box/" + expected), "old");

    RecordingSurface surface;
    surface.answer = answer;
    commands::Outcome outcome;
    const bool done = commands::UnpackFile(gzip_path, surface, outcome);

    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"above.txt", "box"}));
    const testing_support::Bytes above{'a', 'b', 'o', 'v', 'e'};
    EXPECT_EQ(read_file(dir.file("above.txt")), above);
    if (expected.empty()) {
        EXPECT_FALSE(done);
        EXPECT_EQ(outcome.reason, commands::Reason::kNoUsableName);
        EXPECT_EQ(outcome.output, gzip_path);
        EXPECT_EQ(surface.calls.end(),
                  std::find_if(surface.calls.begin(), surface.calls.end(),
                               [](const std::string& call) { return call.starts_with("ask "); }));
        EXPECT_EQ(entries(dir.file("box")), (std::set<std::string>{c.gzip_name}));
        return;
    }
    const testing_support::Bytes old{'o', 'l', 'd'};
    std::set<std::string> names = {c.gzip_name, expected};
    switch (answer) {
        case commands::ExistingAnswer::kReplace:
            EXPECT_TRUE(done);
            EXPECT_EQ(read_file(dir.file("box/" + expected)), data);
            break;
        case commands::ExistingAnswer::kKeepBoth:
            EXPECT_TRUE(done);
            EXPECT_EQ(outcome.output, dir.file("box/" + second));
            EXPECT_EQ(read_file(dir.file("box/" + second)), data);
            EXPECT_EQ(read_file(dir.file("box/" + expected)), old);
            names.insert(second);
            break;
        case commands::ExistingAnswer::kCancel:
            EXPECT_FALSE(done);
            EXPECT_EQ(outcome.reason, commands::Reason::kOutputExists);
            EXPECT_EQ(read_file(dir.file("box/" + expected)), old);
            break;
    }
    EXPECT_EQ(entries(dir.file("box")), names);
}

std::string FallbackLabel(
    const ::testing::TestParamInfo<std::tuple<FallbackCase, commands::ExistingAnswer>>& info) {
    const char* answer = "Cancel";
    if (std::get<1>(info.param) == commands::ExistingAnswer::kReplace) answer = "Replace";
    if (std::get<1>(info.param) == commands::ExistingAnswer::kKeepBoth) answer = "KeepBoth";
    return std::string(std::get<0>(info.param).label) + answer;
}

INSTANTIATE_TEST_SUITE_P(Names, UnpackFallbackName,
                         ::testing::Combine(::testing::ValuesIn(kFallbackCases),
                                            ::testing::ValuesIn(kAnswers)),
                         FallbackLabel);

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
