#include "win32/message_box.hpp"

#include <algorithm>

#include "commands/text_layout.hpp"
#include "platform/wide_path_win.hpp"
#include "win32/dialog_template.hpp"

namespace win32 {

namespace {

using platform::to_wide;

// Dialog units: the font's average character width / 4 across, its height / 8 down, so that the
// box grows with the DPI and the font.
constexpr int kMarginDlu = 7;
constexpr int kGapDlu = 4;
constexpr int kTextWidthDlu = 236;  // the longest line: about sixty characters
constexpr int kButtonMinWidthDlu = 50;
constexpr int kButtonPaddingDlu = 8;  // each side of a button's text
constexpr int kButtonHeightDlu = 14;
constexpr int kTickBoxDlu = 14;  // the box of a tick box and the gap to its text
constexpr WORD kFontPoints = 9;

struct State {
    const BoxContent* content;
    bool* ticked;
};

int Dlu(HWND dialog, int x, bool across) {
    RECT rect{0, 0, across ? x : 0, across ? 0 : x};
    ::MapDialogRect(dialog, &rect);
    return across ? rect.right : rect.bottom;
}

std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

// Measures in the dialog's font.
class Ruler {
  public:
    explicit Ruler(HWND dialog)
        : window_(dialog),
          dc_(::GetDC(dialog)),
          old_(::SelectObject(dc_,
                              reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)))) {}
    ~Ruler() {
        ::SelectObject(dc_, old_);
        ::ReleaseDC(window_, dc_);
    }
    Ruler(const Ruler&) = delete;
    Ruler& operator=(const Ruler&) = delete;

