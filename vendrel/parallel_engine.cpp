// The engine: deflate on every core, one deflate stream out.
//
// Design
// ------
// The input is cut into pieces of kPieceSize bytes (the last one shorter); told the input's
// length (gzip_SetSize: the compress command passes the file's size), the engine cuts its end
// finer, as piece_size_at says: from the last multiple of 4 MiB at least 16 MiB before the end,
// pieces of 2 MiB (a file of up to 16 MiB is all 2 MiB pieces). The last pieces are the ones no
// later piece can overlap; on fifteen cores the 37 pieces of the benchmark's text tar left most
// workers idle while the last seven or eight were compressed (each 15-40 ms, by content). Finer
// end pieces shorten that tail: text.tar on fifteen threads took 0.86-0.89 x the time of the
// even cut, at 0.009 % more size (binaries 0.006 %); 1 MiB end pieces were slower on binaries,
// since the slots (counted, not sized) then hold less of the file ahead of a slow piece. Each
// piece is
// compressed on its own by a worker thread with libdeflate or zlib (deflate_piece.hpp; the build
// chooses), which ends every
// piece but the last on a byte boundary with an empty stored block and no final bit, so the
// pieces laid end to end are one deflate stream. Each worker also takes the piece's CRC-32; the
// caller's thread joins them with crc32_combine as it writes the pieces out, strictly in input
// order, to the sink. The output therefore depends on the data, the level and the length told
// only: the same bytes whether one thread or eight did the work.
//
// Why libdeflate and not zlib primed with the previous 32 KiB (as pigz does): measured on text and
// binary tars, libdeflate at level 6 plus the walk that finds each piece's last block takes about
// 60 % of zlib's CPU time per byte on text and 45 % on binaries. What it gives up is the
// dictionary: each piece starts with no history, and on text (where libdeflate's level 6 is
// already 0.3 % larger than zlib's) that costs size, the less the longer a piece (see below); on
// binaries every piece size was smaller than pigz.
//
// Memory is bounded and grows with the threads, not the file: every slot and every worker owns
// one buffer of about a piece (4 MiB and the few bytes libdeflate may add on incompressible
// data). A slot's buffer holds a piece's input until a worker has compressed it into the
// worker's own buffer; then the two are swapped, so the slot holds the compressed piece until it
// is written and the worker goes on with the buffer that held the input. No byte is copied for
// that, and no buffer sits idle waiting for the input or the output of a piece. With N workers
// there are at most N + kSpareSlots slots (one being filled, one whose piece waits for an older
// one to be written, one more to ride out a slow piece), so the engine holds at most
// (2 N + 3) x 4 MiB plus N deflate states (libdeflate's level 6: well under 1 MiB each).
// Measured for the whole program (zwbench pack, peak RSS, 256 MB of random bytes, where every
// buffer fills): 26 MiB on one thread, 34 on two, 51 on four, 84 on eight, 142 on fifteen; the
// benchmark's text and binary tars (150 MiB) reach 143 and 146 on fifteen, since every buffer
// is made and written whole there too (below). Buffers, deflate states and threads are all made
// when the first piece needs them, so a small file pays for little: a 1 MB file starts one
// worker and one slot on any machine.
//
// Fresh memory is costly: a page the process writes for the first time traps into the kernel,
// which clears it (on the benchmark's virtual machine 4 MiB took 2-5 ms, more than reading a
// piece into memory that is there). The buffers are therefore asked for on huge pages
// (platform::allocate_large_within; the few bytes past 4 MiB stay on small pages, so no third
// huge page is held): text.tar on fifteen threads then takes 2,100 page faults instead of
// 35,800 and a third less system time. A fresh deflate state costs nothing measurable (its first
// piece compresses as fast as its second); a worker's first piece is slower than its later ones
// (1.2 x) because the first pieces of the tars are (1.1 x, alone on one core) and because they
// run while every buffer is made. The caller's thread, which reads every byte, spent most of
// its time on that and fed the workers too slowly: on fifteen cores, 37 pieces of text, workers
// 9 to 15 started only 70-130 ms in. So a worker started for a piece is given one slot's buffer
// ahead, made on the caller's thread and written whole on the worker's (made on the worker's,
// it lands in that thread's own malloc arena, and fifteen of them held 20-25 MiB more), and a
// worker writes the pages of its first buffer that the first output left untouched before the
// buffer goes to a slot. The caller's thread then reads into memory that is there: workers 9
// to 15 then started 17-43 ms in. Giving the pages back costs too (15 ms for all buffers on
// fifteen cores, after the last piece was written), so after the last piece is handed over,
// each worker with nothing more to do frees its buffer and deflate state and the caller's
// thread the idle slots' ones, while the last pieces are still being compressed (5-7 ms from
// the last write to the end of the process, and 0.91 x the time without it on fifteen cores).
//
// The trade-off with the piece size, measured on this program's benchmark tars (150 MiB each;
// size against pigz -6, peak RSS of the whole program on fifteen threads):
//   piece   text size   binaries size   RSS text / binaries
//   1 MiB   1.0068      0.9920           39 /  42 MiB
//   2 MiB   1.0050      0.9913           60 /  76 MiB
//   4 MiB   1.0041      0.9910          124 / 128 MiB
//   8 MiB   1.0036      0.9908          115 / 177 MiB
// CPU time moved by less than the noise (1.04-1.09 s on text). 4 MiB is the smallest piece that
// keeps text clearly within 0.5 % of pigz; memory is linear in it.
//
// gzip_write copies into the slot being filled; gzip_lend lends the caller the slot's free space
// to read into, which saves that copy (1.3-1.8 % of one thread's instructions), and gzip_take
// counts what was put there. A full slot is handed over only when more data arrives (so the piece
// that turns out to be the last is known at finish); meanwhile the next slot is being filled. Both
// block only when every slot is busy, and then they write the oldest piece as soon as it is done
// or go on as soon as a worker hands a buffer made ahead to the slots, whichever comes first.
//
// Threads: workers only compress; the caller's thread alone fills slots, writes to the sink and
// keeps the CRC, so the sink needs no locking. A worker is started when a piece is handed over
// and every worker already started is busy, up to the number asked for (one per usable core by
// default, half of them in background mode, which the caller asks for): the workers follow the
// file's size, up to the cores. One mutex guards the work queue and the done flags. abort (and
// the destructor) empties the queue and joins the workers; a worker finishes the piece it is on
// first, which takes milliseconds.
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

