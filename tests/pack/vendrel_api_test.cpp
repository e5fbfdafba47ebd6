// vendrel through its C interface: the calls the compress command does not make, misuse, and
// what is left at the output path when a gzip file is refused or given up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pack/gzip_check.hpp"
#include "tests/support/test_support.hpp"
#include "vendrel/vendrel.h"

namespace pack_tests {
namespace {

using testing_support::Bytes;
using testing_support::TempDir;

// Writes `data` through the C interface in slices of `slice` bytes. Returns gzip_close's result.
int write_gzip(const std::string& path, const Bytes& data, std::size_t slice, int threads = 0,
               const char* comment = "", int level = 0) {
    vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
    // -100 and -101 lie outside the results of gzip_close, so a failed check tells which step went
    // wrong.
    if (!handle) return -100;
    if (!vendrel::gzip_SetParams(handle, "name", comment, level, threads)) {
        // A refused handle still has to be closed: that is what frees it and removes the file
        // begun for it.
        vendrel::gzip_close(&handle);
        return -101;
    }
    // `slice` must be above 0 or the loop would not advance. Empty data skips the loop and gives a
    // gzip file with no content.
    for (std::size_t at = 0; at < data.size(); at += slice) {
        const auto n = static_cast<std::int32_t>(std::min(slice, data.size() - at));
        // The failure isn't returned from here; the handle remembers it and gzip_close reports it.
        if (vendrel::gzip_write(handle, data.data() + at, n) != n) break;
    }
    return vendrel::gzip_close(&handle);
}

// How a test feeds the library through lend and take.
enum class Lending {
    kEveryByteLent,              // as much as each loan holds: whole pieces at once
    kBlocks,                     // 65,536 bytes a loan, as the compress command reads
    kHalfOfEachLoan,             // less than lent; the rest of the space scribbled over
    kWithWritesAndLoansGivenUp,  // writes between, loans taken back by the next call
};

// Feeds `data` through gzip_lend and gzip_take as `how` says, checking the progress; the file
// made must be byte for byte the one gzip_write makes. Returns gzip_close's result.
int lend_gzip(const std::string& path, const Bytes& data, Lending how, int threads) {
    vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
    // One branch serves both failures, since gzip_close accepts a null handle and merely returns
    // -2 for it.
    if (!handle || !vendrel::gzip_SetParams(handle, "name", "", 0, threads)) {
        vendrel::gzip_close(&handle);
        return -101;
    }
    // Both the offset into `data` and the number of bytes the library has accepted, which is why
    // gzip_progress is compared with it after each step.
    std::size_t at = 0;
    for (int step = 0; at < data.size(); ++step) {
        void* space = nullptr;
        const std::int32_t lent = vendrel::gzip_lend(handle, &space);
        // A loan of 0 or less would leave the loop without progress, so it ends here.
        if (lent <= 0) break;  // failed: close says so
        EXPECT_NE(space, nullptr);
        if (!space) break;
        auto* bytes = static_cast<unsigned char*>(space);
        // Fills the whole loan with a marker before the real bytes go in. If the library used more
        // than was taken, or a loan that was given up, the marker would end up in the file and the
        // comparison with gzip_write's file would fail.
        std::memset(bytes, 0xA5, static_cast<std::size_t>(lent));
        std::size_t n = std::min(static_cast<std::size_t>(lent), data.size() - at);
        if (how == Lending::kBlocks) n = std::min<std::size_t>(n, 65536);
        // At least one byte, because half of a last single byte is 0 and the loop would then take
        // nothing for ever.
        if (how == Lending::kHalfOfEachLoan) n = std::max<std::size_t>(n / 2, 1);
        // Steps go in threes: 0 takes its loan as usual, 1 writes over it, 2 does nothing so that
        // the next lend replaces it. The writes have odd lengths that grow with the step, 1013
        // bytes at step 1, 4052 at step 4 and 7091 at step 7, so they do not line up with blocks
        // or pieces.
        if (how == Lending::kWithWritesAndLoansGivenUp && step % 3 != 0) {
            // The loan is taken back: by a write of the next bytes, or by another lend.
            const std::size_t w = std::min<std::size_t>(step * 1013, data.size() - at);
            if (step % 3 == 1 &&
                vendrel::gzip_write(handle, data.data() + at, static_cast<std::int32_t>(w)) !=
                    static_cast<std::int32_t>(w))
                break;
            if (step % 3 == 1) at += w;
            // A loan that was given up must not count: after step 2 the progress is the same as
            // before it.
            EXPECT_EQ(vendrel::gzip_progress(handle), at);
            continue;
        }
        std::memcpy(bytes, data.data() + at, n);
        if (vendrel::gzip_take(handle, static_cast<std::int32_t>(n)) !=
            static_cast<std::int32_t>(n))
            break;
        at += n;
        EXPECT_EQ(vendrel::gzip_progress(handle), at);
    }
    // As the compress command does: a loan for the read that finds the end, nothing taken.
    void* space = nullptr;
    // The result is ignored on purpose. A loan still open at the close must add nothing to the
    // file, even if the data ended exactly at the end of a piece.
    vendrel::gzip_lend(handle, &space);
    return vendrel::gzip_close(&handle);
}

// Lent space gives the very file gzip_write gives, on one thread and on many, also where the data
// ends right at the end of a piece, and whatever is left in lent space untaken.
TEST(VendrelApi, LentSpaceMakesTheFileWritesMake) {
    TempDir dir;
    // 4 MiB, written out as a number here. It has to equal the engine's piece size, or the data
    // below no longer ends at a joint between pieces.
    constexpr std::size_t kPiece = 4u << 20;
    // The compressible part runs 300,000 bytes into the second piece and the noise fills the rest:
    // 4,494,304 + 3,894,304 = 8,388,608 bytes, two full pieces. The second piece thus holds both
    // kinds of data.
    Bytes data = testing_support::make_data(kPiece + 300'000, true, 31);
    const Bytes noise = testing_support::make_data(kPiece - 300'000, false, 32);
    data.insert(data.end(), noise.begin(), noise.end());  // two pieces exactly
    // One byte less than `data`, 8,388,607 in all, so the second piece stops just short of full.
    const Bytes longer(data.begin(), data.begin() + 2 * kPiece - 1);
    // The cast gives both pointers the same type; a braced list of Bytes* and const Bytes* would
    // not compile here.
    for (const Bytes* input : {static_cast<const Bytes*>(&data), &longer}) {
        // The reference is written with gzip_write on one thread, and each way of lending is held
        // against it on one thread and on four.
        ASSERT_EQ(write_gzip(dir.file("w.gz"), *input, 65536, 1), 0);
        const Bytes written = testing_support::read_file(dir.file("w.gz"));
        for (const Lending how : {Lending::kEveryByteLent, Lending::kBlocks,
                                  Lending::kHalfOfEachLoan, Lending::kWithWritesAndLoansGivenUp}) {
            for (const int threads : {1, 4}) {
                ASSERT_EQ(lend_gzip(dir.file("l.gz"), *input, how, threads), 0);
                EXPECT_TRUE(testing_support::read_file(dir.file("l.gz")) == written)
                    << static_cast<int>(how) << ", " << threads << " threads, " << input->size()
                    << " bytes";
            }
        }
    }
}

TEST(VendrelApi, LendAndTakeMisuseIsRefused) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    // A value that is not null, so that the check below can tell whether gzip_lend really cleared
    // the pointer.
    void* space = &space;
    vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
    EXPECT_EQ(vendrel::gzip_lend(handle, &space), -1) << "lend before the header";
    EXPECT_EQ(space, nullptr);
    // -2 is the code for calls made wrongly; a file that could not be written gives -1, as in
    // HeaderThatCannotBeWrittenIsRefused.
    EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -2);
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);

