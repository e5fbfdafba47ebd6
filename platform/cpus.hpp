// How many processors this process may run on: what its helper threads are counted from.
#pragma once

namespace platform {

// The processors the process may use now: those in its affinity mask, cut to its CPU quota
// (a cgroup's cpu.max or cfs quota, rounded up) where one is set. At least 1. A machine's core
// count is the wrong figure under `taskset` or in a container limited to fewer cores: threads
// beyond the quota only take turns on the same time slice.
unsigned usable_cpus();

}  // namespace platform