#include "platform/cpus.hpp"
#include "platform/large_memory.hpp"
#include "vendrel/deflate_piece.hpp"
#include "vendrel/engine.hpp"

namespace vendrel::detail {

namespace {

// Slots beyond one per worker: see the design above.
constexpr unsigned kSpareSlots = 3;
// No more workers than this whatever is asked for: beyond it the caller's thread, which copies
// every byte in and writes every byte out, is the limit, and each worker holds 8 MiB.
constexpr unsigned kMaxThreads = 256;

// One piece on its way: filled by the caller, compressed by a worker, written by the caller.
struct Slot {
    platform::LargeMemory buffer;  // the input; once done, the compressed piece
    std::size_t size = 0;          // input bytes
    std::size_t capacity = 0;      // input bytes the piece takes (piece_size_at)
    std::size_t output_size = 0;   // compressed bytes; 0 when the worker failed
    std::uint32_t crc = 0;
    bool last = false;
    bool done = false;  // guarded by the engine's mutex
};

// A worker's own deflate state and output buffer.
struct Worker {
    std::unique_ptr<PieceCompressor> compressor;
    platform::LargeMemory buffer;
    // A slot's buffer made for the worker to write every page of and give to the slots.
    platform::LargeMemory ahead;
    bool touched = false;  // every page of the buffers it compresses into has been written
    std::thread thread;
};

class ParallelEngine final : public Engine {
  public:
    ParallelEngine(ByteSink& sink, int level, unsigned threads, std::uint64_t expected)
        : sink_(sink),
          level_(level),
          max_threads_(threads),
          max_slots_(threads + kSpareSlots),
          expected_(expected) {}
    ~ParallelEngine() override { stop_workers(); }

    // Makes the first worker. False when memory or a thread could not be had.
    bool start() {
        try {
            workers_.reserve(max_threads_);
            // Room for every slot's buffer, so that handing one over cannot fail.
            spare_buffers_.reserve(max_slots_);
        } catch (...) {
            return false;
        }
        return start_worker(false);
    }

    std::int32_t write(const unsigned char* data, std::size_t count) override {
        while (status_ == kEngineOk && count > 0) {
            const Room room = free_room();
            if (room.size == 0) break;
            const std::size_t n = std::min(count, room.size);
            std::memcpy(room.data, data, n);
            add(n);
            data += n;
            count -= n;
        }
        while (write_oldest(false)) {
        }
        return status_;
    }

    Room lend() override {
        const Room room = free_room();
        while (write_oldest(false)) {
        }
        return status_ == kEngineOk ? room : Room{};
    }

    std::int32_t take(std::size_t count) override {
        if (status_ == kEngineOk) add(count);
        return status_;
    }

