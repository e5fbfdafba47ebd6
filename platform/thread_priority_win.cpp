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

}  // namespace platform
