// Walking deflate blocks without decompressing them (RFC 1951, section 3.2).
//
// A Huffman block ends where its end-of-block code ends, so every code in it has to be decoded;
// but a walk needs only the length of each code and of the extra bits after it, never the value,
// and writes no output. Each code table maps the next input bits (least significant first) to one
// entry holding the bits to step over and what kind of symbol it was. Each step reads at least
// 56 bits ahead, enough for the longest length-and-distance pair (48 bits).
#include "vendrel/deflate_walk.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

namespace vendrel::detail {

namespace {

constexpr unsigned kMaxBits = 15;  // longest code deflate allows

// A table entry is either a symbol: bits 0-5 the bits to step over (code and extra bits, at most
// 15 + 13, so bit 5 stays clear), the bits above them a value; or, with kSubtable set, a link to a
// subtable: bits 0-3 its width, bits 4-28 its offset in the table.
//
// The walk's step reads its flags without a branch where it can: a literal/length entry has
// kLength (the sign bit) when a distance follows it, and an end-of-block entry steps over 0 bits
// (its own count sits in bits 8-12), as an undefined code (0) does: a cursor on either stays where
// it is. A distance entry has kDistanceCare (the sign bit) when it is a link or undefined. Six bits
// for the count let a step shift by the entry as it is (x86 shifts by the low six bits of the
// count) and add two entries before masking their sum (at most 56).
constexpr unsigned kDropBits = 6;
constexpr std::uint32_t kDropMask = (1u << kDropBits) - 1;
constexpr std::uint32_t kLengthFlag = 1u << 31;
constexpr std::uint32_t kDistanceCare = 1u << 31;
constexpr std::uint32_t kSubtable = 1u << 30;
constexpr std::uint32_t kEndFlag = 1u << 29;
constexpr unsigned kEndDropShift = 8;
constexpr unsigned kSubBitsWidth = 4;
constexpr std::uint32_t kSubBitsMask = (1u << kSubBitsWidth) - 1;
constexpr std::uint32_t kOffsetMask = (1u << 25) - 1;
constexpr std::uint32_t kUndefinedLitLen = 0;
constexpr std::uint32_t kUndefinedDistance = kDistanceCare;

// Kinds of literal/length symbols, kept above the drop count.
constexpr unsigned kLiteral = 1;
constexpr unsigned kLength = 3;
constexpr unsigned kDistance = 1;

constexpr unsigned kEndOfBlockSymbol = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLengthSymbols = 29;
constexpr unsigned kDistanceSymbols = 30;
constexpr unsigned kMaxLitLenCodes = 286;
constexpr unsigned kMaxDistCodes = 30;
constexpr unsigned kFixedLitLenCodes = 288;
constexpr unsigned kFixedDistCodes = 32;
constexpr unsigned kPrecodeSymbols = 19;

constexpr unsigned char kLengthExtraBits[kLengthSymbols] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned char kDistanceExtraBits[kDistanceSymbols] = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr unsigned char kPrecodeOrder[kPrecodeSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Block types.
constexpr unsigned kStored = 0;
constexpr unsigned kFixed = 1;
constexpr unsigned kDynamic = 2;

// Code length symbols of the precode.
constexpr unsigned kCopyPrevious = 16;
constexpr unsigned kZerosShort = 17;  // 18, the only symbol left, is a long run of zeros

constexpr std::uint32_t make_entry(unsigned value, unsigned drop) {
    return value << kDropBits | drop;
}

constexpr std::uint32_t length_entry(unsigned drop) {
    return kLengthFlag | make_entry(kLength, drop);
}

constexpr std::uint32_t end_entry(unsigned drop) {
    return kEndFlag | drop << kEndDropShift;
}

constexpr bool is_literal(std::uint32_t entry) {
    return entry >> kDropBits == kLiteral;
}

std::uint32_t litlen_entry(unsigned symbol, unsigned length) {
    if (symbol < kEndOfBlockSymbol) return make_entry(kLiteral, length);
    if (symbol == kEndOfBlockSymbol) return end_entry(length);
    const unsigned index = symbol - kFirstLengthSymbol;
    return index < kLengthSymbols ? length_entry(length + kLengthExtraBits[index])
                                  : kUndefinedLitLen;
}

std::uint32_t dist_entry(unsigned symbol, unsigned length) {
    return symbol < kDistanceSymbols ? make_entry(kDistance, length + kDistanceExtraBits[symbol])
                                     : kUndefinedDistance;
}

std::uint32_t precode_entry(unsigned symbol, unsigned length) {
    return make_entry(symbol, length);
}

// The entry makers as types of their own, so that build_table is made once for each and inlines
// its maker.
template <std::uint32_t (*Make)(unsigned, unsigned)>
struct Maker {
    std::uint32_t operator()(unsigned symbol, unsigned length) const {
        return Make(symbol, length);
    }
};
constexpr Maker<litlen_entry> kLitLenMaker;
constexpr Maker<dist_entry> kDistMaker;
constexpr Maker<precode_entry> kPrecodeMaker;

// Only big-endian machines need it, to read the stream's bytes as a little-endian word.
[[maybe_unused]] constexpr std::uint64_t byteswap(std::uint64_t word) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i, word >>= 8) swapped = swapped << 8 | (word & 0xFF);
    return swapped;
}

// Each byte with its bits in reverse order: tables are built for every block (about a hundred in
// a piece of text), so a code is reversed by two look-ups rather than a loop over its bits.
constexpr auto kReversedBytes = [] {
    std::array<unsigned char, 256> reversed{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned i = 0; i < 8; ++i)
            if (byte & (1u << i)) reversed[byte] |= static_cast<unsigned char>(0x80u >> i);
    return reversed;
}();

// A code of up to 16 bits, its `length` bits in reverse order.
unsigned reverse_bits(unsigned code, unsigned length) {
    const unsigned reversed = kReversedBytes[code & 0xFF] << 8 | kReversedBytes[code >> 8 & 0xFF];
    return reversed >> (16 - length);
}

// Fills `table` for the canonical Huffman code with these code lengths: a root of `root_bits`
// bits (always that wide, so the walk masks with a constant), followed by subtables for the codes
// longer than the root, reached through root entries marked kSubtable. Entries no code reaches
// hold `undefined`. Returns the root's width, or -1 when the lengths ask for more codes than
// there are (an incomplete code is let through: its gaps are the undefined entries). `table` has
// room for the root and one subtable of 2^(15 - root_bits) entries per symbol.
//
// A table is built for every block (about a hundred in a piece of text), so the root is built by
// doubling rather than by a strided fill per code: codes in canonical order, shortest first; once
// every code of `length` bits is placed in the first 2^length entries, those entries are copied
// once behind themselves, which repeats each code at every slot whose low bits are its own. Only
// as many entries are written as the root holds, mostly by memcpy.
template <typename MakeEntry>
int build_table(const unsigned char* lengths, unsigned count, unsigned root_bits,
                std::uint32_t* table, MakeEntry make, std::uint32_t undefined) {
    // Counting and sorting by code length go through counters in memory, and neighbouring
    // symbols mostly have the same length, so each count would wait for the one before it: the
    // symbols are taken in four runs side by side, each with counters of its own.
    constexpr unsigned kWays = 4;
    const unsigned quarter = count / kWays;
    auto each_symbol = [&](auto&& visit) {
        for (unsigned i = 0; i < quarter; ++i)
            for (unsigned way = 0; way < kWays; ++way) visit(way, way * quarter + i);
        for (unsigned symbol = kWays * quarter; symbol < count; ++symbol)
            visit(kWays - 1, symbol);  // the last run takes the rest, to keep the order
    };
    unsigned counts[kWays][kMaxBits + 1] = {};
    each_symbol([&](unsigned way, unsigned symbol) { ++counts[way][lengths[symbol]]; });
    unsigned per_length[kMaxBits + 1];
    for (unsigned length = 0; length <= kMaxBits; ++length)
        per_length[length] =
            counts[0][length] + counts[1][length] + counts[2][length] + counts[3][length];
    int left = 1;
    for (unsigned length = 1; length <= kMaxBits; ++length) {
        left = left * 2 - static_cast<int>(per_length[length]);
        if (left < 0) return -1;
    }
    // The symbols sorted by code length, then by value: the canonical order of their codes.
    // Unused symbols (length 0) are sorted too, behind the rest, so that no branch skips them.
    unsigned start[kMaxBits + 2] = {};
    for (unsigned length = 1; length <= kMaxBits; ++length)
        start[length + 1] = start[length] + per_length[length];
    unsigned short sorted[2 * kFixedLitLenCodes];
    {
        unsigned next[kWays][kMaxBits + 1];
        for (unsigned length = 0; length <= kMaxBits; ++length) {
            unsigned at = length == 0 ? kFixedLitLenCodes : start[length];
            for (unsigned way = 0; way < kWays; ++way) {
                next[way][length] = at;
                at += counts[way][length];
            }
        }
        each_symbol([&](unsigned way, unsigned symbol) {
            sorted[next[way][lengths[symbol]]++] = static_cast<unsigned short>(symbol);
        });
    }
    const unsigned root = root_bits;
    const std::uint32_t root_mask = (1u << root) - 1;
    unsigned first = 1;
    while (first < root && per_length[first] == 0) ++first;

    std::fill(table, table + (1u << first), undefined);
    unsigned code = 0;  // the next canonical code, most significant bit first
    unsigned index = 0;
    for (unsigned length = first;; ++length) {
        for (const unsigned end = start[length + 1]; index < end; ++index, ++code)
            table[reverse_bits(code, length)] = make(sorted[index], length);
        if (length == root) break;
        std::memcpy(table + (1u << length), table, (sizeof *table) << length);
        code <<= 1;
    }

    // Longer codes: their first `root` bits pick a root slot, which links to a subtable as wide as
    // the longest code through it. In canonical order the codes through one slot come one after
    // another, the longest last.
    unsigned long_codes = 0;
    unsigned reversed[kFixedLitLenCodes];
    unsigned char long_lengths[kFixedLitLenCodes];
    for (unsigned length = root + 1; length <= kMaxBits; ++length) {
        code <<= 1;
        for (const unsigned end = start[length + 1]; index < end; ++index, ++code) {
            reversed[long_codes] = reverse_bits(code, length);
            long_lengths[long_codes++] = static_cast<unsigned char>(length);
        }
    }
    unsigned next_free = 1u << root;
    for (unsigned group = 0, at = start[root + 1]; group < long_codes;) {
        const unsigned slot = reversed[group] & root_mask;
        unsigned end = group + 1;
        while (end < long_codes && (reversed[end] & root_mask) == slot) ++end;
        const unsigned sub_bits = long_lengths[end - 1] - root;
        const unsigned size = 1u << sub_bits;
        table[slot] =
            (undefined & kDistanceCare) | kSubtable | next_free << kSubBitsWidth | sub_bits;
        std::uint32_t* const sub = table + next_free;
        std::fill(sub, sub + size, undefined);
        for (; group < end; ++group, ++at) {
            const unsigned length = long_lengths[group];
            const std::uint32_t entry = make(sorted[at], length);
            for (unsigned i = reversed[group] >> root; i < size; i += 1u << (length - root))
                sub[i] = entry;
        }
        next_free += size;
    }
    return static_cast<int>(root);
}

// Lets one look-up step over several codes: a root entry whose code is a literal is widened to
// take in the codes that follow it within the root's bits, as long as they are literals, and at
// most one length or end-of-block code at the end (a length's extra bits may lie beyond the
// root: only their count matters). The walk needs only where codes end, so short literals in a
// row take one step instead of several. Done for the fixed code's table, which is built once; a
// dynamic block's table is walked unjoined (read_dynamic_tables says why). `single` holds the
// root as build_table left it, `lengths` the code length at each root slot (0: a subtable).
void join_literals(std::uint32_t* table, const std::uint32_t* single, const unsigned char* lengths,
                   unsigned root) {
    const unsigned root_size = 1u << root;
    for (unsigned slot = 0; slot < root_size; ++slot) {
        std::uint32_t entry = single[slot];
        if (lengths[slot] == 0 || !is_literal(entry)) continue;
        unsigned taken = lengths[slot];
        while (taken < root) {
            const unsigned rest = root - taken;
            const unsigned next = (slot >> taken) & ((1u << rest) - 1);
            const unsigned length = lengths[next];
            // A longer code than the bits left is not known from this slot; neither is a
            // subtable's.
            if (length == 0 || length > rest) break;
            const std::uint32_t follower = single[next];
            if (is_literal(follower)) {
                taken += length;
                entry = make_entry(kLiteral, taken);
                continue;
            }
            entry = follower & kEndFlag ? end_entry(taken + (follower >> kEndDropShift & kDropMask))
                                        : length_entry(taken + (follower & kDropMask));
            break;
        }
        table[slot] = entry;
    }
}

}  // namespace

