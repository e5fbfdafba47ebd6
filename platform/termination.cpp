// The part of the requests to end that is the same on every system: the request that came and the
// exit status it gives. Each system's termination_*.cpp catches the requests and wakes the loop.
#include <atomic>

#include "platform/termination.hpp"
#include "platform/termination_internal.hpp"

namespace platform {

namespace {

constexpr int kStatusBase = 128;

// 0 until a request comes, then its signal number. Lock-free, so a signal handler may touch it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void detail::note_request(int signal) {
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
}

bool termination_requested() {
    return g_signal.load(std::memory_order_relaxed) != 0;
}

int termination_status() {
    const int signal = g_signal.load(std::memory_order_relaxed);
    return signal == 0 ? 0 : kStatusBase + signal;
}

}  // namespace platform
