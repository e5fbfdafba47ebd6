// A deflate decoder (RFC 1951) that starts at any bit, with the window before it unknown; see
// deflate_chunk.hpp for what it promises.
//
// Decoding: a 64-bit bit buffer refilled eight bytes at a time (the input carries zero padding,
// and a position past the real input is noticed before a block boundary is trusted), and
// two-level tables for the Huffman codes: the first kLitRoot (kDistRoot) bits index a table whose
// entry gives the symbol and its length, or points to a second table for longer codes. Length
// and distance symbols carry their base and number of extra bits in the entry.
//
// The output is 16-bit while markers may still be referred to and 8-bit after that (see the
// header); both modes are one template. The check for markers runs at block ends only, over the
// last 32 KiB, so the switch comes at the first block end after which no marker can be reached.
#include "gzip/deflate_chunk.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace gzip::detail {

namespace {

constexpr unsigned kLitRoot = 10;
constexpr unsigned kDistRoot = 8;
constexpr unsigned kLensRoot = 7;
constexpr unsigned kMaxBits = 15;
constexpr std::size_t kLitTable = (1u << kLitRoot) + (1u << kMaxBits);
constexpr std::size_t kDistTable = (1u << kDistRoot) + (1u << kMaxBits);
constexpr std::size_t kLensTable = 1u << kLensRoot;
constexpr std::size_t kMaxMatch = 258;

// Entry: value in bits 0-15, code length in 16-20, extra bits in 21-24, kind in 28-30.
enum Kind : std::uint32_t { kLiteral = 0, kLength = 1, kEnd = 2, kInvalid = 3, kLink = 4 };

constexpr std::uint32_t entry(std::uint32_t kind, std::uint32_t value, unsigned length,
                              unsigned extra) {
    return value | (length << 16) | (extra << 21) | (kind << 28);
}
inline std::uint32_t kind_of(std::uint32_t e) {
    return e >> 28;
}
inline std::uint32_t value_of(std::uint32_t e) {
    return e & 0xFFFF;
}
inline unsigned length_of(std::uint32_t e) {
    return (e >> 16) & 0x1F;
}
inline unsigned extra_of(std::uint32_t e) {
    return (e >> 21) & 0xF;
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kLensOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class Table { Lit, Dist, Lens };

std::uint32_t symbol_entry(Table table, unsigned sym, unsigned length) {
    switch (table) {
        case Table::Lit:
            if (sym < 256) return entry(kLiteral, sym, length, 0);
            if (sym == 256) return entry(kEnd, 0, length, 0);
            if (sym < 286)
                return entry(kLength, kLengthBase[sym - 257], length, kLengthExtra[sym - 257]);
            return entry(kInvalid, 0, length, 0);
        case Table::Dist:
            if (sym < 30) return entry(kLength, kDistBase[sym], length, kDistExtra[sym]);
            return entry(kInvalid, 0, length, 0);
        case Table::Lens:
            return entry(kLiteral, sym, length, 0);
    }
    return entry(kInvalid, 0, 0, 0);
}

unsigned reverse_bits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Builds the decoding table of a canonical Huffman code. Refuses what zlib's inflate refuses: an
// over-subscribed set of lengths, and an incomplete one except a single code of length one (for
// the literal/length and distance codes; the code-length code must be complete). A set with no
// code at all is accepted for distances (zlib fails only if one is used); every entry is then
// invalid.
bool build_table(const std::uint8_t* lengths, unsigned n, unsigned root, Table kind,
                 std::uint32_t* table) {
    unsigned count[kMaxBits + 1] = {};
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    unsigned max = kMaxBits;
    while (max >= 1 && count[max] == 0) --max;
    const std::uint32_t invalid = entry(kInvalid, 0, 0, 0);
    std::fill(table, table + (std::size_t{1} << root), invalid);
    if (max == 0) return kind == Table::Dist;
    int left = 1;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= static_cast<int>(count[len]);
        if (left < 0) return false;
    }
    if (left > 0 && (kind == Table::Lens || max != 1)) return false;
    unsigned next[kMaxBits + 2] = {};
    unsigned code = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    const unsigned sub_bits = max > root ? max - root : 0;
    std::size_t sub_next = std::size_t{1} << root;
    const unsigned root_mask = (1u << root) - 1;
    for (unsigned sym = 0; sym < n; ++sym) {
        const unsigned len = lengths[sym];
        if (len == 0) continue;
        const unsigned rev = reverse_bits(next[len]++, len);
        const std::uint32_t e = symbol_entry(kind, sym, len);
        if (len <= root) {
            for (unsigned k = rev; k <= root_mask; k += 1u << len) table[k] = e;
            continue;
        }
        std::uint32_t& link = table[rev & root_mask];
        if (kind_of(link) != kLink) {
            link = entry(kLink, static_cast<std::uint32_t>(sub_next), 0, sub_bits);
            std::fill(table + sub_next, table + sub_next + (std::size_t{1} << sub_bits), invalid);
            sub_next += std::size_t{1} << sub_bits;
        }
        std::uint32_t* sub = table + value_of(link);
        for (unsigned k = rev >> root; k < (1u << sub_bits); k += 1u << (len - root)) sub[k] = e;
    }
    return true;
}

inline std::uint32_t lookup(const std::uint32_t* table, unsigned root, std::uint64_t bits) {
    std::uint32_t e = table[bits & ((1u << root) - 1)];
    if (kind_of(e) == kLink) e = table[value_of(e) + ((bits >> root) & ((1u << extra_of(e)) - 1))];
    return e;
}

// For four code-length-code lengths of 3 bits (the first in the low bits), the sum of
// 128 >> length over those that are not 0: their share of a complete code, in 128ths.
constexpr auto kKraftOfFour = [] {
    std::array<std::uint16_t, 4096> table{};
    for (unsigned v = 0; v < 4096; ++v) {
        unsigned sum = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned len = (v >> (3 * i)) & 7;
            if (len) sum += 128u >> len;
        }
        table[v] = static_cast<std::uint16_t>(sum);
    }
    return table;
}();

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct Bits {
    const unsigned char* base;
    const unsigned char* p;
    const unsigned char* end;  // the real input's end
    std::uint64_t size_bits;
    std::uint64_t buf = 0;
    unsigned n = 0;

    Bits(const unsigned char* input, std::size_t size, std::uint64_t bit)
        : base(input), p(input + bit / 8), end(input + size), size_bits(std::uint64_t{size} * 8) {
        refill();
        consume(static_cast<unsigned>(bit % 8));
    }
    // At least 56 bits in the buffer. The padding after the input keeps the load inside memory
    // as long as the position is checked against the end before the buffer runs past it.
    void refill() {
        buf |= load64(p) << n;
        p += (63 - n) >> 3;
        n |= 56;
    }
    void consume(unsigned k) {
        buf >>= k;
        n -= k;
    }
    unsigned take(unsigned k) {
        const auto v = static_cast<unsigned>(buf & ((std::uint64_t{1} << k) - 1));
        consume(k);
        return v;
    }
    std::uint64_t position() const { return static_cast<std::uint64_t>(p - base) * 8 - n; }
    bool past_end() const { return p > end && position() > size_bits; }
    void seek_byte(std::size_t byte) {
        p = base + byte;
        buf = 0;
        n = 0;
        refill();
    }
};