    std::int32_t finish() override {
        // A full piece held back by free_room with nothing after it is the last one after all;
        // the empty slot taken for more goes back.
        if (held_ && filling_ && filling_->size == 0) {
            free_.push_back(filling_);
            filling_ = held_;
            held_ = nullptr;
        }
        if (status_ == kEngineOk) hand_over_held();
        // With no data at all, an empty last piece still gives the stream its final block.
        if (status_ == kEngineOk && !filling_) filling_ = take_free_slot();
        if (status_ == kEngineOk) {
            submit(filling_, true);
            filling_ = nullptr;
            // Nothing more is read: buffers are freed as soon as they are idle, while the last
            // pieces are still being compressed.
            free_idle_buffers();
            while (write_oldest(true)) free_idle_buffers();
        }
        stop_workers();
        return status_;
    }

    void abort() override {
        stop_workers();
        std::int32_t ok = kEngineOk;
        status_.compare_exchange_strong(ok, kEngineStreamError);
    }

    std::int32_t status() const override { return status_; }
    std::uint32_t crc() const override { return crc_; }

  private:
    void work(Worker& worker) {
        if (worker.ahead) give_ahead(worker);
        std::unique_lock lock(mutex_);
        while (true) {
            work_ready_.wait(lock, [this, &worker] {
                return stopping_ || !queue_.empty() || (last_handed_over_ && worker.compressor);
            });
            if (stopping_) break;
            if (queue_.empty()) {
                release(worker, lock);  // the last piece went to another worker
                continue;
            }
            Slot* slot = queue_.front();
            queue_.pop_front();
            ++working_;
            lock.unlock();
            slot->crc = piece_crc32(slot->buffer.get(), slot->size);
            slot->output_size = worker.compressor->compress(slot->buffer.get(), slot->size,
                                                            worker.buffer.get(), slot->last);
            // The buffer goes to the slot, where the caller's thread will read a whole piece into
            // it: its pages that the output did not reach are faulted in here, on a worker's
            // core, and not there (the only buffer a worker compresses into that the caller has
            // not filled is its first).
            if (!worker.touched && !slot->last && slot->output_size < buffer_size_)
                std::memset(worker.buffer.get() + slot->output_size, 0,
                            buffer_size_ - slot->output_size);
            worker.touched = true;
            slot->buffer.swap(worker.buffer);
            lock.lock();
            --working_;
            slot->done = true;
            piece_done_.notify_all();
            if (last_handed_over_ && queue_.empty()) release(worker, lock);
        }
    }

    // Once the last piece is handed over, a worker with nothing more to do frees its buffer and
    // deflate state at once, while others may still be busy, and does not leave them to the end
    // (giving back the pages of every buffer after all were done took the caller's thread 15 ms
    // on fifteen cores, a tenth of the whole compression of 150 MB).
    void release(Worker& worker, std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        worker.buffer.reset();
        worker.compressor.reset();
        lock.lock();
    }

    // Writes every page of the buffer the worker was given ahead, on the worker's core, and
    // hands it to the slots: the caller's thread, which reads every byte into the slots, then
    // finds memory that is there. (Made on the caller's thread: made on a worker's, it lands in
    // that thread's own malloc arena, and fifteen such arenas held 20-25 MiB more.)
    void give_ahead(Worker& worker) {
        std::memset(worker.ahead.get(), 0, buffer_size_);
        {
            std::lock_guard lock(mutex_);
            spare_buffers_.push_back(std::move(worker.ahead));  // room for it: see start
        }
        piece_done_.notify_all();
    }

    // Starts one more worker with its deflate state and buffer. False when any of them could not
    // be had.
    bool start_worker(bool ahead) {
        auto worker = std::unique_ptr<Worker>(new (std::nothrow) Worker);
        if (!worker) return false;
        worker->compressor = PieceCompressor::create(level_, kPieceSize);
        if (!worker->compressor) return false;
        if (buffer_size_ == 0)
            buffer_size_ = std::max(kPieceSize, worker->compressor->output_bound());
        worker->buffer = platform::allocate_large_within(buffer_size_);
        if (!worker->buffer) return false;
        if (ahead) {
            bool room = false;
            {
                std::lock_guard lock(mutex_);
                room = slot_buffers_ < max_slots_;
                if (room) ++slot_buffers_;
            }
            if (room) worker->ahead = platform::allocate_large_within(buffer_size_);
            if (room && !worker->ahead) {
                std::lock_guard lock(mutex_);
                --slot_buffers_;
            }
        }
        try {
            workers_.push_back(std::move(worker));
        } catch (...) {
            keep_ahead(*worker);
            return false;
        }
        Worker& added = *workers_.back();
        try {
            added.thread = std::thread([this, &added] { work(added); });
        } catch (...) {
            keep_ahead(added);
            workers_.pop_back();
            return false;
        }
        return true;
    }

