// POSIX: Linux keeps a nice value and a scheduling policy per thread, addressed by the thread's
// id; elsewhere the calls would change the whole process, so it does nothing there.
#include "platform/thread_priority.hpp"

#if defined(__linux__)
#include <sched.h>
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
    // A woken batch thread does not preempt the thread running on its core: it waits for that
    // thread's turn to end or for a free core. Its share of the processor stays what its nice
    // value gives, so under load from other programs it is not starved (a nice value of +10
    // bought the same on an idle machine but made decoding three times slower beside two busy
    // processes). Only from the normal policy: an idle or real-time thread keeps its own.
    // Failing here changes nothing but speed.
    const auto id = static_cast<pid_t>(thread);
    if (sched_getscheduler(id) == SCHED_OTHER) {
        sched_param param{};
        param.sched_priority = 0;
        sched_setscheduler(id, SCHED_BATCH, &param);
    }
#endif
}

BackgroundPriority::BackgroundPriority() {
#if defined(__linux__)
    // Policy 0 addresses the calling thread alone.
    saved_policy_ = sched_getscheduler(0);
    sched_param param{};
    if (saved_policy_ < 0 || sched_getparam(0, &param) != 0) return;
    saved_priority_ = param.sched_priority;
    if (saved_policy_ == SCHED_IDLE) return;  // already there: nothing to put back
    sched_param idle{};
    idle.sched_priority = 0;
    lowered_ = sched_setscheduler(0, SCHED_IDLE, &idle) == 0;
#endif
}

BackgroundPriority::~BackgroundPriority() {
#if defined(__linux__)
    if (!lowered_) return;
    sched_param param{};
    param.sched_priority = saved_priority_;
    sched_setscheduler(0, saved_policy_, &param);  // refused without the right: stays idle
#endif
}

bool in_background() {
#if defined(__linux__)
    return sched_getscheduler(0) == SCHED_IDLE;
#else
    return false;
#endif
}

}  // namespace platform
