#include "win32/desktop.hpp"

#include <algorithm>

#include "platform/wide_path_win.hpp"

namespace win32 {

namespace {

using platform::to_wide;

// The one icon the window puts into the notification area.
constexpr UINT kNoticeIconId = 1;

TBPFLAG FlagFor(commands::TaskbarState state) {
    switch (state) {
        case commands::TaskbarState::kNormal:
            return TBPF_NORMAL;
        case commands::TaskbarState::kError:
            return TBPF_ERROR;
        case commands::TaskbarState::kNone:
            break;
    }
    return TBPF_NOPROGRESS;
}

// `text` into a fixed field of the notify data, cut to fit with its terminating zero.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], const std::wstring& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), length, field);
    field[length] = L'\0';
}

}  // namespace

UINT TaskbarButton::RegisterCreatedMessage(HWND window) {
    const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    // Run as administrator, the window would not get the shell's message without this.
    if (message != 0) ::ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
    return message;
}

void TaskbarButton::Created(HWND window) {
    window_ = window;
    shown_known_ = false;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskbarList3, list_.void_out())) ||
        FAILED(list_->HrInit())) {
        list_.reset();
        return;
    }
    Pass();
}

void TaskbarButton::Show(const commands::TaskbarProgress& progress) {
    wanted_ = progress;
    Pass();
}

void TaskbarButton::Pass() {
    if (!list_) return;
    if (shown_known_ && shown_.state == wanted_.state &&
        (wanted_.state == commands::TaskbarState::kNone || shown_.percent == wanted_.percent))
        return;
    // A failing call leaves the button as it was; the window's own bar still shows everything.
    list_->SetProgressState(window_, FlagFor(wanted_.state));
    if (wanted_.state != commands::TaskbarState::kNone)
        list_->SetProgressValue(window_, static_cast<ULONGLONG>(wanted_.percent), 100);
    shown_ = wanted_;
    shown_known_ = true;
}

void DoneNotice::Send(HWND window, UINT callback, HICON icon,
                      const commands::DesktopNotice& notice) {
    if (!notice.send) return;
    Remove();
    window_ = window;
    folder_ = to_wide(notice.folder);

    FLASHWINFO flash{};
    flash.cbSize = sizeof(flash);
    flash.hwnd = window;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kNoticeIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    data.uCallbackMessage = callback;
    data.hIcon = icon;
    CopyInto(data.szTip, to_wide(notice.title));
    CopyInto(data.szInfoTitle, to_wide(notice.title));
    CopyInto(data.szInfo, to_wide(notice.body));
    data.dwInfoFlags = notice.warning ? NIIF_WARNING : NIIF_INFO;
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) return;
    shown_ = true;
    // The balloon's own events (clicked, closed, timed out) in the low word of lparam.
    data.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void DoneNotice::OnIconMessage(LPARAM lparam) {
    switch (LOWORD(lparam)) {
        case NIN_BALLOONUSERCLICK:
            if (!folder_.empty())
                ::ShellExecuteW(window_, L"open", folder_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            Remove();
            break;
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONHIDE:
            Remove();
            break;
        default:
            break;
    }
}

void DoneNotice::Remove() {
    if (!shown_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kNoticeIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    shown_ = false;
}

}  // namespace win32
