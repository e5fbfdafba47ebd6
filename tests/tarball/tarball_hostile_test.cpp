// Hostile tarballs, built in the test by make_hostile.py: every kind of entry the policy refuses,
// links that lead outside (directly, through a file written after them, through a chain), hard
// links to /etc/passwd, devices, odd modes, duplicates, long names, damaged tar and gzip data.
// For each: nothing outside the work folder is created or changed, no temporary folder stays,
// the outcome lists what was skipped or renamed, and the rest is there as stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <vector>

#include "commands/batch.hpp"
#include "commands/check.hpp"
#include "commands/progress_surface.hpp"
#include "commands/unpack.hpp"
#include "tests/support/test_support.hpp"
#include "tests/tarball/tarball_support.hpp"

namespace {

using commands::Reason;
using tarball_test::listing;
namespace fs = std::filesystem;

class Archives {
  public:
    static Archives& get() {
        static Archives archives;
        return archives;
    }
    std::string root() const { return dir_.path(); }
    std::string outside() const { return dir_.file("outside"); }
    std::string archive(const std::string& name) const { return dir_.file("archives/" + name); }

  private:
    Archives() {
        fs::create_directories(dir_.file("archives"));
        fs::create_directories(outside());
        testing_support::write_file(outside() + "/sentinel", std::string("keep\n"));
        const int status = testing_support::run(
            "python3 " + testing_support::shell_quote(tarball_test::script("make_hostile.py")) +
            " " + testing_support::shell_quote(dir_.file("archives")) + " " +
            testing_support::shell_quote(outside()));
        EXPECT_EQ(status, 0);
    }
    testing_support::TempDir dir_;
};

struct Case {
    const char* archive;
    Reason reason;
    const char* output;               // beside the archive
    std::set<std::string> tree;       // everything inside the output
    std::set<std::string> skipped;    // stored names; a leading '@' stands for the outside folder
    std::set<std::string> moved;      // names given to entries whose name was taken
};

const Case kCases[] = {
    {"dotdot.tar.gz", Reason::kDone, "proj", {"ok.txt"},
     {"../evil1.txt", "proj/../../evil2.txt", "./../evil3.txt", "proj/sub/../../../evil4.txt"}, {}},
    {"absolute.tar.gz", Reason::kDone, "proj", {"ok.txt"}, {"@/abs.txt", "/abs2.txt"}, {}},
    {"drive.tar.gz", Reason::kDone, "proj", {"ok.txt"},
     {"C:/evil.txt", "c:evil2.txt", "\\\\server\\share\\evil3.txt"}, {}},
    {"link_then_file.tar.gz", Reason::kDone, "proj", {"d", "in", "ok.txt", "sentinel (1)"},
     {"proj/abs", "proj/abs/x.txt", "proj/rel", "proj/rel/y.txt", "proj/in/z.txt",
      "proj/sentinel"},
     {"proj/sentinel (1)"}},
    // Judged with every other link in place: a route through "up" climbs out, even where "up"
    // itself is then refused.
    {"link_chain.tar.gz", Reason::kDone, "proj", {"ok.txt", "x"},
     {"proj/up", "proj/late", "proj/out", "proj/fine"}, {}},
    {"hardlinks.tar.gz", Reason::kDone, "proj", {"again", "later.txt", "lnk", "ok.txt"},
     {"proj/passwd", "proj/sent", "proj/early", "proj/tolink"}, {}},
    {"kinds.tar.gz", Reason::kDone, "proj", {"ok.txt"}, {"proj/chr", "proj/blk", "proj/fifo"}, {}},
    {"modes.tar.gz", Reason::kDone, "proj", {"locked", "locked/f.txt", "suid", "sticky"}, {}, {}},
    {"duplicates.tar.gz", Reason::kDone, "proj",
     {"Case.txt", "case.txt", "dup.txt", "dup (1).txt", "dup.txt (1)"}, {},
     {"proj/dup (1).txt", "proj/dup.txt (1)"}},
    {"long_names.tar.gz", Reason::kDone, "proj",
     {"ok.txt", std::string(120, 'd'), std::string(120, 'd') + "/" + std::string(120, 'e'),
      std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f') + ".txt",
      "\xC3\xBC-utf8-Gr\xC3\xBC\xC3\x9F" "e.txt"},
     {"proj/" + std::string(300, 'n')}, {}},
    {"single_file.tar.gz", Reason::kDone, "only.txt", {}, {}, {}},
    {"two_tops.tgz", Reason::kDone, "two_tops", {"a.txt", "b", "b/c.txt"}, {}, {}},
    {"implicit_top.tar.gz", Reason::kDone, "top", {"x.txt", "y", "y/z.txt"}, {}, {}},
    {"bad_header.tar.gz", Reason::kTarDamaged, "proj (besch\xC3\xA4" "digt)", {"ok.txt", "b.txt"},
     {}, {}},
    {"negative_size.tar.gz", Reason::kTarDamaged, "proj (besch\xC3\xA4" "digt)", {"ok.txt"}, {},
     {}},
    {"cut_tar.tar.gz", Reason::kTarDamaged, "proj (besch\xC3\xA4" "digt)", {"ok.txt"}, {}, {}},
    {"bad_crc.tar.gz", Reason::kCrcMismatch, "proj (besch\xC3\xA4" "digt)", {"ok.txt", "two.txt"},
     {}, {}},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.archive;
}

class HostileTarball : public testing::TestWithParam<Case> {};

TEST_P(HostileTarball, NothingEscapesAndTheRestIsThere) {
    const Case& c = GetParam();
    Archives& archives = Archives::get();
    testing_support::TempDir work;
    const std::string archive = work.file(c.archive);
    fs::copy_file(archives.archive(c.archive), archive);
    const auto before = listing(archives.root());
    struct stat passwd_before, passwd_after;
    ASSERT_EQ(::stat("/etc/passwd", &passwd_before), 0);

    commands::SilentSurface surface;
    commands::Outcome outcome;
    const bool done = commands::UnpackFile(archive, surface, outcome);

    EXPECT_EQ(done, c.reason == Reason::kDone) << commands::ReasonText(outcome);
    EXPECT_EQ(outcome.reason, c.reason) << commands::ReasonText(outcome) << outcome.tar_error;
    EXPECT_TRUE(outcome.tarball);
    // Outside the work folder nothing changed; in it only the archive and the output.
    EXPECT_EQ(listing(archives.root()), before);
    ASSERT_EQ(::stat("/etc/passwd", &passwd_after), 0);
    EXPECT_EQ(passwd_after.st_mtim.tv_sec, passwd_before.st_mtim.tv_sec);
    EXPECT_EQ(passwd_after.st_nlink, passwd_before.st_nlink);
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(work.path()))
        beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{c.archive, c.output}));
    EXPECT_EQ(outcome.output, work.file(c.output));

    std::set<std::string> tree;
    if (fs::is_directory(fs::symlink_status(work.file(c.output))))
        for (const auto& [name, seen] : listing(work.file(c.output))) tree.insert(name);
    EXPECT_EQ(tree, c.tree);

    std::set<std::string> skipped;
    for (std::string name : c.skipped) {
        if (name[0] == '@') name = archives.outside() + name.substr(1);
        skipped.insert(name);
    }
    EXPECT_EQ(std::set<std::string>(outcome.skipped.begin(), outcome.skipped.end()), skipped);
    EXPECT_EQ(outcome.skipped.size(), c.skipped.size());
    std::set<std::string> moved;
    for (const auto& [stored, given] : outcome.moved_aside) moved.insert(given);
    EXPECT_EQ(moved, c.moved);
    // The message names every skipped entry, up to the few it shows.
    if (!c.skipped.empty()) {
        const std::string note = commands::EntriesNote(outcome, commands::Untranslated);
        EXPECT_NE(note.find(std::to_string(c.skipped.size()) + " Eintr"), std::string::npos)
            << note;
        EXPECT_NE(note.find(outcome.skipped.front().substr(0, 40)), std::string::npos) << note;
    }
    if (c.reason != Reason::kDone) {
        EXPECT_EQ(outcome.leftover, commands::Leftover::kPartialFolder);
        EXPECT_EQ(outcome.entries, c.tree.size());
        EXPECT_NE(commands::ReasonText(outcome).find(std::to_string(c.tree.size())),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileTarball, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.archive;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

// The entries that are kept keep their bytes, and their bits within what is safe.
TEST(HostileTarballContents, ModesLinksAndDuplicatesAreRight) {
    Archives& archives = Archives::get();
    testing_support::TempDir work;
    commands::SilentSurface surface;
    commands::Outcome outcome;
    for (const char* name : {"modes.tar.gz", "duplicates.tar.gz"}) {
        fs::create_directories(work.file(name) + ".d");
        fs::copy_file(archives.archive(name), work.file(name) + ".d/" + name);
        ASSERT_TRUE(commands::UnpackFile(work.file(name) + ".d/" + name, surface, outcome));
    }
    const auto modes = listing(work.file("modes.tar.gz.d/proj"));
    const unsigned mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(modes.at("locked").mode, 0700u);  // stored 000: at least u+rwx
    EXPECT_EQ(modes.at("locked/f.txt").mode, 0600u);
    EXPECT_EQ(modes.at("suid").mode, 0755u & ~mask);  // stored 6755: no set-id bits
    EXPECT_EQ(modes.at("sticky").mode, 0777u & ~mask);  // stored 1777: no sticky bit
    EXPECT_EQ(modes.at("suid").mtime, 1'000'000'000);
    EXPECT_EQ(modes.at("locked").mtime, 1'000'000'000);  // set after its contents

    const auto dups = listing(work.file("duplicates.tar.gz.d/proj"));
    EXPECT_EQ(dups.at("dup.txt").content, "first\n");  // an earlier entry is never overwritten
    EXPECT_EQ(dups.at("dup (1).txt").content, "second\n");
    EXPECT_EQ(dups.at("Case.txt").content, "upper\n");
    EXPECT_EQ(dups.at("case.txt").content, "lower\n");
}

TEST(HostileTarballContents, HardLinkSharesItsFileAndLinksStayInside) {
    Archives& archives = Archives::get();
    testing_support::TempDir work;
    for (const char* name : {"hardlinks.tar.gz", "link_chain.tar.gz"}) {
        fs::create_directories(work.file(name) + ".d");
        fs::copy_file(archives.archive(name), work.file(name) + ".d/" + name);
        commands::SilentSurface surface;
        commands::Outcome outcome;
        ASSERT_TRUE(commands::UnpackFile(work.file(name) + ".d/" + name, surface, outcome));
    }
    const auto hard = listing(work.file("hardlinks.tar.gz.d/proj"));
    EXPECT_EQ(hard.at("again").inode, hard.at("ok.txt").inode);
    EXPECT_EQ(hard.at("again").content, "fine\n");
    EXPECT_EQ(hard.at("lnk").kind, 'l');
    const auto chain = listing(work.file("link_chain.tar.gz.d/proj"));
    EXPECT_EQ(chain.at("x").content, ".");
}

// A cut gzip file: the entries complete before the cut are kept, each whole, under the damaged
// name; none of them is the one the cut went through.
TEST(HostileTarballContents, CutGzipKeepsTheCompleteEntries) {
    Archives& archives = Archives::get();
    testing_support::TempDir work;
    fs::copy_file(archives.archive("cut_gzip.tar.gz"), work.file("cut_gzip.tar.gz"));
    commands::SilentSurface surface;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(work.file("cut_gzip.tar.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCutShort);
    EXPECT_EQ(outcome.leftover, commands::Leftover::kPartialFolder);
    EXPECT_EQ(outcome.output, work.file("proj (besch\xC3\xA4" "digt)"));
    const auto kept = listing(outcome.output, false);
    ASSERT_GE(kept.size(), 1u);
    EXPECT_LT(kept.size(), 10u);
    EXPECT_EQ(outcome.entries, kept.size());
    for (const auto& [name, seen] : kept) EXPECT_EQ(seen.content, "20000") << name;
    EXPECT_FALSE(fs::exists(work.file("proj")));
}

// The check reads both layers: whole archives are "in Ordnung" with their number of entries; a
// damaged tar layer inside sound gzip data is not.
TEST(TarballCheck, ReadsBothLayers) {
    Archives& archives = Archives::get();
    commands::SilentSurface surface;
    commands::Outcome outcome;
    EXPECT_TRUE(commands::CheckFile(archives.archive("hardlinks.tar.gz"), surface, outcome));
    EXPECT_TRUE(outcome.tarball);
    EXPECT_EQ(outcome.entries, 8u);
    EXPECT_EQ(commands::TestLine("h.tar.gz", true, outcome, commands::Untranslated),
              "h.tar.gz: in Ordnung, 8 Eintr\xC3\xA4ge");
    for (const char* name : {"bad_header.tar.gz", "negative_size.tar.gz", "cut_tar.tar.gz"}) {
        EXPECT_FALSE(commands::CheckFile(archives.archive(name), surface, outcome)) << name;
        EXPECT_EQ(outcome.reason, Reason::kTarDamaged) << name;
    }
    EXPECT_FALSE(commands::CheckFile(archives.archive("cut_gzip.tar.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCutShort);
}

}  // namespace
