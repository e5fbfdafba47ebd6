// The file commands when the system fails them: a read, a write, a close, a sync or a rename that
// fails at the first, a middle or the last call. Each command runs in a child process with the
// fault layer (fault_shim.c) loaded. Whatever fails, the command must say so, let go of every
// descriptor, leave its source as it was, never harm a file that was already at the output path,
// and never leave behind a gzip file that looks complete but is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/path.hpp"
#include "tests/fault/child_process.hpp"
#include "tests/support/test_support.hpp"

namespace {

using fault_testing::ChildProcess;
using testing_support::Bytes;
using testing_support::TempDir;

constexpr std::size_t kBlock = 65536;
// Many source blocks and a short one, spread over three of the compression library's 4 MiB
// pieces: the first, a middle and the last read and write are all different calls.
constexpr std::size_t kSourceSize = 8 * (1u << 20) + 5 * kBlock + 12345;
// Poorly compressible, so the gzip file takes many of the reader's 4096-byte reads.
constexpr std::size_t kGzipDataSize = 5 * kBlock + 12345;
const Bytes kOlderGzip = {0x1F, 0x8B, 'a', 'l', 't'};  // stands for a .gz that was there before
const Bytes kOlderOutput = {'a', 'l', 't'};

enum class Command { Pack, PackFolder, Unpack, UnpackReplace };

struct Fault {
    std::string op;         // read, write, close, fsync, rename
    std::string path_text;  // part of the path of the file whose calls fail
    long at = 0;            // the failing call (1-based); 0 only counts
    bool sticky = false;    // every call from `at` on fails
    int error = EIO;
    bool crash = false;  // the call kills the program instead of failing
};

struct Outcome {
    int exit = -1;
    int descriptors_before = -1;
    int descriptors_after = -2;
    long calls = -1;   // matching calls the layer saw
    long failed = -1;  // of those, made to fail
    std::string log;
};

std::string asan_options_for_preload() {
    // The fault layer is loaded before the sanitizer runtime of a sanitized build; that is fine
    // for interception, so the runtime's check of the library order is turned off.
    const char* current = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (current ? current : "") + ":verify_asan_link_order=0";
}

Outcome run_command(Command command, const std::string& path, const Fault& fault) {
    TempDir logs;  // outside the folder whose contents the tests compare
    const std::string report = logs.file("report");
    const std::string output = logs.file("output");
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + FAULT_SHIM_PATH,
        "ZW_FAULT_OP=" + fault.op,
        "ZW_FAULT_PATH=" + fault.path_text,
        "ZW_FAULT_AT=" + std::to_string(fault.at),
        std::string("ZW_FAULT_STICKY=") + (fault.sticky ? "1" : "0"),
        "ZW_FAULT_ERRNO=" + std::to_string(fault.error),
        "ZW_FAULT_REPORT=" + report,
        std::string("ZW_FAULT_CRASH=") + (fault.crash ? "1" : "0"),
        asan_options_for_preload(),
    };
    const char* verb = command == Command::Pack         ? "pack"
                       : command == Command::PackFolder ? "pack-folder"
                       : command == Command::Unpack     ? "unpack"
                                                        : "unpack-replace";
    ChildProcess child({FAULT_COMMAND_PATH, verb, path}, env, output);
    EXPECT_TRUE(child.started());
    Outcome outcome;
    outcome.exit = child.wait();

    const Bytes log = testing_support::read_file(output);
    outcome.log.assign(log.begin(), log.end());
    const std::size_t line = outcome.log.find("descriptors ");
    if (line != std::string::npos)
        std::sscanf(outcome.log.c_str() + line, "descriptors %d %d", &outcome.descriptors_before,
                    &outcome.descriptors_after);
    // A killed program writes no report.
    if (fault.crash && !std::filesystem::exists(report)) return outcome;
    const Bytes counts = testing_support::read_file(report);
    std::sscanf(std::string(counts.begin(), counts.end()).c_str(), "calls=%ld failed=%ld",
                &outcome.calls, &outcome.failed);
    return outcome;
}

std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename());
    return names;
}

// Where in the run of matching calls a fault strikes: the first, one in the middle, the last
// that carries data and the very last (for reads, the one that finds the end).
std::vector<long> positions(long calls) {
    std::set<long> at = {1, std::max(1L, calls / 2), std::max(1L, calls - 1), calls};
    return {at.begin(), at.end()};
}

// ---------------------------------------------------------------------------------------------
// Compress command

struct PackCase {
    const char* name;
    Fault fault;
    bool older_gzip;  // a .gz is already at the output path
};

void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.name;
}