// The input as a stream of bits, least significant bit of each byte first. Past the end it reads
// zero bits, so decoding never leaves the buffer; past_end tells when that has gone too far.
class DeflateWalker::Bits {
  public:
    Bits(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // Tops the buffer up to at least 56 bits.
    void refill() {
        if (pos_ + 8 <= size_) {
            std::uint64_t word;
            std::memcpy(&word, data_ + pos_, sizeof word);
            if constexpr (std::endian::native == std::endian::big) word = byteswap(word);
            buffer_ |= word << count_;
            pos_ += (63 - count_) / 8;
            count_ |= 56;
            return;
        }
        while (count_ < 56) {
            const std::uint64_t byte = pos_ < size_ ? data_[pos_] : 0;
            buffer_ |= byte << count_;
            ++pos_;
            count_ += 8;
        }
    }

    std::uint64_t peek() const { return buffer_; }
    unsigned buffered() const { return count_; }
    void drop(unsigned n) {
        buffer_ >>= n;
        count_ -= n;
    }
    unsigned take(unsigned n) {
        const auto value = static_cast<unsigned>(buffer_ & ((std::uint64_t{1} << n) - 1));
        drop(n);
        return value;
    }

    // Bits consumed so far.
    std::uint64_t position() const { return std::uint64_t{pos_} * 8 - count_; }
    // True once more than a few bytes beyond the data have been taken in: the stream has no end.
    bool past_end() const { return pos_ > size_ + 8; }
    bool within() const { return position() <= std::uint64_t{size_} * 8; }

    void align_to_byte() { drop(count_ % 8); }

    // The raw state, for the walk's own cursors.
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t taken_bytes() const { return pos_; }
    void set_state(std::uint64_t buffer, unsigned count, std::size_t pos) {
        buffer_ = buffer;
        count_ = count;
        pos_ = pos;
    }
    // Jumps to a byte offset; false when it lies beyond the data.
    bool seek_byte(std::uint64_t offset) {
        if (offset > size_) return false;
        pos_ = static_cast<std::size_t>(offset);
        buffer_ = 0;
        count_ = 0;
        return true;
    }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;  // bytes taken into the buffer
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;  // bits in the buffer
};

DeflateWalker::DeflateWalker() {
    unsigned char lengths[kFixedLitLenCodes];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + kFixedLitLenCodes, 8);
    // Each root slot's code length first (every fixed code fits in the root), then the entries.
    build_table(
        lengths, kFixedLitLenCodes, kLitLenRootBits, single_,
        [](unsigned, unsigned length) { return length; }, 0u);
    std::copy(single_, single_ + (1u << kLitLenRootBits), root_lengths_);
    const int litlen_root = build_table(lengths, kFixedLitLenCodes, kLitLenRootBits, fixed_litlen_,
                                        kLitLenMaker, kUndefinedLitLen);
    join_literals_into(fixed_litlen_, static_cast<unsigned>(litlen_root));
    std::fill(lengths, lengths + kFixedDistCodes, 5);
    const int dist_root = build_table(lengths, kFixedDistCodes, kDistRootBits, fixed_dist_,
                                      kDistMaker, kUndefinedDistance);
    fixed_litlen_table_ = {fixed_litlen_, static_cast<unsigned>(litlen_root)};
    fixed_dist_table_ = {fixed_dist_, static_cast<unsigned>(dist_root)};
}

