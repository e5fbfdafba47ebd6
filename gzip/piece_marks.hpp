// Finding the places in compressed bytes where an independent piece may begin, without decoding.
//
// Two marks are looked for: the bytes 00 00 FF FF that end an empty stored block on a byte
// boundary (a piece may begin right after them) and the bytes 1F 8B 08 that begin a member
// header (with no reserved flag set). Either can also turn up by chance inside compressed data,
// so a place found here is only a candidate (parallel_inflate.cpp proves it before use).
//
// Not part of the module's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gzip/parallel_inflate.hpp"

namespace gzip::detail {

// A candidate: where a piece (after a sync mark) or a member header begins.
struct Candidate {
    std::uint64_t offset;
    Boundary kind;
};

// Appends to `found`, in ascending order of offset, the candidates for every mark that begins at
// a position in [from, to) of `data` and lies wholly before `to`; `base` is the file offset of
// data[0]. A member mark whose flag byte lies at `to` or beyond is taken without that check.
void find_candidates(const unsigned char* data, std::size_t from, std::size_t to,
                     std::uint64_t base, std::vector<Candidate>& found);

}  // namespace gzip::detail
