// Parallel inflate: a gzip file made of independent pieces, decoded on every core.
//
// Design
// ------
// Deflate data can only be decoded from its start, unless a piece of it needs nothing from what
// came before. Two kinds of files are made of such pieces:
//   - Zwingel's own files, and pigz's independent mode (-i): every piece but the last ends with an
//     empty stored block on a byte boundary (bytes 00 00 FF FF) and the next piece refers to
//     nothing before its own start;
//   - files of many members, such as bgzip's or concatenated .gz files: every member starts a new
//     deflate stream, after its header (1F 8B 08 ...).
// Both leave marks in the compressed bytes that can be found without decoding: the four bytes
// 00 00 FF FF end a candidate piece, the three bytes 1F 8B 08 start a candidate member. Either can
// also turn up by chance inside compressed data, so a candidate is only a guess, and a guess is
// used only when it is proven:
//
//   A cutting thread reads the file ahead and cuts it at candidates into chunks (one or more
//   pieces each). A worker decodes each chunk from its start with no history, as a fresh stream
//   (or, at a member candidate, after parsing the header); pieces of members that end inside the
//   chunk are followed through their trailers and the next headers. A chunk is handed out only
//   when (1) the chunk before it ended exactly where it begins: its decoder used every byte up
//   to there and stood between two blocks with no bits left over (for a piece start), or had
//   just passed a member's trailer (for a member start); and (2) the chunk itself decoded without
//   a failure. A decoder started with no history refuses any reference back before its start, so
//   a chunk that decoded is exactly what decoding the file from the beginning gives there. The
//   first chunk starts at a member's first deflate byte, which is proven; by induction so is
//   every chunk handed out.
//
//   Anything else (a false candidate, a chunk that refers back before its start as pigz's
//   default mode does, damaged data, a read failure, the end of the candidates) ends the parallel
//   run at the last proven position, and the reader goes on sequentially from there with the
//   history it kept, exactly as if it had read sequentially all along. So the output, the checks
//   and the statuses are the sequential reader's: trailers are checked by the reader's thread as
//   it hands the bytes out (against CRC-32s the workers took of each stretch between member
//   ends), and every failure is reported by the sequential reader when it gets there. The rest
//   of the file after the last candidate becomes one more chunk, which must end exactly at the
//   file's end after a member's trailer.
//
// Memory is bounded: at most chunk_limit() chunks are cut and not yet handed out (one per worker
// and one more, at least four), each with room for its compressed bytes (under max_scan and one
// read) and chunk_output_cap bytes of output, plus the buffer the next chunk's bytes are read into
// (as large as a chunk's input): 12 MiB of address space per chunk on 2 MiB pages, 54 MiB up to
// three workers, 114 with eight, 198 with fifteen, whatever the file's size. Only what a chunk
// really holds is touched (the whole program, unpacking files of 1 to 2 GB with four workers,
// held 35 to 56 MiB resident). The limit is reached only where it is needed: eight chunks are cut
// ahead at first (fewer where the limit is lower), and one more each time the reader's thread
// has to wait for the workers once as many chunks as are allowed have been handed out (the first
// are always waited for). Eight keep the workers of an 8-core machine busy from the start: with
// four, the reader's thread waited for the workers through the first dozen chunks, each wait
// letting one more in (measured on 8 of 15 EPYC cores, tmpfs, 157 MB of binaries, 20 interleaved
// rounds: a bgzip file 0.78-0.92 -> 0.70-0.83 x the time of `bgzip -d -@8`, a file Zwingel made
// 1.05-1.06 -> 1.03 x `cat` of its output; no change on 2 cores, whose limit is four). Where
// the reader's thread is the limit (it hands every byte out, and its bytes go to the disk),
// chunks decoded further ahead would only wait, each holding fresh memory the system must clear
// first (measured on 15 cores, a 157 MB file Zwingel made: with sixteen chunks at once the
// system time went from 0.06 to 0.15 s and the peak RSS from 48 to 118 MiB, for the same wall
// time). There it settled at four to ten chunks, from four at first, and as many workers as they
// keep busy (4-5 on an EPYC core with ISA-L). Every buffer is allocated once, on huge pages where
// the system has them: faulting fresh 4 KiB pages in took about a tenth of the reader's thread's
// time. A chunk ends at the first candidate past about chunk_output bytes of output (by the
// compression ratio seen so far); one that would pass the cap stops at the last proven piece start
// inside it, and the rest becomes the next chunk. Chunks and their buffers are recycled, so a long
// file allocates no more than a short one.
//
// Threads: the cutter (a thread of the pipeline's own) reads the file and cuts chunks while fewer
// than allowed are in flight, and is the only one to touch the file; the reader's thread hands
// the chunks out in order and gives them back; workers only decode. The reader's thread was the
// limit from about four cores on: with reading and searching the compressed bytes moved off it
// (about a sixth of its time on a bgzip file of binaries), it does little more than write the
// bytes out (measured on 8 of 15 EPYC cores, tmpfs, 157 MB: bgzip files 0.095 -> 0.085 s,
// text 0.098 -> 0.082, no slower on 2 cores). A worker is started when a chunk is queued and
// every worker started is busy, up to the number the parameters allow (one per usable core, at
// most 64; half the cores in the background), so a short file starts few. One mutex guards the
// chunks in file order, the spare ones, the queue and the chunks' states; the destructor stops
// the cutter first (so the file is not read any more once it returns) and then the workers, each
// finishing the chunk it is on.
#include "gzip/parallel_inflate.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "gzip/gzip_format.hpp"
#include "gzip/gzip_internal.hpp"
#include "gzip/inflate_engine.hpp"
#include "gzip/parallel_inflate_chunk.hpp"
#include "gzip/piece_marks.hpp"
#include "platform/cpus.hpp"
#include "platform/large_memory.hpp"
#include "platform/thread_priority.hpp"