void DeflateWalker::join_literals_into(std::uint32_t* table, unsigned root) {
    std::copy(table, table + (1u << root), single_);
    join_literals(table, single_, root_lengths_, root);
}

bool DeflateWalker::find_last_block(const unsigned char* data, std::size_t size,
                                    BlockBounds& bounds) {
    Bits in(data, size);
    while (true) {
        in.refill();
        const std::uint64_t header = in.position();
        const unsigned final = in.take(1);
        const unsigned type = in.take(2);
        bool ok = false;
        if (type == kStored) {
            ok = skip_stored(in);
        } else if (type == kFixed) {
            ok = skip_symbols(in, fixed_litlen_table_, fixed_dist_table_);
        } else if (type == kDynamic) {
            Table litlen{}, dist{};
            ok = read_dynamic_tables(in, litlen, dist) && skip_symbols(in, litlen, dist);
        }
        if (!ok || !in.within()) return false;
        if (final) {
            bounds.last_header_bit = header;
            bounds.end_bit = in.position();
            return true;
        }
    }
}

bool DeflateWalker::skip_stored(Bits& in) {
    in.align_to_byte();
    in.refill();
    const unsigned length = in.take(16);
    const unsigned complement = in.take(16);
    if (length != (~complement & 0xFFFFu)) return false;
    return in.seek_byte(in.position() / 8 + length);
}

