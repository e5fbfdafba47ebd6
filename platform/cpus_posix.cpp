// POSIX: the affinity mask and the cgroup quota on Linux; the online processors elsewhere.
#include "platform/cpus.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <sched.h>

#include <vector>
#endif

namespace platform {

namespace {

#if defined(__linux__)

unsigned affinity_cpus() {
    // The mask may be larger than the default cpu_set_t on machines with many processors.
    for (int count = CPU_SETSIZE; count <= (1 << 16); count *= 2) {
        const std::size_t size = CPU_ALLOC_SIZE(count);
        std::vector<unsigned char> storage(size);
        auto* set = reinterpret_cast<cpu_set_t*>(storage.data());
        if (sched_getaffinity(0, size, set) == 0)
            return static_cast<unsigned>(CPU_COUNT_S(size, set));
        if (errno != EINVAL) break;
    }
    return 0;
}

// Quota over period, rounded up; 0 when there is no limit or it cannot be read.
unsigned quota_cpus(std::int64_t quota, std::int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<unsigned>((quota + period - 1) / period);
}

// The process's cgroup (v2: "0::/path"; v1: "N:cpu,cpuacct:/path").
std::string cgroup_path(const CgroupFiles& files, bool v2) {
    std::ifstream in(files.self_cgroup);
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool match = v2 ? line.compare(0, first, "0") == 0 && controllers.empty()
                              : (',' + controllers + ',').find(",cpu,") != std::string::npos;
        if (match) return line.substr(second + 1);
    }
    return {};
}

// The tightest quota on the way from the process's cgroup up to the root: a parent's limit
// holds for every group below it.
unsigned cgroup_cpus(const CgroupFiles& files) {
    unsigned tightest = 0;
    auto take = [&](unsigned cpus) {
        if (cpus > 0 && (tightest == 0 || cpus < tightest)) tightest = cpus;
    };
    for (const bool v2 : {true, false}) {
        std::string path = cgroup_path(files, v2);
        if (path.empty() || path[0] != '/') continue;
        const std::string& root = v2 ? files.v2_root : files.v1_root;
        for (;;) {
            if (v2) {
                std::ifstream in(root + path + "/cpu.max");
                std::string quota;
                std::int64_t period = 0;
                if (in >> quota >> period && quota != "max")
                    take(quota_cpus(std::stoll(quota), period));
            } else {
                std::ifstream quota_in(root + path + "/cpu.cfs_quota_us");
                std::ifstream period_in(root + path + "/cpu.cfs_period_us");
                std::int64_t quota = 0, period = 0;
                if (quota_in >> quota && period_in >> period) take(quota_cpus(quota, period));
            }
            if (path == "/") break;
            const auto slash = path.rfind('/');
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
        if (tightest > 0) break;
    }
    return tightest;
}

#endif

// The count to use when neither the mask nor a quota could be read: the online processors.
unsigned at_least_one(unsigned cpus) {
    if (cpus == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        cpus = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    return std::max(cpus, 1u);
}

}  // namespace

#if defined(__linux__)
unsigned usable_cpus(const CgroupFiles& files) {
    unsigned cpus = 0;
    try {
        cpus = affinity_cpus();
        if (const unsigned quota = cgroup_cpus(files); quota > 0)
            cpus = cpus > 0 ? std::min(cpus, quota) : quota;
    } catch (...) {
        // A number that cannot be parsed or no memory for the mask: fall back below.
    }
    return at_least_one(cpus);
}

unsigned usable_cpus() {
    return usable_cpus(CgroupFiles{});
}
#else
unsigned usable_cpus() {
    return at_least_one(0);
}
#endif

}  // namespace platform
