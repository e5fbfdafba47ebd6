// Decoding a stretch of one deflate stream between two block boundaries on the fast engine, with
// the 32 KiB before it known: the part of a speculative chunk (chunked_inflate.cpp) after its
// last marker, and the chunk that starts where the window is known.
//
// The stretch begins at a block start at any bit and is decoded to exactly `stop_bit`; the engine
// is given nothing after that bit, so it can only stand between two blocks there if a block of the
// stream really ends at it. Whether it does is the answer: the caller uses the bytes only then
// (or when the final block ended before it), and decodes otherwise as it would without this.
//
// Not part of the module's interface. Builds without ISA-L have no fast engine: create() gives
// nullptr and the chunks are decoded by deflate_chunk.hpp alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gzip::detail {

enum class SpanOutcome {
    Reached,  // the decoding stands between two blocks exactly at stop_bit
    Final,    // the final block ended at or before stop_bit: end_bit is the stream's end
    Refused,  // anything else: a block ends elsewhere, damage, or the output space ran out
};

struct SpanResult {
    SpanOutcome outcome = SpanOutcome::Refused;
    std::size_t made = 0;       // output bytes (when not Refused)
    std::uint64_t end_bit = 0;  // stop_bit, or the final block's end
};

// One call of the decoding on to the stream's end (SpanDecoder::decode_on).
enum class SpanStepOutcome {
    Going,   // the input is used up or the output space full: call again
    Final,   // the final block has ended and all its output is given
    Failed,  // damage
};

struct SpanStep {
    SpanStepOutcome outcome = SpanStepOutcome::Going;
    std::size_t made = 0;         // output bytes of this call
    std::uint64_t held_bits = 0;  // when Final: bits read ahead of the given input, not used
};

class SpanDecoder {
  public:
    // The fast engine's decoder; nullptr in builds without one, or when memory cannot be had.
    static std::unique_ptr<SpanDecoder> create();
    virtual ~SpanDecoder() = default;

    // Decodes `input` (`size` bytes) from the block start at `start_bit` to `stop_bit`
    // (start_bit < stop_bit <= size * 8), `window` (`window_size` bytes, at most 32 KiB; a
    // reference before it is damage) being the output before start_bit, into `out` (`cap` bytes).
    virtual SpanResult decode(const unsigned char* input, std::size_t size, std::uint64_t start_bit,
                              std::uint64_t stop_bit, const unsigned char* window,
                              std::size_t window_size, unsigned char* out, std::size_t cap) = 0;

    // Decoding in order to the stream's end, input and output given piece by piece: begin() at
    // a block start whose byte's upper `8 - skip` bits are `first >> skip` (skip 0: a byte
    // boundary, `first` unused), the output before it `window`; then decode_on() as long as it
    // answers Going. `in` and `in_size` are moved past the bytes used.
    virtual void begin(const unsigned char* window, std::size_t window_size, unsigned char first,
                       unsigned skip) = 0;
    virtual SpanStep decode_on(const unsigned char*& in, std::size_t& in_size, unsigned char* out,
                               std::size_t cap) = 0;
};

}  // namespace gzip::detail
