// Background work runs at the lowest priority, and so do the threads it starts; afterwards the
// thread is back where it was (this test runs with the right to go back, as root or with
// RLIMIT_NICE; a thread without it stays low, which the header says).
#include <gtest/gtest.h>

#include <thread>

#include "platform/thread_priority.hpp"

namespace {

TEST(BackgroundPriority, LowersTheThreadAndWhatItStartsThenPutsItBack) {
    // On a thread of its own, so the test program's thread is never left low.
    std::thread([] {
        ASSERT_FALSE(platform::in_background());
        {
            const platform::BackgroundPriority quiet;
            ASSERT_TRUE(quiet.lowered());
            EXPECT_TRUE(platform::in_background());
            bool helper_low = false;
            std::thread([&helper_low] { helper_low = platform::in_background(); }).join();
            EXPECT_TRUE(helper_low) << "a thread started in the background is lowered too";
        }
        EXPECT_FALSE(platform::in_background());
    }).join();
}

}  // namespace
