// What the window tells the desktop around it: the progress on its taskbar button
// (ITaskbarList3) and, when a long batch ends while the user looks elsewhere, a flashing taskbar
// button and a notification balloon. What to show comes from commands/desktop_notice; this only
// passes it on. Each may fail where the shell offers no such thing (an old Windows, Wine): then
// nothing is shown and the window works as before.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shobjidl.h>

#include <string>

#include "commands/desktop_notice.hpp"
#include "win32/com_ptr.hpp"

namespace win32 {

// The taskbar button's progress. Windows makes the button after the window and says so with
// the registered message "TaskbarButtonCreated" (again when Explorer restarts); the interface is
// taken then, on the window's thread, whose COM apartment the program holds.
class TaskbarButton {
  public:
    // Registers the message; 0 when Windows refused, and then no message matches it.
    UINT RegisterCreatedMessage(HWND window);
    // On that message: takes the interface (again) and shows what was last asked for.
    void Created(HWND window);
    // Shows `progress`; only what changed reaches the shell.
    void Show(const commands::TaskbarProgress& progress);

  private:
    void Pass();

    HWND window_ = nullptr;
    Com<ITaskbarList3> list_;
    commands::TaskbarProgress wanted_;
    commands::TaskbarProgress shown_;
    bool shown_known_ = false;
};

// The word at a long batch's end: the taskbar button flashes until the window comes to the
// front, and an icon in the notification area shows a balloon with the notice; a click on the
// balloon opens the result's folder. The icon goes again when the balloon is clicked, closed or
// timed out, and at the latest with the window.
class DoneNotice {
  public:
    DoneNotice() = default;
    DoneNotice(const DoneNotice&) = delete;
    DoneNotice& operator=(const DoneNotice&) = delete;
    ~DoneNotice() { Remove(); }

    // `callback` is the message the icon sends to `window`; `icon` the program's small icon.
    void Send(HWND window, UINT callback, HICON icon, const commands::DesktopNotice& notice);
    // The icon's message (its lparam).
    void OnIconMessage(LPARAM lparam);
    void Remove();

  private:
    HWND window_ = nullptr;
    bool shown_ = false;
    std::wstring folder_;
};

}  // namespace win32
