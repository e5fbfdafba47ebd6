#include "commands/tarball_file_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/tree_writer.hpp"

namespace commands::tarball {

namespace {

// Measured with bench/tarball.sh on ext4 and tmpfs: past three writers the kernel's work on one
// file system gains nothing more, and one core is left to the reading.
constexpr unsigned kMostWriters = 3;

bool write_job(FileJob& job) {
    for (const FileJob::Stretch& stretch : job.stretches)
        if (!platform::TreeWriter::write_at(job.file, job.bytes.data() + stretch.at, stretch.size,
                                            stretch.offset))
            return false;
    return FinishFile(job.file, job.size, job.permissions, job.has_time ? &job.time : nullptr);
}

}  // namespace

bool FinishFile(platform::File& file, std::int64_t size, std::uint32_t permissions,
                const platform::FileTime* time) {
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
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool FilePool::hand_over(FileJob&& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t bytes = job.bytes.size();
    file_done_.wait(lock, [&] {
        return failed_ || files_ == 0 ||
               (files_ < kFilesInFlight && bytes_ + bytes <= kBytesInFlight);
    });
    if (failed_) return false;
    bytes_ += bytes;
    ++files_;
    queue_.push_back(std::move(job));
    lock.unlock();
    work_ready_.notify_one();
    return true;
}

bool FilePool::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    file_done_.wait(lock, [&] { return files_ == 0; });
    return !failed_;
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
        const std::size_t bytes = job.bytes.size();
        job = FileJob{};  // closes the file and frees its data outside the lock
        lock.lock();
        if (!ok) failed_ = true;
        bytes_ -= bytes;
        --files_;
        file_done_.notify_all();
    }
}

}  // namespace commands::tarball
