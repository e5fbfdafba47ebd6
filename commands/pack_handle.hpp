// A write handle of the compression library owned for one command, and what the library's last
// failure means to a user; shared by the compress command and the folder command. Not part of
// the commands' interface.
#pragma once

#include "commands/outcome.hpp"
#include "vendrel/vendrel.h"

namespace commands::detail {

// Owns the library's handle for one call: a handle not yet closed is given up on the way out.
class PackHandle {
  public:
    explicit PackHandle(vendrel::vendrel_handle handle) : handle_(handle) {}
    ~PackHandle() {
        if (handle_) vendrel::gzip_abort(&handle_);
    }
    PackHandle(const PackHandle&) = delete;
    PackHandle& operator=(const PackHandle&) = delete;

    vendrel::vendrel_handle get() const { return handle_; }
    // The library's verdict on the gzip file: true unless gzip_close reports -1.
    bool close() { return vendrel::gzip_close(&handle_) != -1; }
    void abort() { vendrel::gzip_abort(&handle_); }

  private:
    vendrel::vendrel_handle handle_;
};

// Why the library could not make or finish the gzip file.
inline Reason library_reason() {
    switch (vendrel::gzip_LastFailure()) {
        case VENDREL_FAILURE_NOT_FOUND:
            return Reason::kNotFound;
        case VENDREL_FAILURE_NO_PERMISSION:
            return Reason::kNoPermission;
        case VENDREL_FAILURE_EXISTS:
            return Reason::kOutputExists;
        case VENDREL_FAILURE_DISK_FULL:
            return Reason::kDiskFull;
        default:
            return Reason::kWriteError;
    }
}

}  // namespace commands::detail
