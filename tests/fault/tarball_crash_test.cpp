// A tarball's unpacking killed at each kind of step (a write of an entry's data, the flush of the
// tree, the move to its name): nothing is ever under the final name, and the next run in that
// folder removes the temporary folder the killed one left, then unpacks the archive whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::run;
using testing_support::shell_quote;

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// zwbench unpack under the fault layer; the number of matching calls it saw (-1 when killed).
// Without `crash` the call fails instead (and every one after it) and `exit` gets the exit code.
long unpack_under_fault(const std::string& archive, const std::string& op,
                        const std::string& path_text, long at, bool crash = true,
                        int* exit = nullptr) {
    testing_support::TempDir logs;
    const std::string report = logs.file("report");
    const std::string command =
        std::string("LD_PRELOAD=") + FAULT_SHIM_PATH + " ZW_FAULT_OP=" + op +
        " ZW_FAULT_PATH=" + shell_quote(path_text) + " ZW_FAULT_AT=" + std::to_string(at) +
        (crash ? " ZW_FAULT_CRASH=1" : " ZW_FAULT_STICKY=1") +
        " ZW_FAULT_REPORT=" + shell_quote(report) + " ASAN_OPTIONS=verify_asan_link_order=0 " +
        ZWBENCH_PATH + " unpack " + shell_quote(archive) + " 2>/dev/null";
    const int code = run(command);
    if (exit != nullptr) *exit = code;
    std::ifstream in(report);
    std::string line;
    if (!std::getline(in, line)) return -1;
    return std::stol(line.substr(line.find('=') + 1));
}

struct Step {
    const char* op;
    const char* path_text;  // what the calls' file or folder name holds
};

TEST(TarballCrash, KilledAtEveryKindOfStepLeavesNothingUnderTheName) {
    testing_support::TempDir dir;
    fs::create_directories(dir.file("src/proj/sub"));
    for (int i = 0; i < 6; ++i)
        testing_support::write_file(dir.file("src/proj/sub/item-" + std::to_string(i) + ".dat"),
                                    testing_support::make_data(200000 + i, false, i + 1));
    const std::string archive = dir.file("work/proj.tar.gz");
    fs::create_directories(dir.file("work"));
    ASSERT_EQ(
        run("tar -C " + shell_quote(dir.file("src")) + " -czf " + shell_quote(archive) + " proj"),
        0);
    const Step steps[] = {{"write", "item-"}, {"fsync", ".tmp"}, {"rename", "proj"}};
    for (const Step& step : steps) {
        const long calls = unpack_under_fault(archive, step.op, step.path_text, 0);
        ASSERT_GE(calls, 1) << step.op;
        fs::remove_all(dir.file("work/proj"));
        for (const long at : {1L, (calls + 1) / 2, calls}) {
            EXPECT_EQ(unpack_under_fault(archive, step.op, step.path_text, at), -1)
                << step.op << " " << at;
            const std::set<std::string> left = names_in(dir.file("work"));
            EXPECT_EQ(left.count("proj"), 0u) << step.op << " " << at;
            EXPECT_EQ(left.size(), 2u) << step.op << " " << at;  // the archive and a temporary
            // The next run cleans up and does the work.
            ASSERT_EQ(run(std::string(ZWBENCH_PATH) + " unpack " + shell_quote(archive)), 0);
            EXPECT_EQ(names_in(dir.file("work")), (std::set<std::string>{"proj", "proj.tar.gz"}));
            EXPECT_EQ(run("diff -r " + shell_quote(dir.file("src/proj")) + " " +
                          shell_quote(dir.file("work/proj"))),
                      0);
            fs::remove_all(dir.file("work/proj"));
        }
    }
}

// An archive large enough that the tree writer starts flushing before the end (on a thread of
// its own, through the handle of a finished file): killed at that early flush, nothing is under
// the name and the next run cleans up; the last flush failing fails the unpacking and leaves
// nothing at all, whatever the early one wrote.
TEST(TarballCrash, EarlyAndLastFlushGuardTheName) {
    testing_support::TempDir dir;
    fs::create_directories(dir.file("src/proj"));
    fs::create_directories(dir.file("work"));
    testing_support::write_file(dir.file("src/proj/big.bin"),
                                testing_support::make_data(80u << 20, true, 3));
    testing_support::write_file(dir.file("src/proj/after.txt"), std::string("danach\n"));
    const std::string archive = dir.file("work/proj.tar.gz");
    ASSERT_EQ(run("tar -C " + shell_quote(dir.file("src")) + " -czf " + shell_quote(archive) +
                  " proj/big.bin proj/after.txt"),
              0);

    ASSERT_GE(unpack_under_fault(archive, "fsync", "big.bin", 0), 1) << "no early flush";
    fs::remove_all(dir.file("work/proj"));
    EXPECT_EQ(unpack_under_fault(archive, "fsync", "big.bin", 1), -1);
    std::set<std::string> left = names_in(dir.file("work"));
    EXPECT_EQ(left.count("proj"), 0u);
    EXPECT_EQ(left.size(), 2u);  // the archive and a temporary
    ASSERT_EQ(run(std::string(ZWBENCH_PATH) + " unpack " + shell_quote(archive)), 0);
    EXPECT_EQ(run("diff -r " + shell_quote(dir.file("src/proj")) + " " +
                  shell_quote(dir.file("work/proj"))),
              0);
    fs::remove_all(dir.file("work/proj"));

    int exit = 0;
    EXPECT_GE(unpack_under_fault(archive, "fsync", ".tmp", 1, false, &exit), 1);
    EXPECT_NE(exit, 0);
    EXPECT_EQ(names_in(dir.file("work")), (std::set<std::string>{"proj.tar.gz"}));
}

// Many small files, whose data the writer threads write: a write failing at the first, a middle or
// the last of them (a disk going bad, then staying so) fails the whole unpacking and leaves
// nothing at all, neither the name nor the temporary folder.
TEST(TarballCrash, FailingWriteOfASmallFileFailsTheTree) {
    testing_support::TempDir dir;
    fs::create_directories(dir.file("src/proj"));
    fs::create_directories(dir.file("work"));
    for (int i = 0; i < 600; ++i)
        testing_support::write_file(dir.file("src/proj/item-" + std::to_string(i) + ".dat"),
                                    testing_support::make_data(1000 + i * 37, true, i + 1));
    const std::string archive = dir.file("work/proj.tar.gz");
    ASSERT_EQ(
        run("tar -C " + shell_quote(dir.file("src")) + " -czf " + shell_quote(archive) + " proj"),
        0);
    const long calls = unpack_under_fault(archive, "write", "item-", 0);
    ASSERT_GE(calls, 600);
    fs::remove_all(dir.file("work/proj"));
    for (const long at : {1L, calls / 2, calls}) {
        int exit = 0;
        EXPECT_GE(unpack_under_fault(archive, "write", "item-", at, false, &exit), 1) << at;
        EXPECT_NE(exit, 0) << at;
        EXPECT_EQ(names_in(dir.file("work")), (std::set<std::string>{"proj.tar.gz"})) << at;
    }
}

}  // namespace