class PackFault : public ::testing::TestWithParam<PackCase> {
  protected:
    void SetUp() override {
        source_ = testing_support::make_data(kSourceSize / 2, true, 7);
        const Bytes noise = testing_support::make_data(kSourceSize - source_.size(), false, 8);
        source_.insert(source_.end(), noise.begin(), noise.end());
        testing_support::write_file(dir_.file("daten.bin"), source_);
        if (GetParam().older_gzip)
            testing_support::write_file(dir_.file("daten.bin.gz"), kOlderGzip);
    }

    // The state a failed command must leave: the source as it was, the older .gz (if any) as it
    // was, and nothing else: no new .gz and no temporary file.
    void expect_untouched() {
        EXPECT_EQ(testing_support::read_file(dir_.file("daten.bin")), source_)
            << "the source changed";
        if (GetParam().older_gzip) {
            EXPECT_EQ(entries(dir_), (std::set<std::string>{"daten.bin", "daten.bin.gz"}));
            EXPECT_EQ(testing_support::read_file(dir_.file("daten.bin.gz")), kOlderGzip);
        } else {
            EXPECT_EQ(entries(dir_), (std::set<std::string>{"daten.bin"}));
        }
    }

    void restore_output() {
        if (GetParam().older_gzip)
            testing_support::write_file(dir_.file("daten.bin.gz"), kOlderGzip);
        else
            std::filesystem::remove(dir_.file("daten.bin.gz"));
    }

    TempDir dir_;
    Bytes source_;
};

TEST_P(PackFault, FailsAndLeavesEverythingAsItWas) {
    const PackCase& c = GetParam();
    // Without a fault the run succeeds and shows how many matching calls there are.
    Fault counting = c.fault;
    counting.at = 0;
    const Outcome clean = run_command(Command::Pack, dir_.file("daten.bin"), counting);
    ASSERT_EQ(clean.exit, 0) << clean.log;
    ASSERT_GE(clean.calls, 1) << "the command made no " << c.fault.op << " call on "
                              << c.fault.path_text;
    std::string unpacked;
    ASSERT_EQ(testing_support::run(
                  "gzip -dc " + testing_support::shell_quote(dir_.file("daten.bin.gz")), &unpacked),
              0);
    ASSERT_EQ(Bytes(unpacked.begin(), unpacked.end()), source_);
    restore_output();

    for (const long at : positions(clean.calls)) {
        SCOPED_TRACE(c.fault.op + " fails at call " + std::to_string(at) + " of " +
                     std::to_string(clean.calls));
        Fault fault = c.fault;
        fault.at = at;
        const Outcome outcome = run_command(Command::Pack, dir_.file("daten.bin"), fault);
        EXPECT_GE(outcome.failed, 1) << "the fault never struck";
        EXPECT_EQ(outcome.exit, 1) << "the command reported success\n" << outcome.log;
        EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before) << outcome.log;
        expect_untouched();
        restore_output();
    }
}

const Fault kSourceRead{"read", "/daten.bin"};
const Fault kTempWrite{"write", ".tmp", 0, true, ENOSPC};
const Fault kTempClose{"close", ".tmp"};
const Fault kTempSync{"fsync", ".tmp"};
const Fault kRename{"rename", ".tmp"};

INSTANTIATE_TEST_SUITE_P(Faults, PackFault,
                         ::testing::Values(PackCase{"SourceRead", kSourceRead, false},
                                           PackCase{"SourceReadOverOlder", kSourceRead, true},
                                           PackCase{"DiskFull", kTempWrite, false},
                                           PackCase{"DiskFullOverOlder", kTempWrite, true},
                                           PackCase{"Close", kTempClose, false},
                                           PackCase{"CloseOverOlder", kTempClose, true},
                                           PackCase{"Sync", kTempSync, false},
                                           PackCase{"SyncOverOlder", kTempSync, true},
                                           PackCase{"Rename", kRename, false},
                                           PackCase{"RenameOverOlder", kRename, true}),
                         [](const ::testing::TestParamInfo<PackCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Decompress command

struct UnpackCase {
    const char* name;
    Fault fault;
    bool may_leave_output;  // a failing read keeps the part written; a failing write does not
};

void PrintTo(const UnpackCase& c, std::ostream* os) {
    *os << c.name;
}

class UnpackFault : public ::testing::TestWithParam<UnpackCase> {
  protected:
    void SetUp() override {
        data_ = testing_support::make_data(kGzipDataSize, false, 9);
        testing_support::write_file(dir_.file("ausgabe.bin"), data_);
        ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir_.path()) +
                                       " && gzip -c ausgabe.bin > eingabe.gz && rm ausgabe.bin"),
                  0);
        gzip_ = testing_support::read_file(dir_.file("eingabe.gz"));
    }

    TempDir dir_;
    Bytes data_;
    Bytes gzip_;
};

