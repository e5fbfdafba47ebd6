// The pure rules of tarball names: what a stored name becomes or why it is refused, where a link
// leads, what the folder of an archive is called.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "commands/tarball_paths.hpp"
#include "tar/tar_reader.hpp"

namespace {

using commands::tarball::NameVerdict;
using commands::tarball::Parts;

// Each row goes through SplitStoredName with a fresh Parts. Empty and "." components vanish, so
// "./proj//sub/./b" becomes proj, sub, b, while any ".." component refuses the name even where it
// would cancel out, as in "a/../b". Three dots are an ordinary name.
TEST(TarballNames, StoredNamesAreTakenApartOrRefused) {
    struct Row {
        const char* stored;
        NameVerdict verdict;
        Parts parts;
    };
    const Row rows[] = {
        {"proj/a.txt", NameVerdict::kUsable, {"proj", "a.txt"}},
        {"./proj//sub/./b", NameVerdict::kUsable, {"proj", "sub", "b"}},
        {"proj/", NameVerdict::kUsable, {"proj"}},
        {"./", NameVerdict::kRoot, {}},
        {"..", NameVerdict::kDotDot, {}},
        {"a/../b", NameVerdict::kDotDot, {}},
        {"a/..", NameVerdict::kDotDot, {}},
        {"/etc/passwd", NameVerdict::kAbsolute, {}},
        {"\\\\server\\share", NameVerdict::kAbsolute, {}},
        {"C:/x", NameVerdict::kDrive, {}},
        {"c:x", NameVerdict::kDrive, {}},
        {"a/...", NameVerdict::kUsable, {"a", "..."}},
#if !defined(_WIN32)
        {"..\\x", NameVerdict::kUsable, {"..\\x"}},  // one name here; Windows splits it
#else
        {"..\\x", NameVerdict::kDotDot, {}},
        {"proj\\..\\..\\x", NameVerdict::kDotDot, {}},
        {"proj\\sub\\a.txt", NameVerdict::kUsable, {"proj", "sub", "a.txt"}},
        {"\\x", NameVerdict::kAbsolute, {}},
        {"\\\\?\\C:\\x", NameVerdict::kAbsolute, {}},
#endif
    };
    for (const Row& row : rows) {
        Parts parts;
        EXPECT_EQ(commands::tarball::SplitStoredName(row.stored, parts), row.verdict) << row.stored;
        // Parts are compared only for a usable name; after any other verdict the test makes no
        // demand on what the call left in them.
        if (row.verdict == NameVerdict::kUsable) {
            EXPECT_EQ(parts, row.parts) << row.stored;
        }
    }
    // The loop bound is inclusive, so this builds 257 components, each harmless alone: the refusal
    // comes from depth only.
    std::string deep;
    for (int i = 0; i <= 256; ++i) deep += "d/";
    Parts parts;
    EXPECT_EQ(commands::tarball::SplitStoredName(deep, parts), NameVerdict::kTooDeep);
}

TEST(TarballNames, FolderAndTarNames) {
    // The folder and the archive ending go, whatever the ending's case. A name that is nothing but
    // ".tar.gz" stays whole, as removing the ending would leave no name.
    EXPECT_EQ(commands::tarball::FolderNameFor("/x/proj.tar.gz"), "proj");
    EXPECT_EQ(commands::tarball::FolderNameFor("proj.TGZ"), "proj");
    EXPECT_EQ(commands::tarball::FolderNameFor("proj.taz"), "proj");
    EXPECT_EQ(commands::tarball::FolderNameFor("proj-1.2.gz"), "proj-1.2");
    EXPECT_EQ(commands::tarball::FolderNameFor(".tar.gz"), ".tar.gz");
    // Only the short endings give a tar name here; "proj.tar.gz" gives an empty string.
    EXPECT_EQ(commands::tarball::TarNameFor("proj.tgz"), "proj.tar");
    EXPECT_EQ(commands::tarball::TarNameFor("proj.TAZ"), "proj.tar");
    EXPECT_EQ(commands::tarball::TarNameFor("proj.tar.gz"), "");
    EXPECT_EQ(commands::tarball::NumberedFolder("proj-1.2", 1), "proj-1.2 (1)");
}

TEST(TarballLinks, LinksMustStayInsideEvenThroughOtherLinks) {
    // Links already in the tree (by path) and their targets.
    std::map<Parts, std::string> links = {
        {{"p", "up"}, ".."}, {{"p", "here"}, "."}, {{"p", "loop"}, "loop"}, {{"p", "abs"}, "/etc"}};
    // Keys are full paths from the top of the tree. Null means no link stands there; otherwise the
    // pointer goes into the map, which must stay unchanged while it is in use.
    const auto link_at = [&](const Parts& at) -> const std::string* {
        const auto it = links.find(at);
        return it == links.end() ? nullptr : &it->second;
    };
    // A target is resolved from the folder holding the link and must not leave root; an empty root
    // is the top of the whole tree.
    struct Row {
        Parts link;
        const char* target;
        Parts root;
        bool inside;
    };
    // Links on the way are followed before the next component counts. For "up/..", p/up leads to
    // the top, so the ".." after it leaves the tree, although the text alone seems to end in p.
    const Row rows[] = {
        {{"p", "l"}, "a.txt", {}, true},
        {{"p", "l"}, "../p/a.txt", {}, true},
        {{"p", "l"}, "..", {}, true},          // the top of the whole tree
        {{"p", "l"}, "..", {"p"}, false},      // ... which is outside when only p is moved
        {{"p", "l"}, "../..", {}, false},
        {{"p", "l"}, "/etc/passwd", {}, false},
        {{"p", "l"}, "", {}, false},
        {{"p", "l"}, "up/..", {}, false},      // up is the top: one more is outside
        {{"p", "l"}, "here/../a", {}, true},
        {{"p", "l"}, "here/here/../a", {}, true},
        {{"p", "l"}, "here/here/../..", {}, false},  // "here" is p itself: p/../.. is outside
        {{"p", "l"}, "loop", {}, false},       // a chain that never ends
        {{"p", "l"}, "abs/x", {}, false},
        {{"p", "l"}, "sub/../../..", {}, false},
        {{"p"}, "x", {"p"}, false},            // the one top-level entry itself
    };
    for (const Row& row : rows)
        EXPECT_EQ(commands::tarball::LinkStaysInside(row.link, row.target, row.root, link_at),
                  row.inside)
            << row.target;
}

// Builds a minimal header by hand. The zeroed array also supplies the NUL that ends the mode and
// size fields, since the copies leave it out.
TEST(TarHeader, RecognisedByItsChecksum) {
    unsigned char header[512] = {};
    std::memcpy(header, "name.txt", 8);
    std::memcpy(header + 100, "0000644", 7);
    std::memcpy(header + 124, "00000000000", 11);
    header[156] = '0';
    unsigned sum = 0;
    // The tar checksum is taken with its own eight bytes, 148 to 155, counted as spaces, because
    // its value isn't known yet.
    for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
    // Six octal digits and a NUL fill bytes 148 to 154; the space after completes the field. The
    // largest possible sum, 512 * 255 = 130560, is 377000 in octal and still fits.
    std::snprintf(reinterpret_cast<char*>(header + 148), 8, "%06o", sum);
    header[155] = ' ';
    EXPECT_TRUE(tar::LooksLikeTar(header, sizeof header));
    EXPECT_FALSE(tar::LooksLikeTar(header, 511));
    // Turns 'n' into 'o': the sum grows by one while the stored one stays, so a single changed bit
    // is enough to fail.
    header[0] ^= 1;
    EXPECT_FALSE(tar::LooksLikeTar(header, sizeof header));
    const unsigned char zeros[512] = {};
    EXPECT_FALSE(tar::LooksLikeTar(zeros, sizeof zeros));
}

}  // namespace