namespace {

constexpr std::uint64_t kLitLenRootMask = (1u << DeflateWalker::kLitLenRootBits) - 1;
constexpr std::uint64_t kDistRootMask = (1u << DeflateWalker::kDistRootBits) - 1;

// The entry a root entry links to, for the code at the start of `bits`.
std::uint32_t follow_link(const std::uint32_t* table, std::uint32_t link, std::uint64_t bits,
                          unsigned root_bits) {
    const std::uint32_t offset = link >> kSubBitsWidth & kOffsetMask;
    return table[offset + ((bits >> root_bits) & ((1u << (link & kSubBitsMask)) - 1))];
}

std::uint32_t litlen_lookup(const std::uint32_t* litlen, std::uint64_t bits) {
    const std::uint32_t entry = litlen[bits & kLitLenRootMask];
    return entry & kSubtable ? follow_link(litlen, entry, bits, DeflateWalker::kLitLenRootBits)
                             : entry;
}

// The bits one step of the walk takes from the start of `bits`: one root entry of literals and
// lengths and, after a length, its distance. 0 where the walk stops: at an end-of-block code or
// an undefined one (the step before it is taken in full). Whether a distance follows is as hard to
// foresee as the data, so the distance is looked up on every step and counted only after a
// length: no branch on it.
inline unsigned step_bits(const std::uint32_t* litlen, const std::uint32_t* dist,
                          std::uint64_t bits, std::uint32_t entry) {
    if (entry & kSubtable) entry = follow_link(litlen, entry, bits, DeflateWalker::kLitLenRootBits);
    const std::uint64_t rest = bits >> (entry & kDropMask);
    const auto after_length = static_cast<std::uint32_t>(static_cast<std::int32_t>(entry) >> 31);
    std::uint32_t distance = dist[rest & kDistRootMask] & after_length;
    if (distance & kDistanceCare) {
        if (distance & kSubtable)
            distance = follow_link(dist, distance, rest, DeflateWalker::kDistRootBits);
        if (distance & kDistanceCare) return 0;  // undefined: stop before its length
    }
    // Both counts sit in the low bits and their sum fits there, so the bits above cannot spill in.
    return (entry + distance) & kDropMask;
}

inline unsigned step_bits(const std::uint32_t* litlen, const std::uint32_t* dist,
                          std::uint64_t bits) {
    return step_bits(litlen, dist, bits, litlen[bits & kLitLenRootMask]);
}

// A position in the stream with the bits ahead of it, as Bits keeps it, for the last stretch of a
// block near the end of the data: `buffer` holds the next `count` bits (and above them the true
// bits that follow, so that filling up again ORs in the same bits), and `pos` bytes have been
// taken in.
struct Cursor {
    std::uint64_t buffer;
    unsigned count;
    std::size_t pos;