TEST_P(UnpackFault, FailsAndLetsGoOfEverything) {
    const UnpackCase& c = GetParam();
    Fault counting = c.fault;
    counting.at = 0;
    const Outcome clean = run_command(Command::Unpack, dir_.file("eingabe.gz"), counting);
    ASSERT_EQ(clean.exit, 0) << clean.log;
    ASSERT_GE(clean.calls, 1) << "the command made no " << c.fault.op << " call on "
                              << c.fault.path_text;
    ASSERT_EQ(testing_support::read_file(dir_.file("ausgabe.bin")), data_);
    std::filesystem::remove(dir_.file("ausgabe.bin"));

    for (const long at : positions(clean.calls)) {
        SCOPED_TRACE(c.fault.op + " fails at call " + std::to_string(at) + " of " +
                     std::to_string(clean.calls));
        Fault fault = c.fault;
        fault.at = at;
        const Outcome outcome = run_command(Command::Unpack, dir_.file("eingabe.gz"), fault);
        EXPECT_GE(outcome.failed, 1) << "the fault never struck";
        EXPECT_EQ(outcome.exit, 1) << "the command reported success\n" << outcome.log;
        EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before) << outcome.log;
        EXPECT_EQ(testing_support::read_file(dir_.file("eingabe.gz")), gzip_)
            << "the gzip file changed";
        // At most a partial output beside the gzip file, under its damaged name, nothing else.
        std::set<std::string> names = entries(dir_);
        if (c.may_leave_output) names.erase("ausgabe (beschädigt).bin");
        EXPECT_EQ(names, (std::set<std::string>{"eingabe.gz"}));
        std::filesystem::remove(dir_.file("ausgabe (beschädigt).bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnpackFault,
    ::testing::Values(UnpackCase{"GzipRead", {"read", "eingabe.gz"}, true},
                      UnpackCase{"DiskFull", {"write", "ausgabe.bin", 0, true, ENOSPC}, false},
                      UnpackCase{"Close", {"close", "ausgabe.bin"}, false},
                      // A new output too is on the disk before it takes its name.
                      UnpackCase{"Sync", {"fsync", "ausgabe.bin"}, false},
                      UnpackCase{"Rename", {"rename", "ausgabe.bin"}, false}),
    [](const ::testing::TestParamInfo<UnpackCase>& info) { return std::string(info.param.name); });

// Failures the system reports are told apart in the message: refused access, a full disk, an
// I/O error, for the file read and the file written, in both commands.
struct ReasonCase {
    const char* name;
    Command command;
    Fault fault;
    const char* reason;       // the start of the reason line
    bool keeps_part = false;  // a failing read of the gzip file keeps what was decompressed
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemReasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(SystemReasons, NameTheCauseAndLeaveNothing) {
    const ReasonCase& c = GetParam();
    TempDir dir;
    const Bytes data = testing_support::make_data(3 * kBlock, false, 4);
    testing_support::write_file(dir.file("ausgabe.bin"), data);
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -c ausgabe.bin > eingabe.gz"),
              0);
    if (c.command == Command::Unpack) std::filesystem::remove(dir.file("ausgabe.bin"));
    const std::set<std::string> before = entries(dir);
    const std::string path = dir.file(c.command == Command::Pack ? "ausgabe.bin" : "eingabe.gz");

    const Outcome outcome = run_command(c.command, path, c.fault);
    EXPECT_EQ(outcome.exit, 1) << outcome.log;
    EXPECT_NE(outcome.log.find(std::string("reason ") + c.reason), std::string::npos)
        << outcome.log;
    std::set<std::string> after = entries(dir);
    if (c.command == Command::Pack) after.erase("ausgabe.bin.gz");  // the older one, untouched
    if (c.keeps_part) {
        // What was decoded before the failing read, under the damaged name.
        EXPECT_EQ(after.erase("ausgabe (beschädigt).bin"), 1u) << outcome.log;
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SystemReasons,
    ::testing::Values(ReasonCase{"PackSourceNoPermission",
                                 Command::Pack,
                                 {"open", "ausgabe.bin", 1, true, EACCES},
                                 "Die Berechtigung fehlt."},
                      ReasonCase{"PackTemporaryNoPermission",
                                 Command::Pack,
                                 {"open", ".tmp", 1, true, EACCES},
                                 "Die Berechtigung fehlt."},
                      ReasonCase{"PackDiskFull",
                                 Command::Pack,
                                 {"write", ".tmp", 2, true, ENOSPC},
                                 "Der Datenträger ist voll."},
                      ReasonCase{"PackReadError",
                                 Command::Pack,
                                 {"read", "ausgabe.bin", 2, false, EIO},
                                 "Die Datei konnte nicht gelesen werden."},
                      ReasonCase{"UnpackSourceNoPermission",
                                 Command::Unpack,
                                 {"open", "eingabe.gz", 1, true, EACCES},
                                 "Die Berechtigung fehlt."},
                      ReasonCase{"UnpackOutputNoPermission",
                                 Command::Unpack,
                                 {"open", "ausgabe.bin", 1, true, EACCES},
                                 "Die Berechtigung fehlt."},
                      ReasonCase{"UnpackDiskFull",
                                 Command::Unpack,
                                 {"write", "ausgabe.bin", 1, true, EDQUOT},
                                 "Der Datenträger ist voll."},
                      ReasonCase{"UnpackWriteError",
                                 Command::Unpack,
                                 {"write", "ausgabe.bin", 1, true, EIO},
                                 "Die neue Datei konnte nicht geschrieben werden."},
                      ReasonCase{"UnpackReadError",
                                 Command::Unpack,
                                 {"read", "eingabe.gz", 30, false, EIO},
                                 "Die Datei konnte nicht gelesen werden.",
                                 true}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// A read that fails in a header or a trailer means the file could not be read, not that it was
// cut short, nor that it holds no gzip data: the file may well be whole. The file holds
// "ausgabe.bin" and a short second member without a name. Its reads on the reader's own thread,
// counted from the first: the size hint (the 1st, at the file's end), the first header's fixed
// fields (ID1 the 2nd, MTIME the 6th, XFL the 7th) and the name up to its zero (the 20th); from
// the last: the search for a third member (the very last two), the second member's trailer (3rd
// and 4th from the end), its one read of deflate data and its header from ID1 (12th from the
// end, after the look for its magic bytes). The large file's first member is one stream, decoded
// ahead on a thread of its own where there are cores for it; its trailer is read after that.
struct ReadFailureCase {
    const char* name;
    std::size_t size;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class HeaderAndTrailerReads : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(HeaderAndTrailerReads, FailingAreReadErrors) {
    TempDir dir;
    testing_support::write_file(dir.file("ausgabe.bin"),
                                testing_support::make_data(GetParam().size, true, 21));
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -6 -c ausgabe.bin > eingabe.gz && rm ausgabe.bin" +
                                   " && printf 'zweite\\n' | gzip -6 -n >> eingabe.gz"),
              0);
    const Outcome clean =
        run_command(Command::Unpack, dir.file("eingabe.gz"), {"read", "eingabe.gz"});
    ASSERT_EQ(clean.exit, 0) << clean.log;
    ASSERT_GE(clean.calls, 40);
    std::filesystem::remove(dir.file("ausgabe.bin"));

    for (const long at : {1L, 2L, 6L, 7L, 20L, clean.calls - 11, clean.calls - 6, clean.calls - 3,
                          clean.calls - 2}) {
        SCOPED_TRACE("read " + std::to_string(at) + " of " + std::to_string(clean.calls));
        const Outcome outcome =
            run_command(Command::Unpack, dir.file("eingabe.gz"), {"read", "eingabe.gz", at});
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.exit, 1) << outcome.log;
        EXPECT_NE(outcome.log.find("reason Die Datei konnte nicht gelesen werden."),
                  std::string::npos)
            << outcome.log;
        std::filesystem::remove(dir.file("ausgabe (beschädigt).bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, HeaderAndTrailerReads,
                         ::testing::Values(ReadFailureCase{"Small", 3 * kBlock},
                                           ReadFailureCase{"OneStreamAhead",
                                                           std::size_t{16} << 20}),
                         [](const ::testing::TestParamInfo<ReadFailureCase>& info) {
                             return std::string(info.param.name);
                         });

// A tarball's writes failing: a small file's data is written on a writer thread (where the
// machine has more than one core), a large file's on the commands thread; either way the message
// names the system's reason, and nothing is left, neither the folder nor its temporary. A name
// taken by an earlier entry (numbered aside) must not make a failing write read as a taken name.
struct TarballWriteCase {
    const char* name;
    Fault fault;
    const char* reason;  // the start of the reason line
};

void PrintTo(const TarballWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class TarballWriteFault : public ::testing::TestWithParam<TarballWriteCase> {};

TEST_P(TarballWriteFault, NamesTheReasonAndLeavesNothing) {
    const TarballWriteCase& c = GetParam();
    TempDir sources;
    std::filesystem::create_directories(sources.file("first/proj"));
    std::filesystem::create_directories(sources.file("second/proj"));
    testing_support::write_file(sources.file("first/proj/doppelt.txt"), std::string("erste\n"));
    testing_support::write_file(sources.file("second/proj/doppelt.txt"), std::string("zweite\n"));
    for (int i = 0; i < 200; ++i)
        testing_support::write_file(sources.file("second/proj/item-" + std::to_string(i) + ".dat"),
                                    testing_support::make_data(3000 + i * 11, false, i + 1));
    testing_support::write_file(sources.file("second/proj/big.bin"),
                                testing_support::make_data(3u << 20, false, 7));
    TempDir dir;
    const std::string archive = dir.file("proj.tar.gz");
    ASSERT_EQ(testing_support::run(
                  "tar -czf " + testing_support::shell_quote(archive) + " -C " +
                  testing_support::shell_quote(sources.file("first")) + " proj/doppelt.txt -C " +
                  testing_support::shell_quote(sources.file("second")) + " proj/doppelt.txt proj"),
              0);

    const Outcome outcome = run_command(Command::Unpack, archive, c.fault);
    EXPECT_GE(outcome.failed, 1) << "the fault never struck";
    EXPECT_EQ(outcome.exit, 1) << outcome.log;
    EXPECT_NE(outcome.log.find(std::string("reason ") + c.reason), std::string::npos)
        << outcome.log;
    EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before) << outcome.log;
    EXPECT_EQ(entries(dir), (std::set<std::string>{"proj.tar.gz"}));
}

INSTANTIATE_TEST_SUITE_P(Tarball, TarballWriteFault,
                         ::testing::Values(TarballWriteCase{"SmallFileDiskFull",
                                                            {"write", "item-", 1, true, ENOSPC},
                                                            "Der Datenträger ist voll."},
                                           TarballWriteCase{"SmallFileOverQuota",
                                                            {"write", "item-", 40, true, EDQUOT},
                                                            "Der Datenträger ist voll."},
                                           TarballWriteCase{
                                               "SmallFileWriteError",
                                               {"write", "item-", 1, true, EIO},
                                               "Die neue Datei konnte nicht geschrieben werden."},
                                           TarballWriteCase{"LargeFileDiskFull",
                                                            {"write", "big.bin", 1, true, ENOSPC},
                                                            "Der Datenträger ist voll."}),
                         [](const ::testing::TestParamInfo<TarballWriteCase>& info) {
                             return std::string(info.param.name);
                         });

// A gzip -6 file is one stream, decoded a block (1 MiB) ahead on a thread of its own once it
// holds enough. A read that fails there, in the middle of a block, must not lose the bytes of that
// block decoded before it: the damaged part is every byte decoded, not only the whole blocks.
TEST(UnpackReadAhead, AFailedReadKeepsEveryByteDecodedBeforeIt) {
    TempDir dir;
    const Bytes data = testing_support::make_data(std::size_t{48} << 20, true, 12);
    testing_support::write_file(dir.file("ausgabe.bin"), data);
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -6 -c ausgabe.bin > eingabe.gz && rm ausgabe.bin"),
              0);
    const Outcome clean =
        run_command(Command::Unpack, dir.file("eingabe.gz"), {"read", "eingabe.gz"});
    ASSERT_EQ(clean.exit, 0) << clean.log;
    ASSERT_GE(clean.calls, 8);
    std::filesystem::remove(dir.file("ausgabe.bin"));
    // Three quarters of the way through the reads: the first are the search for independent
    // pieces (none in a gzip -6 file), the later ones those of the thread decoding ahead.
    const Outcome failed = run_command(Command::Unpack, dir.file("eingabe.gz"),
                                       {"read", "eingabe.gz", clean.calls * 3 / 4});
    EXPECT_EQ(failed.exit, 1) << failed.log;
    const Bytes part = testing_support::read_file(dir.file("ausgabe (beschädigt).bin"));
    EXPECT_GT(part.size(), std::size_t{8} << 20);
    EXPECT_LT(part.size(), data.size());
    EXPECT_NE(part.size() % (std::size_t{1} << 20), 0u) << part.size();
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin()));
}

// Replacing an existing output: the new file is pushed to the disk before it takes the old one's
// place. When that fails, the old file stays as it was and the temporary goes.
TEST(UnpackExisting, ReplaceWhoseSyncFailsKeepsTheOldFile) {
    TempDir dir;
    const Bytes data = testing_support::make_data(3 * kBlock, true, 3);
    testing_support::write_file(dir.file("ausgabe.bin"), data);
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -c ausgabe.bin > eingabe.gz"),
              0);
    testing_support::write_file(dir.file("ausgabe.bin"), kOlderOutput);
    const Outcome clean =
        run_command(Command::UnpackReplace, dir.file("eingabe.gz"), {"fsync", ".tmp"});
    ASSERT_EQ(clean.exit, 0) << clean.log;
    ASSERT_GE(clean.calls, 1) << "the replacing output was never synced";
    ASSERT_EQ(testing_support::read_file(dir.file("ausgabe.bin")), data);
    testing_support::write_file(dir.file("ausgabe.bin"), kOlderOutput);

    const Outcome outcome =
        run_command(Command::UnpackReplace, dir.file("eingabe.gz"), {"fsync", ".tmp", 1});
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.exit, 1) << "the command reported success\n" << outcome.log;
    EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before);
    EXPECT_EQ(testing_support::read_file(dir.file("ausgabe.bin")), kOlderOutput);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"ausgabe.bin", "eingabe.gz"}));
}

