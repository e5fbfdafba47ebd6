// How many processors this process may run on: what its helper threads are counted from.
#pragma once

#include <string>

namespace platform {

// The processors the process may use now: those in its affinity mask, cut to its CPU quota
// (a cgroup's cpu.max or cfs quota, rounded up) where one is set. At least 1. A machine's core
// count is the wrong figure under `taskset` or in a container limited to fewer cores: threads
// beyond the quota only take turns on the same time slice.
unsigned usable_cpus();

#if defined(__linux__)
// Where the quota is read from: the process's own cgroup list and the mount points of the
// cgroup v2 hierarchy and of v1's cpu controller. Other values than the defaults serve tests.
struct CgroupFiles {
    std::string self_cgroup = "/proc/self/cgroup";
    std::string v2_root = "/sys/fs/cgroup";
    std::string v1_root = "/sys/fs/cgroup/cpu";
};

// usable_cpus() with the quota read from `files`.
unsigned usable_cpus(const CgroupFiles& files);
#endif

}  // namespace platform
