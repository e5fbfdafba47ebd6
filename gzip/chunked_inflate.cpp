// Chunked inflate: one deflate stream (a gzip -6 file) decoded on many cores.
//
// Design
// ------
// A deflate stream can be decoded from the start of any of its blocks, given the 32 KiB of output
// before it. Where the blocks start is not written anywhere, and the output before is not known
// until everything before it is decoded; both are guessed, and a guess is used only once proven.
//
//   The compressed stream is cut into chunks of `span` bytes. Workers take chunks in order. Chunk
//   0 starts at the stream's first bit; in every other chunk a worker tries bit after bit for a
//   block start: a quick filter on the header (not final; stored with a matching length
//   complement, or dynamic with a complete code-length code), then the full header (the codes
//   must be ones zlib accepts), then the decoding itself, which must not fail before the chunk's
//   range ends. A worker decodes from the start it found without the window, writing references
//   into it as markers (deflate_chunk.hpp), up to the first block boundary at or past its range's
//   end (or the stream's end, or where its space runs out).
//
//   One coordinating thread holds the proven position p: a bit where the stream's decoding, done
//   in order, stands between two blocks, with the 32 KiB of output before it. It starts at bit 0
//   with the history it was given. When the next chunk's start is exactly p, that chunk's output
//   is what decoding from p gives (decoding from a block start depends on nothing but the bits
//   and the window): the markers are replaced by the window's bytes, the output handed out, and
//   p moves to where the chunk stopped. Otherwise (the chunk found nothing, or a false start, or
//   it refers before the stream's start) zlib decodes from p with the window (primed with the
//   bits of p's byte) block by block, handing its output out, until it stands at a boundary
//   where a later chunk begins; chunks it passes are dropped. So every byte handed out is from
//   a decoding that started at a proven block start with the true window, and the first chunk
//   is decoded as if alone. A false start is never used: its chunk is used only if its start is
//   where the decoding of everything before ended.
//
//   The fast engine (ISA-L, deflate_span.hpp; builds without it decode as above alone) takes
//   every part whose window is known, from the exact bit to the next chunk's start (the start
//   that chunk's search found, or, while none has searched it, the first one this worker's own
//   search finds there), and is believed only where it stands between two blocks exactly there:
//     - chunk 0, whose window is the history;
//     - the rest of a chunk once its output needs no marker: its own decoder takes a start once
//       two blocks decode from it, goes on in 16-bit symbols until the last 32 KiB hold no
//       marker at a block end, or until the coordinator, proving the chunk's start, hands it the
//       window before it (then the last 32 KiB are resolved there);
//     - a chunk whose start was not p while p lies in its input: the coordinator decodes it again
//       from p with the true window, instead of zlib.
//   Wherever the fast engine does not reach the next start, the chunk's own decoder goes on as
//   without it. ISA-L accepts some block headers zlib refuses (codes that are not complete), as
//   the reader's one-thread path on ISA-L does; the member's CRC-32 catches what it makes of
//   them. A failed read ends the run with the read error where the chunk would have begun.
//
//   When zlib fails (damaged data, a file cut short) the stream is damaged there: the run ends
//   with that status, as a run of the fast engine would, and the reader lets zlib settle the
//   failure from the stream's start (gzip_read.cpp), passing over every byte handed out (which
//   are the stream's) and keeping what zlib makes after them. The CRC-32 and length of the
//   member are checked by the reader as for every other stream.
//
// Memory: at most max_slots chunks (twice the workers, at most 12) are in flight, each with
// span + tail bytes of input and one buffer for 2 * wide_cap bytes of 16-bit output (resolved in
// place) followed by 32 KiB + narrow_cap bytes of output, plus kZBuffers output buffers of zlib's
// 1 MiB and each worker's 0.8 MiB for its own searches. With the defaults that is 14.5 MiB a
// chunk and at most 178 MiB whatever the core count, of which only what a chunk really holds is
// touched (fresh memory is costly: the kernel clears it): its range is sized by the compression
// ratio seen so far for about kChunkOutput of output, and the byte part follows the symbols it
// has, so a chunk touches its input and twice its output at most (115-127 MiB measured on 8 and
// 15 cores with 6 workers). A chunk whose output would pass
// its space stops at its last block boundary before, so data that compresses far better than
// what came before costs speed (zlib decodes the rest of that range), never memory.
//
// Threads: workers read their chunk's bytes under the file's mutex and decode; the coordinator
// reads under the same mutex where zlib decodes; the reader's thread takes published blocks in
// order and releases them, which frees their chunk or buffer. One mutex guards the slots, the
// queue of published blocks and the outcome. The destructor stops and joins every thread; a
// worker finishes the chunk it is on (its search looks at the stop flag).
#include "gzip/chunked_inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "gzip/deflate_chunk.hpp"
#include "gzip/deflate_span.hpp"
#include "gzip/gzip_internal.hpp"
#include "gzip/inflate_engine.hpp"
#include "platform/large_memory.hpp"
#include "platform/thread_priority.hpp"

