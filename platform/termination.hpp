// The system's request that the program end: on POSIX the signals SIGTERM (logout, shutdown,
// `kill`), SIGHUP (the terminal or session went away) and SIGINT (Ctrl+C); on Windows a console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events, and the session's end, which the window
// passes on through request_termination.
//
// Caught, such a request only sets a flag (and, on POSIX, writes one byte to a pipe an event loop
// can watch): the running command sees the flag at its next block, stops as a cancel stops it,
// leaving nothing, and the program then ends with termination_status(). A second request while
// that cleanup runs changes nothing, so it cannot cut the cleanup short.
#pragma once

namespace platform {

// Catches the requests above from now on. Call once, early in main, before any thread starts
// (threads inherit the signal mask; none is blocked here). Returns false when the handlers could
// not be installed; the program then ends as the system's default would have it.
//
// Windows: a console close (logoff, shutdown) ends the process as soon as its handler returns;
// that handler therefore does not return but waits until main returns (or the system's time
// limit ends the process). A GUI program gets the console's events only once it is attached to
// one.
bool catch_termination();

// True once a request has come (caught, or made with request_termination). Any thread.
bool termination_requested();

// The exit status for the request that came: 128 + its signal number, the shells' convention for
// a program ended by a signal (143 for SIGTERM, 129 for SIGHUP, 130 for SIGINT). On Windows,
// Ctrl+C and Ctrl+Break give 130 and every other end 143 (the C runtime's SIGINT and SIGTERM
// numbers). 0 when no request has come.
int termination_status();

// The signal numbers request_termination takes, the same on both systems.
constexpr int kTerminateSignal = 15;  // an end asked for by the system or another program
constexpr int kInterruptSignal = 2;   // the user's Ctrl+C

// Makes the request from inside the program, as if `signal` had come (the Win32 window on the
// session's end). The first request decides the status; later ones change nothing. Any thread.
void request_termination(int signal);

// POSIX: a descriptor that becomes readable once a request has come, for an event loop to wake
// on (its bytes need not be read). -1 before catch_termination succeeded, and on Windows.
int termination_descriptor();

// Windows: `wake` is called, on the system's handler thread, when a console event comes, so that a
// window's message loop can be woken (PostMessage is safe there). Null stops the calls. Not used on
// POSIX, where the descriptor does this.
void set_termination_wake(void (*wake)());

}  // namespace platform