// The temporary's name is random; one that is taken (by another program's file) is passed over
// for the next.
TEST(PackTemporary, TakenNameIsPassedOver) {
    TempDir dir;
    const Bytes data = testing_support::make_data(3 * kBlock, true, 5);
    testing_support::write_file(dir.file("daten.bin"), data);
    const Outcome outcome =
        run_command(Command::Pack, dir.file("daten.bin"), {"open", ".tmp", 1, false, EEXIST});
    EXPECT_EQ(outcome.failed, 1) << "the fault never struck";
    EXPECT_EQ(outcome.exit, 0) << outcome.log;
    EXPECT_EQ(entries(dir), (std::set<std::string>{"daten.bin", "daten.bin.gz"}));
    std::string unpacked;
    ASSERT_EQ(testing_support::run(
                  "gzip -dc " + testing_support::shell_quote(dir.file("daten.bin.gz")), &unpacked),
              0);
    EXPECT_EQ(Bytes(unpacked.begin(), unpacked.end()), data);
}

TEST(UnpackExisting, AnOutputThatIsAlreadyThereIsNeverTouched) {
    TempDir dir;
    const Bytes data = testing_support::make_data(3 * kBlock, true, 3);
    testing_support::write_file(dir.file("ausgabe.bin"), data);
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -c ausgabe.bin > eingabe.gz"),
              0);
    testing_support::write_file(dir.file("ausgabe.bin"), kOlderOutput);
    // Count the writes to the existing output: there must be none.
    const Outcome outcome =
        run_command(Command::Unpack, dir.file("eingabe.gz"), {"write", "ausgabe.bin"});
    EXPECT_EQ(outcome.exit, 1);
    EXPECT_EQ(outcome.calls, 0) << "the command wrote to the existing file";
    EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before);
    EXPECT_EQ(testing_support::read_file(dir.file("ausgabe.bin")), kOlderOutput);
}

