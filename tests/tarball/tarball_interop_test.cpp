// Archives of the usual writers (GNU tar in gnu and posix format, bsdtar, busybox tar, Python's
// tarfile) unpack through zwbench, the real program, to what GNU tar extracts from the same
// archive as an ordinary user (no owner, the umask applied): the same entries, bytes, bits, times,
// links and empty folders. Also a 10 GB sparse entry and the name-taken question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "commands/progress_surface.hpp"
#include "commands/unpack.hpp"
#include "tests/support/test_support.hpp"
#include "tests/tarball/tarball_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::run;
using testing_support::shell_quote;

// A small tree with what archives carry: files of several modes and times, a folder of its own
// mode, an empty folder, a relative link, a hard link, a name with umlauts, a deep path.
void make_source(const std::string& top) {
    fs::create_directories(top + "/sub/deeper/still");
    fs::create_directories(top + "/empty");
    testing_support::write_file(top + "/a.txt", std::string("alpha\n"));
    testing_support::write_file(top + "/run.sh", std::string("#!/bin/sh\necho hi\n"));
    testing_support::write_file(top + "/sub/b.bin", testing_support::make_data(300000, false));
    testing_support::write_file(top + "/sub/deeper/still/c.txt", std::string("deep\n"));
    testing_support::write_file(top + "/Gr\xC3\xBC\xC3\x9F" "e.txt", std::string("umlaut\n"));
    const std::string q = shell_quote(top);
    ASSERT_EQ(run("chmod 755 " + q + "/run.sh && chmod 600 " + q + "/sub/b.bin && chmod 750 " + q +
                  "/sub && ln -s ../a.txt " + q + "/sub/to_a && ln " + q + "/a.txt " + q +
                  "/hard.txt && touch -h -d '2011-11-11 11:11:11' " + q + "/sub/to_a && touch -d "
                  "'2001-01-01 01:01:01' " + q + "/a.txt " + q + "/sub/deeper " + q + "/empty " +
                  q + "/sub"),
              0);
}

struct Writer {
    const char* name;
    const char* command;  // %A the archive, %D the folder holding "src"
};

const Writer kWriters[] = {
    {"gnu", "tar --format=gnu -C %D -czf %A src"},
    {"posix", "tar --format=posix -C %D -czf %A src"},
    {"bsdtar", "bsdtar -C %D -czf %A src"},
    {"busybox", "cd %D && busybox tar -czf %A src"},
    {"tarfile", "cd %D && python3 -c \"import sys, tarfile; t = tarfile.open(sys.argv[1], "
                "'w:gz'); t.add('src'); t.close()\" %A"},
};

std::string filled(std::string text, const std::string& archive, const std::string& folder) {
    for (std::size_t at; (at = text.find("%A")) != std::string::npos;)
        text.replace(at, 2, shell_quote(archive));
    for (std::size_t at; (at = text.find("%D")) != std::string::npos;)
        text.replace(at, 2, shell_quote(folder));
    return text;
}

class TarballInterop : public testing::TestWithParam<Writer> {};