    std::uint64_t position() const { return std::uint64_t{pos} * 8 - count; }
    void drop(unsigned n) {
        buffer >>= n;
        count -= n;
    }
    // Tops up to at least 56 bits a byte at a time, with zero bits past the end of the data.
    void refill_careful(const unsigned char* data, std::size_t size) {
        while (count < 56) {
            const std::uint64_t byte = pos < size ? data[pos] : 0;
            buffer |= byte << count;
            ++pos;
            count += 8;
        }
    }
    // A cursor at bit `bit` of the data, topped up.
    static Cursor at(const unsigned char* data, std::size_t size, std::uint64_t bit) {
        Cursor cursor{0, 0, static_cast<std::size_t>(bit / 8)};
        cursor.refill_careful(data, size);
        cursor.drop(static_cast<unsigned>(bit % 8));
        cursor.refill_careful(data, size);
        return cursor;
    }
};

// Steps per round of the fast loop, between the checks for room and for the true cursor's stop.
constexpr unsigned kRoundSteps = 16;

// Cursors of the walk side by side.
constexpr unsigned kCursors = 6;

// Calls f(k) for every cursor k, as a constant.
template <typename F>
inline void each_cursor(F&& f) {
    [&]<unsigned... K>(std::integer_sequence<unsigned, K...>) {
        (f(std::integral_constant<unsigned, K>{}), ...);
    }
    (std::make_integer_sequence<unsigned, kCursors>{});
}

}  // namespace

