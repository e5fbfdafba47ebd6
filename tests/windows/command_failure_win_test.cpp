// The two commands on Windows where things go wrong: a file another program holds, read-only
// files on either side, a replace that fails half-way. The old file must stay as it was and no
// temporary may be left; times and the read-only attribute come over when all goes well.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "commands/pack.hpp"
#include "commands/unpack.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"
#include "tests/windows/win_helpers.hpp"

namespace windows_test {
namespace {

using commands::Outcome;
using commands::Reason;
using testing_support::Bytes;
using testing_support::fs_path;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::RecordingSurface;
using testing_support::TempDir;
using testing_support::write_file;

enum class Command { kPack, kUnpack };

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.insert(std::string(name.begin(), name.end()));
    }
    return names;
}

// A folder with "data.txt" and "data.txt.gz" (made by the compress command), so either command
// has its input and the other's output in place.
struct Pair {
    TempDir dir;
    Bytes data = make_data(300000, true);
    std::string plain = dir.file("data.txt");
    std::string packed = dir.file("data.txt.gz");

    Pair() {
        write_file(plain, data);
        RecordingSurface surface;
        EXPECT_TRUE(commands::PackFile(plain, surface));
    }
    const std::string& input(Command c) const { return c == Command::kPack ? plain : packed; }
    const std::string& output(Command c) const { return c == Command::kPack ? packed : plain; }
};

bool run(Command command, const std::string& path, Outcome& outcome) {
    RecordingSurface surface;
    surface.answer = commands::ExistingAnswer::kReplace;
    return command == Command::kPack ? commands::PackFile(path, surface, outcome, 0)
                                     : commands::UnpackFile(path, surface, outcome);
}

class WinCommand : public ::testing::TestWithParam<Command> {};

TEST_P(WinCommand, InputHeldForWritingIsInUse) {
    Pair pair;
    const std::string& output = pair.output(GetParam());
    ASSERT_TRUE(::DeleteFileW(wide(output).c_str()));
    Handle writer =
        open_other(pair.input(GetParam()), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer.valid());
    Outcome outcome;
    EXPECT_FALSE(run(GetParam(), pair.input(GetParam()), outcome));
    EXPECT_EQ(outcome.reason, Reason::kInUse);
    EXPECT_EQ(entries(pair.dir.path()).size(), 1u);
}

// The old output is open elsewhere without delete sharing, so the move over it fails after the
// new file was written in full.
TEST_P(WinCommand, ReplaceFailingHalfWayKeepsTheOldFile) {
    Pair pair;
    const std::string& output = pair.output(GetParam());
    const Bytes old = read_file(output);
    Outcome outcome;
    {
        Handle reader = open_other(output, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader.valid());
        EXPECT_FALSE(run(GetParam(), pair.input(GetParam()), outcome));
    }
    EXPECT_NE(outcome.reason, Reason::kDone);
    EXPECT_EQ(read_file(output), old);
    EXPECT_EQ(entries(pair.dir.path()), (std::set<std::string>{"data.txt", "data.txt.gz"}));
}

TEST_P(WinCommand, ReadOnlyOutputIsNotReplaced) {
    Pair pair;
    const std::string& output = pair.output(GetParam());
    const Bytes old = read_file(output);
    ASSERT_TRUE(::SetFileAttributesW(wide(output).c_str(), FILE_ATTRIBUTE_READONLY));
    Outcome outcome;
    EXPECT_FALSE(run(GetParam(), pair.input(GetParam()), outcome));
    EXPECT_EQ(outcome.reason, Reason::kNoPermission);
    EXPECT_EQ(read_file(output), old);
    EXPECT_TRUE(attributes(output) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entries(pair.dir.path()), (std::set<std::string>{"data.txt", "data.txt.gz"}));
}

