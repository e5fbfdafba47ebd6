// Which name the decompressed file gets, and that it always lands beside the gzip file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "commands/outcome.hpp"
#include "commands/unpack.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/recording_surface.hpp"
#include "tests/unpack/scratch.hpp"

namespace unpack_test {
namespace {

using testing_support::make_data;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

enum class Writer { kZlib, kSystemGzip };

struct NamingCase {
    const char* label;
    Writer writer;
    std::optional<std::string> stored;  // the header's name; none: no FNAME field
    std::string gzip_name;              // the gzip file's own name
    std::string expected;               // the output's name beside it; empty: nothing may appear
};

const std::string kLong100 = std::string(96, 'n') + ".txt";
const std::string kExactly79 = std::string(75, 'n') + ".txt";
const std::string kExactly255 = std::string(251, 'n') + ".txt";
const std::string kLong256 = std::string(252, 'n') + ".txt";
const std::string kLongWithFolders = std::string(300, 'd') + "/notes.txt";

const NamingCase kNamingCases[] = {
    {"StoredName", Writer::kZlib, "notes.txt", "mail.gz", "notes.txt"},
    {"StoredNameBySystemGzip", Writer::kSystemGzip, "notes.txt", "mail.gz", "notes.txt"},
    {"ClimbingOut", Writer::kZlib, "../../notes.txt", "mail.gz", "notes.txt"},
    {"AbsoluteSlashes", Writer::kZlib, "/etc/notes.txt", "mail.gz", "notes.txt"},
    {"DriveAndBackslashes", Writer::kZlib, "C:\\data\\notes.txt", "mail.gz", "notes.txt"},
    {"DriveRelative", Writer::kZlib, "C:notes.txt", "mail.gz", "notes.txt"},
    {"MixedSeparators", Writer::kZlib, "dir\\sub/..\\notes.txt", "mail.gz", "notes.txt"},
    {"NoStoredName", Writer::kSystemGzip, std::nullopt, "report.doc.gz", "report.doc"},
    {"NoStoredNameLastExtensionOnly", Writer::kZlib, std::nullopt, "archive.tar.gz", "archive.tar"},
    {"EmptyStoredName", Writer::kZlib, "", "report.doc.gz", "report.doc"},
    {"StoredDot", Writer::kZlib, ".", "report.doc.gz", "report.doc"},
    {"StoredDotDot", Writer::kZlib, "..", "report.doc.gz", "report.doc"},
    {"StoredFolderOnly", Writer::kZlib, "dir/", "report.doc.gz", "report.doc"},
    {"StoredDriveOnly", Writer::kZlib, "C:", "report.doc.gz", "report.doc"},
    {"StoredNameOf100", Writer::kZlib, kLong100, "report.doc.gz", kLong100},
    {"StoredNameOfExactly79", Writer::kZlib, kExactly79, "report.doc.gz", kExactly79},
    {"StoredNameOfExactly255", Writer::kZlib, kExactly255, "report.doc.gz", kExactly255},
    // No file system takes a longer name, and cutting it would lose its extension.
    {"StoredNameTooLong", Writer::kZlib, kLong256, "report.doc.gz", "report.doc"},
    {"StoredNameTooLongWithFolders", Writer::kZlib, kLongWithFolders, "report.doc.gz",
     "report.doc"},
    // The output would be the gzip file itself.
    {"NoNameNoExtension", Writer::kZlib, std::nullopt, "data", ""},
    {"StoredNameIsTheGzipFile", Writer::kZlib, "self.gz", "self.gz", ""},
};

class UnpackNaming : public ::testing::TestWithParam<NamingCase> {};

// The gzip file sits two folders down; the current directory is a sibling folder, so an output
// placed relative to it, or climbing out, shows up in the tree.
TEST_P(UnpackNaming, RestoresBesideTheGzipFile) {
    const NamingCase& c = GetParam();
    TempDir root;
    TempDir sources;
    std::filesystem::create_directories(root.file("in/deep"));
    std::filesystem::create_directories(root.file("elsewhere"));
    const std::string gzip_path = root.file("in/deep/" + c.gzip_name);
    const auto data = make_data(70000, true);

    if (c.writer == Writer::kZlib) {
        write_file(gzip_path, gzip_member(data, c.stored));
    } else {
        const std::string source = sources.file(c.stored.value_or("unnamed"));
        write_file(source, data);
        system_gzip(source, gzip_path, c.stored.has_value());
    }
    const auto gzip_bytes = read_file(gzip_path);

    // Whoever is asked says "replace": the gzip file itself must still never be replaced.
    RecordingSurface surface;
    surface.answer = commands::ExistingAnswer::kReplace;
    bool done;
    {
        CurrentDirectory cwd(root.file("elsewhere"));
        done = commands::UnpackFile(gzip_path, surface);
    }

    std::set<std::string> expected_tree = {"in", "in/deep", "in/deep/" + c.gzip_name, "elsewhere"};
    if (c.expected.empty()) {
        EXPECT_FALSE(done);
        EXPECT_EQ(read_file(gzip_path), gzip_bytes);
    } else {
        EXPECT_TRUE(done);
        expected_tree.insert("in/deep/" + c.expected);
        EXPECT_EQ(read_file(root.file("in/deep/" + c.expected)), data);
    }
    EXPECT_EQ(tree(root.path()), expected_tree);
    ASSERT_FALSE(surface.calls.empty());
    EXPECT_EQ(surface.calls[0], status_line(gzip_path));
}

INSTANTIATE_TEST_SUITE_P(Names, UnpackNaming, ::testing::ValuesIn(kNamingCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A relative path is taken from the current directory, and the output still goes to the gzip
// file's folder, not into the current directory.
TEST(UnpackNamingRelative, RelativePathRestoresBesideTheGzipFile) {
    TempDir root;
    std::filesystem::create_directories(root.file("sub"));
    const auto data = make_data(5000, true);
    write_file(root.file("sub/mail.gz"), gzip_member(data, "notes.txt"));

    RecordingSurface surface;
    CurrentDirectory cwd(root.path());
    EXPECT_TRUE(commands::UnpackFile("sub/mail.gz", surface));
    EXPECT_EQ(read_file(root.file("sub/notes.txt")), data);
    EXPECT_EQ(tree(root.path()), (std::set<std::string>{"sub", "sub/mail.gz", "sub/notes.txt"}));
}

// On Linux a colon is an ordinary character of a local name: "a:x.gz" in the current directory
// is no drive-relative path, so its output lands beside it, also when named after it.
TEST(UnpackNamingRelative, AColonInTheGzipFilesOwnNameIsNoDrive) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        TempDir root;
        const auto data = make_data(5000, true);
        write_file(
            root.file("a:x.gz"),
            gzip_member(data, stored ? std::optional<std::string>("notes.txt") : std::nullopt));
        RecordingSurface surface;
        CurrentDirectory cwd(root.path());
        EXPECT_TRUE(commands::UnpackFile("a:x.gz", surface));
        const std::string output = stored ? "notes.txt" : "a:x";
        EXPECT_EQ(read_file(root.file(output)), data);
        EXPECT_EQ(tree(root.path()), (std::set<std::string>{"a:x.gz", output}));
    }
}

}  // namespace
}  // namespace unpack_test

namespace unpack_test {
namespace {

// A stored name that reaches the gzip file itself by another way (another case where case does not
// count, another hard link) is refused like its own name: "replace" would put the output over the
// data being read.
TEST(UnpackNamingItself, AnotherNameOfTheGzipFileIsNeverOfferedForReplacing) {
    TempDir root;
    const auto data = make_data(5000, true);
    const auto gz = gzip_member(data, "zweiter-name");
    write_file(root.file("mail.gz"), gz);
    std::filesystem::create_hard_link(root.file("mail.gz"), root.file("zweiter-name"));
    RecordingSurface surface;
    surface.answer = commands::ExistingAnswer::kReplace;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(root.file("mail.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, commands::Reason::kOutputExists);
    for (const std::string& call : surface.calls) EXPECT_NE(call.rfind("ask ", 0), 0u) << call;
    EXPECT_EQ(read_file(root.file("mail.gz")), gz);
    EXPECT_EQ(tree(root.path()), (std::set<std::string>{"mail.gz", "zweiter-name"}));
}

}  // namespace
}  // namespace unpack_test
