// Decoding a stretch of one deflate stream from a bit position in its middle, without the output
// that came before it: the decoder under the reader's speculative chunks (chunked_inflate.cpp).
//
// What a block refers back to before the stretch's start is unknown, so the decoder writes
// 16-bit symbols at first: 0-255 a byte, kMarkerBase + i "byte i of the 32 KiB window before the
// start" (i = 0 is the oldest). Once the last 32 KiB it made hold no marker, nothing later can
// refer to one, and it goes on in bytes. When the window is known, resolve() turns the symbols
// into bytes.
//
// The decoder is strict where zlib is: it refuses every block zlib's inflate refuses (a reserved
// block type, a stored length that does not match its complement, too many length or distance
// codes, code lengths that over-subscribe or, where zlib does not allow it, leave a code
// incomplete, a repeat with nothing to repeat or past the end, no end-of-block code, the
// literal/length codes 286-287 and distance codes 30-31). On a refusal it reports a failure and
// nothing else: the caller never hands out what it decoded then, it lets zlib decide.
//
// Not part of the module's interface.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace gzip::detail {

constexpr std::uint16_t kMarkerBase = 256;
constexpr std::size_t kMarkerWindow = 32768;
// Zero bytes the input must have after its end (the bit reader loads 8 bytes at a time ahead).
constexpr std::size_t kInputPadding = 64;
// Room the output buffers need past what they may be filled to (one match and a wide copy).
constexpr std::size_t kOutputSlack = 512;

// Where a stretch's output goes; the caller owns the memory.
struct ChunkBuffers {
    std::uint16_t* wide = nullptr;    // kMarkerWindow + wide_cap + kOutputSlack symbols
    std::size_t wide_cap = 0;         // symbols the wide part may hold (after the markers)
    unsigned char* narrow = nullptr;  // kMarkerWindow + narrow_cap + kOutputSlack bytes: the
                                      // window the narrow part starts with, then that part
    std::size_t narrow_cap = 0;       // bytes the narrow part (after the switch) may hold
    // Instead of `narrow`: the narrow part follows the wide part's symbols in the same memory,
    // which then holds kMarkerWindow + wide_cap + kOutputSlack symbols and the narrow part's
    // kMarkerWindow + narrow_cap + kOutputSlack bytes (and 64 for alignment), so that a chunk
    // touches only as much memory as it makes.
    bool narrow_after_wide = false;
};

// Where the narrow part (its window first) lies once the wide part holds `wide_size` symbols.
inline unsigned char* narrow_part(const ChunkBuffers& out, std::size_t wide_size) {
    if (!out.narrow_after_wide) return out.narrow;
    const auto end = reinterpret_cast<std::uintptr_t>(out.wide + kMarkerWindow + wide_size);
    return reinterpret_cast<unsigned char*>((end + 63) & ~std::uintptr_t{63});
}

// Bytes of memory the buffers of narrow_after_wide take.
constexpr std::size_t shared_buffer_size(std::size_t wide_cap, std::size_t narrow_cap) {
    return (kMarkerWindow + wide_cap + kOutputSlack) * 2 + 64 + kMarkerWindow + narrow_cap +
           kOutputSlack;
}

enum class ChunkOutcome {
    Failed,    // a block was refused, or no block ended inside the input and the output space
    Reached,   // stopped at the first block boundary at or past stop_bit
    Final,     // the final block ended: end_bit is the stream's end
    Short,     // input or output space ran out: stopped at the last block boundary before it
    Windowed,  // asked for: the output's last 32 KiB hold no marker at end_bit, a block boundary
               // before stop_bit (they are the narrow buffer's window; narrow_size is 0)
    Paused,    // asked for: stopped after max_blocks blocks, at end_bit
    Known,     // asked for: the window before the start became known; stopped at end_bit, a
               // block boundary, still in 16-bit symbols
};

// Where decode() may stop early, each at a block boundary before stop_bit, for a caller that
// goes on with resume() or a faster engine.
struct DecodeLimits {
    bool until_window = false;                 // once the output needs no marker (Windowed)
    std::size_t max_blocks = 0;                // after this many blocks (Paused); 0: no limit
    const std::atomic<bool>* known = nullptr;  // once this is true (Known), in 16-bit symbols
};

struct ChunkResult {
    ChunkOutcome outcome = ChunkOutcome::Failed;
    std::uint64_t start_bit = 0;  // where the first block began (relative to the input)
    std::uint64_t end_bit = 0;    // where the last block decoded ended
    std::size_t wide_size = 0;    // symbols in the wide part (after the window's markers)
    std::size_t narrow_size = 0;  // bytes in the narrow part
    std::size_t blocks = 0;       // blocks decoded
};

class DeflateChunkDecoder {
  public:
    DeflateChunkDecoder();
    ~DeflateChunkDecoder();
    DeflateChunkDecoder(const DeflateChunkDecoder&) = delete;
    DeflateChunkDecoder& operator=(const DeflateChunkDecoder&) = delete;

    // Decodes blocks from `start_bit` of `input` (`size` bytes followed by kInputPadding zero
    // bytes) until one ends at or past `stop_bit` (a block that ends before it and is final ends
    // the stream). The result's outcome says how it stopped.
    // `limits` lets it stop early instead (see DecodeLimits).
    ChunkResult decode(const unsigned char* input, std::size_t size, std::uint64_t start_bit,
                       std::uint64_t stop_bit, const ChunkBuffers& out,
                       const DecodeLimits& limits = {});

    // Goes on after a Windowed, Paused or Known result with the same input and buffers (after
    // Known, with the narrow buffer's window filled in by the caller), as decode() would have.
    void resume(const unsigned char* input, std::size_t size, std::uint64_t stop_bit,
                const ChunkBuffers& out, ChunkResult& result, const DecodeLimits& limits = {});

    // The first bit position in [from_bit, to_bit) where a block that is not final and has a
    // stored or dynamic Huffman header begins whose header is complete and valid (the code
    // lengths form codes zlib accepts), from which a decode to stop_bit does not fail. The
    // decode's result is in `result`. false when there is none.
    bool find_start(const unsigned char* input, std::size_t size, std::uint64_t from_bit,
                    std::uint64_t to_bit, std::uint64_t stop_bit, const ChunkBuffers& out,
                    ChunkResult& result, const std::atomic<bool>* stop_flag = nullptr,
                    const DecodeLimits& limits = {});

    // Whether a block header that passes the quick checks begins at `bit`: not final, stored with
    // a matching length complement, or dynamic with code lengths that form complete codes.
    bool plausible_start(const unsigned char* input, std::size_t size, std::uint64_t bit);

  private:
    void run(const unsigned char* input, std::size_t size, std::uint64_t start_bit,
             std::uint64_t stop_bit, const ChunkBuffers& out, const DecodeLimits& limits,
             bool narrow, ChunkResult& result);
    struct State;
    std::unique_ptr<State> state_;
    bool markers_ready_ = false;  // inside find_start: out.wide begins with the markers
};

// Turns the wide part of a stretch's output into bytes: symbols below kMarkerBase are bytes,
// markers are bytes of `window` (the `window_size` bytes that came before the stretch, at most
// kMarkerWindow; marker i names byte i of a full window, so a shorter one lacks the first
// kMarkerWindow - window_size). Writes `count` bytes to `to`, which may be the symbols' own memory
// (byte i is written after symbol i is read, and lies before it). false when a marker names a
// byte the window lacks: a reference before the stream's start, which is damage.
bool resolve_markers(const std::uint16_t* symbols, std::size_t count, const unsigned char* window,
                     std::size_t window_size, unsigned char* to);

}  // namespace gzip::detail
