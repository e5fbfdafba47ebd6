// The engine: deflate on every core, one deflate stream out.
//
// Design
// ------
// The input is cut into pieces of kPieceSize bytes (the last one shorter). Each piece is
// compressed on its own by a worker thread with libdeflate (deflate_piece.hpp), which ends every
// piece but the last on a byte boundary with an empty stored block and no final bit, so the
// pieces laid end to end are one deflate stream. Each worker also takes the piece's CRC-32; the
// caller's thread joins them with crc32_combine as it writes the pieces out, strictly in input
// order, to the sink. The output therefore depends on the data and the level only: the same bytes
// whether one thread or eight did the work.
//
// Why libdeflate and not zlib primed with the previous 32 KiB (as pigz does): measured on text and
// binary tars, libdeflate at level 6 plus the walk that finds each piece's last block takes about
// 60 % of zlib's CPU time per byte on text and 45 % on binaries. What it gives up is the
// dictionary: each piece starts with no history, and on text (where libdeflate's level 6 is
// already 0.3 % larger than zlib's) that costs size. Measured on a 150 MiB tar of plain text
// against pigz -6: 1 MiB pieces +0.67 %, 2 MiB +0.49 %, 4 MiB +0.39 %; on binaries every size was
// smaller than pigz. Speed barely moves with the piece size, so pieces are 4 MiB.
//
// Memory is bounded: at most kMaxSlots slots (two per worker plus two spare, fewer when that
// would pass the cap), each holding one piece's input and room for its compressed output, are
// allocated (lazily, so a small file allocates little) and recycled. With 4 MiB pieces a slot is
// about 8 MiB, so the engine stays near 50 MiB on incompressible data whatever the file's size or
// the number of cores; that cap is also why at most kMaxThreads workers run. gzip_write copies
// into the slot being filled and hands a full slot over only when more data arrives (so the piece
// that turns out to be the last is known at finish); it blocks only when every slot is busy, and
// then it writes the oldest piece as soon as it is done.
//
// Threads: workers only compress; the caller's thread alone fills slots, writes to the sink and
// keeps the CRC, so the sink needs no locking. One mutex guards the work queue and the done flags.
// abort (and the destructor) empties the queue and joins the workers; a worker finishes the piece
// it is on first, which takes milliseconds.
#include <libdeflate.h>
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

#include "vendrel/deflate_piece.hpp"
#include "vendrel/engine.hpp"
#include "platform/cpus.hpp"

namespace vendrel::detail {

namespace {

constexpr unsigned kSlotsPerThread = 2;
constexpr unsigned kSpareSlots = 2;
constexpr unsigned kMaxSlots = 6;
// One slot is being filled by the caller and one written out while the others are compressed.
constexpr unsigned kMaxThreads = kMaxSlots - 2;

// One piece on its way: filled by the caller, compressed by a worker, written by the caller.
struct Slot {
    std::unique_ptr<unsigned char[]> input;
    std::unique_ptr<unsigned char[]> output;
    std::size_t size = 0;         // input bytes
    std::size_t output_size = 0;  // compressed bytes; 0 when the worker failed
    std::uint32_t crc = 0;
    bool last = false;
    bool done = false;  // guarded by the engine's mutex
};

class ParallelEngine final : public Engine {
  public:
    explicit ParallelEngine(ByteSink& sink) : sink_(sink) {}
    ~ParallelEngine() override { stop_workers(); }

    // Makes the compressors and starts the workers. False when memory or threads ran out.
    bool start(int level, unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            compressors_.push_back(PieceCompressor::create(level, kPieceSize));
            if (!compressors_.back()) return false;
        }
        output_bound_ = compressors_.front()->output_bound();
        max_slots_ = std::min(threads * kSlotsPerThread + kSpareSlots, kMaxSlots);
        try {
            for (auto& compressor : compressors_)
                workers_.emplace_back([this, c = compressor.get()] { work(*c); });
        } catch (...) {
            return false;  // the destructor stops the workers already started
        }
        return true;
    }

