// The member header: what is refused, what is kept, and where the data starts.
#include <gtest/gtest.h>

#include "tests/gzip/reader_fixture.hpp"

using namespace gzip_fixtures;

namespace {

const Bytes kHello = {'h', 'a', 'l', 'l', 'o'};

struct RefusedCase {
    const char* what;
    Header header;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one ReaderTest already has.
class RefusedHeader : public ReaderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedHeader, OpenGivesNil) {
    EXPECT_EQ(open(member(kHello, GetParam().header)), nullptr);
}

// Starts from a valid default header, so each case differs from a good one in a single field. The
// plain function pointer takes only lambdas without captures.
Header with(void (*change)(Header&)) {
    Header h;
    change(h);
    return h;
}

// The last three cases are the flag bits above kComment (0x10), each set alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedHeader,
    ::testing::Values(RefusedCase{"id1", with([](Header& h) { h.id1 = 0x1E; })},
                      RefusedCase{"id2", with([](Header& h) { h.id2 = 0x8C; })},
                      RefusedCase{"method7", with([](Header& h) { h.method = 7; })},
                      RefusedCase{"reserved20", with([](Header& h) { h.flags = 0x20; })},
                      RefusedCase{"reserved40", with([](Header& h) { h.flags = 0x40; })},
                      RefusedCase{"reserved80", with([](Header& h) { h.flags = 0x80; })}),
    [](const auto& info) { return std::string(info.param.what); });

// MTIME fills bytes 4 to 7, so 7 bytes is the longest prefix that is refused. From 8 bytes on the
// file opens, as HeaderCutShortAfterMtimeOpensAndFailsOnFirstRead checks.
TEST_F(ReaderTest, RefusesFilesTooShortForTheFixedFields) {
    const Bytes whole = header_bytes({});
    for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 7u}) {
        EXPECT_EQ(open(Bytes(whole.begin(), whole.begin() + size)), nullptr) << size << " bytes";
    }
}

TEST_F(ReaderTest, KeepsNameCommentAndFieldsAndStandsOnTheData) {
    Header h;
    h.flags = kName | kComment | kHeaderCrc | kText;
    h.name = "bericht.txt";
    h.comment = "Kommentar";
    h.xfl = 2;
    ASSERT_NE(open(member(kHello, h)), nullptr);
    EXPECT_STREQ(handle_->OrigName, "bericht.txt");
    EXPECT_STREQ(handle_->Comment, "Kommentar");
    EXPECT_FALSE(handle_->NameCut);
    EXPECT_EQ(handle_->ModTime, 0x12345678u);
    EXPECT_EQ(handle_->ExtraFlags, 2);
    // 34 bytes here: 10 fixed, 12 for the name with its NUL, 10 for the comment with its NUL and 2
    // for the header CRC.
    const auto header_size = header_bytes(h).size();
    EXPECT_EQ(gzip::gzip_progress(handle_), header_size);
    EXPECT_EQ(handle_->DataStart, static_cast<std::int64_t>(header_size));
    std::int32_t last;
    EXPECT_EQ(read_all(100, last), kHello);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
}

// Two limits are at work: OrigName holds 79 characters and FullName 255. NameCut speaks of the
// second, so a name of 100 is short in OrigName and still not reported as cut.
TEST_F(ReaderTest, CutsLongNameAndCommentButPassesOverAllOfThem) {
    Header h;
    h.flags = kName | kComment;
    h.name = std::string(100, 'n');
    h.comment = std::string(300, 'c');
    ASSERT_NE(open(member(kHello, h)), nullptr);
    EXPECT_EQ(std::string(handle_->OrigName), std::string(79, 'n'));
    EXPECT_EQ(std::string(handle_->FullName), h.name) << "the whole name is kept beside";
    EXPECT_EQ(std::string(handle_->Comment), std::string(254, 'c'));
    EXPECT_FALSE(handle_->NameCut);
    // Fixed fields, then 100 and 300 characters with their NULs. If the reader stopped where it
    // stops storing, the rest of the text would be taken for deflate data.
    EXPECT_EQ(gzip::gzip_progress(handle_), 10u + 101u + 301u);
    std::int32_t last;
    EXPECT_EQ(read_all(7, last), kHello);
}

