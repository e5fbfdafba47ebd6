// A tree of many small files, whose data goes to the writer threads: damaged anywhere, the kept
// folder holds exactly the entries complete before the damage, each whole, with its bits and time;
// whole, the folder is the source.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commands/progress_surface.hpp"
#include "commands/unpack.hpp"
#include "gzip/chunked_inflate.hpp"
#include "tests/support/test_support.hpp"
#include "tests/tarball/tarball_support.hpp"

namespace {

using tarball_test::listing;
using testing_support::run;
using testing_support::shell_quote;
namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr std::size_t kHeader = 512;

std::string item_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "item-%04d.dat", i);
    return name;
}

// proj/ with kFiles files of 0 to 12,000 bytes, each with its own bits and time, and the tar of
// it in name order (GNU tar: one ustar header per entry, the folder first).
class PoolArchive {
  public:
    static PoolArchive& get() {
        static PoolArchive archive;
        return archive;
    }
    std::string source() const { return dir_.file("src/proj"); }
    const testing_support::Bytes& tar() const { return tar_; }

  private:
    PoolArchive() {
        fs::create_directories(source());
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = source() + "/" + item_name(i);
            testing_support::write_file(
                path, testing_support::make_data(static_cast<std::size_t>(i * 7919 % 12000), true,
                                                 static_cast<std::uint32_t>(i + 1)));
            ::chmod(path.c_str(), i % 3 == 0 ? 0755 : 0640);
            const std::string stamp =
                "touch -m -d @" + std::to_string(1600000000 + i * 61) + " " + shell_quote(path);
            EXPECT_EQ(run(stamp), 0);
        }
        EXPECT_EQ(run("tar --format=gnu --sort=name -C " + shell_quote(dir_.file("src")) + " -cf " +
                      shell_quote(dir_.file("proj.tar")) + " proj"),
                  0);
        tar_ = testing_support::read_file(dir_.file("proj.tar"));
    }
    testing_support::TempDir dir_;
    testing_support::Bytes tar_;
};

// Where each entry's header starts in the tar.
std::vector<std::size_t> header_offsets(const testing_support::Bytes& tar) {
    std::vector<std::size_t> offsets;
    std::size_t at = 0;
    while (at + kHeader <= tar.size() && tar[at] != 0) {
        offsets.push_back(at);
        const std::string size_field(reinterpret_cast<const char*>(tar.data()) + at + 124, 12);
        const std::size_t size = std::stoul(size_field, nullptr, 8);
        at += kHeader + (size + kHeader - 1) / kHeader * kHeader;
    }
    return offsets;
}

// Unpacks `gz` (in its own folder) and checks the damaged folder: its files are item-0000 up to
// some item-N, no gap, each one equal to the source's; their number is what the message counts.
// Gives how many were kept.
std::size_t check_kept(const std::string& gz, commands::Reason reason) {
    commands::SilentSurface surface;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(gz, surface, outcome));
    EXPECT_EQ(outcome.reason, reason);
    EXPECT_EQ(outcome.leftover, commands::Leftover::kPartialFolder);
    const std::string folder = fs::path(gz).parent_path().string();
    EXPECT_EQ(outcome.output, folder +
                                  "/proj (besch\xC3\xA4"
                                  "digt)");
    EXPECT_FALSE(fs::exists(folder + "/proj"));
    const auto kept = listing(outcome.output);
    const auto source = listing(PoolArchive::get().source());
    std::size_t i = 0;
    for (const auto& [name, seen] : kept) {
        EXPECT_EQ(name, item_name(static_cast<int>(i)));
        const auto original = source.find(name);
        if (original == source.end()) {
            ADD_FAILURE() << name;
            continue;
        }
        EXPECT_EQ(seen, original->second) << name;
        ++i;
    }
    EXPECT_EQ(outcome.entries, kept.size() + 1);  // and the folder itself
    return kept.size();
}

