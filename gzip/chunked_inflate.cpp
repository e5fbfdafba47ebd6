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
//   Held (ChunkedParams::held, as the reader starts every run): only chunk 0 is decoded, by its
//   own decoder to its first block boundary past its range (no search for the next start, which
//   no other chunk makes yet), until the reader's next read, or until it has taken all of chunk
//   0. A caller that finds a tarball in the first bytes asks meanwhile to keep the stream on one
//   thread: the coordinator then decodes the rest in order on the fast engine (zlib without one)
//   into its output buffers, as the reader's one-thread path does, and all workers but one end.
//
// Memory: at most max_slots chunks (twice the workers, at most 12) are in flight, each with
// span + tail bytes of input and one buffer for 2 * wide_cap bytes of 16-bit output (resolved in
// place) followed by 32 KiB + narrow_cap bytes of output, plus kZBuffers output buffers of zlib's
// 1 MiB in one block (touched while a held run's first chunk decodes: they are the output of a
// stream kept on one thread) and each worker's 0.8 MiB for its own searches. With the defaults
// that is 14.5 MiB a chunk and at most 178 MiB whatever the core count, of which only what a
// chunk really holds is touched (fresh memory is costly: the kernel clears it): its range is
// sized by the compression ratio seen so far for about kChunkOutput of output, and the byte part
// follows the symbols it has, so a chunk touches its input and twice its output at most (115-127
// MiB measured on 8 and 15 cores with 6 workers). A chunk whose output would pass its space stops
// at its last block boundary before, so data that compresses far better than what came before
// costs speed (zlib decodes the rest of that range), never memory.
//
// Threads: workers read their chunk's bytes under the file's mutex and decode; the coordinator
// reads under the same mutex where zlib decodes; the reader's thread takes published blocks in
// order and releases them, which frees their chunk or buffer. One mutex guards the slots, the
// queue of published blocks and the outcome. The destructor stops and joins every thread; a
// worker finishes the chunk it is on (its search looks at the stop flag).
#include "gzip/chunked_inflate.hpp"

#include <new>

#include "gzip/chunked_inflate_run.hpp"
#include "gzip/gzip_internal.hpp"
#include "platform/file.hpp"

namespace gzip::detail {

namespace chunked {

namespace {
// A chunk's output, aimed at: large enough that the search for its start (a fraction of a block)
// is small beside its decoding, small enough that the buffers a chunk touches stay few (fresh
// memory costs the kernel's page clearing, measured at a fifth of the workers' time with chunks
// three times as large).
constexpr std::size_t kChunkOutput = std::size_t{5} << 19;
constexpr double kChunkOutputShare = 0.6;
constexpr std::size_t kMinSpan = 8 << 10;
}  // namespace

Chunked::~Chunked() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_flag_.store(true);
    changed_.notify_all();
    if (coordinator_.joinable()) coordinator_.join();
    for (std::thread& worker : workers_) worker.join();
}

bool Chunked::launch(const unsigned char* history, std::size_t size) {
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
            slot->out =
                platform::allocate_large(shared_buffer_size(params_.wide_cap, params_.narrow_cap));
            if (!slot->input || !slot->out) return false;
            slot->window_before.resize(kDeflateWindow);
            slots_.push_back(std::move(slot));
        }
        // One block for all of them: each alone would take a huge page of its own, twice its
        // size, and fresh pages cost the kernel's clearing.
        zmemory_ = platform::allocate_large(kZBuffers * kZBufferSize);
        if (!zmemory_) return false;
        for (std::size_t i = 0; i < kZBuffers; ++i) free_zbuffers_.push_back(static_cast<int>(i));
        zinput_.resize(kZRead + 1);
        span_ = SpanDecoder::create();
        held_ = params_.held;
        workers_left_ = params_.workers;
        queue_chunks();
        for (unsigned i = 0; i < params_.workers; ++i) workers_.emplace_back([this] { work(); });
        coordinator_ = std::thread([this] { coordinate(); });
    } catch (...) {
        return false;  // the destructor joins what started
    }
    return true;
}

