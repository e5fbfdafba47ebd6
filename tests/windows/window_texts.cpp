// Prints what a person sees in the visible windows of the running programs, for the tests that
// drive the real window under Wine: X11 shows only the top-level windows, and their pictures carry
// no text, so the controls' texts are read here, through Windows, one line each:
//
//   window <handle> "<title>" class=<class> frame=<x>,<y>,<w>,<h> client=<w>x<h> dpi=<dpi>
//     <class> id=<id> enabled=<0|1> rect=<x>,<y>,<w>,<h> centre=<x>,<y> "<text>" [pos=<p>/<max>]
//
// A window's frame is its place on the screen, title bar and border included; a control's rect
// is its place in its window's client area; its centre is on the screen, where a click hits it
// (Wine's screen is the X screen). Pixels throughout. Texts are UTF-8, with line
// breaks written as \n and nothing escaped. A multi-line edit field also says how many lines it
// holds and how many show at once (lines=<n> visible=<v>); a radio button or check box that is
// set says " checked"; the control with the keyboard focus ends its line with " focus". Exit
// status 0, also when no window is up.
//   window_texts.exe [TITLE]   only the windows with exactly this title
//   window_texts.exe --accessible [TITLE]   each control's name, role and value as a screen
//                              reader gets them through MSAA, instead of its text:
//     <class> id=<id> role=<role> value="<value>" "<name>"
//   window_texts.exe --resize HANDLE WIDTH HEIGHT   gives that window this outer size, as a
//                              drag on its frame would (for a window whose frame can be dragged:
//                              "sizable" ends its line)
//   window_texts.exe --state HANDLE   that window's state as the desktop sees it, one line:
//     foreground=<handle of the foreground window> minimize_box=<0|1> iconic=<0|1>
//   window_texts.exe --minimize HANDLE   minimises that window as its minimise button does
//                              (Xvfb has no window manager to draw the button)
#include <windows.h>

#include <algorithm>
// After windows.h, which it needs.
#include <commctrl.h>
#include <oleacc.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// On one line, so that a test can match it: a line break is written as \n; backslashes stay as
// they are (Windows paths are matched as a person reads them).
std::string OneLine(const std::wstring& text) {
    std::string out = "\"";
    for (const char c : Utf8(text)) {
        if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out + "\"";
}

std::wstring TextOf(HWND window) {
    // WM_GETTEXT is carried across processes; a window that hangs must not hang the test too.
    wchar_t buffer[4096];
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, ARRAYSIZE(buffer),
                               reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &length))
        return {};
    return std::wstring(buffer, length);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256];
    const int length = ::GetClassNameW(window, name, ARRAYSIZE(name));
    return std::wstring(name, length > 0 ? length : 0);
}

bool accessible_mode = false;

class Bstr {
  public:
    ~Bstr() { ::SysFreeString(text_); }
    BSTR* out() { return &text_; }
    std::wstring get() const { return text_ != nullptr ? std::wstring(text_) : std::wstring(); }

  private:
    BSTR text_ = nullptr;
};

void PrintFound(IAccessible* object) {
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role;
    ::VariantInit(&role);
    long role_number = 0;
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) role_number = role.lVal;
    Bstr name;
    Bstr value;
    object->get_accName(self, name.out());
    object->get_accValue(self, value.out());
    object->Release();
    std::printf(" role=%ld value=%s %s\n", role_number, OneLine(value.get()).c_str(),
                OneLine(name.get()).c_str());
}

// What a screen reader is told of the control: name, role and value through MSAA.
void PrintAccessible(HWND child) {
    IAccessible* object = nullptr;
    const HRESULT got =
        ::AccessibleObjectFromWindow(child, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                     reinterpret_cast<void**>(&object));
    if (FAILED(got) || object == nullptr) {
        std::printf(" role=none value=\"\" \"\"\n");
        return;
    }
    PrintFound(object);
}

