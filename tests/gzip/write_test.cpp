// The write mode: a handle that sets up raw deflate and, when closed, finishes the stream.
#include <gtest/gtest.h>

#include "gzip/gzip.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

using namespace gzip_fixtures;

namespace {

// The old content, 5000 bytes, is far longer than the 10 that closing leaves, so the exact
// comparison at the end also proves the file was cut and not just overwritten from its start.
TEST(GzipWriteMode, ClosingAtOnceLeavesTheEmptyStreamAndTrailerOverTheOldFile) {
    testing_support::TempDir dir;
    const std::string path = dir.file("neu.gz");
    testing_support::write_file(path, std::string(5000, 'x'));
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), gzip::GZIP_MODE_WRITE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Mode, gzip::GZIP_MODE_WRITE);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
    // Closing sets the caller's handle to null, which is what lets the fixture's close() be called
    // again without closing twice.
    EXPECT_EQ(handle, nullptr);
    // The empty final block (03 00), then CRC 0 and length 0. No header: that is the writer's job.
    EXPECT_EQ(testing_support::read_file(path), (Bytes{0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GzipWriteMode, ReadingFromAWriteHandleFails) {
    testing_support::TempDir dir;
    const std::string path = dir.file("neu.gz");
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), gzip::GZIP_MODE_WRITE);
    ASSERT_NE(handle, nullptr);
    unsigned char buffer[4];
    // The failure must show twice: as the read's own result and as the status kept in the handle.
    EXPECT_EQ(gzip::gzip_read(handle, buffer, sizeof buffer), Z_ERRNO);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_ERRNO);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK) << "finishing overwrites the read's status";
}

TEST(GzipWriteMode, FailingWriteOnCloseIsReported) {
    testing_support::TempDir dir;
    const std::string path = dir.file("neu.gz");
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), gzip::GZIP_MODE_WRITE);
    ASSERT_NE(handle, nullptr);
    // Set only after the open, so that closing is the step that meets it: the 2 bytes of the empty
    // stream and the 8 of the trailer do not fit in 4.
    testing_support::FileSizeLimit limit(4);
    EXPECT_EQ(gzip::gzip_close(handle), Z_ERRNO);
}

TEST(GzipWriteMode, CannotCreateInAMissingFolder) {
    testing_support::TempDir dir;
    EXPECT_EQ(gzip::gzip_open(dir.file("fehlt/neu.gz").c_str(), gzip::GZIP_MODE_WRITE), nullptr);
}

}  // namespace