TEST_F(ReaderTest, NamesPast255BytesAreCutAndSaySo) {
    struct Case {
        std::size_t length;
        bool cut;
    };
    // 255 is the last length that fits whole and 256 the first that loses a character. 1000 shows
    // that progress counts the full name in the file, not the part kept.
    for (const Case c : {Case{255, false}, Case{256, true}, Case{1000, true}}) {
        Header h;
        h.flags = kName;
        h.name = std::string(c.length, 'n');
        ASSERT_NE(open(member(kHello, h)), nullptr);
        EXPECT_EQ(std::string(handle_->FullName), h.name.substr(0, 255)) << c.length;
        EXPECT_EQ(handle_->NameCut, c.cut) << c.length;
        EXPECT_EQ(gzip::gzip_progress(handle_), 10u + c.length + 1);
        std::int32_t last;
        EXPECT_EQ(read_all(64, last), kHello);
    }
}

// The upper edge of OrigName: all 79 characters must arrive, none given up for the terminator.
TEST_F(ReaderTest, NameOfExactly79CharactersIsNotCut) {
    Header h;
    h.flags = kName;
    h.name = std::string(79, 'x');
    ASSERT_NE(open(member(kHello, h)), nullptr);
    EXPECT_EQ(std::string(handle_->OrigName), h.name);
    EXPECT_FALSE(handle_->NameCut);
}

TEST_F(ReaderTest, SkipsTheExtraField) {
    Header h;
    h.flags = kExtra | kName;
    h.extra = Bytes(6000, 0xAB);  // longer than the module's buffer
    h.name = "x.bin";
    ASSERT_NE(open(member(kHello, h)), nullptr);
    EXPECT_STREQ(handle_->OrigName, "x.bin");
    std::int32_t last;
    EXPECT_EQ(read_all(64, last), kHello);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
}

// A header that ends after MTIME, inside the extra field or inside the name still opens; the
// first read then reports -1.
TEST_F(ReaderTest, HeaderCutShortAfterMtimeOpensAndFailsOnFirstRead) {
    // The whole header is 50 bytes: 10 fixed, 2 for the extra length, 20 of extra data and 18 for
    // the name with its NUL.
    Header h;
    h.flags = kExtra | kName;
    h.extra = Bytes(20, 1);
    h.name = "abgeschnitten.txt";
    const Bytes whole = header_bytes(h);
    // The cuts fall after MTIME (8), after XFL (9), between the two extra length bytes (11),
    // inside the extra data (20), after the first character of the name (33) and just before its
    // NUL (49).
    for (std::size_t size : {std::size_t{8}, std::size_t{9}, std::size_t{11}, std::size_t{20},
                             std::size_t{33}, whole.size() - 1}) {
        SCOPED_TRACE(size);
        ASSERT_NE(open(Bytes(whole.begin(), whole.begin() + size)), nullptr);
        // The failure is already recorded when open returns, before any read. Closing still gives
        // Z_OK, so the result of close says nothing about the data.
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_ERRNO);
        unsigned char buffer[16];
        EXPECT_EQ(gzip::gzip_read(handle_, buffer, sizeof buffer), Z_ERRNO);
        EXPECT_EQ(gzip::gzip_close(handle_), Z_OK);
    }
}

// The header is complete here and only the data is missing, so opening records no error and the
// read reports Z_BUF_ERROR, not the Z_ERRNO of a header cut short.
TEST_F(ReaderTest, TenByteHeaderAloneOpensWithNoName) {
    ASSERT_NE(open(header_bytes({})), nullptr);
    EXPECT_EQ(handle_->OrigName[0], '\0');
    EXPECT_EQ(gzip::gzip_progress(handle_), 10u);
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_OK);
    unsigned char buffer[16];
    EXPECT_EQ(gzip::gzip_read(handle_, buffer, sizeof buffer), Z_BUF_ERROR);
}

}  // namespace