enum class BodyEnd { End, Error, Space, Overrun };

}  // namespace

struct DeflateChunkDecoder::State {
    std::uint32_t lit[kLitTable];
    std::uint32_t dist[kDistTable];
    std::uint32_t lens_table[kLensTable];
    std::uint32_t fixed_lit[kLitTable];
    std::uint32_t fixed_dist[kDistTable];
    std::uint8_t lengths[320];

    State() {
        std::uint8_t fixed[288];
        for (unsigned i = 0; i < 288; ++i) fixed[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        build_table(fixed, 288, kLitRoot, Table::Lit, fixed_lit);
        std::uint8_t fixed_d[32];
        std::fill(fixed_d, fixed_d + 32, 5);
        build_table(fixed_d, 32, kDistRoot, Table::Dist, fixed_dist);
    }

    // Reads a dynamic block's code lengths after its 3 header bits and builds lit and dist.
    bool read_dynamic(Bits& br) {
        br.refill();
        const unsigned hlit = br.take(5) + 257;
        const unsigned hdist = br.take(5) + 1;
        const unsigned hclen = br.take(4) + 4;
        if (hlit > 286 || hdist > 30) return false;
        std::uint8_t lens19[19] = {};
        for (unsigned i = 0; i < hclen; ++i) {
            br.refill();
            lens19[kLensOrder[i]] = static_cast<std::uint8_t>(br.take(3));
        }
        if (!build_table(lens19, 19, kLensRoot, Table::Lens, lens_table)) return false;
        const unsigned total = hlit + hdist;
        unsigned i = 0;
        while (i < total) {
            if (br.past_end()) return false;
            br.refill();
            const std::uint32_t e = lens_table[br.buf & (kLensTable - 1)];
            if (kind_of(e) == kInvalid) return false;
            br.consume(length_of(e));
            const unsigned sym = value_of(e);
            if (sym < 16) {
                lengths[i++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            unsigned repeat = 0;
            std::uint8_t fill = 0;
            if (sym == 16) {
                if (i == 0) return false;
                fill = lengths[i - 1];
                repeat = 3 + br.take(2);
            } else if (sym == 17) {
                repeat = 3 + br.take(3);
            } else {
                repeat = 11 + br.take(7);
            }
            if (i + repeat > total) return false;
            std::fill(lengths + i, lengths + i + repeat, fill);
            i += repeat;
        }
        if (br.past_end()) return false;
        if (lengths[256] == 0) return false;
        return build_table(lengths, hlit, kLitRoot, Table::Lit, lit) &&
               build_table(lengths + hlit, hdist, kDistRoot, Table::Dist, dist);
    }

    template <typename Out>
    static BodyEnd huffman_body(Bits& br, Out* out, std::size_t& pos, std::size_t cap_end,
                                const std::uint32_t* lt, const std::uint32_t* dt) {
        for (;;) {
            if (br.past_end()) return BodyEnd::Overrun;
            if (pos + kMaxMatch > cap_end) return BodyEnd::Space;
            br.refill();
            std::uint32_t e = lookup(lt, kLitRoot, br.buf);
            std::uint32_t kind = kind_of(e);
            if (kind == kLiteral) {
                br.consume(length_of(e));
                out[pos++] = static_cast<Out>(value_of(e));
                // A second literal from the same refill when it is one (a literal takes at most
                // 15 bits, so 41 are left).
                e = lookup(lt, kLitRoot, br.buf);
                kind = kind_of(e);
                if (kind != kLiteral) continue;
                br.consume(length_of(e));
                out[pos++] = static_cast<Out>(value_of(e));
                continue;
            }
            if (kind == kEnd) {
                br.consume(length_of(e));
                return BodyEnd::End;
            }
            if (kind != kLength) return BodyEnd::Error;
            br.consume(length_of(e));
            const std::size_t length = value_of(e) + br.take(extra_of(e));
            e = lookup(dt, kDistRoot, br.buf);
            if (kind_of(e) != kLength) return BodyEnd::Error;
            br.consume(length_of(e));
            const std::size_t distance = value_of(e) + br.take(extra_of(e));
            if (distance > pos) return BodyEnd::Error;
            Out* dst = out + pos;
            const Out* src = dst - distance;
            if (distance >= length) {
                std::memcpy(dst, src, length * sizeof(Out));
            } else if (distance == 1 && sizeof(Out) == 1) {
                std::memset(dst, static_cast<int>(*src), length);
            } else {
                for (std::size_t k = 0; k < length; ++k) dst[k] = src[k];
            }
            pos += length;
        }
    }

    template <typename Out>
    static BodyEnd stored_body(Bits& br, Out* out, std::size_t& pos, std::size_t cap_end) {
        const std::uint64_t bit = br.position();
        br.consume(static_cast<unsigned>((8 - bit % 8) % 8));
        br.refill();
        const unsigned len = br.take(16);
        const unsigned nlen = br.take(16);
        if (len != (~nlen & 0xFFFFu)) return BodyEnd::Error;
        const std::uint64_t at = br.position();
        if (at + std::uint64_t{len} * 8 > br.size_bits) return BodyEnd::Overrun;
        if (pos + len > cap_end) return BodyEnd::Space;
        const std::size_t byte = static_cast<std::size_t>(at / 8);
        const unsigned char* from = br.base + byte;
        if constexpr (sizeof(Out) == 1) {
            std::memcpy(out + pos, from, len);
        } else {
            for (unsigned k = 0; k < len; ++k) out[pos + k] = from[k];
        }
        pos += len;
        br.seek_byte(byte + len);
        return BodyEnd::End;
    }
};

DeflateChunkDecoder::DeflateChunkDecoder() : state_(new State()) {}
DeflateChunkDecoder::~DeflateChunkDecoder() = default;

namespace {

bool has_marker(const std::uint16_t* from, std::size_t count) {
    std::uint16_t any = 0;
    for (std::size_t i = 0; i < count; ++i) any |= from[i];
    return any >= kMarkerBase;
}

}  // namespace

ChunkResult DeflateChunkDecoder::decode(const unsigned char* input, std::size_t size,
                                        std::uint64_t start_bit, std::uint64_t stop_bit,
                                        const ChunkBuffers& out, const DecodeLimits& limits) {
    ChunkResult result;
    result.start_bit = start_bit;
    result.end_bit = start_bit;
    if (start_bit >= std::uint64_t{size} * 8) return result;
    if (!markers_ready_) {
        for (std::size_t i = 0; i < kMarkerWindow; ++i)
            out.wide[i] = static_cast<std::uint16_t>(kMarkerBase + i);
    }
    run(input, size, start_bit, stop_bit, out, limits, false, result);
    return result;
}

void DeflateChunkDecoder::resume(const unsigned char* input, std::size_t size,
                                 std::uint64_t stop_bit, const ChunkBuffers& out,
                                 ChunkResult& result, const DecodeLimits& limits) {
    const ChunkOutcome was = result.outcome;
    if (was != ChunkOutcome::Windowed && was != ChunkOutcome::Paused && was != ChunkOutcome::Known)
        return;
    // After Known the caller has put the window's bytes in the narrow buffer.
    run(input, size, result.end_bit, stop_bit, out, limits, was != ChunkOutcome::Paused, result);
}

void DeflateChunkDecoder::run(const unsigned char* input, std::size_t size, std::uint64_t start_bit,
                              std::uint64_t stop_bit, const ChunkBuffers& out,
                              const DecodeLimits& limits, bool narrow, ChunkResult& result) {
    State& s = *state_;
    // In the wide buffer after the markers, then in the narrow one after the window.
    std::size_t pos = kMarkerWindow + (narrow ? result.narrow_size : result.wide_size);
    const std::size_t wide_end = kMarkerWindow + out.wide_cap;
    const std::size_t narrow_end = kMarkerWindow + out.narrow_cap;
    unsigned char* narrow_out = narrow ? narrow_part(out, result.wide_size) : nullptr;
    Bits br(input, size, start_bit);
    // Stops at the last block boundary: the output there is what the result describes.
    const auto stop_short = [&] {
        result.outcome = result.blocks > 0 ? ChunkOutcome::Short : ChunkOutcome::Failed;
    };
    for (;;) {
        const std::uint64_t block_bit = br.position();
        if (result.blocks > 0 && block_bit >= stop_bit) {
            result.outcome = ChunkOutcome::Reached;
            return;
        }
        br.refill();
        const bool final = br.take(1) != 0;
        const unsigned type = br.take(2);
        BodyEnd end = BodyEnd::Error;
        if (type == 0) {
            end = narrow ? State::stored_body(br, narrow_out, pos, narrow_end)
                         : State::stored_body(br, out.wide, pos, wide_end);
        } else if (type == 1 || type == 2) {
            const bool tables = type == 1 || s.read_dynamic(br);
            const std::uint32_t* lt = type == 1 ? s.fixed_lit : s.lit;
            const std::uint32_t* dt = type == 1 ? s.fixed_dist : s.dist;
            if (!tables)
                end = br.past_end() ? BodyEnd::Overrun : BodyEnd::Error;
            else if (narrow)
                end = State::huffman_body(br, narrow_out, pos, narrow_end, lt, dt);
            else
                end = State::huffman_body(br, out.wide, pos, wide_end, lt, dt);
        }
        if (end == BodyEnd::Error) {
            result.outcome = ChunkOutcome::Failed;
            return;
        }
        if (end != BodyEnd::End || br.position() > br.size_bits) return stop_short();
        ++result.blocks;
        result.end_bit = br.position();
        if (narrow) {
            result.narrow_size = pos - kMarkerWindow;
        } else {
            result.wide_size = pos - kMarkerWindow;
            // No marker in the last 32 KiB: nothing after this can reach one.
            if (result.wide_size >= kMarkerWindow &&
                !has_marker(out.wide + pos - kMarkerWindow, kMarkerWindow)) {
                narrow_out = narrow_part(out, result.wide_size);
                const std::uint16_t* from = out.wide + pos - kMarkerWindow;
                for (std::size_t i = 0; i < kMarkerWindow; ++i)
                    narrow_out[i] = static_cast<unsigned char>(from[i]);
                narrow = true;
                pos = kMarkerWindow;
                if (limits.until_window && !final) {
                    result.outcome = ChunkOutcome::Windowed;
                    return;
                }
            }
        }
        if (final) {
            result.outcome = ChunkOutcome::Final;
            return;
        }
        if (!narrow && limits.known && limits.known->load(std::memory_order_acquire)) {
            result.outcome = ChunkOutcome::Known;
            return;
        }
        if (limits.max_blocks > 0 && result.blocks >= limits.max_blocks) {
            result.outcome = ChunkOutcome::Paused;
            return;
        }
    }
}

bool DeflateChunkDecoder::plausible_start(const unsigned char* input, std::size_t size,
                                          std::uint64_t bit) {
    if (bit + 17 > std::uint64_t{size} * 8) return false;
    Bits br(input, size, bit);
    if (br.take(1) != 0) return false;  // a final block is left to the chunk before
    const unsigned type = br.take(2);
    if (type == 0) {
        br.consume(static_cast<unsigned>((8 - br.position() % 8) % 8));
        br.refill();
        const unsigned len = br.take(16);
        return len == (~br.take(16) & 0xFFFFu);
    }
    if (type != 2) return false;
    const unsigned hlit = br.take(5);
    const unsigned hdist = br.take(5);
    if (hlit > 29 || hdist > 29) return false;
    const unsigned hclen = br.take(4) + 4;
    // The code-length code must be complete: its lengths' Kraft sum is exactly one.
    unsigned sum = 0;
    for (unsigned i = 0; i < hclen; ++i) {
        if (i % 16 == 0) br.refill();
        const unsigned len = br.take(3);
        if (len) sum += 128u >> len;
    }
    return sum == 128;
}

bool DeflateChunkDecoder::find_start(const unsigned char* input, std::size_t size,
                                     std::uint64_t from_bit, std::uint64_t to_bit,
                                     std::uint64_t stop_bit, const ChunkBuffers& out,
                                     ChunkResult& result, const std::atomic<bool>* stop_flag,
                                     const DecodeLimits& limits) {
    to_bit = std::min<std::uint64_t>(to_bit, std::uint64_t{size} * 8);
    // Most bit positions fail on a few header bits; those are tested on one 64-bit load per
    // byte before the full check. At bit k of the load, at least 57 bits are there.
    for (std::uint64_t byte = from_bit / 8; byte * 8 < to_bit; ++byte) {
        if ((byte & 0x1FFF) == 0 && stop_flag && stop_flag->load(std::memory_order_relaxed)) {
            markers_ready_ = false;
            return false;
        }
        const std::uint64_t word = load64(input + byte);
        for (unsigned k = 0; k < 8; ++k) {
            const std::uint64_t bit = byte * 8 + k;
            if (bit < from_bit || bit >= to_bit) continue;
            const std::uint64_t b = word >> k;
            const unsigned head = b & 7;  // BFINAL 0, then BTYPE
            if (head == 4) {              // dynamic
                if (((b >> 3) & 31) > 29 || ((b >> 8) & 31) > 29) continue;
                const unsigned count = static_cast<unsigned>((b >> 13) & 15) + 4;
                const unsigned seen = std::min(count, 13u);
                // The Kraft sum of the code-length code's first lengths, four at a time from a
                // table, the lengths past `count` masked to zero: no branch per length.
                const std::uint64_t lens = (b >> 17) & ((std::uint64_t{1} << (3 * seen)) - 1);
                const unsigned sum = kKraftOfFour[lens & 0xFFF] +
                                     kKraftOfFour[(lens >> 12) & 0xFFF] +
                                     kKraftOfFour[(lens >> 24) & 0xFFF] + kKraftOfFour[lens >> 36];
                if (sum > 128 || (count == seen && sum != 128)) continue;
            } else if (head == 0) {  // stored: LEN and its complement at the next byte
                const std::size_t at = static_cast<std::size_t>((bit + 3 + 7) / 8);
                if (at + 4 > size) continue;
                const unsigned len = input[at] | (input[at + 1] << 8);
                const unsigned nlen = input[at + 2] | (input[at + 3] << 8);
                if (len != (~nlen & 0xFFFFu)) continue;
            } else {
                continue;
            }
            if (!plausible_start(input, size, bit)) continue;
            // The markers before the output are written once for all the candidates: decoding
            // writes after them only.
            result = decode(input, size, bit, stop_bit, out, limits);
            markers_ready_ = true;
            if (result.outcome != ChunkOutcome::Failed) {
                markers_ready_ = false;
                return true;
            }
        }
    }
    markers_ready_ = false;
    return false;
}

bool resolve_markers(const std::uint16_t* symbols, std::size_t count, const unsigned char* window,
                     std::size_t window_size, unsigned char* to) {
    // Marker i names byte i of a full window; the window given is its last window_size bytes.
    // One table maps every symbol to its byte, so the loop is a plain lookup.
    const std::size_t missing = kMarkerWindow - std::min(window_size, kMarkerWindow);
    unsigned char table[kMarkerBase + kMarkerWindow];
    for (unsigned i = 0; i < kMarkerBase; ++i) table[i] = static_cast<unsigned char>(i);
    std::memset(table + kMarkerBase, 0, missing);
    if (missing < kMarkerWindow)
        std::memcpy(table + kMarkerBase + missing, window, kMarkerWindow - missing);
    if (missing == 0) {
        for (std::size_t i = 0; i < count; ++i) to[i] = table[symbols[i]];
        return true;
    }
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = symbols[i];
        ok = ok && (v < kMarkerBase || static_cast<std::size_t>(v - kMarkerBase) >= missing);
        to[i] = table[v];
    }
    return ok;
}

}  // namespace gzip::detail
