// MainWindow's end: the quit question, the session's end and a request to end the program.
#include <windows.h>

#include <atomic>
#include <memory>

#include "platform/termination.hpp"
#include "win32/dialogs.hpp"
#include "win32/main_window.hpp"
#include "win32/main_window_messages.hpp"

namespace win32 {

namespace {

// The window the control handler wakes; null while there is none.
std::atomic<HWND> g_woken{nullptr};

void WakeWindow() {
    if (HWND window = g_woken.load()) ::PostMessageW(window, kTerminate, 0, 0);
}

// Closes a dialog the window owns, unanswered: a task dialog (all of the window's allow that) and
// the file dialog take WM_CLOSE as their cancel. Dialogs on their own threads answer by message
// once closed.
BOOL CALLBACK CloseOwnedDialog(HWND candidate, LPARAM owner) {
    if (::GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner) &&
        ::IsWindowVisible(candidate))
        ::PostMessageW(candidate, WM_CLOSE, 0, 0);
    return TRUE;
}

// The quit question on a thread of its own: a task dialog has no modeless form, and asked from
// the window's thread it would hold the running file until answered. Its answer comes back to
// the window as kQuitAnswered.
struct QuitAsking {
    HWND window;
    commands::QuitQuestion texts;
};

DWORD WINAPI AskToQuitThread(void* parameter) {
    const std::unique_ptr<QuitAsking> asking(static_cast<QuitAsking*>(parameter));
    const bool quit = AskToQuit(asking->window, asking->texts);
    ::PostMessageW(asking->window, kQuitAnswered, quit ? 1 : 0, 0);
    return 0;
}

}  // namespace

void WakeOnTermination(HWND window) {
    g_woken.store(window);
    if (window != nullptr) platform::set_termination_wake(WakeWindow);
}

void MainWindow::OnClose() {
    // Ending the program under a running command would drop its output half-written; the user
    // decides first, and a stop lets the running file clean up before the window goes.
    if (working_) {
        if (quitting_ || asking_to_quit_ || terminating_) return;
        asking_to_quit_ = true;
        auto asking = std::make_unique<QuitAsking>(
            QuitAsking{window_, commands::QuitQuestionTexts(translate_)});
        HANDLE thread = ::CreateThread(nullptr, 0, AskToQuitThread, asking.get(), 0, nullptr);
        if (thread != nullptr) {
            asking.release();  // the thread's now
            ::CloseHandle(thread);
            return;
        }
        // No thread: asked here, and the file waits for the answer.
        QuitAnswered(AskToQuit(window_, asking->texts));
        return;
    }
    // A dialog of the window is up (the close came from the taskbar): it is answered first.
    if (choosing_ || showing_message_ || asking_to_quit_ || in_settings_) return;
    ::DestroyWindow(window_);
}

void MainWindow::QuitAnswered(bool quit) {
    asking_to_quit_ = false;
    if (EndIfTerminating()) return;
    if (quit) {
        quitting_ = true;
        batch_.Cancel();
        if (!working_) ::DestroyWindow(window_);
        return;
    }
    // Work that ended while the question was up shows its message now.
    if (!working_) ScheduleQueue();
}

// The session ends (logoff, shutdown, a restart for an installer): the first message already
// stops the work, so that the file is cleaned up before the session's end can come. While the
// running file unwinds, ProcessEvents takes no further message, so that WM_ENDSESSION is handled
// only once the work has stopped: after it returns, Windows may end the process at any moment.
LRESULT MainWindow::OnSessionEnd(UINT message, WPARAM wparam) {
    if (message == WM_QUERYENDSESSION || wparam != FALSE) {
        platform::request_termination(platform::kTerminateSignal);
        Terminate();
    }
    return message == WM_QUERYENDSESSION ? TRUE : 0;
}

void MainWindow::Terminate() {
    if (terminating_) return;
    terminating_ = true;
    if (window_ != nullptr) ::EnumWindows(CloseOwnedDialog, reinterpret_cast<LPARAM>(window_));
    // A running file stops at its next block, as after Abbrechen; the queue's loop lets the
    // window go once it has cleaned up.
    batch_.Cancel();
    EndIfTerminating();
}

// Lets the window go when the program is asked to end and no command runs; true then.
bool MainWindow::EndIfTerminating() {
    // The running file may see the request before the window has been told.
    if (platform::termination_requested()) terminating_ = true;
    if (!terminating_) return false;
    // The dialogs it owns go with it, also one whose loop runs below this call (the batch's
    // message, the open dialog while idle): their callers find the window gone and return.
    if (!working_ && window_ != nullptr) ::DestroyWindow(window_);
    return true;
}
}  // namespace win32
