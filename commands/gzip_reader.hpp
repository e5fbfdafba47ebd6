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
    explicit GzipReader(const std::string& path)
        : handle_(gzip::gzip_open(path.c_str(), kReadNotShared)) {}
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

// Why the gzip data did not verify, from the handle's final status.
Reason data_reason(const gzip::TGzipRec& record);

}  // namespace commands::detail