    // Each way of misusing a loan, after the header; each fails the handle for good.
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas below can't capture anything and get the handle
        // as an argument.
        void (*misuse)(vendrel::vendrel_handle);
    };
    // Taking 0 bytes without a loan is misuse as well, unlike gzip_write with a count of 0, which
    // succeeds.
    const Case cases[] = {
        {"take with no lend", [](vendrel::vendrel_handle h) { vendrel::gzip_take(h, 1); }},
        {"take of nothing with no lend",
         [](vendrel::vendrel_handle h) { vendrel::gzip_take(h, 0); }},
        {"two takes for one lend",
         [](vendrel::vendrel_handle h) {
             void* s;
             vendrel::gzip_lend(h, &s);
             // A take uses up its loan even when it is smaller than what was lent, so the second
             // take has no loan left to draw on.
             EXPECT_EQ(vendrel::gzip_take(h, 10), 10);
             vendrel::gzip_take(h, 10);
         }},
        {"take beyond the loan",
         [](vendrel::vendrel_handle h) {
             void* s;
             const std::int32_t lent = vendrel::gzip_lend(h, &s);
             // One byte past the loan, the smallest excess there is.
             vendrel::gzip_take(h, lent + 1);
         }},
        {"negative take",
         [](vendrel::vendrel_handle h) {
             void* s;
             vendrel::gzip_lend(h, &s);
             vendrel::gzip_take(h, -1);
         }},
        {"take after a write took the loan back",
         [](vendrel::vendrel_handle h) {
             void* s;
             vendrel::gzip_lend(h, &s);
             // The write itself succeeds; what it costs is the loan. The take after it fails
             // although 3 bytes would have fitted.
             EXPECT_EQ(vendrel::gzip_write(h, "abc", 3), 3);
             vendrel::gzip_take(h, 3);
         }},
        {"lend with nowhere to say where",
         [](vendrel::vendrel_handle h) { vendrel::gzip_lend(h, nullptr); }},
    };
    for (const Case& c : cases) {
        // A new handle for each case, because one misuse spoils a handle until it is closed.
        handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
        ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
        c.misuse(handle);
        EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -2) << c.label;
        // Set again because the earlier lend on a failed handle left null here, and the check
        // below would then prove nothing.
        space = &space;
        // A lend that would be correct on a good handle is refused: the error stays and cannot be
        // worked off.
        EXPECT_EQ(vendrel::gzip_lend(handle, &space), -1) << c.label;
        EXPECT_EQ(space, nullptr) << c.label;
        EXPECT_EQ(vendrel::gzip_close(&handle), -1) << c.label;
        EXPECT_TRUE(folder_entries(dir.path()).empty()) << c.label;
    }

    space = &space;
    // The pointer is cleared even when there is no handle, so a caller who looks only at the
    // pointer still sees the failure.
    EXPECT_EQ(vendrel::gzip_lend(nullptr, &space), -1);
    EXPECT_EQ(space, nullptr);
    EXPECT_EQ(vendrel::gzip_take(nullptr, 0), -1);
}