namespace gzip::detail {

namespace {

constexpr std::size_t kZBuffers = 4;
// A chunk's output, aimed at: large enough that the search for its start (a fraction of a block)
// is small beside its decoding, small enough that the buffers a chunk touches stay few (fresh
// memory costs the kernel's page clearing, measured at a fifth of the workers' time with chunks
// three times as large).
constexpr std::size_t kChunkOutput = std::size_t{5} << 19;
constexpr double kChunkOutputShare = 0.6;
constexpr std::size_t kMinSpan = 8 << 10;
constexpr std::size_t kZBufferSize = std::size_t{1} << 20;
constexpr std::size_t kZRead = std::size_t{1} << 18;
// inflate's data_type: bits waiting in its bit buffer, and the flag for standing between blocks.
constexpr int kDataTypeBits = 63;
constexpr int kDataTypeBetweenBlocks = 128;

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

    ~Chunked() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        stop_flag_.store(true);
        changed_.notify_all();
        if (coordinator_.joinable()) coordinator_.join();
        for (std::thread& worker : workers_) worker.join();
    }

    bool launch(const unsigned char* history, std::size_t size) {
        window_.assign(history, std::min(size, kDeflateWindow));
        history_.assign(window_.data(), window_.data() + window_.size());
        const std::int64_t file_size = platform::size(file_);
        if (file_size < 0 || static_cast<std::uint64_t>(file_size) < offset_) return false;
        stream_bytes_ = static_cast<std::uint64_t>(file_size) - offset_;
        const unsigned slots = std::max(2u, std::min(params_.workers * 2, params_.max_slots));
        try {
            for (unsigned i = 0; i < slots; ++i) {
                auto slot = std::make_unique<Slot>();
                slot->input = platform::allocate_large(params_.span + params_.tail + kInputPadding);
                slot->out = platform::allocate_large(
                    shared_buffer_size(params_.wide_cap, params_.narrow_cap));
                if (!slot->input || !slot->out) return false;
                slot->window_before.resize(kDeflateWindow);
                slots_.push_back(std::move(slot));
            }
            for (std::size_t i = 0; i < kZBuffers; ++i) {
                zbuffers_.push_back(platform::allocate_large(kZBufferSize));
                if (!zbuffers_.back()) return false;
                free_zbuffers_.push_back(static_cast<int>(i));
            }
            zinput_.resize(kZRead + 1);
            span_ = SpanDecoder::create();
            queue_chunks();
            for (unsigned i = 0; i < params_.workers; ++i)
                workers_.emplace_back([this] { work(); });
            coordinator_ = std::thread([this] { coordinate(); });
        } catch (...) {
            return false;  // the destructor joins what started
        }
        return true;
    }