// ---------------------------------------------------------------------------------------------
// Killed part way: the program dies at a write, the sync, the close or the move of its
// temporary, as on a crash or power loss. The output's name (and the damaged name) is then absent,
// never short; what is left is one temporary, which the next run for that name removes, while
// a temporary another process still holds is left alone.

struct CrashCase {
    const char* name;
    Command command;
    Fault fault;
    bool damaged = false;  // the gzip file is cut short: the part goes to the damaged name
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class Crash : public ::testing::TestWithParam<CrashCase> {
  protected:
    void SetUp() override {
        const CrashCase& c = GetParam();
        data_ = testing_support::make_data(kGzipDataSize, false, 11);
        if (c.command == Command::PackFolder) {
            // A folder of a few files: the archive takes many writes, its data is the last one's.
            source_ = dir_.file("daten");
            output_ = "daten.tar.gz";
            std::filesystem::create_directories(source_ + "/innen");
            testing_support::write_file(source_ + "/a.txt", std::string("erste\n"));
            testing_support::write_file(source_ + "/innen/daten.bin", data_);
            return;
        }
        if (c.command == Command::Pack) {
            source_ = dir_.file("daten.bin");
            output_ = "daten.bin.gz";
            testing_support::write_file(source_, data_);
            return;
        }
        source_ = dir_.file("eingabe.gz");
        output_ = c.damaged ? "ausgabe (beschädigt).bin" : "ausgabe.bin";
        testing_support::write_file(dir_.file("ausgabe.bin"), data_);
        ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir_.path()) +
                                       " && gzip -c ausgabe.bin > eingabe.gz && rm ausgabe.bin"),
                  0);
        if (c.damaged) {
            Bytes gzip = testing_support::read_file(source_);
            gzip.resize(gzip.size() / 2);
            testing_support::write_file(source_, gzip);
        }
    }

    std::string source_name() const { return last_name(source_); }
    static std::string last_name(const std::string& path) {
        return std::filesystem::path(path).filename();
    }

    // The output is complete and correct (for a damaged file: a non-empty beginning of the data).
    void expect_output_sound() {
        Bytes got;
        if (GetParam().command == Command::PackFolder) {
            std::string unpacked;
            ASSERT_EQ(testing_support::run("tar -xzOf " +
                                               testing_support::shell_quote(dir_.file(output_)) +
                                               " daten/innen/daten.bin",
                                           &unpacked),
                      0);
            got.assign(unpacked.begin(), unpacked.end());
        } else if (GetParam().command == Command::Pack) {
            std::string unpacked;
            ASSERT_EQ(
                testing_support::run("gzip -dc " + testing_support::shell_quote(dir_.file(output_)),
                                     &unpacked),
                0);
            got.assign(unpacked.begin(), unpacked.end());
        } else {
            got = testing_support::read_file(dir_.file(output_));
        }
        if (!GetParam().damaged) {
            EXPECT_EQ(got, data_);
            return;
        }
        EXPECT_FALSE(got.empty());
        EXPECT_LT(got.size(), data_.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data_.begin()));
    }

    TempDir dir_;
    Bytes data_;
    std::string source_;
    std::string output_;  // the name the finished output takes
};