const AheadBlock* Chunked::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        if (published_.empty()) {
            // The reader has taken all of the first chunk and wants more: the hold ends here.
            if (held_ && next_ > 0 && !done_) {
                held_ = false;
                queue_chunks();
                changed_.notify_all();
            }
            return done_;
        }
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

void Chunked::go() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!held_) return;
        held_ = false;
        queue_chunks();
    }
    changed_.notify_all();
}

bool Chunked::keep_on_one_thread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!held_) return false;
        held_ = false;
        one_thread_ = true;
        stats_.one_thread = true;
    }
    changed_.notify_all();
    return true;
}

void Chunked::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Published front = published_.front();
        published_.pop_front();
        if (front.slot && --front.slot->pending == 0) front.slot->state = SlotState::Free;
        if (front.zbuffer >= 0) free_zbuffers_.push_back(front.zbuffer);
    }
    changed_.notify_all();
}

ChunkBuffers Chunked::buffers(Slot& slot) const {
    return {slot.wide_symbols(), params_.wide_cap, nullptr, params_.narrow_cap, true};
}

// A chunk's range: as many compressed bytes as make about kChunkOutput (at most
// kChunkOutputShare of its output space) at the compression ratio seen so far (an eighth of
// the most before any is known),
// so that chunks of text and of zeros alike end at their range's end, not at a full buffer.
std::size_t Chunked::next_span() const {
    std::size_t span = params_.span / 8;
    if (took_ > 0 && made_ > 0) {
        const double ratio = static_cast<double>(made_) / static_cast<double>(took_);
        const std::size_t room = std::min(
            kChunkOutput, static_cast<std::size_t>(
                              static_cast<double>(std::min(params_.wide_cap, params_.narrow_cap)) *
                              kChunkOutputShare));
        span = static_cast<std::size_t>(static_cast<double>(room) / std::max(ratio, 1.0));
    }
    return std::clamp(span, std::min(kMinSpan, params_.span), params_.span);
}

// Gives free slots the next chunks of the stream. Called with mutex_ held or before threads.
void Chunked::queue_chunks() {
    for (auto& slot : slots_) {
        if ((held_ || one_thread_) && issued_ > 0) return;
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

Slot* Chunked::slot_of(std::uint64_t index) {
    for (auto& slot : slots_)
        if (slot->index == index && slot->state != SlotState::Free) return slot.get();
    return nullptr;
}

bool Chunked::read_at(std::uint64_t at, unsigned char* to, std::size_t count, std::size_t& got) {
    std::lock_guard<std::mutex> lock(file_mutex_);
    got = 0;
    if (platform::seek(file_, static_cast<std::int64_t>(offset_ + at), platform::Origin::Begin) < 0)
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

}  // namespace chunked

std::unique_ptr<ChunkedAhead> ChunkedAhead::start(platform::File& file, std::uint64_t offset,
                                                  const unsigned char* history, std::size_t size,
                                                  const ChunkedParams& params) {
    if (params.workers < 1 || params.span < 1024) return nullptr;
    std::unique_ptr<chunked::Chunked> chunked(new (std::nothrow)
                                                  chunked::Chunked(file, offset, params));
    if (!chunked || !chunked->launch(history, size)) return nullptr;
    return chunked;
}

namespace {
std::atomic<unsigned> forced_workers{0};
std::atomic<std::size_t> forced_span{0};
std::atomic<std::uint64_t> forced_starts{0};
std::atomic<std::uint64_t> forced_kept{0};
}  // namespace

ForceChunkedForTests::ForceChunkedForTests(unsigned workers, std::size_t span) {
    forced_starts = 0;
    forced_kept = 0;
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
std::uint64_t ForceChunkedForTests::kept() const {
    return forced_kept;
}
void count_forced_chunked_kept() {
    if (forced_workers > 0) ++forced_kept;
}

std::uint64_t stream_chunks_used(PGzipRec handle) {
    return handle && handle->Mode == 0 ? read_record(*handle).stream_chunks_used : 0;
}

}  // namespace gzip::detail