namespace gzip::detail {

namespace {

// No more workers than this whatever the machine has: the reader's thread, which every byte
// passes through, is the limit long before.
constexpr unsigned kMaxWorkers = 64;
// When the parameters leave the chunks open: the least limit, which is one per worker and one
// more, since the chunk being handed out keeps its place until it is released; and how many are
// cut ahead at first, up to the limit (see the design above).
constexpr unsigned kLeastChunks = 4;
constexpr unsigned kFirstChunks = 8;
// One stream on many threads: at most this many chunk workers, from 8 usable cores on and where
// the file tells of at most stream_max_ratio (gzip_read.cpp's start_chunked decides); 0 keeps
// every stream on one decoding thread. Binaries decode 1.2-1.8x faster with it on 8 and 15 cores
// (bench/one_stream.sh; on fewer it is not chosen), and a tarball stays on one thread as before:
// the reader holds a stream to its first chunk until the next read, so the tarball layer can
// still keep it there. Six workers is what paid: more lost on a shared machine, where a chunk
// whose worker waits for a core holds every later one.
constexpr unsigned kDefaultStreamWorkers = 6;
constexpr std::size_t kReadBlock = 1 << 18;  // compressed bytes read ahead at once

class Pipeline final : public ParallelInflater {
  public:
    Pipeline(const ParallelParams& params, platform::File& file, std::uint64_t offset)
        : params_(params), file_(file), next_start_(offset), resume_(offset) {}

    ~Pipeline() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        work_ready_.notify_all();
        if (cutter_.joinable()) cutter_.join();  // the file is no longer read from here on
        for (std::thread& worker : workers_) worker.join();
    }

