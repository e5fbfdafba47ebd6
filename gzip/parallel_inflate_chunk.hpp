// The decoding side of the pieces reader (parallel_inflate.cpp): a chunk of the file, cut at a
// candidate piece or member start, and its decoding from that start with no history. The design
// is described at the top of parallel_inflate.cpp.
//
// Not part of the module's interface: only the pipeline in parallel_inflate.cpp uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gzip/inflate_engine.hpp"
#include "gzip/parallel_inflate.hpp"
#include "platform/large_memory.hpp"

namespace gzip::detail {

// A proven place inside a chunk's decoding, where it may be cut.
struct ChunkCheckpoint {
    std::size_t in = 0;    // relative input offset
    std::size_t out = 0;   // output made up to there
    std::size_t ends = 0;  // member ends before it
    Boundary kind = Boundary::Block;
};

enum class ChunkState { Queued, Working, Whole, Cut, Failed };

struct Chunk {
    std::uint64_t start = 0;
    Boundary start_kind = Boundary::Block;
    platform::LargeMemory input;  // of the pipeline's buffer capacity
    std::size_t input_size = 0;
    std::vector<std::size_t> piece_starts;  // relative offsets of sync candidates inside
    platform::LargeMemory output;
    // Results, written by the worker before it marks the chunk done.
    ChunkState state = ChunkState::Queued;
    std::size_t header_size = 0;
    std::size_t out_size = 0;
    std::vector<MemberEnd> ends;
    std::vector<std::uint32_t> crcs;  // one more than ends (see ChunkView)
    ChunkCheckpoint end;
    ChunkView view;
};

// Decodes one chunk from its start with no history; see the design in parallel_inflate.cpp.
class ChunkDecoder {
  public:
    ChunkDecoder(InflateEngine& engine, std::size_t cap) : engine_(engine), cap_(cap) {}

    // Fills the chunk's results; returns its state: Whole, Cut or Failed.
    ChunkState decode(Chunk& chunk);

  private:
    // True when the whole chunk decoded and ended on a proven boundary; false otherwise, with
    // full_ telling whether it was the output cap that stopped it.
    bool run();
    void mark(const ChunkCheckpoint& checkpoint);
    // The CRC-32 of each stretch of output between member ends, so that the reader's thread,
    // which every byte passes through, does not have to take it.
    void take_crcs();
    // A chunk stopped by the output cap keeps what lies before its last proven boundary.
    ChunkState cut_at_checkpoint();

    InflateEngine& engine_;
    std::size_t cap_;
    Chunk* chunk_ = nullptr;
    bool full_ = false;
    bool have_checkpoint_ = false;
    ChunkCheckpoint checkpoint_;
};

}  // namespace gzip::detail
