// Thread priority: helper threads that give way to the thread they work for.
//
// The gzip reader and the compressor run one helper thread per core next to the caller's thread,
// which hands their results out (copying, checking, writing the file). With more threads than
// cores, the scheduler would let a helper run while that thread waits for a core, and every
// helper soon stands idle behind it; a small step down lets the caller's thread in first.
#pragma once

namespace platform {

// Lowers the calling thread's priority a little below the process's own (on Linux: its nice value
// two steps up, and the batch policy, which keeps a woken helper from taking the core of a thread
// that is running; a thread that cannot be lowered stays as it is).
void give_way_to_caller_thread();

// Background work: while it lives, the calling thread, and the helper threads started meanwhile,
// run at the lowest priority there is, so they take only time no other program wants. Linux: the
// idle scheduling class (SCHED_IDLE) for the calling thread, which the threads it starts inherit.
// Windows: the idle priority class for the whole process (every thread, new ones included) and
// the background mode (lower I/O and memory priority too) for the calling thread. The end puts
// back what was there before, as far as the system lets it: Linux lets a thread without
// CAP_SYS_NICE leave the idle class only when its RLIMIT_NICE allows its nice value (most
// desktops set that limit to 0), so there the thread stays idle until it ends. Use it on one
// thread, not nested.
class BackgroundPriority {
  public:
    BackgroundPriority();
    ~BackgroundPriority();
    BackgroundPriority(const BackgroundPriority&) = delete;
    BackgroundPriority& operator=(const BackgroundPriority&) = delete;

    // True when the calling thread was lowered (false: the system refused; the work runs as
    // before).
    bool lowered() const { return lowered_; }

  private:
    bool lowered_ = false;
    int saved_policy_ = 0;      // Linux: the scheduling policy; Windows: the process's class
    int saved_priority_ = 0;    // Linux: the static priority that went with it
    bool thread_mode_ = false;  // Windows: the thread is in the background mode
};

// Whether the calling thread runs at the lowest priority now (Linux: in the idle class; Windows:
// its process in the idle class). For tests and the benchmark.
bool in_background();

}  // namespace platform