// The walk is one long chain of dependent look-ups (each step's bits are known only once the one
// before it is decoded), so one cursor leaves most of the processor idle. Leads start kLead,
// 2 x kLead, ... bits further on, in the middle of some code, and walk the same block with the
// same tables in the same loop; a Huffman code falls into step with the true code boundaries
// after a few codes. Each step depends only on the position it starts at, so once the true cursor
// stands exactly on a position a lead passed through, its walk from there is the lead's: it jumps
// to where the lead is, and then meets the next lead the same way. Where they never meet (the
// block ended before the lead's start, say) the true cursor just walks on, so nothing rests on
// the guess.
bool DeflateWalker::skip_symbols(Bits& stream, const Table& litlen_table, const Table& dist_table) {
    // Measured at level 6 on 4 MiB pieces of text and binaries: with a bit buffer per cursor,
    // three cursors walked 7-10 % faster than two and four slower (too few registers); with only
    // a position per cursor, six did best, 10-15 % faster than those three, and seven slower.
    // 2048 bits between them beat 1024 and 3072. Blocks are some 10,000 to 800,000 bits long.
    constexpr std::uint64_t kLead = 2048;
    constexpr unsigned kRecorded = 64;    // each lead's first positions, to meet at
    constexpr std::uint64_t kMerge = 96;  // bits past a lead's start where a cursor waits for it
    const std::uint32_t* const litlen = litlen_table.entries;
    const std::uint32_t* const dist = dist_table.entries;
    const unsigned char* const data = stream.data();
    const std::size_t size = stream.size();
    Cursor a{stream.peek(), stream.buffered(), stream.taken_bytes()};
    a.refill_careful(data, size);
    unsigned taken = 1;  // the last step's bits; 0: the first cursor has stopped

    // In the fast loop a cursor is only its bit position: each step reads the 8 bytes there
    // afresh, which costs fewer instructions than keeping a bit buffer topped up.
    auto fast_step = [&](std::uint64_t& bit) {
        std::uint64_t word;
        std::memcpy(&word, data + bit / 8, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = byteswap(word);
        const unsigned n = step_bits(litlen, dist, word >> (bit % 8));
        bit += n;
        return n;
    };
    // Room for a round of steps from `bit`: 48 bits each at most, and 8 bytes read at the last.
    auto room = [&](std::uint64_t bit) { return bit / 8 + kRoundSteps * 6 + 8 <= size; };

    std::uint64_t here = a.position();
    bool fast = false;  // `here` is the walk's position, `a` is stale
    while (taken != 0 && room(here)) {
        fast = true;
        const std::uint64_t first_start = here;
        if (!room(first_start + (kCursors - 1) * kLead)) {
            // Too near the end for the leads: the first cursor alone, as far as it may go fast.
            while (taken != 0 && room(here))
                for (unsigned i = 0; i < kRoundSteps; ++i) taken = fast_step(here);
            break;
        }
        // bit[0] is the true walk; bit[k] starts k x kLead bits further on. The cursors are
        // indexed only by constants here (each_cursor), so that they stay in registers.
        std::uint64_t bit[kCursors];
        std::uint64_t passed[kCursors][kRecorded + kRoundSteps + 1];
        each_cursor([&](auto k) {
            bit[k] = first_start + k * kLead;
            passed[k][0] = bit[k];
        });
        unsigned recorded = 1;
        auto all_room = [&] {
            bool ok = true;
            each_cursor([&](auto k) { ok &= room(bit[k]); });
            return ok;
        };
        const std::uint64_t second_start = first_start + kLead;
        while (all_room()) {
            if (recorded < kRecorded) {
                for (unsigned i = 0; i < kRoundSteps; ++i) {
                    each_cursor([&](auto k) {
                        if constexpr (k == 0) {
                            taken = fast_step(bit[0]);
                        } else {
                            fast_step(bit[k]);
                            passed[k][recorded] = bit[k];
                        }
                    });
                    ++recorded;
                }
            } else {
                for (unsigned i = 0; i < kRoundSteps; ++i) {
                    each_cursor([&](auto k) {
                        if constexpr (k == 0)
                            taken = fast_step(bit[0]);
                        else
                            fast_step(bit[k]);
                    });
                }
            }
            if (taken == 0 || bit[0] >= second_start) break;
        }
        std::uint64_t lead_end[kCursors];
        if (taken == 0 || bit[0] < second_start) {
            here = bit[0];
            continue;
        }
        // Each cursor but the last walks on, side by side with the others, until it is a little
        // past the next lead's start, where the two have most likely fallen into step: the walks
        // from there to a position of the next lead are then short or empty, and they are what
        // the true cursor does alone, one dependent look-up after another. A cursor that stops
        // (at an end-of-block or undefined code) stays where it is.
        for (bool behind = true; behind;) {
            behind = false;
            each_cursor([&](auto k) {
                if constexpr (k + 1 < kCursors) {
                    const std::uint64_t target = first_start + (k + 1) * kLead + kMerge;
                    const std::uint64_t before = bit[k];
                    const unsigned n = fast_step(bit[k]);
                    const bool short_of = before < target;
                    if (!short_of) bit[k] = before;
                    behind |= short_of && n != 0;
                }
            });
        }
        each_cursor([&](auto k) { lead_end[k] = bit[k]; });
        here = bit[0];
        // Each lead in turn: walk the true cursor on until it stands where the lead stood, or is
        // past all of those positions. Every position here lies before a lead's, so within room.
        for (unsigned k = 1; k < kCursors && taken != 0; ++k) {
            unsigned next = 0;
            bool met = false;
            while (true) {
                while (next < recorded && passed[k][next] < here) ++next;
                if (next == recorded) break;
                if (passed[k][next] == here) {
                    here = lead_end[k];
                    met = true;
                    break;
                }
                taken = fast_step(here);
                if (taken == 0) break;
            }
            if (!met) break;
        }
    }
    if (fast) a = Cursor::at(data, size, here);
    // The last stretch, a byte at a time near the end of the data.
    while (taken != 0) {
        if (a.pos > size + 8) break;  // the stream has no end
        taken = step_bits(litlen, dist, a.buffer);
        a.drop(taken);
        a.refill_careful(data, size);
    }
    stream.set_state(a.buffer, a.count, a.pos);
    if (a.pos > size + 8) return false;
    // Stopped: at an end-of-block code (possibly after literals in the same entry), or an
    // undefined code.
    const std::uint32_t entry = litlen_lookup(litlen, a.buffer);
    if (!(entry & kEndFlag)) return false;
    stream.drop(entry >> kEndDropShift & kDropMask);
    return true;
}

bool DeflateWalker::read_dynamic_tables(Bits& in, Table& litlen, Table& dist) {
    in.refill();
    const unsigned litlen_count = in.take(5) + kFirstLengthSymbol;
    const unsigned dist_count = in.take(5) + 1;
    const unsigned precode_count = in.take(4) + 4;
    if (litlen_count > kMaxLitLenCodes || dist_count > kMaxDistCodes) return false;

    unsigned char precode_lengths[kPrecodeSymbols] = {};
    for (unsigned i = 0; i < precode_count; ++i) {
        in.refill();
        precode_lengths[kPrecodeOrder[i]] = static_cast<unsigned char>(in.take(3));
    }
    const int precode_root =
        build_table(precode_lengths, kPrecodeSymbols, kPrecodeBits, precode_, kPrecodeMaker, 0u);
    if (precode_root < 0) return false;
    const std::uint64_t precode_mask = (1u << precode_root) - 1;

    unsigned char lengths[kMaxLitLenCodes + kMaxDistCodes] = {};
    const unsigned total = litlen_count + dist_count;
    for (unsigned i = 0; i < total;) {
        in.refill();
        if (in.past_end()) return false;
        const std::uint32_t entry = precode_[in.peek() & precode_mask];
        if ((entry & kDropMask) == 0) return false;
        in.drop(entry & kDropMask);
        const unsigned symbol = entry >> kDropBits;
        if (symbol < kCopyPrevious) {
            lengths[i++] = static_cast<unsigned char>(symbol);
            continue;
        }
        unsigned char value = 0;
        unsigned repeat;
        if (symbol == kCopyPrevious) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + in.take(2);
        } else if (symbol == kZerosShort) {
            repeat = 3 + in.take(3);
        } else {  // a long run of zeros
            repeat = 11 + in.take(7);
        }
        if (repeat > total - i) return false;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    if (lengths[kEndOfBlockSymbol] == 0) return false;  // a block that could never end

    // The literals of a dynamic block are not joined (join_literals): with six cursors the walk
    // keeps up with single codes, and without the joining, built for every block, text walked
    // 14 % faster and binaries as fast.
    const int litlen_root = build_table(lengths, litlen_count, kLitLenRootBits, litlen_,
                                        kLitLenMaker, kUndefinedLitLen);
    const int dist_root = build_table(lengths + litlen_count, dist_count, kDistRootBits, dist_,
                                      kDistMaker, kUndefinedDistance);
    if (litlen_root < 0 || dist_root < 0) return false;
    litlen = {litlen_, static_cast<unsigned>(litlen_root)};
    dist = {dist_, static_cast<unsigned>(dist_root)};
    return true;
}

}  // namespace vendrel::detail