    // The buffer made ahead for a worker that could not be started goes to the slots as it is:
    // it is counted among them.
    void keep_ahead(Worker& worker) {
        if (!worker.ahead) return;
        std::lock_guard lock(mutex_);
        spare_buffers_.push_back(std::move(worker.ahead));  // room for it: see start
    }

    // The free space of the piece being filled, starting a new piece when that one is full. The
    // full piece is held back, not handed over, until a byte of the next one arrives (add), so
    // that the piece which turns out to be the last is known at finish: the last piece ends the
    // stream, every other ends on a byte boundary. Empty once the engine has failed.
    Room free_room() {
        if (status_ == kEngineOk && filling_ && filling_->size == filling_->capacity) {
            hand_over_held();  // already handed over when this piece got its first byte
            held_ = filling_;
            filling_ = nullptr;
        }
        if (status_ == kEngineOk && !filling_) filling_ = take_free_slot();
        if (status_ != kEngineOk || !filling_) return {};
        return {filling_->buffer.get() + filling_->size, filling_->capacity - filling_->size};
    }

    // Counts `count` bytes put into the room free_room gave as part of the piece being filled.
    void add(std::size_t count) {
        if (count == 0) return;
        hand_over_held();
        filling_->size += count;
    }

    void hand_over_held() {
        if (!held_) return;
        submit(held_, false);
        held_ = nullptr;
    }

    void submit(Slot* slot, bool last) {
        slot->last = last;
        handed_over_ += slot->size;
        order_.push_back(slot);
        bool all_busy = false;
        {
            std::lock_guard lock(mutex_);
            slot->done = false;
            queue_.push_back(slot);
            if (last) last_handed_over_ = true;
            all_busy = queue_.size() + working_ > workers_.size();
        }
        // After the last piece, the idle workers wake to free what they hold.
        if (last) {
            work_ready_.notify_all();
        } else {
            work_ready_.notify_one();
        }
        // A worker that cannot be started leaves the piece to those there are; one started for
        // the last piece makes no buffer ahead, since nothing more is read.
        if (all_busy && workers_.size() < max_threads_) start_worker(!last);
    }

    // A slot to fill: a free one, a new one while the limit allows (with a buffer a worker made
    // ready, or a fresh one), or else the oldest one in flight once it is done and written.
    // nullptr when the engine has failed.
    Slot* take_free_slot() {
        while (status_ == kEngineOk) {
            if (!free_.empty()) {
                Slot* slot = free_.back();
                free_.pop_back();
                return begin_piece(slot);
            }
            platform::LargeMemory buffer;
            const NewBuffer made = new_slot_buffer(buffer);
            if (made == NewBuffer::kMade) return begin_piece(new_slot(std::move(buffer)));
            if (made == NewBuffer::kFailed) break;
            // Until the oldest piece is done (then it is written and its slot is free) or a
            // worker hands a buffer made ahead to the slots. With nothing in flight, every
            // buffer the bound allows is a slot held here or one a worker is making ready.
            {
                const Slot* oldest = order_.empty() ? nullptr : order_.front();
                std::unique_lock lock(mutex_);
                piece_done_.wait(lock, [this, oldest] {
                    return (oldest && oldest->done) || !spare_buffers_.empty() ||
                           slot_buffers_ < max_slots_;
                });
            }
            while (write_oldest(false)) {
            }
        }
        return nullptr;
    }

    // The next piece starts in `slot` (nullptr after a failure): empty, as long as the layout says.
    // Every piece before it has been handed over or is held, so its start is known.
    Slot* begin_piece(Slot* slot) {
        if (!slot) return nullptr;
        slot->size = 0;
        slot->capacity = piece_size_at(handed_over_ + (held_ ? held_->size : 0), expected_);
        return slot;
    }

    Slot* new_slot(platform::LargeMemory buffer) {
        auto slot = std::unique_ptr<Slot>(new (std::nothrow) Slot);
        if (!slot) {
            fail(kEngineNoMemory);
            return nullptr;
        }
        slot->buffer = std::move(buffer);
        try {
            slots_.push_back(std::move(slot));
        } catch (...) {
            fail(kEngineNoMemory);
            return nullptr;
        }
        return slots_.back().get();
    }

    enum class NewBuffer { kMade, kAtBound, kFailed };

