// The check reads a gzip file as decompressing would and writes nothing: intact files pass, each
// kind of damage and each file that cannot be read fails with its own reason, and the folder
// holds exactly what it held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "commands/check.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/scratch.hpp"

namespace unpack_test {
namespace {

namespace fs = std::filesystem;
using commands::Reason;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::RecordingSurface;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::size_t kSize = 300000;  // several blocks of the command

// Flips the lowest bit of one byte, counted back from the end. A gzip member closes with four
// bytes of CRC-32 and four of length, both little-endian, so 8 hits the low byte of the CRC and 4
// the low byte of the length. `from_end` must lie between 1 and the size; 0 would index one past
// the last byte.
Bytes flipped(Bytes bytes, std::size_t from_end) {
    bytes[bytes.size() - from_end] ^= 0x01;
    return bytes;
}

struct CheckCase {
    const char* label;
    std::function<void(const TempDir& dir, const std::string& path)> make;
    Reason reason;  // kDone: intact
};

// Built on the first call and shared by the cases after that. As a function-local static it is
// ready whenever a lambda in the table asks for it, whatever the order of static initialisation.
const Bytes& data() {
    static const Bytes bytes = make_data(kSize, true, 17);
    return bytes;
}

const CheckCase kCheckCases[] = {
    {"Intact",
     [](const TempDir&, const std::string& p) { write_file(p, gzip_member(data(), "a")); },
     Reason::kDone},
    {"IntactFromGzipWithTwoMembers",
     [](const TempDir& dir, const std::string& p) {
         write_file(dir.file("a"), data());
         // The order counts: this call creates the target with the name in its header, and the
         // next appends a nameless member. Swapped, the plain redirect would wipe the appended
         // one.
         system_gzip(dir.file("a"), p, true);
         system_gzip(dir.file("a"), p, false, true);
         fs::remove(dir.file("a"));
     },
     Reason::kDone},
    {"CrcWrong",
     [](const TempDir&, const std::string& p) {
         write_file(p, flipped(gzip_member(data(), "a"), 8));
     },
     Reason::kCrcMismatch},
    {"LengthWrong",
     [](const TempDir&, const std::string& p) {
         write_file(p, flipped(gzip_member(data(), "a"), 4));
     },
     Reason::kLengthMismatch},
    {"CutShort",
     [](const TempDir&, const std::string& p) {
         Bytes bytes = gzip_member(data(), "a");
         bytes.resize(bytes.size() / 2);
         write_file(p, bytes);
     },
     Reason::kCutShort},
    {"SecondMemberCorrupt",
     [](const TempDir&, const std::string& p) {
         Bytes bytes = gzip_member(data(), "a");
         Bytes second = gzip_member(data(), std::nullopt);
         // Without a name the header is exactly ten bytes, so the garbage starts at the first
         // deflate byte and the header stays valid. The low three bits of 0xFF announce block type
         // 3, which deflate reserves. The first member is intact, so a check that stopped after it
         // would wrongly pass.
         std::fill(second.begin() + 10, second.begin() + 80, 0xFF);
         bytes.insert(bytes.end(), second.begin(), second.end());
         write_file(p, bytes);
     },
     Reason::kDamagedData},
    {"NotGzip", [](const TempDir&, const std::string& p) { write_file(p, data()); },
     Reason::kNotGzip},
    {"Missing", [](const TempDir&, const std::string&) {}, Reason::kNotFound},
    {"Folder", [](const TempDir&, const std::string& p) { fs::create_directory(p); },
     Reason::kNotAFile},
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, TellsWhetherTheFileIsIntactAndWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    GetParam().make(dir, path);
    // Taken after the case has set up its file, so that only changes made by the check can show up
    // as a difference.
    const auto before = tree(dir.path());
    const Bytes bytes = fs::is_regular_file(path) ? read_file(path) : Bytes{};

    RecordingSurface surface;
    commands::Outcome outcome;
    const bool intact = commands::CheckFile(path, surface, outcome);
    EXPECT_EQ(intact, GetParam().reason == Reason::kDone);
    EXPECT_EQ(outcome.reason, GetParam().reason);
    EXPECT_EQ(outcome.output, path);
    EXPECT_EQ(outcome.leftover, commands::Leftover::kNothing);
    EXPECT_EQ(tree(dir.path()), before) << "the check wrote something";
    if (fs::is_regular_file(path)) {
        EXPECT_EQ(read_file(path), bytes);
    }
    if (intact) {
        // Guards the fixed indexes below. The second call reads "max N"; dropping its first four
        // characters leaves N, and the last position must be that same N: after "max 1234" the run
        // has to end with "pos 1234" and "events".
        ASSERT_GE(surface.calls.size(), 3u);
        EXPECT_EQ(surface.calls[0], "status Datei " + path + " wird geprüft.");
        const std::string maximum = surface.calls[1].substr(4);
        EXPECT_EQ(surface.calls[surface.calls.size() - 2], "pos " + maximum);
        EXPECT_EQ(surface.calls.back(), "events");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CheckCancel, StopsAfterTheBlockAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("a.gz");
    // 2,400,000 bytes that hardly compress span many blocks, so stopping after the first is
    // clearly different from reaching the end.
    write_file(path, gzip_member(make_data(8 * kSize, false, 18), "a"));
    RecordingSurface surface;
    surface.cancel_after = 1;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::CheckFile(path, surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCancelled);
    EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "events"), 1);
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"a.gz"}));
}

}  // namespace
}  // namespace unpack_test