TEST_P(Crash, LeavesNoShortFileAndTheNextRunCleansUp) {
    const CrashCase& c = GetParam();
    const std::string final_name = c.command == Command::Pack         ? std::string("daten.bin.gz")
                                   : c.command == Command::PackFolder ? std::string("daten.tar.gz")
                                                                      : std::string("ausgabe.bin");
    const std::string temp_start = platform::temp_name_start(final_name);
    const int clean_exit = c.damaged ? 1 : 0;

    Fault counting = c.fault;
    counting.at = 0;
    const Outcome clean = run_command(c.command, source_, counting);
    ASSERT_EQ(clean.exit, clean_exit) << clean.log;
    ASSERT_GE(clean.calls, 1) << "the command made no " << c.fault.op << " call on "
                              << c.fault.path_text;
    expect_output_sound();
    std::filesystem::remove(dir_.file(output_));

    for (const long at : positions(clean.calls)) {
        SCOPED_TRACE(c.fault.op + " kills at call " + std::to_string(at) + " of " +
                     std::to_string(clean.calls));
        Fault fault = c.fault;
        fault.at = at;
        fault.crash = true;
        const Outcome killed = run_command(c.command, source_, fault);
        ASSERT_EQ(killed.exit, -1) << "the program was not killed\n" << killed.log;

        // Neither the output's name nor the damaged name: only the temporary is left.
        std::set<std::string> left = entries(dir_);
        left.erase(source_name());
        ASSERT_EQ(left.size(), 1u) << "left: " << testing::PrintToString(left);
        const std::string stale = *left.begin();
        EXPECT_TRUE(platform::is_temp_name(stale, temp_start)) << stale;

        // A temporary of the same name that a live writer (this process) holds.
        const std::string held_name = temp_start + "held0000.tmp";
        platform::File held = platform::create_new(dir_.file(held_name));
        ASSERT_TRUE(held);

        const Outcome next = run_command(c.command, source_, Fault{c.fault.op, c.fault.path_text});
        EXPECT_EQ(next.exit, clean_exit) << next.log;
        EXPECT_EQ(entries(dir_), (std::set<std::string>{source_name(), output_, held_name}));
        expect_output_sound();

        held.close();
        std::filesystem::remove(dir_.file(held_name));
        std::filesystem::remove(dir_.file(output_));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kills, Crash,
    ::testing::Values(CrashCase{"UnpackWrite", Command::Unpack, {"write", ".tmp"}},
                      CrashCase{"UnpackSync", Command::Unpack, {"fsync", ".tmp"}},
                      CrashCase{"UnpackClose", Command::Unpack, {"close", ".tmp"}},
                      CrashCase{"UnpackRename", Command::Unpack, {"rename", ".tmp"}},
                      CrashCase{"DamagedWrite", Command::Unpack, {"write", ".tmp"}, true},
                      CrashCase{"DamagedRename", Command::Unpack, {"rename", "beschädigt"}, true},
                      CrashCase{"PackWrite", Command::Pack, {"write", ".tmp"}},
                      CrashCase{"PackRename", Command::Pack, {"rename", ".tmp"}},
                      CrashCase{"FolderWrite", Command::PackFolder, {"write", ".tmp"}},
                      CrashCase{"FolderSync", Command::PackFolder, {"fsync", ".tmp"}},
                      CrashCase{"FolderClose", Command::PackFolder, {"close", ".tmp"}},
                      CrashCase{"FolderRename", Command::PackFolder, {"rename", ".tmp"}}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// The move of a damaged part to its damaged name fails: neither that name nor the temporary is
// left.
TEST(UnpackDamagedName, FailingMoveLeavesNothing) {
    TempDir dir;
    const Bytes data = testing_support::make_data(3 * kBlock, false, 6);
    testing_support::write_file(dir.file("ausgabe.bin"), data);
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -c ausgabe.bin > eingabe.gz && rm ausgabe.bin"),
              0);
    Bytes gzip = testing_support::read_file(dir.file("eingabe.gz"));
    gzip.resize(gzip.size() / 2);
    testing_support::write_file(dir.file("eingabe.gz"), gzip);

    const Outcome outcome =
        run_command(Command::Unpack, dir.file("eingabe.gz"), {"rename", "beschädigt", 1, true});
    EXPECT_GE(outcome.failed, 1) << "the fault never struck";
    EXPECT_EQ(outcome.exit, 1) << outcome.log;
    EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before);
    EXPECT_EQ(entries(dir), (std::set<std::string>{"eingabe.gz"}));
}

// A file system without the one-step move that refuses to replace (the call reports EINVAL):
// the output still takes its name, by a hard link, and no temporary is left.
TEST(UnpackMove, WithoutTheNoReplaceMoveStillTakesItsName) {
    TempDir dir;
    const Bytes data = testing_support::make_data(3 * kBlock, false, 2);
    testing_support::write_file(dir.file("ausgabe.bin"), data);
    ASSERT_EQ(testing_support::run("cd " + testing_support::shell_quote(dir.path()) +
                                   " && gzip -c ausgabe.bin > eingabe.gz && rm ausgabe.bin"),
              0);
    const Outcome outcome =
        run_command(Command::Unpack, dir.file("eingabe.gz"), {"rename", ".tmp", 1, true, EINVAL});
    EXPECT_GE(outcome.failed, 1) << "the fault never struck";
    EXPECT_EQ(outcome.exit, 0) << outcome.log;
    EXPECT_EQ(entries(dir), (std::set<std::string>{"eingabe.gz", "ausgabe.bin"}));
    EXPECT_EQ(testing_support::read_file(dir.file("ausgabe.bin")), data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A folder whose file cannot be opened or read: the archive is not made, and the reason names
// that file; nothing is left beside the folder. A full disk under the archive says so.

struct FolderCase {
    const char* name;
    Fault fault;
    const char* reason;  // a part of the reason line the command gives
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderFault : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderFault, FailsNamingTheFileAndLeavesNothing) {
    const FolderCase& c = GetParam();
    TempDir dir;
    const std::string folder = dir.file("Ordner");
    std::filesystem::create_directories(folder + "/innen");
    testing_support::write_file(folder + "/a.txt", std::string("erste\n"));
    testing_support::write_file(folder + "/innen/geheim.txt",
                                testing_support::make_data(3 * kBlock, false, 5));
    testing_support::write_file(folder + "/z.txt", std::string("letzte\n"));

    Fault counting = c.fault;
    counting.at = 0;
    const Outcome clean = run_command(Command::PackFolder, folder, counting);
    ASSERT_EQ(clean.exit, 0) << clean.log;
    ASSERT_GE(clean.calls, 1) << "no " << c.fault.op << " call on " << c.fault.path_text;
    std::filesystem::remove(dir.file("Ordner.tar.gz"));

    for (const long at : positions(clean.calls)) {
        SCOPED_TRACE(c.fault.op + " fails at call " + std::to_string(at));
        Fault fault = c.fault;
        fault.at = at;
        const Outcome outcome = run_command(Command::PackFolder, folder, fault);
        EXPECT_EQ(outcome.exit, 1) << outcome.log;
        EXPECT_NE(outcome.log.find(c.reason), std::string::npos) << outcome.log;
        EXPECT_EQ(outcome.descriptors_after, outcome.descriptors_before) << outcome.log;
        EXPECT_EQ(entries(dir), (std::set<std::string>{"Ordner"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folder, FolderFault,
    ::testing::Values(
        FolderCase{"OpenRefused",
                   {"open", "geheim", 0, false, EACCES},
                   "Im Ordner konnte innen/geheim.txt nicht gelesen werden."},
        FolderCase{"ReadFails",
                   {"read", "geheim", 0, false, EIO},
                   "Im Ordner konnte innen/geheim.txt nicht gelesen werden."},
        FolderCase{"DiskFull", {"write", ".tmp", 0, true, ENOSPC}, "Der Datenträger ist voll."}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });
