// Windows: a console control handler, which the system runs on a thread of its own. It stores the
// event as a signal number (the first one only), wakes the window when one is registered, and for
// the events after which the system ends the process (close, logoff, shutdown) does not return:
// the program's own thread cleans up and returns from main, which ends the process with its
// status while this thread still waits.
#include "platform/termination.hpp"

#include <windows.h>

#include <atomic>

#include "platform/termination_internal.hpp"

namespace platform {

namespace {

std::atomic<void (*)()> g_wake{nullptr};

void note(int signal) {
    detail::note_request(signal);
    if (void (*wake)() = g_wake.load()) wake();
}

BOOL WINAPI handle(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            note(kInterruptSignal);
            return TRUE;  // handled: the process goes on until the command has stopped
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            note(kTerminateSignal);
            // Returning would end the process at once, in the middle of the cleanup.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool catch_termination() {
    return SetConsoleCtrlHandler(handle, TRUE) != 0;
}

void request_termination(int signal) {
    note(signal);
}

int termination_descriptor() {
    return -1;
}

void set_termination_wake(void (*wake)()) {
    g_wake.store(wake);
}

}  // namespace platform
