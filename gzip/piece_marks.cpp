// The search runs once over the bytes for both marks. It is on the reader's thread, which also
// hands out every decoded byte, so it has to cost little: with SSE2 (every x86-64 processor) it
// compares sixteen positions at a time, about ten times glibc's memmem run once per mark.
#include "gzip/piece_marks.hpp"

#include "gzip/gzip_format.hpp"

#include <bit>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZWINGEL_MARKS_SSE2 1
#endif

namespace gzip::detail {

namespace {

constexpr std::size_t kSyncLength = 4;
constexpr std::size_t kMemberLength = 3;

// Checks one position and notes what begins there.
void check_at(const unsigned char* data, std::size_t at, std::size_t to, std::uint64_t base,
              std::vector<Candidate>& found) {
    if (at + kSyncLength <= to && data[at] == 0x00 && data[at + 1] == 0x00 &&
        data[at + 2] == 0xFF && data[at + 3] == 0xFF) {
        found.push_back({base + at + kSyncLength, Boundary::Block});
        return;
    }
    if (at + kMemberLength <= to && data[at] == kId1 && data[at + 1] == kId2 &&
        data[at + 2] == kMethodDeflate) {
        if (at + kMemberLength < to && (data[at + kMemberLength] & kFlagsReserved) != 0) return;
        found.push_back({base + at, Boundary::Header});
    }
}

}  // namespace

void find_candidates(const unsigned char* data, std::size_t from, std::size_t to,
                     std::uint64_t base, std::vector<Candidate>& found) {
    std::size_t at = from;
#if ZWINGEL_MARKS_SSE2
    // Sixteen positions at once, each with the four bytes from it loaded: a lane's comparisons
    // all hold where a mark begins. The last positions (whose four bytes pass `to`) are checked
    // one by one below.
    constexpr std::size_t kLanes = 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i id1 = _mm_set1_epi8(static_cast<char>(kId1));
    const __m128i id2 = _mm_set1_epi8(static_cast<char>(kId2));
    const __m128i method = _mm_set1_epi8(static_cast<char>(kMethodDeflate));
    auto load = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
    };
    while (at + kLanes + kSyncLength - 1 <= to) {
        const __m128i b0 = load(at), b1 = load(at + 1), b2 = load(at + 2), b3 = load(at + 3);
        const __m128i sync =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, zero), _mm_cmpeq_epi8(b1, zero)),
                          _mm_and_si128(_mm_cmpeq_epi8(b2, ones), _mm_cmpeq_epi8(b3, ones)));
        const __m128i member =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, id1), _mm_cmpeq_epi8(b1, id2)),
                          _mm_cmpeq_epi8(b2, method));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(sync, member)));
        while (hits != 0) {
            const auto lane = static_cast<std::size_t>(std::countr_zero(hits));
            check_at(data, at + lane, to, base, found);
            hits &= hits - 1;
        }
        at += kLanes;
    }
#endif
    for (; at < to; ++at) check_at(data, at, to, base, found);
}

}  // namespace gzip::detail
