// Two processes on the same file at once, through the zwbench driver. The commands hold the files
// they read "not shared", so while one works on a file the other is turned away cleanly; what
// either leaves behind is whole, never a mix of the two.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/file.hpp"
#include "tests/fault/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

using fault_testing::ChildProcess;
using testing_support::Bytes;
using testing_support::TempDir;

// Big enough that compressing it takes a good part of a second, so the two runs overlap.
constexpr std::size_t kBigSize = 48u << 20;
constexpr std::size_t kPiece = 1u << 20;
constexpr std::size_t kSmallSize = 1u << 20;
constexpr auto kPatience = std::chrono::seconds(60);
const Bytes kOlderGzip = {0x1F, 0x8B, 'a', 'l', 't'};

// Text and noise in turns: neither trivially fast nor slow to compress.
Bytes big_data() {
    Bytes data;
    data.reserve(kBigSize);
    for (std::uint32_t i = 0; data.size() < kBigSize; ++i) {
        const Bytes piece = testing_support::make_data(kPiece, i % 2 == 0, i);
        data.insert(data.end(), piece.begin(), piece.end());
    }
    return data;
}

std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename());
    return names;
}

bool has_temp_file(const TempDir& dir) {
    for (const std::string& name : entries(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
    return false;
}

// Waits until `ready` holds, or the child has ended, or patience runs out.
bool wait_for(ChildProcess& child, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        if (!child.running()) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

ChildProcess zwbench(const std::string& verb, const std::string& path) {
    return ChildProcess({ZWBENCH_PATH, verb, path});
}

Bytes gunzip(const std::string& path) {
    std::string out;
    EXPECT_EQ(testing_support::run("gzip -dc " + testing_support::shell_quote(path), &out), 0)
        << path;
    return Bytes(out.begin(), out.end());
}

// A gzip file made by the system's gzip that stores `stored_name`; the file of that name is gone
// afterwards.
void make_gzip(const TempDir& dir, const Bytes& data, const std::string& stored_name,
               const std::string& gzip_name) {
    testing_support::write_file(dir.file(stored_name), data);
    ASSERT_EQ(
        testing_support::run("cd " + testing_support::shell_quote(dir.path()) + " && gzip -1 -c " +
                             stored_name + " > " + gzip_name + " && rm " + stored_name),
        0);
}

TEST(Contention, APackOfAFileHeldElsewhereFailsAndTouchesNothing) {
    TempDir dir;
    const Bytes data = testing_support::make_data(kSmallSize, true, 1);
    testing_support::write_file(dir.file("quelle.txt"), data);
    testing_support::write_file(dir.file("quelle.txt.gz"), kOlderGzip);
    {
        platform::File held =
            platform::open_existing(dir.file("quelle.txt"), platform::kAccessRead);
        ASSERT_TRUE(held);
        EXPECT_EQ(zwbench("pack", dir.file("quelle.txt")).wait(), 1);
        EXPECT_EQ(entries(dir), (std::set<std::string>{"quelle.txt", "quelle.txt.gz"}));
        EXPECT_EQ(testing_support::read_file(dir.file("quelle.txt.gz")), kOlderGzip);
    }
    // Once the other holder has let go, the same command goes through.
    EXPECT_EQ(zwbench("pack", dir.file("quelle.txt")).wait(), 0);
    EXPECT_EQ(gunzip(dir.file("quelle.txt.gz")), data);
    EXPECT_EQ(testing_support::read_file(dir.file("quelle.txt")), data);
}

TEST(Contention, AnUnpackOfAGzipFileHeldElsewhereFailsAndCreatesNothing) {
    TempDir dir;
    const Bytes data = testing_support::make_data(kSmallSize, true, 2);
    make_gzip(dir, data, "inhalt.txt", "paket.gz");
    {
        platform::File held = platform::open_existing(dir.file("paket.gz"), platform::kAccessRead);
        ASSERT_TRUE(held);
        EXPECT_EQ(zwbench("unpack", dir.file("paket.gz")).wait(), 1);
        EXPECT_EQ(entries(dir), (std::set<std::string>{"paket.gz"}));
    }
    EXPECT_EQ(zwbench("unpack", dir.file("paket.gz")).wait(), 0);
    EXPECT_EQ(testing_support::read_file(dir.file("inhalt.txt")), data);
}

TEST(Contention, OfTwoPacksOfTheSameFileOneFailsAndTheGzipFileIsWhole) {
    TempDir dir;
    const Bytes data = big_data();
    testing_support::write_file(dir.file("gross.bin"), data);

    ChildProcess first = zwbench("pack", dir.file("gross.bin"));
    // The temporary gzip file appears once the first run holds the source.
    ASSERT_TRUE(wait_for(first, [&] { return has_temp_file(dir); }))
        << "the first run never started writing";
    ChildProcess second = zwbench("pack", dir.file("gross.bin"));
    const int second_exit = second.wait();
    const bool overlapped = first.running();
    const int first_exit = first.wait();

    EXPECT_EQ(first_exit, 0);
    if (overlapped) {
        EXPECT_EQ(second_exit, 1) << "the second run was not turned away";
    } else {
        EXPECT_EQ(second_exit, 0) << "the second run failed after the first had finished";
    }
    EXPECT_EQ(entries(dir), (std::set<std::string>{"gross.bin", "gross.bin.gz"}));
    EXPECT_EQ(gunzip(dir.file("gross.bin.gz")), data);
    EXPECT_EQ(testing_support::read_file(dir.file("gross.bin")), data);
}

TEST(Contention, APackWhileItsGzipFileIsBeingUnpackedLeavesBothWhole) {
    TempDir dir;
    const Bytes data = big_data();
    testing_support::write_file(dir.file("gross.bin"), data);
    // The gzip file of the same data stores another name, so unpacking it does not collide with
    // the source.
    make_gzip(dir, data, "entpackt.bin", "gross.bin.gz");

    ChildProcess unpack = zwbench("unpack", dir.file("gross.bin.gz"));
    // The output appears once the unpacking run holds the gzip file.
    ASSERT_TRUE(
        wait_for(unpack, [&] { return testing_support::file_exists(dir.file("entpackt.bin")); }));
    ChildProcess pack = zwbench("pack", dir.file("gross.bin"));
    const int pack_exit = pack.wait();
    const int unpack_exit = unpack.wait();

    // Each run either did its whole job or failed without harm; at least one of them got through.
    EXPECT_TRUE(pack_exit == 0 || unpack_exit == 0);
    EXPECT_TRUE(pack_exit == 0 || pack_exit == 1);
    EXPECT_TRUE(unpack_exit == 0 || unpack_exit == 1);
    if (unpack_exit == 0) {
        EXPECT_EQ(testing_support::read_file(dir.file("entpackt.bin")), data);
    }
    // Replaced or not, the gzip file at the path is a whole one of the same data.
    EXPECT_EQ(gunzip(dir.file("gross.bin.gz")), data);
    EXPECT_FALSE(has_temp_file(dir));
    EXPECT_EQ(testing_support::read_file(dir.file("gross.bin")), data);
    std::printf("pack %s, unpack %s\n", pack_exit == 0 ? "succeeded" : "failed",
                unpack_exit == 0 ? "succeeded" : "failed");
}

}  // namespace
