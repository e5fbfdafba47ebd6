// The coordinator's side of the chunked decoder (chunked_inflate_run.hpp): it holds the proven
// position and the window before it, uses a chunk only when it begins exactly there, decodes in
// order with zlib (or again on the fast engine) where none does, and publishes the blocks the
// reader hands out.
#include "gzip/chunked_inflate_run.hpp"

#include "gzip/gzip_internal.hpp"

namespace gzip::detail::chunked {

namespace {
// inflate's data_type: bits waiting in its bit buffer, and the flag for standing between blocks.
constexpr int kDataTypeBits = 63;
constexpr int kDataTypeBetweenBlocks = 128;
}  // namespace

// The chunk that may begin at the proven position, once decoded (waiting for a slot to come
// free and for its worker); nullptr when the stream has no more chunks or on stopping.
Slot* Chunked::next_done(std::unique_lock<std::mutex>& lock) {
    Slot* slot = nullptr;
    changed_.wait(lock, [&] {
        queue_chunks();
        changed_.notify_all();
        slot = slot_of(next_);
        return stopping_ || (slot && slot->state == SlotState::Done) ||
               (!slot && (next_start_ >= stream_bytes_ || one_thread_));
    });
    return stopping_ ? nullptr : slot;
}

void Chunked::coordinate() {
    // While the first chunk decodes this thread only waits: a held stream may yet be kept on
    // it, and its output buffers' fresh pages (the kernel clears each huge page at the first
    // touch, milliseconds in a virtual machine) are taken now rather than on its way.
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held = held_;
    }
    if (held) touch_zbuffers();
    std::uint64_t p = 0;
    Step step = Step::Go;
    while (step == Step::Go) {
        Slot* slot = nullptr;
        bool in_order = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            slot = next_done(lock);
            if (stopping_) return;
            in_order = !slot && one_thread_;
        }
        if (in_order) {
            step = run_in_order(p);
            continue;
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
bool Chunked::redo(Slot& slot, std::uint64_t p) {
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
void Chunked::drop(Slot& slot, bool refused) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refused && slot.found) ++stats_.refused;
    slot.state = SlotState::Free;
    ++next_;
    queue_chunks();
    changed_.notify_all();
}

void Chunked::publish(const Published& item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        published_.push_back(item);
    }
    changed_.notify_all();
}

void Chunked::finish(std::int32_t status, std::uint64_t used) {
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
Chunked::Step Chunked::use_chunk(Slot& slot, std::uint64_t& p) {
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
void Chunked::tell_window(std::uint64_t p) {
    proven_ = window_.size() == kDeflateWindow;
    if (!proven_) return;
    proven_bit_ = p;
    std::memcpy(proven_window_.data(), window_.data(), kDeflateWindow);
    if (Slot* next = slot_of(next_)) pass_window(*next);
}

// Gives a chunk still decoding the window before it, when it began at the proven position.
// Called with mutex_ held.
void Chunked::pass_window(Slot& slot) {
    if (!proven_ || slot.index != next_ || slot.state != SlotState::Working || !slot.searched ||
        !slot.searched_found || slot.searched_start != proven_bit_ || slot.window_known.load())
        return;
    std::memcpy(slot.window_before.data(), proven_window_.data(), kDeflateWindow);
    slot.window_known.store(true, std::memory_order_release);
}

// Writes a byte on every page of the output buffers (nothing is in them yet), so that the
// kernel maps them now.
void Chunked::touch_zbuffers() {
    constexpr std::size_t kPage = 4096;
    volatile unsigned char* memory = zmemory_.get();
    for (std::size_t at = 0; at < kZBuffers * kZBufferSize; at += kPage) memory[at] = 0;
}

// A free buffer for zlib's output, waiting for the reader to release one.
int Chunked::take_zbuffer() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || !free_zbuffers_.empty(); });
    if (stopping_) return -1;
    const int index = free_zbuffers_.back();
    free_zbuffers_.pop_back();
    return index;
}

