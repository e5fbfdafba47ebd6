// A read handle of the gzip module owned for one command, and what its final status means to a
// user; shared by the decompress command and the check. Not part of the commands' interface.
#pragma once

#include <cstdint>
#include <string>

#include "commands/outcome.hpp"
#include "gzip/gzip.hpp"
#include "platform/file.hpp"

namespace commands::detail {

// Read access, and nobody else may open the gzip file while we read it.
constexpr int kReadNotShared = platform::kAccessRead;

// Owns one read handle; the destructor is only the safety net for early exits, the normal path
// closes explicitly to see the result.
class GzipReader {
  public:
    // `max_workers` as gzip_SetMaxWorkers takes it (0: the reader's own choice).
    explicit GzipReader(const std::string& path, unsigned max_workers = 0)
        : handle_(gzip::gzip_open(path.c_str(), kReadNotShared)) {
        if (handle_) gzip::gzip_SetMaxWorkers(handle_, max_workers);
    }
    ~GzipReader() { close(); }
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    gzip::PGzipRec get() const { return handle_; }
    const gzip::TGzipRec& record() const { return *handle_; }

    // gzip_close's result; -2 when already closed.
    std::int32_t close() { return gzip::gzip_close(handle_); }

  private:
    gzip::PGzipRec handle_;
};

// The reader of `path` for one command, the file layer's last failure cleared first: a reader
// that did not open then tells its own reason (open_reason).
GzipReader open_reader(const std::string& path, unsigned max_workers);

// Why a reader from open_reader did not open: the file layer's reason (a read error where it has
// no name for it), or "not a gzip file" where the layer knows none.
Reason open_reason();

// Why the gzip data did not verify, from the handle's final status.
Reason data_reason(const gzip::TGzipRec& record);

}  // namespace commands::detail
