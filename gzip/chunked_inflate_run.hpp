// One run of the chunked decoder (chunked_inflate.hpp): its chunks' slots and the object whose
// workers (chunked_inflate_workers.cpp) and coordinator (chunked_inflate_coordinator.cpp) share
// them. The design is described at the top of chunked_inflate.cpp.
//
// Not part of the module's interface: only the chunked decoder's own files include it.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gzip/chunked_inflate.hpp"
#include "gzip/deflate_chunk.hpp"
#include "gzip/deflate_span.hpp"
#include "gzip/inflate_engine.hpp"
#include "platform/large_memory.hpp"

namespace gzip::detail::chunked {

inline constexpr std::size_t kZBuffers = 4;
inline constexpr std::size_t kZBufferSize = std::size_t{1} << 20;
inline constexpr std::size_t kZRead = std::size_t{1} << 18;

// Free -> Queued -> Working -> Done (decoded) -> Resolve (proven; its markers wait for a worker)
// -> Resolving -> Ready (bytes and CRC-32s known) -> Free once the reader released its blocks.
enum class SlotState { Free, Queued, Working, Done, Resolve, Resolving, Ready };

struct Slot {
    std::uint64_t index = 0;
    std::uint64_t range_start = 0;  // bytes from the stream's start
    std::size_t span = 0;           // bytes of the range
    platform::LargeMemory input;
    std::size_t input_size = 0;
    platform::LargeMemory out;  // the wide part's symbols, then the narrow part after them
    SlotState state = SlotState::Free;
    bool searched = false;             // its search ended (the chunk may still be decoding): then
    bool searched_found = false;       // whether it found a start,
    std::uint64_t searched_start = 0;  // and where (guarded by the mutex; found and result are
                                       // the worker's until the chunk is Done)
    std::atomic<bool> window_known{false};  // window_before holds the 32 KiB before its start
    bool found = false;
    bool read_failed = false;  // reading its input failed: the run ends with a read error there
    bool fast = false;  // the part after the window (all of chunk 0) was decoded by the fast engine
    ChunkResult result;
    std::uint32_t tail_crc = 0;                // of the narrow part
    std::uint32_t wide_crc = 0;                // of the wide part, once resolved
    unsigned pending = 0;                      // published blocks not yet released
    std::vector<unsigned char> window_before;  // the 32 KiB before the chunk, to resolve with

    std::uint16_t* wide_symbols() { return reinterpret_cast<std::uint16_t*>(out.get()); }
    // The wide part once resolved: bytes in place of the symbols, from the buffer's start.
    unsigned char* wide_bytes() { return out.get(); }
    // The narrow part's window, and the part itself: after the wide part's symbols.
    unsigned char* narrow_window() {
        ChunkBuffers buffers;
        buffers.wide = wide_symbols();
        buffers.narrow_after_wide = true;
        return narrow_part(buffers, result.wide_size);
    }
    unsigned char* narrow_bytes() { return narrow_window() + kMarkerWindow; }
    std::uint64_t start_bit() const { return range_start * 8 + result.start_bit; }
    std::uint64_t end_bit() const { return range_start * 8 + result.end_bit; }
};

struct Published {
    AheadBlock block;
    Slot* slot = nullptr;  // the chunk the bytes are in (filled in once it is Ready), or
    int zbuffer = -1;      // zlib's buffer
    bool narrow = false;   // the chunk's narrow part, else its wide part
};

// The last 32 KiB of verified output.
class Window {
  public:
    void assign(const unsigned char* data, std::size_t size) {
        size_ = 0;
        append(data, size);
    }
    void append(const unsigned char* data, std::size_t size) {
        if (size == 0) return;
        if (size >= kDeflateWindow) {
            std::memcpy(bytes_, data + size - kDeflateWindow, kDeflateWindow);
            size_ = kDeflateWindow;
            return;
        }
        const std::size_t keep = std::min(size_, kDeflateWindow - size);
        std::memmove(bytes_, bytes_ + size_ - keep, keep);
        std::memcpy(bytes_ + keep, data, size);
        size_ = keep + size;
    }
    const unsigned char* data() const { return bytes_; }
    std::size_t size() const { return size_; }

