// Windows: a thread's priority is relative to its process's class; one step below normal lets
// the caller's thread in first without starving the helper under load from other programs.
#include "platform/thread_priority.hpp"

#include <windows.h>

namespace platform {

void give_way_to_caller_thread() {
    // Failing here changes nothing but speed.
    const HANDLE thread = ::GetCurrentThread();
    if (::GetThreadPriority(thread) == THREAD_PRIORITY_NORMAL)
        ::SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
}

BackgroundPriority::BackgroundPriority() {
    const HANDLE process = ::GetCurrentProcess();
    saved_policy_ = static_cast<int>(::GetPriorityClass(process));
    if (saved_policy_ == 0) return;
    lowered_ = saved_policy_ == IDLE_PRIORITY_CLASS ||
               ::SetPriorityClass(process, IDLE_PRIORITY_CLASS) != 0;
    // Also lowers this thread's I/O and memory priority; refused by systems without it.
    thread_mode_ = ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN) != 0;
}

BackgroundPriority::~BackgroundPriority() {
    if (thread_mode_) ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_END);
    if (lowered_ && saved_policy_ != IDLE_PRIORITY_CLASS)
        ::SetPriorityClass(::GetCurrentProcess(), static_cast<DWORD>(saved_policy_));
}

bool in_background() {
    return ::GetPriorityClass(::GetCurrentProcess()) == IDLE_PRIORITY_CLASS;
}

}  // namespace platform
