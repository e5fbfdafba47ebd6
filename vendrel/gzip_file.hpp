// The gzip file that vendrel builds: a temporary file beside the output path that receives the
// member header, the engine's deflate data and the trailer, and replaces the output path in one
// rename only once it is complete. Until then, and on every failure, the output path is untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.hpp"
#include "vendrel/engine.hpp"

namespace vendrel::detail {

class GzipFile final : public ByteSink {
  public:
    // Creates the temporary file beside `path`. nullptr when it cannot be created.
    static std::unique_ptr<GzipFile> create(const std::string& path);

    // Removes the temporary file unless commit succeeded.
    ~GzipFile() override;
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;

    // Appends bytes to the temporary file. False when they could not all be written; the file
    // then stays failed and refuses everything after.
    bool put(const void* data, std::size_t count) override;

    // What the finished file carries over from its source: permissions and modification time.
    // Without it the file stays private to its owner and keeps the time it was written.
    void set_info(const platform::FileInfo& info);

    // The member header: `name` into FNAME whole (at most kMaxName bytes, left out when empty),
    // `comment` into FCOMMENT (cut to kMaxComment, left out when empty), MTIME from set_info when
    // it fits in 32 bits (else 0), OS Unix, XFL from `level`. False when the name is too long or
    // the header could not be written.
    bool put_header(const std::string& name, const std::string& comment, int level);

    // The trailer: CRC-32 and the uncompressed length modulo 2^32, both little-endian.
    bool put_trailer(std::uint32_t crc, std::uint64_t length);

    // Checks that the file holds every byte put, gives it its permissions and time, pushes it to
    // the disk, closes it and renames it over the output path. True when the gzip file is now at
    // the output path; false otherwise, and then the temporary file is gone and the output path is
    // as it was.
    bool commit();

    // Closes and removes the temporary file; the output path stays as it was.
    void discard();

    // What the first failing file call met (kNone while nothing failed).
    platform::Failure failure() const { return failure_; }

    static constexpr std::size_t kMaxName = 255;
    static constexpr std::size_t kMaxComment = 254;

  private:
    void note_failure(platform::Failure kind);
    GzipFile(std::string path, std::string temp_path, platform::File file);

    std::string path_;
    std::string temp_path_;
    platform::File file_;
    std::uint64_t written_ = 0;
    std::uint64_t written_at_writeback_ = 0;  // written_ when start_writeback was last asked
    bool has_info_ = false;
    platform::Failure failure_ = platform::Failure::kNone;
    platform::FileInfo info_;
    bool failed_ = false;
    bool done_ = false;  // committed or discarded: the temporary file is no longer ours
};

}  // namespace vendrel::detail
