// Stream ahead: one deflate stream decoded on a thread of its own, handed out in order.
//
// Design
// ------
// A gzip -6 file is one stream whose every block may refer back to the one before, so it decodes
// on one core only. What can move to another core is everything around the decoding: the
// reader's CRC-32 and its copying, and the caller's writing of each block it gets. So a decoding
// thread runs the inflate engine into a ring of kBlocks output blocks of kBlockSize bytes, reading
// the file itself in kReadSize pieces, while the reader's thread hands the blocks out and checks
// them. Which thread takes a block's CRC-32 depends on which one is behind: the decoding thread
// when its ring is full (it would only wait), the reader's thread otherwise.
//
// The decoding thread stops at the stream's end, at the engine's first failure or at a failed
// read, and records which; the reader's thread then takes over as if it had decoded the stream
// itself: at the end it reads the trailer after the stream's used_in() bytes; on damage found by
// the fast engine it hands out nothing of the block the damage fell in and lets zlib settle it
// (gzip_read.cpp) from the same start, with the same history, passing over the bytes handed out
// before and handing out every byte zlib makes after them. ISA-L may make bytes of a damaged
// block before it notices (and how many depends on its output space), so those bytes come from
// zlib or not at all, as in sequential reading. zlib's own failure, a failed read or a lack of
// memory ends the last block where it stopped, and that block is handed out whole.
//
// Memory: kBlocks * kBlockSize of output, kReadSize of input, one engine: about 5 MiB.
//
// Threads: the decoding thread owns the file, the engine and the input until it stops; the
// reader's thread owns a block from next() to release(). One mutex guards the ring's counters,
// the stop flag and the outcome; the destructor stops the thread and joins it (it finishes the
// block it is on, a millisecond).
#include "gzip/stream_ahead.hpp"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "gzip/inflate_engine.hpp"
#include "platform/large_memory.hpp"

namespace gzip::detail {

namespace {

constexpr std::size_t kBlocks = 4;
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kReadSize = std::size_t{1} << 18;

class Ahead final : public StreamAhead {
  public:
    Ahead(platform::File& file, std::unique_ptr<InflateEngine> engine)
        : file_(file), engine_(std::move(engine)), reference_(engine_->is_reference()) {}

    ~Ahead() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool launch(std::uint64_t offset, const unsigned char* history, std::size_t size) {
        if (engine_->reset(history, size) != Z_OK) return false;
        memory_ = platform::allocate_large(kBlocks * kBlockSize);
        if (!memory_) return false;
        try {
            input_.resize(kReadSize);
            if (platform::seek(file_, static_cast<std::int64_t>(offset), platform::Origin::Begin) <
                0)
                return false;
            thread_ = std::thread([this] { decode(); });
        } catch (...) {
            return false;  // no thread or no memory: the reader decodes on its own thread
        }
        return true;
    }

    const AheadBlock* next() override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return handed_ < published_ || done_; });
        if (handed_ == published_) return nullptr;
        return &blocks_[handed_ % kBlocks];
    }

    void release() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++handed_;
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

    bool reference_engine() const override { return reference_; }

  private:
    bool ring_full_after(std::uint64_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return index + 1 - handed_ >= kBlocks;
    }

    // The decoding thread.
    void decode() {
        InflateIo io;
        std::int32_t status = Z_OK;
        std::uint64_t index = 0;
        while (status == Z_OK) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || index - handed_ < kBlocks; });
                if (stopping_) break;
            }
            unsigned char* out = memory_.get() + (index % kBlocks) * kBlockSize;
            io.next_out = out;
            io.avail_out = kBlockSize;
            while (io.avail_out > 0 && status == Z_OK) {
                if (io.avail_in == 0) {
                    const std::int64_t n =
                        platform::read(file_, input_.data(), static_cast<std::int64_t>(kReadSize));
                    if (n < 0) {
                        status = Z_STREAM_ERROR;
                        break;
                    }
                    io.next_in = input_.data();
                    io.avail_in = static_cast<std::size_t>(n);
                }
                status = engine_->inflate(io);
            }
            const auto made = static_cast<std::size_t>(io.next_out - out);
            // When the reader is behind (the ring is full once this block is in), this thread
            // would only wait: it takes the block's CRC-32 instead, which the reader then need
            // not. Otherwise the reader takes it, so as not to slow the decoding down.
            bool has_crc = false;
            std::uint32_t crc = 0;
            if (made > 0 && ring_full_after(index)) {
                crc = crc32_update(0, out, made);
                has_crc = true;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // The bytes made before a failed read or a lack of memory are decoded data: they
            // are handed out, and the reader reports the failure after them, as it does when
            // reading on its own thread.
            if (made > 0) {
                // zlib's bytes before its failure are final, as in sequential reading; the fast
                // engine's before damage are settled by zlib.
                const bool failed =
                    !reference_ && (status == Z_DATA_ERROR || status == Z_BUF_ERROR);
                blocks_[index % kBlocks] = {out, made, engine_->used_in(), has_crc, crc, failed};
                ++published_;
                ++index;
            }
            used_ = engine_->used_in();
            if (status != Z_OK) status_ = status;
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (status_ == Z_OK) status_ = status == Z_OK ? Z_STREAM_ERROR : status;
        done_ = true;
        changed_.notify_all();
    }

    platform::File& file_;
    std::unique_ptr<InflateEngine> engine_;
    const bool reference_;
    platform::LargeMemory memory_;
    std::vector<unsigned char> input_;
    std::thread thread_;

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    AheadBlock blocks_[kBlocks];
    std::uint64_t published_ = 0;  // blocks made
    std::uint64_t handed_ = 0;     // blocks released by the reader
    std::uint64_t used_ = 0;
    std::int32_t status_ = Z_OK;
    bool done_ = false;
    bool stopping_ = false;
};

}  // namespace

std::unique_ptr<StreamAhead> StreamAhead::start(platform::File& file, std::uint64_t offset,
                                                const unsigned char* history, std::size_t size) {
    auto engine = InflateEngine::create();
    if (!engine) return nullptr;
    std::unique_ptr<Ahead> ahead(new (std::nothrow) Ahead(file, std::move(engine)));
    if (!ahead || !ahead->launch(offset, history, size)) return nullptr;
    return ahead;
}

}  // namespace gzip::detail
