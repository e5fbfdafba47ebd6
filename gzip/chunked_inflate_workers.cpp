// The workers' side of the chunked decoder (chunked_inflate_run.hpp): taking chunks in order,
// finding each one's start and decoding it (on the fast engine wherever its window is known), and
// replacing the markers of chunks the coordinator has proven.
#include "gzip/chunked_inflate_run.hpp"

#include "gzip/gzip_internal.hpp"
#include "platform/thread_priority.hpp"

namespace gzip::detail::chunked {

void Chunked::work() {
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
            // Resolving comes first: the reader waits for it. A stream kept on one thread needs
            // one worker at most, and only until the first chunk is used (it may still wait for
            // its markers): the others end at once, and that one then, rather than wake at every
            // block handed out while the coordinator decodes alone.
            const auto surplus = [&] { return one_thread_ && (workers_left_ > 1 || next_ > 0); };
            changed_.wait(lock, [&] {
                return stopping_ || first_in(SlotState::Resolve) || first_in(SlotState::Queued) ||
                       surplus();
            });
            if (stopping_) return;
            if (!first_in(SlotState::Resolve) && !first_in(SlotState::Queued)) {
                --workers_left_;
                return;
            }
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

Slot* Chunked::first_in(SlotState state) {
    Slot* best = nullptr;
    for (auto& slot : slots_)
        if (slot->state == state && (!best || slot->index < best->index)) best = slot.get();
    return best;
}

// A proven chunk with the window before it full: every marker names a byte of it.
void Chunked::resolve(Slot& slot) {
    const std::size_t wide = slot.result.wide_size;
    resolve_markers(slot.wide_symbols() + kMarkerWindow, wide, slot.window_before.data(),
                    kDeflateWindow, slot.wide_bytes());
    slot.wide_crc = crc32_update(0, slot.wide_bytes(), wide);
}

void Chunked::decode(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
    slot.found = false;
    slot.fast = false;
    std::size_t got = 0;
    const bool read = read_at(slot.range_start, slot.input.get(), slot.span + params_.tail, got);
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
        // While held, no other chunk searches where this one is to end, and the reader waits for
        // it: its own decoder ends it at the first block boundary past its range, at once,
        // rather than searching there first for the fast engine's stop.
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held = held_;
        }
        if (!(fast.span && !held && decode_known(decoder, fast, slot)))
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

void Chunked::finish_chunk(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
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

void Chunked::mark_searched(Slot& slot) {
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
std::uint64_t Chunked::next_start(DeflateChunkDecoder& decoder, Fast& fast, const Slot& slot) {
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
    const ChunkBuffers scratch{fast.wide_symbols(), kScratchCap, fast.narrow.get(), kScratchCap};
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
bool Chunked::decode_known(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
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
bool Chunked::decode_rest(DeflateChunkDecoder& decoder, Fast& fast, Slot& slot) {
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

}  // namespace gzip::detail::chunked
