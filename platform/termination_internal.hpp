// What the POSIX and the Windows handler of a request to end share inside the platform folder.
#pragma once

namespace platform::detail {

// Stores `signal` as the request that came, unless one came before (the first decides the
// status). Async-signal-safe: a lock-free atomic and nothing else.
void note_request(int signal);

}  // namespace platform::detail
