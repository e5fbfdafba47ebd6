// Pieces of the gzip module shared between its source files; not part of its interface.
#pragma once

#include <cstdint>
#include <memory>

#include <vector>

#include "gzip/gzip.hpp"
#include "gzip/inflate_engine.hpp"
#include "gzip/parallel_inflate.hpp"
#include "gzip/stream_ahead.hpp"

namespace gzip::detail {

// A read handle: the public record and what only the reader sees. gzip_open makes one for every
// read handle and gzip_close deletes it as one; the record's own z_stream stays unused.
struct ReadRec : TGzipRec {
    std::unique_ptr<InflateEngine> inflater;
    InflateIo io;                        // the engine's place in Buffer between reads
    std::uint64_t engine_start = 0;      // file offset of the engine's first byte of input
    std::uint64_t engine_out_start = 0;  // BytesOut when it started
    std::vector<unsigned char> history;  // the member's last output (up to 32 KiB) before
                                         // engine_start, when that lies inside a member
    bool fresh_member = false;           // standing on a member's first deflate byte
    bool clean_start = false;            // the engine was just reset at engine_start, with the
                                         // file standing there and nothing decoded
    std::uint64_t size_hint = 0;         // the file's last four bytes: the last member's ISIZE
                                         // if the file is whole; only for choosing threads
    ParallelParams parallel;
    std::unique_ptr<ParallelInflater> pipeline;  // decoding ahead, when it runs
    const ChunkView* chunk = nullptr;            // the chunk being handed out
    std::size_t chunk_pos = 0;                   // bytes of it handed out
    std::size_t chunk_ends = 0;                  // member ends in it passed
    unsigned idle_runs = 0;                      // parallel runs that found nothing to do
    std::unique_ptr<StreamAhead> ahead;          // one stream decoded ahead, when it runs
    const AheadBlock* block = nullptr;           // the block of it being handed out
    std::size_t block_pos = 0;                   // bytes of it handed out
    std::uint64_t chunks_handed_out = 0;         // for tests: did the parallel path run
    std::uint64_t stream_chunks_used = 0;        // for tests: chunks of one stream decoded
                                                 // on many threads (chunked_inflate.hpp)
    bool chunk_held = false;                     // the pipeline's front chunk is kept for
                                                 // the slice gzip_read_view handed out last
    // gzip_read_view's copies, when nothing decoded ahead can be handed out in place.
    std::unique_ptr<unsigned char[]> view_block;
};

// The most bytes gzip_read_view copies at once where it cannot hand them out in place: as many
// as the commands read at once, so that a file read on one thread is handed out as before.
constexpr std::size_t kViewBlock = std::size_t{1} << 16;

inline ReadRec& read_record(TGzipRec& rec) {
    return static_cast<ReadRec&>(rec);
}

// Stops and joins every helper thread of a read handle and drops what they decoded. Their file
// must stay open until this returns; the members below are declared after the base's FileHandle,
// so destroying a ReadRec also ends them first.
inline void stop_helpers(ReadRec& rec) {
    rec.chunk = nullptr;
    rec.chunk_held = false;
    rec.block = nullptr;
    rec.pipeline.reset();
    rec.ahead.reset();
}

// One header byte, read from the file with one read. Gives 0 without touching the file when
// ErrorCode is already set; the end of the file sets ErrorCode to -1, a failed read to -2.
unsigned char get_byte(TGzipRec& rec);

// Reads a member header from the file's current position. Returns false (with ErrorCode -1, -2
// for a failed read, or -3) when the header is refused. A header cut short after MTIME is
// accepted with ErrorCode -1 (-2 when a read failed there).
// `first` says whether this is the file's first member, whose fields are kept in the record.
bool check_header(TGzipRec& rec, bool first);

// Finishes a write handle: flushes deflate, writes the trailer and checks the file's size.
std::int32_t finish_write(TGzipRec& rec);

// Reads a 32-bit little-endian word from the file in one read: Z_OK, Z_BUF_ERROR when fewer than
// 4 bytes came (the file ends), Z_STREAM_ERROR when the read failed.
std::int32_t read_word(TGzipRec& rec, std::uint32_t& word);

}  // namespace gzip::detail
