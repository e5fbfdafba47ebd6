#include "commands/tarball_file_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/tree_writer.hpp"

namespace commands::tarball {

namespace {

// Measured on ext4 and tmpfs (18,000 small files): one or two writers took a quarter off in
// memory and less on the disk; a third gained nothing more. One core is left to the reading.
constexpr unsigned kMostWriters = 2;

// Buffers kept for reuse: fresh ones for every small file cost the allocator more than the copy.
constexpr std::size_t kReturnedBytes = FilePool::kBytesInFlight / 4;

bool write_job(FileJob& job) {
    for (const FileData::Stretch& stretch : job.data.stretches)
        if (!platform::TreeWriter::write_at(job.file, job.data.bytes.data() + stretch.at,
                                            stretch.size, stretch.offset))
            return false;
    return FinishFile(job.file, job.size, job.permissions, job.has_time ? &job.time : nullptr);
}

}  // namespace

bool FinishFile(platform::File& file, std::int64_t size, std::uint32_t permissions,
                const platform::FileTime* time) {
    // Not every call below tells a reason: none is better than one left by an earlier call.
    platform::clear_failure();
    bool ok = platform::size(file) == size || platform::TreeWriter::set_length(file, size);
    ok = ok && platform::set_permissions(file, permissions);
    if (time != nullptr) ok = ok && platform::set_modified(file, *time);
    ok = ok && platform::TreeWriter::flush_file(file);
    ok = file.close() == 0 && ok;
    return ok;
}

unsigned WriterThreads(unsigned usable_cpus) {
#if defined(_WIN32)
    // A hard link's copy needs its file finished, and each file is flushed by itself there:
    // Windows keeps the one thread.
    (void)usable_cpus;
    return 0;
#else
    if (usable_cpus <= 1) return 0;
    return std::min(kMostWriters, usable_cpus - 1);
#endif
}

FilePool::FilePool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // fewer writers, or none: the commands thread writes the rest itself
        }
    }
}

FilePool::~FilePool() {
    std::deque<FileJob> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    batch_.clear();
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

FileData FilePool::take_data() {
    if (spare_.empty()) return {};
    FileData data = std::move(spare_.back());
    spare_.pop_back();
    spare_bytes_ -= data.bytes.capacity();
    data.bytes.clear();
    data.stretches.clear();
    return data;
}

bool FilePool::hand_over(FileJob&& job) {
    // The bound counts a buffer with all it holds (one reused for a smaller file keeps its
    // size); the batch is full by the data it carries.
    batch_bytes_ += job.data.bytes.capacity();
    batch_data_ += job.data.bytes.size();
    batch_.push_back(std::move(job));
    if (batch_.size() < kBatchFiles && batch_data_ < kBatchBytes) return true;
    return queue_batch();
}

bool FilePool::queue_batch() {
    if (batch_.empty()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    file_done_.wait(lock, [&] {
        return failed_ || files_ == 0 ||
               (files_ + batch_.size() <= kFilesInFlight &&
                bytes_ + batch_bytes_ <= kBytesInFlight);
    });
    // The buffers the writers are done with come back with the same lock.
    for (FileData& data : returned_) {
        if (spare_bytes_ + data.bytes.capacity() > kReturnedBytes) continue;
        spare_bytes_ += data.bytes.capacity();
        spare_.push_back(std::move(data));
    }
    returned_.clear();
    returned_bytes_ = 0;
    if (failed_) {
        lock.unlock();
        batch_.clear();
        batch_bytes_ = 0;
        batch_data_ = 0;
        return false;
    }
    files_ += batch_.size();
    bytes_ += batch_bytes_;
    for (FileJob& job : batch_) queue_.push_back(std::move(job));
    lock.unlock();
    batch_.clear();
    batch_bytes_ = 0;
    batch_data_ = 0;
    work_ready_.notify_all();
    return true;
}

bool FilePool::drain() {
    if (!queue_batch()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    file_done_.wait(lock, [&] { return files_ == 0; });
    return !failed_;
}

platform::Failure FilePool::failure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void FilePool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        FileJob job = std::move(queue_.front());
        queue_.pop_front();
        // After a failure the tree is given up: the files still queued are only closed.
        const bool write = !failed_;
        lock.unlock();
        const bool ok = !write || write_job(job);
        // The reason is this thread's: taken here, it reaches the message (a full disk).
        const platform::Failure why = ok ? platform::Failure::kNone : platform::last_failure();
        job.file.close();
        const std::size_t bytes = job.data.bytes.capacity();
        lock.lock();
        if (!ok && !failed_) failure_ = why;
        if (!ok) failed_ = true;
        bytes_ -= bytes;
        --files_;
        if (returned_bytes_ + bytes <= kReturnedBytes) {
            returned_bytes_ += bytes;
            returned_.push_back(std::move(job.data));
        }
        file_done_.notify_all();
    }
}

}  // namespace commands::tarball