  private:
    unsigned char bytes_[kDeflateWindow];
    std::size_t size_ = 0;
};

// Output a worker's own search for the next chunk's start may make while it checks a candidate.
constexpr std::size_t kScratchCap = 256 << 10;

// A worker's fast engine (none in builds without ISA-L) and the buffers of its own searches.
struct Fast {
    std::unique_ptr<SpanDecoder> span;
    platform::LargeMemory wide;
    platform::LargeMemory narrow;
    std::uint16_t* wide_symbols() { return reinterpret_cast<std::uint16_t*>(wide.get()); }
};

class Chunked final : public ChunkedAhead {
  public:
    Chunked(platform::File& file, std::uint64_t offset, const ChunkedParams& params)
        : file_(file), offset_(offset), params_(params) {}

    ~Chunked() override;

    bool launch(const unsigned char* history, std::size_t size);

    const AheadBlock* next() override;

    void release() override;

    std::int32_t status() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }
    std::uint64_t used_in() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return used_;
    }
    // zlib's verdicts here are final, but the reader settles them again from the stream's start:
    // that path is the sequential reader's own, so the kept part of a damaged file is its.
    bool reference_engine() const override { return false; }

    ChunkedStats stats() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return stats_;
    }

    void go() override;
    bool keep_on_one_thread() override;

  private:
    ChunkBuffers buffers(Slot& slot) const;

    std::size_t next_span() const;

    void queue_chunks();
    Slot* slot_of(std::uint64_t index);
    bool read_at(std::uint64_t at, unsigned char* to, std::size_t count, std::size_t& got);

    // ---- workers --------------------------------------------------------------------------

    void work();
    Slot* first_in(SlotState state);
    void resolve(Slot& slot);
    void decode(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot);
    void finish_chunk(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot);
    void mark_searched(Slot& slot);
    std::uint64_t next_start(DeflateChunkDecoder& decoder, Fast& fast, const Slot& slot);
    bool decode_known(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot);
    bool decode_rest(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot);

    // ---- the coordinator ------------------------------------------------------------------

    enum class Step { Go, End, Stop };

    Slot* next_done(std::unique_lock<std::mutex>& lock);
    void coordinate();
    bool redo(Slot& slot, std::uint64_t p);
    void drop(Slot& slot, bool refused);
    void publish(const Published& item);
    void finish(std::int32_t status, std::uint64_t used);
    Step use_chunk(Slot& slot, std::uint64_t& p);
    void tell_window(std::uint64_t p);
    void pass_window(Slot& slot);
    void touch_zbuffers();
    int take_zbuffer();
    unsigned char* zbuffer(int index) { return zmemory_.get() + std::size_t(index) * kZBufferSize; }
    bool check_boundary(std::uint64_t bit, bool& match);
    Step run_zlib(std::uint64_t& p);
    Step run_in_order(std::uint64_t& p);
    Step fail(std::int32_t status, std::uint64_t used);

    platform::File& file_;
    const std::uint64_t offset_;
    const ChunkedParams params_;
    std::uint64_t stream_bytes_ = 0;
    std::mutex file_mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    platform::LargeMemory zmemory_;       // kZBuffers buffers of zlib's output, one after another
    std::vector<unsigned char> zinput_;   // the coordinator's
    Window window_;                       // the coordinator's
    std::vector<unsigned char> history_;  // the output before the stream, for chunk 0
    std::unique_ptr<SpanDecoder> span_;   // the coordinator's fast engine (nullptr without one)
    std::thread coordinator_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stop_flag_{false};

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Published> published_;
    std::vector<int> free_zbuffers_;
    std::uint64_t issued_ = 0;      // chunks given to slots
    std::uint64_t next_start_ = 0;  // where the next chunk's range begins
    std::uint64_t made_ = 0;        // output handed out and
    std::uint64_t took_ = 0;        // compressed bytes it came from, for the ratio
    std::uint64_t next_ = 0;        // the chunk that may begin at the proven position
    bool proven_ = false;           // the coordinator's proven position and the 32 KiB before
    std::uint64_t proven_bit_ = 0;  // it, for chunks that began there
    std::vector<unsigned char> proven_window_ = std::vector<unsigned char>(kDeflateWindow);
    std::int32_t status_ = Z_OK;
    std::uint64_t used_ = 0;
    bool done_ = false;
    bool stopping_ = false;
    bool held_ = false;          // only the first chunk is queued (ChunkedParams::held)
    bool one_thread_ = false;    // no chunk after the first: the coordinator decodes in order
    unsigned workers_left_ = 0;  // worker threads that have not ended
    ChunkedStats stats_;
};

}  // namespace gzip::detail::chunked