// A file that cannot grow fails the loans as it fails writes, and close reports it.
TEST(VendrelApi, WriteFailureStopsTheLoans) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    // 12 MiB of noise against a limit of 1,000,000 bytes: the header fits and the failure comes
    // later, while data is being written.
    const Bytes data = testing_support::make_data(3 * (4u << 20), false);
    int result;
    {
        testing_support::FileSizeLimit limit(1'000'000);
        result = lend_gzip(path, data, Lending::kBlocks, 1);
    }
    // -1 comes from gzip_close. A failure while opening or setting up would have given -101, so
    // this also shows that the loop was reached.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(VendrelApi, WritesNameCommentAndUnixHeader) {
    TempDir dir;
    const Bytes data = testing_support::make_data(10'000, true);
    // Slices of 4096 bytes split the 10,000 into 4096, 4096 and 1808.
    ASSERT_EQ(write_gzip(dir.file("a.gz"), data, 4096, 0, "Kommentar"), 0);
    const ZlibView view = read_with_zlib(testing_support::read_file(dir.file("a.gz")));
    EXPECT_TRUE(view.complete);
    EXPECT_EQ(view.name, "name");
    EXPECT_EQ(view.comment, "Kommentar");
    // 3 is the gzip format's number for Unix.
    EXPECT_EQ(view.os, 3);
    // write_gzip does not call gzip_SetFileInfo, and 0 is how the gzip format says that no time is
    // given.
    EXPECT_EQ(view.mtime, 0u);
    EXPECT_TRUE(view.data == data);
}

