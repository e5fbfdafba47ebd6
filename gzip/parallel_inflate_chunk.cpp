// Decoding one chunk of the pieces reader; see parallel_inflate_chunk.hpp.
#include "gzip/parallel_inflate_chunk.hpp"

#include <algorithm>

#include "gzip/gzip_internal.hpp"

namespace gzip::detail {

namespace {

constexpr std::size_t kTrailerSize = 8;

std::uint32_t le32(const unsigned char* p) {
    // The top byte is widened to unsigned first, since shifting an int left by 24 could run into
    // its sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

// CRCs come last because a cut may shrink out_size, and they must cover only the output that is
// kept.
ChunkState ChunkDecoder::decode(Chunk& chunk) {
    chunk_ = &chunk;
    chunk.ends.clear();
    chunk.out_size = 0;
    const ChunkState state = run() ? ChunkState::Whole : cut_at_checkpoint();
    if (state != ChunkState::Failed) take_crcs();
    return state;
}

// Input is fed only up to the next candidate at a time, so the engine runs dry exactly there. A
// candidate counts as proven when the engine then stands at a byte-aligned block start. A member's
// trailer and the header after it are read straight from the chunk's input, not through the
// engine.
bool ChunkDecoder::run() {
    Chunk& c = *chunk_;
    const unsigned char* in = c.input.get();
    const std::size_t size = c.input_size;
    full_ = false;
    have_checkpoint_ = false;
    std::size_t pos = 0;
    if (c.start_kind == Boundary::Header) {
        pos = member_header_length(in, size);
        if (pos == 0) return false;
    }
    c.header_size = pos;
    if (engine_.reset(nullptr, 0) != Z_OK) return false;
    std::size_t member_start = pos;
    std::size_t fed = pos;
    auto next_piece = std::upper_bound(c.piece_starts.begin(), c.piece_starts.end(), fed);
    InflateIo io;
    io.next_out = c.output.get();
    io.avail_out = cap_;
    // With piece_starts {100, 250}, size 400 and fed 0, successive calls give [0, 100), [100, 250)
    // and [250, 400).
    auto feed = [&] {
        const std::size_t stop = next_piece != c.piece_starts.end() ? *next_piece : size;
        io.next_in = in + fed;
        io.avail_in = stop - fed;
        fed = stop;
        if (next_piece != c.piece_starts.end()) ++next_piece;
    };
    feed();
    while (true) {
        const std::int32_t status = engine_.inflate(io);
        const std::size_t made = static_cast<std::size_t>(io.next_out - c.output.get());
        if (status == Z_OK) {
            // The one failure that cut_at_checkpoint() can recover from; every other false return
            // leaves full_ unset.
            if (io.avail_out == 0) {
                full_ = true;
                return false;
            }
            continue;
        }
        if (status == Z_BUF_ERROR) {
            // Every byte fed so far is decoded.
            if (!engine_.at_byte_aligned_block_start()) {
                // A mark met by chance inside a block proves nothing, so decoding goes on past it,
                // but a chunk may not end in such a place.
                if (fed == size) return false;
                feed();
                continue;
            }
            mark({fed, made, c.ends.size(), Boundary::Block});
            if (fed == size) return true;
            feed();
            continue;
        }
        if (status != Z_STREAM_END) return false;
        // The engine is reset for each member, so its count of used input is relative to
        // member_start.
        const std::size_t end = member_start + static_cast<std::size_t>(engine_.used_in());
        if (end + kTrailerSize > size) return false;
        MemberEnd member;
        member.out_end = made;
        member.crc = le32(in + end);
        member.isize = le32(in + end + 4);
        member.after_trailer = c.start + end + kTrailerSize;
        pos = end + kTrailerSize;
        c.ends.push_back(member);
        mark({pos, made, c.ends.size(), Boundary::Header});
        if (pos == size) return true;
        const std::size_t header = member_header_length(in + pos, size - pos);
        if (header == 0) return false;
        c.ends.back().next_in_chunk = true;
        c.ends.back().next_data = c.start + pos + header;
        pos += header;
        member_start = pos;
        if (engine_.reset(nullptr, 0) != Z_OK) return false;
        fed = pos;
        // Candidates inside the trailer or header just passed are skipped, and one equal to fed
        // too, as it would give an empty stretch.
        next_piece = std::upper_bound(c.piece_starts.begin(), c.piece_starts.end(), fed);
        feed();
    }
}

// The chunk's end and out_size move only here, so output made after the last proven boundary is
// not counted.
void ChunkDecoder::mark(const ChunkCheckpoint& checkpoint) {
    checkpoint_ = checkpoint;
    have_checkpoint_ = true;
    chunk_->end = checkpoint;
    chunk_->out_size = checkpoint.out;
}

// With member ends at 10 and 25 and out_size 40, the stretches are [0, 10), [10, 25) and [25, 40).
void ChunkDecoder::take_crcs() {
    Chunk& c = *chunk_;
    c.crcs.clear();
    std::size_t from = 0;
    for (const MemberEnd& end : c.ends) {
        c.crcs.push_back(crc32_update(0, c.output.get() + from, end.out_end - from));
        from = end.out_end;
    }
    c.crcs.push_back(crc32_update(0, c.output.get() + from, c.out_size - from));
}

ChunkState ChunkDecoder::cut_at_checkpoint() {
    Chunk& c = *chunk_;
    // A checkpoint at input 0 would leave an empty chunk.
    if (!full_ || !have_checkpoint_ || checkpoint_.in == 0) return ChunkState::Failed;
    c.ends.resize(checkpoint_.ends);
    // The next member's header was already parsed, but it now lies beyond the cut.
    if (!c.ends.empty() && checkpoint_.kind == Boundary::Header &&
        c.ends.back().after_trailer == c.start + checkpoint_.in)
        c.ends.back().next_in_chunk = false;
    c.end = checkpoint_;
    c.out_size = checkpoint_.out;
    return ChunkState::Cut;
}

}  // namespace gzip::detail
