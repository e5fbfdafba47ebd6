// The caught requests to end, each in a child process of its own: once caught, a request stays.
#include "platform/termination.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the child with the status the request gave, once the descriptor has woken; 1 when it has
// not, with why on standard error.
[[noreturn]] void ExitWithStatus() {
    pollfd woken{platform::termination_descriptor(), POLLIN, 0};
    if (poll(&woken, 1, 0) != 1) {
        std::fputs("the descriptor did not wake\n", stderr);
        std::exit(1);
    }
    if (!platform::termination_requested()) {
        std::fputs("no request noted\n", stderr);
        std::exit(1);
    }
    std::exit(platform::termination_status());
}

struct Case {
    int first;
    int second;  // 0: none
    int status;
};

class TerminationCase : public testing::TestWithParam<Case> {};

// The first signal decides the status; a second one changes nothing, and the program goes on
// after each (nothing is ended by the handler itself).
TEST_P(TerminationCase, TheFirstSignalIsNotedAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case c = GetParam();
    EXPECT_EXIT(
        {
            if (!platform::catch_termination()) std::exit(2);
            if (platform::termination_requested() || platform::termination_status() != 0)
                std::exit(3);
            std::raise(c.first);
            if (c.second != 0) std::raise(c.second);
            ExitWithStatus();
        },
        testing::ExitedWithCode(c.status), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationCase,
                         testing::Values(Case{SIGTERM, 0, 143}, Case{SIGHUP, 0, 129},
                                         Case{SIGINT, 0, 130}, Case{SIGHUP, SIGTERM, 129},
                                         Case{SIGTERM, SIGTERM, 143}));

// The window's own request (the session's end on Windows) wakes the same way.
TEST(Termination, ARequestFromTheProgramIsNotedAsASignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!platform::catch_termination()) std::exit(2);
            platform::request_termination(platform::kTerminateSignal);
            ExitWithStatus();
        },
        testing::ExitedWithCode(143), "");
}

}  // namespace
