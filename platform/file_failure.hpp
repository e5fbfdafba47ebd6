// Inside the file layer only: how its other files (the folder walker) report a failure through
// last_failure(), as the file calls do, and what an error number means (the tree writer too).
#pragma once

#include "platform/file.hpp"
#include "platform/file_internal.hpp"

namespace platform {

// Sets the calling thread's last failure.
inline void note_failure(Failure kind) {
    detail::note_failure(kind);
}

// The kind of failure an error number stands for: errno on POSIX, GetLastError() on Windows.
#if defined(_WIN32)
Failure failure_from_error(unsigned long error);
#else
Failure failure_from_error(int error);
#endif

}  // namespace platform
