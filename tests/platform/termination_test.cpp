// The caught requests to end, each in a child process of its own: once caught, a request stays.
#include "platform/termination.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>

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
    const char* name;
    int first;
    int second;  // 0: none
    int status;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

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
                         testing::Values(Case{"Term", SIGTERM, 0, 143}, Case{"Hup", SIGHUP, 0, 129},
                                         Case{"Int", SIGINT, 0, 130},
                                         Case{"HupThenTerm", SIGHUP, SIGTERM, 129},
                                         Case{"TermTwice", SIGTERM, SIGTERM, 143}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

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
