// What the POSIX and the Windows file layer share inside the platform folder: the calling thread's
// last failure, the parts of an OpenMode, and the random part of a temporary's name. Not for
// callers outside platform/.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.hpp"

namespace platform::detail {

constexpr int kAccessMask = 0x03;
constexpr int kShareMask = 0xF0;
// Names tried for one temporary (a file beside another, a tree writer's folder) before giving up.
constexpr int kTempAttempts = 100;

// Notes `kind` as the calling thread's last failure (last_failure()).
void note_failure(Failure kind);

// Notes `kind` and hands back `result` for the caller to return.
template <typename T>
T failed(T result, Failure kind) {
    note_failure(kind);
    return result;
}

// A seed for the thread's generator of temporary names; each system mixes in what it has.
std::uint64_t random_seed();

// kTempRandomChars letters and digits, different on each call (path.hpp's temporary names).
std::string random_suffix();

}  // namespace platform::detail
