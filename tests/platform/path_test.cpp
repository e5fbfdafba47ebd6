/*
 * Checks how paths are taken apart and put together as text: extensions, last components, gzip
 * suffixes, numbered names and fixed-size fields. The tests make no files; they feed literal
 * strings to the platform functions and compare the results. Both separators, / and \, and a drive
 * prefix such as "C:" are expected to count on every system, so the rows written in Windows style
 * run elsewhere too.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "platform/path.hpp"

namespace {

struct PathCase {
    const char* path;
    const char* without_extension;
    const char* last;
};

class PathText : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathText, StripExtensionAndLastComponent) {
    EXPECT_EQ(platform::strip_extension(GetParam().path), GetParam().without_extension);
    EXPECT_EQ(platform::last_component(GetParam().path), GetParam().last);
}

// The extension starts at the last dot of the last component, even a leading one, so ".hidden"
// loses everything and "file.txt:stream" becomes "file", while the dot in "/my.dir/data" belongs
// to a folder and does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathText,
    ::testing::Values(PathCase{"archive.tar.gz", "archive.tar", "archive.tar.gz"},
                      PathCase{"/home/a/report.doc.gz", "/home/a/report.doc", "report.doc.gz"},
                      PathCase{"/my.dir/data", "/my.dir/data", "data"},
                      PathCase{"C:\\my.dir\\data", "C:\\my.dir\\data", "data"},
                      PathCase{"C:notes.txt", "C:notes", "notes.txt"},
                      PathCase{"../../notes.txt", "../../notes", "notes.txt"},
                      PathCase{"dir/", "dir/", ""}, PathCase{".hidden", "", ".hidden"},
                      // Only a drive prefix ends a folder part; any other colon is in the name.
                      PathCase{"file.txt:stream", "file", "file.txt:stream"},
                      PathCase{"d/a:b.gz", "d/a:b", "a:b.gz"}, PathCase{"C:", "C:", ""},
                      PathCase{"C:.gz", "C:", ".gz"}, PathCase{"...gz", "..", "...gz"},
                      PathCase{"d/..gz", "d/.", "..gz"}, PathCase{"", "", ""}));

// gzip's own table for a gzip file that stores no name, and the name minus its last extension
// for every other name.
TEST(GzipStrippedName, FollowsGzipsSuffixTable) {
    struct Case {
        const char* path;
        const char* stripped;
        const char* suffix;
    };
    // The .tgz and .taz endings turn into .tar and keep the case letter by letter (".TaZ" gives
    // ".TaR"). An empty suffix means no entry matched: ".emz" falls back to plain extension
    // stripping, and a bare ".gz" has no name in front of it.
    const Case cases[] = {
        {"/d/proj.tgz", "/d/proj.tar", ".tgz"},
        {"/d/PROJ.TGZ", "/d/PROJ.TAR", ".TGZ"},
        {"old.taz", "old.tar", ".taz"},
        {"/d/logo.svgz", "/d/logo.svg", ".svgz"},
        {"/d/Logo.SVGZ", "/d/Logo.SVG", ".SVGZ"},
        {"a.txt.gz", "a.txt", ".gz"},
        {"A.TXT.GZ", "A.TXT", ".GZ"},
        {"a.txt-gz", "a.txt", "-gz"},
        {"a.txt.z", "a.txt", ".z"},
        {"a.txt-z", "a.txt", "-z"},
        {"a.txt_z", "a.txt", "_z"},
        {"/d/x.emz", "/d/x", ""},
        {"Rechnung", "Rechnung", ""},
        {"...gz", "..", ".gz"},
        {".gz", "", ""},
        {"/d.tgz/data", "/d.tgz/data", ""},
        {"C:\\d\\b.TaZ", "C:\\d\\b.TaR", ".TaZ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::gzip_stripped_name(c.path), c.stripped) << c.path;
        EXPECT_EQ(platform::gzip_suffix(c.path), c.suffix) << c.path;
    }
}

TEST(Numbered, PutsTheNumberBeforeTheLastExtension) {
    struct Case {
        const char* path;
        int n;
        const char* expected;
    };
    // Unlike in strip_extension, a leading dot starts no extension here: ".profile" gets its
    // number at the end.
    for (const Case c :
         {Case{"/d/report.doc", 1, "/d/report (1).doc"},
          Case{"/d/report.doc.gz", 2, "/d/report.doc (2).gz"},
          Case{"/d/archive.tar", 10, "/d/archive (10).tar"},
          Case{"/my.dir/data", 1, "/my.dir/data (1)"}, Case{"/d/.profile", 1, "/d/.profile (1)"},
          Case{"notes.txt", 3, "notes (3).txt"}}) {
        EXPECT_EQ(platform::numbered(c.path, c.n), c.expected);
    }
}

TEST(FolderPart, KeepsTheSeparator) {
    EXPECT_EQ(platform::folder_part("/a/b/c.gz"), "/a/b/");
    EXPECT_EQ(platform::folder_part("c.gz"), "");
    EXPECT_EQ(platform::folder_part("a\\c.gz"), "a\\");
    EXPECT_EQ(platform::folder_part("d/x:c.gz"), "d/");
}

TEST(FixedField, CopyIsBoundedAndAlwaysEnded) {
    char field[5];
    std::memset(field, '#', sizeof field);
    // Five bytes hold four characters and the ending NUL, so the copy stops after "abcd".
    platform::copy_bounded(field, sizeof field, "abcdefgh");
    EXPECT_STREQ(field, "abcd");
    platform::copy_bounded(field, sizeof field, "ab");
    EXPECT_STREQ(field, "ab");
    // One byte has room for the NUL alone, so the text becomes empty.
    platform::copy_bounded(field, 1, "xyz");
    EXPECT_STREQ(field, "");
}

TEST(FixedField, TextStopsAtTheFirstNulOrTheFieldEnd) {
    const char with_nul[4] = {'a', '\0', 'b', 'c'};
    EXPECT_EQ(platform::text_from_field(with_nul, 4), "a");
    // There is no NUL in this field, so the length passed in is the one thing that stops the read.
    const char full[3] = {'x', 'y', 'z'};
    EXPECT_EQ(platform::text_from_field(full, 3), "xyz");
}

}  // namespace
