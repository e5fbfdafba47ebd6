// Work in the background: half the cores at the lowest priority, and still the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "commands/choices.hpp"
#include "commands/pack.hpp"
#include "commands/progress_surface.hpp"
#include "commands/unpack.hpp"
#include "gzip/gzip.hpp"
#include "platform/cpus.hpp"
#include "tests/support/test_support.hpp"
#include "vendrel/engine.hpp"

namespace pack_tests {
namespace {

using testing_support::Bytes;
using testing_support::TempDir;

// Two full pieces and a short third, so the packer has more than one piece to share among threads.
constexpr std::size_t kThreePieces = 2 * vendrel::detail::kPieceSize + 4321;

TEST(Background, UsesHalfTheCoresAtLeastOne) {
    // The division rounds down: 7 cores give 3, and a single core gives 0, which max lifts to 1.
    const unsigned half = std::max(1u, platform::usable_cpus() / 2);
    EXPECT_EQ(commands::CompressionThreads(false), 0);
    EXPECT_EQ(commands::CompressionThreads(true), static_cast<int>(half));
    EXPECT_EQ(commands::ReaderWorkers(false), 0u);
    EXPECT_EQ(commands::ReaderWorkers(true), half);
}

TEST(Background, CompressesToTheSameBytesAndDecompressesThem) {
    TempDir dir;
    const std::string source = dir.file("big.txt");
    const Bytes data = testing_support::make_data(kThreePieces, true, 7);
    testing_support::write_file(source, data);
    commands::SilentSurface surface;
    commands::Outcome outcome;
    ASSERT_TRUE(commands::PackFile(source, surface, outcome));
    // Read into memory now, because the background run below packs to the same name.
    const Bytes normal = testing_support::read_file(source + ".gz");

    // On a thread of its own, which may stay low afterwards where the system does not let it back.
    std::thread([&] {
        // Lives to the end of the lambda, so both the packing and the unpacking run under it.
        const commands::WorkPriority quiet(true);
        commands::Outcome again;
        // A failed ASSERT returns from this lambda only; the test itself goes on after the join.
        ASSERT_TRUE(commands::PackFile(source, surface, again, commands::CompressionThreads(true)));
        EXPECT_TRUE(testing_support::read_file(source + ".gz") == normal);
        // With the source gone, the file compared below can only have come from UnpackFile.
        std::filesystem::remove(testing_support::fs_path(source));
        // With fewer than four usable cores, half is 1 and both rounds run alike.
        for (const unsigned workers : {1u, commands::ReaderWorkers(true)}) {
            commands::Outcome unpacked;
            ASSERT_TRUE(commands::UnpackFile(source + ".gz", surface, unpacked, workers))
                << workers;
            EXPECT_TRUE(testing_support::read_file(source) == data) << workers;
            std::filesystem::remove(testing_support::fs_path(source));
        }
    }).join();
}

TEST(Background, ReaderWorkersAreSetOnlyBeforeTheFirstRead) {
    TempDir dir;
    const std::string source = dir.file("a");
    testing_support::write_file(source, testing_support::make_data(1000, true));
    commands::SilentSurface surface;
    ASSERT_TRUE(commands::PackFile(source, surface));
    gzip::PGzipRec handle = gzip::gzip_open((source + ".gz").c_str(), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(gzip::gzip_SetMaxWorkers(handle, 1), 0);
    unsigned char buffer[100];
    // Only 100 of the 1000 bytes are read, so the refusal that follows comes with data still left,
    // not at the end of the file.
    EXPECT_EQ(gzip::gzip_read(handle, buffer, sizeof buffer), 100);
    EXPECT_EQ(gzip::gzip_SetMaxWorkers(handle, 2), -1);
    gzip::gzip_close(handle);
    // The value 1 was accepted above, so here it is the null handle that is refused.
    EXPECT_EQ(gzip::gzip_SetMaxWorkers(nullptr, 1), -1);
}

}  // namespace
}  // namespace pack_tests
