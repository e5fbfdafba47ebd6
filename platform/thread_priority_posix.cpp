// POSIX: Linux keeps a nice value per thread, addressed by the thread's id; elsewhere the call
// would lower the whole process, so it does nothing there.
#include "platform/thread_priority.hpp"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace platform {

namespace {

[[maybe_unused]] constexpr int kSteps = 2;
[[maybe_unused]] constexpr int kLowest = 19;

}  // namespace

void give_way_to_caller_thread() {
#if defined(__linux__)
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, thread, std::min(nice + kSteps, kLowest));
#endif
}

}  // namespace platform
