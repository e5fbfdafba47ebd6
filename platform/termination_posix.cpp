// POSIX: one handler for SIGTERM, SIGHUP and SIGINT that stores the signal's number (the first one
// only) and writes a byte to a non-blocking self-pipe. Both are async-signal-safe; everything else
// happens on the program's own threads once they see the flag.
#include "platform/termination.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/termination_internal.hpp"

namespace platform {

namespace {

constexpr int kCaught[] = {SIGTERM, SIGHUP, SIGINT};
// The self-pipe: [0] for the event loop to watch, [1] for the handler to write.
int g_pipe[2] = {-1, -1};

void note(int signal) {
    detail::note_request(signal);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already wakes its reader; nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    }
}

void handle(int signal) {
    const int saved = errno;
    note(signal);
    errno = saved;
}

}  // namespace

bool catch_termination() {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // A read or wait the signal interrupts goes on by itself: the commands see the flag after
    // their block, and no system call of theirs has to expect EINTR.
    action.sa_flags = SA_RESTART;
    // While one of them is handled, the others wait: the handler runs once at a time.
    for (const int signal : kCaught) sigaddset(&action.sa_mask, signal);
    bool all = true;
    for (const int signal : kCaught) all = sigaction(signal, &action, nullptr) == 0 && all;
    return all;
}

void request_termination(int signal) {
    note(signal);
}

int termination_descriptor() {
    return g_pipe[0];
}

void set_termination_wake(void (*)()) {}

}  // namespace platform