    const AheadBlock* next() override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            if (published_.empty()) return done_;
            const Slot* slot = published_.front().slot;
            return !slot || slot->state == SlotState::Ready;
        });
        if (published_.empty()) return nullptr;
        Published& front = published_.front();
        if (Slot* slot = front.slot) {
            front.block.data = front.narrow ? slot->narrow_bytes() : slot->wide_bytes();
            front.block.size = front.narrow ? slot->result.narrow_size : slot->result.wide_size;
            front.block.crc = front.narrow ? slot->tail_crc : slot->wide_crc;
            front.block.has_crc = true;
            front.block.used_in = (slot->end_bit() + 7) / 8;
        }
        return &front.block;
    }

    void release() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const Published front = published_.front();
            published_.pop_front();
            if (front.slot && --front.slot->pending == 0) front.slot->state = SlotState::Free;
            if (front.zbuffer >= 0) free_zbuffers_.push_back(front.zbuffer);
        }
        changed_.notify_all();
    }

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

  private:
    ChunkBuffers buffers(Slot& slot) const {
        return {slot.wide_symbols(), params_.wide_cap, nullptr, params_.narrow_cap, true};
    }

    // A chunk's range: as many compressed bytes as make about kChunkOutput (at most
    // kChunkOutputShare of its output space) at the compression ratio seen so far (an eighth of
    // the most before any is known),
    // so that chunks of text and of zeros alike end at their range's end, not at a full buffer.
    std::size_t next_span() const {
        std::size_t span = params_.span / 8;
        if (took_ > 0 && made_ > 0) {
            const double ratio = static_cast<double>(made_) / static_cast<double>(took_);
            const std::size_t room = std::min(
                kChunkOutput, static_cast<std::size_t>(static_cast<double>(std::min(
                                                           params_.wide_cap, params_.narrow_cap)) *
                                                       kChunkOutputShare));
            span = static_cast<std::size_t>(static_cast<double>(room) / std::max(ratio, 1.0));
        }
        return std::clamp(span, std::min(kMinSpan, params_.span), params_.span);
    }

    // Gives free slots the next chunks of the stream. Called with mutex_ held or before threads.
    void queue_chunks() {
        for (auto& slot : slots_) {
            if (slot->state != SlotState::Free) continue;
            const std::uint64_t start = next_start_;
            if (start >= stream_bytes_) return;
            slot->index = issued_++;
            slot->range_start = start;
            slot->span = next_span();
            next_start_ += slot->span;
            slot->state = SlotState::Queued;
            slot->searched = false;
            slot->searched_found = false;
            slot->window_known.store(false);
            slot->found = false;
        }
    }

    Slot* slot_of(std::uint64_t index) {
        for (auto& slot : slots_)
            if (slot->index == index && slot->state != SlotState::Free) return slot.get();
        return nullptr;
    }

    // ---- workers --------------------------------------------------------------------------

    void work() {
        platform::give_way_to_caller_thread();
        DeflateChunkDecoder decoder;
        Fast fast;
        fast.span = SpanDecoder::create();
        if (fast.span) {
            fast.wide = platform::allocate_large((kMarkerWindow + kScratchCap + kOutputSlack) *
                                                 sizeof(std::uint16_t));
            fast.narrow = platform::allocate_large(kMarkerWindow + kScratchCap + kOutputSlack);
            if (!fast.wide || !fast.narrow) fast.span.reset();
        }
        while (true) {
            Slot* slot = nullptr;
            bool resolving = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Resolving comes first: the reader waits for it.
                changed_.wait(lock, [&] {
                    return stopping_ || first_in(SlotState::Resolve) || first_in(SlotState::Queued);
                });
                if (stopping_) return;
                slot = first_in(SlotState::Resolve);
                resolving = slot != nullptr;
                if (!slot) slot = first_in(SlotState::Queued);
                slot->state = resolving ? SlotState::Resolving : SlotState::Working;
            }
            if (resolving)
                resolve(*slot);
            else
                decode(decoder, fast, *slot);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot->state = resolving ? SlotState::Ready : SlotState::Done;
            }
            changed_.notify_all();
        }
    }

    Slot* first_in(SlotState state) {
        Slot* best = nullptr;
        for (auto& slot : slots_)
            if (slot->state == state && (!best || slot->index < best->index)) best = slot.get();
        return best;
    }

    // A proven chunk with the window before it full: every marker names a byte of it.
    void resolve(Slot& slot) {
        const std::size_t wide = slot.result.wide_size;
        resolve_markers(slot.wide_symbols() + kMarkerWindow, wide, slot.window_before.data(),
                        kDeflateWindow, slot.wide_bytes());
        slot.wide_crc = crc32_update(0, slot.wide_bytes(), wide);
    }

    bool read_at(std::uint64_t at, unsigned char* to, std::size_t count, std::size_t& got) {
        std::lock_guard<std::mutex> lock(file_mutex_);
        got = 0;
        if (platform::seek(file_, static_cast<std::int64_t>(offset_ + at),
                           platform::Origin::Begin) < 0)
            return false;
        while (got < count) {
            const std::int64_t n =
                platform::read(file_, to + got, static_cast<std::int64_t>(count - got));
            if (n < 0) return false;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    void decode(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
        slot.found = false;
        slot.fast = false;
        std::size_t got = 0;
        const bool read =
            read_at(slot.range_start, slot.input.get(), slot.span + params_.tail, got);
        slot.input_size = got;
        slot.read_failed = !read;
        std::memset(slot.input.get() + got, 0, kInputPadding);
        if (!read || got == 0) {
            mark_searched(slot);
            return;
        }
        const std::uint64_t stop = std::uint64_t{slot.span} * 8;
        if (slot.index == 0) {
            mark_searched(slot);  // chunk 0 begins at the stream's start
            if (!(fast.span && decode_known(decoder, fast, slot)))
                slot.result = decoder.decode(slot.input.get(), got, 0, stop, buffers(slot));
            slot.found = slot.result.outcome != ChunkOutcome::Failed;
        } else if (!fast.span) {
            slot.found = decoder.find_start(slot.input.get(), got, 0, stop, stop, buffers(slot),
                                            slot.result, &stop_flag_);
            mark_searched(slot);
        } else {
            // A start is taken once two blocks decode from it; the rest in 16-bit symbols until
            // either the output needs no marker or the window before the start becomes known,
            // then on the fast engine.
            DecodeLimits limits;
            limits.until_window = true;
            limits.max_blocks = 2;
            slot.found = decoder.find_start(slot.input.get(), got, 0, stop, stop, buffers(slot),
                                            slot.result, &stop_flag_, limits);
            mark_searched(slot);
            if (slot.found) finish_chunk(decoder, fast, slot);
        }
        if (slot.found && slot.result.narrow_size > 0)
            slot.tail_crc = crc32_update(0, slot.narrow_bytes(), slot.result.narrow_size);
    }

    void finish_chunk(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
        const std::uint64_t stop = std::uint64_t{slot.span} * 8;
        ChunkResult& result = slot.result;
        if (result.outcome == ChunkOutcome::Paused) {
            DecodeLimits limits;
            limits.until_window = true;
            limits.known = &slot.window_known;
            decoder.resume(slot.input.get(), slot.input_size, stop, buffers(slot), result, limits);
        }
        if (result.outcome == ChunkOutcome::Known) {
            // The window's bytes: the last 32 KiB of symbols, resolved with the window before.
            const std::size_t wide = result.wide_size;
            const std::size_t from = wide >= kMarkerWindow ? wide - kMarkerWindow : 0;
            unsigned char* window = slot.narrow_window();
            const std::size_t before = kMarkerWindow - (wide - from);
            std::memcpy(window, slot.window_before.data() + kDeflateWindow - before, before);
            resolve_markers(slot.wide_symbols() + kMarkerWindow + from, wide - from,
                            slot.window_before.data(), kDeflateWindow, window + before);
            result.outcome = ChunkOutcome::Windowed;
        }
        if (result.outcome == ChunkOutcome::Windowed && !decode_rest(decoder, fast, slot))
            decoder.resume(slot.input.get(), slot.input_size, stop, buffers(slot), result);
        // Damage after the blocks that made the start plausible: the chunk ends before it, and
        // the decoding in order meets it there.
        if (result.outcome == ChunkOutcome::Failed && result.blocks > 0)
            result.outcome = ChunkOutcome::Short;
        slot.found = result.outcome != ChunkOutcome::Failed;
    }

    void mark_searched(Slot& slot) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.searched = true;
            slot.searched_found = slot.found;
            slot.searched_start = slot.start_bit();
            pass_window(slot);
        }
        changed_.notify_all();
    }

    // Where the chunk after `slot` begins, relative to slot's input: the block start its search
    // found, or (while no worker has searched it) the first one this worker's search finds in
    // the same place. The input's end when there is none in it (the stream may end before).
    std::uint64_t next_start(DeflateChunkDecoder& decoder, Fast& fast, const Slot& slot) {
        const std::uint64_t stop = std::uint64_t{slot.span} * 8;
        const std::uint64_t input_bits = std::uint64_t{slot.input_size} * 8;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            Slot* next = nullptr;
            // A search under way ends soon and waits for nothing: worth waiting for.
            changed_.wait(lock, [&] {
                next = slot_of(slot.index + 1);
                return stopping_ || !next || next->searched || next->state != SlotState::Working;
            });
            if (stopping_) return 0;
            if (next && next->searched) {
                if (!next->searched_found) return input_bits;
                const std::uint64_t bit = next->searched_start - slot.range_start * 8;
                return bit >= stop && bit < input_bits ? bit : input_bits;
            }
        }
        ChunkResult probe;
        const ChunkBuffers scratch{fast.wide_symbols(), kScratchCap, fast.narrow.get(),
                                   kScratchCap};
        DecodeLimits limits;  // as the next chunk's own search
        limits.until_window = true;
        limits.max_blocks = 2;
        if (!decoder.find_start(slot.input.get(), slot.input_size, stop, input_bits, input_bits,
                                scratch, probe, &stop_flag_, limits))
            return input_bits;
        return probe.start_bit;
    }

    // Chunk 0, whose window is the history: all of it on the fast engine, to where the next
    // chunk begins. false when that did not reach it (the caller decodes as without it).
    bool decode_known(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
        const std::uint64_t to = next_start(decoder, fast, slot);
        slot.result = ChunkResult{};  // no wide part: the narrow one starts the buffer
        const SpanResult span =
            fast.span->decode(slot.input.get(), slot.input_size, 0, to, history_.data(),
                              history_.size(), slot.narrow_bytes(), params_.narrow_cap);
        if (span.outcome == SpanOutcome::Refused) return false;
        slot.result.outcome =
            span.outcome == SpanOutcome::Final ? ChunkOutcome::Final : ChunkOutcome::Reached;
        slot.result.end_bit = span.end_bit;
        slot.result.narrow_size = span.made;
        slot.result.blocks = 1;
        slot.fast = true;
        return true;
    }

    // A chunk whose output no longer needs the window before it: the rest on the fast engine,
    // from that block boundary to where the next chunk begins, with the last 32 KiB as its
    // window. false when that did not reach it.
    bool decode_rest(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
        const std::uint64_t from = slot.result.end_bit;
        const std::uint64_t to = next_start(decoder, fast, slot);
        if (to <= from) return false;
        const SpanResult span =
            fast.span->decode(slot.input.get(), slot.input_size, from, to, slot.narrow_window(),
                              kMarkerWindow, slot.narrow_bytes(), params_.narrow_cap);
        if (span.outcome == SpanOutcome::Refused) return false;
        slot.result.outcome =
            span.outcome == SpanOutcome::Final ? ChunkOutcome::Final : ChunkOutcome::Reached;
        slot.result.end_bit = span.end_bit;
        slot.result.narrow_size = span.made;
        ++slot.result.blocks;
        slot.fast = true;
        return true;
    }

    // ---- the coordinator ------------------------------------------------------------------

    enum class Step { Go, End, Stop };

    // The chunk that may begin at the proven position, once decoded (waiting for a slot to come
    // free and for its worker); nullptr when the stream has no more chunks or on stopping.
    Slot* next_done(std::unique_lock<std::mutex>& lock) {
        Slot* slot = nullptr;
        changed_.wait(lock, [&] {
            queue_chunks();
            changed_.notify_all();
            slot = slot_of(next_);
            return stopping_ || (slot && slot->state == SlotState::Done) ||
                   (!slot && next_start_ >= stream_bytes_);
        });
        return stopping_ ? nullptr : slot;
    }

    void coordinate() {
        std::uint64_t p = 0;
        Step step = Step::Go;
        while (step == Step::Go) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                slot = next_done(lock);
                if (stopping_) return;
            }
            if (slot && slot->read_failed) {
                // The file could not be read: that is the run's end, as it is the one thread's.
                finish(Z_STREAM_ERROR, p / 8);
                return;
            }
            if (slot && slot->found && slot->start_bit() == p) {
                step = use_chunk(*slot, p);
                continue;
            }
            if (slot && (!slot->found || slot->start_bit() < p)) {
                if (redo(*slot, p)) {
                    step = use_chunk(*slot, p);
                    continue;
                }
                drop(*slot, true);
                continue;
            }
            step = run_zlib(p);
        }
    }

    // The next chunk did not begin at the proven position p, which lies inside its input: it is
    // decoded again on the fast engine from p with the true window, to where the chunk after it
    // begins. false when there is no fast engine, that chunk's start is not in this one's input,
    // or the decoding did not reach it (the caller goes on as without this).
    bool redo(Slot& slot, std::uint64_t p) {
        if (!span_ || slot.input_size == 0) return false;
        const std::uint64_t base = slot.range_start * 8;
        const std::uint64_t input_bits = std::uint64_t{slot.input_size} * 8;
        if (p < base || p >= base + input_bits) return false;
        std::uint64_t to = input_bits;  // the stream may end in this input
        {
            std::unique_lock<std::mutex> lock(mutex_);
            Slot* next = nullptr;
            changed_.wait(lock, [&] {
                queue_chunks();
                changed_.notify_all();  // a chunk just queued wakes a worker
                next = slot_of(slot.index + 1);
                return stopping_ || !next || next->searched;
            });
            if (stopping_) return false;
            if (next && next->searched_found && next->searched_start > p &&
                next->searched_start < base + input_bits)
                to = next->searched_start - base;
        }
        slot.result = ChunkResult{};  // no wide part: the narrow one starts the buffer
        const SpanResult span =
            span_->decode(slot.input.get(), slot.input_size, p - base, to, window_.data(),
                          window_.size(), slot.narrow_bytes(), params_.narrow_cap);
        if (span.outcome == SpanOutcome::Refused) return false;
        slot.result.outcome =
            span.outcome == SpanOutcome::Final ? ChunkOutcome::Final : ChunkOutcome::Reached;
        slot.result.start_bit = p - base;
        slot.result.end_bit = span.end_bit;
        slot.result.narrow_size = span.made;
        slot.result.blocks = 1;
        slot.found = true;
        slot.fast = true;
        slot.tail_crc = crc32_update(0, slot.narrow_bytes(), span.made);
        std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.redone;
        return true;
    }

    // Drops the next chunk: it cannot begin at the proven position.
    void drop(Slot& slot, bool refused) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refused && slot.found) ++stats_.refused;
        slot.state = SlotState::Free;
        ++next_;
        queue_chunks();
        changed_.notify_all();
    }

    void publish(const Published& item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            published_.push_back(item);
        }
        changed_.notify_all();
    }

    void finish(std::int32_t status, std::uint64_t used) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            status_ = status;
            used_ = used;
            done_ = true;
        }
        changed_.notify_all();
    }

    // The chunk begins at the proven position: it is handed out once a worker has replaced its
    // markers. Its last 32 KiB, the window of the next chunk, are resolved here at once.
    Step use_chunk(Slot& slot, std::uint64_t& p) {
        const std::size_t wide = slot.result.wide_size;
        const std::size_t narrow = slot.result.narrow_size;
        SlotState state = SlotState::Resolve;
        if (window_.size() < kDeflateWindow) {
            // Near the stream's start a marker may name a byte before it: resolved here, where
            // such a reference (damage) sends the stretch to zlib, which reports it.
            if (!resolve_markers(slot.wide_symbols() + kMarkerWindow, wide, window_.data(),
                                 window_.size(), slot.wide_bytes())) {
                drop(slot, false);
                return run_zlib(p);
            }
            slot.wide_crc = crc32_update(0, slot.wide_bytes(), wide);
            window_.append(slot.wide_bytes(), wide);
            state = SlotState::Ready;
        } else {
            std::memcpy(slot.window_before.data(), window_.data(), kDeflateWindow);
            const std::size_t last = std::min(wide, kDeflateWindow);
            unsigned char tail[kDeflateWindow];
            resolve_markers(slot.wide_symbols() + kMarkerWindow + wide - last, last, window_.data(),
                            kDeflateWindow, tail);
            window_.append(tail, last);
        }
        window_.append(slot.narrow_bytes(), narrow);
        const std::uint64_t used = (slot.end_bit() + 7) / 8;
        const bool final = slot.result.outcome == ChunkOutcome::Final;
        p = slot.end_bit();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++stats_.used;
            if (slot.fast) ++stats_.fast;
            ++next_;
            made_ += wide + narrow;
            took_ += (slot.end_bit() - slot.start_bit()) / 8;
            slot.pending = (wide > 0) + (narrow > 0);
            slot.state = slot.pending > 0 ? state : SlotState::Free;
            if (wide > 0) published_.push_back({{}, &slot, -1, false});
            if (narrow > 0) published_.push_back({{}, &slot, -1, true});
            queue_chunks();
            tell_window(p);
        }
        changed_.notify_all();
        if (final) {
            finish(Z_STREAM_END, used);
            return Step::End;
        }
        return Step::Go;
    }

    // The chunk after the proven position p, still decoding from a start found exactly there,
    // is given the window before it: its worker goes on with the fast engine at its next block
    // boundary. Called with mutex_ held.
    void tell_window(std::uint64_t p) {
        proven_ = window_.size() == kDeflateWindow;
        if (!proven_) return;
        proven_bit_ = p;
        std::memcpy(proven_window_.data(), window_.data(), kDeflateWindow);
        if (Slot* next = slot_of(next_)) pass_window(*next);
    }

    // Gives a chunk still decoding the window before it, when it began at the proven position.
    // Called with mutex_ held.
    void pass_window(Slot& slot) {
        if (!proven_ || slot.index != next_ || slot.state != SlotState::Working || !slot.searched ||
            !slot.searched_found || slot.searched_start != proven_bit_ || slot.window_known.load())
            return;
        std::memcpy(slot.window_before.data(), proven_window_.data(), kDeflateWindow);
        slot.window_known.store(true, std::memory_order_release);
    }

    // A free buffer for zlib's output, waiting for the reader to release one.
    int take_zbuffer() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !free_zbuffers_.empty(); });
        if (stopping_) return -1;
        const int index = free_zbuffers_.back();
        free_zbuffers_.pop_back();
        return index;
    }

    // Whether the chunk after the proven position can still begin at `bit` or later; it is
    // dropped when it began before. Sets `match` when it begins exactly there.
    bool check_boundary(std::uint64_t bit, bool& match) {
        match = false;
        while (true) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // A chunk cannot begin before its range: no need to wait for it yet.
                const Slot* queued = slot_of(next_);
                if (bit < (queued ? queued->range_start : next_start_) * 8) return true;
                slot = next_done(lock);
                if (stopping_) return false;
                if (!slot) return true;  // no chunk left: zlib goes on to the end
            }
            if (slot->found && slot->start_bit() == bit) {
                match = true;
                return true;
            }
            if (slot->found && slot->start_bit() > bit) return true;
            drop(*slot, true);
        }
    }

    // zlib decodes from the proven position until a chunk begins at a block boundary it reaches.
    Step run_zlib(std::uint64_t& p) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++stats_.sequential;
        }
        z_stream strm{};
        if (inflateInit2(&strm, -15) != Z_OK) return fail(Z_MEM_ERROR, p / 8);
        struct End {
            z_stream* s;
            ~End() { inflateEnd(s); }
        } end{&strm};
        if (window_.size() > 0 &&
            inflateSetDictionary(&strm, window_.data(), static_cast<uInt>(window_.size())) != Z_OK)
            return fail(Z_MEM_ERROR, p / 8);
        std::uint64_t next_byte = p / 8;  // of the stream: where the next read starts
        const unsigned skip = static_cast<unsigned>(p % 8);
        std::size_t got = 0;
        if (skip > 0) {
            unsigned char first = 0;
            if (!read_at(next_byte, &first, 1, got)) {
                finish(Z_STREAM_ERROR, p / 8);
                return Step::End;
            }
            if (got == 1) {
                inflatePrime(&strm, static_cast<int>(8 - skip), first >> skip);
                ++next_byte;
            }
        }
        bool eof = false;
        int buffer = -1;
        std::size_t filled = 0;
        const auto flush = [&](std::uint64_t used) {
            if (buffer < 0) return;
            if (filled > 0) {
                publish(
                    {{zbuffers_[buffer].get(), filled, used, false, 0, false}, nullptr, buffer});
            } else {
                std::lock_guard<std::mutex> lock(mutex_);
                free_zbuffers_.push_back(buffer);
            }
            buffer = -1;
            filled = 0;
        };
        while (true) {
            if (buffer < 0) {
                buffer = take_zbuffer();
                if (buffer < 0) return Step::Stop;
            }
            if (strm.avail_in == 0 && !eof) {
                if (!read_at(next_byte, zinput_.data(), kZRead, got)) {
                    flush(next_byte);
                    finish(Z_STREAM_ERROR, next_byte);
                    return Step::End;
                }
                eof = got == 0;
                next_byte += got;
                strm.next_in = zinput_.data();
                strm.avail_in = static_cast<uInt>(got);
            }
            unsigned char* out = zbuffers_[buffer].get();
            strm.next_out = out + filled;
            strm.avail_out = static_cast<uInt>(kZBufferSize - filled);
            const int ret = inflate(&strm, Z_BLOCK);
            const std::size_t made = kZBufferSize - filled - strm.avail_out;
            window_.append(out + filled, made);
            filled += made;
            const std::uint64_t taken = next_byte - strm.avail_in;
            if (ret == Z_STREAM_END) {
                flush(taken);
                finish(Z_STREAM_END, taken);
                return Step::End;
            }
            if (ret != Z_OK) {
                // Damage, or the file ends inside the stream: the reader settles it with zlib
                // from the start; what this stretch made after the last hand-out is dropped.
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    free_zbuffers_.push_back(buffer);
                }
                const std::int32_t status = ret == Z_BUF_ERROR   ? Z_BUF_ERROR
                                            : ret == Z_MEM_ERROR ? Z_MEM_ERROR
                                                                 : Z_DATA_ERROR;
                return fail(status, taken);
            }
            if (filled == kZBufferSize) flush(taken);
            if (strm.data_type & kDataTypeBetweenBlocks) {
                const std::uint64_t bit =
                    taken * 8 - static_cast<unsigned>(strm.data_type & kDataTypeBits);
                if (bit > p) {
                    bool match = false;
                    if (!check_boundary(bit, match)) return Step::Stop;
                    if (match) {
                        flush(taken);
                        p = bit;
                        {
                            std::lock_guard<std::mutex> lock(mutex_);
                            tell_window(p);
                        }
                        return Step::Go;
                    }
                }
            }
        }
    }

    // Whatever else went wrong here (damage, a cut, no memory; a failed read ends the run as
    // one), the reader's own sequential path settles it from the stream's start: it hands the
    // failure to zlib as it does the fast engine's (Z_BUF_ERROR and Z_DATA_ERROR both do), so the
    // status and the kept part are the sequential reader's, never this object's.
    Step fail(std::int32_t status, std::uint64_t used) {
        finish(status == Z_BUF_ERROR ? Z_BUF_ERROR : Z_DATA_ERROR, used);
        return Step::End;
    }

    platform::File& file_;
    const std::uint64_t offset_;
    const ChunkedParams params_;
    std::uint64_t stream_bytes_ = 0;
    std::mutex file_mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<platform::LargeMemory> zbuffers_;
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
    ChunkedStats stats_;
};

}  // namespace

