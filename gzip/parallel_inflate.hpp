// Decoding ahead on several threads where a gzip file is made of independent pieces. The design is
// described at the top of parallel_inflate.cpp.
//
// Not part of the module's interface: the reader (gzip_read.cpp) drives it from the thread that
// owns the read handle; the worker threads are its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gzip/gzip.hpp"

namespace gzip::detail {

// What begins at a proven position of the file.
enum class Boundary {
    Block,   // a deflate block, inside a member, with no history needed from before it
    Header,  // a member header
};

struct ParallelParams {
    unsigned workers = 0;                      // decoding threads; fewer than 2: read sequentially
    std::size_t first_chunk_input = 64 << 10;  // a chunk's least compressed size, at first
    std::size_t chunk_output = 2 << 20;        // the least output a chunk is cut for, once
                                               // the compression ratio is known: it ends at
                                               // the first piece start after that
    std::size_t chunk_output_cap = 6 << 20;    // the most output a chunk holds
    std::size_t max_scan = 4 << 20;            // no piece start this far ahead: stop
    std::size_t min_remaining = 1 << 20;       // less compressed data left: read sequentially
    unsigned max_chunks = 0;  // chunks cut and not yet handed out; 0: eight at first, one more
                              // each time the reader waits, up to one per worker and one more
    // One stream without pieces (chunked_inflate.hpp): decoded on this many threads where enough
    // compressed data is left; 0 keeps it to one decoding thread (stream_ahead.hpp).
    unsigned stream_workers = 0;
    std::size_t stream_min_input = 16 << 20;  // compressed bytes left that are worth it
    std::size_t stream_span = 2 << 20;        // compressed bytes a chunk of it looks at
    // Where the file's size hint tells of more output per compressed byte than this, one ISA-L
    // thread is faster (long matches decode fast there, and the chunks' markers rarely clear;
    // bench/one_stream.sh: tars of text and binaries at 3.7 and 4.2 gained on 8 and 15 cores, at
    // 4.75 and 6.0 they lost on 8); 0: no limit.
    double stream_max_ratio = 4.3;
};

// One worker per processor the process may use (its affinity mask and CPU quota; at most 64),
// none on a single one. Workers start as chunks are cut, so a short file starts few.
ParallelParams default_parallel_params();

// The most chunks that may be cut and not yet handed out with these parameters.
unsigned chunk_limit(const ParallelParams& params);

// Where a member ends inside a chunk.
struct MemberEnd {
    std::size_t out_end = 0;          // offset in the chunk's output where its data ends
    std::uint32_t crc = 0;            // its trailer's CRC-32
    std::uint32_t isize = 0;          // its trailer's ISIZE
    std::uint64_t after_trailer = 0;  // file offset just past the trailer
    bool next_in_chunk = false;       // the next member's header follows in this chunk
    std::uint64_t next_data = 0;      // then: file offset of that member's deflate data
};

// A decoded chunk, proven to follow the one before it.
struct ChunkView {
    Boundary start_kind = Boundary::Block;
    std::uint64_t start = 0;       // file offset of its first byte
    std::uint64_t data_start = 0;  // Header start: file offset of that member's deflate data
    const unsigned char* out = nullptr;
    std::size_t out_size = 0;
    const std::vector<MemberEnd>* ends = nullptr;  // in output order
    std::uint64_t end = 0;                         // file offset just past its input
    Boundary end_kind = Boundary::Block;
    // The CRC-32 of the output before each member end (from the one before, or the chunk's
    // start), and last of the output after the last end: one more than ends.
    const std::vector<std::uint32_t>* crcs = nullptr;
};

class ParallelInflater {
  public:
    // Starts cutting and decoding the file from `offset`, a member's first deflate byte, reading
    // it through `file`, which a thread of its own reads from until the object is destroyed: the
    // caller must not touch the file meanwhile. Returns nullptr when threads or memory cannot be
    // had.
    static std::unique_ptr<ParallelInflater> start(const ParallelParams& params,
                                                   platform::File& file, std::uint64_t offset);
    virtual ~ParallelInflater() = default;

    // The next chunk in file order, waiting for it to be cut and decoded, valid until release()
    // (which the caller may put off while it uses the chunk's output). nullptr
    // when there is none to hand out (no more piece starts ahead, a chunk that did not decode, a
    // read failure): then the caller reads on sequentially from resume_offset(), where
    // resume_kind() begins, and destroys this object.
    virtual const ChunkView* next() = 0;
    virtual void release() = 0;
    virtual std::uint64_t resume_offset() const = 0;
    virtual Boundary resume_kind() const = 0;
    // Whether any chunk was handed out.
    virtual bool produced() const = 0;
};

// The length of the member header at `data` (at most `size` bytes), checked as the reader checks
// a following member's header; 0 when it is refused or does not end within `size`.
std::size_t member_header_length(const unsigned char* data, std::size_t size);

// Tests only: the handle's parallel parameters (it must not have been read from yet).
void set_parallel_params(PGzipRec handle, const ParallelParams& params);

// Tests only: how many decoded chunks the handle has handed out so far; 0 for nullptr.
std::uint64_t parallel_chunks_handed_out(PGzipRec handle);

}  // namespace gzip::detail
