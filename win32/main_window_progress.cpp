// What MainWindow shows of the running work: the progress surface the batch drives, the
// question about an existing output, the taskbar button's progress and the notice at a batch's
// end.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <string>

#include "platform/termination.hpp"
#include "platform/wide_path_win.hpp"
#include "win32/dialogs.hpp"
#include "win32/main_window.hpp"
#include "win32/main_window_messages.hpp"
#include "win32/resource.hpp"

namespace win32 {

using platform::to_wide;

void MainWindow::ShowTaskbarProgress() {
    taskbar_.Show(commands::TaskbarFor(batch_, bar_position_, bar_maximum_));
}

void MainWindow::TellDesktopDone() {
    const auto batch_ms = static_cast<std::int64_t>(::GetTickCount64() - batch_began_);
    // The user looking at the window sees the message; nothing else is needed then.
    const bool active = ::GetForegroundWindow() == window_;
    const commands::DesktopNotice notice =
        commands::NoticeFor(batch_, batch_ms, active, translate_);
    const auto icon = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ZWINGEL),
                                                      IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                      ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    notice_.Send(window_, kNoticeIcon, icon, notice);
}

void MainWindow::SetSpeedText(const std::string& text) {
    const std::wstring wide = to_wide(text);
    ::SetWindowTextW(speed_, wide.c_str());
}

void MainWindow::SetTitle(const std::string& title) {
    const std::wstring wide = to_wide(title);
    ::SetWindowTextW(window_, wide.c_str());
}

bool MainWindow::StatusFits(const std::string& status) {
    RECT room;
    if (!::GetClientRect(status_, &room)) return true;
    HDC dc = ::GetDC(status_);
    if (dc == nullptr) return true;
    HGDIOBJ old = ::SelectObject(dc, font_.get());
    const std::wstring wide = to_wide(status);
    SIZE size{};
    const bool measured =
        ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size) != 0;
    ::SelectObject(dc, old);
    ::ReleaseDC(status_, dc);
    return !measured || size.cx <= room.right;
}

void MainWindow::SetStatusText(const std::string& text) {
    const std::wstring wide = to_wide(text);
    ::SetWindowTextW(status_, wide.c_str());
}

void MainWindow::SetBarMaximum(std::int32_t maximum) {
    // A maximum below 1 would leave the bar without a range.
    bar_maximum_ = std::max(maximum, std::int32_t{1});
    ::SendMessageW(bar_, PBM_SETRANGE32, 0, bar_maximum_);
    ShowTaskbarProgress();
}

void MainWindow::SetBarPosition(std::int32_t position) {
    bar_position_ = std::clamp(position, std::int32_t{0}, bar_maximum_);
    ::SendMessageW(bar_, PBM_SETPOS, bar_position_, 0);
    ShowTaskbarProgress();
}

void MainWindow::ProcessEvents() {
    MSG message;
    // Asked to end, the running file is about to stop: no message is taken meanwhile, above all
    // not WM_ENDSESSION, after which the process may be ended before it has cleaned up.
    while (!platform::termination_requested() &&
           ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the main loop, once the work has unwound.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!HandleDialogKeys(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

commands::ExistingAnswer MainWindow::AskExistingInBatch(const std::string& path,
                                                        const std::string& free_name,
                                                        bool offer_for_all, bool& for_all) {
    return win32::AskExisting(window_, commands::AskExistingTexts(path, free_name, translate_),
                              offer_for_all, for_all);
}

bool MainWindow::CancelRequested() {
    return batch_.CancelRequested();
}

}  // namespace win32
