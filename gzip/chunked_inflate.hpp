// Decoding one deflate stream on many cores: chunks of it decoded speculatively from a guessed
// block start, each proven to begin where the one before ended before a byte of it is handed out.
// The design is described at the top of chunked_inflate.cpp.
//
// Not part of the module's interface: the reader (gzip_read.cpp) drives it like StreamAhead,
// from the thread that owns the read handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gzip/gzip.hpp"
#include "gzip/stream_ahead.hpp"

namespace gzip::detail {

struct ChunkedParams {
    unsigned workers = 0;              // decoding threads (at least 1)
    std::size_t span = 2 << 20;        // compressed bytes each chunk looks for its start in
    std::size_t tail = 512 << 10;      // more bytes a chunk may read to finish its last block
    std::size_t wide_cap = 4 << 20;    // 16-bit symbols a chunk holds while markers remain
    std::size_t narrow_cap = 4 << 20;  // bytes a chunk holds after that
    unsigned max_slots = 12;           // chunks in flight: twice the workers, at most this
    // Only the first chunk is decoded until go() or keep_on_one_thread(), or until the reader
    // has taken all of it: whoever reads first can still keep the stream on one thread.
    bool held = false;
};

// What a run did, for tests: chunks handed out, chunks whose start was refused (found at a bit
// the stream's decoding did not reach a block boundary at), and stretches zlib decoded.
struct ChunkedStats {
    std::uint64_t used = 0;
    std::uint64_t refused = 0;
    std::uint64_t sequential = 0;
    std::uint64_t fast = 0;    // chunks used whose part after the window went to the fast engine
    std::uint64_t redone = 0;  // chunks decoded again from the proven position on it
    bool one_thread = false;   // the stream after the first chunk was decoded in order
};

class ChunkedAhead : public StreamAhead {
  public:
    // Starts decoding the raw deflate stream at `offset` of `file` (which its threads alone read
    // from now until this object is destroyed), `history` (up to 32 KiB, copied) being the output
    // before it. nullptr when threads or memory cannot be had.
    static std::unique_ptr<ChunkedAhead> start(platform::File& file, std::uint64_t offset,
                                               const unsigned char* history, std::size_t size,
                                               const ChunkedParams& params);
    virtual ChunkedStats stats() const = 0;

    // Ends the hold (ChunkedParams::held): the chunks after the first are decoded.
    virtual void go() = 0;
    // While held: the stream after the first chunk is decoded in order on one thread (the fast
    // engine where there is one), as the reader's one-thread path does. false once the hold has
    // ended: the chunks are under way.
    virtual bool keep_on_one_thread() = 0;
};

// Tests only: while one lives, every read handle with threads decodes each stream it would give
// one decoding thread on `workers` threads in chunks of `span` compressed bytes instead, whatever
// its size and ratio (for tests that reach the reader through the commands). started() counts
// the streams that went this way meanwhile. One at a time.
class ForceChunkedForTests {
  public:
    ForceChunkedForTests(unsigned workers, std::size_t span);
    ~ForceChunkedForTests();
    ForceChunkedForTests(const ForceChunkedForTests&) = delete;
    ForceChunkedForTests& operator=(const ForceChunkedForTests&) = delete;
    std::uint64_t started() const;
    std::uint64_t kept() const;  // of those, the streams kept on one thread after the first read
};

// The forcing in effect: false, or true with the workers and span to use.
bool chunked_forced_for_tests(unsigned& workers, std::size_t& span);
void count_forced_chunked_start();
void count_forced_chunked_kept();

// Tests only: chunks the handle's streams decoded on many threads have handed out so far.
std::uint64_t stream_chunks_used(PGzipRec handle);

}  // namespace gzip::detail