    std::int32_t write(const unsigned char* data, std::size_t count) override {
        while (status_ == kEngineOk && count > 0) {
            if (filling_ && filling_->size == kPieceSize) {
                submit(filling_, false);
                filling_ = nullptr;
            }
            if (!filling_ && !(filling_ = take_free_slot())) break;
            const std::size_t n = std::min(count, kPieceSize - filling_->size);
            std::memcpy(filling_->input.get() + filling_->size, data, n);
            filling_->size += n;
            data += n;
            count -= n;
        }
        while (write_oldest(false)) {
        }
        return status_;
    }

    std::int32_t finish() override {
        // With no data at all, an empty last piece still gives the stream its final block.
        if (status_ == kEngineOk && !filling_) filling_ = take_free_slot();
        if (status_ == kEngineOk) {
            submit(filling_, true);
            filling_ = nullptr;
            while (write_oldest(true)) {
            }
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
    void work(PieceCompressor& compressor) {
        std::unique_lock lock(mutex_);
        while (true) {
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            Slot* slot = queue_.front();
            queue_.pop_front();
            lock.unlock();
            slot->crc = libdeflate_crc32(0, slot->input.get(), slot->size);
            slot->output_size =
                compressor.compress(slot->input.get(), slot->size, slot->output.get(), slot->last);
            lock.lock();
            slot->done = true;
            piece_done_.notify_all();
        }
    }

    void submit(Slot* slot, bool last) {
        slot->last = last;
        order_.push_back(slot);
        {
            std::lock_guard lock(mutex_);
            slot->done = false;
            queue_.push_back(slot);
        }
        work_ready_.notify_one();
    }

    // A slot to fill: a free one, a new one while the limit allows, or else the oldest one in
    // flight once it is done and written. nullptr when the engine has failed.
    Slot* take_free_slot() {
        while (status_ == kEngineOk) {
            if (!free_.empty()) {
                Slot* slot = free_.back();
                free_.pop_back();
                slot->size = 0;
                return slot;
            }
            if (slots_.size() < max_slots_) return new_slot();
            if (!write_oldest(true)) break;
        }
        return nullptr;
    }

    Slot* new_slot() {
        auto slot = std::unique_ptr<Slot>(new (std::nothrow) Slot);
        if (slot) {
            slot->input.reset(new (std::nothrow) unsigned char[kPieceSize]);
            slot->output.reset(new (std::nothrow) unsigned char[output_bound_]);
        }
        if (!slot || !slot->input || !slot->output) {
            fail(kEngineNoMemory);
            return nullptr;
        }
        try {
            slots_.push_back(std::move(slot));
        } catch (...) {
            fail(kEngineNoMemory);
            return nullptr;
        }
        return slots_.back().get();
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
        if (!sink_.put(slot->output.get(), slot->output_size)) {
            fail(kEngineWriteFailed);
            return false;
        }
        crc_ = static_cast<std::uint32_t>(
            crc32_combine(crc_, slot->crc, static_cast<z_off_t>(slot->size)));
        return true;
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
            if (worker.joinable()) worker.join();
    }

    ByteSink& sink_;
    std::vector<std::unique_ptr<PieceCompressor>> compressors_;
    std::size_t output_bound_ = 0;
    std::size_t max_slots_ = 0;

    // The caller's thread alone touches these.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> free_;
    std::deque<Slot*> order_;  // handed over, not yet written, oldest first
    Slot* filling_ = nullptr;
    std::uint32_t crc_ = 0;

    std::atomic<std::int32_t> status_{kEngineOk};

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable piece_done_;
    std::deque<Slot*> queue_;  // waiting for a worker
    bool stopping_ = false;

    // Declared last: destroyed (after being joined) before anything they use.
    std::vector<std::thread> workers_;
};

unsigned worker_count(int threads) {
    unsigned count =
        threads > 0 ? static_cast<unsigned>(threads) : platform::usable_cpus();
    return std::clamp(count, 1u, kMaxThreads);
}

}  // namespace

std::unique_ptr<Engine> make_engine(int level, int threads, ByteSink& sink) {
    std::unique_ptr<ParallelEngine> engine(new (std::nothrow) ParallelEngine(sink));
    try {
        if (!engine || !engine->start(level, worker_count(threads))) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return engine;
}

}  // namespace vendrel::detail