TEST(VendrelApi, SameFileForAnyThreadCountThatPigzAccepts) {
    TempDir dir;
    // Together 10,500,000 bytes: with pieces of 4 MiB, two full ones and a third of 2,111,392. The
    // change from compressible data to noise falls inside the second piece.
    Bytes data = testing_support::make_data(6'000'000, true, 11);  // a few pieces of the engine
    const Bytes noise = testing_support::make_data(4'500'000, false, 12);
    data.insert(data.end(), noise.begin(), noise.end());
    ASSERT_EQ(write_gzip(dir.file("1.gz"), data, 65536, 1), 0);
    const Bytes one = testing_support::read_file(dir.file("1.gz"));
    // The one-thread file is the measure: how the pieces are shared among threads must not show in
    // the output.
    for (const int threads : {2, 4}) {
        const std::string path = dir.file(std::to_string(threads) + ".gz");
        ASSERT_EQ(write_gzip(path, data, 65536, threads), 0);
        EXPECT_TRUE(testing_support::read_file(path) == one) << threads << " threads";
    }
    // Needs pigz installed on the machine that runs the tests; without it the command gives a
    // non-zero result and this check fails.
    EXPECT_EQ(
        testing_support::run("pigz -t " + testing_support::shell_quote(dir.file("1.gz")) + " 2>&1"),
        0);
    EXPECT_EQ(system_gzip_test(dir.file("1.gz")), 0);
    const ReaderView own = read_with_reader(dir.file("1.gz"));
    EXPECT_EQ(own.status, 1);
    EXPECT_TRUE(own.data == data);
}

TEST(VendrelApi, NamesUpTo255BytesAreStoredWholeLongerAreRefused) {
    TempDir dir;
    for (const std::size_t length : {79u, 80u, 101u, 255u}) {
        const std::string name(length, 'n');
        vendrel::vendrel_handle handle =
            vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
        // A null comment is accepted just like an empty one.
        ASSERT_TRUE(vendrel::gzip_SetParams(handle, name.c_str(), nullptr, 0, 1)) << length;
        // Closed with no write at all, which still makes a complete file whose header can be read.
        ASSERT_EQ(vendrel::gzip_close(&handle), 0);
        EXPECT_EQ(read_with_zlib(testing_support::read_file(dir.file("a.gz"))).name, name);
    }
    // One byte past the longest name allowed. It is refused rather than cut short, so a stored
    // name is the whole name.
    const std::string too_long(256, 'n');
    vendrel::vendrel_handle handle =
        vendrel::gzip_open(dir.file("b.gz").c_str(), VENDREL_MODE_WRITE);
    EXPECT_EQ(vendrel::gzip_SetParams(handle, too_long.c_str(), nullptr, 0, 1), 0);
    EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -2);
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);
    // The refusal happens before anything appears under the final name, and the close cleans up
    // the rest.
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.gz")));
}

