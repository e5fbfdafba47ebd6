// The window's own messages and its wake-up on a request to end, shared by the files that make up
// MainWindow (main_window*.cpp); nothing outside the window uses them.
#pragma once

#include <windows.h>

namespace win32 {

// Posted to start the queue from the message loop, never from inside whoever added files.
constexpr UINT kRunQueue = WM_APP + 1;
// Posted by the quit question's thread with its answer (wparam: 1 to stop and quit).
constexpr UINT kQuitAnswered = WM_APP + 2;
// Posted by the open dialog's thread when the dialog has closed (lparam: its Choosing, which the
// window then owns).
constexpr UINT kFilesChosen = WM_APP + 3;
// Posted by the console's control handler (a thread of the system's) once the program is asked
// to end.
constexpr UINT kTerminate = WM_APP + 4;
// From the notification area's icon of the notice at a batch's end.
constexpr UINT kNoticeIcon = WM_APP + 5;
// The timer that shows a batch's summary once no further launch has come for a moment.
constexpr UINT_PTR kGatherTimer = 1;

// From now on a request to end the program (platform/termination.hpp) posts kTerminate to
// `window`; null: to no window any more.
void WakeOnTermination(HWND window);

}  // namespace win32
