// Helper threads are counted from the processors the process may run on, not the machine's:
// a thread limited to some processors (as `taskset -c 0` limits a whole process) sees only those.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

#include "platform/cpus.hpp"

namespace {

// usable_cpus() as a new thread sees it whose affinity is `cpus`; threads inherit the mask of
// the thread that starts them, as every thread of a process started under taskset does.
unsigned usable_with_affinity(const std::vector<int>& cpus) {
    unsigned seen = 0;
    std::thread probe([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus) CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) return;
        std::thread inner([&] { seen = platform::usable_cpus(); });
        inner.join();
    });
    probe.join();
    return seen;
}

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

TEST(UsableCpus, FollowTheAffinityMask) {
    const std::vector<int> allowed = allowed_cpus();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(usable_with_affinity({allowed[0]}), 1u);
    if (allowed.size() < 2) GTEST_SKIP() << "the tests may run on one processor only";
    EXPECT_EQ(usable_with_affinity({allowed[0], allowed[1]}), 2u);
    EXPECT_LE(platform::usable_cpus(), allowed.size());
    EXPECT_GE(platform::usable_cpus(), 1u);
}

}  // namespace
