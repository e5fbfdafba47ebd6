#include "win32/main_window.hpp"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
// Defines the accessibility GUIDs used here.
#include <initguid.h>
// After initguid.h.
#include <oleacc.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/termination.hpp"
#include "platform/wide_path_win.hpp"
#include "win32/com_ptr.hpp"
#include "win32/command_line.hpp"
#include "win32/dialogs.hpp"
#include "win32/dpi.hpp"
#include "win32/language.hpp"
#include "win32/main_window_messages.hpp"
#include "win32/resource.hpp"
#include "win32/settings_dialog.hpp"
#include "win32/stored_choices.hpp"

// The texts are German and keep the Qt window's context, where lupdate files them.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace win32 {

namespace {

constexpr const char* kFormContext = "TGZIPForm";
// The progress bar's name for screen readers.
constexpr const char* kBarName = QT_TRANSLATE_NOOP("TGZIPForm", "Fortschritt");

using platform::to_wide;

// A minimise button, so that a long job can be tucked away; the size stays fixed.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_ACCEPTFILES;
// The panel at 96 DPI, as the Qt window's designer file lays it out, with one more line at the
// bottom for the speed and time left: beside the status line they would leave its path too
// little room.
constexpr int kClientWidth = 531;
constexpr int kClientHeight = 148;
constexpr int kPictureSize = 32;
constexpr int kFontPoints = 9;

struct Place {
    int x, y, width, height;
};
constexpr Place kNewPlace{16, 16, 145, 49};
constexpr Place kOpenPlace{184, 16, 145, 49};
constexpr Place kClosePlace{352, 16, 145, 49};
constexpr Place kCancelPlace{409, 76, 88, 24};
// The settings button sits between the bar and Abbrechen, as tall as Abbrechen, with the same
// gap on either side.
constexpr Place kBarPlace{16, 80, 353, 16};
constexpr Place kSettingsPlace{377, 76, 24, 24};
constexpr int kSmallPictureSize = 16;
constexpr Place kStatusPlace{16, 104, 481, 13};
constexpr Place kSpeedPlace{16, 121, 481, 13};
}  // namespace

MainWindow::MainWindow(HINSTANCE instance, bool german)
    : instance_(instance),
      translate_(TranslateFor(german)),
      captions_(commands::Captions(translate_)),
      batch_(translate_),
      stored_(ReadStoredChoices()) {
    batch_.SetChoices(stored_);
}

MainWindow::~MainWindow() {
    // The controls hold the font and pictures until they are gone.
    if (window_ != nullptr) ::DestroyWindow(window_);
}

bool MainWindow::Create(int show) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = Procedure;
    type.hInstance = instance_;
    type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kWindowClass;
    type.hIcon = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ZWINGEL),
                                                 IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                 ::GetSystemMetrics(SM_CYICON), LR_SHARED));
    type.hIconSm = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ZWINGEL),
                                                   IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (::RegisterClassExW(&type) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;

    const std::wstring title = to_wide(captions_.title);
    window_ = ::CreateWindowExW(kExStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr,
                                instance_, this);
    if (window_ == nullptr) return false;
    taskbar_created_ = taskbar_.RegisterCreatedMessage(window_);
    CreateControls();

    // Centred in the work area of the monitor the window is on, at that monitor's DPI.
    HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(monitor, &info);
    const RECT area = info.rcWork;
    const POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ::SetWindowPos(window_, nullptr, centre.x, centre.y, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
    dpi_ = DpiOf(window_);
    const RECT outer = WindowRectFor({0, 0, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_)},
                                     kStyle, kExStyle, dpi_);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    ::ShowWindow(window_, show);
    ::UpdateWindow(window_);
    ::SetFocus(new_);
    WakeOnTermination(window_);
    // A request that came while the window was being made.
    if (platform::termination_requested()) ::PostMessageW(window_, kTerminate, 0, 0);
    return true;
}