    int Width(const std::wstring& text) const {
        SIZE size{};
        ::GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    // The size of a text of several lines, as a static control draws it.
    SIZE Block(const std::wstring& text) const {
        RECT rect{0, 0, 0, 0};
        ::DrawTextW(dc_, text.c_str(), -1, &rect, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        return {rect.right, rect.bottom};
    }
    // A button's caption as shown: the '&' marks a key letter and takes no room.
    int CaptionWidth(const std::wstring& text) const {
        RECT rect{0, 0, 0, 0};
        ::DrawTextW(dc_, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
        return rect.right;
    }
    commands::Measure Measure() const {
        return [this](std::string_view text) { return Width(to_wide(std::string(text))); };
    }

  private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_;
};

// Sizes and places everything from the texts: the text's lines at most kTextWidthDlu wide, the
// buttons in a row at the bottom right, the box as wide as the wider of the two.
void Layout(HWND dialog, const BoxContent& content) {
    const int margin = Dlu(dialog, kMarginDlu, true);
    const int gap = Dlu(dialog, kGapDlu, false);
    const int icon = ::GetSystemMetrics(SM_CXICON);
    const int button_height = Dlu(dialog, kButtonHeightDlu, false);
    const int button_gap = Dlu(dialog, kGapDlu, true);
    const Ruler ruler(dialog);
    const int line_width = Dlu(dialog, kTextWidthDlu, true);
    std::string text =
        commands::BrokenText(content.text, line_width, content.names, ruler.Measure());
    if (!content.list.empty())
        text += "\n\n" +
                commands::LaidOutList(content.list, line_width, content.names, ruler.Measure());
    const std::wstring shown = WithCrLf(to_wide(text));
    ::SetDlgItemTextW(dialog, kMessageText, shown.c_str());
    // A pixel more than measured: the static control must never find a line too wide for it.
    SIZE text_size = ruler.Block(shown);
    text_size.cx += 2;

    int tick_width = 0;
    const int tick_height = Dlu(dialog, 10, false);
    if (!content.tick.empty())
        tick_width = Dlu(dialog, kTickBoxDlu, true) + ruler.CaptionWidth(to_wide(content.tick));

    std::vector<int> widths;
    int row = 0;
    for (const BoxButton& button : content.buttons) {
        const int width = std::max(
            Dlu(dialog, kButtonMinWidthDlu, true),
            ruler.CaptionWidth(to_wide(button.text)) + 2 * Dlu(dialog, kButtonPaddingDlu, true));
        widths.push_back(width);
        row += width + (row > 0 ? button_gap : 0);
    }

    const int text_left = margin + icon + margin;
    const int inner = std::max<int>(text_size.cx, tick_width);
    const int client_width = std::max(text_left + inner + margin, margin + row + margin);
    const int text_height = std::max<int>(text_size.cy, icon);
    int y = margin + text_height + gap;
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(::GetDlgItem(dialog, kMessageIcon), nullptr, margin, margin, icon, icon, flags);
    ::SetWindowPos(::GetDlgItem(dialog, kMessageText), nullptr, text_left, margin, text_size.cx,
                   text_size.cy, flags);
    if (!content.tick.empty()) {
        y += gap;
        ::SetWindowPos(::GetDlgItem(dialog, kMessageTick), nullptr, text_left, y, tick_width,
                       tick_height, flags);
        y += tick_height + gap;
    }
    y += gap;
    int x = client_width - margin - row;
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        ::SetWindowPos(::GetDlgItem(dialog, content.buttons[i].id), nullptr, x, y, widths[i],
                       button_height, flags);
        x += widths[i] + button_gap;
    }
    const int client_height = y + button_height + margin;

    RECT window;
    RECT client;
    ::GetWindowRect(dialog, &window);
    ::GetClientRect(dialog, &client);
    ::SetWindowPos(dialog, nullptr, 0, 0,
                   client_width + (window.right - window.left) - client.right,
                   client_height + (window.bottom - window.top) - client.bottom,
                   SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

// Ends the box with the keyboard let go first: a dialog that ends with the focus on one of its
// controls takes it itself, and its owner, activated while the box still holds it, would not
// take it back (the window gets it back where it was).
void End(HWND dialog, int id) {
    ::SetFocus(nullptr);
    ::EndDialog(dialog, id);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<State*>(lparam);
            ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            ::SendDlgItemMessageW(
                dialog, kMessageIcon, STM_SETICON,
                reinterpret_cast<WPARAM>(::LoadIconW(nullptr, state->content->icon)), 0);
            Layout(dialog, *state->content);
            CentreOver(dialog, ::GetWindow(dialog, GW_OWNER));
            ::SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(state->content->default_id), 0);
            ::SetFocus(::GetDlgItem(dialog, state->content->default_id));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            if (id == kMessageTick) return FALSE;
            const bool known =
                std::any_of(state->content->buttons.begin(), state->content->buttons.end(),
                            [id](const BoxButton& button) { return button.id == id; });
            if (!known && id != IDCANCEL) return FALSE;
            if (state->ticked != nullptr)
                *state->ticked = ::IsDlgButtonChecked(dialog, kMessageTick) == BST_CHECKED;
            End(dialog, id == IDCANCEL ? state->content->cancel_id : id);
            return TRUE;
        }
        case WM_CLOSE:
            End(dialog, state->content->cancel_id);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int ShowMessageBox(HWND owner, const BoxContent& content, bool* ticked) {
    if (ticked != nullptr) *ticked = false;
    State state{&content, ticked};
    std::vector<std::wstring> captions;
    for (const BoxButton& button : content.buttons) captions.push_back(to_wide(button.text));
    const std::wstring tick = to_wide(content.tick);
    DialogTemplate form;
    // DS_SHELLFONT: the system's dialog font, at the dialog's DPI.
    form.Dword(DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    form.Dword(0);  // extended style
    form.Word(static_cast<WORD>(2 + (content.tick.empty() ? 0 : 1) + content.buttons.size()));
    for (short value : {short{0}, short{0}, short{200}, short{80}})
        form.Word(static_cast<WORD>(value));
    form.Word(0);  // no menu
    form.Word(0);  // the dialog class
    form.Text(L"Zwingel");
    form.Word(kFontPoints);
    form.Text(L"MS Shell Dlg");
    // Placed and sized once the dialog is up (Layout).
    form.Control(SS_ICON, 0, 0, 20, 20, kMessageIcon, kStaticClass, L"");
    form.Control(SS_LEFT | SS_NOPREFIX, 0, 0, 10, 10, kMessageText, kStaticClass, L"");
    if (!content.tick.empty())
        form.Control(BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0, 0, 10, 10, kMessageTick,
                     kButtonClass, tick.c_str());
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        const bool first = i == 0;
        const DWORD style =
            (content.buttons[i].id == content.default_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
            WS_TABSTOP | (first ? WS_GROUP : 0);
        form.Control(style, 0, 0, 10, 10, static_cast<WORD>(content.buttons[i].id), kButtonClass,
                     captions[i].c_str());
    }
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.get(), owner,
                                                     Procedure, reinterpret_cast<LPARAM>(&state));
    return result <= 0 ? -1 : static_cast<int>(result);
}

}  // namespace win32