    bool launch() {
        try {
            buffer_ = platform::allocate_large(buffer_capacity_);
            if (!buffer_) return false;
            spare_chunks_.reserve(chunk_limit_ + 1);
            engines_.reserve(params_.workers);
            workers_.reserve(params_.workers);
        } catch (...) {
            return false;
        }
        if (!start_worker()) return false;  // none: the caller reads sequentially
        try {
            cutter_ = std::thread([this] { cut_ahead(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    const ChunkView* next() override {
        if (ended_) return nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        chunk_done_.wait(lock, [&] { return !chunks_.empty() || scan_ended_; });
        if (chunks_.empty()) {
            lock.unlock();
            return finish();
        }
        Chunk& front = *chunks_.front();
        const auto decoded = [&] {
            return front.state != ChunkState::Queued && front.state != ChunkState::Working;
        };
        // Waiting for the workers once the first chunks are through (those are always waited
        // for): more chunks in flight may keep more of them busy.
        if (!decoded() && handed_out_ >= chunks_allowed_ && chunks_allowed_ < chunk_limit_) {
            ++chunks_allowed_;
            room_.notify_one();
        }
        chunk_done_.wait(lock, decoded);
        lock.unlock();
        // The front chunk begins where the last one handed out ended; its kind must match.
        if (front.state == ChunkState::Failed || front.start_kind != resume_kind_) return finish();
        front.view.start_kind = front.start_kind;
        front.view.start = front.start;
        front.view.data_start = front.start + front.header_size;
        front.view.out = front.output.get();
        front.view.out_size = front.out_size;
        front.view.ends = &front.ends;
        front.view.crcs = &front.crcs;
        front.view.end = front.start + front.end.in;
        front.view.end_kind = front.end.kind;
        return &front.view;
    }

    void release() override {
        Chunk* done = nullptr;
        std::unique_ptr<Chunk> spare;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = chunks_.front().get();
            total_in_ += done->end.in;
            total_out_ += done->out_size;
            // A cut chunk keeps its place in file order for the rest of its input, so that no
            // more chunks are cut than allowed meanwhile; only this thread touches it until it
            // is queued again.
            if (done->state != ChunkState::Cut) {
                spare = std::move(chunks_.front());
                chunks_.pop_front();
            }
        }
        resume_ = done->view.end;
        resume_kind_ = done->view.end_kind;
        produced_ = true;
        ++handed_out_;
        if (!spare) {
            // The rest of its input is the next chunk, decoded before any later one.
            done->input_size -= done->end.in;
            std::memmove(done->input.get(), done->input.get() + done->end.in, done->input_size);
            for (std::size_t& piece : done->piece_starts) piece -= std::min(piece, done->end.in);
            done->piece_starts.erase(
                std::remove(done->piece_starts.begin(), done->piece_starts.end(), 0),
                done->piece_starts.end());
            done->start = resume_;
            done->start_kind = resume_kind_;
            try {
                requeue(*done);
            } catch (const std::bad_alloc&) {
                ended_ = true;  // the sequential reader goes on from resume_
            }
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            spare_chunks_.push_back(std::move(spare));
        }
        room_.notify_one();
    }

    std::uint64_t resume_offset() const override { return resume_; }
    Boundary resume_kind() const override { return resume_kind_; }
    bool produced() const override { return produced_; }

  private:
    const ChunkView* finish() {
        ended_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            scan_ended_ = true;  // nothing more is handed out: the cutter stops reading
        }
        return nullptr;
    }

    void work(InflateEngine& engine) {
        // The reader's thread is the one every chunk passes through; when it waits for a core,
        // so do the workers. Measured on two cores (a 150 MiB tar Zwingel made): 1.45x igzip's
        // speed before, 1.57x after.
        platform::give_way_to_caller_thread();
        ChunkDecoder decoder(engine, params_.chunk_output_cap);
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Chunk* chunk = queue_.front();
            queue_.pop_front();
            chunk->state = ChunkState::Working;
            ++working_;
            lock.unlock();
            ChunkState result = ChunkState::Failed;
            try {
                result = decoder.decode(*chunk);
            } catch (const std::bad_alloc&) {
                // A member end or a CRC-32 found no room: the sequential reader takes over there.
            }
            lock.lock();
            --working_;
            chunk->state = result;
            chunk_done_.notify_all();
        }
    }

    // One more worker, when every one started is busy and the parameters allow more: the
    // workers follow the chunks there are to decode, so a short file starts few. False when
    // its engine or thread could not be had (the workers there are go on).
    bool start_worker() {
        std::lock_guard<std::mutex> lock(start_mutex_);  // the cutter's thread and the reader's
        try {
            auto engine = InflateEngine::create();
            if (!engine) return false;
            InflateEngine* own = engine.get();
            engines_.push_back(std::move(engine));
            workers_.emplace_back([this, own] { work(*own); });
        } catch (...) {
            return false;
        }
        std::lock_guard<std::mutex> count(mutex_);
        ++started_;
        return true;
    }

    // Puts a chunk just cut last in file order and in the workers' queue.
    void queue(std::unique_ptr<Chunk> chunk) {
        Chunk* raw = chunk.get();
        std::unique_lock<std::mutex> lock(mutex_);
        raw->state = ChunkState::Queued;
        chunks_.push_back(std::move(chunk));
        queue_.push_back(raw);
        queued(lock);
    }

    // Queues the rest of the first chunk in file order again, first of all.
    void requeue(Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_front(&chunk);
        chunk.state = ChunkState::Queued;
        queued(lock);
    }

    // After a chunk was queued: wakes a worker and the reader's thread (which may wait for a
    // chunk to be cut), and starts one more worker when every one is busy.
    void queued(std::unique_lock<std::mutex>& lock) {
        const bool all_busy = queue_.size() + working_ > started_;
        const std::size_t workers = started_;
        lock.unlock();
        work_ready_.notify_one();
        chunk_done_.notify_all();
        if (all_busy && workers < params_.workers) start_worker();
    }

    // The cutter's thread: cuts chunks ahead, reading the file, while fewer than chunks_allowed_
    // are in flight, until no further candidate can be had or the pipeline stops. Reading and
    // searching the compressed bytes here leaves the reader's thread to hand the bytes out.
    void cut_ahead() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            room_.wait(lock, [&] {
                return stopping_ || (!scan_ended_ && chunks_.size() < chunks_allowed_);
            });
            if (stopping_) return;
            seen_in_ = total_in_;
            seen_out_ = total_out_;
            lock.unlock();
            std::unique_ptr<Chunk> chunk;
            try {
                chunk = cut();
            } catch (const std::bad_alloc&) {
                // What was cut is still handed out; the rest goes sequentially.
            }
            const bool cut_one = chunk != nullptr;
            if (cut_one) queue(std::move(chunk));
            lock.lock();
            if (!cut_one) {
                scan_ended_ = true;
                chunk_done_.notify_all();
            }
        }
    }