void MainWindow::CreateControls() {
    const auto button = [this](const std::string& text, int id, DWORD extra) {
        const std::wstring caption = to_wide(text);
        return ::CreateWindowExW(0, WC_BUTTONW, caption.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | extra, 0, 0,
                                 10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 instance_, nullptr);
    };
    new_ = button(captions_.pack, kIdNew, 0);
    open_ = button(captions_.unpack, kIdOpen, 0);
    close_ = button(captions_.close, kIdClose, 0);
    cancel_ = button(captions_.cancel, kIdCancel, WS_DISABLED);
    // A picture alone; its name, for the tip and for screen readers, is its window text.
    const commands::SettingsTexts settings = commands::SettingsDialogTexts(translate_);
    settings_ = button(settings.open, kIdSettings, BS_ICON);
    // A screen reader names a control without text of its own after the label just before it;
    // the bar's label is never shown, the bar says what it is by itself.
    const std::wstring bar_name = to_wide(translate_(kFormContext, kBarName));
    ::CreateWindowExW(0, WC_STATICW, bar_name.c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdBarLabel)),
                      instance_, nullptr);
    bar_ = ::CreateWindowExW(
        0, PROGRESS_CLASSW, bar_name.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdProgress)), instance_, nullptr);
    ::SendMessageW(bar_, PBM_SETRANGE32, 0, 1);
    NameBar();
    // A status line too long for the window loses the middle of its path, so that the file's own
    // name stays readable.
    const std::wstring idle = to_wide(captions_.idle_status);
    status_ = ::CreateWindowExW(
        0, WC_STATICW, idle.c_str(),
        WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 0, 10, 10, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdStatus)), instance_, nullptr);
    speed_ = ::CreateWindowExW(
        0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0,
        10, 10, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdSpeed)), instance_,
        nullptr);

    // The cancel button's tip, while it works and also while it is disabled: a disabled button
    // gets no mouse messages, which then go to the window, so the tip has two tools, the button
    // itself and the window's rectangle under it (placed by Layout).
    tip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                             nullptr, instance_, nullptr);
    if (tip_ != nullptr) {
        std::wstring tip = to_wide(captions_.cancel_tip);
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(cancel_);
        tool.lpszText = tip.data();
        ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = kIdCancel;
        ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        std::wstring settings_tip = to_wide(settings.open);
        tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
        tool.uId = reinterpret_cast<UINT_PTR>(settings_);
        tool.lpszText = settings_tip.data();
        ::SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The settings also from the system menu (Alt+Space), as small Windows tools offer theirs.
    if (HMENU menu = ::GetSystemMenu(window_, FALSE)) {
        const std::wstring entry = L"&" + to_wide(settings.title) + L"\u2026";
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, kSysSettings, entry.c_str());
    }
}

void MainWindow::NameBar() {
    // The name also through the accessibility annotations, where the system offers them; the
    // label and the bar's own text remain for those that do not.
    Com<IAccPropServices> services;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAccPropServices, services.void_out())))
        return;
    const std::wstring name = to_wide(translate_(kFormContext, kBarName));
    services->SetHwndPropStr(bar_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                             name.c_str());
}

void MainWindow::PlaceCancelTip() {
    if (tip_ == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = kIdCancel;
    ::GetWindowRect(cancel_, &tool.rect);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&tool.rect), 2);
    ::SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::LoadPictures() {
    const int ids[] = {IDI_PACK, IDI_UNPACK, IDI_CLOSE, IDI_SETTINGS};
    HWND buttons[] = {new_, open_, close_, settings_};
    for (int i = 0; i < 4; ++i) {
        const int size = Scale(i == 3 ? kSmallPictureSize : kPictureSize, dpi_);
        Icon picture(static_cast<HICON>(
            ::LoadImageW(instance_, MAKEINTRESOURCEW(ids[i]), IMAGE_ICON, size, size, 0)));
        ::SendMessageW(buttons[i], BM_SETIMAGE, IMAGE_ICON,
                       reinterpret_cast<LPARAM>(picture.get()));
        // The button shows the new picture now; the old one may go.
        pictures_[i] = std::move(picture);
    }
}