// Whether the chunk after the proven position can still begin at `bit` or later; it is
// dropped when it began before. Sets `match` when it begins exactly there.
bool Chunked::check_boundary(std::uint64_t bit, bool& match) {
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
Chunked::Step Chunked::run_zlib(std::uint64_t& p) {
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
            publish({{zbuffer(buffer), filled, used, false, 0, false}, nullptr, buffer});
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
        unsigned char* out = zbuffer(buffer);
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

// The stream kept on one thread: decoded in order from the proven position p to its end, on the
// fast engine where there is one (as the reader's own one-thread path), else on zlib. As there,
// a block's CRC-32 is taken here when every buffer is full (this thread would only wait), else by
// the reader's thread as it copies the block (its caller, writing small files, is the slower).
Chunked::Step Chunked::run_in_order(std::uint64_t& p) {
    if (!span_) return run_zlib(p);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stats_.sequential;
    }
    std::uint64_t next_byte = p / 8;  // of the stream: where the next read starts
    const unsigned skip = static_cast<unsigned>(p % 8);
    unsigned char first = 0;
    std::size_t got = 0;
    if (skip > 0) {
        if (!read_at(next_byte, &first, 1, got)) {
            finish(Z_STREAM_ERROR, p / 8);
            return Step::End;
        }
        if (got == 0) return fail(Z_BUF_ERROR, p / 8);
        ++next_byte;
    }
    span_->begin(window_.data(), window_.size(), first, skip);
    const unsigned char* in = zinput_.data();
    std::size_t in_size = 0;
    bool eof = false;
    int buffer = -1;
    std::size_t filled = 0;
    while (true) {
        if (buffer < 0) {
            buffer = take_zbuffer();
            if (buffer < 0) return Step::Stop;
        }
        if (in_size == 0 && !eof) {
            if (!read_at(next_byte, zinput_.data(), kZRead, got)) {
                if (filled > 0)
                    publish(
                        {{zbuffer(buffer), filled, next_byte, false, 0, false}, nullptr, buffer});
                finish(Z_STREAM_ERROR, next_byte);
                return Step::End;
            }
            eof = got == 0;
            next_byte += got;
            in = zinput_.data();
            in_size = got;
        }
        const SpanStep step =
            span_->decode_on(in, in_size, zbuffer(buffer) + filled, kZBufferSize - filled);
        filled += step.made;
        const std::uint64_t taken = next_byte - in_size;
        if (step.outcome == SpanStepOutcome::Failed ||
            (eof && in_size == 0 && step.made == 0 && step.outcome != SpanStepOutcome::Final)) {
            // Damage, or the file ends inside the stream: settled by the reader as in run_zlib.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                free_zbuffers_.push_back(buffer);
            }
            return fail(step.outcome == SpanStepOutcome::Failed ? Z_DATA_ERROR : Z_BUF_ERROR,
                        taken);
        }
        if (step.outcome == SpanStepOutcome::Final) {
            const std::uint64_t end = (taken * 8 - step.held_bits + 7) / 8;
            if (filled > 0) {
                publish({{zbuffer(buffer), filled, end, false, 0, false}, nullptr, buffer});
            } else {
                std::lock_guard<std::mutex> lock(mutex_);
                free_zbuffers_.push_back(buffer);
            }
            finish(Z_STREAM_END, end);
            return Step::End;
        }
        if (filled == kZBufferSize) {
            bool ahead = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ahead = free_zbuffers_.empty();
            }
            const unsigned char* out = zbuffer(buffer);
            const std::uint32_t crc = ahead ? crc32_update(0, out, filled) : 0;
            publish({{out, filled, taken, ahead, crc, false}, nullptr, buffer});
            buffer = -1;
            filled = 0;
        }
    }
}

// Whatever else went wrong here (damage, a cut, no memory; a failed read ends the run as
// one), the reader's own sequential path settles it from the stream's start: it hands the
// failure to zlib as it does the fast engine's (Z_BUF_ERROR and Z_DATA_ERROR both do), so the
// status and the kept part are the sequential reader's, never this object's.
Chunked::Step Chunked::fail(std::int32_t status, std::uint64_t used) {
    finish(status == Z_BUF_ERROR ? Z_BUF_ERROR : Z_DATA_ERROR, used);
    return Step::End;
}

}  // namespace gzip::detail::chunked