// The time goes into MTIME where 32 bits hold it and onto the finished file in any case; the
// permissions come onto the file only at the end, while it was private before.
TEST(VendrelApi, FileInfoGoesIntoTheHeaderAndOntoTheFile) {
    TempDir dir;
    // `mtime` is kept apart from `seconds` because the two differ where the header's 32 unsigned
    // bits cannot hold the time.
    struct Case {
        std::uint32_t permissions;
        std::int64_t seconds;
        std::int32_t nanoseconds;
        std::uint32_t mtime;  // expected in the header
    };
    // 0xFFFFFFFF is the last second that fits the header. One more, or a time before 1970, gives 0
    // there while the file itself still gets the exact time. For 04755 the file must end up with
    // 0755.
    const Case cases[] = {
        {0640, 1'600'000'000, 123'456'789, 1'600'000'000u},
        {0755, 0xFFFFFFFFLL, 0, 0xFFFFFFFFu},
        {0600, 0x100000000LL, 5, 0},  // after early 2106
        {0644, -86'400, 0, 0},        // before 1970
        {04755, 1, 0, 1},             // set-user-id is never passed on
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("t.gz");
        vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
        // Has to come before gzip_SetParams, because the time is part of the header that call
        // writes.
        ASSERT_TRUE(vendrel::gzip_SetFileInfo(handle, c.permissions, c.seconds, c.nanoseconds));
        ASSERT_TRUE(vendrel::gzip_SetParams(handle, "t", nullptr, 0, 0));
        ASSERT_EQ(vendrel::gzip_write(handle, "abc", 3), 3);
        // The file is still being written and its temporary name is not known here, so the folder
        // is listed. Exactly one entry is expected, which also makes entries[0] valid.
        const std::vector<std::string> entries = folder_entries(dir.path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(std::filesystem::status(dir.file(entries[0])).permissions(),
                  std::filesystem::perms(0600))
            << "the file being written is private";
        ASSERT_EQ(vendrel::gzip_close(&handle), 0);

        EXPECT_EQ(read_with_zlib(testing_support::read_file(path)).mtime, c.mtime) << c.seconds;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask 07777 on the left keeps the set-id and sticky bits in view; with 0777 on both
        // sides a set-user-id bit that was passed on would go unnoticed.
        EXPECT_EQ(st.st_mode & 07777, c.permissions & 0777);
        // The file system under the temporary folder must be able to store times before 1970 and
        // after 2106, with nanoseconds, for this to hold.
        EXPECT_EQ(st.st_mtim.tv_sec, c.seconds);
        EXPECT_EQ(st.st_mtim.tv_nsec, c.nanoseconds);
        // Otherwise the next round would find two entries, this file and its own temporary.
        std::filesystem::remove(path);
    }
}

TEST(VendrelApi, FileInfoOutOfPlaceIsRefused) {
    TempDir dir;
    vendrel::vendrel_handle handle =
        vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    // The valid range ends at 999,999,999; a full second of nanoseconds is one too many.
    EXPECT_EQ(vendrel::gzip_SetFileInfo(handle, 0644, 0, 1'000'000'000), 0) << "nanoseconds";
    EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -2);
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);

    handle = vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
    // The values are fine this time; only the moment is wrong, since the header is already
    // written.
    EXPECT_EQ(vendrel::gzip_SetFileInfo(handle, 0644, 0, 0), 0) << "after the header";
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);
    EXPECT_EQ(vendrel::gzip_SetFileInfo(nullptr, 0644, 0, 0), 0);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(VendrelApi, SizeAfterTheHeaderIsRefused) {
    TempDir dir;
    vendrel::vendrel_handle handle =
        vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    ASSERT_TRUE(vendrel::gzip_SetSize(handle, 100));
    ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
    // The same size as before and still refused: what counts is the order of the calls, not
    // whether the value changes. The refusal also spoils the handle, so the close below fails.
    EXPECT_EQ(vendrel::gzip_SetSize(handle, 100), 0);
    EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -2);
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);
    EXPECT_EQ(vendrel::gzip_SetSize(nullptr, 100), 0);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

// Every level of 0-12 makes a file zlib restores, marked "fastest" (XFL 4) for 1 and 2 and
// "maximum compression" (XFL 2) from 9 up, whichever engine the build has.
TEST(VendrelApi, EveryLevelRestoresAndMarksItsXfl) {
    TempDir dir;
    const std::string path = dir.file("levels.gz");
    const Bytes data = testing_support::make_data(200000, true, 12);
    // Indexed by level, one entry for each of 0 to 12. If VENDREL_LEVEL_MAX grows, the table must
    // grow with it, or the loop reads past its end.
    constexpr int kXfl[] = {0, 4, 4, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2};
    for (int level = 0; level <= VENDREL_LEVEL_MAX; ++level) {
        ASSERT_EQ(write_gzip(path, data, 65536, 2, "", level), 0) << level;
        const Bytes gz = testing_support::read_file(path);
        // Guards the index below. The XFL byte is at offset 8, after two magic bytes, the method,
        // the flags and four bytes of time.
        ASSERT_GT(gz.size(), 8u);
        EXPECT_EQ(gz[8], kXfl[level]) << level;
        EXPECT_TRUE(read_with_zlib(gz).data == data) << level;
    }
}

TEST(VendrelApi, RefusedParamsLeaveNothingOnceClosed) {
    TempDir dir;
    const std::string path = dir.file("out.gz");
    struct Case {
        int level;
        int threads;
    };
    // Levels far above, below and one past the range, then a valid level with a negative thread
    // count, so that the last refusal can come only from the threads.
    for (const Case c : {Case{42, 0}, Case{-1, 0}, Case{13, 0}, Case{6, -3}}) {
        vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(vendrel::gzip_SetParams(handle, "x", "", c.level, c.threads), 0) << c.level;
        EXPECT_NE(vendrel::gzip_GetErrorCode(handle), 0);
        // A refused header leaves the handle failed, so data is turned away too.
        EXPECT_EQ(vendrel::gzip_write(handle, "abc", 3), -1);
        EXPECT_EQ(vendrel::gzip_close(&handle), -1);
        // The caller's handle is set to null even when the close reports failure, so it cannot be
        // closed twice by mistake.
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(folder_entries(dir.path()).empty());
    }
}

TEST(VendrelApi, HeaderThatCannotBeWrittenIsRefused) {
    TempDir dir;
    const std::string path = dir.file("out.gz");
    vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
    ASSERT_NE(handle, nullptr);
    {
        // Four bytes are fewer than the fixed ten of a gzip header. That gzip_SetParams itself
        // fails shows that the header goes to the file at once and isn't held back until there is
        // data.
        testing_support::FileSizeLimit limit(4);
        EXPECT_EQ(vendrel::gzip_SetParams(handle, "name", "", 0, 0), 0);
    }
    EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -1);
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(VendrelApi, MisuseIsRefused) {
    TempDir dir;
    vendrel::vendrel_handle handle =
        vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    EXPECT_EQ(vendrel::gzip_write(handle, "abc", 3), -1) << "write before the header";
    EXPECT_EQ(vendrel::gzip_GetErrorCode(handle), -2);
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);

    // Each kind of misuse gets a new handle, since the one before has already failed and would
    // refuse any call.
    handle = vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
    EXPECT_EQ(vendrel::gzip_SetParams(handle, "a", "", 0, 0), 0) << "header set twice";
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);

    handle = vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
    EXPECT_EQ(vendrel::gzip_write(handle, "abc", -1), -1) << "negative count";
    EXPECT_EQ(vendrel::gzip_close(&handle), -1);
    EXPECT_TRUE(folder_entries(dir.path()).empty());

    EXPECT_EQ(vendrel::gzip_open(dir.file("b.gz").c_str(), 0), nullptr) << "read mode";
    EXPECT_EQ(vendrel::gzip_open(nullptr, VENDREL_MODE_WRITE), nullptr);
    // A missing folder is reported by the open itself and not left for the close to discover.
    EXPECT_EQ(vendrel::gzip_open(dir.file("no/such/folder.gz").c_str(), VENDREL_MODE_WRITE),
              nullptr);
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(VendrelApi, NullHandles) {
    vendrel::vendrel_handle none = nullptr;
    EXPECT_EQ(vendrel::gzip_SetParams(nullptr, "a", "", 0, 0), 0);
    EXPECT_EQ(vendrel::gzip_write(nullptr, "a", 1), -1);
    EXPECT_EQ(vendrel::gzip_progress(nullptr), 0u);
    // 0 is also the code of a handle without errors, so the error code alone does not reveal a
    // null handle.
    EXPECT_EQ(vendrel::gzip_GetErrorCode(nullptr), 0);
    // A pointer to a null handle and a null pointer give the same answer, and it differs from the
    // -1 of a file that failed.
    EXPECT_EQ(vendrel::gzip_close(&none), -2);
    EXPECT_EQ(vendrel::gzip_close(nullptr), -2);
    EXPECT_EQ(vendrel::gzip_abort(&none), -2);
}

