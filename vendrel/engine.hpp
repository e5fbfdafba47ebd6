// The engine: the part of vendrel that turns uncompressed bytes into raw deflate data. It sits
// behind the C interface and knows nothing of gzip headers, trailers or files; it hands its output
// to a ByteSink. Swapping the engine changes nothing else in the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vendrel::detail {

// Where the engine's compressed bytes go, in stream order. Called by one thread at a time (which
// one is the engine's business); put is never called after Engine::finish or abort returned.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // True when all `count` bytes were stored; false when they could not be (the sink stays
    // failed).
    virtual bool put(const void* data, std::size_t count) = 0;
};

// The engine compresses its input in independent pieces of this many bytes (the last one
// shorter); the output depends on it, so tests use it to aim at the seams.
constexpr std::size_t kPieceSize = 4 * 1024 * 1024;

// When the stream's length is told in advance, its end is cut finer, so that the last pieces,
// which no later piece can overlap, take less time: the pieces from the last multiple of
// kPieceSize at least kTailBytes before the end are kTailPieceSize bytes.
constexpr std::size_t kTailPieceSize = 2 * 1024 * 1024;
constexpr std::size_t kTailBytes = 16 * 1024 * 1024;

// The length of the piece that starts at `offset` (a piece boundary) in a stream told to be
// `expected` bytes long (0: not told). Depends on these two only, never on the threads.
std::size_t piece_size_at(std::uint64_t offset, std::uint64_t expected);

// Status values of an engine; sticky once negative.
constexpr std::int32_t kEngineOk = 0;
constexpr std::int32_t kEngineWriteFailed = -1;  // the sink refused bytes
constexpr std::int32_t kEngineStreamError = -2;  // the deflate library failed unexpectedly
constexpr std::int32_t kEngineNoMemory = -4;     // a buffer or the deflate state could not be had

class Engine {
  public:
    virtual ~Engine() = default;

    // Takes `count` bytes; the engine copies what it keeps, so `data` may be reused at once.
    // Returns kEngineOk, or the engine's (sticky) negative status; after a failure nothing more
    // is taken.
    virtual std::int32_t write(const unsigned char* data, std::size_t count) = 0;

    // Room at the end of the piece being filled, lent to a caller that reads its data straight
    // into it instead of handing it to write: the copy write makes is saved.
    struct Room {
        unsigned char* data = nullptr;
        std::size_t size = 0;  // 1 to kPieceSize; 0 once the engine has failed
    };

    // The free space of the piece being filled. Bytes put there count only once take is told of
    // them; until then a write or another lend may use the same space.
    virtual Room lend() = 0;

    // Takes the first `count` bytes of the room the last lend gave (at most its size), as write
    // would take them. Returns kEngineOk or the engine's negative status; after a failure nothing
    // is taken.
    virtual std::int32_t take(std::size_t count) = 0;

    // Ends the deflate stream: every byte taken so far is compressed and handed to the sink,
    // followed by the final block. Returns kEngineOk or the negative status. Call at most once.
    virtual std::int32_t finish() = 0;

    // Stops all work as soon as possible and throws pending data away; nothing more reaches the
    // sink after it returns. The engine is done afterwards.
    virtual void abort() = 0;

    // The current status without waiting: kEngineOk, or the first failure seen so far.
    virtual std::int32_t status() const = 0;

    // CRC-32 of every byte taken; valid after finish returned kEngineOk.
    virtual std::uint32_t crc() const = 0;
};

// Makes the engine for a compression level (1-12, vendrel.h) and a number of worker threads (0:
// one per core). The sink must outlive the engine. Returns nullptr when memory or threads cannot
// be had.
// `expected` is the length the input is told to have (0: not told), which sets where the pieces
// are cut (piece_size_at); any other length is still compressed whole.
std::unique_ptr<Engine> make_engine(int level, int threads, ByteSink& sink,
                                    std::uint64_t expected = 0);

}  // namespace vendrel::detail