void MainWindow::Layout() {
    const LOGFONTW description = MessageFont(dpi_, kFontPoints);
    Font font(::CreateFontIndirectW(&description));
    const auto place = [this](HWND control, const Place& at, int min_height) {
        ::SetWindowPos(control, nullptr, Scale(at.x, dpi_), Scale(at.y, dpi_),
                       Scale(at.width, dpi_), std::max(Scale(at.height, dpi_), min_height),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // The status line is as tall as its font needs, so that descenders are not cut.
    int text_height = 0;
    if (HDC dc = ::GetDC(window_)) {
        HGDIOBJ old = ::SelectObject(dc, font.get());
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        text_height = metrics.tmHeight;
        ::SelectObject(dc, old);
        ::ReleaseDC(window_, dc);
    }
    place(new_, kNewPlace, 0);
    place(open_, kOpenPlace, 0);
    place(close_, kClosePlace, 0);
    place(cancel_, kCancelPlace, 0);
    place(settings_, kSettingsPlace, 0);
    place(bar_, kBarPlace, 0);
    place(status_, kStatusPlace, text_height);
    place(speed_, kSpeedPlace, text_height);
    for (HWND control : {new_, open_, close_, cancel_, status_, speed_})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    // The controls use the new font now; the old one may go.
    font_ = std::move(font);
    LoadPictures();
    PlaceCancelTip();
}

bool MainWindow::HandleDialogKeys(MSG& message) {
    if (window_ == nullptr) return false;
    // Ctrl+, opens the settings, from any control of the window; posted, so that the dialog
    // runs from the window's own message handling, never inside a caller's loop step.
    if (message.message == WM_KEYDOWN && message.wParam == VK_OEM_COMMA &&
        ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0 &&
        (message.hwnd == window_ || ::GetParent(message.hwnd) == window_)) {
        ::PostMessageW(window_, WM_COMMAND, kIdSettings, 0);
        return true;
    }
    return ::IsDialogMessageW(window_, &message) != 0;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->Handle(message, wparam, lparam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED || lparam == 0) OnCommand(LOWORD(wparam));
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == kSysSettings) {
                OpenSettings();
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // The keyboard comes back to the control it left (a dialog, another program).
            if (LOWORD(wparam) == WA_INACTIVE) {
                HWND focus = ::GetFocus();
                if (focus != nullptr && ::GetParent(focus) == window_) focus_before_ = focus;
            } else if (HWND focus = ::GetFocus();
                       focus != nullptr && ::GetParent(focus) == window_) {
                // Activated again without having lost the keyboard: it stays where it is.
            } else if (focus_before_ != nullptr && ::IsWindowEnabled(focus_before_)) {
                ::SetFocus(focus_before_);
            } else {
                ::SetFocus(new_);
            }
            return 0;
        case WM_DESTROY: {
            WakeOnTermination(nullptr);
            notice_.Remove();
            Com<IAccPropServices> services;
            if (SUCCEEDED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IAccPropServices, services.void_out()))) {
                MSAAPROPID name = PROPID_ACC_NAME;
                services->ClearHwndProps(bar_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                         &name, 1);
            }
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            // 0 for a close by the user; 128 + the signal when the program was asked to end.
            ::PostQuitMessage(platform::termination_status());
            return 0;
        }
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            return OnSessionEnd(message, wparam);
        case kTerminate:
            Terminate();
            return 0;
        case WM_DROPFILES:
            OnDrop(reinterpret_cast<HDROP>(wparam));
            return 0;
        case WM_COPYDATA:
            return OnHandOver(*reinterpret_cast<const COPYDATASTRUCT*>(lparam)) ? TRUE : FALSE;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wparam);
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            Layout();
            return 0;
        }
        case kRunQueue:
            WorkThroughQueue();
            return 0;
        case WM_TIMER:
            if (wparam != kGatherTimer) break;
            ::KillTimer(window_, kGatherTimer);
            WorkThroughQueue();
            return 0;
        case kQuitAnswered:
            QuitAnswered(wparam != 0);
            return 0;
        case kNoticeIcon:
            notice_.OnIconMessage(lparam);
            return 0;
        case kFilesChosen: {
            const std::unique_ptr<Choosing> choosing(reinterpret_cast<Choosing*>(lparam));
            Chosen(*choosing);
            return 0;
        }
        default:
            if (taskbar_created_ != 0 && message == taskbar_created_) {
                taskbar_.Created(window_);
                return 0;
            }
            break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

