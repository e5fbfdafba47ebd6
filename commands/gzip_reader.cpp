#include "commands/gzip_reader.hpp"

#include "commands/command_support.hpp"
#include "platform/file.hpp"

namespace commands::detail {

GzipReader open_reader(const std::string& path, unsigned max_workers) {
    platform::clear_failure();
    return GzipReader(path, max_workers);
}

Reason open_reason() {
    const platform::Failure failure = platform::last_failure();
    // Cleared before the open: any other failure is a call on the file that failed (reading its
    // header, its size), never data that is not gzip.
    if (failure == platform::Failure::kOther) return Reason::kReadError;
    return reason_for(failure, Reason::kNotGzip);
}

Reason data_reason(const gzip::TGzipRec& record) {
    switch (record.ErrorCode) {
        case Z_ERRNO:  // the header was cut short
        case Z_BUF_ERROR:
            return Reason::kCutShort;
        case Z_STREAM_ERROR:
            // The code alone does not give the cause here, so the file layer's last failure
            // decides; ask before further file operations can change it.
            return reason_for(platform::last_failure(), Reason::kReadError);
        case Z_DATA_ERROR:
            switch (record.FailedCheck) {
                case gzip::kCheckCrc:
                    return Reason::kCrcMismatch;
                case gzip::kCheckLength:
                    return Reason::kLengthMismatch;
                case gzip::kCheckTrailerCut:
                    return Reason::kCutShort;
                default:
                    return Reason::kDamagedData;
            }
        default:
            return Reason::kDamagedData;
    }
}

}  // namespace commands::detail