    std::size_t least_input() const {
        if (seen_out_ == 0) return params_.first_chunk_input;
        const double ratio = static_cast<double>(seen_out_) / static_cast<double>(seen_in_ + 1);
        const auto want =
            static_cast<std::size_t>(static_cast<double>(params_.chunk_output) / ratio);
        return std::clamp<std::size_t>(want, 1, params_.max_scan / 2);
    }

    // The next chunk: from next_start_ to the first candidate at least least_input() bytes on.
    std::unique_ptr<Chunk> cut() {
        const std::uint64_t least = next_start_ + least_input();
        while (true) {
            while (!candidates_.empty() && candidates_.front().offset <= next_start_)
                candidates_.pop_front();
            auto end = std::find_if(candidates_.begin(), candidates_.end(),
                                    [&](const Candidate& c) { return c.offset >= least; });
            if (end != candidates_.end()) return make_chunk(*end);
            if (pending_size() >= params_.max_scan) return nullptr;
            if (at_eof_) return last_chunk();
            if (!read_more() && !at_eof_) return nullptr;
        }
    }

    // The rest of the file, after the last candidate, as one more chunk: its last piece ends
    // the member (and usually the file) and would otherwise be decoded on the reader's thread
    // once every other chunk is handed out, with the workers idle. Taken only after a chunk
    // was cut at a candidate, so a file with no pieces is never decoded twice for nothing,
    // and only when its output, by the ratio seen, fits a chunk. A rest that does not end with
    // a whole member (bytes after the last trailer, a cut-off file) fails to decode, and the
    // sequential reader goes on from its start as after any chunk that fails.
    std::unique_ptr<Chunk> last_chunk() {
        if (!cut_any_ || pending_size() == 0) return nullptr;
        if (seen_out_ > 0) {
            const double ratio = static_cast<double>(seen_out_) / static_cast<double>(seen_in_ + 1);
            if (static_cast<double>(pending_size()) * ratio >
                static_cast<double>(params_.chunk_output_cap))
                return nullptr;
        }
        return make_chunk(Candidate{next_start_ + pending_size(), Boundary::Header});
    }

