// Helper threads are counted from the processors the process may run on, not the machine's:
// a thread limited to some processors (as `taskset -c 0` limits a whole process) sees only those.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cpus.hpp"

namespace {

// `count()` as a new thread sees it whose affinity is `cpus`; threads inherit the mask of
// the thread that starts them, as every thread of a process started under taskset does.
unsigned usable_with_affinity(
    const std::vector<int>& cpus,
    const std::function<unsigned()>& count = [] { return platform::usable_cpus(); }) {
    unsigned seen = 0;
    std::thread probe([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : cpus) CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) return;
        std::thread inner([&] { seen = count(); });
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

// A made-up cgroup tree: the process's cgroup list and each group's cpu.max (v2) or
// cpu.cfs_quota_us and cpu.cfs_period_us (v1), by the group's path.
struct QuotaCase {
    const char* what;
    bool v2;
    const char* self_group;
    std::vector<std::pair<const char*, const char*>> limits;  // group, "quota period"
    std::vector<int> affinity;                                // indices into allowed_cpus()
    unsigned expected;
};

class CgroupQuota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CgroupQuota, CutsTheAffinityMask) {
    const QuotaCase& c = GetParam();
    const std::vector<int> allowed = allowed_cpus();
    std::vector<int> mask;
    for (const int index : c.affinity) {
        if (static_cast<std::size_t>(index) >= allowed.size())
            GTEST_SKIP() << "needs " << index + 1 << " processors";
        mask.push_back(allowed[static_cast<std::size_t>(index)]);
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zwingel-cgroup-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    platform::CgroupFiles files;
    files.self_cgroup = (dir / "cgroup").string();
    files.v2_root = (dir / "v2").string();
    files.v1_root = (dir / "v1").string();
    std::filesystem::create_directories(dir);
    std::ofstream(files.self_cgroup) << (c.v2 ? "0::" : "4:cpu,cpuacct:") << c.self_group << "\n";
    const std::filesystem::path root = c.v2 ? files.v2_root : files.v1_root;
    for (const auto& [group, limit] : c.limits) {
        const auto folder = root / (std::string(".") + group);
        std::filesystem::create_directories(folder);
        const std::string text = limit;
        const auto space = text.find(' ');
        if (c.v2) {
            std::ofstream(folder / "cpu.max") << text << "\n";
        } else {
            std::ofstream(folder / "cpu.cfs_quota_us") << text.substr(0, space) << "\n";
            std::ofstream(folder / "cpu.cfs_period_us") << text.substr(space + 1) << "\n";
        }
    }
    EXPECT_EQ(usable_with_affinity(mask, [&] { return platform::usable_cpus(files); }), c.expected);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Quotas, CgroupQuota,
    ::testing::Values(
        QuotaCase{"OneAndAHalfRoundsUp", true, "/app", {{"/app", "150000 100000"}}, {0, 1, 2}, 2},
        QuotaCase{"TighterParentWins",
                  true,
                  "/a/b",
                  {{"/a/b", "300000 100000"}, {"/a", "100000 100000"}},
                  {0, 1, 2},
                  1},
        QuotaCase{"NoLimitAnywhere",
                  true,
                  "/a/b",
                  {{"/a/b", "max 100000"}, {"/a", "max 100000"}},
                  {0, 1},
                  2},
        QuotaCase{"NeverMoreThanTheMask", true, "/app", {{"/app", "400000 100000"}}, {0}, 1},
        QuotaCase{"VersionOneQuota", false, "/job", {{"/job", "250000 100000"}}, {0, 1, 2, 3}, 3},
        QuotaCase{"VersionOneUnlimited", false, "/job", {{"/job", "-1 100000"}}, {0, 1}, 2}),
    [](const ::testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.what); });

}  // namespace
