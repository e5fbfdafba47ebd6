// A tarball's small files written on a few threads of their own. Not part of the commands'
// interface.
//
// Creating a file stays with the policy (tarball_tree), on its one thread and in archive order:
// names, exclusive creation, duplicates, folders and links are decided there as before. What the
// kernel spends most of its time on for a tree of small files comes after that: the data, the
// length, bits and time, the close. A file is handed over only once all its data was read (a
// file whose data breaks off never reaches a writer, it is removed where it was made), so a
// writer can fail only as the whole tree fails: a full disk, a failing write.
//
// Memory stays bounded whatever the entries: at most kBytesInFlight of buffers and
// kFilesInFlight files (each holds an open handle) wait or are being written, besides the batch
// being gathered (kBatchFiles or kBatchBytes and one file) and buffers kept for reuse (twice
// kBytesInFlight / 4 at most); a file larger than kLargestFile is written where it is read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file.hpp"

namespace commands::tarball {

// A file's data as read: the stretches' bytes one after another.
struct FileData {
    struct Stretch {
        std::size_t at;  // where in `bytes`
        std::size_t size;
        std::int64_t offset;  // where in the file
    };
    std::vector<char> bytes;
    std::vector<Stretch> stretches;
};

// A file whose data is read completely, and what it gets once that data is written.
struct FileJob {
    platform::File file;
    FileData data;
    std::int64_t size = 0;
    std::uint32_t permissions = 0;
    bool has_time = false;
    platform::FileTime time;
};

// A file whose data is written: its length (a trailing hole), bits and time are set, the flush
// hook runs and it is closed. False when any of that failed; last_failure() then says why.
bool FinishFile(platform::File& file, std::int64_t size, std::uint32_t permissions,
                const platform::FileTime* time);

// How many writer threads a tarball gets with `usable_cpus` processors: none on one (the
// commands thread writes itself), and never so many that they crowd out the reading.
unsigned WriterThreads(unsigned usable_cpus);

class FilePool {
  public:
    static constexpr std::size_t kBytesInFlight = std::size_t{16} << 20;
    static constexpr std::size_t kFilesInFlight = 128;
    static constexpr std::int64_t kLargestFile = std::int64_t{1} << 20;
    // Files are queued in batches: a wake-up of the writers for each small file cost more than
    // the writers took off (bench/tarball.sh).
    static constexpr std::size_t kBatchFiles = 16;
    static constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

    // Starts up to `threads` writers (fewer when the system gives fewer; none: running() false).
    explicit FilePool(unsigned threads);
    // Files not yet begun are closed unwritten; the writers finish the ones they hold and are
    // joined.
    ~FilePool();
    FilePool(const FilePool&) = delete;
    FilePool& operator=(const FilePool&) = delete;

    bool running() const { return !threads_.empty(); }
    // Room for the next file's data: a buffer a writer is done with, emptied, or a new one.
    FileData take_data();
    // Queues a file (with the batch it completes), waiting while the files in flight are at
    // their limit. False (the file is closed unwritten) once any writer has failed.
    bool hand_over(FileJob&& job);
    // Waits until every file handed over is done. False when any of them failed.
    bool drain();
    // After hand_over or drain said false: why the first failing file failed, as its writer's
    // last_failure() told it (kNone when the system gave no reason).
    platform::Failure failure();

  private:
    bool queue_batch();
    void work();

    // The commands thread's own: the batch being gathered and buffers to fill.
    std::vector<FileJob> batch_;
    std::size_t batch_bytes_ = 0;  // the buffers' sizes
    std::size_t batch_data_ = 0;   // the data in them
    std::vector<FileData> spare_;
    std::size_t spare_bytes_ = 0;  // at most kBytesInFlight / 4

    std::mutex mutex_;
    std::condition_variable work_ready_;  // files were queued, or the writers are to stop
    std::condition_variable file_done_;
    std::deque<FileJob> queue_;
    std::size_t bytes_ = 0;  // buffers of the files in flight: queued or being written
    std::size_t files_ = 0;
    // Buffers the writers are done with, at most kBytesInFlight / 4 of them in all.
    std::vector<FileData> returned_;
    std::size_t returned_bytes_ = 0;
    bool failed_ = false;
    platform::Failure failure_ = platform::Failure::kNone;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace commands::tarball