    // The bytes read so far become the chunk's input as they lie: the chunk takes the read
    // buffer, and its own input buffer, with the few bytes read past the cut moved to its front,
    // becomes the read buffer. Copying every compressed byte once more cost the reader's thread
    // time, and a read buffer of its own more fresh memory.
    std::unique_ptr<Chunk> make_chunk(const Candidate& end) {
        std::unique_ptr<Chunk> chunk = take_chunk();
        if (!chunk) return nullptr;
        try {
            chunk->piece_starts.clear();
            for (const Candidate& c : candidates_) {
                if (c.offset >= end.offset) break;
                if (c.kind == Boundary::Block)
                    chunk->piece_starts.push_back(static_cast<std::size_t>(c.offset - next_start_));
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        const auto length = static_cast<std::size_t>(end.offset - next_start_);
        std::memcpy(chunk->input.get(), buffer_.get() + length, pending_ - length);
        std::swap(chunk->input, buffer_);
        chunk->input_size = length;
        chunk->state = ChunkState::Queued;
        chunk->start = next_start_;
        chunk->start_kind = next_kind_;
        cut_any_ = true;
        pending_ -= length;
        scanned_ -= length;
        next_start_ = end.offset;
        next_kind_ = end.kind;
        return chunk;
    }

    // A chunk with its output buffer; one handed out before is reused with its buffers, so
    // that a long file does not allocate (and fault in) fresh memory for every chunk.
    std::unique_ptr<Chunk> take_chunk() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_chunks_.empty()) {
                std::unique_ptr<Chunk> chunk = std::move(spare_chunks_.back());
                spare_chunks_.pop_back();
                return chunk;
            }
        }
        std::unique_ptr<Chunk> chunk(new (std::nothrow) Chunk());
        if (!chunk) return nullptr;
        chunk->input = platform::allocate_large(buffer_capacity_);
        chunk->output = platform::allocate_large(params_.chunk_output_cap);
        if (!chunk->input || !chunk->output) return nullptr;
        return chunk;
    }

    std::size_t pending_size() const { return pending_; }

    // Reads the next block of the file after the pending bytes and notes the candidates in it.
    bool read_more() {
        // Fewer than max_scan bytes are pending here (see cut()): a block always fits.
        const std::int64_t n =
            platform::read(file_, buffer_.get() + pending_, static_cast<std::int64_t>(kReadBlock));
        if (n < 0) return false;  // the sequential reader meets the failure again and reports it
        pending_ += static_cast<std::size_t>(n);
        if (n == 0) at_eof_ = true;
        // Marks may straddle the previous block's end.
        const std::size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
        found_.clear();
        find_candidates(buffer_.get(), from, pending_, next_start_, found_);
        for (const Candidate& c : found_)
            if (candidates_.empty() || c.offset > candidates_.back().offset)
                candidates_.push_back(c);
        scanned_ = pending_size();
        return n > 0;
    }

    const ParallelParams params_;
    const unsigned chunk_limit_ = chunk_limit(params_);
    platform::File& file_;
    // Started by either thread that queues chunks, one at a time (start_mutex_); joined by the
    // destructor after the cutter.
    std::mutex start_mutex_;
    std::vector<std::unique_ptr<InflateEngine>> engines_;
    std::vector<std::thread> workers_;
    std::thread cutter_;

    // The cutter's thread only (cut_ahead), and the only one to touch the file.
    // The file from next_start_ on, as read so far: buffer_[0, pending_). It is as large as a
    // chunk's input buffer, with which it is swapped when a chunk is cut; no chunk's input is
    // longer.
    const std::size_t buffer_capacity_ = params_.max_scan + kReadBlock;
    platform::LargeMemory buffer_;
    std::size_t pending_ = 0;
    std::size_t scanned_ = 0;           // pending bytes searched for candidates
    std::deque<Candidate> candidates_;  // found in the pending bytes, ascending
    std::vector<Candidate> found_;      // one search's finds
    std::uint64_t next_start_;          // where the next chunk to cut begins
    Boundary next_kind_ = Boundary::Block;
    bool at_eof_ = false;
    bool cut_any_ = false;       // a chunk was cut at a candidate
    std::uint64_t seen_in_ = 0;  // total_in_ and total_out_ when the cut began
    std::uint64_t seen_out_ = 0;