TEST_P(TarballInterop, UnpacksToWhatGnuTarExtracts) {
    const Writer& writer = GetParam();
    testing_support::TempDir dir;
    make_source(dir.file("src"));
    fs::create_directories(dir.file("ours"));
    fs::create_directories(dir.file("theirs"));
    const std::string archive = dir.file("ours/src.tar.gz");
    ASSERT_EQ(run(filled(writer.command, archive, dir.path())), 0) << writer.command;
    ASSERT_EQ(run("tar --no-same-owner --no-same-permissions -C " + shell_quote(dir.file("theirs")) +
                  " -xzf " + shell_quote(archive)),
              0);
    ASSERT_EQ(run(std::string(ZWBENCH_PATH) + " unpack " + shell_quote(archive)), 0);

    const auto ours = tarball_test::listing(dir.file("ours/src"));
    const auto theirs = tarball_test::listing(dir.file("theirs/src"));
    // Times as the source has them, which every writer stores: GNU tar itself makes the links it
    // puts off to its end after it set their folder's time, and so loses that time.
    const auto source = tarball_test::listing(dir.file("src"));
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [name, seen] : theirs) {
        const auto it = ours.find(name);
        ASSERT_NE(it, ours.end()) << name;
        EXPECT_EQ(it->second.kind, seen.kind) << name;
        EXPECT_EQ(it->second.content, seen.content) << name;
        EXPECT_EQ(it->second.mode, seen.mode) << name;
        EXPECT_EQ(it->second.mtime, source.at(name).mtime) << name;
    }
    EXPECT_EQ(ours.at("hard.txt").inode, ours.at("a.txt").inode);
    EXPECT_EQ(ours.at("empty").kind, 'd');
    // And zwbench checks it: both layers whole.
    EXPECT_EQ(run(std::string(ZWBENCH_PATH) + " test " + shell_quote(archive)), 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, TarballInterop, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

// A 10 GB sparse entry in GNU's and pax's sparse formats: its holes are read as zeros and stay
// holes, its data lands where it was.
TEST(TarballSparse, TenGigabyteEntryKeepsItsHoles) {
    for (const char* format : {"gnu", "posix"}) {
        testing_support::TempDir dir;
        fs::create_directories(dir.file("big"));
        const std::string file = dir.file("big/sparse.img");
        ASSERT_EQ(run("truncate -s 10G " + shell_quote(file) + " && printf middle | dd of=" +
                      shell_quote(file) + " bs=1 seek=5368709120 conv=notrunc status=none"),
                  0);
        const std::string archive = dir.file("big.tar.gz");
        ASSERT_EQ(run(std::string("tar --format=") + format + " -S -C " + shell_quote(dir.path()) +
                      " -czf " + shell_quote(archive) + " big && rm -r " +
                      shell_quote(dir.file("big"))),
                  0);
        commands::SilentSurface surface;
        commands::Outcome outcome;
        ASSERT_TRUE(commands::UnpackFile(archive, surface, outcome))
            << commands::ReasonText(outcome) << outcome.tar_error;
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << format;
        EXPECT_EQ(st.st_size, 10ll << 30) << format;
        EXPECT_LT(st.st_blocks * 512ll, 64ll << 20) << format;  // the holes stayed holes
        std::string middle;
        ASSERT_EQ(run("dd if=" + shell_quote(file) + " bs=1 skip=5368709118 count=8 status=none "
                      "| od -An -c | tr -d ' \\n'",
                      &middle),
                  0);
        EXPECT_EQ(middle, "\\0\\0middle") << format;
    }
}

// A taken name is never merged into: nobody to ask keeps what is there; "keep both" gives
// "proj (1)"; a surface that answers "replace" gets "keep both" too.
class Answering : public commands::SilentSurface {
  public:
    explicit Answering(commands::ExistingAnswer answer) : answer_(answer) {}
    commands::ExistingAnswer AskExisting(const std::string& path, const std::string& free_name,
                                         commands::ExistingAnswer fallback) override {
        asked_path = path;
        asked_free = free_name;
        EXPECT_EQ(fallback, commands::ExistingAnswer::kCancel);
        return answer_;
    }
    std::string asked_path, asked_free;

  private:
    commands::ExistingAnswer answer_;
};

TEST(TarballDestination, TakenNameIsNeverMergedInto) {
    testing_support::TempDir dir;
    make_source(dir.file("proj"));
    ASSERT_EQ(run("tar -C " + shell_quote(dir.path()) + " -czf " +
                  shell_quote(dir.file("proj.tar.gz")) + " proj"),
              0);
    const auto before = tarball_test::listing(dir.file("proj"));
    const std::string archive = dir.file("proj.tar.gz");
    {
        Answering cancel(commands::ExistingAnswer::kCancel);
        commands::Outcome outcome;
        EXPECT_FALSE(commands::UnpackFile(archive, cancel, outcome));
        EXPECT_EQ(outcome.reason, commands::Reason::kOutputExists);
        EXPECT_EQ(cancel.asked_path, dir.file("proj"));
        EXPECT_EQ(cancel.asked_free, dir.file("proj (1)"));
    }
    for (const auto answer : {commands::ExistingAnswer::kKeepBoth, commands::ExistingAnswer::kReplace}) {
        Answering surface(answer);
        commands::Outcome outcome;
        EXPECT_TRUE(commands::UnpackFile(archive, surface, outcome));
        EXPECT_EQ(tarball_test::listing(outcome.output), before);
    }
    EXPECT_EQ(tarball_test::listing(dir.file("proj")), before);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"proj", "proj (1)", "proj (2)", "proj.tar.gz"}));
}

// The choice off: a tarball becomes its .tar, as today, and a .tgz is named NAME.tar.
TEST(TarballChoice, OffGivesTheTarFile) {
    testing_support::TempDir dir;
    make_source(dir.file("src"));
    ASSERT_EQ(run("tar -C " + shell_quote(dir.path()) + " -cf - src | gzip -n > " +
                  shell_quote(dir.file("src.tgz"))),
              0);
    commands::SilentSurface surface;
    commands::Outcome outcome;
    ASSERT_TRUE(commands::UnpackFile(dir.file("src.tgz"), surface, outcome, 0, false));
    EXPECT_EQ(outcome.output, dir.file("src.tar"));
    EXPECT_FALSE(outcome.tarball);
    EXPECT_EQ(run("tar -tf " + shell_quote(dir.file("src.tar")) + " src/a.txt >/dev/null"), 0);
}

}  // namespace