// A read-only input is read all the same; its output is read-only too and has its time.
TEST_P(WinCommand, ReadOnlyInputGivesReadOnlyOutputWithItsTime) {
    Pair pair;
    const std::string& input = pair.input(GetParam());
    const std::string& output = pair.output(GetParam());
    ASSERT_TRUE(::DeleteFileW(wide(output).c_str()));
    ASSERT_TRUE(::SetFileAttributesW(wide(input).c_str(), FILE_ATTRIBUTE_READONLY));
    Outcome outcome;
    ASSERT_TRUE(run(GetParam(), input, outcome)) << static_cast<int>(outcome.reason);
    EXPECT_TRUE(attributes(output) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(read_file(pair.plain), pair.data);
    // The compress command keeps the source's time exactly; the decompress command the whole
    // seconds the header stores.
    constexpr long long kTicksPerSecond = 10'000'000;
    if (GetParam() == Command::kPack)
        EXPECT_EQ(write_time(output), write_time(input));
    else
        EXPECT_EQ(write_time(output) / kTicksPerSecond, write_time(input) / kTicksPerSecond);
}

// A source with a list of its own gives an output no more open than the owner alone; a source
// that inherits its folder's rules gives an output that does the same.
TEST_P(WinCommand, OutputIsNeverMoreOpenThanItsSource) {
    Pair pair;
    if (!access_lists_kept(pair.dir.path()))
        GTEST_SKIP() << "access lists are not kept here (Wine)";
    const std::string& input = pair.input(GetParam());
    const std::string& output = pair.output(GetParam());
    ASSERT_TRUE(::DeleteFileW(wide(output).c_str()));
    Outcome outcome;
    ASSERT_TRUE(run(GetParam(), input, outcome));
    EXPECT_FALSE(own_access_list(output));

    ASSERT_TRUE(::DeleteFileW(wide(output).c_str()));
    ASSERT_TRUE(protect_read_only_for_everyone(input));
    ASSERT_TRUE(own_access_list(input));
    ASSERT_TRUE(run(GetParam(), input, outcome)) << static_cast<int>(outcome.reason);
    DWORD entries = 0;
    EXPECT_TRUE(own_access_list(output, &entries));
    EXPECT_EQ(entries, 1u);
}

// A file that comes to the output's name while the data is written is never replaced: the
// command fails as if it had been there from the start, and no temporary is left.
TEST(WinUnpack, NameTakenWhileWritingIsLeftAlone) {
    Pair pair;
    ASSERT_TRUE(::DeleteFileW(wide(pair.plain).c_str()));
    RecordingSurface surface;
    bool placed = false;
    surface.on_events = [&] {
        if (!placed) write_file(pair.plain, "schon da");
        placed = true;
    };
    Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(pair.packed, surface, outcome));
    ASSERT_TRUE(placed);
    EXPECT_EQ(outcome.reason, Reason::kOutputExists);
    EXPECT_EQ(read_file(pair.plain), (Bytes{'s', 'c', 'h', 'o', 'n', ' ', 'd', 'a'}));
    EXPECT_EQ(entries(pair.dir.path()), (std::set<std::string>{"data.txt", "data.txt.gz"}));
}

// What a killed run left (a temporary of the output's name that nobody holds) is removed by the
// next run for that name; one that another writer holds stays.
TEST_P(WinCommand, NextRunRemovesStaleTemporariesButNotHeldOnes) {
    Pair pair;
    const std::string name = GetParam() == Command::kPack ? "data.txt.gz" : "data.txt";
    const std::string stale = "." + name + ".k1lled00.tmp";
    const std::string live = "." + name + ".held0000.tmp";
    write_file(pair.dir.file(stale), "half");
    write_file(pair.dir.file(live), "busy");
    Handle holder = open_other(pair.dir.file(live), GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(holder.valid());
    Outcome outcome;
    EXPECT_TRUE(run(GetParam(), pair.input(GetParam()), outcome));
    EXPECT_EQ(entries(pair.dir.path()), (std::set<std::string>{"data.txt", "data.txt.gz", live}));
    EXPECT_EQ(read_file(pair.plain), pair.data);
}

INSTANTIATE_TEST_SUITE_P(Both, WinCommand, ::testing::Values(Command::kPack, Command::kUnpack),
                         [](const auto& info) {
                             return std::string(info.param == Command::kPack ? "Pack" : "Unpack");
                         });

// The damaged name is taken: the part goes to the next number, the file there stays.
TEST(WinUnpack, TakenDamagedNameGetsTheNextNumber) {
    Pair pair;
    Bytes gzip = read_file(pair.packed);
    gzip.resize(gzip.size() / 2);
    write_file(pair.packed, gzip);
    ASSERT_TRUE(::DeleteFileW(wide(pair.plain).c_str()));
    const std::string taken = pair.dir.file(
        "data (besch\xC3\xA4"
        "digt).txt");
    write_file(taken, "schon da");
    Outcome outcome;
    EXPECT_FALSE(run(Command::kUnpack, pair.packed, outcome));
    EXPECT_EQ(outcome.leftover, commands::Leftover::kPartial);
    EXPECT_EQ(outcome.output, pair.dir.file("data (besch\xC3\xA4"
                                            "digt) (1).txt"));
    EXPECT_EQ(read_file(taken), (Bytes{'s', 'c', 'h', 'o', 'n', ' ', 'd', 'a'}));
    const Bytes part = read_file(outcome.output);
    EXPECT_FALSE(part.empty());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), pair.data.begin()));
    EXPECT_EQ(entries(pair.dir.path()).size(), 3u);
}

// A stored name that differs from the gzip file's own name only in case names that very file on
// Windows: it is refused like its own name, never offered for replacing.
TEST(WinUnpack, TheGzipFilesOwnNameInAnotherCaseIsRefused) {
    TempDir dir;
    const Bytes data = make_data(5000, true);
    write_file(dir.file("SELF.GZ"), data);
    RecordingSurface packing;
    ASSERT_TRUE(commands::PackFile(dir.file("SELF.GZ"), packing));
    std::filesystem::remove(fs_path(dir.file("SELF.GZ")));
    std::filesystem::rename(fs_path(dir.file("SELF.GZ.gz")), fs_path(dir.file("self.gz")));
    const Bytes gzip = read_file(dir.file("self.gz"));
    RecordingSurface surface;
    surface.answer = commands::ExistingAnswer::kReplace;
    Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(dir.file("self.gz"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kOutputExists);
    for (const std::string& call : surface.calls) EXPECT_NE(call.rfind("ask ", 0), 0u) << call;
    EXPECT_EQ(read_file(dir.file("self.gz")), gzip);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"self.gz"}));
}

}  // namespace
}  // namespace windows_test