    // The reader's thread only.
    bool ended_ = false;
    bool produced_ = false;
    unsigned handed_out_ = 0;  // chunks released so far
    std::uint64_t resume_;     // end of the last chunk handed out
    Boundary resume_kind_ = Boundary::Block;

    // Guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable work_ready_;  // for the workers: a chunk is queued
    std::condition_variable chunk_done_;  // for the reader's thread: a chunk is cut or decoded
    std::condition_variable room_;        // for the cutter: a chunk may be cut
    std::deque<std::unique_ptr<Chunk>> chunks_;  // cut, in file order
    std::vector<std::unique_ptr<Chunk>> spare_chunks_;
    // Chunks cut ahead now: with the defaults, eight at first, one more each time the reader's
    // thread has to wait for a chunk, up to chunk_limit_. Where the reader's thread is the limit
    // (it hands every byte out), chunks decoded ahead would only wait for it, each holding fresh
    // memory the system must clear first.
    unsigned chunks_allowed_ = params_.max_chunks > 0 ? chunk_limit_
                                                      : std::min(kFirstChunks, chunk_limit_);
    bool scan_ended_ = false;     // no more chunks are cut
    std::uint64_t total_in_ = 0;  // input and output of the chunks handed out
    std::uint64_t total_out_ = 0;
    std::deque<Chunk*> queue_;
    std::size_t started_ = 0;  // workers started
    std::size_t working_ = 0;  // workers decoding a chunk
    bool stopping_ = false;
};

}  // namespace

ParallelParams default_parallel_params() {
    ParallelParams params;
    const unsigned cores = platform::usable_cpus();
    params.workers = cores < 2 ? 0 : std::min(cores, kMaxWorkers);
    params.stream_workers = kDefaultStreamWorkers;
    return params;
}

unsigned chunk_limit(const ParallelParams& params) {
    if (params.max_chunks > 0) return params.max_chunks;
    return std::max(kLeastChunks, params.workers + 1);
}

std::unique_ptr<ParallelInflater> ParallelInflater::start(const ParallelParams& params,
                                                          platform::File& file,
                                                          std::uint64_t offset) {
    std::unique_ptr<Pipeline> pipeline(new (std::nothrow) Pipeline(params, file, offset));
    if (!pipeline || !pipeline->launch()) return nullptr;
    return pipeline;
}

std::size_t member_header_length(const unsigned char* data, std::size_t size) {
    if (size < kFixedHeaderSize || data[0] != kId1 || data[1] != kId2 ||
        data[2] != kMethodDeflate || (data[3] & kFlagsReserved) != 0)
        return 0;
    const unsigned char flags = data[3];
    std::size_t pos = kFixedHeaderSize;
    if (flags & kFlagExtra) {
        if (pos + 2 > size) return 0;
        pos += 2 + (data[pos] | (data[pos + 1] << 8));
        if (pos > size) return 0;
    }
    for (const unsigned char text : {kFlagName, kFlagComment}) {
        if (!(flags & text)) continue;
        const void* zero = std::memchr(data + pos, 0, size - pos);
        if (!zero) return 0;
        pos = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data) + 1;
    }
    if (flags & kFlagHeaderCrc) {
        pos += 2;
        if (pos > size) return 0;
    }
    return pos;
}

void set_parallel_params(PGzipRec handle, const ParallelParams& params) {
    if (handle && handle->Mode == 0) read_record(*handle).parallel = params;
}

std::uint64_t parallel_chunks_handed_out(PGzipRec handle) {
    return handle && handle->Mode == 0 ? read_record(*handle).chunks_handed_out : 0;
}

}  // namespace gzip::detail
