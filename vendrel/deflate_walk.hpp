// A deflate block walker: reads the blocks of a raw deflate stream (RFC 1951) only to learn
// where they begin and end. Nothing is decompressed; codes are decoded and stepped over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrel::detail {

// Where the last block of a complete raw deflate stream begins and where the stream ends, both as
// bit offsets from its start (bit 0 is the lowest bit of the first byte).
struct BlockBounds {
    std::uint64_t last_header_bit = 0;
    std::uint64_t end_bit = 0;
};

class DeflateWalker {
  public:
    DeflateWalker();

    // Walks `data` from its first block to the block marked final. True with `bounds` filled in
    // when that block ends within `size` bytes; false for anything that is not a valid deflate
    // stream (bad block type, bad code lengths, an undefined code, data cut short). Never reads
    // outside `data`.
    bool find_last_block(const unsigned char* data, std::size_t size, BlockBounds& bounds);

    // Table layout: a root indexed by this many next bits, then subtables for longer codes. A
    // wider root costs more to build for every block, a narrower one sends more codes through a
    // subtable: 11 bits walked binaries 5 % faster than 10 and text 3 % slower, 9 bits binaries
    // 30 % slower.
    static constexpr unsigned kLitLenRootBits = 11;
    static constexpr unsigned kDistRootBits = 8;
    static constexpr unsigned kPrecodeBits = 7;  // the precode's codes are at most 7 bits long
    // A root and, at most, one subtable per symbol of up to 2^(15 - root) entries.
    static constexpr unsigned kLitLenTableSize =
        (1u << kLitLenRootBits) + 288 * (1u << (15 - kLitLenRootBits));
    static constexpr unsigned kDistTableSize =
        (1u << kDistRootBits) + 32 * (1u << (15 - kDistRootBits));

  private:
    struct Table {
        const std::uint32_t* entries;
        unsigned root_bits;
    };

    std::uint32_t litlen_[kLitLenTableSize];
    std::uint32_t dist_[kDistTableSize];
    std::uint32_t precode_[1u << kPrecodeBits];
    // The fixed codes (7 to 9 bits, 5 for distances) fit in the roots, which are always full width.
    std::uint32_t fixed_litlen_[1u << kLitLenRootBits];
    std::uint32_t fixed_dist_[1u << kDistRootBits];
    // Scratch for join_literals (the fixed code's root only): the root before joining, and each
    // root slot's code length.
    std::uint32_t single_[1u << kLitLenRootBits];
    unsigned char root_lengths_[1u << kLitLenRootBits];
    Table fixed_litlen_table_{};
    Table fixed_dist_table_{};

    class Bits;
    void join_literals_into(std::uint32_t* table, unsigned root);
    bool read_dynamic_tables(Bits& in, Table& litlen, Table& dist);
    static bool skip_symbols(Bits& in, const Table& litlen, const Table& dist);
    static bool skip_stored(Bits& in);
};

}  // namespace vendrel::detail