void MainWindow::OnCommand(int id) {
    switch (id) {
        case kIdNew:
            Choose(commands::Job::kPack);
            break;
        case kIdOpen:
            Choose(commands::Job::kUnpack);
            break;
        case kIdClose:
            ::SendMessageW(window_, WM_CLOSE, 0, 0);
            break;
        case kIdCancel:
            // Esc while nothing runs has nothing to stop.
            if (working_) batch_.Cancel();
            break;
        case kIdSettings:
            OpenSettings();
            break;
        default:
            break;
    }
}

void MainWindow::OpenSettings() {
    if (in_settings_ || terminating_) return;
    in_settings_ = true;
    commands::Choices chosen = stored_;
    const bool ok = ShowSettingsDialog(window_, commands::SettingsDialogTexts(translate_), chosen);
    in_settings_ = false;
    if (EndIfTerminating()) return;
    if (ok) {
        stored_ = chosen;
        // Kept for the next start; when the registry refuses, they still hold for this run.
        StoreChoices(stored_);
        // Files queued from now on; those waiting keep the choices they were queued with.
        batch_.SetChoices(stored_);
    }
    // Files handed over while the dialog was up waited for it.
    if (!working_) ScheduleQueue();
}
void MainWindow::ScheduleQueue() {
    if (queue_scheduled_ || working_ || window_ == nullptr) return;
    queue_scheduled_ = true;
    ::PostMessageW(window_, kRunQueue, 0, 0);
}

void MainWindow::SetCancelEnabled(bool enabled) {
    if (!enabled && ::GetFocus() == cancel_) ::SetFocus(new_);
    ::EnableWindow(cancel_, enabled);
}

void MainWindow::WorkThroughQueue() {
    queue_scheduled_ = false;
    if (working_ || EndIfTerminating()) return;
    // The dialog's, the quit question's or the message's end takes the queue up again.
    if (choosing_ || asking_to_quit_ || showing_message_ || in_settings_) return;
    if (batch_.HasWaiting()) {
        if (batch_began_ == 0) batch_began_ = ::GetTickCount64();
        working_ = true;
        SetCancelEnabled(true);
        while (batch_.RunNext(*this)) {
        }
        working_ = false;
        SetCancelEnabled(false);
        ShowTaskbarProgress();
    }
    if (EndIfTerminating()) return;
    if (quitting_) {
        ::DestroyWindow(window_);
        return;
    }
    if (batch_.Empty()) return;
    const std::wstring done = to_wide(batch_.DoneStatus());
    ::SetWindowTextW(status_, done.c_str());
    // The message waits while the quit question is up, or the open dialog (the files chosen join
    // this batch); the answer takes the queue up again.
    if (asking_to_quit_ || choosing_) return;
    // A row of launches (Explorer starts one per file) is one batch: the summary waits until no
    // launch has come for a moment, and files that come meanwhile run first.
    const std::int64_t wait = gathering_.SummaryWait(static_cast<std::int64_t>(::GetTickCount64()));
    if (wait > 0) {
        ::SetTimer(window_, kGatherTimer, static_cast<UINT>(wait), nullptr);
        return;
    }
    // Files handed over while the message is up wait for it: they begin the next batch.
    TellDesktopDone();
    showing_message_ = true;
    ShowBatchMessage(window_, batch_.Message());
    showing_message_ = false;
    if (EndIfTerminating()) return;
    batch_.ForgetEnded();
    batch_began_ = 0;
    if (batch_.HasWaiting()) {
        ScheduleQueue();
    } else if (close_when_done_) {
        ::DestroyWindow(window_);
    }
}
}  // namespace win32