// For a multi-line edit field: its lines, and how many show at once, from where its lines are
// drawn (no message here carries a pointer, so this works across processes).
// The dialogs' font (the system's dialog font at 9 points) at `control`'s DPI. Made here: the
// handle a control of another program holds is no font in this one.
HFONT DialogFont(HWND control) {
    return ::CreateFontW(-::MulDiv(9, static_cast<int>(::GetDpiForWindow(control)), 72), 0, 0, 0,
                         FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
}

void PrintLines(HWND edit) {
    const auto count = static_cast<int>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    int visible = count;
    if (count >= 2) {
        const auto top_of = [edit](int line) {
            const LRESULT first = ::SendMessageW(edit, EM_LINEINDEX, line, 0);
            return static_cast<int>(static_cast<short>(
                HIWORD(::SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(first), 0))));
        };
        const int first_visible =
            static_cast<int>(::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
        const int top = top_of(first_visible);
        const int height = top_of(first_visible + 1) - top;
        RECT client;
        ::GetClientRect(edit, &client);
        if (height > 0) visible = (client.bottom - top) / height;
    }
    std::printf(" lines=%d visible=%d", count, visible);
    // The lines the control broke itself, beyond the text's own: a line too wide for it, which
    // it breaks at any space, also inside a file's name.
    const std::wstring text = TextOf(edit);
    const auto own = static_cast<int>(std::count(text.begin(), text.end(), L'\n')) + 1;
    std::printf(" own_breaks=%d", count - own);
}

// The width a button's caption takes in the dialogs' font, the key letter's '&' taking none.
long CaptionWidth(HWND button) {
    const std::wstring text = TextOf(button);
    HFONT font = DialogFont(button);
    HDC dc = ::GetDC(button);
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT rect{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::ReleaseDC(button, dc);
    ::DeleteObject(font);
    return rect.right;
}

// The control with the keyboard focus in `window`'s thread (the focus is a thread's, so it is
// asked of the thread that made the window).
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parent_value) {
    if (!::IsWindowVisible(child)) return TRUE;
    const HWND parent = reinterpret_cast<HWND>(parent_value);
    RECT rect;
    ::GetWindowRect(child, &rect);
    const long centre_x = (rect.left + rect.right) / 2;
    const long centre_y = (rect.top + rect.bottom) / 2;
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    const std::wstring kind = ClassOf(child);
    if (accessible_mode) {
        std::printf("  %s id=%d", Utf8(kind).c_str(), ::GetDlgCtrlID(child));
        PrintAccessible(child);
        return TRUE;
    }
    std::printf("  %s id=%d enabled=%d rect=%ld,%ld,%ld,%ld centre=%ld,%ld %s", Utf8(kind).c_str(),
                ::GetDlgCtrlID(child), ::IsWindowEnabled(child) ? 1 : 0, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, centre_x, centre_y,
                OneLine(TextOf(child)).c_str());
    if (kind == PROGRESS_CLASSW) {
        const auto position = ::SendMessageW(child, PBM_GETPOS, 0, 0);
        const auto maximum = ::SendMessageW(child, PBM_GETRANGE, FALSE, 0);
        std::printf(" pos=%ld/%ld", static_cast<long>(position), static_cast<long>(maximum));
    }
    if (kind == L"Edit" && (::GetWindowLongW(child, GWL_STYLE) & ES_MULTILINE) != 0)
        PrintLines(child);
    if (kind == L"Button") std::printf(" caption=%ld", CaptionWidth(child));
    // A radio button or check box that is set; push buttons answer 0.
    if (kind == L"Button" && ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED)
        std::printf(" checked");
    if (child == FocusOf(parent)) std::printf(" focus");
    std::printf("\n");
    return TRUE;
}

struct Filter {
    std::wstring title;
    bool any = true;
};

BOOL CALLBACK PrintWindow(HWND window, LPARAM filter_value) {
    const auto& filter = *reinterpret_cast<const Filter*>(filter_value);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
    const std::wstring title = TextOf(window);
    if (!filter.any && title != filter.title) return TRUE;
    RECT frame;
    ::GetWindowRect(window, &frame);
    RECT client;
    ::GetClientRect(window, &client);
    const bool sizable = (::GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) != 0;
    std::printf("window %p %s class=%s frame=%ld,%ld,%ld,%ld client=%ldx%ld dpi=%u%s\n",
                static_cast<void*>(window), OneLine(title).c_str(), Utf8(ClassOf(window)).c_str(),
                frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                client.right, client.bottom, ::GetDpiForWindow(window), sizable ? " sizable" : "");
    ::EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(window));
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Aware of every monitor's DPI, so that Windows reports each window's own DPI and real
    // pixels, not what a program of 96 DPI would be shown.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Lines end in \n alone, as the Linux side reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 5 && std::wstring(argv[1]) == L"--resize") {
        const auto handle =
            reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[2], nullptr, 16)));
        const BOOL moved = ::SetWindowPos(handle, nullptr, 0, 0, std::wcstol(argv[3], nullptr, 10),
                                          std::wcstol(argv[4], nullptr, 10),
                                          SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        return moved ? 0 : 1;
    }
    if (argc == 3 &&
        (std::wstring(argv[1]) == L"--state" || std::wstring(argv[1]) == L"--minimize")) {
        const auto handle =
            reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[2], nullptr, 16)));
        if (!::IsWindow(handle)) return 1;
        if (std::wstring(argv[1]) == L"--minimize")
            return ::PostMessageW(handle, WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
        const LONG style = ::GetWindowLongW(handle, GWL_STYLE);
        std::printf("foreground=%p minimize_box=%d iconic=%d\n",
                    static_cast<void*>(::GetForegroundWindow()),
                    (style & WS_MINIMIZEBOX) != 0 ? 1 : 0, ::IsIconic(handle) ? 1 : 0);
        std::fflush(stdout);
        return 0;
    }
    Filter filter;
    int next = 1;
    if (argc > next && std::wstring(argv[next]) == L"--accessible") {
        accessible_mode = true;
        ++next;
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    if (argc > next) {
        filter.title = argv[next];
        filter.any = false;
    }
    ::EnumWindows(PrintWindow, reinterpret_cast<LPARAM>(&filter));
    std::fflush(stdout);
    return 0;
}
