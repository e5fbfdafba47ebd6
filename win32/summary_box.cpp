#include "win32/summary_box.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/text_layout.hpp"
#include "platform/wide_path_win.hpp"
#include "win32/dialog_template.hpp"

namespace win32 {

namespace {

using platform::to_wide;

// Dialog units: the font's average character width / 4 across, its height / 8 down. The dialog
// is laid out from the font's own metrics, so that it grows with the DPI and the font.
constexpr short kWidthDlu = 300;
constexpr short kHeightDlu = 216;
constexpr int kMarginDlu = 7;
constexpr int kGapDlu = 4;
constexpr int kButtonWidthDlu = 50;
constexpr int kButtonHeightDlu = 14;
constexpr int kListLines = 12;  // visible at the first size
constexpr WORD kFontPoints = 9;

struct State {
    const commands::BatchMessage* message;
    std::wstring text;
    SIZE first{};       // the window's first size: the smallest it may be made is a part of it
    int laid_out = -1;  // the width the list's lines were last broken for
};

std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

// Breaks the list's entries into lines as wide as the list is now (a name never in its middle),
// when that width has changed: the list has no horizontal scroll, which would hide the reasons.
void LayOutList(HWND list, State& state) {
    RECT format{};
    ::SendMessageW(list, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // A pixel spare: the control must never find a line too wide and wrap it again.
    const int width = std::max<int>(format.right - format.left - 2, 40);
    if (width == state.laid_out) return;
    state.laid_out = width;
    HDC dc = ::GetDC(list);
    if (dc == nullptr) return;
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)));
    const std::string lines = commands::LaidOutList(
        state.message->details, width, state.message->names, [dc](std::string_view text) {
            const std::wstring wide = to_wide(std::string(text));
            SIZE size{};
            ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            return static_cast<int>(size.cx);
        });
    ::SelectObject(dc, old);
    ::ReleaseDC(list, dc);
    // The same part of the list stays in view.
    const auto count = static_cast<double>(::SendMessageW(list, EM_GETLINECOUNT, 0, 0));
    const auto first = static_cast<double>(::SendMessageW(list, EM_GETFIRSTVISIBLELINE, 0, 0));
    ::SetWindowTextW(list, WithCrLf(to_wide(lines)).c_str());
    const auto now = static_cast<double>(::SendMessageW(list, EM_GETLINECOUNT, 0, 0));
    if (first > 0 && count > 0)
        ::SendMessageW(list, EM_LINESCROLL, 0, static_cast<LPARAM>(first / count * now + 0.5));
}

int Dlu(HWND dialog, int x, bool across) {
    RECT rect{0, 0, across ? x : 0, across ? 0 : x};
    ::MapDialogRect(dialog, &rect);
    return across ? rect.right : rect.bottom;
}

// Places the controls in the client area: the icon and the summary on top, the list below
// filling what is left, OK at the bottom right.
void Layout(HWND dialog) {
    RECT client;
    ::GetClientRect(dialog, &client);
    const int margin = Dlu(dialog, kMarginDlu, true);
    const int gap = Dlu(dialog, kGapDlu, false);
    const int icon = ::GetSystemMetrics(SM_CXICON);
    const int button_width = Dlu(dialog, kButtonWidthDlu, true);
    const int button_height = Dlu(dialog, kButtonHeightDlu, false);
    HWND text = ::GetDlgItem(dialog, kSummaryText);
    const int text_left = margin + icon + margin;
    const int text_width = std::max<int>(client.right - text_left - margin, 1);
    // The summary as tall as its lines need, at least as tall as the icon.
    RECT needed{0, 0, text_width, 0};
    if (HDC dc = ::GetDC(text)) {
        HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)));
        std::wstring shown(static_cast<std::size_t>(::GetWindowTextLengthW(text)) + 1, L'\0');
        shown.resize(static_cast<std::size_t>(
            ::GetWindowTextW(text, shown.data(), static_cast<int>(shown.size()))));
        ::DrawTextW(dc, shown.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::ReleaseDC(text, dc);
    }
    const int text_height = std::max<int>(needed.bottom, icon);
    const int list_top = margin + text_height + gap;
    const int button_top = client.bottom - margin - button_height;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(::GetDlgItem(dialog, kSummaryIcon), nullptr, margin, margin, icon, icon, flags);
    ::SetWindowPos(text, nullptr, text_left, margin, text_width, text_height, flags);
    ::SetWindowPos(::GetDlgItem(dialog, kSummaryList), nullptr, margin, list_top,
                   std::max<int>(client.right - 2 * margin, 1),
                   std::max<int>(button_top - gap - list_top, 1), flags);
    ::SetWindowPos(::GetDlgItem(dialog, IDOK), nullptr, client.right - margin - button_width,
                   button_top, button_width, button_height, flags);
    if (auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(dialog, DWLP_USER)))
        LayOutList(::GetDlgItem(dialog, kSummaryList), *state);
    ::InvalidateRect(dialog, nullptr, TRUE);
}

// The window's first size: wide as designed, tall enough for kListLines lines of the list
// under the summary.
void SizeForList(HWND dialog) {
    HWND list = ::GetDlgItem(dialog, kSummaryList);
    int line = 0;
    if (HDC dc = ::GetDC(list)) {
        HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        line = metrics.tmHeight;
        ::SelectObject(dc, old);
        ::ReleaseDC(list, dc);
    }
    RECT list_rect;
    ::GetWindowRect(list, &list_rect);
    RECT list_client;
    ::GetClientRect(list, &list_client);
    RECT format{};
    ::SendMessageW(list, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // What the list needs beyond its client height: its frame and the text's inner margins.
    const int frame = (list_rect.bottom - list_rect.top) - (format.bottom - format.top);
    const int wanted = kListLines * line + frame;
    const int grow = wanted - (list_rect.bottom - list_rect.top);
    RECT window;
    ::GetWindowRect(dialog, &window);
    if (grow > 0)
        ::SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left,
                       window.bottom - window.top + grow,
                       SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<State*>(lparam);
            ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            ::SetDlgItemTextW(dialog, kSummaryText, state->text.c_str());
            LPCWSTR icon = IDI_INFORMATION;
            if (state->message->icon == commands::BatchMessage::Icon::kWarning) icon = IDI_WARNING;
            if (state->message->icon == commands::BatchMessage::Icon::kCritical) icon = IDI_ERROR;
            ::SendDlgItemMessageW(dialog, kSummaryIcon, STM_SETICON,
                                  reinterpret_cast<WPARAM>(::LoadIconW(nullptr, icon)), 0);
            Layout(dialog);
            SizeForList(dialog);
            Layout(dialog);
            RECT window;
            ::GetWindowRect(dialog, &window);
            state->first = {window.right - window.left, window.bottom - window.top};
            CentreOver(dialog, ::GetWindow(dialog, GW_OWNER));
            // Into the list, where a screen reader reads it and the keys scroll it; Enter and Esc
            // still close the box from there.
            HWND list = ::GetDlgItem(dialog, kSummaryList);
            ::SetFocus(list);
            ::SendMessageW(list, EM_SETSEL, 0, 0);
            return FALSE;  // the focus is set
        }
        case WM_SIZE:
            Layout(dialog);
            return TRUE;
        case WM_GETMINMAXINFO:
            if (state != nullptr && state->first.cx > 0) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                limits->ptMinTrackSize = {state->first.cx / 2, state->first.cy / 2};
            }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
                ::EndDialog(dialog, LOWORD(wparam));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool ShowSummaryBox(HWND owner, const commands::BatchMessage& message) {
    State state{&message, WithCrLf(to_wide(message.text))};
    DialogTemplate form;
    // DS_SHELLFONT: the system's dialog font, at the dialog's DPI.
    form.Dword(DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    form.Dword(0);  // extended style
    form.Word(4);   // controls
    for (short value : {short{0}, short{0}, kWidthDlu, kHeightDlu})
        form.Word(static_cast<WORD>(value));
    form.Word(0);  // no menu
    form.Word(0);  // the dialog class
    form.Text(L"Zwingel");
    form.Word(kFontPoints);
    form.Text(L"MS Shell Dlg");
    // Placed properly once the dialog is up (Layout).
    form.Control(SS_ICON, 0, 0, 20, 20, kSummaryIcon, kStaticClass, L"");
    form.Control(SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, kSummaryText, kStaticClass, L"");
    form.Control(WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                     ES_NOHIDESEL,
                 0, 0, 10, 10, kSummaryList, kEditClass, L"");
    form.Control(BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, 10, 10, IDOK, kButtonClass, L"OK");
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.get(), owner,
                                                     Procedure, reinterpret_cast<LPARAM>(&state));
    return result != -1 && result != 0;
}

}  // namespace win32
