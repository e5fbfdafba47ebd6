// Files written by other gzip programs read back byte for byte.
#include <gtest/gtest.h>

#include "gzip/gzip.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

using namespace gzip_fixtures;
using testing_support::make_data;
using testing_support::run;
using testing_support::shell_quote;

namespace {

struct Tool {
    const char* what;
    const char* command;  // compresses the file named by $F to standard output
};

class ReadsFilesOf : public ::testing::TestWithParam<Tool> {};

TEST_P(ReadsFilesOf, EveryByteAndTheName) {
    testing_support::TempDir dir;
    const std::string plain = dir.file("quelle.dat");
    Bytes data = make_data(400000, true, 5);
    const Bytes noise = make_data(100000, false, 6);
    data.insert(data.end(), noise.begin(), noise.end());
    testing_support::write_file(plain, data);
    const std::string packed = dir.file("quelle.dat.gz");
    const std::string command = std::string("F=") + shell_quote(plain) + "; { " +
                                GetParam().command + "; } > " + shell_quote(packed);
    ASSERT_EQ(run(command), 0) << command;

    gzip::PGzipRec handle = gzip::gzip_open(packed.c_str(), 0);
    ASSERT_NE(handle, nullptr);
    Bytes got, block(65536);
    std::int32_t n;
    while ((n = gzip::gzip_read(handle, block.data(), 65536)) > 0)
        got.insert(got.end(), block.begin(), block.begin() + n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_STREAM_END);
    EXPECT_EQ(got, data);
    const bool named = std::string(GetParam().what).find("NoName") == std::string::npos;
    EXPECT_STREQ(handle->OrigName, named ? "quelle.dat" : "");
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ReadsFilesOf,
    ::testing::Values(
        Tool{"gzip", "gzip -c -N \"$F\""}, Tool{"gzipNoName", "gzip -c -n \"$F\""},
        Tool{"gzipFast", "gzip -1 -c -N \"$F\""}, Tool{"gzipBest", "gzip -9 -c -N \"$F\""},
        Tool{"pigz", "pigz -p 2 -b 128 -c -N \"$F\""},
        Tool{"gzipConcatenatedNoName",
             "head -c 100000 \"$F\" | gzip -c -n; tail -c +100001 \"$F\" | gzip -c -n"}),
    [](const auto& info) { return std::string(info.param.what); });

// pigz's default pieces refer back into the ones before them. Cut off inside one, the file is
// cut short, not damaged: whichever engine or thread notices first, the decision is taken with
// the history that piece needs (without it, its first reference back looks like damage).
TEST(ReadsCutFilesOf, PigzDefaultCutAtFourFifthsIsCutShort) {
    testing_support::TempDir dir;
    const std::string plain = dir.file("text.txt");
    testing_support::write_file(plain, make_data(12 * 1000 * 1000, true, 41));
    const std::string packed = dir.file("text.txt.gz");
    ASSERT_EQ(run("pigz -6 -c " + shell_quote(plain) + " > " + shell_quote(packed)), 0);
    Bytes file = testing_support::read_file(packed);
    file.resize(file.size() * 4 / 5);
    testing_support::write_file(packed, file);

    gzip::PGzipRec handle = gzip::gzip_open(packed.c_str(), 0);
    ASSERT_NE(handle, nullptr);
    Bytes block(65536);
    std::int32_t n;
    while ((n = gzip::gzip_read(handle, block.data(), 65536)) > 0) {
    }
    EXPECT_EQ(n, Z_BUF_ERROR);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_BUF_ERROR);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
}

}  // namespace
