// What the decompress command tells its progress surface, a command nested inside another, and
// the zwbench driver that prints the same calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "commands/unpack.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/recording_surface.hpp"
#include "tests/unpack/scratch.hpp"

namespace unpack_test {
namespace {

namespace fs = std::filesystem;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Runs the decompress command on small gzip files written to a temporary folder and compares the
// strings the recording surface collects with the status, maximum, position and events calls
// expected. Progress is counted in bytes of the gzip file, not of the restored data, so both the
// maximum and the last position are checked against the gzip file's size on disk. The nested case
// starts a second command from the surface's events hook and relies on both commands writing to
// one shared call list. The zwbench cases run the built program through the shell and check its
// printed trace and exit status.
std::string whole_size(const std::string& path) {
    return std::to_string(fs::file_size(path));
}

// The position a "pos N" line carries.
long position_of(const std::string& call) {
    // Skips the four characters of "pos ", so "pos 1234" gives 1234. A line without a number
    // there, such as "events", makes stol throw, so the caller has to pick the right index.
    return std::stol(call.substr(4));
}

TEST(UnpackProgress, SmallFileMakesExactlyTheseCalls) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.gz");
    write_file(gzip_path, gzip_member(make_data(1000, true), "notes.txt"));

    RecordingSurface surface;
    ASSERT_TRUE(commands::UnpackFile(gzip_path, surface));
    // 1000 bytes fit in one block, so the single position already equals the maximum. The whole
    // list is compared, so an extra, missing or reordered call fails too.
    const std::vector<std::string> expected = {
        status_line(gzip_path),
        "max " + whole_size(gzip_path),
        "pos " + whole_size(gzip_path),
        "events",
    };
    EXPECT_EQ(surface.calls, expected);
}

TEST(UnpackProgress, OnePositionAndOneEventsCallPerBlock) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.gz");
    // Three full blocks and a short fourth one, so the fourth read meets the end.
    const auto data = make_data(3 * commands::kBlockSize + 3392, false);
    write_file(gzip_path, gzip_member(data, "notes.txt"));

    RecordingSurface surface;
    ASSERT_TRUE(commands::UnpackFile(gzip_path, surface));
    const auto& calls = surface.calls;
    // Status and maximum, then a position and an events call for each of the four blocks: 10 in
    // all. It is an ASSERT because the loop below reads calls[i + 1] and needs the even count.
    ASSERT_EQ(calls.size(), 2u + 4u * 2u);
    EXPECT_EQ(calls[0], status_line(gzip_path));
    const long maximum = std::stol(calls[1].substr(4));
    EXPECT_EQ(calls[1], "max " + whole_size(gzip_path));
    long previous = 0;
    for (std::size_t i = 2; i < calls.size(); i += 2) {
        // Stops the test on a line of another kind before position_of tries to read a number from
        // it.
        ASSERT_EQ(calls[i].rfind("pos ", 0), 0u) << calls[i];
        EXPECT_EQ(calls[i + 1], "events");
        const long position = position_of(calls[i]);
        // Strictly greater: each block must have consumed further gzip bytes, and a repeated
        // position fails.
        EXPECT_GT(position, previous);
        EXPECT_LE(position, maximum);
        previous = position;
    }
    EXPECT_EQ(previous, maximum);
    EXPECT_EQ(read_file(dir.file("notes.txt")), data);
}

// A click handled during the outer command's first ProcessEvents starts a second decompression;
// it runs to its end there, and the outer one then carries on with its own bar position.
TEST(UnpackProgress, NestedCommandRunsToItsEndInsideTheOuterOne) {
    TempDir dir;
    const std::string outer_path = dir.file("aussen.gz");
    const std::string inner_path = dir.file("innen.gz");
    const auto outer_data = make_data(3 * commands::kBlockSize + 3392, false, 1);
    const auto inner_data = make_data(1000, true, 2);
    write_file(outer_path, gzip_member(outer_data, "aussen.txt"));
    write_file(inner_path, gzip_member(inner_data, "innen.txt"));

    RecordingSurface surface;
    bool nested_started = false;
    bool nested_done = false;
    std::size_t nested_from = 0;
    std::size_t nested_to = 0;
    surface.on_events = [&] {
        // The inner command's own events call and the outer's later ones reach this hook as well.
        // The flag is set before UnpackFile is called, otherwise the inner command would start
        // itself again without end.
        if (nested_started) return;
        nested_started = true;
        nested_from = surface.calls.size();
        nested_done = commands::UnpackFile(inner_path, surface);
        nested_to = surface.calls.size();
    };
    const bool outer_done = commands::UnpackFile(outer_path, surface);

    EXPECT_TRUE(outer_done);
    EXPECT_TRUE(nested_done);
    EXPECT_EQ(read_file(dir.file("aussen.txt")), outer_data);
    EXPECT_EQ(read_file(dir.file("innen.txt")), inner_data);

    const auto& calls = surface.calls;
    // The outer command up to its first events call, the whole inner command, then the outer
    // command's remaining three blocks.
    ASSERT_EQ(nested_from, 4u);
    // The inner command adds its four calls, at indexes 4 to 7. The slice and the loop below rest
    // on these bounds, so a mismatch ends the test here.
    ASSERT_EQ(nested_to, 8u);
    ASSERT_EQ(calls.size(), 8u + 3u * 2u);
    EXPECT_EQ(calls[0], status_line(outer_path));
    EXPECT_EQ(calls[1], "max " + whole_size(outer_path));
    EXPECT_EQ(calls[3], "events");
    const std::vector<std::string> inner = {calls.begin() + 4, calls.begin() + 8};
    const std::vector<std::string> expected_inner = {status_line(inner_path),
                                                     "max " + whole_size(inner_path),
                                                     "pos " + whole_size(inner_path), "events"};
    EXPECT_EQ(inner, expected_inner);
    // Index 2 is the outer command's first position. The loop goes on from index 8, past the inner
    // calls, so only outer positions are compared with each other.
    long previous = position_of(calls[2]);
    for (std::size_t i = 8; i < calls.size(); i += 2) {
        EXPECT_GT(position_of(calls[i]), previous) << calls[i];
        previous = position_of(calls[i]);
        EXPECT_EQ(calls[i + 1], "events");
    }
    EXPECT_EQ(calls[calls.size() - 2], "pos " + whole_size(outer_path));
}

// ---- zwbench ---------------------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
    // getline drops the line ends, and a final newline adds no empty entry, so the result compares
    // directly with a list of calls.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int zwbench(const std::string& arguments, std::string* output = nullptr) {
    // The arguments go to the shell unquoted so that one string can hold several words; a caller
    // must quote paths itself. Error output is discarded, so only standard output can reach the
    // caller.
    return testing_support::run(
        testing_support::shell_quote(ZWBENCH_PATH) + " " + arguments + " 2>/dev/null", output);
}

TEST(Zwbench, TraceShowsEveryCallAndExitStatusGivesTheOutcome) {
    TempDir dir;
    const std::string gzip_path = dir.file("notes.gz");
    const auto data = make_data(1000, true);
    write_file(gzip_path, gzip_member(data, "notes.txt"));
    const std::string quoted = testing_support::shell_quote(gzip_path);

    std::string trace;
    ASSERT_EQ(zwbench("--trace unpack " + quoted, &trace), 0);
    const std::vector<std::string> expected = {
        status_line(gzip_path),
        "max " + whole_size(gzip_path),
        "pos " + whole_size(gzip_path),
        "events",
    };
    EXPECT_EQ(lines_of(trace), expected);
    EXPECT_EQ(read_file(dir.file("notes.txt")), data);

    // Again, with --trace after the verb: the output is there now, so the command fails after
    // showing the file.
    trace.clear();
    EXPECT_EQ(zwbench("unpack " + quoted + " --trace", &trace), 1);
    // Only status and maximum appear: the command gives up before the first block, so no position
    // or events call follows.
    EXPECT_EQ(lines_of(trace), (std::vector<std::string>{expected[0], expected[1]}));

    // Without --trace nothing is printed.
    fs::remove(dir.file("notes.txt"));
    trace.clear();
    EXPECT_EQ(zwbench("unpack " + quoted, &trace), 0);
    EXPECT_EQ(trace, "");
}

TEST(Zwbench, UsageErrorsExitWithTwo) {
    // In turn: no arguments, a verb without a file, an option alone, an unknown verb, one file too
    // many, and an unknown option. Status 2 keeps these apart from the 1 of a failed unpack.
    const char* kBadLines[] = {
        "", "unpack", "--trace", "frobnicate x.gz", "unpack a.gz b.gz", "--fast unpack x.gz"};
    for (const char* line : kBadLines) {
        std::string output;
        EXPECT_EQ(zwbench(line, &output), 2) << "zwbench " << line;
        EXPECT_EQ(output, "") << "zwbench " << line;
    }
}

}  // namespace
}  // namespace unpack_test
