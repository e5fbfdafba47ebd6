// The part of the file layer that is the same on every system: the calling thread's last
// failure, the File owner's moves, and the random part of a temporary's name. Each system's
// file_*.cpp makes the calls.
#include <random>

#include "platform/file.hpp"
#include "platform/file_internal.hpp"
#include "platform/path.hpp"

namespace platform {

namespace {

thread_local Failure g_last_failure = Failure::kNone;

}  // namespace

Failure last_failure() {
    return g_last_failure;
}

void clear_failure() {
    g_last_failure = Failure::kNone;
}

File::~File() {
    close();
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.release();
    }
    return *this;
}

NativeHandle File::release() {
    const NativeHandle handle = handle_;
    handle_ = kInvalid;
    return handle;
}

namespace detail {

void note_failure(Failure kind) {
    g_last_failure = kind;
}

std::string random_suffix() {
    static thread_local std::mt19937_64 engine{random_seed()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(kTempRandomChars, 'x');
    for (auto& c : suffix) c = kChars[engine() % (sizeof(kChars) - 1)];
    return suffix;
}

}  // namespace detail

}  // namespace platform