TEST(VendrelApi, ProgressCountsBytesTakenIn) {
    TempDir dir;
    vendrel::vendrel_handle handle =
        vendrel::gzip_open(dir.file("a.gz").c_str(), VENDREL_MODE_WRITE);
    ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
    const Bytes data = testing_support::make_data(300'000, false);
    EXPECT_EQ(vendrel::gzip_progress(handle), 0u);
    EXPECT_EQ(vendrel::gzip_write(handle, data.data(), 100'000), 100'000);
    EXPECT_EQ(vendrel::gzip_progress(handle), 100'000u);
    // Writing nothing is allowed and returns 0. The count stays at 100,000, as the total of
    // 300,000 below confirms.
    EXPECT_EQ(vendrel::gzip_write(handle, data.data(), 0), 0);
    EXPECT_EQ(vendrel::gzip_write(handle, data.data() + 100'000, 200'000), 200'000);
    EXPECT_EQ(vendrel::gzip_progress(handle), 300'000u);
    EXPECT_EQ(vendrel::gzip_close(&handle), 0);
    EXPECT_TRUE(read_with_zlib(testing_support::read_file(dir.file("a.gz"))).data == data);
}

TEST(VendrelApi, AbortLeavesTheOutputPathAsItWas) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    const Bytes data = testing_support::make_data(2'000'000, false);
    // The order matters: the first round starts without a file and must leave none, and the second
    // then puts one there to be preserved.
    for (const bool existing : {false, true}) {
        if (existing) testing_support::write_file(path, std::string("old"));
        vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
        ASSERT_TRUE(vendrel::gzip_SetParams(handle, "a", "", 0, 0));
        // Data is already in when the abort comes, with no close before it, so the abort has a
        // file in progress to remove.
        ASSERT_EQ(vendrel::gzip_write(handle, data.data(), 1'500'000), 1'500'000);
        // Giving up on request counts as success, so this is 0 where the close of a failed handle
        // gives -1.
        EXPECT_EQ(vendrel::gzip_abort(&handle), 0);
        EXPECT_EQ(handle, nullptr);
        if (existing) {
            EXPECT_EQ(read_text(path), "old");
            EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.gz"});
        } else {
            EXPECT_TRUE(folder_entries(dir.path()).empty());
        }
    }
}

TEST(VendrelApi, WriteFailureIsReportedByCloseAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    testing_support::write_file(path, std::string("old"));
    const Bytes data = testing_support::make_data(3'000'000, false);
    int result;
    {
        testing_support::FileSizeLimit limit(1'000'000);
        // The limit hits the file being written, not the old one. write_gzip stops at the first
        // refused slice and passes on what gzip_close says.
        result = write_gzip(path, data, 65536);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.gz"});
}

TEST(VendrelApi, FailedRenameIsReportedAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    std::filesystem::create_directory(path);
    // With a folder at the output path the writing itself goes well, and the failure comes at the
    // very last step, when the finished file is to take its name.
    std::filesystem::create_directory(path + "/inside");  // a full folder cannot be replaced
    EXPECT_EQ(write_gzip(path, testing_support::make_data(1000, true), 1000), -1);
    // The finished temporary is removed as well, although all its data was written; the folder in
    // the way stays as it was.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"a.gz"});
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

}  // namespace
}  // namespace pack_tests
