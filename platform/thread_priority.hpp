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

}  // namespace platform