    // A buffer for a slot: one a worker made ready, or else a fresh one while the bound allows.
    NewBuffer new_slot_buffer(platform::LargeMemory& buffer) {
        {
            std::lock_guard lock(mutex_);
            if (!spare_buffers_.empty()) {
                buffer = std::move(spare_buffers_.back());
                spare_buffers_.pop_back();
                return NewBuffer::kMade;
            }
            if (slot_buffers_ >= max_slots_) return NewBuffer::kAtBound;
            ++slot_buffers_;
        }
        buffer = platform::allocate_large_within(buffer_size_);
        if (buffer) return NewBuffer::kMade;
        fail(kEngineNoMemory);
        return NewBuffer::kFailed;
    }

    // Writes the oldest piece in flight to the sink and frees its slot; with `wait`, waits for it
    // to be compressed first. False when nothing was written (none in flight, not done yet, or
    // the engine has failed).
    bool write_oldest(bool wait) {
        if (order_.empty() || status_ != kEngineOk) return false;
        Slot* slot = order_.front();
        {
            std::unique_lock lock(mutex_);
            if (wait) piece_done_.wait(lock, [slot] { return slot->done; });
            if (!slot->done) return false;
        }
        order_.pop_front();
        free_.push_back(slot);
        if (slot->output_size == 0) {
            fail(kEngineStreamError);
            return false;
        }
        if (!sink_.put(slot->buffer.get(), slot->output_size)) {
            fail(kEngineWriteFailed);
            return false;
        }
        crc_ = static_cast<std::uint32_t>(
            crc32_combine(crc_, slot->crc, static_cast<z_off_t>(slot->size)));
        return true;
    }

    // Frees the buffers of the slots written and the spare ones, once nothing more is read.
    void free_idle_buffers() {
        for (Slot* slot : free_) slot->buffer.reset();
        while (true) {
            platform::LargeMemory buffer;
            {
                std::lock_guard lock(mutex_);
                if (spare_buffers_.empty()) return;
                buffer = std::move(spare_buffers_.back());
                spare_buffers_.pop_back();
            }
            // Freed here, outside the lock.
        }
    }

    void fail(std::int32_t status) {
        std::int32_t ok = kEngineOk;
        status_.compare_exchange_strong(ok, status);
    }

    void stop_workers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        work_ready_.notify_all();
        for (auto& worker : workers_)
            if (worker->thread.joinable()) worker->thread.join();
    }

    ByteSink& sink_;
    const int level_;
    const unsigned max_threads_;
    const std::size_t max_slots_;
    const std::uint64_t expected_;  // the input's length as told; 0: not told
    std::size_t buffer_size_ = 0;   // of every slot's and worker's buffer

    // The caller's thread alone touches these.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> free_;
    std::deque<Slot*> order_;  // handed over, not yet written, oldest first
    Slot* filling_ = nullptr;
    Slot* held_ = nullptr;  // a full piece not yet handed over; filling_ is empty meanwhile
    std::uint64_t handed_over_ = 0;  // input bytes of the pieces handed over
    std::uint32_t crc_ = 0;

    std::atomic<std::int32_t> status_{kEngineOk};

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable piece_done_;
    std::deque<Slot*> queue_;  // waiting for a worker
    std::size_t working_ = 0;  // workers compressing a piece
    // Buffers made for slots: those of slots_ and the spare ones, made or being made by workers.
    std::size_t slot_buffers_ = 0;
    std::vector<platform::LargeMemory> spare_buffers_;  // made ready, not yet a slot
    bool last_handed_over_ = false;                     // the last piece is in the queue or done
    bool stopping_ = false;

    // Declared last: destroyed (after being joined) before anything they use. Grown by the
    // caller's thread only; a worker holds on to its own entry, which does not move.
    std::vector<std::unique_ptr<Worker>> workers_;
};

unsigned worker_count(int threads) {
    unsigned count = threads > 0 ? static_cast<unsigned>(threads) : platform::usable_cpus();
    return std::clamp(count, 1u, kMaxThreads);
}

}  // namespace

std::size_t piece_size_at(std::uint64_t offset, std::uint64_t expected) {
    if (expected <= kTailBytes) return expected == 0 ? kPieceSize : kTailPieceSize;
    const std::uint64_t tail_start = (expected - kTailBytes) / kPieceSize * kPieceSize;
    return offset < tail_start ? kPieceSize : kTailPieceSize;
}

std::unique_ptr<Engine> make_engine(int level, int threads, ByteSink& sink,
                                    std::uint64_t expected) {
    std::unique_ptr<ParallelEngine> engine(
        new (std::nothrow) ParallelEngine(sink, level, worker_count(threads), expected));
    try {
        if (!engine || !engine->start()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return engine;
}

}  // namespace vendrel::detail
