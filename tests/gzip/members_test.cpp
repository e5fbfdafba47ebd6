// Files of several members, one after another: each checked on its own, all of them read.
#include <gtest/gtest.h>

#include "tests/gzip/reader_fixture.hpp"

using namespace gzip_fixtures;
using testing_support::make_data;

namespace {

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const auto& p : parts) append(all, p);
    return all;
}

// The empty third member produces no output, yet reading must go on to the single byte of the last
// one. Requests of 1 byte stop at every member boundary, while 65536 is less than the first
// member's 70000 bytes.
TEST_F(ReaderTest, ReadsEveryMemberAndCountsTheWholeFile) {
    const Bytes a = make_data(70000, true, 1), b = make_data(5000, false, 2),
                c = make_data(1, true, 3);
    Header second;
    second.flags = kName | kExtra | kComment;
    second.name = "zweiter";
    second.extra = {1, 2, 3, 4};
    second.comment = "c";
    const Bytes file = joined({member(a), member(b, second), member({}), member(c)});
    for (std::int32_t request : {1, 4096, 65536}) {
        SCOPED_TRACE(request);
        ASSERT_NE(open(file), nullptr);
        std::int32_t last;
        EXPECT_EQ(read_all(request, last), joined({a, b, c}));
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
        EXPECT_EQ(gzip::gzip_progress(handle_), file.size());
        EXPECT_EQ(handle_->OrigName[0], '\0') << "the first member's header is the one kept";
    }
}

// What follows the last member without beginning a member ends the gzip data: zeros (padding)
// pass unremarked, anything else is counted as bytes that could not be read, the data before it
// still handed out whole and verified. A second member whose magic bytes lost a bit is such
// bytes, not padding; so is 1F 00 00 00, which begins no member.
TEST_F(ReaderTest, BytesAfterTheLastMemberEndTheDataAndAreCountedUnlessZeros) {
    const Bytes data = make_data(3000, true);
    const Bytes one = member(data);
    Bytes flipped_id1 = member(make_data(3000, true, 2));
    flipped_id1[0] ^= 0x01;
    Bytes flipped_id2 = member(make_data(3000, true, 2));
    flipped_id2[1] ^= 0x40;
    const struct {
        const char* label;
        Bytes tail;
        std::uint64_t trailing;
    } cases[] = {
        {"zeros", Bytes(512, 0), 0},
        {"one zero", Bytes{0}, 0},
        {"1F alone", Bytes{0x1F}, 1},
        {"1F 00 00 00", Bytes{0x1F, 0, 0, 0}, 4},
        {"junk", Bytes{'j', 'u', 'n', 'k'}, 4},
        {"random 4 KiB", make_data(4096, false, 7), 4096},
        {"zeros, then one byte",
         [] {
             Bytes tail(9000, 0);
             tail.back() = 1;
             return tail;
         }(),
         9000},
        {"second member's ID1 flipped", flipped_id1, flipped_id1.size()},
        {"second member's ID2 flipped", flipped_id2, flipped_id2.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes file = joined({one, c.tail});
        ASSERT_NE(open(file), nullptr);
        std::int32_t last;
        EXPECT_EQ(read_all(65536, last), data);
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_STREAM_END);
        EXPECT_EQ(handle_->TrailingBytes, c.trailing);
        EXPECT_EQ(gzip::gzip_progress(handle_), file.size());
    }
}

TEST_F(ReaderTest, DamagedFollowingMemberIsCorruptData) {
    const Bytes a = make_data(3000, true, 1), b = make_data(3000, true, 2);
    Bytes bad_crc = member(b);
    // The trailer is the last 8 bytes, CRC-32 first, so this flips a bit in the lowest CRC byte.
    bad_crc[bad_crc.size() - 8] ^= 0x80;
    Header bad_method;
    bad_method.method = 9;
    Header reserved;
    reserved.flags = 0x40;
    // Six bytes hold the full magic, so this counts as a member that has begun and is damaged,
    // unlike the lone 1F ignored above.
    Bytes header_cut = header_bytes({});
    header_cut.resize(6);
    // A bad method or reserved flag in the first member makes open return null. Here the file is
    // already open, so the same faults show up as a read status.
    for (const Bytes& second : {bad_crc, member(b, bad_method), member(b, reserved), header_cut}) {
        ASSERT_NE(open(joined({member(a), second})), nullptr);
        std::int32_t last;
        read_all(65536, last);
        EXPECT_EQ(last, Z_DATA_ERROR);
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle_), Z_DATA_ERROR);
    }
}

}  // namespace
