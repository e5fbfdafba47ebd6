// A helper thread gives way by a small step, from wherever it stands, and never below the lowest
// priority, and takes the batch policy (only from the normal one); the thread that called nothing
// keeps its own.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "platform/thread_priority.hpp"

namespace {

int own_nice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(ThreadPriority, HelperStepsDownAndTheCallerStays) {
    const int caller = own_nice();
    for (const int start : {caller, 18, 19}) {
        int before = 0, after = 0;
        std::thread helper([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), start);
            before = own_nice();
            platform::give_way_to_caller_thread();
            after = own_nice();
        });
        helper.join();
        EXPECT_EQ(after, std::min(before + 2, 19)) << "from " << before;
    }
    EXPECT_EQ(own_nice(), caller);
}

TEST(ThreadPriority, HelperTakesTheBatchPolicyOnlyFromTheNormalOne) {
    const int caller = sched_getscheduler(0);
    if (caller != SCHED_OTHER) GTEST_SKIP() << "the tests run under another policy: " << caller;
    for (const int start : {SCHED_OTHER, SCHED_IDLE}) {
        int after = -1;
        std::thread helper([&] {
            sched_param param{};
            ASSERT_EQ(sched_setscheduler(0, start, &param), 0);
            platform::give_way_to_caller_thread();
            after = sched_getscheduler(0);
        });
        helper.join();
        EXPECT_EQ(after, start == SCHED_OTHER ? SCHED_BATCH : SCHED_IDLE) << "from " << start;
    }
    EXPECT_EQ(sched_getscheduler(0), caller);
}

}  // namespace