TEST(TarballWriters, CutGzipKeepsExactlyTheCompleteFiles) {
    const PoolArchive& archive = PoolArchive::get();
    testing_support::TempDir work;
    testing_support::write_file(work.file("proj.tar"), archive.tar());
    ASSERT_EQ(run("gzip -6 -n " + shell_quote(work.file("proj.tar"))), 0);
    testing_support::Bytes gz = testing_support::read_file(work.file("proj.tar.gz"));
    gz.resize(gz.size() * 3 / 5);
    testing_support::write_file(work.file("proj.tar.gz"), gz);
    const std::size_t kept = check_kept(work.file("proj.tar.gz"), commands::Reason::kCutShort);
    EXPECT_GT(kept, static_cast<std::size_t>(kFiles / 3));
    EXPECT_LT(kept, static_cast<std::size_t>(kFiles));
}

TEST(TarballWriters, BrokenHeaderKeepsEveryFileBeforeIt) {
    const PoolArchive& archive = PoolArchive::get();
    const std::vector<std::size_t> headers = header_offsets(archive.tar());
    ASSERT_EQ(headers.size(), static_cast<std::size_t>(kFiles + 1));
    for (const int broken : {1, kFiles / 2, kFiles}) {
        SCOPED_TRACE(broken);
        testing_support::TempDir work;
        testing_support::Bytes tar = archive.tar();
        tar[headers[static_cast<std::size_t>(broken)] + 10] ^= 0x01;  // the name: the sum fails
        testing_support::write_file(work.file("proj.tar"), tar);
        ASSERT_EQ(run("gzip -6 -n " + shell_quote(work.file("proj.tar"))), 0);
        EXPECT_EQ(check_kept(work.file("proj.tar.gz"), commands::Reason::kTarDamaged),
                  static_cast<std::size_t>(broken - 1));
    }
}

TEST(TarballWriters, WholeTreeIsTheSource) {
    const PoolArchive& archive = PoolArchive::get();
    testing_support::TempDir work;
    testing_support::write_file(work.file("proj.tar"), archive.tar());
    ASSERT_EQ(run("gzip -6 -n " + shell_quote(work.file("proj.tar"))), 0);
    commands::SilentSurface surface;
    commands::Outcome outcome;
    ASSERT_TRUE(commands::UnpackFile(work.file("proj.tar.gz"), surface, outcome));
    EXPECT_EQ(outcome.entries, static_cast<std::uint64_t>(kFiles + 1));
    const auto made = listing(work.file("proj"));
    const auto source = listing(archive.source());
    EXPECT_EQ(made.size(), source.size());
    EXPECT_TRUE(made == source);
}

// The tarball is seen as one only in the first bytes read, after the reader has started its one
// stream in chunks: the tarball layer still keeps it on one thread, as its files are written one
// by one. The same file unpacked as a plain .tar goes on in chunks.
TEST(TarballWriters, ATarballsOneStreamStaysOnOneThreadAPlainFilesDoesNot) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "the reader has no threads";
    const PoolArchive& archive = PoolArchive::get();
    testing_support::TempDir work;
    testing_support::write_file(work.file("proj.tar"), archive.tar());
    ASSERT_EQ(run("gzip -6 -n " + shell_quote(work.file("proj.tar"))), 0);
    for (const bool tarball_folder : {true, false}) {
        SCOPED_TRACE(tarball_folder ? "a folder" : "a plain .tar");
        // A first chunk (an eighth of the span) larger than the tarball layer's first read.
        const gzip::detail::ForceChunkedForTests chunked(4, 1 << 20);
        commands::SilentSurface surface;
        commands::Outcome outcome;
        ASSERT_TRUE(
            commands::UnpackFile(work.file("proj.tar.gz"), surface, outcome, 0, tarball_folder));
        EXPECT_EQ(chunked.started(), 1u);
        EXPECT_EQ(chunked.kept(), tarball_folder ? 1u : 0u);
    }
    EXPECT_TRUE(listing(work.file("proj")) == listing(archive.source()));
    EXPECT_TRUE(testing_support::read_file(work.file("proj.tar")) == archive.tar());
}

}  // namespace
