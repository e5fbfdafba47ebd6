// The search for piece marks against a plain byte-by-byte search: marks at every alignment of
// the sixteen-byte steps, overlapping and straddling the end of the range, and in random bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gzip/piece_marks.hpp"

namespace {

using gzip::detail::Boundary;
using gzip::detail::Candidate;

// The obvious search, one position at a time.
std::vector<Candidate> plain_search(const std::vector<unsigned char>& data, std::size_t from,
                                    std::size_t to, std::uint64_t base) {
    std::vector<Candidate> found;
    for (std::size_t at = from; at < to; ++at) {
        if (at + 4 <= to && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 0xFF &&
            data[at + 3] == 0xFF)
            found.push_back({base + at + 4, Boundary::Block});
        else if (at + 3 <= to && data[at] == 0x1F && data[at + 1] == 0x8B && data[at + 2] == 8 &&
                 (at + 3 == to || (data[at + 3] & 0xE0) == 0))
            found.push_back({base + at, Boundary::Header});
    }
    return found;
}

std::vector<Candidate> search(const std::vector<unsigned char>& data, std::size_t from,
                              std::size_t to, std::uint64_t base) {
    std::vector<Candidate> found;
    gzip::detail::find_candidates(data.data(), from, to, base, found);
    return found;
}

void expect_same(const std::vector<Candidate>& got, const std::vector<Candidate>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].offset, want[i].offset) << "candidate " << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << "candidate " << i;
    }
}

TEST(PieceMarks, EachMarkAtEveryAlignmentAndAtTheEnd) {
    const std::vector<std::vector<unsigned char>> marks = {
        {0x00, 0x00, 0xFF, 0xFF},  // sync
        {0x1F, 0x8B, 0x08, 0x00},  // member, flags clear
        {0x1F, 0x8B, 0x08, 0x1F},  // member with FNAME, FCOMMENT, FEXTRA, FHCRC, FTEXT
        {0x1F, 0x8B, 0x08, 0x20},  // reserved flag: no member
        {0x1F, 0x8B, 0x07, 0x00},  // not deflate: no member
        {0x00, 0xFF, 0xFF, 0x00},  // a sync mark's half: nothing
    };
    for (const auto& mark : marks) {
        for (std::size_t at = 0; at < 70; ++at) {
            std::vector<unsigned char> data(80, 0x55);
            for (std::size_t i = 0; i < mark.size() && at + i < data.size(); ++i)
                data[at + i] = mark[i];
            for (const std::size_t to : {std::size_t{80}, at + 3, at + 4, at + 5}) {
                SCOPED_TRACE(testing::Message() << "mark " << int(mark[0]) << int(mark[2])
                                                << int(mark[3]) << " at " << at << " to " << to);
                expect_same(search(data, 0, to, 1000), plain_search(data, 0, to, 1000));
            }
        }
    }
}

TEST(PieceMarks, FindsExpectedPlacesInOrder) {
    // A sync mark right before a member mark: both name offset 4; the piece start comes first.
    const std::vector<unsigned char> data = {0x00, 0x00, 0xFF, 0xFF, 0x1F, 0x8B, 0x08, 0x04,
                                             0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
    const std::vector<Candidate> found = search(data, 0, data.size(), 100);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].offset, 104u);
    EXPECT_EQ(found[0].kind, Boundary::Block);
    EXPECT_EQ(found[1].offset, 104u);
    EXPECT_EQ(found[1].kind, Boundary::Header);
    EXPECT_EQ(found[2].offset, 113u);
    EXPECT_EQ(found[2].kind, Boundary::Block);
    // Starting the search past a mark's first byte does not find it.
    EXPECT_EQ(search(data, 1, data.size(), 100).size(), 2u);
}

TEST(PieceMarks, RandomBytesWithMarksPlanted) {
    std::mt19937 random(20261215);
    std::vector<unsigned char> data(1 << 16);
    // Few distinct byte values, so that marks also turn up by chance and overlap.
    for (auto& byte : data) {
        const unsigned char values[] = {0x00, 0xFF, 0x1F, 0x8B, 0x08};
        byte = values[random() % 5];
    }
    const std::size_t ranges[][2] = {{0, data.size()}, {1, 17}, {3, 40000}, {15, data.size() - 2}};
    for (const auto& range : ranges)
        expect_same(search(data, range[0], range[1], 7), plain_search(data, range[0], range[1], 7));
}

}  // namespace
