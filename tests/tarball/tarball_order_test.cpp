// Archives out of order, built in the test by make_order.py: every folder still gets its own time
// (after its contents, whatever order the entries came in), a link may point at an entry that
// comes later, a link that leaves only through a link made after it is refused, names taken are
// numbered however far apart the entries are, and a refused link leaves its folder's time alone.
// Also: the lists of skipped entries name only the first of many, and the message counts them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "commands/progress_surface.hpp"
#include "commands/tarball_tree.hpp"
#include "commands/unpack.hpp"
#include "tests/support/test_support.hpp"
#include "tests/tarball/tarball_support.hpp"

namespace {

using tarball_test::listing;
namespace fs = std::filesystem;

class OrderArchives {
  public:
    static OrderArchives& get() {
        static OrderArchives archives;
        return archives;
    }
    std::string archive(const std::string& name) const { return dir_.file(name); }

  private:
    OrderArchives() {
        const int status = testing_support::run(
            "python3 " + testing_support::shell_quote(tarball_test::script("make_order.py")) + " " +
            testing_support::shell_quote(dir_.path()));
        EXPECT_EQ(status, 0);
    }
    testing_support::TempDir dir_;
};

// Unpacks `name` in a folder of its own; the outcome, and the listing of what it made.
std::map<std::string, tarball_test::Seen> unpack(const testing_support::TempDir& work,
                                                 const std::string& name,
                                                 commands::Outcome& outcome) {
    fs::copy_file(OrderArchives::get().archive(name), work.file(name));
    commands::SilentSurface surface;
    EXPECT_TRUE(commands::UnpackFile(work.file(name), surface, outcome))
        << commands::ReasonText(outcome);
    return listing(outcome.output);
}

TEST(TarballOutOfOrder, EveryFolderGetsItsTimeAndLinksAreJudgedWithAllInPlace) {
    testing_support::TempDir work;
    commands::Outcome outcome;
    const auto tree = unpack(work, "order.tar.gz", outcome);
    ASSERT_EQ(outcome.output, work.file("proj"));

    struct stat top;
    ASSERT_EQ(::lstat(outcome.output.c_str(), &top), 0);
    EXPECT_EQ(top.st_mtim.tv_sec, 1'800'000'000);  // its own entry came last
    const std::pair<const char*, long long> times[] = {
        {"a", 1'100'000'000},    // its files came after another folder's entry, and again later
        {"b", 1'200'000'000},    // entered again by the last file
        {"c", 1'300'000'000},    // its entry came after its contents
        {"d/e", 1'400'000'000},  // both entries after the file deep inside
        {"d", 1'500'000'000},   {"bad", 1'600'000'000},  // a link in it was refused at the end
        {"sub", 1'700'000'000},
    };
    for (const auto& [folder, mtime] : times) {
        ASSERT_EQ(tree.count(folder), 1u) << folder;
        EXPECT_EQ(tree.at(folder).kind, 'd') << folder;
        EXPECT_EQ(tree.at(folder).mtime, mtime) << folder;
    }

    // A link to a file that came after it stays, and leads to it.
    ASSERT_EQ(tree.count("fwd"), 1u);
    EXPECT_EQ(tree.at("fwd").kind, 'l');
    EXPECT_EQ(testing_support::read_file(work.file("proj/fwd")),
              testing_support::Bytes({'l', 'a', 't', 'e', 'r', '\n'}));
    // "sub/to_top/.." looks inside, but to_top (made later) is proj itself: one up is outside.
    EXPECT_EQ(tree.count("esc"), 0u);
    EXPECT_EQ(tree.count("sub/to_top"), 1u);
    EXPECT_EQ(tree.count("bad/out"), 0u);
    EXPECT_EQ(std::set<std::string>(outcome.skipped.begin(), outcome.skipped.end()),
              (std::set<std::string>{"proj/esc", "proj/bad/out"}));
    EXPECT_EQ(outcome.skipped_count, 2u);

    // The second file of a name, far behind the first, gets the next number.
    EXPECT_EQ(tree.at("a/dup.txt").content, "first\n");
    EXPECT_EQ(tree.at("a/dup (1).txt").content, "second\n");
    ASSERT_EQ(outcome.moved_aside.size(), 1u);
    EXPECT_EQ(outcome.moved_aside[0].second, "proj/a/dup (1).txt");
    // a, b, bad and sub (the others were made for their contents first), 6 files, 2 links.
    EXPECT_EQ(outcome.entries, 12u);
    EXPECT_EQ(tree.size(), 15u);
}

TEST(TarballOutOfOrder, ManySkippedAreCountedButOnlyTheFirstNamed) {
    testing_support::TempDir work;
    commands::Outcome outcome;
    const auto tree = unpack(work, "many_skipped.tar.gz", outcome);
    EXPECT_EQ(tree.size(), 1u);
    EXPECT_EQ(outcome.skipped_count, 40u);
    EXPECT_EQ(outcome.skipped.size(), commands::tarball::kNamesKept);
    EXPECT_EQ(outcome.skipped.front(), "proj/dev00");
    const std::string note = commands::EntriesNote(outcome, commands::Untranslated);
    EXPECT_NE(note.find("40 Eintr\xC3\xA4ge \xC3\xBC"
                        "bersprungen: proj/dev00"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("und 35 weitere"), std::string::npos) << note;
}

// Each entry of a name taken gets the next number free at that moment, also in a long run of them.
TEST(TarballOutOfOrder, RunsOfOneNameAreNumberedInTurn) {
    testing_support::TempDir work;
    commands::Outcome outcome;
    const auto tree = unpack(work, "runs.tar.gz", outcome);
    const std::pair<const char*, const char*> files[] = {
        {"r.txt", "1\n"},     {"r (1).txt", "2\n"}, {"r (2).txt", "3\n"}, {"r (3).txt", "own\n"},
        {"r (4).txt", "4\n"}, {"s (1)", "5\n"},     {"r (5).txt", "6\n"},
    };
    for (const auto& [name, content] : files) {
        ASSERT_EQ(tree.count(name), 1u) << name;
        EXPECT_EQ(tree.at(name).content, content) << name;
    }
    EXPECT_EQ(tree.size(), 8u);  // and the folder s
    EXPECT_EQ(outcome.moved_aside_count, 5u);
}

}  // namespace