std::unique_ptr<ChunkedAhead> ChunkedAhead::start(platform::File& file, std::uint64_t offset,
                                                  const unsigned char* history, std::size_t size,
                                                  const ChunkedParams& params) {
    if (params.workers < 1 || params.span < 1024) return nullptr;
    std::unique_ptr<Chunked> chunked(new (std::nothrow) Chunked(file, offset, params));
    if (!chunked || !chunked->launch(history, size)) return nullptr;
    return chunked;
}

namespace {
std::atomic<unsigned> forced_workers{0};
std::atomic<std::size_t> forced_span{0};
std::atomic<std::uint64_t> forced_starts{0};
}  // namespace

ForceChunkedForTests::ForceChunkedForTests(unsigned workers, std::size_t span) {
    forced_starts = 0;
    forced_span = span;
    forced_workers = workers;
}
ForceChunkedForTests::~ForceChunkedForTests() {
    forced_workers = 0;
}
std::uint64_t ForceChunkedForTests::started() const {
    return forced_starts;
}
bool chunked_forced_for_tests(unsigned& workers, std::size_t& span) {
    workers = forced_workers;
    span = forced_span;
    return workers > 0;
}
void count_forced_chunked_start() {
    ++forced_starts;
}

std::uint64_t stream_chunks_used(PGzipRec handle) {
    return handle && handle->Mode == 0 ? read_record(*handle).stream_chunks_used : 0;
}

}  // namespace gzip::detail
